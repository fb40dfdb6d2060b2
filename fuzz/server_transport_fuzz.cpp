// What a client sends the server end of the transport (a watcher of a
// shared session) from the first byte on: its identification line, KEXINIT
// and the messages of the exchange it picks (ECDH, the fixed groups, the
// group exchange over a prime file of the target's own), answered and
// signed with a cached Ed25519 key. With the "none" cipher and MAC the
// bytes after NEWKEYS stay plain: the service request, a login the service
// refuses, and every transport message. The first byte splits the rest into
// reads of that many bytes (0: one read).
#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_support.h"
#include "loopback_server_transport.h"
#include "net/scripted_socket.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/library_startup.h"
#include "ssh/transport/server_transport.h"
#include "transport_test_doubles.h"

namespace {

void Start()
{
    static bool started = [] {
        fuzz::StartTransportRuntime();
        VReportMessageParams error;
        fuzz::KeptForProcess kept;
        return SSH2::CacheKey(TW_SOURCE_DIR "/fuzz/corpus/key_file/openssh-v1-ed25519") &&
               SSH2::GetGexPrimeManager().Load(TW_SOURCE_DIR "/fuzz/corpus/moduli_file/two-sizes", &error) &&
               SSH2::GetGexPrimeManager().GetCount() > 0;
    }();
    if (!started)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Start();
    sshtest::TransportSettings settings;
    settings.kex = "ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,diffie-hellman-group-exchange-sha1,"
                   "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1";
    settings.hostKeys = "ssh-ed25519";
    settings.ciphers = "none,aes128-ctr";
    settings.macs = "none,hmac-sha1";
    VUnknownPointer<sshtest::PlainTransportConfig> config(new sshtest::PlainTransportConfig(settings));
    VUnknownPointer<sshtest::TransportSinkRecorder> sink(new sshtest::TransportSinkRecorder);
    VUnknownPointer<nettest::ScriptedSocket> socket(new nettest::ScriptedSocket);
    socket->peerAddress = "192.0.2.1";
    socket->deferWrites = true;
    VUnknownPointer<SSH2::ITransport> server(SSH2::CreateServerTransport(nullptr));
    server->RegisterService("ssh-userauth", sshtest::CreateRefusingLogin);
    server->Connect(socket, sink, config);
    nettest::RunDeferred(socket);

    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t piece = data[0] ? data[0] : bytes.size();
    for (size_t at = 0; at < bytes.size() && !socket->reads.empty() && !sink->disconnected; at += piece) {
        socket->Feed(bytes.substr(at, std::min(piece, bytes.size() - at)));
        nettest::RunDeferred(socket);
    }
    if (!socket->reads.empty())
        socket->Feed(std::string());
    nettest::RunDeferred(socket);
    server->Close(true);
    nettest::RunDeferred(socket);
    server.Reset();
    nettest::RunDeferred(socket);
    return 0;
}
