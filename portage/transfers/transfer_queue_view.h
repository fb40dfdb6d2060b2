// The transfer queue list in its dock window: the tree view over the queue
// logic, its row and column menus and the Delete key.
#pragma once

#include <QHeaderView>
#include <QMenu>

#include "portage/dragdrop/queue_drop.h"
#include "portage/transfers/transfer_queue_view_base.h"
#include "widgets/views/tree_view.h"

class QAction;

// Movable sections; a right click asks for the column menu.
class TransferQueueHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TransferQueueHeader(QWidget* parent);

signals:
    void ColumnMenuRequested(const QPoint& globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class TransferQueueView : public VTreeView, public TransferQueueViewBase {
    Q_OBJECT
public:
    TransferQueueView(QWidget* parent, GuiAppBase* app);
    ~TransferQueueView() override;

    QSize sizeHint() const override;
    // The row menu as it would open now (the tests read its states).
    QMenu* BuildRowMenu();
    QMenu* GetColumnMenu() { return &m_columnMenu; }

public slots:
    void OnDelete();
    void OnSelectAll() { SelectAll(); }
    void OnTransferAll() { TransferAll(); }
    void OnTransferSelected() { TransferSelected(); }
    void OnRemoveAll() { RemoveAll(); }
    void OnRemoveSelected() { RemoveSelected(); }
    void OnRemoveFinished() { RemoveFinished(); }
    void OnCancelSelected() { CancelSelected(); }
    void OnCancelAll() { CancelAll(); }
    void ToggleColumn(QAction* action);

protected:
    // TransferQueueViewBase.
    void InitView() override;
    int GetClientWidth() override { return width() - 1; }
    void SetFocus() override { setFocus(Qt::OtherFocusReason); }
    void EnsureVisible(Row row) override { VTreeView::EnsureVisible(row); }
    int InsertColumn(int position, int alignment, int width, const char* title) override;
    int GetFittingWidth(int id) override;
    void SetItemText(Row row, int viewColumn, const char* text) override;
    int GetItemCount() override { return GetChildCount(nullptr); }
    int GetSelectedCount() override { return VTreeView::GetSelectedCount(); }
    TransferQueueItem* GetItemData(Row row) override;
    Row GetRowAt(int index) override { return GetChildItemAt(nullptr, index); }
    Row FindItem(TransferQueueItem* item) override;
    void DeleteItem(Row row) override { VTreeView::DeleteItem(row); }
    std::vector<Row> InsertItems(const std::vector<TransferQueueItem*>& items) override;
    bool IsSelected(Row row) override { return GetItemState(row, kStateSelected) != 0; }
    void SelectRow(Row row, bool selected) override { SetItemState(row, selected ? uint32_t(kStateSelected) : 0u, kStateSelected); }
    int GetColumnWidth(int viewColumn) override;
    void DeleteColumn(int viewColumn) override { VTreeView::DeleteColumn(viewColumn); }
    std::vector<int> GetColumnLayout() override;
    bool ConfirmRemoveAll() override;
    bool ConfirmRemoveItems(const std::vector<TransferQueueItem*>& items) override;
    void ShowRefusedRequest() override;
    void OnColumnsChanged() override;

    // VTreeView: the queue edits, expands, sorts and drops nothing yet.
    void GetItemInfo(ItemInfoRequest*) override {}
    void OnDeleteItem(VTreeViewItem* item) override;
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return 0; }
    int OnItemExpanding(VTreeViewItem*, uint32_t) override { return 1; }
    int CompareItems(VTreeViewItem*, VTreeViewItem*) override { return 0; }
    int OnBeginLabelEdit(VTreeViewItem*) override { return 1; }
    void OnEndLabelEdit(VTreeViewItem*, const char*) override {}
    void OnBeginDrag(int, int) override {}
    void OnBeginRightDrag(int, int) override {}
    // Files dropped here go to a file window (queue_drop.h).
    int OnDragEnter(const QMimeData* data, uint32_t, const QPoint*) override { return m_drops.DragEnter(data); }
    int OnDragMove(const QMimeData*, uint32_t, const QPoint*) override { return m_drops.DragMove(); }
    void OnDragLeave() override { m_drops.DragLeave(); }
    int OnDrop(const QMimeData* data, int, const QPoint*) override { return m_drops.Drop(data) ? 1 : 0; }
    int OnDropEx(const QMimeData*, int, int, const QPoint*) override { return -1; }

    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowColumnMenu(const QPoint& globalPosition);
    void FitStatusColumn(int viewColumn, const QString& text);

    QMenu m_columnMenu;
    // The Status column's width as this view last set it; another one was
    // the user's choice.
    int m_statusFitWidth = -1;
    QueueDropHandler m_drops;
};
