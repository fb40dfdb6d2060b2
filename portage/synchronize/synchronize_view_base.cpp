/*
 * Drives synchronization as a cycle of compare, queue and rescan. Engine callbacks add, update and
 * drop rows, and a command or the automatic transfer passes rows to QueueRow, which builds queue
 * items reporting back to this object and counts them in m_outstanding. OnItemFinished counts them
 * down, and at zero RunFinished asks for a rescan, whose completion either ends the busy state or
 * starts an automatic transfer. The enabled checks take the same QueueRow path without creating
 * items, so buttons and commands follow one rule. Shutdown has to cancel the queued items while
 * the toolkit half still exists.
 */
#include "portage/synchronize/synchronize_view_base.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "config/model/synchronize_profile.h"
#include "config/profile_view_states.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/reports/report_router.h"

namespace {

const char* const kColumnTitles[4] = {"Name", "Description", "Status", "Last Action"};
const char kReady[] = "Ready.";

// Each part must be 0 to 255, since nothing is masked and a larger value would spill into its
// neighbour. The top byte stays zero, so no result can equal kPaletteColor. Rgb(0, 0, 128) gives
// 0x000080.
uint32_t Rgb(int r, int g, int b)
{
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

FILETIME FileTimeNow()
{
    // 100-nanosecond units since 1601.
    uint64_t units = (uint64_t(time(nullptr)) + 11644473600ull) * 10000000ull;
    // The low half goes first. A clock of 0 gives 116444736000000000 units, 0x019DB1DED53E8000, so
    // the halves are 0xD53E8000 and 0x019DB1DE.
    return FILETIME{uint32_t(units), uint32_t(units >> 32)};
}

}  // namespace

RowColors GetRowColors(const ComparisonItem* item)
{
    RowColors colors;
    if (!item)
        return colors;
    bool enabled = false;
    int overwrite = 0;
    // Full mask and direction -1 are the arguments SynchronizeRows uses too, so the colour shows
    // what a plain synchronize of the row is based on.
    uint32_t category = GetSynchronizeAction(item, kSyncMaskAll, -1, enabled, overwrite);
    const uint32_t grey = Rgb(192, 192, 192);
    switch (category) {
    case kActionInvalid:
        colors = {Rgb(255, 255, 255), Rgb(192, 0, 0)};
        break;
    case kActionConflict:
        colors = {Rgb(0, 0, 0), Rgb(255, 255, 0)};
        break;
    // A copy to one side and a deletion on the other share a colour. A nonzero overwrite turns the
    // text red whichever way the action goes.
    case kActionCopyToTarget:
    case kActionDeleteSource:
        colors = {overwrite ? Rgb(192, 0, 0) : Rgb(0, 0, 128), grey};
        break;
    case kActionCopyToSource:
    case kActionDeleteTarget:
        colors = {overwrite ? Rgb(192, 0, 0) : Rgb(0, 128, 0), grey};
        break;
    case kActionNeither:
        colors.text = grey;
        break;
    default:
        break;
    }
    return colors;
}

SynchronizeListState ReadSynchronizeListState(const char* text)
{
    SynchronizeListState state;
    VProfileListViewState stored;
    stored.SetText(text ? text : "");
    state.flag = stored.m_flag;
    state.value = stored.m_third;
    // Anything but 2 is read as 1, so GetSortKey only has two orders to handle. A stored 0 becomes
    // 1.
    state.sortOrder = stored.m_second == 2 ? 2 : 1;
    state.sortColumn = stored.m_fourth;
    // Fewer than four columns stored: the default columns.
    if (stored.m_columnCount >= 4 && stored.m_columns.GetCount() >= 4) {
        for (unsigned i = 0; i < 4; ++i) {
            state.widths[i] = stored.m_columns[i].width;
            state.order[i] = stored.m_columns[i].position;
        }
    }
    return state;
}

VString WriteSynchronizeListState(const SynchronizeListState& state)
{
    // The fields must land in the slots ReadSynchronizeListState reads: m_second is the order,
    // m_third the value and m_fourth the sort column. Swapping two here would lose the settings at
    // the next start.
    VProfileListViewState stored;
    stored.m_flag = state.flag;
    stored.m_second = state.sortOrder;
    stored.m_third = state.value;
    stored.m_fourth = state.sortColumn;
    stored.m_columnCount = 4;
    stored.m_columns.RemoveAll();
    for (int i = 0; i < 4; ++i) {
        VProfileListViewState::ColumnInfo column;
        column.width = state.widths[i];
        column.visible = true;
        column.position = state.order[i];
        stored.m_columns.Add(column);
    }
    return stored.GetText();
}

SynchronizeViewBase::SynchronizeViewBase(ISynchronizeViewFrame* frame) : m_frame(frame) {}

SynchronizeViewBase::~SynchronizeViewBase() = default;

void SynchronizeViewBase::InitialUpdate()
{
    int client = m_frame->GetClientWidth();
    m_listState = ReadSynchronizeListState(ReadListState());
    for (int i = 0; i < 4; ++i) {
        // A negative width means none was stored, and the column gets a fifth of the client area:
        // 200 each for a width of 1000, which leaves 200 free beside the four columns.
        int width = m_listState.widths[i] < 0 ? client / 5 : m_listState.widths[i];
        InsertColumn(i, kColumnTitles[i], width);
    }
    RefreshDisplay();
}

void SynchronizeViewBase::SaveListState()
{
    // Starts as the identity order, so entries GetColumnOrder leaves alone stay at their default.
    int order[4] = {0, 1, 2, 3};
    GetColumnOrder(order);
    for (int i = 0; i < 4; ++i) {
        int width = GetColumnWidth(i);
        // A negative width is saved as 0, because on reading it would count as not stored and
        // bring back the default width.
        m_listState.widths[i] = width < 0 ? 0 : width;
        m_listState.order[i] = order[i];
    }
    WriteListState(WriteSynchronizeListState(m_listState).GetString());
}

// The flag lets a second call return at once. Queue items hold this object as their sink, so they
// are cancelled before the session is dropped.
void SynchronizeViewBase::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (FileOperationQueue* queue = Queue())
        queue->CancelOwnedItems(this, true);
    // The frame was told of one busy transfer however many are active, so one release balances it.
    // The zeroed count makes a late OnTransferEnd do nothing.
    if (m_activeTransfers > 0) {
        m_frame->ReleaseBusyTransfer();
        m_activeTransfers = 0;
    }
    m_session.Reset();
}

void SynchronizeViewBase::SetSession(SynchronizeConfig* session)
{
    m_session = AddRefPointer(session);
}

FileOperationQueue* SynchronizeViewBase::Queue()
{
    return m_frame->GetQueue();
}

// Packs the order into the top bit and the column below it, as CompareRows unpacks them. Order 2
// on column 1 gives 0x80000005; a column other than 1 gives 0, the path order.
int SynchronizeViewBase::GetSortKey() const
{
    return (m_listState.sortOrder == 2 ? int(0x80000000u) : 0) | (m_listState.sortColumn == 1 ? 5 : 0);
}

int32_t SynchronizeViewBase::UploadDirection(const ComparisonItem* item)
{
    return GetUploadAction(item);
}

// Rows.

void SynchronizeViewBase::ClearCaches()
{
    // -1 means not yet asked; 0 and 1 are stored answers.
    m_canCategory = m_canUpload = m_canDownload = m_canProperties = -1;
}

// m_canCategory is kept, as it covers the whole list and does not depend on the selection.
void SynchronizeViewBase::ClearSelectionCaches()
{
    m_canUpload = m_canDownload = m_canProperties = -1;
}

// A given text replaces just the description column; the two status columns come from the item.
// The caches are dropped because a change of the item's state can change what the commands accept.
void SynchronizeViewBase::SetRowTexts(Row row, ComparisonItem* item, bool description, bool status, const char* text)
{
    if (description) {
        VString flags;
        if (text)
            flags = text;
        else
            GetCompareFlagsText(GetCompareFlags(item), flags);
        SetRowText(row, 1, flags.GetString());
    }
    if (status) {
        VString state, last;
        GetStatusTexts(item, state, last);
        SetRowText(row, 2, state.GetString());
        SetRowText(row, 3, last.GetString());
    }
    ClearCaches();
}

void SynchronizeViewBase::GetStatusTexts(ComparisonItem* item, VString& state, VString& last)
{
    GetItemStateText(item, state, nullptr);
    GetLastActionText(item, last);
}

void SynchronizeViewBase::OnItemAdded(ComparisonItem* item)
{
    if (!item)
        return;
    uint32_t state = GetCompareFlags(item);
    int kind = GetItemKind(item);
    // Kind 3 gets a row regardless; others need something to synchronize. An item turned away here
    // has no row, so later updates and removals find nothing and are ignored.
    if (kind != 3 && !CanSynchronizeItem(item, state))
        return;
    VString texts[4];
    // Kind 1 shows its path, the others their name. An empty path falls back to the name, and an
    // empty name to the placeholder.
    if (kind == 1)
        GetItemPath(item, texts[0]);
    if (texts[0].IsEmpty())
        GetItemName(item, texts[0]);
    if (texts[0].IsEmpty())
        texts[0] = "<unknown>";
    GetCompareFlagsText(state, texts[1]);
    GetStatusTexts(item, texts[2], texts[3]);
    ClearCaches();
    AddRow(item, kind, texts);
}

void SynchronizeViewBase::OnItemRemoved(ComparisonItem* item)
{
    if (Row row = FindRow(item)) {
        ClearCaches();
        DeleteRow(row);
    }
}

void SynchronizeViewBase::OnItemUpdated(ComparisonItem* item)
{
    if (Row row = FindRow(item))
        SetRowTexts(row, item, true, true);
}

// The engine's reports.

void SynchronizeViewBase::OnStatusText(const char* text)
{
    m_frame->SetStatusText(text ? text : "");
}

void SynchronizeViewBase::OnStatusMessage(VReportMessageParams* message)
{
    if (message)
        OnStatusText(message->GetOneLineTextTrimmed());
}

void SynchronizeViewBase::OnLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t)
{
    m_frame->WriteLog(traceLevel, items, count);
}

void SynchronizeViewBase::OnPromptDeferred(bool)
{
    m_frame->Alert();
}

uintptr_t SynchronizeViewBase::QueryItem(bool)
{
    m_frame->Alert();
    return 1;
}

void SynchronizeViewBase::ReportMessage(int32_t topic, VReportMessageParams* message)
{
    if (message)
        RouteReportMessage(topic, message);
}

void SynchronizeViewBase::OnCompareStarted()
{
    OnStatusText("Initializing...");
    SetBusy(true);
}

void SynchronizeViewBase::SortAll()
{
    OnStatusText("Sorting...");
    SortRows(GetSortKey());
    OnStatusText(kReady);
}

void SynchronizeViewBase::OnCompareComplete(uint32_t result, bool)
{
    SortAll();
    CompareOperation* op = m_frame->GetCompareOperation();
    // A run the user stopped never starts the automatic transfer.
    if (result == 0 && m_session && m_session->profile.autoTransfer && op && m_lastResult != kSyncResultCancelled) {
        // Returns still busy: OnItemReady queues the rows and OnAllItemsQueued starts the queue or
        // ends the busy state.
        op->EnumerateItems();
        return;
    }
    // Set after the test above, so a cancelled run holds back the automatic transfer for the one
    // comparison that follows it, and a later one may transfer again.
    m_lastResult = result;
    OnStatusText(kReady);
    SetBusy(false);
}

// Without kQueueUserChoice, so the automatic transfer does not ask for failed items to be retried,
// as a command does.
void SynchronizeViewBase::OnItemReady(ComparisonItem* item)
{
    if (Row row = FindRow(item))
        QueueRow(row, item, kQueueCreate, kSyncMaskAll, -1);
}

void SynchronizeViewBase::OnAllItemsQueued()
{
    FileOperationQueue* queue = Queue();
    if (m_outstanding > 0 && queue) {
        queue->Start();
        return;
    }
    OnStatusText(kReady);
    SetBusy(false);
}

void SynchronizeViewBase::OnWatchEvent(bool full)
{
    if (full)
        m_fullRefresh = true;
    // During a run the event only leaves its full flag behind; the rescan in RunFinished picks it
    // up.
    if (m_outstanding == 0)
        Rescan(2);
}

void SynchronizeViewBase::Rescan(uint32_t mode)
{
    CompareOperation* op = m_frame->GetCompareOperation();
    if (!op)
        return;
    if (m_fullRefresh) {
        // Cleared before the call, so a full request that arrives while RescanAll runs is kept for
        // the next rescan. Without a compare operation the flag also stays set.
        m_fullRefresh = false;
        op->RescanAll(mode);
    } else {
        op->Rescan(mode);
    }
}

void SynchronizeViewBase::Refresh()
{
    m_fullRefresh = true;
    // With items outstanding, the request waits in m_fullRefresh until the run's closing rescan.
    if (m_outstanding > 0)
        return;
    SetBusy(true);
    Rescan(0);
}

void SynchronizeViewBase::Stop()
{
    m_compareStopPending = m_queueStopPending = false;
    if (!m_busy)
        return;
    if (CompareOperation* op = m_frame->GetCompareOperation())
        m_compareStopPending = op->Cancel();
    if (FileOperationQueue* queue = Queue())
        m_queueStopPending = queue->CancelOwnedItems(this, false);
    // If either cancel still has something pending, the view stays busy and the callbacks that end
    // the work clear it.
    if (!m_compareStopPending && !m_queueStopPending)
        SetBusy(false);
}

void SynchronizeViewBase::SetBusy(bool on)
{
    if (on == m_busy)
        return;
    if (on) {
        m_busy = true;
        SetBusyLook(true);
    } else {
        // The flag changes after the look here and before it when turning on, so m_busy is true
        // during both SetBusyLook calls and CanSynchronize answers false from inside them.
        SetBusyLook(false);
        m_busy = false;
    }
}

// Queuing.

bool SynchronizeViewBase::QueueRow(Row row, ComparisonItem* item, uint32_t flags, uint32_t mask, int32_t direction)
{
    CompareOperation* op = m_frame->GetCompareOperation();
    if (!op)
        return false;
    ++m_rowsVisited;
    // Without kQueueCreate this is a dry run: no item is requested, and the answer is whether the
    // row would be accepted.
    bool create = (flags & kQueueCreate) != 0;
    FileOperationQueueItem* made = nullptr;
    uint32_t build = (flags & kQueueUserChoice) ? kBuildRetryFailed : 0;
    if (!op->BuildQueueItem(item, build, mask, direction, this, m_frame->GetOverrides(), create ? &made : nullptr))
        return false;
    // Covers the dry run, and also a successful build that made no item: the row counts as
    // accepted but m_outstanding does not move.
    if (!made)
        return true;
    VUnknownPointer<FileOperationQueueItem> held(made);
    FileOperationQueue* queue = Queue();
    if (!queue) {
        // The operation has already built the item, so it is told of its end as a cancellation; no
        // queue will ever report it.
        op->OnQueueItemFinished(made, kSyncResultCancelled);
        return false;
    }
    queue->Add(made);
    // Counted per item added; OnItemFinished takes it back, and the run ends when it reaches zero.
    ++m_outstanding;
    SetRowTexts(row, item, false, true);
    return true;
}

int SynchronizeViewBase::QueueRows(const RowList& rows, bool create, uint32_t mask, int32_t direction)
{
    CompareOperation* op = m_frame->GetCompareOperation();
    if (create) {
        // A new run starts with a clean result.
        m_lastResult = 0;
        SetBusy(true);
        if (op)
            op->ClearRescanQueue();
    }
    int count = 0;
    for (const auto& pair : rows)
        if (pair.first && pair.second &&
            QueueRow(pair.first, pair.second, create ? (kQueueCreate | kQueueUserChoice) : kQueueUserChoice, mask,
                     direction))
            ++count;
    // Started after all rows are in, when m_outstanding holds the full count. A start between rows
    // could let an early finish bring it to zero and call RunFinished midway. With nothing
    // outstanding no callback would end the busy state, so it ends here.
    if (create) {
        FileOperationQueue* queue = Queue();
        if (m_outstanding > 0 && queue)
            queue->Start();
        else
            SetBusy(false);
    }
    return count;
}

// The mask limits the categories and -1 forces no direction. kSyncMaskDifferent, 48, is 16 and 32
// together: newer on either side.
int SynchronizeViewBase::SynchronizeAll(uint32_t mask)
{
    return QueueRows(AllRows(), true, mask, -1);
}

int SynchronizeViewBase::SynchronizeRows(const RowList& rows)
{
    return QueueRows(rows, true, kSyncMaskAll, -1);
}

// The first row decides the direction for all; CanUploadRows is what checks that the others share
// it. If its upload direction is 3, uploading passes 3 and downloading 4.
int SynchronizeViewBase::TransferRows(const RowList& rows, bool download)
{
    if (rows.empty() || !rows.front().second)
        return 0;
    int32_t up = UploadDirection(rows.front().second);
    int32_t direction = download ? (up == 3 ? 4 : 3) : up;
    return QueueRows(rows, true, kSyncMaskAll, direction);
}

// Enabled checks.

bool SynchronizeViewBase::CanSynchronize(uint32_t)
{
    if (m_busy)
        return false;
    // Walks the list once and stops at the first accepted row: if the third of 1000 rows
    // qualifies, three are visited. An empty list leaves the answer at 0.
    if (m_canCategory < 0) {
        // The first row that would be queued answers it.
        m_canCategory = 0;
        for (const auto& pair : AllRows())
            if (pair.first && pair.second && QueueRow(pair.first, pair.second, kQueueUserChoice, kSyncMaskAll, -1)) {
                m_canCategory = 1;
                break;
            }
    }
    return m_canCategory == 1;
}

bool SynchronizeViewBase::CanSynchronizeRows(const RowList& rows)
{
    if (m_busy || rows.empty())
        return false;
    // Every row has to be accepted: with two of three the command is disabled.
    return QueueRows(rows, false, kSyncMaskAll, -1) == int(rows.size());
}

bool SynchronizeViewBase::CanUploadRows(const RowList& rows, bool download)
{
    if (rows.empty() || !rows.front().second)
        return false;
    const Comparison* comparison = rows.front().second->GetComparison();
    if (!comparison || comparison->GetMasterOverwrites())
        return false;
    // Rows of mixed directions have no common meaning of upload, so one deviating row disables the
    // command. This runs before the dry run, which builds nothing but does more work per row.
    int32_t up = UploadDirection(rows.front().second);
    for (const auto& pair : rows)
        if (UploadDirection(pair.second) != up)
            return false;
    if (m_busy)
        return false;
    int32_t direction = download ? (up == 3 ? 4 : 3) : up;
    return QueueRows(rows, false, kSyncMaskAll, direction) == int(rows.size());
}

bool SynchronizeViewBase::CanShowPropertiesOf(const RowList& rows)
{
    if (m_busy || rows.size() != 1 || !rows.front().second)
        return false;
    bool folder = false;
    // IsFolder returns whether it could tell and puts the answer in folder, so an item of unknown
    // type gets no dialog.
    return rows.front().second->IsFolder(folder) && !folder;
}

bool SynchronizeViewBase::CanUploadSelection()
{
    if (m_busy)
        return false;
    if (m_canUpload < 0)
        m_canUpload = CanUploadRows(SelectedRows(), false) ? 1 : 0;
    return m_canUpload == 1;
}

bool SynchronizeViewBase::CanDownloadSelection()
{
    if (m_busy)
        return false;
    if (m_canDownload < 0)
        m_canDownload = CanUploadRows(SelectedRows(), true) ? 1 : 0;
    return m_canDownload == 1;
}

bool SynchronizeViewBase::CanShowProperties()
{
    if (m_canProperties < 0)
        m_canProperties = CanShowPropertiesOf(SelectedRows()) ? 1 : 0;
    return m_canProperties == 1;
}

ComparisonItem* SynchronizeViewBase::PropertiesItem(const RowList& rows)
{
    return CanShowPropertiesOf(rows) ? rows.front().second : nullptr;
}

void SynchronizeViewBase::OnRowSelectionChanged()
{
    // An emptied selection too: the toolbar must not keep the answers of
    // the rows that were selected.
    ClearSelectionCaches();
    RowList rows = SelectedRows();
    // An empty selection leaves the last paths on display.
    if (!rows.empty()) {
        VString source, target;
        if (rows.front().second)
            GetItemFullPaths(rows.front().second, source, target);
        m_frame->SetPath(0, source.GetString());
        m_frame->SetPath(1, target.GetString());
    }
    // Last, so that a toolbar asking again gets answers for the new selection.
    m_frame->OnFrameworkStateChanged();
}

// Queue items.

void SynchronizeViewBase::OnItemProgress(FileOperationQueueItem* item, bool, bool)
{
    auto* compared = item ? static_cast<ComparisonItem*>(item->GetOwnerContext()) : nullptr;
    Row row = compared ? FindRow(compared) : nullptr;
    TransferOperation* transfer = row ? item->GetTransferOperation() : nullptr;
    if (!transfer)
        return;
    VString text;
    // In the message format %1!u! inserts a number and %% a percent sign: 42 shows as
    // "Transferring (42%)". It overwrites the status column until OnItemFinished writes the final
    // text.
    text.FormatMessage("Transferring (%1!u!%%)", uintptr_t(transfer->GetJobPercent()));
    SetRowText(row, 2, text.GetString());
}

// The frame hears just the first begin and the last end, however many transfers overlap.
void SynchronizeViewBase::OnTransferBegin()
{
    if (++m_activeTransfers == 1)
        m_frame->AddBusyTransfer();
}

void SynchronizeViewBase::OnTransferEnd()
{
    // An end without a matching begin would wrap the unsigned count.
    if (m_activeTransfers == 0)
        return;
    if (m_activeTransfers-- == 1)
        m_frame->ReleaseBusyTransfer();
}

void SynchronizeViewBase::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    if (m_outstanding > 0)
        --m_outstanding;
    // Successes do not clear an earlier failure, and the latest nonzero status is the one
    // RunFinished sees.
    if (status != 0)
        m_lastResult = status;
    auto* compared = item ? static_cast<ComparisonItem*>(item->GetOwnerContext()) : nullptr;
    Row row = compared ? FindRow(compared) : nullptr;
    CompareOperation* op = m_frame->GetCompareOperation();
    if (row && op) {
        // An answer of 1 shows the item's own flags again; any other marks the row as delayed.
        if (op->OnQueueItemFinished(item, status) == 1)
            SetRowTexts(row, compared, true, true);
        else
            SetRowTexts(row, compared, true, true, "Delayed ...");
        EnsureVisible(row);
    }
    // The count is already lowered, so the last argument is true for the run's final item.
    if (item)
        m_frame->OnItemTransferred(item->GetTransferRequest(), status, m_outstanding == 0);
    if (m_outstanding == 0)
        RunFinished();
}

void SynchronizeViewBase::RunFinished()
{
    // A cancelled run leaves the last sync time as it was. m_lastResult keeps the cancellation,
    // which stops the coming OnCompareComplete from starting the transfer again.
    if (m_lastResult == kSyncResultCancelled) {
        m_queueStopPending = false;
        Rescan(3);
        return;
    }
    // Set also when some items failed; they keep their status and are
    // compared again.
    if (m_session) {
        m_session->profile.lastSyncTime = FileTimeNow();
        m_frame->SaveSession(m_session);
    }
    Rescan(2);
}

int SynchronizeViewBase::CompareRows(const ComparisonItem* a, const ComparisonItem* b, int key)
{
    // Null sorts before any item, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    const Comparison* x = a->GetComparison();
    const Comparison* y = b->GetComparison();
    // Each task's items stay together, in the engine's task order.
    if (x != y && x && y) {
        if (x->GetTaskIndex() != y->GetTaskIndex())
            return x->GetTaskIndex() < y->GetTaskIndex() ? -1 : 1;
        if (x->GetSideIndexKey() != y->GetSideIndexKey())
            return x->GetSideIndexKey() < y->GetSideIndexKey() ? -1 : 1;
    }
    // A folder stands above its contents in either order, as these tests come before the reverse
    // bit is applied.
    for (const ComparisonItem* p = b->GetParent(); p; p = p->GetParent())
        if (p == a)
            return -1;
    for (const ComparisonItem* p = a->GetParent(); p; p = p->GetParent())
        if (p == b)
            return 1;
    bool reverse = (uint32_t(key) & 0x80000000u) != 0;
    int column = key & 0x7FFFFFFF;
    if (column == 5) {
        bool folderA = false, folderB = false;
        // Flags are compared just between two files of the same folder, with equal flags settled
        // by name. Other pairs use path order without the reverse bit, so folders keep their
        // places while the files inside them are reordered.
        if (a->GetParent() == b->GetParent() && a->IsFolder(folderA) && b->IsFolder(folderB) && !folderA &&
            !folderB) {
            uint32_t sa = GetCompareFlags(a), sb = GetCompareFlags(b);
            int c = sa != sb ? (sa < sb ? -1 : 1) : CompareItemNames(a, b);
            return reverse ? -c : c;
        }
        return CompareItemPaths(a, b);
    }
    int c = CompareItemPaths(a, b);
    return reverse ? -c : c;
}
