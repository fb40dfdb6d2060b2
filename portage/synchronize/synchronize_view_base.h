// The logic of the synchronize list: one row per compared item the engine
// reports, the texts and colours of each row, the commands that turn rows
// into items of the global operation queue, and the enabled checks of the
// toolbar, whose answers are cached until a row or the selection changes.
// Rows are opaque handles of the toolkit half.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/queue/queue_item.h"
#include "engine/synchronize/compare_operation.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class FileOperationQueue;
class SynchronizeConfig;

// Category masks of the commands.
const uint32_t kSyncMaskAll = 63;
const uint32_t kSyncMaskSourceOnly = 4;
const uint32_t kSyncMaskTargetOnly = 8;
const uint32_t kSyncMaskSourceNewer = 16;
const uint32_t kSyncMaskTargetNewer = 32;
const uint32_t kSyncMaskDifferent = 48;

const uint32_t kSyncResultCancelled = 0xE0000015;

// What the view asks of its window.
class ISynchronizeViewFrame {
public:
    virtual void SetStatusText(const char* text) = 0;
    virtual void WriteLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count) = 0;
    virtual void SetPath(int side, const char* text) = 0;
    virtual CompareOperation* GetCompareOperation() = 0;
    virtual FileOperationOverrides* GetOverrides() = 0;
    virtual void OnFrameworkStateChanged() = 0;
    virtual int GetClientWidth() = 0;
    virtual void Alert() = 0;
    virtual void AddBusyTransfer() = 0;
    virtual void ReleaseBusyTransfer() = 0;
    virtual FileOperationQueue* GetQueue() = 0;
    // Stores the session after a run: the quick settings or its key of the
    // synchronize database.
    virtual void SaveSession(SynchronizeConfig* session) = 0;
    // A copy or deletion of the run ended: the windows of its sessions
    // follow, listing again after the run's last one.
    virtual void OnItemTransferred(TransferRequest*, uint32_t, bool) {}

protected:
    ~ISynchronizeViewFrame() = default;
};

// Colours as 0xRRGGBB; kPaletteColor leaves the palette's.
const uint32_t kPaletteColor = 0xFFFFFFFF;
struct RowColors {
    uint32_t text = kPaletteColor;
    uint32_t background = kPaletteColor;
};
RowColors GetRowColors(const ComparisonItem* item);

// The list state of "Synchronize ListView State": four columns' widths and
// order, -1 widths when nothing usable is stored.
struct SynchronizeListState {
    bool flag = false;
    unsigned value = 0;
    int sortOrder = 1;
    int sortColumn = 0;
    int widths[4] = {-1, -1, -1, -1};
    int order[4] = {0, 1, 2, 3};
};
SynchronizeListState ReadSynchronizeListState(const char* text);
VString WriteSynchronizeListState(const SynchronizeListState& state);

class SynchronizeViewBase : public ICompareOperationSink, public IQueueItemSink {
public:
    typedef void* Row;
    typedef std::vector<std::pair<Row, ComparisonItem*>> RowList;

    explicit SynchronizeViewBase(ISynchronizeViewFrame* frame);
    virtual ~SynchronizeViewBase();
    SynchronizeViewBase(const SynchronizeViewBase&) = delete;
    SynchronizeViewBase& operator=(const SynchronizeViewBase&) = delete;

    void InitialUpdate();
    void SetSession(SynchronizeConfig* session);
    SynchronizeConfig* GetSession() const { return m_session.Get(); }

    // Enabled checks of the toolbar (cached) and of the context menu.
    bool CanSynchronize(uint32_t mask);
    bool CanUploadSelection();
    bool CanDownloadSelection();
    bool CanShowProperties();
    bool CanSynchronizeRows(const RowList& rows);
    bool CanUploadRows(const RowList& rows, bool download);
    bool CanShowPropertiesOf(const RowList& rows);
    bool IsBusy() const { return m_busy; }

    // Commands; each answers how many rows it queued.
    int SynchronizeAll(uint32_t mask);
    int SynchronizeRows(const RowList& rows);
    int TransferRows(const RowList& rows, bool download);
    int UploadSelection() { return TransferRows(SelectedRows(), false); }
    int DownloadSelection() { return TransferRows(SelectedRows(), true); }
    void Refresh();
    void Stop();
    // The item of the first row for the properties dialog, or null.
    ComparisonItem* PropertiesItem(const RowList& rows);

    // The selection changed: path bar, cached answers, toolbar.
    void OnRowSelectionChanged();

    // Upload direction of an item: 3 local source to remote target, 4 the
    // other way, -1 otherwise.
    static int32_t UploadDirection(const ComparisonItem* item);
    uint32_t GetLastResult() const { return m_lastResult; }
    uint32_t GetOutstanding() const { return m_outstanding; }
    int GetSortKey() const;
    // Rows the enabled checks walked since the start (the bench reads it).
    uint64_t GetRowsVisited() const { return m_rowsVisited; }

    // ICompareOperationSink.
    void OnStatusText(const char* text) override;
    void OnStatusMessage(VReportMessageParams* message) override;
    void OnLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override;
    void OnProgress(uint32_t, uint64_t) override {}
    void OnTick() override {}
    void OnPromptDeferred(bool) override;
    void OnItemAdded(ComparisonItem* item) override;
    void OnItemRemoved(ComparisonItem* item) override;
    void OnItemUpdated(ComparisonItem* item) override;
    void OnCompareComplete(uint32_t result, bool errorsReported) override;
    void OnRefreshComplete() override { OnCompareComplete(0, false); }
    void OnItemReady(ComparisonItem* item) override;
    void OnAllItemsQueued() override;
    void OnCompareStarted() override;
    void OnWatchEvent(bool full) override;
    void ReportMessage(int32_t topic, VReportMessageParams* message) override;

    // IQueueItemSink.
    void OnItemText(FileOperationQueueItem*, const char* text) override { OnStatusText(text); }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams* status) override { OnStatusMessage(status); }
    void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override
    {
        OnLogText(traceLevel, items, count, sessionId);
    }
    void OnItemProgress(FileOperationQueueItem* item, bool, bool) override;
    uintptr_t QueryItem(bool) override;
    void OnTransferBegin() override;
    void OnTransferEnd() override;
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

protected:
    // The toolkit half.
    virtual void RefreshDisplay() = 0;
    virtual int GetColumnWidth(int column) = 0;
    virtual void GetColumnOrder(int order[4]) = 0;
    virtual void InsertColumn(int index, const char* text, int width) = 0;
    // A new row with its four column texts; it may be shown a turn of the
    // event loop later, but FindRow and the row lists already hold it.
    virtual void AddRow(ComparisonItem* item, int kind, const VString texts[4]) = 0;
    virtual void SetRowText(Row row, int column, const char* text) = 0;
    virtual void DeleteRow(Row row) = 0;
    virtual Row FindRow(ComparisonItem* item) = 0;
    virtual RowList AllRows() = 0;
    virtual RowList SelectedRows() = 0;
    virtual void SetBusyLook(bool busy) = 0;
    // Sorts every row by CompareRows with the key.
    virtual void SortRows(int key) = 0;
    virtual void EnsureVisible(Row row) = 0;
    virtual const char* ReadListState() = 0;
    virtual void WriteListState(const char* text) = 0;

    // Called by the destructor of the toolkit half, while its rows exist.
    void SaveListState();
    void Shutdown();
    static int CompareRows(const ComparisonItem* a, const ComparisonItem* b, int key);

    ISynchronizeViewFrame* m_frame;

private:
    enum Flags : uint32_t { kQueueCreate = 1, kQueueUserChoice = 2 };
    int QueueRows(const RowList& rows, bool create, uint32_t mask, int32_t direction);
    bool QueueRow(Row row, ComparisonItem* item, uint32_t flags, uint32_t mask, int32_t direction);
    void SetRowTexts(Row row, ComparisonItem* item, bool description, bool status, const char* text = nullptr);
    static void GetStatusTexts(ComparisonItem* item, VString& state, VString& last);
    void ClearCaches();
    void ClearSelectionCaches();
    void SetBusy(bool on);
    void RunFinished();
    void Rescan(uint32_t mode);
    void SortAll();
    FileOperationQueue* Queue();

    SynchronizeListState m_listState;
    bool m_busy = false;
    bool m_compareStopPending = false;
    bool m_queueStopPending = false;
    VUnknownPointer<SynchronizeConfig> m_session;
    uint32_t m_lastResult = 0;
    uint32_t m_outstanding = 0;
    uint32_t m_activeTransfers = 0;
    bool m_fullRefresh = false;
    int32_t m_canCategory = -1;
    int32_t m_canUpload = -1;
    int32_t m_canDownload = -1;
    int32_t m_canProperties = -1;
    uint64_t m_rowsVisited = 0;
    bool m_shutDown = false;
};
