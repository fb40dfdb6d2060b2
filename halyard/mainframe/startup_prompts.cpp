/*
 * Chooses what a window offers when it starts and runs the dialogs that open sessions in it.
 * RunStartupPrompts collects the options and the window's state into StartupFacts, and
 * ChooseStartupPrompts turns them into a choice by logic alone, without touching a window. The
 * chosen dialogs then run in turn. Both end in ConnectSessions of the window's session manager,
 * given a list of configurations and an open mode.
 */
#include "halyard/mainframe/startup_prompts.h"

#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/dialogs/result_codes.h"
#include "options/session_manager/connect_library.h"

namespace Halyard {

namespace {


bool FewSavedSessions()
{
    VProfileStore store(nullptr);
    // Without a root key there is nothing to count, so it passes as few sessions.
    if (!store.GetRootKey())
        return true;
    return SessionDatabase(*store.GetRootKey()).IsEmpty();
}

}  // namespace

StartupChoice ChooseStartupPrompts(const StartupFacts& facts)
{
    StartupChoice choice;
    if (facts.sessionConnected || facts.commandLineNamedSomething)
        return choice;
    // With the connect dialog switched off, only a docked pane that is shown gets past this test.
    if (!facts.showConnectDialog && (!facts.docked || !facts.paneShown)) {
        choice.quickConnect = facts.showQuickConnectDialog;
        return choice;
    }
    // With the default options, few sessions give quick connect alone and many give the connect
    // dialog alone. Docked with few sessions gives both.
    choice.connectDialog = facts.docked || !facts.fewSessions;
    choice.quickConnect = facts.fewSessions || (facts.showQuickConnectDialog && !facts.showConnectDialog);
    return choice;
}

bool ShowConnectDialog(MainFrameWindow* window, const char* title, bool inTabs)
{
    WindowSessionManager* manager = window->GetCommands()->GetSessionManager();
    int mode = kOpenHere;
    int result = RunConnectDialog(title, true, manager->IsAvailable(), window, mode);
    manager->RefreshAction();
    if (result != kResultOk)
        return false;
    if (inTabs)
        mode = kOpenHere;
    // These references keep the configurations alive after the selection is cleared, and must last
    // until ConnectSessions returns, since the list passed on holds bare pointers.
    std::vector<VUnknownPointer<SessionConfig>> held;
    std::vector<SessionConfig*> sessions;
    for (int i = 0; i < GetSelectedSessionCount(); ++i) {
        held.emplace_back(GetSelectedSession(i));
        sessions.push_back(held.back().Get());
    }
    ClearSelectedSessions();
    manager->ConnectSessions(sessions, mode);
    return true;
}

void QuickConnect(MainFrameWindow* window)
{
    // The folder the new session is saved in: that of the active session.
    std::string folder;
    if (TermSession* active = window->GetActiveSession()) {
        // A path "work/lab/db1" gives the folder "work/lab"; a path without a slash gives an empty
        // folder.
        std::string path = active->GetConfigPtr()->GetSessionPath().GetString();
        size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    VUnknownPointer<SessionConfig> made;
    if (RunQuickConnectDialog(made.InOut(), folder.c_str(), kProductTerminalClient, window, true) != kResultOk ||
        !made)
        return;
    std::vector<SessionConfig*> sessions{made.Get()};
    bool tn3270 = made->GetTerminalConfig().m_emulation.GetValue().CompareNoCase("TN3270") == 0;
    int mode = tn3270 || !GlobalOptionOn("Open Sessions In Tab", true) ? kOpenInWindows : kOpenHere;
    window->GetCommands()->GetSessionManager()->ConnectSessions(sessions, mode);
}

void RunStartupPrompts(MainFrameWindow* window, bool commandLineNamedSomething)
{
    StartupFacts facts;
    TermSession* active = window->GetActiveSession();
    // A session that has a stream but is not connected yet counts too, so no prompt comes up over
    // an attempt in progress.
    facts.sessionConnected = active && (active->IsConnected() || active->GetStream().Get());
    facts.commandLineNamedSomething = commandLineNamedSomething;
    facts.showConnectDialog = GlobalOptionOn("Show Connect Dialog", true);
    facts.showQuickConnectDialog = GlobalOptionOn("Show Quick Connect Dialog", false);
    facts.docked = GlobalOptionOn("Use Dockable Session Manager", false);
    facts.paneShown = window->GetCommands()->GetSessionManager()->IsShown();
    facts.fewSessions = FewSavedSessions();
    // The choice is made once, before either dialog runs, so what happens in the connect dialog
    // does not change whether quick connect follows.
    StartupChoice choice = ChooseStartupPrompts(facts);
    if (choice.connectDialog)
        ShowConnectDialog(window);
    if (choice.quickConnect)
        QuickConnect(window);
}

}  // namespace Halyard
