/*
 * Runs one queued item from start to delivered end. Start picks a transfer job or a file operation
 * by the item's kind; a file operation goes to a session's connection, or to the local disk when
 * the source session id is 0. Texts, log lines and questions from the running work pass straight
 * to the owner's sink, but an end is first handed to the queue helper's OnItemDone. The queue
 * comes back later through DeliverCompletion, and Complete then decides between a retry and the
 * final notice to the owner. The flags m_running, m_done and m_transferBegun keep these steps in
 * order across cancels and retries.
 */
#include "engine/queue/queue_item.h"

#include <cstring>

#include "engine/base/engine_status.h"
#include "engine/os/local_os.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/records/restart_parameters.h"
#include "engine/session/session_cache.h"
#include "filesystems/listing/file_system_parser.h"
#include "engine/transfer/transfer_operation.h"

namespace {

// The status a local rename, list or change of permissions ends with: without a session only the
// delete kinds are carried out.
const uint32_t kNotSupported = 95;
const uint32_t kLocalLogLevel = 9;
const uint32_t kCanceledClosing = 0x613D009E;

// The three texts go to the owner's sink for local and remote work alike; the two message ids are
// used only for the log line that ends a local operation.
struct KindTexts {
    const char* starting;
    const char* succeeded;
    const char* failed;
    uint32_t logSucceeded;
    uint32_t logFailed;
};

// Kinds 5 and 6, 7 and 8, 9 and 10, 11 and 12 in pairs.
const KindTexts kKindTexts[] = {
    {"Deleting file...", "File delete completed.", "Error deleting file.", 0x613D005A, 0x613D005B},
    {"Renaming file...", "File rename completed.", "Error renaming file.", 0x613D005C, 0x613D005D},
    {"Listing directory...", "Directory list completed.", "Error listing directory.", 0x613D005E, 0x613D005F},
    {"Changing permissions...", "Changing permissions completed.", "Error changing permissions.", 0x613D0060,
     0x613D0061},
};

// Null means the kind is no file operation, and Start takes that as a transfer. Two neighbouring
// kinds share a row by integer division: 7 and 8 give (7 - 5) / 2 = 1 and (8 - 5) / 2 = 1, the
// rename row. A new kind needs its row at the matching place in the table.
const KindTexts* TextsOf(int32_t kind)
{
    if (kind < FileOperationQueueItem::kDelete || kind > FileOperationQueueItem::kSetPermissionsAlt)
        return nullptr;
    return &kKindTexts[(kind - FileOperationQueueItem::kDelete) / 2];
}

}  // namespace

// What a transfer job tells the queue item that runs it.
class QueueItemTransferSink final : public ITransferOperationSink {
public:
    // The item owns this sink, so the pointer back holds no reference; a counted one would keep
    // the two alive through each other.
    explicit QueueItemTransferSink(FileOperationQueueItem* item) : m_item(item) {}

    void SetStatusText(const char* text) override { m_item->Text(text); }
    void SetStatusMessage(VReportMessageParams* message) override
    {
        // Formatting the message costs work, so it is done only when the owner shows item texts.
        if (message && ShowsStatusText())
            m_item->Text(message->GetOneLineTextTrimmed());
    }
    bool ShowsStatusText() const override { return m_item->m_sink && m_item->m_sink->ShowsItemText(); }
    void LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override
    {
        m_item->LogText(traceLevel, items, count, sessionId);
    }
    void OnProgressChanged(int flag, int) override
    {
        if (m_item->m_sink)
            m_item->m_sink->OnItemProgress(m_item, flag != 0, false);
    }
    void OnTick() override {}
    bool WantsTicks() const override { return false; }
    void SetWaitingForUser(bool waiting) override { m_item->OnWaitingForUser(waiting); }
    void SetItemNames(const char*, const char*) override {}
    void SetTransferType(int32_t) override {}
    // The item's start and completion tell the sink, once per run: a job
    // opens one file after another, a resumed file opens again.
    void OnTransferStarted(int) override {}
    void OnOperationComplete(TransferRequest*, uint32_t result, bool, uint64_t time) override
    {
        // The job is still on the call stack here, and completing the item drops its reference to
        // the transfer, so the end is only recorded with the helper. Passing false for the retry
        // makes a failure final the first time Complete sees it.
        if (m_item->m_queue)
            m_item->m_queue->GetHelper()->OnItemDone(m_item, result, false, time);
    }
    // Kept by the item rather than the transfer, so they outlive a transfer that Complete drops
    // before a retry.
    TransferRestartParameters* GetRestartParameters() override { return m_item->m_restart.get(); }
    bool HasOtherQueuedItems() override { return m_item->m_queue && m_item->m_queue->HasOtherItems(); }
    FileOperationOverrides* GetOverrides() override { return m_item->m_overrides; }
    FileOperationQueueItem* GetQueueItem() override { return m_item->m_queue ? m_item : nullptr; }
    void ReportJobError(int32_t, VReportMessageParams* message) override
    {
        if (!message)
            return;
        // A copy, so that GetJobError can still answer after the caller's message is gone.
        m_item->m_jobError = *message;
        if (m_item->m_sink)
            m_item->m_sink->OnItemStatus(m_item, message);
    }

private:
    FileOperationQueueItem* m_item;
};

// The directory sink travels as an untyped pointer and StartTransfer casts it back, which adjusts
// nothing: the caller must convert to ITransferOperationDirectorySink before passing it here. The
// sink is not reference counted, so its owner must clear it with SetSink before going away early.
FileOperationQueueItem::FileOperationQueueItem(IQueueItemSink* sink, void* directorySink,
                                               FileOperationOverrides* overrides)
    : m_ownerContext(nullptr),
      m_kind(kTransfer),
      m_mode(0),
      m_retryCount(0),
      m_queue(nullptr),
      m_sink(sink),
      m_running(false),
      m_slotReleased(false),
      m_holdsOpenFile(false),
      m_addedInPass(0),
      m_overrides(AddRefPointer(overrides)),
      m_restart(new TransferRestartParameters),
      m_groupLeader(false),
      m_childSlots(0),
      m_parent(nullptr),
      m_done(false),
      m_completionTime(0),
      m_directorySink(directorySink)
{
}

FileOperationQueueItem::~FileOperationQueueItem()
{
    // Others may still hold a reference to the transfer, while its sink is destroyed with this
    // item; detaching first keeps later reports from reaching a deleted sink.
    if (m_transfer)
        m_transfer->DetachSink();
}

void FileOperationQueueItem::Text(const char* text)
{
    if (m_sink)
        m_sink->OnItemText(this, text);
}

void FileOperationQueueItem::SetStatusText(const char* text)
{
    Text(text);
}

void FileOperationQueueItem::LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                     uint32_t sessionId)
{
    if (m_sink)
        m_sink->OnItemLogText(traceLevel, items, count, sessionId);
}

// A true result means that an end will be reported, not that the work began. A local delete has
// already queued its completion before m_running is set below, which works only because the helper
// delivers later.
bool FileOperationQueueItem::Start()
{
    // An item cancelled while it waited has its completion queued already; starting it would
    // produce a second one.
    if (m_done)
        return false;
    uint32_t failure = kStatusSuccess;
    if (TextsOf(m_kind) != nullptr) {
        failure = StartFileOperation();
    } else {
        failure = m_request ? StartTransfer() : kEngineBadParameter;
    }
    if (failure == kStatusSuccess) {
        m_running = true;
        if (m_transfer && m_sink) {
            // Set before the sink is called, so that Complete can pair this call with one
            // OnTransferEnd. File operations have no m_transfer and tell neither.
            m_transferBegun = true;
            m_sink->OnTransferBegin();
        }
        return true;
    }
    // Counted in a slot until the failure is delivered, which frees it.
    m_running = true;
    if (m_queue)
        m_queue->GetHelper()->OnItemDone(this, failure, false, 0);
    return true;
}

// A failure returned from here has not been reported yet, and Start does that. Success means
// OnFileOperationDone has reported the end or will do so later. Keeping the two apart gives one
// completion per start.
uint32_t FileOperationQueueItem::StartFileOperation()
{
    if (!m_request)
        return kEngineBadParameter;
    SetStatusText(TextsOf(m_kind)->starting);
    if (m_request->sourceSessionId != 0)
        return StartRemoteOperation();
    if (!IsDeleteKind())
        return kNotSupported;
    // The result goes through the completion path like a remote one; the
    // queue delivers it later, never inside this call.
    OnFileOperationDone(DeleteLocalItems());
    return kStatusSuccess;
}

// The sink is made on the first start and reused by later ones; the operation is new each time. A
// failure returned here reaches the queue through Start.
uint32_t FileOperationQueueItem::StartTransfer()
{
    if (!m_transferSink)
        m_transferSink.reset(new QueueItemTransferSink(this));
    VUnknownPointer<TransferOperation> operation(CreateTransferOperation(*m_request, m_transferSink.get()));
    if (!operation)
        return kStatusNotStarted;
    // Stored before Initialize, so that code reached from within it can already find the transfer
    // through the item.
    m_transfer = operation;
    // A synchronize decides which entries of a copied folder go along; it
    // reads the action from its item.
    if (m_directorySink)
        operation->SetDirectorySink(static_cast<ITransferOperationDirectorySink*>(m_directorySink), m_ownerContext, -1);
    if (!operation->Initialize(*m_request)) {
        // Start still marks the item as running after this failure, so a Cancel before delivery
        // must not find a transfer that never began.
        m_transfer.Reset();
        return kStatusNotStarted;
    }
    return kStatusSuccess;
}

void FileOperationQueueItem::OnOpenFileFree()
{
    // There is no transfer between a completion and the next start, so a late notice is dropped.
    if (m_transfer)
        m_transfer->OnOpenFileFree();
}

TransferOperation* FileOperationQueueItem::GetTransferOperation() const
{
    return m_transfer.Get();
}

// Takes one use of the session, which OnFileOperationDone gives back at the end. The paths that
// return a failure never get there, so they must leave the use count as they found it.
uint32_t FileOperationQueueItem::StartRemoteOperation()
{
    SessionCache* cache = GetSessionCache();
    uint32_t id = m_request->sourceSessionId;
    VUnknownPointer<Session> session(cache->Find(id));
    // Nothing to give back yet: the use is added only once the session is found.
    if (!session)
        return kStatusNotStarted;
    cache->AddUse(id);
    VUnknownPointer<Connection> pooled(cache->TakePooledConnection(id));
    m_fileOperation.reset(new FileOperation(session, pooled));
    uint32_t status = m_fileOperation->Attach(this);
    if (status != kStatusSuccess) {
        // Start reports this failure directly to the helper, bypassing OnFileOperationDone, so the
        // use is released here.
        cache->Release(id);
        m_fileOperation.reset();
        return status;
    }
    m_fileOperation->SetCurrentDirectory(nullptr);
    FileOperationItems items;
    // Entries that are null or of another object type are left out silently; the type test is what
    // makes the downcast valid.
    for (const VUnknownPointer<FileSystemObject>& item : m_request->sourceItems)
        if (item && item->GetObjectType() == FileAttributes::kObjectType)
            items.push_back(AddRefPointer(static_cast<FileAttributes*>(item.Get())));
    switch (m_kind) {
    case kDelete:
    case kDeleteAlt:
        status = m_fileOperation->Delete(items);
        break;
    case kRename:
    case kRenameAlt:
        status = m_fileOperation->Rename(items, m_newName.c_str());
        break;
    case kList:
    case kListAlt:
        status = m_fileOperation->List(items, 0);
        break;
    // Only kinds 11 and 12 arrive here, since Start sends kinds outside 5 to 12 to StartTransfer.
    default:
        status = m_fileOperation->SetPermissions(items, m_mode, m_mode, true);
        break;
    }
    // An immediate result takes the completion path; either way the queue
    // hears of it through OnItemDone.
    if (status != kEngineOperationStarted)
        OnFileOperationDone(status);
    // Success even when the operation failed at once: that status was just reported, and returning
    // it would make Start report it again.
    return kStatusSuccess;
}

void FileOperationQueueItem::OnListEntry(FileAttributes* entry)
{
    if (entry == nullptr || !m_request)
        return;
    uint32_t id = m_request->sourceSessionId;
    VUnknownPointer<Session> session(GetSessionCache()->Find(id));
    if (session && (session->IsSftp() || session->IsScp()))
        return;
    VString permissions;
    // A mode of 0 counts as unknown, and the line is then formatted without permissions;
    // directories likewise go without a size.
    if (entry->GetMode() != 0)
        FormatUnixPermissions(entry->GetMode(), &permissions);
    uint64_t size = entry->GetSize();
    VString line = FormatListingEntryForLog(entry->GetName(), entry->GetAttributeBits(),
                                            permissions.IsEmpty() ? nullptr : permissions.GetString(),
                                            entry->IsDirectory() ? nullptr : &size, entry->GetModificationTime());
    LogTextItem item;
    item.Set(line.GetString(), uint32_t(line.GetLength()), kLogTextReceived, 1);
    LogText(uint32_t(GetTraceLevel(session)), &item, 1, id);
}

void FileOperationQueueItem::OnStatus(uint32_t, VReportMessageParams* message)
{
    if (message)
        SetStatusText(message->GetOneLineTextTrimmed());
}

uint32_t FileOperationQueueItem::DeleteLocalItems()
{
    EntryList entries;
    for (const VUnknownPointer<FileSystemObject>& item : m_request->sourceItems)
        if (item && item->GetObjectType() == FileAttributes::kObjectType)
            entries.push_back(AddRefPointer(static_cast<FileAttributes*>(item.Get())));
    LocalOS os;
    return os.DeleteEntries(entries, false);
}

// Common end of remote and local operations. The session use must be released only here for an
// operation that got past Attach, once for each start.
void FileOperationQueueItem::OnFileOperationDone(uint32_t status)
{
    const KindTexts* texts = TextsOf(m_kind);
    // Running out of entries is the normal end of a listing. It is turned into kStatusSuccess
    // below, because Complete would otherwise count it as a failure.
    bool success = status == kStatusSuccess || status == kEngineNoMoreEntries;
    if (texts)
        SetStatusText(success ? texts->succeeded : texts->failed);
    if (m_request && m_request->sourceSessionId != 0) {
        GetSessionCache()->Release(m_request->sourceSessionId);
    } else if (texts) {
        // The local log line names just the first item, even when several were deleted; without
        // items the path stays empty.
        VString path;
        if (m_request && !m_request->sourceItems.empty() &&
            m_request->sourceItems[0]->GetObjectType() == FileAttributes::kObjectType) {
            LocalOS os;
            os.GetFullPath(static_cast<const FileAttributes*>(m_request->sourceItems[0].Get()), path);
        }
        VReportMessageParams line(success ? texts->logSucceeded : texts->logFailed);
        line.AddArgument(path.GetString());
        const char* text = line.GetOneLineTextTrimmed();
        LogTextItem item;
        item.Set(text, uint32_t(strlen(text)), kLogTextEngine, 1);
        LogText(kLocalLogLevel, &item, 1, 0);
    }
    if (m_queue)
        m_queue->GetHelper()->OnItemDone(this, status == kEngineNoMoreEntries ? kStatusSuccess : status, false, 0);
}

void FileOperationQueueItem::DeliverCompletion(uint32_t status, bool retryAllowed, uint64_t time)
{
    // Must come before Complete, which clears the sink when the item is finished.
    if (status == kEngineCancelled && m_sink)
        m_sink->OnItemText(this, "Transfer operation stopped.");
    Complete(status, retryAllowed, time);
}

// Settles one run: the end of the transfer is told first, then the queue, then the owner if no
// retry follows. The queue hears first so that its own state is up to date when the owner reacts.
void FileOperationQueueItem::Complete(uint32_t status, bool retryAllowed, uint64_t time)
{
    m_completionTime = time;
    if (m_transferBegun) {
        m_transferBegun = false;
        if (m_sink)
            m_sink->OnTransferEnd();
    }
    bool finished = true;
    if (status != kStatusSuccess && status != kEngineCancelled) {
        ++m_retryCount;
        // With retries allowed, the ninth failure gives 9 >= 10, false, and the item may run
        // again; the tenth gives 10 >= 10 and ends it. Success and cancel are not counted and
        // always finish the item.
        finished = !retryAllowed || m_retryCount >= kMaxFailures;
    }
    // The queue may let go of its reference in OnItemFinished, and the members are still used
    // after that call.
    VUnknownPointer<FileOperationQueueItem> hold = AddRefPointer(this);
    if (m_queue)
        m_queue->OnItemFinished(this, status, finished);
    if (finished) {
        IQueueItemSink* sink = m_sink;
        // Cleared, and m_done set, before the owner is called: whatever the owner does then finds
        // a done item, and later texts go nowhere. The local copy is kept for this last call.
        m_sink = nullptr;
        m_done = true;
        if (sink)
            sink->OnItemFinished(this, status);
    }
    // A retry makes a new one when it starts again.
    m_fileOperation.reset();
    m_transfer.Reset();
}

void FileOperationQueueItem::OnWaitingForUser(bool waiting)
{
    if (m_sink)
        m_sink->QueryItem(waiting);
}

bool FileOperationQueueItem::Cancel()
{
    if (m_done)
        return true;
    // Set at once, well before the completion is delivered, so that a pass in between cannot start
    // the item and a second Cancel does not repeat the work below.
    m_done = true;
    if (m_sink) {
        VReportMessageParams message(kCanceledClosing);
        m_sink->OnItemText(this, message.GetOneLineTextTrimmed());
    }
    // A started item's own completion is still on its way and frees its
    // slot; one that never started is delivered the cancel instead.
    if (m_running) {
        if (m_fileOperation)
            m_fileOperation->Cancel();
        if (m_transfer) {
            // Its own reference keeps the transfer alive through Cancel, even if m_transfer is
            // reset during the call.
            VUnknownPointer<TransferOperation> transfer = m_transfer;
            transfer->Cancel();
        }
        Text("Canceled");
        return false;
    }
    if (m_queue)
        m_queue->GetHelper()->OnItemDone(this, kEngineCancelled, false, 0);
    return false;
}

// A side with session id 0 or an unknown session never delays the item. The first side whose
// session forbids parallel transfers decides alone. Otherwise a first attempt goes ahead even when
// busy, and only a retry waits: a busy parallel source with a local destination gives false at
// retry count 0 and true at 1.
bool FileOperationQueueItem::IsDelayed()
{
    SessionCache* cache = GetSessionCache();
    bool busy[2] = {false, false};
    uint32_t ids[2] = {GetSourceSessionId(), GetDestinationSessionId()};
    for (int side = 0; side < 2; ++side) {
        if (ids[side] == 0)
            continue;
        VUnknownPointer<Session> session(cache->Find(ids[side]));
        if (!session)
            continue;
        // For SFTP a busy session counts as free when its connections in use all belong to tails,
        // items that have given up their slot and are about to end. Without a queue there are no
        // tails to ask about, and busy stands as it is.
        busy[side] = cache->IsSessionBusy(ids[side]) &&
                     !(m_queue && session->IsSftp() &&
                       m_queue->TailsHoldConnections(ids[side], cache->GetConnectionCount(ids[side])));
        if (!session->AllowsParallelTransfers())
            return busy[side];
    }
    return m_retryCount != 0 && (busy[0] || busy[1]);
}
