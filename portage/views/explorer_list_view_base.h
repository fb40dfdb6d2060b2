// The logic of the file list: rows with the parent entry "..", sorting by
// any column, the listing steps of the document, in-place rename and new
// file, activation and the three context-menu kinds. The toolkit half
// carries out the row operations; rows are opaque handles to it.
#pragma once

#include <QPoint>

#include <cstdint>
#include <vector>

#include "portage/views/explorer_view_base.h"

struct ViewUpdateData;

// One row's data, owned by the row.
struct ExtraLVInfo {
    enum Kind : int { kEntry = 0, kParent = 1, kNew = 2 };
    VUnknownPointer<FileAttributes> item;
    int kind = kEntry;
    bool IsParentEntry() const { return kind == kParent; }

    // The type name and extension, made on the first sort by type: the
    // comparisons of a sort would otherwise build them for every call.
    void CacheType() const;
    mutable const FileAttributes* typeOf = nullptr;
    mutable VString typeName;
    mutable VString extension;
};

class ExplorerListViewBase : public ExplorerViewBase {
public:
    using Row = void*;

    ExplorerListViewBase(ExplorerDocument* document, TemplateFrame* frame);
    ~ExplorerListViewBase() override;

    // The toolkit half's row operations.
    // Rows take their data; false inserts nothing (and frees nothing).
    virtual bool InsertItems(const std::vector<ExtraLVInfo*>& rows) = 0;
    virtual Row InsertItem(ExtraLVInfo* row) = 0;
    virtual void DeleteItem(Row row) = 0;
    virtual bool DeleteAllItems() = 0;
    virtual int GetRowCount() const = 0;
    virtual Row GetRowAt(int index) const = 0;
    virtual ExtraLVInfo* GetItemData(Row row) const = 0;
    virtual std::vector<Row> GetSelectedRows() const = 0;
    virtual void SetRowSelected(Row row, bool selected) = 0;
    virtual void SelectItem(Row row) = 0;
    virtual int GetTopRow() const = 0;
    virtual int GetCurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual Row GetCurrentRow() const = 0;
    virtual int GetVisibleRowCount() const = 0;
    virtual void EnsureVisibleIndex(int index) = 0;
    virtual void EnsureVisible(Row row) = 0;
    virtual void RefreshRow(Row row) = 0;
    virtual void SortItems() = 0;
    // `runs` are where the runs of rows already in order begin; they are
    // merged into one.
    virtual void SortRuns(const std::vector<size_t>& runs)
    {
        (void)runs;
        SortItems();
    }
    virtual void SetRedraw(bool on) = 0;
    virtual void Repaint() = 0;
    virtual bool HasFocus() const = 0;
    virtual void EditLabel(Row row) = 0;
    virtual int GetClientWidth() const = 0;
    virtual void SetColumn(int index, const char* title, int alignment, int width) = 0;
    virtual void SetColumnWidth(int index, int width) = 0;
    virtual void DeleteColumn(int index) = 0;
    virtual void SetColumnOrder(const std::vector<int>& positions) = 0;
    virtual void ShowContextMenu(const QPoint& point, int kind) = 0;

    // Row texts: column 0 the name, then the document's column texts.
    VString GetRowText(Row row, int column);
    // The list comparison with the sort key; <0, 0, >0.
    int CompareRows(const ExtraLVInfo* a, const ExtraLVInfo* b) const;
    int32_t GetSortKey() const;
    int GetSortColumn() const { return m_sortColumn; }
    int GetSortDirection() const { return m_sortDirection; }

    // The frame's initial update: columns and sorting from the table.
    void SetUpColumns();
    void ShowColumn(int index, bool show);
    // The list may be set up before its window was laid out: the columns
    // that took the default width take it anew from each new client width,
    // until the user sizes a column.
    void RefitDefaultColumns();
    void OnColumnSizedByUser() { m_defaultColumns.clear(); }
    void OnColumnClick(int column);
    // Double click and Return.
    void OnActivate();
    void GoToParent();
    // The document's bookmark of that index, entered from the shown folder.
    void OpenBookmark(int index);
    void SelectAll();
    void InvertSelection();
    // File > Rename and the context menu's Rename.
    void RenameCurrent();
    void StartRename() override;
    // File > New > File; null proposes the first free "New Document" name.
    void StartNewFile(const char* name);
    const VString& GetPendingName() const { return m_pendingName; }
    bool IsEditing() const { return m_editing; }
    // Label edits: false refuses; a null text is a cancelled edit.
    bool OnBeginLabelEdit(Row row);
    void OnEndLabelEdit(Row row, const char* text);

    // The context menu: the kind for the row (null: the folder's background),
    // with the item list filled for its commands.
    int PrepareContextMenu(Row row);
    static std::vector<ContextMenuEntry> MenuLayout(int kind);
    std::vector<ContextMenuEntry> ContextMenuEntries(int kind) const;
    void SetContextRow(Row row) { m_contextRow = row; }

    bool GetEditItems(ItemList& out) override;
    bool GetPasteTarget(ItemList& out) override;
    // The selected rows' items; parentEntry set when ".." is among them.
    void GetSelectedItems(ItemList& out, bool& parentEntry) const;
    FileAttributes* GetShownFolder() const { return m_shownFolder.Get(); }

    // The document's hints.
    void OnUpdate(int hint, ViewUpdateData* data);

    // Comparisons made since the counter was last reset (for the bench).
    static uint64_t s_comparisons;

private:
    void ResetContent();
    void RestoreTopAndCurrent();
    void RefreshAllRows();
    // The whole list sorted; at a listing's end, its batches merged.
    void SortRows();
    Row FindRowOfItem(const FileAttributes* item) const;
    Row FindRowByName(const char* name) const;
    int DefaultWidth() const;
    // The Name column takes the spare share, the others one each.
    int DefaultWidthOf(int column) const { return column == 0 ? 2 * DefaultWidth() : DefaultWidth(); }

    VUnknownPointer<FileAttributes> m_shownFolder;
    bool m_editing = false;
    int m_sortColumn = -1;
    int m_sortDirection = -1;
    int m_savedTop = 0;
    int m_savedCurrent = 0;
    // Each batch of a listing is sorted as it comes, so that its end merges
    // the batches instead of sorting every row of a big folder at once:
    // where each batch begins, while the rows have not changed otherwise.
    std::vector<size_t> m_runs;
    bool m_runsKept = false;
    Row m_contextRow = nullptr;
    VString m_pendingName;
    uint32_t m_pendingAttributes = 0;
    std::vector<int> m_defaultColumns;   // at the default width, by index
    int m_defaultWidth = 0;              // the width they were given
};
