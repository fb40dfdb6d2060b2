#include "halyard/monitor/monitor_hook.h"

#include <atomic>

#include "foundation/addresses/address_factory.h"
#include "halyard/monitor/monitor_host_key.h"
#include "halyard/monitor/monitor_server.h"
#include "halyard/monitor/monitor_server_dialog.h"
#include "ssh/settings/ssh2_global_config.h"

namespace Halyard {

namespace {

std::atomic<StartMonitorServerHook> g_hook{nullptr};

}  // namespace

void SetStartMonitorServerHook(StartMonitorServerHook hook)
{
    g_hook = hook;
}

StartMonitorServerHook GetStartMonitorServerHook()
{
    return g_hook;
}

MonitorServer* StartMonitorServerWithHostKey(TermStream* stream, IMonitorServerSink* sink,
                                             MonitorStartValues& values, int traceLevel, QWidget* parent,
                                             VReportMessageParams& report, bool quiet)
{
    if (!PrepareMonitorHostKey(quiet, parent, report))
        return nullptr;
    // Only this machine unless the user names an address: the server
    // shares a live session.
    if (values.listenAddress.IsEmpty())
        values.listenAddress = "127.0.0.1:22";
    if (!quiet && !AskMonitorServerProperties(parent, GetMonitorHostKeyPath(), values.listenAddress,
                                              values.userName, values.password, values.allowRemoteInput))
        return nullptr;
    VString host;
    uint16_t port = 22;
    bool hasPort = false;
    if (!SplitHostPort(values.listenAddress.GetString(), host, &port, &hasPort))
        return nullptr;
    VUnknownPointer<IInternetAddress> address(
        CreateAddressFromNumericHost(host.IsEmpty() ? "127.0.0.1" : host.GetString(), hasPort ? port : 22));
    if (!address)
        return nullptr;
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    VUnknownPointer<MonitorServer> server(new MonitorServer(stream, sink));
    server->SetUserName(values.userName.GetString());
    server->SetPassword(values.password.GetString());
    server->SetAllowRemoteInput(values.allowRemoteInput);
    server->SetTraceLevel(traceLevel);
    server->SetKexAlgorithms(global->GetMonitorKexAlgorithms().GetString());
    server->SetMaxAuthAttempts(global->GetMonitorMaxLoginAttempts());
    // Listening is tried at once: a port that cannot be had is a failed start.
    if (!server->Start(address) || !server->IsListening()) {
        server->Stop();
        return nullptr;
    }
    return server.Detach();
}

}  // namespace Halyard
