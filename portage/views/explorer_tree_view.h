// The toolkit half of the folder tree: a VTreeView whose nodes carry
// ExtraTVInfo, asking the logic before a selection or an expansion.
#pragma once

#include "portage/views/explorer_tree_view_base.h"
#include "portage/views/explorer_widget.h"

class FileSystemDocument;

class ExplorerTreeView : public ExplorerWidget, public ExplorerTreeViewBase {
    Q_OBJECT
public:
    ExplorerTreeView(FileSystemDocument* notifier, ExplorerDocument* document, TemplateFrame* frame, QWidget* parent);
    ~ExplorerTreeView() override;

    // ExplorerTreeViewBase.
    Node InsertItem(Node parent, ExtraTVInfo* data, bool hasChildren) override;
    void DeleteItem(Node node) override;
    void DeleteChildren(Node node) override;
    void SelectItem(Node node) override;
    Node GetRootItem() const override;
    Node GetNextSibling(Node node) const override;
    Node GetChildItem(Node node) const override;
    Node GetSelectedItem() const override;
    ExtraTVInfo* GetItemData(Node node) const override;
    bool ItemHasChildren(Node node) const override;
    void SortItems() override { VTreeView::SortItems(); }
    void Expand(Node node) override;
    void Collapse(Node node) override;
    void SetChildCount(Node node, int count) override;
    void SetRedraw(bool on) override { setUpdatesEnabled(on); }
    void Repaint() override { viewport()->update(); }
    bool HasFocus() const override;
    void EditLabel(Node node) override;
    void SetBusyCursor(bool on) override;

    // VTreeView.
    void GetItemInfo(ItemInfoRequest* request) override;
    void OnDeleteItem(VTreeViewItem* item) override;
    int OnSelectionChanging(VTreeViewItem*, VTreeViewItem*) override { return CanChangeSelection() ? 0 : 1; }
    int OnItemExpanding(VTreeViewItem* item, uint32_t action) override;
    int CompareItems(VTreeViewItem* a, VTreeViewItem* b) override;
    int OnBeginLabelEdit(VTreeViewItem* item) override { return ExplorerTreeViewBase::OnBeginLabelEdit(item) ? 0 : 1; }
    void OnEndLabelEdit(VTreeViewItem* item, const char* text) override { ExplorerTreeViewBase::OnEndLabelEdit(item, text); }
    // The selected folder is dragged; drops land on the folder under the
    // pointer, and empty space takes none.
    void OnBeginDrag(int, int) override;
    void OnBeginRightDrag(int, int) override { OnBeginDrag(0, 0); }
    int OnDragEnter(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) override
    {
        return OnDragMove(data, buttonsAndModifiers, point);
    }
    int OnDragMove(const QMimeData* data, uint32_t buttonsAndModifiers, const QPoint* point) override;
    int OnDropEx(const QMimeData* data, int effect, int effect2, const QPoint* point) override;

signals:
    void FileViewFocused();

public slots:
    void OnUpdateView(int hint, ViewUpdateData* data) { OnUpdate(hint, data); }
    void OnSelChanged(VTreeViewItem* current, VTreeViewItem* previous)
    {
        ExplorerTreeViewBase::OnSelChanged(current, previous);
    }
    void OnItemExpanded(VTreeViewItem*, uint32_t) {}
    // Edit > Cut, Copy and Paste of the main window.
    void OnEditCut() { EditCutCopy(true); }
    void OnEditCopy() { EditCutCopy(false); }
    void OnEditPaste() { EditPaste(); }

protected:
    // The menu of the node under the pointer, or of the selected node from
    // the keyboard; none over empty space.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A pane laid out smaller keeps the selected folder in sight.
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override
    {
        VTreeView::focusInEvent(event);
        emit FileViewFocused();
        BecomeActiveView();
    }

private:
    FileAttributes* DropTargetAt(const QPoint* point);
};
