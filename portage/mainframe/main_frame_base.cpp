/*
 * Holds the main window's logic for panes and bars, focus, tab groups, placement and closing, and
 * sends changes of options and sessions to other listeners. Settings live in m_global; most
 * methods change a setting there first and then make the window match it. Requests that concern
 * sessions or the local window go through m_commands. m_pane is the session manager widget and is
 * null while there is none, so creating, showing and detaching it depend on the order of the
 * steps. Tab groups are read again after windows move, because earlier lists are then out of date.
 */
#include "portage/mainframe/main_frame_base.h"

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/profile_store.h"
#include "config/profile_view_states.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/qt_selector.h"
#include "portage/core/log_file_destination.h"
#include "portage/core/connect_bar.h"
#include "portage/mainframe/main_frame_commands.h"
#include "widgets/dialogs/message_box.h"
#include "options/session_manager/connect_view.h"
#include "config/config_save_lock.h"

namespace {

// The key under which TabState finds the saved tab layout; with another text, the layout stored
// under this one would no longer be found.
const char kTabStateOption[] = "Portage Tab State V2";

}  // namespace

// Computes in double and cuts off the fraction. An area with left 0 and right 1365 is 1366 wide,
// and 1366 * 0.75 = 1024.5 gives 1024.
QSize ThreeQuartersOf(const QRect& available)
{
    // QRect's right and bottom are inclusive.
    double width = double(available.right() - available.left() + 1) * 0.75;
    double height = double(available.bottom() - available.top() + 1) * 0.75;
    return QSize(int(width), int(height));
}

MainFrameBase::MainFrameBase(IMainFrameCommands* commands, GlobalConfig* global)
    : m_commands(commands), m_global(global)
{
}

// Saves the view's state while m_pane is still set. The pointer is passed without a test, so the
// callee can receive null.
MainFrameBase::~MainFrameBase()
{
    ConnectViewSaveState(m_pane);
}

void MainFrameBase::RegisterForBroadcasts(const VString& ownName, const VString& siblingName)
{
    Init(GetQtSelector(), GetMessagesFolder(), ownName, siblingName);
    // Set only after Init, since AnnounceGlobalOptions and BroadcastSessionChange send nothing
    // until it is true.
    m_broadcasting = true;
}

void MainFrameBase::OnBroadcast(uint32_t id, bool flag, IPacket*)
{
    if (id == kBroadcastGlobalConfigChanged) {
        m_commands->ApplyGlobalOptions();
    } else if (id == kBroadcastSessionsChanged && m_pane) {
        // The flag is the sortChanged value that BroadcastSessionChange sent. Options are applied
        // before the refresh so that the view is rebuilt with the new settings.
        if (flag)
            m_commands->ApplyGlobalOptions();
        ConnectViewRefresh(m_pane);
    }
}

bool MainFrameBase::AnnounceGlobalOptions(bool flag)
{
    // Not being registered counts as success: there is nobody to tell, so callers see no failure.
    if (!m_broadcasting)
        return true;
    VReportMessageParams error;
    if (Broadcast(kBroadcastGlobalConfigChanged, flag, false, &error))
        return true;
    ReportMessage(kTopicWarning, error);
    return false;
}

// Writes before announcing, and skips the write when nothing was modified. The result tells only
// how the announcement went.
bool MainFrameBase::SaveAndAnnounceGlobalOptions(bool flag)
{
    if (m_global->IsModified())
        SaveGlobalConfig();
    return AnnounceGlobalOptions(flag);
}

bool MainFrameBase::SaveGlobalConfig()
{
    // Declared first and so destroyed last: the lock is held until the store has been closed.
    // Without a root key the result is false and Save is not called.
    ConfigSaveLock hold;
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    return root && m_global->Save(root);
}

void MainFrameBase::ShowMessage(uint32_t code)
{
    VReportMessageParams message(code);
    VReportMessageBoxNoParent(message, 48, nullptr);
}

bool MainFrameBase::IsTransferQueueShown()
{
    return m_global->GetFlag("Show Transfer Queue Window");
}

// ---- panes and bars

bool MainFrameBase::IsSessionManagerAvailable() const
{
    // An existing pane counts even when the option is off, so that it can still be shown or hidden
    // until DetachSessionManager removes it.
    return m_global->GetFlag("Use Dockable Session Manager") || m_pane != nullptr;
}

void MainFrameBase::ApplyViewSettings()
{
    VProfileTabState* tabs = TabState();
    // Without a saved tab state the window starts in the untabbed mode.
    SetViewMode(tabs && tabs->m_firstFlag);
    ShowToolbar(m_global->GetFlag("Show Toolbar"));
    ShowStatusBar(m_global->GetFlag("Show Status Bar"));
    ShowConnectBar(m_global->GetFlag("Show Connect Bar"));
    ShowTransferQueue(IsTransferQueueShown());
    UpdateSessionManager();
    SetTitle("Portage");
}

void MainFrameBase::UpdateSessionManagerBase()
{
    if (!IsSessionManagerAvailable())
        return;
    bool show = m_global->GetFlag("Show Session Manager");
    // With no pane yet, creation takes over and this call ends, because there is nothing to show.
    // The new pane comes in through AttachConnectView, which sets m_pane.
    if (show && m_pane == nullptr) {
        m_commands->CreateSessionManager();
        return;
    }
    ConnectViewShow(show, m_pane, m_paneMode);
    if (!show)
        FocusMainWindow();
}

// Removes the pane once docking has been switched off; while the option is on, or with no pane, it
// does nothing.
void MainFrameBase::DetachSessionManager()
{
    if (m_global->GetFlag("Use Dockable Session Manager") || m_pane == nullptr)
        return;
    QWidget* pane = m_pane;
    ConnectViewShow(false, pane, m_paneMode);
    // Cleared before RebuildToolbar so that IsSessionManagerAvailable already answers false while
    // the toolbar is built. The local copy keeps the pointer for the deletion, which comes last.
    m_pane = nullptr;
    RebuildToolbar();
    DeleteObject(pane);
}

// Flips the stored flag, shows the result, then saves and announces it. The connect bar and status
// bar toggles follow the same steps.
void MainFrameBase::ToggleToolbar()
{
    bool show = !m_global->GetFlag("Show Toolbar");
    m_global->SetFlag("Show Toolbar", show);
    ShowToolbar(show);
    SaveAndAnnounceGlobalOptions(false);
}

void MainFrameBase::ToggleConnectBar()
{
    bool show = !m_global->GetFlag("Show Connect Bar");
    m_global->SetFlag("Show Connect Bar", show);
    ShowConnectBar(show);
    SaveAndAnnounceGlobalOptions(false);
}

void MainFrameBase::ToggleStatusBar()
{
    bool show = !m_global->GetFlag("Show Status Bar");
    m_global->SetFlag("Show Status Bar", show);
    ShowStatusBar(show);
    SaveAndAnnounceGlobalOptions(false);
}

// Unlike the three bar toggles, this changes the flag and the window without saving or announcing.
void MainFrameBase::ToggleTransferQueue()
{
    bool show = !m_global->GetFlag("Show Transfer Queue Window");
    m_global->SetFlag("Show Transfer Queue Window", show);
    ShowTransferQueue(show);
}

void MainFrameBase::ToggleSessionManager()
{
    // The flag must change first, because the update reads it back to decide whether to show, hide
    // or create the pane.
    m_global->SetFlag("Show Session Manager", !m_global->GetFlag("Show Session Manager"));
    UpdateSessionManager();
}

void MainFrameBase::ToggleLocalWindow()
{
    if (m_commands->HasLocalWindow()) {
        m_commands->CloseLocalWindow();
        return;
    }
    VWindowPlacement placement;
    // Resets only the show state of a stored placement, so the window opens at its old size and
    // position but neither minimized nor maximized. If nothing is stored, nothing is written.
    if (m_global->GetPlacement("LocalFrame Window Size", placement)) {
        placement.showCommand = kShowNormal;
        m_global->SetPlacement("LocalFrame Window Size", placement);
    }
    m_commands->OpenLocalWindow();
}

void MainFrameBase::OnTransferQueueHidden()
{
    // The window is already hidden, so only the setting is brought in line and the focus moves to
    // the child area.
    m_global->SetFlag("Show Transfer Queue Window", false);
    SetFocusArea(kFocusChildWindow);
}

// ---- focus and the connect bar

void MainFrameBase::GotoConnectBar()
{
    // If the bar already has the focus, the call goes on to the active child, so repeating the
    // command switches back and forth.
    if (m_global->GetFlag("Show Connect Bar") && IsConnectBarVisible() && !ConnectBarHasFocus()) {
        FocusConnectBar();
        SetFocusArea(kFocusConnectBar);
        return;
    }
    FocusActiveChild();
}

// Opens what the user typed in the connect bar. The text is cleared only after success, so input
// that failed stays there to be corrected.
bool MainFrameBase::ProcessConnectBar()
{
    VString text = GetConnectBarText();
    if (text.IsEmpty())
        return false;
    ConnectBarRequest request = ParseConnectBarText(text.GetString());
    // OpenSession takes over the loaded session's reference.
    VUnknownPointer<SessionConfig> session;
    VString folder;
    bool loaded = false;
    switch (request.kind) {
    case ConnectBarRequest::kSession:
        loaded = m_commands->LoadNamedSession(request.text, session.InOut(), folder);
        break;
    case ConnectBarRequest::kSessionFolder: {
        VStringArray names = m_commands->SessionsInFolder(request.text);
        for (unsigned i = 0; i < names.GetCount(); ++i) {
            // Each pass opens the session loaded by the pass before, and the code after the switch
            // opens the last one. For names A, B, C the second pass opens A and loads B, the third
            // opens B and loads C, and C is opened at the end. An empty folder leaves loaded
            // false.
            if (loaded)
                m_commands->OpenSession(session.Detach(), folder);
            // Makes the pointer empty before it is filled again, also when the previous load
            // failed and Detach was not called.
            session.Reset();
            loaded = m_commands->LoadNamedSession(names[i], session.InOut(), folder);
        }
        break;
    }
    case ConnectBarRequest::kLocation:
        loaded = m_commands->LoadUrlSession(request.text, session.InOut(), folder);
        break;
    case ConnectBarRequest::kRefused:
        ShowMessage(kMsgConnectBarSyntax);
        return false;
    }
    if (!loaded)
        return false;
    m_commands->OpenSession(session.Detach(), folder);
    ClearConnectBar();
    return true;
}

// ---- IConnectDialogSink

void MainFrameBase::BroadcastSessionChange(bool sortChanged, bool otherInstances)
{
    if (!m_broadcasting)
        return;
    VReportMessageParams error;
    if (!Broadcast(kBroadcastSessionsChanged, sortChanged, otherInstances, &error))
        ReportMessage(kTopicWarning, error);
}

void MainFrameBase::RefreshConnectView()
{
    ConnectViewRefresh(m_pane);
}

DockWindowState MainFrameBase::GetSessionManagerState()
{
    return m_global->GetDockWindowState();
}

void MainFrameBase::SetSessionManagerState(const DockWindowState& state)
{
    m_global->SetDockWindowState(state);
}

bool MainFrameBase::AttachConnectView(QWidget* pane)
{
    // Has to be worked out before the flag and m_pane change. It is true when the pane was wanted
    // but missing, as when UpdateSessionManagerBase asks for its creation; the update below is
    // then skipped, so it isn't entered again from within itself.
    bool wasShown = m_global->GetFlag("Show Session Manager") && m_pane == nullptr;
    m_global->SetFlag("Show Session Manager", true);
    bool answer = true;
    if (m_pane == nullptr) {
        // Takes the widget only if none is held and then answers false. With a pane already in
        // place the new widget is not stored and the answer is true.
        m_pane = pane;
        RebuildToolbar();
        answer = false;
    }
    if (!wasShown)
        UpdateSessionManager();
    return answer;
}

void MainFrameBase::ConnectSessions(std::vector<SessionConfig*>& sessions, int)
{
    m_commands->OpenSavedSessions(sessions);
}

// Turns the setting off and leaves m_pane set, unlike DetachSessionManager, which deletes the
// widget.
void MainFrameBase::DetachConnectView()
{
    bool wasSet = m_global->GetFlag("Show Session Manager");
    m_global->SetFlag("Show Session Manager", false);
    if (wasSet)
        UpdateSessionManager();
    FocusMainWindow();
}

int MainFrameBase::OnConnectViewPlacement(QWidget* widget)
{
    int area = kFocusChildWindow;
    // The test for null matters because m_pane may be null as well; without it a null widget would
    // be taken for the session manager.
    if (widget && widget == GetTransferQueueWindow())
        area = kFocusTransferQueue;
    else if (widget && widget == m_pane)
        area = kFocusSessionManager;
    SetFocusArea(area);
    return area;
}

void MainFrameBase::RestoreFocus()
{
    // Acts only if the session manager had the focus, so a focus the user has moved elsewhere is
    // left alone.
    if (m_focusArea != kFocusSessionManager)
        return;
    m_focusArea = kFocusChildWindow;
    FocusActiveChild();
}

// Resolves command numbers such as the 18 in "cmd:18" of the File menu. An unlisted number gives
// an empty key sequence, meaning no shortcut.
QKeySequence MainFrameBase::GetCommandShortcut(int id)
{
    switch (id) {
    case 18:
        return QKeySequence(Qt::ALT + Qt::Key_C);
    case 44:
        return QKeySequence(Qt::ALT + Qt::Key_G);
    case 45:
        return QKeySequence(Qt::ALT + Qt::Key_M);
    case 46:
        return QKeySequence(Qt::ALT + Qt::Key_R);
    default:
        return QKeySequence();
    }
}

// ---- tab groups

VProfileTabState* MainFrameBase::TabState() const
{
    // The result can be null, so callers test it before use.
    return m_global->GetTabState(kTabStateOption);
}

// Moves the second group's windows into the first, one per pass, and reads the groups again each
// time. With {A} and {B, C} it moves B, then C, then stops. It changes the active window, so
// TabSplit and SingleTabGroup remember that and restore it.
void MainFrameBase::MergeTabGroups()
{
    for (;;) {
        std::vector<TabGroupInfo> groups = GetTabGroups();
        if (groups.size() < 2 || groups[1].windows.empty())
            return;
        ActivateChildFrame(groups[1].windows.front());
        MoveActiveToGroup(false);
    }
}

// Separates local from remote windows by splitting a single merged group. It needs at least two
// windows and one of the kind to be split off; otherwise the windows stay merged.
void MainFrameBase::ArrangeLocalWindow()
{
    MergeTabGroups();
    std::vector<TabGroupInfo> groups = GetTabGroups();
    if (groups.size() != 1 || groups[0].windows.size() < 2)
        return;
    bool localLast = m_global->GetFlag("Local Window on Bottom or Right");
    if (!localLast && !m_commands->HasLocalWindow())
        return;
    ChildHandle first = nullptr;
    // Finds the window that starts the second group: the first local one if local windows go last,
    // otherwise the first remote one.
    for (ChildHandle window : groups[0].windows)
        if (IsLocalChild(window) == localLast) {
            first = window;
            break;
        }
    if (first == nullptr)
        return;
    VProfileTabState* tabs = TabState();
    ActivateChildFrame(first);
    SplitTabGroups(tabs && tabs->m_secondFlag);
    if (localLast)
        return;
    groups = GetTabGroups();
    if (groups.empty())
        return;
    // Sends the remaining remote windows after the first. From L, R1, R2 the split takes R1 out
    // and this loop moves R2, leaving {L} and {R1, R2}. It walks a copy of the list, so moving
    // windows doesn't disturb it.
    for (ChildHandle window : groups[0].windows)
        if (!IsLocalChild(window)) {
            ActivateChildFrame(window);
            MoveActiveToGroup(true);
        }
}

void MainFrameBase::RestoreGroupSizes()
{
    VProfileTabState* tabs = TabState();
    std::vector<TabGroupInfo> groups = GetTabGroups();
    // Needs exactly two groups and a positive stored size; zero or less means there is no size to
    // restore.
    if (tabs == nullptr || groups.size() != 2 || tabs->GetAt(0) <= 0)
        return;
    int size = tabs->GetAt(0);
    QRect first = groups[0].geometry;
    QRect second = groups[1].geometry;
    if (tabs->m_secondFlag) {
        int oldWidth = first.right() - first.left();
        first.setRight(first.left() + size);
        second.setLeft(second.left() + (oldWidth - size));
    } else {
        int oldHeight = first.bottom() - first.top();
        first.setBottom(first.top() + size);
        second.setTop(second.top() + (oldHeight - size));
    }
    SetGroupGeometry(0, first);
    SetGroupGeometry(1, second);
}

void MainFrameBase::TabSplit(bool sideBySide)
{
    BeginWaitAndSuspend();
    ChildHandle active = GetActiveChildFrame();
    if (GetTabGroups().size() == 2)
        MergeTabGroups();
    // Stored before ArrangeLocalWindow, which reads this flag to choose the direction of the
    // split.
    if (VProfileTabState* tabs = TabState())
        tabs->m_secondFlag = sideBySide;
    ArrangeLocalWindow();
    if (active)
        ActivateChildFrame(active);
    EndWaitAndResume();
}

void MainFrameBase::SingleTabGroup()
{
    // Clears the saved layout even when there is nothing to merge, since OnChildFrameActivatedBase
    // would otherwise use it to split the windows again.
    if (VProfileTabState* tabs = TabState())
        tabs->Clear();
    if (GetTabGroups().size() != 2)
        return;
    BeginWaitAndSuspend();
    ChildHandle active = GetActiveChildFrame();
    MergeTabGroups();
    if (active)
        ActivateChildFrame(active);
    EndWaitAndResume();
}

void MainFrameBase::ToggleTabs()
{
    BeginWaitAndSuspend();
    bool tabbed = !IsTabbedView();
    VProfileTabState* tabs = TabState();
    if (tabs)
        tabs->m_firstFlag = tabbed;
    // Must run before SetViewMode, because it reads the groups and the divider only while the old
    // mode is still in place.
    SaveTabState();
    AdaptExplorerLayouts();
    SetViewMode(tabbed);
    // Windows are arranged only on the first switch to tabs; later switches keep the user's own
    // grouping.
    if (tabbed && !m_arrangedOnce && !GetTabGroups().empty())
        ArrangeLocalWindow();
    if (tabbed)
        m_arrangedOnce = 1;
    EndWaitAndResume();
    RestoreExplorerLayouts();
}

bool MainFrameBase::GroupOf(ChildHandle window, bool* notLast)
{
    std::vector<TabGroupInfo> groups = GetTabGroups();
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<ChildHandle>& members = groups[g].windows;
        bool found = false;
        bool otherLocal = false;
        for (ChildHandle member : members) {
            if (member == window)
                found = true;
            else if (IsLocalChild(member))
                otherLocal = true;
        }
        if (!found)
            continue;
        // Written only when the window is found. With two groups, a window in the first gives true
        // and one in the second gives false.
        if (notLast)
            *notLast = g + 1 < groups.size();
        return otherLocal == IsLocalChild(window);
    }
    return false;
}

void MainFrameBase::OnChildFrameActivatedBase(ChildHandle window)
{
    if (!IsTabbedView())
        return;
    bool notLast = false;
    if (GroupOf(window, &notLast))
        return;
    VProfileTabState* tabs = TabState();
    // One group together with a saved layout means the split has not been rebuilt yet. Arranging
    // comes first, because RestoreGroupSizes does nothing until there are two groups.
    if (GetTabGroups().size() == 1 && tabs && tabs->HasItems()) {
        ArrangeLocalWindow();
        RestoreGroupSizes();
        return;
    }
    if (GetTabGroups().size() < 2)
        return;
    MoveActiveToGroup(notLast);
}

void MainFrameBase::SaveTabState()
{
    VProfileTabState* tabs = TabState();
    if (tabs == nullptr)
        return;
    std::vector<TabGroupInfo> groups = GetTabGroups();
    if (IsTabbedView()) {
        bool metLocal = false;
        bool metRemote = false;
        for (const TabGroupInfo& group : groups)
            for (ChildHandle window : group.windows) {
                bool local = IsLocalChild(window);
                // A single group holding both kinds means they were merged on purpose, so the
                // saved split is dropped. The direction flag is stored after the loop and is not
                // lost by this.
                if (groups.size() == 1 && ((local && metRemote) || (!local && metLocal)))
                    tabs->Clear();
                (local ? metLocal : metRemote) = true;
            }
        tabs->m_secondFlag = IsDividerSideBySide();
    }
    if (groups.size() == 2) {
        const QRect& first = groups[0].geometry;
        // Stores right minus left, which is one less than QRect's width: edges 0 and 499 give 499.
        // RestoreGroupSizes measures the same way, so both must change together.
        int size = tabs->m_secondFlag ? first.right() - first.left() : first.bottom() - first.top();
        tabs->SetAt(0, size);
    }
}

// ---- placement and closing

bool MainFrameBase::LoadTrackedPlacement(VWindowPlacement& stored)
{
    if (!m_global->GetPlacement("MainFrame Window Size", stored))
        return false;
    // Stored right and bottom are exclusive while QRect's are inclusive. A stored 100 to 900
    // becomes 100 to 899, and GetPlacement adds the one back.
    m_tracked = QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1));
    return true;
}

// Starts from the stored record so that fields not set below keep their values, and builds a
// default one if there is none. The edges come from m_tracked, and the result is always true.
bool MainFrameBase::GetPlacement(VWindowPlacement& out)
{
    if (!m_global->GetPlacement("MainFrame Window Size", out)) {
        out = VWindowPlacement();
        out.length = sizeof out;
        out.flags = 0;
        out.minX = out.minY = out.maxX = out.maxY = -1;
    }
    out.showCommand = IsMaximizedWindow() ? kShowMaximized : IsMinimizedWindow() ? kShowMinimized : kShowNormal;
    out.left = m_tracked.left();
    out.top = m_tracked.top();
    out.right = m_tracked.right() + 1;
    out.bottom = m_tracked.bottom() + 1;
    return true;
}

void MainFrameBase::SaveWindowState()
{
    // Until the placement is valid nothing is written, which keeps the stored one from being
    // overwritten.
    if (!m_placementValid)
        return;
    VWindowPlacement placement;
    GetPlacement(placement);
    m_global->SetPlacement("MainFrame Window Size", placement);
}

// Refuses while a transfer runs and then saves nothing. Otherwise the tab layout and open sessions
// are recorded before the caller goes on to close.
bool MainFrameBase::CanCloseMainWindow()
{
    if (m_commands->IsTransferRunning()) {
        ShowMessage(kMsgTransferInProgress);
        return false;
    }
    SaveTabState();
    m_commands->RememberOpenSessions();
    return true;
}
