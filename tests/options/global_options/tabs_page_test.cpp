// The tabs page: the stored times, styles and actions as shown and
// written, the sample tab bar's icons and colour rectangles checked by
// their pixels, and the colour chooser opened from a sample tab.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include "options/global_options/global_options_support.h"
#include "options/global_options/tabs_page.h"
#include "options/screenshot_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using namespace twtest;

// Tests the tabs page mostly without the dialog: Tabs builds a GlobalTabsPage on a config, shows
// it and looks up its widgets by object name. Stored values must be set before a Tabs is made, and
// page.UpdateData() writes the widgets' state back, after which the tests read the config's
// numbers and flags. Colours are checked through the pixels of the sample tabs' icons, and a
// ModalWatch answers the colour chooser. One test looks for the page inside the dialog, and the
// last two take screenshots in a child process.
struct Tabs {
    explicit Tabs(GlobalConfig& config) : page(config)
    {
        page.show();
        // ClickTab works from the tabs' rectangles, so the page has to be on screen and laid out
        // before a test goes on.
        UntilShown(&page);
        // These widgets belong to the page, so the pointers hold only as long as this object. A
        // lookup matches both type and object name, and gives null if either differs.
        sample = page.findChild<QTabBar*>("ptabIndicator");
        show = page.findChild<QCheckBox*>("pchkShowStatusIndicator");
        style = page.findChild<QComboBox*>("pcomboStatusIndicatorType");
        inactivity = page.findChild<QCheckBox*>("pchkShowInactivityStatus");
        seconds = page.findChild<QSpinBox*>("pspinInactivityTimeout");
        width = page.findChild<QSpinBox*>("pspinMinimumTabWidth");
        action = page.findChild<QComboBox*>("pcomboDoubleClickAction");
        location = page.findChild<QComboBox*>("pcomboTabLocation");
        clickText = page.findChild<QLabel*>("plabelClickText");
    }
    void ClickTab(int tab) { QTest::mouseClick(sample, Qt::LeftButton, {}, sample->tabRect(tab).center()); }

    GlobalTabsPage page;
    QTabBar* sample;
    QCheckBox* show;
    QComboBox* style;
    QCheckBox* inactivity;
    QSpinBox* seconds;
    QSpinBox* width;
    QComboBox* action;
    QComboBox* location;
    QLabel* clickText;
};

// Returns the entries in list order, so one comparison covers their number, order and wording.
QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

TEST(GlobalTabsPage, StoredValuesShownAndWritten)
{
    // The page works in whole seconds: 5500 ms is shown as 5 and written as 5000, so an OK without
    // a change can still alter the stored number. Likewise style 1 is shown as "Icons" and written
    // as 0, and the unknown style 7 has no entry and also becomes 0.
    struct Case {
        const char* name;
        int storedMs, storedStyle, storedAction;
        int shownSeconds;
        const char* shownStyle;   // "" for no entry
        int writtenMs, writtenStyle;
    };
    const Case cases[] = {
        {"5500 ms, style 1", 5500, 1, 5, 5, "Icons", 5000, 0},
        {"rectangles", 2000, 2, 3, 2, "Color rectangles", 2000, 2},
        {"unknown style", 1000, 7, 99, 1, "", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(kHalyardAlone);
        bed.Global().SetNumber("Inactivity Timeout Value", c.storedMs);
        bed.Global().SetNumber("Status Indicator Style", c.storedStyle);
        bed.Global().SetNumber("Double Click Action", c.storedAction);
        Tabs t(bed.Global());
        EXPECT_EQ(t.seconds->value(), c.shownSeconds);
        EXPECT_EQ(t.style->currentText(), QString(c.shownStyle));
        EXPECT_EQ(t.seconds->minimum(), 1);
        EXPECT_EQ(t.seconds->maximum(), 99999);
        EXPECT_EQ(t.width->minimum(), 20);
        EXPECT_EQ(t.width->maximum(), 300);
        EXPECT_EQ(Items(t.location), (QStringList{"Top", "Bottom"}));
        // Without rectangles the label holds a single space, not an empty text.
        EXPECT_EQ(t.clickText->text(),
                  c.storedStyle == 2 ? "Click on each tab below to set its status indicator color." : " ");
        ASSERT_TRUE(t.page.UpdateData());
        EXPECT_EQ(bed.Global().GetNumber("Inactivity Timeout Value"), c.writtenMs);
        EXPECT_EQ(bed.Global().GetNumber("Status Indicator Style"), c.writtenStyle);
        // 99 is no known action and is written as 0, while 5 and 2 come back as they were.
        EXPECT_EQ(bed.Global().GetNumber("Double Click Action"), c.storedAction == 99 ? 0 : c.storedAction);
    }
}

TEST(GlobalTabsPage, DoubleClickActionsStoreTheirNumbers)
{
    GlobalOptionsBed bed(kHalyardAlone);
    Tabs t(bed.Global());
    EXPECT_EQ(Items(t.action), (QStringList{"Nothing", "Close Tab", "Clone Tab", "Clone Tab in New Window",
                                            "Send Tab to New Window", "Reconnect Tab"}));
    // The stored number is not the list position: position 3, "Clone Tab in New Window", stores 5,
    // and positions 4 and 5 store 3 and 4. Writing the index would pass for the first three
    // entries only.
    const int stored[] = {0, 1, 2, 5, 3, 4};
    for (int i = 0; i < 6; ++i) {
        t.action->setCurrentIndex(i);
        // Alternates between Top (0) and Bottom (1), so each round changes the location as well as
        // the action.
        t.location->setCurrentIndex(i % 2);
        ASSERT_TRUE(t.page.UpdateData());
        EXPECT_EQ(bed.Global().GetNumber("Double Click Action"), stored[i]) << i;
        EXPECT_EQ(bed.Global().GetNumber("Tab Location"), i % 2) << i;
    }
}

// The colour of the pixel in the middle of the tab's icon.
QColor IconPixel(QTabBar* sample, int tab)
{
    // Drawn at the bar's own icon size, so the middle follows the indicator's width: a 10 by 16
    // icon is sampled at (5, 8) and a 2 by 16 one at (1, 8).
    QPixmap pixmap = sample->tabIcon(tab).pixmap(sample->iconSize());
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

TEST(GlobalTabsPage, SampleRectanglesAndTheChooser)
{
    for (int widthPx : {10, 2}) {
        SCOPED_TRACE(widthPx);
        GlobalOptionsBed bed(kHalyardAlone);
        bed.Global().SetNumber("Status Indicator Width", widthPx);
        bed.Global().SetNumber("Status Indicator Style", 2);
        Tabs t(bed.Global());
        ASSERT_EQ(t.sample->count(), 5);
        EXPECT_EQ(t.sample->tabText(0), "Connected");
        EXPECT_EQ(t.sample->tabText(4), "Locked");
        EXPECT_EQ(t.sample->iconSize(), QSize(widthPx, 16));
        // Stored colours keep red in the lowest byte, then green, then blue. The second value,
        // 0x0000FF, is therefore QColor(255, 0, 0), and 0xFF0000 is pure blue.
        const uint32_t defaults[] = {0x28C828, 0x0000FF, 0xFF0000, 0x00FFFF, 0xAAAAAA};
        for (int i = 0; i < 5; ++i) {
            QPixmap pixmap = t.sample->tabIcon(i).pixmap(t.sample->iconSize());
            EXPECT_EQ(pixmap.size(), QSize(widthPx, 16)) << i;
            QColor expected(defaults[i] & 0xFF, (defaults[i] >> 8) & 0xFF, (defaults[i] >> 16) & 0xFF);
            EXPECT_EQ(IconPixel(t.sample, i), expected) << i;
        }

        // Cancel keeps the colour; a choice is shown and then written.
        std::vector<QColor> starts;
        // Shared with the watch below. While it is invalid, as it is at first, the watch cancels
        // the chooser; once it is set, the watch picks that colour.
        QColor answer;
        ModalWatch watch([&](QDialog* modal) {
            auto* chooser = qobject_cast<QColorDialog*>(modal);
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(chooser);
            starts.push_back(chooser->currentColor());
            if (!answer.isValid()) {
                chooser->reject();
                return;
            }
            chooser->setCurrentColor(answer);
            chooser->accept();
        });
        t.ClickTab(1);
        PumpUntil([&] { return starts.size() == 1; });
        ASSERT_EQ(starts.size(), 1u);
        // The chooser opens on the tab's present colour, and after a cancel the icon still has it.
        EXPECT_EQ(starts[0], QColor(0xFF, 0, 0));
        EXPECT_EQ(IconPixel(t.sample, 1), QColor(0xFF, 0, 0));
        answer = QColor(0x10, 0x20, 0x30);
        t.ClickTab(3);
        PumpUntil([&] { return starts.size() == 2; });
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(IconPixel(t.sample, 3), QColor(0x10, 0x20, 0x30));
        ASSERT_TRUE(t.page.UpdateData());
        // Red 0x10, green 0x20 and blue 0x30 are put together from the low byte up: 0x10 + 0x2000
        // + 0x300000 = 0x302010.
        EXPECT_EQ(bed.Global().GetNumber("Inactivity Color"), 0x302010);
        // Tab 1 was cancelled, so this write must leave its colour as it was.
        EXPECT_EQ(bed.Global().GetNumber("Disconnected Color"), 0x0000FF);
    }
}

TEST(GlobalTabsPage, IconsAndIndicatorsOff)
{
    GlobalOptionsBed bed(kHalyardAlone);
    // Turned on first so that the seconds box starts enabled; its greying further down then comes
    // from the status indicator box alone.
    bed.Global().SetFlag("Show Inactivity Status", true);
    Tabs t(bed.Global());
    EXPECT_EQ(t.style->currentText(), "Icons");
    EXPECT_EQ(t.sample->iconSize(), QSize(16, 16));
    // With icons a click opens nothing.
    int opened = 0;
    {
        // The inner block ends this watch before the second one is made. Both add to the same
        // counter.
        ModalWatch watch([&opened](QDialog* modal) {
            ++opened;
            modal->reject();
        });
        // A chooser is run within the click, so none has opened by now.
        t.ClickTab(2);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(t.seconds->isEnabled());
    // Rectangles are chosen before the indicators are switched off. With icons a click opens
    // nothing anyway, so the second click would prove nothing.
    t.style->setCurrentIndex(1);
    t.show->setChecked(false);
    EXPECT_EQ(t.sample->iconSize(), QSize(0, 0));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(t.sample->tabIcon(i).isNull()) << i;
    EXPECT_FALSE(t.style->isEnabled());
    EXPECT_FALSE(t.inactivity->isEnabled());
    EXPECT_FALSE(t.seconds->isEnabled());
    {
        ModalWatch watch([&opened](QDialog* modal) {
            ++opened;
            modal->reject();
        });
        t.ClickTab(2);
    }
    EXPECT_EQ(opened, 0) << "no chooser while the indicators are off";
    // Greyed widgets can still be set from code, and UpdateData writes them: 7 seconds becomes
    // 7000 ms.
    t.seconds->setValue(7);
    ASSERT_TRUE(t.page.UpdateData());
    EXPECT_FALSE(bed.Global().GetFlag("Show Status Indicators"));
    EXPECT_EQ(bed.Global().GetNumber("Status Indicator Style"), 2) << "written while disabled";
    EXPECT_EQ(bed.Global().GetNumber("Inactivity Timeout Value"), 7000);
    EXPECT_TRUE(bed.Global().GetFlag("Show Inactivity Status"));
}

TEST(GlobalTabsPage, InTheDialog)
{
    GlobalOptionsBed bed(kHalyardAlone);
    bool found = false;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Tabs/Tiling"});
        // Noted as a flag while the dialog is alive, since the page found must not be used after
        // it.
        found = d.findChild<GlobalTabsPage*>("GlobalTabsPage") != nullptr;
        PressOk(d);
    });
    EXPECT_TRUE(found);
}

// Run in a child process on the Xvfb display by the test below.
TEST(GlobalTabsPageScreen, DISABLED_Shots)
{
    // The DISABLED_ prefix keeps googletest from running this in a normal run; it has to be asked
    // for by name.
    for (int style : {0, 2}) {
        GlobalOptionsBed bed(kHalyardAlone);
        bed.Global().SetNumber("Status Indicator Style", style);
        bed.Global().SetNumber("Status Indicator Width", 10);
        GlobalTabsPage page(bed.Global());
        // Takes the larger of hint and minimum in each direction: a hint of 500 by 300 gives 500
        // by 400.
        page.resize(page.sizeHint().expandedTo(QSize(470, 400)));
        ShowAndSaveScreenshot(&page, style == 0 ? "tabs_page_icons" : "tabs_page_color_rectangles");
    }
}

TEST(GlobalTabsPageScreen, ScreenshotsUnderXvfb)
{
    // The first text must be the full name of the test above, and the list must match the names it
    // saves under; renaming one side means changing the other.
    RunScreenshotsUnderXvfb("GlobalTabsPageScreen.DISABLED_Shots", {"tabs_page_icons", "tabs_page_color_rectangles"});
}

}  // namespace
