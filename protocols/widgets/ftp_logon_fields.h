// The FTP logon fields that the quick-connect panel, the session options
// page and the new-session wizard page share: host, port, anonymous logon,
// user name, password and account, with the rules they edit them by.
//
// A stored password or account shows as "********"; focusing the field
// empties it, leaving it untouched puts the mask back, and a masked field is
// never written back. Toggling anonymous logon swaps the typed identity
// with ("anonymous", anonymous password). A URL typed as host fills the
// fields; its password is for the next connection only.
#pragma once

#include <QObject>
#include <QString>

#include "foundation/text/vstring.h"

class FTPConfig;
class QCheckBox;
class QLabel;
class QLineEdit;

struct FtpLogonControls {
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* anonymous = nullptr;
    QLabel* userLabel = nullptr;
    QLineEdit* user = nullptr;
    QLabel* passwordLabel = nullptr;
    QLineEdit* password = nullptr;
    QLabel* accountLabel = nullptr;
    QLineEdit* account = nullptr;
};

class QComboBox;
class QGridLayout;
class QWidget;

// The object names that differ between the three forms.
struct FtpLogonNames {
    const char* host;
    const char* port;
    const char* anonymous;
};

// Adds the rows host, port, firewall, anonymous, user, password and
// account (labels as buddies) to the grid from `row` on, in tab order.
FtpLogonControls BuildFtpLogonRows(QWidget* parent, QGridLayout* grid, int row, int column,
                                   const FtpLogonNames& names, QComboBox*& firewall);

class FtpLogonFields : public QObject {
    Q_OBJECT
public:
    static const char kMask[];

    // The controls belong to the editor; the configuration is not held.
    FtpLogonFields(const FtpLogonControls& controls, FTPConfig* config, QObject* parent);
    ~FtpLogonFields() override;

    // From the configuration into the fields (and the masks).
    void Load();
    // Host, user and anonymous box again, for a page shown anew.
    void Reload();
    // Off: the enabling stays as the editor's mode set it.
    void SetEnablingAllowed(bool allowed) { m_enablingAllowed = allowed; }
    void UpdateLoginControls();

    // A URL: fills the fields and answers true; `keepPort` leaves the port
    // field alone when the URL names none (else an empty one shows 21).
    bool ApplyUrl(const QString& text, bool keepPort);
    // Trimmed host, numeric or after URL handling, without "/", ";" or a
    // blank; else the message, the focus, the selection and false.
    bool ValidateHost(bool selectOffending);
    // Host, port, user, password, account (unless masked) and anonymous.
    void Store(uint16_t port);

    bool IsPasswordMasked() const { return m_passwordMasked; }
    bool IsAccountMasked() const { return m_accountMasked; }
    bool IsAnonymous() const { return m_anonymous; }

signals:
    void UrlApplied();

private slots:
    void OnAnonymousToggled();
    void OnPasswordEdited();
    void OnAccountEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTexts();
    bool CanEditSecrets() const;

    FtpLogonControls m_controls;
    FTPConfig* m_config;
    bool m_anonymous = false;
    bool m_passwordMasked = false;
    bool m_accountMasked = false;
    // A URL's password stays out of the store until the user types one.
    bool m_passwordFromUrl = false;
    bool m_enablingAllowed = true;
    VString m_cachedUser;
    VString m_cachedPassword;   // secure
};
