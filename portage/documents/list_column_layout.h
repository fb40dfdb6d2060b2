// A pane's list columns: order, width and alignment of Name, Size, Type,
// Date Modified and Attributes, read from the stored list-view state and
// written back to it when the pane closes.
#pragma once

#include <cstdint>

class VProfileListViewState;

struct ListColumn {
    int32_t position;    // display order; -1 hidden
    int32_t width;       // -1: the view's default
    int32_t alignment;   // 1: right-aligned
    const char* title;
};

class ListColumnLayout {
public:
    static const int kColumnSlots = 5;
    static const int kAttributesColumn = 4;

    ListColumnLayout();

    // The view settings and, when the state holds at least four columns,
    // their places; a missing fifth keeps its default.
    void Load(const VProfileListViewState& state, bool showAttributes);
    // All five columns, whatever is shown.
    void Store(VProfileListViewState& state) const;

    // 5 with the attributes column, else 4.
    int32_t GetColumnCount() const { return m_columnCount; }
    void SetShowAttributes(bool on) { m_columnCount = on ? kColumnSlots : kColumnSlots - 1; }
    // The list view shows or hides columns from the end.
    void SetColumnCount(int32_t count);
    const ListColumn& Column(int index) const { return m_columns[index]; }
    // The list view reports its columns here before the layout is stored.
    void SetColumnPlace(int index, int32_t position, int32_t width);

    // The list view's sort, kept in the third and fourth view settings.
    int32_t GetSortDirection() const { return int32_t(m_third); }
    int32_t GetSortColumn() const { return m_fourth; }
    void SetSort(int32_t column, int32_t direction);

    // The view's own four settings, copied through unchanged.
    bool m_flag = false;
    int m_second = 0;
    unsigned m_third = 0;
    int m_fourth = 0;

private:
    int32_t m_columnCount = kColumnSlots - 1;
    ListColumn m_columns[kColumnSlots];
};
