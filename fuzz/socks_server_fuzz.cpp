// What a local program sends the SOCKS server of a dynamic port forward:
// the SOCKS 4 or 5 greeting, the method's sub-negotiation and the request,
// in pieces as the connection delivers them. The owner answers each
// request, with success or the code in the first byte, and offers the
// methods of the second byte's low bits; the rest is pieces, each a 2-byte
// length and its bytes.
#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/socks_server.h"

namespace {

class Owner : public VUnknown<ISocksServerControl> {
public:
    void ConnectRequest(const VString&, uint16_t) override { requested = true; }
    void BindRequest(const VString&, uint16_t) override { requested = true; }
    void UdpAssociateRequest(const VString&, uint16_t) override { requested = true; }
    void GetAuthMethods(const uint8_t** list, uint32_t* count) override
    {
        *list = methods;
        *count = methodCount;
    }

    uint8_t methods[2] = {0, 2};
    uint32_t methodCount = 2;
    bool requested = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    VUnknownPointer<Owner> owner(new Owner);
    owner->methodCount = 1 + (data[1] & 1);
    owner->methods[0] = (data[1] & 2) ? 2 : 0;
    VUnknownPointer<VSocksServer> server(new VSocksServer);
    server->SetOwner(owner);
    server->SetIPv6Enabled((data[1] & 4) != 0);
    bool ok = true;
    fuzz::Messages(data + 2, size - 2, [&](const uint8_t* bytes, size_t length) {
        if (!ok)
            return;
        VUnknownPointer<IBuffer> block(new VBasicBuffer(bytes, uint32_t(length)));
        bool done = false;
        ok = server->ProcessInput(block, &done);
        if (owner->requested) {
            owner->requested = false;
            VUnknownPointer<IInternetAddress> bound(CreateAddressFromNumericHost("127.0.0.1", 1080));
            server->SendReply(data[0] == 0xFF ? 0 : data[0], bound);
        }
        VUnknownPointer<IBuffer> out;
        while (server->TakeOutput(out.Receive()))
            out.Reset();
        if (done && server->TakeRemainingInput(out.Receive()))
            out.Reset();
    });
    server->Close();
    return 0;
}
