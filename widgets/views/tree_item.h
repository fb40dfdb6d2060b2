// One node of the tree view's model: the owner's user data and the texts
// and icons of its cells.
#pragma once

#include <QIcon>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class VTreeModel;

class VTreeViewItem {
public:
    enum ColumnMask : uint32_t { kText = 1, kIcon = 2 };

    struct ColumnInfo {
        uint32_t mask = 0;
        QIcon icon;
        VString text;
    };

    void* GetData() const { return m_userData; }
    VTreeViewItem* GetParent() const { return m_parent; }
    int32_t GetRow() const { return m_row; }
    uint8_t GetState() const { return m_state; }
    // The cell's record, or null when nothing was set for that column.
    const ColumnInfo* GetColumn(int column) const;
    // A place in an order the owner worked out beforehand, so that a sort
    // compares two numbers; -1 when the item has none.
    int32_t GetSortRank() const { return m_sortRank; }
    void SetSortRank(int32_t rank) { m_sortRank = rank; }

private:
    friend class VTreeModel;
    friend class VTreeView;

    void* m_userData = nullptr;
    VTreeViewItem* m_parent = nullptr;
    std::vector<std::unique_ptr<VTreeViewItem>> m_children;
    int32_t m_row = 0;
    std::unique_ptr<VArray<ColumnInfo>> m_columns;
    int32_t m_childCount = 0;
    int32_t m_cursor = 0;
    uint8_t m_state = 0;
    int32_t m_sortRank = -1;
};
