// An SSH2 transport for the service and channel targets, free of the test
// framework: it runs one service, hands it the server's messages, and
// throws away whatever the client sends. The input is cut into messages by
// a 2-byte length each (see Messages), so the fuzzer keeps their bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "framed_messages.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace fuzz {

class SessionPump : public VUnknown<SSH2::IPacketPump> {
public:
    SessionPump() : m_lock(new VCriticalSection) {}
    ~SessionPump() override { m_service.Reset(); }

    void GetLock(ISynchObject** lock) override
    {
        m_lock->AddRef();
        *lock = m_lock;
    }
    void BeginBatch() override {}
    void EndBatch() override {}
    void SendPacket(SSH2::SSHPacket* packet) override
    {
        sent++;
        packet->Release();
    }
    void Disconnect(uint32_t, IReportMessageParams*, IReportMessageParams*, bool) override { disconnected = true; }
    void ProtocolError(SSH2::SSHPacket*) override { disconnected = true; }
    SSH2::Service* GetService() override { return AddRefPointer(m_service.Get()).Detach(); }
    void SetService(SSH2::Service* service) override { m_service = AddRefPointer(service); }
    void ServiceStopped() override {}
    void StartDelayedCompression() override {}
    const SSH2::SSHBuffer* GetSessionId() override { return sessionId; }
    SSH2::ITransportSink* GetTransportSink() override { return transportSink; }
    SSH2::ITransportConfig* GetConfig() override { return config; }
    IUnknown* GetHostKeyVerifier() override { return AddRefPointer(hostKeyVerifier.Get()).Detach(); }
    int GetProtocolVersion() override { return 2; }
    void ClampPacketSize(uint32_t*) override {}

    // One message (number first) to the running service, as the transport
    // hands it over; an unhandled one is what the transport would refuse.
    bool Deliver(const uint8_t* payload, size_t length)
    {
        VUnknownPointer<SSH2::Service> service(GetService());
        if (!service || length == 0)
            return false;
        VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(length) + 1, false));
        packet->PutRawBytes(payload, int32_t(length));
        packet->SetReadPosition(0);
        return Handle(service, packet);
    }
    // A message the harness builds (read position at its number).
    bool Deliver(SSH2::SSHPacket* packet)
    {
        VUnknownPointer<SSH2::Service> service(GetService());
        return service && Handle(service, packet);
    }
    // As the transport does, a read past a message's end is a protocol error.
    bool Handle(SSH2::Service* service, SSH2::SSHPacket* packet)
    {
        try {
            return service->HandleMessage(packet);
        } catch (const SSH2::SSHPacketError&) {
            ProtocolError(packet);
            return true;
        }
    }

    // Ends the running service as a transport going down would.
    void Shut()
    {
        VUnknownPointer<SSH2::Service> service(GetService());
        if (service)
            service->OnTransportClosed(nullptr);
        SetService(nullptr);
    }

    int sent = 0;
    bool disconnected = false;
    const SSH2::SSHBuffer* sessionId = nullptr;
    SSH2::ITransportSink* transportSink = nullptr;   // not held
    SSH2::ITransportConfig* config = nullptr;        // not held
    // What the application gave the transport: its prompts, found here by
    // the user-authentication service.
    VUnknownPointer<IUnknown> hostKeyVerifier;

private:
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SSH2::Service> m_service;
};

}  // namespace fuzz
