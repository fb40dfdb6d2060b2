// The SSH2 option pages and the authentication panel that the SFTP and SCP
// editors host. These hold their place in the dialogs until the SSH option
// pages arrive; they edit nothing yet.
#pragma once

#include "ui/common/property_tree/property_tree_page.h"

class IConnectConfig;
class IPropertyTreeDialog;
class ISSH2ConnectConfig;
class ProfilePortForwardTable;

class SessionSSH2ConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionSSH2ConnectPage(IPropertyTreeDialog* dialog, int mode, ISSH2ConnectConfig* config);
    int GetMode() const { return m_mode; }
    ISSH2ConnectConfig* GetConfig() const { return m_config; }

private:
    int m_mode;
    ISSH2ConnectConfig* m_config;
};

class SSH2AdvancedOptionsPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SSH2AdvancedOptionsPage(IPropertyTreeDialog* dialog, bool connectionLocked, ISSH2ConnectConfig* config);
    bool IsConnectionLocked() const { return m_locked; }

private:
    bool m_locked;
};

// Stands for a port-forward page while no creator is installed: the same
// title, nothing to edit.
class PortForwardStandInPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit PortForwardStandInPage(bool remote);
};

class GlobalPublicKeyPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit GlobalPublicKeyPage(IPropertyTreeDialog* dialog);
};

class HostKeysPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit HostKeysPage(IPropertyTreeDialog* dialog);
};

// The real global SSH pages live above this library: the configuration
// library fills the table at its set-up. An empty entry keeps the
// placeholder above.
struct SSH2GlobalPageFactories {
    VPropertyTreePage* (*publicKey)(IPropertyTreeDialog* dialog) = nullptr;
    VPropertyTreePage* (*hostKeys)(IPropertyTreeDialog* dialog) = nullptr;
};
void SetSSH2GlobalPageFactories(const SSH2GlobalPageFactories& factories);
const SSH2GlobalPageFactories& GetSSH2GlobalPageFactories();
VPropertyTreePage* NewGlobalPublicKeyPage(IPropertyTreeDialog* dialog);
VPropertyTreePage* NewHostKeysPage(IPropertyTreeDialog* dialog);

namespace SSH2 {

// The authentication panel below the host panel of the login panels.
class AuthenticationPlugin : public VPluginDialog {
    Q_OBJECT
public:
    AuthenticationPlugin(ISSH2ConnectConfig* config, QWidget* parent);
    bool UpdateData() override { return true; }
};

}  // namespace SSH2
