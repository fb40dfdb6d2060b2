#include "ssh/channels/packet_channel.h"

#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

const IID IID_IPacketChannelSink = {0x7c41d2a0, 0x5e13, 0x4b8f, {0xa3, 0x61, 0x0e, 0x9d, 0x42, 0x17, 0xc8, 0x31}};
const IID IID_IUnsupportedChannelSink = {0x7c41d2a0, 0x51e3, 0x4f0b, {0x8a, 0x22, 0x3e, 0x90, 0x1b, 0x6d, 0x44, 0x02}};
const IID IID_IQueueProgress = {0x7c41d2a0, 0x51e3, 0x4f0b, {0x8a, 0x22, 0x3e, 0x90, 0x1b, 0x6d, 0x44, 0x01}};

IPacketChannel* CreatePacketChannel(IPacketPump* pump, IChannelProcessor* processor)
{
    return new PacketChannel(pump, processor);
}

PacketChannel::PacketChannel(IPacketPump* pump, IChannelProcessor* processor)
    : m_processor(processor), m_lock(new VCriticalSection), m_pump(pump), m_user(nullptr),
      m_packetUser(nullptr), m_receive(nullptr), m_current(nullptr), m_currentProgress(nullptr),
      m_queuedBytes(0), m_adjustThreshold(0), m_owed(0), m_eofReceived(false), m_deciding(false)
{
    if (m_pump)
        m_pump->AddRef();
    if (m_processor)
        m_processor->AddRef();
    else
        m_processor = CreateChannelProcessor(pump);
    if (m_processor) {
        m_processor->SetSink(this);
        m_adjustThreshold = m_processor->GetLocalWindow() / 3;
    }
    StartReceivePacket();
}

PacketChannel::~PacketChannel()
{
    while (!m_queue.IsEmpty()) {
        Queued q = m_queue.RemoveHead();
        q.packet->Release();
        if (q.progress)
            q.progress->Release();
    }
    if (m_current)
        m_current->Release();
    if (m_currentProgress)
        m_currentProgress->Release();
    if (m_receive)
        m_receive->Release();
    if (m_packetUser)
        m_packetUser->Release();
    if (m_user)
        m_user->Release();
    if (m_processor)
        m_processor->Release();
    if (m_pump)
        m_pump->Release();
    m_lock->Release();
}

void PacketChannel::StartReceivePacket()
{
    if (m_receive)
        m_receive->Release();
    m_receive = new SSHPacket(4, false);
}

IChannelProcessor* PacketChannel::TakeProcessor()
{
    ScopedLock lock(m_lock);
    if (m_processor)
        m_processor->AddRef();
    return m_processor;
}

IChannelSink* PacketChannel::TakeUser()
{
    ScopedLock lock(m_lock);
    if (m_user)
        m_user->AddRef();
    return m_user;
}

// Operations passed to the processor, with a neutral answer without one.
#define FORWARD(expr, otherwise)                   \
    IChannelProcessor* p = TakeProcessor();        \
    if (!p)                                        \
        return otherwise;                          \
    auto result = p->expr;                         \
    p->Release();                                  \
    return result
#define FORWARD_VOID(expr)                         \
    IChannelProcessor* p = TakeProcessor();        \
    if (!p)                                        \
        return;                                    \
    p->expr;                                       \
    p->Release()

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
    IChannelProcessor* p = TakeProcessor();
    if (!p)
        return nullptr;
    {
        ScopedLock lock(m_lock);
        m_adjustThreshold = window / 3;
    }
    SSHPacket* packet = p->Open(type, window, maxPacket);
    p->Release();
    return packet;
}

void PacketChannel::SendOpenConfirmation(uint32_t window, uint32_t maxPacket)
{
    IChannelProcessor* p = TakeProcessor();
    if (!p)
        return;
    {
        ScopedLock lock(m_lock);
        m_adjustThreshold = window / 3;
    }
    p->SendOpenConfirmation(window, maxPacket);
    p->Release();
}

void PacketChannel::SendPacket(SSHPacket* packet)
{
    IPacketPump* pump;
    {
        ScopedLock lock(m_lock);
        pump = m_pump;
        if (pump)
            pump->AddRef();
    }
    if (!pump) {
        if (packet)
            packet->Release();
        return;
    }
    pump->SendPacket(packet);
    pump->Release();
}

void PacketChannel::AdjustWindow(uint32_t n)
{
    uint32_t total;
    {
        ScopedLock lock(m_lock);
        total = n + m_owed;
        m_owed = 0;
    }
    IChannelProcessor* p = TakeProcessor();
    if (!p)
        return;
    p->AdjustWindow(total);
    p->Release();
}

void PacketChannel::SetSink(IChannelSink* sink)
{
    IPacketChannelSink* packetUser = nullptr;
    if (sink) {
        sink->AddRef();
        void* face = nullptr;
        if (sink->QueryInterface(IID_IPacketChannelSink, &face) == S_OK && face)
            packetUser = static_cast<IPacketChannelSink*>(face);
    }
    IChannelSink* oldUser;
    IPacketChannelSink* oldPacketUser;
    {
        ScopedLock lock(m_lock);
        oldUser = m_user;
        oldPacketUser = m_packetUser;
        m_user = sink;
        m_packetUser = packetUser;
    }
    if (oldPacketUser)
        oldPacketUser->Release();
    if (oldUser)
        oldUser->Release();
}

IChannelSink* PacketChannel::GetSink()
{
    ScopedLock lock(m_lock);
    return m_user;
}

void PacketChannel::QueuePacket(SSHPacket* packet, IQueueProgress* progress)
{
    int32_t written = packet->GetLength();
    uint32_t length = (uint32_t)(written - 4);
    unsigned char* slot = packet->GetPointerAt(0);
    slot[0] = (unsigned char)(length >> 24);
    slot[1] = (unsigned char)(length >> 16);
    slot[2] = (unsigned char)(length >> 8);
    slot[3] = (unsigned char)length;
    packet->AddRef();
    if (progress)
        progress->AddRef();
    {
        ScopedLock lock(m_lock);
        m_queue.AddTail(Queued{packet, progress});
        m_queuedBytes += written;
    }
    Flush();
}

int32_t PacketChannel::GetQueuedBytes()
{
    ScopedLock lock(m_lock);
    return m_queuedBytes;
}

void PacketChannel::Flush()
{
    IPacketPump* pump;
    {
        ScopedLock lock(m_lock);
        pump = m_pump;
        if (!pump)
            return;
        pump->AddRef();
    }
    // Transport lock first: the parts of one packet stay contiguous. It is
    // let go around the queue's progress calls, which may wait on a thread
    // that sends on the same transport.
    ISynchObject* transportLock = nullptr;
    pump->GetLock(&transportLock);
    ScopedLock outer(transportLock);
    if (transportLock)
        transportLock->Release();
    VList<IQueueProgress*> sent;
    bool closeNow = false;
    IChannelProcessor* processor = nullptr;
    for (;;) {
        ScopedLock lock(m_lock);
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
                    m_queuedBytes -= q.packet->GetLength();
                    q.packet->Release();
                    q.progress->Release();
                    continue;
                }
            }
            m_current = q.packet;
            m_currentProgress = q.progress;
            m_current->SetReadPosition(0);
        }
        uint32_t n = (uint32_t)m_current->GetRemaining();
        SSHPacket* data = m_processor->NewDataPacket(n, false, 0);
        if (!data)
            break;
        m_queuedBytes -= (int32_t)n;
        data->PutStringBytes(m_current->GetReadPointer(), (int32_t)n);
        m_current->Advance((int32_t)n);
        if (m_current->GetRemaining() == 0) {
            m_current->Release();
            m_current = nullptr;
            if (m_currentProgress)
                sent.AddTail(m_currentProgress);
            m_currentProgress = nullptr;
        }
        lock.Unlock();
        pump->SendPacket(data);
    }
    {
        ScopedLock lock(m_lock);
        if (m_eofReceived && !m_current && m_queue.IsEmpty() && m_processor) {
            closeNow = true;
            processor = m_processor;
            processor->AddRef();
        }
    }
    outer.Unlock();
    while (!sent.IsEmpty()) {
        IQueueProgress* progress = sent.RemoveHead();
        progress->OnSent();
        progress->Release();
    }
    if (closeNow) {
        processor->Close(false);
        processor->Release();
    }
    pump->Release();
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
    IChannelProcessor* p = TakeProcessor();
    if (!p)
        return;
    p->AdjustWindow(owed);
    p->Release();
}

void PacketChannel::OnWindowAdjust()
{
    Flush();
    if (IChannelSink* user = TakeUser()) {
        user->OnWindowAdjust();
        user->Release();
    }
}

void PacketChannel::OnData(const unsigned char* data, uint32_t length, SSHPacket*)
{
    AddRef();
    uint32_t done = 0;
    while (done < length) {
        SSHPacket* complete = nullptr;
        IPacketChannelSink* packetUser = nullptr;
        {
            ScopedLock lock(m_lock);
            int32_t used = m_receive->Feed(data + done, (int32_t)(length - done));
            done += (uint32_t)used;
            if (m_receive->GetLength() >= 4 && m_receive->IsComplete()) {
                complete = m_receive;
                m_receive = nullptr;
                StartReceivePacket();
                packetUser = m_packetUser;
                if (packetUser)
                    packetUser->AddRef();
            } else if (used == 0) {
                break;
            }
        }
        if (complete) {
            complete->SetReadPosition(0);
            if (packetUser) {
                packetUser->OnPacket(complete);
                packetUser->Release();
            }
            complete->Release();
        }
    }
    NoteConsumed(length);
    Release();
}

void PacketChannel::OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSHPacket* packet)
{
    if (IChannelSink* user = TakeUser()) {
        user->OnExtendedData(type, data, length, packet);
        user->Release();
    }
    NoteConsumed(length);
}

void PacketChannel::OnEof()
{
    IChannelProcessor* processor = nullptr;
    {
        ScopedLock lock(m_lock);
        m_eofReceived = true;
        if (!m_current && m_queue.IsEmpty() && m_processor) {
            processor = m_processor;
            processor->AddRef();
        }
    }
    if (processor) {
        processor->Close(false);
        processor->Release();
    }
}

void PacketChannel::OnClose(IReportMessageParams* reason)
{
    AddRef();
    IChannelSink* user;
    IPacketChannelSink* packetUser;
    IChannelProcessor* processor;
    {
        ScopedLock lock(m_lock);
        user = m_user;
        packetUser = m_packetUser;
        processor = m_processor;
        m_user = nullptr;
        m_packetUser = nullptr;
        m_processor = nullptr;
    }
    if (user) {
        user->OnClose(reason);
        user->Release();
    }
    if (packetUser)
        packetUser->Release();
    if (processor)
        processor->Release();
    Release();
}

void PacketChannel::OnChannelOpen(SSHPacket* packet)
{
    if (IChannelSink* user = TakeUser()) {
        user->OnChannelOpen(packet);
        user->Release();
    }
}

void PacketChannel::OnOpenConfirmation()
{
    if (IChannelSink* user = TakeUser()) {
        user->OnOpenConfirmation();
        user->Release();
    }
}

void PacketChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char* language)
{
    if (IChannelSink* user = TakeUser()) {
        user->OnOpenFailure(code, description, language);
        user->Release();
    }
}

void PacketChannel::OnRequest(const char* name, bool wantReply, SSHPacket* packet)
{
    if (IChannelSink* user = TakeUser()) {
        user->OnRequest(name, wantReply, packet);
        user->Release();
    }
}

void PacketChannel::OnRequestFailure()
{
    if (IChannelSink* user = TakeUser()) {
        user->OnRequestFailure();
        user->Release();
    }
}

void PacketChannel::OnRequestSuccess()
{
    if (IChannelSink* user = TakeUser()) {
        user->OnRequestSuccess();
        user->Release();
    }
}

const char* PacketChannel::GetDisplayName()
{
    IChannelSink* user = TakeUser();
    if (!user)
        return "";
    const char* name = user->GetDisplayName();
    user->Release();
    return name;
}

const char* PacketChannel::GetTargetName()
{
    IChannelSink* user = TakeUser();
    if (!user)
        return "";
    const char* name = user->GetTargetName();
    user->Release();
    return name;
}

void PacketChannel::GetChannelType(IString* type)
{
    IChannelSink* user = TakeUser();
    if (!user) {
        type->AssignNarrow("", 0);
        return;
    }
    user->GetChannelType(type);
    user->Release();
}

}  // namespace SSH2
