/*
 * Runs one SSH1 connection over an asynchronous socket, from the identification lines to the final
 * close. Completed reads land in a ring of buffers; ProcessRing passes them in order to
 * ProcessBuffer, and Dispatch gives the decoded packets to a handler or to the current service. In
 * the other direction SendPacket encodes into m_pendingWrite, which FlushLocked cuts into socket
 * writes. One lock guards the shared fields, and the order of the state numbers decides what may
 * still be sent or read. Connect comes first, OnConnect starts the reads, and the endings meet in
 * Terminate.
 */
#include "ssh/ssh1/transport.h"

#include <sys/socket.h>

#include <cstring>
#include <ctime>

#include "config/crypto/random_source.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/library_settings.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/transport_errors.h"

namespace SSH1 {

// ISessionSettings is asked of the config in GetMaxPacketSize; the other two are answered by
// FindInterface.
const IID IID_ISessionSettings = {0x7c1e2a51, 0x3d4f, 0x4b8a, {0x91, 0x0e, 0x52, 0x6d, 0x1a, 0x33, 0x08, 0x01}};
const IID IID_IPacketFlowControl = {0x7c1e2a51, 0x3d4f, 0x4b8a, {0x91, 0x0e, 0x52, 0x6d, 0x1a, 0x33, 0x08, 0x02}};
const IID IID_ICompressionControl = {0x7c1e2a51, 0x3d4f, 0x4b8a, {0x91, 0x0e, 0x52, 0x6d, 0x1a, 0x33, 0x08, 0x03}};

namespace {

// Status returned when there is no socket to ask for an address.
const uint32_t kNotConnected = 107;
const uint32_t kNetworkNameGone = 0xE10C0004;
const uint32_t kOperationAborted = 0xE10C0009;

// Indexed by state number, so the order must match the STATE_ constants. Comparisons such as
// m_state <= STATE_CLOSING depend on that order too.
const char* const kStateNames[] = {"STATE_NOT_CONNECTED",      "STATE_CLOSED",           "STATE_SEND_DISCONNECT",
                                   "STATE_CLOSING",            "STATE_TRANSPORT_STOPPING", "STATE_EXPECT_IDENTIFIER",
                                   "STATE_EXPECT_SERVER_KEY",  "STATE_CONNECTION"};

// Bit n: the change to state n is allowed.
const unsigned kAllowed[] = {
    // A transport that never connected may still be closed.
    1u << STATE_EXPECT_IDENTIFIER | 1u << STATE_CLOSED,
    0,
    1u << STATE_CLOSED,
    1u << STATE_CLOSED | 1u << STATE_SEND_DISCONNECT,
    1u << STATE_CLOSED | 1u << STATE_SEND_DISCONNECT | 1u << STATE_CLOSING,
    1u << STATE_CLOSED | 1u << STATE_SEND_DISCONNECT | 1u << STATE_CLOSING | 1u << STATE_TRANSPORT_STOPPING |
        1u << STATE_EXPECT_SERVER_KEY,
    1u << STATE_CLOSED | 1u << STATE_SEND_DISCONNECT | 1u << STATE_CLOSING | 1u << STATE_TRANSPORT_STOPPING |
        1u << STATE_CONNECTION,
    1u << STATE_CLOSED | 1u << STATE_SEND_DISCONNECT | 1u << STATE_CLOSING | 1u << STATE_TRANSPORT_STOPPING,
};

// Zero picks the default; other sizes are held between 256 bytes and 16 MiB, so 100 becomes 256.
uint32_t ClampSize(uint32_t n, uint32_t byDefault)
{
    if (n == 0)
        return byDefault;
    return n < 256 ? 256 : (n > 0x1000000 ? 0x1000000 : n);
}

// Only the low 16 bits count: 0x10000 is masked to 0 and gives 3, while 5000 is cut to 1024.
uint32_t ClampCount(uint32_t n)
{
    n &= 0xFFFF;
    return n == 0 ? 3 : (n > 1024 ? 1024 : n);
}

// An ending with one of these statuses adds no error of its own to what the sink is told.
bool IsPlainEnd(uint32_t status) { return status == kNetworkNameGone || status == kOperationAborted; }

}  // namespace

const char* GetStateName(int state)
{
    return state >= 0 && state <= STATE_CONNECTION ? kStateNames[state] : "";
}

// Tests bit `to` of the mask for `from`. From STATE_SEND_DISCONNECT (2) the mask is binary 10, so
// STATE_CLOSED (1) passes and STATE_CLOSING (3) does not. The mask of STATE_CLOSED is 0, which
// makes that state final.
bool IsStateChangeAllowed(int from, int to)
{
    return from >= 0 && from <= STATE_CONNECTION && to >= 0 && to <= STATE_CONNECTION && (kAllowed[from] >> to & 1);
}

// A config without ISessionSettings and a setting of 0 both lead to the default.
uint32_t GetMaxPacketSize(SSH2::ITransportConfig* config)
{
    if (auto* settings = QueryHeldInterface<ISessionSettings>(config, IID_ISessionSettings))
        if (uint32_t n = settings->GetMaxPacketSize())
            return n;
    return kDefaultMaxPacketSize;
}

// A lock passed in is shared with the caller; otherwise the transport makes its own. It has to be
// re-entrant, because CloseNow, StartReads and others call locking methods while they hold it. The
// connect time is set already here so that Terminate can compute a duration even when no
// connection came about.
Transport::Transport(VCriticalSection* lock)
    : m_lock(lock ? AddRefPointer(lock) : VUnknownPointer<VCriticalSection>(new VCriticalSection)),
      m_ownIdentification(kOwnIdentification), m_connectTime(SSH2::CurrentFileTime())
{
}

Transport::~Transport()
{
    memset(m_sessionKey, 0, sizeof m_sessionKey);
}

void* Transport::FindInterface(const IID& iid)
{
    // The result is a void pointer, so each cast must name the exact base: with several bases,
    // each interface has its own address within the object.
    if (iid == SSH2::IID_IPacketPump)
        return static_cast<SSH2::IPacketPump*>(this);
    if (iid == SSH2::IID_ITransport)
        return static_cast<SSH2::ITransport*>(this);
    if (iid == IID_IPacketFlowControl)
        return static_cast<IPacketFlowControl*>(this);
    if (iid == IID_ICompressionControl)
        return static_cast<ICompressionControl*>(this);
    return FindDebugInterface(iid, this, this);
}

// ---- Debug output

void Transport::PrintV(int level, const char* format, va_list args)
{
    // The sink is copied under the lock and called after this method's guard is gone. Lines above
    // the debug level, or logged before Connect has set a sink, are dropped.
    VUnknownPointer<SSH2::ITransportSink> sink;
    {
        ScopedLock guard(m_lock);
        if (m_debugLevel < level || !m_sink)
            return;
        sink = m_sink;
    }
    VString line;
    line.FormatMessageV(format, args);
    VReportMessageParams message = SSH2::MakeSshError(SSH2::kMsgDebugLine);
    message.AddArgument(line.GetString());
    sink->OnMessage(&message, SSH2::ITransportSink::kMessageDebug);
}

void Transport::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, format, args);
    va_end(args);
}

void Transport::SetDebugLevel(int level)
{
    ScopedLock guard(m_lock);
    m_debugLevel = level;
}

int Transport::GetDebugLevel()
{
    ScopedLock guard(m_lock);
    return m_debugLevel;
}

// ---- States

int Transport::GetState()
{
    ScopedLock guard(m_lock);
    return m_state;
}

// Checks and changes the state in one locked step, then logs and informs the sink. A refused
// change leaves the state as it was and returns false. Asking for the state already held is
// refused as well, since no mask contains its own bit.
bool Transport::SetState(int state)
{
    VUnknownPointer<SSH2::ITransportSink> sink;
    int from;
    {
        ScopedLock guard(m_lock);
        from = m_state;
        if (!IsStateChangeAllowed(from, state)) {
            guard.Unlock();
            Log(1, "Discarding invalid state change from %1!hs! to %2!hs!.", GetStateName(from), GetStateName(state));
            return false;
        }
        m_state = state;
        sink = m_sink;
    }
    Log(1, "Changing state from %1!hs! to %2!hs!", GetStateName(from), GetStateName(state));
    // Only the three states on the way up are reported. 0 means no report; the sink learns of the
    // end through OnDisconnected.
    int told = state == STATE_EXPECT_IDENTIFIER   ? SSH2::ITransportSink::kStateConnecting
               : state == STATE_EXPECT_SERVER_KEY ? SSH2::ITransportSink::kStateKeyExchange
               : state == STATE_CONNECTION        ? SSH2::ITransportSink::kStateReady
                                                  : 0;
    if (told && sink)
        sink->OnStateChange(told);
    return true;
}

// ---- Owner's operations

void Transport::GetLock(ISynchObject** lock)
{
    *lock = m_lock;
    // The caller receives a reference of its own and has to release it.
    m_lock->AddRef();
}

// Stores the sink before the socket is told to call back and before the first log line, which
// PrintV would otherwise drop. The ring gets its entries here but no buffers; StartReads adds
// those once the connection stands.
void Transport::Connect(ISocket* socket, SSH2::ITransportSink* sink, SSH2::ITransportConfig* config)
{
    {
        ScopedLock guard(m_lock);
        m_socket = AddRefPointer(socket);
        m_sink = AddRefPointer(sink);
        m_config = AddRefPointer(config);
        m_ring.RemoveAll();
        for (unsigned i = 0; i < m_receiveBufferCount; ++i)
            m_ring.Add(RingEntry());
        m_nextToProcess = m_nextToArm = 0;
    }
    if (socket)
        socket->SetSink(this);
    SSH2::LibraryVersion version = {};
    SSH2::GetLibraryVersion(&version);
    if (GetDebugLevel() > 3)
        Log(1, "Bollard version %1!hs! (init timing: %2!d! milliseconds)", version.versionText,
            (int)(SSH2::GetInitDuration() / 10000));
    else
        Log(1, "Bollard version %1!hs!", version.versionText);
    ConnectEnd();
}

// Lets the service finish first: CloseNow follows at once only if there is no service or its Stop
// returns true. Otherwise the state stays at STATE_TRANSPORT_STOPPING, and a further Close does
// nothing there.
void Transport::Close(bool)
{
    VUnknownPointer<SSH2::Service> service;
    {
        ScopedLock guard(m_lock);
        if (m_state == STATE_TRANSPORT_STOPPING)
            return;
        // In these lower states no service needs stopping: the transport is unconnected or already
        // on its way down.
        if (m_state < STATE_TRANSPORT_STOPPING) {
            guard.Unlock();
            CloseNow();
            return;
        }
        if (m_socket) {
            int zero = 0;
            m_socket->SetOption(SO_SNDBUF, &zero, sizeof zero, SOL_SOCKET);
        }
        SetState(STATE_TRANSPORT_STOPPING);
        service = m_service;
    }
    bool now = service ? service->Stop() : true;
    service.Reset();
    if (now)
        CloseNow();
}

// Ends the connection but lets queued bytes out first. With nothing pending or in flight it
// terminates directly; otherwise it flushes and leaves the rest to OnWrite.
void Transport::CloseNow()
{
    bool terminate;
    {
        ScopedLock guard(m_lock);
        // STATE_SEND_DISCONNECT lies below STATE_CLOSING and is kept, because OnWrite treats the
        // two differently after the last write.
        if (m_state > STATE_CLOSING)
            SetState(STATE_CLOSING);
        // Otherwise the last write completion shuts the sending side down.
        terminate = m_pendingWrite.empty() && m_writesInFlight == 0;
        if (m_state == STATE_NOT_CONNECTED)
            terminate = true;
    }
    if (terminate)
        Terminate(nullptr);
    else
        Flush();
}

void Transport::Terminate(IReportMessageParams* reason)
{
    // Keeps the transport alive to the end of the method, even if the sink or the service drops
    // its last reference during a callback.
    VUnknownPointer<SSH2::ITransport> self = HoldSelf();
    VUnknownPointer<ISocket> socket;
    VUnknownPointer<SSH2::Service> service;
    VUnknownPointer<SSH2::ITransportSink> sink;
    VReportMessageParams reported;
    int kind = SSH2::ITransportSink::kDisconnectError;
    {
        ScopedLock guard(m_lock);
        // Several paths can arrive here, such as a failed write and a failed read. The first one
        // sets STATE_CLOSED, and later ones return without telling the sink again.
        if (m_state == STATE_CLOSED)
            return;
        SetState(STATE_CLOSED);
        // Moving the members into locals makes the socket and the service unreachable for other
        // methods, and lets both be called after the lock is released.
        socket = std::move(m_socket);
        service = std::move(m_service);
        m_pendingWrite.clear();
        m_disconnectTime = SSH2::CurrentFileTime();
        // A reason recorded by Disconnect or HandleDisconnect outranks the argument, so a socket
        // error that follows a protocol error does not hide the real cause.
        if (m_closeKind) {
            reported = m_closeReason;
            kind = m_closeKind;
        } else if (reason) {
            reported.CopyFrom(reason);
        }
        sink = m_sink;
    }
    if (socket) {
        // The callback pointer is cleared before Close, so that closing does not report back into
        // this object.
        socket->SetSink(nullptr);
        socket->Close();
        socket.Reset();
    }
    if (service) {
        service->OnTransportClosed(&reported);
        service.Reset();
    }
    uint64_t seconds, sent, received;
    {
        ScopedLock guard(m_lock);
        // The times count units of 100 nanoseconds, hence ten million to a second.
        seconds = (m_disconnectTime - m_connectTime) / 10000000ull;
        sent = m_bytesSent;
        received = m_bytesReceived;
    }
    Log(1, "Connected for %1!u! seconds, %2!u! bytes sent, %3!u! bytes received", (uint32_t)seconds,
        (uint32_t)sent, (uint32_t)received);
    if (sink)
        sink->OnDisconnected(&reported, kind);
    VUnknownPointer<SSH2::ITransportConfig> config;
    {
        ScopedLock guard(m_lock);
        // The local is declared outside the block, so the config is released only after the lock.
        config = std::move(m_config);
    }
}

// Records why the connection ends, sends the message text to the server and leaves the close to
// the last write completion. The numeric reason is not used, because the packet carries only a
// text.
void Transport::Disconnect(uint32_t, IReportMessageParams* message, IReportMessageParams* detail, bool force)
{
    bool closeNow = false;
    {
        ScopedLock guard(m_lock);
        // The first reason stays. If detail has a code, the sink is given detail, while the server
        // still gets the text of message.
        if (!m_closeKind) {
            m_closeKind = SSH2::ITransportSink::kDisconnectSent;
            if (detail && detail->GetCode())
                m_closeReason.CopyFrom(detail);
            else if (message)
                m_closeReason.CopyFrom(message);
        }
        // The reason above is kept even when nothing can be sent any more, so a later Terminate
        // reports it.
        if (m_state <= STATE_CLOSING)
            return;
        VString text = message ? message->GetOneLineText() : "";
        guard.Unlock();
        Log(1, "SEND: Disconnect packet: %1", text.GetString());
        guard.Lock();
        if (m_state == STATE_EXPECT_IDENTIFIER && !force) {
            // Nothing goes out before the identification exchange.
            closeNow = true;
        } else {
            VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(text.GetLength() + 16), false));
            packet->PutMessageType(SSH_MSG_DISCONNECT);
            packet->PutString(text);
            VReportMessageParams error;
            // Encoded directly and before the state change, since SendPacket drops everything from
            // STATE_SEND_DISCONNECT down. If encoding fails there is nothing to wait for, and
            // CloseNow takes over.
            bool ok = Encode(packet, error);
            packet.Reset();
            SetState(STATE_SEND_DISCONNECT);
            if (!ok)
                closeNow = true;
        }
    }
    if (closeNow)
        CloseNow();
    else
        Flush();
}

void Transport::DisconnectWith(uint32_t reason, uint32_t code, const char* insert)
{
    VReportMessageParams message = SSH2::MakeSshError(code);
    if (insert)
        message.AddArgument(insert);
    Disconnect(reason, &message, nullptr, false);
}

void Transport::ProtocolError(SSH2::SSHPacket* packet)
{
    DisconnectWith(SSH2::kDisconnectProtocolError, SSH2::kErrInvalidPacketStructure);
    if (packet)
        packet->LogDump(1, "%1", this);
}

void Transport::SendIgnore(uint32_t n)
{
    Log(2, "SEND: SSH_MSG_IGNORE");
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(n + 8), false);
    packet->PutMessageType(SSH_MSG_IGNORE);
    // The body is a string: its length n, then n random bytes.
    packet->PutUInt32(n);
    packet->PutRandomBytes(int32_t(n));
    SendPacket(packet);
}

void Transport::SendDebug(bool, const wchar_t* message, const char*)
{
    Log(1, "SEND: SSH_MSG_DEBUG");
    VString narrow(message ? message : L"");
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(narrow.GetLength() + 8), false);
    packet->PutMessageType(SSH_MSG_DEBUG);
    packet->PutString(narrow);
    SendPacket(packet);
}

// Returns the name at once when it is settled, or null while a look-up runs; the callback is then
// told through OnResolved with its cookie. The settled name can be whatever m_host held before, if
// the look-up failed or gave only a numeric address.
const char* Transport::GetRemoteFQDN(IUnknown* callback, intptr_t cookie)
{
    ScopedLock guard(m_lock);
    if (m_remoteNameResolved)
        return m_host.GetString();
    if (m_lookupPending) {
        if (callback)
            m_waiters.Add(Waiter{AddRefPointer(callback), cookie});
        return nullptr;
    }
    VUnknownPointer<IInternetAddress> address;
    uint32_t status = m_socket ? m_socket->GetPeerAddress(address.Receive()) : kNotConnected;
    if (status || !address) {
        // Without a peer address a look-up can never succeed, so the question counts as settled
        // and later calls do not try again.
        m_remoteNameResolved = true;
        VReportMessageParams error = MakeReportMessage(status);
        guard.Unlock();
        Log(1, "WARNING : Could not get remote address: %1", error.GetTextNoNewline());
        guard.Lock();
        return m_host.GetString();
    }
    // Added even when callback is null: OnResolved ignores an answer while the list is empty, and
    // the name would never be recorded.
    m_waiters.Add(Waiter{AddRefPointer(callback), cookie});
    m_lookupPending = true;
    if (VUnknownPointer<IHostnameResolver> resolver = AddRefPointer(SSH2::GetHostnameResolver())) {
        guard.Unlock();
        resolver->ResolveAddress(this, 0, address, 0);
    }
    return nullptr;
}

void Transport::OnResolved(intptr_t, IReportMessageParams* status, const ResolvedHost* result)
{
    VArray<Waiter> waiters;
    {
        ScopedLock guard(m_lock);
        if (!m_waiters.GetCount())
            return;  // the socket's own connect-time look-up
        Log(4, "OnHostname() : satisfying GetRemoteFQDN().");
        m_remoteNameResolved = true;
        m_lookupPending = false;
        // A missing status counts as a failure, like an error code or an empty name.
        bool ok = status && status->GetCode() == 0 && result && !result->name.IsEmpty();
        if (!ok) {
            Log(1, "WARNING : Could not get remote FQDN: %1", status ? status->GetTextNoNewline() : "");
        } else if (VUnknownPointer<IInternetAddress>(CreateAddressFromNumericHost(result->name.GetString(), 0))) {
            Log(1, "OnHostname() : hostname was numeric ip.");
        } else {
            Log(4, "OnHostname() : have hostname, recording.");
            m_host = result->name;
        }
        // The list is emptied under the lock and the callbacks run outside it, so a callback may
        // call GetRemoteFQDN again. Waiters are told of failures too.
        waiters = m_waiters;
        m_waiters.RemoveAll();
    }
    for (unsigned i = 0; i < waiters.GetCount(); ++i) {
        if (auto* callback = QueryHeldInterface<IHostnameResolverSink>(waiters[i].callback, IID_IHostnameResolverSink))
            callback->OnResolved(waiters[i].cookie, status, result);
        waiters[i].callback.Reset();
    }
}

uint32_t Transport::GetPeerAddress(IInternetAddress** address)
{
    ScopedLock guard(m_lock);
    return m_socket ? m_socket->GetPeerAddress(address) : kNotConnected;
}

uint32_t Transport::GetLocalAddress(IInternetAddress** address)
{
    ScopedLock guard(m_lock);
    return m_socket ? m_socket->GetLocalAddress(address) : kNotConnected;
}

uint64_t Transport::GetConnectTime()
{
    ScopedLock guard(m_lock);
    return m_connectTime;
}

uint64_t Transport::GetBytesSent()
{
    ScopedLock guard(m_lock);
    return m_bytesSent;
}

uint64_t Transport::GetBytesReceived()
{
    ScopedLock guard(m_lock);
    return m_bytesReceived;
}

bool Transport::GetNegotiatedCiphers(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    // One cipher serves both directions. Until StartSessionCiphers has run, both names are empty
    // and the result is false.
    if (m_cipher == kCipherNotChosen) {
        *sending = *receiving = "";
        return false;
    }
    *sending = *receiving = CipherNameOf(m_cipher);
    return true;
}

bool Transport::GetNegotiatedCompression(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    *sending = *receiving = m_compressing ? "zlib" : "none";
    // The names are filled in either way; false means that the ciphers, and so the negotiation,
    // are not settled yet.
    return m_cipher != kCipherNotChosen;
}

bool Transport::GetRemoteIdentification(VString* text)
{
    ScopedLock guard(m_lock);
    if (m_remoteIdentification.IsEmpty())
        return false;
    *text = m_remoteIdentification;
    return true;
}

bool Transport::GetRemoteSoftware(VString* product, VString* version)
{
    ScopedLock guard(m_lock);
    if (m_remoteIdentification.IsEmpty())
        return false;
    SSH2::RemoteCapabilities parsed;
    parsed.Parse(m_remoteIdentification.GetString());
    *product = parsed.GetProductName();
    *version = parsed.GetSoftwareVersion();
    return true;
}

void Transport::SetWriteBufferSize(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_writeBufferSize = ClampSize(n, 2048);
}

void Transport::SetWriteBufferCount(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_writeBufferCount = ClampCount(n);
}

// Takes effect when StartReads allocates the buffers; buffers that exist keep their size.
void Transport::SetReceiveBufferSize(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_receiveBufferSize = ClampSize(n, 4096);
}

void Transport::SetReceiveBufferCount(uint32_t n)
{
    ScopedLock guard(m_lock);
    // Connect builds the ring from this count, so a value set after that call no longer changes
    // the ring.
    if (m_state == STATE_NOT_CONNECTED)
        m_receiveBufferCount = ClampCount(n);
}

void Transport::VisitConnection(SSH2::IConnectionVisitor* visitor)
{
    ScopedLock guard(m_lock);
    if (visitor) {
        // The visitor may put another socket in the holder.
        ISocket* socket = m_socket.Detach();
        // The holder's reference is lent to the visitor through the local pointer, and whatever
        // socket it leaves there becomes m_socket.
        visitor->Visit(&socket, this);
        m_socket = socket;
    }
}

void Transport::SetIdentificationString(const char* text)
{
    ScopedLock guard(m_lock);
    m_identificationOverride = text ? text : "";
}

// ---- Services

SSH2::Service* Transport::GetService()
{
    // The caller owns the returned reference.
    return CopyUnderLock(m_lock, m_service).Detach();
}

// The new service is in place before Start runs, so replies to what it sends already reach it
// through Dispatch. The old one is released outside the lock and before the new one starts.
void Transport::SetService(SSH2::Service* service)
{
    VUnknownPointer<SSH2::Service> old;
    {
        ScopedLock guard(m_lock);
        old = std::move(m_service);
        m_service = AddRefPointer(service);
    }
    old.Reset();
    if (service)
        service->Start();
}

void Transport::ClampPacketSize(uint32_t* size)
{
    ScopedLock guard(m_lock);
    // The limit of 32768 bytes applies only while compression is on; smaller sizes pass unchanged.
    if (m_compressing && *size > 0x8000)
        *size = 0x8000;
}

void Transport::StartCompression()
{
    bool ok;
    {
        ScopedLock guard(m_lock);
        VString first, second;
        // Level 6 stands unless the config sets another. The two algorithm names are required by
        // the call but not used here.
        int level = 6;
        if (m_config)
            m_config->GetCompressionAlgorithms(&first, &second, &level);
        // Both directions switch together. If either fails, m_compressing stays off and the
        // connection is ended below.
        ok = m_reader.StartCompression() && m_writer.StartCompression(level);
        m_compressing = ok;
    }
    if (!ok)
        DisconnectWith(SSH2::kDisconnectCompressionError, SSH2::kErrCompression);
}

// ---- Sending

bool Transport::StartSessionCiphers(unsigned char cipher, const unsigned char sessionKey[32])
{
    VReportMessageParams error;
    std::unique_ptr<SSH2::Cipher> receiving(MakeSessionCipher(cipher, sessionKey, false, error));
    // A failed receiving cipher skips the sending one, so the single test below covers both.
    std::unique_ptr<SSH2::Cipher> sending(receiving ? MakeSessionCipher(cipher, sessionKey, true, error) : nullptr);
    if (!sending) {
        Disconnect(11, &error, nullptr, false);
        return false;
    }
    ScopedLock guard(m_lock);
    memcpy(m_sessionKey, sessionKey, sizeof m_sessionKey);
    m_cipher = cipher;
    // The two directions change at different moments. The reader switches now, as the server's
    // answer to the session key is already encrypted; the sending cipher waits until Encode has
    // written SSH_CMSG_SESSION_KEY. This method must therefore run before that message is sent.
    m_reader.SetCipher(std::move(receiving), cipher);
    m_pendingSendCipher = std::move(sending);
    return true;
}

// Appends the encoded packet to m_pendingWrite without touching the socket. The caller holds the
// lock, so that packets enter the stream in the order in which the writer processed them, and
// calls Flush afterwards.
bool Transport::Encode(SSH2::SSHPacket* packet, VReportMessageParams& error)
{
    packet->LogDump(9, "[SEND] : \r\n%1", this);
    const SSH2::SSHPacket::Span span = packet->GetSpan();
    // The first byte is the message type and is passed separately, so an empty packet cannot be
    // written.
    if (span.length < 1) {
        error = SSH2::MakeSshError(SSH2::kErrInvalidPacketStructure);
        return false;
    }
    if (!m_writer.Write(span.data[0], span.data + 1, size_t(span.length - 1), m_pendingWrite)) {
        error = m_writer.Error();
        return false;
    }
    // The session key itself goes out with the old cipher.
    if (span.data[0] == SSH_CMSG_SESSION_KEY && m_pendingSendCipher)
        m_writer.SetCipher(std::move(m_pendingSendCipher));
    return true;
}

// Takes over the caller's reference in every case, also when the packet is dropped. NotifySent
// means that the packet is encoded and queued, not that the socket has written it.
void Transport::SendPacket(SSH2::SSHPacket* packet)
{
    VUnknownPointer<SSH2::SSHPacket> owned(packet);  // the caller's
    if (!owned)
        return;
    VReportMessageParams error;
    bool ok = true;
    {
        ScopedLock guard(m_lock);
        // STATE_CLOSING is above this limit, so packets still go out during an orderly close.
        // Packets dropped here get no NotifySent.
        if (m_state <= STATE_SEND_DISCONNECT) {
            guard.Unlock();
            return;
        }
        ok = Encode(owned, error);
    }
    // Told outside the lock: the completion sink may be a channel.
    if (ok)
        owned->NotifySent();
    owned.Reset();
    if (!ok)
        FailSend(error);
    else
        Flush();
}

void Transport::FailSend(const VReportMessageParams& error)
{
    VReportMessageParams copy = error;
    Terminate(&copy);
}

// Calls may be nested; each needs an EndBatch, and the outermost one flushes what has gathered.
void Transport::BeginBatch()
{
    ScopedLock guard(m_lock);
    m_hold++;
}

void Transport::EndBatch()
{
    {
        ScopedLock guard(m_lock);
        if (--m_hold > 0)
            return;
    }
    Flush();
}

void Transport::Flush()
{
    VUnknownPointer<SSH2::ITransport> self = HoldSelf();
    ScopedLock guard(m_lock);
    FlushLocked(false);
}

// Writes the pending bytes when nothing holds them: batched while a service
// holds the pump or writes are in flight, unless a write buffer is full.
void Transport::FlushLocked(bool)
{
    while (!m_pendingWrite.empty() && m_socket && m_state != STATE_CLOSED && m_state != STATE_NOT_CONNECTED) {
        const bool full = m_pendingWrite.size() >= m_writeBufferSize;
        // This limit holds even for full buffers; OnWrite resumes the loop when a write completes.
        if (m_writesInFlight >= m_writeBufferCount)
            return;
        // With a buffer size of 2048, a count of 3 and 5000 bytes pending, two full writes start.
        // The remaining 904 bytes wait while two writes are in flight and go out after the next
        // completion, unless a batch holds them.
        if ((m_hold > 0 || m_writesInFlight > 1) && !full)
            return;
        const size_t n = full ? m_writeBufferSize : m_pendingWrite.size();
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(m_pendingWrite.data(), uint32_t(n)));
        m_pendingWrite.erase(m_pendingWrite.begin(), m_pendingWrite.begin() + long(n));
        m_writesInFlight++;
        m_socket->Write(0, buffer);
    }
}

// Counts the finished write, sends what has gathered meanwhile and, during a close, notices when
// everything is out.
void Transport::OnWrite(uint32_t, uint32_t status, IBuffer*, uint32_t written)
{
    VUnknownPointer<SSH2::ITransport> self = HoldSelf();
    bool terminate = false;
    uint32_t failure = 0;
    {
        ScopedLock guard(m_lock);
        if (m_writesInFlight)
            m_writesInFlight--;
        m_bytesSent += written;
        if (status) {
            // The error stays set: it stops ArmIdleEntries from starting reads and serves
            // ProcessRing as the reason if the read side gives none.
            m_writeError = status;
            terminate = true;
            failure = IsPlainEnd(status) ? 0 : status;
        } else {
            // Flushing comes first because it may start another write. Only if it leaves nothing
            // queued or in flight is the sending side finished.
            FlushLocked(false);
            if (m_writesInFlight == 0 && m_pendingWrite.empty() && m_state <= STATE_TRANSPORT_STOPPING &&
                m_state != STATE_CLOSED) {
                if (m_socket)
                    m_socket->Shutdown(SHUT_WR);
                // While closing, the server's end of the stream ends the connection.
                terminate = m_state <= STATE_SEND_DISCONNECT;
            }
        }
    }
    if (terminate) {
        VReportMessageParams reason;
        if (failure)
            reason = MakeReportMessage(failure);
        Terminate(failure ? &reason : nullptr);
    }
}

// ---- Receiving

void Transport::OnConnect(uint32_t, uint32_t status)
{
    VUnknownPointer<SSH2::ITransport> self = HoldSelf();
    if (status) {
        VReportMessageParams error = MakeReportMessage(status);
        Terminate(&error);
        return;
    }
    {
        ScopedLock guard(m_lock);
        m_connectTime = SSH2::CurrentFileTime();
    }
    // The state must change before the reads start, because ArmIdleEntries does nothing in
    // STATE_NOT_CONNECTED.
    SetState(STATE_EXPECT_IDENTIFIER);
    StartReads();
}

void Transport::StartReads()
{
    ScopedLock guard(m_lock);
    for (unsigned i = 0; i < m_ring.GetCount(); ++i) {
        if (!m_ring[i].buffer)
            m_ring[i].buffer = new VBasicBuffer(m_receiveBufferSize);
        m_ring[i].state = kIdle;
    }
    // The pair arms the ring through the normal path. If someone else has suspended receiving, the
    // count stays above zero and nothing is armed yet.
    SuspendReceive();
    ResumeReceive();
}

// Only stops idle buffers from being armed; data that has already arrived is still processed.
// Calls are counted, so each needs its own ResumeReceive.
void Transport::SuspendReceive()
{
    ScopedLock guard(m_lock);
    m_suspended++;
}

void Transport::ResumeReceive()
{
    ScopedLock guard(m_lock);
    if (--m_suspended > 0)
        return;
    // An extra call would make the count negative and cancel a later suspension, so it is set back
    // to 0.
    m_suspended = 0;
    ArmIdleEntries();
}

// In ring order, so that buffers complete in the order they were armed.
void Transport::ArmIdleEntries()
{
    if (!m_socket || m_state <= STATE_SEND_DISCONNECT || m_writeError || m_suspended > 0)
        return;
    for (unsigned n = 0; n < m_ring.GetCount(); ++n) {
        RingEntry& entry = m_ring[m_nextToArm];
        // Stops at the first entry still in use instead of skipping it, as reads must be started
        // in ring order.
        if (entry.state != kIdle || entry.status)
            return;
        entry.state = kReadPending;
        entry.buffer->SetDataLength(0);
        const unsigned index = m_nextToArm;
        // Moved on before Read, so that the ring is already consistent if a completion arrives
        // during the call. The index goes along as the cookie by which OnRead finds the entry.
        m_nextToArm = (m_nextToArm + 1) % m_ring.GetCount();
        m_socket->Read(index, entry.buffer);
    }
}

// Marks the entry and starts ProcessRing if this is the next buffer in order and nobody is
// processing. If buffer 1 completes before buffer 0, it is only marked; the completion of 0 then
// handles both.
void Transport::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    VUnknownPointer<SSH2::ITransport> self = HoldSelf();
    {
        ScopedLock guard(m_lock);
        if (cookie >= m_ring.GetCount())
            return;
        RingEntry& entry = m_ring[cookie];
        const uint32_t length = buffer ? buffer->GetDataLength() : 0;
        m_bytesReceived += length;
        // A read without data marks the end of the stream, whatever its status.
        entry.state = length ? kDataReady : kEndOfStream;
        entry.status = status;
        // With m_processing set, the running loop looks at this entry itself, so only one thread
        // at a time feeds the packet reader.
        if (m_processing || cookie != m_nextToProcess)
            return;
        m_processing = true;
    }
    ProcessRing(cookie);
}

// Works through the ready buffers in ring order until it meets a pending read, a suspension or the
// end of the connection, and arms used buffers again as it goes.
void Transport::ProcessRing(uint32_t)
{
    uint32_t endStatus = 0;
    bool end = false;
    {
        ScopedLock guard(m_lock);
        for (;;) {
            if (m_state == STATE_CLOSED || !m_ring.GetCount())
                break;
            RingEntry& entry = m_ring[m_nextToProcess];
            if (entry.state == kDataReady) {
                VUnknownPointer<IBuffer> buffer = entry.buffer;
                // Once a disconnect message has been queued, incoming data is discarded, but the
                // buffer still goes through the ring.
                if (m_state >= STATE_CLOSING) {
                    // The lock is released because handlers and services run inside ProcessBuffer.
                    // m_processing stays set and keeps other threads out of this loop.
                    guard.Unlock();
                    ProcessBuffer(buffer->GetData(), buffer->GetDataLength());
                    guard.Lock();
                }
                buffer.Reset();
                // Looked up again by index, since the ring was unlocked in between.
                RingEntry& same = m_ring[m_nextToProcess];
                same.state = kIdle;
                // A read can bring data together with an error; the data has been processed by
                // now, and only then does the status end the connection.
                if (same.status) {
                    end = true;
                    endStatus = same.status;
                    break;
                }
                m_nextToProcess = (m_nextToProcess + 1) % m_ring.GetCount();
                ArmIdleEntries();
                continue;
            }
            if (entry.state == kReadPending)
                break;
            // Waiting for ResumeReceive is no end. An idle entry without a suspension means that
            // ArmIdleEntries refused to read, for example after a write error, and falls through
            // to the end below.
            if (entry.state == kIdle && m_suspended > 0 && !entry.status)
                break;
            if (entry.state == kEndOfStream && !entry.status)
                Log(1, "RECV: TCP/IP close");
            end = true;
            endStatus = entry.status;
            break;
        }
        // Cleared under the same lock under which the loop found nothing more to do. A completion
        // that comes later therefore sees false and starts processing itself, so none is lost.
        m_processing = false;
        if (end) {
            if (IsPlainEnd(endStatus))
                endStatus = 0;
            // When the read side ended plainly, an earlier real write error is the better
            // explanation.
            if (!endStatus)
                endStatus = m_writeError && !IsPlainEnd(m_writeError) ? m_writeError : 0;
        }
    }
    if (end) {
        VReportMessageParams reason;
        if (endStatus)
            reason = MakeReportMessage(endStatus);
        Terminate(endStatus ? &reason : nullptr);
    }
}

// Returns how many bytes were used, or -1 when the connection is being given up. Only lines ahead
// of the identification make the loop repeat.
int Transport::ReadIdentification(const unsigned char* data, uint32_t length)
{
    size_t pos = 0;
    for (;;) {
        IdentificationReader::Result result;
        std::string line;
        {
            ScopedLock guard(m_lock);
            if (pos == 0 && m_identification.Line().empty())
                Log(1, "Using protocol SSH1");
            result = m_identification.Feed(data, length, &pos);
            line = m_identification.Line();
            if (result == IdentificationReader::kOtherLine)
                m_identification.ClearLine();
        }
        switch (result) {
        case IdentificationReader::kNeedMore:
            // The reader keeps the partial line, so all the input counts as used and the next
            // buffer continues it.
            return int(length);
        case IdentificationReader::kOtherLine:
            if (!OnPreIdentificationLine(line.c_str()))
                return -1;
            continue;
        case IdentificationReader::kTooLong:
        case IdentificationReader::kBadShape:
            DisconnectWith(SSH2::kDisconnectProtocolError, SSH2::kErrBadIdentification, line.c_str());
            return -1;
        case IdentificationReader::kVersionMismatch: {
            VReportMessageParams message = SSH2::MakeSshError(SSH2::kErrProtocolVersionMismatch);
            message.AddArgument(kAcceptedVersions);
            message.AddArgument(m_identification.Version().c_str());
            Disconnect(SSH2::kDisconnectProtocolError, &message, nullptr, false);
            return -1;
        }
        case IdentificationReader::kIdentified:
            break;
        }
        Log(1, "RECV : Remote Identifier = '%1!hs!'", line.c_str());
        std::string answer;
        {
            ScopedLock guard(m_lock);
            m_remoteIdentification = line.c_str();
            answer = IdentificationReader::Answer(m_ownIdentification.GetString(), m_identification.MinorDigit(),
                                                  m_identificationOverride.GetString());
            // The last character of the answer ends the line; it is sent but not kept in the
            // stored text.
            m_ownIdentification = answer.substr(0, answer.size() - 1).c_str();
        }
        SetState(STATE_EXPECT_SERVER_KEY);
        {
            ScopedLock guard(m_lock);
            // Queued as raw bytes, because the identification is a line of text and not a packet
            // for Encode.
            m_pendingWrite.insert(m_pendingWrite.end(), answer.begin(), answer.end());
        }
        Log(1, "SEND : Our Identifier = '%1!hs!'", answer.substr(0, answer.size() - 1).c_str());
        Flush();
        // Bytes after the line may already belong to the first packet, and ProcessBuffer feeds
        // them to the packet reader.
        return int(pos);
    }
}

void Transport::ProcessBuffer(const unsigned char* data, uint32_t length)
{
    uint32_t pos = 0;
    if (GetState() == STATE_EXPECT_IDENTIFIER) {
        int used = ReadIdentification(data, length);
        if (used < 0)
            return;
        pos = uint32_t(used);
    }
    while (pos < length) {
        std::vector<Packet> packets;
        size_t used = 0;
        bool ok;
        VReportMessageParams error;
        bool attack = false;
        {
            ScopedLock guard(m_lock);
            // Checked before each feed, since a packet dispatched in the previous round may have
            // led to a disconnect.
            if (m_state < STATE_CLOSING)
                return;
            // The lock covers only the decoding. The packets are dispatched after it, and a cipher
            // or compression that a handler sets applies from the next feed on.
            ok = m_reader.Feed(data + pos, length - pos, packets, &used);
            if (!ok) {
                error = m_reader.Error();
                attack = m_reader.AttackDetected();
            }
        }
        pos += uint32_t(used);
        if (!ok) {
            if (attack)
                Log(1, "crc32 compensation attack: network attack detected");
            // Known format errors are answered with a disconnect message; other errors terminate
            // at once without one. Packets decoded in the same feed as the error are not
            // dispatched.
            const uint32_t code = error.GetCode();
            if (code == kErrCrcNotVerified)
                DisconnectWith(0, kErrCrcNotVerified);
            else if (code == SSH2::kErrInvalidPacketHeader)
                DisconnectWith(SSH2::kDisconnectProtocolError, SSH2::kErrInvalidPacketHeader);
            else if (code == SSH2::kErrCompression)
                DisconnectWith(SSH2::kDisconnectCompressionError, SSH2::kErrCompression);
            else if (code == SSH2::kErrInvalidPacketStructure)
                DisconnectWith(0, SSH2::kErrInvalidPacketStructure);
            else
                Terminate(&error);
            return;
        }
        for (Packet& packet : packets) {
            Dispatch(packet);
            if (GetState() == STATE_CLOSED)
                return;
        }
    }
}

// Rebuilds the packet with its type in front, since the reader delivers type and data apart. A
// handler that returns false or reads past the end of the packet causes a protocol error.
void Transport::Dispatch(Packet& received)
{
    VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(received.data.size() + 1), false));
    packet->PutByte(received.type);
    packet->PutRawBytes(received.data.data(), int32_t(received.data.size()));
    packet->LogDump(9, "[RECV] : \r\n%1", this);
    unsigned char type = 0;
    packet->GetMessageType(type);
    bool handled = true;
    try {
        switch (type) {
        case SSH_MSG_DISCONNECT:
            handled = HandleDisconnect(packet);
            break;
        case SSH_SMSG_PUBLIC_KEY:
            handled = OnPublicKey(packet);
            break;
        // The challenge shares the handler of a refusal, so OnFailure has to tell the two apart by
        // the message type.
        case SSH_SMSG_AUTH_RSA_CHALLENGE:
        case SSH_SMSG_FAILURE:
            handled = OnFailure(packet);
            break;
        case SSH_SMSG_SUCCESS:
            handled = OnSuccess(packet);
            break;
        case SSH_MSG_IGNORE:
            Log(2, "RECV: SSH_MSG_IGNORE");
            packet->SkipToEnd();
            break;
        case SSH_MSG_DEBUG:
            HandleDebug(packet);
            break;
        default:
            // The copied reference keeps the service alive during the call, even if the handler
            // installs another one. Without a service the message is ignored and still counts as
            // handled.
            if (VUnknownPointer<SSH2::Service> service = CopyUnderLock(m_lock, m_service))
                handled = service->HandleMessage(packet);
            break;
        }
    } catch (const SSH2::SSHPacketError&) {
        handled = false;
    }
    if (!handled)
        ProtocolError(packet);
}

bool Transport::HandleDisconnect(SSH2::SSHPacket* packet)
{
    // Refused and merely logged if our own disconnect message is already queued, as only
    // STATE_CLOSED may follow that state.
    SetState(STATE_CLOSING);
    VString text;
    // With the guard in place an unreadable text makes GetString return false instead of throwing,
    // so the connection is closed here and not through ProtocolError.
    SSH2::SSHPacketNoThrowGuard guard(*packet);
    VReportMessageParams message;
    if (packet->GetString(text)) {
        message = SSH2::MakeSshError(kErrServerDisconnect);
    } else {
        message = SSH2::MakeSshError(kErrProtocolError);
    }
    message.AddArgument(text.GetString());
    Log(1, "RECV: Disconnect packet (reason: %1", message.GetOneLineText());
    {
        ScopedLock lock(m_lock);
        // If this side had already given a reason, that one is reported and the server's is only
        // logged.
        if (!m_closeKind) {
            m_closeKind = SSH2::ITransportSink::kDisconnectReceived;
            m_closeReason = message;
        }
    }
    Terminate(nullptr);
    return true;
}

void Transport::HandleDebug(SSH2::SSHPacket* packet)
{
    VString text;
    SSH2::SSHPacketNoThrowGuard guard(*packet);
    // The result is not tested: a malformed debug message is no reason to end the connection.
    packet->GetString(text);
    std::string shown;
    for (const char* p = text.GetString(); *p; ++p)
        if ((unsigned char)*p >= 27 && (unsigned char)*p <= 126)
            shown.push_back(*p);
    VReportMessageParams message = SSH2::MakeSshError(SSH2::kMsgPeerDebug);
    message.AddArgument(shown.c_str());
    if (VUnknownPointer<SSH2::ITransportSink> sink = CopyUnderLock(m_lock, m_sink))
        sink->OnMessage(&message, SSH2::ITransportSink::kMessagePeer);
}

}  // namespace SSH1
