// The lifecycle of a window's sessions as the user meets it: live local
// shells in a real main window, the questions and dialogs answered through
// their widgets, the reports the user would see captured.
#include "halyard/mainframe/session_lifecycle.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/profile_store.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/session_lock_dialogs.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/runtime/ipc_lock.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "halyard/streams/local_stream.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/halyard/session/tab_bed.h"
#include "widgets/dialogs/application_name.h"

namespace {

using Halyard::MainFrameWindow;
using Halyard::TermSession;
using twtest::ModalAnswers;
using twtest::PumpUntil;

// Collects the reports under the topic shown to the user for as long as it lives. The two lists
// grow together, so codes[i] and texts[i] belong to the same report, and a test can count reports
// by either one.
class ShownReports : public VReportMessageDestination {
public:
    ShownReports() : VReportMessageDestination(L"lifecycle test")
    {
        AddTopic(Halyard::kTopicShownToUser, "shown");
        GetReportMessageRouter()->AddDestination(this);
    }
    // The router holds a plain pointer to this object, so it has to be taken out before the object
    // is gone.
    ~ShownReports() override { GetReportMessageRouter()->RemoveDestination(this); }
    void Report(IReportMessageParams* message) override
    {
        codes.push_back(message->GetCode());
        texts.push_back(message->GetOneLineTextTrimmed());
    }
    void ReportEvent(ILogEvent*) override {}
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
};

// Sets up the test application before the configuration is asked for. A test that needs no window
// calls it for that effect alone.
GlobalConfig* Globals()
{
    twtest::TabTestApp();
    return GetGlobalConfig(kProductTerminalClient);
}

// A shown main window over local shells, with the options that ask or refuse set to known values.
// Tests change options after building the bed, as its constructor would overwrite most of what
// they set before.
struct LifecycleBed {
    LifecycleBed()
    {
        global = Globals();
        // Static, because the lookup below is a lambda without captures and can use only what
        // outlives this constructor. All beds of the program share this one home folder.
        static twtest::TempDir* home = &twtest::ProgramTempDir("lifecyclehome");
        static std::string homePath = home->path();
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = homePath;
            return true;
        });
        // The configuration is shared by the tests of one program, so a value left by an earlier
        // test is cleared here.
        for (const char* flag : {"Suppress Disconnect All Prompt", "Serialize Connections", "Disable Close",
                                 "Confirm Close Multiple Tabs", "Use Remembered Sessions"})
            global->SetFlag(flag, false);
        // On, so that closing or disconnecting a connected session asks; tests that want no
        // question turn it off.
        global->SetFlag("Show Confirm Disconnect Dialog", true);
        global->SetFlag("Auto Save Options", false);
        window = new MainFrameWindow(true, 0);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << "the main window was not shown";
    }
    // A session still locked is unlocked with lockText, so a test that leaves one locked must have
    // put that session's password there. The questions are turned off after that, and the account
    // lookup stays until the window's queued work has run.
    ~LifecycleBed()
    {
        // Nothing may stay locked or ask on the way out.
        for (TermSession* session : Sessions())
            if (session->IsLocked())
                session->Unlock(VString(lockText.c_str()));
        global->SetFlag("Show Confirm Disconnect Dialog", false);
        delete window.data();
        twtest::UntilQueuedRan();
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }
    // Opens a local shell and returns once it is connected or five seconds have passed. The
    // session is taken from the window as its active one, which relies on a newly opened tab
    // becoming active. Without a path the configuration keeps the one it was made with.
    TermSession* Open(const char* name, const char* path = nullptr)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        if (path)
            config->SetSessionPath(path);
        VReportMessageParams report;
        EXPECT_TRUE(window->OpenSession(config.Get(), report)) << report.GetText();
        TermSession* session = window->GetActiveSession();
        EXPECT_TRUE(PumpUntil([&] { return session->IsConnected(); }, 5000));
        return session;
    }
    std::vector<TermSession*> Sessions()
    {
        std::vector<TermSession*> all;
        // A test may have closed the window itself, which leaves the pointer null; the destructor
        // still calls this and then gets an empty list.
        if (window)
            for (auto& group : window->GetLifecycle()->GetSessionGroups())
                all.insert(all.end(), group.begin(), group.end());
        return all;
    }
    void Trigger(const char* action) { window->GetMenuBar()->Action(action)->trigger(); }
    // Finds the frame whose view shows this session, or null if there is none, which callers check
    // before using it.
    QMdiSubWindow* FrameOf(TermSession* session)
    {
        for (QMdiSubWindow* frame : window->GetCentralArea()->AllSubWindows())
            if (Halyard::ViewOfFrame(frame)->GetSession() == session)
                return frame;
        return nullptr;
    }
    Halyard::WindowLifecycle* Life() { return window->GetLifecycle(); }
    void Shot(QWidget* widget, const char* name)
    {
        widget->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + name + ".png"), "PNG");
    }

    // A QPointer turns null when the window is destroyed, so tests can ask whether a close really
    // took it away.
    GlobalConfig* global;
    QPointer<MainFrameWindow> window;
    // The password that the sessions still locked at the end of the test were locked with, used by
    // the destructor.
    std::string lockText;
};

// Types the password twice (or once for the unlock dialog) and presses OK.
ModalAnswers::Step EnterPassword(const char* password, bool all = false, LifecycleBed* shots = nullptr,
                                 const char* shot = nullptr)
{
    // The step runs later, when the dialog is open, so it captures its arguments by value. These
    // are pointers, so the strings and the bed they point to must live until then; the tests pass
    // literals.
    return [=](QWidget* dialog) {
        // One step serves both dialogs, told apart by object name: the lock dialog has a second
        // password field and a different check box.
        bool lock = dialog->objectName() == "LockSessionDialogClass";
        ModalAnswers::Type(dialog, "peditPassword", password);
        if (lock)
            ModalAnswers::Type(dialog, "peditPasswordConfirm", password);
        if (all)
            dialog->findChild<QCheckBox*>(lock ? "pchkLockAllSessions" : "pchkUnlockAllSessions")->setChecked(true);
        // The picture is taken before OK is pressed, since the dialog may be gone afterwards.
        if (shots && shot)
            shots->Shot(dialog, shot);
        ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    };
}

TEST(SessionLocks, ALockedSessionRefusesExitAndAWrongPasswordAsksAgain)
{
    LifecycleBed bed;
    ShownReports shown;
    TermSession* session = bed.Open("router");
    bed.lockText = "pw";
    ModalAnswers answers;
    // The answer is queued before the action is triggered, so that it is ready when the modal
    // dialog opens.
    answers.Then(EnterPassword("pw", false, &bed, "lock_session_dialog"));
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    ASSERT_TRUE(session->IsLocked());
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Lock Session For router"});

    EXPECT_FALSE(bed.window->close());
    // A close can finish in queued work, so the queue is run before the window is found still
    // there.
    twtest::UntilQueuedRan();
    ASSERT_FALSE(bed.window.isNull());
    ASSERT_EQ(shown.texts.size(), 1u);
    EXPECT_EQ(shown.texts[0], std::string("You cannot exit ") + GetApplicationName() +
                                  " while one or more sessions are locked.");

    // The action that locked the session now opens the unlock dialog. The wrong password brings
    // the dialog up again, so two answers are needed.
    answers.Then(EnterPassword("nope", false, &bed, "unlock_session_dialog"));
    answers.Then(EnterPassword("pw"));
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && !session->IsLocked(); }));
    EXPECT_EQ(answers.Seen().back(), "Unlock Session For router");
    EXPECT_EQ(shown.texts.back(), "The password does not match the password used to lock this session.");
    // The two reports are the refused exit and the one mismatch; the right password adds none.
    EXPECT_EQ(shown.codes.size(), 2u) << "one mismatch, then the right password";
}

// Both dialogs are wide enough for their title, with the session's name,
// beside the title bar's buttons.
TEST(SessionLockDialogs, TheTitleWithTheSessionsNameShowsWhole)
{
    LifecycleBed bed;
    TermSession* session = bed.Open("core-router-of-building-seven");
    bed.lockText = "pw";
    QAction* lock = bed.window->GetMenuBar()->Action("actionLockSession");
    // The menus are used like a user would use them, and a disabled entry could not be chosen.
    ASSERT_TRUE(PumpUntil([&] { return lock->isEnabled(); }, 5000));
    ModalAnswers answers;
    std::vector<std::pair<int, int>> widths;   // the dialog's, its title's
    // Builds a step that notes the dialog's width and its title's. The name is captured by value
    // because it is a parameter and ends when measure returns, while the step runs after that.
    auto measure = [&](const char* shot) {
        return [&widths, shot](QWidget* dialog) {
            widths.emplace_back(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()));
            dialog->grab().save(QString::fromStdString(ShotFolder() + "/" + shot + ".png"), "PNG");
        };
    };
    // Measuring comes first, as entering the password ends the dialog.
    answers.Then([&](QWidget* dialog) {
        measure("lock_session_dialog_long_name")(dialog);
        EnterPassword("pw")(dialog);
    });
    ChooseFromMenus(bed.window, {"menuFile"}, "actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && session->IsLocked(); }));
    answers.Then([&](QWidget* dialog) {
        measure("unlock_session_dialog_long_name")(dialog);
        EnterPassword("pw")(dialog);
    });
    ChooseFromMenus(bed.window, {"menuFile"}, "actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && !session->IsLocked(); }));
    // Checked before the loop, which would pass without testing anything if no dialog had been
    // measured.
    ASSERT_EQ(widths.size(), 2u);
    // The extra 100 pixels are the room for the title bar's buttons: a title 240 pixels wide needs
    // a dialog of at least 340.
    for (const auto& [dialog, title] : widths)
        EXPECT_GE(dialog, title + 100) << "the title is cut";
}

TEST(SessionLocks, CancellingTheUnlockDialogLeavesTheSessionLocked)
{
    LifecycleBed bed;
    TermSession* session = bed.Open("router");
    bed.lockText = "pw";
    // Locked directly, so that the one dialog of this test is the one for unlocking.
    session->Lock(VString("pw"));
    ModalAnswers answers;
    answers.Then([](QWidget* dialog) { ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    // Runs what the cancelled dialog may have queued, so that an unlock arriving late would be
    // seen below.
    twtest::UntilQueuedRan();
    EXPECT_TRUE(session->IsLocked());
}

TEST(SessionLocks, AnEmptyPasswordLocksAndUnlocksWithoutAnUnlockDialog)
{
    LifecycleBed bed;
    TermSession* session = bed.Open("router");
    ModalAnswers answers;
    answers.Then(EnterPassword(""));
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    ASSERT_TRUE(session->IsLocked());
    // No answer is queued and nothing is pumped before the check, so the session must be unlocked
    // by the time the trigger returns.
    bed.Trigger("actionLockSession");
    EXPECT_FALSE(session->IsLocked());
    EXPECT_EQ(answers.Seen().size(), 1u) << "no unlock dialog";
}

TEST(SessionLocks, LockAllCountsTheNewlyLockedAndUnlockAllTheRefused)
{
    LifecycleBed bed;
    ShownReports shown;
    TermSession* first = bed.Open("one");
    bed.Open("two");
    bed.Open("three");
    // Locked with a password of its own before the others, so that lock all and unlock all each
    // meet one session they can't change.
    first->Lock(VString("old"));
    ModalAnswers answers;
    answers.Then(EnterPassword("new", true));
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    for (TermSession* session : bed.Sessions())
        EXPECT_TRUE(session->IsLocked()) << session->GetTitle().GetString();
    ASSERT_FALSE(shown.texts.empty());
    // Three sessions are open and one was already locked, which leaves 3 - 1 = 2 for the new
    // password.
    EXPECT_EQ(shown.texts.back(),
              "One or more sessions were already locked.  2 session(s) were locked with the new password.");
    EXPECT_TRUE(bed.Life()->GetLockAllChoice()) << "the choice is kept for the next dialog";

    // The active session, "three", is locked by now, so the same action opens the unlock dialog.
    // "new" fits two of the three sessions, and the first keeps its lock.
    answers.Then(EnterPassword("new", true));
    bed.Trigger("actionLockSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    twtest::UntilQueuedRan();
    EXPECT_TRUE(first->IsLocked()) << "locked with another password";
    EXPECT_EQ(shown.texts.back(), "1 session(s) were locked with a different password and were not unlocked.");
    // The first session is still locked with "old", and the bed's destructor needs that password.
    bed.lockText = "old";
}

// The tab's own menu locks its session, and Close All Sessions keeps the locked tab.
TEST(SessionLocks, TheTabMenuLocksItsTabAndCloseAllKeepsTheLockedOne)
{
    LifecycleBed bed;
    // Turned off so that Close All Sessions, chosen below, asks nothing about the connected tabs.
    bed.global->SetFlag("Show Confirm Disconnect Dialog", false);
    TermSession* first = bed.Open("one");
    bed.Open("two");
    bed.lockText = "k";
    QMdiSubWindow* firstFrame = bed.FrameOf(first);
    ASSERT_NE(firstFrame, nullptr);
    Halyard::TabMenu* menu = bed.window->GetTabMenu();
    ModalAnswers answers;
    answers.Then(EnterPassword("k"));
    // Popping the menu up over a frame ties its actions to that tab, although "two" is the active
    // one. The menu is closed at once, and the action is triggered directly afterwards.
    menu->Popup(firstFrame, bed.window->mapToGlobal(QPoint(10, 10)));
    menu->Menu()->close();
    menu->Actions()[6]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && first->IsLocked(); }));
    // The title names "one", which shows that the menu's tab was locked and not the active tab.
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Lock Session For one"});
    menu->Popup(firstFrame, bed.window->mapToGlobal(QPoint(10, 10)));
    menu->Menu()->close();
    menu->Actions()[5]->trigger();
    // Of the two tabs, the unlocked one goes and the locked one stays.
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }, 3000));
    EXPECT_EQ(bed.window->GetActiveSession(), first);
}

TEST(SessionTabs, RenameAsksWithTheCurrentLabelAndKeepsTheNewOne)
{
    LifecycleBed bed;
    bed.Open("router");
    QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().front();
    ModalAnswers answers;
    // The step captures the bed by reference, which holds because the test waits for the answer
    // before it returns.
    answers.Then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>("plabelPrompt")->text().toStdString(),
                  "Please enter a new label for the current connection.");
        QLineEdit* edit = dialog->findChild<QLineEdit*>("peditResponse");
        EXPECT_EQ(edit->text().toStdString(), "router");
        EXPECT_TRUE(edit->hasSelectedText()) << "typing replaces the old label";
        bed.Shot(dialog, "rename_label_prompt");
        // The old label is selected, so the typed text replaces it; without the selection it would
        // be added to "router".
        QTest::keyClicks(edit, "core switch");
        ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    Halyard::TabMenu* menu = bed.window->GetTabMenu();
    menu->Popup(frame, bed.window->mapToGlobal(QPoint(10, 10)));
    menu->Menu()->close();
    menu->Actions()[0]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Rename Label"});
    EXPECT_EQ(bed.window->GetTabTitle(0).toStdString(), "core switch");
}

TEST(SessionLockDialogs, DifferentPasswordsKeepTheDialogOpenWithTheFocusOnTheFirst)
{
    // No bed is built here, but the dialogs still need the application that this call sets up.
    Globals();
    ModalAnswers answers;
    // Three steps follow one another: OK with different passwords, the message box that reports
    // it, and the lock dialog again. All are queued up front, because DoModal returns only after
    // the last of them.
    answers.Then([](QWidget* dialog) {
        ModalAnswers::Type(dialog, "peditPassword", "one");
        ModalAnswers::Type(dialog, "peditPasswordConfirm", "two");
        ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    answers.Then([](QWidget* box) { ModalAnswers::Press(box, QDialogButtonBox::Ok); });
    answers.Then([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "LockSessionDialogClass") << "still open";
        EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QLineEdit*>("peditPassword"));
        ModalAnswers::Press(dialog, QDialogButtonBox::Cancel);
    });
    {
        Halyard::LockSessionDialog dialog(false, nullptr, VString());
        // The last step presses Cancel, for which DoModal returns 2.
        EXPECT_EQ(dialog.DoModal(), 2);
        // With an empty session name the title ends after "Lock Session", without the "For" part.
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Lock Session");
    }
    ASSERT_TRUE(answers.Done());
    // Seen lists the titles or texts in order of appearance, so index 1 is the message box between
    // the two showings of the dialog.
    EXPECT_EQ(answers.Seen()[1], "Passwords do not match.");
    // This dialog is not shown; its state is read as the constructor left it. The first argument
    // presets the check box for all sessions, and the password is already marked secure while
    // nothing has been typed.
    Halyard::UnlockSessionDialog unlock(true, nullptr, VString());
    EXPECT_EQ(unlock.windowTitle().toStdString(), "Unlock Session");
    EXPECT_TRUE(unlock.IsUnlockAllSessions());
    EXPECT_TRUE(unlock.GetPassword().IsSecure());
}

TEST(SessionDisconnects, TheDisconnectAllCheckBoxStoresItsOptionAndTheNextAsksNothing)
{
    LifecycleBed bed;
    bed.Open("one");
    bed.Open("two");
    ModalAnswers answers;
    answers.Then([&](QWidget* box) {
        EXPECT_EQ(box->objectName().toStdString(), "OptionalMessageBox");
        EXPECT_EQ(box->findChild<QLabel*>("plabelMessageText")->text().toStdString(),
                  "Disconnect all connected sessions?\n\n");
        // A real mouse click goes through the check box as a user's would, and the option is
        // stored from its new state when the question is answered.
        QTest::mouseClick(box->findChild<QCheckBox*>("pchkShowDialog"), Qt::LeftButton);
        bed.Shot(box, "disconnect_all_prompt");
        ModalAnswers::Press(box, QDialogButtonBox::Yes);
    });
    bed.Trigger("actionFileDisconnectAll");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    EXPECT_TRUE(bed.global->GetFlag("Suppress Disconnect All Prompt"));
    for (TermSession* session : bed.Sessions())
        EXPECT_TRUE(PumpUntil([&] { return !session->IsConnected(); }, 3000));

    // All sessions are brought back first, because the second Disconnect All needs connected ones
    // to show that it no longer asks.
    bed.Trigger("actionFileReconnectAll");
    for (TermSession* session : bed.Sessions())
        EXPECT_TRUE(PumpUntil([&] { return session->IsConnected(); }, 5000));
    bed.Trigger("actionFileDisconnectAll");
    for (TermSession* session : bed.Sessions())
        EXPECT_TRUE(PumpUntil([&] { return !session->IsConnected(); }, 3000));
    // The second Disconnect All had no answer waiting; the count of one shows that it opened no
    // box.
    EXPECT_EQ(answers.Seen().size(), 1u) << "asked once";
}

TEST(SessionDisconnects, ClosingNamesAllSessionsOrTheOneConnectedAndNoKeepsTheWindow)
{
    LifecycleBed bed;
    bed.global->SetFlag("Confirm Close Multiple Tabs", true);
    TermSession* first = bed.Open("one");
    bed.Open("two");
    ModalAnswers answers;
    answers.Then([](QWidget* box) { ModalAnswers::Press(box, QDialogButtonBox::No); });
    EXPECT_FALSE(bed.window->close());
    ASSERT_TRUE(answers.Done());
    // Both sessions are connected at this point, so the question speaks of all of them; with one
    // connected, as below, it gives that session's name.
    EXPECT_EQ(answers.Seen().back(), "Do you wish to disconnect from all sessions?");
    EXPECT_TRUE(first->IsConnected());

    // Suppressed so that DisconnectAll, which is used here just to reach the next state, asks
    // nothing.
    bed.global->SetFlag("Suppress Disconnect All Prompt", true);
    bed.Life()->DisconnectAll();
    ASSERT_TRUE(PumpUntil([&] { return !first->IsConnected(); }, 3000));
    VReportMessageParams report;
    // Only "one" is connected again, so the next close has a single session to name.
    bed.Life()->ReconnectSession(first);
    ASSERT_TRUE(PumpUntil([&] { return first->IsConnected(); }, 5000));
    answers.Then([](QWidget* box) { ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    EXPECT_TRUE(bed.window->close());
    EXPECT_EQ(answers.Seen().back(), "Do you wish to disconnect from one?");
}

// Every way a user closes a connected tab asks as Disconnect does: the tab's
// close button, the tab menu's Close and Ctrl+F4; No keeps the session.
TEST(SessionDisconnects, ClosingAConnectedTabAsksFirst)
{
    // Set before the bed is built, so that the window has the option from the start; the bed's
    // constructor leaves this one alone.
    Globals()->SetFlag("Close Button On Tabs", true);
    LifecycleBed bed;
    TermSession* first = bed.Open("one");
    TermSession* second = bed.Open("two");
    QTabBar* bar = bed.window->GetCentralArea()->GetGroups()[0]->TabBar();
    ASSERT_TRUE(bar);
    // The style decides on which side of a tab the close button sits, and tabButton has to be
    // asked for that side or it returns null.
    auto side = QTabBar::ButtonPosition(bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    QMdiSubWindow* firstFrame = bed.FrameOf(first);
    ASSERT_NE(firstFrame, nullptr);
    Halyard::TabMenu* menu = bed.window->GetTabMenu();
    // Each way closes the first tab while the second was opened last. The lambdas capture by
    // reference, so they are run inside this test, where the bar, the menu and the frame still
    // exist.
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(bar->tabButton(0, side), Qt::LeftButton); },
        [&] {
            menu->Popup(firstFrame, bed.window->mapToGlobal(QPoint(10, 10)));
            menu->Menu()->close();
            menu->Actions()[Halyard::TabMenu::kClose]->trigger();
        },
        [&] {
            // What the key map's Ctrl+F4 runs.
            bed.window->GetCentralArea()->GetGroups()[0]->setActiveSubWindow(firstFrame);
            // The command acts on the active tab, so the first frame was made active just before
            // it.
            EXPECT_TRUE(bed.window->GetCommands()->DoMenuFunction(92, nullptr));
        },
    };
    int way = 0;
    for (const std::function<void()>& close : ways) {
        // A new one for every way, so that Seen holds exactly the question this way asked.
        ModalAnswers answers;
        answers.Then([&](QWidget* box) {
            bed.Shot(box, "close-tab-asks");
            ModalAnswers::Press(box, QDialogButtonBox::No);
        });
        close();
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 3000)) << way;
        // The closing may be queued, so the queue runs before both sessions are counted; otherwise
        // a tab that closes in spite of No could be missed.
        twtest::UntilQueuedRan();
        EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Do you wish to disconnect from one?"}) << way;
        EXPECT_EQ(bed.window->GetSessionCount(), 2) << way;
        EXPECT_TRUE(first->IsConnected()) << way;
        ++way;
    }
    ModalAnswers answers;
    answers.Then([](QWidget* box) { ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    // The same button as in the first way, now answered with Yes, closes the tab and leaves "two".
    QTest::mouseClick(bar->tabButton(0, side), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }, 3000));
    EXPECT_EQ(bed.window->GetActiveSession(), second);
    // With the option off the button closes at once.
    bed.global->SetFlag("Show Confirm Disconnect Dialog", false);
    // With "one" gone, index 0 is the tab of "two".
    QTest::mouseClick(bar->tabButton(0, side), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 3000));
    // Still the single question from before: the last click closed its tab without asking.
    EXPECT_EQ(answers.Seen().size(), 1u);
}

TEST(SessionDisconnects, DisableCloseKeepsAConnectedWindowAndRefusesClosingTabs)
{
    LifecycleBed bed;
    TermSession* session = bed.Open("one");
    bed.global->SetFlag("Disable Close", true);
    // Refused because a session is connected while the option is on; the option alone does not
    // hold the window, as the end of this test shows.
    EXPECT_FALSE(bed.window->close());
    EXPECT_FALSE(bed.Life()->CanCloseTabs());
    bed.Life()->CloseAllTabs(false);
    // The closing's queued work, which "Disable Close" must hold back.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    // Lifted while the session is disconnected, then set again, so that the last check differs
    // from the first in the connection alone.
    bed.global->SetFlag("Disable Close", false);
    session->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }, 3000));
    bed.global->SetFlag("Disable Close", true);
    EXPECT_TRUE(bed.Life()->CanCloseWindow()) << "no connected session";
    bed.global->SetFlag("Disable Close", false);
}

TEST(SessionReconnects, ReconnectAllWithSerializeConnectsOneAtATime)
{
    LifecycleBed bed;
    bed.global->SetFlag("Suppress Disconnect All Prompt", true);
    // A braced list is evaluated from left to right, so the sessions are opened, and stand here,
    // in the order one, two, three.
    std::vector<TermSession*> sessions = {bed.Open("one"), bed.Open("two"), bed.Open("three")};
    bed.Life()->DisconnectAll();
    // All three must be down before ReconnectAll, or a session still connected would upset the
    // count of the queue.
    for (TermSession* session : sessions)
        ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }, 3000));
    EXPECT_FALSE(bed.Life()->AnySessionCan(4));
    EXPECT_TRUE(bed.Life()->AnySessionCan(1));
    bed.global->SetFlag("Serialize Connections", true);
    bed.Life()->ReconnectAll();
    // The first attempt starts at once and the other two wait: 3 - 1 = 2.
    EXPECT_EQ(bed.Life()->GetQueuedCount(), 2u);
    // Each attempt starts only once the one before it has ended, and the
    // queue runs to its end by itself.
    auto up = [](TermSession* session) { return session->GetState() == Halyard::kStateConnected; };
    bool overlapped = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Looked at on every poll: a session that already has a stream or a countdown while
            // the one before it is not connected has started too early. The loop begins at 1
            // because the first session has none before it.
            for (size_t i = 1; i < sessions.size(); ++i)
                if (sessions[i]->HasStreamOrCountdown() && !up(sessions[i - 1]))
                    overlapped = true;
            return up(sessions[2]);
        },
        10000));
    EXPECT_FALSE(overlapped) << "an attempt started before the one before it ended";
    EXPECT_TRUE(up(sessions[0]) && up(sessions[1]));
    // Nothing may be left over, or a later reconnect would meet old entries.
    EXPECT_EQ(bed.Life()->GetQueuedCount(), 0u);
    bed.global->SetFlag("Serialize Connections", false);
}

TEST(SessionSaving, RememberedSessionsLeaveOutDefaultAndComeBackAsPairs)
{
    LifecycleBed bed;
    bed.global->SetFlag("Use Remembered Sessions", true);
    bed.global->SetFlag("Auto Save Options", true);
    // Emptied so that the lines compared below come from this save.
    bed.global->SetList("Remembered Sessions List V2", VStringArray());
    bed.Open("alpha", "Work/alpha");
    // Opened between the other two, so that leaving it out must not disturb the order of the rest.
    bed.Open("Default", "Default");
    bed.Open("beta", "beta");
    ASSERT_TRUE(bed.Life()->SaveSettings(false));
    VStringArray stored = bed.global->GetList("Remembered Sessions List V2");
    std::vector<std::string> lines;
    for (unsigned i = 0; i < stored.GetCount(); ++i)
        lines.push_back(stored[i].GetString());
    // The lines hold the session path and not the tab's name, so "alpha" appears as "Work/alpha".
    // All tabs are in the first group, hence the 0.
    EXPECT_EQ(lines, (std::vector<std::string>{"0,Work/alpha", "0,beta"}));
    std::vector<Halyard::RememberedSession> back = Halyard::ParseRememberedSessions(lines);
    // Parsing the stored lines gives the same group numbers and paths again, in the same order.
    EXPECT_EQ(back, (std::vector<Halyard::RememberedSession>{{0, "Work/alpha"}, {0, "beta"}}));
    bed.global->SetFlag("Auto Save Options", false);
    bed.global->SetFlag("Use Remembered Sessions", false);
}

TEST(SessionSaving, RememberedLinesThatAreNoPairAreSkipped)
{
    // The line is split at its first comma, so "1,a,b" gives 1 and "a,b". The others are dropped:
    // "x,c" has no number, ",d" has an empty one, "2," has no path, "-1,e" is negative and "3" has
    // no comma.
    std::vector<Halyard::RememberedSession> parsed =
        Halyard::ParseRememberedSessions({"1,a,b", "x,c", ",d", "2,", "-1,e", "3"});
    EXPECT_EQ(parsed, (std::vector<Halyard::RememberedSession>{{1, "a,b"}}));
}

// Another instance saving the same configuration holds the lock file; this
// save waits for it.
TEST(SessionSaving, SavesOfTwoInstancesSerializeOnTheSaveLockFile)
{
    LifecycleBed bed;
    VIniFileStoreFactory* factory = GetIniFileStoreFactory();
    ASSERT_NE(factory, nullptr);
    std::string folder = factory->GetMainFolder().GetString();
    // The two processes share no memory after the fork, so the child tells the parent how far it
    // is through files in this folder.
    twtest::TempDir marks("savelockmarks");
    std::string inside = marks.path() + "/inside", done = marks.path() + "/done";
    // The child plays the other instance. It takes the lock, writes "inside", holds the lock for
    // 400 ms, writes "done" and lets go.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Created after the fork, so that the child holds a lock object of its own, as a separate
        // program would.
        VUnknownPointer<Halyard::VIpcLock> lock(Halyard::CreateSaveLock(VString(folder.c_str())));
        lock->Lock();
        std::ofstream(inside.c_str()) << "in";
        usleep(400 * 1000);
        // Written while the lock is still held. A save that waited for the lock must therefore
        // find this file when it returns.
        std::ofstream(done.c_str()) << "out";
        lock->Unlock();
        // Leaves without running the exit handlers and static destructors that the child copied
        // from the test program.
        _exit(0);
    }
    // Without this wait the parent could save before the child has the lock, and the test would
    // prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return access(inside.c_str(), F_OK) == 0; }, 5000));
    ASSERT_TRUE(bed.Life()->SaveSettings(true));
    EXPECT_EQ(access(done.c_str(), F_OK), 0) << "the save ran while the other instance held the lock";
    int status = 0;
    // Collects the child, so that no finished process is left behind and its exit status can be
    // checked.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string path = folder + "/" + Halyard::SaveLockName().GetString();
    EXPECT_NE(path.find("HLY_Halyard_Portage Save Mutex "), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and keeps the permissions: 0700 gives the owner full
    // access and nobody else any.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
