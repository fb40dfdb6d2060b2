// Forwarded connections over the connection service, as the server and
// the local programs play them: a local forward's channel (direct-tcpip),
// a dynamic forward's SOCKS channel and a channel the server opens for a
// remote forward (forwarded-tcpip), each joined to a scripted local
// socket. The input is messages (fuzz::Messages), each a kind byte and its
// bytes: 0 an SSH message to the connection service (the local forward's
// channel is 0, the SOCKS channel 1, the server's the next), 1 to 3 bytes
// from the local program of the local forward, the SOCKS channel or the
// remote forward, 4 to 6 the end of that program's stream.
#include <string>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/forwarding/socks_channel.h"
#include "ssh/forwarding/tcp_channel.h"

namespace {

void RunDeferred() { DispatchDeferredProcedures(GetDeferredProcedureDispatcher()); }

VUnknownPointer<nettest::ScriptedSocket> NewLocalSocket()
{
    VUnknownPointer<nettest::ScriptedSocket> socket(new nettest::ScriptedSocket);
    socket->peerAddress = "127.0.0.1";
    return socket;
}

// The owner of the channels: a server's open gets a scripted socket that
// connects at once.
class Owner : public VUnknown<SSH2::ITcpChannelSink>, public VUnknown<SSH2::IPortForwardManagerClient> {
public:
    uint32_t QueryInterface(const IID&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return VUnknown<SSH2::ITcpChannelSink>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::ITcpChannelSink>::Release(); }

    void OnChannelOpenRequest(SSH2::ITcpChannel* channel) override
    {
        incoming = NewLocalSocket();
        channel->SetDestination("127.0.0.1", 8080);
        channel->AttachSocket(incoming);
        incoming->ConnectToHost(0, "127.0.0.1", 8080, nullptr);
    }
    void OnConnectFailed(SSH2::ITcpChannel*, uint32_t error, VReportMessageParams& report) override
    {
        report.Reset(error);
    }
    void OnOpenFailed(SSH2::ITcpChannel*, uint32_t, const wchar_t*, const char*) override {}
    void ReportError(const VReportMessageParams&) override {}
    void ReportInfo(const VReportMessageParams&) override {}

    VUnknownPointer<nettest::ScriptedSocket> incoming;
};

Owner* g_owner = nullptr;   // this run's, for the factory

SSH2::IChannelSink* MakeForwarded(SSH2::ITransportSink*, SSH2::IPacketPump* pump, SSH2::IChannel* channel)
{
    return g_owner ? new SSH2::TcpChannel(pump, static_cast<SSH2::ITcpChannelSink*>(g_owner), channel,
                                          "forwarded-tcpip")
                   : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartTransportRuntime();
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::CreateConnectionService(pump));
    pump->SetService(service);
    service->RegisterChannelType("forwarded-tcpip", MakeForwarded);
    VUnknownPointer<Owner> owner(new Owner);
    g_owner = owner;

    VUnknownPointer<nettest::ScriptedSocket> local = NewLocalSocket(), socks = NewLocalSocket();
    VUnknownPointer<SSH2::TcpChannel> direct(new SSH2::TcpChannel(pump, owner, nullptr));
    direct->AttachSocket(local);
    direct->OpenDirectTcpip("127.0.0.1", 50000, "www.example", 80);
    VUnknownPointer<SSH2::SocksChannel> dynamic(new SSH2::SocksChannel(pump, owner));
    dynamic->AttachSocket(socks);
    VUnknownPointer<IInternetAddress> here(CreateAddressFromNumericHost("127.0.0.1", 1080));
    VUnknownPointer<IInternetAddress> peer(CreateAddressFromNumericHost("127.0.0.1", 50001));
    dynamic->Start(owner, here, peer);
    RunDeferred();

    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        if (length == 0 || pump->disconnected)
            return;
        const unsigned kind = bytes[0];
        const std::string rest(reinterpret_cast<const char*>(bytes + 1), length - 1);
        nettest::ScriptedSocket* sockets[] = {local, socks, owner->incoming};
        if (kind == 0) {
            pump->Deliver(bytes + 1, length - 1);
        } else if (kind <= 6 && sockets[(kind - 1) % 3]) {
            nettest::ScriptedSocket* socket = sockets[(kind - 1) % 3];
            socket->Feed(kind <= 3 ? rest : std::string());
        }
        RunDeferred();
    });
    pump->Shut();
    RunDeferred();
    for (nettest::ScriptedSocket* socket : {local.Get(), socks.Get(), owner->incoming.Get()})
        if (socket)
            socket->SetSink(nullptr);
    direct.Reset();
    dynamic.Reset();
    owner->incoming.Reset();
    g_owner = nullptr;
    RunDeferred();
    return 0;
}
