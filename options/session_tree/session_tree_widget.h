// The session tree on screen: the tree view over SessionTreeBase, every
// session-manager command as an action, the toolbar contents, the context
// menu and the keys. It talks to its holder only through ISessionTreeHost.
#pragma once

#include <QTreeWidget>

#include <memory>

#include "widgets/views/tree_widget.h"
#include "options/session_tree/session_tree_base.h"

class ISessionTreeHost;
class QAction;
class QMenu;
class QShortcut;
class QToolBar;
class QTreeWidgetItemIterator;

// The widget is both the view and the tree operations that SessionTreeBase asks for: the base's
// virtual calls name rows by TreeItem, and the overrides below answer them from the Qt items.
// VTreeWidget has to stay the first base, since moc expects the QObject side of a multiple
// inheritance to come first.
class SessionTreeWidget : public VTreeWidget, public SessionTreeBase {
    Q_OBJECT
public:
    // The host is the pane or dialog holding the tree (usually the parent
    // itself); without one the tree answers on its own.
    SessionTreeWidget(bool hideProductToggles, bool alwaysInTab, bool selectionMode, bool inPane,
                      const char* initialPath, QWidget* parent, ISessionTreeHost* host = nullptr);
    // Defined out of line because m_findCursor owns a type that is only declared here; deleting it
    // needs the complete iterator class, which an inline destructor would not see.
    ~SessionTreeWidget() override;

    // Fills a holder's toolbar; the width of its first part.
    int AddToolBarActions(QToolBar* toolBar, bool inPane);
    QSize GetToolBarIconSize();
    VString GetFilterHint() const { return m_filterHint; }
    // Cut (0), Copy (1), Paste (2) or Find (3).
    void ExecuteEditCommand(int command);
    // The action bound to session-manager key command `command` (context
    // 1), when it exists and is enabled; true when it ran.
    bool RunKeyCommand(int command);
    // Passes straight on to the inherited flag; this class keeps no copy of its own that could
    // fall out of step.
    void SetAlwaysInTab(bool on) { SetAlwaysInTabFlag(on); }
    // Works one way: the flag starts false, and the class declares no call that clears it again.
    void KeepOnFocusLoss() { m_keepOnFocusLoss = true; }
    // The context menu for the current selection; false when none opens.
    bool BuildContextMenu(QMenu& menu);
    // The key is a plain string, so a misspelt name is not caught at compile time.
    QAction* Action(const char* objectName) const;

    // ISessionDatabaseChanged.
    void BroadcastSessionChange(bool sortChanged, bool otherInstances) override;
    void RefreshConnectView() override;

public slots:
    // The public slots take no arguments, so each can be connected directly to an action's
    // triggered signal, whose checked argument Qt then drops.
    void OnConnect();
    void OnConnectInTab();
    void OnQuickConnect();
    void OnConnectTerminal();
    void OnConnectTransfer();
    void OnConnectBoth();
    void OnConnectInTabs();
    void OnConnectInTabsInNewWindow();
    void OnOpenInTab();
    void OnNewSession();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnDelete();
    void OnEditSession();
    void OnEditFind();
    void OnEditFindNext();
    void OnAddFolder();
    void OnCreateShortcut();
    void OnTreeViewAlphabetical();
    void OnTreeViewLogical();
    void OnTreeViewManual();
    void OnUpdateTreeViewSortType();
    void OnShowDescriptions();
    void OnShowTerminalSessions();
    void OnShowTransferSessions();
    void OnRename();
    void OnAutoHide();
    void OnSessionFilterChange();

private slots:
    void OnDblclkFolderTree(QTreeWidgetItem* item, int column);
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnItemCollapsed(QTreeWidgetItem* item);
    void OnItemSelectionChanged();
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    // The answer goes back through `refuse`, so this must run inside the emit, as a direct
    // connection does. A queued call would write it after the emitter had gone on.
    void OnBeginLabel(QTreeWidgetItem* item, bool* refuse);
    // The text arrives as wide characters while SetItemText takes char, so it has to be converted
    // on the way. The pointer is borrowed for the call.
    void OnEndLabel(QTreeWidgetItem* item, const wchar_t* text);

protected:
    // Tree-view operations of SessionTreeBase.
    bool ContainsItem(TreeItem item) override;
    VString GetItemText(TreeItem item) override;
    void SetItemText(TreeItem item, const char* text) override;
    TreeItem GetRootItem() override;
    TreeItem GetItemAbove(TreeItem item) override;
    TreeItem GetParentItem(TreeItem item) override;
    TreeItem GetPreviousSibling(TreeItem item) override;
    SessionTreeItemData* GetItemData(TreeItem item) override;
    bool IsItemExpanded(TreeItem item) override;
    bool IsItemSelected(TreeItem item) override;
    bool HasChildren(TreeItem item) override;
    void UpdateConnectCommands(bool acceptable, bool connectEnabled) override;
    void UpdateEditCommands(bool properties, bool single, bool deletable) override;
    void EnablePaste(bool enable) override;
    void ExpandItem(TreeItem item) override;
    int GetChildCount(TreeItem parent) override;
    TreeItem GetChild(TreeItem parent, int index) override;
    void ClearTree() override;
    void DeleteItem(TreeItem item) override;
    void SetCurrentItem(TreeItem item) override;
    void SetItemSelected(TreeItem item, bool selected) override;
    void ClearSelection() override;
    TreeItem InsertItem(TreeItem parent, int32_t where, TreeItem after, const char* text,
                        SessionTreeItemData* data) override;
    void ShowChildIndicator(TreeItem item) override;
    void HideChildIndicator(TreeItem item) override;
    void EditItem(TreeItem item) override;
    void SetItemCut(TreeItem item, bool cut) override;
    TreeItem GetItemAt(TreePoint point) override;
    // Gives the vertical extent only, through the two references; the caller gets no left or right
    // edge.
    void GetItemRect(TreeItem item, int& top, int& bottom) override;
    // The returned id is what StopExpandTimer takes, so the caller has to keep it for as long as
    // the timer may need stopping.
    int StartExpandTimer(int milliseconds) override;
    void StopExpandTimer(int id) override;
    void OnConnectDone(int how) override;
    // Dialogs that the base opens are parented to the tree itself, not to its holder.
    QWidget* GetDialogParent() override { return this; }
    void RestoreFocus() override;
    bool IsQuickConnectInTab() override;
    // The three find calls share one position in the tree: restart sets it, current reads it and
    // advance moves it on.
    void FindCursorRestart() override;
    TreeItem FindCursorCurrent() override;
    TreeItem FindCursorAdvance() override;

    // Toolkit events.
    void keyPressEvent(QKeyEvent* event) override;
    // Qt delivers an item view's mouse, drag and context menu events through the viewport, so
    // their positions are in viewport coordinates, not in those of the whole widget.
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    // The list is taken by value because the signature has to match the QTreeWidget declaration it
    // overrides. Being const, the method cannot record anything in the plain members.
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;
    QStringList mimeTypes() const override;
    // Answering false keeps Qt from inserting the dropped rows by itself; the session tree is
    // changed by the drop handling of this class, not by the item model.
    bool dropMimeData(QTreeWidgetItem*, int, const QMimeData*, Qt::DropAction) override { return false; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildActions();
    void AssignShortcuts();
    void ConnectActions();
    void CommitPendingRename();
    // The icon depends on the cut mark as well as on the row, so it has to be asked for again when
    // either changes.
    QIcon KindIcon(TreeItem item, bool cut);

    // The constructor accepts a null host, so a call through this pointer has to allow for there
    // being none.
    ISessionTreeHost* m_host;
    // The shortcuts start as null pointers, so code that can run before they are created has to
    // test them.
    QShortcut* m_quickConnectShortcut = nullptr;
    QShortcut* m_propertiesShortcut = nullptr;
    QShortcut* m_connectInTabsShortcut = nullptr;
    QShortcut* m_connectShortcut = nullptr;
    QShortcut* m_newSessionShortcut = nullptr;
    VString m_filterHint;
    bool m_pressing = false;
    bool m_keepOnFocusLoss = false;
    bool m_dragging = false;
    int m_lastDropAction = 0;
    // Starts empty and owns its iterator, so replacing it frees the previous one.
    std::unique_ptr<QTreeWidgetItemIterator> m_findCursor;
};
