#include "ssh/channels/channel_processor.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/channels/connection_service.h"
#include "ssh/ssh1/connection_service.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

const int32_t kPacketRoom = 128;
// Message number, recipient, type and the data string's length, with room
// to spare for the transport's header.
const uint32_t kDataOverhead = 50;

uint64_t Now() { return FileTimeToUInt64(UnixTimeToFileTime(VTimeValue((int32_t)time(nullptr)))); }

uint32_t OpenFailureCode(uint32_t reason)
{
    switch (reason) {
    case 1: return kErrOpenProhibited;
    case 2: return kErrOpenConnectFailed;
    case 3: return kErrOpenUnknownType;
    case 4: return kErrOpenResourceShortage;
    default: return kErrOpenConnectFailed;
    }
}

}  // namespace

IChannelProcessor* CreateChannelProcessor(IPacketPump* pump)
{
    if (!pump)
        return nullptr;
    if (pump->GetProtocolVersion() == 1)
        return SSH1::CreateChannelProcessor(pump);
    return new ChannelProcessor(pump);
}

ChannelProcessor::ChannelProcessor(IPacketPump* pump)
    : m_lock(new VCriticalSection), m_pump(AddRefPointer(pump)), m_localId(0),
      m_localWindow(0), m_localMaxPacket(0), m_remoteId(0), m_remoteWindow(0), m_remoteMaxPacket(0),
      m_state(kCreated), m_eofSent(false), m_openTime(Now()), m_bytesSent(0), m_bytesReceived(0)
{
    if (m_pump)
        m_service = GetConnectionService(m_pump);
}

ChannelProcessor::~ChannelProcessor() = default;

VUnknownPointer<IPacketPump> ChannelProcessor::TakePump() { return CopyUnderLock(m_lock, m_pump); }

void ChannelProcessor::Log(int level, const char* format, ...)
{
    VUnknownPointer<IPacketPump> pump = TakePump();
    if (!pump)
        return;
    if (IDebugOutput* output = QueryHeldInterface<IDebugOutput>(pump, IID_IDebugOutput)) {
        va_list args;
        va_start(args, format);
        output->PrintV(level, format, args);
        va_end(args);
    }
}

int ChannelProcessor::GetState()
{
    ScopedLock lock(m_lock);
    return m_state;
}

bool ChannelProcessor::IsOpen()
{
    ScopedLock lock(m_lock);
    return m_state == kOpen;
}

bool ChannelProcessor::IsClosing()
{
    ScopedLock lock(m_lock);
    return m_state == kCloseSent || m_state == kClosed;
}

uint64_t ChannelProcessor::GetOpenTime()
{
    ScopedLock lock(m_lock);
    return m_openTime;
}

uint64_t ChannelProcessor::GetBytesSent()
{
    ScopedLock lock(m_lock);
    return m_bytesSent;
}

uint64_t ChannelProcessor::GetBytesReceived()
{
    ScopedLock lock(m_lock);
    return m_bytesReceived;
}

uint32_t ChannelProcessor::GetLocalWindow()
{
    ScopedLock lock(m_lock);
    return m_localWindow;
}

uint32_t ChannelProcessor::GetRemoteWindow()
{
    ScopedLock lock(m_lock);
    return m_remoteWindow;
}

uint32_t ChannelProcessor::GetLocalMaxPayload()
{
    ScopedLock lock(m_lock);
    return m_localMaxPacket > kDataOverhead ? m_localMaxPacket - kDataOverhead : 0;
}

uint32_t ChannelProcessor::GetRemoteMaxPayload()
{
    ScopedLock lock(m_lock);
    // A peer limit at or below the overhead leaves no room; send a byte at a
    // time rather than nothing at all.
    return m_remoteMaxPacket > kDataOverhead ? m_remoteMaxPacket - kDataOverhead : 1;
}

uint32_t ChannelProcessor::GetLocalChannelId()
{
    ScopedLock lock(m_lock);
    return m_localId;
}

uint32_t ChannelProcessor::GetRemoteChannelId()
{
    ScopedLock lock(m_lock);
    return m_remoteId;
}

void ChannelProcessor::ConsumeRemoteWindow(uint32_t n)
{
    ScopedLock lock(m_lock);
    m_remoteWindow = n > m_remoteWindow ? 0 : m_remoteWindow - n;
    m_bytesSent += n;
}

SSHPacket* ChannelProcessor::NewPacket(unsigned char type, int32_t capacity)
{
    SSHPacket* packet = new SSHPacket(capacity, false);
    packet->BeginMessage(type);
    return packet;
}

void ChannelProcessor::SendPacket(SSHPacket* packet)
{
    VUnknownPointer<SSHPacket> owned(packet);  // the caller's, dropped when there is no pump
    if (!owned)
        return;
    VUnknownPointer<IPacketPump> pump = TakePump();
    if (pump)
        pump->SendPacket(owned.Detach());
}

uint32_t ChannelProcessor::SendData(const void* data, uint32_t length)
{
    return SendDataPieces(false, 0, static_cast<const unsigned char*>(data), length);
}

uint32_t ChannelProcessor::SendExtendedData(uint32_t type, const void* data, uint32_t length)
{
    return SendDataPieces(type != 0, type, static_cast<const unsigned char*>(data), length);
}

uint32_t ChannelProcessor::SendDataPieces(bool extended, uint32_t type, const unsigned char* data,
                                          uint32_t length)
{
    VUnknownPointer<IPacketPump> pump;
    uint32_t n, remoteId, piece;
    {
        ScopedLock lock(m_lock);
        if (m_state != kOpen || !m_pump)
            return 0;
        n = length < m_remoteWindow ? length : m_remoteWindow;
        m_remoteWindow -= n;
        m_bytesSent += n;
        remoteId = m_remoteId;
        piece = m_remoteMaxPacket > kDataOverhead ? m_remoteMaxPacket - kDataOverhead : 1;
        pump = m_pump;
    }
    VUnknownPointer<ISynchObject> transportLock;
    pump->GetLock(transportLock.Receive());
    {
        // The pieces of one call stay together in the transport's queue.
        ScopedLock hold(transportLock);
        for (uint32_t done = 0; done < n;) {
            uint32_t size = n - done < piece ? n - done : piece;
            SSHPacket* packet = NewPacket(extended ? SSH_MSG_CHANNEL_EXTENDED_DATA : SSH_MSG_CHANNEL_DATA,
                                          (int32_t)(size + kDataOverhead));
            packet->PutUInt32(remoteId);
            if (extended)
                packet->PutUInt32(type);
            packet->PutStringBytes(data + done, (int32_t)size);
            pump->SendPacket(packet);
            done += size;
        }
    }
    return n;
}

bool ChannelProcessor::ClaimDataWindow(uint32_t& length)
{
    if (m_state != kOpen) {
        length = 0;
        return false;
    }
    if (length > m_remoteWindow)
        length = m_remoteWindow;
    uint32_t piece = m_remoteMaxPacket > kDataOverhead ? m_remoteMaxPacket - kDataOverhead : 1;
    if (length > piece)
        length = piece;
    m_remoteWindow -= length;
    return length != 0;
}

SSHPacket* ChannelProcessor::NewDataPacket(uint32_t& length, bool extended, uint32_t type)
{
    ScopedLock lock(m_lock);
    if (!ClaimDataWindow(length))
        return nullptr;
    SSHPacket* packet = NewPacket(extended ? SSH_MSG_CHANNEL_EXTENDED_DATA : SSH_MSG_CHANNEL_DATA,
                                  (int32_t)(length + kDataOverhead));
    packet->PutUInt32(m_remoteId);
    if (extended)
        packet->PutUInt32(type);
    return packet;
}

bool ChannelProcessor::BeginDataInPlace(SSHPacket* packet, uint32_t& length)
{
    uint32_t available = (uint32_t)(packet->GetLength() - kChannelDataHeader);
    if (packet->GetLength() < kChannelDataHeader || length > available || !packet->IsGrowable()) {
        length = 0;
        return false;
    }
    uint32_t remoteId;
    {
        ScopedLock lock(m_lock);
        if (!ClaimDataWindow(length))
            return false;
        remoteId = m_remoteId;
    }
    unsigned char* header = packet->GetPointerAt(0);
    memset(header, 0, 5);
    header[5] = SSH_MSG_CHANNEL_DATA;
    for (int i = 0; i < 4; i++) {
        header[6 + i] = (unsigned char)(remoteId >> (24 - 8 * i));
        header[10 + i] = (unsigned char)(length >> (24 - 8 * i));
    }
    return true;
}

SSHPacket* ChannelProcessor::Open(const char* type, uint32_t window, uint32_t maxPacket)
{
    VUnknownPointer<ConnectionService> service;
    {
        ScopedLock lock(m_lock);
        if (!m_service || m_state != kCreated)
            return nullptr;
        service = m_service;
    }
    uint32_t id = service->AllocateId(this);
    service.Reset();
    ScopedLock lock(m_lock);
    m_localId = id;
    m_state = kOpening;
    m_localWindow = window;
    m_localMaxPacket = maxPacket;
    SSHPacket* packet = NewPacket(SSH_MSG_CHANNEL_OPEN, kPacketRoom);
    packet->PutCString(type);
    packet->PutUInt32(id);
    packet->PutUInt32(window);
    packet->PutUInt32(maxPacket);
    return packet;
}

void ChannelProcessor::SendOpenConfirmation(uint32_t window, uint32_t maxPacket)
{
    VUnknownPointer<ConnectionService> service;
    {
        ScopedLock lock(m_lock);
        if ((m_state != kPeerOpened && m_state != kClosedBeforeConfirm) || !m_service)
            return;
        service = m_service;
    }
    uint32_t id = service->AllocateId(this);
    service.Reset();
    SSHPacket* packet;
    bool closeNow;
    {
        ScopedLock lock(m_lock);
        closeNow = m_state == kClosedBeforeConfirm;
        m_localId = id;
        m_localWindow = window;
        m_localMaxPacket = maxPacket;
        m_state = kOpen;
        packet = NewPacket(SSH_MSG_CHANNEL_OPEN_CONFIRMATION, kPacketRoom);
        packet->PutUInt32(m_remoteId);
        packet->PutUInt32(id);
        packet->PutUInt32(window);
        packet->PutUInt32(maxPacket);
    }
    SendPacket(packet);
    Log(3, "SEND[%1!u!]: Send_channel_open_success()", id);
    if (closeNow)
        Close(false);
}

void ChannelProcessor::SendOpenFailure(uint32_t reason, IReportMessageParams* text)
{
    SSHPacket* packet;
    uint32_t remoteId;
    {
        ScopedLock lock(m_lock);
        if (m_state != kPeerOpened && m_state != kClosedBeforeConfirm)
            return;
        remoteId = m_remoteId;
        packet = NewPacket(SSH_MSG_CHANNEL_OPEN_FAILURE, kPacketRoom);
        packet->PutUInt32(remoteId);
        packet->PutUInt32(reason);
        // RFC 4254 makes both strings mandatory, whatever the peer is
        // known to send itself.
        VString description;
        if (text && text->GetCode()) {
            const char* narrow = text->GetTextNoNewline();
            description = LocaleToUtf8(narrow, strlen(narrow));
        }
        packet->PutString(description);
        packet->PutCString("en");
    }
    SendPacket(packet);
    Log(3, "SEND[remote=%1!u!]: Send_channel_open_failure()", remoteId);
    ReleaseFromService();
}

void ChannelProcessor::SendEof()
{
    SSHPacket* packet;
    uint32_t id;
    {
        ScopedLock lock(m_lock);
        if ((m_state != kOpen && m_state != kCloseReceived) || m_eofSent)
            return;
        m_eofSent = true;
        id = m_localId;
        packet = NewPacket(SSH_MSG_CHANNEL_EOF, kPacketRoom);
        packet->PutUInt32(m_remoteId);
    }
    Log(1, "SEND[%1!u!]: SSH_MSG_CHANNEL_EOF", id);
    SendPacket(packet);
}

void ChannelProcessor::AdjustWindow(uint32_t n)
{
    SSHPacket* packet;
    {
        ScopedLock lock(m_lock);
        if (m_state != kOpen)
            return;
        m_localWindow += n;
        packet = NewPacket(SSH_MSG_CHANNEL_WINDOW_ADJUST, kPacketRoom);
        packet->PutUInt32(m_remoteId);
        packet->PutUInt32(n);
    }
    SendPacket(packet);
}

void ChannelProcessor::SendFailure(bool wantReply)
{
    SSHPacket* packet;
    {
        ScopedLock lock(m_lock);
        if (!wantReply || m_state >= kCloseSent)
            return;
        packet = NewPacket(SSH_MSG_CHANNEL_FAILURE, kPacketRoom);
        packet->PutUInt32(m_remoteId);
    }
    SendPacket(packet);
}

void ChannelProcessor::SendSuccess(bool wantReply)
{
    SSHPacket* packet;
    {
        ScopedLock lock(m_lock);
        if (!wantReply || m_state >= kCloseSent)
            return;
        packet = NewPacket(SSH_MSG_CHANNEL_SUCCESS, kPacketRoom);
        packet->PutUInt32(m_remoteId);
    }
    SendPacket(packet);
}

void ChannelProcessor::SendClose(uint32_t localId)
{
    SSHPacket* packet;
    {
        ScopedLock lock(m_lock);
        packet = NewPacket(SSH_MSG_CHANNEL_CLOSE, kPacketRoom);
        packet->PutUInt32(m_remoteId);
    }
    Log(3, "SEND[%1!d!]: channel close", localId);
    SendPacket(packet);
}

void ChannelProcessor::Close(bool release)
{
    bool send = false;
    uint32_t id;
    {
        ScopedLock lock(m_lock);
        id = m_localId;
        switch (m_state) {
        case kOpening: m_state = kClosedWhileOpening; break;
        case kPeerOpened: m_state = kClosedBeforeConfirm; break;
        case kOpen: m_state = kCloseSent; send = true; break;
        case kCloseReceived: m_state = kClosed; send = true; break;
        default: break;
        }
    }
    if (send)
        SendClose(id);
    if (release)
        ReleaseFromService();
}

void ChannelProcessor::ReleaseFromService()
{
    VUnknownPointer<IPacketPump> pump;
    VUnknownPointer<IChannelSink> sink;
    VUnknownPointer<ConnectionService> service;
    int old;
    {
        ScopedLock lock(m_lock);
        old = m_state;
        m_state = kReleased;
        pump = std::move(m_pump);
        sink = std::move(m_sink);
        service = std::move(m_service);
    }
    // The table's reference may be the last but ours.
    VUnknownPointer<IChannelProcessor> self = AddRefPointer<IChannelProcessor>(this);
    if (service) {
        if (old == kOpening || old == kOpen || old == kClosedWhileOpening || old == kCloseSent)
            service->Remove(this, true);
        else if (old == kCloseReceived || old == kClosed)
            service->Remove(this, false);
        service.Reset();
    }
    sink.Reset();
    pump.Reset();
}

void ChannelProcessor::SetSink(IChannelSink* sink)
{
    VUnknownPointer<IChannelSink> held = AddRefPointer(sink);
    // The old sink comes back in `held` and is released after the lock.
    ScopedLock lock(m_lock);
    std::swap(m_sink, held);
}

IChannelSink* ChannelProcessor::GetSink()
{
    ScopedLock lock(m_lock);
    return m_sink;
}

void ChannelProcessor::Malformed(SSHPacket* packet)
{
    VUnknownPointer<IPacketPump> pump = TakePump();
    if (!pump)
        return;
    VReportMessageParams status(kErrInvalidPacketStructure);
    VReportMessageParams detail;
    pump->Disconnect(2, &status, &detail, false);
    packet->LogText(QueryHeldInterface<IDebugOutput>(pump, IID_IDebugOutput));
}

bool ChannelProcessor::ProcessMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    packet->GetMessageType(type);
    if (type < SSH_MSG_CHANNEL_OPEN || type > SSH_MSG_CHANNEL_FAILURE)
        return false;
    // Keep ourselves and the sink alive through the sink's calls, also
    // when one of them throws.
    VUnknownPointer<IChannelProcessor> self = AddRefPointer<IChannelProcessor>(this);
    SSHPacketNoThrowGuard guard(*packet);
    bool ok = true;
    VUnknownPointer<IChannelSink> sink;
    uint32_t id = 0;
    {
        ScopedLock lock(m_lock);
        sink = m_sink;
        id = m_localId;
    }
    switch (type) {
    case SSH_MSG_CHANNEL_OPEN: ok = HandlePeerOpen(packet); break;
    case SSH_MSG_CHANNEL_OPEN_CONFIRMATION: ok = HandleConfirmation(packet); break;
    case SSH_MSG_CHANNEL_OPEN_FAILURE: ok = HandleFailure(packet); break;
    case SSH_MSG_CHANNEL_DATA: ok = HandleData(packet, false); break;
    case SSH_MSG_CHANNEL_EXTENDED_DATA: ok = HandleData(packet, true); break;
    case SSH_MSG_CHANNEL_WINDOW_ADJUST: {
        uint32_t n;
        ok = packet->GetUInt32(n);
        if (ok) {
            {
                ScopedLock lock(m_lock);
                uint64_t sum = (uint64_t)m_remoteWindow + n;
                m_remoteWindow = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)sum;
            }
            if (sink)
                sink->OnWindowAdjust();
        }
        break;
    }
    case SSH_MSG_CHANNEL_EOF:
        if (sink) {
            sink->OnEof();
            Log(3, "RECV[%1!u!]: SSH_MSG_CHANNEL_EOF", id);
        }
        break;
    case SSH_MSG_CHANNEL_CLOSE:
        if (sink) {
            VUnknownPointer<IChannelSink> old;
            {
                ScopedLock lock(m_lock);
                if (m_state == kOpen)
                    m_state = kCloseReceived;
                else if (m_state == kCloseSent)
                    m_state = kClosed;
                old = std::move(m_sink);
            }
            Log(3, "RECV[%1!d!]: channel close.", id);
            if (old) {
                VReportMessageParams reason;
                old->OnClose(&reason);
                old.Reset();
            }
            ReleaseFromService();
        }
        break;
    case SSH_MSG_CHANNEL_REQUEST: {
        VString name;
        bool wantReply = false;
        ok = packet->GetString(name) && packet->GetBoolean(wantReply);
        if (ok && sink)
            sink->OnRequest(name.GetString(), wantReply, packet);
        break;
    }
    case SSH_MSG_CHANNEL_SUCCESS:
        if (sink)
            sink->OnRequestSuccess();
        break;
    case SSH_MSG_CHANNEL_FAILURE:
        if (sink)
            sink->OnRequestFailure();
        break;
    default: break;
    }
    if (!ok && type == SSH_MSG_CHANNEL_OPEN) {
        // A peer open that could not be read never reaches the table, so
        // no close would part this processor from the sink that holds it.
        VUnknownPointer<IChannelSink> dropped;
        ScopedLock lock(m_lock);
        std::swap(dropped, m_sink);
    }
    if (!ok)
        Malformed(packet);
    sink.Reset();
    return true;
}

bool ChannelProcessor::HandlePeerOpen(SSHPacket* packet)
{
    uint32_t sender, window, maxPacket;
    if (!packet->GetUInt32(sender) || !packet->GetUInt32(window) || !packet->GetUInt32(maxPacket))
        return false;
    VUnknownPointer<IChannelSink> sink;
    if (VUnknownPointer<IPacketPump> pump = TakePump())
        pump->ClampPacketSize(&maxPacket);
    {
        ScopedLock lock(m_lock);
        m_remoteId = sender;
        m_remoteWindow = window;
        m_remoteMaxPacket = maxPacket;
        m_state = kPeerOpened;
        m_openTime = Now();
        sink = m_sink;
    }
    if (sink) {
        sink->OnChannelOpen(packet);
        sink.Reset();
    } else {
        packet->SkipToEnd();
    }
    Log(3, "RECV[remote=%1!u!]: SSH_MSG_CHANNEL_OPEN", sender);
    return true;
}

bool ChannelProcessor::HandleConfirmation(SSHPacket* packet)
{
    uint32_t sender, window, maxPacket;
    if (!packet->GetUInt32(sender) || !packet->GetUInt32(window) || !packet->GetUInt32(maxPacket))
        return false;
    if (VUnknownPointer<IPacketPump> pump = TakePump())
        pump->ClampPacketSize(&maxPacket);
    VUnknownPointer<IChannelSink> sink;
    bool pendingClose;
    uint32_t id;
    {
        ScopedLock lock(m_lock);
        if (m_state != kOpening && m_state != kClosedWhileOpening)
            return true;
        pendingClose = m_state == kClosedWhileOpening;
        m_remoteId = sender;
        m_remoteWindow = window;
        m_remoteMaxPacket = maxPacket;
        m_state = kOpen;
        m_openTime = Now();
        id = m_localId;
        sink = m_sink;
    }
    if (sink) {
        sink->OnOpenConfirmation();
        sink.Reset();
        Log(3, "RECV[%1!u!]: SSH_MSG_CHANNEL_OPEN", id);
    } else {
        Log(3, "RECV[%1!u!]: Discarding SSH_MSG_CHANNEL_OPEN, no sink", id);
    }
    if (pendingClose) {
        Log(3, "RECV[%1!u!]: Processing pending close", id);
        Close(false);
    }
    return true;
}

bool ChannelProcessor::HandleFailure(SSHPacket* packet)
{
    uint32_t reason;
    if (!packet->GetUInt32(reason))
        return false;
    VUnicodeString description;
    VString language;
    int32_t mark = packet->GetReadPosition();
    if (!packet->GetUtf8String(description, false)) {
        packet->SetReadPosition(mark);
        description = VUnicodeString(L"No server detail available");
    } else if (!packet->GetString(language)) {
        language = "en";
    }
    if (language.IsEmpty())
        language = "en";
    VUnknownPointer<IChannelSink> old;
    {
        ScopedLock lock(m_lock);
        // Only an open still waiting can be refused; for a channel that is
        // open the peer breaks the protocol, and taking the channel out of
        // the table without its close would strand what waits on it.
        if (m_state != kOpening && m_state != kClosedWhileOpening)
            return false;
        old = std::move(m_sink);
        // Refused: the peer holds no channel for this id, so it is free again.
        m_state = kClosed;
    }
    ReleaseFromService();
    if (old)
        old->OnOpenFailure(OpenFailureCode(reason), description.GetString(), language.GetString());
    return true;
}

bool ChannelProcessor::HandleData(SSHPacket* packet, bool extended)
{
    uint32_t type = 0;
    if (extended && !packet->GetUInt32(type))
        return false;
    uint32_t length;
    const char* data;
    if (!packet->GetUInt32(length) || !packet->GetBytesPointer(data, (int32_t)length))
        return false;
    uint32_t dropped = 0, id, remoteId;
    VUnknownPointer<IChannelSink> sink;
    VUnknownPointer<IPacketPump> pump;
    {
        ScopedLock lock(m_lock);
        if (length > m_localWindow) {
            dropped = length - m_localWindow;
            length = m_localWindow;
            m_localWindow = 0;
        } else {
            m_localWindow -= length;
        }
        m_bytesReceived += length;
        id = m_localId;
        remoteId = m_remoteId;
        sink = m_sink;
        pump = m_pump;
    }
    if (dropped && pump) {
        VReportMessageParams notice(kWarnDataDropped);
        notice.AddFormattedArgument("%1!u!", dropped);
        notice.AddFormattedArgument("%1!u!", id);
        notice.AddFormattedArgument("%1!u!", remoteId);
        if (ITransportSink* owner = pump->GetTransportSink())
            owner->OnMessage(&notice, 3);
        Log(1, "RECV[%1!u!]: Data overflowed channel window: dropped %2!u! bytes of channel data", id,
            dropped);
    }
    pump.Reset();
    if (sink) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
        if (extended)
            sink->OnExtendedData(type, bytes, length, packet);
        else
            sink->OnData(bytes, length, packet);
    }
    return true;
}

void ChannelProcessor::OnTransportClosed(IReportMessageParams* reason)
{
    VUnknownPointer<IChannelSink> old;
    int state;
    VReportMessageParams copy;
    {
        ScopedLock lock(m_lock);
        state = m_state;
        if (!m_sink || state == kCreated || state == kClosed)
            return;
        if (state != kCloseReceived && state != kCloseSent)
            copy.CopyFrom(reason);
        old = std::move(m_sink);
        m_state = kClosed;
    }
    VUnknownPointer<IChannelProcessor> self = AddRefPointer<IChannelProcessor>(this);
    ReleaseFromService();
    if (state == kOpening) {
        VUnicodeString text(copy.GetCode() ? copy.GetText() : "");
        old->OnOpenFailure(kErrOpenConnectFailed, text.GetString(), "en");
    } else {
        old->OnClose(&copy);
    }
    old.Reset();
}

}  // namespace SSH2
