// What an SSH1 server sends our client once the session key is in place.
// The harness plays the server's identification, key message and SUCCESS
// with the "none" cipher; the input (after a first byte choosing TIS or
// password login, a pty, and an RSA key tried first) is a run of messages, each a type byte, a
// 16-bit length and the data, framed as SSH1 packets, so that the
// authentication and connection services and the session's channel
// processor read them.
#include <crypto++/osrng.h>
#include <crypto++/rsa.h>

#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "ssh/ssh1/client_transport.h"
#include "ssh/ssh1/packet_codec.h"
#include "ssh1/ssh1_owner.h"

namespace {

void PutUInt32(SSH1::Bytes& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<unsigned char>(v >> s));
}

void PutKey(SSH1::Bytes& out, const CryptoPP::InvertibleRSAFunction& key)
{
    PutUInt32(out, key.GetModulus().BitCount());
    for (const CryptoPP::Integer* n : {&key.GetPublicExponent(), &key.GetModulus()}) {
        SSH1::Bytes bytes(n->MinEncodedSize());
        n->Encode(bytes.data(), bytes.size());
        SSH1::PutMpint(out, bytes);
    }
}

// The server's key message, with keys made once.
const SSH1::Bytes& PublicKeyMessage()
{
    static const SSH1::Bytes message = [] {
        CryptoPP::AutoSeededRandomPool rng;
        CryptoPP::InvertibleRSAFunction server, host;
        server.GenerateRandomWithKeySize(rng, 768);
        host.GenerateRandomWithKeySize(rng, 1024);
        SSH1::Bytes m(8, 7);
        PutKey(m, server);
        PutKey(m, host);
        PutUInt32(m, 1);
        PutUInt32(m, 1u << SSH1::kCipherNone);
        PutUInt32(m, (1u << 2) | (1u << 3) | (1u << 5));
        return m;
    }();
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    sshtest::TransportSettings settings;
    settings.ciphers = "none";
    sshtest::AuthScript script;
    script.methods = (data[0] & 1) ? "tis-firewall" : "password";
    if (data[0] & 4) {
        // The RSA challenge: our key's answer to what the server encrypted.
        script.methods = "publickey," + script.methods;
        script.identities = {TW_SOURCE_DIR "/fuzz/corpus/key_file/putty-ssh1-rsa1024"};
        script.hasIdentityFile = true;
    }
    script.passwords = {L"secret"};
    script.answers = {L"answer"};
    auto* config = new sshtest::PlainTransportConfig(settings);
    auto* prompt = new sshtest::ScriptedHostKeyPrompt(sshtest::ScriptedHostKeyPrompt::kAccept);
    auto* sink = new sshtest::Ssh1Owner(script);
    sink->owner->pty = (data[0] & 2) != 0;
    sink->owner->command = "fuzz";
    auto* socket = new nettest::ScriptedSocket();
    socket->peerAddress = "192.0.2.1";
    socket->deferWrites = true;
    SSH2::ITransport* transport = SSH1::CreateClientTransport(nullptr);
    transport->SetReceiveBufferCount(1);  // the scripted socket completes every read as the first
    transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt));
    sink->pump = QueryHeldInterface<SSH2::IPacketPump>(transport, SSH2::IID_IPacketPump);
    transport->Connect(socket, sink, config);
    nettest::RunDeferred(socket);

    SSH1::PacketWriter writer;
    SSH1::Bytes wire;
    const std::string identification = "SSH-1.5-fuzz\n";
    wire.assign(identification.begin(), identification.end());
    writer.Write(SSH1::SSH_SMSG_PUBLIC_KEY, PublicKeyMessage().data(), PublicKeyMessage().size(), wire);
    socket->Feed(std::string(wire.begin(), wire.end()));
    nettest::RunDeferred(socket);
    wire.clear();
    writer.Write(SSH1::SSH_SMSG_SUCCESS, nullptr, 0, wire);
    socket->Feed(std::string(wire.begin(), wire.end()));
    wire.clear();
    nettest::RunDeferred(socket);
    for (size_t at = 1; at + 3 <= size && !sink->disconnected;) {
        const unsigned char type = data[at];
        const size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        writer.Write(type, data + at + 3, length, wire);
        at += 3 + length;
        if (!socket->reads.empty())
            socket->Feed(std::string(wire.begin(), wire.end()));
        wire.clear();
        nettest::RunDeferred(socket);
    }
    if (!socket->reads.empty())
        socket->Feed(std::string());
    nettest::RunDeferred(socket);
    transport->Close(true);
    nettest::RunDeferred(socket);
    transport->Release();
    nettest::RunDeferred(socket);
    socket->Release();
    config->Release();
    prompt->Release();
    sink->Release();
    return 0;
}
