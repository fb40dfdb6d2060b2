/*
 * Shows file rows in a tree widget used as a flat list and carries out the row operations that
 * ExplorerListViewBase asks for. Each row's item data is an ExtraLVInfo, and the widget's
 * callbacks for text, icons, ordering and label edits pass the question on to the base class. A
 * Row is a VTreeViewItem pointer with its type hidden, so it is cast back before the widget gets
 * it. Mouse presses on the header are tracked through an event filter to tell a user's column
 * resizing from the code's own.
 */
#include "portage/views/explorer_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <memory>

#include "portage/documents/file_system_document.h"
#include "portage/views/bookmark_menu.h"
#include "portage/views/item_icon.h"
#include "widgets/mdi/child_window.h"

ExplorerListView::ExplorerListView(FileSystemDocument* notifier, ExplorerDocument* document, TemplateFrame* frame,
                                   QWidget* parent)
    : ExplorerWidget(parent), ExplorerListViewBase(document, frame)
{
    setObjectName("ExplorerListView");
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    SetFullRowSelect();
    // F2 or a second, slow click on a selected row renames it.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(notifier, &FileSystemDocument::UpdateView, this, &ExplorerListView::OnUpdateView);
    connect(header(), &QHeaderView::sectionClicked, this, &ExplorerListView::OnColumnClick);
    // The header's mouse events go to its viewport, so the filter has to sit there.
    header()->viewport()->installEventFilter(this);
    // sectionResized also comes when code sets a width, as SetColumnWidth does; only with a button
    // held on the header does it count as the user's doing.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (m_headerPressed)
            OnColumnSizedByUser();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, &ExplorerListView::OnDblClk);
    connect(this, &VTreeView::ReturnKeyPressed, this, &ExplorerListView::OnReturn);
}

ExplorerListView::~ExplorerListView()
{
    // Rows are deleted while this class is still whole: from a base destructor a virtual call no
    // longer reaches OnDeleteItem here, which frees the row data.
    VTreeView::DeleteAllItems();
}

bool ExplorerListView::InsertItems(const std::vector<ExtraLVInfo*>& rows)
{
    VArray<void*> data;
    // Only the pointers are handed over as item data; OnDeleteItem later deletes the rows, so the
    // caller must not.
    for (ExtraLVInfo* row : rows)
        data.Add(row);
    return VTreeView::InsertItems(nullptr, 0, 0, data);
}

ExplorerListViewBase::Row ExplorerListView::InsertItem(ExtraLVInfo* row)
{
    return VTreeView::InsertItem(nullptr, 0, 0, row);
}

void ExplorerListView::DeleteItem(Row row)
{
    VTreeView::DeleteItem(static_cast<VTreeViewItem*>(row));
}

bool ExplorerListView::DeleteAllItems()
{
    return VTreeView::DeleteAllItems();
}

int ExplorerListView::GetRowCount() const
{
    return model()->rowCount();
}

ExplorerListViewBase::Row ExplorerListView::GetRowAt(int index) const
{
    return ItemAt(model()->index(index, 0));
}

ExtraLVInfo* ExplorerListView::GetItemData(Row row) const
{
    return row ? static_cast<ExtraLVInfo*>(static_cast<VTreeViewItem*>(row)->GetData()) : nullptr;
}

std::vector<ExplorerListViewBase::Row> ExplorerListView::GetSelectedRows() const
{
    std::vector<Row> out;
    QModelIndexList rows = selectionModel()->selectedRows(0);
    // The selection model promises no order; callers get the rows from top to bottom.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        out.push_back(ItemAt(index));
    return out;
}

void ExplorerListView::SetRowSelected(Row row, bool selected)
{
    QModelIndex index = ProxyIndexOf(static_cast<VTreeViewItem*>(row));
    // Select and Deselect touch just this row and leave the rest of the selection alone; Rows
    // extends the change to every column.
    selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

void ExplorerListView::SelectItem(Row row)
{
    VTreeView::SelectItem(static_cast<VTreeViewItem*>(row));
}

int ExplorerListView::GetTopRow() const
{
    QModelIndex top = indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

int ExplorerListView::GetCurrentIndex() const
{
    return currentIndex().isValid() ? currentIndex().row() : 0;
}

void ExplorerListView::SetCurrentIndex(int index)
{
    // NoUpdate moves the current row without changing what is selected.
    selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::NoUpdate);
}

ExplorerListViewBase::Row ExplorerListView::GetCurrentRow() const
{
    return ItemAt(currentIndex());
}

int ExplorerListView::GetVisibleRowCount() const
{
    int height = viewport()->height();
    int row = sizeHintForRow(0);
    // 330 pixels with rows of 20 give 16 whole rows. An empty list has no row height to divide by
    // and gives 1, as does a view lower than one row.
    return row > 0 ? std::max(1, height / row) : 1;
}

void ExplorerListView::EnsureVisibleIndex(int index)
{
    scrollTo(model()->index(index, 0), QAbstractItemView::PositionAtBottom);
}

void ExplorerListView::EnsureVisible(Row row)
{
    VTreeView::EnsureVisible(static_cast<VTreeViewItem*>(row));
}

void ExplorerListView::RefreshRow(Row row)
{
    QModelIndex index = ProxyIndexOf(static_cast<VTreeViewItem*>(row));
    // The view's own slot is called directly, so just this view redraws the row, from its first to
    // its last column, without a signal from the model.
    dataChanged(index, index.sibling(index.row(), model()->columnCount() - 1));
}

void ExplorerListView::SortItems()
{
    SortRuns({});
}

void ExplorerListView::SortRuns(const std::vector<size_t>& runs)
{
    // The comparison carries column and direction; the proxy sorts plainly.
    header()->setSortIndicator(0, Qt::AscendingOrder);
    VTreeView::SortItems(runs);
}

void ExplorerListView::SetRedraw(bool on)
{
    setUpdatesEnabled(on);
}

void ExplorerListView::Repaint()
{
    viewport()->update();
}

bool ExplorerListView::HasFocus() const
{
    // A label editor is a child widget that takes the focus itself, and the list must still count
    // as focused then.
    return hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
}

void ExplorerListView::EditLabel(Row row)
{
    VTreeView::EditLabel(static_cast<VTreeViewItem*>(row));
}

int ExplorerListView::GetClientWidth() const
{
    return viewport()->width();
}

void ExplorerListView::SetColumn(int index, const char* title, int alignment, int width)
{
    if (index < model()->columnCount())
        VTreeView::DeleteColumn(index);
    InsertColumn(index, title, alignment == 1 ? uint32_t(Qt::AlignRight | Qt::AlignVCenter) : uint32_t(Qt::AlignLeft),
                 width);
}

void ExplorerListView::SetColumnWidth(int index, int width)
{
    if (index < header()->count())
        header()->resizeSection(index, width);
}

void ExplorerListView::resizeEvent(QResizeEvent* event)
{
    ExplorerWidget::resizeEvent(event);
    RefitDefaultColumns();
}

bool ExplorerListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header()->viewport()) {
        // The second press of a double click arrives as MouseButtonDblClick, and a double click on
        // a divider can resize a column too, so both set the flag.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
    }
    return ExplorerWidget::eventFilter(watched, event);
}

void ExplorerListView::DeleteColumn(int index)
{
    VTreeView::DeleteColumn(index);
}

void ExplorerListView::SetColumnOrder(const std::vector<int>& positions)
{
    // positions[logical] is the wanted place on screen. {2, 0, 1} moves column 0 to the end, after
    // which columns 1 and 2 already stand at 0 and 1. Places past the last column are cut to it,
    // and the visual index is read anew because each move can shift other columns.
    for (int logical = 0; logical < int(positions.size()) && logical < header()->count(); logical++) {
        int target = std::min(positions[size_t(logical)], header()->count() - 1);
        header()->moveSection(header()->visualIndex(logical), target);
    }
}

QMenu* ExplorerListView::BuildContextMenu(int kind)
{
    // The previous menu lives until this point; a pointer returned by an earlier call must not be
    // used afterwards.
    delete m_lastMenu;
    m_lastMenu = NewContextMenu(ContextMenuEntries(kind), [this](ExplorerCommand command) { RunCommand(command); });
    m_lastMenu->setObjectName("ExplorerListMenu");
    return m_lastMenu;
}

bool ExplorerListView::AddOwnSubmenu(QMenu* menu, const ContextMenuEntry& entry)
{
    if (entry.command != kCmdOpenBookmarkMenu)
        return false;
    QMenu* bookmarks = menu->addMenu(QString::fromUtf8(entry.label));
    bookmarks->setEnabled(entry.enabled);
    FillBookmarkMenu(bookmarks, m_document->GetBookmarkMenuItems(), [this](int index) { OpenBookmark(index); });
    return true;
}

void ExplorerListView::ShowContextMenu(const QPoint& point, int kind)
{
    QMenu* menu = BuildContextMenu(kind);
    RunContextMenu(menu, point, kind == 2 && IsCommandEnabled(kCmdFolderInBrowser),
                   [this](ExplorerCommand command) { RunCommand(command); });
}

void ExplorerListView::SetBusyCursor(bool on)
{
    ShowBusyCursor(on);
}

void ExplorerListView::GetItemInfo(ItemInfoRequest* request)
{
    if (request->role == Qt::DisplayRole || request->role == Qt::ToolTipRole) {
        request->value = QString::fromUtf8(GetRowText(request->item, request->column).GetString());
        return;
    }
    if (request->role != Qt::DecorationRole || request->column != 0)
        return;
    ExtraLVInfo* data = GetItemData(request->item);
    // A kNew row takes its icon from the pending name and not from an item, so it is tested first.
    if (data && data->kind == ExtraLVInfo::kNew)
        request->value = NewFileIcon(GetPendingName().GetString());
    else if (data)
        request->value = ItemIcon(data->item.Get(), data->IsParentEntry());
}

void ExplorerListView::OnDeleteItem(VTreeViewItem* item)
{
    delete static_cast<ExtraLVInfo*>(item->GetData());
}

int ExplorerListView::CompareItems(VTreeViewItem* a, VTreeViewItem* b)
{
    return CompareRows(static_cast<ExtraLVInfo*>(a->GetData()), static_cast<ExtraLVInfo*>(b->GetData()));
}

// The base class answers true to allow the edit while the tree widget reads 0 as consent, so the
// answer is turned round.
int ExplorerListView::OnBeginLabelEdit(VTreeViewItem* item)
{
    // Non-zero refuses the edit.
    return ExplorerListViewBase::OnBeginLabelEdit(static_cast<Row>(item)) ? 0 : 1;
}

void ExplorerListView::OnEndLabelEdit(VTreeViewItem* item, const char* text)
{
    ExplorerListViewBase::OnEndLabelEdit(item, text);
}

void ExplorerListView::contextMenuEvent(QContextMenuEvent* event)
{
    Row row = nullptr;
    QPoint point = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // A key press names no row under the pointer, so the topmost selected row stands in and
        // the menu opens at its centre. With nothing selected the row stays null and the event's
        // own position is used.
        std::vector<Row> selected = GetSelectedRows();
        if (!selected.empty()) {
            row = selected.front();
            QRect rect = visualRect(ProxyIndexOf(static_cast<VTreeViewItem*>(row)));
            point = viewport()->mapToGlobal(rect.center());
        }
    } else {
        row = ItemAt(indexAt(event->pos()));
    }
    int kind = PrepareContextMenu(row);
    ShowContextMenu(point, kind);
}

void ExplorerListView::focusInEvent(QFocusEvent* event)
{
    VTreeView::focusInEvent(event);
    emit FileViewFocused();
    BecomeActiveView();
}

void ExplorerListView::BeginDrag()
{
    ItemList items;
    bool parent = false;
    ExplorerListViewBase::GetSelectedItems(items, parent);
    // When parent comes back true nothing is dragged, not even the other selected items.
    if (!parent)
        DragItems(m_document, items);
}

// Null stands for no single target: no point, empty space, or the parent entry. The callers pass
// it on together with m_document.
FileAttributes* ExplorerListView::DropTargetAt(const QPoint* point)
{
    VTreeViewItem* row = point ? HitTest(point->x(), point->y()) : nullptr;
    ExtraLVInfo* data = row ? GetItemData(row) : nullptr;
    return data && !data->IsParentEntry() ? data->item.Get() : nullptr;
}

int ExplorerListView::OnDragEnter(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point)
{
    return OnDragMove(data, buttonsAndModifiers, point);
}

int ExplorerListView::OnDragMove(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point)
{
    // Both conditions are checked at each move, as work may begin while a drag is already over the
    // list.
    if (m_document == nullptr || IsBusy())
        return 0;
    return AnswerDragOver(m_document, data, buttonsAndModifiers, DropTargetAt(point));
}

int ExplorerListView::OnDropEx(const QMimeData* data, int effect, int, const QPoint* point)
{
    return DropOnTarget(m_document, m_frame, data, effect, DropTargetAt(point), point);
}
