#include "halyard/view/term_view_tab.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include "config/model/global_config.h"
#include "view_bed.h"

namespace {

using twtest::ViewBed;

// The container around the bed's view; the bed keeps owning the view.
struct TabOverBed {
    explicit TabOverBed(ViewBed& bed) : tab(bed.view.get())
    {
        // Room for the view's 24 rows and the vertical bar.
        QSize size = bed.view->size();
        tab.resize(size.width() + 40, size.height());
        tab.show();
        twtest::UntilQueuedRan();
    }
    ~TabOverBed() { tab.TakeView(); }
    Halyard::TermViewTab tab;
};

TEST(TermViewTab, TheVerticalBarFollowsTheScrollbackAndScrollsTheView)
{
    ViewBed bed([](TerminalConfig& t) {
        t.m_verticalScrollbar.SetValue(1);
        t.m_scrollOnOutput.SetValue(false);
    });
    ASSERT_TRUE(bed.connected);
    TabOverBed holder(bed);
    QScrollBar* bar = holder.tab.VerticalBar();
    bed.view->UpdateVScrollRange();
    EXPECT_TRUE(bar->isVisible());
    // The view's (0, -1) range: the toolkit keeps it as the single position 0.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->pageStep(), 0);
    bed.Type("seq 1 100");
    ASSERT_TRUE(bed.WaitFor("\n100\n")) << bed.Screen();
    Halyard::TermScreen* screen = bed.session()->GetScreen();
    EXPECT_EQ(bar->minimum(), screen->GetFirstRow());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->pageStep(), 24);
    // Dragging the bar scrolls the view; a scroll of the view moves the bar.
    bar->setValue(-10);
    EXPECT_EQ(bed.display()->GetScrollPosition(), -10);
    bed.Shot("scrolled_back");
    bed.display()->ScrollCommand(12, bed.session());
    EXPECT_EQ(bar->value(), 0);
    // Not an orientation: nothing changes.
    holder.tab.OnScrollPosChanged(Qt::Orientation(3), -5);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(holder.tab.HorizontalBar()->value(), 0);
}

TEST(TermViewTab, BarsShowByTheSessionOrTheGlobalOption)
{
    struct Case {
        const char* name;
        int setting;
        bool global, shown;
    };
    const Case cases[] = {
        {"off", 0, true, false}, {"on", 1, false, true}, {"global off", 2, false, false}, {"global on", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetFlag("Vertical Scrollbar", c.global);
        static int s_setting;
        s_setting = c.setting;
        ViewBed bed([](TerminalConfig& t) { t.m_verticalScrollbar.SetValue(s_setting); });
        TabOverBed holder(bed);
        EXPECT_EQ(holder.tab.VerticalBar()->isVisible(), c.shown);
        EXPECT_EQ(holder.tab.VerticalBarWidth() > 0, c.shown);
    }
    GetGlobalConfig()->SetFlag("Vertical Scrollbar", true);
}

}  // namespace
