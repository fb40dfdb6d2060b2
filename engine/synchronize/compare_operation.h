// The folder comparison behind a synchronize: for every task of a profile
// each source is compared with each target. Both sides are opened, the two
// folder trees are walked together breadth first, their listings merged
// into the ComparisonItems of a Comparison, and every item is reported to
// the owner. The owner then asks for queue items (BuildQueueItem) and
// reports each finished one back (OnQueueItemFinished), which updates the
// snapshot and queues a re-comparison. With watches on, changes in the
// compared root folders are re-compared after a quiet period.
//
// Everything runs on the main thread as connection callbacks and deferred
// steps; only OnDirectoryChanged may come from another thread, and it only
// appends to the change list under the operation's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "config/model/synchronize_profile.h"
#include "engine/base/helper_base.h"
#include "engine/base/log_text.h"
#include "engine/connection/connection.h"
#include "engine/synchronize/comparison_cache.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/runtime/critical_section.h"

class FileOperationOverrides;
class FileOperationQueueItem;
class IQueueItemSink;
class LocalConnection;
class Session;
class CompareOperation;
class FilterConfig;

// Seconds to which a remote side of the given protocol lists modification
// times; the comparison cuts both sides' times to the coarser of the two.
uint32_t ListedTimePrecision(const char* protocol);

// Option bit of Create: watch the compared root folders.
const uint32_t kCompareWatchFolders = 2;
// Flags of BuildQueueItem.
const uint32_t kBuildResolveConflicts = 1;
const uint32_t kBuildRetryFailed = 2;

class ICompareOperationSink {
public:
    virtual void OnStatusText(const char* text) = 0;
    virtual void OnStatusMessage(VReportMessageParams* message) = 0;
    virtual void OnLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) = 0;
    virtual void OnProgress(uint32_t kind, uint64_t value) = 0;
    virtual void OnTick() = 0;
    virtual void OnPromptDeferred(bool waiting) = 0;
    virtual void OnItemAdded(ComparisonItem* item) = 0;
    virtual void OnItemRemoved(ComparisonItem* item) = 0;
    virtual void OnItemUpdated(ComparisonItem* item) = 0;
    virtual void OnCompareComplete(uint32_t result, bool errorsReported) = 0;
    virtual void OnRefreshComplete() = 0;
    virtual void OnItemReady(ComparisonItem* item) = 0;
    virtual void OnAllItemsQueued() = 0;
    virtual void OnCompareStarted() = 0;
    virtual void OnWatchEvent(bool unmatched) = 0;
    virtual void ReportMessage(int32_t topic, VReportMessageParams* message) = 0;

protected:
    ~ICompareOperationSink() {}
};

// Timers and deferred steps of the operation; a late step after the
// operation went finds no owner.
class CompareOperationHelper : public HelperBase {
public:
    enum Step : uint32_t {
        kNextDirectory = 1,
        kFinish = 2,
        kNextComparison = 3,
        kNextFileSize = 4,
        kListDirectory = 6,
        kWatchChanges = 7,
        kWatchRetries = 8,
    };
    enum Timer : unsigned int {
        kTickTimer = 1,
        kPromptTimer = 3,
        kChangeTimer = 101,
        kRetryTimer = 102,
    };
    explicit CompareOperationHelper(CompareOperation* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    void Post(uint32_t step, uint32_t word = 0);
    // Step 7 now, or after `delayMs`; nothing while one is pending.
    void ScheduleChanges(unsigned int delayMs);
    bool changesPending = false;

protected:
    uint32_t OnDeferred(uint32_t a, uint32_t b, uint32_t c) override;
    uint32_t OnTimerFired(unsigned int id) override;

private:
    CompareOperation* m_owner;
};

class CompareOperation : public VUnknown<IConnectionWatchSink>,
                         public ITransferOperationDirectorySink,
                         public ConnectOnlyConnectionSink {
public:
    // A SingleServerCompareOperation for the sink, initialized; one
    // reference, or null.
    static CompareOperation* Create(const SynchronizeProfile& profile, uint32_t options, ICompareOperationSink* sink);
    ~CompareOperation() override;

    bool Initialize(const SynchronizeProfile& profile, uint32_t options);
    void Start();
    // True while a cancel is still going on.
    bool Cancel();
    void Detach();
    void EnumerateItems();
    bool IsIdle() const { return m_idle; }
    uint32_t GetResult() const { return m_result; }
    // Names the servers listed that are paths, left out of the comparison.
    uint32_t GetFilesSkipped() const { return m_filesSkipped; }
    ComparisonCache& GetCache() { return m_cache; }
    uint32_t GetOperationId() const { return m_id; }

    // The queue item of an item's action (with a reference) when the action
    // is enabled; the enabled flag.
    bool BuildQueueItem(ComparisonItem* item, uint32_t flags, uint32_t mask, int32_t forcedAction,
                        IQueueItemSink* queueSink, FileOperationOverrides* overrides,
                        FileOperationQueueItem** out);
    int OnQueueItemFinished(FileOperationQueueItem* queueItem, uint32_t result);
    int SetItemState(FileOperationQueueItem* queueItem, int32_t state);

    // Re-comparisons: bit 0 of mode classifies only; bit 1 keeps gone items.
    void Rescan(uint32_t mode);
    void RescanAll(uint32_t mode);
    void ClearRescanQueue();
    void QueueRescan(ComparisonItem* item, int side, bool recursive, uint64_t time, bool priority);
    void QueueParentRescan(ComparisonItem* item);
    bool QueueRescanForPath(Comparison* comparison, int sideIndex, const char* path, uint64_t time);
    size_t GetWatchCount() const;

    // IConnectionWatchSink.
    void OnWatchStarted(uint32_t handle, uint32_t cookie, VReportMessageParams* errors) override;
    void OnDirectoryChanged(uint32_t handle, uint32_t kind, const char* path, const char* secondPath,
                            uint32_t cookie, uintptr_t extra) override;
    bool WantsPolling() override { return m_idle; }

    // ITransferOperationDirectorySink: the entries of a folder a running
    // transfer copies are merged into the tree; only merged ones go along.
    void OpenDirectoryContext(FileAttributes* folder, void* item, int32_t action, void** context) override;
    bool FilterDirectoryEntry(FileAttributes* entry, void* context) override;
    void CloseDirectoryContext(void** context) override;

    // IConnectionSink.
    void OnConnectComplete(uint32_t side, uint32_t status) override;
    void OnConnectionLost(uint32_t side, uint32_t reason) override;
    void OnReadDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnDirectoryEntries(uint32_t side, uint32_t status) override;
    void OnClearListingComplete(uint32_t side, uint32_t status) override;
    void OnChangeDirectoryComplete(uint32_t side, uint32_t status) override;
    void OnGetAttributesComplete(uint32_t side, uint32_t status, FileAttributes* entry) override;
    void OnGetFileSizeComplete(uint32_t side, uint32_t status, uint32_t sizeLow, uint32_t sizeHigh) override;
    void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) override;
    void OnStatusMessage(uint32_t cookie, VReportMessageParams* message) override;
    void OnConnectionReady(uint32_t side, uint32_t state) override;

protected:
    explicit CompareOperation(ICompareOperationSink* sink);

    // The single-server part: the two connections of the current pair,
    // whether the remote one is alive, and the site's name.
    virtual void AttachConnections() = 0;
    virtual bool IsConnectionAlive() = 0;
    virtual VString GetSiteName() = 0;

    struct Side {
        uint32_t sessionId = 0;
        VUnknownPointer<Session> session;
        VString sessionName;
        VUnknownPointer<Connection> connection;
        bool ready = false;
        bool listing = false;
        uint32_t listed = 0;   // entries merged from the current listing
        VString folder;
    };
    Side m_sides[2];
    VUnknownPointer<LocalConnection> m_local[2];

private:
    friend class CompareOperationHelper;
    struct WatchInfo;
    struct ChangeRecord {
        uint32_t cookie;
        uint32_t handle;
        uint32_t kind;
        VString path;
        VString secondPath;
        uint64_t time;
    };
    struct RescanRequest {
        Comparison* comparison;
        uint64_t time;
        int side;
        bool recursive;
        std::vector<VString> names;
    };

    void NextComparison();
    bool OpenSession(int side, const VString& name);
    void ConnectSide(int side);
    void PrepareComparison();
    void FinishComparison();
    void Finish(bool report);
    void ReturnConnections();
    void ReleaseSessions();
    void ProcessNextDirectory();
    void EnterSide(int side);
    void RequestFileAttributes();
    void ListSide(int side);
    void AfterSide(int side);
    void ListingClosed(int side);
    void ReadEntries(int side);
    // The exact sizes of the files on both sides, in their transfer type.
    void StartFileSizes();
    void NextFileSize(bool resume);
    ComparisonItem* NextSizeCandidate();
    void ForceBinaryWithoutTextSides();
    // 1 or 2; 0 while the question waits or after it was cancelled.
    int32_t SettleTransferType(ComparisonItem* item);
    void RequestFileSize(int side);
    bool AddListedEntry(FileAttributes* entry, const char* parentPath, ComparisonItem* folder, int side,
                        bool markNew);
    void FinishDirectory();
    // A folder that cannot be compared: the error is shown, the comparison
    // fails and the walk goes on without the folder's sides.
    void SkipFolder(ComparisonItem* item, VReportMessageParams& why);
    void ReportItem(ComparisonItem* item, bool queueSubfolders, std::vector<ComparisonItem*>& removals);
    void RemoveItems(ComparisonItem* parent, const std::vector<ComparisonItem*>& items);
    void RefreshSnapshot(ComparisonItem* item);
    void ProcessRescanQueue();
    void ProcessWatchChanges();
    void RunDueRetries();
    void AddWatch(int sideIndex, uint32_t sessionId, const char* path);
    void StartWatch(size_t index);
    void RemoveWatch(WatchInfo* watch);
    void DeleteWatches();
    void Log(const char* text, uint32_t kind);
    void LogMessage(VReportMessageParams& message, uint32_t kind);
    void Report(int32_t topic, VReportMessageParams& message);
    void OnTimer(unsigned int id);
    bool PassesFilter(const char* name, bool folder);
    void CountRefusedNames(int side);
    Connection* SideConnection(int side) { return m_sides[side].connection.Get(); }

protected:
    ICompareOperationSink* m_sink;
    Comparison* m_comparison = nullptr;
    SynchronizeProfile m_profile;

private:
    uint32_t m_id;
    uint32_t m_options = 0;
    VUnknownPointer<CompareOperationHelper> m_helper;
    ComparisonCache m_cache;
    uint32_t m_task = 0, m_source = 0, m_target = 0;
    int32_t m_type = 0;
    bool m_recurse = true;
    ComparisonItem* m_folder = nullptr;
    std::deque<ComparisonItem*> m_pending;
    uint32_t m_filesCounted = 0;
    uint64_t m_bytesCounted = 0;
    uint32_t m_filesSkipped = 0;
    std::vector<VString> m_skippedLines;   // logged when the comparison ends
    uint32_t m_result = 0;
    bool m_errorsReported = false;
    bool m_cancelling = false;
    bool m_idle = true;
    bool m_rescanning = false;
    bool m_running = false;
    bool m_fileRequest = false;
    int32_t m_forcedType = -1;
    int32_t m_typeForAll = -1;
    bool m_promptWaiting = false;
    // The size pass of the current folder: the next child, the file asked
    // about, the side whose answer is awaited (-1 none) and whether either
    // side could not tell.
    size_t m_sizeIndex = 0;
    ComparisonItem* m_sizeItem = nullptr;
    int m_sizeSide = -1;
    bool m_sizeUnknown = false;
    std::map<std::string, uint32_t> m_openedSessions;
    std::vector<uint32_t> m_sessionIds;
    VUnknownPointer<FilterConfig> m_filter;
    bool m_filterLoaded = false;

    // Watches and re-comparisons.
    std::vector<std::unique_ptr<WatchInfo>> m_watches;
    std::deque<ChangeRecord> m_changes;
    uint64_t m_lastChange = 0;
    VCriticalSection m_changeLock;
    std::deque<RescanRequest> m_rescanQueue;
    std::deque<RescanRequest> m_priorityQueue;
    bool m_rescanRecursive = false;
    uint32_t m_rescanMode = 0;
    std::vector<std::pair<uint64_t, size_t>> m_retries;
};

class SingleServerCompareOperation : public CompareOperation {
public:
    explicit SingleServerCompareOperation(ICompareOperationSink* sink) : CompareOperation(sink) {}

protected:
    void AttachConnections() override;
    bool IsConnectionAlive() override;
    VString GetSiteName() override;

private:
    int m_remoteSide = 0;
};
