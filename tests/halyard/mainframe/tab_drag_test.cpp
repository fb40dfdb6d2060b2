// Tabs dragged between main windows with the real pointer: each case runs
// in a child on a fresh Xvfb, where xdotool presses, moves and lets go.
// The pointer runs in its own process while the drag's loop runs here.
#include <gtest/gtest.h>

#include <algorithm>

#include <QMenu>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

#include <string>
#include <vector>

#include "halyard/mainframe/tab_drag.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/xvfb_server.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "window_bed.h"

namespace {

void RunOnX(const char* test)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    if (!twtest::HaveProgram("xdotool"))
        TW_SKIP_WITHOUT_PEER("xdotool is not installed");
    twtest::ProcessResult child = twtest::RunProcess(
        {"/proc/self/exe", std::string("--gtest_filter=TabDragOnX.DISABLED_") + test, "--gtest_also_run_disabled_tests"},
        "",
        {{"QT_QPA_PLATFORM", "xcb"}, {"QT_XCB_GL_INTEGRATION", "none"}, {"DISPLAY", xvfb.display()},
         {"XAUTHORITY", xvfb.authorityFile()}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

QTabBar* BarOf(MainFrameWindow* window)
{
    const VArray<VMdiArea*>& groups = window->GetCentralArea()->GetGroups();
    return groups.GetCount() > 0 ? groups.GetAt(0)->TabBar() : nullptr;
}

QPoint TabCentre(MainFrameWindow* window, int index)
{
    QTabBar* bar = BarOf(window);
    return bar->mapToGlobal(bar->tabRect(index).center());
}

// Presses at `from`, moves along the bar by `along`, then in steps to `to`
// and lets go there (after Escape when `escape`), as one xdotool run; this
// process's event loop (and the drag's) runs meanwhile.
void DragWithPointer(QPoint from, QPoint to, int along = 0, bool escape = false)
{
    QStringList arguments{"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3",
                          "mousedown", "1", "sleep", "0.2"};
    auto moveTo = [&](QPoint at) {
        arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep" << "0.05";
    };
    QPoint start = from + QPoint(along, 0);
    for (int i = 1; along && i <= 3; ++i)
        moveTo(from + (start - from) * i / 3);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i)
        moveTo(start + (to - start) * i / steps);
    if (escape)
        arguments << "sleep" << "0.2" << "key" << "Escape";
    arguments << "sleep" << "0.3" << "mouseup" << "1";
    QProcess pointer;
    pointer.start("xdotool", arguments);
    ASSERT_TRUE(PumpUntil([&] { return pointer.state() == QProcess::NotRunning; }, 15000));
    // The release has reached this process, then what the drop queued (the delayed sends) runs.
    ASSERT_TRUE(PumpUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 15000)) << "the release never came";
    twtest::UntilQueuedRan();
}

// The main window not among `before` once it holds one tab; null when none comes.
MainFrameWindow* NewWindowOfOneTab(const QList<MainFrameWindow*>& before)
{
    MainFrameWindow* made = nullptr;
    PumpUntil([&] {
        for (MainFrameWindow* window : MainFrameWindow::Windows())
            if (!before.contains(window))
                made = window;
        return made && made->GetSessionCount() == 1;
    }, 3000);
    return made && made->GetSessionCount() == 1 ? made : nullptr;
}

// A right click of the real pointer at `at`.
void RightClickWithPointer(QPoint at)
{
    QProcess pointer;
    pointer.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click", "3"});
    ASSERT_TRUE(PumpUntil([&] { return pointer.state() == QProcess::NotRunning; }, 15000));
}

// A visible child of the bar other than its buttons is the tab the bar
// still holds after a drag it never saw end.
bool BarHoldsATab(QTabBar* bar)
{
    for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !qobject_cast<QAbstractButton*>(child))
            return true;
    return false;
}

void Save(QWidget* widget, const char* name)
{
    twtest::UntilQueuedRan();
    widget->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"), "PNG");
}

// Two windows side by side on the screen; the source from the bed.
struct TwoWindows {
    TwoWindows()
    {
        bed.window->setGeometry(20, 40, 600, 400);
        target = new MainFrameWindow(true, 0);
        target->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(target)) << "the target window was not shown";
        // After the first show, which places a window by the stored placement.
        target->setGeometry(700, 40, 600, 400);
        EXPECT_TRUE(PumpUntil([&] { return target->geometry().topLeft() == QPoint(700, 40) && bed.window->geometry().topLeft() == QPoint(20, 40); }, 10000))
            << "the windows took their places";
        twtest::UntilQueuedRan();
    }
    ~TwoWindows()
    {
        delete target.data();
        twtest::UntilQueuedRan();
    }
    // A point inside the target's terminal area.
    QPoint TargetInside() const { return target->mapToGlobal(QPoint(300, 250)); }
    // The source's bar shows its `tabs` tabs, each session connected, and is laid out.
    bool Ready(int tabs)
    {
        bool ready = PumpUntil([&] {
            QTabBar* bar = BarOf(bed.window);
            if (!bar || !bar->isVisible() || bar->count() != tabs)
                return false;
            for (Halyard::TermViewTab* tab : bed.window->GetTabs())
                if (!tab->GetView()->GetSession()->IsConnected())
                    return false;
            return true;
        }, 20000);
        twtest::UntilQueuedRan();
        return ready;
    }
    // A point of the bare screen below both windows, `x` from its left.
    QPoint Desktop(int x) const
    {
        QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QPoint(screen.left() + x, screen.bottom() - 40);
    }

    WindowBed bed;
    QPointer<MainFrameWindow> target;
};

TEST(TabDragOnX, ADraggedTabTakesItsLiveSessionToTheOtherWindowAndTheEmptiedOneCloses) { RunOnX("MovesAndCloses"); }

TEST(TabDragOnX, DISABLED_MovesAndCloses)
{
    TwoWindows w;
    ASSERT_TRUE(w.bed.Open("one"));
    ASSERT_TRUE(w.bed.Open("two"));
    ASSERT_TRUE(w.Ready(2));
    Halyard::TermSession* two = w.bed.window->GetTabs()[1]->GetView()->GetSession();
    ASSERT_TRUE(two->IsConnected());
    DragWithPointer(TabCentre(w.bed.window, 1), w.TargetInside());
    ASSERT_FALSE(w.bed.window.isNull());
    EXPECT_EQ(w.bed.Names(), (std::vector<std::string>{"one"}));
    ASSERT_EQ(w.target->GetSessionCount(), 1);
    EXPECT_EQ(w.target->GetTabs()[0]->GetView()->GetSession(), two);
    EXPECT_TRUE(two->IsConnected()) << "the move kept the connection";
    EXPECT_EQ(w.target->windowTitle().toStdString(), "two - Halyard");
    EXPECT_FALSE(BarHoldsATab(BarOf(w.bed.window)));
    Save(w.bed.window, "tab_drag_source_after");
    Save(w.target, "tab_drag_target_after");

    // The last tab leaves too: the source window closes.
    DragWithPointer(TabCentre(w.bed.window, 0), w.TargetInside());
    EXPECT_TRUE(PumpUntil([&] { return w.bed.window.isNull(); }, 3000)) << "the emptied window stays";
    ASSERT_FALSE(w.target.isNull());
    std::vector<std::string> names;
    for (int i = 0; i < w.target->GetSessionCount(); ++i)
        names.push_back(w.target->GetTabTitle(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"two", "one"}));
    Save(w.target, "tab_drag_target_both");
}

TEST(TabDragOnX, ATabLetGoOverTheDesktopOrSentFromItsMenuBecomesAWindowOfItsOwn) { RunOnX("ToTheDesktop"); }

TEST(TabDragOnX, DISABLED_ToTheDesktop)
{
    TwoWindows w;
    ASSERT_TRUE(w.bed.Open("one"));
    ASSERT_TRUE(w.bed.Open("two"));
    ASSERT_TRUE(w.Ready(2));
    Halyard::TermSession* two = w.bed.window->GetTabs()[1]->GetView()->GetSession();
    QList<MainFrameWindow*> before = MainFrameWindow::Windows();
    const QPoint desktop = w.Desktop(300);
    ASSERT_EQ(QApplication::topLevelAt(desktop), nullptr) << "the windows cover the screen";
    DragWithPointer(TabCentre(w.bed.window, 1), desktop, -30);
    MainFrameWindow* made = NewWindowOfOneTab(before);
    ASSERT_NE(made, nullptr) << "no window for the tab";
    EXPECT_EQ(made->GetTabs()[0]->GetView()->GetSession(), two);
    EXPECT_TRUE(two->IsConnected()) << "the move kept the connection";
    EXPECT_EQ(w.bed.Names(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(w.target->GetSessionCount(), 0);
    // Under the pointer where it was let go, and whole on the screen.
    EXPECT_TRUE(made->frameGeometry().contains(desktop)) << made->frameGeometry().left() << ","
                                                         << made->frameGeometry().top();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(made->frameGeometry()));
    EXPECT_FALSE(BarHoldsATab(BarOf(w.bed.window)));
    Save(made, "tab_drag_to_the_desktop");

    delete made;
    twtest::UntilQueuedRan();

    // A window's only tab stays: it has nowhere better to go.
    DragWithPointer(TabCentre(w.bed.window, 0), desktop, -30);
    ASSERT_FALSE(w.bed.window.isNull());
    EXPECT_EQ(w.bed.window->GetSessionCount(), 1);
    EXPECT_EQ(MainFrameWindow::Windows().size(), before.size());

    // The tab menu's "Send to New Window", opened by a right click on the tab, moves it the same way.
    ASSERT_TRUE(w.bed.Open("three"));
    Halyard::TermSession* three = w.bed.window->GetTabs()[1]->GetView()->GetSession();
    ASSERT_TRUE(PumpUntil([&] { return three->IsConnected(); }, 20000));
    RightClickWithPointer(TabCentre(w.bed.window, 1));
    auto* menu = w.bed.window->findChild<QMenu*>("tabMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 3000)) << "no tab menu";
    QAction* send = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Send to New Window")
            send = action;
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(send->isEnabled());
    Save(menu, "tab_menu_send_to_new_window");
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(send).center());
    made = NewWindowOfOneTab(before);
    ASSERT_NE(made, nullptr) << "no window for the tab";
    EXPECT_EQ(made->GetTabs()[0]->GetView()->GetSession(), three);
    EXPECT_TRUE(three->IsConnected()) << "the move kept the connection";
    EXPECT_EQ(w.bed.Names(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(made->windowTitle().toStdString(), "three - Halyard");
    Save(made, "tab_menu_sent_to_new_window");
    delete made;
    twtest::UntilQueuedRan();
}

TEST(TabDragOnX, ATabLetGoOnItsOwnWindowOrEscapedStaysAndItsBarIsFree) { RunOnX("StaysHome"); }

TEST(TabDragOnX, DISABLED_StaysHome)
{
    TwoWindows w;
    ASSERT_TRUE(w.bed.Open("one"));
    ASSERT_TRUE(w.bed.Open("two"));
    ASSERT_TRUE(w.Ready(2));
    struct Case {
        const char* name;
        QPoint to;
        bool escape;
    };
    const Case cases[] = {
        {"its own window's terminal", w.bed.window->mapToGlobal(QPoint(300, 250)), false},
        {"escaped over the desktop", w.Desktop(300), true},
    };
    for (const Case& c : cases) {
        int windows = MainFrameWindow::Windows().size();
        // Along the bar first, so that the bar itself holds the tab when the drag starts.
        DragWithPointer(TabCentre(w.bed.window, 1), c.to, -30, c.escape);
        EXPECT_EQ(MainFrameWindow::Windows().size(), windows) << c.name;
        ASSERT_FALSE(w.bed.window.isNull()) << c.name;
        EXPECT_EQ(w.bed.window->GetSessionCount(), 2) << c.name;
        EXPECT_EQ(w.target->GetSessionCount(), 0) << c.name;
        EXPECT_FALSE(BarHoldsATab(BarOf(w.bed.window))) << c.name << ": the bar still holds the tab";
        EXPECT_EQ(Halyard::TabDragController::Running(), nullptr) << c.name;
    }
    // A press and a move shorter than the start-drag distance drag nothing.
    QPoint tab = TabCentre(w.bed.window, 0);
    DragWithPointer(tab, tab + QPoint(0, 2));
    EXPECT_EQ(w.bed.window->GetSessionCount(), 2);
    EXPECT_EQ(w.bed.window->GetActiveSession(), w.bed.window->GetTabs()[0]->GetView()->GetSession());
    // The bar takes clicks as before.
    DragWithPointer(TabCentre(w.bed.window, 1), TabCentre(w.bed.window, 1));
    EXPECT_EQ(w.bed.window->GetActiveSession(), w.bed.window->GetTabs()[1]->GetView()->GetSession());
    Save(w.bed.window, "tab_drag_stays_home");
}

TEST(TabDragOnX, ATn3270TabIsRefusedWithAMessageAndStays) { RunOnX("Tn3270Refused"); }

TEST(TabDragOnX, DISABLED_Tn3270Refused)
{
    TwoWindows w;
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "mainframe"));
    config->GetTerminalConfig().m_emulation.SetValue(VString("TN3270"));
    VReportMessageParams opened;
    w.bed.window->OpenSession(config.Get(), opened);
    ASSERT_TRUE(w.bed.Open("two"));
    ASSERT_TRUE(w.Ready(2));
    std::string text;
    unsigned code = 0;
    // The message is modal: it is read, shot and answered from the loop it runs.
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        text = box->text().toStdString();
        code = box->property("tw_message_code").toUInt();
        Save(box, "tab_drag_tn3270_refused");
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    answer.start();
    DragWithPointer(TabCentre(w.bed.window, 0), w.TargetInside());
    EXPECT_TRUE(PumpUntil([&] { return !text.empty(); }, 3000));
    EXPECT_EQ(code, 0xE10000B6u);
    EXPECT_EQ(text, "Sessions that use the TN3270 emulation cannot be dragged into other Halyard Windows.");
    twtest::UntilQueuedRan();
    ASSERT_FALSE(w.bed.window.isNull());
    // On its way out of the bar the held tab may have passed the other one.
    std::vector<std::string> names = w.bed.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"mainframe", "two"}));
    EXPECT_EQ(w.target->GetSessionCount(), 0);
    // An ordinary tab of the same window still goes.
    int other = w.bed.Names()[0] == "two" ? 0 : 1;
    DragWithPointer(TabCentre(w.bed.window, other), w.TargetInside());
    EXPECT_EQ(w.target->GetSessionCount(), 1);
}

TEST(TabDragOnX, AWindowAskedToCloseWhileItsTabIsDraggedOutClosesOnlyOnceTheSessionLeft)
{
    RunOnX("CloseDuringDrag");
}

TEST(TabDragOnX, DISABLED_CloseDuringDrag)
{
    TwoWindows w;
    ASSERT_TRUE(w.bed.Open("one"));
    ASSERT_TRUE(w.Ready(1));
    Halyard::TermSession* one = w.bed.window->GetActiveSession();
    bool asked = false, closed = true;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (asked || !Halyard::TabDragController::Running() || !w.bed.window)
            return;
        asked = true;
        closed = w.bed.window->close();
    });
    closer.start();
    DragWithPointer(TabCentre(w.bed.window, 0), w.TargetInside());
    EXPECT_TRUE(asked) << "the drag never ran";
    EXPECT_FALSE(closed) << "the window closed under its dragged tab";
    EXPECT_TRUE(PumpUntil([&] { return w.bed.window.isNull(); }, 3000)) << "the window stayed after the drag";
    ASSERT_FALSE(w.target.isNull());
    ASSERT_EQ(w.target->GetSessionCount(), 1);
    EXPECT_EQ(w.target->GetActiveSession(), one);
    EXPECT_TRUE(one->IsConnected());
}

}  // namespace
