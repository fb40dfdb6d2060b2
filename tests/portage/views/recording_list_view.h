// A toolkit half for the file list's logic that keeps rows in a vector and
// records what the logic asked of it: the rows, their selection, the
// current and top rows, the columns, the edits and the menus.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "portage/views/explorer_list_view_base.h"

namespace twtest {

// A row's handle is the ExtraLVInfo pointer itself, and the view owns these objects. `rows` and
// `selected` run in parallel: whatever adds, removes or reorders one must do the same to the
// other.
class RecordingListView : public ExplorerListViewBase {
public:
    using ExplorerListViewBase::ExplorerListViewBase;
    // The rows are raw pointers, so the vector alone would not free them.
    ~RecordingListView() override { DeleteAllItems(); }

    struct Column {
        std::string title;
        int alignment;
        int width;
    };
    std::vector<ExtraLVInfo*> rows;
    std::vector<bool> selected;
    std::vector<Column> columns;
    std::vector<int> order;
    int current = 0;
    int top = 0;
    int visible = 10;
    int clientWidth = 600;
    bool focus = true;
    bool busyCursor = false;
    int editing = -1;   // the row whose label is being edited
    std::vector<int> menus;

    // Takes over the rows and appends them. The resize keeps the existing flags and leaves the new
    // rows unselected.
    bool InsertItems(const std::vector<ExtraLVInfo*>& add) override
    {
        rows.insert(rows.end(), add.begin(), add.end());
        selected.resize(rows.size(), false);
        return true;
    }
    Row InsertItem(ExtraLVInfo* row) override
    {
        InsertItems({row});
        return row;
    }
    void DeleteItem(Row row) override
    {
        // A row that is not in the list is ignored. `current` and `top` are positions and are not
        // moved when a row goes.
        int i = IndexOf(row);
        if (i < 0)
            return;
        delete rows[size_t(i)];
        rows.erase(rows.begin() + i);
        selected.erase(selected.begin() + i);
    }
    bool DeleteAllItems() override
    {
        for (ExtraLVInfo* row : rows)
            delete row;
        rows.clear();
        selected.clear();
        return true;
    }
    int GetRowCount() const override { return int(rows.size()); }
    Row GetRowAt(int index) const override { return rows[size_t(index)]; }
    ExtraLVInfo* GetItemData(Row row) const override { return static_cast<ExtraLVInfo*>(row); }
    std::vector<Row> GetSelectedRows() const override
    {
        std::vector<Row> out;
        for (size_t i = 0; i < rows.size(); i++)
            if (selected[i])
                out.push_back(rows[i]);
        return out;
    }
    // The row must be in the list, since the index from IndexOf is used unchecked. Unlike
    // SelectItem, this leaves the other rows and `current` alone.
    void SetRowSelected(Row row, bool on) override { selected[size_t(IndexOf(row))] = on; }
    void SelectItem(Row row) override
    {
        std::fill(selected.begin(), selected.end(), false);
        selected[size_t(IndexOf(row))] = true;
        current = IndexOf(row);
    }
    int GetTopRow() const override { return top; }
    int GetCurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    // Null when the list is empty or when `current` lies past the end after rows were deleted.
    Row GetCurrentRow() const override { return current < int(rows.size()) ? rows[size_t(current)] : nullptr; }
    int GetVisibleRowCount() const override { return visible; }
    // Scrolls by as little as possible. With `top` 0 and 10 visible rows, index 12 makes `top` 3,
    // so rows 3 to 12 show; index 5 changes nothing.
    void EnsureVisibleIndex(int index) override
    {
        if (index < top)
            top = index;
        else if (index >= top + visible)
            top = index - visible + 1;
    }
    void EnsureVisible(Row row) override { EnsureVisibleIndex(IndexOf(row)); }
    void RefreshRow(Row) override {}
    void SortItems() override
    {
        // Each row travels with its selection flag, so the selection follows the rows and not
        // their old places. `current` keeps its number and may then point at a different row.
        std::vector<std::pair<ExtraLVInfo*, bool>> both;
        for (size_t i = 0; i < rows.size(); i++)
            both.push_back({rows[i], selected[i]});
        std::stable_sort(both.begin(), both.end(),
                         [this](const auto& a, const auto& b) { return CompareRows(a.first, b.first) < 0; });
        for (size_t i = 0; i < rows.size(); i++) {
            rows[i] = both[i].first;
            selected[i] = both[i].second;
        }
    }
    void SetRedraw(bool) override {}
    void Repaint() override {}
    bool HasFocus() const override { return focus; }
    void EditLabel(Row row) override
    {
        // The logic may refuse the edit, and `editing` then keeps its earlier value.
        if (OnBeginLabelEdit(row))
            editing = IndexOf(row);
    }
    int GetClientWidth() const override { return clientWidth; }
    void SetColumn(int index, const char* title, int alignment, int width) override
    {
        // Columns may be set in any order; skipped ones are filled with an empty title and zero
        // width until they are set.
        if (int(columns.size()) <= index)
            columns.resize(size_t(index) + 1);
        columns[size_t(index)] = {title, alignment, width};
    }
    void DeleteColumn(int index) override
    {
        if (index < int(columns.size()))
            columns.erase(columns.begin() + index);
    }
    void SetColumnOrder(const std::vector<int>& positions) override { order = positions; }
    void SetColumnWidth(int index, int width) override
    {
        if (index < int(columns.size()))
            columns[size_t(index)].width = width;
    }
    void ShowContextMenu(const QPoint&, int kind) override { menus.push_back(kind); }
    void SetBusyCursor(bool on) override { busyCursor = on; }

    // Ends the edit of the row being edited, with the text or none.
    void FinishEdit(const char* text)
    {
        // Read before `editing` is cleared. With no edit under way the row is null and is still
        // passed on.
        Row row = editing >= 0 ? rows[size_t(editing)] : nullptr;
        // Cleared before the call, so that an edit which the logic starts from inside
        // OnEndLabelEdit is not wiped afterwards.
        editing = -1;
        OnEndLabelEdit(row, text);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (ExtraLVInfo* row : rows)
            out.push_back(GetRowText(row, 0).GetString());
        return out;
    }
    // Gives the first row whose text in column 0 matches exactly, or null.
    Row Named(const std::string& name)
    {
        for (ExtraLVInfo* row : rows)
            if (GetRowText(row, 0).GetString() == name)
                return row;
        return nullptr;
    }
    // Replaces the whole selection. Every name must belong to a row, as the index found is not
    // checked; `current` stays where it is.
    void Select(const std::vector<std::string>& names)
    {
        std::fill(selected.begin(), selected.end(), false);
        for (const std::string& name : names)
            selected[size_t(IndexOf(Named(name)))] = true;
    }
    int IndexOf(Row row) const
    {
        auto it = std::find(rows.begin(), rows.end(), static_cast<ExtraLVInfo*>(row));
        return it == rows.end() ? -1 : int(it - rows.begin());
    }
};

}  // namespace twtest
