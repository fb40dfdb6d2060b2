/*
 * Runs one SSH connection for several users: connect, login, retry, orderly or forced close, and
 * the SFTP channels on top. AddUser starts or joins the connection; the transport's events are
 * queued and then handled one by one in OnDeferredTransportWork, which moves m_state from
 * kConnecting through kAuthenticating to kReady, at the end to kClosed, and tells the users. One
 * helper timer serves the connect, login and close time-outs and the retry delay, so only one of
 * them can run at a time, and flags say whose it is. Once the last user is gone, the transport
 * closes and has the manager drop it.
 */
#include "engine/sftp/sshcm_transport.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <string>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "engine/base/app_services.h"
#include "engine/connection/connection.h"
#include "engine/connection/connection_manager.h"
#include "engine/sftp/network_manager_sink.h"
#include "engine/session/session.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/scoped_lock.h"
#include "net/socket.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/transport/client_transport.h"

namespace {

const int32_t kTopicConnection = 101;
const uint32_t kErrCancelledFirewall = 0xE1040080;
const uint32_t kErrCancelledHostKey = 0xE110001D;
const uint32_t kErrCancelledAuth = 0xE110003A;
const uint32_t kErrTransportFailed = 0xE13D00CD;      // "Transport connection failed."
const uint32_t kErrTransportClosed = 0xE13D00CF;      // "Transport closed unexpectedly."
const uint32_t kConnectTimedOut = 0xE13D004B;         // "Connection closed due to timeout."
const uint32_t kStatusCancelled = 0xE0000015;
const uint32_t kNotConnected = 107;

// The codes that count as a cancel: HandleDisconnected neither logs them nor asks the users about
// a retry.
bool IsCancel(uint32_t code)
{
    return code == kErrCancelledFirewall || code == kErrCancelledHostKey || code == kErrCancelledAuth;
}

// The server refused the login: trying again by itself could lock the
// account, so only the user starts another attempt.
bool IsLoginRefusal(uint32_t code)
{
    return code == SSH2::kErrPasswordFailed || code == SSH2::kErrNoAuthMethodLeft ||
           code == SSH2::kErrKeyboardInteractiveFailed || code == SSH2::kErrPasswordChangeRefused ||
           code == SSH2::kErrNewPasswordNotAccepted;
}

SshTransportMaker g_transportMaker = nullptr;

// Null gives an empty string. The cast matters because isspace is undefined for negative values,
// which a plain char above 127 can become.
std::string TrimRight(const char* text)
{
    std::string s = text ? text : "";
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

SshcmTransport::SshcmTransport(SSH2ConnectionManager* manager, bool multipleChannels, int32_t traceLevel,
                               IConnectConfig* config)
    : m_manager(manager), m_lock(new VCriticalSection), m_closing(false), m_state(kCreated),
      m_serverToClientEncrypted(false), m_clientToServerEncrypted(false), m_channelUsers(0),
      m_multipleChannels(multipleChannels), m_traceLevel(traceLevel), m_reconnectRequested(false),
      m_config(AddRefPointer(config))
{
}

SshcmTransport::~SshcmTransport()
{
    // Users go first; then the helper loses its sink, so that no late timer or posted work reaches
    // a destroyed object. The shared channel is closed before the transport that carries it.
    m_users.clear();
    if (m_helper) {
        m_helper->StopTimer();
        m_helper->SetSink(nullptr);
        m_helper.Reset();
    }
    if (m_sharedChannel) {
        m_sharedChannel->Close(true);
        m_sharedChannel.Reset();
    }
    ReleaseTransport();
}

uint32_t SshcmTransport::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == SSH2::IID_IAuthenticatorUISource)
        found = static_cast<SSH2::IAuthenticatorUISource*>(this);
    return AnswerQueryInterface(static_cast<SSH2::ITransportSink*>(this), found, out);
}

// Replaces the factory for transports created from now on, in every session; null brings back the
// built-in client transport. A running connection keeps its transport until Reconnect makes a new
// one.
void SetSshTransportMaker(SshTransportMaker maker)
{
    g_transportMaker = maker;
}

// Must succeed before the first AddUser, since StartConnect uses m_transport without a check. On
// failure the manager discards the object.
bool SshcmTransport::Initialize()
{
    m_helper = NewConnectionHelper(this);
    return m_helper && m_config && CreateTransport();
}

// Null when the manager or the session's SSH2 part is absent; the callers then leave the transport
// and channel settings untouched.
ISSH2CommonSessionConfig* SshcmTransport::CommonConfig()
{
    Session* session = m_manager ? m_manager->GetSession() : nullptr;
    SessionConfig* config = session ? session->GetConfig() : nullptr;
    ISharedSessionPart* part = config ? config->GetSharedPartIfAny(kSharedPartSSH2) : nullptr;
    return QueryHeldInterface<ISSH2CommonSessionConfig>(part, IID_ISSH2CommonSessionConfig);
}

bool SshcmTransport::CreateTransport()
{
    m_state = kCreated;
    // Both flags describe a single connection and are set again after its key exchange.
    m_serverToClientEncrypted = m_clientToServerEncrypted = false;
    m_transport.Reset();
    m_transport = VUnknownPointer<SSH2::ITransport>(g_transportMaker ? g_transportMaker()
                                                                       : SSH2::CreateClientTransport(nullptr));
    if (!m_transport)
        return false;
    if (ISSH2CommonSessionConfig* common = CommonConfig()) {
        m_transport->SetWriteBufferSize(common->GetTransportWriteBufferSize());
        m_transport->SetWriteBufferCount(common->GetTransportWriteBufferCount());
        m_transport->SetReceiveBufferSize(common->GetTransportReceiveBufferSize());
        m_transport->SetReceiveBufferCount(common->GetTransportReceiveBufferCount());
    }
    IApp* app = GetApp();
    VUnknownPointer<SSH2::IAuthenticatorUI> ui;
    // Without the authentication set-up the attempt fails, and m_transport goes back to null,
    // which the other methods test for.
    if (app == nullptr || !app->SetUpTransportAuthentication(m_transport.Get(), m_config, m_traceLevel, ui.Receive())) {
        m_transport.Reset();
        return false;
    }
    m_authenticatorUI = std::move(ui);
    return true;
}

void SshcmTransport::ReleaseTransport()
{
    if (m_transport) {
        m_transport->Close(true);
        m_transport.Reset();
    }
}

// Returns true even when no socket could be made: that failure is queued as a disconnect event
// and, with m_state at kConnecting, goes through QueryRetry like a failed connect.
bool SshcmTransport::StartConnect()
{
    // Set before the users are told, so that a user added from OnConnectStarted does not start a
    // second connect.
    m_state = kConnecting;
    {
        // The copy's references go before the connect starts.
        std::vector<User> users = m_users;
        for (User& user : users)
            user.sink->OnConnectStarted();
    }
    if (m_traceLevel != 0 && m_config)
        m_config->SetTraceLevel(m_traceLevel);
    VUnknownPointer<ISocket> socket(CreateSocketForConfig(m_config, this));
    SSH2::ITransportConfig* settings = QueryHeldInterface<SSH2::ITransportConfig>(m_config, SSH2::IID_ITransportConfig);
    if (socket == nullptr || settings == nullptr) {
        // Every outcome arrives as an event, this one too.
        socket.Reset();
        VReportMessageParams failure(kErrTransportFailed);
        OnDisconnected(&failure, SSH2::ITransportSink::kDisconnectError);
        return true;
    }
    m_transport->Connect(socket, this, settings);
    int32_t timeout = Connection::ServerWaitTimeout();
    // The outcome of Connect reaches HandleDisconnected only through the queue, so clearing these
    // after the call loses nothing of this attempt.
    m_connectTimedOut = false;
    m_failureReason.clear();
    m_connectWatch = timeout > 0 && m_helper && m_helper->StartTimer(uint32_t(timeout)) != 0;
    return true;
}

// Clears all three watches, not just the connect's. With none set it leaves the timer alone, as a
// retry delay may be running on it; code that needs the timer free calls StopTimer as well.
void SshcmTransport::StopConnectWatch()
{
    if (!m_connectWatch && !m_closeWatch && !m_loginWatch)
        return;
    m_connectWatch = m_closeWatch = m_loginWatch = false;
    if (m_helper)
        m_helper->StopTimer();
}

void SshcmTransport::CloseOrderly()
{
    // The close waits for the server's answers (its channels' closes): a
    // silent server has the time-out to give them, then the close is forced.
    StopConnectWatch();
    // Ends a retry delay too, which StopConnectWatch leaves running.
    if (m_helper)
        m_helper->StopTimer();
    int32_t timeout = Connection::ServerWaitTimeout();
    m_closeWatch = timeout > 0 && m_helper && m_helper->StartTimer(uint32_t(timeout)) != 0;
    // A reference of its own keeps the transport alive through Close, even if m_transport changes
    // meanwhile.
    VUnknownPointer<SSH2::ITransport> transport = m_transport;
    transport->Close(false);
}

void SshcmTransport::Abandon()
{
    // Nothing of an orderly close would be answered.
    StopConnectWatch();
    // Lets GetTransport stop sharing this transport at once, before the disconnect event has been
    // handled.
    m_abandoned = true;
    if (m_transport && m_state != kClosed && m_state != kCreated) {
        VUnknownPointer<SSH2::ITransport> transport = m_transport;
        transport->Close(true);
    }
}

// Starts a connect only where none is under way. While closing, the wish is noted in
// m_reconnectRequested and HandleDisconnected carries it out; a connecting, authenticating or
// ready transport simply takes the user along.
void SshcmTransport::StartIfIdle()
{
    switch (m_state) {
    case kCreated:
        StartConnect();
        break;
    case kClosing:
        m_reconnectRequested = true;
        break;
    case kClosed:
        Reconnect();
        break;
    default:
        break;
    }
}

// Each attempt gets a new transport object. False means that none could be created, not that the
// server failed to answer: that arrives later as an event.
bool SshcmTransport::Reconnect()
{
    ReleaseTransport();
    if (!CreateTransport())
        return false;
    return StartConnect();
}

bool SshcmTransport::AddUser(INetworkConnectionManagerSink* sink, uint32_t cookie)
{
    // Listed before the start, so that the new user gets OnConnectStarted too. The method returns
    // true if the transport is ready now; otherwise the answer comes through OnTransportReady.
    m_users.push_back({AddRefPointer(sink), cookie});
    StartIfIdle();
    return IsReady();
}

void SshcmTransport::RemoveUser(INetworkConnectionManagerSink* sink)
{
    std::vector<User> gone;
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (it->sink == sink) {
            // Collected here and released after the walk: a release can destroy the sink, and
            // nothing it sets off should meet a list that is being edited.
            gone.push_back(std::move(*it));
            it = m_users.erase(it);
        } else {
            ++it;
        }
    }
    gone.clear();
    if (!m_users.empty())
        return;
    // Without users a pending retry has no purpose. A transport in kClosed then stays there until
    // another AddUser reconnects it.
    if (m_helper)
        m_helper->StopTimer();
    // A range test: it is meant to cover kConnecting, kAuthenticating and kReady, so it depends on
    // the order of the enumerators.
    if (m_state >= kConnecting && m_state <= kReady) {
        m_state = kClosing;
        if (m_transport)
            CloseOrderly();
    }
}

void SshcmTransport::Shutdown()
{
    // With m_closing set, HandleDisconnected takes the branch without a retry, even from
    // kConnecting. The users taken here are released without a callback.
    m_closing = true;
    TakeUsers();
    if (m_state == kConnecting || m_state == kReady || m_state == kAuthenticating) {
        if (m_transport)
            CloseOrderly();
    } else if (m_state == kClosed) {
        m_transport.Reset();
    }
}

std::vector<SshcmTransport::User> SshcmTransport::TakeUsers()
{
    // The swap empties m_users before anybody is called, so a user that removes itself from a
    // callback finds no entry left.
    std::vector<User> users;
    users.swap(m_users);
    return users;
}

bool SshcmTransport::HasSocket()
{
    if (!m_transport)
        return false;
    // The address serves only as a probe for a live socket and is dropped; every nonzero status
    // counts as having none.
    VUnknownPointer<IInternetAddress> address;
    uint32_t status = m_transport->GetLocalAddress(address.Receive());
    return status != kNotConnected && status == 0;
}

bool SshcmTransport::HasConnectionService()
{
    VUnknownPointer<SSH2::IPacketPump> pump;
    if (!GetConnectionService(pump.Receive()))
        return false;
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::GetConnectionService(pump));
    return service.Get() != nullptr;
}

// Hands out the packet pump, with a reference for the caller, and not the service itself;
// HasConnectionService then looks for the service behind it.
bool SshcmTransport::GetConnectionService(SSH2::IPacketPump** out)
{
    *out = nullptr;
    if (!m_transport)
        return false;
    m_transport->QueryInterface(SSH2::IID_IPacketPump, reinterpret_cast<void**>(out));
    return *out != nullptr;
}

SSH2::IRemoteCapabilities* SshcmTransport::GetRemoteCapabilities()
{
    if (!m_transport)
        return nullptr;
    return QueryHeldInterface<SSH2::IRemoteCapabilities>(m_transport.Get(), SSH2::IID_IRemoteCapabilities);
}

void SshcmTransport::SendKeepAlive()
{
    if (m_transport)
        m_transport->SendIgnore(1);
}

// lowerText must already be in lower case, as only the server's text is folded. Product and
// version are joined by a blank: "Foo" and "1.2" give "foo 1.2", so "foo 1" matches.
bool SshcmTransport::RemoteSoftwareContains(const char* lowerText)
{
    if (!m_transport)
        return false;
    VString product, version;
    if (!m_transport->GetRemoteSoftware(&product, &version))
        return false;
    std::string text = Lower(product.GetString()) + " " + Lower(version.GetString());
    return text.find(lowerText) != std::string::npos;
}

// The caller gets a reference. With m_multipleChannels each call makes a channel that is not
// counted; otherwise one channel is shared, and each successful call owes a ReleaseSftpChannel. A
// true created tells the caller that the channel still has to be configured and opened. The debug
// output goes only to a channel made by this very call.
SSH2::SftpChannel* SshcmTransport::GetSftpChannel(bool* created, SSH2::IDebugOutput* debug)
{
    *created = false;
    if (!IsReady() || !HasConnectionService())
        return nullptr;
    VUnknownPointer<SSH2::IPacketPump> pump;
    if (!GetConnectionService(pump.Receive()))
        return nullptr;
    if (m_multipleChannels) {
        *created = true;
        return new SSH2::SftpChannel(GetRemoteCapabilities(), debug);
    }
    if (m_sharedChannel == nullptr) {
        m_sharedChannel = new SSH2::SftpChannel(GetRemoteCapabilities(), debug);
        *created = true;
    }
    m_channelUsers++;
    return AddRefPointer(m_sharedChannel.Get()).Detach();
}

void SshcmTransport::ReleaseSftpChannel()
{
    if (m_multipleChannels || m_sharedChannel == nullptr)
        return;
    // With two users, the first release leaves 1 and returns; the second reaches 0 and closes the
    // channel.
    if (--m_channelUsers > 0)
        return;
    m_channelUsers = 0;
    // Moved out before the close, so that the next request creates a new channel rather than
    // getting the one that is closing.
    VUnknownPointer<SSH2::SftpChannel> channel = std::move(m_sharedChannel);
    channel->Close(false);
}

IFileSystem* SshcmTransport::CreateSftpFileSystem(SSH2::IDebugOutput* debug, VUnknownPointer<SSH2::SftpChannel>* out)
{
    bool created = false;
    VUnknownPointer<SSH2::SftpChannel> channel(GetSftpChannel(&created, debug));
    if (channel == nullptr)
        return nullptr;
    // Only a new channel is configured, and that before Open. A later user of the shared channel
    // takes it with the settings it has.
    if (created) {
        channel->SetFlags(1, 0);
        ISSH2CommonSessionConfig* common = CommonConfig();
        if (common) {
            if (common->IsInitialSftpExtensionsDisabled())
                channel->SetFlags(0, 0x100);
            channel->SetReceiveWindow(common->GetSftpReceiveWindow());
            channel->SetMaxPacketSize(common->GetSftpMaximumPacket());
            VString version;
            if (common->GetPreferredSftpVersion(version))
                channel->SetPreferredVersion(version.GetString());
        }
        VUnknownPointer<SSH2::IPacketPump> pump;
        GetConnectionService(pump.Receive());
        channel->Open(pump);
    }
    if (out)
        *out = channel;
    // A channel of its own is closed with the file system; the shared one
    // stays until its last user is gone.
    return new SftpFileSystem(GetDeferredProcedureDispatcher(), channel, m_multipleChannels);
}

void SshcmTransport::ReleaseSftpFileSystem(IFileSystem*& fileSystem)
{
    // Takes over the caller's reference and sets its pointer to null, so that a second call with
    // it returns early and the channel's user count drops only once.
    VUnknownPointer<IFileSystem> held(fileSystem);
    fileSystem = nullptr;
    if (held == nullptr)
        return;
    // The file system goes before its channel.
    held.Reset();
    ReleaseSftpChannel();
}

// ---- SSH2 transport events ----

void SshcmTransport::Queue(int kind, IReportMessageParams* message, int value)
{
    std::unique_ptr<Event> event(new Event);
    event->kind = kind;
    if (message)
        event->message.CopyFrom(message);
    event->value = value;
    bool wasEmpty;
    {
        ScopedLock guard(m_lock.Get());
        wasEmpty = m_events.empty();
        m_events.push_back(std::move(event));
    }
    if (wasEmpty && m_helper)
        m_helper->PostTransportWork();
}

void SshcmTransport::OnConnected()
{
    Queue(1, nullptr, 0);
}

void SshcmTransport::OnDisconnected(IReportMessageParams* message, int)
{
    Queue(2, message, 0);
}

void SshcmTransport::OnMessage(IReportMessageParams* message, int flags)
{
    Queue(3, message, flags);
}

void SshcmTransport::OnStateChange(int state)
{
    Queue(4, nullptr, state);
}

void SshcmTransport::OnDeferredTransportWork()
{
    // Handling an event can make the manager drop its reference to this object, while the loop
    // still needs the lock and the queue.
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(this));
    for (;;) {
        std::unique_ptr<Event> event;
        {
            // The lock covers the queue only. The handlers run without it, so what they call may
            // queue further events.
            ScopedLock guard(m_lock.Get());
            if (m_events.empty())
                return;
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        switch (event->kind) {
        case 1:
            HandleConnected();
            break;
        case 2:
            HandleDisconnected(&event->message);
            break;
        case 3:
            LogTransportMessage(event->message.GetText(), event->value);
            // Only the low four bits decide: 35 is 0x23, which gives 3, so it is reported as well
            // as logged. Lying between 32 and 47, it also gets the FIREWALL prefix in the log.
            if ((event->value & 0xF) == 3) {
                event->message.SetTopic(kTopicConnection);
                ReportMessage(kTopicConnection, event->message);
            }
            break;
        case 4:
            HandleStateChange(event->value);
            break;
        }
    }
}

void SshcmTransport::HandleConnected()
{
    // The transport reports each service it starts; only the connection
    // service after the login makes it ready.
    if (!HasConnectionService())
        return;
    StopConnectWatch();
    // If sharing is allowed, this turns the manager's waiting requests into users, so that the
    // copy taken below includes them and the loop answers them with the rest.
    if (m_manager)
        m_manager->OnFirstTransportResult(0, MayShareTransport());
    m_state = kReady;
    std::vector<User> users = m_users;
    for (User& user : users)
        user.sink->OnTransportReady(0, this, user.cookie);
}

void SshcmTransport::HandleStateChange(int state)
{
    if (state == SSH2::ITransportSink::kStateKeyExchange && m_transport) {
        VString sending, receiving;
        if (m_transport->GetNegotiatedCiphers(&sending, &receiving)) {
            // The two directions are negotiated separately and can differ, so each has its flag.
            m_clientToServerEncrypted = strcasecmp(sending.GetString(), "none") != 0;
            m_serverToClientEncrypted = strcasecmp(receiving.GetString(), "none") != 0;
        }
    } else if (state == SSH2::ITransportSink::kStateReady && m_state == kConnecting) {
        // The login that follows has the time-out too, but not while one
        // of its questions waits for the user.
        StopConnectWatch();
        // The login gets a whole time-out of its own, however long the connect took.
        int32_t timeout = Connection::ServerWaitTimeout();
        m_loginWatch = timeout > 0 && m_helper && m_helper->StartTimer(uint32_t(timeout)) != 0;
        // A later ready report finds m_state past kConnecting, so the users are told only once per
        // connection.
        m_state = kAuthenticating;
        std::vector<User> users = m_users;
        for (User& user : users)
            user.sink->OnTransportConnected(0, user.cookie);
    }
}

void SshcmTransport::LogTransportMessage(const char* text, int flags)
{
    std::string line = TrimRight(text);
    if (flags >= 32 && flags <= 47)
        line = "FIREWALL : " + line;
    std::vector<User> users = m_users;
    for (User& user : users)
        user.sink->OnLogText(line.c_str(), 4, 1, user.cookie);
}

void SshcmTransport::PrintV(int, const char* format, va_list args)
{
    VString text;
    text.FormatMessageV(format, args);
    LogTransportMessage(text.GetString(), 0);
}

SSH2::IAuthenticatorUI* SshcmTransport::GetAuthenticatorUI()
{
    return AddRefPointer(m_authenticatorUI.Get()).Detach();
}

void SshcmTransport::HandleDisconnected(IReportMessageParams* reason)
{
    StopConnectWatch();
    // A time-out has been logged already; the close it made is its end.
    bool timedOut = m_connectTimedOut;
    m_connectTimedOut = false;
    // The forced close after a time-out brings a reason of its own; kConnectTimedOut replaces it,
    // so that the users learn the real cause.
    uint32_t code = timedOut ? kConnectTimedOut : reason ? reason->GetCode() : 0;
    bool cancelled = IsCancel(code);
    if (!cancelled && code != 0 && !timedOut) {
        VString text = DescribeLookupStatus(*reason, m_config->GetHostName().GetString());
        LogTransportMessage(text.GetString(), 16);
        // Kept for QueryRetry, which hands the text to the users it asks.
        m_failureReason = TrimRight(text.GetString());
    }
    bool closing = m_closing;
    // The previous state tells what was lost: a connect or login under way may be retried, while a
    // ready or closing connection ends its users. kClosed is set before anyone is called, so that
    // StartIfIdle goes through Reconnect.
    int32_t previous = m_state;
    m_state = kClosed;
    if (closing || (previous != kConnecting && previous != kAuthenticating)) {
        if (m_reconnectRequested) {
            m_reconnectRequested = false;
            StartIfIdle();
        } else if (!cancelled) {
            // A close without an error code reaches the users as 0, any other as
            // kErrTransportClosed.
            FinishUsers(code == 0 ? 0 : kErrTransportClosed, false);
        } else {
            FinishUsers(kStatusCancelled, false);
        }
        return;
    }
    if (!cancelled) {
        // Zero would mean success to OnTransportReady and OnFirstTransportResult, so a close
        // without a reason is passed on as kErrTransportFailed.
        if (QueryRetry(code == 0 ? kErrTransportFailed : code))
            return;
        if (m_reconnectRequested) {
            m_reconnectRequested = false;
            StartIfIdle();
        } else {
            // QueryRetry has already answered and removed the users it asked, so this normally
            // finds an empty list and just takes the transport off the manager's.
            FinishUsers(kErrTransportClosed, true);
        }
    } else if (m_reconnectRequested) {
        m_reconnectRequested = false;
        StartIfIdle();
    } else {
        FinishUsers(kStatusCancelled, true);
    }
}

// Asks each user whether to try again. Those who decline get the error and leave the list; one who
// agrees is enough for another attempt, after the delay named by the last who agreed: 5 and then
// 30 gives 30. After a login refusal nobody is asked.
bool SshcmTransport::QueryRetry(uint32_t code)
{
    bool retry = false;
    uint32_t delay = 0;
    bool refused = IsLoginRefusal(code);
    std::vector<User> users = m_users;
    for (User& user : users) {
        uint32_t wanted = 0;
        if (!refused && user.sink->QueryRetry(&wanted, m_failureReason.c_str())) {
            retry = true;
            delay = wanted;
            continue;
        }
        // A callback may have changed m_users, so the entry is looked up again by sink and cookie.
        // It is erased before its user is told.
        auto it = std::find_if(m_users.begin(), m_users.end(),
                               [&](const User& u) { return u.sink == user.sink && u.cookie == user.cookie; });
        if (it != m_users.end())
            m_users.erase(it);
        if (m_manager)
            m_manager->OnFirstTransportResult(code, false);
        user.sink->OnTransportReady(code, this, user.cookie);
    }
    users.clear();
    if (retry && m_helper) {
        // The retry owns the general timer: a start on a busy one starts
        // nothing, and the users would wait for ever.
        StopConnectWatch();
        m_helper->StopTimer();
        m_helper->StartTimer(delay);
    }
    return retry;
}

// The flags tell which wait ran out; with none set it was the retry delay, and the users see a new
// connect begin. Each branch clears its flag first, since the timer that it stood for is spent.
void SshcmTransport::OnTimer(unsigned int)
{
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(this));
    if (m_closeWatch) {
        m_closeWatch = false;
        // The orderly close was not finished in time, so it is forced; the end is still reported
        // through the disconnect event.
        if (m_transport && m_state != kClosed)
            m_transport->Close(true);
        return;
    }
    if (m_loginWatch) {
        m_loginWatch = false;
        if (m_state == kAuthenticating && m_transport)
            OnLoginWatch();
        return;
    }
    if (m_connectWatch) {
        m_connectWatch = false;
        if (m_state == kConnecting && m_transport)
            GiveUpUnanswered("to the connection (SSH identification and key exchange)");
        return;
    }
    std::vector<User> users = m_users;
    for (User& user : users)
        user.sink->OnConnecting();
    users.clear();
    if (!Reconnect())
        FinishUsers(0, false);
}

void SshcmTransport::OnLoginWatch()
{
    int32_t timeout = Connection::ServerWaitTimeout();
    // Must be milliseconds of the steady clock, as it is subtracted from now below; 0 is taken as
    // no question having ended yet.
    int64_t ended = 0;
    bool asking = m_authenticatorUI && m_authenticatorUI->IsQuestionOpen(&ended);
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    // The server has the whole time-out from the user's last answer.
    int64_t left = asking ? int64_t(timeout) * 1000 : ended != 0 ? int64_t(timeout) * 1000 - (now - ended) : 0;
    if (left > 0) {
        // Rounded up to whole seconds: 17400 ms gives 18. Rounding down would wake too early and
        // turn less than a second into 0.
        m_loginWatch = m_helper && m_helper->StartTimer(uint32_t((left + 999) / 1000)) != 0;
        return;
    }
    GiveUpUnanswered("for the login");
}

// Tells the users what was waited for and forces the close. Finishing them is left to
// HandleDisconnected, which may still arrange a retry.
void SshcmTransport::GiveUpUnanswered(const char* awaited)
{
    std::string line = NoAnswerReason(m_config->GetHostName().GetString(), uint16_t(m_config->GetPort()),
                                      unsigned(Connection::ServerWaitTimeout()), awaited);
    m_failureReason = line;
    std::vector<User> users = m_users;
    for (User& user : users)
        user.sink->OnConnectUnanswered(line.c_str());
    // Set before Close, because the event that follows must find it in order to use the time-out
    // code and not log a second reason.
    m_connectTimedOut = true;
    m_transport->Close(true);
}

// The flag selects the call: OnTransportReady with an error for users still waiting for the
// transport, OnTransportClosed for those who had it. Either way the manager then drops the
// transport.
void SshcmTransport::FinishUsers(uint32_t status, bool failedWhileConnecting)
{
    // RemoveTransport can release the last other reference while this method is still running.
    VUnknownPointer<SshcmTransport> hold(AddRefPointer(this));
    if (m_users.empty()) {
        if (m_closing)
            m_transport.Reset();
        if (m_manager)
            m_manager->RemoveTransport(this);
        return;
    }
    std::vector<User> users = TakeUsers();
    for (User& user : users) {
        if (failedWhileConnecting) {
            if (m_manager)
                m_manager->OnFirstTransportResult(status, false);
            user.sink->OnTransportReady(status, this, user.cookie);
        } else {
            user.sink->OnTransportClosed(status, user.cookie);
        }
        user.sink.Reset();
    }
    if (m_manager)
        m_manager->RemoveTransport(this);
}
