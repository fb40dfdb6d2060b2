// The faces of port forwarding: the TCP channel that joins an SSH channel
// to a local socket, its owner, the forwarding settings of a session, the
// user-facing reports and the manager that runs every forward of one
// connection.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/channel_interfaces.h"

class IInternetAddress;
class ISocket;

namespace SSH2 {

class IPacketPump;
class ITransportSink;
class ITcpChannel;
class PortForwardItem;

// Open-failure reasons (RFC 4254, section 5.1).
enum : uint32_t {
    SSH_OPEN_ADMINISTRATIVELY_PROHIBITED = 1,
    SSH_OPEN_CONNECT_FAILED = 2,
    SSH_OPEN_UNKNOWN_CHANNEL_TYPE = 3,
    SSH_OPEN_RESOURCE_SHORTAGE = 4,
};

// The owner of a TCP channel: hears of incoming opens and of failures.
class ITcpChannelSink : public IUnknown {
public:
    // The peer opened the channel; its fields are recorded. The owner
    // connects a socket or rejects the channel.
    virtual void OnChannelOpenRequest(ITcpChannel* channel) = 0;
    // The socket of an incoming channel could not connect; fills `report`
    // with the text sent in the open failure.
    virtual void OnConnectFailed(ITcpChannel* channel, uint32_t error, VReportMessageParams& report) = 0;
    // The peer refused an open this side sent.
    virtual void OnOpenFailed(ITcpChannel* channel, uint32_t code, const wchar_t* description,
                              const char* language) = 0;
};

class ITcpChannel : public IChannelSink {
public:
    // Refuses an incoming open with the report's text; the channel detaches.
    virtual void Reject(IReportMessageParams* report, uint32_t reason) = 0;
    // Becomes the socket's sink; data flows once the channel is open.
    virtual void AttachSocket(ISocket* socket) = 0;
    virtual VString GetConnectedAddress(uint16_t* port) = 0;
    virtual VString GetOriginator(uint16_t* port) = 0;
    virtual VString GetDestination(uint16_t* port) = 0;
    virtual void SetDestination(const char* host, uint16_t port) = 0;
    // False when the transport runs no connection service.
    virtual bool OpenDirectTcpip(const char* originatorHost, uint16_t originatorPort, const char* destHost,
                                 uint16_t destPort) = 0;
    virtual void SetWindowSize(uint32_t n) = 0;
    virtual void SetMaxPacket(uint16_t n) = 0;
    virtual void SetBufferCount(uint32_t n) = 0;
    virtual void SetBufferSize(uint32_t n) = 0;
};

// How the user hears about forwards.
class IPortForwardManagerClient : public IUnknown {
public:
    virtual void ReportError(const VReportMessageParams& report) = 0;
    virtual void ReportInfo(const VReportMessageParams& report) = 0;
};

// The forwarding settings of one session.
class IForwardingConfig : public IUnknown {
public:
    // The address filters; a host that is not a numeric address is refused.
    virtual bool IsRemoteForwardClientAllowed(const char* host, uint16_t port) = 0;
    virtual bool IsLocalForwardClientAllowed(const char* host, uint16_t port) = 0;
    // The index-th table entry; false past the end.
    virtual bool GetRemoteForward(uint32_t index, PortForwardItem& item) = 0;
    virtual bool GetLocalForward(uint32_t index, PortForwardItem& item) = 0;
    // True when the filter lets only loopback peers in.
    virtual bool RemoteForwardsLoopbackOnly() = 0;
    virtual bool LocalForwardsLoopbackOnly() = 0;
    virtual uint32_t GetReceiveWindow() = 0;
    virtual uint32_t GetMaxPacket() = 0;
    virtual uint32_t GetBufferCount() = 0;
    virtual uint32_t GetBufferSize() = 0;
    // Starts the item's application detached, without a shell.
    virtual VReportMessageParams LaunchApplication(const PortForwardItem& item) = 0;
};

// Told when a remote forward request completes.
class IRemoteForwardSink : public IUnknown {
public:
    // Code 0: the server listens; `port` is the port it listens on.
    virtual void OnRemoteForwardResult(const VString& name, uint16_t port, const VReportMessageParams& result) = 0;
};

class IPortForwardManager : public IUnknown {
public:
    // Brings the running local forwards in line with the configuration.
    virtual void SyncLocalForwards() = 0;
    virtual void StopLocalForwards() = 0;
    virtual VReportMessageParams AddLocalForward(const PortForwardItem& item) = 0;
    virtual VReportMessageParams RemoveLocalForward(const char* name) = 0;
    virtual bool IsLocalForwardActive(const char* name) = 0;
    // Asks the server for every configured remote forward.
    virtual void StartRemoteForwards() = 0;
    // Cancels every remote forward and waits for nothing.
    virtual void CancelRemoteForwards() = 0;
    virtual bool HasRemoteForward(const char* name) = 0;
    virtual void AddRemoteForward(const PortForwardItem& item, IRemoteForwardSink* sink) = 0;
    virtual void RemoveRemoteForward(const char* name, IRemoteForwardSink* sink) = 0;
    // A channel for a peer's open of `type` ("forwarded-tcpip" or the agent
    // type), with this manager as its owner; one reference for the caller.
    virtual ITcpChannel* CreateTcpChannel(const char* type, IPacketPump* pump, IChannel* channel) = 0;
    // The address the index-th configured local forward listens on.
    virtual bool GetLocalForwardAddress(uint32_t index, IInternetAddress** address) = 0;
};

// The X11 settings of a session.
class IX11Config : public IUnknown {
public:
    // "Enforce X11 Authentication": X clients must present the session cookie.
    virtual bool IsAuthenticationEnforced() = 0;
    // The protocol name and cookie sent in the session's "x11-req"; the same
    // for every channel of the session.
    virtual void GetSessionCookie(VString& protocol, std::string& data) = 0;
    // The X authority file holding the real cookie; false when none is set.
    virtual bool GetAuthorityFilePath(VString& path) = 0;
};

// Offered by the application connection object (its transport sink) so
// that the channel-type factories find the connection's manager.
class IPortForwardManagerSource : public IUnknown {
public:
    // With a reference, or null.
    virtual IPortForwardManager* GetPortForwardManager() = 0;
    virtual bool IsAgentForwardingOn() = 0;
    // With a reference, or null when X11 forwarding is off.
    virtual IX11Config* GetX11Config() = 0;
};

extern const IID IID_IPortForwardManagerSource;

// With one reference for the caller; takes references to all three.
IPortForwardManager* CreatePortForwardManager(IPacketPump* pump, IForwardingConfig* config,
                                              IPortForwardManagerClient* client);

// The agent channel type.
extern const char kAgentChannelType[];

// The channel-type factories of "forwarded-tcpip" and of the agent type,
// for the connection service.
IChannelSink* CreateForwardedTcpipChannel(ITransportSink* sink, IPacketPump* pump, IChannel* channel);
IChannelSink* CreateAgentChannel(ITransportSink* sink, IPacketPump* pump, IChannel* channel);
IChannelSink* CreateX11Channel(ITransportSink* sink, IPacketPump* pump, IChannel* channel);

}  // namespace SSH2
