// The client's TLS socket after a real handshake with a server context of
// the harness's own (the certificate fuzz/tls-server.p12): then what the
// server says goes through the socket's record layer as the tunnel's
// reader sees it. The first byte sets whether the client checks the
// server's certificate (bit 0; the self-signed one fails the check); the
// rest is messages (fuzz::Messages), each a kind byte and its bytes:
// 0 application data the server encrypts, 1 raw bytes (broken or cut
// records), 2 the server's close_notify, 3 data the client writes and the
// server decrypts, 4 the client's shutdown (its close_notify when the
// bytes start with 1), 5 a renegotiation the client asks for; a kind
// above 5 counts as 1.
#include <string>

#include <QCoreApplication>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "reading_sink.h"
#include "net/certificate.h"
#include "net/scripted_socket.h"
#include "net/tls_context.h"
#include "net/tls_socket.h"

namespace {

class TlsEvents : public VUnknown<ISslSocketSink> {
public:
    void OnSslShutdown(uint32_t, uint32_t) override {}
    void OnPeerShutdown() override {}
};

VCertificate* ServerCertificate()
{
    static VCertificate* certificate = [] {
        VCertificate* loaded = nullptr;
        VReportMessageParams status;
        if (!LoadCertificateFile(TW_SOURCE_DIR "/fuzz/tls-server.p12", "", &loaded, &status))
            abort();
        return loaded;
    }();
    return certificate;
}

// Both ends over one scripted lower socket: the client's TLS socket on
// it, the server's context fed by the harness.
class Link {
public:
    explicit Link(bool verify)
        : lower(new nettest::ScriptedSocket), server(new VSslUserContext(true, ServerCertificate(), 0))
    {
        lower->peerAddress = "192.0.2.1";
        lower->deferWrites = true;
        const uint32_t flags = kSslRefuseSsl3 | (verify ? 0u : uint32_t(kSslNoServerVerify));
        tls = new VSslSocket(lower, false, "server.example", nullptr, flags);
        tls->SetSink(sink);
        tls->SetSslSink(events);
        tls->ConnectByName(1, "server.example", 443, nullptr);
        Settle();
    }
    ~Link()
    {
        if (!lower->reads.empty())
            lower->Feed(std::string());
        Settle();
        tls->Close();
        Settle();
        lower->SetSink(nullptr);
        tls->SetSslSink(nullptr);
        tls->SetSink(nullptr);
    }

    // Carries the handshake both ways; false when it does not complete.
    bool Handshake()
    {
        for (int i = 0; i < 10 && !(sink->connected && server->IsComplete()); ++i) {
            std::string toServer = TakeWritten();
            if (toServer.empty())
                return false;
            const uint8_t* out = nullptr;
            uint32_t outLength = 0, consumed = 0;
            if (!server->AcceptContext(reinterpret_cast<const uint8_t*>(toServer.data()), uint32_t(toServer.size()),
                                       &out, &outLength, &consumed))
                return false;
            toClient.append(reinterpret_cast<const char*>(out), outLength);
            server->FreeToken(outLength, out);
            Settle();
        }
        return sink->connected;
    }
    void Message(unsigned kind, const std::string& bytes)
    {
        if (sink->connected && sink->readDone && sink->readOk) {
            sink->readDone = false;
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            tls->Read(2, buffer);
        }
        if (kind == 0 || kind == 2) {
            VBasicBuffer plain(bytes.data(), uint32_t(bytes.size()));
            VBasicBuffer wire(0);
            bool made = kind == 0 ? server->Encrypt(&plain, &wire) : server->Shutdown(&wire);
            if (made)
                toClient += nettest::BytesOf(&wire);
        } else if (kind >= 3 && kind <= 5) {
            // The client writes, ends the session (with its close-notify
            // when the bytes start with 1) or asks for a new handshake;
            // the server reads what it sent.
            if (kind == 3) {
                VUnknownPointer<IBuffer> buffer(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
                tls->Write(3, buffer);
            } else if (kind == 4) {
                tls->Shutdown(4, !bytes.empty() && bytes[0] == 1 ? 1 : 0);
            } else {
                tls->Renegotiate();
            }
            Settle();
            std::string wire = TakeWritten();
            VBasicBuffer plain(65536);
            uint32_t consumed = 0, state = 0;
            server->Decrypt(reinterpret_cast<const uint8_t*>(wire.data()), uint32_t(wire.size()), &plain, &consumed,
                            &state);
        } else {
            toClient += bytes;
        }
        Settle();
    }

private:
    // Completes the client's writes and hands it what the server sent, in
    // reads of at most 4096 bytes, while it reads.
    void Settle()
    {
        for (int round = 0; round < 64; round++) {
            lower->CompleteWrites();
            DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
            QCoreApplication::processEvents();
            if (toClient.empty() || lower->reads.empty()) {
                if (lower->writes.empty())
                    return;
                continue;
            }
            std::string piece = toClient.substr(0, 4096);
            toClient.erase(0, piece.size());
            lower->Feed(piece);
        }
    }
    std::string TakeWritten()
    {
        lower->CompleteWrites();
        std::string written = lower->written;
        lower->written.clear();
        return written;
    }

    VUnknownPointer<nettest::ScriptedSocket> lower;
    VUnknownPointer<VSslUserContext> server;
    VUnknownPointer<VSslSocket> tls;
    VUnknownPointer<fuzz::ReadingSink> sink{new fuzz::ReadingSink};
    VUnknownPointer<TlsEvents> events{new TlsEvents};
    std::string toClient;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    Link link((data[0] & 1) != 0);
    if (!link.Handshake())
        return 0;
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        if (length == 0)
            return;
        link.Message(bytes[0] > 5 ? 1 : bytes[0], std::string(reinterpret_cast<const char*>(bytes + 1), length - 1));
    });
    return 0;
}
