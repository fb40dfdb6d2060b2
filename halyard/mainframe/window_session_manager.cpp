/*
 * Ties one main window to its session manager pane: it registers as the window's connect dialog
 * sink, takes the pane in through AttachConnectView, and answers the pane's questions about the
 * window. Toggle hides the pane, shows it again or has it built, and keeps m_shown, the "Show
 * Session Manager" flag and the menu's check mark in step. The pane's state is saved before the
 * pane is destroyed. Two callbacks shared by all windows carry news of changed sessions and reload
 * the global options.
 */
#include "halyard/mainframe/window_session_manager.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWidgetAction>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_focus.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "widgets/mdi/client_area.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "options/session_manager/connect_view.h"

namespace Halyard {

namespace {

// Built on first use, so it can be set at any point of start-up. It is empty until then, and
// callers test it before the call.
std::function<void(bool, bool)>& SessionsChangedBroadcast()
{
    static std::function<void(bool, bool)> send;
    return send;
}

std::function<void()>& GlobalOptionsReload()
{
    static std::function<void()> reload;
    return reload;
}

QLineEdit* ConnectBarEntry(MainFrameWindow* window)
{
    // Null when the menu bar, the action or its widget is absent, or when the widget is no line
    // edit; callers must check.
    QWidgetAction* action = window->GetMenuBar() ? window->GetMenuBar()->QuickConnectAction() : nullptr;
    return action ? qobject_cast<QLineEdit*>(action->defaultWidget()) : nullptr;
}

}  // namespace

void SetSessionsChangedBroadcast(std::function<void(bool, bool)> send) { SessionsChangedBroadcast() = std::move(send); }
void SetGlobalOptionsReload(std::function<void()> reload) { GlobalOptionsReload() = std::move(reload); }

WindowSessionManager::WindowSessionManager(MainFrameWindow* window) : m_window(window)
{
    SetConnectDialogSink(window, this);
}

WindowSessionManager::~WindowSessionManager()
{
    // Unregistered first, so that nothing reaches this object through the sink while it is being
    // torn down.
    SetConnectDialogSink(m_window, nullptr);
    if (m_pane)
        ConnectViewSaveState(m_pane);
    delete m_pane;
}

QWidget* WindowSessionManager::ShowPane()
{
    ShowConnectView(m_window, true);
    return m_pane;
}

bool WindowSessionManager::IsAvailable() const
{
    GlobalConfig* global = GetGlobalConfig();
    // A pane that exists counts even with the docking option off, so the user can still close it.
    return m_pane || (global && global->GetFlag("Use Dockable Session Manager"));
}

void WindowSessionManager::Toggle()
{
    GlobalConfig* global = GetGlobalConfig();
    bool docked = global && global->GetFlag("Use Dockable Session Manager");
    // With docking off, an existing pane can be closed but no new one is opened.
    if (!docked && !m_pane)
        return;
    if (IsShown()) {
        ConnectViewShow(false, m_pane, PaneHideMode());
        m_shown = false;
        // Gives the keyboard back to the active terminal, as the hidden pane may have had the
        // focus.
        if (TermView* view = ViewOfFrame(m_window->GetCentralArea()->GetActiveSubWindow()))
            view->setFocus();
    } else if (m_pane) {
        ConnectViewShow(true, m_pane, PaneHideMode());
        m_shown = true;
    } else {
        // m_shown is not set on this path, because AttachConnectView sets it when the pane
        // arrives.
        ShowPane();
    }
    // Stored after the change, so it keeps the new state: hiding the pane writes false.
    if (global)
        global->SetFlag("Show Session Manager", IsShown());
    // With docking off a hidden pane is not kept for later. The action is refreshed after this,
    // since removing the pane also changes IsAvailable.
    if (!docked && !IsShown())
        RemovePane();
    RefreshAction();
}

void WindowSessionManager::RemovePane()
{
    if (!m_pane)
        return;
    ConnectViewSaveState(m_pane);
    QWidget* pane = m_pane;
    // Cleared before hide(), so that anything called from there already finds no pane.
    m_pane = nullptr;
    m_shown = false;
    pane->hide();
    // Deferred to the event loop, as this may run from a handler of the pane itself.
    pane->deleteLater();
}

void WindowSessionManager::RefreshAction()
{
    QAction* action = m_window->GetMenuBar() ? m_window->GetMenuBar()->Action("actionViewSessionManager") : nullptr;
    if (!action)
        return;
    action->setEnabled(IsAvailable());
    action->setChecked(IsAvailable() && IsShown());
}

void WindowSessionManager::OnSessionsChangedElsewhere(bool reloadOptions)
{
    if (!m_pane)
        return;
    // The options come first, so that the refreshed view is drawn from the new ones. Without a
    // pane neither step is done.
    if (reloadOptions && GlobalOptionsReload())
        GlobalOptionsReload()();
    ConnectViewRefresh(m_pane);
}

void WindowSessionManager::BroadcastSessionChange(bool sortChanged, bool otherInstances)
{
    // Unheard news is no failure of the edit that made it.
    if (SessionsChangedBroadcast())
        SessionsChangedBroadcast()(sortChanged, otherInstances);
}

void WindowSessionManager::RefreshConnectView() { ConnectViewRefresh(m_pane); }

DockWindowState WindowSessionManager::GetSessionManagerState()
{
    GlobalConfig* global = GetGlobalConfig();
    return global ? global->GetDockWindowState() : DockWindowState();
}

void WindowSessionManager::SetSessionManagerState(const DockWindowState& state)
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetDockWindowState(state);
}

bool WindowSessionManager::AttachConnectView(QWidget* pane)
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Show Session Manager", true);
    m_shown = true;
    // True means a pane was already held and the given one is not taken. On false the pane is
    // kept, and this object deletes it later.
    if (m_pane)
        return true;
    m_pane = pane;
    return false;
}

QWidget* WindowSessionManager::GetMainWindow() { return m_window; }

void WindowSessionManager::ConnectSessions(std::vector<SessionConfig*>& sessions, int mode)
{
    m_window->GetOpening()->ConnectSessions(sessions, mode);
}

bool WindowSessionManager::IsTabbedMode() { return m_window->IsTabbedArrangement(); }

void WindowSessionManager::GotoSessionManager() { m_window->OnGotoSessionManager(); }

void WindowSessionManager::GotoTransferSessionWindow() { m_window->OnGotoCommandSessionWindow(); }

// Without a pane this is false even for a null widget.
bool WindowSessionManager::IsPane(QWidget* widget) { return m_pane && widget == m_pane; }

bool WindowSessionManager::IsPaneVisible() { return m_pane && m_pane->isVisible(); }

bool WindowSessionManager::IsPaneAutoHide() { return ConnectViewIsAutoHide(m_pane); }

bool WindowSessionManager::HasSessions() { return m_window->GetSessionCount() > 0; }

void WindowSessionManager::HoldTerminalSize()
{
    // The pane's layout may reach the terminal before the change is over.
    TermSession* active = m_window->GetActiveSession();
    // Zero rows and columns stand for no active session.
    m_heldRows = active ? active->GetRows() : 0;
    m_heldColumns = active ? active->GetColumns() : 0;
}

void WindowSessionManager::FitWindowToTerminal()
{
    m_window->FitWindowToTerminal(m_heldRows, m_heldColumns);
    // Cleared after use, so each held size serves one fit: 24 by 80 held before a layout change is
    // not applied again after the next.
    m_heldRows = m_heldColumns = 0;
}

void WindowSessionManager::ArrangeSubWindows() { m_window->AutomaticallyTile(); }

void WindowSessionManager::FocusSessionWindow() { FocusActiveSession(m_window); }

bool WindowSessionManager::IsConnectBarShown()
{
    GlobalConfig* global = GetGlobalConfig();
    QLineEdit* entry = ConnectBarEntry(m_window);
    // The option alone is not enough: the entry must also be on screen.
    return global && global->GetFlag("Show Connect Bar") && entry && entry->isVisible();
}

bool WindowSessionManager::ConnectBarHasFocus()
{
    QLineEdit* entry = ConnectBarEntry(m_window);
    return entry && entry->hasFocus();
}

void WindowSessionManager::FocusConnectBar()
{
    // Comes first because an inactive window's widget receives no keys until its window is active.
    m_window->activateWindow();
    if (QLineEdit* entry = ConnectBarEntry(m_window))
        entry->setFocus(Qt::ShortcutFocusReason);
}

void WindowSessionManager::DetachConnectView()
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Show Session Manager", false);
    // The pane is only hidden and stays in m_pane, so Toggle can show it again without building a
    // new one.
    m_shown = false;
    if (m_pane)
        m_pane->hide();
}

}  // namespace Halyard
