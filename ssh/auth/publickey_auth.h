// The "publickey" method (RFC 4252, section 7): walks the user's keys (a
// key file, the key files of a folder, the keys of the ssh-agent), offers
// each with an unsigned query, and on PK_OK signs the request, through the
// agent when it holds the key, otherwise with the private key from the file.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "foundation/files/directory.h"
#include "ssh/agent/agent_client.h"
#include "ssh/auth/authenticator.h"

namespace SSH2 {

class AgentKeyStore;
class IRemoteCapabilities;
class KeyStore;

namespace Interface {
class AuthenticatorPublicKey : public Authenticator, public AgentSinkDefaults, public IAuthenticatorPublicKey {};
}  // namespace Interface

class AuthenticatorPublicKey : public VUnknown<Interface::AuthenticatorPublicKey> {
public:
    AuthenticatorPublicKey(IPacketPump* pump, IPublicKeyUI* ui, AuthenticationService* service);
    ~AuthenticatorPublicKey() override;

    // SSH::Authenticator, Authenticator
    bool HandlePacket(SSHPacket* packet) override;
    void Abort() override;
    void Begin(const char* method) override;
    void OnFailure() override;
    void OnSuccess() override;

    // IAuthenticatorPublicKey
    void Start(const wchar_t* userName) override;
    void Continue() override;
    void Cancel() override;
    void UseKeyFile(const char* path) override;
    void SetPassphrase(const wchar_t* passphrase) override;
    void SendQuery() override;
    void SkipKey() override;

    // IAgentSink
    void OnConnected(uint32_t status) override;
    void OnIdentity(uint32_t status, PublicKey* key) override;
    void OnSignature(uint32_t status, SSHPacket* reply) override;
    void OnIdentityAdded(uint32_t status) override;

private:
    void SelectIdentity(const VReportMessageParams& status);
    void NextIdentity(const VReportMessageParams& status);
    // False with `status` set when no key could be queried; true when a
    // query went out or the agent's answer will carry the flow on.
    bool AdvanceStore(bool advance, VReportMessageParams& status);
    void CheckAndQuery();
    SSHPacket* NewRequest(bool signedRequest);
    void SendSignedRequest();
    void SignWithPrivateKey();
    void SendSigned();
    void ReleaseStore();
    void ReleaseAgent();
    void DropPackets();
    void ReportToUserName(const VReportMessageParams& status);
    uint32_t KeyFlags();
    bool IsAgentStore();
    IRemoteCapabilities* Capabilities();
    const char* ChooseSignatureAlgorithm();

    VUnknownPointer<IPublicKeyUI> m_ui;
    VUnknownPointer<IAgent> m_agent;
    VUnknownPointer<KeyStore> m_store;
    // The same object as m_store while the keys come from the agent.
    VUnknownPointer<AgentKeyStore> m_agentStore;
    bool m_pkOk;
    VString m_keyPath;
    std::unique_ptr<PublicKey> m_key;
    std::unique_ptr<PrivateKey> m_privateKey;
    VUnicodeString m_userName;
    VUnknownPointer<SSHPacket> m_request;
    VUnknownPointer<SSHPacket> m_signedData;
    int m_formatState;
    const char* m_formatLabel;
    bool m_certificateForm;
    int m_agentPhase;
    // A key handed to the agent after signing: the agent connection stays
    // until the agent has it, also past the login.
    bool m_addPending;
    bool m_succeeded;
    std::unique_ptr<VDirectoryReader> m_folder;
    VString m_folderPath;
    // Blobs of the keys the server refused in this login: each refusal
    // counts against its attempt limit, so none is offered twice.
    std::set<std::string> m_refused;
    // What the current key signs with, and every algorithm offered so far,
    // for the refusal message.
    VString m_signatureAlgorithm;
    VString m_triedAlgorithms;
};

// The fingerprint of the first key of a key file; empty when the file does
// not open or holds no key.
VString GetKeyFileFingerprint(const char* path, int kind, bool rawKey);

}  // namespace SSH2
