// The General page: the per-client options each client writes, the hidden
// controls, the locks, the lists and their ranges, and the language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "widgets/dialogs/application_name.h"
#include "options/global_options/general_page.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Option names without a client suffix. The first test appends each client's suffix to get the
// name used in the file; elsewhere settings are read by the plain name.
const char* const kPerClient[] = {"Show Toolbar", "Show Menu Bar", "Show Status Bar",
                                  "Use Dockable Session Manager"};

// Builds one number line of the INI without its newline. The seven fixed zeros leave room for one
// digit, so the value must be from 0 to 9: 7 gives 00000007, while 12 would give nine digits.
std::string Line(const std::string& name, int value)
{
    return "D:\"" + name + "\"=0000000" + std::to_string(value);
}

// Plants the other client's four options as 1, changes this client's boxes, and then looks for
// both sets in the saved file. The page is used directly, without the dialog, so UpdateData has to
// be called by hand. Reading the file back as each client then shows that one plain name leads to
// a separate stored value for each.
TEST(GlobalGeneralPage, EachClientWritesItsOwnBarOptionsAndLeavesTheOthers)
{
    struct {
        const char* name;
        int product;
        const char* suffix;
        const char* otherSuffix;
        bool dockableDefault;
    } cases[] = {
        {"portage", kProductFileClient, " PRTG", "", false},
        {"halyard", kProductTerminalClient, "", " PRTG", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(c.product == kProductTerminalClient ? kHalyardAlone : kPortageAlone);
        // The other client stored its own values, all on.
        std::string stored;
        for (const char* option : kPerClient)
            stored += Line(std::string(option) + c.otherSuffix, 1) + "\n";
        // The file has to be in place before Open, and the page is built after both because it
        // takes its values from the loaded settings.
        bed.folder.Put("Global.ini", stored);
        bed.folder.Open();
        GlobalGeneralPage page(bed.Global(), true, false, false);
        // In the portage case the stored 1 belongs to the other client and would tick this box if
        // it were read; the expected state is this client's own default, unticked.
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkUseSessionManager")->isChecked(), c.dockableDefault)
            << "the other client's value is not read";
        for (const char* name : {"pchkShowToolbar", "pchkShowMenuBar", "pchkShowStatusBar"})
            Widget<QCheckBox>(page, name)->setChecked(false);
        // Set to the opposite of the default, so the value written differs from what the page
        // loaded.
        Widget<QCheckBox>(page, "pchkUseSessionManager")->setChecked(!c.dockableDefault);
        ASSERT_TRUE(page.UpdateData());
        std::string file = bed.SaveAndRead();
        for (const char* option : kPerClient) {
            // The three bar options were unticked and must be 0. The session manager option is the
            // negated default: 1 for portage and 0 for halyard.
            int written = std::string(option) == "Use Dockable Session Manager" ? !c.dockableDefault : 0;
            EXPECT_NE(file.find(Line(std::string(option) + c.suffix, written)), std::string::npos)
                << option << "\n" << file;
            EXPECT_NE(file.find(Line(std::string(option) + c.otherSuffix, 1)), std::string::npos)
                << "the other client's value stays: " << option;
        }
        auto other = bed.ReadBack(c.product == kProductFileClient ? kProductTerminalClient : kProductFileClient);
        EXPECT_TRUE(other->GetFlag("Show Toolbar"));
        auto same = bed.ReadBack(c.product);
        EXPECT_FALSE(same->GetFlag("Show Toolbar"));
    }
}

// Values are loaded into controls the user cannot see or use, changed in code, and written by the
// same UpdateData as the rest. Hidden or disabled therefore must not mean skipped.
TEST(GlobalGeneralPage, HiddenControlsAreReadAndWrittenLikeTheVisibleOnes)
{
    GlobalOptionsBed bed;
    bed.folder.Put("Global.ini", Line("Use Keychain", 1) + "\n" + Line("Minimize To Tray", 1) + "\n" +
                                     Line("MRU Count", 7) + "\nS:\"Locale\"=fr_CA\n");
    bed.folder.Open();
    GlobalGeneralPage page(bed.Global(), false, true, true);
    // A child of a window that is not shown always reports itself as not visible, so without this
    // call the three visibility checks below would prove nothing.
    page.show();
    auto* keychain = Widget<QCheckBox>(page, "pchkUseKeychain");
    auto* tray = Widget<QCheckBox>(page, "pchkMinimizeToCapstan");
    auto* languages = Widget<QComboBox>(page, "pcomboLanguages");
    EXPECT_FALSE(keychain->isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_FALSE(languages->isVisible());
    EXPECT_TRUE(keychain->isChecked());
    EXPECT_TRUE(tray->isChecked());
    EXPECT_FALSE(tray->isEnabled()) << "the tray option is off for this client";
    EXPECT_EQ(languages->currentText(), "French (Canada)");
    // Locked bars: disabled, written back with the loaded value.
    EXPECT_FALSE(Widget<QCheckBox>(page, "pchkShowMenuBar")->isEnabled());
    EXPECT_FALSE(Widget<QCheckBox>(page, "pchkShowToolbar")->isEnabled());
    // Changes the setting behind the page after it has loaded. UpdateData must put true back,
    // which shows that the locked box is written from its own state and not left out.
    bed.Global().SetFlag("Show Menu Bar", false);
    // setChecked also works on hidden and disabled boxes, where a simulated click would have no
    // effect.
    keychain->setChecked(false);
    tray->setChecked(false);
    auto* recent = Widget<QSpinBox>(page, "psbRecentSessionList");
    EXPECT_EQ(recent->value(), 7);
    EXPECT_EQ(recent->minimum(), 0);
    EXPECT_EQ(recent->maximum(), 9);
    ASSERT_TRUE(page.UpdateData());
    EXPECT_FALSE(bed.Global().GetFlag("Use Keychain"));
    EXPECT_FALSE(bed.Global().GetFlag("Minimize To Tray"));
    EXPECT_TRUE(bed.Global().GetFlag("Show Menu Bar")) << "the locked box writes what it loaded";
    EXPECT_EQ(std::string(bed.Global().GetText("Locale").GetString()), "fr_CA");
}

// A stored 5 matches none of the three entries, so the list shows no text. Left alone, UpdateData
// keeps the 5 instead of replacing it with a list position; picking entry 2 stores 2.
TEST(GlobalGeneralPage, TheSortOrderListShowsItsThreeEntriesAndKeepsAStoredValueOutsideThem)
{
    struct {
        const char* name;
        int stored;
        const char* shown;
        int picked;   // -1: nothing picked
        int written;
    } cases[] = {
        {"alphabetically", 0, "Alphabetically", -1, 0},
        {"manually", 2, "Manually", -1, 2},
        {"picked", 0, "Alphabetically", 1, 1},
        {"outside_kept", 5, "", -1, 5},
        {"outside_then_picked", 5, "", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed;
        // Set before the page is built, because the list takes its selection from the stored
        // number at that point.
        bed.Global().SetNumber("Connect Dialog Sort Order", c.stored);
        GlobalGeneralPage page(bed.Global(), true, false, false);
        auto* combo = Widget<QComboBox>(page, "pcomboTreeSort");
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), "Alphabetically");
        EXPECT_EQ(combo->itemText(1), "Logically");
        EXPECT_EQ(combo->itemText(2), "Manually");
        EXPECT_EQ(combo->currentText().toStdString(), c.shown);
        if (c.picked >= 0)
            combo->setCurrentIndex(c.picked);
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(bed.Global().GetNumber("Connect Dialog Sort Order"), c.written);
    }
}

// Nothing is picked in the list; a change arises only when the stored locale does not match the
// entry shown. The stored fr_ca matches French (Canada) despite its case and keeps its spelling.
// The unknown xx falls back to English (United States), so UpdateData writes en_US and announces
// the change.
TEST(GlobalGeneralPage, TheLanguageIsStoredOnlyWhenItChangesAndTheChangeIsAnnounced)
{
    struct {
        const char* name;
        int product;
        const char* stored;
        const char* shown;
        const char* written;
        const char* message;   // null: none shown
    } cases[] = {
        {"french_kept", kProductFileClient, "fr_ca", "French (Canada)", "fr_ca", nullptr},
        {"unknown_portage", kProductFileClient, "xx", "English (United States)", "en_US",
         "The change to the Language will take effect the next time you start "},
        {"unknown_halyard", kProductTerminalClient, "xX_yy", "English (United States)", "en_US",
         "The change to the Language will take effect the next time you start "},
        {"empty_kept", kProductFileClient, "", "English (United States)", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionsBed bed(c.product == kProductTerminalClient ? kHalyardAlone : kPortageAlone);
        bed.Global().SetText("Locale", c.stored);
        GlobalGeneralPage page(bed.Global(), true, false, false);
        EXPECT_EQ(Widget<QComboBox>(page, "pcomboLanguages")->currentText().toStdString(), c.shown);
        // Placed before UpdateData, since that call is what raises the message.
        MessageBoxWatch watch(QMessageBox::Ok);
        ASSERT_TRUE(page.UpdateData());
        EXPECT_EQ(std::string(bed.Global().GetText("Locale").GetString()), c.written);
        // A null message in the table stands for no box at all, so cases that keep the locale must
        // also stay silent.
        EXPECT_EQ(watch.seen().shown, c.message != nullptr);
        if (c.message) {
            // The program's name, whichever program runs the page.
            EXPECT_EQ(BoxText(watch.seen()), std::string(c.message) + GetApplicationName() + ".");
            EXPECT_EQ(watch.seen().code, 0x61380037u);
            EXPECT_EQ(watch.seen().icon, QMessageBox::Warning);
            EXPECT_EQ(watch.seen().parent, nullptr);
        }
    }
}

}  // namespace
