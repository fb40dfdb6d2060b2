// An ssh-agent as the client meets it on its socket (made through
// AgentClient::SetSocketMaker): a key store connects and walks the agent's
// SSH2 identities, then the client signs with the first one, adds an
// Ed25519 and an RSA private key, removes them, and a second store walks
// the SSH1 identities, whose first answers an SSH1 challenge. Each message
// (fuzz::Messages) is what the newest socket reads next; a request waits
// for its answer while messages last, and an empty message ends the stream.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "ssh/agent/agent_client.h"
#include "ssh/agent/agent_key_store.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/transport/ssh_packet.h"

namespace {

std::vector<VUnknownPointer<nettest::ScriptedSocket>>& Sockets()
{
    static auto* sockets = new std::vector<VUnknownPointer<nettest::ScriptedSocket>>;
    return *sockets;
}

ISocket* MakeSocket()
{
    nettest::ScriptedSocket* socket = new nettest::ScriptedSocket;
    Sockets().push_back(AddRefPointer(socket));
    return socket;
}

// What the requests complete with.
class Completions : public VUnknown<SSH2::AgentSinkDefaults> {
public:
    void OnIdentityAdded(uint32_t) override { count++; }
    void OnIdentityRemoved(uint32_t) override { count++; }
    void OnIdentity(uint32_t, SSH2::PublicKey* key) override
    {
        if (!key)
            count++;
    }
    void OnSignature(uint32_t, SSH2::SSHPacket*) override { count++; }
    void OnSsh1Response(uint32_t, SSH2::SSHPacket*) override { count++; }
    void OnUnsupported(uint32_t) override { count++; }
    int count = 0;
};

std::unique_ptr<SSH2::PrivateKey> CorpusKey(const char* name)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(
        SSH2::OpenKeyFile((std::string(TW_SOURCE_DIR "/fuzz/corpus/key_file/") + name).c_str(), error, false));
    if (!store || !store->MoveNext())
        abort();
    std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(nullptr));
    if (!key)
        abort();
    return key;
}

class Agent {
public:
    Agent(const uint8_t* data, size_t size)
    {
        fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
            m_messages.emplace_back(reinterpret_cast<const char*>(bytes), length);
        });
    }
    // Hands the newest socket what the agent sends until `done` holds.
    template <class Done>
    void Until(Done done)
    {
        while (!done() && m_next < m_messages.size() && !Sockets().empty() &&
               Sockets().back()->Feed(m_messages[m_next++])) {
        }
    }

private:
    std::vector<std::string> m_messages;
    size_t m_next = 0;
};

// Walks a store's keys as they arrive; the first one is kept.
std::unique_ptr<SSH2::PublicKey> Walk(SSH2::AgentKeyStore* store, Agent& agent, Completions* waits)
{
    std::unique_ptr<SSH2::PublicKey> first;
    for (int keys = 0; keys < 16; keys++) {
        if (!store->MoveNext()) {
            if (store->GetError()->GetCode() != 0xE10C000A)
                break;
            int before = waits->count;
            agent.Until([&] { return store->HasCurrentKey() || waits->count > before; });
            if (!store->HasCurrentKey())
                break;
        }
        std::unique_ptr<SSH2::PublicKey> key(store->GetPublicKey());
        if (key && !first)
            first = std::move(key);
    }
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    static std::unique_ptr<SSH2::PrivateKey> ed25519, rsa;
    if (!ed25519) {
        fuzz::KeptForProcess kept;
        setenv("SSH_AUTH_SOCK", "/tmp/tw-fuzz-agent.sock", 1);
        SSH2::AgentClient::SetSocketMaker(MakeSocket);
        ed25519 = CorpusKey("openssh-v1-ed25519");
        rsa = CorpusKey("pem-rsa1024");
    }
    Agent agent(data, size);
    VUnknownPointer<Completions> waits(new Completions);
    auto request = [&](auto&& send) {
        int before = waits->count;
        send();
        agent.Until([&] { return waits->count > before; });
    };

    VUnknownPointer<SSH2::IAgent> client(SSH2::CreateAgentClient(nullptr));
    VUnknownPointer<SSH2::AgentKeyStore> store(new SSH2::AgentKeyStore(client, false));
    store->SetSink(waits);
    std::unique_ptr<SSH2::PublicKey> first = Walk(store, agent, waits);
    client->SetSink(waits);
    VUnknownPointer<SSH2::SSHPacket> reply(new SSH2::SSHPacket(64, false));
    static const unsigned char kSigned[] = "session id and request";
    request([&] { client->Sign(first ? first.get() : ed25519->GetPublicKey(), kSigned, sizeof kSigned, reply); });
    request([&] { client->AddIdentity(ed25519.get(), false); });
    request([&] { client->RemoveIdentity(ed25519->GetPublicKey(), false); });
    request([&] { client->AddIdentity(rsa.get(), true); });
    request([&] { client->RemoveIdentity(rsa->GetPublicKey(), true); });
    request([&] { client->Unsupported(); });
    store.Reset();

    VUnknownPointer<SSH2::IAgent> second(SSH2::CreateAgentClient(nullptr));
    VUnknownPointer<SSH2::AgentKeyStore> ssh1(new SSH2::AgentKeyStore(second, true));
    ssh1->SetSink(waits);
    std::unique_ptr<SSH2::PublicKey> ssh1Key = Walk(ssh1, agent, waits);
    second->SetSink(waits);
    SSH2::RSAPublicKey* challenged = ssh1Key ? ssh1Key->AsRSA() : rsa->GetPublicKey()->AsRSA();
    static const unsigned char kSessionId[16] = {1, 2, 3};
    static const unsigned char kChallenge[] = {0x5a, 0x11, 0x22, 0x33};
    VUnknownPointer<SSH2::SSHPacket> response(new SSH2::SSHPacket(64, false));
    request([&] { second->Ssh1Challenge(challenged, kSessionId, kChallenge, sizeof kChallenge, response); });
    ssh1.Reset();
    client->Disconnect();
    second->Disconnect();
    for (auto& socket : Sockets())
        socket->SetSink(nullptr);
    Sockets().clear();
    return 0;
}
