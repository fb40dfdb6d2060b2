/*
 * Presents a Qt tree view through item pointers, so callers do not handle model indexes. A call
 * turns its item into a source-model index, maps that through the proxy and acts on the QTreeView;
 * toolkit signals come back the same way and end as hooks or signals that carry items. Boolean
 * members shared by the handlers tell deletion, API calls, vetoes and undone expansions apart from
 * user input. A change of the current item is first recorded and then reported: at once for the
 * API, from the event loop for input. An iterator at the end walks the tree depth first through
 * the same item calls.
 */
#include "widgets/views/tree_view.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include "widgets/views/tree_model.h"
#include "widgets/views/tree_widget.h"

namespace {

// Sets a flag for the length of one operation.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    // Restores the earlier value rather than false, so a scope nested in another one for the same
    // flag does not end the outer one early.
    ~FlagScope() { m_flag = m_was; }

private:
    bool& m_flag;
    bool m_was;
};

}  // namespace

VTreeView::VTreeView(QWidget* parent)
    : QTreeView(parent), m_model(new VTreeModel(this)), m_proxy(new VSortingModel(this)),
      m_delegate(new VStyledItemDelegate(this))
{
    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(false);
    setModel(m_proxy);
    // Qt then takes one row's height for all rows, which keeps layout of large trees cheap; rows
    // of differing height would be misplaced.
    setUniformRowHeights(true);
    setSortingEnabled(false);
    // The proxy keeps the model's order: SortItems sorts the model itself.
    header()->setSortIndicator(0, Qt::AscendingOrder);
    header()->setStretchLastSection(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(editTriggers() & ~QAbstractItemView::DoubleClicked);
    setItemDelegate(m_delegate);
    // setModel gives the view a fresh selection model, so these two connections must follow it.
    // Setting another model later would leave them on the old one.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &VTreeView::OnCurrentChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &VTreeView::OnSelectionChanged);
    connect(this, &QTreeView::expanded, this, &VTreeView::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &VTreeView::OnCollapsed);
}

VTreeView::~VTreeView()
{
    // The derived view has emptied the tree in its own destructor; what is
    // left goes without notifications, since the owner is gone.
    setModel(nullptr);
    // The proxy's constructor stores the view but does not make it the QObject parent, so nothing
    // else deletes it. It goes before the model it reads from. The delegate has this view as
    // parent and is deleted by Qt.
    delete m_proxy;
    delete m_model;
}

VTreeViewItem* VTreeView::ItemAt(const QModelIndex& proxyIndex) const
{
    return m_model->ItemOf(m_proxy->mapToSource(proxyIndex));
}

QModelIndex VTreeView::ProxyIndexOf(const VTreeViewItem* item, int column) const
{
    return m_proxy->mapFromSource(m_model->IndexOf(item, column));
}

// Must run before an item is freed. Otherwise a queued OnFinishCurrentChanged would emit a
// dangling pointer, or closeEditor would hand one to OnEndLabelEdit. With m_editItem cleared,
// closeEditor reports nothing and edit() accepts a new request.
void VTreeView::ForgetItem(VTreeViewItem* item)
{
    if (m_pendingNew == item)
        m_pendingNew = nullptr;
    if (m_pendingOld == item)
        m_pendingOld = nullptr;
    if (m_editItem == item)
        m_editItem = nullptr;
}

bool VTreeView::InsertItems(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data)
{
    m_model->Insert(parent, state, childCount, data);
    return true;
}

bool VTreeView::InsertFilledItems(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data,
                                  const std::function<void(size_t, VTreeViewItem*)>& fill)
{
    m_model->Insert(parent, state, childCount, data, fill);
    return true;
}

// Meant for rows the views have not heard of yet, as in the fill callback of InsertFilledItems:
// StoreCell sends no notification. Other mask bits are dropped because a child count cannot be
// passed here.
void VTreeView::SetNewItem(VTreeViewItem* item, uint32_t mask, int column, const char* text, const QIcon& icon)
{
    if (item && column >= 0)
        VTreeModel::StoreCell(item, mask & (kMaskText | kMaskIcon), column, text, icon);
}

VTreeViewItem* VTreeView::InsertItem(VTreeViewItem* parent, uint8_t state, int32_t childCount, void* data)
{
    VArray<void*> one(1);
    one.Add(data);
    InsertItems(parent, state, childCount, one);
    // The insertion returns no item, so the new one is looked up by its data. The model keeps the
    // item inserted last for each value, so a value already in the tree still leads to the new
    // row.
    return m_model->Find(data);
}

bool VTreeView::DeleteItem(VTreeViewItem* item)
{
    if (!item)
        return false;
    VTreeViewItem* owner = m_model->Resolve(item->GetParent());
    if (GetChildCount(owner == m_model->Root() ? nullptr : owner) == 0)
        return false;
    // While this is set, current and selection changes caused by the vanishing rows are not
    // reported, and selectionCommand does not ask the owner.
    FlagScope deleting(m_deleting);
    // Descendants first, each with its notification, so that their owners
    // release what they attached to them.
    m_model->RemoveDescendants(item);
    m_model->Remove(item);
    return true;
}

// A null item means the invisible root, which is how DeleteAllItems empties the tree.
bool VTreeView::DeleteChildItems(VTreeViewItem* item)
{
    FlagScope deleting(m_deleting);
    m_model->RemoveDescendants(item);
    return true;
}

bool VTreeView::DeleteAllItems()
{
    return DeleteChildItems(nullptr);
}

bool VTreeView::SetItem(VTreeViewItem* item, uint32_t mask, int column, const char* text, int32_t childCount,
                        const QIcon& icon)
{
    if (!item || column < 0)
        return false;
    m_model->SetCell(item, mask, column, text, childCount, icon);
    return true;
}

bool VTreeView::SetItemText(VTreeViewItem* item, int column, const char* text)
{
    return SetItem(item, kMaskText, column, text, 0, QIcon());
}

int VTreeView::GetChildCount(VTreeViewItem* item)
{
    return m_model->rowCount(m_model->IndexOf(item));
}

bool VTreeView::ItemHasChildren(VTreeViewItem* item)
{
    return GetChildCount(item) > 0;
}

// The index counts in the source model's order, not the proxy's. When the proxy sorts, child 0
// need not be the topmost row shown.
VTreeViewItem* VTreeView::GetChildItemAt(VTreeViewItem* parent, int index)
{
    return m_model->ItemOf(m_model->index(index, 0, m_model->IndexOf(parent)));
}

// Starts a walk whose position is kept in the parent, not in the caller. With three children this
// returns child 0 and sets the cursor to 1; GetNextSiblingItem then returns children 1 and 2,
// leaves the cursor at 3 and answers null. A second walk over the same parent resets the first.
VTreeViewItem* VTreeView::GetFirstChildItem(VTreeViewItem* parent)
{
    VTreeViewItem* owner = m_model->Resolve(parent);
    owner->m_cursor = 0;
    VTreeViewItem* first = GetChildItemAt(parent, 0);
    if (first)
        owner->m_cursor = 1;
    return first;
}

VTreeViewItem* VTreeView::GetNextSiblingItem(VTreeViewItem* item)
{
    if (!item)
        return nullptr;
    // The item serves to find its parent; the cursor there decides which child comes next, even if
    // the item passed is not the one returned last.
    VTreeViewItem* owner = m_model->Resolve(item->GetParent());
    VTreeViewItem* next = GetChildItemAt(item->GetParent(), owner->m_cursor);
    if (next)
        ++owner->m_cursor;
    return next;
}

VTreeViewItem* VTreeView::FindItem(int kind, const char* text, void* data)
{
    if (kind == kFindByData)
        return m_model->Find(data);
    if (kind != kFindByText)
        return nullptr;
    QModelIndex start = indexAt(QPoint(0, 0));
    if (!start.isValid())
        start = m_proxy->index(0, 0);
    if (!start.isValid())
        return nullptr;
    // Looks through the siblings of the top visible row, without descending into children. If that
    // row is 5 of 8, rows 5 to 7 are tried first, then the search wraps to 0 to 4.
    QModelIndexList hits = m_proxy->match(start, Qt::DisplayRole, QString::fromUtf8(text ? text : ""), 1,
                                          Qt::MatchStartsWith | Qt::MatchWrap);
    return hits.isEmpty() ? nullptr : ItemAt(hits.first());
}

uint32_t VTreeView::GetItemState(VTreeViewItem* item, uint32_t mask)
{
    if (!item)
        return 0;
    QModelIndex index = ProxyIndexOf(item);
    uint32_t state = 0;
    if ((mask & kStateSelected) && selectionModel()->isSelected(index))
        state |= kStateSelected;
    if ((mask & kStateCurrent) && currentIndex() == index)
        state |= kStateCurrent;
    return state;
}

bool VTreeView::SetItemState(VTreeViewItem* item, uint32_t state, uint32_t mask)
{
    if (!item)
        return false;
    QModelIndex index = ProxyIndexOf(item);
    // There is no Clear flag, so other selected rows stay selected; Rows extends the change to
    // every column of this row.
    if (mask & kStateSelected)
        selectionModel()->select(index, ((state & kStateSelected) ? QItemSelectionModel::Select
                                                                   : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
    if (mask & kStateCurrent)
        SetCurrentFromApi((state & kStateCurrent) ? index : QModelIndex());
    return true;
}

// Reports the change before returning, so an API caller finds its CurrentChanged handlers already
// run. The flag keeps OnCurrentChanged from queueing a second report. The signal goes out even if
// the index was already current; both items are then null unless a change was still pending.
void VTreeView::SetCurrentFromApi(const QModelIndex& proxyIndex)
{
    bool inside = m_inCurrentChange;
    {
        FlagScope programmatic(m_programmaticCurrent);
        if (proxyIndex.isValid())
            setCurrentIndex(proxyIndex);
        else
            selectionModel()->clearCurrentIndex();
    }
    if (!inside)
        OnFinishCurrentChanged();
}

bool VTreeView::SelectItem(VTreeViewItem* item)
{
    if (!item)
        return false;
    QModelIndex index = ProxyIndexOf(item);
    SetCurrentFromApi(index);
    // The toolkit refuses disabled items, and a CurrentChanged handler may already have moved on,
    // so the result is read back from the view.
    return currentIndex() == index;
}

bool VTreeView::Expand(VTreeViewItem* item, bool expand)
{
    if (!item)
        return false;
    QModelIndex index = ProxyIndexOf(item);
    setExpanded(index, expand);
    // setExpanded runs OnExpanded, where the owner can veto and have the row collapsed again, so
    // the state is read afterwards. After a successful collapse the answer is false.
    return isExpanded(index) && m_model->hasChildren(m_model->IndexOf(item));
}

bool VTreeView::EnsureVisible(VTreeViewItem* item)
{
    if (!item)
        return false;
    scrollTo(ProxyIndexOf(item));
    return true;
}

bool VTreeView::EditLabel(VTreeViewItem* item)
{
    if (!item)
        return false;
    QModelIndex index = ProxyIndexOf(item);
    scrollTo(index);
    // AllEditTriggers makes the edit() override treat this as a real request: it asks the owner
    // and opens the editor on the first column.
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

bool VTreeView::GetItemRect(VTreeViewItem* item, QRect& out)
{
    if (!item)
        return false;
    out = visualRect(ProxyIndexOf(item));
    return true;
}

VTreeViewItem* VTreeView::HitTest(int x, int y)
{
    return ItemAt(indexAt(QPoint(x, y)));
}

VTreeViewItem* VTreeView::GetTopItem()
{
    return HitTest(0, 0);
}

VTreeViewItem* VTreeView::GetCurrentItem()
{
    return ItemAt(currentIndex());
}

VTreeViewItem* VTreeView::GetSelectedItem()
{
    QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : ItemAt(selected.first());
}

// Items, not cells: a full-row selection holds one index per column.
int VTreeView::GetSelectedCount()
{
    return GetSelectedItems().size();
}

QList<VTreeViewItem*> VTreeView::GetSelectedItems()
{
    QList<VTreeViewItem*> items;
    // Two rows selected across three columns give six indexes but two items. A row whose first
    // cell is not selected is left out.
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (index.column() == 0)
            items.append(ItemAt(index));
    return items;
}

void VTreeView::SortItems(const std::vector<size_t>& runs)
{
    // A view that sorts on header clicks has the proxy sort.
    if (m_proxy->sortColumn() >= 0) {
        // Dynamic sorting is off, so the proxy may still hold an outdated order; invalidate
        // discards it before the new sort. The runs are not used on this path, since the model's
        // own order is left alone.
        m_proxy->invalidate();
        m_proxy->sort(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
        return;
    }
    // The rows themselves, compared directly: through the proxy each
    // comparison costs two model indexes and 200,000 rows take seconds.
    bool descending = header()->sortIndicatorOrder() == Qt::DescendingOrder;
    // Descending swaps the arguments instead of negating the result. Equal items must give false
    // both ways, or the comparison is no strict order and equal rows would not keep their places.
    m_model->Sort([this, descending](VTreeViewItem* a, VTreeViewItem* b) {
        return descending ? CompareItems(b, a) < 0 : CompareItems(a, b) < 0;
    }, runs);
}

int VTreeView::InsertColumn(int index, const char* caption, uint32_t alignment, int width)
{
    // Inserting a section can shift the sort indicator, so it is put back by number. An indicator
    // on column 1 is on column 1 again after an insertion at 0, whatever caption now stands there.
    int sortColumn = header()->sortIndicatorSection();
    Qt::SortOrder order = header()->sortIndicatorOrder();
    int at = m_model->InsertHeader(index, caption, alignment);
    header()->setSortIndicator(sortColumn, order);
    if (at >= 0 && width >= 0)
        setColumnWidth(at, width);
    return at;
}

bool VTreeView::DeleteColumn(int index)
{
    m_model->RemoveHeader(index);
    return true;
}

void VTreeView::AddMimeType(const char* type)
{
    m_mimeTypes.append(QString::fromUtf8(type ? type : ""));
}

// The toolkit, the model and the delegate each hold this setting, so it has to be changed in all
// three together.
void VTreeView::SetFullRowSelect()
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model->SetFullRow(true);
    m_delegate->SetFullRow(true);
}

int VTreeView::GetCountPerPage()
{
    int height = viewport()->height();
    int top = indexAt(QPoint(0, 0)).row();
    int bottom = indexAt(QPoint(0, height - 1)).row();
    // indexAt yields row -1 where there is no item. With top row 0 and blank space at the bottom
    // the difference is -1, which is raised to 0.
    return std::max(0, bottom - top);
}

int VTreeView::GetItemRow(VTreeViewItem* item)
{
    return item ? item->GetRow() : -1;
}

void VTreeView::StartDrag(Qt::DropActions actions, QMimeData* data)
{
    m_model->OfferDragData(data);
    // The qualified call runs the toolkit's drag; this class's own startDrag merely tells the
    // owner that one begins. Once mimeData has handed the data out it belongs to the drag and must
    // not be deleted here.
    QTreeView::startDrag(actions);
    // With nothing to drag the toolkit never asked for the data.
    if (!m_model->TakeBackDragData())
        delete data;
}

void VTreeView::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A vetoed change is skipped because GuardedInput is about to undo it; changes during a
    // deletion or with Ctrl held are not recorded either.
    if (!current.isValid() || (QApplication::keyboardModifiers() & Qt::ControlModifier) ||
        m_inCurrentChange || m_deleting || m_selectionVeto)
        return;
    {
        FlagScope inside(m_inCurrentChange);
        m_pendingNew = ItemAt(current);
        m_pendingOld = ItemAt(previous);
        if (current.column() == 0)
            m_lastCurrent = current;
    }
    // The zero timer lets the toolkit finish handling the input before the owner's handlers run.
    if (!m_programmaticCurrent)
        QTimer::singleShot(0, this, &VTreeView::OnFinishCurrentChanged);
}

void VTreeView::OnFinishCurrentChanged()
{
    VTreeViewItem* newItem = m_pendingNew;
    VTreeViewItem* oldItem = m_pendingOld;
    // Cleared before the signal: a handler that changes the current item stores a new pair, which
    // clearing afterwards would wipe out.
    m_pendingNew = m_pendingOld = nullptr;
    emit CurrentChanged(newItem, oldItem);
}

void VTreeView::OnSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    if (!m_deleting)
        emit SelectionChanged();
}

void VTreeView::OnExpanded(const QModelIndex& index)
{
    if (m_undoingExpansion)
        return;
    VTreeViewItem* item = ItemAt(index);
    // The row is already expanded when this runs, so a nonzero answer is carried out by collapsing
    // it again. The flag keeps that collapse from reaching the owner as one of its own.
    if (OnItemExpanding(item, kExpand)) {
        FlagScope undoing(m_undoingExpansion);
        collapse(index);
        return;
    }
    emit ItemExpanded(item, kExpand);
}

void VTreeView::OnCollapsed(const QModelIndex& index)
{
    if (m_undoingExpansion)
        return;
    VTreeViewItem* item = ItemAt(index);
    if (OnItemExpanding(item, kCollapse)) {
        FlagScope undoing(m_undoingExpansion);
        expand(index);
        return;
    }
    // If the current item lay below the collapsed row, that row becomes current. With C under B
    // under A and C current, collapsing A tries B, then matches A. Parents are first-column
    // indexes, hence the sibling in column 0.
    for (QModelIndex up = currentIndex().parent(); up.isValid(); up = up.parent())
        if (up == index.sibling(index.row(), 0)) {
            setCurrentIndex(up);
            break;
        }
    emit ItemExpanded(item, kCollapse);
}

// Wraps an input handler so that a veto given in selectionCommand also holds for the current item,
// which the toolkit can move even when the selection is left alone. The persistent index survives
// row changes made by the handler.
template <class Handler>
void VTreeView::GuardedInput(Handler handler)
{
    QPersistentModelIndex before = currentIndex();
    handler();
    if (m_selectionVeto && QModelIndex(before) != currentIndex())
        selectionModel()->setCurrentIndex(before, QItemSelectionModel::NoUpdate);
    // Reset only after the current index is back, so that OnCurrentChanged stays silent about the
    // restoring move too.
    m_selectionVeto = false;
}

void VTreeView::mousePressEvent(QMouseEvent* event)
{
    GuardedInput([&] { QTreeView::mousePressEvent(event); });
}

void VTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    GuardedInput([&] { QTreeView::mouseReleaseEvent(event); });
}

void VTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    GuardedInput([&] { QTreeView::mouseDoubleClickEvent(event); });
}

void VTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // Noted before the toolkit sees the move, since startDrag is called from inside that handler
    // and reads it.
    m_rightDrag = (event->buttons() & Qt::RightButton) != 0;
    GuardedInput([&] { QTreeView::mouseMoveEvent(event); });
}

void VTreeView::keyPressEvent(QKeyEvent* event)
{
    // With no editor open, Return goes to the owner and the toolkit never sees it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_editItem) {
        event->accept();
        emit ReturnKeyPressed();
        return;
    }
    GuardedInput([&] { QTreeView::keyPressEvent(event); });
}

QItemSelectionModel::SelectionFlags VTreeView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Only mouse and key actions ask the owner; the API selects freely.
    if (event && !m_deleting) {
        auto* self = const_cast<VTreeView*>(this);
        // A nonzero answer forbids the change. The flag outlives this call, because GuardedInput
        // reads it once the handler is done. The old item comes from m_lastCurrent, which
        // OnCurrentChanged sets for first-column cells.
        m_selectionVeto = self->OnSelectionChanging(ItemAt(index), ItemAt(m_lastCurrent)) != 0;
        if (m_selectionVeto)
            return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

bool VTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // One label edit at a time: m_editItem stays set from the opening until closeEditor or
    // ForgetItem clears it.
    if (m_editItem)
        return false;
    // A click on the selected item only starts the toolkit's delay; its end
    // comes back here as an edit with every trigger.
    if (trigger != QAbstractItemView::EditKeyPressed && trigger != QAbstractItemView::AllEditTriggers)
        return QTreeView::edit(index, trigger, event);
    VTreeViewItem* item = ItemAt(index);
    if (!item || OnBeginLabelEdit(item))
        return false;
    // The label is the first column, whichever column is current.
    bool opened = QTreeView::edit(index.sibling(index.row(), 0), trigger, event);
    if (opened)
        m_editItem = item;
    else
        // The owner agreed and waits for the end, as a cancel: a row made
        // for the edit goes, and the owner takes updates again.
        OnEndLabelEdit(item, nullptr);
    return opened;
}

void VTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QString text;
    // The text is read before the base class closes the editor and lets go of it.
    bool taken = TakeEditedText(editor, hint, &text);
    QTreeView::closeEditor(editor, hint);
    VTreeViewItem* item = m_editItem;
    // Cleared before the owner is told, so that OnEndLabelEdit can start another edit.
    m_editItem = nullptr;
    // Null tells the owner the edit was cancelled. The text pointer belongs to a temporary and is
    // valid during this call only.
    if (item)
        OnEndLabelEdit(item, taken ? text.toUtf8().constData() : nullptr);
}

void VTreeView::startDrag(Qt::DropActions)
{
    if (m_rightDrag)
        OnBeginRightDrag(0, 0);
    else
        OnBeginDrag(0, 0);
}

void VTreeView::AnswerDrag(QDragMoveEvent* event, bool entering)
{
    QPoint at = event->pos();
    // Common buttons use low bits and modifiers high ones, so both fit in one word: left button
    // 0x1 with Control 0x04000000 gives 0x04000001.
    uint32_t state = static_cast<uint32_t>(event->mouseButtons()) | static_cast<uint32_t>(event->keyboardModifiers());
    // The effect is kept because dropEvent passes on this last answer. It is cast straight to
    // Qt::DropAction, so the owner must answer in Qt's values.
    m_dropEffect = entering ? OnDragEnter(event->mimeData(), state, &at) : OnDragMove(event->mimeData(), state, &at);
    event->setDropAction(static_cast<Qt::DropAction>(m_dropEffect));
    event->accept();
}

void VTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    QAbstractItemView::dragEnterEvent(event);
    AnswerDrag(event, true);
}

void VTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    // The toolkit goes first, for its scrolling and drop indicator; AnswerDrag then replaces its
    // verdict on the event.
    QTreeView::dragMoveEvent(event);
    AnswerDrag(event, false);
}

void VTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QAbstractItemView::dragLeaveEvent(event);
    OnDragLeave();
    event->accept();
}

void VTreeView::dropEvent(QDropEvent* event)
{
    QPoint at = event->pos();
    // A negative result means OnDropEx did not take the drop, and the plain OnDrop gets it
    // instead.
    if (OnDropEx(event->mimeData(), m_dropEffect, m_dropEffect, &at) < 0)
        OnDrop(event->mimeData(), m_dropEffect, &at);
    event->accept();
    // The owner did the work: the toolkit neither moves rows nor tells the
    // source to remove its own.
    event->setDropAction(Qt::IgnoreAction);
    QTreeView::dropEvent(event);
}

VTreeViewIterator::VTreeViewIterator(VTreeView* view, bool selectedOnly) : m_view(view), m_selectedOnly(selectedOnly)
{
    // A null parent stands for the root, so the walk begins at the first top-level item.
    m_stack.append({0, nullptr});
}

// Yields a parent before its children: A with child A1, then B, come out as A, A1, B. Levels hold
// raw parent pointers and row numbers, so deleting or inserting items during a walk upsets it.
bool VTreeViewIterator::Next(VTreeViewItem*& item)
{
    for (;;) {
        while (!m_stack.isEmpty() && m_stack.last().next >= m_view->GetChildCount(m_stack.last().parent))
            m_stack.removeLast();
        if (m_stack.isEmpty())
            return false;
        Level& top = m_stack.last();
        // The position is advanced before the append below, which may move the stack's storage and
        // leave `top` dangling.
        VTreeViewItem* child = m_view->GetChildItemAt(top.parent, top.next++);
        // Pushed before the selection test, so selected items below an unselected parent are still
        // found.
        if (m_view->GetChildCount(child) > 0)
            m_stack.append({0, child});
        if (!m_selectedOnly || (m_view->GetItemState(child, VTreeView::kStateSelected) & VTreeView::kStateSelected)) {
            item = child;
            return true;
        }
    }
}
