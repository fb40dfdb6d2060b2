#include "halyard/streams/serial_stream.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "foundation/base/small_utils.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/hex_dump.h"

namespace Halyard {

namespace {
const uint32_t kStatusAborted = 0xE10C0009;
const uint32_t kMessageWriteFailed = 0xE1030001;
const uint32_t kMessageReadFailed = 0xE1030002;

VReportMessageParams ErrorReport(uint32_t code, uint32_t error)
{
    VReportMessageParams report(code);
    report.AddArgument(strerror(int(error)));
    return report;
}
}  // namespace

// The port's sink: holds the stream until the port lets go of it.
class SerialStream::Sink : public VUnknown<ICommPortSink> {
public:
    explicit Sink(SerialStream* stream) : m_stream(AddRefPointer(stream)) {}
    void OnReadCompleted(uint32_t cookie, uint32_t status, IBuffer* buffer) override
    {
        m_stream->OnReadCompleted(cookie, status, buffer);
    }
    void OnWriteCompleted(uint32_t cookie, uint32_t status, IBuffer*, uint32_t) override
    {
        m_stream->OnWriteCompleted(cookie, status);
    }

private:
    VUnknownPointer<SerialStream> m_stream;
};

SerialStream::SerialStream(ITermSession* owner, int readSize)
    : TermStream(owner), m_readSize(readSize), m_currentWrite(0), m_nextRead(0), m_ended(false)
{
    for (Slot& slot : m_writes)
        slot.buffer = new VBasicBuffer(kWriteSlotSize);
}

SerialStream::~SerialStream()
{
    ClosePort();
}

VUnknownPointer<CommPort> SerialStream::GetPort()
{
    ScopedLock guard(&m_lock);
    return m_port;
}

bool SerialStream::Connect()
{
    VUnknownPointer<CommPort> port(new CommPort);
    VUnknownPointer<Sink> sink(new Sink(this));
    {
        ScopedLock guard(&m_lock);
        m_port = port;
        m_sink = sink;
    }
    VReportMessageParams report;
    int fd = OpenPort(report);
    if (fd != kOpenPending)
        Opened(fd, report);
    return true;
}

void SerialStream::Opened(int fd, VReportMessageParams& report)
{
    VUnknownPointer<CommPort> port = GetPort();
    VUnknownPointer<Sink> sink;
    {
        ScopedLock guard(&m_lock);
        sink = m_sink;
    }
    if (fd != -1 && (!port || !port->Attach(fd, sink))) {
        report.Reset(uint32_t(errno));
        close(fd);
        OnAttachFailed();
        fd = -1;
    }
    if (fd == -1) {
        ClosePort();
        {
            ScopedLock guard(&m_lock);
            m_ended = true;
        }
        PostClosed(report, kCloseNonspecific);
        return;
    }
    PostNotification(kNoticeOpened, 0, 0);
    // The slots are taken in their order: queued one by one, a first read
    // that completed at once would be queued again ahead of the later ones,
    // and what they read held back behind it until the line spoke again.
    std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>> reads;
    {
        ScopedLock guard(&m_lock);
        for (int i = 0; i < kReadSlots; ++i) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(uint32_t(m_readSize)));
            m_reads[i].buffer = buffer;
            m_reads[i].state = 1;
            reads.emplace_back(uint32_t(i), buffer);
        }
    }
    port->Read(reads);
}

void SerialStream::ClosePort()
{
    VUnknownPointer<CommPort> port;
    VUnknownPointer<Sink> sink;
    {
        ScopedLock guard(&m_lock);
        port = std::move(m_port);
        sink = std::move(m_sink);
    }
    if (port)
        port->Close();
    // The sink's reference on this stream goes last: the caller still holds one.
}

void SerialStream::End(const VReportMessageParams& report)
{
    {
        ScopedLock guard(&m_lock);
        if (m_ended)
            return;
        m_ended = true;
    }
    PostNotification(kNoticeClosePort, 0, 0);
    PostClosed(report, kCloseNonspecific);
}

void SerialStream::Close(bool force)
{
    // The port's sink may hold the last other reference.
    VUnknownPointer<IUnknown> self = AddRefPointer<IUnknown>(this);
    ClosePort();
    bool tell;
    {
        ScopedLock guard(&m_lock);
        tell = !m_ended && !force;
        m_ended = true;
    }
    if (tell)
        PostClosed(VReportMessageParams(0), kCloseNonspecific);
}

void SerialStream::OnReadCompleted(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    VUnknownPointer<CommPort> port;
    bool ended = false;
    VReportMessageParams report;
    {
        ScopedLock guard(&m_lock);
        if (cookie >= uint32_t(kReadSlots))
            return;
        m_reads[cookie].state = 2;
        m_reads[cookie].status = MapReadStatus(status);
        (void)buffer;  // the slot's own buffer
        port = m_port;
        while (m_reads[m_nextRead].state == 2) {
            Slot& slot = m_reads[m_nextRead];
            uint32_t length = slot.buffer->GetDataLength();
            if (slot.status != 0) {
                slot.state = slot.status == kStatusAborted ? 4 : 3;
                report = slot.status == kStatusAborted ? VReportMessageParams(0)
                                                       : ErrorReport(kMessageReadFailed, slot.status);
                ended = true;
                break;
            }
            if (IsEndOfData(length)) {
                slot.state = 4;
                report = VReportMessageParams(0);
                ended = true;
                break;
            }
            TraceData("RECV", slot.buffer->GetData(), length);
            // The block keeps the full buffer; the slot gets a fresh one.
            QueueReceivedData(slot.buffer->GetData(), length, slot.buffer);
            slot.buffer = new VBasicBuffer(uint32_t(m_readSize));
            slot.state = 0;
            m_parked.push_back(m_nextRead);
            m_nextRead = (m_nextRead + 1) % kReadSlots;
        }
        if (!ended && port)
            IssueParkedReads(*port);
    }
    if (ended)
        End(report);
}

void SerialStream::IssueParkedReads(CommPort& port)
{
    // Queued under the lock: the port serves reads in the order they came,
    // which must be the slots' order.
    if (m_parked.empty() || IsReceiveQueueFull())
        return;
    std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>> reads;
    for (int index : m_parked) {
        m_reads[index].state = 1;
        reads.emplace_back(uint32_t(index), m_reads[index].buffer);
    }
    m_parked.clear();
    port.Read(reads);
}

void SerialStream::OnReceiveQueueRoom()
{
    ScopedLock guard(&m_lock);
    if (m_port && !m_ended)
        IssueParkedReads(*m_port);
}

void SerialStream::OnWriteCompleted(uint32_t cookie, uint32_t status)
{
    {
        ScopedLock guard(&m_lock);
        if (cookie >= uint32_t(kWriteSlots))
            return;
        m_writes[cookie].state = 2;
        m_writes[cookie].status = status;
    }
    PostNotification(kNoticeWriteDone, int(cookie), 0);
}

void SerialStream::SerialTrace(const char* format, ...)
{
    const int level = GetTraceLevel();
    if (level < 1)
        return;
    VString text;
    va_list args;
    va_start(args, format);
    text.FormatMessageV(format, args);
    va_end(args);
    if (level > 15) {
        TraceOutput("[SERIAL-TRACE] : %1!s!\r\n", text.GetString());
        return;
    }
    VString tag("SERIAL-TRACE");
    if (level >= 5) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        char clock[16];
        strftime(clock, sizeof clock, "%H:%M:%S", &local);
        tag.FormatMessage("SERIAL-TRACE %1!s!.%2!03d!", clock, int(now.tv_usec / 1000));
    }
    ShowLocalMessage("[%1!s!] : %2!s!", tag.GetString(), text.GetString());
}

void SerialStream::TraceData(const char* direction, const uint8_t* data, uint32_t length)
{
    const int level = GetTraceLevel();
    if (level < 9)
        return;
    VString dump = FormatHexDump(data, length, true, "\r\n");
    if (level > 15)
        TraceOutput("[%1!s!] : \r\n%2!s!", direction, dump.GetString());
    else
        SerialTrace("[%1!s!] : \r\n%2!s!", direction, dump.GetString());
}

void SerialStream::SendSlot(int index)
{
    VUnknownPointer<CommPort> port;
    VUnknownPointer<IBuffer> buffer;
    {
        ScopedLock guard(&m_lock);
        m_writes[index].state = 1;
        port = m_port;
        buffer = m_writes[index].buffer;
    }
    TraceData("SEND", buffer->GetData(), buffer->GetDataLength());
    if (port)
        port->Write(uint32_t(index), buffer);
}

int SerialStream::Write(const uint8_t* data, int length)
{
    std::vector<int> send;
    int taken = 0;
    {
        ScopedLock guard(&m_lock);
        if (!m_port)
            return length;
        while (taken < length && m_writes[m_currentWrite].state == 0) {
            Slot& slot = m_writes[m_currentWrite];
            uint32_t held = slot.buffer->GetDataLength();
            uint32_t n = std::min<uint32_t>(uint32_t(length - taken), kWriteSlotSize - held);
            slot.buffer->Append(data + taken, n, 0);
            taken += int(n);
            if (slot.buffer->GetDataLength() == uint32_t(kWriteSlotSize)) {
                slot.state = 1;
                send.push_back(m_currentWrite);
                m_currentWrite = (m_currentWrite + 1) % kWriteSlots;
            }
        }
        Slot& current = m_writes[m_currentWrite];
        int next = (m_currentWrite + 1) % kWriteSlots;
        if (current.state == 0 && current.buffer->GetDataLength() > 0 && m_writes[next].state == 0) {
            current.state = 1;
            send.push_back(m_currentWrite);
            m_currentWrite = next;
        }
    }
    for (int index : send)
        SendSlot(index);
    return taken;
}

bool SerialStream::IsWriteQueueEmpty()
{
    ScopedLock guard(&m_lock);
    for (const Slot& slot : m_writes)
        if (slot.state != 0)
            return false;
    return true;
}

void SerialStream::SetBinaryMode(bool on)
{
    VUnknownPointer<CommPort> port = GetPort();
    if (port && port->SetTransparent(on))
        PostBinaryMode(on);
}

bool SerialStream::IsBinaryMode()
{
    VUnknownPointer<CommPort> port = GetPort();
    return port && port->IsTransparent();
}

int SerialStream::OnNotice(int code, int flag, intptr_t data)
{
    switch (code) {
    case kNoticeOpened: {
        VString name = GetProtocolName();
        if (Owner()) {
            Owner()->OnStreamStateChanged(kEventConnected, name.GetString(), VReportMessageParams());
            Owner()->OnStreamStateChanged(kEventSessionReady, name.GetString(), VReportMessageParams());
            Owner()->UpdateConnectionIcon(false);
        }
        return 0;
    }
    case kNoticeClosePort:
        ClosePort();
        return 0;
    case kNoticeWriteDone: {
        int index = flag;
        int collecting = -1;
        uint32_t status;
        {
            ScopedLock guard(&m_lock);
            Slot& slot = m_writes[index];
            status = slot.status;
            if (status == 0) {
                slot.state = 0;
                slot.buffer->SetDataLength(0);
                int before = (index + kWriteSlots - 1) % kWriteSlots;
                if (m_writes[before].state == 0 && m_writes[before].buffer->GetDataLength() > 0) {
                    collecting = before;
                    m_writes[before].state = 1;
                    if (m_currentWrite == before)
                        m_currentWrite = index;
                }
            }
        }
        if (status != 0) {
            End(ErrorReport(kMessageWriteFailed, status));
            return 0;
        }
        if (collecting >= 0)
            SendSlot(collecting);
        PostWritten();
        return 0;
    }
    default:
        return TermStream::OnNotice(code, flag, data);
    }
}

}  // namespace Halyard
