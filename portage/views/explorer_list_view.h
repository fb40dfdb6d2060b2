// The toolkit half of the file list: a flat VTreeView whose rows carry
// ExtraLVInfo, drawing the texts the logic fetches from the document.
#pragma once

#include "portage/views/explorer_list_view_base.h"
#include "portage/views/explorer_widget.h"

class FileSystemDocument;
class QMenu;

class ExplorerListView : public ExplorerWidget, public ExplorerListViewBase {
    Q_OBJECT
public:
    ExplorerListView(FileSystemDocument* notifier, ExplorerDocument* document, TemplateFrame* frame, QWidget* parent);
    ~ExplorerListView() override;

    // ExplorerListViewBase.
    bool InsertItems(const std::vector<ExtraLVInfo*>& rows) override;
    Row InsertItem(ExtraLVInfo* row) override;
    void DeleteItem(Row row) override;
    bool DeleteAllItems() override;
    int GetRowCount() const override;
    Row GetRowAt(int index) const override;
    ExtraLVInfo* GetItemData(Row row) const override;
    std::vector<Row> GetSelectedRows() const override;
    void SetRowSelected(Row row, bool selected) override;
    void SelectItem(Row row) override;
    int GetTopRow() const override;
    int GetCurrentIndex() const override;
    void SetCurrentIndex(int index) override;
    Row GetCurrentRow() const override;
    int GetVisibleRowCount() const override;
    void EnsureVisibleIndex(int index) override;
    void EnsureVisible(Row row) override;
    void RefreshRow(Row row) override;
    void SortItems() override;
    void SortRuns(const std::vector<size_t>& runs) override;
    void SetRedraw(bool on) override;
    void Repaint() override;
    bool HasFocus() const override;
    void EditLabel(Row row) override;
    int GetClientWidth() const override;
    void SetColumn(int index, const char* title, int alignment, int width) override;
    void SetColumnWidth(int index, int width) override;
    void DeleteColumn(int index) override;
    void SetColumnOrder(const std::vector<int>& positions) override;
    void ShowContextMenu(const QPoint& point, int kind) override;
    void SetBusyCursor(bool on) override;

    // VTreeView.
    void GetItemInfo(ItemInfoRequest* request) override;
    void OnDeleteItem(VTreeViewItem* item) override;
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return 0; }
    int OnItemExpanding(VTreeViewItem*, uint32_t) override { return 0; }
    int CompareItems(VTreeViewItem* a, VTreeViewItem* b) override;
    int OnBeginLabelEdit(VTreeViewItem* item) override;
    void OnEndLabelEdit(VTreeViewItem* item, const char* text) override;
    // Drags of the selection and drops onto a row or the folder, through
    // the document; the right button's drop shows its menu.
    void OnBeginDrag(int, int) override { BeginDrag(); }
    void OnBeginRightDrag(int, int) override { BeginDrag(); }
    int OnDragEnter(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) override;
    int OnDragMove(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) override;
    int OnDropEx(const QMimeData* data, int effect, int effect2, const QPoint* point) override;

    // The menu last shown, for the tests (null until one was shown).
    QMenu* LastMenu() const { return m_lastMenu; }
    // Builds the menu of the kind without running it.
    QMenu* BuildContextMenu(int kind);

signals:
    void FileViewFocused();

public slots:
    void OnUpdateView(int hint, ViewUpdateData* data) { OnUpdate(hint, data); }
    void OnDblClk() { OnActivate(); }
    void OnReturn() { OnActivate(); }
    void OnColumnClick(int column) { ExplorerListViewBase::OnColumnClick(column); }
    void OnNewFileRequested(const QString& name) { StartNewFile(name.toUtf8().constData()); }
    // Edit > Cut, Copy and Paste of the main window.
    void OnEditCut() { EditCutCopy(true); }
    void OnEditCopy() { EditCutCopy(false); }
    void OnEditPaste() { EditPaste(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Without a main window, the folder menu's bookmarks come from the document.
    bool AddOwnSubmenu(QMenu* menu, const ContextMenuEntry& entry) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tells the header's presses from its other events: a column resized
    // while the header is pressed was sized by the user.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginDrag();
    // The entry under the point; null for empty space or "..".
    FileAttributes* DropTargetAt(const QPoint* point);

    QMenu* m_lastMenu = nullptr;
    bool m_headerPressed = false;
};
