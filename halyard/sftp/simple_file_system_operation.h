// One file-system call run as a queued operation: remove a file or a
// folder, make a folder, set attributes, link, rename or copy on the
// server. Its outcome is the call's.
#pragma once

#include <cstdint>

#include "filesystems/remote_file_system.h"
#include "halyard/sftp/transfer_queue.h"

namespace Interface {
class SimpleFileSystemOperation : public ITransferOperation, public IFileSystemSink {};
}  // namespace Interface

class SimpleFileSystemOperation : public VUnknown<Interface::SimpleFileSystemOperation> {
public:
    enum Kind : uint32_t {
        kRemoveFile = 0, kRemoveFolder = 1, kMakeFolder = 2, kSetAttributes = 3,
        kHardLink = 4, kSymbolicLink = 5, kRename = 6, kCopy = 7
    };

    SimpleFileSystemOperation(Kind kind, IFileSystem* fs, const VString& path,
                              const SSH2::SftpAttributes& attributes = SSH2::SftpAttributes(6));
    ~SimpleFileSystemOperation() override;

    Kind GetKind() const { return m_kind; }
    const VString& GetPath() const { return m_path; }
    // The new link, the new name or the copy's path.
    void SetSecondPath(const VString& path) { m_secondPath = path; }

    void SetSink(ITransferOperationSink* sink) override { m_sink = AddRefPointer(sink); }
    void SetQueue(ITransferQueue* queue) override { m_queue = AddRefPointer(queue); }
    void SetMessage(const VReportMessageParams& message) override { m_message = message; }
    void Start() override;
    // The call in flight still completes; the outcome is then Cancelled.
    void Cancel() override;
    uint64_t GetBytesDone() override { return 0; }
    uint64_t GetBytesTotal() override { return 0; }
    VString GetName() override;
    bool GetStatusMessage(IReportMessageParams** message) override;

    void OnComplete(IFileSystem* fs, IReportMessageParams* result, uint32_t cookie) override;

private:
    Kind m_kind;
    VUnknownPointer<IFileSystem> m_fs;
    VString m_path;
    VString m_secondPath;
    SSH2::SftpAttributes m_attributes;
    VUnknownPointer<ITransferOperationSink> m_sink;
    VUnknownPointer<ITransferQueue> m_queue;
    VReportMessageParams m_message;
    bool m_started;
    bool m_cancelled;
    bool m_finished;
};
