#include "filesystems/stream_file.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

#include "foundation/runtime/scoped_lock.h"
#include "ssh/transport/segment_wrapper.h"

StreamFile::StreamFile()
    : m_lock(new VCriticalSection()), m_nextOffset(0), m_deliveryOffset(0),
      m_mode(kModeNone), m_delivering(false), m_closing(false), m_fileClosed(false), m_closeBehindWrites(false),
      m_readRequestSize(0), m_writeRequestSize(0), m_closeHeld(false), m_heldCloseCookie(0)
{
}

void StreamFile::SetCloseBehindWrites(bool on)
{
    ScopedLock lock(m_lock);
    m_closeBehindWrites = on;
}

void StreamFile::SetRequestSizes(uint32_t read, uint32_t write)
{
    ScopedLock lock(m_lock);
    m_readRequestSize = read;
    m_writeRequestSize = write;
}

StreamFile::~StreamFile()
{
    m_deferredCloses.clear();
    while (m_completed.Pop(nullptr, nullptr)) {
    }
    m_pool.clear();
    m_pending.clear();
}

IFile* StreamFile::GetFile()
{
    return CopyUnderLock(m_lock, m_file).Detach();
}

IStreamFileSink* StreamFile::GetSink()
{
    return CopyUnderLock(m_lock, m_sink).Detach();
}

void StreamFile::SetSink(IStreamFileSink* sink)
{
    VUnknownPointer<IStreamFileSink> held = AddRefPointer(sink);
    {
        ScopedLock lock(m_lock);
        std::swap(m_sink, held);
    }
    held.Reset();
}

void StreamFile::Attach(IFile* file, uint64_t offset)
{
    VUnknownPointer<IFile> old = AddRefPointer(file);
    {
        ScopedLock lock(m_lock);
        std::swap(m_file, old);
        m_nextOffset = offset;
        m_deliveryOffset = offset;
        m_fileClosed = false;
    }
    old.Reset();
    if (file)
        file->SetSink(this);
}

VUnknownPointer<IBuffer> StreamFile::TakePooledBuffer()
{
    if (m_pool.empty())
        return VUnknownPointer<IBuffer>();
    VUnknownPointer<IBuffer> b = std::move(m_pool.front());
    m_pool.pop_front();
    b->SetDataLength(0);
    return b;
}

// A request that cannot reach a file completes at once as aborted.
void StreamFile::FailAtOnce(uintptr_t cookie, IBuffer* buffer, bool write)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (!sink)
        return;
    VUnknownPointer<VReportMessageParams> status(new VReportMessageParams(kFsErrAborted));
    if (write) {
        sink->OnWrite(this, cookie, status, buffer, 0);
    } else {
        if (buffer)
            buffer->SetDataLength(0);
        sink->OnRead(this, cookie, status, buffer);
    }
}

// ---- Pass-through operations ----

void StreamFile::Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
                      uintptr_t cookie)
{
    VUnknownPointer<IFile> file(GetFile());
    if (file) {
        file->Open(path, access, disposition, attributes, cookie);
        return;
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink) {
        VReportMessageParams status(kFsErrAborted);
        sink->OnOpen(this, cookie, &status);
    }
}

void StreamFile::FStat(uint32_t flags, uintptr_t cookie)
{
    VUnknownPointer<IFile> file(GetFile());
    if (file) {
        file->FStat(flags, cookie);
        return;
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink) {
        VReportMessageParams status(kFsErrAborted);
        sink->OnFStat(this, cookie, &status, nullptr);
    }
}

void StreamFile::FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    VUnknownPointer<IFile> file(GetFile());
    if (file) {
        file->FSetStat(attributes, cookie);
        return;
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink) {
        VReportMessageParams status(kFsErrAborted);
        sink->OnFSetStat(this, cookie, &status);
    }
}

void StreamFile::RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag)
{
    VUnknownPointer<IFile> file(GetFile());
    if (file) {
        file->RequestReceipt(cookie, text, flag);
        return;
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink) {
        VReportMessageParams status(kFsErrAborted);
        sink->OnRequestReceipt(this, cookie, &status, nullptr);
    }
}

void StreamFile::SendReceipt(uintptr_t cookie, const VString& receipt)
{
    VUnknownPointer<IFile> file(GetFile());
    if (file) {
        file->SendReceipt(cookie, receipt);
        return;
    }
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink) {
        VReportMessageParams status(kFsErrAborted);
        sink->OnSendReceipt(this, cookie, &status);
    }
}

void StreamFile::OnOpen(IFile*, uintptr_t cookie, IReportMessageParams* report)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnOpen(this, cookie, report);
}

void StreamFile::OnFStat(IFile*, uintptr_t cookie, IReportMessageParams* report,
                         const SSH2::SftpAttributes* attributes)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnFStat(this, cookie, report, attributes);
}

void StreamFile::OnFSetStat(IFile*, uintptr_t cookie, IReportMessageParams* report)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnFSetStat(this, cookie, report);
}

void StreamFile::OnRequestReceipt(IFile*, uintptr_t cookie, IReportMessageParams* report, IPacket* reply)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnRequestReceipt(this, cookie, report, reply);
}

void StreamFile::OnSendReceipt(IFile*, uintptr_t cookie, IReportMessageParams* report)
{
    VUnknownPointer<IStreamFileSink> sink(GetSink());
    if (sink)
        sink->OnSendReceipt(this, cookie, report);
}

// ---- Reading ----

void StreamFile::Read(uintptr_t cookie, IBuffer* buffer, uint32_t length)
{
    uint64_t offset;
    uint32_t most;
    {
        ScopedLock lock(m_lock);
        if (!m_file || m_fileClosed) {
            lock.Unlock();
            FailAtOnce(cookie, buffer, false);
            return;
        }
        if (m_mode == kModeNone)
            m_mode = kModeReading;
        buffer->SetDataLength(0);
        m_pending.push_back(PendingRequest{AddRefPointer(buffer), cookie, length});
        offset = m_nextOffset;
        m_nextOffset += length;
        most = m_readRequestSize;
    }
    IBuffer* target = buffer->GetCapacity() >= length ? buffer : nullptr;
    if (most == 0 || length <= most) {
        IssueRead(offset, length, 0, target);
        return;
    }
    for (uint32_t done = 0; done < length; done += most)
        IssueRead(offset + done, std::min(most, length - done), 0, target, done, true);
}

void StreamFile::IssueRead(uint64_t offset, uint32_t wanted, unsigned emptyReplies, IBuffer* target,
                           uint32_t position, bool view)
{
    ScopedLock lock(m_lock);
    if (wanted == 0 || !m_file) {
        // Nothing to ask for, or nobody to ask: the piece completes here.
        BufferRmpPair piece;
        piece.buffer = new VBasicBuffer(0u);
        if (wanted != 0)
            piece.status = new VReportMessageParams(kFsErrAborted);
        m_completed.Push(offset, piece);
        lock.Unlock();
        Deliver();
        return;
    }
    uint32_t length = wanted;
    VUnknownPointer<IBuffer> buffer;
    if (!target)
        buffer = TakePooledBuffer();
    else if (view)
        buffer = new SegmentWrapper(target->GetData() + position, wanted, target);
    else
        buffer = AddRefPointer(target);
    if (target) {
        if (PendingRequest* lender = FindPending(target))
            ++lender->lent;
    } else if (buffer) {
        if (buffer->GetCapacity() < length)
            length = buffer->GetCapacity();
    } else {
        buffer = new VBasicBuffer(wanted);
    }
    RequestRecord* record =
        new RequestRecord{offset, wanted, emptyReplies, target != nullptr, AddRefPointer(target), buffer};
    VUnknownPointer<IFile> file = m_file;
    lock.Unlock();
    file->Read(reinterpret_cast<uintptr_t>(record), buffer, offset, length);
}

void StreamFile::OnRead(IFile*, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer)
{
    // Every failure, a device's read failure too, reaches the caller once,
    // in order, on its own request: a caller counts its reads by them.
    RequestRecord* record = reinterpret_cast<RequestRecord*>(cookie);
    VUnknownPointer<IReportMessageParams> status = CopyReportMessage(report);
    VUnknownPointer<IBuffer> piece = AddRefPointer(buffer);
    if (!piece)
        piece = new VBasicBuffer(0u);
    // A failed read leaves no bytes in the caller's buffer, whatever the
    // file put there.
    if (record->callers && IsFailure(report))
        piece->SetDataLength(0);
    uint32_t n = piece->GetDataLength();
    bool closing;
    {
        ScopedLock lock(m_lock);
        closing = m_closing;
    }
    if (!closing && !IsFailure(report) && n < record->count) {
        unsigned empty = n == 0 ? record->emptyReplies + 1 : 0;
        if (empty >= kMaxEmptyReplies)
            status = new VReportMessageParams(kFsErrNoData);
        else
            IssueRead(record->offset + n, record->count - n, empty);
    }
    {
        ScopedLock lock(m_lock);
        if (record->lent)
            if (PendingRequest* lender = FindPending(record->lent))
                --lender->lent;
        BufferRmpPair pair;
        pair.buffer = piece;
        pair.status = status;
        pair.callers = record->callers && piece.Get() == record->sent.Get();
        pair.count = n;
        pair.owner = record->lent;
        m_completed.Push(record->offset, pair);
        if (closing && !IsFailure(report) && n < record->count) {
            // The handle is on its way to be closed: the rest cannot be
            // asked for, and what follows is not this file's next data.
            // The caller sees the end here and may open the file again.
            BufferRmpPair end;
            end.buffer = new VBasicBuffer(0u);
            end.status = new VReportMessageParams(kFsErrEndOfFile);
            m_completed.Push(record->offset + n, end);
        }
    }
    delete record;
    Deliver();
}

// ---- Writing ----

void StreamFile::Write(uintptr_t cookie, IBuffer* buffer)
{
    uint64_t offset;
    uint32_t most;
    {
        ScopedLock lock(m_lock);
        if (!m_file || m_fileClosed) {
            lock.Unlock();
            FailAtOnce(cookie, buffer, true);
            return;
        }
        if (m_mode == kModeNone)
            m_mode = kModeWriting;
        m_pending.push_back(PendingRequest{AddRefPointer(buffer), cookie, 0});
        offset = m_nextOffset;
        m_nextOffset += buffer->GetDataLength();
        most = m_writeRequestSize;
    }
    uint32_t length = buffer->GetDataLength();
    if (most == 0 || length <= most) {
        IssueWrite(buffer, offset, 0, 0);
        return;
    }
    for (uint32_t done = 0; done < length; done += most)
        IssueWrite(buffer, offset + done, done, 0, std::min(most, length - done));
}

void StreamFile::IssueWrite(IBuffer* source, uint64_t offset, uint32_t position, unsigned emptyReplies,
                            uint32_t most)
{
    ScopedLock lock(m_lock);
    uint32_t n = source->GetDataLength() > position ? source->GetDataLength() - position : 0;
    if (most != 0 && n > most)
        n = most;
    if (n == 0 || !m_file) {
        BufferRmpPair piece;
        piece.buffer = new VBasicBuffer(0u);
        if (n != 0)
            piece.status = new VReportMessageParams(kFsErrAborted);
        m_completed.Push(offset, piece);
        lock.Unlock();
        Deliver();
        return;
    }
    // A whole buffer goes to the file as it is; the file only reads it. A
    // part (the rest after a short write, one of several requests) goes as
    // a view of those bytes, which keeps the source alive: no copy either.
    bool whole = position == 0 && n == source->GetDataLength();
    VUnknownPointer<IBuffer> part;
    if (whole) {
        part = AddRefPointer(source);
    } else {
        part = new SegmentWrapper(source->GetData() + position, n, source);
        part->SetDataLength(n);
    }
    RequestRecord* record = new RequestRecord{offset, position, emptyReplies, whole, {}, {}};
    VUnknownPointer<IFile> file = m_file;
    lock.Unlock();
    file->Write(reinterpret_cast<uintptr_t>(record), part, offset);
}

void StreamFile::OnWrite(IFile*, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer, int written)
{
    RequestRecord* record = reinterpret_cast<RequestRecord*>(cookie);
    VUnknownPointer<IReportMessageParams> status = CopyReportMessage(report);
    VUnknownPointer<IBuffer> copy = AddRefPointer(buffer);
    if (!copy)
        copy = new VBasicBuffer(0u);
    uint32_t length = copy->GetDataLength();
    uint32_t done = written < 0 ? 0 : uint32_t(written);
    if (done > length)
        done = length;
    if (!IsFailure(report) && done < length) {
        unsigned empty = done == 0 ? record->emptyReplies + 1 : 0;
        if (empty >= kMaxEmptyReplies)
            status = new VReportMessageParams(EIO);
        else
            IssueWrite(copy, record->offset + done, done, empty);
    }
    if (!record->callers)
        copy->SetDataLength(done);
    {
        ScopedLock lock(m_lock);
        BufferRmpPair pair;
        pair.buffer = copy;
        pair.status = status;
        pair.callers = record->callers;
        pair.count = done;
        m_completed.Push(record->offset, pair);
    }
    delete record;
    Deliver();
}

// ---- Delivery in request order ----

StreamFile::PendingRequest* StreamFile::FindPending(IBuffer* buffer)
{
    for (PendingRequest& request : m_pending)
        if (request.buffer.Get() == buffer)
            return &request;
    return nullptr;
}

void StreamFile::Deliver()
{
    // A sink may drop the last reference to the stream from its callback.
    VUnknownPointer<IStreamFile> self = AddRefPointer<IStreamFile>(this);
    ScopedLock lock(m_lock);
    if (!m_sink || m_completed.IsEmpty() || m_pending.empty() || m_delivering)
        return;
    m_delivering = true;
    bool reading = m_mode != kModeWriting;
    for (;;) {
        uint64_t key;
        BufferRmpPair top;
        if (m_pending.empty() || !m_completed.Top(&key, &top) || key != m_deliveryOffset)
            break;
        PendingRequest& first = m_pending.front();
        bool complete = false;
        IReportMessageParams* status = top.status;
        if (IsFailure(top.status)) {
            // The failure stays at its offset: every later request meets it
            // too, once the file has given its buffer back.
            if (reading && first.lent)
                break;
            complete = true;
            if (reading && first.delivered != 0)
                status = nullptr;
            else if (reading)
                first.buffer->SetDataLength(0);
        } else {
            bool callers = top.callers && (top.owner ? top.owner.Get() : top.buffer.Get()) == first.buffer.Get();
            uint32_t n = reading ? top.buffer->GetDataLength() : top.count;
            if (!reading)
                first.count += n;
            else if (callers)
                first.buffer->SetDataLength(first.delivered + n);
            else
                first.buffer->Append(top.buffer->GetData(), n, 0);
            if (reading)
                first.delivered += n;
            m_deliveryOffset += n;
            m_completed.Pop(nullptr, nullptr);
            // A written piece is a view of the caller's bytes: only reads
            // lend their buffers to the pool.
            if (reading && !top.callers && top.buffer->GetCapacity() != 0)
                m_pool.push_back(top.buffer);
            complete = reading ? first.delivered >= first.count
                               : first.count >= first.buffer->GetDataLength();
        }
        if (complete) {
            PendingRequest done = first;
            m_pending.pop_front();
            VUnknownPointer<IStreamFileSink> sink = m_sink;
            lock.Unlock();
            if (reading)
                sink->OnRead(this, done.cookie, status, done.buffer);
            else
                sink->OnWrite(this, done.cookie, status, done.buffer, done.count);
            lock.Lock();
        }
        if (!m_sink)
            break;
    }
    while (m_pending.empty() && !m_deferredCloses.empty()) {
        uintptr_t cookie = m_deferredCloses.front();
        m_deferredCloses.pop_front();
        m_closing = true;
        VUnknownPointer<IFile> file = m_file;
        if (!file)
            continue;
        lock.Unlock();
        file->Close(cookie);
        lock.Lock();
    }
    m_delivering = false;
    if (m_closeHeld && m_pending.empty() && m_sink) {
        m_closeHeld = false;
        uintptr_t cookie = m_heldCloseCookie;
        VUnknownPointer<IReportMessageParams> status = std::move(m_heldCloseStatus);
        VUnknownPointer<IStreamFileSink> sink = m_sink;
        lock.Unlock();
        sink->OnClose(this, cookie, status);
    }
}

// ---- Closing ----

void StreamFile::Close(uintptr_t cookie)
{
    ScopedLock lock(m_lock);
    if (!m_file) {
        VUnknownPointer<IStreamFileSink> sink = m_sink;
        lock.Unlock();
        if (sink) {
            VReportMessageParams status(kFsErrAborted);
            sink->OnClose(this, cookie, &status);
        }
        return;
    }
    if (m_mode == kModeWriting && !m_pending.empty() && !m_closeBehindWrites) {
        m_deferredCloses.push_back(cookie);
        return;
    }
    m_closing = true;
    VUnknownPointer<IFile> file = m_file;
    lock.Unlock();
    file->Close(cookie);
}

void StreamFile::OnClose(IFile*, uintptr_t cookie, IReportMessageParams* report)
{
    VUnknownPointer<IStreamFile> self = AddRefPointer<IStreamFile>(this);
    VUnknownPointer<IFile> released;
    // A vector: an empty one, the usual case, costs no allocation.
    std::vector<PendingRequest> aborted;
    VUnknownPointer<IStreamFileSink> sink;
    {
        ScopedLock lock(m_lock);
        if (m_deferredCloses.empty()) {
            released = std::move(m_file);   // adopts the stream's reference
            m_fileClosed = true;
        }
        sink = m_sink;
        if (sink && m_mode == kModeWriting && !m_pending.empty()) {
            // Writes sent ahead of the close are answered ahead of it.
            m_closeHeld = true;
            m_heldCloseCookie = cookie;
            m_heldCloseStatus = CopyReportMessage(report);
            sink.Reset();
        } else if (sink && !m_pending.empty()) {
            aborted.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(m_pending.end()));
            m_pending.clear();
        }
    }
    if (!sink)
        return;
    for (PendingRequest& request : aborted) {
        request.buffer->SetDataLength(0);
        VUnknownPointer<VReportMessageParams> status(new VReportMessageParams(kFsErrAborted));
        sink->OnRead(this, request.cookie, status, request.buffer);
    }
    sink->OnClose(this, cookie, report);
}
