/*
 * Carries one watcher's SSH connection from login to a live copy of the terminal's output.
 * MonitorConnection holds the transport and registers just the "ssh-userauth" service; a correct
 * password replaces that with a connection service whose "session" channels are MonitorSession
 * objects. Such a session joins the server's stream on the "shell" request and leaves it when the
 * channel ends. The MonitorServer, reached through the transport's configuration, checks logins,
 * spaces guesses and supplies the stream. Pointers that another thread may clear are copied or
 * moved out under a lock and used after it is released.
 */
#include "halyard/monitor/monitor_connection.h"

#include <deque>

#include <QCoreApplication>
#include <QTimer>

#include "foundation/addresses/internet_address.h"

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/deferred_call.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "halyard/monitor/monitor_server.h"
#include "halyard/streams/term_stream.h"
#include "net/socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/server_transport.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_errors.h"

namespace Halyard {

namespace {

// The server behind the configuration every monitor transport is given.
MonitorServer* ServerOf(SSH2::IPacketPump* pump)
{
    // The cast checks nothing at run time. It holds because MonitorConnection passes its
    // MonitorServer to Connect() as the configuration.
    return static_cast<MonitorServer*>(pump->GetConfig());
}

// A "session" channel: host output goes out from "shell" on, input comes
// back to the session when the server allows it.
class MonitorSession : public VUnknown<IMonitorStream>, public SSH2::IChannelSink {
public:
    static const uint32_t kInputWindow = 4096;

    MonitorSession(SSH2::IChannel* channel, MonitorServer* server)
        : m_channel(AddRefPointer(channel)), m_server(AddRefPointer(server))
    {
    }

    int32_t AddRef() override { return VUnknown<IMonitorStream>::AddRef(); }
    int32_t Release() override { return VUnknown<IMonitorStream>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return VUnknown<IMonitorStream>::QueryInterface(iid, out);
    }

    // IMonitorStream
    void OnStreamData(const uint8_t* data, uint32_t length, IBuffer*) override
    {
        // The copy holds its own reference, so End() may clear m_channel on another thread while
        // this send is under way.
        VUnknownPointer<SSH2::IChannel> channel = CopyUnderLock(&m_lock, m_channel);
        // The client's window bounds what it takes; what does not fit is
        // dropped rather than held, as a watcher must not slow the session.
        if (channel)
            channel->SendData(data, length);
    }

    // SSH2::IChannelSink
    void OnWindowAdjust() override {}
    void OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket*) override
    {
        VUnknownPointer<MonitorServer> server;
        VUnknownPointer<SSH2::IChannel> channel;
        {
            // Both are taken under one lock because End() clears them together; input is then
            // handled with both or with neither.
            ScopedLock guard(&m_lock);
            server = m_server;
            channel = m_channel;
        }
        if (server)
            server->WriteRemoteInput(data, length);
        // Consumed: the client may send as much again.
        if (channel)
            channel->AdjustWindow(length);
    }
    void OnExtendedData(uint32_t, const unsigned char*, uint32_t, SSH2::SSHPacket*) override {}
    void OnEof() override {}
    void OnChannelOpen(SSH2::SSHPacket*) override
    {
        VUnknownPointer<SSH2::IChannel> channel = CopyUnderLock(&m_lock, m_channel);
        if (channel)
            channel->SendOpenConfirmation(0, 4069);
    }
    void OnOpenConfirmation() override {}
    void OnOpenFailure(uint32_t, const wchar_t*, const char*) override { End(); }
    void OnClose(IReportMessageParams*) override { End(); }
    void OnRequest(const char* name, bool wantReply, SSH2::SSHPacket*) override
    {
        VUnknownPointer<SSH2::IChannel> channel;
        VUnknownPointer<MonitorServer> server;
        {
            ScopedLock guard(&m_lock);
            channel = m_channel;
            server = m_server;
        }
        if (!channel)
            return;
        std::string request(name ? name : "");
        if (request == "pty-req") {
            // Accepted without reading the terminal size or type it carries; the watcher gets the
            // session's output as it is.
            channel->SendSuccess(wantReply);
        } else if (request == "shell" && server) {
            // The reply goes out before the stream is attached, so that no terminal output can
            // come ahead of it.
            channel->SendSuccess(wantReply);
            TermStream* stream = server->AttachMonitorStream(this);
            {
                // Besides holding the stream, m_stream records that the attachment was made; End()
                // detaches only when it is set.
                ScopedLock guard(&m_lock);
                m_stream = AddRefPointer(stream);
            }
            // Input is granted once the shell runs. OnData() gives back what it consumed, so after
            // 100 bytes arrive the client is granted 100 more and the allowance returns to 4096.
            channel->AdjustWindow(kInputWindow);
        } else {
            // Other requests, such as "exec" or "subsystem", are refused: a monitor channel offers
            // nothing but the shared terminal.
            channel->SendFailure(wantReply);
        }
    }
    void OnRequestFailure() override {}
    void OnRequestSuccess() override {}
    const char* GetDisplayName() override { return "MonitorSession"; }
    const char* GetTargetName() override { return "MonitorClient"; }
    void GetChannelType(IString* type) override { type->AssignNarrow("monitor", 0); }

private:
    // Reached from a close as well as a failed open. Moving the members out under the lock makes a
    // second call find nulls and do nothing, and lets the calls below run without the lock held.
    void End()
    {
        VUnknownPointer<SSH2::IChannel> channel;
        VUnknownPointer<MonitorServer> server;
        VUnknownPointer<TermStream> stream;
        {
            ScopedLock guard(&m_lock);
            channel = std::move(m_channel);
            server = std::move(m_server);
            stream = std::move(m_stream);
        }
        if (channel)
            channel->Close(true);
        // A channel that closed before its "shell" request was never attached and has nothing to
        // detach.
        if (server && stream)
            server->DetachMonitorStream(this);
    }

    VCriticalSection m_lock;
    VUnknownPointer<SSH2::IChannel> m_channel;
    VUnknownPointer<MonitorServer> m_server;
    VUnknownPointer<TermStream> m_stream;
};

SSH2::IChannelSink* CreateMonitorSession(SSH2::ITransportSink*, SSH2::IPacketPump* pump, SSH2::IChannel* channel)
{
    MonitorSession* session = new MonitorSession(channel, ServerOf(pump));
    channel->SetSink(session);
    return session;
}

// The password login of the monitor account, the only service offered
// before it succeeds. Requests are answered in their order; a password waits
// for its address's turn (MonitorServer::TakeLoginTurn), on the toolkit's
// thread, so that guesses from one address are spaced however many
// connections it opens.
class MonitorAuthService : public VUnknown<SSH2::Service> {
public:
    explicit MonitorAuthService(SSH2::IPacketPump* pump) : m_pump(AddRefPointer(pump)), m_failures(0), m_ended(false), m_answering(false)
    {
        // m_host is the key for login turns, while m_peer just goes along with the login report.
        // Both stay empty when the transport cannot tell the peer's address.
        if (auto* transport = QueryHeldInterface<SSH2::ITransport>(m_pump, SSH2::IID_ITransport)) {
            VUnknownPointer<IInternetAddress> peer;
            if (transport->GetPeerAddress(peer.Receive()) == 0 && peer) {
                m_host = peer->ToText(false);
                m_peer = peer->ToText(true);
            }
        }
    }

    void Start() override {}
    bool Stop() override { return true; }
    void OnTransportClosed(IReportMessageParams*) override
    {
        ScopedLock guard(&m_lock);
        // A timer from WaitForTurn() may still be pending; AnswerNext() sees this flag when it
        // fires and stops without answering.
        m_ended = true;
        for (Request& request : m_requests)
            request.password.Empty();
        m_requests.clear();
    }
    bool HandleMessage(SSH2::SSHPacket* packet) override
    {
        unsigned char type = 0;
        packet->GetMessageType(type);
        // 50 is SSH's user authentication request, the one message a client may send to this
        // service; another type is a protocol error.
        if (type != 50) {
            m_pump->ProtocolError(nullptr);
            return true;
        }
        Request request;
        bool change = true;
        if (!packet->GetString(request.user) || !packet->GetString(request.service) ||
            !packet->GetString(request.method)) {
            m_pump->ProtocolError(nullptr);
            return true;
        }
        request.isPassword = request.method == "password";
        // Only the password method has these two fields. For other methods nothing more is read,
        // and SkipToEnd() passes over whatever they carry.
        if (request.isPassword && !(packet->GetBoolean(change) && packet->GetString(request.password))) {
            m_pump->ProtocolError(nullptr);
            return true;
        }
        // In SSH a true flag marks a request to change the password. The new password after it is
        // skipped unread, and Answer() refuses the request.
        request.change = change;
        packet->SkipToEnd();
        bool start = false;
        {
            ScopedLock guard(&m_lock);
            if (m_ended)
                return true;
            // Queueing and claiming m_answering share one locked step, so a single caller runs
            // AnswerNext(). If a second request arrives while the first waits for its turn, it is
            // only queued and the first one's loop answers it later.
            m_requests.push_back(std::move(request));
            start = !m_answering;
            m_answering = true;
        }
        if (start)
            AnswerNext();
        return true;
    }

private:
    struct Request {
        VString user, service, method, password;
        bool isPassword = false;
        bool change = true;
        // Set once the address's turn has been asked for, so a request that waited is not made to
        // wait again.
        bool turnTaken = false;
    };

    // Answers the requests in order, or waits for the head's turn and comes
    // back; one caller at a time (m_answering).
    void AnswerNext()
    {
        MonitorServer* server = ServerOf(m_pump);
        for (;;) {
            Request request;
            {
                ScopedLock guard(&m_lock);
                // The empty test and the clearing of m_answering belong under the same lock. Were
                // the flag cleared later, a request queued in between would find it still set and
                // nobody would answer it.
                if (m_ended || m_requests.empty()) {
                    m_answering = false;
                    return;
                }
                Request& head = m_requests.front();
                if (head.isPassword && server && !head.turnTaken) {
                    // Marked before the wait, with the request left at the head so that later ones
                    // cannot overtake it. With a wait of 2000 ms, this pass starts the timer and
                    // returns; the next pass, two seconds on, skips this block and answers the
                    // request. m_answering stays true meanwhile.
                    head.turnTaken = true;
                    uint32_t waitMs = server->TakeLoginTurn(m_host);
                    if (waitMs) {
                        WaitForTurn(waitMs);
                        return;
                    }
                }
                // Taken out of the queue so that the answer is worked out without the lock;
                // Answer() takes m_lock itself and calls the server and the pump.
                request = std::move(head);
                m_requests.pop_front();
            }
            if (!Answer(request))
                return;
        }
    }

    void WaitForTurn(uint32_t waitMs)
    {
        // The timer's callback holds this reference, so the service outlives a connection that
        // closes during the wait.
        VUnknownPointer<MonitorAuthService> self = AddRefPointer(this);
        // Timers run on the toolkit's thread, not the poll thread this runs on.
        // The hand-over goes through our own dispatcher, whose lock the race
        // checker sees, rather than the toolkit's event queue, whose it does not.
        // A coarse timer may fire up to 5 % early; a login wait is a minimum.
        auto start = [self, waitMs] {
            QTimer::singleShot(int(waitMs), Qt::PreciseTimer, qApp, [self] { self->AnswerNext(); });
        };
        if (IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher())
            DeferredCall::Post(dispatcher, start);
        else
            QMetaObject::invokeMethod(qApp, start, Qt::QueuedConnection);
    }

    // False when the connection ends or the service is handed on.
    bool Answer(Request& request)
    {
        MonitorServer* server = ServerOf(m_pump);
        // CheckLogin() comes last, so it is asked only about a plain password request for
        // "ssh-connection". A password change or another service name fails without it, yet still
        // counts as a failed attempt below.
        bool loginOk = request.isPassword && !request.change && request.service == "ssh-connection" && server &&
                       server->CheckLogin(request.user.GetString(), request.password.GetString());
        // Emptied as soon as it has been checked, before the report and the replies; neither needs
        // it.
        request.password.Empty();
        if (request.isPassword && server)
            server->OnLoginChecked(m_host, m_peer, request.user.GetString(), loginOk);
        if (loginOk) {
            {
                // Ends the service before the hand-over: requests queued behind the good one are
                // dropped, and HandleMessage() ignores later ones.
                ScopedLock guard(&m_lock);
                m_ended = true;
                m_requests.clear();
            }
            Succeed();
            return false;
        }
        // The client's opening "none" probe is no guess.
        if (request.method != "none" && server && ++m_failures >= server->GetMaxAuthAttempts()) {
            {
                // With a limit of 3, the first two refusals get the failure reply below and the
                // third ends the connection here instead.
                ScopedLock guard(&m_lock);
                m_ended = true;
                m_requests.clear();
            }
            VReportMessageParams message = SSH2::MakeSshError(0xE1100035);
            message.AddArgument("");
            m_pump->Disconnect(SSH2::kDisconnectNoMoreAuthMethodsAvailable, &message, nullptr, false);
            return false;
        }
        // 51 is SSH's authentication failure. It names "password" as the method that can continue,
        // which is also how a "none" probe learns what to use; false says that no partial success
        // was reached.
        SSH2::SSHPacket* failure = new SSH2::SSHPacket(64, false);
        failure->BeginMessage(51);
        failure->PutCString("password");
        failure->PutBoolean(false);
        m_pump->SendPacket(failure);
        return true;
    }

    void Succeed()
    {
        VUnknownPointer<SSH2::ConnectionService> connection(SSH2::CreateConnectionService(m_pump));
        connection->RegisterChannelType("session", CreateMonitorSession);
        // SetService() replaces this object on the pump, which may drop the last other reference
        // while this method is still running.
        VUnknownPointer<SSH2::Service> self = AddRefPointer(static_cast<SSH2::Service*>(this));
        // The connection service is in place and started before message 52 reports success, since
        // the client may open its channel as soon as it reads that.
        m_pump->SetService(connection);
        connection->Start();
        SSH2::SSHPacket* success = new SSH2::SSHPacket(16, false);
        success->BeginMessage(52);
        m_pump->SendPacket(success);
    }

    VUnknownPointer<SSH2::IPacketPump> m_pump;
    VCriticalSection m_lock;
    std::deque<Request> m_requests;
    VString m_host;
    VString m_peer;
    // Changed in Answer() alone, which m_answering keeps to one caller at a time, so it needs no
    // lock.
    int m_failures;
    bool m_ended;
    // True from the first queued request until AnswerNext() finds nothing left, waits included.
    // After a success or a final refusal it stays true, which is harmless as m_ended already stops
    // new requests.
    bool m_answering;
};

}  // namespace

SSH2::Service* CreateMonitorAuthService(const char*, SSH2::IPacketPump* pump)
{
    return new MonitorAuthService(pump);
}

MonitorConnection::MonitorConnection(ISocket* socket, MonitorServer* server) : m_server(AddRefPointer(server))
{
    m_transport = SSH2::CreateServerTransport(nullptr);
    // Fetched before Connect(), because the callbacks that may follow use this lock to guard
    // m_transport.
    m_transport->GetLock(m_lock.Receive());
    if (auto* debug = QueryHeldInterface<SSH2::IDebugControl>(m_transport, SSH2::IID_IDebugControl))
        debug->SetDebugLevel(server->GetTraceLevel());
    // Registered before Connect() so that the service is there when the client asks for it.
    m_transport->RegisterService("ssh-userauth", CreateMonitorAuthService);
    m_transport->Connect(socket, this, server);
}

MonitorConnection::~MonitorConnection()
{
    Disconnect();
}

void MonitorConnection::Disconnect()
{
    VUnknownPointer<SSH2::ITransport> transport;
    {
        ScopedLock guard(m_lock);
        // Whoever moves the pointer out closes the transport. A repeated call, or the destructor
        // after OnDisconnected(), finds null and returns without a second log line.
        transport = std::move(m_transport);
    }
    if (!transport)
        return;
    // Closed after the lock is released, as closing can call back into this object.
    transport->Close(true);
    transport.Reset();
    if (m_server)
        m_server->ShowLine("[MONITOR] : Disconnecting monitor client.");
}

void MonitorConnection::OnConnected()
{
    m_server->ShowLine("[MONITOR] : SSH2 transport is ready.");
}

void MonitorConnection::OnDisconnected(IReportMessageParams* message, int)
{
    // OnConnectionClosed() may make the server drop its reference; this one keeps the object alive
    // to the end of the method. Declared first, it is also released last, after the transport.
    VUnknownPointer<MonitorConnection> self = AddRefPointer(this);
    bool coded = message && message->GetCode() != 0;
    if (coded)
        m_server->ShowLine("[MONITOR] : Monitor client disconnect: %1!hs!", message->GetOneLineText());
    else
        m_server->ShowLine("[MONITOR] : Monitor client disconnect.");
    m_server->OnConnectionClosed(this, coded ? message : nullptr);
    // The lock covers only the move; the transport's reference is dropped when the method returns,
    // with the lock already free.
    VUnknownPointer<SSH2::ITransport> transport;
    {
        ScopedLock guard(m_lock);
        transport = std::move(m_transport);
    }
}

void MonitorConnection::OnMessage(IReportMessageParams* message, int flags)
{
    if (!message || !(flags & kMessageDisplay))
        return;
    static const char* const kPrefixes[] = {"[MONITOR REMOTE] : %1!hs!", "[MONITOR TO REMOTE] : %1!hs!",
                                            "[MONITOR] : %1!hs!"};
    // The low four bits choose the prefix: 0 for text from the remote side, 1 for text to it, 2
    // for the monitor's own. Higher kinds have no prefix and are not shown, which also keeps the
    // index within the table.
    int kind = flags & 0xF;
    if (kind < 3)
        m_server->ShowLine(kPrefixes[kind], message->GetOneLineText());
}

}  // namespace Halyard
