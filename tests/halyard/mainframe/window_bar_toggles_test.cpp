// The command window and the button bar of a window follow the session of
// its single tab group when that session sets its own value, and the
// View menu's toggle is kept where the decision came from; the File menu's
// trace toggle makes every session's connection trace.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QToolBar>
#include <QtTest/QtTest>

#include <string>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/window_bar_toggles.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/window_bed.h"
#include "support/case_names.h"

namespace {

using Halyard::WindowBar;

struct BarCase {
    const char* name;
    WindowBar bar;
    int32_t own;      // the session's own value: 0, 1, or 2 for the global option
    bool global;
    bool tiled;       // tiled, no single tab group decides
    bool shown;       // once the session's tab is active
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

const BarCase kBarCases[] = {
    {"CommandWindowShownBySession", WindowBar::kCommandWindow, 1, false, false, true},
    {"CommandWindowHiddenBySession", WindowBar::kCommandWindow, 0, true, false, false},
    {"CommandWindowLeftToGlobal", WindowBar::kCommandWindow, 2, true, false, true},
    {"CommandWindowTiledTakesGlobal", WindowBar::kCommandWindow, 1, false, true, false},
    {"ButtonBarShownBySession", WindowBar::kButtonBar, 1, false, false, true},
    {"ButtonBarLeftToGlobal", WindowBar::kButtonBar, 2, false, false, false},
    {"ButtonBarTiledTakesGlobal", WindowBar::kButtonBar, 0, true, true, true},
};

class WindowBarToggles : public ::testing::TestWithParam<BarCase> {};

TEST_P(WindowBarToggles, TheDecidingValueShowsTheBarAndKeepsTheToggle)
{
    const BarCase& c = GetParam();
    GlobalConfig* global = TerminalGlobals();
    const char* option = c.bar == WindowBar::kCommandWindow ? "Show Chat Window" : "User Button Bar";
    const char* actionName = c.bar == WindowBar::kCommandWindow ? "actionViewCommandWindow" : "actionViewButtonBar";
    global->SetFlag(option, c.global);
    WindowBed bed;
    if (c.tiled)
        bed.Action("actionWindowTile")->trigger();
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "own"));
    TerminalConfig& terminal = config->GetTerminalConfig();
    (c.bar == WindowBar::kCommandWindow ? terminal.m_showChatWindow : terminal.m_userButtonBar).SetValue(c.own);
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report));
    twtest::UntilQueuedRan();
    QWidget* pane = c.bar == WindowBar::kCommandWindow
                        ? static_cast<QWidget*>(bed.window->findChild<QDockWidget*>())
                        : static_cast<QWidget*>(bed.window->findChild<QToolBar*>("UserDefinedButtonBar"));
    ASSERT_NE(pane, nullptr);
    QAction* toggle = bed.Action(actionName);
    EXPECT_EQ(toggle->isChecked(), c.shown);
    EXPECT_EQ(pane->isVisible(), c.shown);
    bed.Shot((std::string("bar_toggles_") + c.name).c_str());

    // The toggle is kept by whoever decided; the other stays as it was.
    toggle->trigger();
    EXPECT_EQ(pane->isVisible(), !c.shown);
    SessionConfig* deciding = Halyard::GroupBarConfig(bed.window);
    EXPECT_EQ(deciding != nullptr, !c.tiled);
    VProfile<int32_t>& own = c.bar == WindowBar::kCommandWindow ? terminal.m_showChatWindow : terminal.m_userButtonBar;
    if (c.own != 2 && !c.tiled) {
        EXPECT_EQ(own.GetValue(), c.shown ? 0 : 1);
        EXPECT_EQ(global->GetFlag(option), c.global);
    } else {
        EXPECT_EQ(own.GetValue(), c.own);
        EXPECT_EQ(global->GetFlag(option), !c.shown);
    }
    if (c.tiled)
        bed.Action("actionWindowTabs")->trigger();
    global->SetFlag(option, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowBarToggles, ::testing::ValuesIn(kBarCases), twtest::NameOfCase());

// With the trace on, a session's closing connection says so on its
// screen; with it off again, the next one says nothing.
TEST(WindowTrace, TheTraceToggleReachesEverySessionsConnection)
{
    TerminalGlobals();
    WindowBed bed;
    ASSERT_TRUE(bed.Open("one"));
    ASSERT_TRUE(bed.Open("two"));
    auto session = [&](int i) { return bed.window->GetTabs()[size_t(i)]->GetView()->GetSession(); };
    auto screen = [&](int i) { return twtest::ScreenText(session(i)->GetScreen()); };
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(PumpUntil([&] { return screen(i).find_first_of("#$") != std::string::npos; }, 10000)) << i;
    QAction* trace = bed.Action("actionFileTraceOptions");
    ASSERT_TRUE(trace->isEnabled());
    trace->trigger();
    ASSERT_TRUE(trace->isChecked());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(session(i)->GetConfigPtr()->GetTerminalConnectConfig()->GetTraceLevel(), 1) << i;

    auto typeExit = [&](int i) {
        Halyard::TermView* view = bed.window->GetTabs()[size_t(i)]->GetView();
        bed.window->GetTabs()[size_t(i)]->GetView()->setFocus();
        QTest::keyClicks(view, "exit");
        QTest::keyClick(view, Qt::Key_Return);
    };
    const std::string closed = "[LOCAL] : Stream has closed";
    typeExit(1);
    EXPECT_TRUE(PumpUntil([&] { return screen(1).find(closed) != std::string::npos; }, 10000)) << screen(1);
    bed.Shot("trace_on_stream_closed");

    trace->trigger();
    EXPECT_EQ(session(0)->GetConfigPtr()->GetTerminalConnectConfig()->GetTraceLevel(), 0);
    typeExit(0);
    EXPECT_TRUE(PumpUntil([&] { return !session(0)->IsConnected(); }, 10000));
    // What the end queued, which must print no closed notice.
    twtest::UntilQueuedRan();
    EXPECT_EQ(screen(0).find(closed), std::string::npos) << screen(0);
}

}  // namespace
