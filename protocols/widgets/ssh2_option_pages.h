// Stand-ins for the SSH2 option pages and the authentication panel, shown
// while the configuration dialogs have installed no creators
// (ssh2_page_creators.h): the same titles, nothing to edit.
#pragma once

#include "widgets/property_tree/property_tree_page.h"

class IConnectConfig;
class IPropertyTreeDialog;
class ISSH2ConnectConfig;
class ProfilePortForwardTable;

class SSH2ConnectStandInPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SSH2ConnectStandInPage(ISSH2ConnectConfig* config);
};

class SSH2AdvancedStandInPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SSH2AdvancedStandInPage(ISSH2ConnectConfig* config);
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

class AuthenticationStandInPanel : public VPluginDialog {
    Q_OBJECT
public:
    AuthenticationStandInPanel();
    bool UpdateData() override { return true; }
};

}  // namespace SSH2
