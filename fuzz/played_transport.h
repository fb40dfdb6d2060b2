// The SSH2 transport after its key exchange and login, for the targets that
// play the server above it: the connection service runs on a pump the
// harness feeds, and the socket it is given is never used.
#pragma once

#include <memory>

#include "fuzz_pump.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"
#include "ssh/inert_transport.h"

namespace fuzz {

class PlayedTransport : public VUnknown<sshtest::InertTransport> {
public:
    // `loginLater`: Connect only starts the service and LogIn tells the
    // sink the connection is up; the pump is answered from the start, as a
    // client transport answers it before it connects. `authenticate`: the
    // login is played too: Connect starts the user-authentication service,
    // whose success brings the connection up.
    explicit PlayedTransport(bool loginLater = false, bool authenticate = false)
        : pump(new OwnedPump(static_cast<SSH2::ITransport*>(this), this)), m_loginLater(loginLater || authenticate),
          m_authenticate(authenticate)
    {
    }

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IPacketPump && (m_connected || m_loginLater))
            return AnswerQueryInterface(this, static_cast<SSH2::IPacketPump*>(pump.get()), out);
        return VUnknown<sshtest::InertTransport>::QueryInterface(iid, out);
    }
    void Connect(ISocket*, SSH2::ITransportSink* sink, SSH2::ITransportConfig* config) override
    {
        m_sink = AddRefPointer(sink);
        m_config = AddRefPointer(config);
        m_connected = true;
        pump->transportSink = sink;
        pump->config = config;
        VUnknownPointer<SSH2::Service> service(m_authenticate
                                                   ? SSH2::CreateAuthenticationService("ssh-userauth", pump.get())
                                                   : SSH2::CreateConnectionService(pump.get()));
        pump->SetService(service);
        service->Start();
        if (!m_loginLater)
            LogIn();
    }
    void SetHostKeyVerifier(IUnknown* verifier) override { pump->hostKeyVerifier = AddRefPointer(verifier); }
    void LogIn()
    {
        VUnknownPointer<SSH2::ITransportSink> sink = m_sink;
        if (!m_connected || !sink)
            return;
        sink->OnStateChange(SSH2::ITransportSink::kStateKeyExchange);
        sink->OnStateChange(SSH2::ITransportSink::kStateReady);
        sink->OnConnected();
    }
    // The end of the stream, or the service's own disconnect; `code` is
    // the report the sink hears.
    void Close(bool) override { GoDown(0); }
    void GoDown(uint32_t code)
    {
        if (!m_connected)
            return;
        m_connected = false;
        pump->Shut();
        pump->transportSink = nullptr;
        pump->config = nullptr;
        pump->hostKeyVerifier.Reset();
        VUnknownPointer<SSH2::ITransportSink> sink = std::move(m_sink);
        VReportMessageParams closed(code);
        sink->OnDisconnected(&closed, SSH2::ITransportSink::kDisconnectReceived);
    }
    // As GoDown, the code from up to four big-endian bytes.
    void GoDown(const uint8_t* bytes, size_t length)
    {
        uint32_t code = 0;
        for (size_t i = 0; i < length && i < 4; i++)
            code = code << 8 | bytes[i];
        GoDown(code);
    }
    bool IsConnected() const { return m_connected; }

    void GetLock(ISynchObject** lock) override { pump->GetLock(lock); }
    SSH2::ITransportSink* GetSink() override { return m_sink.Get(); }
    void* GetKexUserContext() override { return nullptr; }
    uint32_t GetPeerAddress(IInternetAddress** address) override { return NoAddress(address); }
    uint32_t GetLocalAddress(IInternetAddress** address) override { return NoAddress(address); }
    bool GetNegotiatedCiphers(VString* sending, VString* receiving) override
    {
        *sending = *receiving = "aes128-ctr";
        return true;
    }

private:
    // The pump is part of the transport, as a client transport's is: its
    // references are the transport's, so that a caller holding the
    // transport may use the pump it answered without a reference of its own.
    class OwnedPump : public SessionPump {
    public:
        OwnedPump(IUnknown* owner, PlayedTransport* transport) : m_owner(owner), m_transport(transport) {}
        int32_t AddRef() override { return m_owner->AddRef(); }
        int32_t Release() override { return m_owner->Release(); }
        // As a client transport does, the service after the login brings
        // the connection up.
        void SetService(SSH2::Service* service) override
        {
            VUnknownPointer<SSH2::Service> before(GetService());
            bool loggedIn = service && before && m_transport->m_authenticate;
            SessionPump::SetService(service);
            if (loggedIn)
                m_transport->LogIn();
        }

    private:
        IUnknown* m_owner;
        PlayedTransport* m_transport;
    };

public:
    const std::unique_ptr<SessionPump> pump;

private:
    uint32_t NoAddress(IInternetAddress** address)
    {
        *address = nullptr;
        // 0 while connected tells the engine the transport has its socket.
        return m_connected ? 0 : 107;
    }

    const bool m_loginLater;
    const bool m_authenticate;
    VUnknownPointer<SSH2::ITransportSink> m_sink;
    VUnknownPointer<SSH2::ITransportConfig> m_config;
    bool m_connected = false;
};

}  // namespace fuzz
