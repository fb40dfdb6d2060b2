// Copies one file from a source file system to a destination file system
// of the SFTP tab: several reads in flight, the data written in file order,
// an optional receipt exchange, preserved times and permissions set before
// the destination closes, and the source removed afterwards for a move.
// Exactly one outcome is reported, once both sides are closed.
#pragma once

#include <cstdint>

#include "filesystems/remote_file_system.h"
#include "filesystems/stream_file.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/text_codec.h"
#include "halyard/sftp/transfer_queue.h"

namespace Interface {
class FileTransferOperation : public ITransferOperation,
                              public IStreamFileSink,
                              public IFileSystemStatusSink,
                              public IFileSystemSink {};
}  // namespace Interface

// Answered by a file transfer (its ITransferOperation face), so a queue's
// owner can tell moved file data from other operations.
inline const IID IID_IFileTransferOperation = {0x7e2a4c91, 0x3b06, 0x4f18,
                                               {0x9d, 0x55, 0x21, 0xc7, 0x0e, 0x6a, 0xb3, 0x48}};

class FileTransferOperation : public VUnknown<Interface::FileTransferOperation> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        return AnswerQueryInterface(
            this, iid == IID_IFileTransferOperation ? static_cast<ITransferOperation*>(this) : nullptr, out);
    }
    // A null lock: the operation makes its own.
    FileTransferOperation(ISynchObject* lock, ITextCodec* codec);
    ~FileTransferOperation() override;
    FileTransferOperation(const FileTransferOperation&) = delete;
    FileTransferOperation& operator=(const FileTransferOperation&) = delete;

    static const uint32_t kDefaultOutstandingReads = 32;

    void SetPaths(const VString& source, const VString& destination);
    // Folders and a name below both.
    void SetPaths(const VString& sourceFolder, const VString& destinationFolder, const VString& name);
    void SetSourceFileSystem(IFileSystem* fs);
    void SetDestinationFileSystem(IFileSystem* fs);
    // The source's attributes; which of them reach the copy is chosen by
    // the two preserve setters.
    void SetAttributes(const SSH2::SftpAttributes& attributes);
    void SetPreserveTimestamps(bool on);
    void SetPreservePermissions(bool on);
    void SetMove(bool on) { m_move = on; }
    void SetOverwrite(bool on) { m_overwrite = on; }
    void SetTextMode(bool on) { m_textMode = on; }
    // 0: the default.
    void SetMaxOutstandingRequests(uint32_t n) { m_maxOutstanding = n ? n : kDefaultOutstandingReads; }
    void SetNoLock(bool on) { m_noLock = on; }
    // 0 none, 1 plain, 2 signed.
    void SetSourceReceipt(uint32_t level) { m_sourceReceipt = level; }
    void SetDestinationReceipt(uint32_t level) { m_destinationReceipt = level; }

    VString SourcePath();
    VString DestinationPath();

    // ITransferOperation
    void SetSink(ITransferOperationSink* sink) override;
    void SetQueue(ITransferQueue* queue) override;
    void SetMessage(const VReportMessageParams& message) override;
    void Start() override;
    void Cancel() override;
    uint64_t GetBytesDone() override;
    uint64_t GetBytesTotal() override;
    VString GetName() override;
    bool GetStatusMessage(IReportMessageParams** message) override;

    // IStreamFileSink
    void OnOpen(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result) override;
    void OnRead(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result, IBuffer* buffer) override;
    void OnWrite(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result, IBuffer* buffer,
                 uint32_t count) override;
    void OnFStat(IStreamFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result) override;
    void OnRequestReceipt(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result,
                          IPacket* receipt) override;
    void OnSendReceipt(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result) override;
    void OnClose(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result) override;

    // IFileSystemStatusSink
    void OnConnected(IFileSystem* fs, uint32_t cookie) override;
    void OnDisconnected(IFileSystem* fs, IReportMessageParams* error, uint32_t cookie) override;

    // IFileSystemSink: the source's removal after a move.
    void OnComplete(IFileSystem* fs, IReportMessageParams* result, uint32_t cookie) override;

private:
    enum SideState : uint32_t { kOpen = 0, kOpening = 1, kClosing = 2, kClosed = 3 };

    void OpenSource();
    void OpenDestination();
    void DestinationOpenFailed(IReportMessageParams* error);
    void IssueReads();
    // True while the side's close is still to complete.
    bool CloseSource();
    bool CloseDestination();
    void Finish();
    void Record(IReportMessageParams* error);
    void AddReceiptIntent(SSH2::SftpAttributes& attributes, bool first, bool second);
    // Drops the stream and its hold on this operation.
    static void Drop(VUnknownPointer<IStreamFile>& stream);
    VString Encode(const VUnicodeString& text);
    VUnicodeString Decode(const VString& text);

    VUnknownPointer<ITransferOperationSink> m_sink;
    VUnknownPointer<ITransferQueue> m_queue;
    VReportMessageParams m_message;
    VString m_sourcePath;
    VString m_destinationPath;
    VString m_name;
    VUnknownPointer<IFileSystem> m_sourceFs;
    VUnknownPointer<IFileSystem> m_destinationFs;
    VUnknownPointer<IStreamFile> m_sourceStream;
    VUnknownPointer<IStreamFile> m_destinationStream;
    SSH2::SftpAttributes m_attributes;
    uint32_t m_keptFlags;
    bool m_move;
    bool m_removeSourceAfterClose;
    bool m_sourceAwaitsRemoval;   // closed, to be removed once the copy has closed
    bool m_overwrite;
    bool m_textMode;
    uint32_t m_maxOutstanding;
    uint32_t m_sourceReceipt;
    uint32_t m_destinationReceipt;
    uint32_t m_readState;
    uint32_t m_writeState;
    bool m_endOfFile;
    uint32_t m_writesOutstanding;
    uint32_t m_buffers;
    uint64_t m_bytesDone;
    VUnknownPointer<IReportMessageParams> m_firstError;
    bool m_cancelled;
    bool m_sourceOpenIssued;
    bool m_destinationOpenIssued;
    bool m_finished;
    VUnknownPointer<ISynchObject> m_lock;
    bool m_noLock;
    VUnknownPointer<ITextCodec> m_codec;
};
