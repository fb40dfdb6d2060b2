// One transfer job: copies or moves a list of files and folder trees from a
// source to a destination, each side a remote session or the local file
// system. The job runs on the main thread as a chain of connection calls,
// their completions and deferred steps of its helper; it never blocks. Its
// owner (the queue item, or the transfer window) hears of it through
// ITransferOperationSink. SingleServerTransferOperation and
// ServerToServerTransferOperation (transfer_kinds.h) supply what depends on
// where the two sides are; CreateTransferOperation picks one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/helper_base.h"
#include "engine/base/on_demand_deque.h"
#include "engine/connection/connection.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/queue/queue_item.h"
#include "engine/queue/transfer_request.h"
#include "engine/records/directory_list.h"
#include "engine/records/restart_parameters.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/threaded_command.h"
#include "foundation/time/rate_limiter.h"

class LocalConnection;
class Session;
// The type a file of that name goes in: the default type, or the type of the
// file-type rule its name matches; fallback in place of automatic (3)
// unless -1.
int32_t DetermineFileTransferType(const char* name, int32_t fallback);

class TransferOperation;

// The owner of a job.
class ITransferOperationSink {
public:
    virtual void SetStatusText(const char* text) = 0;
    virtual void SetStatusMessage(VReportMessageParams* message) = 0;
    // False where the status goes nowhere.
    virtual bool ShowsStatusText() const { return true; }
    virtual void LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) = 0;
    // flag 1, or 0 when a new folder starts.
    virtual void OnProgressChanged(int flag, int unused) = 0;
    virtual void OnTick() = 0;
    // False where OnTick does nothing: a parallel job's file item, which
    // sets no file aside for its tick to hand over, then runs none.
    virtual bool WantsTicks() const { return true; }
    virtual void SetWaitingForUser(bool waiting) = 0;
    virtual void SetItemNames(const char* source, const char* destination) = 0;
    virtual void SetTransferType(int32_t type) = 0;
    // 1 relayed, 2 direct between servers, 3 parallel child items.
    virtual void OnTransferStarted(int mode) = 0;
    // The summary says what remains and what was produced (owned by the
    // caller for the call only).
    virtual void OnOperationComplete(TransferRequest* summary, uint32_t result, bool notStarted,
                                     uint64_t time) = 0;
    // The record to resume from and to fill when the job stops unfinished;
    // null when there is none.
    virtual TransferRestartParameters* GetRestartParameters() = 0;
    virtual bool HasOtherQueuedItems() = 0;
    // Shared by every operation of the job; may be null.
    virtual FileOperationOverrides* GetOverrides() = 0;
    virtual FileOperationQueueItem* GetQueueItem() = 0;
    virtual void ReportJobError(int32_t topic, VReportMessageParams* message) = 0;

protected:
    ~ITransferOperationSink() {}
};

// The folder filter a synchronize installs.
class ITransferOperationDirectorySink {
public:
    virtual void OpenDirectoryContext(FileAttributes* folder, void* item, int32_t action, void** context) = 0;
    virtual bool FilterDirectoryEntry(FileAttributes* entry, void* context) = 0;
    virtual void CloseDirectoryContext(void** context) = 0;

protected:
    ~ITransferOperationDirectorySink() {}
};

// The name test a request's filter object answers through QueryInterface.
extern const IID IID_ITransferNameFilter;
class ITransferNameFilter : public IUnknown {
public:
    virtual bool Accepts(const char* name, bool isFolder) = 0;
};

class TransferOperationHelper : public HelperBase {
public:
    enum Code : uint32_t {
        kNextItem = 1,
        kFinish = 2,
        kSleepTimer = 3,
        kBeginFile = 4,
        kProcessDirectory = 5,
        kReconnect = 6,
        kPromptExisting = 7,
        kPromptExistingWithResume = 8,
        kPromptType = 9,
        kCancelAndFinish = 10,
        kFolderStepFailed = 11,
    };
    explicit TransferOperationHelper(TransferOperation* owner) : m_owner(owner) {}
    // The owner is going: later calls and timers do nothing.
    void DetachOwner() { m_owner = nullptr; }
    bool Post(uint32_t code, uint32_t b = 0, uint32_t c = 0);

protected:
    uint32_t OnDeferred(uint32_t a, uint32_t b, uint32_t c) override;
    uint32_t OnTimerFired(unsigned int id) override;

private:
    TransferOperation* m_owner;
};

namespace Interface {
class TransferOperation : public IThreadedCommandSink {};
}  // namespace Interface

class TransferOperation : public VUnknown<Interface::TransferOperation>,
                          public ConnectOnlyConnectionSink,
                          public IQueueItemSink,
                          public IQueueSink {
public:
    enum Side : uint32_t { kSource = 1, kDestination = 2 };
    enum DataPath : int32_t { kDirectDestinationPassive = 1, kDirectSourcePassive = 2, kRelay = 3 };
    // Per-side file states; bit 0x20 means not open.
    enum FileState : int32_t {
        kFileOpening = 2,
        kFileOpen = 20,
        kFileAtEnd = 21,
        kFileWaitingForPgp = 24,
        kFileIdle = 32,
        kFileOpenFailed = 38,
        kFileClosed = 39,
    };
    enum Phase : int32_t {
        kPhaseIdle = 0,
        kPhaseListing = 1,
        kPhaseTransferring = 3,
        kPhaseAttributes = 4,
        kPhaseDeletingSource = 5,
        kPhaseDeletingOld = 6,
        kPhaseRenaming = 7,
        kPhaseCheckingSize = 8,
        kPhaseCheckingInTheWay = 9,
        kPhaseRemovingTemporary = 10,
        kPhaseTakingBackFolder = 11,
        kPhaseRemovingMadeAhead = 12,
    };
    enum Timer : unsigned int { kTickTimer = 1, kClosureTimer = 2, kPromptTimer = 3, kBandwidthTimer = 4 };
    static const unsigned int kTickMs = 500;
    static const int64_t kClosureStepSeconds = 2;
    static const uint32_t kDefaultBlockSize = 0x8000;
    static const int kRateSlots = 50;
    // Reconnects one file may take after its stream broke off.
    static const int kFileReconnects = 3;

    ~TransferOperation() override;

    // The helper is made and its timers readied; false when that fails.
    virtual bool AttachSink(ITransferOperationSink* sink);
    // False when the job cannot start (the queue item then reports 12).
    virtual bool Initialize(const TransferRequest& request) = 0;
    void SetDirectorySink(ITransferOperationDirectorySink* sink, void* item, int32_t action);
    void Cancel();
    // The owner goes away: nothing more is reported to it.
    void DetachSink() { m_sink = nullptr; }

    uint32_t GetId() const { return m_id; }
    uint32_t GetParentId() const { return m_parentId; }
    virtual int32_t GetDataPathMode() const { return m_dataPath; }
    uint32_t GetFilesInJob() const { return m_filesInJob; }
    uint32_t GetFilesStarted() const { return m_filesStarted; }
    uint32_t GetFilesTransferred() const { return m_filesTransferred; }
    uint32_t GetSummaryCount() const { return m_summaryCount; }
    // Files the existing-file rules or an unusable name left out.
    uint32_t GetFilesSkipped() const { return m_filesSkipped; }
    // The restart record of the job's remote session (read from its file on
    // first use), or null when the job keeps none.
    virtual TransferRestartParameters* GetSessionRestartParameters() = 0;
    uint64_t GetFileBytes() const { return m_fileBytes; }
    uint64_t GetFileSize() const { return m_fileSize; }
    // Where the current file's copy started: above 0 when it was resumed.
    uint64_t GetStartOffset() const { return m_startOffset; }
    uint64_t GetJobBytesDone() const { return m_completedBytes + m_fileBytes; }
    uint64_t GetJobTotalBytes() const { return m_jobTotal; }
    int GetFilePercent() const;
    int GetJobPercent() const;
    double GetCurrentRate();
    double GetAverageRate() const;
    VString FormatTimeRemaining(uint64_t done, uint64_t total, double elapsedSeconds) const;
    uint32_t GetJobResult() const { return m_jobResult; }
    bool IsCancelled() const { return m_cancelled; }
    // The summary lines collected so far (tests, the transfer window).
    const std::vector<std::string>& GetSummaryLines() const { return m_summaryLines; }

    // IThreadedCommandSink.
    void OnCommandComplete(VThreadedCommand::CompletionInfo* info) override;

    // IConnectionSink: the cookie is the side.
    void OnConnectComplete(uint32_t side, uint32_t status) override;
    void OnConnectionLost(uint32_t side, uint32_t reason) override;
    void OnReadDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnDirectoryEntries(uint32_t side, uint32_t status) override;
    void OnClearListingComplete(uint32_t side, uint32_t status) override;
    void OnCreateDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnChangeDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnGetCurrentDirectoryComplete(uint32_t side, uint32_t status, const char* path) override;
    void OnRemoveDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnOpenFileComplete(uint32_t side, uint32_t status) override;
    void OnReadComplete(uint32_t side, uint32_t status, IBuffer* buffer) override;
    void OnWriteComplete(uint32_t side, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnCloseFileComplete(uint32_t side, uint32_t status) override;
    void OnClosedAsideComplete(uint32_t side, uint32_t token, uint32_t status) override;
    void OnDeleteFileComplete(uint32_t side, uint32_t status) override;
    void OnRenameComplete(uint32_t side, uint32_t status) override;
    void OnGetAttributesComplete(uint32_t side, uint32_t status, FileAttributes* entry) override;
    void OnGetFileSizeComplete(uint32_t side, uint32_t status, uint32_t sizeLow, uint32_t sizeHigh) override;
    void OnSetAttributesComplete(uint32_t side, uint32_t status) override;
    void OnLogText(uint32_t side, const LogTextItem* items, unsigned int count) override;
    bool KeepsLogLevel(uint32_t side, uint32_t level) override;
    void OnStatusMessage(uint32_t side, VReportMessageParams* message) override;

    // IQueueItemSink: the child items of a parallel job.
    void OnItemText(FileOperationQueueItem* item, const char* text) override;
    bool ShowsItemText() const override { return m_sink && m_sink->ShowsStatusText(); }
    void OnItemStatus(FileOperationQueueItem* item, VReportMessageParams* status) override;
    void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                       uint32_t sessionId) override;
    void OnItemProgress(FileOperationQueueItem* item, bool a, bool b) override;
    uintptr_t QueryItem(bool flag) override;
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

    // IQueueSink.
    void OnQueueSlotFree() override;
    // The queue let a file go: a file waiting to open tries again.
    void OnOpenFileFree();

    // The helper's entry points.
    void OnDeferred(uint32_t code, uint32_t b, uint32_t c);
    void OnTimerFired(unsigned int id);

protected:
    TransferOperation();

    // What the kinds supply.
    virtual VString GetSessionName() = 0;
    virtual void SaveRestartParameters(TransferRestartParameters& record) = 0;
    virtual void StartDataTransfer(uint32_t typeBits) = 0;
    virtual bool AreConnectionsReady() = 0;
    virtual void OnConnectionsNotReady() = 0;
    // Format without parent, with parent, and the session id of a side.
    virtual void GetLogPrefixFormats(uint32_t side, const char** format, const char** withParent,
                                     uint32_t* sessionId) = 0;
    virtual const char* GetDirectionWord() = 0;
    virtual void LogToSessions(VReportMessageParams& message, uint32_t kind, uint32_t flags) = 0;

    // Shared steps the kinds call.
    bool InitializeCommon(const TransferRequest& request);
    bool LoadJob(const TransferRequest& request);
    void EstablishConnection(uint32_t side);
    void ReconnectSide(uint32_t side);
    void LogLine(uint32_t side, const char* text, uint32_t kind, uint32_t flags);
    // A line already known to be kept at the side's trace level.
    void SendLogLine(uint32_t side, uint32_t traceLevel, std::string_view text, uint32_t kind, uint32_t flags);
    // The trace level the side's lines are sent with; 9 without a session.
    uint32_t SideTraceLevel(uint32_t side);
    void LogMessage(uint32_t side, VReportMessageParams& message, uint32_t kind, uint32_t flags = 1);
    void Status(const char* text);
    void StatusMessage(uint32_t code);
    void PostFinish();
    void OpenSourceFile(uint32_t bits);
    void OpenDestinationFile(uint32_t bits);
    void RecordResult(uint32_t& slot, uint32_t status);
    void PostReconnect(uint32_t side);
    void FailJob() { RecordResult(m_jobResult, 0xE000001C); }
    // The job's state for a restart record.
    void FillRestartValues(TransferRestartParameters::Values& values) const;
    void SaveItemTree(SerialBuffer& out, int* itemKind) const { m_tree.Save(out, itemKind); }
    const FileAttributes* GetDestinationItem() const { return m_destinationItem.Get(); }
    Connection* SideConnection(uint32_t side) const { return side == kSource ? m_source.Get() : m_destination.Get(); }
    Session* SideSession(uint32_t side) const { return side == kSource ? m_sourceSession.Get() : m_destinationSession.Get(); }
    uint32_t SideSessionId(uint32_t side) const { return side == kSource ? m_sourceId : m_destinationId; }
    bool SideIsLocal(uint32_t side) const { return SideSessionId(side) == 0; }
    // The side as the local connection it is made as; null for a remote side.
    LocalConnection* LocalSide(uint32_t side) const;
    // True when a request of `side`'s connection failed at the server, not
    // with the connection.
    bool ServerRefused(uint32_t side, uint32_t status) const;
    // True when a request of `side`'s SFTP connection failed with the
    // connection (its channel closed), not at the server.
    bool LostWithConnection(uint32_t side, uint32_t status) const;
    IOperatingSystem* SideOs(uint32_t side);
    bool IsDownload() const { return m_sourceId != 0 && m_destinationId == 0; }
    bool IsUpload() const { return m_sourceId == 0 && m_destinationId != 0; }

    // Sides.
    VUnknownPointer<Session> m_sourceSession;
    VUnknownPointer<Session> m_destinationSession;
    uint32_t m_sourceId;
    uint32_t m_destinationId;
    VUnknownPointer<Connection> m_source;
    VUnknownPointer<Connection> m_destination;
    // The local connections of the job's file items, handed from one to the
    // next; a file item's is its job's.
    VUnknownPointer<LocalConnectionShelf> m_localShelf;
    bool m_usesCounted[3];
    int32_t m_jobKind;
    int32_t m_dataPath;
    uint32_t m_relayBuffers;
    uint32_t m_blockSize;
    uint32_t m_relayBufferSize;   // a whole number of blocks
    bool m_connectionLost;
    bool m_reconnecting;
    uint32_t m_lastError;   // of the lost connection

private:
    friend class TransferOperationHelper;

    struct RateSample {
        uint64_t requested = 0;
        uint64_t completed = 0;
        uint64_t bytes = 0;
    };
    struct PendingPrompt {
        TransferOperation* operation;
        uint32_t code;
        uint32_t b;
        uint32_t c;
    };

    // Positioning (transfer_connections.cpp).
    void PositionSides();
    void PositionSide(uint32_t side);
    void OnSidePositioned(uint32_t side, uint32_t status, const char* path);
    void PositionDestination();
    void EndOnInvalidDestination(const char* name);
    // The side's connection to and from its session, whose calls take and
    // give the reference through a raw pointer.
    VUnknownPointer<Connection>& SideHolder(uint32_t side) { return side == kSource ? m_source : m_destination; }
    uint32_t OpenSideConnection(uint32_t side);
    void CloseSideConnection(uint32_t side);
    void CloseAllConnections();
    // Items (transfer_items.cpp).
    void ProcessNextItem(bool retry);
    void AddSummaryEntry(const char* text);
    // A summary line for the named item, the walk left where it is.
    void RecordSummaryLine(const char* name, const char* text);
    // The item is done without a summary entry; the next one is taken up.
    void LeaveItem();
    // A local link about to be sent as its target: the line names both.
    void NameFollowedLink(IOperatingSystem* sourceOs);
    void SkipItem(const char* text);
    // The names the source's listing refused count as skipped items.
    void CountRefusedNames();
    // The item fails with the line logged as an error and made its summary entry.
    void FailItem(const char* text);
    void ChangeDirectories();
    // A request whose failure is an expected answer (the name is a file,
    // the folder is still to be made, the old file is not there): what the
    // connection logs until it answers goes to the log file only.
    uint32_t Probe(uint32_t side, const std::function<uint32_t(Connection*)>& request);
    uint32_t ProbeFolder(uint32_t side, const char* path);
    // The folder walk (transfer_folder_walk.cpp).
    void CheckDestinationFolder();
    void ProcessDirectory(bool exists);
    // A folder retried after a reconnect gives up the level pushed for it.
    void DropRetriedFolderLevel();
    void SetFolderPermissions();
    void OnFolderPermissionsSet(uint32_t status);
    // A folder step failed: on a remote side decided once its connection is
    // known to be still there (FolderStepFailed, deferred).
    void OnFolderStepFailed(uint32_t side, uint32_t status, uint32_t step);
    void FolderStepFailed(uint32_t status, uint32_t step);
    void CreateDirectoryFailed(uint32_t status);
    void ReadSourceDirectory();
    void ReleaseListing();
    void LeaveFolder();
    // The next source folder is listed while the files handed out before it
    // are still going, from the moment the first file of a listing is handed
    // out (transfer_prefetch.cpp). What its connection reports is kept and
    // given to the walk, in order, when the walk reaches that folder, as if
    // the listing began then.
    void PrefetchNextFolder();
    void StartPrefetch(FileAttributes* folder);
    VString SourceFolderPath(FileAttributes* folder);
    uint32_t SourceListFlags();
    // Whether the side's reports belong to the listing made ahead: from its
    // start until nothing of it is out.
    bool PrefetchHolds(uint32_t side) const
    {
        return side == m_prefetch.side && m_prefetch.stage != kPrefetchNone && m_prefetch.stage != kPrefetchListed;
    }
    // The listing's reports apart from the files' on the same connection
    // (kOptionListingCookie), while any of it is out.
    static const uint32_t kSourceListing = 3;
    // False where the connection cannot tell them apart.
    bool TagListingReports(bool on);
    // A request of the walk's own on the source waits for that moment, so
    // what it logs is not taken for the listing's.
    void AfterPrefetchIdle(std::function<void()> step);
    void PrefetchSettled();
    // The walk took up another item than the folder listed ahead: the
    // listing goes, and `then` runs once nothing of it is open.
    void DiscardPrefetch(std::function<void()> then);
    void ClearPrefetchedListing();
    void DropPrefetch();
    void AdoptPrefetch();
    void OnPrefetchChanged(uint32_t status);
    void OnPrefetchRead(uint32_t status);
    void OnPrefetchEntries(uint32_t status);
    // The entries, refused names and reason a listing has at this moment,
    // taken from the connection or, for a listing made ahead, from what it
    // had then.
    struct ListedBatch {
        std::vector<VUnknownPointer<FileAttributes>> entries;
        uint32_t end = 0;
        std::vector<Connection::RefusedName> refused;
        VString errorText;
    };
    void TakeListedBatch(uint32_t status, ListedBatch& batch);
    uint32_t NextListedEntry(VUnknownPointer<FileAttributes>& entry);
    // The files that follow the one being opened in its folder, up to its
    // next subfolder, are named to the server's connection, which may open
    // them ahead: a download or an upload of small files then waits for no
    // open. An upload names them only where every file is replaced as it
    // comes (no question, resume, temporary name or PGP).
    void OpenNextFilesAhead(uint32_t flags);
    // While the job hands its files to child items: whether it opens the
    // next ones ahead for them, and letting go of those it passed.
    bool OpensAheadForChildren();
    void LetGoOfPassedAhead(Connection* remote);
    bool WritesAhead() const;
    // An upload of a folder's files goes on to the next file once the
    // current one's writes and close are out; its close answers later
    // (transfer_aside.cpp). The walk takes no other step (a folder, the
    // folder's end, the job's end) until every such close has answered.
    bool ClosesAside() const;
    // True when the close went aside and the walk goes on, or when it waits
    // for room among those aside.
    bool CloseAsideOrWait();
    // Records the current file as closed aside and goes on to the next item.
    void KeepClosedAside(uint32_t token);
    bool WaitsForClosedAside(bool retrying);
    // A local destination's closes aside go to its disk thread now.
    void HandOverLocalAside();
    void AfterClosedAside();
    void ClosedAsideLost();
    // A download's local file, whole and its source closed: written, dated
    // and closed on the disk thread while the walk goes on to the next.
    bool ClosesDownloadAside() const;
    bool CloseDownloadAside();
    // The "completed" line a download that may close aside leaves to its
    // close's answer, logged where the file closes in turn after all.
    void LogOwedCompletion();
    // Finish waits for them; files still to be copied again are failed.
    bool FinishWaitsForClosedAside();
    // A file a lost connection left unconfirmed, copied again before the
    // walk goes on; false when there is none.
    bool TakeCopyAgain(VUnknownPointer<FileAttributes>& entry, int& index);
    // The per-file line of a file that arrived whole.
    void LogFileTransferred(uint64_t moved, uint64_t size, double seconds);
    // At the job's end the files an upload made ahead and did not send are
    // removed before it reports: true while that is waited for.
    bool RemoveFilesMadeAhead();
    bool m_madeAheadRemoved = false;
    // The destination session's letter case for its file names.
    void ApplyDestinationCase(VString& name);
    // The first reads the relay makes of a file of that size, when they can
    // be known before it opens; their count.
    size_t PlannedReads(uint64_t size, uint32_t* reads);
    // Both files' status, the existing-file rules, questions (transfer_existing_file.cpp).
    void CheckDestinationStatus();
    void AfterDestinationStatus();
    void CheckSourceStatus(bool skipSizeCheck);
    void CheckExistingTarget();
    void RequestFileSize(uint32_t side);
    void DecideExistingFile();
    void Prompt(uint32_t code, uint32_t b, uint32_t c);
    void ShowPrompt(uint32_t code, uint32_t b, uint32_t c);
    void ApplyExistingFileAnswer(int32_t answer);
    // One file (transfer_file.cpp).
    void StartTransferAt(uint64_t offset);
    void BeginFile();
    void AnnounceOpen();
    void CloseFiles();
    // The queue item of a job whose last request has just gone out gives
    // its slot to the next item.
    void ReleaseSlotAfterLastRequest();
    // The queue's count of open files: taken before a file opens, given back
    // once it is closed or the job ends.
    FileOperationQueueItem* CountedQueueItem() const;
    bool TakeOpenFile();
    void ReleaseOpenFile();
    void FileClosed(const char* closeError);
    // The file ends failed with `text` as its summary line.
    void EndFileFailed(const char* text);
    // The file came out shorter than its listed size: the server is asked
    // again, and only a file that shrank ends as copied.
    bool EndedShortOfListedSize() const;
    void RecheckSourceSize();
    void OnSourceSizeRechecked(uint32_t status, FileAttributes* entry);
    // The file carries on from what arrived once the sides are connected again.
    void ReconnectToResumeFile();
    // A whole local copy takes the source's times (or now, with none
    // known); false when they could not be set, the item failed.
    bool DateLocalCopy();
    // A destination of the source's size is this transfer's whole copy:
    // dated as the source, or started from this source and not dated since.
    bool DestinationIsWholeCopy() const;
    void LocalCopyTimes(uint64_t& access, uint64_t& modification) const;
    // A local copy dated at its close whose file then failed goes back to
    // the incomplete date.
    void UndateLocalCopy();
    void SetFileAttributes(bool afterPgp);
    // The times (null for none) and permissions the destination file gets.
    const uint64_t* DestinationAttributes(VString& permissions);
    void AfterAttributes();
    // A delete or rename that finishes a copied file failed: logged with the
    // side's reason, and the job ends. Under a temporary name, what stands
    // in the way is looked at first (a folder of the file's name fails the
    // file only, naming the folder), and the temporary file is removed.
    void EndOnFinishingStepFailed(uint32_t side, uint32_t status, uint32_t message);
    void OnInTheWayChecked(uint32_t status, FileAttributes* entry);
    void RemoveTemporaryFile();
    void OnTemporaryFileRemoved(uint32_t status);
    void DeleteSourceFile();
    // The relay (transfer_relay.cpp).
    void StartRelay();
    void PumpRelay();
    uint32_t RelayBlocksPerBuffer(bool positional);
    void FlushWrites();
    void CompleteRelay();
    void EndOnReadFailure();
    void ReportRelayCompleted();
    void CloseSourceBehindReads();
    // Progress (transfer_progress.cpp).
    void RecordSample(uint64_t bytes);
    void ResetRateWindow();
    void StopFileTiming();
    // PGP (transfer_pgp.cpp).
    void RunPgpCommand(const char* input, const char* output);
    // Child items (transfer_child_items.cpp).
    bool CanUseChildItems();
    void SwitchToChildItems();
    bool SpawnChildItem();
    // Cancel and end (transfer_finish.cpp).
    void AdvanceClosure();
    bool TakeBackFolder();
    void CancelAndFinish();
    void Finish();

    // Paths of the current item.
    VString SourceOpenName() const;
    VString DestinationWriteName() const;
    VString DestinationFinalName() const;
    int32_t DetermineTransferType(const char* name, int32_t fallback);
    bool SideCanResume(uint32_t side) const;

    // Identity and links.
    uint32_t m_id;
    uint32_t m_parentId;
    ITransferOperationSink* m_sink;
    VUnknownPointer<TransferOperationHelper> m_helper;
    ITransferOperationDirectorySink* m_directorySink;
    void* m_directoryItem;
    int32_t m_directoryAction;
    void* m_directoryContext;
    bool m_directoryContextOpen;
    VUnknownPointer<IUnknown> m_filter;

    // Job options.
    int32_t m_move;
    int32_t m_requestedMode;
    int32_t m_typeForAll;
    int32_t m_automaticDefault;
    int32_t m_jobAction;
    VString m_optionString;
    uint8_t m_optionFlag;
    bool m_temporaryName;
    VString m_temporarySuffix;
    bool m_pgp;
    std::string m_pgpCommand;

    // Items.
    std::vector<VUnknownPointer<FileAttributes>> m_sourceItems;
    VUnknownPointer<FileAttributes> m_destinationItem;
    FileOperationDirectoryList m_tree;
    int m_depth;
    VString m_destinationRoot;   // the folder the job writes into
    bool m_destinationIsFile;
    VString m_destinationFileName;
    bool m_positioned;
    // Which source folder change is answering.
    enum : int { kListSourceFolder = 4, kProbeSourceFolder = 5 };
    int m_positionStep;
    bool m_probing[3] = {false, false, false};
    VString m_workingFolder[3];
    // A side's line prefix, made once: a file logs several lines. Made
    // again when its format or the parent changes.
    struct LogPrefix {
        const char* format = nullptr;
        uint32_t parentId = 0;
        std::string head, tail;   // what comes before and after the text
        bool withText = true;
    };
    LogPrefix m_logPrefix[3];

    // The current item.
    VUnknownPointer<FileAttributes> m_item;
    int m_itemIndex;
    bool m_resumed;
    bool m_isFolder;
    bool m_probeFolder;   // an untyped name, asked of the source whether it is a folder
    bool m_wildcard;
    bool m_folderPermissionsOwed;   // the folder was made (or asked for) and its permissions not yet set
    bool m_madeFolder;              // this job asked for the current folder's destination
    // The destination folders this run made, in order. A question declined
    // before any file began takes them back (while they are empty)
    // and leaves no restart record: the job changed nothing.
    std::vector<VString> m_foldersMade;
    bool m_declinedBeforeAnyFile;
    VString m_sourceFolder;
    VString m_sourceName;
    VString m_sourcePath;
    VString m_destinationFolder;
    VString m_destinationName;
    VString m_destinationPath;
    bool m_destinationKnown;
    bool m_destinationExists;
    bool m_destinationAttributesRead;
    uint32_t m_destinationAttributesStatus;
    bool m_sourceAttributesRead;
    uint64_t m_sourceTimes[3];
    uint64_t m_destinationTimes[3];
    bool m_sourceSizeKnown;
    bool m_destinationSizeKnown;
    uint64_t m_sourceSize;
    uint64_t m_destinationSize;
    int32_t m_transferType;
    int32_t m_action;
    uint64_t m_startOffset;
    int32_t m_sourceState;
    int32_t m_destinationState;
    uint32_t m_sourceResult;
    uint32_t m_destinationResult;
    int32_t m_phase;
    uint64_t m_startedTime;   // the source's time when this file last started from 0
    bool m_startedTimeKnown;
    int m_promptNext;   // 1: the source check leads straight to the start
    bool m_itemCounted;
    bool m_resumableOffer;
    uint64_t m_resumeOffset;
    uint32_t m_openBits;
    bool m_retryFromStart;
    bool m_rewriteFromStart = false;   // the copy is rewritten, not completed
    VString m_openFailureText;
    // The failed finishing step's line, told once what is in the way is
    // known and the temporary file gone; whether the job ends with it.
    VString m_finishingFailure;
    bool m_finishingEndsJob = false;
    uint32_t m_writeFailure;   // a local write's system error, or a write the server refused
    bool m_stopAfterItem;
    uint64_t m_copiedBytes;
    int m_fileReconnects;
    int m_reconnects;          // of the whole job, bounded by the retry count
    bool m_reconnectsUsedUp;
    bool m_resumeReconnect = false;   // the next reconnect resumes a short read
    VString m_lostReason;      // why the connection went, for the reconnect's log
    bool m_attributesAfterPgp;
    uint32_t m_listingCount;
    uint32_t m_listFlags;
    PendingPrompt m_pendingPrompt;
    // PGP of the current file.
    bool m_pgpApplies;
    bool m_pgpDone;
    VString m_pgpExtension;
    VUnknownPointer<VThreadedCommand> m_command;
    std::vector<std::pair<VString, VString>> m_decrypted;

    // The relay.
    std::deque<VUnknownPointer<IBuffer>> m_freeBuffers;
    uint32_t m_buffersUnmade = 0;   // of the relay's set, made when a read needs one
    std::deque<VUnknownPointer<IBuffer>> m_readyBuffers;
    uint32_t m_readsOutstanding;
    uint32_t m_writesOutstanding;
    uint64_t m_bytesHandedOn = 0;   // given to the destination's writes since the relay started
    // Where the next read of an SFTP source begins, while its reads are
    // held at the listed end of the file; UINT64_MAX otherwise.
    uint64_t m_relayReadOffset;
    bool m_relayStarted;
    bool m_readBusy;
    // The destination's close went out behind writes still in flight;
    // their completions come before the close's.
    bool m_closedBehindWrites;
    // The source's close went out behind the read that finds the listed
    // end; its answer is kept until the relay closes the file.
    bool m_closedBehindReads;
    uint32_t m_readFailure;    // the relay's first failed read, told once nothing is out
    VString m_readFailureText;
    VString m_readRefusal;     // a read the server failed: the file's summary line, no reconnect
    bool m_sourceCloseAnswered;
    uint32_t m_sourceCloseStatus;
    // Where a file that had grown since its listing carries on, or 0.
    uint64_t m_continueAt;
    bool m_localCopyDated;   // the local destination got the source's times at its close
    bool m_pumping;
    bool m_pumpAgain;
    TransferRateLimiter m_limiter;

    // Counters.
    uint32_t m_filesInJob;
    uint32_t m_filesStarted;
    uint32_t m_filesTransferred;
    uint32_t m_summaryCount;
    uint32_t m_filesSkipped;
    uint32_t m_errorCount;
    uint64_t m_fileBytes;
    uint64_t m_fileSize;
    uint64_t m_completedBytes;
    uint64_t m_jobTotal;
    uint64_t m_onlyFileTime;
    uint32_t m_jobResult;
    VReportMessageParams m_jobError;
    std::vector<std::string> m_summaryLines;
    uint64_t m_jobStart;

    // Timing and the rate window.
    RateSample m_samples[kRateSlots];
    int m_reserveIndex;
    int m_completeIndex;
    int m_windowCount;
    uint64_t m_windowSum;
    double m_lastRate;
    uint64_t m_bytesMoved;
    double m_accumulatedSeconds;
    double m_fileSeconds;
    int64_t m_timingStartMs;
    bool m_timing;

    // Cancel, closure, finish.
    bool m_cancelled;
    bool m_finishing;
    bool m_finished;
    bool m_closed[3];
    int m_closureStage;
    int64_t m_closureStart;
    int64_t m_lastCallback;
    bool m_ranOutOfItems;
    bool m_invalidDestination;
    bool m_notStarted;
    int m_promptsOpen;

    // Child items.
    bool m_spawning;
    uint32_t m_childrenOutstanding;
    bool m_waitingForSlot;
    bool m_waitingForOpen;
    bool m_waitingForChildren;
    bool m_queueSinkAdded;
    std::vector<VUnknownPointer<FileOperationQueueItem>> m_children;
    std::map<FileOperationQueueItem*, std::pair<int, int>> m_childLevels;   // level and index

    // The folder listed ahead of the walk.
    enum PrefetchStage : int {
        kPrefetchNone = 0,
        kPrefetchChanging,   // the folder check is out
        kPrefetchReading,    // the listing is asked for
        kPrefetchListing,    // entries are coming
        kPrefetchListed,     // nothing of it is out
        kPrefetchClosing,    // a discarded listing is being closed
    };
    struct PrefetchEvent {
        enum Kind : int { kLog, kStatusText, kChange, kRead, kEntries } kind;
        uint32_t status = 0;
        uint32_t listed = 0;   // the listing call's answer after a folder check
        std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> lines;   // text, kind and level
        ListedBatch batch;
    };
    struct ListingPrefetch {
        int stage = kPrefetchNone;
        bool discarding = false;
        VUnknownPointer<FileAttributes> item;
        VString path;
        uint32_t flags = 0;
        // The cookie its reports come under: the connection's own when
        // nothing else goes on it, kSourceListing beside the job's files.
        uint32_t side = kSource;
        OnDemandDeque<PrefetchEvent> events;
        std::vector<std::function<void()>> then;
        std::vector<std::function<void()>> whenIdle;
    };
    ListingPrefetch m_prefetch;
    // How far the files opened ahead reach in the folder being copied.
    struct OpenAheadReach {
        int level = -1;
        VString folder;
        int index = -1;      // the last entry named
        bool ended = false;  // a subfolder or the listing's end was reached
        // Opened ahead for the child items and not yet handed to one: the
        // entry's index and its path.
        OnDemandDeque<std::pair<int, VString>> handed;
    };
    OpenAheadReach m_openAhead;
    struct ClosedAsideFile {
        uint32_t token = 0;
        VUnknownPointer<FileAttributes> item;
        int index = -1;
        VString sourceName;
        VString writeName;
        uint64_t bytes = 0;
        uint64_t size = 0;
        double seconds = 0;   // until its close went out
        int64_t closedMs = 0;
    };
    OnDemandDeque<ClosedAsideFile> m_closedAside;
    // A local file's open failure told as ever (log line, job error): the line.
    VString TellLocalOpenFailure(uint32_t side, const VString& path, uint32_t status);
    // A file to be made on the way that could not be fails as its open
    // would have, the job going on: its line is logged and answered.
    VString TellUnmadeFile(const VString& writeName, uint32_t status);
    bool DestinationUnmade() const;
    void UnmadeAside(const ClosedAsideFile& file, uint32_t status);
    OnDemandDeque<ClosedAsideFile> m_copyAgain;
    uint32_t m_asideTokens = 0;
    bool m_waitingForAside = false;
    bool m_asideRetry = false;       // the held step was a retry
    bool m_finishAfterAside = false;
    bool m_asideCloseOwed = false;   // the current file's close waits for room aside
    bool m_destinationCloseHeld = false;   // until the source's close answers
    bool m_completionOwed = false;
    bool m_prefetchLooked = false;   // for the folder listed last
    ListedBatch* m_replayBatch = nullptr;
    size_t m_replayPosition = 0;
};

// A ServerToServerTransferOperation when the request names two sessions,
// else a SingleServerTransferOperation; null when the sink cannot be
// attached. One reference for the caller, who then calls Initialize.
TransferOperation* CreateTransferOperation(const TransferRequest& request, ITransferOperationSink* sink);
