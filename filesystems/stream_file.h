// A sequential stream over one open remote file with many requests in
// flight. Every Read or Write becomes at once a positioned request on the
// file at the stream's next offset; the file may complete them in any
// order, and the stream hands them back strictly in the order they were
// made, following up short transfers itself.
//
//   stream->Attach(file, offset); stream->SetSink(sink); stream->Open(...);
//   ... Read (download) or Write (upload) without waiting ...
//   stream->Close(cookie); after OnClose: stream->SetSink(nullptr).
//
// A close waits for the writes in flight unless the file carries out one
// handle's requests in the order sent (SetCloseBehindWrites); either way
// OnClose comes after the last OnWrite.
#pragma once

#include <cstdint>
#include <deque>

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/containers/priority_queue.h"

class IStreamFile;

class IStreamFileSink : public IUnknown {
public:
    virtual void OnOpen(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) = 0;
    virtual void OnRead(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer) = 0;
    virtual void OnWrite(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer,
                         uint32_t written) = 0;
    virtual void OnFStat(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status,
                         const SSH2::SftpAttributes* attributes) = 0;
    virtual void OnFSetStat(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) = 0;
    virtual void OnRequestReceipt(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status,
                                  IPacket* reply) = 0;
    virtual void OnSendReceipt(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) = 0;
    virtual void OnClose(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) = 0;
};

class IStreamFile : public IUnknown {
public:
    virtual void SetSink(IStreamFileSink* sink) = 0;
    // Requests start at `offset` (a resumed transfer's offset).
    virtual void Attach(IFile* file, uint64_t offset) = 0;
    virtual void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
                      uintptr_t cookie) = 0;
    virtual void Read(uintptr_t cookie, IBuffer* buffer, uint32_t length) = 0;
    virtual void Write(uintptr_t cookie, IBuffer* buffer) = 0;
    virtual void FStat(uint32_t flags, uintptr_t cookie) = 0;
    virtual void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) = 0;
    virtual void RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag) = 0;
    virtual void SendReceipt(uintptr_t cookie, const VString& receipt) = 0;
    virtual void Close(uintptr_t cookie) = 0;
};

namespace Interface {
class StreamFile : public IStreamFile, public IFileSink {};
}  // namespace Interface

class StreamFile : public VUnknown<Interface::StreamFile> {
public:
    StreamFile();
    ~StreamFile() override;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Empty successful replies in a row at one offset before the request
    // fails (kFsErrNoData for reads, an I/O error for writes). Only the
    // file's own end-of-file status ends a read.
    static const unsigned kMaxEmptyReplies = 3;

    // The close goes to the file at once, behind the writes still in
    // flight, which saves the caller a round trip per file. Only for a
    // file whose server serves one handle's requests in the order sent.
    void SetCloseBehindWrites(bool on);
    // The most one read or write request to the file carries (0: no
    // limit); a longer Read or Write goes out as several at once and is
    // answered as one.
    void SetRequestSizes(uint32_t read, uint32_t write);

    // IStreamFile
    void SetSink(IStreamFileSink* sink) override;
    void Attach(IFile* file, uint64_t offset) override;
    void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
              uintptr_t cookie) override;
    void Read(uintptr_t cookie, IBuffer* buffer, uint32_t length) override;
    void Write(uintptr_t cookie, IBuffer* buffer) override;
    void FStat(uint32_t flags, uintptr_t cookie) override;
    void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) override;
    void RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag) override;
    void SendReceipt(uintptr_t cookie, const VString& receipt) override;
    void Close(uintptr_t cookie) override;

    // IFileSink: what the file reports.
    void OnOpen(IFile* file, uintptr_t cookie, IReportMessageParams* report) override;
    void OnRead(IFile* file, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer) override;
    void OnWrite(IFile* file, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer, int written) override;
    void OnFStat(IFile* file, uintptr_t cookie, IReportMessageParams* report,
                 const SSH2::SftpAttributes* attributes) override;
    void OnFSetStat(IFile* file, uintptr_t cookie, IReportMessageParams* report) override;
    void OnRequestReceipt(IFile* file, uintptr_t cookie, IReportMessageParams* report, IPacket* reply) override;
    void OnSendReceipt(IFile* file, uintptr_t cookie, IReportMessageParams* report) override;
    void OnClose(IFile* file, uintptr_t cookie, IReportMessageParams* report) override;

    // One completed piece waiting for its turn.
    struct BufferRmpPair {
        VUnknownPointer<IBuffer> buffer;
        VUnknownPointer<IReportMessageParams> status;
        // The piece went to the file in the caller's own buffer, or a view
        // of it at the piece's place: its bytes are in place already, and
        // `count` says how many it carried.
        bool callers = false;
        uint32_t count = 0;
        VUnknownPointer<IBuffer> owner;   // that caller's buffer
    };

private:
    enum Mode { kModeNone = 0, kModeReading = 1, kModeWriting = 2 };

    struct PendingRequest {
        VUnknownPointer<IBuffer> buffer;
        uintptr_t cookie;
        uint32_t count;   // reading: length asked for; writing: bytes written so far
        // Reading: bytes handed over in order so far. The buffer may hold
        // more: a file fills the caller's buffer before the request's turn.
        uint32_t delivered = 0;
        // Reading: the file still has this buffer (or this many views of
        // it), so the request waits for those replies even when a failure
        // before them would end it.
        uint32_t lent = 0;
    };

    // The cookie of every file read or write.
    struct RequestRecord {
        uint64_t offset;
        uint32_t count;   // reading: bytes still wanted; writing: source position
        unsigned emptyReplies;
        bool callers;     // the file has the caller's buffer or a view of it, not a pooled one
        // That buffer, so its request learns the loan ended whatever buffer
        // the file answers with.
        VUnknownPointer<IBuffer> lent;
        // What went to the file: the bytes are in place only when it answers with it.
        VUnknownPointer<IBuffer> sent;
    };

    static bool IsFailure(IReportMessageParams* status) { return status && status->GetCode() != 0; }

    // A read that fits the caller's buffer goes to the file in that buffer
    // (`target`), each piece of a long one in a view of it at `position`:
    // no copy and no buffer of the stream's own. Follow-ups of short
    // replies take pooled buffers.
    void IssueRead(uint64_t offset, uint32_t wanted, unsigned emptyReplies, IBuffer* target = nullptr,
                   uint32_t position = 0, bool view = false);
    // The pending request reading into `buffer`; null when none. Under the lock.
    PendingRequest* FindPending(IBuffer* buffer);
    // At most `most` bytes (0: the rest of the source from `position`).
    void IssueWrite(IBuffer* source, uint64_t offset, uint32_t position, unsigned emptyReplies, uint32_t most = 0);
    VUnknownPointer<IBuffer> TakePooledBuffer();   // under the lock
    void Deliver();
    IFile* GetFile();             // referenced, or null
    IStreamFileSink* GetSink();   // referenced, or null
    void FailAtOnce(uintptr_t cookie, IBuffer* buffer, bool write);

    // Let go after everything declared below them: file, sink, then lock.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IStreamFileSink> m_sink;
    VUnknownPointer<IFile> m_file;
    uint64_t m_nextOffset;
    uint64_t m_deliveryOffset;
    std::deque<PendingRequest> m_pending;
    std::deque<VUnknownPointer<IBuffer>> m_pool;
    VPriorityQueue<BufferRmpPair> m_completed;
    Mode m_mode;
    bool m_delivering;
    bool m_closing;
    bool m_fileClosed;
    bool m_closeBehindWrites;
    uint32_t m_readRequestSize;
    uint32_t m_writeRequestSize;
    std::deque<uintptr_t> m_deferredCloses;
    // A close that the file answered while writes sent before it were
    // still to be delivered.
    bool m_closeHeld;
    uintptr_t m_heldCloseCookie;
    VUnknownPointer<IReportMessageParams> m_heldCloseStatus;
};
