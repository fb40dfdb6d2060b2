// The item model behind VTreeView, its sorting proxy and its painter.
#pragma once

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/containers/varray.h"
#include "widgets/views/tree_item.h"

class VTreeView;

class VTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct HeaderInfo {
        uint32_t alignment = 0;
        VString text;
    };

    explicit VTreeModel(VTreeView* view);
    ~VTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The item API the view forwards to; null means the invisible root.
    VTreeViewItem* Root() { return &m_root; }
    VTreeViewItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const VTreeViewItem* item, int column = 0) const;
    VTreeViewItem* Resolve(VTreeViewItem* item) { return item ? item : &m_root; }
    // `fill`, when given, sets each new row's cells (StoreCell) before any
    // view hears of the rows; it gets the row's index in `data`.
    void Insert(VTreeViewItem* parent, uint8_t state, int32_t childCount, const VArray<void*>& data,
                const std::function<void(size_t, VTreeViewItem*)>& fill = nullptr);
    VTreeViewItem* Find(void* data) const;
    // Every item's children put in `less` order, keeping the order of
    // those it finds equal. `runs`, when given, are where the top-level
    // rows' runs already in that order begin: they are merged, not sorted.
    void Sort(const std::function<bool(VTreeViewItem*, VTreeViewItem*)>& less, const std::vector<size_t>& runs = {});
    void RemoveDescendants(VTreeViewItem* item);
    void Remove(VTreeViewItem* item);
    void SetCell(VTreeViewItem* item, uint32_t mask, int column, const char* text, int32_t childCount,
                 const QIcon& icon);
    // Writes a cell's text and icon without telling the views; true when
    // the cell changed.
    static bool StoreCell(VTreeViewItem* item, uint32_t mask, int column, const char* text, const QIcon& icon);
    int InsertHeader(int index, const char* caption, uint32_t alignment);
    void RemoveHeader(int index);
    void SetFullRow(bool on) { m_fullRow = on; }
    // Hands `data` out from mimeData until it is taken; answers whether it was.
    void OfferDragData(QMimeData* data) { m_dragData = data; m_dragDataTaken = false; }
    bool TakeBackDragData() { m_dragData = nullptr; return m_dragDataTaken; }

private:
    void SortChildren(VTreeViewItem* owner, const std::function<bool(VTreeViewItem*, VTreeViewItem*)>& less,
                      const std::vector<size_t>* runs = nullptr);
    // The children from `first` to the last, which have none of their own.
    void RemoveLastChildren(VTreeViewItem* owner, size_t first);

    VTreeView* m_view;
    VTreeViewItem m_root;
    VArray<HeaderInfo> m_headers{6};
    bool m_fullRow = false;
    // One entry per user-data value: the item inserted last with it.
    std::map<void*, VTreeViewItem*> m_byData;
    QMimeData* m_dragData = nullptr;
    mutable bool m_dragDataTaken = false;
};

class VSortingModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit VSortingModel(VTreeView* view) : m_view(view) {}
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    VTreeView* m_view;
};

class VStyledItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void SetFullRow(bool on) { m_fullRow = on; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_fullRow = false;
};
