// Whether a session keeps the user's login password (stored encrypted
// with the configuration passphrase), and the password itself, entered
// twice; one of the two dialogs also changes the password on the server.
#pragma once

#include "connection/config/ssh2_config_interfaces.h"
#include "widgets/dialogs/vdialog.h"
#include "widgets/property_tree/property_tree_page.h"

class IConnectConfig;
class ISSH2ConnectConfig;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace SSH2 {

class IUploadPublicKey;

class CommonChangePasswordPlugin : public VPluginDialog {
    Q_OBJECT
public:
    CommonChangePasswordPlugin(ISSH2ConnectConfig* config, QWidget* parent);
    ~CommonChangePasswordPlugin() override;

    void SetTabOrder(QWidget* before, QWidget* after) override;
    // False, with the panel's message, when the two entries differ.
    bool UpdateData() override;
    void SetInitialFocus() override;

    QGroupBox* pgroupPassword;
    QCheckBox* pchkStorePassword;
    QLineEdit* peditPassword;
    QLabel* plabelConfirmPassword;
    QLineEdit* peditPasswordConfirm;
    QLabel* plabelPasswordMessage;

public slots:
    void OnStorePassword(bool on);
    void OnChangePassword();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VUnknownPointer<ISSH2ConnectConfig> m_config;
    // The edits show "********" for the stored password, untouched.
    bool m_placeholder = false;
    bool m_readOnly = false;
};

class PasswordPropertiesDialog : public VDialog {
    Q_OBJECT
public:
    // `uploader` (not owned) runs the password change on the server.
    PasswordPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* uploader, QWidget* parent);

    CommonChangePasswordPlugin* GetPanel() const { return m_panel; }

    QGroupBox* pgroupChangeRemotePassword;
    QPushButton* pbtnChangePassword;
    QDialogButtonBox* pboxOkCancel;

public slots:
    void OnChangePassword();
    void OnOk();

private:
    VUnknownPointer<ISSH2ConnectConfig> m_config;
    IUploadPublicKey* m_uploader;
    CommonChangePasswordPlugin* m_panel;
};

class ChangeLocalPasswordDialog : public VDialog {
    Q_OBJECT
public:
    ChangeLocalPasswordDialog(ISSH2ConnectConfig* config, QWidget* parent);

    CommonChangePasswordPlugin* GetPanel() const { return m_panel; }

    QDialogButtonBox* pboxOkCancel;

public slots:
    void OnOK() override;

private:
    VUnknownPointer<ISSH2ConnectConfig> m_config;
    CommonChangePasswordPlugin* m_panel;
};

// The runners: 1 when OK wrote the panel's values, 2 for Cancel.
int RunPasswordPropertiesDialog(ISSH2ConnectConfig* config, IUploadPublicKey* uploader, QWidget* parent);
int RunChangeLocalPasswordDialog(ISSH2ConnectConfig* config, QWidget* parent);

}  // namespace SSH2
