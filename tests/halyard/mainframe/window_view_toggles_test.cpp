// The View menu's Connect Bar, Window Transparency and scroll bar items,
// Options > Auto Save Options, and the Window menu's hidden Minimize, Zoom
// and Bring All to Front, as the window's own menus and actions run them.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QWidgetAction>

#include <cmath>

#include "config/model/terminal_config.h"
#include "mainframe/window_bed.h"

namespace {

bool GlobalFlagOn(const char* name) { return GetGlobalConfig()->GetFlag(name); }

TEST(WindowViewToggles, TheConnectBarHidesAndComesBackAndTheOptionKeepsIt)
{
    FlagFor shown("Show Connect Bar", true);
    WindowBed bed;
    // Wide enough for the whole toolbar, the field out of its overflow.
    bed.window->resize(1200, 500);
    EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(1200, 500); }, 10000)) << "the window took its size";
    // The toolbar's queued layout takes the field out of the overflow.
    twtest::UntilQueuedRan();
    QWidget* field = bed.window->findChild<QLineEdit*>("quickConnectBarEdit");
    ASSERT_TRUE(field);
    EXPECT_TRUE(bed.Action("actionViewConnectBar")->isChecked());
    EXPECT_TRUE(field->isVisible());
    bed.Choose({"menuView"}, "actionViewConnectBar", "window_view_menu");
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(GlobalFlagOn("Show Connect Bar"));
    bed.Shot("window_view_without_connect_bar");
    bed.Choose({"menuView"}, "actionViewConnectBar");
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(GlobalFlagOn("Show Connect Bar"));
    // A window made while the option is off starts without the field.
    GetGlobalConfig()->SetFlag("Show Connect Bar", false);
    WindowBed other;
    EXPECT_FALSE(other.Action("actionViewConnectBar")->isChecked());
    EXPECT_FALSE(other.window->findChild<QLineEdit*>("quickConnectBarEdit")->isVisible());
}

TEST(WindowViewToggles, TransparencyUsesTheActiveAlphaAndOffMakesTheWindowOpaque)
{
    GlobalConfig* global = GetGlobalConfig();
    FlagFor off("Alpha Transparency", false);
    global->SetNumber("Active Window Alpha Transparency", 204);
    global->SetNumber("Inactive Window Alpha Transparency", 102);
    WindowBed bed;
    bed.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bed.window));
    EXPECT_EQ(bed.window->windowOpacity(), 1.0);
    bed.Choose({"menuView"}, "actionViewWindowTransparency");
    EXPECT_TRUE(GlobalFlagOn("Alpha Transparency"));
    EXPECT_TRUE(bed.Action("actionViewWindowTransparency")->isChecked());
    auto near = [&](double alpha) { return std::fabs(bed.window->windowOpacity() - alpha / 255.0) < 0.01; };
    bed.window->activateWindow();
    EXPECT_TRUE(PumpUntil([&] { return near(204); }, 2000)) << bed.window->windowOpacity();
    // Another window active: this one takes the inactive alpha.
    WindowBed other;
    other.window->activateWindow();
    EXPECT_TRUE(PumpUntil([&] { return near(102); }, 2000)) << bed.window->windowOpacity();
    bed.window->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return near(204); }, 2000)) << bed.window->windowOpacity();
    bed.Choose({"menuView"}, "actionViewWindowTransparency");
    EXPECT_FALSE(GlobalFlagOn("Alpha Transparency"));
    EXPECT_EQ(bed.window->windowOpacity(), 1.0);
    global->SetNumber("Active Window Alpha Transparency", 255);
    global->SetNumber("Inactive Window Alpha Transparency", 255);
}

// The item shows the option as stored; choosing it turns the option over.
TEST(WindowViewToggles, AutoSaveOptionsShowsTheStoredOptionAndTurnsItOver)
{
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored on" : "stored off");
        FlagFor option("Auto Save Options", stored);
        WindowBed bed;
        EXPECT_EQ(bed.Action("actionOptionsAutoSaveOptions")->isChecked(), stored);
        bed.Choose({"menuOptions"}, "actionOptionsAutoSaveOptions", stored ? "window_options_menu" : nullptr);
        EXPECT_EQ(GlobalFlagOn("Auto Save Options"), !stored);
        EXPECT_EQ(bed.Action("actionOptionsAutoSaveOptions")->isChecked(), !stored);
    }
}

// With the session's setting "use the global option" the item turns the
// global option over for every tab; with its own setting only that one.
TEST(WindowViewToggles, TheScrollBarItemsTurnTheSessionsOwnSettingOrTheGlobalOne)
{
    FlagFor global("Vertical Scrollbar", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("bars"));
    Halyard::TermViewTab* tab = bed.window->GetTabs()[0];
    TerminalConfig& terminal = bed.Session()->Terminal();
    terminal.m_verticalScrollbar.SetValue(2);
    bed.window->ApplyScrollBarsToAllTabs();
    EXPECT_TRUE(PumpUntil([&] { return tab->VerticalBar()->isVisible(); }, 10000)) << "the bar appeared";
    EXPECT_TRUE(tab->VerticalBar()->isVisible());
    bed.Choose({"menuView"}, "actionViewVerticalScrollBar");
    EXPECT_FALSE(GlobalFlagOn("Vertical Scrollbar"));
    EXPECT_FALSE(tab->VerticalBar()->isVisible());
    EXPECT_FALSE(bed.Action("actionViewVerticalScrollBar")->isChecked());
    EXPECT_EQ(terminal.m_verticalScrollbar.GetValue(), 2);

    terminal.m_verticalScrollbar.SetValue(0);
    GetGlobalConfig()->SetFlag("Vertical Scrollbar", true);
    bed.window->ApplyScrollBarsToAllTabs();
    bed.Choose({"menuView"}, "actionViewVerticalScrollBar");
    EXPECT_EQ(terminal.m_verticalScrollbar.GetValue(), 1);
    EXPECT_TRUE(GlobalFlagOn("Vertical Scrollbar")) << "the global option stays";
    EXPECT_TRUE(tab->VerticalBar()->isVisible());
    EXPECT_TRUE(bed.Action("actionViewVerticalScrollBar")->isChecked());
    bed.Shot("window_view_scroll_bar");
}

// Minimize, Zoom and Bring All to Front are in the Window menu hidden: they
// run only as actions.
TEST(WindowViewToggles, MinimizeZoomAndBringAllToFrontChangeTheWindows)
{
    WindowBed bed;
    WindowBed other;
    bed.Action("actionWindowZoom")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return bed.window->isMaximized(); }, 2000));
    bed.Action("actionWindowZoom")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return !bed.window->isMaximized(); }, 2000));
    other.Action("actionWindowMinimize")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return other.window->isMinimized(); }, 2000));
    bed.Action("actionWindowBringAllToFront")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return !other.window->isMinimized() && other.window->isVisible(); }, 2000));
}

}  // namespace
