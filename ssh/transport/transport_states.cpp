// The transport's state machine, the messages it handles itself, dispatch
// to the key exchange and the service, closing and the owner's accessors.
#include <sys/time.h>

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/base/wipe.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/compression.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/library_settings.h"
#include "ssh/crypto/macs.h"
#include "config/crypto/random_source.h"
#include "ssh/transport/service_map.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/extension_info.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

const char* const kStateNames[] = {
    "STATE_NOT_CONNECTED",      "STATE_CLOSED",         "STATE_ALMOST_CLOSED",
    "STATE_SEND_DISCONNECT",    "STATE_CLOSING",        "STATE_TRANSPORT_STOPPING",
    "STATE_EXPECT_KEX_INIT",    "STATE_KEY_EXCHANGE",   "STATE_READY_FOR_NEW_KEYS",
    "STATE_NEWKEYS_RECEIVED",   "STATE_EXPECT_NEWKEYS", "STATE_CONNECTION",
};

// Allowed next states, as bit masks.
const uint32_t kAllowed[] = {
    (1u << 6) | (1u << 1),                                              // NOT_CONNECTED
    0,                                                                  // CLOSED
    1u << 1,                                                            // ALMOST_CLOSED
    1u << 1,                                                            // SEND_DISCONNECT
    (1u << 1) | (1u << 2) | (1u << 3),                                  // CLOSING
    (1u << 1) | (1u << 3) | (1u << 4),                                  // TRANSPORT_STOPPING
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7),          // EXPECT_KEX_INIT
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 10) | (1u << 8),  // KEY_EXCHANGE
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 9) | (1u << 10),  // READY_FOR_NEW_KEYS
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 11),         // NEWKEYS_RECEIVED
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 11),         // EXPECT_NEWKEYS
    (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7),  // CONNECTION
};

void DrainQueue(VList<SSHPacket*>& queue)
{
    while (queue.GetCount() > 0) {
        VUnknownPointer<SSHPacket> queued(queue.RemoveHead());
    }
}

uint32_t ClampSize(uint32_t n)
{
    if (n == 0)
        return Transport::kDefaultBufferSize;
    if (n < 256)
        return 256;
    return n > 0x1000000 ? 0x1000000 : n;
}

uint32_t ClampCount(uint32_t n)
{
    n &= 0xFFFF;
    if (n == 0)
        return Transport::kDefaultBufferCount;
    return n > 1024 ? 1024 : n;
}

}  // namespace

uint64_t CurrentFileTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return UnixToFileTicks(int64_t(now.tv_sec), uint32_t(now.tv_usec) * 1000u);
}

const char* GetStateName(int state)
{
    if (state < 0 || state > STATE_CONNECTION)
        return "STATE_UNKNOWN";
    return kStateNames[state];
}

bool IsStateChangeAllowed(int from, int to)
{
    if (from < 0 || from > STATE_CONNECTION || to < 0 || to > STATE_CONNECTION)
        return false;
    return (kAllowed[from] >> to) & 1;
}

Transport::Transport(VCriticalSection* lock)
    : m_lock(AddRefPointer(lock)),
      m_state(STATE_NOT_CONNECTED),
      m_debugLevel(0),
      m_capabilityWord(kDefaultRemoteCapabilities),
      m_identificationReceived(false),
      m_preIdentLines(0),
      m_preIdentBytes(0),
      m_remoteNameResolved(false),
      m_lookupPending(false),
      m_closeTime(0),
      m_disconnectKind(0),
      m_probeOnly(false),
      m_writeBufferSize(kDefaultBufferSize),
      m_writeBufferCount(kDefaultBufferCount),
      m_receiveBufferSize(kDefaultBufferSize),
      m_receiveBufferCount(kDefaultBufferCount),
      m_currentEntry(0),
      m_writesOutstanding(0),
      m_writeLimit(kDefaultBufferCount),
      m_batch(0),
      m_pumping(false),
      m_hold(false),
      m_sendEncrypted(0),
      m_sendPaddingDone(0),
      m_sendMacDone(0),
      m_paddingLeft(0),
      m_sendMacLength(0),
      m_sendSequence(0),
      m_sendCipher(CreateCipher("none")),
      m_sendMac(CreateMac("none", 0)),
      m_compressor(nullptr),
      m_receivePacketLength(0),
      m_receivePadding(0),
      m_receiveProcessed(0),
      m_receiveDecompressing(false),
      m_receiveMacDone(0),
      m_receiveSequence(0),
      m_receiveCipher(CreateCipher("none")),
      m_receiveMac(CreateMac("none", 1)),
      m_decompressor(nullptr),
      m_bytesSent(0),
      m_bytesReceived(0),
      m_rekeyCounter(0),
      m_writeError(0),
      m_pendingFilters(0),
      m_nullHostKey(false),
      m_ignoreNext(false),
      m_sentNewKeysPending(false)
{
    if (!m_lock)
        m_lock = new VCriticalSection();
    // Before the registries are filled the "none" rows may be missing.
    if (!m_sendCipher)
        m_sendCipher = CreateCipher("none");
    VString name, version, comment;
    GetProductIdentity(&name, &version, &comment);
    if (name.IsEmpty())
        m_ownIdentification.FormatMessage("SSH-2.0-%1", version.GetString());
    else if (version.IsEmpty())
        m_ownIdentification.FormatMessage("SSH-2.0-%1", name.GetString());
    else
        m_ownIdentification.FormatMessage("SSH-2.0-%1_%2", name.GetString(), version.GetString());
    if (!comment.IsEmpty()) {
        m_ownIdentification += " ";
        m_ownIdentification += comment;
    }
    m_connectTime = m_lastActivity = CurrentFileTime();
}

void* Transport::FindInterface(const IID& iid)
{
    if (iid == IID_IPacketPump)
        return static_cast<IPacketPump*>(this);
    if (iid == IID_ITransport)
        return static_cast<ITransport*>(this);
    if (iid == IID_IKexTransport)
        return static_cast<IKexTransport*>(this);
    if (iid == IID_IRemoteCapabilities)
        return static_cast<IRemoteCapabilities*>(this);
    return FindDebugInterface(iid, this, this);
}

Transport::~Transport()
{
    m_ring.RemoveAll();
    m_writeBuffer.Reset();
    m_sending.Reset();
    m_receiving.Reset();
    m_spareReceive.Reset();
    DrainQueue(m_normalQueue);
    DrainQueue(m_kexQueue);
    WipeBytes(m_paddingPool, sizeof m_paddingPool);
    delete m_sendCipher;
    delete m_receiveCipher;
    delete m_sendMac;
    delete m_receiveMac;
    delete m_compressor;
    delete m_decompressor;
    m_compressionPacket.Reset();
    m_sessionId.Reset();
    m_ownKexInit.Reset();
    m_heldPeerKexInit.Reset();
    m_filterMethods.RemoveAll();
    m_waiters.RemoveAll();
    // The rest in this order: kex, service, socket, configuration, sink, lock.
    m_kex.Reset();
    m_service.Reset();
    m_socket.Reset();
    m_config.Reset();
    m_sink.Reset();
}

// ---- Debug output

void Transport::PrintV(int level, const char* format, va_list args)
{
    VUnknownPointer<ITransportSink> sink;
    {
        ScopedLock guard(m_lock);
        if (m_debugLevel < level || !m_sink)
            return;
        sink = m_sink;
    }
    VString line;
    line.FormatMessageV(format, args);
    VReportMessageParams message = MakeSshError(kMsgDebugLine);
    message.AddArgument(line.GetString());
    sink->OnMessage(&message, ITransportSink::kMessageDebug);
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
    return m_debugLevel.load(std::memory_order_acquire);
}

// ---- States

bool Transport::SetState(int state)
{
    int notify = 0;
    VUnknownPointer<ITransportSink> sink;
    {
        ScopedLock guard(m_lock);
        if (!IsStateChangeAllowed(m_state, state)) {
            Log(1, "Discarding invalid state change from %1!hs! to %2!hs!.", GetStateName(m_state),
                GetStateName(state));
            return false;
        }
        Log(1, "Changing state from %1!hs! to %2!hs!", GetStateName(m_state), GetStateName(state));
        m_state = state;
        if (state == STATE_EXPECT_KEX_INIT)
            notify = ITransportSink::kStateConnecting;
        else if (state == STATE_KEY_EXCHANGE || state == STATE_EXPECT_NEWKEYS)
            notify = ITransportSink::kStateKeyExchange;
        else if (state == STATE_CONNECTION)
            notify = ITransportSink::kStateReady;
        if (notify && m_sink)
            sink = m_sink;
    }
    if (sink) {
        // Out of the lock even when the caller holds it: the lock is
        // recursive, so give all levels back around the call.
        sink->OnStateChange(notify);
    }
    return true;
}

void Transport::SetProbeOnly(bool probeOnly)
{
    ScopedLock guard(m_lock);
    m_probeOnly = probeOnly;
}

void Transport::GetLock(ISynchObject** lock)
{
    *lock = AddRefPointer<ISynchObject>(m_lock).Detach();
}

// ---- Connecting

void Transport::Connect(ISocket* socket, ITransportSink* sink, ITransportConfig* config)
{
    {
        ScopedLock guard(m_lock);
        m_socket = AddRefPointer(socket);
        m_sink = AddRefPointer(sink);
        m_config = AddRefPointer(config);
        m_writeLimit = m_writeBufferCount;
        m_ring.RemoveAll();
        for (unsigned i = 0; i < m_receiveBufferCount; ++i)
            m_ring.Add(RingEntry());
        m_currentEntry = 0;
    }
    if (socket)
        socket->SetSink(this);
    LibraryVersion version = {};
    GetLibraryVersion(&version);
    if (GetDebugLevel() > 3)
        Log(1, "Bollard version %1!hs! (init timing: %2!d! milliseconds)", version.versionText,
            (int)(GetInitDuration() / 10000));
    else
        Log(1, "Bollard version %1!hs!", version.versionText);
    ConnectEnd();
}

void Transport::OnConnect(uint32_t cookie, uint32_t status)
{
    VUnknownPointer<ITransport> self = HoldSelf();
    VReportMessageParams error = MakeReportMessage(status);
    if (cookie == 777 && status) {
        VReportMessageParams wrapped = MakeSshError(kMsgPreConnectCommand);
        wrapped.AddTextArgument(error.GetTextNoNewline());
        error = wrapped;
    }
    if (status == 0) {
        {
            ScopedLock guard(m_lock);
            if (m_socket) {
                int one = 1;
                m_socket->SetOption(1, &one, 4, 6);
            }
            m_connectTime = CurrentFileTime();
            m_identificationReceived = false;
            SetState(STATE_EXPECT_KEX_INIT);
            QueueIdentification();
        }
        StartReads();
    } else {
        bool haveSocket;
        {
            ScopedLock guard(m_lock);
            haveSocket = m_socket != nullptr;
        }
        if (haveSocket)
            CloseTransport(false, &error);
    }
}

void Transport::OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result)
{
    VArray<Waiter> waiters;
    {
        ScopedLock guard(m_lock);
        bool waiting = m_waiters.GetCount() > 0;
        bool ok = status && status->GetCode() == 0;
        if (waiting) {
            Log(4, "OnHostname() : satisfying GetRemoteFQDN().");
            m_remoteNameResolved = true;
        } else if (ok && result && result->addresses.GetCount()) {
            Log(2, "Resolved hostname to %1!hs!", result->addresses[0]->ToText(false).GetString());
        }
        if (!waiting)
            return;  // the socket's own connect-time look-up
        m_lookupPending = false;
        if (!ok || !result || result->name.IsEmpty()) {
            if (m_remoteNameResolved)
                Log(1, "WARNING : Could not get remote FQDN: %1", status ? status->GetTextNoNewline() : "");
        } else {
            VUnknownPointer<IInternetAddress> numeric(CreateAddressFromNumericHost(result->name.GetString(), 0));
            if (numeric) {
                Log(m_remoteNameResolved ? 1 : 4, "OnHostname() : hostname was numeric ip.");
            } else {
                Log(4, "OnHostname() : have hostname, recording.");
                m_remoteNameResolved = true;
                m_remoteName = result->name;
            }
        }
        waiters = m_waiters;
        m_waiters.RemoveAll();
    }
    for (unsigned i = 0; i < waiters.GetCount(); ++i) {
        auto* callback = QueryHeldInterface<IHostnameResolverSink>(waiters[i].callback, IID_IHostnameResolverSink);
        if (callback)
            callback->OnResolved(waiters[i].cookie, status, result);
        waiters[i].callback.Reset();
    }
    (void)cookie;
}

const char* Transport::GetRemoteFQDN(IUnknown* callback, intptr_t cookie)
{
    ScopedLock guard(m_lock);
    if (m_remoteNameResolved) {
        Log(4, "GetRemoteFQDN() : already resolved: %1!hs!.", m_remoteName.GetString());
        return m_remoteName.GetString();
    }
    if (m_lookupPending) {
        Log(4, "GetRemoteFQDN() : lookup pending.");
        if (callback)
            m_waiters.Add(Waiter{AddRefPointer(callback), cookie});
        return nullptr;
    }
    VUnknownPointer<IInternetAddress> address;
    uint32_t status = m_socket ? m_socket->GetPeerAddress(address.Receive()) : 107;
    if (status || !address) {
        m_remoteNameResolved = true;
        VReportMessageParams error = MakeReportMessage(status);
        Log(1, "WARNING : Could not get remote address: %1", error.GetTextNoNewline());
        return m_remoteName.GetString();
    }
    VUnknownPointer<IHostnameResolver> resolver = AddRefPointer(SSH2::GetHostnameResolver());
    Log(4, "GetRemoteFQDN() : starting lookup.");
    m_waiters.Add(Waiter{AddRefPointer(callback), cookie});
    m_lookupPending = true;
    if (resolver) {
        guard.Unlock();
        resolver->ResolveAddress(this, 0, address, 0);
    }
    return nullptr;
}

// ---- Closing

void Transport::Close(bool force)
{
    VUnknownPointer<Service> service;
    {
        ScopedLock guard(m_lock);
        if (m_state < STATE_EXPECT_KEX_INIT) {
            if (m_state == STATE_TRANSPORT_STOPPING)
                return;
        } else {
            SetState(STATE_TRANSPORT_STOPPING);
            service = m_service;
        }
    }
    bool finished = true;
    if (service) {
        finished = service->Stop();
        service.Reset();
    }
    if (finished || force)
        BeginClose(force);
}

void Transport::ServiceStopped()
{
    BeginClose(false);
}

void Transport::BeginClose(bool force)
{
    bool closeNow = false;
    {
        ScopedLock guard(m_lock);
        if (m_state > STATE_CLOSING)
            SetState(STATE_CLOSING);
        // A forced close does not wait for queued packets: one held behind a
        // key exchange (a DISCONNECT after a bad packet) would never leave.
        if (m_normalQueue.GetCount() == 0 || force) {
            if (m_state != STATE_CLOSED)
                SetState(STATE_ALMOST_CLOSED);
            closeNow = true;
        }
    }
    if (closeNow)
        CloseTransport(force, nullptr);
    else
        Pump();
}

void Transport::CloseTransport(bool force, IReportMessageParams* error)
{
    VUnknownPointer<ITransport> self = HoldSelf();
    VReportMessageParams own;
    VUnknownPointer<Service> service;
    VUnknownPointer<ITransportSink> sink;
    VUnknownPointer<ISocket> socket;
    int kind = ITransportSink::kDisconnectError;
    VReportMessageParams reported;
    {
        ScopedLock guard(m_lock);
        if (!error) {
            bool closedEarly = m_state == STATE_NOT_CONNECTED || m_state == STATE_EXPECT_NEWKEYS ||
                               (!m_probeOnly && (m_state == STATE_EXPECT_KEX_INIT || m_state == STATE_KEY_EXCHANGE));
            if (closedEarly)
                own = MakeSshError(kErrConnectionClosed);
            error = &own;
        }
        Log(9, "RECV: CloseTransport(rmpTransportError=0x%1!08x!)", error->GetCode());
        if (m_state == STATE_CLOSED) {
            guard.Unlock();
            return;
        }
        SetState(STATE_CLOSED);
        socket = std::move(m_socket);
        DrainQueue(m_normalQueue);
        DrainQueue(m_kexQueue);
        service = std::move(m_service);
        m_closeTime = CurrentFileTime();
        if (m_disconnectKind) {
            reported = m_disconnectMessage;
            kind = m_disconnectKind;
        } else {
            reported.CopyFrom(error);
        }
        sink = m_sink;
    }
    if (socket) {
        socket->Shutdown(force ? SHUT_RD : SHUT_WR);
        socket->Close();
        socket->SetSink(nullptr);
        socket.Reset();
    }
    if (service) {
        service->OnTransportClosed(error);
        service.Reset();
    }
    {
        ScopedLock guard(m_lock);
        uint64_t seconds = (m_closeTime - m_connectTime) / 10000000ull;
        VReportMessageParams statistics = MakeSshError(kMsgConnectionStatistics);
        statistics.AddFormattedArgument64("%1!I64u!", seconds);
        statistics.AddFormattedArgument64("%1!I64u!", m_bytesSent);
        statistics.AddFormattedArgument64("%1!I64u!", m_bytesReceived);
        Log(1, "%1", statistics.GetTextNoNewline());
    }
    if (sink) {
        sink->OnDisconnected(&reported, kind);
        sink.Reset();
    }
    VUnknownPointer<IKexMethod> kex;
    VUnknownPointer<ITransportConfig> config;
    {
        ScopedLock guard(m_lock);
        kex = std::move(m_kex);
        config = std::move(m_config);
    }
    kex.Reset();
    config.Reset();
}

void Transport::Disconnect(uint32_t reason, IReportMessageParams* message, IReportMessageParams* detail,
                           bool force)
{
    bool send = false;
    bool closeNow = false;
    {
        ScopedLock guard(m_lock);
        if (!m_disconnectKind) {
            m_disconnectKind = ITransportSink::kDisconnectSent;
            if (detail && detail->GetCode())
                m_disconnectMessage.CopyFrom(detail);
            else if (message)
                m_disconnectMessage.CopyFrom(message);
        }
        if (m_state <= STATE_CLOSING)
            return;
        const char* text = message ? message->GetTextNoNewline() : "";
        Log(1, "SEND: Disconnect packet: %1", text);
        if (m_identificationReceived || force) {
            size_t length = strlen(text);
            SSHPacket* packet = new SSHPacket((int32_t)(4 * length + 128), false);
            packet->BeginMessage(SSH_MSG_DISCONNECT);
            packet->PutUInt32(reason);
            VUnicodeString wide(text);
            packet->PutUtf8String(wide.GetString(), nullptr);
            packet->PutCString("en");
            if (m_hold)
                m_kexQueue.AddTail(packet);
            else
                m_normalQueue.AddTail(packet);
            SetState(STATE_SEND_DISCONNECT);
            send = true;
        } else {
            closeNow = true;
        }
    }
    if (send)
        Pump();
    if (closeNow)
        BeginClose(false);
}

void Transport::DisconnectWith(uint32_t reason, uint32_t code, const char* insert)
{
    VReportMessageParams message = MakeSshError(code);
    if (insert)
        message.AddArgument(insert);
    Disconnect(reason, &message, nullptr, false);
}

void Transport::DisconnectWithDetail(uint32_t reason, uint32_t code, VReportMessageParams& detail)
{
    VReportMessageParams message = MakeSshError(code);
    Disconnect(reason, &message, &detail, false);
}

void Transport::ProtocolError(SSHPacket* packet)
{
    DisconnectWith(kDisconnectProtocolError, kErrInvalidPacketStructure);
    if (packet)
        packet->LogText(this);
}

// ---- Dispatch

void Transport::TouchActivity()
{
    ScopedLock guard(m_lock);
    m_lastActivity = CurrentFileTime();
}

void Transport::Dispatch(SSHPacket* packet)
{
    packet->LogDump(9, "[RECV] : \r\n%1", this);
    uint32_t sequence = m_receiveSequence - 1;
    unsigned char type = 0;
    packet->RaiseNoThrow();
    if (!packet->GetMessageType(type)) {
        packet->LowerNoThrow();
        ProtocolError(packet);
        return;
    }
    bool ok = true;
    try {
        switch (type) {
        case SSH_MSG_DISCONNECT:
            ok = HandleDisconnect(packet);
            break;
        case SSH_MSG_IGNORE:
            ok = HandleIgnore(packet);
            break;
        case SSH_MSG_UNIMPLEMENTED:
            ok = HandleUnimplemented(packet);
            break;
        case SSH_MSG_DEBUG:
            ok = HandleDebug(packet);
            break;
        case SSH_MSG_SERVICE_REQUEST:
            ok = HandleServiceRequest(packet);
            break;
        case SSH_MSG_SERVICE_ACCEPT:
            ok = HandleServiceAccept(packet);
            break;
        case SSH_MSG_KEXINIT:
            ok = HandleKexInit(packet);
            break;
        case SSH_MSG_NEWKEYS:
            ok = HandleNewKeys(packet);
            break;
        case SSH_MSG_EXT_INFO:
            ok = HandleExtInfo(packet);
            break;
        default:
            ok = true;
            break;
        }
    } catch (const SSHPacketError&) {
        ok = false;
    }
    if (type <= SSH_MSG_SERVICE_ACCEPT && type >= SSH_MSG_DISCONNECT && ok)
        TouchActivity();
    if (type <= SSH_MSG_NEWKEYS && type >= SSH_MSG_DISCONNECT &&
        (type <= SSH_MSG_EXT_INFO || type >= SSH_MSG_KEXINIT)) {
        packet->LowerNoThrow();
        if (!ok)
            ProtocolError(packet);
        return;
    }
    packet->LowerNoThrow();

    bool handled = false;
    try {
        if (type >= 30 && type <= 49) {
            VUnknownPointer<IKexMethod> method;
            {
                ScopedLock guard(m_lock);
                if (m_ignoreNext) {
                    m_ignoreNext = false;
                    return;
                }
                method = m_kex;
            }
            if (method) {
                handled = method->HandleMessage(packet);
                method.Reset();
            }
            if (handled)
                return;
        } else if (type >= 50) {
            VUnknownPointer<Service> service(GetService());
            if (service) {
                handled = service->HandleMessage(packet);
                service.Reset();
            }
            if (handled) {
                TouchActivity();
                return;
            }
        }
    } catch (const SSHPacketError&) {
        ProtocolError(packet);
        return;
    }
    SendUnimplemented(sequence);
    if (type < 30 || type > 49)
        TouchActivity();
}

void Transport::SendUnimplemented(uint32_t sequence)
{
    SSHPacket* packet = new SSHPacket(64, false);
    packet->BeginMessage(SSH_MSG_UNIMPLEMENTED);
    packet->PutUInt32(sequence);
    SendPacket(packet);
}

bool Transport::HandleDisconnect(SSHPacket* packet)
{
    SetState(STATE_CLOSING);
    uint32_t reason = 2;
    VUnicodeString description;
    VString language;
    if (!packet->GetUInt32(reason) || !packet->GetUtf8String(description, false) || !packet->GetString(language))
        reason = reason ? reason : 2;
    uint32_t code = (reason >= 1 && reason <= 15) ? kErrDisconnectBase + reason : kErrDisconnectBase;
    VReportMessageParams message = MakeSshError(code);
    message.AddArgumentWide(description.GetString());
    message.AddArgument(language.GetString());
    message.AddFormattedArgument("%1!d!", reason);
    Log(1, "RECV: Disconnect packet (reason: %1!d!: %2)", reason, message.GetTextNoNewline());
    {
        ScopedLock guard(m_lock);
        if (!m_disconnectKind) {
            m_disconnectKind = ITransportSink::kDisconnectReceived;
            m_disconnectMessage = message;
        }
    }
    CloseTransport(false, nullptr);
    return true;
}

bool Transport::HandleIgnore(SSHPacket* packet)
{
    Log(2, "RECV: SSH_MSG_IGNORE");
    packet->SkipToEnd();
    return true;
}

bool Transport::HandleUnimplemented(SSHPacket* packet)
{
    Log(1, "RECV: SSH_MSG_UNIMPLEMENTED");
    uint32_t sequence = 0;
    if (!packet->GetUInt32(sequence))
        return false;
    VReportMessageParams message = MakeSshError(kErrPeerUnimplemented);
    message.AddFormattedArgument("%1!u!", sequence);
    Disconnect(kDisconnectProtocolError, &message, nullptr, false);
    return true;
}

bool Transport::HandleDebug(SSHPacket* packet)
{
    bool display = false;
    VUnicodeString text;
    VString language;
    if (!packet->GetBoolean(display) || !packet->GetUtf8String(text, true) || !packet->GetString(language))
        return false;
    VUnicodeString clean;
    const wchar_t* p = text.GetString();
    for (; p && *p; ++p) {
        wchar_t c = *p;
        if (c < 27 || (c >= 127 && c <= 255))
            continue;
        wchar_t one[2] = {c, 0};
        clean += one;
    }
    VReportMessageParams message = MakeSshError(kMsgPeerDebug);
    message.AddArgumentWide(clean.GetString());
    if (VUnknownPointer<ITransportSink> sink = CopyUnderLock(m_lock, m_sink))
        sink->OnMessage(&message, display ? ITransportSink::kMessageDisplay : ITransportSink::kMessagePeer);
    return true;
}

void Transport::SendIgnore(uint32_t n)
{
    Log(2, "SEND: SSH_MSG_IGNORE");
    SSHPacket* packet = new SSHPacket((int32_t)n + 10, false);
    packet->BeginMessage(SSH_MSG_IGNORE);
    packet->PutUInt32(n);
    packet->PutRandomBytes((int32_t)n);
    SendPacket(packet);
}

void Transport::SendDebug(bool alwaysDisplay, const wchar_t* message, const char* language)
{
    Log(1, "SEND: SSH_MSG_DEBUG");
    size_t length = message ? wcslen(message) : 0;
    SSHPacket* packet = new SSHPacket((int32_t)(length * 4 + 128), false);
    packet->BeginMessage(SSH_MSG_DEBUG);
    packet->PutByte(alwaysDisplay ? 1 : 0);
    packet->PutUtf8String(message, nullptr);
    packet->PutCString(language ? language : "");
    SendPacket(packet);
}

// ---- Services

void Transport::RegisterService(const char* name, ServiceFactory factory)
{
    ScopedLock guard(m_lock);
    m_serviceMap.FindOrAdd(VString(name))->value = factory;
}

Service* Transport::CreateService(const char* name, bool logTransportMap)
{
    ServiceFactory factory = nullptr;
    bool useTransportMap;
    {
        ScopedLock guard(m_lock);
        useTransportMap = m_serviceMap.GetCount() > 0;
        if (useTransportMap) {
            auto* entry = m_serviceMap.Find(VString(name));
            factory = entry ? entry->value : nullptr;
            if (logTransportMap) {
                if (factory)
                    Log(5, "Creating service through transport specific service map for %1!hs!", name);
                else
                    Log(5, "Failed to find %1!hs! in transport specific service map", name);
            }
        }
    }
    if (useTransportMap)
        return factory ? factory(name, this) : nullptr;
    return CreateGlobalService(name, this);
}

Service* Transport::GetService()
{
    return CopyUnderLock(m_lock, m_service).Detach();
}

void Transport::SetService(Service* service)
{
    VUnknownPointer<ITransportSink> sink;
    {
        ScopedLock guard(m_lock);
        m_service = AddRefPointer(service);
        sink = m_sink;
    }
    if (sink) {
        sink->OnStateChange(ITransportSink::kStateReady);
        sink->OnConnected();
    }
}

bool Transport::HandleServiceRequest(SSHPacket* packet)
{
    VString name;
    if (!packet->GetString(name))
        return false;
    Log(1, "RECV: SERVICE_REQUEST[%1!hs!]", name.GetString());
    if (VUnknownPointer<Service>(GetService())) {
        DisconnectWith(kDisconnectServiceNotAvailable, kErrSecondService, name.GetString());
        return true;
    }
    VUnknownPointer<Service> service(CreateService(name.GetString(), false));
    if (!service) {
        DisconnectWith(kDisconnectServiceNotAvailable, kErrServiceNotAvailable, name.GetString());
        return true;
    }
    SendServiceAccept(name.GetString());
    SetService(service);
    service->Start();
    return true;
}

void Transport::SendServiceAccept(const char* name)
{
    Log(1, "SEND: SERVICE_ACCEPT[%1!hs!]", name);
    SSHPacket* packet = new SSHPacket(128, false);
    packet->BeginMessage(SSH_MSG_SERVICE_ACCEPT);
    if (m_capabilityWord & kCapNameInServiceAccept)
        packet->PutCString(name);
    SendPacket(packet);
}

bool Transport::HandleServiceAccept(SSHPacket* packet)
{
    VString name("ssh-userauth");
    if (packet->GetRemaining() > 0) {
        VString given;
        if (packet->GetString(given))
            name = given;
    }
    VUnknownPointer<Service> service;
    VUnknownPointer<Service> current(GetService());
    if (!current && IsServiceAllowed(name.GetString()))
        service = CreateService(name.GetString(), true);
    current.Reset();
    Log(1, "RECV: SERVICE_ACCEPT[%1!hs!] -- %2!hs!", name.GetString(), service ? "OK" : "ERROR");
    if (!service) {
        DisconnectWith(kDisconnectServiceNotAvailable, kErrServiceAcceptState, name.GetString());
        return true;
    }
    SetService(service);
    service->Start();
    return true;
}

// ---- Accessors

uint32_t Transport::GetPeerAddress(IInternetAddress** address)
{
    ScopedLock guard(m_lock);
    *address = nullptr;
    return m_socket ? m_socket->GetPeerAddress(address) : 107;
}

uint32_t Transport::GetLocalAddress(IInternetAddress** address)
{
    ScopedLock guard(m_lock);
    *address = nullptr;
    return m_socket ? m_socket->GetLocalAddress(address) : 107;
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
    bool server = IsServer();
    *sending = server ? m_negotiation.GetCipherServerToClient() : m_negotiation.GetCipherClientToServer();
    *receiving = server ? m_negotiation.GetCipherClientToServer() : m_negotiation.GetCipherServerToClient();
    return !sending->IsEmpty() && !receiving->IsEmpty();
}

bool Transport::GetNegotiatedMacs(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    bool server = IsServer();
    *sending = server ? m_negotiation.GetMacServerToClient() : m_negotiation.GetMacClientToServer();
    *receiving = server ? m_negotiation.GetMacClientToServer() : m_negotiation.GetMacServerToClient();
    return !sending->IsEmpty() && !receiving->IsEmpty();
}

bool Transport::GetNegotiatedCompression(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    bool server = IsServer();
    *sending = server ? m_negotiation.GetCompressionServerToClient() : m_negotiation.GetCompressionClientToServer();
    *receiving = server ? m_negotiation.GetCompressionClientToServer() : m_negotiation.GetCompressionServerToClient();
    return !sending->IsEmpty() && !receiving->IsEmpty();
}

bool Transport::GetNegotiatedKex(VString* name)
{
    ScopedLock guard(m_lock);
    *name = m_negotiation.GetKex();
    return !name->IsEmpty();
}

bool Transport::GetNegotiatedHostKeyAlgorithm(VString* name)
{
    ScopedLock guard(m_lock);
    *name = m_negotiation.GetHostKey();
    return !name->IsEmpty();
}

void Transport::GetPeerKexList(VString* list)
{
    ScopedLock guard(m_lock);
    *list = m_negotiation.GetPeerKexList();
}

void Transport::GetPeerHostKeyAlgorithmList(VString* list)
{
    ScopedLock guard(m_lock);
    *list = m_negotiation.GetPeerHostKeyList();
}

void Transport::GetPeerCipherLists(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    bool server = IsServer();
    *sending = server ? m_negotiation.GetPeerCipherServerToClientList() : m_negotiation.GetPeerCipherClientToServerList();
    *receiving = server ? m_negotiation.GetPeerCipherClientToServerList() : m_negotiation.GetPeerCipherServerToClientList();
}

void Transport::GetPeerMacLists(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    bool server = IsServer();
    *sending = server ? m_negotiation.GetPeerMacServerToClientList() : m_negotiation.GetPeerMacClientToServerList();
    *receiving = server ? m_negotiation.GetPeerMacClientToServerList() : m_negotiation.GetPeerMacServerToClientList();
}

void Transport::GetPeerCompressionLists(VString* sending, VString* receiving)
{
    ScopedLock guard(m_lock);
    bool server = IsServer();
    *sending = server ? m_negotiation.GetPeerCompressionServerToClientList()
                      : m_negotiation.GetPeerCompressionClientToServerList();
    *receiving = server ? m_negotiation.GetPeerCompressionClientToServerList()
                        : m_negotiation.GetPeerCompressionServerToClientList();
}

bool Transport::GetRemoteIdentification(VString* text)
{
    ScopedLock guard(m_lock);
    if (!m_identificationReceived)
        return false;
    *text = m_peerIdentification;
    return true;
}

bool Transport::GetRemoteSoftware(VString* product, VString* version)
{
    ScopedLock guard(m_lock);
    if (!m_identificationReceived)
        return false;
    *product = m_remote.GetProductName();
    *version = m_remote.GetSoftwareVersion();
    return true;
}

void Transport::SetWriteBufferSize(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_writeBufferSize = ClampSize(n);
}

void Transport::SetWriteBufferCount(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_writeBufferCount = ClampCount(n);
}

void Transport::SetReceiveBufferSize(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_receiveBufferSize = ClampSize(n);
}

void Transport::SetReceiveBufferCount(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_receiveBufferCount = ClampCount(n);
}

void Transport::VisitConnection(IConnectionVisitor* visitor)
{
    ScopedLock guard(m_lock);
    if (visitor) {
        // The visitor may put another socket in the holder.
        ISocket* socket = m_socket.Detach();
        visitor->Visit(&socket, this);
        m_socket = socket;
    }
}

void Transport::SetIdentificationString(const char* text)
{
    ScopedLock guard(m_lock);
    m_replacementIdentification = text ? text : "";
}

void Transport::SendRequestSuccess()
{
    SSHPacket* packet = new SSHPacket(128, false);
    packet->BeginMessage(81);
    SendPacket(packet);
}

void Transport::SendRequestFailure()
{
    SSHPacket* packet = new SSHPacket(128, false);
    packet->BeginMessage(82);
    SendPacket(packet);
}

uint64_t Transport::GetIdleSeconds()
{
    ScopedLock guard(m_lock);
    return (CurrentFileTime() - m_lastActivity) / 10000000ull;
}

void* Transport::GetKexUserContext()
{
    ScopedLock guard(m_lock);
    return m_kex ? m_kex->GetUserContext() : nullptr;
}

}  // namespace SSH2
