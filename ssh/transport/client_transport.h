// The client end of the SSH2 transport: connects the socket chain to the
// server, offers the client's host-key list, reads the server's KEXINIT,
// checks the server's host key against the host-key databases with a
// prompt when it is new or changed, and asks for "ssh-userauth" once the
// first key exchange is done.
#pragma once

#include <memory>

#include "foundation/runtime/critical_section.h"
#include "ssh/transport/transport.h"

namespace SSH2 {

class IHostKeyDatabase;

namespace Interface {
class ClientTransport : public SSH2::Transport, public IHostkeyProcessor {
public:
    explicit ClientTransport(VCriticalSection* lock) : SSH2::Transport(lock) {}
};
}  // namespace Interface

class ClientTransport : public VUnknown<Interface::ClientTransport> {
public:
    explicit ClientTransport(VCriticalSection* lock);
    ~ClientTransport() override;

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, FindInterface(iid), out);
    }
    bool IsServer() override { return false; }
    void SetHostKeyVerifier(IUnknown* verifier) override;
    IUnknown* GetHostKeyVerifier() override;
    void OnHostKeyReceived(PublicKey* key) override;

    // IHostkeyProcessor
    void AcceptHostKey() override;
    void AcceptAndSaveHostKey() override;
    void RejectHostKey() override;

protected:
    bool PreIdentLine(const char* line) override;
    bool NegotiateKexInit(SSHPacket* packet) override;
    void BuildHostKeyAlgorithmList(VString* list) override;
    void RequestUserAuth() override;
    bool IsServiceAllowed(const char* name) override;
    void ConnectEnd() override;

private:
    struct HostKeyCheck;
    void DropCheck();
    void RejectThroughMethod();

    VUnknownPointer<IUnknown> m_verifier;
    std::unique_ptr<HostKeyCheck> m_check;
    bool m_userAuthRequested;
};

// A client transport with one reference, over `lock` (a reference is
// taken) or a lock of its own.
ITransport* CreateClientTransport(VCriticalSection* lock);

}  // namespace SSH2
