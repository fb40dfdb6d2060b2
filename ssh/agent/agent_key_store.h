// A key store over the identities of a running ssh-agent, so the keys of
// the agent are walked like those of a key file. The list arrives later
// through the agent client: Next may answer "not yet" (0xE10C000A), and the
// store's sink hears when the awaited key, the end or a failure arrives.
// It holds public keys only; signing goes through the agent client.
#pragma once

#include <deque>
#include <memory>

#include "ssh/agent/agent_client.h"
#include "ssh/keyfiles/key_file.h"

namespace SSH2 {

namespace Interface {
class AgentKeyStore : public KeyStore, public AgentSinkDefaults {};
}  // namespace Interface

class AgentKeyStore : public VUnknown<Interface::AgentKeyStore> {
public:
    // Becomes the client's sink and connects it; ssh1 lists SSH1 RSA
    // identities instead of SSH2 ones.
    AgentKeyStore(IAgent* agent, bool ssh1);
    ~AgentKeyStore() override;

    // Told with OnIdentity when a key the store waits for arrives.
    void SetSink(IAgentSink* sink);
    // Drops the sink and disconnects the client; called before release.
    void Detach();
    IAgent* GetAgent() { return m_agent; }

    // KeyStore
    bool MoveNext() override;
    PublicKey* GetPublicKey() override;
    bool HasCurrentKey() override { return !m_keys.empty() && m_keys.front() != nullptr; }
    bool IsEncrypted() override { return false; }
    PrivateKey* GetPrivateKey(const wchar_t*) override { return nullptr; }
    bool CanChangePassphrase() override { return false; }
    bool SavePrivateKey(PrivateKey*, const wchar_t*, const char*) override { return false; }
    bool SavePublicKey(PublicKey*) override { return false; }
    bool FormatPublicKey(PublicKey*, VString&) override { return false; }
    bool DeleteKey() override { return false; }
    VReportMessageParams* GetError() override { return &m_error; }
    void SetError(const VReportMessageParams& record) override { m_error = record; }

    // IAgentSink
    void OnConnected(uint32_t status) override;
    void OnIdentity(uint32_t status, PublicKey* key) override;

private:
    void EndOfList(uint32_t status);

    VUnknownPointer<IAgent> m_agent;
    VUnknownPointer<IAgentSink> m_sink;
    bool m_ssh1;
    // The head is the current key; null is the placeholder before the first.
    std::deque<std::unique_ptr<PublicKey>> m_keys;
    bool m_complete;
    bool m_waiting;
    VReportMessageParams m_error;
};

}  // namespace SSH2
