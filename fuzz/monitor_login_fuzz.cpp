// A watcher's messages to the monitor server's login service and, once a
// login succeeds, to the connection service with its session channels. The
// input is messages (fuzz::Messages), each an SSH message number and body;
// the account is "mon" with password "secret". Once per process a server
// listens on a loopback port the system picks, as a saved port of 0 asks.
#include <cstdlib>

#include "foundation/addresses/address_factory.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "halyard/monitor/monitor_connection.h"
#include "halyard/monitor/monitor_server.h"

namespace {

class Sink : public VUnknown<Halyard::IMonitorServerSink> {
public:
    void OnMonitorServerIdle() override {}
    void OnMonitorClientAttached() override {}
    void OnMonitorServerError(IReportMessageParams*, bool) override { failed = true; }
    bool failed = false;
};

// Listens, reports where, and stops: nothing connects, so nothing is kept.
// Where the machine lets nothing listen, the server says so and that is all.
bool ListenOnce()
{
    VUnknownPointer<Sink> sink(new Sink);
    VUnknownPointer<Halyard::MonitorServer> server(new Halyard::MonitorServer(nullptr, sink));
    server->SetTraceLevel(1);
    server->SetMaxAuthAttempts(0);
    server->SetKexAlgorithms(nullptr);
    VUnknownPointer<IInternetAddress> any(CreateAddressFromNumericHost("127.0.0.1", 0));
    if (!server->Start(any))
        abort();
    VUnknownPointer<IInternetAddress> bound;
    if (!sink->failed && (!server->IsListening() || !server->GetListenAddress(bound.Receive()) || !bound ||
                          bound->GetPort() == 0))
        abort();
    if (server->GetConnectionCount() != 0)
        abort();
    server->Stop();
    return !server->IsListening();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    VUnknownPointer<Sink> sink(new Sink);
    static const bool stopped = ListenOnce();
    if (!stopped)
        abort();
    VUnknownPointer<Halyard::MonitorServer> server(new Halyard::MonitorServer(nullptr, sink));
    server->SetUserName("mon");
    server->SetPassword("secret");
    server->SetAllowRemoteInput(true);
    // No event loop runs here to wait out a turn.
    server->SetFailedLoginDelay(0);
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
