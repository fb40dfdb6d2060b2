/*
 * Drives a shown VMdiClientArea filled with small Frame windows and checks its tab groups,
 * activation notices, Window menu and window list dialog. Area sets up the windows, its Step runs
 * one command written as text and lets queued work finish, and its Layout writes the groups back
 * as text to compare. Menu adds a Window menu on top of that. The screenshot test is disabled in a
 * plain run; UnderXvfb starts it by its full name.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "widgets/mdi/child_window.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "widgets/mdi/window_menu.h"
#include "options/screenshot_support.h"
#include "widget_test_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

// A child window with a body that takes the focus, so that key presses have somewhere to land.
// Closing it deletes it instead of hiding it, so a window closed by a step must not be named by a
// later one.
class Frame : public VMdiChildWindow {
public:
    explicit Frame(const QString& title)
    {
        auto* body = new QWidget;
        body->setFocusPolicy(Qt::StrongFocus);
        setWidget(body);
        setWindowTitle(title);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(200, 120);
    }
    void OnInitialUpdate() override {}
};

// A base class is built before the members of the class derived from it. That puts the application
// in place before Area's `area` member, a widget, is constructed.
struct AppFirst {
    AppFirst() { twtest::App(); }
};

// A shown area with `count` windows titled "0", "1", ...
struct Area : AppFirst {
    VMdiClientArea area;
    std::vector<QMdiSubWindow*> windows;
    explicit Area(int count, bool tabbed = true)
    {
        TabOptions options;
        area.SetTabbedMode(tabbed, options);
        area.resize(640, 400);
        area.show();
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return a value expression and
        // do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        for (int i = 0; i < count; ++i)
            windows.push_back(area.AddSubWindow(new Frame(QString::number(i))));
        QCoreApplication::processEvents();
    }
    // Groups as "1,2|3|0": window titles per group, in creation order.
    std::string Layout() const
    {
        std::string out;
        for (unsigned g = 0; g < area.GetGroups().GetCount(); ++g) {
            if (g)
                out += "|";
            // Creation order does not change with activation, so the text shows which group holds
            // a window and the order in which it joined, not which was used last.
            QList<QMdiSubWindow*> list = area.GetGroups()[g]->subWindowList(QMdiArea::CreationOrder);
            for (int i = 0; i < list.size(); ++i)
                out += (i ? "," : "") + list[i]->windowTitle().toStdString();
        }
        return out;
    }
    // Runs one command: a verb and, for "act" and "close", the number of a window. An unknown verb
    // does nothing and is not reported, so a misspelt step shows up only through a wrong layout.
    void Step(const std::string& step)
    {
        std::istringstream in(step);
        std::string verb;
        // Stays -1 for verbs without a number, which do not read it.
        int n = -1;
        in >> verb >> n;
        if (verb == "new-h")
            area.NewTabGroup(true);
        else if (verb == "act")
            area.ActivateSubWindow(windows[static_cast<size_t>(n)]);
        else if (verb == "sub")
            area.SetTabbedMode(false, TabOptions());
        else if (verb == "tab")
            area.SetTabbedMode(true, TabOptions());
        else if (verb == "close")
            windows[static_cast<size_t>(n)]->close();
        else if (verb == "next")
            area.MoveActiveSubWindow(true);
        // Activation is deferred and emptied groups are deleted later.
        twtest::UntilQueuedRan();
    }
};

struct MoveCase {
    std::string name;
    int windows;
    std::vector<std::string> steps;
    std::string layout;
    // Counted from 0, from left to right as in `layout`.
    int activeGroup;
};

void PrintTo(const MoveCase& c, std::ostream* out)
{
    *out << c.name;
}

class TabGroupMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TabGroupMoves, GiveTheGroups)
{
    const MoveCase& c = GetParam();
    Area a(c.windows);
    for (const std::string& step : c.steps)
        a.Step(step);
    EXPECT_EQ(a.Layout(), c.layout);
    EXPECT_EQ(a.area.GetActiveGroupIndex(), c.activeGroup);
    // Every window's group index names the group that holds it.
    if (a.area.IsTabbedMode()) {
        for (unsigned g = 0; g < a.area.GetGroups().GetCount(); ++g) {
            for (QMdiSubWindow* w : a.area.GetGroups()[g]->subWindowList()) {
                // The index is stored on each window and has to follow when a group goes: once "3"
                // is closed, window "0" moves from group 2 to group 1.
                EXPECT_EQ(w->property(kTabbedGroupIndexProperty).toInt(), static_cast<int>(g));
            }
        }
    }
}

// The last window added is the active one, so with four windows "new-h" gives "0,1,2|3".
// Activating 0 and repeating gives "1,2|3|0": the new group goes to the end, not beside the old
// one. In the "next" case "0|2|1" becomes "0|1,2", as window 2 joins the group to its right and
// its own emptied group disappears.
INSTANTIATE_TEST_SUITE_P(
    MdiArea, TabGroupMoves,
    ::testing::Values(
        MoveCase{"FourWindowsTwoNewGroups", 4, {"new-h", "act 0", "new-h"}, "1,2|3|0", 2},
        MoveCase{"SubWindowViewGathersEveryWindow", 4, {"new-h", "act 0", "new-h", "sub"}, "1,2,3,0", 0},
        MoveCase{"BackToTabsRestoresTheGroups", 4, {"new-h", "act 0", "new-h", "sub", "tab"}, "1,2|3|0", 2},
        MoveCase{"ClosingAGroupsLastWindowRemovesIt", 4, {"new-h", "act 0", "new-h", "close 3"}, "1,2|0", 1},
        MoveCase{"ClosingTheFirstGroupKeepsIndexZero", 2, {"new-h", "act 0", "close 0"}, "1", 0},
        MoveCase{"OnlyWindowMovesToTheNextGroup", 3, {"new-h", "act 1", "new-h", "act 2", "next"}, "0|1,2", 1},
        MoveCase{"NoMovePastTheLastGroup", 3, {"new-h", "act 1", "new-h", "next"}, "0|2|1", 2},
        MoveCase{"TabHorizontallyWithOneWindowKeepsOneGroup", 1, {"new-h"}, "0", 0}),
    twtest::NameOfCase());

TEST(MdiArea, NewGroupsFillTheSplitterExactly)
{
    Area a(4);
    a.Step("new-h");
    a.Step("act 0");
    a.Step("new-h");
    QList<int> sizes = a.area.Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 3);
    // Three groups have two handles between them. What is left of the width is shared equally,
    // give or take the pixel lost in the integer division.
    int handles = a.area.Splitter()->handleWidth() * 2;
    int each = (a.area.width() - handles) / 3;
    for (int size : sizes)
        EXPECT_NEAR(size, each, 1);
    EXPECT_LE(sizes[0] + sizes[1] + sizes[2] + handles, a.area.width());
}

TEST(MdiArea, CtrlTabWrapsAcrossGroups)
{
    Area a(4);
    a.Step("new-h");
    a.Step("act 0");
    a.Step("new-h");
    ASSERT_EQ(a.Layout(), "1,2|3|0");
    a.Step("act 1");
    std::vector<std::string> seen;
    auto press = [&](bool forward) {
        // The focus moves with each activation, so the target is looked up anew for every press.
        // The area itself serves when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &a.area;
        // Qt reports Shift+Tab as Key_Backtab, so the way back has to send that key and not
        // Key_Tab with Shift.
        if (forward)
            QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
        else
            QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        twtest::UntilQueuedRan();
        seen.push_back(a.area.GetActiveSubWindow()->windowTitle().toStdString());
    };
    for (int i = 0; i < 4; ++i)
        press(true);
    press(false);
    press(false);
    // Starting from "1" in "1,2|3|0", four steps forward run through the groups from left to right
    // and wrap to "1". Two steps back wrap the other way, to "0" and then "3".
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "3", "0", "1", "0", "3"}));
}

// Stands in for the terminal client's main window, which takes the notices
// on a slot of the same form as the file client's.
class ActivationConsumer : public QObject {
public:
    // Raised by the test around its call to ActivateSubWindow, so that a notice arriving during
    // the call can be told from one sent later.
    bool insideActivation = false;
    bool seenInside = false;
    std::vector<std::pair<bool, QMdiSubWindow*>> notices;
    void OnMDIActivate(bool activated, QMdiSubWindow* window)
    {
        // Once set it stays set, so a single early notice is enough to fail the test.
        seenInside = seenInside || insideActivation;
        notices.push_back({activated, window});
    }
};

TEST(MdiArea, ActivationNoticesComeAfterTheLoopTurnsOnePerEntry)
{
    Area a(2);
    ActivationConsumer consumer;
    QObject::connect(&a.area, &VMdiClientArea::MDIActivate, &consumer, &ActivationConsumer::OnMDIActivate);
    consumer.insideActivation = true;
    a.area.ActivateSubWindow(a.windows[0]);
    consumer.insideActivation = false;
    // The call has returned and still nothing has arrived; the notices come with the events
    // processed next.
    EXPECT_TRUE(consumer.notices.empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(consumer.seenInside);
    ASSERT_FALSE(consumer.notices.empty());
    EXPECT_EQ(consumer.notices.back(), std::make_pair(true, a.windows[0]));
    // One notice per entry, in order; one whose window went away is skipped.
    consumer.notices.clear();
    // Three entries are queued and the window of the first is deleted before they are delivered.
    // The other two must still arrive, in their order and not merged, though both are about the
    // same window.
    a.area.QueueMDIActivate(true, a.windows[1]);
    a.area.QueueMDIActivate(true, a.windows[0]);
    a.area.QueueMDIActivate(false, a.windows[0]);
    // Kept to compare addresses after the deletion; it must not be dereferenced.
    QMdiSubWindow* gone = a.windows[1];
    delete gone;
    QCoreApplication::processEvents();
    // At least two and not exactly two, which leaves room for further notices that deleting a
    // window may bring.
    ASSERT_GE(consumer.notices.size(), 2u);
    for (const auto& notice : consumer.notices)
        EXPECT_NE(notice.second, gone);
    EXPECT_EQ(consumer.notices[0], std::make_pair(true, a.windows[0]));
    EXPECT_EQ(consumer.notices[1], std::make_pair(false, a.windows[0]));
}

TEST(MdiArea, TitlesWithAmpersandsStayAsWritten)
{
    Area a(0);
    QMdiSubWindow* w = a.area.AddSubWindow(new Frame("R&D && co"));
    QTabBar* bar = a.area.GetGroups()[0]->TabBar();
    ASSERT_NE(bar, nullptr);
    // In a tab text a single & marks a mnemonic and && shows as one. Each & of the title is
    // therefore doubled, one becoming two and two becoming four, while the window title stays as
    // written.
    EXPECT_EQ(bar->tabText(0), "R&&D &&&& co");
    a.Step("sub");
    EXPECT_EQ(w->windowTitle(), "R&D && co");
    a.Step("tab");
    EXPECT_EQ(w->windowTitle(), "R&D && co");
    EXPECT_EQ(a.area.GetGroups()[0]->TabBar()->tabText(0), "R&&D &&&& co");
    // A title changed later has to reach the tab through the same doubling.
    w->setWindowTitle("x&y");
    EXPECT_EQ(a.area.GetGroups()[0]->TabBar()->tabText(0), "x&&y");
}

// The Window menu over `count` windows in two groups.
struct Menu : Area {
    QMenu menu;
    QAction* placeholder;
    // The windows come first, then "new-h" moves the last one to a second group, so that the menu
    // has to gather entries from both.
    explicit Menu(int count) : Area(count)
    {
        Step("new-h");
        placeholder = menu.addAction("(windows)");
        placeholder->setStatusTip("Activate this window");
        // The placeholder marks the place of the list in the menu and lends its status tip to the
        // entries. It is hidden once the list is there.
        area.CreateWindowMenuList(&menu, placeholder);
        area.UpdateWindowMenu();
    }
    VWindowMenuList* list() { return area.WindowMenuList(); }
};

TEST(WindowMenu, NineNumberedEntriesAndMoreWindows)
{
    // Ten windows overflow the nine entries, nine just fill them, and with none the separator goes
    // as well.
    for (int count : {10, 9, 0}) {
        SCOPED_TRACE(count);
        Menu m(count);
        EXPECT_FALSE(m.placeholder->isVisible());
        EXPECT_EQ(m.list()->Separator()->isVisible(), count > 0);
        std::vector<QMdiSubWindow*> all;
        for (QMdiSubWindow* w : m.area.AllSubWindows())
            all.push_back(w);
        // All nine actions exist whatever the count, and those without a window are hidden. The
        // order is that of AllSubWindows(), group by group, which can differ from the order of
        // creation.
        for (int i = 0; i < 9; ++i) {
            QAction* action = m.list()->WindowAction(i);
            EXPECT_EQ(action->isVisible(), i < count);
            if (i >= count)
                continue;
            EXPECT_EQ(action->text(), QString("&%1 %2").arg(i + 1).arg(all[static_cast<size_t>(i)]->windowTitle()));
            EXPECT_EQ(action->statusTip(), "Activate this window");
        }
        EXPECT_EQ(m.list()->MoreWindowsAction()->isVisible(), count > 9);
        EXPECT_EQ(m.list()->MoreWindowsAction()->text(), "&More Windows...");
    }
}

TEST(WindowMenu, ChoosingAnEntryActivatesTheWindowInItsGroup)
{
    Menu m(3);
    ASSERT_EQ(m.Layout(), "0,1|2");
    // Entry 0 is window "0" in the first group and entry 2 is window "2" in the second, so both
    // the window and the active group have to change.
    m.list()->WindowAction(0)->trigger();
    EXPECT_EQ(m.area.GetActiveSubWindow(), m.windows[0]);
    EXPECT_EQ(m.area.GetActiveGroupIndex(), 0);
    m.list()->WindowAction(2)->trigger();
    EXPECT_EQ(m.area.GetActiveSubWindow(), m.windows[2]);
    EXPECT_EQ(m.area.GetActiveGroupIndex(), 1);
}

TEST(WindowMenu, AmpersandInATitleIsNoMnemonic)
{
    Area a(0);
    a.area.AddSubWindow(new Frame("R&D"));
    QMenu menu;
    QAction* placeholder = menu.addAction("x");
    a.area.CreateWindowMenuList(&menu, placeholder);
    a.area.UpdateWindowMenu();
    // The & before the number is meant as the mnemonic; the one in the title is doubled so that it
    // shows as text.
    EXPECT_EQ(a.area.WindowMenuList()->WindowAction(0)->text(), "&1 R&&D");
}

TEST(WindowMenu, SelectWindowListsAllWithTheActiveOneCurrent)
{
    Menu m(10);
    m.area.ActivateSubWindow(m.windows[4]);
    int rows = -1;
    QString current, title;
    // Set up before the action is triggered, because the dialog is modal and trigger() returns
    // only after it has closed. The list and the buttons are found by object name, so renaming
    // them in the dialog breaks this test.
    twtest::ModalWatch watch([&](QDialog* dialog) {
        title = dialog->windowTitle();
        auto* list = dialog->findChild<QTreeWidget*>("ptreeWindowList");
        ASSERT_NE(list, nullptr);
        rows = list->topLevelItemCount();
        current = list->currentItem()->text(0);
        // Picks a row other than the current one, so the activation seen at the end must come from
        // the dialog. Row 7 stands for entry 7 of AllSubWindows().
        list->setCurrentItem(list->topLevelItem(7));
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    m.list()->MoreWindowsAction()->trigger();
    EXPECT_EQ(title, "Select Window");
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(current, "4");
    EXPECT_EQ(m.area.GetActiveSubWindow(), m.area.AllSubWindows()[7]);
}

TEST(MdiScreens, DISABLED_Shots)
{
    Area a(4);
    a.Step("new-h");
    a.Step("act 0");
    a.Step("new-h");
    twtest::UntilShown(&a.area);
    // Every window's tab, in the groups' bars.
    twtest::SaveCheckedScreenshot(&a.area, "mdi_tabbed_view", {"0", "1", "2", "3"});
    a.Step("sub");
    a.area.TileWindows();
    twtest::UntilShown(&a.area);
    // Tiled, each window's title band is inside the area and drawn.
    QImage tiled = a.area.grab().toImage();
    for (QMdiSubWindow* sub : a.area.AllSubWindows()) {
        int band = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
        // The band starts at the window's top left corner, mapped to the area's coordinates
        // because the picture was taken of the whole area.
        QRect title(sub->mapTo(&a.area, QPoint(0, 0)), QSize(sub->width(), band));
        EXPECT_TRUE(tiled.rect().contains(title)) << sub->windowTitle().toStdString();
        EXPECT_TRUE(twtest::DrawnIn(tiled, title)) << sub->windowTitle().toStdString();
    }
    twtest::SaveCheckedScreenshot(&a.area, "mdi_subwindow_view", {});
    QList<QMdiSubWindow*> all = a.area.AllSubWindows();
    VMoreWindowsDialog dialog(all, all[1]);
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveCheckedScreenshot(&dialog, "window_list_dialog", {"0", "1", "2", "3"});
}

TEST(MdiScreens, UnderXvfb)
{
    // The name has to match the disabled test above, prefix included, and the list has to name the
    // pictures it saves. Change them together.
    twtest::RunScreenshotsUnderXvfb("MdiScreens.DISABLED_Shots",
                                    {"mdi_tabbed_view", "mdi_subwindow_view", "window_list_dialog"});
}

}  // namespace
