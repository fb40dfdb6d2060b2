// The SSH1 "publickey" method: RSA challenge and response with a key file
// or with the keys of the user's ssh-agent, which then answers the
// challenge itself.
#pragma once

#include <memory>
#include <vector>

#include "ssh/agent/agent_client.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/ssh1/auth_service.h"

namespace SSH2 {
class AgentKeyStore;
}

namespace SSH1 {

namespace Interface {
class AuthenticatorPublicKey : public SSH1::Authenticator,
                               public SSH2::IAuthenticatorPublicKey,
                               public SSH2::AgentSinkDefaults {};
}  // namespace Interface

class AuthenticatorRSA : public VUnknown<Interface::AuthenticatorPublicKey> {
public:
    AuthenticatorRSA(SSH2::IPacketPump* pump, SSH2::IPublicKeyUI* ui, AuthenticationService* service);
    ~AuthenticatorRSA() override;

    // SSH::Authenticator, SSH1::Authenticator
    bool HandlePacket(SSH2::SSHPacket* packet) override;
    void Abort() override {}
    void Begin() override;
    void OnSuccess() override;
    void OnFailure() override;

    // IAuthenticatorPublicKey
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;
    void UseKeyFile(const char* path) override;
    void SetPassphrase(const wchar_t* passphrase) override;
    void SendQuery() override {}
    void SkipKey() override {}

    // IAgentSink
    void OnConnected(uint32_t status) override;
    void OnIdentityAdded(uint32_t status) override;
    void OnIdentity(uint32_t status, SSH2::PublicKey* key) override;
    void OnSsh1Response(uint32_t status, SSH2::SSHPacket* reply) override;

private:
    void ChooseIdentity(uint32_t status);
    // Offers the store's first RSA key from the current one on.
    void TryStoreKeys(bool advanceFirst);
    void Report(VReportMessageParams* status);
    void Offer();
    void Respond(SSH2::PrivateKey* key);
    void ReleaseStore();
    void AskIdentity(uint32_t code = 0, const char* detail = nullptr);
    bool UsingAgentStore() const { return m_agentStore != nullptr; }
    const unsigned char* SessionId();

    VString m_keyPath;
    VString m_userName;
    VUnknownPointer<SSH2::IPublicKeyUI> m_ui;
    VUnknownPointer<SSH2::KeyStore> m_store;
    SSH2::AgentKeyStore* m_agentStore = nullptr;  // m_store, when it is the agent's
    VUnknownPointer<SSH2::IAgent> m_agent;
    std::unique_ptr<SSH2::RSAPublicKey> m_key;
    std::vector<unsigned char> m_challenge;
    VReportMessageParams m_lastTypeError;
};

}  // namespace SSH1
