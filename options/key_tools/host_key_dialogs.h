// The two small dialogs of the host keys page: one shows an accepted host
// key (its file's text and fingerprints) and copies the text; the other
// asks which host a public-key file being imported belongs to.
#pragma once

#include <QString>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace SSH2 {

class ViewHostKeyDialog : public VDialog {
    Q_OBJECT
public:
    // `length` -1: the text runs to its NUL. An empty MD5 fingerprint hides
    // its row.
    ViewHostKeyDialog(const char* keyText, int length, const char* sha1, const char* md5, const char* sha256,
                      QWidget* parent);

    const QString& GetKeyText() const { return m_keyText; }

public slots:
    // Puts the key text on the clipboard; the dialog stays.
    void OnCopy();

private:
    void BuildForm();

    QString m_keyText;
    QLabel* plabelHostKey;
    QLabel* plabelSHA2Fingerprint;
    QLabel* plabelSHA1Fingerprint;
    QLabel* plabelMD5Fingerprint;
    QLabel* plabelMD5Caption;
    QDialogButtonBox* pbtnboxCopyClose;
};

class ImportHostKeyDialog : public VDialog {
    Q_OBJECT
public:
    explicit ImportHostKeyDialog(QWidget* parent);

    // After OK.
    const VString& GetHostName() const { return m_hostName; }
    const VString& GetIPAddress() const { return m_address; }
    // 0 is any port.
    int GetPort() const { return m_port; }

public slots:
    // Checks the fields; the dialog stays open on a wrong one.
    void OnImportOK();

private:
    void BuildForm();

    VString m_hostName;
    VString m_address;
    int m_port = 0;
    QLineEdit* peditHostname;
    QLineEdit* peditIPAddress;
    QLineEdit* peditPort;
    QDialogButtonBox* pbtnboxOkCancel;
};

}  // namespace SSH2
