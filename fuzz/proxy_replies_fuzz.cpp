// What a proxy answers the client's proxy socket: SOCKS 4 and 5 replies
// (method choice, user-name and password status, the connect or bind
// reply), the HTTP CONNECT status line and headers, or the generic proxy's
// prompt, then the first bytes of the tunnel. The first byte picks the
// entry's type and whether the target is a name or an address (or, for
// SOCKS, a bind); the rest is reads, each a 2-byte length and its bytes.
#include <cstring>
#include <string>

#include "foundation/addresses/address_factory.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/fake_firewall.h"
#include "net/proxy_socket.h"
#include "net/scripted_socket.h"
#include "net/socks_socket.h"

namespace {

class Sink : public VUnknown<ISocketSink>, public IListenSocketSink {
public:
    int32_t AddRef() override { return VUnknown<ISocketSink>::AddRef(); }
    int32_t Release() override { return VUnknown<ISocketSink>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return VUnknown<ISocketSink>::QueryInterface(iid, out);
    }
    void OnRead(uint32_t, uint32_t status, IBuffer*) override { reading = status == 0; }
    void OnWrite(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override { connected = status == 0; }
    void OnAccept(uint32_t, uint32_t status, ISocket*, IInternetAddress*, IInternetAddress*) override
    {
        connected = status == 0;
    }

    bool connected = false;
    bool reading = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    static const char* const types[] = {"SOCKSv4", "SOCKSv5", "SOCKSv5_USERPASS", "HTTP", "HTTP_BASICAUTH",
                                        "Generic Proxy"};
    const char* type = types[(data[0] & 7) % 6];
    const int target = data[0] >> 3 & 3;   // 0 a name, 1 an address, 2 a bind (SOCKS)
    VUnknownPointer<nettest::FakeFirewall> settings(new nettest::FakeFirewall(type, "proxy.example", 1080));
    settings->user = "user";
    settings->password = "secret";
    settings->prompt = "login:";
    settings->command = "%u\\n%p\\nconnect %h %p\\n";
    VUnknownPointer<nettest::ScriptedSocket> lower(new nettest::ScriptedSocket);
    const bool bind = target == 2 && strncmp(type, "SOCKS", 5) == 0;
    VUnknownPointer<VSocksSocket> socks(bind ? new VSocksSocket(settings, lower) : nullptr);
    VUnknownPointer<ISocket> socket(bind ? AddRefPointer<ISocket>(socks.Get()).Detach()
                                         : CreateFirewallSocket(settings, lower));
    if (!socket)
        return 0;
    VUnknownPointer<Sink> sink(new Sink);
    socket->SetSink(sink);
    socket->SetListenSink(sink);
    if (bind) {
        socks->BindByName(1, "target.example", 0);
        socks->Accept(2);
    } else if (target == 1) {
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("192.0.2.7", 22));
        socket->Connect(1, address);
    } else {
        socket->ConnectByName(1, "target.example", 22, nullptr);
    }
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        if (sink->connected && !sink->reading) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            socket->Read(3, buffer);
        }
        lower->Feed(std::string(reinterpret_cast<const char*>(bytes), length));
        DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    });
    socket->Close();
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    lower->SetSink(nullptr);
    socks.Reset();
    socket.Reset();
    return 0;
}
