/*
 * Presents comparison items as a flat, sorted list of rows in a tree widget and offers synchronize
 * commands on them through a context menu. New rows wait in m_pending until a timer, or a lookup
 * that needs them, moves them into the tree and records them in m_rows, the map from item to row.
 * Sorting builds one text key per item, stores the resulting position in the row as a rank, and
 * lets the model compare those ranks. Building the menu takes a snapshot of the selection in
 * m_menuRows, which the properties command reads afterwards. The base class supplies the rules for
 * what can be synchronized, the row colors and the fallback comparison.
 */
#include "portage/synchronize/synchronize_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "portage/synchronize/synchronize_item_properties.h"
#include "widgets/views/tree_model.h"
#include "widgets/widgets/icon_manager.h"

namespace {

// The case-folded form of a name for sorting; plain ASCII, most names,
// folds by byte without the round trip through the toolkit's strings.
void AppendFolded(const char* name, std::string& out)
{
    // The scan stops at the first byte outside ASCII. One such byte sends the whole name through
    // Qt's folding, so nothing may be appended to `out` before the scan has finished. "ReadMe"
    // takes the byte path and appends "readme".
    const char* c = name;
    while (*c && (unsigned char)*c < 0x80)
        ++c;
    if (*c) {
        out += QString::fromUtf8(name).toCaseFolded().toStdString();
        return;
    }
    for (c = name; *c; ++c)
        out += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
}

const char kListStateName[] = "Synchronize ListView State";
const int kFlushMs = 100;

// The position is the contract: this table, the handler table in the constructor and m_actions
// share one index. Entries 0 to 3 act on the selected rows, 4 to 9 on the whole comparison, in the
// order of the masks in BuildContextMenu.
const char* const kActionTexts[10] = {
    "&Synchronize",
    "&Upload",
    "&Download",
    "P&roperties",
    "Synchronize &All",
    "Synchronize &Source-Only Items",
    "Synchronize Source-&Newer Items",
    "Synchronize &Target-Only Items",
    "Synchronize Target-Ne&wer Items",
    "Synchronize &Different Items",
};

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte is dropped.
// 0xFF8000 gives 255, 128, 0.
QColor ToColor(uint32_t rgb)
{
    return QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF);
}

}  // namespace

SynchronizeView::SynchronizeView(ISynchronizeViewFrame* frame, QWidget* parent)
    : VTreeView(parent), SynchronizeViewBase(frame)
{
    setObjectName("SynchronizeView");
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    SetFullRowSelect();
    // Rows are sorted once per comparison, never on each insert or text.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        proxy->setDynamicSortFilter(false);
    connect(this, &VTreeView::SelectionChanged, this, &SynchronizeView::OnItemChanged);
    typedef void (SynchronizeView::*Slot)();
    const Slot handlers[10] = {
        &SynchronizeView::OnContextSynchronizeItem,        &SynchronizeView::OnContextSynchronizeUpload,
        &SynchronizeView::OnContextSynchronizeDownload,    &SynchronizeView::OnContextSynchronizeProperties,
        &SynchronizeView::OnContextSynchronizeAll,         &SynchronizeView::OnContextSynchronizeSourceOnly,
        &SynchronizeView::OnContextSynchronizeSourceNewer, &SynchronizeView::OnContextSynchronizeTargetOnly,
        &SynchronizeView::OnContextSynchronizeTargetNewer, &SynchronizeView::OnContextSynchronizeDifferent,
    };
    for (int i = 0; i < 10; ++i) {
        // The view is the parent of the actions, so they outlive the menus that are built and
        // deleted around them.
        m_actions[i] = new QAction(tr(kActionTexts[i]), this);
        connect(m_actions[i], &QAction::triggered, this, handlers[i]);
    }
}

SynchronizeView::~SynchronizeView()
{
    // Both calls belong in this destructor: while it runs, virtual calls still reach this class's
    // overrides and the header still exists, which would no longer hold in a base destructor.
    SaveListState();
    Shutdown();
}

// Gives an index in displayed order, or an invalid one when the item has no row. Flushing first
// lets an item that was added a moment ago be found.
QModelIndex SynchronizeView::IndexOf(ComparisonItem* item, int column)
{
    FlushRows();
    auto found = m_rows.find(item);
    return found == m_rows.end() ? QModelIndex() : ProxyIndexOf(found->second, column);
}

ComparisonItem* SynchronizeView::ItemAtRow(int row)
{
    FlushRows();
    VTreeViewItem* item = ItemAt(model()->index(row, 0));
    return item ? static_cast<ComparisonItem*>(item->GetData()) : nullptr;
}

// Rows and columns.

void SynchronizeView::RefreshDisplay()
{
    viewport()->update();
}

int SynchronizeView::GetColumnWidth(int column)
{
    if (column < 0 || column >= header()->count())
        return -1;
    return header()->sectionSize(column);
}

void SynchronizeView::GetColumnOrder(int order[4])
{
    // order[i] receives the displayed position of column i, not the column at position i. Entries
    // beyond the header's column count keep the caller's values.
    for (int i = 0; i < 4 && i < header()->count(); ++i)
        order[i] = header()->visualIndex(i);
}

void SynchronizeView::InsertColumn(int index, const char* text, int width)
{
    VTreeView::InsertColumn(index, tr(text).toUtf8().constData(), Qt::AlignLeft | Qt::AlignVCenter, width);
}

// The timer starts just when the queue goes from empty to filled, so a burst of rows shares one
// flush. An earlier flush by a lookup is harmless, as the timer then finds an empty queue or a
// newer batch.
void SynchronizeView::AddRow(ComparisonItem* item, int kind, const VString texts[4])
{
    // Shown a few times a second while the comparison runs: each batch
    // costs the tree a layout and a paint over every row.
    if (m_pending.empty())
        QTimer::singleShot(kFlushMs, this, [this] { FlushRows(); });
    m_pending.push_back(PendingRow{item, kind, {texts[0], texts[1], texts[2], texts[3]}});
}

void SynchronizeView::ForgetRows()
{
    // The queue has to be emptied along with the tree, or a timer still running would bring the
    // old rows back. The map and the menu snapshot hold row pointers that must not outlive the
    // rows.
    m_pending.clear();
    m_rows.clear();
    m_menuRows.clear();
    DeleteAllItems();
}

void SynchronizeView::FlushRows()
{
    if (m_pending.empty())
        return;
    std::vector<PendingRow> pending;
    // Swapping the batch out first means a nested FlushRows during the insert finds nothing to do,
    // and a row queued meanwhile starts a new batch with its own timer.
    pending.swap(m_pending);
    VArray<void*> data(unsigned(pending.size()));
    for (const PendingRow& row : pending)
        data.Add(row.item);
    // One icon of each kind, shared by every row.
    static QIcon folderIcon, fileIcon;
    // The icons are static, so they are created at the first flush and shared by later ones,
    // across views too.
    if (folderIcon.isNull()) {
        VIconManager::CreateStockIcon(8, folderIcon);
        VIconManager::CreateStockIcon(10, fileIcon);
    }
    // The texts go in with the rows: the view hears of the batch once.
    InsertFilledItems(nullptr, 0, 0, data, [&](size_t index, VTreeViewItem* row) {
        // `index` counts through `data`, which was filled in the order of `pending`, so the same
        // index finds the texts and kind that belong to the row.
        const PendingRow& pendingRow = pending[index];
        SetNewItem(row, kMaskText | kMaskIcon, 0, pendingRow.texts[0].GetString(),
                   pendingRow.kind == 1 ? folderIcon : fileIcon);
        for (int column = 1; column < 4; ++column)
            SetNewItem(row, kMaskText, column, pendingRow.texts[column].GetString(), QIcon());
        m_rows[pendingRow.item] = row;
    });
}

void SynchronizeView::SetRowText(Row row, int column, const char* text)
{
    SetItemText(static_cast<VTreeViewItem*>(row), column, text);
}

void SynchronizeView::DeleteRow(Row row)
{
    auto* item = static_cast<VTreeViewItem*>(row);
    // The map key is read from the row itself, so the entry has to go before the row is deleted.
    m_rows.erase(static_cast<ComparisonItem*>(item->GetData()));
    DeleteItem(item);
}

SynchronizeViewBase::Row SynchronizeView::FindRow(ComparisonItem* item)
{
    FlushRows();
    auto found = m_rows.find(item);
    return found == m_rows.end() ? nullptr : found->second;
}

SynchronizeViewBase::RowList SynchronizeView::AllRows()
{
    FlushRows();
    RowList rows;
    rows.reserve(m_rows.size());
    // Walking the model rather than m_rows returns the rows from top to bottom as displayed.
    QAbstractItemModel* shown = model();
    for (int i = 0, n = shown->rowCount(); i < n; ++i)
        if (VTreeViewItem* item = ItemAt(shown->index(i, 0)))
            rows.emplace_back(item, static_cast<ComparisonItem*>(item->GetData()));
    return rows;
}

SynchronizeViewBase::RowList SynchronizeView::SelectedRows()
{
    RowList rows;
    // Qt gives no promise about the order of selected indexes, so they are sorted into display
    // order. Rows still queued are not in the model and cannot be selected, so no flush is needed.
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected)
        if (VTreeViewItem* item = ItemAt(index))
            rows.emplace_back(item, static_cast<ComparisonItem*>(item->GetData()));
    return rows;
}

void SynchronizeView::SetBusyLook(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    m_frame->OnFrameworkStateChanged();
}

// The top bit of `key` asks for reverse order and the lower 31 bits choose the sort: 0x80000005 is
// key 5 reversed. Queued rows are flushed first so that they get a rank as well.
void SynchronizeView::SortRows(int key)
{
    FlushRows();
    m_sortKey = key;
    // The order is found once over precomputed keys; the model's sort then
    // only compares ranks.
    std::vector<std::pair<std::string, ComparisonItem*>> keys;
    keys.reserve(m_rows.size());
    for (const auto& row : m_rows)
        keys.emplace_back(SortText(row.first, key), row.first);
    bool reverse = (uint32_t(key) & 0x80000000u) != 0;
    std::sort(keys.begin(), keys.end(), [reverse](const auto& a, const auto& b) {
        if (!reverse)
            return a.first < b.first;
        // Reversed, but a folder still comes before what it holds.
        const std::string& x = a.first;
        const std::string& y = b.first;
        // A text that continues another one with '\x01' lies below it in the path. Plain
        // descending order would put "docs\x01a" before "docs"; these two tests keep "docs" first,
        // while unrelated names still run backwards.
        if (x.size() < y.size() && y.compare(0, x.size(), x) == 0 && y[x.size()] == '\x01')
            return true;
        if (y.size() < x.size() && x.compare(0, y.size(), y) == 0 && x[y.size()] == '\x01')
            return false;
        return y < x;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_rows[keys[i].second]->SetSortRank(int32_t(i));
    // The direction is already contained in the ranks, so the indicator stays ascending for either
    // order.
    header()->setSortIndicator(0, Qt::AscendingOrder);
    SortItems();
}

std::string SynchronizeView::SortText(ComparisonItem* item, int key)
{
    // Task, then the path's components without regard to case; with key 5
    // a file's component leads with its comparison state.
    std::string text;
    if (const Comparison* comparison = item->GetComparison()) {
        char task[24];
        // Zero padding makes text order equal numeric order: 2 becomes "00000002" and sorts before
        // 10, "0000000a". The two numbers take 16 characters plus the terminator.
        snprintf(task, sizeof task, "%08x%08x", comparison->GetTaskIndex(), comparison->GetSideIndexKey());
        text = task;
    }
    std::vector<const ComparisonItem*> chain;
    // Parents are collected from the item upwards and then read backwards, so the text runs from
    // the topmost component down to the item.
    for (const ComparisonItem* at = item; at; at = at->GetParent())
        chain.push_back(at);
    bool byState = (key & 0x7FFFFFFF) == 5;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        VString name;
        GetItemName(*at, name);
        // The separator is lower than any printable character, which keeps a folder's contents
        // directly behind it: "docs", "docs\x01a", "docs-old". With '/' the name "docs-old" would
        // slip in between, since '-' is lower than '/'.
        text += '\x01';
        bool folder = false;
        // Folders get no state, so a folder's text remains an exact prefix of the texts below it,
        // which the reversed comparison relies on. For a file with flags 7, "A.txt" becomes
        // "0000000007a.txt"; ten digits hold any 32-bit value.
        if (byState && (*at)->IsFolder(folder) && !folder) {
            char state[16];
            snprintf(state, sizeof state, "%010u", GetCompareFlags(*at));
            text += state;
        }
        AppendFolded(name.GetString(), text);
    }
    return text;
}

int SynchronizeView::CompareItems(VTreeViewItem* a, VTreeViewItem* b)
{
    // Rows ranked by the last sort compare by rank; rows added since by
    // their texts.
    if (a && b && a->GetSortRank() >= 0 && b->GetSortRank() >= 0)
        return a->GetSortRank() < b->GetSortRank() ? -1 : (a->GetSortRank() > b->GetSortRank() ? 1 : 0);
    // One unranked row is enough to bring a pair here, even if the other has a rank. The last sort
    // key is reused.
    auto* x = a ? static_cast<ComparisonItem*>(a->GetData()) : nullptr;
    auto* y = b ? static_cast<ComparisonItem*>(b->GetData()) : nullptr;
    return CompareRows(x, y, m_sortKey);
}

void SynchronizeView::EnsureVisible(Row row)
{
    VTreeView::EnsureVisible(static_cast<VTreeViewItem*>(row));
}

const char* SynchronizeView::ReadListState()
{
    // The member keeps the text alive, so the returned pointer is good until the next call or the
    // end of the view.
    m_stateText = GetApp() && GetApp()->GetGlobalConfig() ? GetApp()->GetGlobalConfig()->GetText(kListStateName)
                                                         : VString();
    return m_stateText.GetString();
}

void SynchronizeView::WriteListState(const char* text)
{
    if (GetApp() && GetApp()->GetGlobalConfig())
        GetApp()->GetGlobalConfig()->SetText(kListStateName, text);
}

void SynchronizeView::GetItemInfo(ItemInfoRequest* request)
{
    if (request->role != Qt::ForegroundRole && request->role != Qt::BackgroundRole)
        return;
    auto* item = request->item ? static_cast<ComparisonItem*>(request->item->GetData()) : nullptr;
    RowColors colors = GetRowColors(item);
    uint32_t rgb = request->role == Qt::ForegroundRole ? colors.text : colors.background;
    // For the palette color the value is left unset, as it is for other roles.
    if (rgb != kPaletteColor)
        request->value = QBrush(ToColor(rgb));
}

// Menu and properties.

QMenu* SynchronizeView::BuildContextMenu(const QPoint& viewPosition)
{
    // The snapshot is taken before the menu opens, and the enabling below and the properties
    // command both work from it. The caller owns the returned menu.
    m_menuRows = SelectedRows();
    QModelIndex at = indexAt(viewPosition);
    auto* menu = new QMenu(this);
    menu->setObjectName("SynchronizeContextMenu");
    if (at.isValid() && !m_menuRows.empty()) {
        menu->addAction(m_actions[0]);
        menu->addSeparator();
        menu->addAction(m_actions[1]);
        menu->addAction(m_actions[2]);
        menu->addSeparator();
        menu->addAction(m_actions[3]);
    } else {
        menu->addAction(m_actions[4]);
        menu->addSeparator();
        for (int i = 5; i < 10; ++i)
            menu->addAction(m_actions[i]);
    }
    // The actions are reused from menu to menu, so all ten states are set again here, whichever
    // half is shown.
    m_actions[0]->setEnabled(CanSynchronizeRows(m_menuRows));
    m_actions[1]->setEnabled(CanUploadRows(m_menuRows, false));
    m_actions[2]->setEnabled(CanUploadRows(m_menuRows, true));
    m_actions[3]->setEnabled(CanShowPropertiesOf(m_menuRows));
    const uint32_t masks[6] = {kSyncMaskAll,         kSyncMaskSourceOnly,  kSyncMaskSourceNewer,
                               kSyncMaskTargetOnly,  kSyncMaskTargetNewer, kSyncMaskDifferent};
    for (int i = 0; i < 6; ++i)
        m_actions[4 + i]->setEnabled(CanSynchronize(masks[i]));
    return menu;
}

void SynchronizeView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu(viewport()->mapFrom(this, event->pos())));
    // exec() blocks until the menu closes and a chosen action's handler runs within it; the menu
    // is deleted afterwards.
    menu->exec(event->globalPos());
}

void SynchronizeView::focusInEvent(QFocusEvent* event)
{
    VTreeView::focusInEvent(event);
}

void SynchronizeView::OnContextSynchronizeProperties()
{
    ShowProperties(m_menuRows);
}

void SynchronizeView::ShowProperties(const RowList& rows)
{
    // No item to describe means no dialog.
    ComparisonItem* item = PropertiesItem(rows);
    if (!item)
        return;
    SynchronizePropertiesDialog dialog(item, tr("Synchronize Item Properties"), nullptr);
    dialog.DoModal();
}
