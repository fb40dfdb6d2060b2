// What an ssh-agent sends back: the first byte picks the request waiting
// for it (list, sign, SSH1 challenge, add...); the rest is read as the
// bytes of the agent's socket, length-framed replies and all.
#include "fuzz_support.h"
#include "ssh/agent/agent_client.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/ssh_packet.h"

namespace {

class NullSink : public VUnknown<SSH2::AgentSinkDefaults> {
public:
    // Identities are the client's: look at them while they live.
    void OnIdentity(uint32_t, SSH2::PublicKey* key) override
    {
        if (key)
            key->GetBlob();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartSshLibrary();
    static const SSH2::AgentClient::Kind kinds[] = {
        SSH2::AgentClient::kList, SSH2::AgentClient::kSign, SSH2::AgentClient::kSsh1Challenge,
        SSH2::AgentClient::kAdd,  SSH2::AgentClient::kRemove, SSH2::AgentClient::kNone};
    SSH2::AgentClient::Kind kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    SSH2::AgentClient* client = new SSH2::AgentClient(nullptr);
    NullSink* sink = new NullSink;
    client->SetSink(sink);
    SSH2::SSHPacket* reply = new SSH2::SSHPacket(64, false);
    client->ReadReply(kind, reply, data + 1, (uint32_t)(size - 1));
    reply->Release();
    client->SetSink(nullptr);
    sink->Release();
    client->Release();
    return 0;
}
