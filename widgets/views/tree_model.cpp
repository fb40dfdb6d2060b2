/*
 * Holds the tree's items and presents them to Qt as an item model, with a sorting proxy and a cell
 * delegate on top. Model indexes carry the item pointer, and an item's m_row must equal its place
 * in its parent's list, since IndexOf and parent build indexes from it; insertion, sorting and
 * removal keep that true. Content comes from stored cells first and from the view's GetItemInfo
 * otherwise. The model owns the items but not their user data, which OnDeleteItem lets the view
 * release. m_byData maps user data back to items.
 */
#include "widgets/views/tree_model.h"

#include <algorithm>
#include <cstring>

#include <QMimeData>

#include "widgets/views/tree_view.h"

const VTreeViewItem::ColumnInfo* VTreeViewItem::GetColumn(int column) const
{
    if (!m_columns || column < 0 || static_cast<unsigned>(column) >= m_columns->GetCount())
        return nullptr;
    return &m_columns->GetAt(static_cast<unsigned>(column));
}

VTreeModel::VTreeModel(VTreeView* view) : m_view(view) {}

VTreeModel::~VTreeModel() = default;

VTreeViewItem* VTreeModel::ItemOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<VTreeViewItem*>(index.internalPointer());
}

QModelIndex VTreeModel::IndexOf(const VTreeViewItem* item, int column) const
{
    // The hidden root has no index of its own; like null it maps to the invalid index, which Qt
    // takes as the top.
    if (!item || item == &m_root)
        return QModelIndex();
    return createIndex(item->m_row, column, const_cast<VTreeViewItem*>(item));
}

QModelIndex VTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const VTreeViewItem* owner = parent.isValid() ? ItemOf(parent) : &m_root;
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= owner->m_children.size())
        return QModelIndex();
    return createIndex(row, column, owner->m_children[static_cast<size_t>(row)].get());
}

QModelIndex VTreeModel::parent(const QModelIndex& index) const
{
    VTreeViewItem* item = ItemOf(index);
    // Top-level items store a null parent rather than m_root, so they report an invalid parent.
    if (!item || !item->m_parent)
        return QModelIndex();
    return createIndex(item->m_parent->m_row, 0, item->m_parent);
}

int VTreeModel::rowCount(const QModelIndex& parent) const
{
    const VTreeViewItem* owner = parent.isValid() ? ItemOf(parent) : &m_root;
    return static_cast<int>(owner->m_children.size());
}

int VTreeModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_headers.GetCount());
}

bool VTreeModel::hasChildren(const QModelIndex& parent) const
{
    const VTreeViewItem* owner = parent.isValid() ? ItemOf(parent) : &m_root;
    // A nonzero count lets an item be expanded before its children were inserted.
    return !owner->m_children.empty() || owner->m_childCount != 0;
}

QVariant VTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        if (static_cast<unsigned>(index.column()) >= m_headers.GetCount())
            return QVariant();
        return static_cast<int>(m_headers[static_cast<unsigned>(index.column())].alignment);
    }
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    VTreeViewItem* item = ItemOf(index);
    if (!item)
        return QVariant();
    // The mask bits are checked separately, so a cell with a stored text and no stored icon still
    // asks the view for the icon.
    if (const VTreeViewItem::ColumnInfo* cell = item->GetColumn(index.column())) {
        if (role == Qt::DisplayRole && (cell->mask & VTreeViewItem::kText))
            return QString::fromUtf8(cell->text.GetString());
        if (role == Qt::DecorationRole && (cell->mask & VTreeViewItem::kIcon))
            return cell->icon;
    }
    VTreeView::ItemInfoRequest request{item, index.column(), role, QVariant()};
    m_view->GetItemInfo(&request);
    return request.value;
}

QVariant VTreeModel::headerData(int section, Qt::Orientation, int role) const
{
    if (section < 0 || static_cast<unsigned>(section) >= m_headers.GetCount())
        return QVariant();
    const HeaderInfo& header = m_headers[static_cast<unsigned>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(header.text.GetString());
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(header.alignment);
    return QVariant();
}

QStringList VTreeModel::mimeTypes() const
{
    return m_view->MimeTypes();
}

QMimeData* VTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // The prepared object is handed out once because Qt's caller owns what mimeData returns; a
    // second call falls back to the default data.
    if (m_dragData && !m_dragDataTaken) {
        m_dragDataTaken = true;
        return m_dragData;
    }
    return QAbstractItemModel::mimeData(indexes);
}

Qt::DropActions VTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::ItemFlags VTreeModel::flags(const QModelIndex& index) const
{
    // An empty answer makes the toolkit's pending selection change do nothing.
    if (m_view->IsSelectionVetoed())
        return Qt::NoItemFlags;
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    if (index.column() != 0 && !m_fullRow)
        return Qt::ItemIsEnabled;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

void VTreeModel::Insert(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data,
                        const std::function<void(size_t, VTreeViewItem*)>& fill)
{
    VTreeViewItem* owner = Resolve(parent);
    if (data.IsEmpty())
        return;
    int first = static_cast<int>(owner->m_children.size());
    // Grown by the vector's own steps: an exact reserve per insert would
    // copy every row again for each row added one at a time.
    size_t needed = owner->m_children.size() + data.GetCount();
    if (needed > owner->m_children.capacity())
        owner->m_children.reserve(std::max(needed, owner->m_children.capacity() * 2));
    // Rows are announced before they exist: with 5 children and 3 new data pointers the range is 5
    // to 7, and fill gets the positions 0, 1 and 2.
    beginInsertRows(IndexOf(owner), first, first + static_cast<int>(data.GetCount()) - 1);
    for (void* value : data) {
        auto item = std::make_unique<VTreeViewItem>();
        item->m_parent = owner == &m_root ? nullptr : owner;
        item->m_userData = value;
        item->m_state = state;
        item->m_row = static_cast<int32_t>(owner->m_children.size());
        item->m_childCount = childCount;
        if (fill)
            fill(owner->m_children.size() - size_t(first), item.get());
        m_byData[value] = item.get();
        owner->m_children.push_back(std::move(item));
    }
    endInsertRows();
}

VTreeViewItem* VTreeModel::Find(void* data) const
{
    auto it = m_byData.find(data);
    return it == m_byData.end() ? nullptr : it->second;
}

// The runs are the rows at which already sorted stretches of the top level begin; an empty list
// means a full sort.
void VTreeModel::Sort(const std::function<bool(VTreeViewItem*, VTreeViewItem*)>& less,
                      const std::vector<size_t>& runs)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, since views may create persistent indexes in response to it.
    QModelIndexList before = persistentIndexList();
    SortChildren(&m_root, less, runs.empty() ? nullptr : &runs);
    // Items keep their identity; only their rows changed.
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(IndexOf(ItemOf(index), index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Sorts one level, renumbers it and goes down into each child. The runs apply to the first level
// alone; the recursion passes none, so deeper levels are sorted in full. Each run must already be
// in the order of less, as inplace_merge requires. Rows that compare equal keep their order either
// way.
void VTreeModel::SortChildren(VTreeViewItem* owner, const std::function<bool(VTreeViewItem*, VTreeViewItem*)>& less,
                              const std::vector<size_t>* runs)
{
    auto& children = owner->m_children;
    auto before = [&](const std::unique_ptr<VTreeViewItem>& a, const std::unique_ptr<VTreeViewItem>& b) {
        return less(a.get(), b.get());
    };
    if (runs == nullptr) {
        std::stable_sort(children.begin(), children.end(), before);
    } else {
        // Neighbouring runs merged in pairs until one is left: k runs of n
        // rows cost n log k comparisons instead of n log n.
        std::vector<size_t> bounds{0};
        // Starts that are 0, repeated, out of order or past the end are ignored.
        for (size_t start : *runs)
            if (start > bounds.back() && start < children.size())
                bounds.push_back(start);
        bounds.push_back(children.size());
        auto at = [&](size_t i) { return children.begin() + std::ptrdiff_t(i); };
        // With 9 rows and runs at 3 and 6 the bounds are 0, 3, 6, 9. The first pass merges rows
        // 0-2 with 3-5 and leaves 0, 6, 9; the second merges 0-5 with 6-8 and leaves 0, 9, which
        // ends the loop.
        while (bounds.size() > 2) {
            std::vector<size_t> merged{0};
            size_t i = 0;
            for (; i + 2 < bounds.size(); i += 2) {
                std::inplace_merge(at(bounds[i]), at(bounds[i + 1]), at(bounds[i + 2]), before);
                merged.push_back(bounds[i + 2]);
            }
            // An odd run without a partner is carried over to the next pass.
            if (i + 1 < bounds.size())
                merged.push_back(bounds[i + 1]);
            bounds.swap(merged);
        }
    }
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->m_row = static_cast<int32_t>(i);
        SortChildren(children[i].get(), less);
    }
}

// With children A, B, C, D of which just B has children, C and D go first, then B's descendants,
// then A and B together. The item's own child count is left alone, so it may still show as
// expandable.
void VTreeModel::RemoveDescendants(VTreeViewItem* item)
{
    VTreeViewItem* owner = Resolve(item);
    // From the last child back, each one's descendants before it, as one
    // at a time would; but each run of children without descendants goes
    // in one removal: one at a time, each would cost the views a pass
    // over every row left.
    size_t end = owner->m_children.size();
    while (end > 0) {
        size_t first = end;
        while (first > 0 && owner->m_children[first - 1]->m_children.empty())
            --first;
        if (first == end) {
            RemoveDescendants(owner->m_children[end - 1].get());
            continue;
        }
        RemoveLastChildren(owner, first);
        end = first;
    }
}

void VTreeModel::RemoveLastChildren(VTreeViewItem* owner, size_t first)
{
    beginRemoveRows(IndexOf(owner), static_cast<int>(first), static_cast<int>(owner->m_children.size()) - 1);
    for (size_t i = owner->m_children.size(); i-- > first;) {
        VTreeViewItem* child = owner->m_children[i].get();
        m_view->OnDeleteItem(child);
        m_view->ForgetItem(child);
        // OnDeleteItem may have freed the user data; its address serves here just as the key to
        // erase.
        m_byData.erase(child->m_userData);
    }
    owner->m_children.erase(owner->m_children.begin() + static_cast<std::ptrdiff_t>(first), owner->m_children.end());
    if (owner->m_cursor > static_cast<int32_t>(first))
        owner->m_cursor = static_cast<int32_t>(first);
    endRemoveRows();
}

// Removes the item alone: its descendants get no OnDeleteItem and keep their m_byData entries, so
// RemoveDescendants has to run first when there are any.
void VTreeModel::Remove(VTreeViewItem* item)
{
    VTreeViewItem* owner = item->m_parent ? item->m_parent : &m_root;
    int row = item->m_row;
    beginRemoveRows(IndexOf(owner), row, row);
    m_view->OnDeleteItem(item);
    m_view->ForgetItem(item);
    m_byData.erase(item->m_userData);
    // Kept alive until the function returns, so the pointer is still valid while endRemoveRows
    // informs the views.
    std::unique_ptr<VTreeViewItem> gone = std::move(owner->m_children[static_cast<size_t>(row)]);
    owner->m_children.erase(owner->m_children.begin() + row);
    // Later siblings move up by one and must be renumbered before the views ask for indexes again.
    for (size_t i = static_cast<size_t>(row); i < owner->m_children.size(); ++i)
        owner->m_children[i]->m_row = static_cast<int32_t>(i);
    // Removing row 2 with the cursor at 5 makes it 4; a cursor at or before the removed row stays.
    if (owner->m_cursor > row)
        --owner->m_cursor;
    endRemoveRows();
}

// Returns whether the cell counts as changed. An icon is stored without a comparison and thus
// counts as a change; a null text is compared as an empty one.
bool VTreeModel::StoreCell(VTreeViewItem* item, uint32_t mask, int column, const char* text, const QIcon& icon)
{
    if (!item->m_columns)
        item->m_columns = std::make_unique<VArray<VTreeViewItem::ColumnInfo>>(3);
    // Setting column 4 of an item without cells adds records 0 to 4, of which 0 to 3 keep an empty
    // mask.
    while (item->m_columns->GetCount() <= static_cast<unsigned>(column))
        item->m_columns->Add(VTreeViewItem::ColumnInfo());
    VTreeViewItem::ColumnInfo& cell = item->m_columns->GetAt(static_cast<unsigned>(column));
    // A row refreshed often sets most texts to what they were.
    if (mask == VTreeViewItem::kText && (cell.mask & VTreeViewItem::kText) &&
        strcmp(cell.text.GetString(), text ? text : "") == 0)
        return false;
    if (mask & VTreeViewItem::kText) {
        cell.text = VString(text);
        cell.mask |= VTreeViewItem::kText;
    }
    if (mask & VTreeViewItem::kIcon) {
        cell.icon = icon;
        cell.mask |= VTreeViewItem::kIcon;
    }
    return true;
}

void VTreeModel::SetCell(VTreeViewItem* item, uint32_t mask, int column, const char* text, int32_t childCount,
                         const QIcon& icon)
{
    // The view is told only of a change.
    if ((mask & (VTreeViewItem::kText | VTreeViewItem::kIcon)) &&
        StoreCell(item, mask & (VTreeViewItem::kText | VTreeViewItem::kIcon), column, text, icon)) {
        QModelIndex changed = IndexOf(item, column);
        emit dataChanged(changed, changed);
    }
    if (mask & VTreeView::kMaskChildren)
        item->m_childCount = childCount;
}

int VTreeModel::InsertHeader(int index, const char* caption, uint32_t alignment)
{
    // With 2 columns, an index of 7 becomes 2 and a negative one 0; the caller gets the place
    // actually used.
    int at = std::min(index, columnCount());
    if (at < 0)
        at = 0;
    beginInsertColumns(QModelIndex(), at, at);
    HeaderInfo header;
    header.alignment = alignment;
    header.text = VString(caption);
    m_headers.InsertAt(static_cast<unsigned>(at), header);
    endInsertColumns();
    return at;
}

void VTreeModel::RemoveHeader(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    beginRemoveColumns(QModelIndex(), index, index);
    m_headers.RemoveAt(static_cast<unsigned>(index));
    endRemoveColumns();
}

bool VSortingModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return QSortFilterProxyModel::hasChildren(parent);
    // The proxy's own answer depends on rows that exist, which would hide the expand mark of an
    // item that so far has just a child count.
    QModelIndex source = mapToSource(parent);
    return source.isValid() && sourceModel()->hasChildren(source);
}

bool VSortingModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Qt passes source indexes here, so the items are read from the source model without mapping.
    VTreeModel* model = m_view->SourceModel();
    return m_view->CompareItems(model->ItemOf(left), model->ItemOf(right)) < 0;
}

void VStyledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    // Focus is drawn on the first column alone, hover on the others just in full-row mode.
    if (index.column() != 0) {
        cell.state &= ~QStyle::State_HasFocus;
        if (!m_fullRow)
            cell.state &= ~QStyle::State_MouseOver;
    }
    QStyledItemDelegate::paint(painter, cell, index);
}
