// The status indicator on a session's tab, read from the tab bar's pixels:
// a live local shell connected and after its shell exited, each indicator
// style, and a colour chosen on the global Tabs page reaching the tab of a
// session connected to a real sshd once the options are applied.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QTabBar>
#include <QStyle>
#include <QTest>

#include <cstdlib>

#include "halyard/mainframe/tab_indicators.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/options/screenshot_support.h"
#include "tests/widgets/widget_test_support.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "options/global_options/tabs_page.h"

namespace {

using Halyard::TabIndicators;
using Halyard::TermSession;

// Sets a global number for one test.
struct NumberFor {
    NumberFor(const char* name, int32_t value) : name(name), old(GetGlobalConfig()->GetNumber(name))
    {
        GetGlobalConfig()->SetNumber(name, value);
    }
    ~NumberFor() { GetGlobalConfig()->SetNumber(name, old); }
    const char* name;
    int32_t old;
};

QTabBar* TabBarOf(MainFrameWindow* window)
{
    const auto& groups = window->GetCentralArea()->GetGroups();
    return groups.GetCount() > 0 ? groups[0]->TabBar() : nullptr;
}

// The tab's icon as the bar draws it.
QImage TabIcon(QTabBar* bar, int index)
{
    return bar->tabIcon(index).pixmap(bar->iconSize()).toImage();
}

enum class Hue { none, green, red, blue, gold, grey, other };

Hue HueOf(QColor c)
{
    if (c.alpha() < 128)
        return Hue::none;
    if (c.green() > c.red() + 60 && c.green() > c.blue() + 40)
        return Hue::green;
    if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
        return Hue::red;
    if (c.red() > 180 && c.green() > 120 && c.blue() < 100)
        return Hue::gold;
    if (c.blue() > c.red() + 60 && c.blue() > c.green() + 30)
        return Hue::blue;
    if (std::abs(c.red() - c.green()) < 20 && std::abs(c.green() - c.blue()) < 20)
        return Hue::grey;
    return Hue::other;
}

// A point inside the pictures' round field, clear of their white marks.
Hue PictureHue(QTabBar* bar, int index)
{
    QImage icon = TabIcon(bar, index);
    return icon.isNull() ? Hue::none : HueOf(icon.pixelColor(icon.width() / 2, icon.height() * 13 / 16));
}

void Shot(MainFrameWindow* window, const char* name)
{
    twtest::UntilQueuedRan();
    window->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"), "PNG");
}

TEST(TabIndicators, ALocalShellsTabShowsConnectedAndThenDisconnectedOnceItsShellExits)
{
    WindowBed bed;
    NumberFor style("Status Indicator Style", 0);
    FlagFor shown("Show Status Indicators", true);
    ASSERT_TRUE(bed.Open("indicated"));
    ASSERT_TRUE(bed.Open("second"));
    TermSession* first = bed.window->GetTabs()[0]->GetView()->GetSession();
    TermSession* second = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return first->IsConnected() && second->IsConnected(); }));
    QTabBar* bar = TabBarOf(bed.window);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    EXPECT_TRUE(PumpUntil([&] { return PictureHue(bar, 1) == Hue::green; })) << "the active tab";
    // Output in the inactive tab marks it as new input.
    first->Paste(U"echo marked\r");
    EXPECT_TRUE(PumpUntil([&] { return PictureHue(bar, 0) == Hue::blue; })) << "new input";
    Shot(bed.window, "tab_indicators_connected");

    // The inactive tab's shell ends: only its tab turns to the disconnected picture.
    first->Paste(U"exit\r");
    ASSERT_TRUE(PumpUntil([&] { return !first->IsConnected(); }));
    EXPECT_TRUE(PumpUntil([&] { return PictureHue(bar, 0) == Hue::red; })) << "the ended session's tab";
    EXPECT_EQ(PictureHue(bar, 1), Hue::green);
    Shot(bed.window, "tab_indicators_disconnected");
}

struct StyleCase {
    const char* name;
    bool shown;
    int style;
    QSize iconSize;
    // The connected tab's colour at its centre; invalid for the picture.
    QColor centre;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.name; }

class TabIndicatorStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(TabIndicatorStyles, TheConnectedTabShowsWhatTheStyleSays)
{
    const StyleCase& c = GetParam();
    NumberFor style("Status Indicator Style", c.style);
    NumberFor width("Status Indicator Width", 6);
    NumberFor colour("Connected Color", 0x204080);
    FlagFor shown("Show Status Indicators", c.shown);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("styled"));
    TermSession* session = bed.window->GetActiveSession();
    // Connected, not only connecting.
    ASSERT_TRUE(PumpUntil([&] { return session->GetTabState() == Halyard::kTabConnected; }));
    QTabBar* bar = TabBarOf(bed.window);
    ASSERT_TRUE(bar);
    if (!c.shown) {
        EXPECT_TRUE(bar->tabIcon(0).isNull());
        return;
    }
    EXPECT_EQ(bar->iconSize(), c.iconSize);
    QImage icon = TabIcon(bar, 0);
    ASSERT_EQ(icon.size(), c.iconSize);
    if (c.centre.isValid())
        EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), c.centre);
    else
        EXPECT_EQ(PictureHue(bar, 0), Hue::green);
}

// Colour references are 0x00BBGGRR.
INSTANTIATE_TEST_SUITE_P(Styles, TabIndicatorStyles,
                         ::testing::Values(StyleCase{"icons", true, 0, QSize(16, 16), QColor()},
                                           StyleCase{"rectangles", true, 2, QSize(6, 16), QColor(0x80, 0x40, 0x20)},
                                           // Background colours are no longer offered: rectangles instead.
                                           StyleCase{"background_as_rectangles", true, 1, QSize(6, 16),
                                                     QColor(0x80, 0x40, 0x20)},
                                           StyleCase{"off", false, 0, QSize(), QColor()}),
                         [](const ::testing::TestParamInfo<StyleCase>& info) { return info.param.name; });

TEST(TabIndicators, AColourChosenOnTheTabsPageShowsOnTheConnectedSshTabWhenTheOptionsApply)
{
    twtest::SshdSessionBed sshdBed;
    TW_START_SSHD_SESSION_OR_SKIP(sshdBed);
    WindowBed bed;
    NumberFor style("Status Indicator Style", 0);
    NumberFor width("Status Indicator Width", 10);
    NumberFor colour("Connected Color", 0x28C828);
    FlagFor shown("Show Status Indicators", true);
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(sshdBed.Session(), report)) << report.GetText();
    TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }, 30000)) << sshdBed.sshd.Log();
    QTabBar* bar = TabBarOf(bed.window);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(PumpUntil([&] { return PictureHue(bar, 0) == Hue::green; }));

    // The page as the options dialog shows it: rectangles, and a new colour for "Connected".
    {
        GlobalTabsPage page(*GetGlobalConfig());
        page.show();
        twtest::UntilShown(&page);
        auto* styles = page.findChild<QComboBox*>("pcomboStatusIndicatorType");
        auto* sample = page.findChild<QTabBar*>("ptabIndicator");
        ASSERT_TRUE(styles && sample);
        styles->setCurrentIndex(styles->findData(2));
        twtest::ModalWatch watch([](QDialog* modal) {
            auto* chooser = qobject_cast<QColorDialog*>(modal);
            ASSERT_TRUE(chooser);
            chooser->setCurrentColor(QColor(0x10, 0x90, 0xE0));
            chooser->accept();
        });
        QTest::mouseClick(sample, Qt::LeftButton, {}, sample->tabRect(0).center());
        // Until the chooser the click opened has been answered.
        twtest::UntilQueuedRan();
        ASSERT_TRUE(page.UpdateData());
    }
    ASSERT_EQ(GetGlobalConfig()->GetNumber("Connected Color"), 0xE09010);
    // Until the options are applied the tab keeps what it showed.
    EXPECT_EQ(PictureHue(bar, 0), Hue::green);

    TabIndicators::Of(bed.window)->ApplyOptions();
    EXPECT_EQ(bar->iconSize(), QSize(10, 16));
    QImage icon = TabIcon(bar, 0);
    ASSERT_EQ(icon.size(), QSize(10, 16));
    EXPECT_EQ(icon.pixelColor(5, 8), QColor(0x10, 0x90, 0xE0));
    Shot(bed.window, "tab_indicators_chosen_colour");

    // The session ends at the server: the tab takes the disconnected colour.
    session->Paste(U"exit\r");
    ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return TabIcon(bar, 0).pixelColor(5, 8) == QColor(0xFF, 0, 0); }))
        << "Disconnected Color 0x0000FF is pure red";
}

}  // namespace

namespace {

QWidget* CloseButton(QTabBar* bar, int index)
{
    auto side = QTabBar::ButtonPosition(bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    return bar->tabButton(index, side);
}

TEST(TabIndicators, TheCloseButtonFollowsTheLockAndDisableClose)
{
    FlagFor closable("Close Button On Tabs", true);
    FlagFor disable("Disable Close", true);
    FlagFor shown("Show Status Indicators", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("guarded"));
    TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    QTabBar* bar = TabBarOf(bed.window);
    ASSERT_TRUE(bar);
    QWidget* button = CloseButton(bar, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(PumpUntil([&] { return !button->isEnabled(); })) << "connected under Disable Close";

    // Once ended it may close, but not while locked.
    session->Paste(U"exit\r");
    ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }));
    EXPECT_TRUE(PumpUntil([&] { return button->isEnabled(); })) << "no longer connected";
    session->Lock(VString("pw"));
    EXPECT_TRUE(PumpUntil([&] { return PictureHue(bar, 0) == Hue::gold && !button->isEnabled(); }, 10000)) << "the tab showed the lock";
    EXPECT_EQ(PictureHue(bar, 0), Hue::gold) << "the locked picture";
    EXPECT_FALSE(button->isEnabled()) << "locked";
    ASSERT_TRUE(session->Unlock(VString("pw")));
    EXPECT_TRUE(PumpUntil([&] { return button->isEnabled(); })) << "unlocked";
    EXPECT_EQ(PictureHue(bar, 0), Hue::red);
}

}  // namespace
