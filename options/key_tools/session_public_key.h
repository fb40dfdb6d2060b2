// The public-key settings of one session: the global identity or the
// session's own, the key file with its fingerprints, and the tools that
// create a key pair, upload the public key and change the passphrase. SSH1
// sessions get a simpler dialog without fingerprints and upload.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace SSH2 {

class IUploadPublicKey;

class SessionPublicKeyPlugin : public QWidget {
    Q_OBJECT
public:
    // `owner` (not owned) runs an upload for the session.
    SessionPublicKeyPlugin(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent);

    // Checks the choice and writes it; false keeps the dialog open.
    bool Apply();

    QRadioButton* pradioUseGlobal;
    QRadioButton* pradioUseSession;
    QGroupBox* pgroupSessionSettings;
    QRadioButton* pradioUseIdentity;
    QLineEdit* peditIdentityFilename;
    QToolButton* pbtnBrowse;
    QLabel* plabelFingerprint;
    QListWidget* plistFingerprint;
    QPushButton* pbtnCreateIdentityFile;
    QPushButton* pbtnPublicKeyUpload;
    QPushButton* pbtnChangePassphrase;
    QRadioButton* pradioUseCertificate;
    QLabel* plabelCertificateText;

public slots:
    void OnUseGlobal();
    void OnUseSession();
    void OnUseIdentity();
    void OnIdentityBrowse();
    void OnChangePassphrase();
    void OnPublicKeyUpload();
    void OnCreateIdentityFile();
    void OnChangeIdentityFilename(const QString& text);

private:
    void Load();
    void StoreSession();
    void StoreGlobal();
    void UpdateGroupTitle();
    void UpdateControls();

    VUnknownPointer<ISSH2ConnectConfig> m_config;
    IUploadPublicKey* m_owner;
};

class AuthPublicKeyPropertiesDialog : public VDialog {
    Q_OBJECT
public:
    AuthPublicKeyPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent);

    SessionPublicKeyPlugin* GetPanel() const { return m_panel; }
    QDialogButtonBox* pboxOkCancel;

public slots:
    void OnOK() override;

private:
    SessionPublicKeyPlugin* m_panel;
};

class SessionSSH1PublicKeyDialog : public VDialog {
    Q_OBJECT
public:
    explicit SessionSSH1PublicKeyDialog(ISSH2ConnectConfig* config);

    QRadioButton* pradioUseGlobal;
    QRadioButton* pradioUseSession;
    QGroupBox* pgroupSessionSettings;
    QLabel* plblIdentityFile;
    QLineEdit* peditIdentityFilename;
    QToolButton* pbtnBrowse;
    QPushButton* pbtnCreateIdentityFile;
    QPushButton* pbtnChangePassphrase;
    QDialogButtonBox* pboxOkCancel;

public slots:
    void OnUseGlobal();
    void OnUseSession();
    void OnIdentityBrowse();
    void OnChangePassphrase();
    void OnCreateIdentityFile();
    void OnOK() override;

private:
    void Load();
    void StoreSession();
    void StoreGlobal();

    VUnknownPointer<ISSH2ConnectConfig> m_config;
};

// The panel dialog for an SSH2 session, the SSH1 dialog (no parent window)
// for an SSH1 one, run modally; the result is not reported.
void RunPublicKeyPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* owner, QWidget* parent);

// The fingerprint lines of the key file at `path` (path variables
// expanded): "SHA-2: ", "SHA-1: " and, outside FIPS mode, "MD5: " each
// followed by its fingerprint; a line without a value is left out.
std::vector<VString> KeyFileFingerprintLines(const VString& path);

}  // namespace SSH2
