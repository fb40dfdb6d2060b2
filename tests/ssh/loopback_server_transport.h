// A server end of the transport for loopback tests of our own: it answers
// the client's KEXINIT in the server role, signs with a cached host key and
// offers an "ssh-userauth" that refuses every request.
#pragma once

#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/transport/transport.h"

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

class LoopbackServerTransport : public VUnknown<SSH2::Transport> {
public:
    LoopbackServerTransport() : VUnknown<SSH2::Transport>((VCriticalSection*)nullptr)
    {
        RegisterService("ssh-userauth", CreateRefusingLogin);
    }

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(this, FindInterface(iid), out);
    }
    bool IsServer() override { return true; }
    void OnHostKeyReceived(SSH2::PublicKey*) override {}

protected:
    bool PreIdentLine(const char*) override { return true; }
    void RequestUserAuth() override {}
    bool IsServiceAllowed(const char*) override { return false; }
    // The accepted socket is connected already.
    void ConnectEnd() override { OnConnect(0, 0); }

    void BuildHostKeyAlgorithmList(VString* list) override
    {
        VString configured;
        m_config->GetHostKeyAlgorithms(&configured);
        VStringI reduced;
        SSH2::FilterImplementedHostKeys(configured.GetString(), &reduced);
        *list = reduced;
    }

    bool NegotiateKexInit(SSH2::SSHPacket* packet) override
    {
        VString hostKeys;
        BuildHostKeyAlgorithmList(&hostKeys);
        VString ciphers, macs, compression, unused;
        int level = 5;
        m_config->GetCipherAlgorithms(&ciphers, &unused);
        m_config->GetMacAlgorithms(&macs, &unused);
        m_config->GetCompressionAlgorithms(&compression, &unused, &level);
        m_negotiation.SetServerRole(true);
        if (!m_negotiation.ReadKex(*packet, m_kexList.GetString()))
            return false;
        VUnknownPointer<SSH2::IKexMethod> method(SSH2::CreateKexMethod(m_negotiation.GetKex().GetString(), this));
        bool ok = m_negotiation.ReadHostKey(*packet, hostKeys.GetString(), false) &&
                  m_negotiation.ReadCipherClientToServer(*packet, ciphers.GetString()) &&
                  m_negotiation.ReadCipherServerToClient(*packet, ciphers.GetString()) &&
                  m_negotiation.ReadMacClientToServer(*packet, macs.GetString()) &&
                  m_negotiation.ReadMacServerToClient(*packet, macs.GetString()) &&
                  m_negotiation.ReadCompressionClientToServer(*packet, compression.GetString()) &&
                  m_negotiation.ReadCompressionServerToClient(*packet, compression.GetString());
        if (ok && m_negotiation.IsComplete() && method) {
            m_kex = std::move(method);
            m_kex->SetServerKexInit(m_ownKexInit);
            m_kex->SetClientKexInit(packet);
            m_kex->SetServerVersion(m_ownIdentification.GetString());
            m_kex->SetClientVersion(m_peerIdentification.GetString());
        }
        method.Reset();
        return ok;
    }
};

}  // namespace sshtest
