// The "ssh-connection" service (RFC 4254): the channel table whose index is
// the local channel id, routing of channel messages to their processors,
// channel opens from the peer through factories by type, global requests
// and their replies, and closing the transport once the last channel is
// gone. Also the process-wide channel-type map.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/string_array.h"
#include "foundation/containers/varray.h"
#include "foundation/containers/vmap.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

// Process-wide; filled at start-up, not locked. Returns the factory it
// replaces, or null.
ChannelFactory RegisterChannelType(const char* type, ChannelFactory factory);
void ClearChannelTypes();

// The connection service itself, asked of a running service.
extern const IID IID_ConnectionService;

namespace Interface {
class ConnectionService : public Service, public IConnectionService {};
}  // namespace Interface

class ConnectionService : public VUnknown<Interface::ConnectionService> {
public:
    struct Channel {
        IChannelProcessor* processor = nullptr;
        uint32_t flags = 0;
    };
    enum { kRetired = 1, kReserved = 2 };

    explicit ConnectionService(IPacketPump* pump);
    ~ConnectionService() override;
    ConnectionService(const ConnectionService&) = delete;
    ConnectionService& operator=(const ConnectionService&) = delete;

    // Answers IID_ConnectionService.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // Service
    void Start() override {}
    // Orderly shutdown: closes every channel; true when nothing is left.
    bool Stop() override;
    // The transport is down.
    void OnTransportClosed(IReportMessageParams* reason) override;
    bool HandleMessage(SSHPacket* packet) override;

    // IConnectionService
    void SendGlobalRequest(SSHPacket* packet, IGlobalResponseSink* requester, uint32_t context) override;
    void RegisterChannelType(const char* type, ChannelFactory factory) override;

    // The channel table (also used by the SSH1 variant).
    uint32_t AllocateId(IChannelProcessor* processor);
    void Remove(IChannelProcessor* processor, bool retire);
    bool HasChannel(uint32_t id);
    bool IsReserved(uint32_t id);
    void Reserve(uint32_t id);
    void PutAt(IChannelProcessor* processor);

    bool IsClosing();
    IPacketPump* GetPump() { return m_pump; }

    // What this side asked the peer to forward back on some session
    // channel; a peer's open of such a channel type without it is refused.
    enum ForwardingRequest : unsigned { kRequestedX11 = 1, kRequestedAgent = 2 };
    void NoteForwardingRequest(unsigned request) { m_forwardingRequests |= request; }
    bool WasForwardingRequested(unsigned request) const { return (m_forwardingRequests & request) != 0; }

protected:
    void HandleGlobalRequest(SSHPacket* packet);
    void HandleGlobalReply(SSHPacket* packet, bool success);
    bool HandleChannelOpen(SSHPacket* packet);
    // The peer's open through the factory of its type, or refused;
    // `packet` is read by the processor.
    bool OpenIncoming(IChannelProcessor* processor, const VString& type, SSHPacket* packet);
    bool RouteChannelMessage(SSHPacket* packet);
    void RefuseOpen(IChannelProcessor* processor, uint32_t reason, uint32_t code, const char* insert);
    void CheckClosing();
    void Log(int level, const char* format, ...);

    struct Reply {
        IGlobalResponseSink* requester;
        uint32_t context;
    };

    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<VCriticalSection> m_lock;
    VArray<Channel> m_channels;
    VList<Reply> m_replies;
    bool m_closing;
    VMap<VString, ChannelFactory> m_factories;
    std::atomic<unsigned> m_forwardingRequests{0};
};

// Notes the request on the pump's connection service, when it runs one.
void NoteForwardingRequest(IPacketPump* pump, unsigned request);
// Whether the pump's connection service noted the request.
bool WasForwardingRequested(IPacketPump* pump, unsigned request);

// With one reference for the caller; takes a reference to the pump.
ConnectionService* CreateConnectionService(IPacketPump* pump);
// The running service of the pump when it is a connection service, with a
// reference; null otherwise.
ConnectionService* GetConnectionService(IPacketPump* pump);

}  // namespace SSH2
