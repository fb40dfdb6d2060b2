#include "ssh/channels/packet_channel.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {
// A request this small is worth a copy to share a message with its neighbours.
const int32_t kGatheredBytes = 4096;
const int32_t kGatheredLimit = 32768;
}  // namespace

const IID IID_IPacketChannelSink = {0x7c41d2a0, 0x5e13, 0x4b8f, {0xa3, 0x61, 0x0e, 0x9d, 0x42, 0x17, 0xc8, 0x31}};
const IID IID_IUnsupportedChannelSink = {0x7c41d2a0, 0x51e3, 0x4f0b, {0x8a, 0x22, 0x3e, 0x90, 0x1b, 0x6d, 0x44, 0x02}};
const IID IID_IQueueProgress = {0x7c41d2a0, 0x51e3, 0x4f0b, {0x8a, 0x22, 0x3e, 0x90, 0x1b, 0x6d, 0x44, 0x01}};

IPacketChannel* CreatePacketChannel(IPacketPump* pump, IChannelProcessor* processor)
{
    return new PacketChannel(pump, processor);
}

PacketChannel::PacketChannel(IPacketPump* pump, IChannelProcessor* processor)
    : m_lock(new VCriticalSection), m_pump(AddRefPointer(pump)), m_processor(AddRefPointer(processor)),
      m_spanHead(0), m_queuedBytes(0), m_adjustThreshold(0), m_owed(0), m_eofReceived(false), m_deciding(false),
      m_framed(false), m_tooLong(false), m_longHave(0), m_longHead()
{
    if (!m_processor)
        m_processor = CreateChannelProcessor(pump);
    if (m_processor) {
        m_processor->SetSink(this);
        m_adjustThreshold = m_processor->GetLocalWindow() / 3;
    }
    StartReceivePacket();
}

PacketChannel::~PacketChannel() = default;

void PacketChannel::StartReceivePacket()
{
    if (m_spareReceive)
        m_receive = std::move(m_spareReceive);
    else
        m_receive = new SSHPacket(4, false);
}

VUnknownPointer<IChannelProcessor> PacketChannel::TakeProcessor() { return CopyUnderLock(m_lock, m_processor); }

VUnknownPointer<IChannelSink> PacketChannel::TakeUser() { return CopyUnderLock(m_lock, m_user); }

// Operations passed to the processor, with a neutral answer without one.
// The held reference goes also when the call throws.
#define FORWARD(expr, otherwise)                               \
    VUnknownPointer<IChannelProcessor> p = TakeProcessor();    \
    if (!p)                                                    \
        return otherwise;                                      \
    return p->expr
#define FORWARD_VOID(expr)                                     \
    VUnknownPointer<IChannelProcessor> p = TakeProcessor();    \
    if (p)                                                     \
        p->expr

bool PacketChannel::IsOpen() { FORWARD(IsOpen(), false); }
void PacketChannel::Close(bool release) { FORWARD_VOID(Close(release)); }
uint64_t PacketChannel::GetOpenTime() { FORWARD(GetOpenTime(), (uint64_t)0); }
uint64_t PacketChannel::GetBytesSent() { FORWARD(GetBytesSent(), (uint64_t)0); }
uint64_t PacketChannel::GetBytesReceived() { FORWARD(GetBytesReceived(), (uint64_t)0); }
uint32_t PacketChannel::SendExtendedData(uint32_t type, const void* data, uint32_t length)
{
    FORWARD(SendExtendedData(type, data, length), (uint32_t)0);
}
bool PacketChannel::IsClosing() { FORWARD(IsClosing(), true); }
void PacketChannel::ConsumeRemoteWindow(uint32_t n) { FORWARD_VOID(ConsumeRemoteWindow(n)); }
void PacketChannel::AcknowledgeData(uint32_t n) { FORWARD_VOID(AcknowledgeData(n)); }
uint32_t PacketChannel::GetLocalWindow() { FORWARD(GetLocalWindow(), (uint32_t)0); }
uint32_t PacketChannel::GetRemoteWindow() { FORWARD(GetRemoteWindow(), (uint32_t)0); }
uint32_t PacketChannel::GetLocalMaxPayload() { FORWARD(GetLocalMaxPayload(), (uint32_t)0); }
uint32_t PacketChannel::GetRemoteMaxPayload() { FORWARD(GetRemoteMaxPayload(), (uint32_t)0); }
uint32_t PacketChannel::GetLocalChannelId() { FORWARD(GetLocalChannelId(), (uint32_t)0); }
uint32_t PacketChannel::GetRemoteChannelId() { FORWARD(GetRemoteChannelId(), (uint32_t)0); }
SSHPacket* PacketChannel::NewDataPacket(uint32_t& length, bool extended, uint32_t type)
{
    FORWARD(NewDataPacket(length, extended, type), (SSHPacket*)nullptr);
}
bool PacketChannel::BeginDataInPlace(SSHPacket* packet, uint32_t& length)
{
    FORWARD(BeginDataInPlace(packet, length), false);
}
void PacketChannel::SendOpenFailure(uint32_t reason, IReportMessageParams* text)
{
    FORWARD_VOID(SendOpenFailure(reason, text));
}
void PacketChannel::SendEof() { FORWARD_VOID(SendEof()); }
void PacketChannel::SendFailure(bool wantReply) { FORWARD_VOID(SendFailure(wantReply)); }
void PacketChannel::SendSuccess(bool wantReply) { FORWARD_VOID(SendSuccess(wantReply)); }

#undef FORWARD
#undef FORWARD_VOID

SSHPacket* PacketChannel::Open(const char* type, uint32_t window, uint32_t maxPacket)
{
    VUnknownPointer<IChannelProcessor> p = TakeProcessor();
    if (!p)
        return nullptr;
    {
        ScopedLock lock(m_lock);
        m_adjustThreshold = window / 3;
    }
    return p->Open(type, window, maxPacket);
}

void PacketChannel::SendOpenConfirmation(uint32_t window, uint32_t maxPacket)
{
    VUnknownPointer<IChannelProcessor> p = TakeProcessor();
    if (!p)
        return;
    {
        ScopedLock lock(m_lock);
        m_adjustThreshold = window / 3;
    }
    p->SendOpenConfirmation(window, maxPacket);
}

void PacketChannel::SendPacket(SSHPacket* packet)
{
    VUnknownPointer<SSHPacket> owned(packet);  // the caller's, dropped when there is no pump
    VUnknownPointer<IPacketPump> pump;
    {
        ScopedLock lock(m_lock);
        pump = m_pump;
    }
    if (pump)
        pump->SendPacket(owned.Detach());
}

void PacketChannel::AdjustWindow(uint32_t n)
{
    uint32_t total;
    {
        ScopedLock lock(m_lock);
        total = n + m_owed;
        m_owed = 0;
    }
    if (VUnknownPointer<IChannelProcessor> p = TakeProcessor())
        p->AdjustWindow(total);
}

void PacketChannel::SetSink(IChannelSink* sink)
{
    VUnknownPointer<IChannelSink> user = AddRefPointer(sink);
    VUnknownPointer<IPacketChannelSink> packetUser;
    if (sink) {
        void* face = nullptr;
        if (sink->QueryInterface(IID_IPacketChannelSink, &face) == S_OK && face)
            packetUser = static_cast<IPacketChannelSink*>(face);
    }
    uint32_t spanHead = packetUser ? packetUser->GetSpanHeadLength() : 0;
    // The old sinks come back in the locals and are released after the lock.
    VUnknownPointer<IUnknown> keeper;
    ScopedLock lock(m_lock);
    std::swap(m_user, user);
    std::swap(m_packetUser, packetUser);
    m_spanHead = spanHead;
    // A span under way was named by the old user: the rest of it is dropped.
    m_span.target = nullptr;
    keeper = std::move(m_span.keeper);
}

IChannelSink* PacketChannel::GetSink()
{
    ScopedLock lock(m_lock);
    return m_user;
}

void PacketChannel::QueuePacket(SSHPacket* packet, IQueueProgress* progress)
{
    int32_t start = packet->GetReadPosition() == kChannelDataHeader ? kChannelDataHeader : 0;
    packet->SetReadPosition(start);
    int32_t written = packet->GetLength() - start;
    uint32_t length = (uint32_t)(written - 4);
    unsigned char* slot = packet->GetPointerAt(start);
    slot[0] = (unsigned char)(length >> 24);
    slot[1] = (unsigned char)(length >> 16);
    slot[2] = (unsigned char)(length >> 8);
    slot[3] = (unsigned char)length;
    bool small = progress == nullptr && written <= kGatheredBytes;
    Queued queued{AddRefPointer(packet), AddRefPointer(progress)};
    {
        ScopedLock lock(m_lock);
        m_queue.AddTail(queued);
        m_queuedBytes += written;
        if (small && m_flushOwedOn == std::this_thread::get_id())
            return;
    }
    if (small && FlushAtTurnEnd())
        return;
    Flush();
}

class PacketChannel::TurnFlush : public VUnknown<ITurnEndWriter> {
public:
    explicit TurnFlush(PacketChannel* channel) : m_channel(AddRefPointer(channel)) {}
    void OnTurnEnd() override { m_channel->OnTurnEnd(); }

private:
    VUnknownPointer<PacketChannel> m_channel;
};

bool PacketChannel::FlushAtTurnEnd()
{
    VUnknownPointer<IPacketPump> pump;
    {
        ScopedLock lock(m_lock);
        pump = m_pump;
    }
    // The pass end (or the transport's batch end) calls the flush before
    // the transport's own write, so both leave in one.
    VUnknownPointer<TurnFlush> writer(new TurnFlush(this));
    if (!pump || !pump->CallBeforeWrite(writer))
        return false;
    ScopedLock lock(m_lock);
    m_flushOwedOn = std::this_thread::get_id();
    return true;
}

void PacketChannel::OnTurnEnd()
{
    {
        ScopedLock lock(m_lock);
        if (m_flushOwedOn == std::this_thread::get_id())
            m_flushOwedOn = std::thread::id();
    }
    Flush();
}

void PacketChannel::GatherBehindCurrent()
{
    // Under the lock. Only packets nobody asks about, built as channel data.
    if (m_currentProgress || m_current->GetReadPosition() != kChannelDataHeader || !m_current->IsGrowable())
        return;
    while (!m_queue.IsEmpty()) {
        Queued& next = m_queue.GetHead()->value;
        int32_t length = next.packet->GetRemaining();
        if (next.progress || length > kGatheredBytes ||
            m_current->GetRemaining() + length > kGatheredLimit || next.packet->IsSecure() != m_current->IsSecure())
            return;
        m_current->PutRawBytes(next.packet->GetReadPointer(), length);
        m_queue.RemoveHead();
    }
}

int32_t PacketChannel::GetQueuedBytes()
{
    ScopedLock lock(m_lock);
    return m_queuedBytes;
}

void PacketChannel::Flush()
{
    VUnknownPointer<IPacketPump> pump;
    {
        ScopedLock lock(m_lock);
        if (!m_pump)
            return;
        pump = m_pump;
    }
    // Transport lock first: the parts of one packet stay contiguous. It is
    // let go around the queue's progress calls, which may wait on a thread
    // that sends on the same transport.
    VUnknownPointer<ISynchObject> transportLock;
    pump->GetLock(transportLock.Receive());
    ScopedLock outer(transportLock);
    transportLock.Reset();
    VList<VUnknownPointer<IQueueProgress> > sent;
    VUnknownPointer<IChannelProcessor> closing;
    // Every way out of the loop holds the lock, for the close check after it.
    ScopedLock lock(m_lock, false);
    for (;;) {
        if (!lock.IsLocked())
            lock.Lock();
        if (!m_processor)
            break;
        if (!m_current) {
            // While a packet's progress decides, the next one waits for it.
            if (m_queue.IsEmpty() || m_deciding)
                break;
            Queued q = m_queue.RemoveHead();
            if (q.progress) {
                m_deciding = true;
                lock.Unlock();
                outer.Unlock();
                bool send = q.progress->ShouldSend();
                outer.Lock();
                lock.Lock();
                m_deciding = false;
                if (!send || !m_processor) {
                    // Refused, or the channel closed meanwhile.
                    m_queuedBytes -= q.packet->GetRemaining();
                    continue;
                }
            }
            m_current = std::move(q.packet);
            m_currentProgress = std::move(q.progress);
            GatherBehindCurrent();
        }
        uint32_t n = (uint32_t)m_current->GetRemaining();
        SSHPacket* data = nullptr;
        if (m_current->GetReadPosition() == kChannelDataHeader &&
            m_processor->BeginDataInPlace(m_current, n)) {
            // The packet goes out as the channel data itself; what may not
            // go yet moves to a packet of its own, which takes its place.
            int32_t end = kChannelDataHeader + (int32_t)n;
            int32_t rest = m_current->GetLength() - end;
            VUnknownPointer<SSHPacket> tail;
            if (rest > 0) {
                tail = new SSHPacket(kChannelDataHeader + rest + kChannelDataSealRoom, m_current->IsSecure());
                tail->SetLength(kChannelDataHeader);
                tail->PutRawBytes(m_current->GetPointerAt(end), rest);
                tail->SetReadPosition(kChannelDataHeader);
            }
            m_current->SetLength(end);
            data = m_current.Detach();
            m_current = std::move(tail);
        }
        if (!data) {
            n = (uint32_t)m_current->GetRemaining();
            data = m_processor->NewDataPacket(n, false, 0);
            if (!data)
                break;
            // A secret's transport copy is wiped as well.
            if (m_current->IsSecure())
                data->SetSecure(true);
            data->PutStringBytes(m_current->GetReadPointer(), (int32_t)n);
            m_current->Advance((int32_t)n);
        }
        m_queuedBytes -= (int32_t)n;
        if (!m_current || m_current->GetRemaining() == 0) {
            m_current.Reset();
            if (m_currentProgress)
                sent.AddTail(m_currentProgress);
            m_currentProgress.Reset();
        }
        lock.Unlock();
        pump->SendPacket(data);
    }
    if (m_eofReceived && !m_current && m_queue.IsEmpty() && m_processor)
        closing = m_processor;
    lock.Unlock();
    outer.Unlock();
    while (!sent.IsEmpty())
        sent.RemoveHead()->OnSent();
    if (closing)
        closing->Close(false);
}

void PacketChannel::NoteConsumed(uint32_t n)
{
    uint32_t owed = 0;
    {
        ScopedLock lock(m_lock);
        m_owed += n;
        if (m_owed <= m_adjustThreshold)
            return;
        owed = m_owed;
        m_owed = 0;
    }
    if (VUnknownPointer<IChannelProcessor> p = TakeProcessor())
        p->AdjustWindow(owed);
}

void PacketChannel::OnWindowAdjust()
{
    Flush();
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnWindowAdjust();
}

uint32_t PacketChannel::ReceiveBytes(const unsigned char* data, uint32_t length, bool& askSpan)
{
    askSpan = false;
    if (m_span.active) {
        uint32_t take;
        if (m_span.done < m_span.length) {
            take = std::min(length, m_span.length - m_span.done);
            if (m_span.target)
                memcpy(m_span.target + m_span.done, data, take);
            m_span.done += take;
        } else {
            take = std::min(length, m_span.trailer);
            m_receive->PutRawBytes(data, (int32_t)take);
            m_span.trailer -= take;
        }
        return take;
    }
    // With spans, the head is fed alone first, for the user to look at.
    int32_t have = m_receive->GetLength();
    uint32_t limit = length;
    if (m_spanHead && have < (int32_t)m_spanHead)
        limit = std::min(length, m_spanHead - (uint32_t)have);
    int32_t used = m_receive->Feed(data, (int32_t)limit);
    if (m_spanHead && have < (int32_t)m_spanHead && m_receive->GetLength() == (int32_t)m_spanHead &&
        !m_receive->IsComplete())
        askSpan = true;
    return (uint32_t)used;
}

void PacketChannel::AskForSpan(IPacketChannelSink* user)
{
    unsigned char head[64];
    uint32_t headLength, total;
    {
        ScopedLock lock(m_lock);
        headLength = std::min<uint32_t>(m_spanHead, sizeof head);
        memcpy(head, m_receive->GetPointerAt(0), headLength);
        total = (((uint32_t)head[0] << 24) | ((uint32_t)head[1] << 16) | ((uint32_t)head[2] << 8) | head[3]) + 4;
    }
    uint32_t spanLength = 0;
    VUnknownPointer<IUnknown> keeper;
    unsigned char* target = user->GetSpanTarget(head, total, &spanLength, keeper.Receive());
    if (!target || spanLength == 0 || spanLength > total - headLength)
        return;   // the bytes go into the packet as usual
    ScopedLock lock(m_lock);
    m_span.active = true;
    m_span.target = target;
    m_span.keeper = std::move(keeper);
    m_span.length = spanLength;
    m_span.done = 0;
    m_span.trailer = total - headLength - spanLength;
}

void PacketChannel::OnData(const unsigned char* data, uint32_t length, SSHPacket*)
{
    VUnknownPointer<IPacketChannel> self = AddRefPointer<IPacketChannel>(this);
    uint32_t done = 0;
    while (done < length) {
        VUnknownPointer<SSHPacket> complete;
        VUnknownPointer<IPacketChannelSink> packetUser;
        Span span;
        bool askSpan = false;
        uint32_t tooLong = 0;
        {
            ScopedLock lock(m_lock);
            if (m_tooLong)
                break;
            // A length's first byte is 0 below 16 MiB.
            if (m_framed && !m_span.active && m_receive->GetLength() == 0 && (m_longHave || data[done] != 0)) {
                while (done < length && m_longHave < 4)
                    m_longHead[m_longHave++] = data[done++];
                if (m_longHave < 4)
                    break;
                m_tooLong = true;
                tooLong = (uint32_t(m_longHead[0]) << 24) | (uint32_t(m_longHead[1]) << 16) |
                          (uint32_t(m_longHead[2]) << 8) | m_longHead[3];
                packetUser = m_packetUser;
            } else {
                uint32_t used = ReceiveBytes(data + done, length - done, askSpan);
                done += used;
                bool whole = m_span.active ? m_span.done == m_span.length && m_span.trailer == 0
                                           : m_receive->GetLength() >= 4 && m_receive->IsComplete();
                if (whole) {
                    complete = std::move(m_receive);
                    m_framed = true;
                    StartReceivePacket();
                    std::swap(span, m_span);
                    packetUser = m_packetUser;
                } else if (askSpan) {
                    packetUser = m_packetUser;
                } else if (used == 0) {
                    break;
                }
            }
        }
        if (tooLong) {
            if (packetUser)
                packetUser->OnPacketTooLong(tooLong);
            break;
        }
        if (askSpan && packetUser) {
            AskForSpan(packetUser);
            continue;
        }
        if (complete) {
            complete->SetReadPosition(0);
            // A span whose user went away mid-packet was dropped: so is the packet.
            if (packetUser && span.active && span.target)
                packetUser->OnSpanPacket(complete, span.target, span.length);
            else if (packetUser && !span.active)
                packetUser->OnPacket(complete);
            packetUser.Reset();
            span.keeper.Reset();
            // Its block serves the next packet unless the user kept it.
            if (complete->Recycle(SSHPacket::kMaxSpareReceive)) {
                ScopedLock lock(m_lock);
                if (!m_spareReceive)
                    m_spareReceive = std::move(complete);
            }
        }
    }
    NoteConsumed(length);
}

void PacketChannel::OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSHPacket* packet)
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnExtendedData(type, data, length, packet);
    NoteConsumed(length);
}

void PacketChannel::OnEof()
{
    VUnknownPointer<IChannelProcessor> processor;
    {
        ScopedLock lock(m_lock);
        m_eofReceived = true;
        if (!m_current && m_queue.IsEmpty() && m_processor)
            processor = m_processor;
    }
    if (processor)
        processor->Close(false);
}

void PacketChannel::OnClose(IReportMessageParams* reason)
{
    VUnknownPointer<IPacketChannel> self = AddRefPointer<IPacketChannel>(this);
    VUnknownPointer<IChannelSink> user;
    VUnknownPointer<IPacketChannelSink> packetUser;
    VUnknownPointer<IChannelProcessor> processor;
    VUnknownPointer<IUnknown> keeper;
    {
        ScopedLock lock(m_lock);
        user = std::move(m_user);
        packetUser = std::move(m_packetUser);
        processor = std::move(m_processor);
        m_span.target = nullptr;
        keeper = std::move(m_span.keeper);
    }
    if (user) {
        user->OnClose(reason);
        user.Reset();
    }
    packetUser.Reset();
    processor.Reset();
}

void PacketChannel::OnChannelOpen(SSHPacket* packet)
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnChannelOpen(packet);
}

void PacketChannel::OnOpenConfirmation()
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnOpenConfirmation();
}

void PacketChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char* language)
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnOpenFailure(code, description, language);
}

void PacketChannel::OnRequest(const char* name, bool wantReply, SSHPacket* packet)
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnRequest(name, wantReply, packet);
}

void PacketChannel::OnRequestFailure()
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnRequestFailure();
}

void PacketChannel::OnRequestSuccess()
{
    if (VUnknownPointer<IChannelSink> user = TakeUser())
        user->OnRequestSuccess();
}

const char* PacketChannel::GetDisplayName()
{
    VUnknownPointer<IChannelSink> user = TakeUser();
    return user ? user->GetDisplayName() : "";
}

const char* PacketChannel::GetTargetName()
{
    VUnknownPointer<IChannelSink> user = TakeUser();
    return user ? user->GetTargetName() : "";
}

void PacketChannel::GetChannelType(IString* type)
{
    VUnknownPointer<IChannelSink> user = TakeUser();
    if (user)
        user->GetChannelType(type);
    else
        type->AssignNarrow("", 0);
}

}  // namespace SSH2
