// The synchronize list on the tree view: rows keep their compared item as
// data, colours come from the item's planned action, and the context menu
// offers the row commands or the category commands.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "portage/synchronize/synchronize_view_base.h"
#include "widgets/views/tree_view.h"

class QAction;
class QMenu;

class SynchronizeView : public VTreeView, public SynchronizeViewBase {
    Q_OBJECT
public:
    SynchronizeView(ISynchronizeViewFrame* frame, QWidget* parent);
    ~SynchronizeView() override;

    int RowCount() const { return int(m_rows.size() + m_pending.size()); }
    // The row of an item as the model shows it (tests, bench).
    QModelIndex IndexOf(ComparisonItem* item, int column = 0);
    ComparisonItem* ItemAtRow(int row);
    RowList CurrentSelection() { return SelectedRows(); }
    // Sorts every row with a key of CompareRows (the bench times it).
    void SortWithKey(int key) { SortRows(key); }
    // Reads the menu the context event would show, without running it.
    QMenu* BuildContextMenu(const QPoint& viewPosition);
    // Every row goes: the comparison its rows point into is about to.
    void ForgetRows();

public slots:
    void OnItemChanged() { OnRowSelectionChanged(); }
    void OnContextSynchronizeItem() { SynchronizeRows(m_menuRows); }
    void OnContextSynchronizeUpload() { TransferRows(m_menuRows, false); }
    void OnContextSynchronizeDownload() { TransferRows(m_menuRows, true); }
    void OnContextSynchronizeProperties();
    void OnContextSynchronizeAll() { SynchronizeAll(kSyncMaskAll); }
    void OnContextSynchronizeSourceOnly() { SynchronizeAll(kSyncMaskSourceOnly); }
    void OnContextSynchronizeSourceNewer() { SynchronizeAll(kSyncMaskSourceNewer); }
    void OnContextSynchronizeTargetOnly() { SynchronizeAll(kSyncMaskTargetOnly); }
    void OnContextSynchronizeTargetNewer() { SynchronizeAll(kSyncMaskTargetNewer); }
    void OnContextSynchronizeDifferent() { SynchronizeAll(kSyncMaskDifferent); }

public:
    // The properties dialog of the first row.
    void ShowProperties(const RowList& rows);

protected:
    // VTreeView.
    void GetItemInfo(ItemInfoRequest* request) override;
    void OnDeleteItem(VTreeViewItem*) override {}
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return 0; }
    int OnItemExpanding(VTreeViewItem*, uint32_t) override { return 0; }
    int CompareItems(VTreeViewItem* a, VTreeViewItem* b) override;
    int OnBeginLabelEdit(VTreeViewItem*) override { return 1; }
    void OnEndLabelEdit(VTreeViewItem*, const char*) override {}
    void OnBeginDrag(int, int) override {}
    void OnBeginRightDrag(int, int) override {}
    int OnDragEnter(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    int OnDragMove(const QMimeData*, uint32_t, const QPoint*) override { return 0; }
    void OnDragLeave() override {}
    int OnDrop(const QMimeData*, int, const QPoint*) override { return 0; }
    int OnDropEx(const QMimeData*, int, int, const QPoint*) override { return 0; }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    // SynchronizeViewBase.
    void RefreshDisplay() override;
    int GetColumnWidth(int column) override;
    void GetColumnOrder(int order[4]) override;
    void InsertColumn(int index, const char* text, int width) override;
    void AddRow(ComparisonItem* item, int kind, const VString texts[4]) override;
    void SetRowText(Row row, int column, const char* text) override;
    void DeleteRow(Row row) override;
    Row FindRow(ComparisonItem* item) override;
    RowList AllRows() override;
    RowList SelectedRows() override;
    void SetBusyLook(bool busy) override;
    void SortRows(int key) override;
    void EnsureVisible(Row row) override;
    const char* ReadListState() override;
    void WriteListState(const char* text) override;

private:
    struct PendingRow {
        ComparisonItem* item;
        int kind;
        VString texts[4];
    };
    // Inserts the added rows in one step: the model, the proxy and the
    // tree each pay once per batch instead of once per row.
    void FlushRows();
    static std::string SortText(ComparisonItem* item, int key);

    std::unordered_map<ComparisonItem*, VTreeViewItem*> m_rows;
    std::vector<PendingRow> m_pending;
    QAction* m_actions[10];
    RowList m_menuRows;
    int m_sortKey = 0;
    VString m_stateText;
};
