/*
 * Converts line ends in data passing between a caller and an inner StreamFile. A write goes out in
 * a converted buffer with a heap record as its cookie, from which OnWrite restores the caller's
 * buffer, cookie and length. Inner read replies become converted pieces, which Deliver pours in
 * order into the waiting requests, since conversion changes sizes and a reply no longer matches
 * one request. One lock guards the queues, pool and converters, and is released before the inner
 * stream or sink is called. The inner stream and this object hold each other until OnClose or a
 * null Attach parts them.
 */
#include "filesystems/text_stream_file.h"

#include <cerrno>

#include "foundation/runtime/scoped_lock.h"

// ---- Line-end conversion ----

LineEndConverter::LineEndConverter(const VString& pattern, const VString& replacement)
    : m_pattern(pattern), m_replacement(replacement), m_count(0)
{
}

// m_count is how much of the pattern has matched so far, and it survives between calls, so buffers
// must come in file order. With CR LF to LF, the input "a", CR gives "a" and leaves m_count at 1;
// a next input of LF, "b" then gives LF, "b".
void LineEndConverter::Convert(const uint8_t* input, uint32_t length, IBuffer* out)
{
    out->SetDataLength(0);
    uint32_t patternLength = uint32_t(m_pattern.GetLength());
    if (patternLength == 0) {
        out->Append(input, length, 0);
        return;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m_pattern.GetString());
    const char* r = m_replacement.GetString();
    uint32_t replacementLength = uint32_t(m_replacement.GetLength());
    uint32_t run = 0;   // first byte not yet copied
    uint32_t i = 0;
    while (i < length) {
        uint8_t b = input[i];
        if (b == p[m_count]) {
            if (m_count == 0 && i > run)
                out->Append(input + run, i - run, length - i + replacementLength);
            m_count++;
            i++;
            // A matched byte is never copied from the input: it goes out later as part of the
            // replacement, or from the pattern text if the match fails. By then the buffer it came
            // in may be gone.
            run = i;
            if (m_count == patternLength) {
                out->Append(r, replacementLength, 0);
                m_count = 0;
            }
        } else if (m_count != 0) {
            // The attempt fails: the matched characters go out as they were
            // and this byte is looked at again.
            out->Append(p, m_count, 0);
            // With the pattern CR LF, the input CR CR LF fails at the second CR: the first goes
            // out as data, and the second starts a new match that the LF completes.
            m_count = 0;
            run = i;
        } else {
            i++;
        }
    }
    // After a trailing partial match, run equals length and the held-back bytes live on in m_count
    // alone.
    if (m_count == 0 && length > run)
        out->Append(input + run, length - run, 0);
}

// Leaves `out` untouched when nothing is held back. Callers tell the two cases apart by the data
// length, so they must pass in an empty buffer.
void LineEndConverter::Flush(IBuffer* out)
{
    if (m_count == 0)
        return;
    out->SetDataLength(0);
    out->Append(m_pattern.GetString(), m_count, 0);
    m_count = 0;
}

// ---- The stream ----

TextStreamFile::TextStreamFile(const VString& remoteNewline, const VString& localNewline)
    : m_lock(new VCriticalSection()), m_inner(new StreamFile()),
      m_writeConverter(localNewline, remoteNewline), m_readConverter(remoteNewline, localNewline),
      m_outstanding(0), m_delivering(false)
{
    m_inner->SetSink(this);
}

TextStreamFile::~TextStreamFile()
{
    m_pool.clear();
    m_pieces.clear();
    m_pendingReads.clear();
    if (m_inner) {
        m_inner->SetSink(nullptr);
        m_inner.Reset();
    }
    m_sink.Reset();
}

// The pointer comes back with a reference the caller must release, so the inner stream outlives
// the call made on it even if another thread drops m_inner meanwhile. GetSink works the same way.
IStreamFile* TextStreamFile::GetInner()
{
    return CopyUnderLock(m_lock, m_inner).Detach();
}

IStreamFileSink* TextStreamFile::GetSink()
{
    return CopyUnderLock(m_lock, m_sink).Detach();
}

// The capacity matters only for a new buffer; a pooled one is reused whatever its size.
VUnknownPointer<IBuffer> TextStreamFile::TakeBuffer(uint32_t capacity)
{
    if (m_pool.empty())
        return VUnknownPointer<IBuffer>(new VBasicBuffer(capacity));
    VUnknownPointer<IBuffer> b = std::move(m_pool.front());
    m_pool.pop_front();
    b->SetDataLength(0);
    return b;
}

void TextStreamFile::ReturnBuffer(IBuffer* buffer)
{
    if (!buffer || buffer->GetCapacity() == 0)
        return;
    m_pool.push_back(AddRefPointer(buffer));
}

void TextStreamFile::SetSink(IStreamFileSink* sink)
{
    VUnknownPointer<IStreamFileSink> held = AddRefPointer(sink);
    {
        ScopedLock lock(m_lock);
        std::swap(m_sink, held);
    }
    // The old sink is let go outside the lock, as its release may run code that calls back into
    // this stream.
    held.Reset();
}

// ---- Pass-through ----

void TextStreamFile::Attach(IFile* file, uint64_t offset)
{
    if (!file) {
        // Letting the file go is how an owner drops a stream whose file
        // never opened: the inner stream, which holds this one as its
        // sink, goes with it, or the two would keep each other.
        VUnknownPointer<StreamFile> inner;
        {
            ScopedLock lock(m_lock);
            inner = std::move(m_inner);
        }
        // From here on m_inner is null: Write and Close answer with kFsErrAborted.
        if (inner) {
            inner->Attach(nullptr, offset);
            inner->SetSink(nullptr);
        }
        return;
    }
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->Attach(file, offset);
}

void TextStreamFile::Open(const char* path, uint32_t access, int disposition,
                          const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->Open(path, access, disposition, attributes, cookie);
}

void TextStreamFile::FStat(uint32_t flags, uintptr_t cookie)
{
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->FStat(flags, cookie);
}

void TextStreamFile::FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->FSetStat(attributes, cookie);
}

void TextStreamFile::RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag)
{
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->RequestReceipt(cookie, text, flag);
}

void TextStreamFile::SendReceipt(uintptr_t cookie, const VString& receipt)
{
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->SendReceipt(cookie, receipt);
}

// The sink is given this object as the stream, never the inner one, so its callbacks match the
// stream it knows.
void TextStreamFile::OnOpen(IStreamFile*, uintptr_t cookie, IReportMessageParams* status)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnOpen(this, cookie, status);
}

void TextStreamFile::OnFStat(IStreamFile*, uintptr_t cookie, IReportMessageParams* status,
                             const SSH2::SftpAttributes* attributes)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnFStat(this, cookie, status, attributes);
}

void TextStreamFile::OnFSetStat(IStreamFile*, uintptr_t cookie, IReportMessageParams* status)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnFSetStat(this, cookie, status);
}

void TextStreamFile::OnRequestReceipt(IStreamFile*, uintptr_t cookie, IReportMessageParams* status,
                                      IPacket* reply)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnRequestReceipt(this, cookie, status, reply);
}

void TextStreamFile::OnSendReceipt(IStreamFile*, uintptr_t cookie, IReportMessageParams* status)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnSendReceipt(this, cookie, status);
}

// ---- Writing ----

void TextStreamFile::Write(uintptr_t cookie, IBuffer* buffer)
{
    uint32_t length = buffer->GetDataLength();
    VUnknownPointer<IBuffer> converted;
    {
        ScopedLock lock(m_lock);
        // Turning LF into CR LF at most doubles the data: 100 bytes of LF become 200.
        converted = TakeBuffer(2 * length);
        m_writeConverter.Convert(buffer->GetData(), length, converted);
    }
    // The record belongs to the inner write and is deleted in OnWrite, or below when there is no
    // inner stream to take it.
    WriteRecord* record = new WriteRecord{AddRefPointer(buffer), cookie, length};
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner) {
        inner->Write(reinterpret_cast<uintptr_t>(record), converted);
    } else {
        delete record;
        VUnknownPointer<IStreamFileSink> sink(GetSink());
        if (sink) {
            VReportMessageParams status(kFsErrAborted);
            sink->OnWrite(this, cookie, &status, buffer, 0);
        }
    }
}

void TextStreamFile::OnWrite(IStreamFile*, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer,
                             uint32_t written)
{
    WriteRecord* record = reinterpret_cast<WriteRecord*>(cookie);
    {
        ScopedLock lock(m_lock);
        ReturnBuffer(buffer);
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (record->buffer) {
        // The caller counts its own bytes, not the converted ones: 10 bytes with one LF sent as CR
        // LF make 11 in the file, and 10 are reported.
        if (sink)
            sink->OnWrite(this, record->cookie, status, record->buffer, IsFailure(status) ? 0 : record->length);
    } else if (IsFailure(status) || written != record->length) {
        // The held-back characters did not all reach the file: the close fails.
        VReportMessageParams shortWrite(EIO);
        if (sink)
            sink->OnClose(this, record->cookie, IsFailure(status) ? status : &shortWrite);
    } else {
        // Only now, with the held-back characters written, does the close go on to the inner
        // stream.
        VUnknownPointer<IStreamFile> inner(GetInner());
        if (inner)
            inner->Close(record->cookie);
    }
    delete record;
}

// ---- Closing ----

void TextStreamFile::Close(uintptr_t cookie)
{
    VUnknownPointer<IBuffer> flushed;
    {
        ScopedLock lock(m_lock);
        flushed = TakeBuffer(2);
        flushed->SetDataLength(0);
        // Data may end inside a newline, such as a lone CR when the local newline is CR LF. It is
        // written unconverted, and the close then waits for OnWrite.
        m_writeConverter.Flush(flushed);
    }
    VUnknownPointer<IStreamFile> inner(GetInner());
    uint32_t length = flushed->GetDataLength();
    if (!inner) {
        VUnknownPointer<IStreamFileSink> sink(GetSink());
        if (sink) {
            VReportMessageParams status(kFsErrAborted);
            sink->OnClose(this, cookie, &status);
        }
    } else if (length != 0) {
        WriteRecord* record = new WriteRecord{VUnknownPointer<IBuffer>(), cookie, length};
        inner->Write(reinterpret_cast<uintptr_t>(record), flushed);
    } else {
        inner->Close(cookie);
    }
}

void TextStreamFile::OnClose(IStreamFile*, uintptr_t cookie, IReportMessageParams* status)
{
    // Both the sink's OnClose and the inner stream's SetSink(nullptr) can drop the last other
    // reference to this object.
    VUnknownPointer<IStreamFile> self = AddRefPointer<IStreamFile>(this);
    VUnknownPointer<StreamFile> inner;
    {
        ScopedLock lock(m_lock);
        // Taken out before the sink is told, so a call the sink makes from its OnClose finds no
        // inner stream.
        inner = std::move(m_inner);
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnClose(this, cookie, status);
    if (inner) {
        inner->SetSink(nullptr);
        inner.Reset();
    }
}

// ---- Reading ----

void TextStreamFile::Read(uintptr_t cookie, IBuffer* buffer, uint32_t length)
{
    buffer->SetDataLength(0);
    {
        ScopedLock lock(m_lock);
        // Queued before the inner read is issued, because IssueInnerRead weighs the reads in
        // flight against this queue.
        m_pendingReads.push_back(PendingRead{AddRefPointer(buffer), cookie, length});
    }
    IssueInnerRead(length);
}

void TextStreamFile::IssueInnerRead(uint32_t length)
{
    VUnknownPointer<IBuffer> buffer;
    {
        ScopedLock lock(m_lock);
        // Allows one inner read more than there are requests: with 3 waiting, a fourth may go out
        // but not a fifth.
        if (m_outstanding > m_pendingReads.size() || !m_inner)
            return;
        m_outstanding++;
        buffer = TakeBuffer(length);
    }
    VUnknownPointer<IStreamFile> inner(GetInner());
    if (inner)
        inner->Read(0, buffer, length);
}

void TextStreamFile::OnRead(IStreamFile*, uintptr_t cookie, IReportMessageParams* status, IBuffer* input)
{
    if (cookie != 0) {
        // The inner stream's early notice of a device failure: the ordered
        // completion of the same read follows.
        VUnknownPointer<IStreamFileSink> sink(GetSink());
        if (sink)
            sink->OnRead(this, cookie, status, input);
        // m_outstanding stays as it is, since the completion still to come lowers it.
        return;
    }
    {
        ScopedLock lock(m_lock);
        if (m_outstanding > 0)
            m_outstanding--;
        uint32_t length = input ? input->GetDataLength() : 0;
        Piece piece;
        piece.buffer = TakeBuffer(2 * length);
        piece.consumed = 0;
        if (status && status->GetCode() == kFsErrEndOfFile) {
            // Characters held back at the end of the file are data.
            m_readConverter.Flush(piece.buffer);
            // If characters were held back, the piece carries them without a status, and the end
            // of file is left for a later inner read to report.
            if (piece.buffer->GetDataLength() == 0)
                piece.status = CopyReportMessage(status);
        } else if (IsFailure(status)) {
            piece.status = CopyReportMessage(status);
        } else {
            // The length is also 0 for a null input, which must not reach Convert.
            if (length == 0)
                m_readConverter.Flush(piece.buffer);
            else
                m_readConverter.Convert(input->GetData(), length, piece.buffer);
            piece.status = CopyReportMessage(status);
        }
        m_pieces.push_back(piece);
        ReturnBuffer(input);
    }
    Deliver();
}

void TextStreamFile::Deliver()
{
    // Declared before the lock so that it is released after it: a callback may drop the last other
    // reference, and the lock lives in this object.
    VUnknownPointer<IStreamFile> self = AddRefPointer<IStreamFile>(this);
    ScopedLock lock(m_lock);
    // The lock is open during the sink's OnRead, so a nested or parallel call can arrive here. It
    // returns at once, and the running loop picks up its piece, which keeps deliveries in order.
    if (!m_sink || m_delivering)
        return;
    m_delivering = true;
    while (!m_pendingReads.empty() && !m_pieces.empty()) {
        PendingRead& request = m_pendingReads.front();
        Piece& piece = m_pieces.front();
        uint32_t have = request.buffer->GetDataLength();
        uint32_t want = request.length > have ? request.length - have : 0;
        uint32_t left = piece.buffer->GetDataLength() - piece.consumed;
        // A request for 100 holding 60 takes 40 from a piece of 80; it is then full, and the other
        // 40 stay for the next request.
        uint32_t n = want < left ? want : left;
        if (n)
            request.buffer->Append(piece.buffer->GetData() + piece.consumed, n, 0);
        piece.consumed += n;
        bool failure = IsFailure(piece.status);
        bool full = request.buffer->GetDataLength() >= request.length;
        bool usedUp = piece.consumed >= piece.buffer->GetDataLength();
        if (!full && !failure) {
            // Not complete yet: the piece is used up.
            ReturnBuffer(piece.buffer);
            m_pieces.pop_front();
            continue;
        }
        // Copied because pop_front destroys the element that `request` refers to.
        PendingRead done = request;
        m_pendingReads.pop_front();
        VUnknownPointer<VReportMessageParams> result(new VReportMessageParams(0));
        // A request for 100 that holds 30 when the end of file arrives succeeds with 30 bytes; the
        // next request gets no data and the status.
        bool withFailure = done.buffer->GetDataLength() == 0;
        if (withFailure && piece.status)
            result->CopyFrom(piece.status);
        // A failure that met a request holding data stays for the next one.
        if (usedUp && (!failure || withFailure)) {
            ReturnBuffer(piece.buffer);
            m_pieces.pop_front();
        }
        VUnknownPointer<IStreamFileSink> sink = m_sink;
        lock.Unlock();
        sink->OnRead(this, done.cookie, result, done.buffer);
        result.Reset();
        lock.Lock();
        if (!m_sink)
            break;
    }
    // Cleared under the same lock that saw the queues, so a piece arriving later starts a delivery
    // of its own.
    m_delivering = false;
    uint32_t readAhead = 0;
    if (m_outstanding == 0 && m_pieces.empty() && !m_pendingReads.empty()) {
        // Conversion shrank the data: ask for twice what is missing.
        PendingRead& first = m_pendingReads.front();
        // With nothing in flight no reply would ever complete this request. If 100 bytes shrank to
        // 90, 10 are missing and 20 are asked for, as CR LF to LF can halve the data.
        readAhead = 2 * (first.length - first.buffer->GetDataLength());
    }
    lock.Unlock();
    if (readAhead)
        IssueInnerRead(readAhead);
}
