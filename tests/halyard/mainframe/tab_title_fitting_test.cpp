// Tab titles fitted into the bar: the common width from the titles' widths,
// and live tabs of a window whose long title is cut while the short ones
// stay whole, and comes back whole when the window widens.
#include <gtest/gtest.h>

#include <QTabBar>

#include "halyard/mainframe/tab_title_fitting.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace {

struct WidthCase {
    const char* name;
    std::vector<int> widths;
    int remaining;
    int minWidth;
    int expected;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }

class CommonTitleWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CommonTitleWidths, NarrowTitlesKeepTheirWidthAndTheWideShareTheRest)
{
    const WidthCase& c = GetParam();
    EXPECT_EQ(Halyard::CommonTitleWidth(c.widths, c.remaining, c.minWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommonTitleWidths,
    ::testing::Values(WidthCase{"one_wide_title_cut", {300, 40, 120}, 360, 50, 200},
                      WidthCase{"all_fit", {40, 50, 60}, 1000, 40, 910},
                      WidthCase{"two_wide_share", {40, 300, 300}, 340, 20, 150},
                      WidthCase{"too_narrow_gets_the_minimum", {300, 300}, 60, 50, 50},
                      WidthCase{"one_tab", {500}, 120, 40, 120},
                      WidthCase{"one_tab_below_minimum", {500}, 10, 40, 40}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST(TabTitleFitting, ALongTitleIsCutToTheBarAndComesBackWholeWhenTheWindowWidens)
{
    WindowBed bed;
    const std::string longName(90, 'w');
    ASSERT_TRUE(bed.Open("a&b"));
    ASSERT_TRUE(bed.Open(longName.c_str()));
    ASSERT_TRUE(bed.Open("short"));
    bed.window->resize(500, 400);
    // The window keeps the size the tabs need, if larger: what the resize queued.
    twtest::UntilQueuedRan();
    const auto& groups = bed.window->GetCentralArea()->GetGroups();
    ASSERT_GT(groups.GetCount(), 0u);
    QTabBar* bar = groups[0]->TabBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tabText(0), "a&&b") << "shown literally, whole";
    EXPECT_EQ(bar->tabText(2), "short");
    QString cut = bar->tabText(1);
    EXPECT_TRUE(cut.endsWith("...")) << cut.toStdString();
    EXPECT_LT(cut.size(), int(longName.size()));
    EXPECT_LE(bar->tabRect(2).right(), bar->width()) << "every tab inside the bar";
    EXPECT_EQ(bed.window->GetTabTitle(1).toStdString(), longName) << "the session keeps its whole title";
    bed.Shot("tab_titles_fitted");

    bed.window->resize(1800, 400);
    EXPECT_TRUE(PumpUntil([&] { return bar->tabText(1) == QString::fromStdString(longName); }));
}

}  // namespace
