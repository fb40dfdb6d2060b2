/*
 * Copies one file to or from the server by speaking the scp protocol with a remote "scp -t" or
 * "scp -f" over a session channel. m_state drives both directions: 0 before the first exchange, 1
 * while the header is settled, 2 once file data flows. Reads and writes wait in queues, move to
 * m_completions when served or failed, and reach the sink from there. Results of a caller's own
 * call are posted through the dispatcher, while those caused by channel events are delivered at
 * once. The lock guards this state and is released around sink and channel calls.
 */
#include "filesystems/scp/scp_file.h"

#include <cstring>
#include <cstdlib>

#include "filesystems/sftp_errors.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "foundation/text/utf8_strings.h"

const IID IID_ScpFile = {0x0d4b7c92, 0x3e65, 0x4a18, {0xb7, 0x2c, 0x59, 0xe0, 0x13, 0x8a, 0x46, 0xd1}};

uint32_t ScpFile::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_ScpFile ? this : nullptr, out);
}

ScpFile::ScpFile(IScpDebugSink* debug, SSH2::IPacketPump* transport, IDeferredProcedureDispatcher* dispatcher,
                 IFileSystemParser* parser, bool utf8)
    : m_debug(AddRefPointer(debug)),
      m_transport(AddRefPointer(transport)),
      m_dispatcher(AddRefPointer(dispatcher)),
      m_parser(AddRefPointer(parser)),
      m_utf8(utf8),
      m_finalStatus(new VReportMessageParams(0))
{
}

ScpFile::~ScpFile() = default;

void ScpFile::SetTransport(SSH2::IPacketPump* transport)
{
    ScopedLock lock(m_lock);
    // Open uses the transport that is set at that moment, and the channel's close clears it again.
    m_transport = AddRefPointer(transport);
}

void ScpFile::SetNoQuotes(bool noQuotes)
{
    ScopedLock lock(m_lock);
    m_noQuotes = noQuotes;
}

void ScpFile::SetSink(IFileSink* sink)
{
    // Declared outside the locked block so that the previous sink is released after the lock.
    VUnknownPointer<IFileSink> old;
    {
        ScopedLock lock(m_lock);
        old = std::move(m_sink);
        m_sink = AddRefPointer(sink);
    }
}

VUnknownPointer<IFileSink> ScpFile::TakeSink()
{
    return CopyUnderLock(m_lock, m_sink);
}

VUnknownPointer<SSH2::IChannelProcessor> ScpFile::LiveProcessor()
{
    ScopedLock lock(m_lock);
    // Once the channel has ended this gives null, which turns SendBytes and SendEofAndClose into
    // no-ops.
    return m_ended ? VUnknownPointer<SSH2::IChannelProcessor>() : m_processor;
}

bool ScpFile::IsOpen()
{
    ScopedLock lock(m_lock);
    return m_open;
}

void ScpFile::SetExpectedSize(uint64_t size)
{
    ScopedLock lock(m_lock);
    // For an upload this number goes into the header, so it must be set before the peer's first
    // reply arrives. For a download the peer's header overwrites it.
    m_declaredSize = size;
}

void ScpFile::Open(const char* path, uint32_t access, int, const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    VString parent, name;
    if (m_parser) {
        m_parser->SplitParentAndName(path, m_utf8, &parent, &name);
        VString stripped;
        m_parser->StripTrailingSeparator(parent.GetString(), m_utf8, &stripped);
        parent = stripped;
    } else {
        name = path;
    }
    // Bits 0x2 and 0x4 select an upload: access 1 downloads, while access 3 leaves 2 after the
    // mask and uploads.
    bool downloading = (access & 0x6) == 0;
    // "scp -t" needs a folder; a bare name lives in the login folder.
    VString target = downloading ? VString(path) : parent.IsEmpty() ? VString(".") : parent;
    VString quoted;
    bool noQuotes;
    {
        ScopedLock lock(m_lock);
        noQuotes = m_noQuotes;
    }
    // The bare form names the file itself in both directions.
    if (noQuotes)
        target = path;
    // For an upload the name travels in the header line, which a CR or LF would break. With
    // docs/a.txt split into docs and a.txt, an upload runs scp -t "docs" and names a.txt in the
    // header, while a download runs scp -f "docs/a.txt".
    bool nameOk = !strpbrk(name.GetString(), "\r\n") &&
                  QuoteCommandPath(target.GetString(),
                                   noQuotes ? CommandQuoting::kPosixBare : CommandQuoting::kPosixQuoted, &quoted);
    VString command;
    if (nameOk) {
        command = downloading ? "scp -f " : "scp -t ";
        if (noQuotes) {
            command += quoted;
        } else {
            command += '"';
            command += quoted;
            command += '"';
        }
    }
    {
        ScopedLock lock(m_lock);
        m_uploadMode = attributes.permissions ? attributes.permissions : 0666;
        m_fullPath = path;
        m_parent = parent;
        m_name = name;
        m_downloading = downloading;
        m_command = command;
        // The cookie is queued even for a refused name, because CompleteOpen answers nothing when
        // this queue is empty.
        m_openRequests.push_back(cookie);
        if (!nameOk)
            m_openFailure = new VReportMessageParams(kScpErrBadName);
    }
    if (nameOk && m_transport && SSH2::SessionChannel::Open(m_transport, this, nullptr))
        return;
    // The caller waits for OnOpen: answer it later, outside this call.
    {
        ScopedLock lock(m_lock);
        // A refused name already has its status, which the general no-channel error must not
        // replace.
        if (!m_openFailure)
            m_openFailure = new VReportMessageParams(0xE10C0004);
        m_ended = true;
    }
    m_dispatcher->Queue(this, kFailOpen);
}

bool ScpFile::GetCommand(IString* command)
{
    ScopedLock lock(m_lock);
    command->AssignNarrow(m_command.GetString(), kStringNormal);
    return true;
}

void ScpFile::Read(uintptr_t cookie, IBuffer* buffer, uint64_t, uint32_t length)
{
    // Deliver appends to the buffer and counts its length as bytes already received, so it must
    // start at zero. The offset argument is unused: data is handed out strictly in stream order.
    buffer->SetDataLength(0);
    bool ended;
    {
        ScopedLock lock(m_lock);
        m_reads.push_back({cookie, AddRefPointer(buffer), length});
        ended = m_ended;
    }
    // Bytes that came in with the channel's close are still handed out
    // before the reads that find nothing more end the file.
    Deliver(false);
    // Served reads have left the queue by now, so FailQueued touches just those for which no
    // bytes, or too few, remain.
    if (ended) {
        FailQueued();
        QueueDelivery();
    }
}

void ScpFile::Write(uintptr_t cookie, IBuffer* buffer, uint64_t)
{
    {
        ScopedLock lock(m_lock);
        m_writes.push_back({cookie, AddRefPointer(buffer), 0});
        if (m_ended) {
            // FailQueued takes the lock itself, so it is released first.
            lock.Unlock();
            FailQueued();
            QueueDelivery();
            return;
        }
    }
    WritePass(false);
}

// These never complete in the protocol; answering with an error keeps a
// caller that waits from hanging.
void ScpFile::Refuse(int kind, uintptr_t cookie)
{
    {
        ScopedLock lock(m_lock);
        m_completions.push_back(
            {kind, cookie, {}, VUnknownPointer<IReportMessageParams>(new VReportMessageParams(kScpErrNotSupported))});
    }
    QueueDelivery();
}

void ScpFile::FStat(uint32_t, uintptr_t cookie) { Refuse(kFStatDone, cookie); }
void ScpFile::FSetStat(const SSH2::SftpAttributes&, uintptr_t cookie) { Refuse(kFSetStatDone, cookie); }
void ScpFile::RequestReceipt(uintptr_t cookie, const char*, unsigned char) { Refuse(kRequestReceiptDone, cookie); }
void ScpFile::SendReceipt(uintptr_t cookie, const VString&) { Refuse(kSendReceiptDone, cookie); }

void ScpFile::Close(uintptr_t cookie)
{
    {
        ScopedLock lock(m_lock);
        // The first Close wins; a repeated one is dropped, and its cookie gets no OnClose.
        if (m_closing)
            return;
        m_closing = true;
        m_closeRequests.push_back(cookie);
    }
    m_dispatcher->Queue(this, kClose);
}

void ScpFile::SetExitStatus(uint32_t status)
{
    ScopedLock lock(m_lock);
    m_exitStatusPresent = true;
    m_exitStatus = status;
}

void ScpFile::SetError(IReportMessageParams* error)
{
    VUnknownPointer<IReportMessageParams> keep = AddRefPointer(error);
    ScopedLock lock(m_lock);
    m_lastError = std::move(keep);
}

void ScpFile::SendBytes(const void* data, uint32_t length)
{
    if (VUnknownPointer<SSH2::IChannelProcessor> processor = LiveProcessor())
        processor->SendData(data, length);
}

void ScpFile::SendError(const char* text)
{
    // In the scp protocol a leading byte 2 marks a fatal error, and the text runs up to the line
    // feed.
    std::string message = "\x02";
    message += m_utf8 ? LocaleToUtf8(text, strlen(text)).GetString() : text;
    message += '\n';
    SendBytes(message.data(), uint32_t(message.size()));
}

void ScpFile::SendEofAndClose()
{
    VUnknownPointer<SSH2::IChannelProcessor> processor = LiveProcessor();
    if (!processor)
        return;
    processor->SendEof();
    processor.Reset();
    CloseChannel();
}

IReportMessageParams* ScpFile::ReadStatusReply(const unsigned char* data, uint32_t length, int* severity)
{
    *severity = 0;
    // A zero byte is the protocol's "all well" and gives null; an empty block counts the same.
    // Otherwise the caller takes over the returned status.
    if (length == 0 || data[0] == 0)
        return nullptr;
    VReportMessageParams* status = new VReportMessageParams(kScpErrPeer);
    if (length > 1 && data[length - 1] == '\n') {
        // For byte 1, "no space" and a line feed, 10 bytes in all, the argument is the 8 bytes
        // between, with severity 1. Without the closing line feed the text is left empty and the
        // severity is 2.
        status->AddArgument(VString((const char*)data + 1, int(length - 2), kStringNormal).GetString());
        *severity = data[0] == 1 ? 1 : 2;
    } else {
        status->AddArgument("");
        *severity = 2;
    }
    return status;
}

bool ScpFile::ParseHeader(const char* line, size_t length, uint32_t* mode, uint64_t* size)
{
    if (length < 2 || line[0] != 'C')
        return false;
    // The copy adds a terminator, which stops the scans below at the end of the line. "C0644 12
    // a.txt" gives mode 0644 and size 12; the mode needs exactly four octal digits and the size
    // must be followed by a blank. The name itself is not examined.
    std::string text(line, length);
    const char* start = text.c_str() + 1;
    size_t i = 0;
    while (start[i] == ' ')
        i++;
    size_t digits = i;
    while (start[digits] >= '0' && start[digits] <= '7')
        digits++;
    if (digits == i || digits != 4)
        return false;
    *mode = uint32_t(strtoul(std::string(start + i, digits - i).c_str(), nullptr, 8));
    const char* p = start + digits;
    if (*p != ' ')
        return false;
    while (*p == ' ')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    char* end = nullptr;
    *size = strtoull(p, &end, 10);
    return end && *end == ' ';
}

void ScpFile::OnStarted(bool)
{
    VUnknownPointer<SSH2::IChannelProcessor> processor = CopyUnderLock(m_lock, m_processor);
    if (!processor)
        return;
    uint32_t window = processor->GetRemoteWindow();
    processor.Reset();
    // A window that is already open at the start may bring no adjust event of its own, so the
    // first step is triggered by hand.
    if (window)
        OnWindowAdjust();
}

void ScpFile::OnWindowAdjust()
{
    bool start = false, write = false;
    {
        ScopedLock lock(m_lock);
        m_canSend = true;
        // The remote "scp -f" waits for an acknowledgement before it sends its header. Moving to
        // state 1 under the lock makes sure later window adjustments do not send that first one
        // again.
        if (m_downloading && m_state == 0) {
            m_state = 1;
            start = true;
        } else if (!m_downloading && m_state == 2) {
            write = true;
        }
    }
    if (start)
        SendAck();
    if (write)
        WritePass(true);
}

void ScpFile::OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket*)
{
    // The handlers call the sink, which may drop the last outside reference, and ReturnWindow
    // still needs the object afterwards.
    VUnknownPointer<ScpFile> self = AddRefPointer(this);
    if (m_downloading)
        HandleDownload(data, length);
    else
        HandleUpload(data, length);
    ReturnWindow(length);
}

void ScpFile::ReturnWindow(uint32_t received)
{
    uint64_t credit;
    {
        ScopedLock lock(m_lock);
        m_uncredited += received;
        // Bytes still waiting for a read keep their window: a slow reader
        // holds the remote scp back instead of filling memory.
        uint64_t held = m_downloading && !m_ended ? m_receive.size() - m_readPos : 0;
        // With 1000 bytes received and 300 of them unread, 700 are credited and 300 stay in
        // m_uncredited. When a read later takes those 300, ReturnWindow(0) credits the rest. After
        // the channel's end nothing is held back.
        credit = m_uncredited > held ? m_uncredited - held : 0;
        m_uncredited -= credit;
    }
    if (credit)
        ConsumeData(uint32_t(credit));
}

void ScpFile::OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSH2::SSHPacket*)
{
    if (m_debug)
        m_debug->OnDebugText(VString((const char*)data, int(length), kStringNormal).GetString());
    // Error output is not buffered for any read, so its window is returned in full at once.
    ConsumeData(length);
}

void ScpFile::HandleUpload(const unsigned char* data, uint32_t length)
{
    int severity;
    // Each reply moves the upload one step: the first lets the header go out, the second accepts
    // the header and opens the file, and one in state 2 is the peer's final word on the copy.
    VUnknownPointer<IReportMessageParams> status(ReadStatusReply(data, length, &severity));
    int state;
    {
        ScopedLock lock(m_lock);
        state = m_state;
    }
    if (state == 0 || state == 1) {
        if (status) {
            CompleteOpen(status);
            return;
        }
        if (state == 0) {
            // Mode 0100644, size 12 and name a.txt make the line "C0644 12 a.txt". The lock covers
            // just the state change and the formatting, and the line is sent after it.
            VString header;
            {
                ScopedLock lock(m_lock);
                m_state = 1;
                // The type bits make OpenSSH's scp refuse the file.
                header.FormatMessage("C%1!04o! %2!llu! %3", m_uploadMode & 07777, (unsigned long long)m_declaredSize,
                                     m_name.GetString());
            }
            header += '\n';
            SendBytes(header.GetString(), uint32_t(header.GetLength()));
            return;
        }
        {
            ScopedLock lock(m_lock);
            m_state = 2;
            m_open = true;
        }
        CompleteOpen(nullptr);
        // Writes queued before the open was answered have been waiting for state 2, so they are
        // started here.
        WritePass(true);
        return;
    }
    bool closeNow;
    {
        ScopedLock lock(m_lock);
        // After our own cut the remote scp's complaint is about that cut:
        // the close reports the abort, not the peer's text.
        if (!m_aborted) {
            m_finalStatus->Reset(status ? status->GetCode() : 0);
            if (status)
                m_finalStatus->CopyFrom(status);
        }
        // Set after an abort as well, because the peer's reply ends the exchange either way. If
        // the caller has already asked to close, nothing more is due and the channel can go.
        m_peerFinished = true;
        closeNow = m_closing;
    }
    if (closeNow)
        SendEofAndClose();
}

void ScpFile::HandleDownload(const unsigned char* data, uint32_t length)
{
    int state;
    {
        ScopedLock lock(m_lock);
        // Data is stored before the state is looked at, so a header that arrives in pieces
        // collects here until its line feed is in.
        m_receive.append((const char*)data, length);
        state = m_state;
    }
    if (state == 2) {
        Deliver(true);
        return;
    }
    if (state != 1)
        return;
    std::string buffered;
    {
        ScopedLock lock(m_lock);
        buffered = m_receive;
    }
    size_t lf = buffered.find('\n');
    if (lf == std::string::npos)
        return;
    unsigned char first = (unsigned char)buffered[0];
    // The peer answers with an error line in place of a header when it cannot send the file, and
    // its text becomes the open's status.
    if (first == 1 || first == 2) {
        int severity;
        VUnknownPointer<IReportMessageParams> status(
            ReadStatusReply((const unsigned char*)buffered.data(), uint32_t(lf + 1), &severity));
        {
            ScopedLock lock(m_lock);
            m_receive.clear();
        }
        CompleteOpen(status);
        return;
    }
    uint32_t mode = 0;
    uint64_t size = 0;
    if (!ParseHeader(buffered.data(), lf, &mode, &size)) {
        VReportMessageParams status(kScpErrBadMessage);
        {
            ScopedLock lock(m_lock);
            m_receive.clear();
        }
        CompleteOpen(&status);
        SendError(status.GetOneLineText());
        return;
    }
    {
        ScopedLock lock(m_lock);
        m_received.permissions = mode;
        m_received.size = size;
        m_declaredSize = size;
        // The source sends file data after the header has been acknowledged, so the buffer holds
        // nothing beyond the header line at this point.
        m_receive.clear();
        m_readPos = 0;
        m_state = 2;
        m_open = true;
    }
    // The open is reported before the acknowledgement that releases the data. The Deliver call
    // that follows matters for an empty file: with size 0 it sends the final acknowledgement at
    // once, without waiting for a read.
    CompleteOpen(nullptr);
    SendAck();
    Deliver(true);
}

void ScpFile::Deliver(bool fromChannel)
{
    bool finalAck = false, finished = false, delivered = false;
    VUnknownPointer<IReportMessageParams> peerStatus;
    {
        ScopedLock lock(m_lock);
        if (!m_downloading || m_state != 2)
            return;
        // Suppose 10 bytes are declared, 6 have arrived and a read wants 8. It takes 6 and stays
        // at the front; the last 4 bytes complete it with 2 and leave 2 for the next read. A read
        // that stays short at the end of the file is completed by FailQueued.
        while (m_readPos < m_receive.size() && m_transferred < m_declaredSize && !m_reads.empty()) {
            Pending& read = m_reads.front();
            // The second limit keeps the peer's status byte, which follows the data directly, out
            // of the file.
            uint64_t available = std::min<uint64_t>(m_receive.size() - m_readPos, m_declaredSize - m_transferred);
            uint32_t have = read.buffer->GetDataLength();
            uint32_t wanted = read.length > have ? read.length - have : 0;
            uint32_t n = uint32_t(std::min<uint64_t>(available, wanted));
            read.buffer->Append(m_receive.data() + m_readPos, n, 0);
            m_readPos += n;
            m_transferred += n;
            if (m_readPos == m_receive.size()) {
                m_receive.clear();
                m_readPos = 0;
            }
            if (n < wanted)
                break;
            m_completions.push_back({kReadDone, read.cookie, std::move(read.buffer), {}});
            m_reads.pop_front();
            delivered = true;
        }
        if (m_transferred == m_declaredSize) {
            // Deliver runs again for later reads and for the status byte, so the flag keeps this
            // acknowledgement to one.
            if (!m_finalAckSent) {
                m_finalAckSent = true;
                finalAck = true;
            }
            // Whatever follows the declared size is the peer's closing status. It is taken once
            // and recorded for the close.
            if (m_readPos < m_receive.size() && !m_peerFinished) {
                int severity;
                peerStatus = ReadStatusReply((const unsigned char*)m_receive.data() + m_readPos,
                                             uint32_t(m_receive.size() - m_readPos), &severity);
                m_finalStatus->Reset(peerStatus ? peerStatus->GetCode() : 0);
                if (peerStatus)
                    m_finalStatus->CopyFrom(peerStatus);
                m_receive.clear();
                m_readPos = 0;
                m_peerFinished = true;
                finished = true;
            }
        }
    }
    if (finalAck)
        SendAck();
    // A caller's read has just freed buffer space, so its window is returned here. On the channel
    // path OnData does that after this method.
    if (!fromChannel)
        ReturnWindow(0);
    // From inside Read the completion is posted, so that the sink is not called before the
    // caller's own call returns.
    if (delivered) {
        if (fromChannel)
            DeliverCompletions();
        else
            QueueDelivery();
    }
    if (finished)
        SendEofAndClose();
}

void ScpFile::WritePass(bool fromChannel)
{
    bool stoppedFull = false;
    {
        ScopedLock lock(m_lock);
        while (m_canSend && m_state == 2 && !m_ended && !m_writes.empty()) {
            Pending& write = m_writes.front();
            VUnknownPointer<IBuffer> buffer = write.buffer;
            uint32_t remaining = buffer->GetDataLength() - m_sendPos;
            // A counted copy keeps the processor valid while the lock is released for SendData.
            VUnknownPointer<SSH2::IChannelProcessor> processor = m_processor;
            if (!processor)
                break;
            lock.Unlock();
            // If 600 of 1000 bytes are accepted, m_sendPos becomes 600 and sending stops until
            // OnWindowAdjust, which goes on with the remaining 400. An empty buffer sends nothing
            // and completes at once.
            uint32_t n = remaining ? processor->SendData(buffer->GetData() + m_sendPos, remaining) : 0;
            processor.Reset();
            lock.Lock();
            // FailQueued may have emptied the queue while the lock was free, so the front entry
            // must still be the same buffer before it is popped.
            if (m_writes.empty() || m_writes.front().buffer.Get() != buffer.Get())
                break;
            if (n < remaining) {
                m_canSend = false;
                m_sendPos += n;
                stoppedFull = true;
                break;
            }
            m_completions.push_back({kWriteDone, m_writes.front().cookie, std::move(m_writes.front().buffer), {}});
            m_writes.pop_front();
            m_sendPos = 0;
        }
        if (stoppedFull || m_completions.empty())
            return;
    }
    if (fromChannel)
        DeliverCompletions();
    else
        QueueDelivery();
}

void ScpFile::FailQueued()
{
    ScopedLock lock(m_lock);
    while (!m_reads.empty()) {
        Pending& read = m_reads.front();
        VUnknownPointer<IReportMessageParams> status;
        // A read that already holds some bytes succeeds with a null status, and the end shows at
        // the next read. An empty one gets the end-of-file code, or the real failure when the
        // transfer was cut short. Entries are just moved to m_completions here; the caller must
        // still deliver them.
        if (read.buffer->GetDataLength() == 0)
            status = m_cutShort ? AddRefPointer<IReportMessageParams>(m_finalStatus.Get())
                                : VUnknownPointer<IReportMessageParams>(new VReportMessageParams(kFsErrEndOfFile));
        m_completions.push_back({kReadDone, read.cookie, std::move(read.buffer), std::move(status)});
        m_reads.pop_front();
    }
    while (!m_writes.empty()) {
        m_completions.push_back({kWriteDone, m_writes.front().cookie, std::move(m_writes.front().buffer),
                                 VUnknownPointer<IReportMessageParams>(new VReportMessageParams(kFsErrEndOfFile))});
        m_writes.pop_front();
    }
    m_sendPos = 0;
}

void ScpFile::QueueDelivery()
{
    {
        ScopedLock lock(m_lock);
        // One posted delivery empties the whole queue, so a second post is not needed while one is
        // pending.
        if (m_deliveryQueued)
            return;
        m_deliveryQueued = true;
    }
    m_dispatcher->Queue(this, kDeliver);
}

void ScpFile::DeliverCompletions()
{
    VUnknownPointer<ScpFile> self = AddRefPointer(this);
    for (;;) {
        Completion done;
        {
            ScopedLock lock(m_lock);
            // Entries are taken one at a time because the sink may call Read or Write from its
            // callback and so change the queue. Without a sink an entry is dropped.
            if (m_completions.empty())
                break;
            done = std::move(m_completions.front());
            m_completions.pop_front();
        }
        VUnknownPointer<IFileSink> sink = TakeSink();
        if (!sink)
            continue;
        switch (done.kind) {
        case kReadDone: sink->OnRead(this, done.cookie, done.status, done.buffer); break;
        case kWriteDone:
            sink->OnWrite(this, done.cookie, done.status, done.buffer, int(done.buffer->GetDataLength()));
            break;
        case kFStatDone: sink->OnFStat(this, done.cookie, done.status, nullptr); break;
        case kFSetStatDone: sink->OnFSetStat(this, done.cookie, done.status); break;
        case kRequestReceiptDone: sink->OnRequestReceipt(this, done.cookie, done.status, nullptr); break;
        case kSendReceiptDone: sink->OnSendReceipt(this, done.cookie, done.status); break;
        }
    }
}

void ScpFile::CompleteOpen(IReportMessageParams* status)
{
    uintptr_t cookie;
    {
        ScopedLock lock(m_lock);
        // An open is answered once: OnChannelClosed calls this unconditionally and finds the queue
        // empty if the answer has already gone out.
        if (m_openRequests.empty())
            return;
        cookie = m_openRequests.front();
        m_openRequests.pop_front();
    }
    if (VUnknownPointer<IFileSink> sink = TakeSink())
        sink->OnOpen(this, cookie, status);
}

void ScpFile::CompleteClose()
{
    uintptr_t cookie;
    VUnknownPointer<IReportMessageParams> status;
    {
        ScopedLock lock(m_lock);
        if (m_closeRequests.empty())
            return;
        cookie = m_closeRequests.front();
        m_closeRequests.pop_front();
        // Takes a counted reference to the recorded final status; a code of 0 in it means success.
        status = AddRefPointer<IReportMessageParams>(m_finalStatus.Get());
        // An upload cut short must not read as a stored file.
        if (m_aborted && m_finalStatus->GetCode() == 0)
            status = new VReportMessageParams(kFsErrAborted);
    }
    if (VUnknownPointer<IFileSink> sink = TakeSink())
        sink->OnClose(this, cookie, status);
}

void ScpFile::Execute(uintptr_t argument)
{
    VUnknownPointer<ScpFile> self = AddRefPointer(this);
    switch (argument) {
    case kDeliver: {
        {
            ScopedLock lock(m_lock);
            // Cleared before delivering, so that a completion added from now on can post a new
            // delivery.
            m_deliveryQueued = false;
        }
        DeliverCompletions();
        break;
    }
    case kFailOpen: {
        VUnknownPointer<IReportMessageParams> status;
        {
            ScopedLock lock(m_lock);
            status = m_openFailure.Detach();
        }
        CompleteOpen(status);
        break;
    }
    case kClose: {
        bool ended, downloading, complete, peerFinished, received;
        {
            ScopedLock lock(m_lock);
            ended = m_ended;
            downloading = m_downloading;
            // A finished write whose completion has not been delivered also counts as incomplete,
            // as does a close before the header was accepted. Either one makes the upload an
            // aborted one.
            complete = m_writes.empty() && m_completions.empty() && m_state == 2;
            peerFinished = m_peerFinished;
            received = downloading && m_state == 2 && m_transferred >= m_declaredSize;
            if (!ended && !downloading && !complete)
                m_aborted = true;
        }
        if (!ended && received && !peerFinished) {
            // Every byte is in and acknowledged: the peer's final status
            // ends the channel. Cutting it first would make the remote scp
            // fail writing that status, and a whole file look broken.
            FailQueued();
            QueueDelivery();
            break;
        }
        // The channel's close has already happened and will not answer this request, so the close
        // is completed here, after the queued reads and writes.
        if (ended) {
            FailQueued();
            DeliverCompletions();
            CompleteClose();
            break;
        }
        if (!downloading && complete) {
            // End of data; the peer answers with its final status.
            SendAck();
            // Sent after the acknowledgement, which tells the remote scp that the data is
            // complete. The close itself is reported later, from OnChannelClosed.
            if (VUnknownPointer<SSH2::IChannelProcessor> processor = CopyUnderLock(m_lock, m_processor))
                processor->SendEof();
            FailQueued();
            QueueDelivery();
            // The final status is already in, so no further reply will make HandleUpload close the
            // channel.
            if (peerFinished)
                CloseChannel();
        } else {
            // Bytes sent now would land in the remote file: only end the
            // channel, which the remote scp reports as a failed copy.
            FailQueued();
            QueueDelivery();
            SendEofAndClose();
        }
        break;
    }
    default: break;
    }
}

void ScpFile::OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams* status)
{
    VUnknownPointer<ScpFile> self = AddRefPointer(this);
    VUnknownPointer<IReportMessageParams> error;
    bool closing;
    {
        ScopedLock lock(m_lock);
        m_ended = true;
        // An error set earlier comes first, then a nonzero exit status, then the status the
        // channel closed with.
        if (!m_lastError || m_lastError->GetCode() == 0) {
            if (m_exitStatusPresent && m_exitStatus != 0)
                m_lastError = new VReportMessageParams(m_exitStatus);
            else if (status && status->GetCode() != 0)
                m_lastError = AddRefPointer(status);
        }
        error = std::move(m_lastError);
        closing = m_closing;
        // Only a download with all its bytes, or an upload the peer said it
        // stored, is a whole file; a caller's own early close keeps its status.
        bool whole = m_downloading ? m_transferred >= m_declaredSize : m_peerFinished;
        bool stoppedByCaller = m_downloading ? m_closing && !whole : m_aborted;
        // For 60 of 100 bytes with no other error, the final status becomes the channel-closed
        // code, and waiting empty reads get it in place of a normal end of file. A status the peer
        // already reported is left alone.
        if (m_state == 2 && !stoppedByCaller && m_finalStatus->GetCode() == 0) {
            if (error && error->GetCode() != 0) {
                m_finalStatus->Reset(error->GetCode());
                m_finalStatus->CopyFrom(error);
                m_cutShort = true;
            } else if (!whole) {
                m_finalStatus->Reset(SSH2::kSftpErrChannelClosed);
                m_cutShort = true;
            }
        }
    }
    m_transport.Reset();
    // The order is what the caller relies on: a pending open is answered first, then the reads and
    // writes, and the close last. If Close has not been called yet, its later request finds
    // m_ended set and is answered in Execute.
    CompleteOpen(error);
    FailQueued();
    DeliverCompletions();
    if (closing)
        CompleteClose();
}
