/*
 * Holds the order and width of a pane's columns between the stored list-view state and the view.
 * Load starts from the defaults and overlays the stored places, the view reports changes through
 * the setters, and Store replaces the stored columns with the current ones.
 */
#include "portage/documents/list_column_layout.h"

#include "config/profile_view_states.h"

namespace {

const ListColumn kDefaults[ListColumnLayout::kColumnSlots] = {
    {0, -1, 0, "Name"}, {1, -1, 1, "Size"}, {2, -1, 0, "Type"}, {3, -1, 0, "Date Modified"}, {4, -1, 0, "Attributes"},
};

}  // namespace

ListColumnLayout::ListColumnLayout()
{
    for (int i = 0; i < kColumnSlots; i++)
        m_columns[i] = kDefaults[i];
}

void ListColumnLayout::Load(const VProfileListViewState& state, bool showAttributes)
{
    m_flag = state.m_flag;
    m_second = state.m_second;
    m_third = state.m_third;
    m_fourth = state.m_fourth;
    SetShowAttributes(showAttributes);
    for (int i = 0; i < kColumnSlots; i++)
        m_columns[i] = kDefaults[i];
    unsigned stored = state.m_columns.GetCount();
    if (stored < 4)
        return;
    // Only slots 0 to 4 exist: of seven stored columns the last two are ignored.
    for (unsigned i = 0; i < stored && i < unsigned(kColumnSlots); i++) {
        m_columns[i].position = state.m_columns.GetAt(i).position;
        m_columns[i].width = state.m_columns.GetAt(i).width;
    }
}

void ListColumnLayout::Store(VProfileListViewState& state) const
{
    state.m_flag = m_flag;
    state.m_second = m_second;
    state.m_third = m_third;
    state.m_fourth = m_fourth;
    state.m_columnCount = kColumnSlots;
    state.m_columns.RemoveAll();
    for (const ListColumn& column : m_columns) {
        VProfileListViewState::ColumnInfo info;
        info.width = column.width;
        // Hidden columns are told by position -1 rather than by this flag.
        info.visible = true;
        info.position = column.position;
        state.m_columns.Add(info);
    }
    // The text follows the fields, so that the option reads as changed.
    state.SetText(state.GetText().GetString());
}

void ListColumnLayout::SetColumnPlace(int index, int32_t position, int32_t width)
{
    if (index < 0 || index >= kColumnSlots)
        return;
    m_columns[index].position = position;
    m_columns[index].width = width;
}

void ListColumnLayout::SetColumnCount(int32_t count)
{
    // Clamped to the slots: -2 becomes 0 and 9 becomes 5.
    m_columnCount = count < 0 ? 0 : (count > kColumnSlots ? kColumnSlots : count);
}

void ListColumnLayout::SetSort(int32_t column, int32_t direction)
{
    m_fourth = column;
    // The cast is undone in GetSortDirection, so a direction of -1 survives the unsigned field.
    m_third = unsigned(direction);
}
