// What a window decides when its session manager pane changes its layout or
// hands the focus back, with the widget work recorded.
#include "halyard/mainframe/window_session_manager_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the choices WindowSessionManagerBase makes about focus, layout changes and shortcuts
// without building a real window. The fake answers the base's questions from plain fields that a
// test sets first, and writes each piece of widget work it is asked for into one list of steps. A
// test then calls the base's entry points and compares that list, so both the choice of steps and
// their order count. The list is not emptied between calls, so later expectations on the same
// window include the earlier steps.
struct FakeWindow : Halyard::WindowSessionManagerBase {
    // The sink's remaining operations, which these decisions never use.
    QWidget* GetConnectView() override { return pane; }
    DockWindowState GetSessionManagerState() override { return DockWindowState(); }
    void SetSessionManagerState(const DockWindowState&) override {}
    QWidget* GetCompanionDockWidget() override { return nullptr; }
    bool AttachConnectView(QWidget*) override { return true; }
    QWidget* GetMainWindow() override { return nullptr; }
    void ConnectSessions(std::vector<SessionConfig*>&, int) override {}
    void DetachConnectView() override {}
    void BroadcastSessionChange(bool, bool) override {}
    void RefreshConnectView() override {}
    bool IsTabbedMode() override { return tabbed; }

    // A null widget is not the pane, even in a window whose pane is null too; comparing the
    // pointers alone would call them equal.
    bool IsPane(QWidget* widget) override { return widget && widget == pane; }
    bool IsPaneVisible() override { return paneVisible; }
    bool IsPaneAutoHide() override { return paneAutoHide; }
    bool HasSessions() override { return sessions; }
    void HoldTerminalSize() override { done.push_back("hold"); }
    void FitWindowToTerminal() override { done.push_back("fit"); }
    void ArrangeSubWindows() override { done.push_back("tile"); }
    void FocusSessionWindow() override { done.push_back("focus terminal"); }
    bool IsConnectBarShown() override { return barShown; }
    bool ConnectBarHasFocus() override { return barFocused; }
    void FocusConnectBar() override { done.push_back("focus bar"); }

    uint8_t HideMode() { return PaneHideMode(); }

    // Only compared, never used as a widget.
    int paneToken = 0;
    // Points into this very object, so a copied window would still hold the address of the first
    // one's token. Build each window in place.
    QWidget* pane = reinterpret_cast<QWidget*>(&paneToken);
    bool tabbed = true, paneVisible = true, paneAutoHide = false, sessions = true;
    bool barShown = true, barFocused = false;
    std::vector<std::string> done;
};

using Steps = std::vector<std::string>;

TEST(WindowSessionManagerBase, OnlyAFocusThePaneHeldComesBackToTheTerminal)
{
    FakeWindow window;
    window.RestoreFocus();
    EXPECT_EQ(window.done, Steps{}) << "the focus was never the pane's";
    EXPECT_EQ(window.OnConnectViewPlacement(window.pane), Halyard::kFocusSessionManager);
    window.RestoreFocus();
    EXPECT_EQ(window.done, Steps{"focus terminal"});
    EXPECT_EQ(window.GetFocusLocation(), Halyard::kFocusSessionWindow);
    // The list still holds one entry after this second call, which shows that giving the focus
    // back also moved the recorded location off the pane.
    window.RestoreFocus();
    EXPECT_EQ(window.done, Steps{"focus terminal"}) << "once given back, it is the terminal's";
    // The command window took it after the pane: it keeps it.
    window.OnConnectViewPlacement(window.pane);
    window.SetFocusLocation(Halyard::kFocusCommandWindow);
    window.RestoreFocus();
    EXPECT_EQ(window.done, Steps{"focus terminal"});
    // A widget that is not the pane yields the terminal's location, although the command window
    // was recorded just before.
    EXPECT_EQ(window.OnConnectViewPlacement(nullptr), Halyard::kFocusSessionWindow);
}

TEST(WindowSessionManagerBase, ALayoutChangeRemembersTheShownPaneThenFitsAndTiles)
{
    struct Case {
        const char* name;
        bool tabbed, keepSize;
        Steps done;
    };
    // Holding the size happens in each case, fitting only when the size is not kept, tiling only
    // when untabbed. For example, tabbed false with keepSize true skips the fit and leaves hold,
    // then tile.
    for (const Case& c : {Case{"tabbed", true, false, {"hold", "fit"}},
                          Case{"tabbed keeping its size", true, true, {"hold"}},
                          Case{"tiled", false, false, {"hold", "fit", "tile"}},
                          Case{"tiled keeping its size", false, true, {"hold", "tile"}}}) {
        FakeWindow window;
        window.tabbed = c.tabbed;
        window.OnConnectViewLayoutChanging();
        EXPECT_TRUE(window.WasPaneVisibleBeforeLayoutChange()) << c.name;
        window.OnConnectViewLayoutChanged(c.keepSize);
        // The remembered visibility lasts for one layout change: the closing call clears it.
        EXPECT_FALSE(window.WasPaneVisibleBeforeLayoutChange()) << c.name;
        EXPECT_EQ(window.done, c.done) << c.name;
    }
    // With the pane hidden the answer must turn false, so a base that simply set the flag on every
    // change would fail here.
    FakeWindow hidden;
    hidden.paneVisible = false;
    hidden.OnConnectViewLayoutChanging();
    EXPECT_FALSE(hidden.WasPaneVisibleBeforeLayoutChange());
}

TEST(WindowSessionManagerBase, TheAutoHideFormIsKeptOnlyWhileTheWindowHoldsSessions)
{
    FakeWindow window;
    window.paneAutoHide = true;
    window.sessions = false;
    window.OnConnectViewLayoutChanged(false);
    // The pane reports auto-hide, but without sessions the mode stays 0. It takes both flags to
    // reach 1, and dropping auto-hide later brings it back to 0.
    EXPECT_EQ(window.HideMode(), 0);
    window.sessions = true;
    window.OnConnectViewLayoutChanged(false);
    EXPECT_EQ(window.HideMode(), 1);
    window.paneAutoHide = false;
    window.OnConnectViewLayoutChanged(false);
    EXPECT_EQ(window.HideMode(), 0);
}

TEST(WindowSessionManagerBase, GoToConnectBarEntersTheShownEntryAndLeavesItForTheTerminal)
{
    struct Case {
        const char* name;
        bool shown, focused;
        const char* step;
    };
    for (const Case& c : {Case{"shown", true, false, "focus bar"}, Case{"focused", true, true, "focus terminal"},
                          Case{"not shown", false, false, "focus terminal"}}) {
        FakeWindow window;
        window.barShown = c.shown;
        window.barFocused = c.focused;
        window.GotoConnectBar();
        // A list of exactly one step: the request moves the focus once, never to the bar and then
        // on to the terminal.
        EXPECT_EQ(window.done, Steps{c.step}) << c.name;
    }
}

TEST(WindowSessionManagerBase, TheCommandShortcutIsTheFirstBoundKey)
{
    FakeWindow window;
    EXPECT_EQ(window.GetCommandShortcut(45), QKeySequence(Qt::ALT + Qt::Key_M));
    EXPECT_EQ(window.GetCommandShortcut(46), QKeySequence(Qt::ALT + Qt::Key_R));
    EXPECT_TRUE(window.GetCommandShortcut(54).isEmpty()) << "no key toggles the session tabs";
    // A number with no command key gives an empty sequence, so callers can test isEmpty for it
    // just as for 54.
    EXPECT_TRUE(window.GetCommandShortcut(0).isEmpty());
}

}  // namespace
