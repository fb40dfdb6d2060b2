// The main window's placement between runs, its closing, the connect bar
// and the focus moves, the tab groups, the Window menu and the
// notifications between two windows.
#include "main_frame_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include "config/profile_view_states.h"
#include "foundation/base/platform_utils.h"
#include "portage/documents/local_document.h"
#include "portage/explorer/explorer_frame.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/widgets/line_edit.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::FrameBed;
using twtest::WindowKind;

// Drives a whole main window through FrameBed and checks what it shows, what it stores in the
// global configuration and which commands it issues. A test hands the bed a callback that fills
// the configuration, works the window through its actions and methods, runs the event loop, and
// then compares the settings, the tab groups or the list of recorded calls. Placement builds the
// stored window record for those callbacks and Stored wraps it into one. TabBed, further down, is
// the same bed started in the tabbed view. Focus, layout and messages settle in the event loop, so
// the checks on them come after it has run.
VWindowPlacement Placement(uint32_t show, int left, int top, int right, int bottom)
{
    VWindowPlacement placement;
    placement.length = sizeof placement;
    placement.flags = 0;
    placement.showCommand = show;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    placement.left = left;
    placement.top = top;
    placement.right = right;
    placement.bottom = bottom;
    return placement;
}

std::function<void(GlobalConfig&)> Stored(const VWindowPlacement& placement)
{
    // The record is captured by value, since the callers pass a temporary that is gone once their
    // statement ends.
    return [placement](GlobalConfig& global) { global.SetPlacement("MainFrame Window Size", placement); };
}

// ---- placement

TEST(MainFramePlacement, AStoredRectangleIsAppliedAndStoredBackUnchanged)
{
    FrameBed bed(Stored(Placement(1, 100, 50, 900, 650)));
    bed.frame->ShowAtStart(1);
    QApplication::processEvents();
    EXPECT_EQ(bed.frame->pos(), QPoint(100, 50));
    // The stored right and bottom are exclusive: 900 - 100 is 800 wide, 650 - 50 is 600 high.
    EXPECT_EQ(bed.frame->size(), QSize(800, 600));
    bed.frame->SaveWindowState();
    VWindowPlacement back;
    ASSERT_TRUE(bed.global->GetPlacement("MainFrame Window Size", back));
    EXPECT_EQ(back.showCommand, 1u);
    // QRect counts its corners as inside, but both sides are built the same way, so this compares
    // just the four stored numbers.
    EXPECT_EQ(QRect(QPoint(back.left, back.top), QPoint(back.right, back.bottom)),
              QRect(QPoint(100, 50), QPoint(900, 650)));
}

TEST(MainFramePlacement, StoredStateThreeOpensMaximisedAndKeepsTheNormalRectangle)
{
    FrameBed bed(Stored(Placement(3, 100, 50, 900, 650)));
    bed.frame->ShowAtStart(1);
    QApplication::processEvents();
    EXPECT_TRUE(bed.frame->isMaximized());
    // Moves and resizes while maximised leave the normal rectangle alone.
    QMoveEvent moved(QPoint(5, 5), bed.frame->pos());
    // Sent directly, the events reach the window's handlers without any real move or resize. A
    // handler that recorded them would spoil the 100 and 650 expected below.
    QApplication::sendEvent(bed.frame, &moved);
    QResizeEvent resized(QSize(300, 200), bed.frame->size());
    QApplication::sendEvent(bed.frame, &resized);
    bed.frame->SaveWindowState();
    VWindowPlacement back;
    ASSERT_TRUE(bed.global->GetPlacement("MainFrame Window Size", back));
    EXPECT_EQ(back.showCommand, 3u);
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.bottom, 650);
}

struct DefaultSizeCase {
    const char* name;
    // When false, placement is ignored and the bed gets no set-up callback at all.
    bool stored;
    VWindowPlacement placement;
};
// GoogleTest finds this by its name and prints the case's name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const DefaultSizeCase& c, std::ostream* os) { *os << c.name; }

class MainFrameDefaultSize : public ::testing::TestWithParam<DefaultSizeCase> {};

// Nothing stored, or a place no screen shows: three quarters of the primary
// screen's available width and height.
TEST_P(MainFrameDefaultSize, OpensAtThreeQuartersOfTheScreen)
{
    const DefaultSizeCase& c = GetParam();
    FrameBed bed(c.stored ? Stored(c.placement) : std::function<void(GlobalConfig&)>());
    bed.frame->ShowAtStart(1);
    QApplication::processEvents();
    // The available geometry leaves out panels and docks, so it can be smaller than the screen
    // itself.
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(bed.frame->size(), QSize(int(available.width() * 0.75), int(available.height() * 0.75)));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(bed.frame->geometry()));
    // EmptyRectangle is stored with state 3, which opens maximised when the rectangle is usable. A
    // rejected rectangle takes its state with it.
    EXPECT_FALSE(bed.frame->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(Placements, MainFrameDefaultSize,
                         ::testing::Values(DefaultSizeCase{"NothingStored", false, {}},
                                           DefaultSizeCase{"OutsideEveryScreen", true,
                                                           Placement(1, 30000, 30000, 30800, 30600)},
                                           DefaultSizeCase{"EmptyRectangle", true, Placement(3, 10, 10, 10, 10)}),
                         [](const ::testing::TestParamInfo<DefaultSizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MainFramePlacement, ThreeQuartersAreTruncated)
{
    // 1023 * 0.75 is 767.25 and 767 * 0.75 is 575.25, both cut down. A single pixel gives 0.75 and
    // so 0, with no lower bound applied.
    EXPECT_EQ(ThreeQuartersOf(QRect(0, 0, 1023, 767)), QSize(767, 575));
    EXPECT_EQ(ThreeQuartersOf(QRect(0, 0, 1, 1)), QSize(0, 0));
}

// ---- closing

TEST(MainFrameClosing, ARunningTransferKeepsTheWindowOpenWithTheMessage)
{
    FrameBed bed;
    bed.frame->show();
    bed.commands.busy = true;
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(bed.frame->close());
    EXPECT_TRUE(watch.seen().shown);
    EXPECT_EQ(watch.seen().text.toStdString(),
              "A transfer is in progress.  The transfer must be canceled or allowed to finish before closing.\n");
    EXPECT_TRUE(bed.frame->isVisible());
    // Not even "remember" is recorded: a running transfer stops the close before the documents are
    // asked.
    EXPECT_TRUE(bed.commands.calls.empty());
}

TEST(MainFrameClosing, ADocumentThatRefusesKeepsTheWindowOpenAndUsable)
{
    FrameBed bed;
    bed.frame->show();
    bed.commands.documentsMayClose = false;
    EXPECT_FALSE(bed.frame->close());
    EXPECT_TRUE(bed.frame->isVisible());
    // "remember" comes before the question, so it has been done even when the close is refused.
    // "close documents" and "quit" must not follow.
    EXPECT_EQ(bed.commands.calls, (std::vector<std::string>{"remember", "may close?"}));
    bed.frame->Action("actionHelpAbout")->trigger();
    EXPECT_EQ(bed.commands.calls.back(), "about");
}

TEST(MainFrameClosing, ClosingSavesThePlacementAndTheTabStateInOrder)
{
    FrameBed bed(Stored(Placement(1, 100, 50, 900, 650)));
    bed.frame->ShowAtStart(1);
    bed.commands.localWindow = true;
    WindowKind local;
    local.local = true;
    bed.Open(local, "local");
    bed.Open(WindowKind(), "one");
    // OnWindowTabs switches the view back and forth, so calling it when the tabs are already on
    // would turn them off.
    if (!bed.frame->Area()->IsTabbedMode())
        bed.frame->OnWindowTabs();
    bed.frame->OnWindowTabVertically();
    QApplication::processEvents();
    // The frame is destroyed by closing, and the QPointer turns null when that happens.
    QPointer<twtest::TestFrame> frame = bed.frame;
    EXPECT_TRUE(frame->close());
    // Deferred deletions are not carried out by a plain processEvents() here, so they are asked
    // for by type.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    // Nothing may go through the bed's pointer once the frame is gone.
    bed.frame = nullptr;
    EXPECT_EQ(bed.commands.calls,
              (std::vector<std::string>{"remember", "may close?", "close documents", "quit"}));
    // Read from the file on disk, so values that were merely set in memory would not pass.
    std::string stored = bed.folder.Read("Global.ini");
    EXPECT_NE(stored.find("MainFrame Window Size"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Portage Tab State V2"), std::string::npos) << stored;
}

// ---- connect bar and focus

struct BarCase {
    const char* name;
    const char* text;
    const char* call;   // null: none
    // Not simply the opposite of call: an empty bar opens nothing and shows no message either.
    bool message;
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class MainFrameConnectBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(MainFrameConnectBar, TheTextIsParsedAsACommandLineWithoutItsSwitches)
{
    const BarCase& c = GetParam();
    FrameBed bed;
    bed.frame->show();
    bed.frame->ConnectBarEdit()->setText(c.text);
    twtest::MessageBoxWatch watch;
    bool opened = bed.frame->ProcessConnectBar();
    EXPECT_EQ(opened, c.call != nullptr);
    if (c.call) {
        // The parsed target is handed over first and "open" follows it, so the order of the two
        // entries matters.
        EXPECT_EQ(bed.commands.calls, (std::vector<std::string>{c.call, "open"}));
        EXPECT_TRUE(bed.frame->ConnectBarEdit()->text().isEmpty());
    } else {
        EXPECT_TRUE(bed.commands.calls.empty());
        // A refused text stays in the bar, while an accepted one is cleared.
        EXPECT_EQ(bed.frame->ConnectBarEdit()->text().toStdString(), c.text);
    }
    QApplication::processEvents();
    // Read after the queued events have run, so that a box put up from the event loop is counted
    // too.
    EXPECT_EQ(watch.seen().shown, c.message);
    if (c.message) {
        EXPECT_EQ(watch.seen().text.toStdString(),
                  "Could not connect to the specified Connect Bar session because it contained a syntax error.\n");
    }
}

// /S takes the word after it as a stored session. /F and /LOG are refused even though a valid URL
// follows them, and three bare words are refused as well. The lambda makes the test names from the
// cases' names, which therefore have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Texts, MainFrameConnectBar,
    ::testing::Values(BarCase{"Url", "sftp://ann@127.0.0.1:2222/tmp", "url sftp://ann@127.0.0.1:2222/tmp", false},
                      BarCase{"SavedSession", "/S Work/host", "session Work/host", false},
                      BarCase{"Empty", "", nullptr, false},
                      BarCase{"ThreeWords", "a b c", nullptr, true},
                      BarCase{"ConfigurationFolder", "/F /tmp sftp://ann@127.0.0.1/", nullptr, true},
                      BarCase{"LogFile", "/LOG /tmp/x.log sftp://ann@127.0.0.1/", nullptr, true},
                      BarCase{"Import", "/IMPORT /tmp/settings.xml", nullptr, true},
                      BarCase{"Export", "/EXPORT /tmp/settings.xml", nullptr, true}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

TEST(MainFrameFocus, AltRTogglesBetweenTheBarAndTheActiveWindow)
{
    FrameBed bed;
    // Wide enough that the bar is on the toolbar, not in its overflow.
    bed.frame->resize(1200, 600);
    bed.frame->show();
    bed.frame->activateWindow();
    // A widget reports hasFocus() only inside the active window, so the frame is made active
    // before any focus is checked.
    QApplication::setActiveWindow(bed.frame);
    bed.Open(WindowKind(), "session");
    (void)QTest::qWaitForWindowActive(bed.frame);
    QuickConnectBarEdit* edit = bed.frame->ConnectBarEdit();
    bed.frame->OnGotoConnectBar();
    QApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusConnectBar);
    // The same command again, now with the focus in the bar, takes the other way.
    bed.frame->OnGotoConnectBar();
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusChildWindow);
    // With the bar hidden Alt+R goes to the window.
    bed.frame->Action("actionViewConnectBar")->trigger();
    bed.frame->OnGotoConnectBar();
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
}

// The dockable session manager: made on first use, attached through the
// window's sink, and Alt+M and Alt+G move the focus there and back.
TEST(MainFrameFocus, AltMAndAltGGoToThePanesAndBack)
{
    FrameBed bed([](GlobalConfig& global) {
        global.SetFlag("Use Dockable Session Manager", true);
        global.SetFlag("Show Session Manager", true);
        // The docked state has to be stored: AnAutoHiddenPaneWaitsOnItsBar sets the same two flags
        // without it and finds the pane auto-hidden.
        DockWindowState docked;
        docked.placement = 0;
        global.SetDockWindowState(docked);
    });
    // Set before ApplyViewSettings, the call that makes the pane. The other tests that want a pane
    // keep the same order.
    bed.commands.window = bed.frame;
    bed.frame->resize(1200, 700);
    bed.frame->ApplyViewSettings();
    bed.frame->show();
    QApplication::setActiveWindow(bed.frame);
    (void)QTest::qWaitForWindowActive(bed.frame);
    bed.Open(WindowKind(), "session");
    ASSERT_NE(bed.frame->GetConnectView(), nullptr);
    EXPECT_TRUE(bed.frame->GetConnectView()->isVisible());
    bed.frame->OnEditGotoSessionManager();
    QApplication::processEvents();
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusSessionManager);
    EXPECT_TRUE(ConnectViewHasFocus(bed.frame->GetConnectView(), true));
    twtest::SaveShot(bed.frame, "main_frame_session_manager");
    bed.frame->OnEditGotoSessionManager();
    QApplication::processEvents();
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusChildWindow);
    EXPECT_FALSE(ConnectViewHasFocus(bed.frame->GetConnectView(), true));

    QWidget* queue = bed.frame->Queue()->GetView();
    bed.frame->OnEditGotoTransferSessionWindow();
    QApplication::processEvents();
    EXPECT_TRUE(queue->hasFocus());
    // One action serves both directions, and its text names the way back while the queue has the
    // focus.
    EXPECT_EQ(bed.frame->Action("actionEditGotoTransferQueue")->text(), "&Go To Session Window");
    bed.frame->OnEditGotoTransferSessionWindow();
    QApplication::processEvents();
    EXPECT_FALSE(queue->hasFocus());
    EXPECT_EQ(bed.frame->GetFocusArea(), kFocusChildWindow);
}

// Stored as auto-hidden, the pane waits on its bar beside the queue dock.
TEST(MainFrameFocus, AnAutoHiddenPaneWaitsOnItsBar)
{
    FrameBed bed([](GlobalConfig& global) {
        global.SetFlag("Use Dockable Session Manager", true);
        global.SetFlag("Show Session Manager", true);
    });
    bed.commands.window = bed.frame;
    bed.frame->resize(1000, 650);
    bed.frame->ApplyViewSettings();
    bed.frame->show();
    bed.Open(WindowKind(), "session");
    QApplication::processEvents();
    ASSERT_NE(bed.frame->GetConnectView(), nullptr);
    EXPECT_TRUE(ConnectViewIsAutoHide(bed.frame->GetConnectView()));
    EXPECT_TRUE(bed.frame->Queue()->isVisible());
    twtest::SaveShot(bed.frame, "main_frame_pane_auto_hidden");
}

// ---- tab groups

// Titles per group, in tab order.
std::vector<std::vector<std::string>> Groups(twtest::TestFrame* frame)
{
    std::vector<std::vector<std::string>> out;
    for (const TabGroupInfo& group : frame->GetTabGroups()) {
        out.emplace_back();
        // The handle is cast back without a check, so whatever GetTabGroups returns must be a
        // QMdiSubWindow.
        for (ChildHandle window : group.windows)
            out.back().push_back(static_cast<QMdiSubWindow*>(window)->windowTitle().toStdString());
    }
    return out;
}

// The kind the split tests expect alone on its side. It sets three flags, where the closing test's
// window sets just local.
WindowKind LocalKind()
{
    WindowKind kind;
    kind.local = kind.explorer = kind.document = true;
    return kind;
}

// Starts in the tabbed view with no stored split, so a first OnWindowTabs() leaves the tabs. The
// base class runs the callback while it is constructed. The frame is then given a fixed size, wide
// enough for the group widths of 250 and 310 used below, and shown before any window is opened.
struct TabBed : FrameBed {
    explicit TabBed(const std::function<void(GlobalConfig&)>& setUp = nullptr)
        : FrameBed([setUp](GlobalConfig& global) {
              global.GetTabState("Portage Tab State V2")->m_firstFlag = true;
              global.GetTabState("Portage Tab State V2")->Clear();
              // Runs after the defaults, so a test can put its own split sizes into the tab state
              // just cleared.
              if (setUp)
                  setUp(global);
          })
    {
        frame->resize(900, 600);
        frame->show();
        commands.localWindow = true;
    }
};

struct SplitCase {
    const char* name;
    bool localLast;
    bool sideBySide;
    // Expected titles, the groups from left to right or top to bottom and each group in tab order.
    std::vector<std::vector<std::string>> groups;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class MainFrameTabSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MainFrameTabSplit, TheLocalWindowIsKeptAloneOnItsSide)
{
    const SplitCase& c = GetParam();
    TabBed bed([&](GlobalConfig& global) { global.SetFlag("Local Window on Bottom or Right", c.localLast); });
    bed.Open(WindowKind(), "one");
    bed.Open(LocalKind(), "local");
    bed.Open(WindowKind(), "two");
    if (c.sideBySide)
        bed.frame->OnWindowTabVertically();
    else
        bed.frame->OnWindowTabHorizontally();
    QApplication::processEvents();
    // The local window was opened between the other two, yet it ends up alone and "one" and "two"
    // keep their order.
    EXPECT_EQ(Groups(bed.frame), c.groups);
    // The names cross over: groups tabbed vertically stand side by side, which is a Horizontal
    // splitter to Qt.
    EXPECT_EQ(bed.frame->Area()->Splitter()->orientation(), c.sideBySide ? Qt::Horizontal : Qt::Vertical);
    // The direction is remembered along with the split: true for side by side.
    EXPECT_EQ(bed.global->GetTabState("Portage Tab State V2")->m_secondFlag, c.sideBySide);
    twtest::SaveShot(bed.frame, (std::string("main_frame_tabbed_") + c.name).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Sides, MainFrameTabSplit,
    ::testing::Values(SplitCase{"VerticallyLocalLeft", false, true, {{"local"}, {"one", "two"}}},
                      SplitCase{"VerticallyLocalRight", true, true, {{"one", "two"}, {"local"}}},
                      SplitCase{"HorizontallyLocalBottom", true, false, {{"one", "two"}, {"local"}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(MainFrameTabGroups, SingleTabGroupForgetsTheSplitAndANewWindowStaysInIt)
{
    TabBed bed;
    bed.Open(LocalKind(), "local");
    bed.Open(WindowKind(), "one");
    bed.frame->OnWindowTabVertically();
    bed.frame->SaveTabState();
    // Makes sure there is something to forget; without it the check after OnWindowSingleTabGroup
    // would pass on an empty state.
    EXPECT_TRUE(bed.global->GetTabState("Portage Tab State V2")->HasItems());
    bed.frame->OnWindowSingleTabGroup();
    EXPECT_FALSE(bed.global->GetTabState("Portage Tab State V2")->HasItems());
    bed.Open(WindowKind(), "two");
    // Had the split still been remembered, opening a window would have divided the group again, as
    // the next test shows.
    EXPECT_EQ(Groups(bed.frame), (std::vector<std::vector<std::string>>{{"local", "one", "two"}}));
}

TEST(MainFrameTabGroups, ARememberedSplitAndItsSizeComeBackWhenAWindowOpens)
{
    TabBed bed([](GlobalConfig& global) {
        VProfileTabState* tabs = global.GetTabState("Portage Tab State V2");
        // Side by side, with the first group 250 wide. One size is enough for two groups, as the
        // second takes what remains.
        tabs->m_secondFlag = true;
        tabs->SetAt(0, 250);
    });
    bed.Open(LocalKind(), "local");
    bed.Open(WindowKind(), "one");
    QApplication::processEvents();
    // No command splits the area here: opening the second window brings the stored split back.
    EXPECT_EQ(Groups(bed.frame), (std::vector<std::vector<std::string>>{{"local"}, {"one"}}));
    QList<int> sizes = bed.frame->Area()->Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], 250);
    twtest::SaveShot(bed.frame, "main_frame_split_restored");
}

// More stored group sizes than windows to fill them: one window stays in
// one group, the window usable.
TEST(MainFrameTabGroups, MoreStoredGroupsThanWindowsLeavesOneGroup)
{
    TabBed bed([](GlobalConfig& global) {
        VProfileTabState* tabs = global.GetTabState("Portage Tab State V2");
        for (unsigned i = 0; i < 5; ++i)
            tabs->SetAt(i, 300 + int(i));
    });
    bed.Open(WindowKind(), "only");
    EXPECT_EQ(Groups(bed.frame), (std::vector<std::vector<std::string>>{{"only"}}));
    // Asking for a split with a single window must not leave an empty group behind.
    bed.frame->OnWindowTabVertically();
    EXPECT_EQ(Groups(bed.frame), (std::vector<std::vector<std::string>>{{"only"}}));
    bed.frame->RefreshNow();
    EXPECT_TRUE(bed.frame->Action("actionFileClose")->isEnabled() == false);
}

TEST(MainFrameTabGroups, ClosingTheLastWindowOfAGroupRemovesTheGroup)
{
    TabBed bed;
    bed.Open(LocalKind(), "local");
    QMdiSubWindow* one = bed.Open(WindowKind(), "one");
    bed.frame->OnWindowTabVertically();
    ASSERT_EQ(Groups(bed.frame).size(), 2u);
    // Deleted outright, without close(), so the group has to disappear on the window's destruction
    // alone.
    delete one;
    QApplication::processEvents();
    EXPECT_EQ(Groups(bed.frame), (std::vector<std::vector<std::string>>{{"local"}}));
}

TEST(MainFrameWindowMenu, ShowsTheCommandsOfTheViewAndListsTheWindows)
{
    TabBed bed;
    QMenu* menu = bed.frame->Menu("menuWindow");
    bed.Open(WindowKind(), "Work & Play");
    bed.Open(LocalKind(), "local");
    // The menu brings its entries up to date on this signal. Emitting it by hand does that without
    // opening a popup that would wait for input.
    emit menu->aboutToShow();
    EXPECT_FALSE(bed.frame->Action("actionWindowCascade")->isVisible());
    EXPECT_TRUE(bed.frame->Action("actionWindowTabVertically")->isVisible());
    EXPECT_TRUE(bed.frame->Action("actionWindowTabVertically")->isEnabled());
    std::vector<std::string> listed;
    // Window entries are told from the fixed commands by their text, a "&" followed by a digit.
    for (QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator() && action->text().startsWith('&') &&
            action->text().at(1).isDigit())
            listed.push_back(action->text().toStdString());
    // The numbers follow the order of opening. The "&" in the title is doubled, so the digit alone
    // is the shortcut.
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Work && Play", "&2 local"}));
    bed.frame->OnWindowTabs();
    // The view has changed since the last signal, so it is sent again before the visible commands
    // are read.
    emit menu->aboutToShow();
    EXPECT_TRUE(bed.frame->Action("actionWindowCascade")->isVisible());
    EXPECT_FALSE(bed.frame->Action("actionWindowSingleTabGroup")->isVisible());
    EXPECT_FALSE(bed.frame->Action("actionWindowTabs")->isChecked());
    twtest::SaveShot(bed.frame, "main_frame_subwindows");
}

TEST(MainFrameTabGroups, TheLocalWindowFillsItsTab)
{
    TabBed bed;
    auto* document = new LocalDocument(nullptr, nullptr);
    ExplorerFrame* local = NewExplorerFrame(document, bed.frame);
    // The frame is made from the document, so the document can become its child only afterwards.
    // From then on deleting the frame deletes both.
    document->setParent(local);
    local->showMaximized();
    QApplication::processEvents();
    QMdiArea* group = bed.frame->Area()->GetGroups()[0];
    EXPECT_TRUE(local->isMaximized());
    EXPECT_EQ(local->size(), group->viewport()->size());
    twtest::SaveShot(bed.frame, "main_frame_local_tab");
    // Frame and document go while the bed they were opened in still stands.
    delete local;
}

// A local explorer window in the main window, with its document.
ExplorerFrame* OpenLocalExplorer(twtest::FrameBed& bed)
{
    auto* document = new LocalDocument(nullptr, nullptr);
    ExplorerFrame* local = NewExplorerFrame(document, bed.frame);
    document->setParent(local);
    local->Activate();
    QApplication::processEvents();
    return local;
}

// The split is recorded when a document window closes, not only when the
// main window does: a window closed last in a run leaves its group's size.
TEST(MainFrameTabGroups, ADocumentWindowClosingRecordsTheSplitSize)
{
    TabBed bed;
    // Closing may destroy the window, so it is held by a QPointer and not by a bare pointer.
    QPointer<ExplorerFrame> local = OpenLocalExplorer(bed);
    bed.Open(WindowKind(), "one");
    bed.frame->OnWindowTabVertically();
    QApplication::processEvents();
    ASSERT_EQ(Groups(bed.frame).size(), 2u);
    QSplitter* splitter = bed.frame->Area()->Splitter();
    // The two sizes and the handle add up to the splitter's full width, so Qt has no reason to
    // rescale the 310.
    splitter->setSizes({310, splitter->width() - 310 - splitter->handleWidth()});
    QApplication::processEvents();
    // Taken before the close, as the group goes away with its last window.
    QRect first = bed.frame->GetTabGroups()[0].geometry;
    VProfileTabState* tabs = bed.global->GetTabState("Portage Tab State V2");
    // Emptied so that whatever is found after the close was written by it, and not by the split or
    // the opening of a window.
    tabs->Clear();

    local->close();
    QApplication::processEvents();
    ASSERT_TRUE(tabs->HasItems());
    // QRect::right() is the last column inside, so this difference is one less than width().
    EXPECT_EQ(tabs->GetAt(0), first.right() - first.left());
    EXPECT_TRUE(tabs->m_secondFlag);
}

// Switching between tabs and separate windows: each explorer window stores
// the layout of the view it leaves and takes the one of the view it enters.
TEST(MainFrameTabGroups, SwitchingTheViewStoresTheLayoutLeftAndAppliesTheOneEntered)
{
    TabBed bed([](GlobalConfig& global) {
        ExplorerFrameLayout windowed;
        windowed.statusBar = 1;
        global.SetText("Local ExplorerFrame State", windowed.Text().toUtf8().constData());
        VProfileTabState* tab = global.GetTabState("Portage Local Tab State");
        tab->Clear();
        // Setting at the current count appends, so the values land at 0, 1 and 2. The first is the
        // status bar: hidden at 0 here, and read back as 1 below once it was shown.
        for (int value : {0, -1, 200})
            tab->SetAt(tab->m_items.GetCount(), value);
    });
    ExplorerFrame* local = OpenLocalExplorer(bed);
    QStatusBar* status = local->GetStatusBar();
    // isVisibleTo() asks whether the bar would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(status->isVisibleTo(local));
    // The user shows it in the tab, then leaves the tabs.
    status->show();
    bed.frame->OnWindowTabs();
    QApplication::processEvents();
    ASSERT_FALSE(bed.frame->Area()->IsTabbedMode());
    // Leaving the tabs wrote the tab's own record, and the window then took the status bar from
    // the other one, which holds 1.
    EXPECT_EQ(bed.global->GetTabState("Portage Local Tab State")->GetAt(0), 1);
    EXPECT_TRUE(status->isVisibleTo(local));
    // Hidden in the window, then back to the tabs, which keep it shown.
    status->hide();
    bed.frame->OnWindowTabs();
    QApplication::processEvents();
    ASSERT_TRUE(bed.frame->Area()->IsTabbedMode());
    // The hiding went into the record for separate windows alone. The tab's record still holds 1,
    // so the bar shows again below.
    EXPECT_EQ(ExplorerFrameLayout::Parse(bed.global->GetText("Local ExplorerFrame State").GetString(), {}).statusBar,
              0);
    EXPECT_TRUE(status->isVisibleTo(local));
    twtest::SaveShot(bed.frame, "main_frame_tabs_again");
    delete local;
}

// ---- two windows notify each other

TEST(MainFrameBroadcasts, SavedOptionsAndSessionChangesReachTheOtherWindow)
{
    // A folder of its own keeps other running copies out of the test. It is declared before the
    // beds, so it outlives them, and it is set before they are made.
    twtest::TempDir messages("broadcast");
    SetMessagesFolder(VString(messages.path().c_str()));
    FrameBed first(nullptr, true);
    FrameBed second(nullptr, true);
    // Waits for any recorded call, so the list has to be cleared before each use or the wait ends
    // at once on an old entry.
    auto reached = [&] { return twtest::PumpUntil([&] { return !second.commands.calls.empty(); }); };
    first.frame->Action("actionViewStatusBar")->trigger();
    EXPECT_TRUE(reached()) << "the saved options never reached the other window";
    EXPECT_EQ(second.commands.calls, std::vector<std::string>{"apply"});
    // The sender must not act on its own announcement.
    EXPECT_TRUE(first.commands.calls.empty());
    // Without a session-manager pane a session change reloads nothing: the
    // saved options announced after it are already waiting on the socket
    // when the first message is read, and are read next, so one reload.
    second.commands.calls.clear();
    first.frame->BroadcastSessionChange(true, false);
    ASSERT_TRUE(first.frame->AnnounceGlobalOptions(false));
    EXPECT_TRUE(reached()) << "the saved options never reached the other window";
    // The wait above ends at the first "apply". Running the queue on gives a second reload the
    // chance to show up and fail the comparison.
    twtest::UntilQueuedRan();
    EXPECT_EQ(second.commands.calls, std::vector<std::string>{"apply"});
    // With one, the flag reloads the options before the tree.
    second.commands.window = second.frame;
    second.global->SetFlag("Use Dockable Session Manager", true);
    second.frame->ApplyViewSettings();
    ASSERT_NE(second.frame->GetConnectView(), nullptr);
    // Cleared after ApplyViewSettings, so that nothing recorded while the pane was made is taken
    // for the effect of the broadcast.
    second.commands.calls.clear();
    first.frame->BroadcastSessionChange(true, false);
    EXPECT_TRUE(reached()) << "the session change never reached the other window";
    EXPECT_EQ(second.commands.calls, std::vector<std::string>{"apply"});
}

TEST(MainFrameBroadcasts, AnAnnouncementWithNoOtherCopyLeavesTheWindowUsable)
{
    twtest::TempDir messages("broadcast");
    SetMessagesFolder(VString(messages.path().c_str()));
    FrameBed alone(nullptr, true);
    // Having nobody to tell counts as success, not as a failure to send.
    EXPECT_TRUE(alone.frame->AnnounceGlobalOptions(false));
    alone.frame->Action("actionViewToolbar")->trigger();
    // The trigger still switched the toolbar setting off, so the window goes on handling commands
    // after the announcement.
    EXPECT_FALSE(alone.global->GetFlag("Show Toolbar"));
}

}  // namespace

#include "moc_main_frame_support.cpp"
