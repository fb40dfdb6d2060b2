// A server end of the transport for loopback tests of our own: it answers
// the client's KEXINIT in the server role, signs with a cached host key and
// offers an "ssh-userauth" that refuses every request.
#pragma once

#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/transport/server_transport.h"

namespace sshtest {

class RefusingLogin : public VUnknown<SSH2::Service> {
public:
    explicit RefusingLogin(SSH2::IPacketPump* pump) : pump(pump) {}
    void Start() override {}
    bool Stop() override { return true; }
    void OnTransportClosed(IReportMessageParams*) override {}
    bool HandleMessage(SSH2::SSHPacket* packet) override
    {
        unsigned char type = 0;
        packet->GetMessageType(type);
        if (type != 50)
            return false;
        packet->SkipToEnd();
        SSH2::SSHPacket* failure = new SSH2::SSHPacket(64, false);
        failure->BeginMessage(51);
        failure->PutCString("password");
        failure->PutBoolean(false);
        pump->SendPacket(failure);
        return true;
    }
    SSH2::IPacketPump* pump;
};

inline SSH2::Service* CreateRefusingLogin(const char*, SSH2::IPacketPump* pump)
{
    return new RefusingLogin(pump);
}

// The server end with the host-key list taken from the test's configuration.
class LoopbackServerTransport : public SSH2::ServerTransport {
public:
    LoopbackServerTransport() : SSH2::ServerTransport(nullptr)
    {
        RegisterService("ssh-userauth", CreateRefusingLogin);
    }

protected:
    void BuildHostKeyAlgorithmList(VString* list) override
    {
        VString configured;
        m_config->GetHostKeyAlgorithms(&configured);
        VStringI reduced;
        SSH2::FilterImplementedHostKeys(configured.GetString(), &reduced);
        *list = reduced;
    }
};

}  // namespace sshtest
