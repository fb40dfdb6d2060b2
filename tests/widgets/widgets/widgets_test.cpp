/*
 * Drives the line edits and the auto-hide bar as real widgets, with sent events and simulated
 * clicks, and checks the geometry, visibility and focus that result. The auto-hide tests share
 * PaneWindow, which attaches a titled pane to a bar on a chosen side; the pane then appears in the
 * bar's popup by a press on its tab, by resting on the tab or by a direct ShowPane. The tests call
 * twtest::App() first, since Qt cannot create a widget without an application object. Those that
 * depend on screen positions or focus also wait until the window is exposed.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextEdit>

#include "support/case_names.h"
#include "widgets/widgets/auto_hide_bar.h"
#include "widgets/widgets/line_edit.h"
#include "widget_test_support.h"

namespace {

TEST(LineEdit, ClearButtonEmptiesAndTextStaysClearOfIt)
{
    twtest::App();
    VLineEdit edit(nullptr, "Filter");
    edit.resize(200, 30);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setText("some text");
    ClearButton* button = edit.GetClearButton();
    EXPECT_EQ(edit.placeholderText(), "Filter");
    EXPECT_EQ(button->toolTip(), "Clear (Esc)");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    // The button sits one pixel inside the right frame and is centred vertically. With a frame of
    // 2 and a button of 16 by 16, that is x = 200 - 2 - 16 - 1 = 181 and y = (30 - 16) / 2 = 7.
    EXPECT_EQ(button->x(), 200 - frame - button->width() - 1);
    EXPECT_EQ(button->y(), (30 - button->height()) / 2);
    // The right text margin equals the button's width, which keeps long text from running under
    // it.
    EXPECT_EQ(edit.textMargins().right(), button->width());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(edit.text(), "");
}

TEST(QuickConnectBar, PlaceholderAndToolbarStyle)
{
    twtest::App();
    QuickConnectBarEdit edit("Alt+Q");
    EXPECT_EQ(edit.placeholderText(), "Enter host <Alt+Q>");
    edit.ApplyToolbarStyle();
    EXPECT_EQ(edit.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(edit.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The style sheet is matched as literal text, including the two spaces between the
    // declarations, so reformatting it breaks this check.
    EXPECT_TRUE(edit.styleSheet().contains("margin-left: 8px;  margin-right: 8px;"));
    SetFixedSizePolicy(&edit);
    EXPECT_EQ(edit.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

// `area` is what the constructor gets and `stored` what GetArea returns. They differ for 3, which
// is not a single side and is stored as 1.
struct AreaCase {
    std::string name;
    int area;
    int stored;
    Qt::Orientation orientation;
    QTabBar::Shape shape;
};

void PrintTo(const AreaCase& c, std::ostream* out)
{
    *out << c.name;
}

class AutoHideAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AutoHideAreas, SetTheShapeAndOrientation)
{
    twtest::App();
    QMainWindow window;
    // Declared after the window so that it is destroyed first: a Qt parent deletes its remaining
    // children, which must not happen to an object on the stack.
    VAutoHideBar bar(&window, GetParam().area);
    EXPECT_EQ(bar.GetArea(), GetParam().stored);
    EXPECT_EQ(bar.orientation(), GetParam().orientation);
    EXPECT_EQ(bar.GetTabBar()->shape(), GetParam().shape);
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.toggleViewAction()->isVisible());
}

// The tab shape faces the window's content, opposite to the bar's side: a left bar has its tabs
// rounded east, a top bar south.
INSTANTIATE_TEST_SUITE_P(
    Areas, AutoHideAreas,
    ::testing::Values(AreaCase{"left", 1, 1, Qt::Vertical, QTabBar::RoundedEast},
                      AreaCase{"right", 2, 2, Qt::Vertical, QTabBar::RoundedWest},
                      AreaCase{"top", 4, 4, Qt::Horizontal, QTabBar::RoundedSouth},
                      AreaCase{"bottom", 8, 8, Qt::Horizontal, QTabBar::RoundedNorth},
                      AreaCase{"three_is_left", 3, 1, Qt::Vertical, QTabBar::RoundedEast}),
    twtest::NameOfCase());

// A main window with an auto-hidden pane on one side.
struct PaneWindow {
    QMainWindow window;
    VAutoHideBar* bar;
    QTextEdit* pane = new QTextEdit;

    explicit PaneWindow(int area)
    {
        // The main window takes ownership of its central widget.
        window.setCentralWidget(new QWidget);
        window.resize(600, 400);
        bar = new VAutoHideBar(&window, area);
        // Set before the pane is attached; the tab shows this title as its text.
        pane->setWindowTitle("Connect");
        pane->resize(150, 120);
        bar->MoveToArea(area);
        bar->AttachPane(pane, area);
        bar->show();
        window.show();
    }
};

TEST(AutoHideBar, ClickTogglesAndHoverShowsAfterTheDelay)
{
    twtest::App();
    PaneWindow w(kAreaLeft);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    AutoHideTabBar* tabs = w.bar->GetTabBar();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Connect");
    ASSERT_NE(w.bar->GetPopup(), nullptr);
    EXPECT_FALSE(w.bar->GetPopup()->isVisible());

    // The popup is checked between press and release, because the press alone toggles it. The
    // releases only complete each click before the next one.
    QTest::mousePress(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    EXPECT_TRUE(w.bar->GetPopup()->isVisible());
    // The pane sits right of the bar.
    EXPECT_EQ(w.bar->GetPopup()->x(), tabs->mapToGlobal(QPoint(0, 0)).x() + w.bar->width());
    QTest::mouseRelease(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    QTest::mousePress(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    EXPECT_FALSE(w.bar->GetPopup()->isVisible());
    QTest::mouseRelease(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());

    // Leaving before the delay shows nothing.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers at once and leaves ownership with the caller, so events on the stack are
    // fine and the timer can be checked on the next line.
    QApplication::sendEvent(tabs, &enter);
    EXPECT_TRUE(tabs->HoverTimer().isActive());
    EXPECT_EQ(tabs->HoverTimer().interval(), 500);
    QApplication::sendEvent(tabs, &leave);
    EXPECT_FALSE(tabs->HoverTimer().isActive());
    // The stopped delay is the only way to the pane: what was posted shows nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.bar->GetPopup()->isVisible());
    // Resting on the tab shows it.
    QApplication::sendEvent(tabs, &enter);
    // Waits up to 200 times 50 ms, or 10 seconds, for a delay of 500 ms. This leaves room for a
    // slow machine and ends as soon as the popup shows.
    for (int i = 0; i < 200 && !w.bar->GetPopup()->isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(w.bar->GetPopup()->isVisible());

    // Detaching the last pane removes the popup and the tab, and hands the pane back to the main
    // window as its parent.
    w.bar->DetachPane(w.pane);
    EXPECT_EQ(w.bar->GetPopup(), nullptr);
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(w.pane->parentWidget(), &w.window);
}

TEST(AutoHideBar, BottomPopupOpensAboveAndGrowsWhenDraggedUp)
{
    twtest::App();
    PaneWindow w(kAreaBottom);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.bar->ShowPane(w.pane);
    QWidget* popup = w.bar->GetPopup();
    ASSERT_TRUE(popup->isVisible());
    QPoint barTop = w.bar->GetTabBar()->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is top + height - 1, hence the + 1: a popup at y 100 with height 50 has its
    // bottom at 149 and touches a bar starting at 150.
    EXPECT_EQ(popup->geometry().bottom() + 1, barTop.y());
    AutoHideSplitter* splitter = w.bar->GetSplitter();
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->indexOf(w.pane), 1);

    // handle(1) lies before the widget at index 1, so it is the upper edge of the pane and the one
    // to drag.
    QSplitterHandle* handle = splitter->handle(1);
    int before = popup->height();
    QPoint start(handle->width() / 2, 1);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    // A move event has no button of its own; the held left button goes into the button state,
    // which makes this a drag. The position is relative to the handle, so y goes from 1 to -29 and
    // the popup grows by 30.
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), start.y() - 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(popup->height(), before + 30);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(start.x(), start.y() - 30));
}

TEST(AutoHideBar, HoverWhilePaneHasFocusDoesNothing)
{
    twtest::App();
    PaneWindow w(kAreaRight);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.bar->ShowPane(w.pane);
    QWidget* popup = w.bar->GetPopup();
    // hasFocus() is true only inside the active window, so the popup has to be activated before
    // the pane takes the focus.
    QApplication::setActiveWindow(popup);
    w.pane->setFocus();
    ASSERT_TRUE(w.pane->hasFocus());
    // Moved away by hand: a second show would put it back beside the bar.
    popup->move(3, 3);
    QEvent enter(QEvent::Enter);
    // The spy exists before the enter event starts the timer, so the timeout cannot be missed.
    QSignalSpy hovered(&w.bar->GetTabBar()->HoverTimer(), &QTimer::timeout);
    QApplication::sendEvent(w.bar->GetTabBar(), &enter);
    // The delay ran out and the bar answered it.
    ASSERT_TRUE(hovered.wait(10000));
    EXPECT_EQ(popup->pos(), QPoint(3, 3));
}

}  // namespace
