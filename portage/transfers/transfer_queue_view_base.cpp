/*
 * Holds the queue's behaviour without touching a widget; rows, columns and questions go through
 * virtual hooks that the view supplies. A transfer becomes one or more items, each gets a row, and
 * SubmitItem passes it to the application's operation queue, which reports back through the OnItem
 * methods. Two counts tie this together: m_outstanding covers submitted items that have not ended,
 * and jobCount in the shared overrides covers those of one job. When a job's count reaches zero
 * its completion is processed, and when m_outstanding does, held back refreshes and the result
 * sound follow. Initialize must run before rows are added, as it creates the columns.
 */
#include "portage/transfers/transfer_queue_view_base.h"

#include <algorithm>

#include "config/model/global_config.h"
#include "portage/transfers/transfer_progress.h"
#include "config/profile_view_states.h"
#include "engine/queue/file_operation_queue.h"
#include "foundation/reports/report_message.h"
#include "portage/transfers/transfer_queue_frame_base.h"
#include "portage/transfers/transfer_queue_item.h"

namespace {

// The status code at which OnItemStatus scrolls the item's row into view.
const uint32_t kTransferringFile = 0x613D0005;

// A column's id is its index in this table, and the saved layout stores those ids, so reordering
// the entries would change the meaning of layouts already saved. The fields are title, alignment
// (1 is right), width and menu text; Filename has no menu text because it can't be toggled.
const TransferQueueViewBase::Column kDefaultColumns[TransferQueueViewBase::kColumnCount] = {
    {"Filename", 0, 175, nullptr},
    {"Destination", 0, 150, "&Destination"},
    {"Size of File", 1, 75, "&Size of File"},
    {"Bytes Transferred", 1, 100, "&Bytes Transferred"},
    {"% Progress", 1, 75, "P&rogress"},
    {"Elapsed Time", 1, 75, "&Elapsed Time"},
    {"Time Left", 1, 75, "Time &Left"},
    {"Speed", 1, 75, "S&peed"},
    {"Status", 0, 100, "S&tatus"},
    {"Start Time", 1, 125, "St&art Time"},
    {"Finish Time", 1, 125, "F&inish Time"},
};

bool GlobalFlag(const char* name)
{
    GlobalConfig* global = AppGlobalConfig();
    return global && global->GetFlag(name);
}

// The fallback serves only when there is no configuration object; otherwise the result is whatever
// GetNumber returns.
int GlobalNumber(const char* name, int fallback)
{
    GlobalConfig* global = AppGlobalConfig();
    return global ? global->GetNumber(name) : fallback;
}

// An unchecked cast. It holds because the items that report to this sink are the ones created in
// MakeItem.
TransferQueueItem* AsQueueItem(FileOperationQueueItem* item)
{
    return static_cast<TransferQueueItem*>(item);
}

}  // namespace

// Each view works on its own copy of the table, since widths, positions and the shown flags change
// while it runs.
TransferQueueViewBase::TransferQueueViewBase(GuiAppBase* app) : m_app(app)
{
    std::copy(std::begin(kDefaultColumns), std::end(kDefaultColumns), m_columns);
}

TransferQueueViewBase::~TransferQueueViewBase()
{
    // Items still queued keep running without an owner.
    if (m_outstanding != 0 && m_app && m_app->GetFileOperationQueue())
        m_app->GetFileOperationQueue()->CancelOwnedItems(this, true);
}

// The position field of a stored column holds a column id. The count is checked against the array
// before anything is indexed, and every id must be in range and unique: positions 0, 8, 0 fail at
// the third entry. Fewer columns than kColumnCount are fine, as the ones not named are simply not
// inserted.
bool TransferQueueViewBase::IsUsableLayout(const VProfileListViewState& state)
{
    int n = state.m_columnCount;
    if (n <= 0 || n > kColumnCount || unsigned(n) > state.m_columns.GetCount())
        return false;
    bool seen[kColumnCount] = {};
    for (int i = 0; i < n; ++i) {
        int id = state.m_columns[unsigned(i)].position;
        if (id < 0 || id >= kColumnCount || seen[id])
            return false;
        seen[id] = true;
    }
    return true;
}

// Columns come first, from the saved layout or the default one, because InitView builds its menu
// and check marks from the finished column table.
void TransferQueueViewBase::Initialize(TransferQueueFrameBase* frame)
{
    m_frame = frame;
    if (m_frame)
        m_frame->SetView(this);
    VProfileListViewState state;
    if (GlobalConfig* global = AppGlobalConfig())
        state.SetText(global->GetText("Transfer Queue State").GetString());
    if (IsUsableLayout(state)) {
        // The order of the stored entries is the order on screen. Positions 8 and 0 put Status at
        // view column 0 and Filename at view column 1.
        for (int i = 0; i < state.m_columnCount; ++i) {
            const VProfileListViewState::ColumnInfo& stored = state.m_columns[unsigned(i)];
            Column& column = m_columns[stored.position];
            column.viewColumn = InsertColumn(i, column.alignment, stored.width, column.title);
            column.shown = true;
        }
    } else {
        InsertDefaultLayout();
    }
    InitView();
    m_preferredHeight = GlobalNumber("Transfer Queue Height", 150);
}

void TransferQueueViewBase::InsertDefaultLayout()
{
    for (int id = 0; id < kColumnCount; ++id) {
        Column& column = m_columns[id];
        // The table's width is a minimum here: a Status column listed at 100 whose texts need 180
        // is inserted at 180.
        column.width = std::max(column.width, GetFittingWidth(id));
        column.viewColumn = InsertColumn(id, column.alignment, column.width, column.title);
        column.shown = true;
    }
}

// Walks the columns from left to right and writes down the id behind each, so the next Initialize
// rebuilds the same order. Hidden columns are not written and therefore come back hidden. All rows
// are removed at the end, so call this only when the list is being closed.
void TransferQueueViewBase::SaveState()
{
    VProfileListViewState state;
    state.m_flag = false;
    state.m_second = 0;
    state.m_third = 0;
    state.m_fourth = 0;
    state.m_columns.RemoveAll();
    for (int viewColumn : GetColumnLayout()) {
        for (int id = 0; id < kColumnCount; ++id) {
            if (!m_columns[id].shown || m_columns[id].viewColumn != viewColumn)
                continue;
            VProfileListViewState::ColumnInfo info;
            info.width = GetColumnWidth(viewColumn);
            info.visible = true;
            info.position = id;
            state.m_columns.Add(info);
        }
    }
    state.m_columnCount = int(state.m_columns.GetCount());
    if (GlobalConfig* global = AppGlobalConfig())
        global->SetText("Transfer Queue State", state.GetText().GetString());
    RemoveItems(GetItems(false));
}

// Splits the source items into one queue item each, unless a side can't queue them separately. All
// share one job: three files make three items and a jobCount of 3, and the job's completion is
// processed once, when the third ends. An empty source list also takes the single request path, so
// that MakeItem can refuse it with a message.
void TransferQueueViewBase::QueueTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                                          FileSystemDocumentBase* target, const FileObjectList& targetItems,
                                          const TransferOptions& options, uint32_t windowId)
{
    VUnknownPointer<FileOperationOverrides> job(new FileOperationOverrides);
    bool together = (source && !source->CanQueueItemsSeparately()) || (target && !target->CanQueueItemsSeparately());
    std::vector<VUnknownPointer<TransferQueueItem>> items;
    if (together || sourceItems.empty()) {
        std::unique_ptr<TransferRequest> request =
            GuiAppBase::NewTransferRequest(source, sourceItems, target, targetItems, options);
        if (VUnknownPointer<TransferQueueItem> item = MakeItem(*request, job, windowId))
            items.push_back(item);
    } else {
        items.reserve(sourceItems.size());
        for (const VUnknownPointer<FileSystemObject>& one : sourceItems) {
            std::unique_ptr<TransferRequest> request =
                GuiAppBase::NewTransferRequest(source, FileObjectList{one}, target, targetItems, options);
            VUnknownPointer<TransferQueueItem> item = MakeItem(*request, job, windowId);
            // Nothing has been inserted yet, so a refusal drops the whole call and the message
            // appears only once.
            if (!item)
                return;
            items.push_back(item);
        }
    }
    if (items.empty())
        return;
    // One insertion for the whole call: the list grows once.
    std::vector<TransferQueueItem*> added;
    // Borrowed pointers; the smart pointers in items keep them alive until the rows have added
    // references of their own.
    for (const auto& item : items)
        added.push_back(item.Get());
    std::vector<Row> rows = InsertItems(added);
    for (size_t i = 0; i < added.size() && i < rows.size(); ++i)
        ShowNewRow(added[i], rows[i]);
    if (!rows.empty() && rows.back())
        EnsureVisible(rows.back());
    // Started after the loop, so on an idle queue jobCount already includes every item before the
    // first one runs and can't reach zero early.
    StartQueue();
}

// Returns an empty pointer after telling the user when either side has no item. This view becomes
// the new item's sink.
VUnknownPointer<TransferQueueItem> TransferQueueViewBase::MakeItem(const TransferRequest& request,
                                                                  FileOperationOverrides* overrides,
                                                                  uint32_t windowId)
{
    if (request.sourceItems.empty() || request.destinationItems.empty()) {
        ShowRefusedRequest();
        return VUnknownPointer<TransferQueueItem>();
    }
    return VUnknownPointer<TransferQueueItem>(new TransferQueueItem(this, request, overrides, windowId));
}

// The pending text is set before submission, so that it can't overwrite a status the queue
// reports. With the suspend flag set, the row stays out of the queue until TransferAll or
// TransferSelected submits it.
void TransferQueueViewBase::ShowNewRow(TransferQueueItem* item, Row row)
{
    SetColumnText(row, kFilename, item->GetSourceText());
    SetColumnText(row, kDestination, item->GetDestinationText());
    SetColumnText(row, kSize, item->GetSizeText(TransferNumberStyle()));
    OnItemText(item, "pending");
    if (!GlobalFlag("Suspend Queued Transfers"))
        SubmitItem(item);
}

// The single request form of QueueTransfer; the caller brings the overrides and may share them
// between calls. True means a row was added, not that the transfer was submitted, since the
// suspend flag may hold it.
bool TransferQueueViewBase::AddRequest(const TransferRequest& request, FileOperationOverrides* overrides,
                                       uint32_t windowId)
{
    VUnknownPointer<TransferQueueItem> item = MakeItem(request, overrides, windowId);
    if (!item)
        return false;
    std::vector<Row> rows = InsertItems({item.Get()});
    if (rows.empty())
        return false;
    ShowNewRow(item, rows.front());
    if (rows.front())
        EnsureVisible(rows.front());
    StartQueue();
    return true;
}

// An item already in the queue is left alone: counted twice but ended once, it would keep
// m_outstanding and jobCount from ever returning to zero. Running an ended item again lifts its
// job from 0 to 1, so the job completes once more.
void TransferQueueViewBase::SubmitItem(TransferQueueItem* item)
{
    FileOperationQueue* queue = m_app ? m_app->GetFileOperationQueue() : nullptr;
    if (queue == nullptr || queue->Contains(item))
        return;
    if (FileOperationOverrides* job = item->GetOverrides())
        ++job->jobCount;
    // Both counts go up before Add, so they are right however soon the end is reported.
    ++m_outstanding;
    if (item->GetSink() == nullptr)
        item->SetSink(this);
    queue->Add(item);
}

void TransferQueueViewBase::StartQueue()
{
    if (FileOperationQueue* queue = m_app ? m_app->GetFileOperationQueue() : nullptr)
        queue->Start();
}

// Counts rows whatever their state, including finished ones and those never submitted. A row whose
// two sides use the same session counts once, and session 0 matches nothing. The cast is needed
// because the row hooks are not const; nothing is changed.
int32_t TransferQueueViewBase::CountItemsUsingSession(uint32_t sessionId) const
{
    if (sessionId == 0)
        return 0;
    auto* self = const_cast<TransferQueueViewBase*>(this);
    int32_t count = 0;
    for (TransferQueueItem* item : self->GetItems(false)) {
        const TransferRequest* request = item->GetTransferRequest();
        if (request->sourceSessionId == sessionId || request->destinationSessionId == sessionId)
            ++count;
    }
    return count;
}

bool TransferQueueViewBase::CanHide() const
{
    return !(m_app && m_app->IsBusy()) && !IsBusy();
}

// Skips a null row and a hidden column, so callers can pass the result of FindItem unchecked. A
// column shown later gets its texts from RefreshRow.
void TransferQueueViewBase::SetColumnText(Row row, int id, const VString& text)
{
    if (row && m_columns[id].shown)
        SetItemText(row, m_columns[id].viewColumn, text.GetString());
}

// The text is kept in the item even when its row is gone or Status is hidden. The cell is filled
// from the stored copy, in which a null text has become an empty one.
void TransferQueueViewBase::OnItemText(FileOperationQueueItem* queued, const char* text)
{
    TransferQueueItem* item = AsQueueItem(queued);
    item->SetStatusText(text);
    SetColumnText(FindItem(item), kStatus, item->GetStatusText());
}

void TransferQueueViewBase::OnItemStatus(FileOperationQueueItem* item, VReportMessageParams* status)
{
    if (status == nullptr)
        return;
    OnItemText(item, status->GetOneLineText());
    if (status->GetCode() == kTransferringFile)
        if (Row row = FindItem(AsQueueItem(item)))
            EnsureVisible(row);
}

void TransferQueueViewBase::OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                          uint32_t sessionId)
{
    if (m_app)
        m_app->ShowTransferLogLines(sessionId, traceLevel, items, count, 0);
}

// Of five reports within one second the first is drawn and the rest are dropped, unless one of
// them is final.
void TransferQueueViewBase::OnItemProgress(FileOperationQueueItem* queued, bool final, bool)
{
    TransferQueueItem* item = AsQueueItem(queued);
    // The engine's reports come several a second; the final one always counts.
    if (!item->TakeProgressTurn() && !final)
        return;
    // The row may have been removed while its transfer was still running.
    if (Row row = FindItem(item))
        RefreshRow(item, row);
}

void TransferQueueViewBase::RefreshRow(TransferQueueItem* item, Row row)
{
    int style = TransferNumberStyle();
    bool seconds = GlobalFlag("Display Seconds");
    SetColumnText(row, kFilename, item->GetSourceText());
    SetColumnText(row, kDestination, item->GetDestinationText());
    SetColumnText(row, kStatus, item->GetStatusText());
    SetColumnText(row, kSize, item->GetSizeText(style));
    SetColumnText(row, kBytes, item->GetBytesText(style));
    SetColumnText(row, kProgress, item->GetPercentText());
    SetColumnText(row, kElapsed, item->GetElapsedText());
    SetColumnText(row, kTimeLeft, item->GetTimeLeftText());
    SetColumnText(row, kSpeed, item->GetSpeedText());
    SetColumnText(row, kStartTime, item->GetStartTimeText(seconds));
    SetColumnText(row, kFinishTime, item->GetFinishTimeText(seconds));
}

void TransferQueueViewBase::OnTransferBegin()
{
    if (m_app)
        m_app->BeginBusy();
}

void TransferQueueViewBase::OnTransferEnd()
{
    if (m_app)
        m_app->EndBusy();
}

// Runs the two countdowns. One failure among ten items is remembered in m_lastFailure until the
// queue drains, so a later success does not hide it from the result sound. The status passed on
// with a job is that of its last item to end, not a summary of the job.
void TransferQueueViewBase::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    if (m_outstanding > 0)
        --m_outstanding;
    if (status != 0)
        m_lastFailure = status;
    FileOperationOverrides* job = item->GetOverrides();
    const TransferRequest* refreshed = nullptr;
    // The order of these tests matters: the count must drop even without an application, and the
    // check for more than zero keeps it from going below zero.
    if (job && job->jobCount > 0 && --job->jobCount == 0 && m_app) {
        // With the flag set and jobs A and B queued, A ends while m_outstanding is still above
        // zero and is held back. B ends with it at zero, refreshes at once, and then brings A's
        // refresh along.
        bool refresh = m_outstanding == 0 || !GlobalFlag("Refresh After All Transfers Complete");
        m_app->ProcessTransferCompletion(item->GetTransferRequest(), status, refresh);
        if (refresh)
            refreshed = item->GetTransferRequest();
        else
            HoldBackRefresh(item->GetTransferRequest());
    }
    if (m_outstanding == 0) {
        RefreshHeldBack(refreshed);
        if (m_app)
            m_app->PlayTransferResultSound(m_lastFailure);
        m_lastFailure = 0;
    }
}

void TransferQueueViewBase::HoldBackRefresh(const TransferRequest* request)
{
    if (request == nullptr)
        return;
    // One entry per destination session is enough, however many jobs went there. The entry copies
    // the session ids because the finished item may be gone by the time it is used.
    for (const auto& held : m_heldBack)
        if (held->destinationSessionId == request->destinationSessionId)
            return;
    // Only the two sides: the job's own ending (moves, edits) is done.
    m_heldBack.push_back(std::make_unique<TransferRequest>(request->sourceSessionId, FileObjectList(),
                                                           request->destinationSessionId, FileObjectList(), 0));
}

// Refreshes each held destination except the one the last job has just refreshed. With sessions 4
// and 7 held and 7 already done, only 4 is refreshed; with a null argument both are. Status 0 is
// passed because the job's real status was reported when it ended.
void TransferQueueViewBase::RefreshHeldBack(const TransferRequest* refreshed)
{
    // Taken first: a refresh may queue or end other transfers.
    std::vector<std::unique_ptr<TransferRequest>> held;
    held.swap(m_heldBack);
    for (const auto& request : held)
        if (m_app && (refreshed == nullptr || request->destinationSessionId != refreshed->destinationSessionId))
            m_app->ProcessTransferCompletion(request.get(), 0, true);
}

// Returns a snapshot, so callers can delete rows while walking it. The pointers are borrowed from
// the rows and may dangle once their row is deleted.
std::vector<TransferQueueItem*> TransferQueueViewBase::GetItems(bool selectedOnly)
{
    std::vector<TransferQueueItem*> items;
    int count = GetItemCount();
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Row row = GetRowAt(i);
        if (!selectedOnly || IsSelected(row))
            items.push_back(GetItemData(row));
    }
    return items;
}

// Takes away rows only and cancels nothing: an item still in the queue keeps running there, its
// end is still counted, and its reports find no row. Items whose row has already gone are skipped.
void TransferQueueViewBase::RemoveItems(const std::vector<TransferQueueItem*>& items)
{
    // From the end: a row taken from the front renumbers every row after it
    // and moves the current row, which lays the whole list out again.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (Row row = FindItem(*it))
            DeleteItem(row);
}

void TransferQueueViewBase::SelectAll()
{
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        SelectRow(GetRowAt(i), true);
}

// Takes each row not marked finished, which covers new ones and earlier runs that stopped. Rows
// already in the queue are passed over by SubmitItem.
void TransferQueueViewBase::TransferAll()
{
    for (TransferQueueItem* item : GetItems(false))
        if (!item->IsFinished())
            SubmitItem(item);
    StartQueue();
}

// Unlike TransferAll, this also runs finished rows again, because the user picked them.
void TransferQueueViewBase::TransferSelected()
{
    std::vector<TransferQueueItem*> selected = GetItems(true);
    if (selected.empty())
        return;
    for (TransferQueueItem* item : selected)
        SubmitItem(item);
    StartQueue();
}

void TransferQueueViewBase::RemoveAll()
{
    if (GetItemCount() > 0 && ConfirmRemoveAll())
        RemoveItems(GetItems(false));
}

// The selection is read again after the dialog, since rows may have changed while it was open and
// the first list could hold dead pointers. Focus returns to the list whichever answer was given.
void TransferQueueViewBase::RemoveSelected()
{
    std::vector<TransferQueueItem*> selected = GetItems(true);
    if (selected.empty())
        return;
    bool confirmed = ConfirmRemoveItems(selected);
    SetFocus();
    if (confirmed)
        RemoveItems(GetItems(true));
}

void TransferQueueViewBase::RemoveFinished()
{
    std::vector<TransferQueueItem*> finished;
    for (TransferQueueItem* item : GetItems(false))
        if (item->IsFinished())
            finished.push_back(item);
    RemoveItems(finished);
}

void TransferQueueViewBase::CancelSelected()
{
    FileOperationQueue* queue = m_app ? m_app->GetFileOperationQueue() : nullptr;
    if (queue == nullptr)
        return;
    // The reference keeps an item alive through its own cancellation. Whether it is queued is
    // asked anew for each row, because cancelling a running item can already have taken out later
    // rows of the same job.
    for (TransferQueueItem* item : GetItems(true)) {
        VUnknownPointer<TransferQueueItem> hold = AddRefPointer(item);
        // A waiting row goes alone and the queue goes on; a running one
        // takes the rest of its job along, as a cancelled job does.
        if (queue->Contains(item)) {
            if (item->IsRunning())
                item->Cancel();
            else
                item->CancelAlone();
        }
    }
}

void TransferQueueViewBase::CancelAll()
{
    if (FileOperationQueue* queue = m_app ? m_app->GetFileOperationQueue() : nullptr)
        queue->CancelOwnedItems(this, false);
}

// Shows or hides one column and renumbers the others, because viewColumn must always match the
// view's own index. Ids up to kFilename are refused, so the list keeps its first column.
void TransferQueueViewBase::ToggleColumn(int id)
{
    if (id <= kFilename || id >= kColumnCount)
        return;
    Column& column = m_columns[id];
    if (column.shown) {
        // The width has to be read before the column is deleted; it is what the column gets when
        // it is shown again.
        column.width = GetColumnWidth(column.viewColumn);
        DeleteColumn(column.viewColumn);
        column.shown = false;
        // With Filename, Destination and Size at 0, 1 and 2, hiding Destination moves Size to 1.
        for (Column& other : m_columns)
            if (other.shown && other.viewColumn > column.viewColumn)
                --other.viewColumn;
        column.viewColumn = -1;
    } else {
        int shown = 0;
        for (const Column& other : m_columns)
            shown += other.shown ? 1 : 0;
        // Status has id 8: with four columns shown it goes in at index 4, the end; with all ten
        // others shown it goes in at 8. Columns from that index on are moved up first, while this
        // one is not yet marked as shown and so is not moved itself.
        int at = std::min(id, shown);
        for (Column& other : m_columns)
            if (other.shown && other.viewColumn >= at)
                ++other.viewColumn;
        column.viewColumn = InsertColumn(at, column.alignment, column.width, column.title);
        column.shown = true;
    }
    // The list keeps its cells by model column: every row is written anew.
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
        Row row = GetRowAt(i);
        RefreshRow(GetItemData(row), row);
    }
    // Comes last because the view reads the new shown flags and view indexes for its menu marks
    // and its Status width.
    OnColumnsChanged();
}

// Decides only what the menu offers; the commands do not test for a busy queue themselves.
// Starting and removing need an idle queue, while cancelling the selection needs at least one
// selected row that is in the queue.
TransferQueueViewBase::CommandStates TransferQueueViewBase::GetCommandStates()
{
    CommandStates states{};
    bool idle = !IsBusy();
    bool rows = GetItemCount() > 0;
    bool selected = GetSelectedCount() > 0;
    bool unfinished = false, finished = false;
    // The conditional picks which of the two flags to set, so one pass tells whether finished and
    // unfinished rows exist.
    for (TransferQueueItem* item : GetItems(false))
        (item->IsFinished() ? finished : unfinished) = true;
    // Selecting and clearing finished rows touch nothing that runs.
    states.selectAll = rows;
    states.transferAll = idle && rows && unfinished;
    states.transferSelected = idle && selected;
    states.removeAll = idle && rows;
    states.removeSelected = idle && selected;
    states.removeFinished = rows && finished;
    FileOperationQueue* queue = m_app ? m_app->GetFileOperationQueue() : nullptr;
    if (queue && selected)
        for (TransferQueueItem* item : GetItems(true))
            if (queue->Contains(item))
                states.cancelSelected = true;
    states.cancelAll = !idle;
    return states;
}
