// Where sessions open: a reused tab, a new tab, a new window beside or like
// this one, a new instance of the program, TN3270 sessions in windows of
// their own, and one connection at a time under "Serialize Connections".
#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <regex>

#include "config/model/terminal_config.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

using Halyard::kOpenHere;
using Halyard::kOpenInWindows;
using Halyard::TermSession;

// Callers keep the returned pointer, or use Get() on the temporary inside one call: in
// OpenSession(Shell("x").Get(), ...) the config lives until that full statement ends. A null
// emulation leaves the emulation as MakeSessionConfig set it.
VUnknownPointer<SessionConfig> Shell(const char* name, const char* emulation = nullptr)
{
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
    config->SetSessionPath((std::string("Lab/") + name).c_str());
    if (emulation)
        config->GetTerminalConfig().m_emulation.SetValue(emulation);
    return config;
}

// The windows other than `own`, closed by the caller.
QList<MainFrameWindow*> Others(MainFrameWindow* own)
{
    // Works on a local list, so removing `own` here does not touch the program's own record of
    // windows.
    QList<MainFrameWindow*> others = MainFrameWindow::Windows();
    others.removeAll(own);
    return others;
}

// The list is complete before the first delete, so the loop never walks a collection that shrinks
// as windows go. The queue then runs, letting work that the deletions posted finish before the
// test goes on.
void CloseOthers(MainFrameWindow* own)
{
    for (MainFrameWindow* other : Others(own))
        delete other;
    twtest::UntilQueuedRan();
}

// A window without an active session fails at once instead of waiting out the limit. The session
// is fetched once, so a tab that becomes active during the wait is not the one judged.
bool Connected(MainFrameWindow* window)
{
    TermSession* session = window->GetActiveSession();
    return session && PumpUntil([&] { return session->IsConnected(); }, 10000);
}

TEST(SessionOpening, AnUnusableProtocolIsSaidAndNothingOpens)
{
    WindowBed bed;
    VUnknownPointer<SessionConfig> serial(twtest::MakeSessionConfig("Serial", "serial"));
    serial->SetSessionPath("serial");
    twtest::ModalAnswers answers;
    std::string said;
    // The answer has to be in place before OpenSession, because a modal box holds that call until
    // something presses a button. If the box is no QMessageBox, `said` stays empty and the text
    // check below fails.
    answers.Then([&](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) {
            said = message->text().toStdString();
            EXPECT_EQ(message->icon(), QMessageBox::Information);
        }
        twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(bed.window->GetOpening()->OpenSession(serial.Get(), kOpenHere, false));
    EXPECT_NE(said.find("The terminal protocol 'Serial' specified in the\nsession 'serial' cannot be used with Halyard."),
              std::string::npos)
        << said;
    EXPECT_EQ(bed.window->GetSessionCount(), 0);
}

// Both cases start from one unconnected tab, "first". With reuse on, "second" takes its place and
// one tab remains; with reuse off, "second" is added beside it and two remain.
TEST(SessionOpening, AnOnlyUnconnectedTabIsReusedWhileReuseDisconnectedTabsIsOn)
{
    struct Case {
        const char* name;
        bool reuse;
        int mode;
        std::vector<std::string> tabs;
    };
    // Without reuse a session for another window would leave this one: mode 1 keeps it here.
    for (const Case& c : {Case{"reused", true, kOpenInWindows, {"second"}},
                          Case{"new_tab", false, kOpenHere, {"first", "second"}}}) {
        SCOPED_TRACE(c.name);
        WindowBed bed;
        FlagFor reuse("Reuse Disconnected Tabs", c.reuse);
        VReportMessageParams report;
        // Goes through the window itself rather than GetOpening(), and leaves a tab that
        // IsWindowEmpty() still counts as nothing, as the next line requires.
        ASSERT_TRUE(bed.window->OpenSession(Shell("first").Get(), report, false));
        ASSERT_TRUE(bed.window->GetOpening()->IsWindowEmpty());
        // A window that counts as empty keeps even a session for another window.
        ASSERT_TRUE(bed.window->GetOpening()->OpenSession(Shell("second").Get(), c.mode, false));
        // The tab names tell reuse from adding: {"second"} means the old tab was taken over,
        // {"first", "second"} that it was kept.
        EXPECT_EQ(bed.Names(), c.tabs);
        EXPECT_TRUE(Connected(bed.window));
        EXPECT_TRUE(Others(bed.window).isEmpty());
        CloseOthers(bed.window);
    }
}

// The window must hold a connected session first, since a window that counts as empty would keep
// "second" for itself and no other window would appear.
TEST(SessionOpening, ANewWindowForASessionLiesBesideOrTakesTheWindowsState)
{
    struct Case {
        const char* name;
        bool maximized;
    };
    for (const Case& c : {Case{"normal", false}, Case{"maximized", true}}) {
        SCOPED_TRACE(c.name);
        WindowBed bed;
        ASSERT_TRUE(bed.Open("first"));
        ASSERT_TRUE(Connected(bed.window));
        if (c.maximized)
            bed.window->showMaximized();
        else
            bed.window->setGeometry(100, 120, 640, 480);
        // A window system may apply a new state or geometry some time after the call, so the
        // corner is read after the change has arrived. Read earlier, it could be the old place and
        // the offset would be measured from there.
        ASSERT_TRUE(PumpUntil([&] { return c.maximized ? bed.window->isMaximized() : bed.window->geometry() == QRect(100, 120, 640, 480); }, 10000))
            << "the window took its place";
        // geometry() leaves out the window frame, and the new window is measured with geometry()
        // too, so both corners are of the same kind.
        QPoint corner = bed.window->geometry().topLeft();
        ASSERT_TRUE(bed.window->GetOpening()->OpenSession(Shell("second").Get(), kOpenInWindows, false));
        QList<MainFrameWindow*> others = Others(bed.window);
        ASSERT_EQ(others.size(), 1);
        MainFrameWindow* other = others.front();
        // From (100, 120) the new window has to reach (122, 142). A maximized window is judged by
        // its state alone, as its corner is up to the window system. The separate checks below
        // repeat the conditions so that a failure shows the actual values.
        EXPECT_TRUE(PumpUntil([&] { return other->isMaximized() == c.maximized && (c.maximized || other->geometry().topLeft() == corner + QPoint(22, 22)); }, 10000))
            << "the new window took its place";
        EXPECT_EQ(bed.Names(), std::vector<std::string>{"first"});
        ASSERT_EQ(other->GetSessionCount(), 1);
        EXPECT_EQ(other->GetTabTitle(0).toStdString(), "second");
        EXPECT_EQ(other->isMaximized(), c.maximized);
        if (!c.maximized) {
            EXPECT_EQ(other->geometry().topLeft(), corner + QPoint(22, 22));
        }
        EXPECT_TRUE(Connected(other));
        other->grab().save(QString::fromStdString(ShotFolder() + "/session_opening_new_window_" + c.name + ".png"),
                           "PNG");
        CloseOthers(bed.window);
    }
}

// Two sessions go out in one call. From the connected window they share one new window, giving 1
// tab here and 2 there; from the empty window both stay, giving 2 tabs here and no other window.
TEST(SessionOpening, SeveralSessionsForNewWindowsGoTogetherIntoOneWindowOrStayInAnEmptyOne)
{
    struct Case {
        const char* name;
        bool withSession;
        size_t hereTabs;
        int otherTabs;   // -1: no other window
    };
    for (const Case& c : {Case{"from_a_connected_window", true, 1, 2}, Case{"from_an_empty_window", false, 2, -1}}) {
        SCOPED_TRACE(c.name);
        WindowBed bed;
        if (c.withSession) {
            ASSERT_TRUE(bed.Open("first"));
            ASSERT_TRUE(Connected(bed.window));
        }
        // ConnectSessions gets raw pointers, so these two owners are kept until the end of the
        // case, past the queued connects.
        VUnknownPointer<SessionConfig> a = Shell("a"), b = Shell("b");
        bed.window->GetOpening()->ConnectSessions({a.Get(), b.Get()}, kOpenInWindows);
        // What the connects queued: the tabs here and the one other window.
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.Names().size(), c.hereTabs);
        QList<MainFrameWindow*> others = Others(bed.window);
        // Has to stop the test on a mismatch, since front() below must not be called on an empty
        // list.
        ASSERT_EQ(others.size(), c.otherTabs < 0 ? 0 : 1);
        if (c.otherTabs > 0) {
            EXPECT_EQ(others.front()->GetSessionCount(), c.otherTabs);
        }
        CloseOthers(bed.window);
    }
}

TEST(SessionOpening, SeparateProcessModeHandsTheSessionsToANewInstanceAsArguments)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(Connected(bed.window));
    FlagFor separate("Launch New Windows in a Separate Process", true);
    std::vector<QStringList> launched;
    // Replaces the real start of a program with a recorder. Returning true reports a successful
    // launch, which OpenSession passes on as its own success below.
    Halyard::SetNewInstanceLauncher([&](const QStringList& arguments) {
        launched.push_back(arguments);
        return true;
    });
    // A path with blanks and quotes stays one argument.
    VUnknownPointer<SessionConfig> odd = Shell("odd");
    // The " /S " inside the path would look like a second switch if the arguments were joined into
    // one string and split again.
    odd->SetSessionPath("Lab/a \"b\" /S c");
    EXPECT_TRUE(bed.window->GetOpening()->OpenSession(odd.Get(), kOpenInWindows, false));
    VUnknownPointer<SessionConfig> a = Shell("a"), b = Shell("b");
    bed.window->GetOpening()->ConnectSessions({a.Get(), b.Get()}, kOpenInWindows);
    // Mode 1 stays in this window.
    EXPECT_TRUE(bed.window->GetOpening()->OpenSession(Shell("here").Get(), kOpenHere, false));
    // The recorder refers to the local `launched`, so it must be taken out before this function
    // returns. The checks above are EXPECTs, which do not leave the test, so a failing one still
    // reaches this line.
    Halyard::SetNewInstanceLauncher(nullptr);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (QStringList{"/S", "Lab/a \"b\" /S c"}));
    // One launch carries both sessions, with "/S" repeated before each path; two launches would
    // have made the count 3.
    EXPECT_EQ(launched[1], (QStringList{"/S", "Lab/a", "/S", "Lab/b"}));
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"first", "here"}));
    EXPECT_TRUE(Others(bed.window).isEmpty());
}

// The list is opened with kOpenHere, so it is the emulation and not the mode that sends
// "mainframe" to another window, while "shell" joins "first" here.
TEST(SessionOpening, ATn3270SessionOfAListOpensInAWindowOfItsOwn)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(Connected(bed.window));
    VUnknownPointer<SessionConfig> shell = Shell("shell"), mainframe = Shell("mainframe", "TN3270");
    bed.window->GetOpening()->ConnectSessions({shell.Get(), mainframe.Get()}, kOpenHere);
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"first", "shell"}));
    QList<MainFrameWindow*> others = Others(bed.window);
    ASSERT_EQ(others.size(), 1);
    ASSERT_EQ(others.front()->GetSessionCount(), 1);
    EXPECT_EQ(others.front()->GetTabTitle(0).toStdString(), "mainframe");
    CloseOthers(bed.window);
}

TEST(SessionOpening, TheFileMenusConnectCommandsOfferTheirDialogsOutsideDockedMode)
{
    struct Case {
        const char* action;
        const char* dialog;   // object name
        const char* title;
    };
    FlagFor docked("Use Dockable Session Manager", false);
    for (const Case& c : {Case{"actionFileConnect", "ConnectDialogClass", "Connect"},
                          Case{"actionTabNew", "ConnectDialogClass", "Connect in Tab"},
                          Case{"actionFileQuickConnect", "QuickConnectDialog", "Quick Connect"}}) {
        SCOPED_TRACE(c.action);
        WindowBed bed;
        twtest::ModalAnswers answers;
        std::string name;
        // Runs while trigger() is still inside the dialog's modal loop. The object name is taken
        // here because the dialog may be gone once trigger() returns.
        answers.Then([&](QWidget* dialog) {
            name = dialog->objectName().toStdString();
            dialog->grab().save(QString::fromStdString(ShotFolder() + "/" + c.action + "_dialog.png"), "PNG");
            twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel);
        });
        bed.Action(c.action)->trigger();
        ASSERT_TRUE(answers.Done());
        ASSERT_EQ(answers.Seen().size(), 1u);
        EXPECT_EQ(name, c.dialog);
        // The title is needed beside the object name: actionFileConnect and actionTabNew show the
        // same ConnectDialogClass and differ in title alone.
        EXPECT_EQ(answers.Seen()[0], c.title);
        EXPECT_EQ(bed.window->GetSessionCount(), 0) << "cancelled: nothing opens";
    }
}

// Counts matches that do not overlap. A default-made sregex_iterator marks the end, so a text
// without a match gives 0.
int Count(const std::string& text, const std::regex& pattern)
{
    return int(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

TEST(SessionOpening, SerializedConnectionsReachSshdOneAtATime)
{
    // Declared before the window bed and therefore destroyed after it: the windows go while the
    // server is still there.
    twtest::SshdSessionBed sshdBed;
    TW_START_SSHD_SESSION_OR_SKIP(sshdBed);
    twtest::SshdPeer& sshd = sshdBed.sshd;
    WindowBed bed;
    FlagFor serialize("Serialize Connections", true);
    SessionConfig* router = sshdBed.Session();
    router->SetSessionPath("Lab/router");
    // The same config five times over, which is why the tabs end up as "router" and "router (1)"
    // to "router (4)".
    std::vector<SessionConfig*> five(5, router);
    // The harness's own probe of the port came before.
    size_t before = sshd.Log().size();
    bed.window->GetOpening()->ConnectSessions(five, kOpenHere);
    // Checked straight after the call, before events are pumped: one of the five has a tab and the
    // other four wait their turn.
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_EQ(bed.window->GetOpening()->GetPendingCount(), 4u);

    const std::regex opened("Connection from 127\\.0\\.0\\.1"), accepted("Accepted password for");
    int mostAtOnce = 0;
    // Serves as the wait condition and as the sampler: each poll raises mostAtOnce to the highest
    // number of connections under way, seen from the tabs and from the server's log. With 3
    // connections opened and 2 passwords accepted, the log says 1.
    auto allConnected = [&] {
        std::vector<Halyard::TermViewTab*> tabs = bed.window->GetTabs();
        int connecting = 0;
        for (Halyard::TermViewTab* tab : tabs)
            connecting += tab->GetView()->GetSession()->IsConnected() ? 0 : 1;
        std::string log = sshd.Log().substr(before);
        mostAtOnce = std::max({mostAtOnce, connecting, Count(log, opened) - Count(log, accepted)});
        // The tab count matters as well, because between two connects all the tabs so far may be
        // connected while others are still pending.
        return tabs.size() == 5 && connecting == 0;
    };
    ASSERT_TRUE(PumpUntil(allConnected, 60000)) << sshd.Log();

    // Two would mean an overlap, and zero that no poll ever saw a connection in progress, so the
    // equality also proves that the sampling worked.
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_TRUE(PumpUntil([&] { return Count(sshd.Log().substr(before), accepted) == 5; }, 10000)) << sshd.Log();
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"router", "router (1)", "router (2)", "router (3)", "router (4)"}));
    bed.Shot("session_opening_serialized");
}

}  // namespace
