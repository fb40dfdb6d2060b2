#include "protocols/widgets/ssh2_page_creators.h"

#include "config/model/connect_config.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ssh2_option_pages.h"
#include "protocols/widgets/ssh2_session_pages.h"

namespace {

SSH2PageCreators g_creators;

}  // namespace

void SetSSH2PageCreators(const SSH2PageCreators& creators) { g_creators = creators; }

const SSH2PageCreators& GetSSH2PageCreators() { return g_creators; }

VPropertyTreePage* MakeSSH2ConnectPage(int mode, IConnectConfig* config)
{
    // The creator runs only with a config. It gets a null parent, because the caller puts the page
    // into its tree afterwards.
    if (g_creators.connectPage && config)
        return g_creators.connectPage(nullptr, mode, config, ReadFirewallList());
    return new SSH2ConnectStandInPage(QueryHeldInterface<ISSH2ConnectConfig>(config, IID_ISSH2ConnectConfig));
}

VPropertyTreePage* MakeSSH2AdvancedPage(bool connectionLocked, ISSH2ConnectConfig* config, bool hideCloseOnDisconnect)
{
    if (g_creators.advancedPage && config)
        return g_creators.advancedPage(nullptr, connectionLocked, config, hideCloseOnDisconnect);
    return new SSH2AdvancedStandInPage(config);
}

VPluginDialog* MakeAuthenticationPanel(IUpdateData* owner, int mode, ISSH2ConnectConfig* config,
                                       SSH2::IUploadPublicKey* uploader)
{
    if (g_creators.authenticationPanel && config)
        return g_creators.authenticationPanel(owner, mode, config, uploader);
    return new SSH2::AuthenticationStandInPanel();
}

bool RunSSH2Upload(IConnectConfig* config, const char* keyFilePath, bool flag, QWidget* parent, VString& host)
{
    // Without a runner or a config the && stops early, and host keeps the value the caller gave
    // it.
    return g_creators.uploadRunner && config && g_creators.uploadRunner(config, keyFilePath, flag, parent, host);
}

VPluginDialog* CreateSsh2QuickConnectPanel(QWidget* parent, SessionConfig* session)
{
    SSH2Config* config = TerminalSshConfigOf(session);
    if (!g_creators.configPanel || !config)
        return nullptr;
    return g_creators.configPanel(parent, 0, static_cast<ConnectConfig*>(config));
}
