// The terminal client's global appearance page: the range checks of its
// three numbers, the scroll bars left alone in the file client, and the
// controls that follow their check boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "options/global_options/global_appearance_page.h"
#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"

namespace {

using namespace twtest;

// The application name for one scope.
class ApplicationNameScope {
public:
    // The comma expression runs App() before the name is read, so the saved name is the one in
    // force once the application has been set up.
    explicit ApplicationNameScope(const char* name) : saved_((App(), QCoreApplication::applicationName()))
    {
        QCoreApplication::setApplicationName(name);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
    // the name does not carry over to later tests.
    ~ApplicationNameScope() { QCoreApplication::setApplicationName(saved_); }

private:
    QString saved_;
};

TEST(GlobalAppearancePage, RangesOfTheThreeNumbers)
{
    struct Case {
        const char* name;
        const char* field;
        const char* text;
        bool accepted;
        const char* range;   // the message's text when refused
    };
    // The cases sit on the limits or one step outside them: 132 and 32000 columns pass, 131 and
    // 32001 do not. Empty text is refused even for the margin and the history, where 0 is
    // accepted, so it must not be read as 0. The range is null for accepted rows, because only the
    // refused branch uses it.
    const Case cases[] = {
        {"margin 1025", "peditLeftMargin", "1025", false, "between 0 and 1024"},
        {"margin 0", "peditLeftMargin", "0", true, nullptr},
        {"margin empty", "peditLeftMargin", "", false, "between 0 and 1024"},
        {"columns 131", "peditMaxColumns", "131", false, "between 132 and 32000"},
        {"columns 32001", "peditMaxColumns", "32001", false, "between 132 and 32000"},
        {"columns 132", "peditMaxColumns", "132", true, nullptr},
        {"columns 32000", "peditMaxColumns", "32000", true, nullptr},
        {"history 32001", "peditCommandHistory", "32001", false, "between 0 and 32000"},
        {"history empty", "peditCommandHistory", "", false, "between 0 and 32000"},
        {"history 0", "peditCommandHistory", "0", true, nullptr},
        {"history 32000", "peditCommandHistory", "32000", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new configuration for each case keeps the flag written by an accepted row from showing
        // up in a later refused one.
        GlobalOptionsBed bed(kHalyardAlone);
        GlobalAppearancePage page(bed.Global());
        page.show();
        auto* edit = page.findChild<QLineEdit*>(c.field);
        ASSERT_TRUE(edit);
        edit->setText(c.text);
        // The ticked box gives UpdateData something to write besides the number. Its flag then
        // tells whether a refused number stopped the whole page from being written or just its own
        // field.
        page.findChild<QCheckBox*>("pchkShowCommandWindow")->setChecked(true);
        // The watch has to exist before UpdateData, which is where the message box comes up.
        MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_EQ(page.UpdateData(), c.accepted);
        QTest::qWait(30);
        if (c.accepted) {
            EXPECT_FALSE(watch.seen().shown);
            EXPECT_TRUE(bed.Global().GetFlag("Show Chat Window"));
        } else {
            EXPECT_EQ(watch.seen().code, 0xE133000Du);
            EXPECT_TRUE(watch.seen().text.contains(c.range)) << watch.seen().text.toStdString();
            // QWidget::focusWidget gives the child that last received focus within the page, so
            // this does not depend on the window being active.
            EXPECT_EQ(page.focusWidget(), edit);
            // The refused text is left selected, ready to be typed over. For the empty rows both
            // sides are empty, so there this adds nothing to the focus check.
            EXPECT_EQ(edit->selectedText(), edit->text());
            EXPECT_FALSE(bed.Global().GetFlag("Show Chat Window")) << "nothing written";
        }
    }
    // 32000 columns are held as a 16-bit number and read back.
    GlobalOptionsBed bed(kHalyardAlone);
    {
        GlobalAppearancePage page(bed.Global());
        page.findChild<QLineEdit*>("peditMaxColumns")->setText("32000");
        ASSERT_TRUE(page.UpdateData());
    }
    bed.SaveAndRead();
    // The number is read through a second configuration over the stored files, so a value that was
    // right just in memory would not pass. 32000 still fits a signed 16-bit number, whose top is
    // 32767.
    EXPECT_EQ(bed.ReadBack(kProductTerminalClient)->GetNumber("Max Columns"), 32000);
}

TEST(GlobalAppearancePage, ScrollBarsInTheFileClientAndDependentControls)
{
    for (const char* program : {"Portage", "Halyard"}) {
        SCOPED_TRACE(program);
        // The application name and the bed's product are switched together: "Portage" runs as the
        // file client, "Halyard" as the terminal client, with both installed. The name is set
        // before the page is built.
        ApplicationNameScope name(program);
        GlobalOptionsBed bed(kBothClients, std::string(program) == "Halyard");
        // The two scroll bar flags get opposite values, so a page that swapped them or forced both
        // to one state would fail the checks below.
        bed.Global().SetFlag("Horizontal Scrollbar", true);
        bed.Global().SetFlag("Vertical Scrollbar", false);
        bed.Global().SetNumber("Button Bar Location", 1);
        GlobalAppearancePage page(bed.Global());
        page.show();
        auto* horizontal = page.findChild<QCheckBox*>("pchkShowHorizScrollBar");
        auto* vertical = page.findChild<QCheckBox*>("pchkShowVertScrollBar");
        bool portage = std::string(program) == "Portage";
        // Just the enabled state depends on the program; the check marks show the stored flags in
        // both.
        EXPECT_EQ(horizontal->isEnabled(), !portage);
        EXPECT_EQ(vertical->isEnabled(), !portage);
        EXPECT_TRUE(horizontal->isChecked());
        EXPECT_FALSE(vertical->isChecked());

        auto* bar = page.findChild<QCheckBox*>("pchkShowButtonBar");
        auto* location = page.findChild<QComboBox*>("pcomboButtonBarLocation");
        EXPECT_EQ(location->itemText(0), "bottom");
        EXPECT_EQ(location->itemText(1), "top");
        EXPECT_EQ(location->currentIndex(), 1);
        // The location shows its stored index 1, "top", while greyed, because the button bar box
        // starts unticked. Ticking and unticking it checks that the combo box follows in both
        // directions.
        EXPECT_FALSE(location->isEnabled());
        bar->setChecked(true);
        EXPECT_TRUE(location->isEnabled());
        bar->setChecked(false);
        EXPECT_FALSE(location->isEnabled());

        auto* elapsed = page.findChild<QCheckBox*>("pchkShowElapsedTime");
        auto* seconds = page.findChild<QCheckBox*>("pchkNeverShowSeconds");
        EXPECT_FALSE(seconds->isEnabled());
        elapsed->setChecked(true);
        EXPECT_TRUE(seconds->isEnabled());
        // The box can be ticked here because the elapsed time box has just enabled it; the flag is
        // checked after UpdateData.
        seconds->setChecked(true);

        // The scroll bar flags must come through unchanged even for Portage, where their boxes are
        // greyed.
        ASSERT_TRUE(page.UpdateData());
        EXPECT_TRUE(bed.Global().GetFlag("Horizontal Scrollbar"));
        EXPECT_FALSE(bed.Global().GetFlag("Vertical Scrollbar"));
        EXPECT_EQ(bed.Global().GetNumber("Button Bar Location"), 1) << "written while disabled";
        EXPECT_FALSE(bed.Global().GetFlag("User Button Bar"));
        EXPECT_TRUE(bed.Global().GetFlag("Never Show Seconds"));
    }
}

TEST(GlobalAppearancePage, InTheDialog)
{
    GlobalOptionsBed bed(kHalyardAlone);
    bool found = false;
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance"});
        // The lookup is made inside the callback, while the dialog is up, and just the answer is
        // kept for the check after the run.
        found = d.findChild<GlobalAppearancePage*>("GlobalAppearancePage") != nullptr;
        PressOk(d);
    });
    EXPECT_TRUE(found);
}

// Run in a child process on the Xvfb display by the test below.
TEST(GlobalAppearancePageScreen, DISABLED_Shots)
{
    for (const char* program : {"Portage", "Halyard"}) {
        ApplicationNameScope name(program);
        GlobalOptionsBed bed(kBothClients, std::string(program) == "Halyard");
        GlobalAppearancePage page(bed.Global());
        page.resize(460, 360);
        // The file name is the prefix plus the program, such as "global_appearance_page_Portage",
        // and has to match the list given to RunScreenshotsUnderXvfb below.
        ShowAndSaveScreenshot(&page, std::string("global_appearance_page_") + program);
    }
}

TEST(GlobalAppearancePageScreen, ScreenshotsUnderXvfb)
{
    // GoogleTest passes over tests with the DISABLED_ prefix unless told to run them, so the shots
    // stay out of an ordinary run. The string must follow any renaming of that test.
    RunScreenshotsUnderXvfb("GlobalAppearancePageScreen.DISABLED_Shots",
                            {"global_appearance_page_Portage", "global_appearance_page_Halyard"});
}

}  // namespace
