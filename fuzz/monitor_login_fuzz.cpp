// A watcher's messages to the monitor server's login service and, once a
// login succeeds, to the connection service with its session channels. The
// input is messages (fuzz::Messages), each an SSH message number and body;
// the account is "mon" with password "secret".
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "halyard/monitor/monitor_connection.h"
#include "halyard/monitor/monitor_server.h"

namespace {

class Sink : public VUnknown<Halyard::IMonitorServerSink> {
public:
    void OnMonitorServerIdle() override {}
    void OnMonitorClientAttached() override {}
    void OnMonitorServerError(IReportMessageParams*, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    VUnknownPointer<Sink> sink(new Sink);
    VUnknownPointer<Halyard::MonitorServer> server(new Halyard::MonitorServer(nullptr, sink));
    server->SetUserName("mon");
    server->SetPassword("secret");
    server->SetAllowRemoteInput(true);
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    pump->config = server.Get();
    VUnknownPointer<SSH2::Service> login(Halyard::CreateMonitorAuthService("ssh-userauth", pump));
    pump->SetService(login);
    login->Start();
    fuzz::Messages(data, size, [&](const uint8_t* message, size_t length) {
        if (!pump->disconnected)
            pump->Deliver(message, length);
    });
    pump->Shut();
    server->Stop();
    return 0;
}
