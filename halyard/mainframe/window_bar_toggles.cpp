/*
 * Decides whether the command window and the button bar are shown, and stores the user's toggle
 * where that decision was made. GroupBarConfig finds the session configuration that may decide;
 * reading and storing both consult it first and fall back to the global option in the same cases.
 * FollowActiveTabBars and WireTraceToggle connect these settings to the window's signals and menu
 * actions.
 */
#include "halyard/mainframe/window_bar_toggles.h"

#include <QAction>
#include <QMdiSubWindow>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

const int32_t kUseGlobal = 2;

const char* OptionOf(WindowBar bar) { return bar == WindowBar::kCommandWindow ? "Show Chat Window" : "User Button Bar"; }
const char* ActionOf(WindowBar bar)
{
    return bar == WindowBar::kCommandWindow ? "actionViewCommandWindow" : "actionViewButtonBar";
}

// Returns a reference into the session's terminal configuration, so StoreWindowBarShown writes
// through it.
VProfile<int32_t>& SessionValue(SessionConfig& config, WindowBar bar)
{
    TerminalConfig& terminal = config.GetTerminalConfig();
    return bar == WindowBar::kCommandWindow ? terminal.m_showChatWindow : terminal.m_userButtonBar;
}

}  // namespace

SessionConfig* GroupBarConfig(MainFrameWindow* window)
{
    if (!window || !window->IsTabbedArrangement() || !window->GetLifecycle())
        return nullptr;
    std::vector<std::vector<TermSession*>> groups = window->GetLifecycle()->GetSessionGroups();
    // With two or more groups no single first tab could speak for the window, so the global option
    // decides. A lone group without sessions ends the same way.
    if (groups.size() != 1 || groups.front().empty())
        return nullptr;
    return groups.front().front()->GetConfigPtr();
}

bool IsWindowBarShown(MainFrameWindow* window, WindowBar bar)
{
    if (SessionConfig* config = GroupBarConfig(window)) {
        int32_t own = SessionValue(*config, bar).GetValue();
        // Only 2 passes the question on: a session value of 0 hides the bar even when the global
        // flag is set.
        if (own != kUseGlobal)
            return own != 0;
    }
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag(OptionOf(bar));
}

void StoreWindowBarShown(MainFrameWindow* window, WindowBar bar, bool shown)
{
    if (SessionConfig* config = GroupBarConfig(window)) {
        VProfile<int32_t>& own = SessionValue(*config, bar);
        // A session value of 2 is left as it is and the global flag takes the toggle. Writing 1 or
        // 0 over it would cut the session off from the global option.
        if (own.GetValue() != kUseGlobal) {
            own.SetValue(shown ? 1 : 0);
            return;
        }
    }
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag(OptionOf(bar), shown);
}

void FollowActiveTabBars(MainFrameWindow* window)
{
    VMdiClientArea* area = window->GetCentralArea();
    if (!area)
        return;
    QObject::connect(area, &VMdiClientArea::MDIActivate, window, [window](bool activated, QMdiSubWindow*) {
        // The signal also reports deactivation; only the sub-window becoming active matters here.
        if (!activated)
            return;
        // The answer is worked out afresh for each bar, since a session may set one of them itself
        // and leave the other to the global option. setChecked emits toggled only when the state
        // really changes.
        for (WindowBar bar : {WindowBar::kCommandWindow, WindowBar::kButtonBar})
            if (QAction* toggle = window->GetMenuBar()->Action(ActionOf(bar)))
                toggle->setChecked(IsWindowBarShown(window, bar));
    });
}

void WireTraceToggle(MainFrameWindow* window)
{
    QAction* toggle = window->GetMenuBar()->Action("actionFileTraceOptions");
    if (!toggle)
        return;
    // The groups are read at each toggle, so sessions opened after the wiring are reached as well.
    // The window is the connection's context, which ends the connection when the window is
    // destroyed.
    QObject::connect(toggle, &QAction::toggled, window, [window](bool on) {
        // No terminal session stores a trace level of its own: the
        // window's flag is every session's.
        for (const std::vector<TermSession*>& group : window->GetLifecycle()->GetSessionGroups())
            for (TermSession* session : group)
                if (SessionConfig* config = session->GetConfigPtr())
                    if (IConnectConfig* connect = config->GetTerminalConnectConfig())
                        connect->SetTraceLevel(on ? 1 : 0);
    });
}

}  // namespace Halyard
