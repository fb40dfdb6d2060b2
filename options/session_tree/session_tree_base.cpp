/*
 * Fills, filters, sorts and walks a tree of session folders and sessions, using item primitives
 * such as InsertItem and GetChild. A reload creates the folder items for the whole store first,
 * while the sessions of a folder are read only once PopulateFolder is called for it. Display
 * options, sort order and the last selected path pass through the global configuration, so they
 * outlive a tree. Selection changes are turned into command states, and the trees of the process
 * are listed so that a change in one can reload the others.
 */
#include "options/session_tree/session_tree_base.h"

#include <strings.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "config/config_save_lock.h"
#include "config/model/connect_config.h"
#include "config/model/sibling_programs.h"
#include "options/session_tree/session_tree_host.h"
#include "options/session_tree/session_tree_store.h"

namespace {

// The live trees, not owned: the constructor adds each one and the destructor takes it out. Being
// a function-local static, the list exists before the first tree needs it.
std::vector<SessionTreeBase*>& Trees()
{
    static std::vector<SessionTreeBase*> trees;
    return trees;
}

// Item ids start at a random value per process, so that a record another
// process wrote is unlikely to name an item here; the path check does the rest.
uint32_t NextItemId()
{
    static uint32_t next = [] {
        std::random_device seed;
        // Setting the lowest bit keeps the first id from being zero.
        return uint32_t(seed()) | 1u;
    }();
    // Zero is skipped on wraparound: after 0xFFFFFFFF the counter is 0, so the next call draws 0,
    // returns 1 instead and leaves the counter at 2.
    uint32_t id = next++;
    return id ? id : next++;
}

GlobalConfig& Global() { return *GetGlobalConfig(); }

}  // namespace

// The caller owns the result until it is given to an item; FreeItemData deletes it from there.
SessionTreeItemData* NewSessionTreeItemData(int32_t kind)
{
    auto* data = new SessionTreeItemData;
    data->kind = kind;
    data->id = NextItemId();
    return data;
}

void NotifyOtherSessionTrees(SessionTreeBase* origin)
{
    // Walks a copy, because a reload may create or destroy trees and so change the list. Each tree
    // is looked up in the live list again just before it is called.
    std::vector<SessionTreeBase*> trees = Trees();
    for (SessionTreeBase* tree : trees)
        if (tree != origin && std::find(Trees().begin(), Trees().end(), tree) != Trees().end())
            tree->RequestReload();
}

// A null initial path differs from an empty one: in selection mode null means that no row is
// selected when no path is found, while an empty path falls back to the root.
SessionTreeBase::SessionTreeBase(bool hideProductToggles, bool alwaysInTab, bool selectionMode, bool inPane,
                                 const char* initialPath)
    : m_hideProductToggles(hideProductToggles), m_alwaysInTab(alwaysInTab), m_selectionMode(selectionMode),
      m_inPane(inPane), m_selectNothing(selectionMode && !initialPath), m_initialPath(initialPath ? initialPath : "")
{
    m_sortOrder = Global().GetNumber("Connect Dialog Sort Order");
    ReadDisplayOptions();
    m_rememberedPath = Global().GetText("Connect Expand Path");
    m_rememberedExpanded = Global().GetFlag("Is Expanded");
    Trees().push_back(this);
}

// Leaves the list first, so that NotifyOtherSessionTrees can no longer reach a tree that is being
// torn down.
SessionTreeBase::~SessionTreeBase()
{
    Trees().erase(std::remove(Trees().begin(), Trees().end(), this), Trees().end());
    ClearConnectList();
}

void SessionTreeBase::ReadDisplayOptions()
{
    m_showDetails = Global().GetFlag("Show Details on Connect Dialog");
    m_showTerminalOnly = Global().GetFlag("Show Terminal Only Sessions");
    m_showTransferOnly = Global().GetFlag("Show Transfer Only Sessions");
}

// A reload clears every item, which would pull the rows from under a deletion in progress; it is
// only noted then.
void SessionTreeBase::RequestReload()
{
    if (m_deleting) {
        m_refreshPending = true;
        return;
    }
    RefreshView();
}

// Builds the path from the item upwards and leaves out the root's own text: session web in folder
// prod below the root gives prod/web, and the root gives an empty path.
VString SessionTreeBase::GetItemPath(TreeItem item)
{
    VString path;
    for (TreeItem at = item; at && !IsRootItem(at); at = GetParentItem(at))
        path = path.IsEmpty() ? GetItemText(at) : GetItemText(at) + "/" + path;
    return path;
}

bool SessionTreeBase::IsFolder(TreeItem item) { return GetItemKind(item) == kItemFolder; }

// Zero stands for no item or an item without data, so callers need not test for null first.
int32_t SessionTreeBase::GetItemKind(TreeItem item)
{
    SessionTreeItemData* data = item ? GetItemData(item) : nullptr;
    return data ? data->kind : 0;
}

// The folder a new entry would go into: a folder itself, a session's parent, and the root when
// there is neither.
TreeItem SessionTreeBase::FolderOf(TreeItem item)
{
    if (!item)
        return GetRootItem();
    if (IsFolder(item))
        return item;
    TreeItem parent = GetParentItem(item);
    return parent ? parent : GetRootItem();
}

// Also clears the selection, so callers that still need the selected items must collect them
// beforehand. With several selected, the first decides.
TreeItem SessionTreeBase::CurrentFolder()
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    TreeItem folder = items.empty() ? GetRootItem() : FolderOf(items[0]);
    ClearSelection();
    return folder;
}

VString SessionTreeBase::GetCurrentFolderPath() { return GetItemPath(CurrentFolder()); }

int SessionTreeBase::ChildIndex(TreeItem item)
{
    TreeItem parent = GetParentItem(item);
    for (int i = 0, n = GetChildCount(parent); i < n; ++i)
        if (GetChild(parent, i) == item)
            return i;
    return -1;
}

TreeItem SessionTreeBase::GetFirstSessionChild(TreeItem item)
{
    for (int i = 0, n = GetChildCount(item); i < n; ++i)
        if (!IsFolder(GetChild(item, i)))
            return GetChild(item, i);
    return nullptr;
}

// ---- building the tree

TreeItem SessionTreeBase::AddFolderItem(TreeItem parent, const char* name, const char* path, bool pathIsParent,
                                        int32_t where, TreeItem after)
{
    TreeItem item = InsertItem(parent, where, after, name, NewSessionTreeItemData(kItemFolder));
    // With pathIsParent the name is joined to the path; otherwise the path is already the folder's
    // own. The root needs the second form, since its shown name, Sessions, belongs to no path.
    VString folderPath = pathIsParent ? JoinSessionPath(path, name) : VString(path);
    std::unique_ptr<TreeStore> own;
    CountRead();
    // Only marks the row as expandable; the sessions themselves wait for PopulateFolder.
    if (FillDatabase(own).FolderHasEntries(folderPath.GetString()))
        ShowChildIndicator(item);
    return item;
}

// The path for the fill comes from GetItemPath, so the item has to be in the tree before its
// subfolders can be read.
TreeItem SessionTreeBase::AddFolderItemAndLoad(TreeItem parent, const char* name, bool hasChildren,
                                               const InsertPosition& at)
{
    TreeItem item = InsertItem(parent, at.where, at.after, name, NewSessionTreeItemData(kItemFolder));
    if (hasChildren) {
        ShowChildIndicator(item);
        PopulateFolders(item, GetItemPath(item), false);
    }
    return item;
}

// Returns null for a session named Default, in any case, directly below the root: it gets no row.
// The same name in a subfolder is shown.
TreeItem SessionTreeBase::AddSessionItem(TreeItem parent, const char* name, const InsertPosition& at)
{
    if (IsRootItem(parent) && strcasecmp(name, "Default") == 0)
        return nullptr;
    return InsertItem(parent, at.where, at.after, name, NewSessionTreeItemData(kItemSession));
}

// Creates the rows of all folders below this one, depth first, and fills in the sessions only of
// those that are to be open. With restore, the open ones come from the set that SaveExpandState
// captured, otherwise from the store if folder states are saved.
void SessionTreeBase::PopulateFolders(TreeItem folder, const VString& path, bool restore)
{
    bool hideDots = Global().GetFlag("Hide Dot Session Files");
    VStringArray folders;
    std::unique_ptr<TreeStore> own;
    SessionDatabase& db = FillDatabase(own);
    CountRead();
    db.GetFolderNames(path.GetString(), folders, m_sortOrder, hideDots);
    for (unsigned i = 0; i < folders.GetCount(); ++i) {
        TreeItem child = AddFolderItem(folder, folders[i].GetString(), path.GetString(), true, kInsertLast, nullptr);
        PopulateFolders(child, JoinSessionPath(path.GetString(), folders[i].GetString()), restore);
    }
    // While a filter is being applied every folder is filled, since a match may sit in a closed
    // one.
    bool open = m_populateAll;
    if (!open && restore)
        open = m_expandedFolders.count(path.GetString()) != 0;
    if (!open && !restore && Global().GetFlag("Save Connect Dialog Folder State")) {
        CountRead();
        open = db.IsFolderExpanded(path.GetString());
    }
    if (open) {
        // Comes after the subfolder loop, so sessions are appended behind the folders; the insert
        // position searches count on that order.
        PopulateFolder(folder);
        ExpandItem(folder);
    }
}

// Adds the names that pass the text filter and the product filter. The text test comes first
// because it needs no read from the store.
void SessionTreeBase::PopulateSessions(TreeItem folder, const VStringArray& names, const VString& path,
                                       SessionDatabase& db)
{
    bool productFilter = false;
    int product = kProductFileClient;
    if (IsTerminalProduct()) {
        // Showing the other product's sessions means not filtering at all: in the terminal
        // product, m_showTransferOnly lets every session through, and without it only those for
        // the terminal client stay.
        productFilter = !m_showTransferOnly;
        product = kProductTerminalClient;
    } else if (IsFileProduct()) {
        productFilter = !m_showTerminalOnly;
    }
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (!m_filterText.IsEmpty()) {
            // The filter text was lowered when it was set, so lowering the name makes the search
            // ignore case.
            VString lower = names[i];
            lower.MakeLower();
            if (lower.Find(m_filterText) < 0)
                continue;
        }
        if (productFilter) {
            CountRead();
            if (!db.IsSessionForProduct(product, JoinSessionPath(path.GetString(), names[i].GetString()).GetString()))
                continue;
        }
        AddSessionItem(folder, names[i].GetString(), PositionAtEnd());
    }
    // Set even if no name passed, so that an empty or fully filtered folder is not read again.
    if (SessionTreeItemData* data = GetItemData(folder))
        data->populated = true;
    OnFolderPopulated(folder);
}

// Does nothing for a session or for a folder already filled, so it can be called before every use
// of a folder's children without adding rows twice.
void SessionTreeBase::PopulateFolder(TreeItem item)
{
    SessionTreeItemData* data = item ? GetItemData(item) : nullptr;
    if (!data || data->kind != kItemFolder || data->populated)
        return;
    VString path = GetItemPath(item);
    std::unique_ptr<TreeStore> own;
    SessionDatabase& db = FillDatabase(own);
    VStringArray names;
    CountRead();
    db.GetSessionNames(path.GetString(), names, m_sortOrder, Global().GetFlag("Hide Dot Session Files"));
    PopulateSessions(item, names, path, db);
}

// Returns whether any session is left below the folder. firstSession is set once, to the first
// session met from top to bottom, and must be null on entry for that.
bool SessionTreeBase::PruneFoldersWithoutSessions(TreeItem folder, TreeItem& firstSession)
{
    bool any = false;
    for (int i = 0; i < GetChildCount(folder);) {
        TreeItem child = GetChild(folder, i);
        if (!IsFolder(child)) {
            if (!firstSession)
                firstSession = child;
            any = true;
            ++i;
            continue;
        }
        if (PruneFoldersWithoutSessions(child, firstSession)) {
            any = true;
            ++i;
        } else {
            // The index stays put, as the next sibling moves into the place of the deleted one.
            DeleteItem(child);
        }
    }
    return any;
}

// Rebuilds the tree from the store and then selects a path: the remembered one with restore or
// remembered, the initial one in selection mode, otherwise the one selected just before.
void SessionTreeBase::Reload(bool restore, bool remembered)
{
    // Noted as text before ClearTree, because item handles do not survive it.
    std::vector<TreeItem> selected;
    GetSelectedItems(selected);
    VString notedPath;
    bool notedExpanded = false;
    if (!selected.empty()) {
        notedPath = GetItemPath(selected[0]);
        notedExpanded = IsFolder(selected[0]) && IsItemExpanded(selected[0]);
    }
    ClearTree();
    // Items of the old tree are gone; their addresses may come back.
    m_cutItem = m_dropTarget = m_dragSource = m_newFolderItem = nullptr;
    WaitCursor wait;
    // One store for the whole fill.
    TreeStore store;
    // Points to a local, so it must be null again on each way out; FillDatabase would otherwise
    // use a store that is gone.
    m_fillStore = &store;
    TreeItem root = AddFolderItem(nullptr, "Sessions", "", false, kInsertLast, nullptr);
    PopulateFolders(root, VString(), restore);

    VString path;
    bool expand;
    if (restore || remembered) {
        path = m_rememberedPath;
        expand = m_rememberedExpanded;
    } else if (m_selectionMode) {
        path = m_initialPath;
        expand = false;
    } else {
        path = notedPath;
        expand = notedExpanded;
    }
    if (!m_filterText.IsEmpty()) {
        TreeItem first = nullptr;
        // Runs only after the whole fill, when every folder has its sessions. The root itself is
        // kept even if nothing matched.
        PruneFoldersWithoutSessions(root, first);
        if (first && m_selectFirstMatch) {
            // Cleared on use, so one request selects the first match once and later reloads go by
            // path again.
            m_selectFirstMatch = false;
            SetCurrentItem(first);
            m_fillStore = nullptr;
            return;
        }
    }
    // Null means the path was not found or was the root's empty path; in both cases the root is
    // selected unless nothing should be.
    TreeItem found = SelectPath(path.GetString(), expand);
    if (found)
        SetCurrentItem(found);
    else if (!m_selectNothing)
        SetCurrentItem(root);
    m_fillStore = nullptr;
}

// Gives the store shared by a running reload, or opens one held by own. In the second case the
// reference lives only as long as own does.
SessionDatabase& SessionTreeBase::FillDatabase(std::unique_ptr<TreeStore>& own)
{
    if (m_fillStore)
        return m_fillStore->db;
    own.reset(new TreeStore);
    return own->db;
}

// State must be saved before the reload, as it is read from the rows that the reload removes.
void SessionTreeBase::Refresh(bool saveState, bool capture, bool restore)
{
    if (saveState)
        SaveExpandState(capture);
    // Read again each time, because another tree may have changed the shared setting.
    m_sortOrder = Global().GetNumber("Connect Dialog Sort Order");
    m_pasteAvailable = false;
    EnablePaste(false);
    Reload(restore, restore);
}

// An active filter has to go through SetFilterText, which turns on the filling of all folders that
// matching depends on.
void SessionTreeBase::RefreshView()
{
    if (m_filterText.IsEmpty())
        Refresh(false, false, false);
    else
        SetFilterText("", true);
}

// With keep, the present filter is applied again and text does not replace it; false then means
// there was no filter to apply.
bool SessionTreeBase::SetFilterText(const char* text, bool keep)
{
    // Taken before the text changes: only the step from no filter to a filter captures the open
    // folders, and clearing the filter restores them. Typing w and then we captures once, at w.
    bool wasEmpty = m_filterText.IsEmpty();
    bool starts = wasEmpty && text && *text;
    bool ends = !wasEmpty && (!text || !*text);
    if (!keep) {
        m_filterText = text ? text : "";
        m_filterText.MakeLower();
    } else if (m_filterText.IsEmpty()) {
        return false;
    }
    // On only for the duration of this refresh, so that later fills open folders by their saved
    // state.
    m_populateAll = !m_filterText.IsEmpty();
    Refresh(wasEmpty, starts, ends);
    m_populateAll = false;
    return true;
}

void SessionTreeBase::SetSortOrder(int order)
{
    // Written first, because Refresh takes the order from the global configuration.
    Global().SetNumber("Connect Dialog Sort Order", order);
    if (m_filterText.IsEmpty())
        Refresh(true, false, false);
    else
        SetFilterText("", true);
    BroadcastSessionChange(true, false);
}

// Steps through the orders 0, 1, 2 and back to 0.
void SessionTreeBase::CycleSortOrder() { SetSortOrder((m_sortOrder + 1) % 3); }

// Needs no reload, since GetToolTip checks the flag whenever a tip is asked for.
void SessionTreeBase::ToggleDescriptions()
{
    m_showDetails = !m_showDetails;
    Global().SetFlag("Show Details on Connect Dialog", m_showDetails);
}

void SessionTreeBase::ToggleShowTerminalSessions()
{
    m_showTerminalOnly = !m_showTerminalOnly;
    Global().SetFlag("Show Terminal Only Sessions", m_showTerminalOnly);
    // The product filter is applied as rows are created, so a changed option needs new rows.
    Reload(false, false);
}

void SessionTreeBase::ToggleShowTransferSessions()
{
    m_showTransferOnly = !m_showTransferOnly;
    Global().SetFlag("Show Transfer Only Sessions", m_showTransferOnly);
    Reload(false, false);
}

// Visits folders only, each before its subfolders, and not parent itself. The child count is taken
// before the visits, so visit may fill the folder it is given but must not add or remove its
// siblings.
void SessionTreeBase::ForEachFolder(TreeItem parent, const std::function<void(TreeItem)>& visit)
{
    for (int i = 0, n = GetChildCount(parent); i < n; ++i) {
        TreeItem child = GetChild(parent, i);
        if (!IsFolder(child))
            continue;
        visit(child);
        ForEachFolder(child, visit);
    }
}

// Leaves out parent, which is why SaveExpandState enters the root as an empty path itself.
void SessionTreeBase::CollectExpandedFolders(TreeItem parent, std::set<std::string>& out)
{
    ForEachFolder(parent, [&](TreeItem folder) {
        if (IsItemExpanded(folder))
            out.insert(GetItemPath(folder).GetString());
    });
}

void SessionTreeBase::SaveFolderStates(TreeItem parent, SessionDatabase& db)
{
    ConfigSaveLock hold;
    ForEachFolder(parent, [&](TreeItem folder) {
        db.SetFolderExpanded(GetItemPath(folder).GetString(), IsItemExpanded(folder));
    });
}

void SessionTreeBase::RestoreFolderStates(TreeItem parent, SessionDatabase& db)
{
    ForEachFolder(parent, [&](TreeItem folder) {
        if (db.IsFolderExpanded(GetItemPath(folder).GetString())) {
            PopulateFolder(folder);
            ExpandItem(folder);
        }
    });
}

// Keeps the selected path and the open folders. Capture holds them in this tree, for the end of a
// filter; the rest goes to the global configuration and the store. Without a selection nothing is
// saved.
void SessionTreeBase::SaveExpandState(bool capture)
{
    std::vector<TreeItem> selected;
    GetSelectedItems(selected);
    if (selected.empty())
        return;
    TreeItem first = selected[0];
    VString path = GetItemPath(first);
    bool expanded = IsFolder(first) && IsItemExpanded(first);
    if (capture) {
        m_rememberedPath = path;
        m_rememberedExpanded = expanded;
        m_expandedFolders.clear();
        if (TreeItem root = GetRootItem()) {
            if (IsItemExpanded(root))
                m_expandedFolders.insert("");
            CollectExpandedFolders(root, m_expandedFolders);
        }
    }
    // A tree used for picking a session leaves the saved state of the main one alone.
    if (m_selectionMode)
        return;
    Global().SetText("Connect Expand Path", path.GetString());
    Global().SetFlag("Is Expanded", expanded);
    ConfigSaveLock hold;
    if (Global().GetFlag("Auto Save Options"))
        SaveGlobalConfig();
    if (Global().GetFlag("Save Connect Dialog Folder State")) {
        TreeStore store;
        // The root is stored under the empty path here, because SaveFolderStates covers only the
        // folders below it.
        store.db.SetFolderExpanded("", IsItemExpanded(GetRootItem()));
        SaveFolderStates(GetRootItem(), store.db);
    }
}

// Returns the item at the path, filling and opening folders on the way, or null if a part is
// missing. An empty path gives null as well, though the root is expanded if asked. Names must
// match in case.
TreeItem SessionTreeBase::SelectPath(const char* path, bool expand)
{
    TreeItem root = GetRootItem();
    if (!root)
        return nullptr;
    if (!path || !*path) {
        if (expand)
            ExpandItem(root);
        return nullptr;
    }
    ExpandItem(root);
    if (*path == '/')
        ++path;
    VStringArray parts;
    VString rest = path;
    TreeItem at = root;
    while (!rest.IsEmpty()) {
        // Splits off one name per turn: prod/eu/web gives prod with eu/web left, then eu with web
        // left, then web with nothing left.
        int slash = rest.Find('/');
        VString part = slash < 0 ? rest : rest.Left(slash);
        rest = slash < 0 ? VString() : rest.Mid(slash + 1);
        // The sessions of this level may not have been read yet, and the last part of the path can
        // be one.
        PopulateFolder(at);
        TreeItem next = nullptr;
        for (int i = 0, n = GetChildCount(at); i < n && !next; ++i)
            if (GetItemText(GetChild(at, i)) == part)
                next = GetChild(at, i);
        if (!next)
            return nullptr;
        at = next;
        // Folders on the way are opened always, the last one only if expand asks for it.
        if (!rest.IsEmpty())
            ExpandItem(at);
    }
    if (IsFolder(at) && expand) {
        PopulateFolder(at);
        ExpandItem(at);
    }
    return at;
}

// ---- positions

InsertPosition SessionTreeBase::PositionAfterOrFirst(TreeItem previous)
{
    InsertPosition at;
    // A position is given as a row to follow, so a place before the first row needs its own value.
    at.where = previous ? kInsertAfter : kInsertFirst;
    at.after = previous;
    if (previous)
        at.reference = GetItemText(previous);
    return at;
}

// Stops at the first session or the first folder with a greater name, ignoring case. With folders
// alpha and gamma and then session beta, delta goes after alpha and zeta after gamma, still ahead
// of the session.
InsertPosition SessionTreeBase::FindFolderInsertPosition(TreeItem folder, const char* name)
{
    InsertPosition at;
    TreeItem previous = nullptr;
    for (int i = 0, n = GetChildCount(folder); i < n; ++i) {
        TreeItem child = GetChild(folder, i);
        if (!IsFolder(child) || GetItemText(child).CompareNoCase(name) > 0) {
            return PositionAfterOrFirst(previous);
        }
        previous = child;
    }
    at.where = kInsertLast;
    return at;
}

InsertPosition SessionTreeBase::FindSessionInsertPosition(TreeItem folder, const char* name)
{
    InsertPosition at;
    TreeItem previous = nullptr;
    for (int i = 0, n = GetChildCount(folder); i < n; ++i) {
        TreeItem child = GetChild(folder, i);
        // Folders are passed over but remembered, so a session that sorts first lands right behind
        // the last folder.
        if (IsFolder(child)) {
            previous = child;
            continue;
        }
        VString text = GetItemText(child);
        int order = m_sortOrder == kSortLogical ? text.CompareLogical(name) : text.CompareNoCase(name);
        // An equal name also stops the search, so the new row goes before the existing one.
        if (order >= 0) {
            return PositionAfterOrFirst(previous);
        }
        previous = child;
    }
    at.where = kInsertLast;
    return at;
}

// Keeps overwriting the position with each folder met, which leaves the last one; without folders
// it stays at the top.
InsertPosition SessionTreeBase::PositionAfterLastFolder(TreeItem folder)
{
    InsertPosition at;
    at.where = kInsertFirst;
    for (int i = 0, n = GetChildCount(folder); i < n; ++i) {
        TreeItem child = GetChild(folder, i);
        if (IsFolder(child)) {
            at.where = kInsertAfter;
            at.after = child;
            at.reference = GetItemText(child);
        }
    }
    return at;
}

InsertPosition SessionTreeBase::PositionAtEnd() { return InsertPosition(); }

InsertPosition SessionTreeBase::PositionBeforeItem(TreeItem item)
{
    InsertPosition at;
    TreeItem previous = GetParentItem(item) ? GetPreviousSibling(item) : nullptr;
    if (previous) {
        at.where = kInsertAfter;
        at.after = previous;
        at.reference = GetItemText(previous);
        m_afterReference = true;
    } else {
        at.where = kInsertFirst;
        at.reference = GetItemText(item);
    }
    return at;
}

InsertPosition SessionTreeBase::PositionBeforeSession(TreeItem item)
{
    TreeItem previous = GetParentItem(item) ? GetPreviousSibling(item) : nullptr;
    if (previous && IsFolder(previous)) {
        InsertPosition at;
        at.where = kInsertAfter;
        at.after = previous;
        at.reference = GetItemText(item);
        return at;
    }
    return PositionBeforeItem(item);
}

// ---- selection

// underSelected: inside a selected folder. Top-only walks do not look
// inside a selected folder; session walks add no folders and populate them.
void SessionTreeBase::CollectItems(TreeItem parent, std::vector<TreeItem>& items, bool underSelected,
                                   bool addFolders, bool descend, bool stop)
{
    for (int i = 0; i < GetChildCount(parent); ++i) {
        TreeItem child = GetChild(parent, i);
        bool selected = IsItemSelected(child);
        if (!IsFolder(child)) {
            // In a session walk, being inside a selected folder counts as being selected; in a
            // folder walk an item counts only by its own selection.
            if (selected || (underSelected && !addFolders))
                items.push_back(child);
            continue;
        }
        if (selected || underSelected) {
            if (addFolders) {
                if (selected)
                    items.push_back(child);
            } else {
                // Session walks must see sessions that were never shown, so the folder is filled
                // before going into it.
                PopulateFolder(child);
            }
            if (stop && selected)
                continue;
            // Passes true only in a session walk, so the selection of this folder carries down to
            // its sessions and subfolders.
            CollectItems(child, items, !addFolders, addFolders, descend, stop);
        } else {
            CollectItems(child, items, false, addFolders, descend, stop);
        }
    }
}

void SessionTreeBase::GetSelectedItems(std::vector<TreeItem>& items, bool addFolders, bool descend)
{
    items.clear();
    CollectItems(nullptr, items, false, addFolders, descend, false);
}

void SessionTreeBase::GetTopSelectedItems(std::vector<TreeItem>& items, bool addFolders, bool stop)
{
    items.clear();
    CollectItems(nullptr, items, false, addFolders, false, stop);
}

// Resolves selected folders to the sessions inside them, which may fill many folders from the
// store. A caller that only needs to know whether there are some uses HoldsSessions.
void SessionTreeBase::GetSelectedSessionItems(std::vector<TreeItem>& items)
{
    items.clear();
    CollectItems(nullptr, items, false, false, true, false);
}

bool SessionTreeBase::ContainsRoot(const std::vector<TreeItem>& items)
{
    return std::find(items.begin(), items.end(), GetRootItem()) != items.end();
}

// The root stands for the whole store, so a selection that includes it cannot be deleted.
bool SessionTreeBase::CanDelete(const std::vector<TreeItem>& items) { return !items.empty() && !ContainsRoot(items); }

// One usable session is enough, and the search ends there. Folders are passed over, and each
// session tried may have to be loaded.
bool SessionTreeBase::CanConnectSessions(const std::vector<TreeItem>& items, bool transfer)
{
    for (TreeItem item : items) {
        if (IsFolder(item))
            continue;
        VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
        if (!config)
            continue;
        if (transfer ? IsFileClientAvailable() && config->IsTransferUsable()
                     : IsTerminalClientAvailable() && config->IsTerminalUsable())
            return true;
    }
    return false;
}

bool SessionTreeBase::CanConnectHere(const std::vector<TreeItem>& items)
{
    return CanConnectSessions(items, !IsTerminalProduct());
}

bool SessionTreeBase::CanThisProgramOpen(SessionConfig* config)
{
    if (!config)
        return false;
    return IsTerminalProduct() ? config->IsTerminalUsable() : config->IsTransferUsable();
}

bool SessionTreeBase::ShouldOpenInTab()
{
    return Global().GetFlag("Open Sessions In Tab") || m_alwaysInTab || m_openInTab;
}

// The separate flag keeps a filter with an empty host apart from no filter at all.
void SessionTreeBase::SetHostFilter(const char* host, uint16_t port)
{
    m_hostFilter = host ? host : "";
    m_hostFilterPort = port;
    m_hostFilterSet = true;
}

// Appends without clearing the list. Each entry carries a reference that the caller has to
// release, so it stays valid after ClearConnectList.
void SessionTreeBase::CollectConnectList(std::vector<SessionConfig*>& list)
{
    for (const auto& config : m_connectList) {
        config->AddRef();  // the caller's
        list.push_back(config);
    }
}

void SessionTreeBase::ClearConnectList()
{
    m_connectList.clear();
}

void SessionTreeBase::CollectSelectedPaths(VStringArray& paths)
{
    for (unsigned i = 0; i < m_selectedPaths.GetCount(); ++i)
        paths.Add(m_selectedPaths[i]);
}

// Loads the configuration on first use and keeps it with the item, so later calls do not read the
// store. The caller gets a reference of its own; null is returned for a folder or a failed load,
// and a failed load is tried again next time.
SessionConfig* SessionTreeBase::GetSessionConfig(TreeItem item)
{
    SessionTreeItemData* data = item ? GetItemData(item) : nullptr;
    if (!data || data->kind != kItemSession)
        return nullptr;
    if (!data->config) {
        TreeStore store;
        CountRead();
        data->config = store.db.LoadSession(GetItemPath(item).GetString());
        if (!data->config)
            return nullptr;
    }
    data->config->AddRef();
    return data->config;
}

void SessionTreeBase::FreeItemData(TreeItem item)
{
    SessionTreeItemData* data = item ? GetItemData(item) : nullptr;
    if (!data)
        return;
    delete data;
}

// Turned off while a name is edited or a drag is accepted. The cheap tests come first, because the
// details may need the session loaded.
bool SessionTreeBase::GetToolTip(TreeItem item, VString& text)
{
    if (!m_showDetails || m_editing || m_dragAccepted || IsFolder(item))
        return false;
    VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
    if (!config)
        return false;
    text = config->GetDetailsText();
    return !text.IsEmpty();
}

// Works out two states: whether the selection can be accepted and whether it can be connected.
// They differ only in selection mode.
void SessionTreeBase::UpdateConnectState()
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    if (items.empty()) {
        UpdateConnectCommands(false, false);
        return;
    }
    bool connectable = false;
    for (TreeItem item : items) {
        // A folder counts as connectable without a look inside, which spares loading its sessions.
        if (IsFolder(item)) {
            connectable = true;
            break;
        }
        VUnknownPointer<SessionConfig> config(GetSessionConfig(item));
        if (CanThisProgramOpen(config.Get())) {
            connectable = true;
            break;
        }
    }
    bool acceptable = connectable;
    if (m_selectionMode && !m_initialPath.IsEmpty()) {
        VUnknownPointer<SessionConfig> config(IsFolder(items[0]) ? nullptr : GetSessionConfig(items[0]));
        if (config && m_hostFilterSet) {
            IConnectConfig* ssh = config->GetSSH2ConnectConfig();
            // Refuses a session with the same host and port as the filter: for db1 and port 22,
            // DB1 on 22 is refused, while db1 on 2222 or db2 on 22 is accepted. One without SSH2
            // settings is refused too.
            acceptable = ssh && (ssh->GetHostName().CompareNoCase(m_hostFilter.GetString()) != 0 ||
                                 ssh->GetPort() != m_hostFilterPort);
        } else {
            acceptable = items.size() == 1 && !IsFolder(items[0]) && connectable;
        }
    }
    UpdateConnectCommands(acceptable, connectable && !m_selectionMode);
}

// Tells whether the selection covers a session, directly or through a selected folder at any
// depth, and stops at the first one.
bool SessionTreeBase::HoldsSessions(TreeItem parent, bool underSelected)
{
    for (int i = 0, n = GetChildCount(parent); i < n; ++i) {
        TreeItem child = GetChild(parent, i);
        bool inside = underSelected || IsItemSelected(child);
        if (!IsFolder(child)) {
            if (inside)
                return true;
            continue;
        }
        SessionTreeItemData* data = GetItemData(child);
        // The rows of an unfilled folder say nothing about its sessions, so the store is asked
        // instead.
        if (inside && data && !data->populated) {
            TreeStore store;
            CountRead();
            if (store.db.FolderHasEntries(GetItemPath(child).GetString()))
                return true;
        }
        if (HoldsSessions(child, inside))
            return true;
    }
    return false;
}

void SessionTreeBase::OnSelectionChanged()
{
    // Asked without filling folders, so that selecting the top-level item
    // does not read every session of the store.
    bool properties = GetSessionOptionsCallback() != nullptr && HoldsSessions(nullptr, false);
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    // The root is excluded here, so selecting it alone does not count as a single item.
    bool single = items.size() == 1 && !IsRootItem(items[0]);
    UpdateEditCommands(properties, single, CanDelete(items));
    UpdateConnectState();
}

// Moves the find cursor to the item by stepping from the start; if the item is not met, the cursor
// is left at its end.
void SessionTreeBase::FindCursorSeek(TreeItem item)
{
    FindCursorRestart();
    while (FindCursorCurrent() && FindCursorCurrent() != item)
        FindCursorAdvance();
}

// Searches depth first, each item before its children, and gives null if no row has the id. Ids
// are drawn anew for new rows, so one noted before a reload does not find the rebuilt row.
TreeItem SessionTreeBase::FindItemById(TreeItem parent, uint32_t id)
{
    for (int i = 0, n = GetChildCount(parent); i < n; ++i) {
        TreeItem child = GetChild(parent, i);
        SessionTreeItemData* data = GetItemData(child);
        if (data && data->id == id)
            return child;
        if (TreeItem found = FindItemById(child, id))
            return found;
    }
    return nullptr;
}
