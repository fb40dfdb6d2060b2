// Diffie-Hellman group exchange (RFC 4419): the client asks for a group
// size range, the server picks a prime from its prime file, and the
// exchange then runs like a fixed group with the request and the group in
// the exchange hash.
#pragma once

#include "ssh/kex/kex_framework.h"

namespace SSH2 {

class DiffieHellmanGroupExchange : public DiffieHellmanGroup1 {
public:
    // "diffie-hellman-group-exchange-sha256" hashes with SHA-256, any other
    // name with SHA-1.
    explicit DiffieHellmanGroupExchange(const char* name);
    ~DiffieHellmanGroupExchange() override;

    bool SetConfiguration(ITransportConfig* config) override;
    int CheckAvailability() override;
    bool HandleMessage(SSHPacket* packet) override;

protected:
    void SetGroup() override {}
    void SendFirstMessage() override;

private:
    void HandleGroup(SSHPacket* packet);
    void HandleRequest(SSHPacket* packet, bool oldForm);

    VUnknownPointer<IDiffieHellmanGroupExchange> m_sizes;
};

IKexMethod* CreateGroupExchange(IKexTransport* transport, const char* name);

}  // namespace SSH2
