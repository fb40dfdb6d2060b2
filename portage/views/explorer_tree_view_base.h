// The logic of the folder tree: nodes that grow on demand from the
// document, the chain down to the shown folder, a selection the document
// may refuse (and then rolls back), and the listing steps for an expanded
// node. The toolkit half carries out the node operations; nodes are opaque
// handles to it.
#pragma once

#include <QPoint>

#include <vector>

#include "portage/views/explorer_view_base.h"

struct ExtraTVInfo {
    VUnknownPointer<FileAttributes> item;
    bool loaded = false;
    bool IsParentEntry() const { return false; }
};

class ExplorerTreeViewBase : public ExplorerViewBase {
public:
    using Node = void*;

    ExplorerTreeViewBase(ExplorerDocument* document, TemplateFrame* frame);
    ~ExplorerTreeViewBase() override;

    // The toolkit half's node operations; a null parent is the top level.
    virtual Node InsertItem(Node parent, ExtraTVInfo* data, bool hasChildren) = 0;
    virtual void DeleteItem(Node node) = 0;
    virtual void DeleteChildren(Node node) = 0;
    virtual void SelectItem(Node node) = 0;
    virtual Node GetRootItem() const = 0;
    virtual Node GetNextSibling(Node node) const = 0;
    virtual Node GetChildItem(Node node) const = 0;
    virtual Node GetSelectedItem() const = 0;
    virtual ExtraTVInfo* GetItemData(Node node) const = 0;
    virtual bool ItemHasChildren(Node node) const = 0;
    virtual void SortItems() = 0;
    virtual void Expand(Node node) = 0;
    virtual void Collapse(Node node) = 0;
    virtual void SetChildCount(Node node, int count) = 0;
    virtual void SetRedraw(bool on) = 0;
    virtual void Repaint() = 0;
    virtual bool HasFocus() const = 0;
    virtual void EditLabel(Node node) = 0;

    // The toolkit's questions and notices.
    void OnSelChanged(Node current, Node previous);
    bool CanChangeSelection() const;
    // False refuses the expansion.
    bool OnItemExpanding(Node node, bool expand);
    bool OnBeginLabelEdit(Node node);
    void OnEndLabelEdit(Node node, const char* text);
    // The node's entry becomes the item list; false without one.
    bool PrepareContextMenu(Node node);
    static std::vector<ContextMenuEntry> MenuLayout();
    // The layout with each entry enabled for the item list.
    std::vector<ContextMenuEntry> ContextMenuEntries() const;
    // "&Open" of the menu: the context node becomes the selection.
    void OpenContextNode();
    // The menu's "&Open" selects the context node; the rest as the list's.
    bool RunCommand(ExplorerCommand command) override;

    // The tree pane switched on in a window that shows a folder.
    void BuildTreeAlong(FileAttributes* folder);
    void StartRename() override;
    void RenameSelected();
    bool GetEditItems(ItemList& out) override;
    bool GetPasteTarget(ItemList& out) override;
    // The selected node's entry, for the frame's selection.
    FileAttributes* GetSelectedFolder() const;

    void OnUpdate(int hint, ViewUpdateData* data);

private:
    Node InsertFolder(Node parent, FileAttributes* entry);
    Node FindChild(Node parent, const FileAttributes* entry) const;
    Node FindOrBuildPath(const ItemList& chain);
    Node FindPath(const ItemList& chain) const;
    void SelectQuietly(Node node);

    Node m_previous = nullptr;
    Node m_pending = nullptr;
    bool m_expandPending = false;
    int m_folderCount = 0;
    bool m_quiet = false;
    Node m_contextNode = nullptr;
    static bool s_returning;
};
