/*
 * Shows the folder tree in the toolkit widget and carries events to ExplorerTreeViewBase, which
 * makes the decisions. Control runs both ways: the base calls the node operations here, while the
 * widget's questions about a selection, an expansion or an edit go to the base and come back as 0
 * for yes and 1 for no. InsertItem attaches an ExtraTVInfo to the node and OnDeleteItem frees it;
 * texts, icons, sort order and drop targets are read from it through GetItemData. A Node is a
 * VTreeViewItem pointer in void* form, so a handle must come from this tree.
 */
#include "portage/views/explorer_tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>

#include "portage/documents/file_system_document.h"
#include "portage/views/item_icon.h"

#include <memory>

ExplorerTreeView::ExplorerTreeView(FileSystemDocument* notifier, ExplorerDocument* document, TemplateFrame* frame,
                                   QWidget* parent)
    : ExplorerWidget(parent), ExplorerTreeViewBase(document, frame)
{
    setObjectName("ExplorerTreeView");
    setHeaderHidden(true);
    InsertColumn(0, "", uint32_t(Qt::AlignLeft), -1);
    // A long name scrolls the narrow pane sideways instead of being cut.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // UpdateView brings the document's hints in, and CurrentChanged takes a new selection out to
    // the base. A selection made by code can raise CurrentChanged as well, which is why the base
    // has SelectQuietly.
    connect(notifier, &FileSystemDocument::UpdateView, this, &ExplorerTreeView::OnUpdateView);
    connect(this, &VTreeView::CurrentChanged, this, &ExplorerTreeView::OnSelChanged);
    connect(this, &VTreeView::ItemExpanded, this, &ExplorerTreeView::OnItemExpanded);
}

ExplorerTreeView::~ExplorerTreeView()
{
    // The nodes go while this object is still an ExplorerTreeView. Once this body ends, virtual
    // calls no longer reach the OnDeleteItem below, which frees the ExtraTVInfo of a node.
    VTreeView::DeleteAllItems();
}

void ExplorerTreeView::resizeEvent(QResizeEvent* event)
{
    // The toolkit scrolls to the selected folder as the tree first shows;
    // the window's layout may shrink the pane after that (or the user drags
    // its splitter), which would leave a folder that was in sight below it.
    QModelIndex current = currentIndex();
    // Measured before the base class handles the resize, because the test needs the row's place in
    // the old layout. A row hidden under a collapsed parent has an empty rectangle and counts as
    // out of sight.
    QRect row = current.isValid() ? visualRect(current) : QRect();
    // The first resize has no valid old size and counts as in sight. Later the row must overlap
    // the old height: with 300 pixels, a row at 280 to 299 is followed when the pane shrinks to
    // 200, but a row starting at 310 was already scrolled away and stays so.
    bool wasInSight = row.isValid() && (!event->oldSize().isValid() ||
                                        (row.bottom() >= 0 && row.top() < event->oldSize().height()));
    VTreeView::resizeEvent(event);
    if (wasInSight)
        scrollTo(current);
}

ExplorerTreeViewBase::Node ExplorerTreeView::InsertItem(Node parent, ExtraTVInfo* data, bool hasChildren)
{
    // The child count of 1 is only a placeholder that gives an unread folder its expander;
    // SetChildCount puts in the real number once a listing ends. The node takes over data, so the
    // caller must not delete it.
    return VTreeView::InsertItem(static_cast<VTreeViewItem*>(parent), 0, hasChildren ? 1 : 0, data);
}

void ExplorerTreeView::DeleteItem(Node node)
{
    VTreeView::DeleteItem(static_cast<VTreeViewItem*>(node));
}

void ExplorerTreeView::DeleteChildren(Node node)
{
    DeleteChildItems(static_cast<VTreeViewItem*>(node));
}

void ExplorerTreeView::SelectItem(Node node)
{
    // A null node leaves the selection as it is, so the base can pass a previous selection that
    // never existed.
    if (node)
        VTreeView::SelectItem(static_cast<VTreeViewItem*>(node));
}

ExplorerTreeViewBase::Node ExplorerTreeView::GetRootItem() const
{
    // The toolkit's accessors are not const, hence the casts here and in the getters below. A null
    // parent asks for the first top-level node.
    return const_cast<ExplorerTreeView*>(this)->GetFirstChildItem(nullptr);
}

ExplorerTreeViewBase::Node ExplorerTreeView::GetNextSibling(Node node) const
{
    return const_cast<ExplorerTreeView*>(this)->GetNextSiblingItem(static_cast<VTreeViewItem*>(node));
}

ExplorerTreeViewBase::Node ExplorerTreeView::GetChildItem(Node node) const
{
    return const_cast<ExplorerTreeView*>(this)->GetFirstChildItem(static_cast<VTreeViewItem*>(node));
}

ExplorerTreeViewBase::Node ExplorerTreeView::GetSelectedItem() const
{
    return const_cast<ExplorerTreeView*>(this)->GetCurrentItem();
}

ExtraTVInfo* ExplorerTreeView::GetItemData(Node node) const
{
    // Null in gives null out, which lets callers pass on a hit test or a selection that found
    // nothing.
    return node ? static_cast<ExtraTVInfo*>(static_cast<VTreeViewItem*>(node)->GetData()) : nullptr;
}

bool ExplorerTreeView::ItemHasChildren(Node node) const
{
    return const_cast<ExplorerTreeView*>(this)->GetChildCount(static_cast<VTreeViewItem*>(node)) > 0;
}

void ExplorerTreeView::Expand(Node node)
{
    VTreeView::Expand(static_cast<VTreeViewItem*>(node), true);
}

void ExplorerTreeView::Collapse(Node node)
{
    VTreeView::Expand(static_cast<VTreeViewItem*>(node), false);
}

void ExplorerTreeView::SetChildCount(Node node, int count)
{
    // kMaskChildren limits the change to the child count, so the zero, the null text and the empty
    // icon are just fillers.
    SetItem(static_cast<VTreeViewItem*>(node), kMaskChildren, 0, nullptr, count, QIcon());
}

bool ExplorerTreeView::HasFocus() const
{
    // An open label editor is a child widget that holds the focus itself. Without the ancestor
    // test OnEndLabelEdit would take the tree as unfocused and drop the new name.
    return hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
}

void ExplorerTreeView::EditLabel(Node node)
{
    VTreeView::EditLabel(static_cast<VTreeViewItem*>(node));
}

void ExplorerTreeView::SetBusyCursor(bool on)
{
    ShowBusyCursor(on);
}

void ExplorerTreeView::GetItemInfo(ItemInfoRequest* request)
{
    ExtraTVInfo* data = GetItemData(request->item);
    if (data == nullptr || request->column != 0)
        return;
    if (request->role == Qt::DisplayRole || request->role == Qt::ToolTipRole) {
        ItemDisplay display;
        display.flags = ItemDisplay::kTexts;
        m_document->GetItemDisplayData(data->item.Get(), display);
        // The document's display name wins, and the entry's own name fills in when it is empty.
        // Either one is read as UTF-8.
        const char* name = display.name.IsEmpty() ? data->item->GetName() : display.name.GetString();
        request->value = QString::fromUtf8(name);
    } else if (request->role == Qt::DecorationRole) {
        request->value = ItemIcon(data->item.Get());
    }
}

void ExplorerTreeView::OnDeleteItem(VTreeViewItem* item)
{
    // Deleting the info also lets go of the folder reference that InsertFolder took for it.
    delete static_cast<ExtraTVInfo*>(item->GetData());
}

int ExplorerTreeView::OnItemExpanding(VTreeViewItem* item, uint32_t action)
{
    // Any action other than kExpand reaches the base as a collapse, which it always allows.
    return ExplorerTreeViewBase::OnItemExpanding(item, action == kExpand) ? 0 : 1;
}

int ExplorerTreeView::CompareItems(VTreeViewItem* a, VTreeViewItem* b)
{
    ExtraTVInfo* left = GetItemData(a);
    ExtraTVInfo* right = GetItemData(b);
    // Nodes without data sort after those with data, and two of them compare equal, so the order
    // stays consistent.
    if (!left || !right)
        return left ? -1 : (right ? 1 : 0);
    return CompareListEntries({left->item.Get(), false}, {right->item.Get(), false}, 0);
}

void ExplorerTreeView::OnBeginDrag(int, int)
{
    if (IsBusy())
        return;
    ItemList items;
    // GetSelectedFolder returns a borrowed pointer, so the list gets a reference of its own to
    // keep the folder alive during the drag.
    if (FileAttributes* folder = GetSelectedFolder())
        items.push_back(AddRefPointer(folder));
    DragItems(m_document, items);
}

FileAttributes* ExplorerTreeView::DropTargetAt(const QPoint* point)
{
    ExtraTVInfo* data = point ? GetItemData(HitTest(point->x(), point->y())) : nullptr;
    // Borrowed from the node: it is valid only as long as the node exists. Null stands for no
    // point, empty space or a node without data.
    return data ? data->item.Get() : nullptr;
}

int ExplorerTreeView::OnDragMove(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point)
{
    FileAttributes* target = DropTargetAt(point);
    if (IsBusy() || target == nullptr)
        return 0;
    return AnswerDragOver(m_document, data, buttonsAndModifiers, target);
}

int ExplorerTreeView::OnDropEx(const QMimeData* data, int effect, int, const QPoint* point)
{
    FileAttributes* target = DropTargetAt(point);
    return target ? DropOnTarget(m_document, m_frame, data, effect, target, point) : 0;
}

void ExplorerTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    VTreeViewItem* node = nullptr;
    QPoint point = event->globalPos();
    // The menu key has no useful pointer position, so the menu opens at the left edge of the
    // selected row, halfway down. With no selection node stays null and no menu appears.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        node = GetCurrentItem();
        if (node) {
            QRect rect = visualRect(ProxyIndexOf(node));
            point = viewport()->mapToGlobal(QPoint(rect.left(), rect.center().y()));
        }
    } else {
        node = ItemAt(indexAt(event->pos()));
    }
    // This has to come before ContextMenuEntries, which enables the commands for the item list set
    // here.
    if (!PrepareContextMenu(node))
        return;
    auto run = [this](ExplorerCommand command) { RunCommand(command); };
    std::unique_ptr<QMenu> menu(NewContextMenu(ContextMenuEntries(), run));
    menu->setObjectName("ExplorerTreeMenu");
    RunContextMenu(menu.get(), point, false, run);
}
