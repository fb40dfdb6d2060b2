#include "ssh/transport/server_transport.h"

#include <string>

#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/library_startup.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

ITransport* CreateServerTransport(VCriticalSection* lock)
{
    return new ServerTransport(lock);
}

ServerTransport::ServerTransport(VCriticalSection* lock) : VUnknown<SSH2::Transport>(lock) {}

// A client speaks first with its identification; a banner is the server's.
bool ServerTransport::PreIdentLine(const char* line)
{
    Log(1, "PRE-IDENT: %1!hs!", line);
    return false;
}

void ServerTransport::ConnectEnd()
{
    OnConnect(0, 0);
}

// Only the algorithms whose private key is cached can sign an exchange; a
// configuration naming algorithms narrows them to those.
void ServerTransport::BuildHostKeyAlgorithmList(VString* list)
{
    VString allowed;
    // A close from another thread lets the configuration go meanwhile.
    VUnknownPointer<ITransportConfig> config = CopyUnderLock(m_lock, m_config);
    if (config)
        config->GetHostKeyAlgorithms(&allowed);
    std::string wanted = std::string(",") + allowed.GetString() + ",";
    VString names;
    for (unsigned i = 0; const char* name = SSH::GetHostKeyProtocolName(i); ++i) {
        if (!FindCachedKey(name))
            continue;
        if (!allowed.IsEmpty() && wanted.find(std::string(",") + name + ",") == std::string::npos)
            continue;
        if (!names.IsEmpty())
            names += ",";
        names += name;
    }
    *list = names;
}

bool ServerTransport::NegotiateKexInit(SSHPacket* packet)
{
    VString hostKeys;
    BuildHostKeyAlgorithmList(&hostKeys);
    VString ciphersCs, ciphersSc, macsCs, macsSc, compCs, compSc;
    int level = 5;
    VUnknownPointer<ITransportConfig> config = CopyUnderLock(m_lock, m_config);
    if (config) {
        config->GetCipherAlgorithms(&ciphersSc, &ciphersCs);
        config->GetMacAlgorithms(&macsSc, &macsCs);
        config->GetCompressionAlgorithms(&compSc, &compCs, &level);
    }
    VStringI cipherCs, cipherSc, macCs, macSc, zipCs, zipSc;
    FilterImplementedCiphers(ciphersCs.GetString(), &cipherCs);
    FilterImplementedCiphers(ciphersSc.GetString(), &cipherSc);
    FilterImplementedMacs(macsCs.GetString(), &macCs);
    FilterImplementedMacs(macsSc.GetString(), &macSc);
    FilterImplementedCompression(compCs.GetString(), &zipCs);
    FilterImplementedCompression(compSc.GetString(), &zipSc);

    m_negotiation.SetServerRole(true);
    if (!m_negotiation.ReadKex(*packet, m_kexList.GetString()))
        return false;
    VString kexName = m_negotiation.GetKex();
    VUnknownPointer<IKexMethod> method;
    if (!kexName.IsEmpty())
        method = CreateKexMethod(kexName.GetString(), this);
    bool allowNull = method && method->AllowsNullHostKey();
    bool ok = m_negotiation.ReadHostKey(*packet, hostKeys.GetString(), allowNull) &&
              m_negotiation.ReadCipherClientToServer(*packet, cipherCs.GetString()) &&
              m_negotiation.ReadCipherServerToClient(*packet, cipherSc.GetString()) &&
              m_negotiation.ReadMacClientToServer(*packet, macCs.GetString()) &&
              m_negotiation.ReadMacServerToClient(*packet, macSc.GetString()) &&
              m_negotiation.ReadCompressionClientToServer(*packet, zipCs.GetString()) &&
              m_negotiation.ReadCompressionServerToClient(*packet, zipSc.GetString());
    if (ok && m_negotiation.IsComplete()) {
        if (!method)
            return false;
        m_kex = std::move(method);
        m_kex->SetServerKexInit(m_ownKexInit);
        m_kex->SetClientKexInit(packet);
        m_kex->SetServerVersion(m_ownIdentification.GetString());
        m_kex->SetClientVersion(m_peerIdentification.GetString());
    }
    return ok;
}

}  // namespace SSH2
