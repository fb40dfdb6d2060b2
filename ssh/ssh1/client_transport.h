// The client end of an SSH 1.5 connection: connects the socket, reads the
// server's two RSA keys, chooses the cipher, checks the host key against
// the host-key databases (asking the user when it is new or changed),
// sends the doubly encrypted session key and, once the server confirms,
// starts the SSH1 authentication service.
#pragma once

#include <memory>

#include "ssh/auth/userauth_service.h"
#include "ssh/ssh1/session_key.h"
#include "ssh/ssh1/transport.h"

namespace SSH1 {

namespace Interface {
class ClientTransport : public SSH1::Transport, public SSH2::IHostkeyProcessor, public SSH2::IAuthenticatorUISource {
public:
    explicit ClientTransport(VCriticalSection* lock) : SSH1::Transport(lock) {}
};
}  // namespace Interface

class ClientTransport : public VUnknown<Interface::ClientTransport> {
public:
    explicit ClientTransport(VCriticalSection* lock);
    ~ClientTransport() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ITransport, IPacketPump
    void SetHostKeyVerifier(IUnknown* verifier) override;
    IUnknown* GetHostKeyVerifier() override;
    const SSH2::SSHBuffer* GetSessionId() override;

    // IHostkeyProcessor
    void AcceptHostKey() override;
    void AcceptAndSaveHostKey() override;
    void RejectHostKey() override;

    // IAuthenticatorUISource: the verifier's, else the owner sink's.
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override;

protected:
    bool OnPreIdentificationLine(const char* line) override;
    bool OnPublicKey(SSH2::SSHPacket* packet) override;
    bool OnSuccess(SSH2::SSHPacket* packet) override;
    bool OnFailure(SSH2::SSHPacket* packet) override;
    void ConnectEnd() override;

private:
    struct HostKeyCheck;

    void CheckHostKey();
    void SendSessionKey();
    void StartAuthentication();
    std::unique_ptr<HostKeyCheck> TakeCheck();

    VUnknownPointer<IUnknown> m_verifier;
    VUnknownPointer<SSH2::SSHPacket> m_sessionId;
    ServerKeys m_keys;
    std::unique_ptr<HostKeyCheck> m_check;
};

// With one reference for the caller; the lock is shared with the owner
// (null: a new one).
SSH2::ITransport* CreateClientTransport(VCriticalSection* lock);

}  // namespace SSH1
