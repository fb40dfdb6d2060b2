// The key-map functions that act on tabs and main windows, run as a key map
// runs them (the window's menu-function entry) over local shells: the n-th,
// next and previous tab, close and lock aimed at a tab that is not the active
// one, clone and send to a new window, and the next, previous and n-th window.
#include "halyard/mainframe/tab_functions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "widgets/mdi/client_area.h"

namespace {

// Runs tab and window functions by their numeric codes and reads the outcome from the windows: the
// active session's title, the tab names, the session count and the number of main windows.
// ThreeTabs supplies connected shells a, b and c, and Select puts a known tab in front before a
// step. Effects may arrive through the event loop, so most checks pump until the state is reached.
// Windows that a function creates join the process-wide list, and the test that caused them
// deletes them.
Halyard::TermSession* SessionAt(MainFrameWindow* window, int index)
{
    return window->GetTabs()[size_t(index)]->GetView()->GetSession();
}

// Gives an empty string when no session is active, so a comparison with a tab name fails with a
// readable message instead of using a null pointer.
std::string ActiveName(MainFrameWindow* window)
{
    Halyard::TermSession* session = window->GetActiveSession();
    return session ? session->GetTitle().GetString() : "";
}

// With no session given, the function acts on the active tab. A true result does not mean that
// anything changed: codes that find no tab, such as 99 with three tabs, are expected to return
// true as well.
bool RunFunction(MainFrameWindow* window, int code, Halyard::TermSession* session = nullptr)
{
    return window->GetCommands()->DoMenuFunction(code, session);
}

// The tabs are opened in the order a, b, c, so indexes 0 to 2 name them, and the constructor waits
// until each shell is connected.
struct ThreeTabs : WindowBed {
    ThreeTabs()
    {
        for (const char* name : {"a", "b", "c"})
            EXPECT_TRUE(Open(name));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PumpUntil([&] { return SessionAt(window, i)->IsConnected(); }));
    }
    // The index is used both in the frame list and in the window's tab list, so the two must have
    // the same order. It pumps until the session is the active one, because the next function
    // starts from there.
    void Select(int index)
    {
        window->GetCentralArea()->ActivateSubWindow(Halyard::TabFunctionFrames(window)[index]);
        PumpUntil([&] { return window->GetActiveSession() == SessionAt(window, index); });
    }
};

TEST(TabFunctions, NumberedNextAndPreviousTabsActivateInTabOrder)
{
    struct Case {
        const char* name;
        int from;
        int code;
        const char* active;
    };
    // The n-th tab has code 95 + n: 96 is the first, 98 the third and 105 the tenth; 90 is next
    // and 91 previous. Where a change is expected, the starting tab differs from the expected one,
    // so a function that did nothing would fail. In the two cases beyond the last tab, index 1 is
    // already "b" and has to stay.
    const Case cases[] = {
        {"first tab", 2, 96, "a"},
        {"third tab", 0, 98, "c"},
        {"fourth tab of three does nothing", 1, 99, "b"},
        {"tenth tab of three does nothing", 1, 105, "b"},
        {"next", 0, 90, "b"},
        {"next wraps to the first", 2, 90, "a"},
        {"previous", 2, 91, "b"},
        {"previous wraps to the last", 0, 91, "c"},
    };
    ThreeTabs bed;
    for (const Case& c : cases) {
        bed.Select(c.from);
        EXPECT_TRUE(RunFunction(bed.window, c.code)) << c.name;
        // The result of the wait is left to the comparison below, which prints the name that was
        // found.
        PumpUntil([&] { return ActiveName(bed.window) == c.active; }, 1000);
        EXPECT_EQ(ActiveName(bed.window), c.active) << c.name;
    }
    // The Window menu's hidden actions run the same functions.
    bed.Select(0);
    bed.Action("actionWindowSelectNextTab")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return ActiveName(bed.window) == "b"; }, 1000)) << ActiveName(bed.window);
    bed.Action("actionWindowSelectPreviousTab")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return ActiveName(bed.window) == "a"; }, 1000)) << ActiveName(bed.window);
}

TEST(TabFunctions, CloseAndLockAimedAtAnInactiveTabActOnlyThere)
{
    ThreeTabs bed;
    bed.Select(2);
    Halyard::TermSession* first = SessionAt(bed.window, 0);
    // 89: the lock dialog comes up for the tab aimed at; cancelled, nothing changes.
    std::string shown;
    // The timer is started first because the lock dialog is modal: the function returns only after
    // it is closed, so the closing has to happen inside the dialog's own event loop.
    QTimer::singleShot(200, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = dialog->windowTitle().toStdString();
            dialog->grab().save(QString::fromStdString(ShotFolder() + "/tab_function_lock.png"), "PNG");
            dialog->close();
        }
    });
    EXPECT_TRUE(RunFunction(bed.window, 89, first));
    EXPECT_FALSE(shown.empty()) << "the lock dialog was shown";
    EXPECT_FALSE(first->IsLocked());
    EXPECT_EQ(ActiveName(bed.window), "c");
    // The tab menu names the entry after the tab's state.
    QAction* lock = bed.window->GetTabMenu()->Actions()[Halyard::TabMenu::kLock];
    EXPECT_EQ(lock->text().toStdString(), "Loc&k Session...");
    // This locks the session directly, without the dialog. The entry's text is brought up to date
    // by Retarget, so the menu is aimed at the locked tab 0 and then at the unlocked tab 1 to see
    // both texts.
    first->Lock(VString("pw"));
    bed.window->GetTabMenu()->Retarget(Halyard::TabFunctionFrames(bed.window)[0]);
    EXPECT_EQ(lock->text().toStdString(), "Unloc&k Session...");
    bed.window->GetTabMenu()->Retarget(Halyard::TabFunctionFrames(bed.window)[1]);
    EXPECT_EQ(lock->text().toStdString(), "Loc&k Session...");
    ASSERT_TRUE(first->Unlock(VString("pw")));

    // 92: closes the first tab, not the active one.
    EXPECT_TRUE(RunFunction(bed.window, 92, first));
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 2; }));
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ActiveName(bed.window), "c");
    // Without a session it is the active tab's.
    EXPECT_TRUE(RunFunction(bed.window, 92));
    // The active tab was "c", so closing it leaves only "b".
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }));
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"b"}));
    // 86 names no tab function.
    EXPECT_TRUE(RunFunction(bed.window, 86));
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
}

TEST(TabFunctions, SendToANewWindowMovesTheTabAndCloneInANewWindowCopiesIt)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("only"));
    Halyard::TermSession* only = SessionAt(bed.window, 0);
    ASSERT_TRUE(PumpUntil([&] { return only->IsConnected(); }));
    // Later counts are relative to this one, since the process may hold more main windows than the
    // bed's.
    int windows = MainFrameWindow::Windows().size();
    // A window's only tab is not sent away.
    EXPECT_TRUE(RunFunction(bed.window, 85, only));
    // Lets anything queued run first, so that a window made late would still be counted.
    twtest::UntilQueuedRan();
    EXPECT_EQ(MainFrameWindow::Windows().size(), windows);

    ASSERT_TRUE(bed.Open("moved"));
    Halyard::TermSession* moved = SessionAt(bed.window, 1);
    ASSERT_TRUE(PumpUntil([&] { return moved->IsConnected(); }));
    EXPECT_TRUE(RunFunction(bed.window, 85, moved));
    ASSERT_TRUE(PumpUntil([&] { return MainFrameWindow::Windows().size() == windows + 1; }));
    // A new window is taken from the end of the process's list, so this must be read before
    // another one is made.
    QPointer<MainFrameWindow> received = MainFrameWindow::Windows().last();
    ASSERT_TRUE(PumpUntil([&] { return received->GetSessionCount() == 1; }));
    // The same session object is now in the other window, which is what tells a move from a copy.
    EXPECT_EQ(received->GetActiveSession(), moved);
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_TRUE(moved->IsConnected()) << "the session moved, it was not reopened";
    // The new window is placed 22 pixels to the right of and below its source.
    EXPECT_EQ(received->pos() - bed.window->pos(), QPoint(22, 22));

    // 84: a second tab on the session, in a window of its own; the source stays.
    EXPECT_TRUE(RunFunction(bed.window, 84, only));
    // The window that received the moved tab is still open, so the count is two above the start:
    // from 1 it went to 2 and is now 3.
    ASSERT_TRUE(PumpUntil([&] { return MainFrameWindow::Windows().size() == windows + 2; }));
    QPointer<MainFrameWindow> cloned = MainFrameWindow::Windows().last();
    ASSERT_TRUE(PumpUntil([&] { return cloned->GetSessionCount() == 1; }));
    Halyard::TermSession* copy = cloned->GetActiveSession();
    EXPECT_NE(copy, only);
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_EQ(bed.window->GetActiveSession(), only);
    EXPECT_TRUE(PumpUntil([&] { return copy->IsConnected(); }));
    // Layouts and repaints already asked for, so the picture shows the clone.
    twtest::UntilQueuedRan();
    cloned->grab().save(QString::fromStdString(ShotFolder() + "/tab_function_clone_window.png"), "PNG");
    delete cloned.data();
    delete received.data();
    twtest::UntilQueuedRan();
}

TEST(WindowFunctions, NextPreviousAndNumberedWindowsComeToTheFront)
{
    WindowBed bed;
    QList<QPointer<MainFrameWindow>> made;
    // Two more windows beside the bed's own make at least three, which the "third" case needs.
    for (int i = 0; i < 2; ++i) {
        made.append(bed.window->MakeWindowBeside());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.last())) << "the window beside was not shown";
    }
    QList<MainFrameWindow*> windows = MainFrameWindow::Windows();
    ASSERT_GE(windows.size(), 3);
    int n = windows.size();
    int own = windows.indexOf(bed.window);
    struct Case {
        const char* name;
        int code;
        int expected;   // index into the process's windows; -1: unchanged
    };
    // The n-th window has code 134 + n, so 135 is the first and 144 the tenth. Next and previous
    // wrap around: with three windows and the bed's at index 0, next is 1 and previous is 2.
    const Case cases[] = {
        {"next", 133, (own + 1) % n},
        {"previous", 134, own == 0 ? n - 1 : own - 1},
        {"first", 135, 0},
        {"third", 137, 2},
        {"tenth of fewer does nothing", 144, -1},
    };
    for (const Case& c : cases) {
        // The case before may have left another window in front, and the expected next and
        // previous are counted from the bed's window.
        bed.window->activateWindow();
        bed.window->raise();
        PumpUntil([&] { return bed.window->isActiveWindow(); }, 1000);
        // For -1 the bed's own window is expected to stay the active one.
        MainFrameWindow* expected = c.expected < 0 ? bed.window.data() : windows[c.expected];
        if (n > 10 && c.code == 144)
            continue;
        EXPECT_TRUE(RunFunction(bed.window, c.code)) << c.name;
        EXPECT_TRUE(PumpUntil([&] { return expected->isActiveWindow(); }, 2000)) << c.name;
    }
    for (const QPointer<MainFrameWindow>& window : made)
        delete window.data();
    twtest::UntilQueuedRan();
}

}  // namespace
