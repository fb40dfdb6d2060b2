// Switching tabs in the order they were last used: Ctrl+Tab held walks that
// order and letting Control go makes the tab reached the most recent; the
// next-tab function of a button switches once; with the option off the tab
// bar's order applies; a closed tab leaves the order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QtTest/QtTest>

#include <string>
#include <vector>

#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/tab_switch_history.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/window_bed.h"
#include "widgets/mdi/client_area.h"

namespace {

struct HistoryWindow : WindowBed {
    explicit HistoryWindow(bool history)
    {
        TerminalGlobals()->SetFlag("Enable Tab Switching History", history);
        for (const char* name : {"A", "B", "C"})
            EXPECT_TRUE(Open(name)) << name;
        // The sub-windows' activations are queued.
        twtest::UntilQueuedRan();
    }
    ~HistoryWindow() { GetGlobalConfig()->SetFlag("Enable Tab Switching History", false); }
    std::string Active()
    {
        twtest::UntilQueuedRan();
        QMdiSubWindow* frame = window->GetCentralArea()->GetActiveSubWindow();
        return frame ? frame->windowTitle().toStdString() : "";
    }
    std::string Order()
    {
        twtest::UntilQueuedRan();
        std::string order;
        for (QMdiSubWindow* frame : Halyard::TabSwitchHistoryOf(window)->GetOrder())
            order += frame->windowTitle().toStdString();
        return order;
    }
    // Where the keys go: the view that has the focus, else the active tab's.
    QWidget* KeyTarget()
    {
        if (auto* view = qobject_cast<Halyard::TermView*>(QApplication::focusWidget()))
            return view;
        for (Halyard::TermViewTab* tab : window->GetTabs())
            if (tab->GetView()->GetSession() == window->GetActiveSession())
                return tab->GetView();
        return window.data();
    }
};

TEST(TabSwitchHistory, CtrlTabHeldWalksTheOrderOfUseUntilControlIsLetGo)
{
    HistoryWindow bed(true);
    ASSERT_EQ(bed.Order(), "CBA");
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(bed.Active(), "B");
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(bed.Active(), "A");
    EXPECT_TRUE(Halyard::TabSwitchHistoryOf(bed.window)->IsTabSwitching());
    EXPECT_EQ(Halyard::TabSwitchHistoryOf(bed.window)->GetTabSwitchKey(), 17);
    EXPECT_EQ(bed.Order(), "CBA") << "the switch reordered the history while it lasted";
    bed.Shot("tab_switch_history");
    QTest::keyRelease(bed.KeyTarget(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(Halyard::TabSwitchHistoryOf(bed.window)->IsTabSwitching());
    EXPECT_EQ(bed.Order(), "ACB");
    // Ctrl+Shift+Tab steps back from the most recent to the least.
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(bed.Active(), "B");
    QTest::keyRelease(bed.KeyTarget(), Qt::Key_Control, Qt::ShiftModifier);
    EXPECT_EQ(bed.Order(), "BAC");
}

// A button's next-tab function has no key to wait for: each press goes
// back to the tab used before, as one Ctrl+Tab would.
TEST(TabSwitchHistory, TheNextTabFunctionOfAButtonSwitchesOnce)
{
    HistoryWindow bed(true);
    const int kNextTab = 90;
    bed.window->GetCommands()->DoMenuFunction(kNextTab, nullptr);
    EXPECT_EQ(bed.Active(), "B");
    EXPECT_FALSE(Halyard::TabSwitchHistoryOf(bed.window)->IsTabSwitching());
    EXPECT_EQ(bed.Order(), "BCA");
    bed.window->GetCommands()->DoMenuFunction(kNextTab, nullptr);
    EXPECT_EQ(bed.Active(), "C");
    EXPECT_EQ(bed.Order(), "CBA");
}

TEST(TabSwitchHistory, WithTheOptionOffCtrlTabFollowsTheTabBar)
{
    HistoryWindow bed(false);
    ASSERT_EQ(bed.Active(), "C");
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(bed.Active(), "A") << "the tab bar's next tab wraps to the first";
    QTest::keyRelease(bed.KeyTarget(), Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(bed.Active(), "B");
    QTest::keyRelease(bed.KeyTarget(), Qt::Key_Control, Qt::NoModifier);
}

TEST(TabSwitchHistory, AClosedTabLeavesTheOrder)
{
    HistoryWindow bed(true);
    bed.window->CloseTabOf(bed.window->GetTabs()[1]->GetView());
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 2; }, 5000));
    EXPECT_EQ(bed.Order(), "CA");
    QTest::keyPress(bed.KeyTarget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(bed.Active(), "A");
    QTest::keyRelease(bed.KeyTarget(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(bed.Order(), "AC");
}

}  // namespace
