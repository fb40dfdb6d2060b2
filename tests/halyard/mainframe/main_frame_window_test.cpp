/*
 * Exercises a live main window the way a user would, through its menus, tabs, toolbar, saved
 * placement and tab moves between windows, and checks both what shows and what is written back to
 * the options. Each test builds a WindowBed and acts on its window. Many effects, such as a close
 * or a resize, arrive through the event loop, so the tests wait with PumpUntil or UntilQueuedRan
 * before judging. The options come from TerminalGlobals() and outlive a bed: a test sets what the
 * window reads at its start before building the bed, and puts changed options back for the tests
 * that follow.
 */
#include "halyard/mainframe/main_frame_window.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QtTest>

#include <cstring>
#include <memory>

#include <unistd.h>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/profile_view_states.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_placement.h"
#include "halyard/streams/local_stream.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/widgets/widgets/picture_check.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace {

using Halyard::MainFrameWindow;
using twtest::PumpUntil;

// Turns actions into comparable strings in menu order. A separator becomes "-" and ampersands stay
// in, so a changed mnemonic fails a comparison as well. With visibleOnly set, the action's own
// visible flag decides, so the menu itself need not be open.
std::vector<std::string> Texts(const QList<QAction*>& actions, bool visibleOnly)
{
    std::vector<std::string> texts;
    for (QAction* action : actions)
        if (!visibleOnly || action->isVisible())
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
}

// Builds a new window for each value of the flag, since the flag has to be in place before the
// menu bar is made. The false run also proves that the full set of nine is the normal state.
TEST(MainFrameMenus, NineMenusInOrderAndEightWithScriptingDisabled)
{
    GlobalConfig* global = TerminalGlobals();
    const std::vector<std::string> nine = {"&File",   "&Edit",  "&View",   "&Options", "&Transfer",
                                           "&Script", "Too&ls", "&Window", "&Help"};
    for (bool disabled : {false, true}) {
        global->SetFlag("Disable All Scripting", disabled);
        WindowBed bed;
        std::vector<std::string> titles = Texts(bed.window->GetMenuBar()->actions(), false);
        std::vector<std::string> expected = nine;
        // Index 5 counted from 0 is "&Script", so the other eight titles keep their order.
        if (disabled)
            expected.erase(expected.begin() + 5);
        EXPECT_EQ(titles, expected) << "scripting disabled: " << disabled;
    }
    global->SetFlag("Disable All Scripting", false);
}

// Pins the wording and visibility of menu entries together with the object names that lookups by
// name depend on. A renamed object would make a findChild return null even though the window looks
// the same.
TEST(MainFrameMenus, ItemsTextsTipsAndHiddenEntriesAsTheUserSeesThem)
{
    WindowBed bed;
    Halyard::MainMenuBar* bar = bed.window->GetMenuBar();
    EXPECT_EQ(bed.window->objectName(), "MainFrameClass");
    EXPECT_NE(bed.window->findChild<QToolBar*>("mainToolBar"), nullptr);
    EXPECT_NE(bed.window->findChild<QStatusBar*>("statusBar"), nullptr);
    // Direct children only: actions owned by the menu bar or another nested object do not count
    // towards the 11, even if their names match.
    EXPECT_EQ(bed.window->findChildren<QAction*>(QRegularExpression("^paction"), Qt::FindDirectChildrenOnly).size(), 11);

    // Asks for visible entries only, so a hidden entry may sit in this menu without failing the
    // comparison. The print menu below is compared with its hidden entries included.
    EXPECT_EQ(Texts(bar->Menu("menuOptions")->actions(), true),
              (std::vector<std::string>{"&Session Options...", "&Global Options...", "-", "&Auto Save Options",
                                        "Save Settings &Now"}));
    EXPECT_EQ(Texts(bar->Menu("menuPrint")->actions(), false),
              (std::vector<std::string>{"&Auto Print", "&Screen", "Se&lection", "&Eject Page", "&Cancel"}));
    // The Window menu shows the arrangements only: the six hidden items and "Window List" never show.
    EXPECT_EQ(Texts(bar->Menu("menuWindow")->actions(), true),
              (std::vector<std::string>{"Ta&bs", "&Tile", "&Cascade", "-"}));
    EXPECT_FALSE(bed.Action("actionWindowList")->isVisible());

    // One expected action: the object name to find it by, its text with the mnemonic, and its
    // status tip. An empty tip is a check too, as the action must then have none.
    struct Item {
        const char* name;
        const char* text;
        const char* statusTip;
    };
    const Item items[] = {
        {"actionFileConnect", "&Connect...", "Connect to remote host"},
        {"actionFileConnectLocalShell", "Conn&ect Local Shell", ""},
        // Each names where it goes from the terminal.
        {"actionGotoCommandSessionWindow", "&Go to Command Window", "Go to the command window or the session window"},
        {"actionGotoSessionManager", "Go &to Session Manager", "Go to the session manager or the session window"},
        {"actionTransferTftpServer", "Start &TFTP Sever", "Start/Stop the TFTP Server"},
        {"actionTransferPasteFilenames", "&Paste Path", ""},
        {"actionEditPrintSelection", "Print Se&lection", "Print the current selection"},
        {"actionAppAbout", "&About Halyard...", "Display program information, version number and copyright"},
        {"actionToolbarTools", "&Tools", "Display keymap editor dialog"},
    };
    for (const Item& item : items) {
        QAction* action = bed.Action(item.name);
        // Stops here on a missing action, because the next lines dereference it.
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text().toStdString(), item.text) << item.name;
        EXPECT_EQ(action->statusTip().toStdString(), item.statusTip) << item.name;
    }
    // "&Paste Path" is in no menu of the bar, only in the drop menu.
    for (QAction* menu : bar->actions())
        EXPECT_FALSE(menu->menu()->actions().contains(bed.Action("actionTransferPasteFilenames")));
    // The position matters as well as the presence: the entry has to be the last one of the drop
    // menu. The same holds for the menu bar item in the view's context menu, which a later test
    // triggers through last().
    EXPECT_EQ(bed.window->GetDropMenu()->actions().last(), bed.Action("actionTransferPasteFilenames"));
    EXPECT_EQ(bed.window->GetViewContextMenu()->actions().last(), bed.Action("actionViewMenuBar"));
    EXPECT_EQ(bed.window->GetCommandWindowMenu()->actions().size(), 11);
    // With this policy Qt does not hand a right click on the bar on to the parent widget, so no
    // context menu of the window opens from there.
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST(MainFrameMenus, ShortcutsComeFromTheKeyTablesAndTheFixedEditKeys)
{
    WindowBed bed;
    // Compares with the key table instead of a fixed key, so the two must agree whatever the table
    // holds. Two empty lists would also agree, which is why the next check asks for at least one
    // key.
    EXPECT_EQ(bed.Action("actionFileConnect")->shortcuts(), Halyard::KeysOfFunction("MENU_CONNECT"));
    EXPECT_FALSE(bed.Action("actionFileConnect")->shortcuts().isEmpty()) << "the built-in table binds Alt+C";
    // List equality includes the order, and Qt shows the first shortcut of an action in the menu,
    // so Ctrl+Ins has to stay in front.
    EXPECT_EQ(bed.Action("actionEditCopy")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Ins"), QKeySequence("Ctrl+Shift+C")}));
    EXPECT_EQ(bed.Action("actionEditPaste")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Shift+Ins"), QKeySequence("Ctrl+Shift+V")}));
    // Bound actions work while the menu bar is hidden: the central area holds them too.
    EXPECT_TRUE(bed.window->GetCentralArea()->actions().contains(bed.Action("actionEditFind")));
    EXPECT_TRUE(bed.window->GetCentralArea()->actions().contains(bed.Action("actionFileConnect")));
}

// The first open takes the bare session name and later ones take the lowest free number, starting
// at 1. The test follows that through a close, then checks how a name with ampersands is drawn.
TEST(MainFrameTabs, OpensOfOneSessionAreNumberedAndAFreedNumberComesBack)
{
    WindowBed bed;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bed.Open("router"));
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"router", "router (1)", "router (2)"}));
    EXPECT_EQ(bed.window->windowTitle().toStdString(), "router (2) - Halyard");
    // Closing "router (1)" frees its number.
    QMdiSubWindow* second = bed.window->GetCentralArea()->AllSubWindows().at(1);
    // Closing finishes through the event loop. Opening again before the count is down to 2 could
    // find "(1)" still taken.
    second->close();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 2; }, 3000));
    ASSERT_TRUE(bed.Open("router"));
    // The new tab takes the freed number but goes to the end: the order is that of opening, not
    // that of the numbers.
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"router", "router (2)", "router (1)"}));

    // An ampersand shows as written on the tab.
    ASSERT_TRUE(bed.Open("&a&b"));
    EXPECT_EQ(bed.Names().back(), "&a&b");
    QTabBar* bar = bed.window->GetCentralArea()->GetGroups()[0]->TabBar();
    ASSERT_NE(bar, nullptr);
    // QTabBar reads a single ampersand as a mnemonic mark, so the tab text doubles each one. The
    // session's own name keeps them single: "&a&b" is handed to the bar as "&&a&&b".
    EXPECT_EQ(bar->tabText(bar->count() - 1).toStdString(), "&&a&&b");
    bed.window->resize(900, 600);
    bed.Shot("main_frame_tabs");
}

TEST(MainFrameTabs, ASessionThatAsksToCloseLosesItsTab)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermViewTab* tab = bed.window->GetTabs().front();
    // The request starts at the session's document, not at the window, so this covers the path by
    // which a session ends its own tab. The front tab is the first one opened, "shell"; the one
    // left must stay "shell (1)" and not be renumbered.
    tab->GetView()->GetDocument()->CloseTab();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }, 3000));
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"shell (1)"}));
    bed.window->GetTabs().front()->GetView()->GetDocument()->CloseTab();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 3000));
    // The closing's deferred work, which must leave the window.
    twtest::UntilQueuedRan();
    // bed.window turns null once the window is destroyed, so this also catches a deletion that was
    // only queued by the last close.
    EXPECT_FALSE(bed.window.isNull()) << "without being asked, the window outlives its last tab";
}

// The counterpart of the test before: with the option on, closing one of two sessions leaves the
// window, and closing the last one destroys it.
TEST(MainFrameTabs, TheLastSessionClosingTakesTheWindowWhenAskedTo)
{
    GlobalConfig* global = TerminalGlobals();
    global->SetFlag("Exit When Last Session Is Disconnected", true);
    {
        // The inner block ends the bed while the option is still set, so the whole life of the
        // window falls under one setting.
        WindowBed bed;
        ASSERT_TRUE(bed.Open("shell"));
        ASSERT_TRUE(bed.Open("shell"));
        bed.window->GetTabs().front()->GetView()->GetDocument()->CloseTab();
        ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 1; }, 3000));
        EXPECT_FALSE(bed.window.isNull()) << "another session is still there";
        bed.window->GetTabs().front()->GetView()->GetDocument()->CloseTab();
        // Waits for the window object itself to go, not just for the session count to reach 0,
        // which the window could survive.
        EXPECT_TRUE(PumpUntil([&] { return bed.window.isNull(); }, 3000));
    }
    global->SetFlag("Exit When Last Session Is Disconnected", false);
}

// Works through two windows in turn: the first leaves the tiled arrangement behind, the second has
// to start with it. Only the last choice may count, which is why Cascade is triggered between two
// Tile choices.
TEST(MainFrameArrangement, TabsTileAndCascadeExcludeEachOtherAndTheChoiceIsKept)
{
    GlobalConfig* global = TerminalGlobals();
    {
        WindowBed bed;
        ASSERT_TRUE(bed.Open("one"));
        ASSERT_TRUE(bed.Open("two"));
        EXPECT_TRUE(bed.Action("actionWindowTabs")->isChecked());
        EXPECT_TRUE(bed.window->IsTabbedArrangement());
        bed.Action("actionWindowTile")->trigger();
        EXPECT_FALSE(bed.Action("actionWindowTabs")->isChecked());
        EXPECT_FALSE(bed.Action("actionWindowCascade")->isChecked());
        EXPECT_FALSE(bed.window->IsTabbedArrangement());
        bed.Shot("main_frame_tiled");
        bed.Action("actionWindowCascade")->trigger();
        EXPECT_FALSE(bed.Action("actionWindowTile")->isChecked());
        bed.Action("actionWindowTile")->trigger();
    }
    // Read after the first window is gone, so it shows what was kept and not what a live window
    // holds. Tiling leaves the flag false and the number 1; choosing tabs later turns the flag
    // true again.
    VProfileTabState* state = global->GetTabState("Halyard Tab State V2");
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->m_firstFlag);
    EXPECT_EQ(state->m_number, 1);
    {
        // The next window starts tiled.
        WindowBed bed;
        EXPECT_TRUE(bed.Action("actionWindowTile")->isChecked());
        EXPECT_FALSE(bed.window->IsTabbedArrangement());
        // Besides being checked, this returns the stored choice to tabs, which tests that look for
        // a tab bar need at their start.
        bed.Action("actionWindowTabs")->trigger();
        EXPECT_TRUE(bed.window->IsTabbedArrangement());
    }
    EXPECT_TRUE(global->GetTabState("Halyard Tab State V2")->m_firstFlag);
}

// Takes the placement through its cases in order: nothing stored, a stored rectangle, and a stored
// rectangle off the screen. Each needs a new window, as a placement is applied when a window
// starts and stored by the time it is gone.
TEST(MainFramePlacement, AnEmptyPlacementCentresTheWindowAndAStoredOneComesBack)
{
    GlobalConfig* global = TerminalGlobals();
    const VWindowPlacement empty = Halyard::EmptyPlacement();
    global->SetPlacement("Window Placement", empty);
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect moved;
    {
        WindowBed bed;
        EXPECT_EQ(bed.window->geometry(), Halyard::FirstPlacement(available.size()))
            << bed.window->minimumSizeHint().width() << "x" << bed.window->minimumSizeHint().height() << " "
            << bed.window->isMaximized() << " " << available.width() << "x" << available.height();
        // FirstPlacement supplies the expected value above, so a change to its formula would pass
        // there unnoticed. The fixed size catches it.
        EXPECT_EQ(bed.window->size(), QSize(578, 428));
        bed.window->setGeometry(40, 50, 500, 380);
        // A window system may apply a new geometry late. The bed must not end before that, or the
        // old rectangle would be the one stored.
        EXPECT_TRUE(PumpUntil([&] { return bed.window->geometry() == QRect(40, 50, 500, 380); }, 10000)) << "the window took its place";
        moved = bed.window->geometry();
    }
    VWindowPlacement stored = empty;
    ASSERT_TRUE(global->GetPlacement("Window Placement", stored));
    // The right and bottom edges are exclusive: the width is plainly right minus left, here 500,
    // with no 1 to add.
    EXPECT_EQ(stored.right - stored.left, 500);
    EXPECT_EQ(stored.bottom - stored.top, 380);
    {
        WindowBed bed;
        EXPECT_EQ(bed.window->size(), QSize(500, 380));
        // The stored corner belongs to the frame, while the stored extent above is the size inside
        // it. Mixing up the two corners would shift the window by the width of its frame with each
        // restart.
        EXPECT_EQ(bed.window->frameGeometry().topLeft(), QPoint(stored.left, stored.top));
    }
    // A placement on a screen that is gone comes back onto one.
    VWindowPlacement away = stored;
    // Far to the right of the screen. The right edge moves along, giving 20000 to 20500, so the
    // width stays 500 and only the position is out of reach.
    away.left = 20000;
    away.right = away.left + 500;
    global->SetPlacement("Window Placement", away);
    {
        WindowBed bed;
        // Asks for the whole frame within the available area, not merely an overlap, so that the
        // title can be reached and the window dragged.
        EXPECT_TRUE(available.contains(bed.window->frameGeometry())) << bed.window->frameGeometry().x();
    }
    global->SetPlacement("Window Placement", empty);
}

// Moves two sessions one after the other into a second window. The first move must leave the
// source open with its remaining tab; the second empties it, and the source then closes by itself.
TEST(MainFrameDrops, AMovedTabKeepsItsSessionAndTheEmptiedSourceCloses)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("one"));
    ASSERT_TRUE(bed.Open("two"));
    // The target does not belong to the bed, so the test deletes it at the end. The QPointer turns
    // null if the window should go earlier, which is checked before it is used again.
    QPointer<MainFrameWindow> target = new MainFrameWindow(true, 0);
    target->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(target)) << "the target window was not shown";
    std::vector<Halyard::TermViewTab*> tabs = bed.window->GetTabs();
    // Kept across the move so that the session found in the target can be compared by address: the
    // same session has to arrive, not a new one with the same name.
    Halyard::TermSession* two = tabs[1]->GetView()->GetSession();
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->MoveSessionTo(two, target, report));
    // A true result from MoveSessionTo does not yet mean that the tab is there, so the test waits
    // for the target's count before it looks at the tab.
    ASSERT_TRUE(PumpUntil([&] { return target->GetSessionCount() == 1; }, 10000)) << "the tab reached the target";
    ASSERT_FALSE(bed.window.isNull()) << "the source still has a session";
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    ASSERT_EQ(target->GetSessionCount(), 1);
    Halyard::TermView* moved = target->GetTabs()[0]->GetView();
    EXPECT_EQ(moved->GetSession(), two);
    EXPECT_EQ(moved->GetMainFrame(), target->GetFrame()) << "the view answers to its new window";
    EXPECT_TRUE(two->IsConnected()) << "the move kept the connection";
    EXPECT_EQ(target->windowTitle().toStdString(), "two - Halyard");
    // The last tab going empties the source, which closes.
    ASSERT_TRUE(bed.window->MoveSessionTo(bed.window->GetTabs()[0]->GetView()->GetSession(), target, report));
    // A tab that closes leaves its window open unless the option asks otherwise. A last tab that
    // is moved away takes the window with it.
    EXPECT_TRUE(PumpUntil([&] { return bed.window.isNull(); }, 3000));
    ASSERT_FALSE(target.isNull());
    EXPECT_EQ(target->GetSessionCount(), 2);
    std::vector<std::string> names;
    for (int i = 0; i < target->GetSessionCount(); ++i)
        names.push_back(target->GetTabTitle(i).toStdString());
    // Tabs stand in the order in which they arrived, so "two" comes first although it was opened
    // second.
    EXPECT_EQ(names, (std::vector<std::string>{"two", "one"}));
    delete target.data();
    twtest::UntilQueuedRan();
}

// A refused move must change nothing: it returns false, fills the report with code and text, and
// leaves the session count of both windows as it was.
TEST(MainFrameDrops, ATn3270SessionIsRefusedAndStaysWhereItWas)
{
    WindowBed bed;
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "mainframe"));
    // Set before the session opens, as the refusal goes by the emulation of the session's own
    // configuration.
    config->GetTerminalConfig().m_emulation.SetValue(VString("TN3270"));
    VReportMessageParams opened;
    bed.window->OpenSession(config.Get(), opened);
    ASSERT_EQ(bed.window->GetSessionCount(), 1);
    QPointer<MainFrameWindow> target = new MainFrameWindow(true, 0);
    VReportMessageParams report;
    EXPECT_FALSE(bed.window->MoveSessionTo(bed.window->GetActiveSession(), target, report));
    EXPECT_EQ(report.GetCode(), 0xE10000B6u);
    EXPECT_STREQ(report.GetTextNoNewline(),
                 "Sessions that use the TN3270 emulation cannot be dragged into other Halyard Windows.");
    // Anything the refusal queued, which must leave both windows be.
    twtest::UntilQueuedRan();
    ASSERT_FALSE(bed.window.isNull());
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_EQ(target->GetSessionCount(), 0);
    delete target.data();
}

// Sends drag-enter events straight to the window, so no real drag is needed. The payload decides:
// the one made by this process is taken, and the id of another process, a text that is no number
// and plain text without the tab format are not.
TEST(MainFrameDrops, OnlyTabsOfThisProcessAreAccepted)
{
    WindowBed bed;
    struct Case {
        const char* name;
        QByteArray payload;
        bool accepted;
    };
    const Case cases[] = {{"this process", Halyard::TabDragPayload(), true},
                          {"another process", QByteArray::number(qint64(getpid()) + 1), false},
                          {"no number", QByteArray("x"), false}};
    for (const Case& c : cases) {
        QMimeData data;
        data.setData(Halyard::kTabDragFormat, c.payload);
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from not accepted, so that an accepted event can only be the window's doing.
        enter.setAccepted(false);
        // sendEvent returns after the handlers have run, so the mime data and the event may live
        // on the stack.
        QCoreApplication::sendEvent(bed.window, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
    }
    QMimeData files;
    files.setText("/etc/hosts");
    QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    QCoreApplication::sendEvent(bed.window, &other);
    EXPECT_FALSE(other.isAccepted());
}

// The list of windows covers the whole process, so the test counts from the number found at the
// start instead of expecting exactly two.
TEST(MainFrameWindows, NewWindowOpensAnotherWithItsOwnTabNames)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("router"));
    int before = MainFrameWindow::Windows().size();
    bed.window->findChild<QAction*>("pactionNewWindow")->trigger();
    ASSERT_EQ(MainFrameWindow::Windows().size(), before + 1);
    // A new window is appended to the list, so the last entry is the one just opened.
    MainFrameWindow* second = MainFrameWindow::Windows().last();
    // The new window is set off by 22 pixels to the right and down, so it does not cover the first
    // one exactly.
    EXPECT_EQ(second->geometry().topLeft(), bed.window->geometry().topLeft() + QPoint(22, 22));
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "router"));
    VReportMessageParams report;
    ASSERT_TRUE(second->OpenSession(config.Get(), report));
    // If names were counted across windows, this second "router" would be called "router (1)".
    EXPECT_EQ(second->GetTabTitle(0).toStdString(), "router") << "names are per window";
    second->findChild<QAction*>("pactionCloseWindow")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return MainFrameWindow::Windows().size() == before; }, 3000));
}

}  // namespace

namespace {

// Tries the same call twice on one window: first refused by an option, then allowed. The refused
// attempt must leave the window usable, or the second attempt would prove nothing.
TEST(MainFrameWindows, ClosingEveryWindowSucceedsOnlyWhenEveryWindowClosed)
{
    GlobalConfig* global = TerminalGlobals();
    auto bed = std::make_unique<WindowBed>();
    ASSERT_TRUE(bed->Open("guarded"));
    // The option holds back only windows with a connected session, so closing before the
    // connection stands could succeed and miss the case.
    ASSERT_TRUE(PumpUntil([&] { return bed->window->GetActiveSession()->IsConnected(); }, 5000));
    // "Disable Close" keeps a window with a connected session open: closing all must not report success.
    global->SetFlag("Disable Close", true);
    EXPECT_FALSE(MainFrameWindow::CloseEveryWindow());
    twtest::UntilQueuedRan();
    ASSERT_FALSE(bed->window.isNull());
    EXPECT_TRUE(bed->window->isVisible());
    // A refused close has to take back the exiting state too, otherwise the window would stay open
    // but behave as if on its way out.
    EXPECT_FALSE(bed->window->IsExiting());
    global->SetFlag("Disable Close", false);
    EXPECT_TRUE(MainFrameWindow::CloseEveryWindow());
    ASSERT_TRUE(PumpUntil([&] { return bed->window.isNull(); }, 3000));
    bed.reset();
}

}  // namespace

namespace {

// Gives the first tab's screen text, or an empty string without tabs. That lets it be polled from
// a PumpUntil condition even when the session has gone.
std::string ScreenOf(MainFrameWindow* window)
{
    std::vector<Halyard::TermViewTab*> tabs = window->GetTabs();
    return tabs.empty() ? std::string() : twtest::ScreenText(tabs.front()->GetView()->GetSession()->GetScreen());
}

std::vector<std::string> MenuTexts(QMenu* menu) { return Texts(menu->actions(), false); }

// Covers two things that a window with tabs could take from the terminal or handle in only one
// arrangement: Ctrl+W belongs to the shell, and the tab menu opens from a tab as well as from the
// title of a tiled frame.
TEST(MainFrameFrames, CtrlWReachesTheShellAndARightClickOpensTheTabMenu)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    bed.window->resize(900, 600);
    bed.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bed.window));
    // Waits for the usual end of a shell prompt, "#" or "$". Keys sent before the shell is ready
    // might not be edited as a line.
    ASSERT_TRUE(PumpUntil([&] { return ScreenOf(bed.window).find_first_of("#$") != std::string::npos; }, 5000));
    Halyard::TermView* view = bed.window->GetTabs().front()->GetView();
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->hasFocus(); }, 10000)) << "the terminal took the focus";
    // The terminal's word erase takes "abc" back: the line runs "echo def".
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(bed.window->windowHandle(), *c == ' ' ? Qt::Key_Space : Qt::Key(QChar(*c).toUpper().unicode()),
                            Qt::NoModifier);
    };
    type("echo abc");
    QTest::keyClick(bed.window->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    type("def");
    QTest::keyClick(bed.window->windowHandle(), Qt::Key_Return);
    // The line breaks on both sides match the output line alone, not the typed "echo def". Had
    // Ctrl+W not reached the shell, the output would be "abcdef" and would not match either.
    EXPECT_TRUE(PumpUntil([&] { return ScreenOf(bed.window).find("\ndef\n") != std::string::npos; }, 5000))
        << ScreenOf(bed.window);
    EXPECT_EQ(bed.window->GetSessionCount(), 1) << "Ctrl+W closed the frame";

    // A right click on the tab opens the tab menu for its session.
    QTabBar* bar = bed.window->GetCentralArea()->GetGroups()[0]->TabBar();
    ASSERT_NE(bar, nullptr);
    QPoint point = bar->tabRect(0).center();
    // Carries both the position within the bar, which finds the tab, and the one on the screen,
    // where a menu is placed.
    QContextMenuEvent onTab(QContextMenuEvent::Mouse, point, bar->mapToGlobal(point));
    QCoreApplication::sendEvent(bar, &onTab);
    QMenu* menu = bed.window->findChild<QMenu*>("tabMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<std::string>{"Rena&me", "&Reconnect", "&Disconnect", "&Close", "Close All No&t Connected",
                                        "Close &All Sessions", "-", "Loc&k Session...", "-", "Clo&ne Session",
                                        "Clone in New Window", "Send to New Window", "Connect &SFTP Session", "-",
                                        "Session &Options..."}));
    menu->grab().save(QString::fromStdString(ShotFolder() + "/main_frame_tab_menu.png"), "PNG");
    menu->hide();

    // Tiled, a right click on the frame itself does the same; "&Close" closes that frame.
    bed.Action("actionWindowTile")->trigger();
    QMdiSubWindow* frame = bed.window->GetCentralArea()->AllSubWindows().front();
    // The tiling's queued re-layout, so the click meets the frame's title.
    twtest::UntilQueuedRan();
    // Six pixels below the top edge lies in the frame's title, above the terminal. The middle of
    // the width keeps clear of the title's buttons.
    QTest::mouseClick(frame, Qt::RightButton, Qt::NoModifier, QPoint(frame->width() / 2, 6));
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    // Entry 3 counted from 0 is "&Close", after "Rena&me", "&Reconnect" and "&Disconnect". A
    // change in the menu's order, checked above, has to be followed here.
    menu->actions().at(3)->trigger();
    menu->hide();
    EXPECT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 3000));
    // The arrangement is kept in the options, so without this the next window would start tiled.
    bed.Action("actionWindowTabs")->trigger();
}

}  // namespace

namespace {

// Style 1 is checked with a window of its own, as it has 16 pixel icons and no style menu. The
// second window then goes through the menu's choices, each of which must reach both the toolbar
// and the stored option.
TEST(MainFrameToolbar, TheStyleMenuSwitchesStylesExceptForTheFlatToolbar)
{
    GlobalConfig* global = TerminalGlobals();
    global->SetNumber("Toolbar Style", 1);
    global->SetFlag("Use Small Size Toolbar Icons", false);
    {
        WindowBed bed;
        EXPECT_EQ(bed.window->GetMainToolBar()->iconSize(), QSize(16, 16));
        bed.window->OnToolbarContextMenuRequested();
        EXPECT_EQ(bed.window->GetToolbarMenu(), nullptr) << "style 1 offers no menu";
    }
    global->SetNumber("Toolbar Style", 2);
    WindowBed bed;
    QToolBar* toolbar = bed.window->GetMainToolBar();
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(toolbar->iconSize(), QSize(32, 32));
    struct Step {
        const char* choice;
        int style;
        Qt::ToolButtonStyle shown;
        int icon;
    };
    // The steps build on one another: "Use Small Size" leaves the style at 3 and takes the icons
    // from 32 to 24, and "Icon and Text" afterwards changes the style but keeps the 24. The last
    // step also brings the style back to 2.
    const Step steps[] = {{"Text Only", 4, Qt::ToolButtonTextOnly, 32},
                          {"Icon Only", 3, Qt::ToolButtonIconOnly, 32},
                          {"Use Small Size", 3, Qt::ToolButtonIconOnly, 24},
                          {"Icon and Text", 2, Qt::ToolButtonTextUnderIcon, 24}};
    for (const Step& step : steps) {
        // The menu is asked for again at each step, since it was closed after the step before.
        bed.window->OnToolbarContextMenuRequested();
        QMenu* menu = bed.window->GetToolbarMenu();
        ASSERT_NE(menu, nullptr) << step.choice;
        EXPECT_EQ(Texts(menu->actions(), false),
                  (std::vector<std::string>{"Icon and Text", "Icon Only", "Text Only", "-", "Use Small Size"}));
        for (QAction* action : menu->actions())
            if (action->text() == step.choice)
                action->trigger();
        menu->close();
        EXPECT_EQ(global->GetNumber("Toolbar Style"), step.style) << step.choice;
        EXPECT_EQ(toolbar->toolButtonStyle(), step.shown) << step.choice;
        EXPECT_EQ(toolbar->iconSize(), QSize(step.icon, step.icon)) << step.choice;
    }
    // Only the size needs resetting here, as the last step has already left the style at 2.
    global->SetFlag("Use Small Size Toolbar Icons", false);
}

// One toolbar look to be drawn. The name serves as test name and as part of the picture's file
// name, so it must be unique and consist of letters, digits or underscores.
struct PictureCase {
    const char* name;
    const char* style;
    int toolbarStyle;   // 1 flat, 2 icon and text, 3 icon only, 4 text only
    bool small;
};

// GoogleTest finds this by its name and argument type and uses it in messages; without it a
// failing case would be printed as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

// Puts the whole application under the style of the case and undoes that afterwards. A style that
// the platform does not offer skips the case instead of failing it.
class ToolbarPictures : public ::testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override
    {
        TerminalGlobals();
        // Keeps the name and not the pointer: QApplication::setStyle deletes the style it
        // replaces, so TearDown has to create the old one anew.
        m_previous = QApplication::style()->objectName();
        QStyle* style = QStyleFactory::create(GetParam().style);
        if (style == nullptr)
            GTEST_SKIP() << "no " << GetParam().style << " style here";
        QApplication::setStyle(style);
    }
    void TearDown() override
    {
        // Without a name there is nothing the factory could create, so the style of the case then
        // stays in place.
        if (!m_previous.isEmpty())
            QApplication::setStyle(QStyleFactory::create(m_previous));
        GlobalConfig* global = TerminalGlobals();
        // Runs after a failed or skipped case as well, so a broken look does not carry over into
        // later tests.
        global->SetNumber("Toolbar Style", 2);
        global->SetFlag("Use Small Size Toolbar Icons", false);
    }

private:
    QString m_previous;
};

TEST_P(ToolbarPictures, EveryButtonShowsAPictureAndNoneIsCutOff)
{
    const PictureCase& c = GetParam();
    GlobalConfig* global = TerminalGlobals();
    global->SetNumber("Toolbar Style", c.toolbarStyle);
    global->SetFlag("Use Small Size Toolbar Icons", c.small);
    WindowBed bed;
    bed.window->resize(1100, 400);
    // The layout depends on the width, so the buttons are measured only once the window has its
    // size and the queued layout work has run.
    EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(1100, 400); }, 10000)) << "the window took its size";
    twtest::UntilQueuedRan();
    QToolBar* toolbar = bed.window->GetMainToolBar();
    int buttons = 0;
    for (QAction* action : toolbar->actions()) {
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        if (action->isSeparator() || button == nullptr)
            continue;   // the quick-connect field is a widget of its own
        ++buttons;
        std::string name = action->objectName().toStdString();
        // A QToolBar hides the buttons that do not fit and offers them in its extension popup, so
        // an invisible button here means a lack of room.
        EXPECT_TRUE(button->isVisible()) << name << " went into the toolbar's overflow";
        // Looks at the action's icon, which must show something even in the text-only style. The
        // button's own icon is checked only for the styles that display it.
        EXPECT_TRUE(twtest::IconShows(action->icon(), toolbar->iconSize())) << name << " has no picture";
        if (c.toolbarStyle != 4) {
            EXPECT_FALSE(button->icon().isNull()) << name;
        }
        // A button narrower than its size hint would have its text or picture cut off.
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        EXPECT_TRUE(toolbar->rect().contains(button->geometry())) << name << " runs over the toolbar's edge";
    }
    // Makes sure that the loop met real buttons: with an empty toolbar the checks inside it would
    // pass without having run.
    EXPECT_GE(buttons, c.toolbarStyle == 1 ? 15 : 7);
    // The menus show the same pictures.
    for (const char* name : {"actionEditCopy", "actionEditFind", "actionFileDisconnect", "actionOpenPortage"})
        EXPECT_TRUE(twtest::IconShows(bed.window->GetMenuBar()->Action(name)->icon(), QSize(16, 16))) << name;
    toolbar->grab().save(QString::fromStdString(ShotFolder() + "/halyard_toolbar_" + c.name + ".png"), "PNG");
}

INSTANTIATE_TEST_SUITE_P(Styles, ToolbarPictures,
                         ::testing::Values(PictureCase{"FusionFlat", "Fusion", 1, false},
                                           PictureCase{"FusionIconAndText", "Fusion", 2, false},
                                           PictureCase{"FusionIconAndTextSmall", "Fusion", 2, true},
                                           PictureCase{"FusionIconOnly", "Fusion", 3, false},
                                           PictureCase{"FusionTextOnly", "Fusion", 4, false},
                                           PictureCase{"WindowsFlat", "Windows", 1, false},
                                           PictureCase{"WindowsIconAndText", "Windows", 2, false},
                                           PictureCase{"WindowsIconOnlySmall", "Windows", 3, true}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// Fills the Window menu twice, first without sessions and then with two, by calling the slot
// directly instead of opening the menu.
TEST(MainFrameWindows, TheWindowMenuListsTheSessionsAfterTheHiddenItems)
{
    WindowBed bed;
    QMenu* menu = bed.window->GetMenuBar()->Menu("menuWindow");
    bed.window->OnShowMenuWindow();
    // The main windows' entries follow the hidden items.
    const std::string own = bed.window->windowTitle().toStdString();
    EXPECT_EQ(Texts(menu->actions(), true), (std::vector<std::string>{"Ta&bs", "&Tile", "&Cascade", "-", own}));
    ASSERT_TRUE(bed.Open("alpha"));
    ASSERT_TRUE(bed.Open("beta"));
    bed.window->OnShowMenuWindow();
    std::vector<std::string> shown = Texts(menu->actions(), true);
    // The five entries from before, one more separator and the two sessions make 8. If the second
    // call added to the first one's entries instead of replacing them, there would be more. The
    // check also guards the indexing below.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[4], "-");
    // Searches within the entry, which may hold more than the session's name.
    EXPECT_NE(shown[5].find("alpha"), std::string::npos) << shown[5];
    EXPECT_NE(shown[6].find("beta"), std::string::npos) << shown[6];
    // Menus read an ampersand as a mnemonic mark, so the title is expected with each one doubled,
    // just as on the tabs.
    EXPECT_EQ(shown[7], bed.window->windowTitle().replace("&", "&&").toStdString());
}

}  // namespace

namespace {

// In the tabbed arrangement only one tab is in front, yet the sessions behind it must learn of the
// new size too, or their programs would go on drawing for the old one.
TEST(MainFrameTabs, AResizeInTabbedModeBringsEveryTabToTheNewSize)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.Open("second"));
    bed.window->resize(700, 500);
    // The window keeps the size the tabs need, if larger: what the resize queued.
    twtest::UntilQueuedRan();
    bed.window->resize(1000, 700);
    // Rows and columns of each session's screen in tab order, read afresh at each call so that the
    // wait below sees changes.
    auto sizes = [&] {
        std::vector<std::pair<int, int>> out;
        for (Halyard::TermViewTab* tab : bed.window->GetTabs()) {
            Halyard::TermScreen* screen = tab->GetView()->GetSession()->GetScreen();
            out.emplace_back(screen->GetRows(), screen->GetColumns());
        }
        return out;
    };
    ASSERT_TRUE(PumpUntil([&] { return sizes()[0] == sizes()[1]; }, 3000))
        << sizes()[0].first << "x" << sizes()[0].second << " vs " << sizes()[1].first << "x" << sizes()[1].second;
    // Equal sizes alone would also pass if neither tab had followed the resize. More than 80
    // columns shows that the growth arrived.
    EXPECT_GT(sizes()[1].second, 80) << "the active tab follows the larger window";
}

}  // namespace

namespace {

// Hides the three bars one by one, then uses the context menu to get the menu bar back, and
// finally shows the rest again so that the stored options end as they began.
TEST(MainFrameMenus, TheViewItemsHideTheirBarsAndTheOptionsKeepTheChoice)
{
    GlobalConfig* global = TerminalGlobals();
    WindowBed bed;
    struct Case {
        const char* action;
        QWidget* bar;
        const char* option;
    };
    // The bars are taken as plain widgets, since only their visibility matters here. They are
    // hidden and not destroyed, so the pointers stay good through both loops.
    const Case cases[] = {{"actionViewMenuBar", bed.window->GetMenuBar(), "Show Menu Bar"},
                          {"actionViewToolbar", bed.window->GetMainToolBar(), "Show Toolbar"},
                          {"actionViewStatusBar", bed.window->statusBar(), "Show Status Bar"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(bed.Action(c.action)->isChecked()) << c.action;
        bed.Action(c.action)->trigger();
        EXPECT_FALSE(c.bar->isVisible()) << c.action;
        EXPECT_FALSE(global->GetFlag(c.option)) << c.action;
    }
    // The view's context menu is the way back with the menu bar hidden.
    bed.window->GetViewContextMenu()->actions().last()->trigger();
    EXPECT_TRUE(bed.window->GetMenuBar()->isVisible());
    bed.Shot("main_frame_bars_hidden");
    for (const Case& c : cases) {
        // The menu bar is already back, and triggering its item again would hide it once more, so
        // only unchecked items are triggered.
        if (!bed.Action(c.action)->isChecked())
            bed.Action(c.action)->trigger();
        EXPECT_TRUE(global->GetFlag(c.option)) << c.action;
    }
}

}  // namespace
