#include "protocols/modules/ssh_library_setup.h"

#include "config/model/connect_config.h"
#include "config/model/connection_hooks.h"
#include "connection/firewall/firewall_socket.h"
#include "connection/session/connection.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/qt_selector.h"
#include "foundation/runtime/resolver.h"
#include "net/chain/socket_chain.h"
#include "net/select_socket.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh/transport/service_map.h"

namespace {

int g_userauthUsers = 0;

ApplicationHookTable& Table()
{
    static ApplicationHookTable table;
    return table;
}

VSelectSocket* NewPlainSocket() { return new VSelectSocket(GetQtSelector()); }

ISocket* ChainForInterface(IConnectConfig* config) { return CreateSessionSocketChain(config, nullptr); }

}  // namespace

void SetApplicationHookTable(const ApplicationHookTable& table) { Table() = table; }
const ApplicationHookTable& GetApplicationHookTable() { return Table(); }

ISocket* CreateSessionSocketChain(IConnectConfig* config, SSH2::IDebugOutput* log)
{
    if (!config)
        return nullptr;
    if (Table().socketChain)
        return Table().socketChain(config, log);
    SSH2::SocketFactory factory = Table().socketFactory ? Table().socketFactory : NewPlainSocket;
    VUnknownPointer<VSelectSocket> base(factory());
    if (!base)
        return nullptr;
    ISocket* chain = nullptr;
    VReportMessageParams report;
    if (!BuildSocketChain(config, Table().configRoot, base.Get(), nullptr, nullptr, log,
                          GetDeferredProcedureDispatcher(), &chain, report))
        chain = nullptr;
    return chain;
}

bool SetUpSshLibrary(bool& flag, unsigned steps, VReportMessageParams& error)
{
    if (flag)
        return true;
    const ApplicationHookTable& table = Table();
    VReportMessageParams started;
    bool ok = table.startLibrary ? table.startLibrary(&started) : SSH2::Initialize(&started);
    if (!ok) {
        // The start was counted even though it failed.
        if (table.stopLibrary)
            table.stopLibrary();
        else
            SSH2::Uninitialize();
        error = started;
        return false;
    }
    VUnknownPointer<QtHostnameResolver> resolver = GetProcessResolver();
    if (resolver.Get())
        SSH2::SetHostnameResolver(resolver.Get());
    SSH2::SetSocketFactory(table.socketFactory ? table.socketFactory : NewPlainSocket);
    SSH2::SetProductIdentity(table.productName, table.productVersion);
    if ((steps & kSetupDispatcher) && GetDeferredProcedureDispatcher())
        SSH2::SetDispatcher(GetDeferredProcedureDispatcher());
    // One registration for every transport, kept while any module is set up.
    if (g_userauthUsers++ == 0) {
        SSH2::RegisterGlobalService("ssh-userauth", SSH2::CreateAuthenticationService);
        Halyard::RegisterConnectionChannelTypes();
    }
    if (steps & kSetupConfigHooks) {
        SetCommandSocketFactory(ChainForInterface);
        SetSessionFirewallHook(CreateSessionFirewallSocket, nullptr);
    }
    flag = true;
    return true;
}

void TearDownSshLibrary(bool& flag)
{
    ReleaseSSH2GlobalConfig();
    if (!flag)
        return;
    flag = false;
    if (--g_userauthUsers == 0) {
        SSH2::UnregisterGlobalService("ssh-userauth");
        Halyard::UnregisterConnectionChannelTypes();
    }
    if (Table().stopLibrary)
        Table().stopLibrary();
    else
        SSH2::Uninitialize();
}
