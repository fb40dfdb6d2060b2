#include "options/session_tree/session_tree_widget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "foundation/reports/report_message.h"
#include "widgets/helpers/action_shortcut.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/keys/key_info.h"
#include "widgets/widgets/toolbar_pictures.h"
#include "options/helpers/command_shortcuts.h"
#include "options/session_tree/session_tree_host.h"
#include "options/session_tree/session_tree_store.h"
#include "options/session_tree/tree_mime.h"

namespace {

const char kFormat[] = "FolderTree";
const char kResources[] = ":/ConnectDialog/Resources/";
const uint32_t kMessageFilterHint = 0x61090007u;
const uint32_t kMessageConnectSessions = 0x61090020u;

const uint32_t kVkReturn = 13;
const uint32_t kVkEscape = 27;
const uint32_t kVkDelete = 46;
const uint32_t kVkF5 = 116;
const uint32_t kVkN = 78;

struct ActionRow {
    const char* name;
    const char* text;
    const char* tip;
    const char* icon;
    bool checkable;
    int command;   // context-1 key command, -1 for none
};

// In the order the form creates them.
const ActionRow kActions[] = {
    {"pactionConnect", "Connect", nullptr, "Connect.png", false, -1},
    {"pactionConnectInTab", "Connect in Tab", nullptr, "ConnectInTab.png", false, -1},
    {"pactionQuickConnect", "&Quick Connect", nullptr, "QuickConnect.png", false, 1},
    {"pactionNewSession", "&New Session", nullptr, "NewSession.png", false, 2},
    {"pactionEditCut", "C&ut", nullptr, "Cut.png", false, -1},
    {"pactionEditCopy", "&Copy", nullptr, "Copy.png", false, -1},
    {"pactionEditPaste", "&Paste", nullptr, "Paste.png", false, -1},
    {"pactionDelete", "Delete", nullptr, "Delete.png", false, -1},
    {"pactionEditSession", "P&roperties", nullptr, "EditSession.png", false, 3},
    {"pactionFind", "&Find", nullptr, "Find.png", false, 7},
    {"pactionNewFolder", "New F&older", nullptr, "NewFolder.png", false, 4},
    {"pactionCreateShortcut", "Cr&eate Desktop Shortcut", nullptr, "CreateShortcut_Halyard.png", false, 5},
    {"pactionHelp", "Help", nullptr, "Help.png", false, -1},
    {"pactionConnectInTabs", "Connect in Ta&bs", nullptr, nullptr, false, 6},
    {"pactionFindNext", "Find Ne&xt", nullptr, nullptr, false, 8},
    {"pactionShowDescriptions", "Sho&w Descriptions", nullptr, nullptr, true, -1},
    {"pactionShowTerminalSessions", "&Show Terminal Sessions", nullptr, nullptr, true, -1},
    {"pactionShowTransferSessions", "&Show Transfer Sessions", nullptr, nullptr, true, -1},
    {"pactionRename", "Rena&me", nullptr, nullptr, false, 9},
    {"pactionTreeSortManual", "&Manually", "Sort folders and sessions in a user defined order", nullptr, true, -1},
    {"pactionConnectTerminal", "Connect Termina&l", nullptr, nullptr, false, 11},
    {"pactionConnectTransfer", "C&onnect Transfer", nullptr, nullptr, false, 12},
    {"pactionConnectBoth", "Connect &Both", nullptr, nullptr, false, -1},
    // The tooltip keeps its words; the sort itself is increasing.
    {"pactionTreeSortLogical", "&Logically", "Sort folders and sessions with numerical values in decreasing order",
     nullptr, true, -1},
    {"pactionTreeSortAlpha", "&Alphabetically", "Sort folders and sessions alphabetically", nullptr, true, -1},
    {"pactionTreeSortToggle", "Toggle Sort Order", nullptr, nullptr, false, 10},
    {"pactionOpenInTab", "Open Sessions in a &Tab/Tile", "Open Sessions in a Tab/Tile", nullptr, true, -1},
    {"pactionAutoHide", "Auto &Hide Session Manager", "Toggle auto hide mode", nullptr, true, -1},
    {"pactionConnectInTabsInNewWindow", "Connect &in Tabs in New Window", "Connect in Tabs in New Window", nullptr,
     false, -1},
    {"pactionConnectInNewWindow", "Connect in New &Window", "Connect in Tabs in New Window", nullptr, false, 13},
};

SessionTreeItemData* DataOf(QTreeWidgetItem* item)
{
    QVariant value = item ? item->data(0, Qt::UserRole) : QVariant();
    if (!value.canConvert<quintptr>())
        return nullptr;
    return reinterpret_cast<SessionTreeItemData*>(value.value<quintptr>());
}

QIcon ResourceIcon(const char* name) { return QIcon(QString(kResources) + name); }

bool IsHalyard() { return GetStoredProductId() == kProductTerminalClient; }
bool IsPortage()
{
    int id = GetStoredProductId();
    return id == kProductFileClient || id == kProductBlrd;
}

}  // namespace

SessionTreeWidget::SessionTreeWidget(bool hideProductToggles, bool alwaysInTab, bool selectionMode, bool inPane,
                                     const char* initialPath, QWidget* parent, ISessionTreeHost* host)
    : VTreeWidget(parent), SessionTreeBase(hideProductToggles, alwaysInTab, selectionMode, inPane, initialPath),
      m_host(host)
{
    Q_INIT_RESOURCE(session_tree);
    // Every row holds one line of text and an icon: one height for all
    // spares laying out each item's text when the tree refills.
    setUniformRowHeights(true);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setResizeContentsPrecision(0);
    header()->setStretchLastSection(false);
    header()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    BuildActions();
    setHeaderLabels({"1"});
    if (objectName().isEmpty())
        setObjectName("SessionTreeWidgetClass");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHeaderHidden(true);

    QList<QKeySequence> alti = {QKeySequence(Qt::ALT + Qt::Key_I)};
    VReportMessageParams hint(kMessageFilterHint);
    hint.AddArgument(alti[0].toString(QKeySequence::NativeText).toUtf8().constData());
    m_filterHint = hint.GetTextNoNewline();
    m_filterHint.TrimRight();

    m_findCursor.reset(new QTreeWidgetItemIterator(this));
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setFocusPolicy(Qt::StrongFocus);
    setEditTriggers(editTriggers() & ~QAbstractItemView::DoubleClicked);
    setAutoExpandDelay(-1);

    AssignShortcuts();
    Action("pactionNewSession")->setEnabled(GetSessionOptionsCallback() != nullptr);
    if (GetStoredProductId() == kProductFileClient)
        Action("pactionCreateShortcut")->setIcon(ResourceIcon("CreateShortcut_Portage.png"));
    Action("pactionHelp")->setEnabled(false);
    ConnectActions();

    connect(this, &QTreeWidget::itemDoubleClicked, this, &SessionTreeWidget::OnDblclkFolderTree);
    connect(this, &QTreeWidget::itemExpanded, this, &SessionTreeWidget::OnItemExpanded);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &SessionTreeWidget::OnItemSelectionChanged);
    connect(this, &QTreeWidget::currentItemChanged, this, &SessionTreeWidget::OnCurrentItemChanged);
    connect(this, &QTreeWidget::itemCollapsed, this, &SessionTreeWidget::OnItemCollapsed);
    connect(this, &VTreeWidget::OnBeginLabelEdit, this, &SessionTreeWidget::OnBeginLabel);
    connect(this, &VTreeWidget::OnEndLabelEdit, this, &SessionTreeWidget::OnEndLabel);
    Reload(false, true);
}

SessionTreeWidget::~SessionTreeWidget()
{
    m_host = nullptr;
    if (GetFilterTextValue().IsEmpty())
        SaveExpandState(false);
    blockSignals(true);
    ClearTree();
}

void SessionTreeWidget::BuildActions()
{
    for (const ActionRow& row : kActions) {
        auto* action = new QAction(tr(row.text), this);
        action->setObjectName(row.name);
        if (row.tip)
            action->setToolTip(tr(row.tip));
        // The edit commands have no picture of their own: the drawn or the
        // style's one stands in.
        if (row.icon)
            action->setIcon(ActionPicture(kResources, row.icon, style()));
        action->setCheckable(row.checkable);
    }
}

QAction* SessionTreeWidget::Action(const char* objectName) const { return findChild<QAction*>(objectName); }

void SessionTreeWidget::AssignShortcuts()
{
    for (const ActionRow& row : kActions)
        if (row.command >= 0)
            Action(row.name)->setShortcuts(GetShortcutForCommand(uint32_t(row.command), 1));
    QList<QKeySequence> newSession = GetShortcutForCommand(2, 1);
    newSession += GetShortcutForCommand(17, 0);
    Action("pactionNewSession")->setShortcuts(newSession);
    Action("pactionEditCut")->setShortcuts(QKeySequence::Cut);
    Action("pactionEditCopy")->setShortcuts(QKeySequence::Copy);
    Action("pactionEditPaste")->setShortcuts(QKeySequence::Paste);
}

void SessionTreeWidget::ConnectActions()
{
    struct Link {
        const char* action;
        void (SessionTreeWidget::*slot)();
        QShortcut** kept;   // null: not kept
        bool companionOutsidePane;
    };
    const Link companions[] = {
        {"pactionConnect", &SessionTreeWidget::OnConnect, &m_connectShortcut, false},
        {"pactionConnectInTab", &SessionTreeWidget::OnConnectInTab, nullptr, false},
        {"pactionQuickConnect", &SessionTreeWidget::OnQuickConnect, &m_quickConnectShortcut, true},
        {"pactionEditSession", &SessionTreeWidget::OnEditSession, &m_propertiesShortcut, true},
        {"pactionNewSession", &SessionTreeWidget::OnNewSession, &m_newSessionShortcut, true},
        {"pactionConnectInTabs", &SessionTreeWidget::OnConnectInTabs, &m_connectInTabsShortcut, true},
        {"pactionEditCut", &SessionTreeWidget::OnEditCut, nullptr, false},
        {"pactionEditCopy", &SessionTreeWidget::OnEditCopy, nullptr, false},
        {"pactionEditPaste", &SessionTreeWidget::OnEditPaste, nullptr, false},
        {"pactionDelete", &SessionTreeWidget::OnDelete, nullptr, false},
        {"pactionFind", &SessionTreeWidget::OnEditFind, nullptr, false},
        {"pactionNewFolder", &SessionTreeWidget::OnAddFolder, nullptr, false},
        {"pactionCreateShortcut", &SessionTreeWidget::OnCreateShortcut, nullptr, false},
        {"pactionFindNext", &SessionTreeWidget::OnEditFindNext, nullptr, false},
        {"pactionShowDescriptions", &SessionTreeWidget::OnShowDescriptions, nullptr, false},
        {"pactionShowTerminalSessions", &SessionTreeWidget::OnShowTerminalSessions, nullptr, false},
        {"pactionShowTransferSessions", &SessionTreeWidget::OnShowTransferSessions, nullptr, false},
        {"pactionRename", &SessionTreeWidget::OnRename, nullptr, false},
        {"pactionTreeSortManual", &SessionTreeWidget::OnTreeViewManual, nullptr, false},
        {"pactionConnectTerminal", &SessionTreeWidget::OnConnectTerminal, nullptr, false},
        {"pactionConnectTransfer", &SessionTreeWidget::OnConnectTransfer, nullptr, false},
        {"pactionConnectBoth", &SessionTreeWidget::OnConnectBoth, nullptr, false},
        {"pactionTreeSortLogical", &SessionTreeWidget::OnTreeViewLogical, nullptr, false},
        {"pactionTreeSortAlpha", &SessionTreeWidget::OnTreeViewAlphabetical, nullptr, false},
        {"pactionTreeSortToggle", &SessionTreeWidget::OnUpdateTreeViewSortType, nullptr, false},
        {"pactionOpenInTab", &SessionTreeWidget::OnOpenInTab, nullptr, false},
        {"pactionConnectInNewWindow", &SessionTreeWidget::OnConnectInTabsInNewWindow, nullptr, false},
    };
    for (const Link& link : companions) {
        QAction* action = Action(link.action);
        if (link.companionOutsidePane && IsInPane()) {
            connect(action, &QAction::triggered, this, link.slot);
            continue;
        }
        QShortcut* made = nullptr;
        ConnectActionAndShortcut(this, action, link.slot, &made);
        if (link.kept)
            *link.kept = made;
    }
    connect(Action("pactionConnectInTabsInNewWindow"), &QAction::triggered, this,
            &SessionTreeWidget::OnConnectInTabsInNewWindow);
    if (IsInPane())
        connect(Action("pactionAutoHide"), &QAction::triggered, this, &SessionTreeWidget::OnAutoHide);
}

int SessionTreeWidget::AddToolBarActions(QToolBar* toolBar, bool inPane)
{
    if (!IsSelectionMode()) {
        toolBar->addAction(Action("pactionConnect"));
        if (!inPane)
            toolBar->addAction(Action("pactionQuickConnect"));
        else if (IsHalyard())
            toolBar->addAction(Action("pactionConnectInTab"));
        toolBar->addSeparator();
    }
    toolBar->addAction(Action("pactionNewSession"));
    toolBar->addSeparator();
    for (const char* name : {"pactionEditCut", "pactionEditCopy", "pactionEditPaste"})
        toolBar->addAction(Action(name));
    toolBar->addSeparator();
    toolBar->addAction(Action("pactionDelete"));
    toolBar->addAction(Action("pactionEditSession"));
    toolBar->adjustSize();
    int width = toolBar->contentsRect().width();
    toolBar->addAction(Action("pactionFind"));
    toolBar->addSeparator();
    toolBar->addAction(Action("pactionNewFolder"));
    if (GetStoredProductId() != kProductBlrd) {
        toolBar->addSeparator();
        toolBar->addAction(Action("pactionCreateShortcut"));
    }
    if (!inPane) {
        toolBar->addSeparator();
        toolBar->addAction(Action("pactionHelp"));
    }
    return width;
}

QSize SessionTreeWidget::GetToolBarIconSize()
{
    int size = style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    return Action("pactionConnect")->icon().actualSize(QSize(size, size));
}

void SessionTreeWidget::ExecuteEditCommand(int command)
{
    const char* names[] = {"pactionEditCut", "pactionEditCopy", "pactionEditPaste", "pactionFind"};
    if (command >= 0 && command < 4)
        Action(names[command])->trigger();
}

bool SessionTreeWidget::RunKeyCommand(int command)
{
    for (const ActionRow& row : kActions) {
        if (row.command != command || command < 0)
            continue;
        QAction* action = Action(row.name);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    return false;
}

// ---- slots

void SessionTreeWidget::CommitPendingRename()
{
    if (!IsRenaming())
        return;
    if (auto* editor = viewport()->findChild<QLineEdit*>())
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void SessionTreeWidget::OnConnect()
{
    CommitPendingRename();
    Connect();
}
void SessionTreeWidget::OnConnectInTab() { ConnectInTab(); }
void SessionTreeWidget::OnQuickConnect()
{
    CommitPendingRename();
    if (QuickConnect())
        OnConnectDone(1);
}
void SessionTreeWidget::OnConnectTerminal()
{
    CommitPendingRename();
    ConnectInTerminal();
}
void SessionTreeWidget::OnConnectTransfer() { ConnectInTransfer(); }
void SessionTreeWidget::OnConnectBoth() { ConnectInBoth(); }
void SessionTreeWidget::OnConnectInTabs() { ConnectWithTabMode(true); }
void SessionTreeWidget::OnConnectInTabsInNewWindow()
{
    if (m_host)
        m_host->SetConnectModeOverride(2);
    Connect();
}
void SessionTreeWidget::OnOpenInTab()
{
    GetGlobalConfig()->SetFlag("Open Sessions In Tab", !GetGlobalConfig()->GetFlag("Open Sessions In Tab"));
}
void SessionTreeWidget::OnNewSession()
{
    CommitPendingRename();
    NewSession();
}
void SessionTreeWidget::OnEditCut()
{
    CommitPendingRename();
    CutOrCopy(true, kFormat);
}
void SessionTreeWidget::OnEditCopy()
{
    CommitPendingRename();
    CutOrCopy(false, kFormat);
}
void SessionTreeWidget::OnEditPaste()
{
    CommitPendingRename();
    Paste(kFormat);
}
void SessionTreeWidget::OnDelete()
{
    CommitPendingRename();
    DeleteSelection();
}
void SessionTreeWidget::OnEditSession()
{
    CommitPendingRename();
    if (m_host && m_host->FilterHasFocus())
        return;
    EditSessions();
}
void SessionTreeWidget::OnEditFind()
{
    CommitPendingRename();
    Find();
}
void SessionTreeWidget::OnEditFindNext()
{
    CommitPendingRename();
    FindNext();
}
void SessionTreeWidget::OnAddFolder()
{
    CommitPendingRename();
    CommitPendingRename();
    NewFolder();
}
void SessionTreeWidget::OnCreateShortcut()
{
    CommitPendingRename();
    CreateShortcut();
}
void SessionTreeWidget::OnTreeViewAlphabetical() { SetSortOrder(kSortListing); }
void SessionTreeWidget::OnTreeViewLogical() { SetSortOrder(kSortLogical); }
void SessionTreeWidget::OnTreeViewManual() { SetSortOrder(kSortManual); }
void SessionTreeWidget::OnUpdateTreeViewSortType() { CycleSortOrder(); }
void SessionTreeWidget::OnShowDescriptions() { ToggleDescriptions(); }
void SessionTreeWidget::OnShowTerminalSessions() { ToggleShowTerminalSessions(); }
void SessionTreeWidget::OnShowTransferSessions() { ToggleShowTransferSessions(); }
void SessionTreeWidget::OnRename()
{
    if (!IsRenaming())
        Rename();
}
void SessionTreeWidget::OnAutoHide()
{
    if (m_host)
        m_host->ToggleAutoHide();
}
void SessionTreeWidget::OnSessionFilterChange()
{
    if (!m_host)
        return;
    SetSelectFirstMatch(true);
    SetFilterText(m_host->GetFilterText().GetString(), false);
}

void SessionTreeWidget::OnDblclkFolderTree(QTreeWidgetItem* item, int) { OnDoubleClick(item); }

void SessionTreeWidget::OnItemExpanded(QTreeWidgetItem* item)
{
    SessionTreeItemData* data = DataOf(item);
    if (!data || data->kind != kItemFolder || data->populated)
        return;
    PopulateFolder(item);
    executeDelayedItemsLayout();
}

void SessionTreeWidget::OnItemCollapsed(QTreeWidgetItem* item)
{
    QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    bool outside = false;
    for (QTreeWidgetItem* at : selected) {
        bool inside = false;
        for (QTreeWidgetItem* up = at; up; up = up->parent())
            if (up == item)
                inside = true;
        if (inside)
            at->setSelected(false);
        else
            outside = true;
    }
    if (!outside)
        SetCurrentItem(item);
}

void SessionTreeWidget::OnItemSelectionChanged() { OnSelectionChanged(); }

void SessionTreeWidget::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current)
        return;
    Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
    if (held & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    if (m_pressing && current->isSelected())
        return;
    for (QTreeWidgetItem* at : selectedItems())
        if (at != current)
            at->setSelected(false);
    current->setSelected(true);
}

void SessionTreeWidget::OnBeginLabel(QTreeWidgetItem* item, bool* refuse) { *refuse = OnBeginEdit(item); }

void SessionTreeWidget::OnEndLabel(QTreeWidgetItem* item, const wchar_t* text)
{
    if (!text || !*text) {
        OnEndEdit(item, nullptr);
        return;
    }
    QByteArray utf8 = QString::fromWCharArray(text).toUtf8();
    OnEndEdit(item, utf8.constData());
}

void SessionTreeWidget::BroadcastSessionChange(bool sortChanged, bool otherInstances)
{
    if (m_host)
        m_host->NotifySessionDatabaseChanged(sortChanged, otherInstances);
    NotifyOtherSessionTrees(this);
}

void SessionTreeWidget::RefreshConnectView()
{
    if (m_host)
        m_host->NotifyRefresh();
    else
        RefreshView();
}

// ---- tree-view operations

bool SessionTreeWidget::ContainsItem(TreeItem item)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

VString SessionTreeWidget::GetItemText(TreeItem item) { return VString(item->text(0).toUtf8().constData()); }

void SessionTreeWidget::SetItemText(TreeItem item, const char* text)
{
    item->setText(0, QString::fromUtf8(text ? text : ""));
}

TreeItem SessionTreeWidget::GetRootItem() { return topLevelItem(0); }
TreeItem SessionTreeWidget::GetItemAbove(TreeItem item) { return itemAbove(item); }
TreeItem SessionTreeWidget::GetParentItem(TreeItem item) { return item ? item->parent() : nullptr; }

TreeItem SessionTreeWidget::GetPreviousSibling(TreeItem item)
{
    QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return itemAbove(item);
    int index = parent->indexOfChild(item);
    return index > 0 ? parent->child(index - 1) : nullptr;
}

SessionTreeItemData* SessionTreeWidget::GetItemData(TreeItem item) { return DataOf(item); }
bool SessionTreeWidget::IsItemExpanded(TreeItem item) { return item->isExpanded(); }
bool SessionTreeWidget::IsItemSelected(TreeItem item) { return item->isSelected(); }
bool SessionTreeWidget::HasChildren(TreeItem item) { return item->childCount() > 0; }

void SessionTreeWidget::UpdateConnectCommands(bool acceptable, bool connectEnabled)
{
    Action("pactionConnect")->setEnabled(connectEnabled);
    if (m_host)
        m_host->EnableConnectButton(acceptable);
}

void SessionTreeWidget::UpdateEditCommands(bool properties, bool single, bool deletable)
{
    Action("pactionEditSession")->setEnabled(properties);
    Action("pactionEditCut")->setEnabled(single);
    Action("pactionEditCopy")->setEnabled(single);
    Action("pactionDelete")->setEnabled(deletable);
}

void SessionTreeWidget::EnablePaste(bool enable) { Action("pactionEditPaste")->setEnabled(enable); }
void SessionTreeWidget::ExpandItem(TreeItem item) { item->setExpanded(true); }
int SessionTreeWidget::GetChildCount(TreeItem parent) { return parent ? parent->childCount() : topLevelItemCount(); }
TreeItem SessionTreeWidget::GetChild(TreeItem parent, int index)
{
    return parent ? parent->child(index) : topLevelItem(index);
}

void SessionTreeWidget::ClearTree()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        FreeItemData(*it);
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setData(0, Qt::UserRole, QVariant());
    clear();
    m_findCursor.reset(new QTreeWidgetItemIterator(this));
}

void SessionTreeWidget::DeleteItem(TreeItem item)
{
    std::vector<QTreeWidgetItem*> subtree;
    for (QTreeWidgetItemIterator it(item); *it; ++it) {
        if (*it != item) {
            bool below = false;
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                below = below || up == item;
            if (!below)
                break;
        }
        subtree.push_back(*it);
    }
    for (auto at = subtree.rbegin(); at != subtree.rend(); ++at) {
        FreeItemData(*at);
        (*at)->setData(0, Qt::UserRole, QVariant());
    }
    if (QTreeWidgetItem* parent = item->parent())
        parent->removeChild(item);
    else
        takeTopLevelItem(indexOfTopLevelItem(item));
    delete item;
}

void SessionTreeWidget::SetCurrentItem(TreeItem item)
{
    QAbstractItemView::SelectionMode kept = selectionMode();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCurrentItem(item, 0);
    if (!item)
        clearSelection();
    setSelectionMode(kept);
}

void SessionTreeWidget::SetItemSelected(TreeItem item, bool selected) { item->setSelected(selected); }
void SessionTreeWidget::ClearSelection() { clearSelection(); }

QIcon SessionTreeWidget::KindIcon(TreeItem item, bool cut)
{
    // Made once: every item of a kind shares them.
    static const QIcon folder = ResourceIcon("Folder.png");
    static const QIcon session = ResourceIcon("Session.png");
    const QIcon& icon = DataOf(item) && DataOf(item)->kind == kItemFolder ? folder : session;
    if (!cut)
        return icon;
    int size = style()->pixelMetric(QStyle::PM_ToolBarIconSize);
    return QIcon(icon.pixmap(QSize(size, size), QIcon::Disabled));
}

TreeItem SessionTreeWidget::InsertItem(TreeItem parent, int32_t where, TreeItem after, const char* text,
                                       SessionTreeItemData* data)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromUtf8(text));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(data)));
    item->setIcon(0, KindIcon(item, false));
    if (!parent)
        addTopLevelItem(item);
    else if (where == kInsertFirst)
        parent->insertChild(0, item);
    else if (where == kInsertLast)
        parent->addChild(item);
    else
        parent->insertChild(parent->indexOfChild(after) + 1, item);
    return item;
}

void SessionTreeWidget::ShowChildIndicator(TreeItem item)
{
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void SessionTreeWidget::HideChildIndicator(TreeItem item)
{
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void SessionTreeWidget::EditItem(TreeItem item)
{
    scrollToItem(item);
    edit(indexFromItem(item, 0), QAbstractItemView::AllEditTriggers, nullptr);
}

void SessionTreeWidget::SetItemCut(TreeItem item, bool cut) { item->setIcon(0, KindIcon(item, cut)); }

TreeItem SessionTreeWidget::GetItemAt(TreePoint point) { return itemAt(point.x, point.y); }

void SessionTreeWidget::GetItemRect(TreeItem item, int& top, int& bottom)
{
    QRect rect = visualItemRect(item);
    top = rect.top();
    bottom = rect.bottom();
}

int SessionTreeWidget::StartExpandTimer(int milliseconds)
{
    setAutoExpandDelay(milliseconds);
    return 0;
}

void SessionTreeWidget::StopExpandTimer(int) { setAutoExpandDelay(-1); }

void SessionTreeWidget::OnConnectDone(int how)
{
    if (m_host)
        m_host->EndDialog(how);
}

void SessionTreeWidget::RestoreFocus() { setFocus(); }
bool SessionTreeWidget::IsQuickConnectInTab() { return m_host ? m_host->HostSupportsTabs() : true; }

void SessionTreeWidget::FindCursorRestart() { m_findCursor.reset(new QTreeWidgetItemIterator(this)); }
TreeItem SessionTreeWidget::FindCursorCurrent() { return **m_findCursor; }
TreeItem SessionTreeWidget::FindCursorAdvance()
{
    if (**m_findCursor)
        ++*m_findCursor;
    return **m_findCursor;
}

// ---- events

void SessionTreeWidget::keyPressEvent(QKeyEvent* event)
{
    VKeyInfoQt key(event);
    uint32_t code = key.GetVirtualKey();
    if (key.GetModifierMask() == 0 && !IsRenaming()) {
        if (code == kVkReturn) {
            Action("pactionConnect")->trigger();
            event->accept();
            return;
        }
        if (code == kVkDelete) {
            Action("pactionDelete")->trigger();
            event->accept();
            return;
        }
        if (code == kVkEscape && IsInPane() && hasFocus() && m_host && m_host->HideAutoHidePane()) {
            event->accept();
            return;
        }
        if (code == kVkF5 && SetFilterText("", true))
            return;
    }
    if (key.IsAlt() || key.IsMeta()) {
        if (code == kVkReturn) {
            OnEditSession();
            return;
        }
        if (code == kVkN) {
            OnNewSession();
            return;
        }
    }
    QTreeWidgetItem* current = currentItem();
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier && current && !current->isExpanded() &&
        current->parent()) {
        setCurrentItem(current->parent());
        event->accept();
        return;
    }
    VTreeWidget::keyPressEvent(event);
}

void SessionTreeWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressing = true;
    VTreeWidget::mousePressEvent(event);
    m_pressing = false;
}

void SessionTreeWidget::focusInEvent(QFocusEvent* event)
{
    if (m_host)
        m_host->NotifyPlacement();
    VTreeWidget::focusInEvent(event);
}

void SessionTreeWidget::focusOutEvent(QFocusEvent* event)
{
    if (IsInPane() && !m_keepOnFocusLoss && m_host)
        m_host->AutoHideOnFocusLoss();
    VTreeWidget::focusOutEvent(event);
}

bool SessionTreeWidget::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        VString text;
        if (item && GetToolTip(item, text))
            QToolTip::showText(help->globalPos(), ToQString(text), this);
        else
            QToolTip::hideText();
    }
    return VTreeWidget::viewportEvent(event);
}

bool SessionTreeWidget::BuildContextMenu(QMenu& menu)
{
    std::vector<TreeItem> items;
    GetSelectedItems(items);
    if (items.empty())
        return false;
    bool selection = IsSelectionMode();
    bool both = AreBothClientsInstalled();
    bool noShortcut = GetStoredProductId() == kProductBlrd;
    auto add = [&](const char* name) { menu.addAction(Action(name)); };
    auto arrange = [&] {
        QMenu* sub = menu.addMenu(tr("Arrange Tree"));
        sub->addAction(Action("pactionTreeSortAlpha"));
        sub->addAction(Action("pactionTreeSortLogical"));
        sub->addAction(Action("pactionTreeSortManual"));
    };
    bool openInTabShown = IsInPane() && !IsAlwaysInTab();
    if (items.size() == 1) {
        if (IsFolder(items[0])) {
            if (!selection) {
                add("pactionConnectInTabs");
                add("pactionConnectInTabsInNewWindow");
                add("pactionQuickConnect");
                menu.addSeparator();
            }
            add("pactionNewSession");
            add("pactionNewFolder");
            menu.addSeparator();
        } else if (!selection) {
            if (both) {
                add("pactionConnectTerminal");
                add("pactionConnectInNewWindow");
                add("pactionConnectTransfer");
                add("pactionConnectBoth");
            } else if (IsHalyard()) {
                add("pactionConnectTerminal");
                add("pactionConnectInNewWindow");
            } else if (IsPortage()) {
                add("pactionConnectTransfer");
            }
            menu.addSeparator();
        }
        for (const char* name : {"pactionEditCut", "pactionEditCopy", "pactionEditPaste"})
            add(name);
        menu.addSeparator();
        add("pactionFind");
        add("pactionFindNext");
        menu.addSeparator();
        add("pactionDelete");
        add("pactionRename");
        if (!noShortcut)
            add("pactionCreateShortcut");
        menu.addSeparator();
        arrange();
        add("pactionShowDescriptions");
        if (!HidesProductToggles() && both) {
            if (IsHalyard()) {
                add("pactionShowTransferSessions");
                Action("pactionShowTransferSessions")->setChecked(ShowsTransferOnly());
            } else if (IsPortage()) {
                add("pactionShowTerminalSessions");
                Action("pactionShowTerminalSessions")->setChecked(ShowsTerminalOnly());
            }
        }
        if (openInTabShown)
            add("pactionOpenInTab");
        if (IsInPane() && m_host && m_host->GetDockState() != 1) {
            menu.addSeparator();
            add("pactionAutoHide");
            Action("pactionAutoHide")->setChecked(m_host->GetDockState() == 2);
        }
        menu.addSeparator();
        add("pactionEditSession");
        bool root = ContainsRoot(items);
        Action("pactionRename")->setEnabled(!root);
        Action("pactionEditCut")->setEnabled(!root);
        Action("pactionEditCopy")->setEnabled(!root);
        Action("pactionEditPaste")->setEnabled(IsPasteAvailable());
    } else {
        if (!selection) {
            add("pactionConnectInTabs");
            add("pactionConnectInTabsInNewWindow");
            menu.addSeparator();
        }
        add("pactionNewSession");
        add("pactionNewFolder");
        menu.addSeparator();
        add("pactionFind");
        add("pactionFindNext");
        menu.addSeparator();
        add("pactionDelete");
        if (!noShortcut)
            add("pactionCreateShortcut");
        menu.addSeparator();
        arrange();
        add("pactionShowDescriptions");
        if (openInTabShown)
            add("pactionOpenInTab");
        menu.addSeparator();
        add("pactionEditSession");
    }
    QAction* tabs = Action("pactionConnectInTabs");
    if (IsPortage()) {
        tabs->setText(QString::fromStdString(GetMessageText(kMessageConnectSessions)).replace("%t", "\t"));
        menu.removeAction(Action("pactionConnectInTabsInNewWindow"));
        menu.removeAction(Action("pactionConnectInNewWindow"));
    }
    Action("pactionDelete")->setEnabled(CanDelete(items));
    Action("pactionTreeSortAlpha")->setChecked(GetSortOrder() == kSortListing);
    Action("pactionTreeSortLogical")->setChecked(GetSortOrder() == kSortLogical);
    Action("pactionTreeSortManual")->setChecked(GetSortOrder() == kSortManual);
    Action("pactionShowDescriptions")->setChecked(ShowsDetails());
    if (openInTabShown)
        Action("pactionOpenInTab")->setChecked(GetGlobalConfig()->GetFlag("Open Sessions In Tab"));
    std::vector<TreeItem> sessions;
    GetSelectedSessionItems(sessions);
    bool terminal = CanConnectSessions(sessions, false);
    bool transfer = CanConnectSessions(sessions, true);
    for (const char* name : {"pactionConnectTerminal", "pactionConnectInNewWindow", "pactionConnectInTabsInNewWindow"})
        Action(name)->setEnabled(terminal);
    Action("pactionConnectTransfer")->setEnabled(transfer);
    Action("pactionConnectBoth")->setEnabled(terminal && transfer);
    tabs->setEnabled(CanConnectHere(sessions));
    Action("pactionEditSession")->setEnabled(!sessions.empty() && GetSessionOptionsCallback() != nullptr);
    return true;
}

void SessionTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    if (BuildContextMenu(menu))
        menu.exec(event->globalPos());
}

// ---- drag and drop

void SessionTreeWidget::startDrag(Qt::DropActions actions)
{
    QTreeWidgetItem* current = currentItem();
    for (QTreeWidgetItem* at : selectedItems())
        if (at != current)
            at->setSelected(false);
    m_dragging = true;
    VTreeWidget::startDrag(actions);
    m_dragging = false;
}

QMimeData* SessionTreeWidget::mimeData(const QList<QTreeWidgetItem*> items) const
{
    if (!m_dragging)
        return VTreeWidget::mimeData(items);
    QMimeData* mime = nullptr;
    auto* self = const_cast<SessionTreeWidget*>(this);
    if (items.isEmpty() || !self->BuildDragData(items[0], &mime, kFormat))
        return nullptr;
    return mime;
}

QStringList SessionTreeWidget::mimeTypes() const { return {kFormat}; }

namespace {

TreePoint Rounded(const QPoint& at) { return {at.x(), at.y()}; }

}  // namespace

void SessionTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    VTreeWidget::dragEnterEvent(event);
    int action = kDropNone;
    if (OnDragEnter(event->mimeData(), kFormat))
        action = OnDragMove(event->mimeData(), unsigned(event->keyboardModifiers()), Rounded(event->pos()));
    m_lastDropAction = action;
    event->setDropAction(Qt::DropAction(action));
    event->accept();
}

void SessionTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    VTreeWidget::dragMoveEvent(event);
    int action = OnDragMove(event->mimeData(), unsigned(event->keyboardModifiers()), Rounded(event->pos()));
    m_lastDropAction = action;
    event->setDropAction(Qt::DropAction(action));
    event->accept();
}

void SessionTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    VTreeWidget::dragLeaveEvent(event);
    OnDragLeave();
    event->accept();
}

void SessionTreeWidget::dropEvent(QDropEvent* event)
{
    OnDrop(event->mimeData(), kFormat, m_lastDropAction, Rounded(event->pos()));
    event->accept();
    event->setDropAction(Qt::IgnoreAction);
    VTreeWidget::dropEvent(event);
}
