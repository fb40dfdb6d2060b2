// A session reached through another saved SSH session used as its
// firewall ("Session:<path>", or the Dependent Session Table's entry for
// its host): the socket opens, or joins, the one shared connection to that
// session, uses a port forward of it (a dynamic forward on 127.0.0.1 added
// for the purpose, unless the session has a fitting one) and reaches the
// target through it with SOCKS 5. The shared connection closes after its
// last user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/model/connect_config.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vstring.h"
#include "net/socket.h"
#include "ssh/transport/transport_interfaces.h"

class FirewallPromptRouter;
class ICommonConnectionSink;
class SessionConfig;

namespace Halyard {
class Connection;
}

namespace Interface {
class SSHFirewallSocket : public ISocket, public SSH2::ITransportSink, public SSH2::IDebugOutput {};
}  // namespace Interface

class SSHFirewallSocket : public VUnknown<Interface::SSHFirewallSocket> {
public:
    // `base` is the chain built so far; `direct` reaches the firewall
    // session with a plain socket instead of its own socket chain.
    SSHFirewallSocket(SessionConfig* firewall, IConnectConfig* firewallConnect, ICommonConnectionSink* owner,
                      ISocket* base, SSH2::IDebugOutput* log, IConnectConfig* target, bool direct);
    ~SSHFirewallSocket() override;
    SSHFirewallSocket(const SSHFirewallSocket&) = delete;
    SSHFirewallSocket& operator=(const SSHFirewallSocket&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ISocket: the connects go through the firewall; the rest reaches the
    // socket underneath as it is.
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
    uint32_t Bind(uint32_t cookie, IInternetAddress* address) override;
    uint32_t Listen(int backlog) override;
    void Accept(uint32_t cookie) override;
    void Connect(uint32_t cookie, IInternetAddress* address) override;
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    void ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    uint32_t Shutdown(int how) override;
    uint32_t SetInheritable(bool inherit) override;
    uint32_t SetOption(int option, const void* value, socklen_t length, int level) override;
    uint32_t GetOption(int option, void* value, socklen_t* length, int level) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    void ReadOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) override;
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override;

    // SSH2::ITransportSink: this socket listens to the shared connection.
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* report, int who) override;
    void OnMessage(IReportMessageParams* report, int flags) override;
    void OnStateChange(int) override {}

    // SSH2::IDebugOutput: the log of the firewall session's own chain.
    void PrintV(int level, const char* format, va_list args) override;

    // Runs on the main thread once the shared connection is up.
    void StartInnerConnect();

private:
    void ConnectThroughFirewall(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer);
    // The caller holds m_lock.
    void Detach(ScopedLock& lock);
    void KeepConnection(const VUnknownPointer<Halyard::Connection>& connection);
    VUnknownPointer<ISocket> Inner();
    // The shared connection's prompts, with the firewall's context handed
    // to the target's prompts until the firewall is up.
    void InstallPrompts(Halyard::Connection* connection);
    // The target's prompts ask for their own session again.
    void ClearFirewallAuthentication();

    VUnknownPointer<ISocket> m_base;
    VUnknownPointer<ISocket> m_socks;     // the SOCKS layer on m_base, once connecting
    VUnknownPointer<ISocketSink> m_sink;
    VUnknownPointer<SessionConfig> m_firewall;
    IConnectConfig* m_firewallConnect;    // the firewall session's; lives as long as it
    VUnknownPointer<ICommonConnectionSink> m_owner;
    VUnknownPointer<SSH2::IDebugOutput> m_log;
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<Halyard::Connection> m_connection;   // while a user of it
    VUnknownPointer<FirewallPromptRouter> m_prompts;     // when this socket made the connection
    VUnknownPointer<IHostnameResolverSink> m_observer;
    VString m_key;                        // the firewall session's path
    VString m_listenHost;
    uint16_t m_listenPort;
    uint32_t m_cookie;
    VString m_targetHost;
    uint16_t m_targetPort;
    bool m_useSocks;
    bool m_addForwarder;
    bool m_detached;
    bool m_innerStarted;
    uint32_t m_forwardIndex;
    int m_debugLevel;
    bool m_direct;
};

// The socket-chain builder's session-firewall hook. False when the target
// uses no session firewall; true with a socket in `out`, or without one
// (the report says why) for a direct connection.
bool CreateSessionFirewallSocket(void* context, const char* firewallName, ISocket* base, IConnectConfig* target,
                                 SSH2::IDebugOutput* log, ISocket** out, VReportMessageParams& report);

// 1 with the report filled when the chain of firewall sessions that
// starts at `session` (reached for host:port) loops or names a session
// that cannot serve as a firewall; else 0.
int CheckFirewallChain(IConnectConfig* config, SessionConfig* session, const char* host, uint16_t port,
                       std::vector<std::string> visited, VReportMessageParams& report);

// The shared connections: how many, and the users of the one made for a
// firewall session's path (0 when none).
size_t GetSharedFirewallConnectionCount();
int32_t GetSharedFirewallUserCount(const char* path);
