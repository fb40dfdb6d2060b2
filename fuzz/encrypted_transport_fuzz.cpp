// What a server sends a client transport once the keys are in use. The
// harness plays the server's side of the test-only fixed-key exchange
// (ssh/transport/fixed_key_test_kex.h), whose keys both ends derive alike,
// then seals every message of the input as a server would: compressed,
// padded, MACed and encrypted with the algorithms the first two bytes pick.
// Byte 0: the cipher (low half) and the MAC (high half); byte 1: the
// compression (bits 0-1: none, "zlib", "zlib@openssh.com" after a login
// success) and reads of 16 times bits 2-7 bytes (0: one read a packet).
// Then messages (fuzz::Messages): the first is the server's identification
// line; in each one after it the first byte shapes the packet (bit 0 spoils
// the MAC, bit 1 takes the length and padding fields from the next 5 bytes,
// bits 2-3 add padding blocks) and the rest is the payload, message number
// first. The login stand-in is found in the process's map of services, as
// the programs' own is. Past the messages the owner asks what it asks of a
// connection.
#include <memory>
#include <string>
#include <vector>

#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "scripted_transport.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/compression.h"
#include "ssh/crypto/macs.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/transport/fixed_key_test_kex.h"
#include "ssh/transport/remote_capabilities.h"
#include "transport_queries.h"

namespace {

const char* const kCiphers[] = {"aes128-ctr", "aes192-ctr", "aes256-ctr",  "aes128-cbc",   "aes192-cbc", "aes256-cbc",
                                "3des-cbc",   "twofish-cbc", "blowfish-cbc", "arcfour",     "none"};
const char* const kMacs[] = {"hmac-sha1",    "hmac-sha1-96", "hmac-sha2-256",       "hmac-sha2-384", "hmac-sha2-512",
                             "hmac-md5",     "hmac-md5-96",  "umac-64@openssh.com", "none"};
const char* const kCompressions[] = {"none", "zlib", "zlib@openssh.com", "none"};

// The server's end of the fixed-key exchange: a key-exchange transport in
// the server role, so that the method derives the keys of server-to-client
// packets for sending. The MACs see the client's view of the server.
class ServerKeys : public VUnknown<SSH2::IKexTransport>, public SSH2::IRemoteCapabilities {
public:
    explicit ServerKeys(SSH2::IRemoteCapabilities* client) : m_client(client) {}

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* found = iid == SSH2::IID_IRemoteCapabilities ? static_cast<SSH2::IRemoteCapabilities*>(this) : nullptr;
        return AnswerQueryInterface(static_cast<SSH2::IKexTransport*>(this), found, out);
    }
    void GetLock(ISynchObject** lock) override
    {
        m_lock->AddRef();
        *lock = m_lock;
    }
    bool IsServer() override { return true; }
    void SendKexPacket(SSH2::SSHPacket* packet) override { packet->Release(); }
    void KexComplete() override {}
    void SendNewKeys() override {}
    void OnHostKeyReceived(SSH2::PublicKey*) override {}
    SSH2::ITransportSink* GetTransportSink() override { return nullptr; }
    void KexFilterComplete(const char*, bool) override {}
    uint32_t GetFlags() override { return m_client ? m_client->GetFlags() : SSH2::kDefaultRemoteCapabilities; }

private:
    SSH2::IRemoteCapabilities* m_client;   // held through the client transport
    VUnknownPointer<VCriticalSection> m_lock{new VCriticalSection};
};

void PutString(std::string& out, const std::string& text)
{
    uint32_t n = uint32_t(text.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    out += text;
}

// The server's sealing of packets: sequence numbers from the first
// packet, plain until its NEWKEYS, then with the chosen algorithms.
class Sealer {
public:
    std::string Seal(const std::string& payload, uint8_t shape)
    {
        std::string body = payload;
        std::string header;
        if (shape & 2) {
            header = body.substr(0, 5);
            body = body.substr(header.size());
        }
        if (m_compressor && !m_compressor->IsDelayed())
            body = Compress(body);
        unsigned block = std::max(8u, m_cipher ? unsigned(m_cipher->GetBlockSize()) : 8u);
        unsigned padding = block - (5 + body.size()) % block;
        if (padding < 4)
            padding += block;
        padding += block * (shape >> 2 & 3);
        uint32_t length = uint32_t(1 + body.size() + padding);
        std::string plain;
        plain += char(length >> 24);
        plain += char(length >> 16);
        plain += char(length >> 8);
        plain += char(length);
        plain += char(padding);
        plain.replace(0, header.size(), header);
        plain += body;
        plain.append(padding, '\x5a');

        std::string sealed = plain;
        if (m_cipher) {
            std::vector<unsigned char> out(plain.size() + 64);
            SSH2::CipherResult result =
                m_cipher->Encrypt(out.data(), unsigned(out.size()), reinterpret_cast<const unsigned char*>(plain.data()),
                                  unsigned(plain.size()));
            sealed.assign(reinterpret_cast<const char*>(out.data()), result.produced);
        }
        if (m_mac) {
            m_mac->UpdateSequence(m_sequence);
            m_mac->Update(plain.data(), unsigned(plain.size()));
            unsigned char value[64];
            SSH2::MacResult result = m_mac->Final(value, sizeof value);
            std::string tag(reinterpret_cast<const char*>(value), result.count);
            if ((shape & 1) && !tag.empty())
                tag.back() ^= 1;
            sealed += tag;
        }
        m_sequence++;
        if (!payload.empty() && payload[0] == 52 && m_compressor)
            m_compressor->StartDelayed();
        return sealed;
    }

    // After the plain NEWKEYS: the keys of the exchange in the server's role.
    void TakeKeys(SSH2::IKexMethod* kex, const char* cipher, const char* mac, const char* compression)
    {
        const SSH2::SSHBuffer* id = kex->GetExchangeHash();
        m_cipher.reset(kex->CreateSendCipher(cipher, id));
        m_mac.reset(kex->CreateSendMac(mac, id));
        m_compressor.reset(SSH2::CreateCompressor(compression));
        if (m_compressor && !m_compressor->Init(6))
            m_compressor.reset();
    }

private:
    std::string Compress(const std::string& body)
    {
        std::vector<unsigned char> out(body.size() * 2 + 64);
        int n = m_compressor->Compress(out.data(), unsigned(out.size()),
                                       reinterpret_cast<const unsigned char*>(body.data()), unsigned(body.size()));
        if (n < 0)
            return body;
        int flushed = m_compressor->Flush(out.data() + n, unsigned(out.size()) - unsigned(n));
        return std::string(reinterpret_cast<const char*>(out.data()), size_t(n + (flushed > 0 ? flushed : 0)));
    }

    std::unique_ptr<SSH2::Cipher> m_cipher;
    std::unique_ptr<SSH2::Mac> m_mac;
    std::unique_ptr<SSH2::Compressor> m_compressor;
    uint32_t m_sequence = 0;
};

std::string KexInit(const char* cipher, const char* mac, const char* compression)
{
    std::string packet(1, char(SSH2::SSH_MSG_KEXINIT));
    packet.append(16, '\x11');
    PutString(packet, SSH2::kFixedKeyTestKexName);
    PutString(packet, "ssh-ed25519");
    for (int direction = 0; direction < 2; direction++)
        PutString(packet, cipher);
    for (int direction = 0; direction < 2; direction++)
        PutString(packet, mac);
    for (int direction = 0; direction < 2; direction++)
        PutString(packet, compression);
    PutString(packet, "");
    PutString(packet, "");
    packet.append(5, '\0');
    return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    fuzz::StartTransportRuntime();
    SSH2::EnableFixedKeyTestKex();
    const char* cipher = kCiphers[(data[0] & 15) % (sizeof kCiphers / sizeof *kCiphers)];
    const char* mac = kMacs[(data[0] >> 4) % (sizeof kMacs / sizeof *kMacs)];
    const char* compression = kCompressions[data[1] & 3];
    const size_t piece = (data[1] >> 2) * 16;
    std::vector<std::string> messages;
    fuzz::Messages(data + 2, size - 2, [&](const uint8_t* bytes, size_t length) {
        messages.emplace_back(reinterpret_cast<const char*>(bytes), length);
    });
    if (messages.empty())
        return 0;

    sshtest::TransportSettings settings;
    settings.kex = SSH2::kFixedKeyTestKexName;
    settings.ciphers = cipher;
    settings.macs = mac;
    settings.compression = compression;
    sshtest::ScriptedTransportRun run(new sshtest::PlainTransportConfig(settings), true);
    auto feed = [&](const std::string& bytes) { run.Feed(bytes, piece ? piece : bytes.size()); };
    feed(messages[0] + "\r\n");

    VUnknownPointer<ServerKeys> keys(
        new ServerKeys(QueryHeldInterface<SSH2::IRemoteCapabilities>(run.transport, SSH2::IID_IRemoteCapabilities)));
    VUnknownPointer<SSH2::IKexMethod> kex(SSH2::CreateKexMethod(SSH2::kFixedKeyTestKexName, keys));
    if (!kex)
        abort();
    Sealer sealer;
    feed(sealer.Seal(KexInit(cipher, mac, compression), 0));
    VUnknownPointer<SSH2::SSHPacket> reply(new SSH2::SSHPacket(8, false));
    reply->PutByte(31);
    reply->SetReadPosition(0);
    kex->HandleMessage(reply);
    feed(sealer.Seal(std::string(1, char(31)), 0));
    feed(sealer.Seal(std::string(1, char(SSH2::SSH_MSG_NEWKEYS)), 0));
    sealer.TakeKeys(kex, cipher, mac, compression);

    for (size_t i = 1; i < messages.size() && !run.sink->disconnected; i++) {
        if (messages[i].empty())
            continue;
        feed(sealer.Seal(messages[i].substr(1), uint8_t(messages[i][0])));
    }
    if (!run.sink->disconnected) {
        fuzz::AskAsOwner(run.transport);
        run.RunDeferred();
    }
    return 0;
}
