#include "halyard/streams/term_stream.h"

#include <algorithm>
#include <cstring>

#include <QApplication>

#include "config/model/global_config.h"
#include "config/model/server_wait.h"
#include "connection/prompts/deferred_prompt.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/message_format.h"

namespace Halyard {

int TermStreamBufferSink::OnNotification(int code, int, intptr_t)
{
    if (code == kNoticeReceiveRoom)
        OnReceiveRoom();
    return 0;
}

TermStream::TermStream(ITermSession* owner)
    : m_writeQueueCount(0),
      m_owner(AddRefPointer(owner)),
      m_receive(this),
      m_pendingClosed(nullptr),
      m_discard(false),
      m_head(nullptr),
      m_tail(nullptr),
      m_writeDrained(true),
      m_traceLevel(0),
      m_roomHint(TermDataBuffer::kInitialCapacity),
      m_queuedBytes(0)
{
    m_writeSinks.reserve(3);
    m_taps.reserve(3);
    // Read once here: the poll thread traces without asking the session.
    if (VUnknownPointer<IConnectConfig> config = GetConfig())
        m_traceLevel = config->GetTraceLevel();
    m_created = Create();
}

TermStream::~TermStream()
{
    while (m_head) {
        Block* block = m_head;
        m_head = block->following;
        delete block;
    }
    delete m_pendingClosed;
    Shutdown();
}

VUnknownPointer<IConnectConfig> TermStream::GetConfig()
{
    VUnknownPointer<IConnectConfig> config;
    if (m_owner && !m_owner->GetProtocolConfig(config.Receive()))
        config.Reset();
    return config;
}

void TermStream::DeleteThis()
{
    if (!PostNotification(kNoticeDelete, 0, 0))
        delete this;
}

void TermStream::QueueReceivedData(const uint8_t* data, uint32_t length, IBuffer* buffer, bool throughReceiveBuffer)
{
    if (throughReceiveBuffer && m_discard)
        return;
    if (throughReceiveBuffer) {
        ScopedLock guard(&m_tapLock);
        for (size_t i = 0; i < m_taps.size(); ++i) {
            VUnknownPointer<IMonitorStream> tap = m_taps[i];
            if (!tap)
                continue;
            guard.Unlock();
            tap->OnStreamData(data, length, buffer);
            tap.Reset();
            guard.Lock();
        }
    }
    if (throughReceiveBuffer)
        m_queuedBytes += int(length);
    // The bound counts bytes: a block holding a whole read buffer for a few
    // of them would let a host sending in tiny pieces hold the bound times
    // the buffer's size. A short read's block keeps a copy of its own.
    VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
    if (buffer && length > 0 && uint64_t(length) * 4 < buffer->GetCapacity()) {
        held = VUnknownPointer<IBuffer>(new VBasicBuffer(data, length));
        data = held->GetData();
    }
    Block* block = new Block{held, data, length, throughReceiveBuffer, nullptr};
    bool wasEmpty;
    {
        ScopedLock guard(&m_blockLock);
        wasEmpty = m_head == nullptr;
        if (wasEmpty)
            m_head = block;
        else
            m_tail->following = block;
        m_tail = block;
    }
    if (wasEmpty)
        PostNotification(kNoticeBlocksQueued, 0, 0);
}

bool TermStream::DropHead()
{
    Block* head;
    {
        ScopedLock guard(&m_blockLock);
        head = m_head;
        if (!head)
            return false;
        m_head = head->following;
        if (!m_head)
            m_tail = nullptr;
    }
    delete head;
    return true;
}

void TermStream::Deliver(Block* block)
{
    if (!block->throughReceiveBuffer) {
        if (m_owner)
            m_owner->DisplayText(reinterpret_cast<const char*>(block->next), int(block->left));
        block->next += block->left;
        block->left = 0;
        return;
    }
    uint32_t n = std::min<uint32_t>(block->left, uint32_t(m_receive.FreeRoom()));
    const uint8_t* from = block->next;
    block->next += n;
    block->left -= n;
    m_receive.Append(from, int(n));
    m_roomHint = m_receive.FreeRoom();
    Dequeued(int(n));
    OnReceivedBytesConsumed(int(n));
}

void TermStream::Dequeued(int count)
{
    int before = m_queuedBytes.fetch_sub(count);
    // A stream parks its reads only while full, after queueing: a fall
    // through the mark seen here comes after every such park.
    const int resume = kReceiveQueueBound / 2;
    if (before >= resume && before - count < resume)
        OnReceiveQueueRoom();
}

void TermStream::MoveReceivedBlocks()
{
    m_roomHint = m_receive.FreeRoom();
    for (;;) {
        Block* head;
        {
            // The producer may be linking a block behind it right now.
            ScopedLock guard(&m_blockLock);
            head = m_head;
        }
        if (!head) {
            if (m_pendingClosed) {
                ClosedRecord* record = m_pendingClosed;
                m_pendingClosed = nullptr;
                PostNotification(kNoticeClosed, 0, reinterpret_cast<intptr_t>(record));
            }
            return;
        }
        while (head->left > 0) {
            if (head->throughReceiveBuffer && m_receive.FreeRoom() <= 0)
                return;
            Deliver(head);
        }
        DropHead();
    }
}

bool TermStream::GetLocalAddress(VString& text, uint16_t& port)
{
    text = VString();
    port = 0;
    return true;
}

bool TermStream::GetRemoteAddress(VString& text, uint16_t& port)
{
    return GetLocalAddress(text, port);
}

void TermStream::DiscardReceived(bool keepDiscarding)
{
    m_discard = keepDiscarding;
    for (;;) {
        Block* head;
        {
            ScopedLock guard(&m_blockLock);
            head = m_head;
        }
        if (!head)
            break;
        if (head->throughReceiveBuffer) {
            int count = int(head->left);
            head->left = 0;
            Dequeued(count);
            OnReceivedBytesConsumed(count);
        } else {
            Deliver(head);
        }
        DropHead();
    }
    m_receive.Clear();
    m_roomHint = m_receive.FreeRoom();
}

void TermStream::NotifyOwnerDataReady()
{
    if (m_owner)
        m_owner->OnDataReady();
}

void TermStream::QueueWrite(const uint8_t* data, int length)
{
    m_pendingWrites.insert(m_pendingWrites.end(), data, data + length);
}

void TermStream::FlushWrites()
{
    if (m_pendingWrites.empty())
        return;
    int taken = Send(m_pendingWrites.data(), int(m_pendingWrites.size()));
    m_pendingWrites.erase(m_pendingWrites.begin(), m_pendingWrites.begin() + std::max(0, taken));
    m_writeDrained = m_pendingWrites.empty();
}

void TermStream::SetBinaryMode(bool)
{
    PostBinaryMode(true);
}

void TermStream::TraceV(int level, const char* format, va_list args)
{
    if (m_traceLevel >= level && m_traceLevel >= 1)
        ShowLocalMessageV(format, args);
}

void TermStream::Trace(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(level, format, args);
    va_end(args);
}

void TermStream::ShowLocalMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowLocalMessageV(format, args);
    va_end(args);
}

void TermStream::ShowLocalMessageV(const char* format, va_list args)
{
    if (m_traceLevel < 1)
        return;
    char* text = nullptr;
    va_list copy;
    va_copy(copy, args);
    unsigned int n = 0;
    try {
        n = FormatMessageFromString(0, format, &text, &copy);
    } catch (const InvalidParameter&) {
        n = 0;
    }
    va_end(copy);
    std::string line(text ? text : "", n);
    delete[] text;
    line += "\r\n";
    VUnknownPointer<IBuffer> bytes(new VBasicBuffer(line.data(), uint32_t(line.size())));
    QueueReceivedData(bytes->GetData(), bytes->GetDataLength(), bytes, false);
}

void TermStream::PostEvent(int code, const char* text, const VReportMessageParams& params)
{
    EventRecord* record = new EventRecord{code, VString(text ? text : ""), params};
    if (!PostNotification(kNoticeEvent, 0, reinterpret_cast<intptr_t>(record)))
        delete record;
}

void TermStream::PostEncryptionState(bool encrypted)
{
    PostNotification(kNoticeEncryption, 0, encrypted);
}

void TermStream::PostClosed(const VReportMessageParams& params, int closeType)
{
    ClosedRecord* record = new ClosedRecord{params, closeType};
    if (!PostNotification(kNoticeClosed, 0, reinterpret_cast<intptr_t>(record)))
        delete record;
}

void TermStream::PostWritten()
{
    PostNotification(kNoticeWritten, 0, 0);
}

void TermStream::PostBinaryMode(bool on)
{
    PostNotification(kNoticeBinaryMode, on, 0);
}

void TermStream::AddWriteSink(ITermStreamSink* sink)
{
    auto empty = std::find(m_writeSinks.begin(), m_writeSinks.end(), nullptr);
    if (empty != m_writeSinks.end())
        *empty = sink;
    else
        m_writeSinks.push_back(sink);
}

void TermStream::RemoveWriteSink(ITermStreamSink* sink)
{
    std::replace(m_writeSinks.begin(), m_writeSinks.end(), sink, static_cast<ITermStreamSink*>(nullptr));
}

void TermStream::AddDataTap(IMonitorStream* tap)
{
    ScopedLock guard(&m_tapLock);
    for (auto& slot : m_taps)
        if (!slot) {
            slot = AddRefPointer(tap);
            return;
        }
    m_taps.push_back(AddRefPointer(tap));
}

void TermStream::RemoveDataTap(IMonitorStream* tap)
{
    VUnknownPointer<IMonitorStream> dropped;
    ScopedLock guard(&m_tapLock);
    for (auto& slot : m_taps)
        if (slot.Get() == tap) {
            dropped = std::move(slot);
            break;
        }
    guard.Unlock();
}

namespace {
const unsigned kConnectWatchTimer = 0x7C01;
// "Connection closed due to timeout."
const uint32_t kMsgConnectTimedOut = 0xE1030043;
}  // namespace

void TermStream::StartConnectWatch(const char* host, uint16_t port, const char* awaited)
{
    m_connectWait = ServerWaitSeconds(GetGlobalConfig());
    if (m_connectWait <= 0)
        return;
    m_watchedHost = host ? host : "";
    m_watchedPort = port;
    m_awaited = awaited ? awaited : "";
    m_watchFromMs = LoginQuestionClockMs();
    m_watchingLogin = false;
    m_watch = kWatching;
    SetTimer(kConnectWatchTimer, unsigned(m_connectWait) * 1000);
}

void TermStream::WatchLogin()
{
    if (m_watch != kWatching)
        return;
    m_watchFromMs = LoginQuestionClockMs();
    m_watchingLogin = true;
}

bool TermStream::EndConnectWatch()
{
    int watching = kWatching;
    return m_watch.compare_exchange_strong(watching, kWatchIdle) || watching != kWatchGaveUp;
}

int TermStream::OnTimer(unsigned int id)
{
    if (id != kConnectWatchTimer)
        return TermStreamBufferSink::OnTimer(id);
    KillTimer(kConnectWatchTimer);
    if (m_watch != kWatching)
        return 0;
    // Only this session's own question is our wait: looked at again each
    // second while it is open, the server has the whole wait after it.
    int64_t now = LoginQuestionClockMs();
    int64_t ended = 0;
    if (IsOwnQuestionOpen(&ended)) {
        m_watchFromMs = now;
        SetTimer(kConnectWatchTimer, 1000);
        return 0;
    }
    int64_t left = int64_t(m_connectWait) * 1000 - (now - std::max(m_watchFromMs.load(), ended));
    if (left > 0) {
        SetTimer(kConnectWatchTimer, unsigned(left));
        return 0;
    }
    int watching = kWatching;
    if (!m_watch.compare_exchange_strong(watching, kWatchGaveUp))
        return 0;
    std::string shown = "\r\n" + NoAnswerReason(m_watchedHost.c_str(), m_watchedPort, unsigned(m_connectWait),
                                                 m_watchingLogin ? std::string("for the login") : m_awaited) +
                        "\r\n";
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(shown.data(), uint32_t(shown.size())));
    QueueReceivedData(buffer->GetData(), uint32_t(shown.size()), buffer.Get());
    VUnknownPointer<TermStream> hold = AddRefPointer(this);
    // The reason goes first: the close that follows is its result.
    OnConnectTimedOut(VReportMessageParams(kMsgConnectTimedOut));
    return 0;
}

void TermStream::OnConnectTimedOut(const VReportMessageParams&)
{
    Close(true);
}

int TermStream::OnNotice(int code, int flag, intptr_t data)
{
    switch (code) {
    case kNoticeReceiveRoom:
    case kNoticeBlocksQueued:
        MoveReceivedBlocks();
        break;
    case kNoticeDelete:
        delete this;
        break;
    case kNoticeEvent: {
        EventRecord* record = reinterpret_cast<EventRecord*>(data);
        if (m_owner)
            m_owner->OnStreamStateChanged(record->code, record->text.GetString(), record->params);
        delete record;
        break;
    }
    case kNoticeEncryption:
        if (m_owner)
            m_owner->UpdateConnectionIcon(data != 0);
        break;
    case kNoticeClosed: {
        ClosedRecord* record = reinterpret_cast<ClosedRecord*>(data);
        MoveReceivedBlocks();
        bool queued;
        {
            ScopedLock guard(&m_blockLock);
            queued = m_head != nullptr;
        }
        if (queued) {
            delete m_pendingClosed;
            m_pendingClosed = record;
        } else {
            if (m_owner)
                m_owner->OnStreamClosed(record->params, record->closeType);
            delete record;
        }
        break;
    }
    case kNoticeWritten:
        if (!m_writeDrained)
            FlushWrites();
        if (m_owner)
            m_owner->OnDataWritten();
        for (size_t i = 0; i < m_writeSinks.size(); ++i)
            if (m_writeSinks[i])
                m_writeSinks[i]->OnWritten();
        break;
    case kNoticeBinaryMode:
        if (m_owner)
            m_owner->SetBinaryMode(flag != 0);
        break;
    default:
        return TermStreamBufferSink::OnNotification(code, flag, data);
    }
    return 0;
}

}  // namespace Halyard
