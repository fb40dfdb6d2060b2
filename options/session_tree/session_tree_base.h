// The session tree's logic, apart from the toolkit: a tree whose one
// top-level item is the "Sessions" folder of the store, with an item per
// session folder and saved session below it. It reads the store, applies
// the product's session filter, the user's filter text and the sort order,
// edits the store (every change goes through ApplyStoreChange) and keeps
// the list of sessions chosen for connecting. The widget implements the
// item operations declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class QMimeData;
class QTreeWidgetItem;
class QWidget;
class SessionDatabase;
struct TreeStore;

using TreeItem = QTreeWidgetItem*;

struct TreePoint {
    int x = 0;
    int y = 0;
};

// A store change is announced; a reload is asked for.
class ISessionDatabaseChanged {
public:
    virtual ~ISessionDatabaseChanged() = default;
    virtual void BroadcastSessionChange(bool sortChanged, bool otherInstances) = 0;
    virtual void RefreshConnectView() = 0;
};

const int32_t kItemSession = 1;
const int32_t kItemFolder = 2;

// One per tree item; the widget keeps a pointer to it in the item.
struct SessionTreeItemData {
    int32_t kind = kItemSession;
    bool populated = false;
    VUnknownPointer<SessionConfig> config;  // loaded on first use
    uint32_t id = 0;                   // names the item in clipboard records
};

// With a fresh id.
SessionTreeItemData* NewSessionTreeItemData(int32_t kind);

const int32_t kInsertFirst = 0;
const int32_t kInsertLast = 1;
const int32_t kInsertAfter = 2;

struct InsertPosition {
    int32_t where = kInsertLast;
    TreeItem after = nullptr;
    VString reference;   // the entry the store's manual list puts the name next to
};

// Kinds of ApplyStoreChange.
enum StoreChange {
    kStoreAddFolder = 0,
    kStoreAddSession = 1,
    kStoreDelete = 2,
    kStoreCopy = 3,
    kStoreRename = 4,
    kStoreMoveInList = 5,
};

// Drop actions, as the toolkit's.
const int kDropNone = 0;
const int kDropCopy = 1;
const int kDropMove = 2;

class SessionTreeBase : public ISessionDatabaseChanged {
public:
    SessionTreeBase(bool hideProductToggles, bool alwaysInTab, bool selectionMode, bool inPane,
                    const char* initialPath);
    ~SessionTreeBase() override;
    SessionTreeBase(const SessionTreeBase&) = delete;
    SessionTreeBase& operator=(const SessionTreeBase&) = delete;

    // Model (session_tree_base.cpp).
    void Reload(bool restore, bool remembered);
    void Refresh(bool saveState, bool capture, bool restore);
    void RefreshView();
    bool SetFilterText(const char* text, bool keep);
    void SetSortOrder(int order);
    void CycleSortOrder();
    void ToggleDescriptions();
    void ToggleShowTerminalSessions();
    void ToggleShowTransferSessions();
    void SaveExpandState(bool capture);
    void PopulateFolder(TreeItem item);
    bool GetToolTip(TreeItem item, VString& text);
    void GetSelectedItems(std::vector<TreeItem>& items, bool addFolders = true, bool descend = false);
    void GetTopSelectedItems(std::vector<TreeItem>& items, bool addFolders = true, bool stop = true);
    void GetSelectedSessionItems(std::vector<TreeItem>& items);
    bool IsFolder(TreeItem item);
    int32_t GetItemKind(TreeItem item);
    bool ContainsRoot(const std::vector<TreeItem>& items);
    bool CanDelete(const std::vector<TreeItem>& items);
    bool CanConnectSessions(const std::vector<TreeItem>& items, bool transfer);
    bool CanConnectHere(const std::vector<TreeItem>& items);
    VString GetCurrentFolderPath();
    bool ShouldOpenInTab();
    void SetHostFilter(const char* host, uint16_t port);
    void CollectConnectList(std::vector<SessionConfig*>& list);
    void ClearConnectList();
    void CollectSelectedPaths(VStringArray& paths);
    bool IsDeleting() const { return m_deleting; }
    void SetRefreshPending(bool pending) { m_refreshPending = pending; }
    // One added reference, or null for folders and unloadable sessions.
    SessionConfig* GetSessionConfig(TreeItem item);
    void FreeItemData(TreeItem item);
    VString GetItemPath(TreeItem item);
    TreeItem SelectPath(const char* path, bool expand);
    void OnSelectionChanged();
    void UpdateConnectState();
    // A reload asked for by another tree of the process; waits for a delete.
    void RequestReload();

    // Editing (session_tree_edit.cpp).
    bool ApplyStoreChange(SessionDatabase& db, StoreChange kind, const char* path, const char* text,
                          SessionConfig* config, const char* reference, bool after, VString* outPath,
                          bool broadcast);
    void NewSession();
    void NewFolder();
    void Rename();
    bool OnBeginEdit(TreeItem item);
    void OnEndEdit(TreeItem item, const char* text);
    void DeleteSelection();
    void EditSessions();

    // Find (session_tree_find.cpp).
    void Find();
    void FindNext();
    bool MatchesFind(TreeItem item);

    // Clipboard and drag and drop (session_tree_clipboard.cpp). The record
    // a cut, copy or drag carries under the format.
    struct ClipRecord;
    void CutOrCopy(bool cut, const char* format);
    void Paste(const char* format);
    bool BuildDragData(TreeItem item, QMimeData** mime, const char* format);
    bool OnDragEnter(const QMimeData* mime, const char* format);
    int OnDragMove(const QMimeData* mime, unsigned modifiers, TreePoint point);
    void OnDragLeave();
    bool OnDrop(const QMimeData* mime, const char* format, int actions, TreePoint point);
    static int DropActionFromModifiers(unsigned modifiers);

    // Connecting and shortcuts (session_tree_connect.cpp).
    void Connect();
    void ConnectInTab();
    void ConnectWithTabMode(bool inTab);
    void OnDoubleClick(TreeItem item);
    bool QuickConnect();
    void ConnectInTerminal();
    void ConnectInTransfer();
    void ConnectInBoth();
    void CreateShortcut();
    void RememberSelectedPaths();

    // State the widget reads.
    bool HidesProductToggles() const { return m_hideProductToggles; }
    bool IsAlwaysInTab() const { return m_alwaysInTab; }
    void SetAlwaysInTabFlag(bool on) { m_alwaysInTab = on; }
    bool IsSelectionMode() const { return m_selectionMode; }
    bool IsInPane() const { return m_inPane; }
    bool IsRenaming() const { return m_editing; }
    int GetSortOrder() const { return m_sortOrder; }
    bool ShowsDetails() const { return m_showDetails; }
    bool ShowsTerminalOnly() const { return m_showTerminalOnly; }
    bool ShowsTransferOnly() const { return m_showTransferOnly; }
    bool IsPasteAvailable() const { return m_pasteAvailable; }
    const VString& GetFilterTextValue() const { return m_filterText; }
    void SetSelectFirstMatch(bool on) { m_selectFirstMatch = on; }
    // How many store look-ups the tree made (folder listings, folder data,
    // session checks and loads) since it was built.
    uint64_t GetStoreReadCount() const { return m_storeReads; }

protected:
    // Tree-view operations the widget implements.
    virtual bool ContainsItem(TreeItem item) = 0;
    virtual VString GetItemText(TreeItem item) = 0;
    virtual void SetItemText(TreeItem item, const char* text) = 0;
    virtual TreeItem GetRootItem() = 0;
    virtual TreeItem GetItemAbove(TreeItem item) = 0;
    virtual TreeItem GetParentItem(TreeItem item) = 0;
    virtual TreeItem GetPreviousSibling(TreeItem item) = 0;
    virtual SessionTreeItemData* GetItemData(TreeItem item) = 0;
    virtual bool IsItemExpanded(TreeItem item) = 0;
    virtual bool IsItemSelected(TreeItem item) = 0;
    virtual bool HasChildren(TreeItem item) = 0;
    virtual void OnFolderPopulated(TreeItem) {}
    virtual void UpdateConnectCommands(bool acceptable, bool connectEnabled) = 0;
    virtual void UpdateEditCommands(bool properties, bool single, bool deletable) = 0;
    virtual void EnablePaste(bool enable) = 0;
    virtual void ExpandItem(TreeItem item) = 0;
    // The children of parent (null: the top level), by index.
    virtual int GetChildCount(TreeItem parent) = 0;
    virtual TreeItem GetChild(TreeItem parent, int index) = 0;
    virtual void ClearTree() = 0;
    virtual void DeleteItem(TreeItem item) = 0;
    virtual void SetCurrentItem(TreeItem item) = 0;
    virtual void SetItemSelected(TreeItem item, bool selected) = 0;
    virtual void ClearSelection() = 0;
    virtual TreeItem InsertItem(TreeItem parent, int32_t where, TreeItem after, const char* text,
                                SessionTreeItemData* data) = 0;
    virtual void ShowChildIndicator(TreeItem item) = 0;
    virtual void HideChildIndicator(TreeItem item) = 0;
    virtual void EditItem(TreeItem item) = 0;
    virtual void OnTreeChanged() {}
    virtual void SetItemCut(TreeItem item, bool cut) = 0;
    virtual TreeItem GetItemAt(TreePoint point) = 0;
    // The item's rectangle in the same coordinates as GetItemAt's points.
    virtual void GetItemRect(TreeItem item, int& top, int& bottom) = 0;
    virtual void SetDropHighlight(TreeItem, bool) {}
    virtual void ShowDropIndicator(TreeItem, bool) {}
    virtual void AutoScroll(TreePoint) {}
    virtual int StartExpandTimer(int milliseconds) = 0;
    virtual void StopExpandTimer(int id) = 0;
    virtual void OnConnectDone(int how) = 0;
    virtual QWidget* GetDialogParent() = 0;
    virtual void RestoreFocus() = 0;
    virtual bool IsQuickConnectInTab() = 0;
    // The find cursor: a pre-order walk over every item of the widget.
    virtual void FindCursorRestart() = 0;
    virtual TreeItem FindCursorCurrent() = 0;
    virtual TreeItem FindCursorAdvance() = 0;
    void FindCursorSeek(TreeItem item);

    TreeItem GetFirstSessionChild(TreeItem item);
    bool IsRootItem(TreeItem item) { return item && item == GetRootItem(); }

private:
    // Model.
    TreeItem AddFolderItem(TreeItem parent, const char* name, const char* path, bool pathIsParent, int32_t where,
                           TreeItem after);
    TreeItem AddFolderItemAndLoad(TreeItem parent, const char* name, bool hasChildren, const InsertPosition& at);
    TreeItem AddSessionItem(TreeItem parent, const char* name, const InsertPosition& at);
    void PopulateFolders(TreeItem folder, const VString& path, bool restore);
    void PopulateSessions(TreeItem folder, const VStringArray& names, const VString& path, SessionDatabase& db);
    bool PruneFoldersWithoutSessions(TreeItem folder, TreeItem& firstSession);
    void CollectItems(TreeItem parent, std::vector<TreeItem>& items, bool underSelected, bool addFolders,
                      bool descend, bool stop);
    // A selected session, or a selected folder with entries, below parent.
    bool HoldsSessions(TreeItem parent, bool underSelected);
    // Every folder item below parent, parents before their children.
    void ForEachFolder(TreeItem parent, const std::function<void(TreeItem)>& visit);
    void CollectExpandedFolders(TreeItem parent, std::set<std::string>& out);
    void SaveFolderStates(TreeItem parent, SessionDatabase& db);
    void RestoreFolderStates(TreeItem parent, SessionDatabase& db);
    TreeItem FolderOf(TreeItem item);
    TreeItem CurrentFolder();
    bool CanThisProgramOpen(SessionConfig* config);
    int ChildIndex(TreeItem item);
    TreeItem FindItemById(TreeItem parent, uint32_t id);
    void ReadDisplayOptions();
    // The store of the fill under way, else a new one kept in `own`.
    SessionDatabase& FillDatabase(std::unique_ptr<TreeStore>& own);
    void CountRead(uint64_t n = 1) { m_storeReads += n; }

    // Positions of later insertions.
    // After previous (its text the reference), or first when null.
    InsertPosition PositionAfterOrFirst(TreeItem previous);
    InsertPosition FindFolderInsertPosition(TreeItem folder, const char* name);
    InsertPosition FindSessionInsertPosition(TreeItem folder, const char* name);
    InsertPosition PositionAfterLastFolder(TreeItem folder);
    InsertPosition PositionAtEnd();
    InsertPosition PositionBeforeItem(TreeItem item);
    InsertPosition PositionBeforeSession(TreeItem item);

    // Editing.
    void ShowMessage(uint32_t code, unsigned type, const char* insert, bool noParent = false);
    TreeItem AddEditedItem(TreeItem folder, bool isFolder, const char* name, bool hasChildren,
                           const InsertPosition& at);
    void EndNewFolder(TreeItem item, TreeItem folder, const VString& name);

    // Find.
    TreeItem FindAdvance();
    TreeItem FindNextMatch();

    // Clipboard and drag.
    bool ReadRecord(const QMimeData* mime, const char* format, ClipRecord& record);
    TreeItem RecordItem(const ClipRecord& record);
    bool PasteRecord(const ClipRecord& record, TreeItem target, bool move);
    bool CopyOrMoveItem(TreeItem folder, TreeItem item, bool broadcast);
    bool ReorderInFolder(TreeItem item);
    void SelectPastedItem(TreeItem target);
    int GetDropZone(TreeItem item, TreePoint point);
    int DragMoveSorted(TreeItem item, unsigned modifiers);
    int DragMoveManual(TreeItem item, unsigned modifiers, TreePoint point);
    void ClearDragState();

    // Connecting.
    bool CheckConnectable(TreeItem item, bool& terminal, bool& transfer);
    void ConnectItems(const std::vector<TreeItem>& items);
    bool SingleConnectable(TreeItem& item, bool& terminal, bool& transfer);

    bool m_hideProductToggles;
    bool m_alwaysInTab;
    bool m_selectionMode;
    bool m_inPane;
    bool m_selectNothing;
    int m_sortOrder;
    VString m_initialPath;
    std::vector<VUnknownPointer<SessionConfig>> m_connectList;
    VStringArray m_selectedPaths;
    bool m_editing = false;
    bool m_deletingInEdit = false;
    bool m_dragAccepted = false;
    bool m_showDetails = true;
    bool m_showTerminalOnly = true;
    bool m_showTransferOnly = true;
    InsertPosition m_insertPosition;
    bool m_afterReference = true;
    bool m_newFolderPending = false;
    TreeItem m_newFolderItem = nullptr;   // the item of that folder
    TreeItem m_cutItem = nullptr;
    bool m_pasteAvailable = false;
    bool m_openInTab = false;
    VString m_pastedPath;
    TreeItem m_dragSource = nullptr;
    VString m_dragSourcePath;
    int32_t m_dragSourceKind = 0;
    bool m_dragSourceIsFolder = false;
    TreeItem m_dropTarget = nullptr;
    int32_t m_dropAction = kDropNone;
    int32_t m_dropZone = -1;
    int32_t m_expandTimer = -1;
    TreePoint m_dragPoint;
    VString m_filterText;
    bool m_selectFirstMatch = false;
    bool m_findShown = false;
    VString m_hostFilter;
    uint16_t m_hostFilterPort = 0;
    bool m_hostFilterSet = false;
    VString m_rememberedPath;
    bool m_rememberedExpanded = false;
    std::set<std::string> m_expandedFolders;
    bool m_deleting = false;
    bool m_refreshPending = false;
    bool m_populateAll = false;
    uint64_t m_storeReads = 0;
    TreeStore* m_fillStore = nullptr;   // while Reload runs
};

// The trees of the process, so that a change made in one reloads the others.
void NotifyOtherSessionTrees(SessionTreeBase* origin);
