/*
 * Keeps the folder tree in step with the document: it asks the document to show or list a folder
 * when the user selects or expands a node, and fills the nodes from the hints that come back
 * through OnUpdate. A listing arrives in steps, so the node it belongs to is held in m_pending
 * between them, and the selected node is used when that is null. m_expandPending records that the
 * node should open when the listing ends, and m_previous where to return if it fails. Context menu
 * and rename first put the node's entry into m_items, on which the commands then act.
 */
#include "portage/views/explorer_tree_view_base.h"

// Shared by all trees; true while a refused selection is being rolled back.
bool ExplorerTreeViewBase::s_returning = false;


ExplorerTreeViewBase::ExplorerTreeViewBase(ExplorerDocument* document, TemplateFrame* frame)
    : ExplorerViewBase(document, frame)
{
}

ExplorerTreeViewBase::~ExplorerTreeViewBase() = default;

ExplorerTreeViewBase::Node ExplorerTreeViewBase::InsertFolder(Node parent, FileAttributes* entry)
{
    auto* data = new ExtraTVInfo;
    // The smart pointer assigned below holds this reference, and it is released when the node's
    // data is deleted.
    entry->AddRef();
    data->item = entry;
    return InsertItem(parent, data, m_document->HasChildren(entry));
}

ExplorerTreeViewBase::Node ExplorerTreeViewBase::FindChild(Node parent, const FileAttributes* entry) const
{
    // Entries are matched with IsSameItem, not by address, since the document may hand out another
    // object for the same folder. A null parent searches the top level.
    for (Node node = parent ? GetChildItem(parent) : GetRootItem(); node; node = GetNextSibling(node)) {
        ExtraTVInfo* data = GetItemData(node);
        if (data && m_document->IsSameItem(data->item.Get(), entry))
            return node;
    }
    return nullptr;
}

ExplorerTreeViewBase::Node ExplorerTreeViewBase::FindOrBuildPath(const ItemList& chain)
{
    Node node = nullptr;
    for (size_t i = 0; i < chain.size(); i++) {
        // Reuses the nodes that exist and adds the missing ones. For a chain root, A, B with root
        // and A in the tree, the first two are found and only B is inserted under A.
        Node found = (i == 0 || ItemHasChildren(node)) ? FindChild(node, chain[i].Get()) : nullptr;
        node = found ? found : InsertFolder(node, chain[i].Get());
    }
    return node;
}

ExplorerTreeViewBase::Node ExplorerTreeViewBase::FindPath(const ItemList& chain) const
{
    Node node = nullptr;
    for (size_t i = 0; i < chain.size(); i++) {
        // Unlike FindOrBuildPath this adds nothing, so looking for a removed folder cannot bring
        // it back. An empty chain gives null.
        node = FindChild(node, chain[i].Get());
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

void ExplorerTreeViewBase::SelectQuietly(Node node)
{
    // OnSelChanged returns at once while this is set. Without it, a selection that merely follows
    // the document would ask it to show the same folder again.
    m_quiet = true;
    SelectItem(node);
    m_quiet = false;
}

void ExplorerTreeViewBase::OnSelChanged(Node current, Node previous)
{
    if (m_quiet)
        return;
    // A new choice cancels an expansion still waiting for its listing. m_previous stays set after
    // ShowFolder succeeds, because the listing may yet fail and OnUpdate then goes back to it.
    m_expandPending = false;
    m_previous = previous;
    ExtraTVInfo* data = current ? GetItemData(current) : nullptr;
    if (data == nullptr)
        return;
    if (m_document->ShowFolder(m_frame, data->item.Get()))
        return;
    // Going from A to B, a refusal of B selects A again, which can re-enter this method for A. If
    // A is refused as well, the flag is already true and the root is selected instead, so the two
    // nodes cannot bounce back and forth.
    if (s_returning) {
        SelectItem(GetRootItem());
        s_returning = false;
    } else {
        s_returning = true;
        SelectItem(m_previous);
        s_returning = false;
    }
    m_previous = nullptr;
}

bool ExplorerTreeViewBase::CanChangeSelection() const
{
    return m_document->IsBrowsable() && !m_busy;
}

bool ExplorerTreeViewBase::OnItemExpanding(Node node, bool expand)
{
    // A set m_pending means that a listing or BuildTreeAlong is already at work, and its own
    // Expand calls must pass without starting another listing.
    if (!expand || m_pending)
        return true;
    if (node == nullptr)
        return false;
    // The selected node is listed through its selection, so nothing is requested here; the flag
    // makes the end of that listing expand it.
    if (node == GetSelectedItem()) {
        m_expandPending = true;
        return true;
    }
    ExtraTVInfo* data = GetItemData(node);
    if (data && data->loaded)
        return true;
    if (!m_document->IsBrowsable() || m_busy || data == nullptr)
        return false;
    // Set before RefreshFolder, so that listing steps arriving during the call go to this node and
    // not to the selected one. A refusal clears all three again.
    m_expandPending = true;
    m_pending = node;
    m_previous = GetSelectedItem();
    if (m_document->RefreshFolder(m_frame, data->item.Get()))
        return true;
    m_pending = m_previous = nullptr;
    m_expandPending = false;
    return false;
}

bool ExplorerTreeViewBase::OnBeginLabelEdit(Node node)
{
    ExtraTVInfo* data = node ? GetItemData(node) : nullptr;
    if (data == nullptr)
        return false;
    // On success the entry stays in m_items until the edit ends, and OnEndLabelEdit renames that
    // entry; on refusal the list is emptied.
    SetItemList(ItemList{data->item}, false);
    if (!m_document->CanRename(m_items, false)) {
        SetItemList(ItemList(), false);
        return false;
    }
    return true;
}

void ExplorerTreeViewBase::OnEndLabelEdit(Node node, const char* text)
{
    if (!HasFocus())
        return;
    if (m_document->IsBrowsable() && text && *text && node && !m_items.empty()) {
        // A copy of the pointer keeps the entry alive should Rename lead to a new item list.
        VUnknownPointer<FileAttributes> item = m_items[0];
        m_document->Rename(m_frame, item.Get(), text);
    }
}

bool ExplorerTreeViewBase::PrepareContextMenu(Node node)
{
    // Remembered for Open and Rename, which act on the node under the menu even if another one is
    // selected. Stored even when null, so an old node is not used again.
    m_contextNode = node;
    ExtraTVInfo* data = node ? GetItemData(node) : nullptr;
    if (data == nullptr)
        return false;
    SetItemList(ItemList{data->item}, false);
    return true;
}

std::vector<ContextMenuEntry> ExplorerTreeViewBase::MenuLayout()
{
    return EntryMenu(false, true);
}

std::vector<ContextMenuEntry> ExplorerTreeViewBase::ContextMenuEntries() const
{
    std::vector<ContextMenuEntry> out = MenuLayout();
    for (ContextMenuEntry& entry : out)
        if (entry.command != kCmdSeparator && entry.shared == nullptr)
            entry.enabled = IsCommandEnabled(entry.command);
    return out;
}

bool ExplorerTreeViewBase::RunCommand(ExplorerCommand command)
{
    // In the tree, Open means selecting the node, not handing its entry to EditItems as the base
    // class does.
    if (command != kCmdOpen)
        return ExplorerViewBase::RunCommand(command);
    if (!IsCommandEnabled(command))
        return false;
    OpenContextNode();
    return true;
}

void ExplorerTreeViewBase::OpenContextNode()
{
    if (m_contextNode && m_contextNode != GetSelectedItem()) {
        m_previous = GetSelectedItem();
        // Not a quiet selection: OnSelChanged must run so that the document shows the folder.
        SelectItem(m_contextNode);
    }
}

void ExplorerTreeViewBase::StartRename()
{
    if (m_contextNode)
        EditLabel(m_contextNode);
}

void ExplorerTreeViewBase::RenameSelected()
{
    if (Node node = GetSelectedItem())
        EditLabel(node);
}

bool ExplorerTreeViewBase::GetEditItems(ItemList& out)
{
    // The Edit commands use the selected folder and not m_items, which may still hold the entry of
    // an earlier context menu.
    if (FileAttributes* folder = GetSelectedFolder()) {
        folder->AddRef();
        out.push_back(VUnknownPointer<FileAttributes>(folder));
    }
    return !out.empty();
}

bool ExplorerTreeViewBase::GetPasteTarget(ItemList& out)
{
    return GetEditItems(out);
}

FileAttributes* ExplorerTreeViewBase::GetSelectedFolder() const
{
    Node node = GetSelectedItem();
    ExtraTVInfo* data = node ? GetItemData(node) : nullptr;
    return data ? data->item.Get() : nullptr;
}

void ExplorerTreeViewBase::BuildTreeAlong(FileAttributes* folder)
{
    // Works only on an empty tree, as it inserts without looking for nodes that are already there.
    if (GetRootItem() || folder == nullptr)
        return;
    ItemList chain;
    if (!m_document->GetAncestors(folder, chain) || chain.empty())
        return;
    Node current = nullptr;
    FileAttributes* parentFolder = nullptr;
    // Each level inserts all folders of the parent and then goes down into the one on the chain.
    // For root, A, B the first pass adds the top level, the second the folders of root, the third
    // those of A; the folders of B follow after the loop.
    for (size_t level = 0; level < chain.size(); level++) {
        ItemList children;
        if (!m_document->GetChildFolders(parentFolder, children))
            break;
        Node match = nullptr;
        for (const VUnknownPointer<FileAttributes>& child : children) {
            Node node = InsertFolder(current, child.Get());
            if (m_document->IsSameItem(child.Get(), chain[level].Get()))
                match = node;

        }
        if (current)
            if (ExtraTVInfo* data = GetItemData(current))
                data->loaded = true;
        if (match == nullptr)
            break;
        // Any non-null value makes OnItemExpanding let the Expand below through without asking for
        // a listing.
        m_pending = match;
        if (current)
            Expand(current);
        current = match;
        parentFolder = chain[level].Get();
    }
    if (current == nullptr)
        return;
    ItemList last;
    if (m_document->GetChildFolders(parentFolder, last)) {
        for (const VUnknownPointer<FileAttributes>& child : last)
            InsertFolder(current, child.Get());
        if (ExtraTVInfo* data = GetItemData(current))
            data->loaded = true;
    }
    m_pending = current;
    SortItems();
    Expand(current);
    // Quiet, because the window already shows this folder.
    SelectQuietly(current);
    m_pending = nullptr;
}

void ExplorerTreeViewBase::OnUpdate(int hint, ViewUpdateData* data)
{
    switch (hint) {
    case kHintRootItemAdded:
        if (data && data->item) {
            Node node = InsertFolder(nullptr, data->item);
            SelectQuietly(node);
            // The new root opens when its listing ends; the quiet selection has left this flag
            // alone.
            m_expandPending = true;
        }
        return;
    case kHintBusyChanged:
        if (data)
            OnBusyChanged(data->action != 0);
        return;
    case kHintFolderSelected:
    case kHintFolderRefreshed: {
        if (!IsForThisFrame(data) || data->item == nullptr)
            return;
        ItemList chain;
        if (!m_document->GetAncestors(data->item, chain) || chain.empty())
            return;
        Node node = FindOrBuildPath(chain);
        // The listing that follows belongs to this folder. It is marked before the selection
        // moves, and a mere refresh never moves it.
        if (node != GetSelectedItem())
            m_pending = node;
        if (hint == kHintFolderSelected)
            SelectQuietly(node);
        return;
    }
    case kHintItemRemoved: {
        if (!IsForThisFrame(data) || !m_document->IsTreeItem(data->item))
            return;
        ItemList chain;
        if (m_document->GetAncestors(data->item, chain))
            if (Node node = FindPath(chain))
                DeleteItem(node);
        Repaint();
        return;
    }
    case kHintItemsChanged: {
        Node selected = GetSelectedItem();
        if (!IsForThisFrame(data) || selected == nullptr)
            return;
        for (FileAttributes* item : data->items)
            if (m_document->IsTreeItem(item) && FindChild(selected, item) == nullptr)
                InsertFolder(selected, item);
        Repaint();
        return;
    }
    case kHintRedrawAll:
        SetRedraw(false);
        SetRedraw(true);
        Repaint();
        return;
    case kHintListingStep: break;
    default: return;
    }
    if (data == nullptr) {
        // A step without data sends the tree back to the earlier node. This selection is not
        // quiet, so the document is asked to show that folder again.
        if (m_previous)
            SelectItem(m_previous);
        return;
    }
    if (!IsForThisFrame(data))
        return;
    Node node = m_pending ? m_pending : GetSelectedItem();
    ExtraTVInfo* info = node ? GetItemData(node) : nullptr;
    if (info == nullptr)
        return;
    switch (data->action) {
    case kListingBegin:
        DeleteChildren(node);
        // Cleared so that kListingAddItems fills the node afresh. kListingBeginKnown instead keeps
        // the children of a loaded node and drops only those of one not fully read.
        info->loaded = false;
        m_folderCount = 0;
        return;
    case kListingBeginKnown:
        if (!info->loaded && ItemHasChildren(node))
            DeleteChildren(node);
        m_folderCount = 0;
        return;
    case kListingUpdatesOff: SetRedraw(false); return;
    case kListingAddItems:
        if (info->loaded)
            return;
        for (FileAttributes* item : data->items)
            if (m_document->IsTreeItem(item)) {
                InsertFolder(node, item);
                m_folderCount++;
            }
        return;
    case kListingUpdatesOn: SetRedraw(true); return;
    case kListingEnd:
    case kListingChangeFailed:
        Repaint();
        if (data->action == kListingEnd) {
            SortItems();
            // Expanded while m_pending is still set, so OnItemExpanding does not start a second
            // listing for a node not yet marked loaded.
            if (m_expandPending)
                Expand(node);
            if (!info->loaded) {
                info->loaded = true;
                // Replaces the estimate from HasChildren: ten items with three folders give 3, and
                // none give 0. A node already loaded is skipped, since its items were not counted
                // and the 0 would be wrong.
                SetChildCount(node, m_folderCount);
            }
        } else if (m_expandPending) {
            Collapse(node);
        }
        m_pending = m_previous = nullptr;
        m_expandPending = false;
        return;
    default: return;
    }
}
