// What a session asks of the window it opens in: "AlwaysOnTop", the lock
// of "Disable Resize", the place of "Use Position"; and the File menu's
// Local Shell command.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QGuiApplication>
#include <QScreen>

#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

using Halyard::kOpenHere;
using Halyard::TermSession;

// The name doubles as the session path here, without a folder in front.
VUnknownPointer<SessionConfig> Shell(const char* name)
{
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
    config->SetSessionPath(name);
    return config;
}

// Reads the flag from the window itself, so it can disagree with the menu entry's check mark; the
// tests look at both.
bool OnTop(QWidget* window) { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// A fixed size and no maximise button.
bool SizeLocked(QWidget* window)
{
    // Qt has no single "fixed" property: a window is fixed when its minimum and maximum both equal
    // its size. Equal limits alone are not enough here, the maximise button must be gone too.
    QSize size = window->size();
    return window->minimumSize() == size && window->maximumSize() == size &&
           !window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}

// Opens "plain", then "above", then "above" again after the menu entry was used. The same config
// thus raises the window the first time and has no effect the second time, the difference being
// the user's choice in between.
TEST(SessionWindowRules, ASessionsAlwaysOnTopHoldsUntilTheUserChooses)
{
    WindowBed bed;
    QAction* entry = bed.Action("actionAlwaysOnTop");
    ASSERT_NE(entry, nullptr);
    VUnknownPointer<SessionConfig> plain = Shell("plain");
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(plain.Get(), kOpenHere, true));
    EXPECT_FALSE(OnTop(bed.window));
    VUnknownPointer<SessionConfig> above = Shell("above");
    above->GetTerminalConfig().m_alwaysOnTop.SetValue(true);
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(above.Get(), kOpenHere, true));
    EXPECT_TRUE(OnTop(bed.window));
    EXPECT_TRUE(entry->isChecked());
    // Qt hides a visible window when its window flags are changed, so it has to be shown again
    // after the flag is set.
    EXPECT_TRUE(bed.window->isVisible()) << "a new flag must not leave the window hidden";
    // The user's choice wins over every later wish.
    entry->trigger();
    EXPECT_FALSE(OnTop(bed.window));
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(above.Get(), kOpenHere, true));
    EXPECT_FALSE(OnTop(bed.window));
    EXPECT_FALSE(entry->isChecked());
    // 0 is the stored choice of "off". It has to outlast the open above, which asked for the
    // opposite.
    EXPECT_EQ(bed.window->GetOpening()->GetAlwaysOnTop().GetChoice(), 0);
    EXPECT_EQ(bed.window->GetSessionCount(), 3);
}

struct LockCase {
    const char* name;
    int sessionValue;  // "Disable Resize": 0 allows, 1 locks, 2 asks the global option
    bool global;
    bool locked;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LockCase. Without it a failure would print the raw bytes of the parameter instead of its name.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class SessionResizeLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(SessionResizeLock, TheFirstSessionOfATabbedWindowSetsIt)
{
    const LockCase& c = GetParam();
    // Set before the session opens, because a session value of 2 takes its answer from this
    // option.
    FlagFor global("Disable Resize", c.global);
    WindowBed bed;
    ASSERT_TRUE(bed.window->IsTabbedArrangement());
    VUnknownPointer<SessionConfig> config = Shell("locked");
    config->GetTerminalConfig().m_disableResize.SetValue(c.sessionValue);
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(config.Get(), kOpenHere, false));
    twtest::UntilQueuedRan();
    // Read after the queue ran, so that the limits are compared with the size the window settled
    // on and not with one from the middle of opening.
    QSize size = bed.window->size();
    // The two comparisons form one bool, so an unlocked window passes as soon as either limit
    // differs from its size.
    EXPECT_EQ(bed.window->minimumSize() == size && bed.window->maximumSize() == size, c.locked);
    EXPECT_EQ(bed.window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), !c.locked);
    EXPECT_EQ(bed.Action("actionViewFullScreen")->isEnabled(), !c.locked);
    EXPECT_TRUE(bed.window->isVisible());
    bed.Shot((std::string("session_resize_lock_") + c.name).c_str());
}

// The session's own 0 or 1 wins: 0 stays free although the global option is on, and 1 locks
// although it is off. With 2 the result equals the global option. This table also drives the
// second TEST_P of the suite further down, and its names become part of the test names, so they
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SessionResizeLock,
                         ::testing::Values(LockCase{"session_locks", 1, false, true},
                                           LockCase{"session_allows_over_global", 0, true, false},
                                           LockCase{"global_locks", 2, true, true},
                                           LockCase{"global_allows", 2, false, false}),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// The window keeps the lock its first session gave it after that session
// closed, and the command refresh of the empty window keeps Full Screen with it.
TEST_P(SessionResizeLock, TheEmptyWindowKeepsItAfterItsSessionClosed)
{
    const LockCase& c = GetParam();
    FlagFor global("Disable Resize", c.global);
    WindowBed bed;
    VUnknownPointer<SessionConfig> config = Shell("locked");
    config->GetTerminalConfig().m_disableResize.SetValue(c.sessionValue);
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(config.Get(), kOpenHere, false));
    twtest::UntilQueuedRan();
    bed.window->CloseTabOf(bed.window->GetTabs().front()->GetView());
    // The tab may go some time after CloseTabOf returns, so the count is waited for before the
    // empty window is examined.
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 5000));
    // Recomputes the commands while no session is there to ask, so Full Screen can follow only
    // what the window itself still remembers.
    bed.window->GetCommands()->Refresh();
    // Taken anew after the close, as the check is that the window is still fixed and not that it
    // kept its earlier size.
    QSize size = bed.window->size();
    EXPECT_EQ(bed.window->minimumSize() == size && bed.window->maximumSize() == size, c.locked);
    EXPECT_EQ(bed.Action("actionViewFullScreen")->isEnabled(), !c.locked);
    bed.Shot((std::string("session_resize_lock_closed_") + c.name).c_str());
}

// The lock belongs to the tabbed arrangement: Tile lifts it, Tabs brings it back.
TEST(SessionWindowRules, TheResizeLockHoldsOnlyWhileTheWindowIsTabbed)
{
    // The session's own value is left as Shell made it, and the ASSERT below makes sure the global
    // option got through before Tile is tried.
    FlagFor global("Disable Resize", true);
    WindowBed bed;
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(Shell("arranged").Get(), kOpenHere, false));
    twtest::UntilQueuedRan();
    // One condition for both directions: the test waits for its negation after Tile and for itself
    // after Tabs.
    auto locked = [&] { return SizeLocked(bed.window); };
    ASSERT_TRUE(locked());
    bed.Action("actionWindowTile")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return !locked(); }, 10000)) << "Tile lifted the lock";
    EXPECT_FALSE(locked());
    EXPECT_FALSE(bed.Action("actionViewFullScreen")->isEnabled()) << "full screen is for tabs only";
    EXPECT_TRUE(bed.window->isVisible());
    bed.Shot("resize_lock_tiled");
    bed.Action("actionWindowTabs")->trigger();
    EXPECT_TRUE(PumpUntil(locked, 10000)) << "Tabs brought the lock back";
    EXPECT_TRUE(locked());
    // Disabled again, but for another reason than under Tile: there the arrangement rules full
    // screen out, here the lock does.
    EXPECT_FALSE(bed.Action("actionViewFullScreen")->isEnabled());
}

// The lone tab's "Disable Resize" changed in its options: the window locks,
// and frees itself again, at once.
TEST(SessionWindowRules, ALoneTabsChangedDisableResizeReachesTheWindow)
{
    FlagFor global("Disable Resize", false);
    WindowBed bed;
    VUnknownPointer<SessionConfig> config = Shell("changing");
    // Set outright to 0 so that the window starts free and the first step of the loop is a real
    // change.
    config->GetTerminalConfig().m_disableResize.SetValue(0);
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(config.Get(), kOpenHere, false));
    twtest::UntilQueuedRan();
    ASSERT_FALSE(SizeLocked(bed.window));
    Halyard::TermView* view = bed.window->GetTabs().front()->GetView();
    // The order counts: 1 locks the free window and 0 frees it again. Starting with 0 would change
    // nothing and prove nothing.
    for (int value : {1, 0}) {
        // The change is made on a clone, so the session's current config still holds the old value
        // when PropagateSessionConfig receives the new one.
        VUnknownPointer<SessionConfig> changed(view->GetSession()->GetConfigPtr()->Clone());
        changed->GetTerminalConfig().m_disableResize.SetValue(value);
        view->PropagateSessionConfig(changed.Get(), false);
        EXPECT_TRUE(PumpUntil([&] { return SizeLocked(bed.window) == (value == 1); }, 10000)) << "the lock followed the option " << value;
        EXPECT_EQ(SizeLocked(bed.window), value == 1) << value;
        EXPECT_EQ(bed.Action("actionViewFullScreen")->isEnabled(), value == 0) << value;
        EXPECT_TRUE(bed.window->isVisible());
        bed.Shot((std::string("resize_lock_changed_") + std::to_string(value)).c_str());
    }
}

struct PositionCase {
    const char* name;
    bool fromLeft;
    bool fromTop;
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class SessionPosition : public ::testing::TestWithParam<PositionCase> {};

// Places the first session's window 40 and 30 pixels from the chosen edges, then opens a second
// session with the same config to show that the place is applied just once.
TEST_P(SessionPosition, AnEmptyTabbedWindowMovesWhereTheSessionPlacesIt)
{
    const PositionCase& c = GetParam();
    WindowBed bed;
    VUnknownPointer<SessionConfig> config = Shell("placed");
    TerminalConfig& terminal = config->GetTerminalConfig();
    // Small enough for any test screen.
    terminal.SetSize(8, 30);
    terminal.m_usePosition.SetValue(true);
    terminal.m_xPosition.SetValue(40);
    terminal.m_yPosition.SetValue(30);
    terminal.m_xFromLeft.SetValue(c.fromLeft);
    terminal.m_yFromTop.SetValue(c.fromTop);
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(config.Get(), kOpenHere, false));
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Measures the frame with its title bar and borders. From the right, a frame 400 wide on a
    // screen 1920 wide must start at 1920 - 400 - 40 = 1480. The frame is read anew on each poll
    // because its width and height enter the sum and may still change.
    auto placed = [&] {
        QRect frame = bed.window->frameGeometry();
        return frame.left() == (c.fromLeft ? 40 : screen.width() - frame.width() - 40) &&
               frame.top() == (c.fromTop ? 30 : screen.height() - frame.height() - 30);
    };
    EXPECT_TRUE(PumpUntil(placed, 10000)) << "the window moved where the session places it";
    QRect frame = bed.window->frameGeometry();
    EXPECT_EQ(frame.left(), c.fromLeft ? 40 : screen.width() - frame.width() - 40);
    EXPECT_EQ(frame.top(), c.fromTop ? 30 : screen.height() - frame.height() - 30);
    // A second session leaves the window where it is.
    bed.window->move(bed.window->pos() + QPoint(5, 5));
    QPoint moved = bed.window->frameGeometry().topLeft();
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(config.Get(), kOpenHere, true));
    EXPECT_EQ(bed.window->frameGeometry().topLeft(), moved);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionPosition,
                         ::testing::Values(PositionCase{"from_left_and_top", true, true},
                                           PositionCase{"from_right_and_bottom", false, false}),
                         [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// One tab is open beforehand, so a count of 2 together with a single window shows that the command
// added a tab here and did not open a window.
TEST(SessionWindowRules, ConnectLocalShellOpensALocalShellInATab)
{
    FlagFor tabs("Open Sessions In Tab", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    QAction* entry = bed.Action("actionFileConnectLocalShell");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    ASSERT_EQ(bed.window->GetSessionCount(), 2);
    // The new tab is expected to be the active one; its protocol name then tells that it is a
    // local shell and not a copy of some other kind of session.
    TermSession* shell = bed.window->GetActiveSession();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(std::string(shell->GetConfigPtr()->GetActiveProtocolName().GetString()), "Local Shell");
    EXPECT_TRUE(PumpUntil([&] { return shell->IsConnected(); }, 10000));
    EXPECT_EQ(MainFrameWindow::Windows().size(), 1);
    bed.Shot("connect_local_shell");
}

struct GeometryCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(TerminalConfig& terminal);
    bool warned;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class SessionGeometryWarning : public ::testing::TestWithParam<GeometryCase> {};

// A second session in a tab of this window takes the first tab's geometry;
// the user is told when its own differs, and the box's check box ends it.
TEST_P(SessionGeometryWarning, ATabOfOtherRowsOrFontsIsToldOnce)
{
    const GeometryCase& c = GetParam();
    WindowBed bed;
    // Switched off at the start, since the box's check box sets this very option and a set option
    // would keep the warning away.
    FlagFor suppressed("Suppress Different Geometry Dialog", false);
    VUnknownPointer<SessionConfig> first = Shell("first");
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(first.Get(), kOpenHere, false));
    VUnknownPointer<SessionConfig> other = Shell("other");
    c.change(other->GetTerminalConfig());
    twtest::ModalAnswers answers;
    std::string text;
    // Registered for every case, the "same" case included, where no box may come and Seen() has to
    // stay empty.
    answers.Then([&](QWidget* box) {
        if (auto* label = box->findChild<QLabel*>("plabelMessageText")) {
            text = label->text().toStdString();
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a lower label would hide its last lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut off";
        }
        box->grab().save(QString::fromStdString(ShotFolder() + "/session_geometry_warning.png"), "PNG");
        // The click goes 8 pixels from the left edge at half height, onto the check mark's square,
        // so it hits however wide the widget is stretched.
        if (auto* check = box->findChild<QCheckBox*>("pchkShowDialog"))
            QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(8, check->height() / 2));
        twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes);
    });
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(other.Get(), kOpenHere, true));
    // The warning, when it comes, was answered as the open ran; anything it queued runs.
    twtest::UntilQueuedRan();
    EXPECT_EQ(answers.Seen().size(), c.warned ? 1u : 0u);
    EXPECT_EQ(bed.window->GetSessionCount(), 2) << "the tab opens either way";
    if (!c.warned)
        return;
    // rfind with start position 0 can match at the very beginning only, which makes this a "starts
    // with" test; anything else yields npos.
    EXPECT_EQ(text.rfind("The rows, columns, and/or font settings of the session that\n", 0), 0u) << text;
    EXPECT_NE(text.find("modified."), std::string::npos) << text;
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Suppress Different Geometry Dialog")) << "the check box ends it";
    // The same differing config a second time: the count of boxes seen must stay at 1 now that the
    // option is set.
    ASSERT_TRUE(bed.window->GetOpening()->OpenSession(other.Get(), kOpenHere, true));
    twtest::UntilQueuedRan();
    EXPECT_EQ(answers.Seen().size(), 1u);
}

// SetSize takes rows first, so "rows" is 30 by 80 and "columns" 24 by 100. The "same" case changes
// nothing and guards against a warning that comes regardless of the settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionGeometryWarning,
    ::testing::Values(GeometryCase{"same", [](TerminalConfig&) {}, false},
                      GeometryCase{"rows", [](TerminalConfig& t) { t.SetSize(30, 80); }, true},
                      GeometryCase{"columns", [](TerminalConfig& t) { t.SetSize(24, 100); }, true},
                      GeometryCase{"font",
                                   [](TerminalConfig& t) { t.m_normalFont.SetFont(VLogFont(-20, "DejaVu Sans Mono")); },
                                   true}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

}  // namespace
