// The client's TLS socket after a real handshake with a server context of
// the harness's own (the certificate fuzz/tls-server.p12, for
// "server.example"): then what the server says goes through the socket's
// record layer as the tunnel's reader sees it. The first byte sets whether
// the client checks the server's certificate (bit 0; the self-signed one
// fails the check unless bit 1 trusts it through the trusted-roots folder),
// and the name it asks for (bits 2-3: the certificate's, in other letter
// case, an address, another name). After the handshake the owner looks at
// the certificate and the connection as the certificate dialog does, and a
// second session resumes the first. The rest is messages (fuzz::Messages),
// each a kind byte and its bytes:
// 0 application data the server encrypts, 1 raw bytes (broken or cut
// records), 2 the server's close_notify, 3 data the client writes and the
// server decrypts, 4 the client's shutdown (its close_notify when the
// bytes start with 1), 5 a renegotiation the client asks for; a kind
// above 5 counts as 1.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "reading_sink.h"
#include "tls_server.h"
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

// A trusted-roots folder holding the harness's certificate under its
// subject hash, as c_rehash names them.
const std::string& RootsFolder()
{
    static const std::string folder = [] {
        std::string path = fuzz::ScratchFolder() + "/roots";
        if (mkdir(path.c_str(), 0700) != 0)
            abort();
        X509* certificate = fuzz::ServerCertificate()->GetContext()->GetCertificate();
        char name[32];
        snprintf(name, sizeof name, "/%08lx.0", X509_subject_name_hash(certificate));
        FILE* out = fopen((path + name).c_str(), "w");
        if (!out || PEM_write_X509(out, certificate) != 1)
            abort();
        fclose(out);
        return path;
    }();
    return folder;
}

// What the certificate dialog and the connection's properties read.
void Inspect(VSslSocket* tls)
{
    VUnknownPointer<ISocketCredentials> credentials;
    if (tls->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) != 0 || !credentials)
        return;
    VUnknownPointer<VCertificate> peer;
    bool trusted = false;
    VReportMessageParams status;
    credentials->GetPeerCertificateTrusted(peer.Receive(), &trusted, &status);
    peer.Reset();
    if (credentials->GetPeerCertificate(peer.Receive(), &status) && peer) {
        CertificateInfo info;
        VString text;
        peer->GetInfo(&info);
        peer->GetSha1Fingerprint(&text);
        peer->GetSubjectField(NID_commonName, &text);
        peer->GetSubjectField(NID_organizationName, &text);
        VUnknownPointer<IBuffer> der(new VBasicBuffer(0));
        peer->ExportDer(der);
        peer->IsSameCertificate(fuzz::ServerCertificate()->GetContext());
    }
    VString protocols, ciphers, protocol, cipher, mac, exchange;
    uint32_t low = 0, high = 0, cipherBits = 0, macBits = 0, exchangeBits = 0;
    credentials->GetCipherList(&protocols, &ciphers, &low, &high);
    credentials->GetConnectionInfo(&protocol, &cipher, &cipherBits, &mac, &macBits, &exchange, &exchangeBits);
}

// Both ends over one scripted lower socket: the client's TLS socket on
// it, the server's context fed by the harness.
class Link {
public:
    // `cache` (may be null) holds the session of an earlier link.
    Link(bool verify, const char* name, VSslSessionCache* cache)
        : lower(new nettest::ScriptedSocket), server(new VSslUserContext(true, fuzz::ServerCertificate(), 0))
    {
        lower->peerAddress = "192.0.2.1";
        lower->deferWrites = true;
        const uint32_t flags = kSslRefuseSsl3 | (verify ? 0u : uint32_t(kSslNoServerVerify));
        tls = new VSslSocket(lower, false, name, nullptr, flags);
        tls->SetSink(sink);
        tls->SetSslSink(events);
        VUnknownPointer<ISocketCredentials> credentials;
        if (cache && tls->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) == 0 && credentials)
            credentials->UseSessionCache(cache);
        tls->ConnectByName(1, name, 443, nullptr);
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

    VSslSocket* Socket() { return tls; }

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
    static const char* const kNames[] = {"server.example", "SERVER.Example", "192.0.2.1", "other.example"};
    const bool verify = data[0] & 1;
    const char* name = kNames[data[0] >> 2 & 3];
    SetTrustedRootsPath(data[0] & 2 ? RootsFolder().c_str() : "");
    Link link(verify, name, nullptr);
    if (!link.Handshake())
        return 0;
    Inspect(link.Socket());
    VUnknownPointer<ISocketCredentials> credentials;
    VUnknownPointer<VSslSessionCache> cache;
    if (link.Socket()->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) == 0 && credentials &&
        credentials->GetSessionCache(cache.Receive()) && cache) {
        Link again(verify, name, cache);
        again.Handshake();
    }
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        if (length == 0)
            return;
        link.Message(bytes[0] > 5 ? 1 : bytes[0], std::string(reinterpret_cast<const char*>(bytes + 1), length - 1));
    });
    return 0;
}
