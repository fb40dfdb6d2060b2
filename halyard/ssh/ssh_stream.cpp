/*
 * Runs one terminal session over an SSH connection, from dialing and login to the close, and lets
 * several streams share a connection. Transport and channel events come in through three small
 * helpers, each holding a reference that the stream cuts at the end. Received bytes go to the
 * terminal and are acknowledged once consumed; typed bytes go to a login prompt, the SFTP tab or
 * the channel, with a queue for what the channel does not take at once. m_lock guards the queue,
 * the prompt input and the helper pointers, and is let go before calls that may come back in. The
 * endings meet in ReleaseConnection and PostClosedOnce, which act once however many routes reach
 * them.
 */
#include "halyard/ssh/ssh_stream.h"

#include "connection/prompts/deferred_prompt.h"

#include "foundation/runtime/deferred_call.h"
#include "foundation/runtime/dispatcher.h"
#include "halyard/sftp/sftp_tab_side.h"

#include "halyard/ssh/stream_transfers.h"
#include "halyard/ssh/terminal_prompts.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "connection/prompts/authenticator_ui.h"
#include "config/model/global_config.h"
#include "connection/session/connection.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "net/socket.h"
#include "protocols/ssh2/ssh2_config.h"
#include "ssh/channels/session_channel.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/transport/ssh_packet.h"

namespace Halyard {

namespace {

const uint32_t kErrAllMethodsFailed = 0xE1100035;
const uint32_t kErrUserCanceled = 0xE110003A;
// "Could not open terminal session channel. ..."
const uint32_t kErrChannelOpenFailed = 0xE1060001;

// The terminal modes of the pty request, in the order they are sent.
const struct {
    unsigned char opcode;
    uint32_t value;
} kPtyModes[] = {
    {1, 3},  {5, 4},  {4, 21}, {8, 17},     {9, 19},     {10, 26},
    {12, 18}, {13, 23}, {14, 22}, {2, 28}, {128, 38400}, {129, 38400},
};

// What a helper on the network thread holds of the stream: a reference
// that the stream takes back when it lets the helper go, so that neither
// keeps the other alive after the end.
class StreamHold {
public:
    explicit StreamHold(SSHStream* stream) : m_stream(AddRefPointer(stream)) {}
    // Hands out a counted copy, so the stream outlives the callback being served even when that
    // callback leads to Detach. Null after Detach; callers must test it.
    VUnknownPointer<SSHStream> Get() { return CopyUnderLock(&m_lock, m_stream); }
    void Detach()
    {
        // Declared outside the locked block on purpose: this may be the last reference, and the
        // stream's destructor must not run while m_lock is held.
        VUnknownPointer<SSHStream> gone;
        {
            ScopedLock guard(&m_lock);
            gone = std::move(m_stream);
        }
    }

private:
    VCriticalSection m_lock;
    VUnknownPointer<SSHStream> m_stream;
};

}  // namespace

// Passes the transport's events to the stream. Once detached, each callback finds no stream and
// does nothing, so a late event from the transport is harmless to a stream that has ended.
class SSHStream::TransportSink : public VUnknown<SSH2::ITransportSink>, public StreamHold {
public:
    explicit TransportSink(SSHStream* stream) : StreamHold(stream) {}
    void OnConnected() override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnConnected();
    }
    void OnDisconnected(IReportMessageParams* report, int) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnDisconnected(report);
    }
    void OnMessage(IReportMessageParams* report, int flags) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->ShowTransportMessage(report, flags);
    }
    void OnStateChange(int state) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnStateChange(state);
    }
};

// The session channel as the transport sees it. It can outlive its tie to the stream: after Detach
// it refuses the pty request and acknowledges incoming data itself.
class SSHStream::Channel : public VUnknown<SSH2::SessionChannel>, public StreamHold {
public:
    explicit Channel(SSHStream* stream) : StreamHold(stream) {}
    void OnWindowAdjust() override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->FlushQueue();
    }
    void OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket*) override { Deliver(data, length); }
    void OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSH2::SSHPacket*) override
    {
        Deliver(data, length);
    }
    void OnOpenConfirmation() override
    {
        // The stream posts its connected events before the base class does its own part of the
        // confirmation.
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnOpenConfirmation();
        SSH2::SessionChannel::OnOpenConfirmation();
    }
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override
    {
        // The reason is stored in the stream first, so it is in place by the time the channel's
        // close is handled and looks for it.
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnOpenFailure(code, description);
        SSH2::SessionChannel::OnOpenFailure(code, description, language);
    }
    bool SendPtyRequest() override
    {
        VUnknownPointer<SSHStream> stream = Get();
        return stream && stream->SendPtyRequest(this);
    }
    void OnStarted(bool) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnChannelStarted();
    }

private:
    // Unacknowledged until the session has taken the bytes: the window
    // then follows what the terminal consumes.
    void Deliver(const unsigned char* data, uint32_t length)
    {
        VUnknownPointer<SSHStream> stream = Get();
        // The stream takes over the duty to acknowledge these bytes, at once when closing or later
        // through OnReceivedBytesConsumed. With no stream nobody else would do it, and the
        // channel's window would stay used up.
        if (stream)
            stream->OnChannelData(data, length);
        else
            ConsumeData(length);
    }
};

// Answers the channel's questions about what to request from the server. It holds its own
// reference to the settings, so those answers do not depend on the stream still being attached;
// only messages, exit status and the close do.
class SSHStream::Control : public VUnknown<SSH2::ISessionControl>, public StreamHold {
public:
    explicit Control(SSHStream* stream, SSH2Config* config) : StreamHold(stream), m_config(AddRefPointer(config)) {}
    void SetExitStatus(uint32_t status) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->m_exitStatus = status;
    }
    bool WantsPty() override { return m_config->GetRequestPty(); }
    bool WantsX11() override { return m_config->GetForwardX11(); }
    bool WantsAgentForwarding() override { return !m_config->IsSsh1() && m_config->IsAgentForwardingEnabled(); }
    bool GetSubsystem(IString* name) override
    {
        // A command of the form "subsystem::name" asks for a subsystem instead of a command line.
        // The prefix is 11 characters long, so "subsystem::sftp" yields "sftp".
        std::string command = Command();
        if (command.compare(0, 11, "subsystem::") != 0)
            return false;
        name->AssignNarrow(command.c_str() + 11, 0);
        return true;
    }
    bool GetCommand(IString* text) override
    {
        std::string command = Command();
        // Refuses what GetSubsystem accepts, so the two never both claim the same command. With an
        // empty command both return false.
        if (command.empty() || command.compare(0, 11, "subsystem::") == 0)
            return false;
        text->AssignNarrow(command.c_str(), 0);
        return true;
    }
    void GetX11AuthData(IString* protocol, IBuffer* cookie) override
    {
        VString name;
        std::string data;
        m_config->GetSessionCookie(name, data);
        protocol->AssignNarrow(name.GetString() ? name.GetString() : "", 0);
        if (!data.empty())
            cookie->Append(data.data(), uint32_t(data.size()), 0);
    }
    void SetError(IReportMessageParams* error) override
    {
        // The text is passed as an argument of "%1" and not as the format itself, so a percent
        // sign in it is not taken for a placeholder.
        if (VUnknownPointer<SSHStream> stream = Get())
            if (error)
                stream->ShowLocalMessage("%1", error->GetText());
    }
    void ShowMessage(IReportMessageParams* message, int flag) override
    {
        VUnknownPointer<SSHStream> stream = Get();
        // Unlike SetError, these messages show only from trace level 1 up.
        if (stream && message && stream->GetTraceLevel() >= 1)
            stream->ShowLocalMessage(flag ? "[LOCAL] : %1" : "%1", message->GetText());
    }
    void OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams* reason) override
    {
        if (VUnknownPointer<SSHStream> stream = Get())
            stream->OnChannelClosed(reason);
    }

private:
    std::string Command()
    {
        VString command = m_config->GetEffectiveShellCommand();
        return command.GetString() ? command.GetString() : "";
    }
    VUnknownPointer<SSH2Config> m_config;
};

// `owner` must not be null: its size and terminal type replace the defaults here. Whether prompts
// appear in the window is read once, so a later change of the settings does not switch a running
// login between the two ways of asking.
SSHStream::SSHStream(ITermSession* owner)
    : TermStream(owner), m_promptsInWindow(false), m_closing(0), m_closeConnection(false), m_established(false),
      m_released(false), m_releasedEnding(false), m_connectedPosted(false), m_writesAllowed(false),
      m_channelReady(false), m_windowReopened(false), m_flushing(false), m_closePosted(0), m_ssh1(false), m_rows(24), m_columns(80),
      m_exitStatus(-1)
{
    m_rows = owner->GetRows();
    m_columns = owner->GetColumns();
    VString type = owner->GetTerminalType();
    m_terminalType = type.GetString() ? type.GetString() : "vt100";
    VUnknownPointer<SSH2Config> config(SshConfig());
    m_promptsInWindow = config && config->IsAuthPromptsInWindow();
}

// Joins a connection that exists already. The protocol version and the user count are set before
// Attach, because Attach can report OnConnected at once, and the events posted from there read
// m_ssh1. ReleaseConnection gives the user count back.
SSHStream::SSHStream(ITermSession* owner, Connection* connection) : SSHStream(owner)
{
    VUnknownPointer<SSH2Config> config(SshConfig());
    m_ssh1 = config && config->IsSsh1();
    connection->AddUser();
    Attach(connection);
}

// The helpers' references have to be gone before the count can reach zero, so no helper can still
// reach this object here. ReleaseConnection does nothing more when an earlier ending has already
// made the release.
SSHStream::~SSHStream()
{
    EndTransfers();
    ReleaseConnection();
    m_channel.Reset();
    m_control.Reset();
    m_sink.Reset();
    m_connection.Reset();
}

// Returns a reference the caller owns, or null when the settings are not SSH settings. Take it
// straight into a VUnknownPointer, as the callers here do; otherwise it leaks.
SSH2Config* SSHStream::SshConfig()
{
    VUnknownPointer<IConnectConfig> config = GetConfig();
    return AddRefPointer(QueryHeldInterface<SSH2Config>(config.Get(), IID_SSH2Config)).Detach();
}

void SSHStream::Attach(Connection* connection)
{
    VUnknownPointer<TransportSink> sink(new TransportSink(this));
    {
        // Both pointers are stored before the sink is registered, since an immediate OnConnected
        // already uses m_connection. The lock ends with this block because that callback takes it
        // as well.
        ScopedLock guard(&m_lock);
        m_connection = AddRefPointer(connection);
        m_sink = sink;
    }
    // Told OnConnected at once when the connection is already up.
    connection->AddTransportSink(sink.Get());
}

// False means the attempt could not be set up and nothing was posted. A socket that cannot be made
// is reported through a posted close instead, and the result is then still true.
bool SSHStream::Connect()
{
    VUnknownPointer<SSH2Config> config(SshConfig());
    if (!config)
        return false;
    m_ssh1 = config->IsSsh1();
    VString host = config->GetHostName();
    VUnknownPointer<Connection> connection(new Connection(config.Get(), host.GetString(), nullptr));
    Attach(connection.Get());
    VUnknownPointer<SSH2::ITransport> transport = AddRefPointer(connection->GetTransport());
    StreamAuthenticatorUI* made = nullptr;
    if (!transport || !AttachStreamAuthenticatorUI(transport.Get(), config.Get(), this,
                                                   config->IsAuthPromptsInWindow(), GetTraceLevel(), &made))
        return false;
    // The prompts are the chain's log: a firewall session on the way asks
    // its login in this terminal too.
    VUnknownPointer<StreamAuthenticatorUI> prompts(made);
    // The inner cast matters: the owner is compared as a bare address, and with several base
    // classes the IAuthenticationConfig part can lie at another address than the SSH2Config
    // itself.
    m_questionOwner = static_cast<const void*>(static_cast<IAuthenticationConfig*>(config.Get()));
    VUnknownPointer<ISocket> socket(config->CreateSocket(config.Get(), prompts.Get()));
    if (!socket) {
        PostClosedOnce(4, VReportMessageParams(), kCloseNonspecific);
        return true;
    }
    {
        ScopedLock guard(&m_lock);
        m_socket = socket;
    }
    // Armed first: the key exchange that ends it may finish before Connect returns.
    StartConnectWatch(host.GetString(), config->GetPort(), "to the connection (SSH identification and key exchange)");
    connection->Connect(socket.Get());
    return true;
}

// The timeout is posted before Close, because the first close posted wins. In the other order
// Close would post its own empty reason and the user would not learn of the timeout.
void SSHStream::OnConnectTimedOut(const VReportMessageParams& reason)
{
    PostClosedOnce(5, reason, kCloseNonspecific);
    Close(true);
}

void SSHStream::ShowTransportMessage(IReportMessageParams* report, int flags)
{
    if (!report)
        return;
    // Prefixed by who spoke: the peer, this side to the peer, or local;
    // a firewall session's messages say so.
    static const char* const kPrefix[2][3] = {
        {"[FROM REMOTE] : %1", "[TO REMOTE] : %1", "[LOCAL] : %1"},
        {"[FROM REMOTE] : FIREWALL : %1", "[TO REMOTE] : FIREWALL : %1", "[LOCAL] : FIREWALL : %1"}};
    // The low four bits choose the speaker, 0x10 shows the message even without tracing and 0x20
    // marks a firewall session. For example 0x32 gives who 2, forced and firewall: "[LOCAL] :
    // FIREWALL : %1". A speaker above 2 is dropped, which keeps the table index in range.
    int who = flags & 0xF;
    bool firewall = (flags & 0x20) != 0;
    if ((GetTraceLevel() > 0 || (flags & 0x10)) && who <= 2)
        ShowLocalMessage(kPrefix[firewall ? 1 : 0][who], report->GetText());
}

// The reference is taken under the lock and passes to the caller, so the connection stays valid
// while in use even if another thread lets the stream's own go.
Connection* SSHStream::GetConnection()
{
    ScopedLock guard(&m_lock);
    return AddRefPointer(m_connection.Get()).Detach();
}

SSH2::IPublicKeyAssistantHandler* SSHStream::GetPublicKeyAssistant()
{
    VUnknownPointer<Connection> connection(GetConnection());
    void* handler = nullptr;
    if (!connection || connection->QueryInterface(SSH2::IID_IPublicKeyAssistantHandler, &handler) != S_OK)
        return nullptr;
    // QueryInterface has counted this reference, and the caller has to release it.
    return static_cast<SSH2::IPublicKeyAssistantHandler*>(handler);
}

// The login is complete. Writes are allowed and the prompt mode ends, then one of three ways
// follows: an SFTP tab, a shell channel, or a bare connection. With a shell the connected events
// wait for the channel's confirmation; the other two post them right here.
void SSHStream::OnConnected()
{
    VUnknownPointer<SSH2Config> config(SshConfig());
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock guard(&m_lock);
        m_writesAllowed = true;
        socket = std::move(m_socket);
    }
    // Only the socket is kept for this: the transport owns the connection.
    if (socket && GetGlobalConfig()->GetFlag("Socket KeepAlive")) {
        int on = 1;
        socket->SetOption(SO_KEEPALIVE, &on, socklen_t(sizeof on), SOL_SOCKET);
    }
    socket.Reset();
    {
        ScopedLock guard(&m_lock);
        m_established = true;
    }
    // Ends the wait armed in Connect, or the one for the login.
    EndConnectWatch();
    if (Owner() && Owner()->IsSftpTab()) {
        VUnknownPointer<SSHStream> self(this);
        self->AddRef();
        // Posted, not called, so that the SFTP side starts on the dispatcher and not inside the
        // transport's callback. `self` keeps the stream alive until then.
        DeferredCall::Post(GetDeferredProcedureDispatcher(), [self] { self->StartSftpTab(); });
        PostConnectedEvents();
    } else if (config && config->GetRequestShell()) {
        OpenChannel();
    } else {
        PostConnectedEvents();
    }
}

void SSHStream::StartSftpTab()
{
    VUnknownPointer<SSH2Config> config(SshConfig());
    VUnknownPointer<Connection> connection(GetConnection());
    // The connection may have ended, or a close begun, since this call was posted.
    if (!connection || m_closing)
        return;
    VUnknownPointer<SSHStream> self(this);
    self->AddRef();
    VUnknownPointer<SftpTabSide> side(new SftpTabSide(
        [this](const std::string& bytes) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(bytes.data(), uint32_t(bytes.size())));
            // What the SFTP side prints takes the same way to the terminal as data from a host.
            QueueReceivedData(buffer->GetData(), uint32_t(bytes.size()), buffer.Get());
        },
        [self] { self->Close(false); }));
    {
        ScopedLock guard(&m_lock);
        m_sftpTab = side;
    }
    VString remote = config ? config->GetSftpTabRemoteDirectory() : VString();
    {
        ScopedLock guard(&m_lock);
        // A folder set on the stream itself goes before the one in the settings.
        if (!m_sftpTabFolder.IsEmpty())
            remote = m_sftpTabFolder;
    }
    VString local = config ? config->GetSftpTabLocalDirectory() : VString();
    VUnknownPointer<ISSH2CommonSessionConfig> settings;
    if (config) {
        ISSH2CommonSessionConfig* found = nullptr;
        if (config->GetSshConfig(&found))
            settings = VUnknownPointer<ISSH2CommonSessionConfig>(found);
    }
    side->Start(connection->GetTransport(), settings, remote, local, Owner() ? Owner()->GetSessionTextCodec() : nullptr);
}

void SSHStream::OpenChannel()
{
    VUnknownPointer<SSH2Config> config(SshConfig());
    VUnknownPointer<Connection> connection(GetConnection());
    if (!config || !connection)
        return;
    VUnknownPointer<SSH2::ITransport> transport = AddRefPointer(connection->GetTransport());
    SSH2::IPacketPump* pump = QueryHeldInterface<SSH2::IPacketPump>(transport.Get(), SSH2::IID_IPacketPump);
    VUnknownPointer<Channel> channel(new Channel(this));
    VUnknownPointer<Control> control(new Control(this, config.Get()));
    int rows, columns;
    {
        ScopedLock guard(&m_lock);
        // Stored before Open, so that callbacks arriving while it runs find the channel. The size
        // is copied in the same locked step and cannot mix an old row count with a new column
        // count.
        m_channel = channel;
        m_control = control;
        rows = m_rows;
        columns = m_columns;
    }
    // A size set before the channel runs goes out once it does.
    channel->SetWindowSize(uint32_t(rows), uint32_t(columns), 0, 0);
    if (!channel->Open(pump, control.Get(), nullptr)) {
        VReportMessageParams error(kErrChannelOpenFailed);
        // The message takes two arguments, the reason and the server's description. Neither exists
        // here, so both are filled with empty text.
        error.AddTextArgument("");
        error.AddTextArgument("");
        // False means this was the last user: the connection is ending and its disconnect posts
        // the close. Only when others keep it alive must the close be posted here.
        if (!ReleaseConnection())
            return;
        PostClosedOnce(4, error, kCloseNonspecific);
    }
}

void SSHStream::OnDisconnected(IReportMessageParams* report)
{
    uint32_t code = report ? report->GetCode() : 0;
    bool ownClose;
    PromptInput::Delivery gone;
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock guard(&m_lock);
        // The login is over: what waited for an answer is dropped unasked.
        gone = m_promptInput.Reset();
        m_pendingBanner.clear();
        m_established = false;
        socket = std::move(m_socket);
        m_connectedPosted = false;
        m_writesAllowed = false;
        m_channelReady = false;
        // When Close is ending the whole connection it posts the close itself, so this disconnect
        // is not reported as a loss.
        ownClose = m_closing > 0 && m_closeConnection;
    }
    VReportMessageParams params;
    if (report)
        params.CopyFrom(report);
    // After a failed or canceled login a reconnect would only meet the same question again, so
    // these two codes rule it out. Other reasons leave it open.
    int closeType = code == kErrAllMethodsFailed || code == kErrUserCanceled ? kCloseNoAutoReconnect : kCloseNonspecific;
    if (!ownClose)
        PostClosedOnce(1, params, closeType);
    PostEndTransfers();
    ReleaseConnection();
    // The end: nothing of the connection keeps the stream now.
    VUnknownPointer<TransportSink> sink = CopyUnderLock(&m_lock, m_sink);
    // The sink holds the stream and the stream holds the sink; this cut breaks the circle. The
    // caller's counted copy keeps the stream alive until this function returns.
    if (sink)
        sink->Detach();
    DropChannel();
}

// Moves both helpers out under the lock and detaches them after it, since Detach may drop a
// reference to this stream. A second call finds both pointers null and does nothing.
void SSHStream::DropChannel()
{
    VUnknownPointer<Channel> channel;
    VUnknownPointer<Control> control;
    {
        ScopedLock guard(&m_lock);
        m_channelReady = false;
        channel = std::move(m_channel);
        control = std::move(m_control);
    }
    if (channel)
        channel->Detach();
    if (control)
        control->Detach();
}

void SSHStream::OnStateChange(int state)
{
    // The login that follows has the wait too, but not while one of its
    // questions waits for the user.
    if (state == SSH2::ITransportSink::kStateReady || state == SSH2::ITransportSink::kStateUserAuth)
        WatchLogin();
    if (m_closing)
        return;
    if (state == SSH2::ITransportSink::kStateKeyExchange)
        PostEncryptionState(IsEncrypted());
    else if (state == SSH2::ITransportSink::kStateReady) {
        // Test and set happen under one lock, so this and PostConnectedEvents together post the
        // connected event once per connection. The event goes out after the unlock.
        ScopedLock guard(&m_lock);
        if (m_connectedPosted)
            return;
        m_connectedPosted = true;
        guard.Unlock();
        PostEvent(kEventConnected, "", VReportMessageParams());
    }
}

// Keeps the order of the two events: connected first, if OnStateChange has not posted it yet, then
// session ready. The latter's text names the protocol and the sending cipher, such as "ssh2:
// aes256-ctr", or just "ssh2: " when no cipher name is known.
void SSHStream::PostConnectedEvents()
{
    if (m_closing)
        return;
    {
        ScopedLock guard(&m_lock);
        bool posted = m_connectedPosted;
        m_connectedPosted = true;
        guard.Unlock();
        if (!posted)
            PostEvent(kEventConnected, "", VReportMessageParams());
    }
    VString sending, receiving;
    VUnknownPointer<Connection> connection(GetConnection());
    SSH2::ITransport* transport = connection ? connection->GetTransport() : nullptr;
    if (transport)
        transport->GetNegotiatedCiphers(&sending, &receiving);
    std::string text = std::string(m_ssh1 ? "ssh1: " : "ssh2: ") + (sending.GetString() ? sending.GetString() : "");
    PostEvent(kEventSessionReady, text.c_str(), VReportMessageParams());
}

void SSHStream::OnOpenConfirmation() { PostConnectedEvents(); }

bool SSHStream::SendPtyRequest(Channel* channel)
{
    int rows, columns;
    {
        ScopedLock guard(&m_lock);
        rows = m_rows;
        columns = m_columns;
    }
    // BuildPtyRequest supplies the encoder that fits its packet. The modes are collected in a
    // packet of their own because they travel as one string inside the request.
    SSH2::SessionChannel::ModeEncoder encode = nullptr;
    VUnknownPointer<SSH2::SSHPacket> packet(
        channel->BuildPtyRequest(m_terminalType.c_str(), uint32_t(rows), uint32_t(columns), 0, 0, &encode));
    if (!packet)
        return false;
    SSH2::SSHPacket modes(64, false);
    for (const auto& mode : kPtyModes)
        encode(&modes, mode.opcode, mode.value);
    // Opcode 0 ends the mode list, as the SSH protocol requires.
    modes.PutByte(0);
    packet->PutPacketAsString(modes);
    VUnknownPointer<SSH2::IChannelProcessor> processor = AddRefPointer(channel->GetChannelProcessor());
    if (!processor)
        return false;
    // Detach gives the reference away, so `packet` must not be used after this line.
    processor->SendPacket(packet.Detach());
    Trace(1, "SEND[%1!u!]: Pty Request (rows: %2!d!, cols: %3!d!)", processor->GetLocalChannelId(), rows, columns);
    return true;
}

void SSHStream::OnChannelData(const unsigned char* data, uint32_t length)
{
    // Once closing, the bytes no longer reach the terminal and nobody will consume them. They are
    // acknowledged here instead, so the server is not held up by a full window before it can
    // answer the close.
    if (m_closing) {
        VUnknownPointer<Channel> channel = CopyUnderLock(&m_lock, m_channel);
        if (channel)
            channel->ConsumeData(length);
        return;
    }
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(data, length));
    QueueReceivedData(buffer->GetData(), length, buffer.Get());
}

// The terminal has processed `count` bytes, and only now does the channel's window open by as
// much; a slow terminal thus slows the server down. An SFTP tab has no channel here, so nothing is
// acknowledged.
void SSHStream::OnReceivedBytesConsumed(int count)
{
    VUnknownPointer<Channel> channel = CopyUnderLock(&m_lock, m_channel);
    if (channel && count > 0)
        channel->ConsumeData(uint32_t(count));
}

void SSHStream::OnChannelStarted()
{
    {
        ScopedLock guard(&m_lock);
        m_channelReady = true;
    }
    // Bytes written before the channel was ready went into the queue; this sends them.
    FlushQueue();
}

// Only keeps the reason. OnChannelClosed reads it later and prefers it to the general reason it is
// given.
void SSHStream::OnOpenFailure(uint32_t code, const wchar_t* description)
{
    VReportMessageParams why(code);
    VReportMessageParams failure(kErrChannelOpenFailed);
    failure.AddTextArgument(why.GetTextNoNewline());
    failure.AddArgumentWide(description ? description : L"");
    ScopedLock guard(&m_lock);
    m_openFailure.CopyFrom(&failure);
}

void SSHStream::OnChannelClosed(IReportMessageParams* reason)
{
    VReportMessageParams params;
    {
        ScopedLock guard(&m_lock);
        if (m_openFailure.GetCode() != 0)
            params.CopyFrom(&m_openFailure);
    }
    if (reason && params.GetCode() == 0)
        params.CopyFrom(reason);
    DropChannel();
    PostEndTransfers();
    bool closeConnection;
    {
        ScopedLock guard(&m_lock);
        closeConnection = m_closeConnection;
    }
    // Close has been asked to end the whole connection, and it releases the connection and posts
    // the close itself.
    if (closeConnection)
        return;
    // A channel the server refused says why itself: the disconnect that
    // follows the release would post the close without the reason.
    if (params.GetCode() == kErrChannelOpenFailed)
        PostClosedOnce(4, params, kCloseNonspecific);
    // The last user ends the connection, whose disconnect then posts the close.
    if (ReleaseConnection())
        PostClosedOnce(8, params, kCloseNonspecific);
}

// Returns how many bytes were accepted, sent or queued; the caller keeps the rest. Of 100 bytes
// with 60 sent and room for 30 in the queue, the result is 90. It is 0 for empty input, before
// writes are allowed, and while closing.
int SSHStream::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0)
        return 0;
    ScopedLock guard(&m_lock);
    // Until the login ends every keystroke answers a question, asked or not.
    if (m_promptsInWindow && !m_established && !m_closing) {
        guard.Unlock();
        TypePromptInput(data, length);
        return length;
    }
    if (!m_writesAllowed || m_closing)
        return 0;
    if (m_sftpTab) {
        // Keystrokes of an SFTP tab go to its prompt, not to the host.
        VUnknownPointer<SftpTabSide> side = m_sftpTab;
        guard.Unlock();
        return side->Write(reinterpret_cast<const char*>(data), length);
    }
    m_windowReopened = false;
    int sent = 0;
    // Sending directly is allowed only with nothing queued and no flush under way; otherwise these
    // bytes would overtake earlier ones.
    if (m_writeQueueCount == 0 && m_channelReady && m_channel && !m_flushing) {
        VUnknownPointer<Channel> channel = m_channel;
        guard.Unlock();
        VUnknownPointer<SSH2::IChannelProcessor> processor = AddRefPointer(channel->GetChannelProcessor());
        if (processor)
            sent = int(processor->SendData(data, uint32_t(length)));
        guard.Lock();
    }
    int queued = std::min(kWriteQueueSize - m_writeQueueCount, length - sent);
    memcpy(m_writeQueue + m_writeQueueCount, data + sent, size_t(queued));
    m_writeQueueCount += queued;
    // The window may have opened during the unlocked send, when FlushQueue found nothing to do
    // because the rest was not queued yet. That news would be lost, so the flush is made up for
    // here.
    bool reopened = m_windowReopened && m_writeQueueCount > 0;
    guard.Unlock();
    if (reopened)
        FlushQueue();
    return sent + queued;
}

void SSHStream::PrintText(const char* text)
{
    // Every line end as CR LF, so the emulator starts each line at the left.
    std::string shown;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Skips the CR of a CR LF pair and leaves the line end to its LF. So "a\r\nb\rc" becomes
        // "a\r\nb\r\nc", with no line doubled.
        if (*p == '\r' && p[1] == '\n')
            continue;
        if (*p == '\r' || *p == '\n')
            shown += "\r\n";
        else
            shown += *p;
    }
    if (shown.empty())
        return;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(shown.data(), uint32_t(shown.size())));
    QueueReceivedData(buffer->GetData(), uint32_t(shown.size()), buffer.Get());
}

// Puts a question on screen and registers its answer. The text is printed first, because a line
// typed ahead may answer at once and the answer may print something itself. `previous` takes over
// an unanswered question's callback so that it is destroyed after the lock is released, without
// being called.
void SSHStream::StartPrompt(const char* text, bool echo, PromptAnswer answer)
{
    {
        ScopedLock guard(&m_lock);
        m_promptInput.SetEcho(echo);
    }
    PrintText(text);
    PromptInput::Delivery delivery;
    PromptAnswer previous;
    {
        ScopedLock guard(&m_lock);
        previous = m_promptInput.TakeWaiting();
        delivery = m_promptInput.BeginPrompt(std::move(answer));
    }
    Deliver(delivery);
}

// A question in this terminal counts as open now, with 0 as its end time. Otherwise the result
// comes from the login questions kept under the owner that Connect recorded.
bool SSHStream::IsOwnQuestionOpen(int64_t* endedMs)
{
    {
        ScopedLock guard(&m_lock);
        if (m_promptInput.IsPrompting()) {
            *endedMs = 0;
            return true;
        }
    }
    return IsLoginQuestionOpen(m_questionOwner.load(), endedMs);
}

void SSHStream::EndPrompt()
{
    // Declared before the guard, so it is destroyed after the unlock. Swapping the two lines would
    // destroy the callback, and all it holds, under m_lock.
    PromptAnswer gone;
    ScopedLock guard(&m_lock);
    gone = m_promptInput.TakeWaiting();
}

// A banner that arrives while a question is on screen is held back so that it does not break into
// the line being typed; Deliver prints it with the answer. A missing final line end is added.
void SSHStream::ShowBanner(const char* text)
{
    std::string banner = text ? text : "";
    if (banner.empty())
        return;
    if (banner.back() != '\n')
        banner += "\n";
    {
        ScopedLock guard(&m_lock);
        if (m_promptInput.IsPrompting()) {
            m_pendingBanner += banner;
            return;
        }
    }
    PrintText(banner.c_str());
}

bool SSHStream::IsPromptingWithEchoOff()
{
    ScopedLock guard(&m_lock);
    if (m_sftpTab) {
        VUnknownPointer<SftpTabSide> side = m_sftpTab;
        guard.Unlock();
        return side->IsPromptingWithEchoOff();
    }
    // During a login in the window this is true unless a question that asks for echo is on screen.
    // Typing ahead with no question shown thus counts as echo off too.
    return m_promptsInWindow && !m_established && !m_promptInput.WouldEcho();
}

bool SSHStream::HandleKey(int virtualKey, bool modified, int repeat)
{
    ScopedLock guard(&m_lock);
    if (!m_sftpTab)
        return false;
    VUnknownPointer<SftpTabSide> side = m_sftpTab;
    guard.Unlock();
    return side->HandleKey(virtualKey, modified, repeat);
}

// Edits the input under the lock but prints and answers after it, since an answer may ask the next
// question and take the lock again. Ctrl+C cancels the waiting question, and then no queued line
// is delivered. At most one of the two deliveries holds an answer.
void SSHStream::TypePromptInput(const uint8_t* data, int length)
{
    std::string shown;
    PromptInput::Delivery canceled, next;
    {
        ScopedLock guard(&m_lock);
        canceled = m_promptInput.ProcessInput(data, length, shown);
        if (!canceled)
            next = m_promptInput.DeliverQueuedLine();
    }
    // A secret is never shown; the line end still is.
    if (!shown.empty())
        PrintText(shown.c_str());
    Deliver(canceled);
    Deliver(next);
}

// Prints a held banner before running the answer, so that it stands above whatever the answer
// shows next. An empty delivery returns early and leaves the banner held.
void SSHStream::Deliver(PromptInput::Delivery& delivery)
{
    if (!delivery)
        return;
    std::string banner;
    {
        ScopedLock guard(&m_lock);
        banner.swap(m_pendingBanner);
    }
    if (!banner.empty())
        PrintText(banner.c_str());
    delivery.Run();
}

// Sends queued bytes in order, called when the window opens, when the channel starts, or by Write.
// The lock is let go around each send.
void SSHStream::FlushQueue()
{
    ScopedLock guard(&m_lock);
    m_windowReopened = true;
    // One flusher at a time; a second caller's window news is seen by the loop.
    if (m_flushing || m_closing || !m_channelReady || !m_channel)
        return;
    VUnknownPointer<Channel> channel = m_channel;
    m_flushing = true;
    bool empty = m_writeQueueCount == 0;
    while (m_writeQueueCount > 0 && m_windowReopened) {
        // Cleared before the send, so that a window change arriving during it sets the flag again
        // and earns another round. Without such news the loop ends and what is left waits for a
        // later call.
        m_windowReopened = false;
        // Only this loop takes from the front; writers append meanwhile.
        int count = m_writeQueueCount;
        std::vector<uint8_t> bytes(m_writeQueue, m_writeQueue + count);
        guard.Unlock();
        VUnknownPointer<SSH2::IChannelProcessor> processor = AddRefPointer(channel->GetChannelProcessor());
        int sent = processor ? int(processor->SendData(bytes.data(), uint32_t(count))) : 0;
        guard.Lock();
        // Uses the present count, not `count`, because writers may have appended during the send.
        // With 100 queued, 60 sent and 20 added meanwhile, the last 60 bytes move to the front.
        memmove(m_writeQueue, m_writeQueue + sent, size_t(m_writeQueueCount - sent));
        m_writeQueueCount -= sent;
        empty = m_writeQueueCount == 0;
        if (sent == 0)
            break;
    }
    m_flushing = false;
    guard.Unlock();
    // Reported only for an empty queue, including one that was empty on entry; a partial flush
    // stays silent.
    if (empty)
        PostWritten();
}

bool SSHStream::WouldOverflowWriteQueue(int n)
{
    ScopedLock guard(&m_lock);
    // A total of exactly 4095 still fits: with 4000 bytes queued, 95 more give false and 96 give
    // true.
    return m_writeQueueCount + n > 4095;
}

bool SSHStream::IsWriteQueueEmpty()
{
    ScopedLock guard(&m_lock);
    return m_writeQueueCount == 0;
}

bool SSHStream::IsEstablished()
{
    ScopedLock guard(&m_lock);
    return m_established;
}

namespace {

// The address calls return 0 on success. On failure `text` and `port` keep what the caller had in
// them.
bool TransportAddress(Connection* connection, bool local, VString& text, uint16_t& port)
{
    SSH2::ITransport* transport = connection ? connection->GetTransport() : nullptr;
    VUnknownPointer<IInternetAddress> address;
    if (!transport ||
        (local ? transport->GetLocalAddress(address.Receive()) : transport->GetPeerAddress(address.Receive())) != 0 ||
        !address)
        return false;
    text = address->ToText(false);
    port = address->GetPort();
    return true;
}

}  // namespace

bool SSHStream::GetLocalAddress(VString& text, uint16_t& port)
{
    VUnknownPointer<Connection> connection(GetConnection());
    return TransportAddress(connection.Get(), true, text, port);
}

bool SSHStream::GetRemoteAddress(VString& text, uint16_t& port)
{
    VUnknownPointer<Connection> connection(GetConnection());
    return TransportAddress(connection.Get(), false, text, port);
}

bool SSHStream::IsEncrypted()
{
    VUnknownPointer<Connection> connection(GetConnection());
    SSH2::ITransport* transport = connection ? connection->GetTransport() : nullptr;
    VString sending, receiving;
    if (!transport || !transport->GetNegotiatedCiphers(&sending, &receiving))
        return false;
    // Judged by the sending direction alone. An empty name and "none", SSH's name for no cipher,
    // both count as not encrypted.
    return sending.GetString() && *sending.GetString() && strcmp(sending.GetString(), "none") != 0;
}

void SSHStream::SetWindowSize(int rows, int columns)
{
    VUnknownPointer<Channel> channel;
    {
        ScopedLock guard(&m_lock);
        // Kept even without a channel: OpenChannel and the pty request read the size from here
        // later.
        m_rows = rows;
        m_columns = columns;
        channel = m_channel;
    }
    if (channel)
        channel->SetWindowSize(uint32_t(rows), uint32_t(columns), 0, 0);
}

void SSHStream::SendBreak()
{
    VUnknownPointer<Channel> channel = CopyUnderLock(&m_lock, m_channel);
    if (channel)
        channel->SendBreak();
}

void SSHStream::SendKeepAlive()
{
    VUnknownPointer<Connection> connection(GetConnection());
    SSH2::ITransport* transport = connection ? connection->GetTransport() : nullptr;
    // SSH has the receiver discard an ignore message, so this makes traffic without touching the
    // session's data.
    if (transport)
        transport->SendIgnore(1);
}

// An SSH2 session with a live transport gets a second stream on the same connection, with no new
// login. SSH1 always dials anew, as does a session whose connection is gone.
TermStream* SSHStream::Recreate(ITermSession* owner)
{
    VUnknownPointer<Connection> connection(m_ssh1 ? nullptr : GetConnection());
    if (connection && connection->GetTransport())
        return new SSHStream(owner, connection.Get());
    return RecreateConnecting<SSHStream>(owner);
}

// The first request closes only the channel, unless forced or set otherwise; OnChannelClosed then
// finishes the work. Without a channel to wait for, the connection is released right away.
void SSHStream::Close(bool force)
{
    EndConnectWatch();
    VUnknownPointer<SSH2Config> config(SshConfig());
    VUnknownPointer<Channel> channel;
    VUnknownPointer<SftpTabSide> sftpTab;
    bool closeConnection;
    {
        ScopedLock guard(&m_lock);
        // A second request ends the whole connection.
        m_closeConnection = force || m_closing > 0 || (config && config->GetForceCloseOnExit());
        // Raised after the test above, which therefore sees 0 on the first call and more on the
        // second.
        ++m_closing;
        closeConnection = m_closeConnection;
        channel = m_channel;
        sftpTab = std::move(m_sftpTab);
    }
    if (sftpTab)
        sftpTab->Close();
    EndTransfers();
    bool hadChannel = channel && channel->CloseChannel();
    if (!closeConnection && hadChannel) {
        // The close waits for the server's answer to the channel's: a silent
        // server has the wait to give it, then the connection is ended.
        if (config)
            StartConnectWatch(config->GetHostName().GetString(), config->GetPort(), "to the close of the session");
        return;
    }
    bool detached = ReleaseConnection();
    // Posts only if other users keep the connection alive or this call ends it outright. Otherwise
    // this was the last user, and the disconnect that follows posts the close.
    if (detached || closeConnection)
        PostClosedOnce(2, VReportMessageParams(), kCloseNonspecific);
}

// Gives up this stream's use of the connection, once. True means it lives on with other users, or
// there was none; false means this was the last user and it is ending. Later calls return the
// remembered outcome, so several endings may call it without upsetting the user count.
bool SSHStream::ReleaseConnection()
{
    ScopedLock guard(&m_lock);
    if (m_released)
        return !m_releasedEnding;
    m_released = true;
    VUnknownPointer<Connection> connection = m_connection;
    VUnknownPointer<TransportSink> sink = m_sink;
    bool closeConnection = m_closeConnection;
    // ReleaseUser runs unlocked, since ending the connection can bring OnDisconnected back into
    // this stream.
    guard.Unlock();
    if (!connection)
        return true;
    bool others = connection->ReleaseUser(sink.Get(), closeConnection ? 1 : 0);
    guard.Lock();
    m_releasedEnding = !others;
    guard.Unlock();
    // A connection with other users forgot this sink: nothing will call it.
    if (others && sink)
        sink->Detach();
    return others;
}

// The first caller wins and later reasons are dropped, so a route with a precise reason has to
// post before it starts anything that posts a general one. `path` tells the routes apart and must
// not be 0, which stands for nothing posted yet.
void SSHStream::PostClosedOnce(int path, const VReportMessageParams& params, int closeType)
{
    EndConnectWatch();
    {
        ScopedLock guard(&m_lock);
        if (m_closePosted)
            return;
        m_closePosted = path;
    }
    PostClosed(params, closeType);
}

}  // namespace Halyard
