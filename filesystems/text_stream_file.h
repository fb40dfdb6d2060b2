// The stream for text transfers: a StreamFile underneath whose data has its
// line ends converted, the local newline text into the remote one on the
// way out and back on the way in. A newline split between two buffers is
// still recognised: the converter carries a partial match over.
#pragma once

#include <cstdint>
#include <deque>

#include "filesystems/stream_file.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

// Replaces every occurrence of `pattern` by `replacement` in one direction.
// An empty pattern converts nothing.
class LineEndConverter {
public:
    LineEndConverter(const VString& pattern, const VString& replacement);

    // Empties `out` and fills it from the input; a trailing partial match
    // is held back for the next call.
    void Convert(const uint8_t* input, uint32_t length, IBuffer* out);
    // Empties `out` and gives it the held-back characters, when there are any.
    void Flush(IBuffer* out);
    uint32_t GetMatchCount() const { return m_count; }

private:
    VString m_pattern;
    VString m_replacement;
    uint32_t m_count;
};

namespace Interface {
class TextStreamFile : public IStreamFile, public IStreamFileSink {};
}  // namespace Interface

class TextStreamFile : public VUnknown<Interface::TextStreamFile> {
public:
    TextStreamFile(const VString& remoteNewline, const VString& localNewline);
    ~TextStreamFile() override;
    TextStreamFile(const TextStreamFile&) = delete;
    TextStreamFile& operator=(const TextStreamFile&) = delete;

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

    // IStreamFileSink: what the inner stream reports.
    void OnOpen(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status) override;
    void OnRead(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer) override;
    void OnWrite(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer,
                 uint32_t written) override;
    void OnFStat(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status,
                 const SSH2::SftpAttributes* attributes) override;
    void OnFSetStat(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status) override;
    void OnRequestReceipt(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status,
                          IPacket* reply) override;
    void OnSendReceipt(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status) override;
    void OnClose(IStreamFile* inner, uintptr_t cookie, IReportMessageParams* status) override;

private:
    struct PendingRead {
        VUnknownPointer<IBuffer> buffer;
        uintptr_t cookie;
        uint32_t length;
    };
    struct Piece {
        VUnknownPointer<IBuffer> buffer;
        VUnknownPointer<IReportMessageParams> status;
        uint32_t consumed;
    };
    // The cookie of every inner write; a null buffer marks the flush of a close.
    struct WriteRecord {
        VUnknownPointer<IBuffer> buffer;
        uintptr_t cookie;
        uint32_t length;
    };

    static bool IsFailure(IReportMessageParams* status) { return status && status->GetCode() != 0; }
    VUnknownPointer<IBuffer> TakeBuffer(uint32_t capacity);   // under the lock
    void ReturnBuffer(IBuffer* buffer);      // under the lock
    void IssueInnerRead(uint32_t length);
    void Deliver();
    IStreamFile* GetInner();
    IStreamFileSink* GetSink();

    // Let go in reverse: inner stream, sink, lock.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IStreamFileSink> m_sink;
    VUnknownPointer<StreamFile> m_inner;
    LineEndConverter m_writeConverter;   // local to remote
    LineEndConverter m_readConverter;    // remote to local
    std::deque<PendingRead> m_pendingReads;
    std::deque<Piece> m_pieces;
    uint32_t m_outstanding;
    std::deque<VUnknownPointer<IBuffer>> m_pool;
    bool m_delivering;
};
