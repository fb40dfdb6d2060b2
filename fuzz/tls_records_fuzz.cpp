// What a TLS server sends the client's TLS socket before and during the
// handshake: records as its reads deliver them (ServerHello, certificates,
// alerts, or bytes that are no TLS at all), with a read of the tunnel
// asked for once the connection reports. The first byte sets whether the
// server's certificate is checked (bit 0); the rest is reads, each a
// 2-byte length and its bytes.
#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "reading_sink.h"
#include "net/scripted_socket.h"
#include "net/tls_context.h"
#include "net/tls_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    VUnknownPointer<nettest::ScriptedSocket> lower(new nettest::ScriptedSocket);
    lower->peerAddress = "192.0.2.1";
    lower->deferWrites = true;
    const uint32_t flags = kSslRefuseSsl3 | ((data[0] & 1) ? uint32_t(kSslNoServerVerify) : 0u);
    VUnknownPointer<VSslSocket> tls(new VSslSocket(lower, false, "server.example", nullptr, flags));
    VUnknownPointer<fuzz::ReadingSink> sink(new fuzz::ReadingSink);
    tls->SetSink(sink);
    tls->ConnectByName(1, "server.example", 443, nullptr);
    auto settle = [&] {
        do {
            lower->CompleteWrites();
            DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
        } while (!lower->writes.empty());
    };
    settle();
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        if (sink->connected && sink->readDone && sink->readOk) {
            sink->readDone = false;
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            tls->Read(2, buffer);
        }
        lower->Feed(std::string(reinterpret_cast<const char*>(bytes), length));
        settle();
    });
    if (!lower->reads.empty())
        lower->Feed(std::string());
    settle();
    tls->Close();
    settle();
    lower->SetSink(nullptr);
    tls->SetSink(nullptr);
    return 0;
}
