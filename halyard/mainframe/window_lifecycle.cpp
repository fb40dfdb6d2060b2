/*
 * Answers the lifecycle's questions about one main window and carries out its commands on that
 * window's tabs. GetSessionGroups turns the window's arrangement into lists of sessions, which the
 * bar and trace toggles also rely on. WireActions ties menu actions to the reconnect, disconnect,
 * lock and save commands. The object holds nothing but the window pointer, so each answer reflects
 * the window's present state.
 */
#include "halyard/mainframe/window_lifecycle.h"

#include <QAction>
#include <QMdiSubWindow>

#include "foundation/reports/report_message.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/prompt_dialog.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace Halyard {

namespace {

const uint32_t kMessageRenamePrompt = 0x61000295;
const uint32_t kMessageRenameTitle = 0x61000296;

}  // namespace

// Gives one list per tab group in the tabbed arrangement, and otherwise a single list of every
// tab's session. A list can be empty: an untabbed window without tabs gives one empty group, not
// zero groups, so callers must test before taking the first session.
std::vector<std::vector<TermSession*>> WindowLifecycle::GetSessionGroups()
{
    std::vector<std::vector<TermSession*>> groups;
    VMdiClientArea* area = m_window->GetCentralArea();
    if (!area)
        return groups;
    if (m_window->IsTabbedArrangement()) {
        const VArray<VMdiArea*>& bars = area->GetGroups();
        for (unsigned i = 0; i < bars.GetCount(); ++i) {
            std::vector<TermSession*> group;
            // Creation order doesn't shift when the user activates another tab, so the first
            // session of a group, whose configuration can decide about the bars, stays the same.
            for (QMdiSubWindow* frame : bars.GetAt(i)->subWindowList(QMdiArea::CreationOrder))
                if (TermView* view = ViewOfFrame(frame))
                    if (TermSession* session = view->GetSession())
                        group.push_back(session);
            groups.push_back(group);
        }
        return groups;
    }
    std::vector<TermSession*> all;
    for (TermViewTab* tab : m_window->GetTabs())
        all.push_back(tab->GetView()->GetSession());
    groups.push_back(all);
    return groups;
}

TermSession* WindowLifecycle::GetActiveSession() { return m_window->GetActiveSession(); }

QWidget* WindowLifecycle::GetWindow() { return m_window; }

void WindowLifecycle::SetExiting(bool exiting) { m_window->SetExiting(exiting); }

void WindowLifecycle::UpdateSessionTab(TermSession* session)
{
    // The lock comes first: a session both locked and connected shows as locked.
    session->UpdateTabState(session->IsLocked() ? kTabLocked : session->IsConnected() ? kTabConnected : kTabDisconnected);
    session->RefreshMenus();
}

void WindowLifecycle::CloseSessionTab(TermSession* session)
{
    // The session is matched through each tab's view; if no tab shows it, nothing is closed.
    for (TermViewTab* tab : m_window->GetTabs())
        if (tab->GetView()->GetSession() == session)
            m_window->CloseTabOf(tab->GetView());
}

void WindowLifecycle::RenameTab(TermSession* session)
{
    if (!session)
        return;
    VString label;
    std::string prompt = MakeReportMessage(kMessageRenamePrompt).GetTextNoNewline();
    std::string title = MakeReportMessage(kMessageRenameTitle).GetTextNoNewline();
    // The prompt starts with the present title. Any result but 1 leaves the title untouched.
    if (RunPromptDialog(prompt.c_str(), title.c_str(), session->GetTitle().GetString(), false, m_window, label) != 1)
        return;
    session->SetTitle(label, false, true);
    // The caption belongs to the active session, so renaming a background tab must not change it.
    if (session == m_window->GetActiveSession())
        m_window->ShowCaptionOf(session);
}

void WindowLifecycle::WireActions()
{
    MainMenuBar* menus = m_window->GetMenuBar();
    // A key-map function aimed at a tab acts on that tab's session.
    auto wire = [this, menus](const char* name, void (*run)(WindowLifecycle*)) {
        // A name the menu bar doesn't have is skipped. The handler keeps a plain pointer to this
        // object, which therefore has to live as long as the window can trigger the action.
        if (QAction* action = menus->Action(name))
            QObject::connect(action, &QAction::triggered, m_window, [this, run] { run(this); });
    };
    // The session is looked up when the action fires, not when it is wired, so the command follows
    // the user from tab to tab.
    wire("actionFileReconnect",
         [](WindowLifecycle* self) { self->ReconnectSession(self->m_window->GetCommandSession()); });
    wire("actionFileReconnectAll", [](WindowLifecycle* self) { self->ReconnectAll(); });
    wire("actionFileDisconnect",
         [](WindowLifecycle* self) { self->DisconnectSession(self->m_window->GetCommandSession()); });
    wire("actionFileDisconnectAll", [](WindowLifecycle* self) { self->DisconnectAll(); });
    wire("actionLockSession",
         [](WindowLifecycle* self) { self->LockOrUnlockSession(self->m_window->GetCommandSession()); });
    wire("actionOptionsSaveSettingsNow", [](WindowLifecycle* self) { self->SaveSettings(true); });
}

}  // namespace Halyard
