// One unit of work in the operation queue: a transfer job, or a delete,
// rename, list or change of permissions on a set of items. The item stands
// between the engine and its owner: it passes on what the owner wants to
// see, and reports its end to the queue, which delivers it one event later.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/helper_base.h"
#include "engine/base/log_text.h"
#include "engine/operations/file_operation.h"
#include "engine/queue/transfer_request.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"

class FileOperationQueue;
class FileOperationQueueItem;
class TransferOperation;
class TransferRestartParameters;
class QueueItemTransferSink;

// The owner's side.
class IQueueItemSink {
public:
    virtual void OnItemText(FileOperationQueueItem* item, const char* text) = 0;
    // False where the items' texts go nowhere: a status message is then not
    // formatted for them.
    virtual bool ShowsItemText() const { return true; }
    virtual void OnItemStatus(FileOperationQueueItem* item, VReportMessageParams* status) = 0;
    virtual void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                               uint32_t sessionId) = 0;
    virtual void OnItemProgress(FileOperationQueueItem* item, bool a, bool b) = 0;
    virtual uintptr_t QueryItem(bool flag) = 0;
    virtual void OnTransferBegin() = 0;
    virtual void OnTransferEnd() = 0;
    virtual void OnItemFinished(FileOperationQueueItem* item, uint32_t status) = 0;

protected:
    ~IQueueItemSink() {}
};

// What the items of one job share: the answers given for all files, and
// how many of the job's prompts are open.
class FileOperationOverrides : public VUnknown<IUnknown> {
public:
    int32_t transferTypeAnswer = -1;
    int32_t existingFileAnswer = -1;
    int32_t openPrompts = 0;
    // The job's items submitted and not ended yet (the transfer queue's).
    int32_t jobCount = 0;

    // A prompt held back while another of the job is open: the deferred
    // call that asks it again.
    struct WaitingPrompt {
        VUnknownPointer<HelperBase> helper;
        uint32_t code;
        uint32_t b;
        uint32_t c;
    };
    std::deque<WaitingPrompt> waiting;
    // Posts every waiting prompt again, or `cancelCode` in its place.
    void ReleaseWaiting(bool cancel, uint32_t cancelCode)
    {
        std::deque<WaitingPrompt> posted;
        posted.swap(waiting);
        for (WaitingPrompt& prompt : posted)
            PostDeferredProcedure(prompt.helper, cancel ? cancelCode : prompt.code, prompt.b, prompt.c);
    }
};

class FileOperationQueueItem : public VUnknown<IUnknown>, public IFileOperationSink {
public:
    enum Kind : int32_t {
        kTransfer = -1,
        kDelete = 5,
        kDeleteAlt = 6,
        kRename = 7,
        kRenameAlt = 8,
        kList = 9,
        kListAlt = 10,
        kSetPermissions = 11,
        kSetPermissionsAlt = 12,
    };
    static const uint32_t kMaxFailures = 10;

    // The overrides (may be null: the item is a job of its own) get a
    // reference.
    FileOperationQueueItem(IQueueItemSink* sink, void* directorySink, FileOperationOverrides* overrides);
    ~FileOperationQueueItem() override;

    // Takes ownership.
    void SetTransferRequest(TransferRequest* request) { m_request.reset(request); }
    TransferRequest* GetTransferRequest() const { return m_request.get(); }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }
    void SetOwnerContext(void* context) { m_ownerContext = context; }
    void* GetOwnerContext() const { return m_ownerContext; }
    void SetNewName(const char* name) { m_newName = name ? name : ""; }
    void SetMode(uint32_t mode) { m_mode = mode; }

    bool IsRunning() const { return m_running; }
    bool IsDone() const { return m_done; }
    IQueueItemSink* GetSink() const { return m_sink; }
    void SetSink(IQueueItemSink* sink) { m_sink = sink; }
    uint64_t GetCompletionTime() const { return m_completionTime; }
    uint32_t GetSourceSessionId() const { return m_request ? m_request->sourceSessionId : 0; }
    uint32_t GetDestinationSessionId() const { return m_request ? m_request->destinationSessionId : 0; }
    uint32_t GetRetryCount() const { return m_retryCount; }
    // The queue that runs it, or null.
    FileOperationQueue* GetQueue() const { return m_queue; }
    // The job item this one runs a file of, or null.
    FileOperationQueueItem* GetParent() const { return m_parent; }
    FileOperationOverrides* GetOverrides() const { return m_overrides.Get(); }
    TransferRestartParameters* GetRestartParameters() const { return m_restart.get(); }

    // Called by a processing pass: false only for a done item; a start that
    // fails still reports its failure through the queue.
    virtual bool Start();
    // True when a running transfer was told to stop (its completion comes
    // later).
    virtual bool Cancel();
    // The same, for this item alone: the other items of its job go on.
    bool CancelAlone()
    {
        m_cancelAlone = true;
        return Cancel();
    }
    // A question of the running work waits for the user (true) or was
    // answered (false); the owner hears of it through QueryItem.
    virtual void OnWaitingForUser(bool waiting);
    // Its sessions have no free connection for it yet.
    bool IsDelayed();
    // True when the item's end is to be delivered at the next event rather
    // than by the next drain tick: an owner that runs many small items one
    // after another would otherwise wait a tick for each.
    virtual bool DeliversPromptly() const { return GetParent() != nullptr; }
    // A file let go elsewhere: a transfer waiting to open one tries again.
    void OnOpenFileFree();
    // Called by the queue's drain; an owner's item may add its own
    // bookkeeping before the base's.
    virtual void DeliverCompletion(uint32_t status, bool retryAllowed, uint64_t time);

    // What the running work reports; each does nothing without a sink.
    void SetStatusText(const char* text);
    void LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId);
    // The end of a file operation.
    void OnFileOperationDone(uint32_t status);

    // IFileOperationSink.
    void OnDeleteComplete(uint32_t status) override { OnFileOperationDone(status); }
    void OnRenameComplete(uint32_t status) override { OnFileOperationDone(status); }
    void OnSetPermissionsComplete(uint32_t status) override { OnFileOperationDone(status); }
    void OnResolveLinkComplete(uint32_t, const char*, const FileOperationItems&) override {}
    void OnCreateDirectoryComplete(uint32_t) override {}
    void OnCreateFileComplete(uint32_t) override {}
    // Logs the entry as one listing line unless the site's connection logs
    // its listings itself (SFTP and SCP).
    void OnListEntry(FileAttributes* entry) override;
    void OnListComplete(uint32_t status) override { OnFileOperationDone(status); }
    void OnLog(uint32_t, uint32_t traceLevel, const LogTextItem* items, unsigned int count,
               uint32_t sessionId) override
    {
        LogText(traceLevel, items, count, sessionId);
    }
    void OnStatus(uint32_t, VReportMessageParams* message) override;

    // The running transfer (no reference), or null.
    TransferOperation* GetTransferOperation() const;
    // The last job error the transfer reported.
    const VReportMessageParams& GetJobError() const { return m_jobError; }
    // A job's file item: its summary lines, which its job prints.
    void SetSummaryLines(std::vector<std::string> lines) { m_summaryLines = std::move(lines); }
    const std::vector<std::string>& GetSummaryLines() const { return m_summaryLines; }

protected:
    void Complete(uint32_t status, bool retryAllowed, uint64_t time);

private:
    friend class FileOperationQueue;

    uint32_t StartFileOperation();
    uint32_t StartTransfer();
    friend class QueueItemTransferSink;
    uint32_t StartRemoteOperation();
    uint32_t DeleteLocalItems();
    bool IsDeleteKind() const { return m_kind == kDelete || m_kind == kDeleteAlt; }
    void Text(const char* text);

    void* m_ownerContext;
    int32_t m_kind;
    std::string m_newName;
    uint32_t m_mode;
    uint32_t m_retryCount;
    FileOperationQueue* m_queue;
    IQueueItemSink* m_sink;
    bool m_running;
    bool m_slotReleased;   // a tail: its slot went to the next item
    bool m_holdsOpenFile;
    // The sink was told this run's transfer began; its end tells it once.
    bool m_transferBegun = false;
    bool m_cancelAlone = false;
    uint32_t m_addedInPass;
    std::unique_ptr<TransferRequest> m_request;
    std::unique_ptr<FileOperation> m_fileOperation;
    VUnknownPointer<FileOperationOverrides> m_overrides;   // null: a job of its own
    std::unique_ptr<TransferRestartParameters> m_restart;
    bool m_groupLeader;
    uint32_t m_childSlots;
    FileOperationQueueItem* m_parent;
    bool m_done;
    uint64_t m_completionTime;
    void* m_directorySink;
    std::unique_ptr<QueueItemTransferSink> m_transferSink;
    VUnknownPointer<TransferOperation> m_transfer;
    VReportMessageParams m_jobError;
    std::vector<std::string> m_summaryLines;
};
