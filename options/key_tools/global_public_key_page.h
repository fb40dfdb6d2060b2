// The global "SSH2" page: the identity file used for public-key
// authentication (with its fingerprints, a new one from the key-generation
// wizard, a passphrase change) and the agent, GSSAPI and password-cache
// switches. The settings are written only by UpdateData.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class IPropertyTreeDialog;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class SSH2GlobalConfig;

namespace SSH2 {

// Whether a public-key source may be used: an empty path only when
// allowed; an RSA key with exponent three only after the user agreed.
bool ConfirmPublicKeySource(QWidget* parent, bool useIdentityFile, const char* identityPath, bool allowEmpty);

class GlobalPublicKeyPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // Mode 1 hides the agent-forwarding switch.
    GlobalPublicKeyPage(SSH2GlobalConfig* config, int mode);

    bool UpdateData() override;

public slots:
    void OnUseIdentity();
    void OnUseCertificate();
    void OnBrowse();
    void OnIdentityChanged(const QString& text);
    void OnCreateIdentityFile();
    void OnChangePassphrase();

private:
    void BuildForm();
    void EnableIdentityControls(bool on);
    void RefreshChangePassphrase();

    SSH2GlobalConfig* m_config;
    int m_mode;
    QRadioButton* pradioUseIdentity;
    QRadioButton* pradioUseCertificate;
    QLabel* plabelEachCert;
    QLineEdit* peditIdentityFile;
    QPushButton* pbtnBrowse;
    QPushButton* pbtnCreateIdentity;
    QLabel* plabelFingerprint;
    QListWidget* plistFingerprint;
    QPushButton* pbtnChangePassphrase;
    QCheckBox* pchkAddPrivateKeysToAgent;
    QCheckBox* pchkEnableAgentForwarding;
    QCheckBox* pchkEnableDeprecatedGssapi;
    QCheckBox* pchkCacheSessionPassword;
};

GlobalPublicKeyPage* CreateGlobalPublicKeyPage(IPropertyTreeDialog* dialog, SSH2GlobalConfig* config, int mode);

}  // namespace SSH2
