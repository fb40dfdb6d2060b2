// Walks one file system's folder tree depth-first and hands every entry to
// an operator, which queues the real work on the walk's own inner queue;
// the walk reports once it is over and the inner queue has run dry. The
// delete operator removes files as they are listed and each folder after
// its contents.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/text_codec.h"
#include "halyard/sftp/transfer_queue.h"

class RecursiveOperation;

class IRecursiveOperator : public IUnknown {
public:
    struct DirectoryNode {
        VString path;                     // relative to the root; empty for the root
        std::deque<VString> subfolders;   // still to visit, in listing order
    };
    // Every listed entry (afterContents false), and every folder again once
    // its subtree is done (true). For a folder the answer says whether to
    // descend into it.
    virtual bool Visit(ITransferQueue* queue, ITransferOperationSink* sink, IFileSystem* fs, const VString& root,
                       const DirectoryNode& node, const VString& name, const SSH2::SftpAttributes& attributes,
                       bool caseSensitive, bool afterContents) = 0;
};

namespace Interface {
class RecursiveOperation : public ITransferOperation,
                           public ITransferQueueSink,
                           public ITransferOperationSink,
                           public IDirectorySink {};
}  // namespace Interface

class RecursiveOperation : public VUnknown<Interface::RecursiveOperation> {
public:
    explicit RecursiveOperation(IRecursiveOperator* visitor);
    ~RecursiveOperation() override;
    RecursiveOperation(const RecursiveOperation&) = delete;
    RecursiveOperation& operator=(const RecursiveOperation&) = delete;

    void SetRoot(IFileSystem* fs, const VString& root);
    void SetReportChildren(bool on) { m_reportChildren = on; }

    // ITransferOperation
    void SetSink(ITransferOperationSink* sink) override;
    void SetQueue(ITransferQueue* queue) override;
    void SetMessage(const VReportMessageParams& message) override { m_message = message; }
    void Start() override;
    void Cancel() override;
    uint64_t GetBytesDone() override { return 0; }
    uint64_t GetBytesTotal() override { return 0; }
    VString GetName() override { return m_root; }
    bool GetStatusMessage(IReportMessageParams** message) override
    {
        if (m_message.GetCode() == 0)
            return false;
        VReportMessageParams* copy = new VReportMessageParams(m_message);
        copy->AddArgument(m_root.GetString());
        *message = copy;
        return true;
    }

    // ITransferQueueSink (the inner queue)
    void OnQueueIdle() override { Finish(); }
    void OnOperationStarting(ITransferOperation*) override {}

    // ITransferOperationSink (the inner operations)
    void OnComplete(ITransferOperation* operation) override;
    void OnProgress(ITransferOperation* operation, uint64_t done, uint64_t total) override;
    void OnWarning(ITransferOperation* operation, IReportMessageParams* message) override;
    void OnFailed(ITransferOperation* operation, IReportMessageParams* error) override;
    void OnCancelled(ITransferOperation* operation) override;

    // IDirectorySink
    void OnOpen(IDirectory* directory, IReportMessageParams* result) override;
    void OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                 bool caseSensitive) override;
    void OnReadEnd(IDirectory* directory, IReportMessageParams* result) override;
    void OnClose(IDirectory* directory, IReportMessageParams* result) override;

private:
    static VString Join(const VString& parent, const VString& name);
    void ListNext();   // under the lock; lets it go for the calls out
    void Walk();       // after a listing has closed, under the lock
    void Finish();
    void ReportCancelled();
    void Record(IReportMessageParams* error);
    VUnknownPointer<ITransferOperationSink> ChildSink();

    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<TransferQueue> m_innerQueue;
    VUnknownPointer<ITransferOperationSink> m_sink;
    VUnknownPointer<ITransferQueue> m_queue;
    VReportMessageParams m_message;
    VUnknownPointer<IFileSystem> m_fs;
    VUnknownPointer<IRecursiveOperator> m_operator;
    VString m_root;
    bool m_walkOver;
    std::vector<IRecursiveOperator::DirectoryNode> m_stack;
    IRecursiveOperator::DirectoryNode m_current;
    VUnknownPointer<IDirectory> m_directory;
    bool m_closing;
    VUnknownPointer<IReportMessageParams> m_firstError;
    bool m_reportChildren;
    bool m_cancelled;
    bool m_finished;
};

class DeleteOperator : public VUnknown<IRecursiveOperator> {
public:
    explicit DeleteOperator(ITextCodec* codec) : m_codec(AddRefPointer(codec)), m_force(false) {}
    // Make read-only entries writable before removing them.
    void SetForce(bool on) { m_force = on; }

    bool Visit(ITransferQueue* queue, ITransferOperationSink* sink, IFileSystem* fs, const VString& root,
               const DirectoryNode& node, const VString& name, const SSH2::SftpAttributes& attributes,
               bool caseSensitive, bool afterContents) override;

private:
    VUnknownPointer<ITextCodec> m_codec;
    bool m_force;
};

// The non-empty parts joined with "/".
VString JoinPathParts(const VString& a, const VString& b, const VString& c);
