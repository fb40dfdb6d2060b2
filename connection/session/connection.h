// The application's handle on one SSH connection: it owns the client
// transport, the connection's port-forward manager and, on demand, one
// SFTP channel over it, and fans the transport's events out to any number
// of listeners. Several users share one object; the last user to let go
// closes the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "connection/config/ssh2_config_interfaces.h"
#include "connection/session/public_key_assistant.h"
#include "filesystems/sftp_channel.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

class IInternetAddress;
class ISocket;
class ISSH2CommonSessionConfig;

namespace Halyard {

namespace Interface {
class Connection : public SSH2::ITransportSink,
                   public SSH2::IUnsupportedChannelSink,
                   public SSH2::IPortForwardManagerClient,
                   public SSH2::IPortForwardManagerSource,
                   public SSH2::IPublicKeyAssistantHandler,
                   public SSH2::ISftpChannelSink {};
}  // namespace Interface

class Connection : public VUnknown<Interface::Connection> {
public:
    // `identification` null: the transport keeps its own line.
    Connection(ICommonConnectionSink* owner, const char* sessionName, const char* identification);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Answers the channel factories' and the connection service's faces.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // Makes the transports of the connections made after it, each a new
    // reference, for a harness that plays the server after its login;
    // null gives the client transports back.
    static void SetTransportMaker(SSH2::ITransport* (*maker)());

    // Counts one user and starts the transport over `socket`.
    void Connect(ISocket* socket);
    // A listener; told OnConnected at once when the connection is up.
    void AddTransportSink(SSH2::ITransportSink* sink);
    // A user that attaches to a running connection instead of Connect.
    void AddUser();
    // False when this call closed the connection (the caller was the last
    // user), true when other users remain.
    bool ReleaseUser(SSH2::ITransportSink* sink, unsigned char reason);
    // No reference added; null once disconnected.
    SSH2::ITransport* GetTransport();
    // Brings the forwards in line with the session's tables and re-keys
    // when the algorithm settings changed since the session was loaded.
    void RefreshForwards();
    bool GetForwardListenAddress(uint32_t index, IInternetAddress** address);
    void OpenSftpChannel();
    // With a reference; false without a transport to make one over.
    bool GetSftpChannel(SSH2::SftpChannel** channel);
    void DebugPrint(int level, const char* format, ...);

    const VString& GetSessionName() const { return m_sessionName; }
    int32_t GetUserCount() const { return m_users.load(); }

    // SSH2::ITransportSink
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* report, int who) override;
    void OnMessage(IReportMessageParams* report, int flags) override;
    void OnStateChange(int state) override;

    // SSH2::IUnsupportedChannelSink
    void OnUnsupportedChannel(const char* type) override;

    // SSH2::IPortForwardManagerClient
    void ReportError(const VReportMessageParams& report) override;
    void ReportInfo(const VReportMessageParams& report) override;

    // SSH2::IPortForwardManagerSource
    SSH2::IPortForwardManager* GetPortForwardManager() override;
    bool IsAgentForwardingOn() override;
    SSH2::IX11Config* GetX11Config() override;

    // SSH2::IPublicKeyAssistantHandler: over this connection's packet pump,
    // for the owner's user at the owner's host; 2, showing nothing, until
    // the connection service runs and once disconnected.
    int RunPublicKeyAssistant(QWidget* parent) override;

    // SSH2::ISftpChannelSink
    void OnReady() override {}
    void OnError(IReportMessageParams* report) override;
    void OnClosed(SSH2::SftpChannel* channel, IReportMessageParams* report) override;
    void OnErrorText(const char*) override {}

private:
    // Every sink in list order, each called outside the lock.
    template <class Call>
    void ForEachSink(Call call);

    std::atomic<int32_t> m_users;
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SSH2::ITransport> m_transport;
    std::vector<VUnknownPointer<SSH2::ITransportSink>> m_sinks;   // null entries are free
    VUnknownPointer<SSH2::SftpChannel> m_sftp;
    bool m_connected;
    VUnknownPointer<ISSH2CommonSessionConfig> m_sshConfig;
    VUnknownPointer<ICommonConnectionSink> m_owner;
    VUnknownPointer<SSH2::IPortForwardManager> m_forwards;
    VString m_sessionName;
};

// Registers the channel types a peer may open on an application
// connection ("forwarded-tcpip", "x11" and the agent type); undone by
// UnregisterConnectionChannelTypes.
void RegisterConnectionChannelTypes();
void UnregisterConnectionChannelTypes();

}  // namespace Halyard
