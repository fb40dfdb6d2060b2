// The server end of the SSH2 transport, for connections a program of ours
// accepts: the socket is connected already, the host keys offered are the
// private keys in the library's key cache, and the services are the ones
// the owner registers. A client must open with its identification line.
#pragma once

#include "ssh/transport/transport.h"

namespace SSH2 {

// One reference owned by the caller; lock null makes the transport its own.
ITransport* CreateServerTransport(VCriticalSection* lock);

class ServerTransport : public VUnknown<SSH2::Transport> {
public:
    explicit ServerTransport(VCriticalSection* lock);

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, FindInterface(iid), out);
    }
    bool IsServer() override { return true; }
    void OnHostKeyReceived(PublicKey*) override {}

protected:
    bool PreIdentLine(const char* line) override;
    bool NegotiateKexInit(SSHPacket* packet) override;
    void BuildHostKeyAlgorithmList(VString* list) override;
    void RequestUserAuth() override {}
    bool IsServiceAllowed(const char*) override { return false; }
    void ConnectEnd() override;
};

}  // namespace SSH2
