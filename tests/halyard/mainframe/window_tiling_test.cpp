// Automatic tiling of a window's sub-windows over live local shells: which
// resizes end it, where the tile mode is kept, the places sub-windows get
// back after tabs, and the scroll bars an options change brings, with the
// sizes the shells see.
#include "halyard/mainframe/window_tiling.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QtTest/QtTest>

#include <regex>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "config/profile_view_states.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/screen/term_screen.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_event_handler.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "widgets/mdi/client_area.h"

namespace {

using Halyard::TermView;
using Size = std::pair<int, int>;

VProfileTabState* TabState() { return TerminalGlobals()->GetTabState(Halyard::kTabStateOption); }

// Each window starts tabbed, with tiling as the untabbed arrangement.
struct TabStateReset {
    TabStateReset()
    {
        VProfileTabState* state = TabState();
        state->m_firstFlag = true;
        state->m_number = 1;
    }
};

struct TilingBed : TabStateReset, WindowBed {
    TilingBed()
    {
        window->resize(1000, 700);
        EXPECT_TRUE(PumpUntil([&] { return window->size() == QSize(1000, 700); }, 10000)) << "the window took its size";
    }
    QList<QMdiSubWindow*> Frames() { return window->GetCentralArea()->AllSubWindows(); }
    TermView* View(int index) { return window->GetTabs()[size_t(index)]->GetView(); }
    Size SessionSize(int index)
    {
        Halyard::TermScreen* screen = View(index)->GetSession()->GetScreen();
        return {screen->GetRows(), screen->GetColumns()};
    }
    std::string Screen(int index) { return twtest::ScreenText(View(index)->GetSession()->GetScreen()); }
    bool WaitForPrompts()
    {
        for (int i = 0; i < window->GetSessionCount(); ++i)
            if (!PumpUntil([&] { return Screen(i).find_first_of("#$") != std::string::npos; }, 5000))
                return false;
        return true;
    }
    // The pty's size as the shell reports it.
    Size SttySize(int index, const std::string& marker)
    {
        std::wstring line = L"clear; echo " + std::wstring(marker.begin(), marker.end()) + L"; stty size\r";
        View(index)->GetSession()->SendText(line.c_str(), int(line.size()));
        std::regex answer(marker + "\\n(\\d+) (\\d+)");
        std::smatch match;
        std::string text;
        PumpUntil([&] { text = Screen(index); return std::regex_search(text, match, answer); }, 5000);
        return match.empty() ? Size{0, 0} : Size{std::stoi(match[1]), std::stoi(match[2])};
    }
    // Two sessions at their prompts, then the Window menu's arrangement.
    bool OpenArranged(const char* first, const char* second, const char* arrangement)
    {
        if (!Open(first) || !Open(second) || !WaitForPrompts())
            return false;
        Action(arrangement)->trigger();
        // What the arrangement queued (re-layouts, the tabs' sizes) has run.
        twtest::UntilQueuedRan();
        return true;
    }
    // The status bar's "N Rows, M Cols" for the active session; {0, 0} when it says otherwise.
    Size StatusSize()
    {
        std::string text = StatusSizeText(window).toStdString();
        std::smatch match;
        return std::regex_match(text, match, std::regex("(\\d+) Rows, (\\d+) Cols"))
                   ? Size{std::stoi(match[1]), std::stoi(match[2])}
                   : Size{0, 0};
    }
    int IndexOf(QMdiSubWindow* frame)
    {
        for (int i = 0; i < window->GetSessionCount(); ++i)
            if (View(i) == Halyard::ViewOfFrame(frame))
                return i;
        return -1;
    }
    // No two frames overlap.
    bool Disjoint()
    {
        QList<QMdiSubWindow*> frames = Frames();
        for (int i = 0; i < frames.size(); ++i)
            for (int j = i + 1; j < frames.size(); ++j)
                if (frames[i]->geometry().intersects(frames[j]->geometry()))
                    return false;
        return true;
    }
    // Every frame shows all its session's columns, with no sideways scroll bar.
    bool AllFit()
    {
        for (int i = 0; i < window->GetSessionCount(); ++i)
            if (View(i)->ColumnsForWidth(View(i)->width()) < 80 || window->GetTabs()[size_t(i)]->HorizontalBar()->isVisible())
                return false;
        return true;
    }
    bool AllTiled()
    {
        for (int i = 0; i < window->GetSessionCount(); ++i)
            if (!View(i)->IsTiled())
                return false;
        return true;
    }
};

// Drags the frame by the point `grip` (frame pixels) by `delta`, as the
// user's mouse does; a frame that moves under the pointer is followed.
void DragFrame(QMdiSubWindow* frame, QPoint grip, QPoint delta)
{
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, frame->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    };
    send(QEvent::MouseMove, grip, Qt::NoButton);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    QPoint start = frame->pos();
    for (int step = 1; step <= 4; ++step) {
        send(QEvent::MouseMove, grip + delta * step / 4 - (frame->pos() - start), Qt::LeftButton);
        PumpFor(10);
    }
    send(QEvent::MouseButtonRelease, grip + delta - (frame->pos() - start), Qt::NoButton);
}

void DragCorner(QMdiSubWindow* frame, QPoint delta)
{
    DragFrame(frame, QPoint(frame->width() - 2, frame->height() - 2), delta);
}

void DragTitle(QMdiSubWindow* frame, QPoint delta)
{
    DragFrame(frame, QPoint(frame->width() / 2, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame) / 2),
              delta);
}

// A new session re-tiles the window, every session keeping its size;
// maximising and restoring a tile keeps the tiling; the user's drag of a
// tile's corner resizes its session and ends the tiling for the window and
// the next start, so the next session leaves the dragged tile where it is.
TEST(WindowTiling, OnlyTheUsersResizeOfATileEndsAutomaticTiling)
{
    TilingBed bed;
    ASSERT_TRUE(bed.Open("tile-a") && bed.Open("tile-b"));
    ASSERT_TRUE(bed.WaitForPrompts());
    bed.Action("actionWindowTile")->trigger();
    ASSERT_TRUE(bed.Open("tile-c"));
    ASSERT_TRUE(bed.WaitForPrompts());
    ASSERT_TRUE(PumpUntil([&] { return bed.Frames().size() == 3 && bed.AllTiled() && bed.Disjoint(); }, 10000))
        << "the third session re-tiled the window";
    bed.Shot("window_tiling_three");
    QList<QMdiSubWindow*> frames = bed.Frames();
    ASSERT_EQ(frames.size(), 3);
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry())) << i << " " << j;
    EXPECT_TRUE(bed.AllTiled());
    EXPECT_EQ(bed.window->GetFrame()->GetTileMode(), 1);
    // The re-tile is the layout's: every session keeps its size, and the shell agrees.
    EXPECT_EQ(bed.SessionSize(2), Size(24, 80));
    EXPECT_EQ(bed.SttySize(2, "third"), Size(24, 80));

    // Maximised and restored: a state change, not a resize by the user.
    QMdiSubWindow* frame = frames[0];
    TermView* view = Halyard::ViewOfFrame(frame);
    ASSERT_NE(view, nullptr);
    QRect place = frame->geometry();
    frame->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return frame->isMaximized(); }, 10000)) << "the tile maximised";
    frame->showNormal();
    // The restore's queued return to the configured size and re-tile.
    twtest::UntilQueuedRan();
    EXPECT_EQ(frame->geometry(), place);
    EXPECT_TRUE(view->IsTiled());
    EXPECT_EQ(TabState()->m_number, 1);

    // The user drags the corner: tiling ends, here and for the next start.
    DragCorner(frame, QPoint(-6 * int(view->GetCellWidth()), -3 * int(view->GetCellHeight())));
    QRect dragged = frame->geometry();
    ASSERT_LT(dragged.width(), place.width()) << "the drag resized the frame";
    EXPECT_FALSE(view->IsTiled());
    EXPECT_EQ(bed.window->GetFrame()->GetTileMode(), 0);
    EXPECT_EQ(TabState()->m_number, 0);
    // The user's resize: the session takes what the frame now shows.
    int index = bed.View(0) == view ? 0 : bed.View(1) == view ? 1 : 2;
    Size dragSize = bed.SessionSize(index);
    EXPECT_EQ(dragSize.second, view->ColumnsForWidth(view->width()));
    EXPECT_EQ(bed.SttySize(index, "dragged"), dragSize);
    EXPECT_EQ(bed.StatusSize(), dragSize) << "the status bar follows the drag";

    ASSERT_TRUE(bed.Open("tile-d"));
    // The new session's queued re-tile, which must leave the dragged tile be.
    twtest::UntilQueuedRan();
    bed.Shot("window_tiling_after_drag");
    EXPECT_EQ(frame->geometry(), dragged) << "no re-tile once the user placed a tile";
    ASSERT_EQ(bed.Frames().size(), 4);
    QMdiSubWindow* fourth = bed.Frames().last();
    QRect space = fourth->parentWidget()->rect();
    if (fourth->width() <= space.width() && fourth->height() <= space.height()) {
        EXPECT_TRUE(space.contains(fourth->geometry())) << "the new frame lies inside the area";
    }

    // Window > Tile again: each tile, made the active one, puts its own session's size in
    // the status bar (the dragged one differs from the others).
    ChooseFromMenus(bed.window, {"menuWindow"}, "actionWindowTile");
    ASSERT_TRUE(PumpUntil([&] { return bed.AllTiled(); }, 10000));
    bed.Shot("window_tiling_tiled_again");
    for (QMdiSubWindow* tile : bed.Frames()) {
        int i = bed.IndexOf(tile);
        ASSERT_GE(i, 0);
        SCOPED_TRACE(i);
        bed.window->GetCentralArea()->ActivateSubWindow(tile);
        ASSERT_TRUE(PumpUntil([&] { return bed.window->GetCentralArea()->GetActiveSubWindow() == tile; }, 10000));
        EXPECT_TRUE(PumpUntil([&] { return bed.StatusSize() == bed.SessionSize(i); }, 10000))
            << bed.StatusSize().first << "x" << bed.StatusSize().second;
    }
    EXPECT_EQ(bed.SessionSize(index), dragSize) << "the re-tile kept the dragged session's size";
}

// A session opened while a tile is maximised is not tiled then (the area
// shows it maximised too); restoring the frame tiles the window again.
TEST(WindowTiling, RestoringAMaximisedTileTilesTheWindowAgain)
{
    TilingBed bed;
    ASSERT_TRUE(bed.OpenArranged("max-a", "max-b", "actionWindowTile"));
    bed.window->GetCentralArea()->GetActiveSubWindow()->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetCentralArea()->GetActiveSubWindow()->isMaximized(); }, 10000));
    ASSERT_TRUE(bed.Open("max-c"));
    ASSERT_TRUE(bed.WaitForPrompts());
    // The new session's queued re-tile, which a maximised tile holds back.
    twtest::UntilQueuedRan();
    QMdiSubWindow* active = bed.window->GetCentralArea()->GetActiveSubWindow();
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(active->isMaximized());
    active->showNormal();
    ASSERT_TRUE(PumpUntil([&] { return bed.Frames().size() == 3 && bed.AllTiled() && bed.Disjoint(); }, 10000))
        << "restoring the tile re-tiled the window";
    bed.Shot("window_tiling_restored");
    QList<QMdiSubWindow*> frames = bed.Frames();
    ASSERT_EQ(frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(frames[i]->isMaximized()) << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(frames[i]->geometry().intersects(frames[j]->geometry())) << i << " " << j;
    }
    EXPECT_TRUE(bed.AllTiled());
    // Each session is back at its configured size, which its time maximised did not change.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bed.SessionSize(i), Size(24, 80)) << i;
        TerminalConfig& terminal = bed.View(i)->GetSession()->Terminal();
        EXPECT_EQ(Size(terminal.m_rows.GetValue(), terminal.m_cols.GetValue()), Size(24, 80)) << i;
    }
    EXPECT_EQ(bed.SttySize(2, "restored"), bed.SessionSize(2)) << "the shell is told the session's size";
}

// Cascaded, then tabs, then cascaded again: every sub-window comes back
// where it was, the one the user dragged and the maximised one, and no
// new cascade moves them; every shell keeps its size. Before, the second
// cascade stacked the frames anew.
TEST(WindowTiling, LeavingTabsForTheCascadeGivesEveryFrameBackItsPlace)
{
    TilingBed bed;
    ASSERT_TRUE(bed.OpenArranged("place-a", "place-b", "actionWindowCascade"));
    // Room beside the cascaded frames (the tabs had fitted the window to one).
    bed.window->resize(1400, 960);
    EXPECT_TRUE(PumpUntil([&] { return bed.window->size() == QSize(1400, 960); }, 10000)) << "the window took its size";
    QList<QMdiSubWindow*> frames = bed.Frames();
    ASSERT_EQ(frames.size(), 2);
    QRect cascaded = frames[0]->geometry();
    bed.window->GetCentralArea()->ActivateSubWindow(frames[0]);
    // Halfway into the free room, so the frame stays whole inside the area.
    QSize room = frames[0]->parentWidget()->size() - cascaded.size();
    ASSERT_TRUE(room.width() > 20 && room.height() > 20) << "room to move the frame";
    DragTitle(frames[0], QPoint(room.width() / 2, room.height() / 2));
    const QRect places[] = {frames[0]->geometry(), frames[1]->geometry()};
    ASSERT_NE(places[0], cascaded) << "the drag moved the frame";
    ASSERT_EQ(places[0].size(), cascaded.size());
    const Size sizes[] = {bed.SessionSize(0), bed.SessionSize(1)};

    bed.Action("actionWindowTabs")->trigger();
    twtest::UntilQueuedRan();
    ASSERT_TRUE(bed.window->IsTabbedArrangement());
    // A session opened while tabbed had no place before: its frame fits its terminal.
    ASSERT_TRUE(bed.Open("place-c"));
    ASSERT_TRUE(bed.WaitForPrompts());
    bed.Shot("window_arrangement_tabs");
    bed.Action("actionWindowCascade")->trigger();
    // What the cascade queued, which must move no frame.
    twtest::UntilQueuedRan();
    bed.Shot("window_arrangement_cascade_again");
    ASSERT_EQ(bed.Frames().mid(0, 2), frames);
    ASSERT_EQ(bed.Frames().size(), 3);
    QMdiSubWindow* third = bed.Frames()[2];
    EXPECT_EQ(third->size(), third->sizeHint());
    EXPECT_EQ(bed.SessionSize(2), Size(24, 80));
    EXPECT_EQ(bed.SttySize(2, "third"), Size(24, 80));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(frames[i]->isMaximized()) << i;
        EXPECT_EQ(frames[i]->geometry(), places[i]) << i;
        EXPECT_EQ(bed.SessionSize(i), sizes[i]) << i;
    }
    EXPECT_EQ(bed.SttySize(0, "dragged"), sizes[0]);

    // A maximised frame is maximised again.
    frames[1]->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return frames[1]->isMaximized(); }, 10000)) << "the frame maximised";
    bed.Action("actionWindowTabs")->trigger();
    twtest::UntilQueuedRan();
    bed.Action("actionWindowCascade")->trigger();
    twtest::UntilQueuedRan();
    bed.Shot("window_arrangement_maximised_again");
    EXPECT_TRUE(frames[1]->isMaximized());
    frames[1]->showNormal();
    twtest::UntilQueuedRan();
    EXPECT_EQ(frames[0]->geometry(), places[0]);
}

// A cascaded window stays cascaded when a session opens; before, every new
// session tiled the window and the Window menu's choice was lost.
TEST(WindowTiling, ACascadedWindowStaysCascadedWhenASessionOpens)
{
    TilingBed bed;
    ASSERT_TRUE(bed.OpenArranged("cascade-a", "cascade-b", "actionWindowCascade"));
    QList<QMdiSubWindow*> frames = bed.Frames();
    ASSERT_EQ(frames.size(), 2);
    const QRect places[] = {frames[0]->geometry(), frames[1]->geometry()};
    ASSERT_TRUE(places[0].intersects(places[1])) << "cascaded frames overlap";
    EXPECT_FALSE(bed.View(0)->IsTiled());

    ASSERT_TRUE(bed.Open("cascade-c"));
    ASSERT_TRUE(bed.WaitForPrompts());
    // The new session's queued re-tile, which a cascade does without.
    twtest::UntilQueuedRan();
    bed.Shot("window_tiling_cascade");
    EXPECT_TRUE(bed.Action("actionWindowCascade")->isChecked());
    EXPECT_FALSE(bed.Action("actionWindowTile")->isChecked());
    EXPECT_EQ(frames[0]->geometry(), places[0]);
    EXPECT_EQ(frames[1]->geometry(), places[1]);
    EXPECT_EQ(TabState()->m_number, 0);
    EXPECT_FALSE(TabState()->m_firstFlag);
}

struct HostResizeCase {
    const char* name;
    const char* arrangement;
    Size asked;  // the size the first session has after the host's request
};
void PrintTo(const HostResizeCase& c, std::ostream* os) { *os << c.name; }

class HostResize : public ::testing::TestWithParam<HostResizeCase> {};

// The host asks for 30 rows of 100 columns: a tile keeps its own size (the
// area sizes the tiles), a cascaded sub-window takes the size; the other
// session keeps its size either way, and the shells agree.
TEST_P(HostResize, ATileKeepsItsOwnSize)
{
    const HostResizeCase& c = GetParam();
    FlagFor escapes("Execute Escape Sequence", true);
    TilingBed bed;
    ASSERT_TRUE(bed.OpenArranged("host-a", "host-b", c.arrangement));
    ASSERT_EQ(bed.SessionSize(0), Size(24, 80));
    // The marker the shell prints after the request, itself not in the typed line.
    std::wstring line = L"printf '\\033&&Bwindow-size 30;100\\r'; echo asked-$((1+1))\r";
    bed.View(0)->GetSession()->SendText(line.c_str(), int(line.size()));
    ASSERT_TRUE(PumpUntil([&] { return bed.Screen(0).find("asked-2") != std::string::npos; }, 10000)) << bed.Screen(0);
    // What the request queued has run.
    twtest::UntilQueuedRan();
    bed.Shot((std::string("window_tiling_host_resize_") + c.name).c_str());
    EXPECT_EQ(bed.SessionSize(0), c.asked);
    EXPECT_EQ(bed.SttySize(0, "asked"), c.asked);
    EXPECT_EQ(bed.SessionSize(1), Size(24, 80));
    EXPECT_EQ(bed.SttySize(1, "other"), Size(24, 80));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostResize,
                         ::testing::Values(HostResizeCase{"tiled", "actionWindowTile", Size(24, 80)},
                                           HostResizeCase{"cascaded", "actionWindowCascade", Size(30, 100)}),
                         [](const ::testing::TestParamInfo<HostResizeCase>& info) { return std::string(info.param.name); });

// Three tiles side by side are narrower than the sessions' 80 columns: each
// such tile shows a horizontal scroll bar (the option is off) that reaches
// the lines' ends, the shells keep 80 columns; the cascade, where every
// frame fits its terminal, takes the bars away again.
TEST(WindowTiling, ATileTooNarrowForItsSessionScrollsSideways)
{
    FlagFor bars("Horizontal Scrollbar", false);
    TilingBed bed;
    ASSERT_TRUE(bed.Open("narrow-a") && bed.Open("narrow-b") && bed.Open("narrow-c"));
    ASSERT_TRUE(bed.WaitForPrompts());
    ChooseFromMenus(bed.window, {"menuWindow"}, "actionWindowTile");
    ASSERT_TRUE(PumpUntil([&] { return bed.AllTiled(); }, 10000));
    twtest::UntilQueuedRan();
    std::wstring line = L"clear; printf '%076d%s\\n' 0 END\r";
    for (int i = 0; i < 3; ++i)
        bed.View(i)->GetSession()->SendText(line.c_str(), int(line.size()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PumpUntil([&] { return bed.Screen(i).find("0END") != std::string::npos; }, 5000)) << bed.Screen(i);
    bed.Shot("window_tiling_narrow");
    int narrow = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TermView* view = bed.View(i);
        Halyard::TermViewTab* tab = bed.window->GetTabs()[size_t(i)];
        EXPECT_EQ(bed.SessionSize(i), Size(24, 80));
        bool fits = view->ColumnsForWidth(view->width()) >= 80;
        EXPECT_EQ(tab->HorizontalBar()->isVisible(), !fits);
        if (fits)
            continue;
        ++narrow;
        QScrollBar* bar = tab->HorizontalBar();
        bar->setValue(bar->maximum());
        EXPECT_EQ(view->GetDisplay()->GetHorizontalOffset() + view->GetDisplay()->GetVisibleColumns(), 80);
    }
    ASSERT_GT(narrow, 0) << "a tile narrower than 80 columns";
    EXPECT_EQ(bed.SttySize(0, "tiled"), Size(24, 80));
    bed.Shot("window_tiling_narrow_scrolled");

    bed.Action("actionWindowCascade")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bed.AllFit(); }, 10000)) << "the cascade gave every frame its columns";
    bed.Shot("window_tiling_narrow_cascaded");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TermView* view = bed.View(i);
        ASSERT_GE(view->ColumnsForWidth(view->width()), 80);
        EXPECT_FALSE(bed.window->GetTabs()[size_t(i)]->HorizontalBar()->isVisible());
        EXPECT_EQ(view->GetDisplay()->GetHorizontalOffset(), 0) << "the lines' starts show again";
    }
}

// A session's scroll bar option changed: the bar appears in every tab of
// the session, the session keeps its rows and columns (the shell agrees)
// and the tabbed window grows around the bar.
TEST(WindowTiling, AScrollBarOptionShowsTheBarAndTheWindowGrowsAroundIt)
{
    TilingBed bed;
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "bars"));
    config->GetTerminalConfig().m_verticalScrollbar.SetValue(0);
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report));
    ASSERT_TRUE(bed.WaitForPrompts());
    twtest::UntilQueuedRan();
    Halyard::TermViewTab* tab = bed.window->GetTabs()[0];
    ASSERT_FALSE(tab->VerticalBar()->isVisible());
    Size before = bed.SessionSize(0);
    int width = bed.window->width();

    VUnknownPointer<SessionConfig> changed(config->Clone());
    changed->GetTerminalConfig().m_verticalScrollbar.SetValue(1);
    bed.View(0)->PropagateSessionConfig(changed.Get(), false);
    ASSERT_TRUE(PumpUntil([&] { return tab->VerticalBar()->isVisible(); }, 10000)) << "the bar appeared";
    twtest::UntilQueuedRan();
    bed.Shot("window_tiling_scroll_bar");
    EXPECT_TRUE(tab->VerticalBar()->isVisible());
    EXPECT_EQ(bed.SessionSize(0), before);
    EXPECT_EQ(bed.SttySize(0, "bars"), before);
    EXPECT_EQ(bed.window->width(), width + tab->VerticalBar()->sizeHint().width());
}

}  // namespace
