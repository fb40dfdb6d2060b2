// One SSH2 client transport of an SFTP or SCP session, with its socket
// chain and login, serving a list of users (the session's connections). It
// reports progress and failures to each user, asks them whether a failed
// connect is retried, reconnects, closes the SSH2 transport when its last
// user goes, and hands out the SFTP channel the users share.
//
// The SSH2 transport's sink calls may come from the socket's thread: they
// only queue an event under the lock, and the events are handled on the
// main thread from one deferred call.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/connection/connection_helper.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/auth/authenticator.h"
#include "ssh/auth/userauth_service.h"   // completes the authenticator's held service
#include "ssh/transport/transport_interfaces.h"

class IConnectConfig;
class IFileSystem;
class INetworkConnectionManagerSink;
class SSH2ConnectionManager;
class ISSH2CommonSessionConfig;

namespace SSH2 {
class IPacketPump;
class IRemoteCapabilities;
class SftpChannel;
}  // namespace SSH2

// Makes the SSH2 transports of the engine's SSH sessions: the client
// transport, unless a harness that plays the server gives a maker of its
// own (null gives the client transport back).
using SshTransportMaker = SSH2::ITransport* (*)();
void SetSshTransportMaker(SshTransportMaker maker);

namespace Interface {
class SshcmTransport : public SSH2::ITransportSink, public SSH2::IDebugOutput, public SSH2::IAuthenticatorUISource {};
}  // namespace Interface

class SshcmTransport : public VUnknown<Interface::SshcmTransport>, public IConnectionHelperSink {
public:
    enum State : int32_t { kCreated = 0, kConnecting = 1, kAuthenticating = 2, kReady = 3, kClosing = 4, kClosed = 5 };

    SshcmTransport(SSH2ConnectionManager* manager, bool multipleChannels, int32_t traceLevel,
                   IConnectConfig* config);
    ~SshcmTransport() override;
    SshcmTransport(const SshcmTransport&) = delete;
    SshcmTransport& operator=(const SshcmTransport&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // The helper and the SSH2 transport; false when either cannot be made.
    bool Initialize();

    bool IsReady() const { return m_state == kReady; }
    int32_t GetState() const { return m_state; }
    bool IsEncrypted() const { return m_serverToClientEncrypted && m_clientToServerEncrypted; }
    // Why the last attempt to connect ended, as it was logged; empty after
    // a connect that got through.
    const std::string& GetFailureReason() const { return m_failureReason; }
    // The SSH2 transport still has its connected socket.
    bool HasSocket();
    // The connection service with a reference; false without one.
    bool GetConnectionService(SSH2::IPacketPump** out);
    // No reference added; null without a transport.
    SSH2::IRemoteCapabilities* GetRemoteCapabilities();
    SSH2::ITransport* GetSshTransport() { return m_transport.Get(); }
    void SendKeepAlive();
    bool IsCiscoServer() { return RemoteSoftwareContains("cisco"); }
    bool IsNetScreenServer() { return RemoteSoftwareContains("netscreen"); }
    bool MayShareTransport() { return !RemoteSoftwareContains("globalscape"); }

    // A new SFTP file system over the shared channel (or a channel of its
    // own with multiple channels), one reference; null without a channel.
    // `channel`, when given, gets the file system's channel.
    IFileSystem* CreateSftpFileSystem(SSH2::IDebugOutput* debug,
                                      VUnknownPointer<SSH2::SftpChannel>* channel = nullptr);
    void ReleaseSftpFileSystem(IFileSystem*& fileSystem);
    int32_t GetSftpChannelUsers() const { return m_channelUsers; }

    // True when the transport is already ready for the new user.
    bool AddUser(INetworkConnectionManagerSink* sink, uint32_t cookie);
    void RemoveUser(INetworkConnectionManagerSink* sink);
    size_t GetUserCount() const { return m_users.size(); }
    void Shutdown();
    // The server is found silent: the transport closes at once, its users
    // told when it has, and no new user is given it.
    void Abandon();
    bool IsAbandoned() const { return m_abandoned; }
    void DetachManager() { m_manager = nullptr; }

    // SSH2::ITransportSink, from any thread: queued.
    void OnConnected() override;
    void OnDisconnected(IReportMessageParams* message, int kind) override;
    void OnMessage(IReportMessageParams* message, int flags) override;
    void OnStateChange(int state) override;

    // The socket chain's log lines.
    void PrintV(int level, const char* format, va_list args) override;

    // SSH2::IAuthenticatorUISource: the prompts the program gave the login.
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override;

    // IConnectionHelperSink
    void OnTimer(unsigned int id) override;
    void OnDeferredTransportWork() override;

private:
    struct User {
        VUnknownPointer<INetworkConnectionManagerSink> sink;
        uint32_t cookie;
    };
    struct Event {
        int kind;   // 1 connected, 2 disconnected, 3 message, 4 state change
        VReportMessageParams message;
        int value;  // flags (kind 3) or state (kind 4)
    };

    bool CreateTransport();
    void ReleaseTransport();
    bool StartConnect();
    void StopConnectWatch();
    void CloseOrderly();
    // The login's time-out ran out: it ends the connect, unless a question
    // of the login keeps the user, or has just kept them.
    void OnLoginWatch();
    // The server did not answer (`awaited` names what) within the time-out:
    // logged to the users, and the transport closed at once.
    void GiveUpUnanswered(const char* awaited);
    void StartIfIdle();
    bool Reconnect();
    void Queue(int kind, IReportMessageParams* message, int value);
    void HandleConnected();
    void HandleDisconnected(IReportMessageParams* reason);
    void HandleStateChange(int state);
    void LogTransportMessage(const char* text, int flags);
    bool QueryRetry(uint32_t code);
    void FinishUsers(uint32_t status, bool failedWhileConnecting);
    // Takes the users off the list.
    std::vector<User> TakeUsers();
    bool RemoteSoftwareContains(const char* lowerText);
    bool HasConnectionService();
    SSH2::SftpChannel* GetSftpChannel(bool* created, SSH2::IDebugOutput* debug);
    void ReleaseSftpChannel();
    ISSH2CommonSessionConfig* CommonConfig();

    // Not a reference: the manager lists this transport while it lives and
    // detaches it when it lets it go.
    SSH2ConnectionManager* m_manager;
    VUnknownPointer<SSH2::ITransport> m_transport;
    VUnknownPointer<VCriticalSection> m_lock;
    bool m_closing;
    int32_t m_state;
    bool m_serverToClientEncrypted;
    bool m_clientToServerEncrypted;
    std::vector<User> m_users;
    VUnknownPointer<ConnectionHelper> m_helper;
    VUnknownPointer<SSH2::SftpChannel> m_sharedChannel;
    int32_t m_channelUsers;
    bool m_multipleChannels;
    int32_t m_traceLevel;
    bool m_reconnectRequested;
    // The helper's timer runs as the wait for the server's identification
    // and key exchange (else it is the retry delay).
    bool m_connectWatch = false;
    // It runs as the bound of an orderly close.
    bool m_closeWatch = false;
    // It runs as the wait for the server during the login.
    bool m_loginWatch = false;
    bool m_abandoned = false;
    bool m_connectTimedOut = false;
    std::string m_failureReason;
    VUnknownPointer<IConnectConfig> m_config;
    VUnknownPointer<SSH2::IAuthenticatorUI> m_authenticatorUI;
    std::deque<std::unique_ptr<Event>> m_events;   // under m_lock
};
