// What a start-up window offers when nothing was asked to connect: the
// choice by the options and the saved sessions, and the dialogs a user then
// meets on the window's first show.
#include "halyard/mainframe/startup_prompts.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/window_session_manager.h"
#include "support/case_names.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

using Halyard::StartupChoice;
using Halyard::StartupFacts;

// Tests which start-up prompts a window offers, first as a decision and then on real windows. The
// table cases hand a set of facts to ChooseStartupPrompts and compare both flags of its choice.
// The later tests set three process-wide options through PromptOptions, show a window through
// StartupWindow and let a ModalAnswers handler reject the dialog that comes up. The docked test
// needs a store with few sessions, so the test that saves some has to stay behind it.
struct ChoiceCase {
    const char* name;
    StartupFacts facts;
    bool connectDialog;
    bool quickConnect;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// Fills the four facts that most cases vary and leaves the rest at the StartupFacts defaults. The
// arguments are four bools in a row, so their order matters: Facts(true, false, true, true) is the
// connect dialog asked for, quick connect not, docked mode, few saved sessions.
StartupFacts Facts(bool connect, bool quick, bool docked, bool few)
{
    StartupFacts facts;
    facts.showConnectDialog = connect;
    facts.showQuickConnectDialog = quick;
    facts.docked = docked;
    facts.fewSessions = few;
    return facts;
}

// Both dialogs are asked for here, so a choice of neither can only come from the connected
// session. The same facts without it are the case both_asked_with_saved_sessions, which expects
// the connect dialog.
StartupFacts Connected()
{
    StartupFacts facts = Facts(true, true, false, false);
    facts.sessionConnected = true;
    return facts;
}

StartupFacts Named()
{
    StartupFacts facts = Facts(true, true, false, false);
    facts.commandLineNamedSomething = true;
    return facts;
}

// Neither dialog option is set, yet the table expects connectDialog to be true: in docked mode a
// pane that is shown is enough. With the pane not shown and only quick connect asked for,
// docked_pane_hidden_quick_only expects quick connect alone.
StartupFacts DockedPaneShown()
{
    StartupFacts facts = Facts(false, false, true, false);
    facts.paneShown = true;
    return facts;
}

class StartupChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StartupChoices, FollowTheOptionsAndTheSavedSessions)
{
    StartupChoice choice = Halyard::ChooseStartupPrompts(GetParam().facts);
    EXPECT_EQ(choice.connectDialog, GetParam().connectDialog);
    EXPECT_EQ(choice.quickConnect, GetParam().quickConnect);
}

// The two bools after the facts are connectDialog and quickConnect, in that order. Few saved
// sessions change the result of the same request: outside docked mode quick connect replaces the
// connect dialog (false, true), while in docked mode it comes in addition (true, true). When both
// are asked for and sessions are saved, the connect dialog wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupChoices,
    ::testing::Values(ChoiceCase{"a_connected_session", Connected(), false, false},
                      ChoiceCase{"the_command_line_named_a_session", Named(), false, false},
                      ChoiceCase{"no_dialogs_asked_for", Facts(false, false, false, false), false, false},
                      ChoiceCase{"only_quick_connect_asked_for", Facts(false, true, false, false), false, true},
                      ChoiceCase{"docked_pane_hidden_quick_only", Facts(false, true, true, false), false, true},
                      ChoiceCase{"docked_pane_shown", DockedPaneShown(), true, false},
                      ChoiceCase{"connect_dialog_with_saved_sessions", Facts(true, false, false, false), true, false},
                      ChoiceCase{"connect_dialog_without_saved_sessions_quick", Facts(true, false, false, true), false,
                                 true},
                      ChoiceCase{"docked_without_saved_sessions_both", Facts(true, false, true, true), true, true},
                      ChoiceCase{"both_asked_with_saved_sessions", Facts(true, true, false, false), true, false}),
    twtest::NameOfCase());

// Holds the three options for one test and puts the earlier values back at the end of the scope,
// also when an ASSERT leaves the test early. Declared first in a test, it is destroyed last, after
// the test's other locals.
struct PromptOptions {
    PromptOptions(bool connect, bool quick, bool docked = false)
    {
        GlobalConfig* global = TerminalGlobals();
        // The old values are read before the first write, otherwise the destructor would restore
        // the test's own settings.
        connectBefore = global->GetFlag("Show Connect Dialog");
        quickBefore = global->GetFlag("Show Quick Connect Dialog");
        dockedBefore = global->GetFlag("Use Dockable Session Manager");
        global->SetFlag("Show Connect Dialog", connect);
        global->SetFlag("Show Quick Connect Dialog", quick);
        global->SetFlag("Use Dockable Session Manager", docked);
    }
    ~PromptOptions()
    {
        GetGlobalConfig()->SetFlag("Show Connect Dialog", connectBefore);
        GetGlobalConfig()->SetFlag("Show Quick Connect Dialog", quickBefore);
        GetGlobalConfig()->SetFlag("Use Dockable Session Manager", dockedBefore);
    }
    bool connectBefore, quickBefore, dockedBefore;
};

// A start-up window as the program shows it, with the prompts of its first show.
MainFrameWindow* StartupWindow(bool commandLineNamedSomething)
{
    auto* window = new MainFrameWindow(true, 0);
    // The prompts are set before show(), because the first show is what queues them.
    window->SetStartupPrompts(commandLineNamedSomething);
    window->show();
    return window;
}

TEST(StartupPromptsOnShow, TheFirstShowOffersQuickConnectUnlessTheCommandLineNamedSomething)
{
    PromptOptions options(false, true);
    twtest::ModalAnswers answers;
    // The handler is registered before the window exists, since it has to be ready when the queued
    // prompt opens its modal dialog.
    answers.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "QuickConnectDialog");
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/startup_quick_connect.png"), "PNG");
        qobject_cast<QDialog*>(dialog)->reject();
    });
    // A QPointer turns null if the window is destroyed earlier, so the delete below then does
    // nothing.
    QPointer<MainFrameWindow> window = StartupWindow(false);
    EXPECT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000)) << "no quick connect at the first show";
    twtest::UntilQueuedRan();
    // Shown again, it asks nothing.
    window->hide();
    window->show();
    // The startup prompts are queued at a show: none may come this time.
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete window.data();

    QPointer<MainFrameWindow> named = StartupWindow(true);
    // Without this wait the next check would pass even if a prompt were still queued.
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the command line's sessions come instead";
    delete named.data();
    // A window made for New Window asks nothing either.
    WindowBed bed;
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(StartupPromptsOnShow, DockedModeShowsThePaneAndFewSavedSessionsAddQuickConnect)
{
    // Quick connect is switched off here, so the dialog that still appears comes from the small
    // number of saved sessions, as in docked_without_saved_sessions_both.
    PromptOptions options(true, false, true);
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "QuickConnectDialog");
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QPointer<MainFrameWindow> window = StartupWindow(false);
    EXPECT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000)) << "no quick connect after the pane";
    // In docked mode the connect choice shows up as the session manager's view and not as a
    // dialog, so it is checked on the window.
    EXPECT_NE(window->GetCommands()->GetSessionManager()->GetConnectView(), nullptr) << "the pane did not come";
    twtest::UntilQueuedRan();
    window->grab().save(QString::fromStdString(ShotFolder() + "/startup_docked_pane.png"), "PNG");
    delete window.data();
    twtest::UntilQueuedRan();
}

// Last: the sessions it saves stay in the store for the process.
TEST(StartupPromptsOnShow, OutsideDockedModeSavedSessionsGetTheConnectDialogAlone)
{
    // The connect option is on as in the docked test. Only the docked flag and the saved sessions
    // differ, and they turn the pane with quick connect into the connect dialog alone.
    PromptOptions options(true, false, false);
    for (const char* path : {"alpha", "beta"}) {
        // The store and the database live for one pass of the loop, so both are gone before the
        // window is made.
        VProfileStore store(nullptr);
        SessionDatabase db(*store.GetRootKey());
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", path));
        config->SetSessionPath(path);
        ASSERT_TRUE(db.SaveSession(*config)) << path;
    }
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "ConnectDialogClass");
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Connect");
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/startup_connect_dialog.png"), "PNG");
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QPointer<MainFrameWindow> window = StartupWindow(false);
    EXPECT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000)) << "no connect dialog";
    // What the cancelled dialog queued, which must ask nothing more.
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "quick connect followed the connect dialog";
    EXPECT_EQ(window->GetSessionCount(), 0) << "a cancelled dialog opens nothing";
    delete window.data();
    twtest::UntilQueuedRan();
}

}  // namespace
