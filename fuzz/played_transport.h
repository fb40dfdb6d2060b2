// The SSH2 transport after its key exchange and login, for the targets that
// play the server above it: the connection service runs on a pump the
// harness feeds, and the socket it is given is never used.
#pragma once

#include <memory>

#include "fuzz_pump.h"
#include "inert_transport.h"
#include "ssh/channels/connection_service.h"

namespace fuzz {

class PlayedTransport : public VUnknown<sshtest::InertTransport> {
public:
    // `loginLater`: Connect only starts the service and LogIn tells the
    // sink the connection is up; the pump is answered from the start, as a
    // client transport answers it before it connects.
    explicit PlayedTransport(bool loginLater = false)
        : pump(new OwnedPump(static_cast<SSH2::ITransport*>(this))), m_loginLater(loginLater)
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
        VUnknownPointer<SSH2::Service> service(SSH2::CreateConnectionService(pump.get()));
        pump->SetService(service);
        service->Start();
        if (!m_loginLater)
            LogIn();
    }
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
        VUnknownPointer<SSH2::ITransportSink> sink = std::move(m_sink);
        VReportMessageParams closed(code);
        sink->OnDisconnected(&closed, SSH2::ITransportSink::kDisconnectReceived);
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
        explicit OwnedPump(IUnknown* owner) : m_owner(owner) {}
        int32_t AddRef() override { return m_owner->AddRef(); }
        int32_t Release() override { return m_owner->Release(); }

    private:
        IUnknown* m_owner;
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
    VUnknownPointer<SSH2::ITransportSink> m_sink;
    VUnknownPointer<SSH2::ITransportConfig> m_config;
    bool m_connected = false;
};

}  // namespace fuzz
