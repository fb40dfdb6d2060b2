// The global Color Schemes page: the first selection, which schemes can be
// edited and deleted, New, Edit and Delete through the name dialog, the
// editor and the question, the list written to the store only after a
// change, and the window transparencies.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>
#include <vector>

#include "options/global_options/color_schemes_page.h"
#include "options/global_options/global_options_support.h"
#include "options/screenshot_support.h"
#include "options/session_options/color_scheme_editor.h"
#include "options/session_options/new_color_scheme_dialog.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using namespace twtest;

// Answers the windows that open, in turn; a window beyond the steps is
// rejected and counted.
class Script {
public:
    using Step = std::function<void(QDialog*)>;
    explicit Script(std::vector<Step> steps)
        : steps_(std::move(steps)), watch_([this](QDialog* dialog) {
              // A window nobody planned for must still be closed, or its modal loop would never
              // return and the test would hang.
              if (next_ >= steps_.size()) {
                  ++unexpected;
                  dialog->reject();
                  return;
              }
              // The index moves on before the step runs. Pressing a button inside a step can open
              // the next window while that step is still on the stack, and the nested window must
              // get the following step, not the same one again.
              steps_[next_++](dialog);
          })
    {
    }
    // Tests compare this with 0 to show that no further window came up, such as an editor after a
    // refused name.
    int unexpected = 0;
    // Counts the steps that were started, since the index is raised before the call.
    size_t done() const { return next_; }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    // Declared last, so it is constructed after the steps and the index its callback uses, and
    // destroyed before them. The callback holds `this`, so a Script has to stay where it was
    // built.
    ModalWatch watch_;
};

// Only for dialogs whose button box is named "pbtnOkCancel". The class name in the message tells
// which window turned up instead.
void Press(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>("pbtnOkCancel");
    ASSERT_TRUE(box) << dialog->metaObject()->className();
    box->button(which)->click();
}

// The step keeps the pointer, not a copy of the text, which suits string literals because they
// live as long as the program. The cast makes the step fail on any window other than the name
// dialog.
Script::Step Name(const char* text, QDialogButtonBox::StandardButton press = QDialogButtonBox::Ok)
{
    return [text, press](QDialog* dialog) {
        ASSERT_TRUE(qobject_cast<NewColorSchemeDialog*>(dialog)) << dialog->metaObject()->className();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("peditColorSchemeName"), text);
        Press(dialog, press);
    };
}

// The editor, with its bold box flipped when `change`.
Script::Step Editor(QDialogButtonBox::StandardButton press, bool change = false)
{
    // The bold box is flipped, not set, so the result differs from the scheme as it was whatever
    // value it held before.
    return [press, change](QDialog* dialog) {
        ASSERT_TRUE(qobject_cast<ColorSchemesDialog*>(dialog)) << dialog->metaObject()->className();
        if (change)
            dialog->findChild<QCheckBox*>("pchkBold")->click();
        Press(dialog, press);
    };
}

// A message box: its text kept, the button pressed.
Script::Step Box(QString* text, QMessageBox::StandardButton press)
{
    // `text` is written when the box opens, so the QString has to outlive the Script; the tests
    // declare it first.
    return [text, press](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box) << dialog->metaObject()->className();
        *text = box->text();
        // button() returns null when the box has no such button. Rejecting it then still ends the
        // modal loop, and the text has already been kept.
        box->button(press) ? box->button(press)->click() : box->reject();
    };
}

// The schemes page's own controls: other pages of the dialog use the same
// object names.
QWidget& SchemesPage(QWidget& dialog)
{
    auto* page = dialog.findChild<GlobalColorSchemesPage*>();
    EXPECT_TRUE(page);
    return *page;
}

struct Page {
    // `page` is the first member and is built in the initializer list, so the lookups in the body
    // find finished widgets. The pointers belong to the page and are valid as long as this struct.
    explicit Page(GlobalConfig& config, const char* name = "") : page(config, name, 530)
    {
        list = page.findChild<QListWidget*>("plistSchemesList");
        edit = page.findChild<QPushButton*>("pbtnEdit");
        add = page.findChild<QPushButton*>("pbtnNew");
        remove = page.findChild<QPushButton*>("pbtnDelete");
    }
    // An empty string stands for "nothing current", so a comparison fails cleanly where a null
    // item would crash.
    QString Current() const { return list->currentItem() ? list->currentItem()->text() : QString(); }
    void SelectScheme(const QString& name)
    {
        auto found = list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The assert leaves the helper before found[0] is read from an empty list.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->setCurrentItem(found[0]);
    }
    GlobalColorSchemesPage page;
    QListWidget* list;
    QPushButton* edit;
    QPushButton* add;
    QPushButton* remove;
};

// An empty or unknown name falls back to Monochrome. A known name is matched without regard to
// case, and the list shows the stored spelling: "white / BLUE" selects "White / Blue".
TEST(ColorSchemesPage, TheFirstSelection)
{
    GlobalOptionsBed bed(kHalyardAlone);
    struct Case {
        const char* name;
        const char* selected;
    };
    for (const Case& c : {Case{"", "Monochrome"}, Case{"No Such Scheme", "Monochrome"},
                          Case{"white / BLUE", "White / Blue"}, Case{"Traditional", "Traditional"}}) {
        Page p(bed.Global(), c.name);
        EXPECT_EQ(p.Current(), c.selected) << c.name;
        // Nine schemes are there from the start. The counts in the tests below follow from it: 10
        // after New, 8 after Delete.
        EXPECT_EQ(p.list->count(), 9);
    }
    // Kept sorted by name.
    Page p(bed.Global());
    // Comparing neighbours is enough to prove the order of the whole list, and the strict "less
    // than" rules out two equal names as well.
    for (int row = 1; row < p.list->count(); ++row)
        EXPECT_LT(p.list->item(row - 1)->text(), p.list->item(row)->text());
}

TEST(ColorSchemesPage, WhatEachSchemeAllows)
{
    GlobalOptionsBed bed(kHalyardAlone);
    ProfileColorScheme mine(SolidColorScheme(0x112233, 0x445566));
    mine.SetName("Mine");
    // Added before the Page is made, because the page works on its own copy of the list, which
    // Schemes() returns.
    bed.Global().GetColorSchemes().Append(mine);
    struct Case {
        const char* scheme;
        bool edit, remove;
    };
    Page p(bed.Global());
    // Three kinds of scheme: "System" can be neither edited nor deleted, Monochrome and
    // Traditional can only be edited, and the rest allow both. Monochrome is also the scheme that
    // sessions fall back on when theirs is deleted.
    for (const Case& c : {Case{"System", false, false}, Case{"Monochrome", true, false},
                          Case{"Traditional", true, false}, Case{"Mine", true, true},
                          Case{"White / Blue", true, true}}) {
        p.SelectScheme(c.scheme);
        EXPECT_EQ(p.edit->isEnabled(), c.edit) << c.scheme;
        EXPECT_EQ(p.remove->isEnabled(), c.remove) << c.scheme;
    }
    // A double click on "System" opens nothing.
    p.page.show();
    p.SelectScheme("System");
    // With no steps, any window that opens is rejected and counted, so a failure shows up as a
    // number and not as a hang.
    Script none({});
    // The rectangle is in viewport coordinates, and the page was shown above so that the item has
    // been laid out. The double click therefore goes to the viewport and not to the list widget.
    QRect rect = p.list->visualItemRect(p.list->currentItem());
    // An editor would be run within the double click.
    QTest::mouseDClick(p.list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(none.unexpected, 0);
}

TEST(ColorSchemesPage, NewRefusesNamesTheListOrTheStoreCannotTake)
{
    GlobalOptionsBed bed(kHalyardAlone);
    struct Case {
        const char* typed;
        const char* message;
    };
    // The first name differs from an existing one in case only, the second is nothing but blanks,
    // and the third holds a double quote. The store puts names between double quotes, as in
    // B:"Dark Sea"=, which leaves no room for one inside.
    for (const Case& c : {Case{"white / blue", "'white / blue' already exists."},
                          Case{"   ", "The color scheme name must be specified."},
                          Case{"Say \"hi\"", "The color scheme name contains an illegal character: ' \" '."}}) {
        Page p(bed.Global());
        QString text;
        {
            Script script({Name(c.typed), Box(&text, QMessageBox::Ok)});
            p.add->click();
            // Lets events run until both the name dialog and the message have been answered, in
            // case the message is not finished when click() returns.
            twtest::PumpUntil([&script] { return script.done() == 2u; });
            EXPECT_EQ(script.done(), 2u) << c.typed;
            EXPECT_EQ(script.unexpected, 0) << c.typed;   // no editor opened
        }
        EXPECT_EQ(text.trimmed(), c.message) << c.typed;
        // A refused name leaves no trace: no entry is added, and the list does not count as
        // modified.
        EXPECT_EQ(p.page.Schemes().Count(), 9) << c.typed;
        EXPECT_FALSE(p.page.IsListModified()) << c.typed;
    }
}

TEST(ColorSchemesPage, NewThenCancelOrOk)
{
    GlobalOptionsBed bed(kHalyardAlone);
    {
        Page p(bed.Global(), "Traditional");
        // The name is accepted and the editor then cancelled. The new scheme must not stay behind
        // in the page's list or in the widget.
        Script script({Name("Dark Sea"), Editor(QDialogButtonBox::Cancel)});
        p.add->click();
        EXPECT_EQ(p.page.Schemes().Count(), 9);
        EXPECT_EQ(p.list->count(), 9);
        EXPECT_FALSE(p.page.IsListModified());
    }
    // A second page on the same config, which the cancelled attempt left as it was.
    Page p(bed.Global(), "Traditional");
    {
        Script script({Name("Dark Sea"), Editor(QDialogButtonBox::Ok, true)});
        p.add->click();
        EXPECT_EQ(script.unexpected, 0);
    }
    ASSERT_EQ(p.page.Schemes().Count(), 10);
    EXPECT_EQ(p.Current(), "Dark Sea");
    EXPECT_TRUE(p.page.IsListModified());
    // A copy of the scheme that was current, with the editor's change.
    ColorScheme expected = bed.Global().GetColorSchemes().Find("Traditional").GetValue();
    // Mirrors the click on the bold box, the only difference allowed between the copy and
    // "Traditional".
    expected.overstrikeBold = expected.overstrikeBold ? 0 : 1;
    EXPECT_TRUE(p.page.Schemes().Find("Dark Sea").GetValue() == expected);
    EXPECT_TRUE(p.page.UpdateData());
    // The whole list, with force.
    std::string stored = bed.folder.Read("Color Schemes.ini");
    EXPECT_NE(stored.find("B:\"Dark Sea\"=00000044"), std::string::npos) << stored;
    EXPECT_NE(stored.find("B:\"Traditional\"=00000044"), std::string::npos) << stored;
}

// Pressing OK in the editor is not what marks the list as modified; the scheme has to differ
// afterwards. The first run changes nothing, the second flips the bold box.
TEST(ColorSchemesPage, EditWithoutAChangeLeavesThePageUnmodified)
{
    GlobalOptionsBed bed(kHalyardAlone);
    Page p(bed.Global(), "White / Blue");
    {
        Script script({Editor(QDialogButtonBox::Ok)});
        p.edit->click();
        EXPECT_EQ(script.done(), 1u);
    }
    EXPECT_FALSE(p.page.IsListModified());
    {
        Script script({Editor(QDialogButtonBox::Ok, true)});
        p.edit->click();
    }
    EXPECT_TRUE(p.page.IsListModified());
    // The page's copy holds the edit while the config still has the old value, because UpdateData
    // has not been called.
    EXPECT_FALSE(p.page.Schemes().Find("White / Blue").GetValue() ==
                 bed.Global().GetColorSchemes().Find("White / Blue").GetValue());
}

TEST(ColorSchemesPage, DeleteAsksThenTheValueLeavesTheStore)
{
    GlobalOptionsBed bed(kHalyardAlone, true);
    // Puts the full list into the file first. Without it, the missing name at the end would prove
    // nothing.
    ASSERT_TRUE(bed.Global().GetColorSchemes().Save(&bed.folder.Root(), true));
    QString asked;
    int result = RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance", "Advanced"});
        auto* list = Widget<QListWidget>(SchemesPage(d), "plistSchemesList");
        auto found = list->findItems("White / Blue", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
        {
            // Cancel in the question keeps all nine schemes. The block also ends this Script
            // before the next one is made, so the two cannot compete for a window.
            QString cancelled;
            Script script({Box(&cancelled, QMessageBox::Cancel)});
            Widget<QPushButton>(SchemesPage(d), "pbtnDelete")->click();
            EXPECT_EQ(list->count(), 9);
        }
        Script script({Box(&asked, QMessageBox::Ok)});
        Widget<QPushButton>(SchemesPage(d), "pbtnDelete")->click();
        EXPECT_EQ(list->count(), 8);
        // The deleted row was the current one; afterwards the first row is current.
        EXPECT_EQ(list->currentRow(), 0);
        PressOk(d);
    });
    // 1 is QDialog::Accepted.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(asked.trimmed(), "Sessions using this color scheme will default to Monochrome.\n\nDo you still want to delete?");
    std::string stored = bed.folder.Read("Color Schemes.ini");
    EXPECT_EQ(stored.find("White / Blue"), std::string::npos) << stored;
    // Find returns Monochrome for a name it does not have, so this result shows that the scheme is
    // gone from memory. The same check on the freshly loaded list below shows it for the file.
    EXPECT_STREQ(bed.Global().GetColorSchemes().Find("White / Blue").GetName().GetString(), "Monochrome");
    ProfileColorSchemeList again;
    again.Load(&bed.folder.Open());
    EXPECT_EQ(again.Count(), 8);
    EXPECT_STREQ(again.Find("White / Blue").GetName().GetString(), "Monochrome");
}

TEST(ColorSchemesPage, OkWithoutAChangeWritesNothing)
{
    GlobalOptionsBed bed(kHalyardAlone);
    // Gives the file a known content, so that the comparison at the end is between two real texts.
    ASSERT_TRUE(bed.Global().GetColorSchemes().Save(&bed.folder.Root(), true));
    const std::string before = bed.folder.Read("Color Schemes.ini");
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance", "Advanced"});
        // Going to another page is one occasion on which a changed list is written and OK is
        // another; both are passed here without a change.
        Select(d, {"Terminal"});
        PressOk(d);
    });
    EXPECT_EQ(bed.folder.Read("Color Schemes.ini"), before);
}

// The list, once written when the page was left, is what the store holds
// also after the dialog is cancelled and the options reverted.
TEST(ColorSchemesPage, CancelAfterTheListWasWrittenKeepsMemoryAndStoreAlike)
{
    GlobalOptionsBed bed(kHalyardAlone);
    RunGlobalDialog(bed.Global(), ClientArgs(bed.Product()), [&](GlobalOptionsDialog& d) {
        Select(d, {"Terminal", "Appearance", "Advanced"});
        {
            Script script({Name("Dark Sea"), Editor(QDialogButtonBox::Ok, true)});
            Widget<QPushButton>(SchemesPage(d), "pbtnNew")->click();
        }
        // Leaving the page writes the list, so the Cancel that follows comes too late to take
        // "Dark Sea" out of the file.
        Select(d, {"Terminal"});
        PressCancel(d);
    });
    // Reverting must not bring back the older list in memory, or memory would hold 9 schemes and
    // the file 10.
    bed.Global().RevertAll();
    ProfileColorSchemeList stored;
    stored.Load(&bed.folder.Open());
    const ProfileColorSchemeList& memory = bed.Global().GetColorSchemes();
    ASSERT_EQ(stored.Count(), 10);
    ASSERT_EQ(memory.Count(), stored.Count());
    for (int i = 0; i < stored.Count(); ++i) {
        ProfileColorScheme s = stored.At(i);
        // A missing name would come back as Monochrome, so the names are compared before the
        // values.
        ProfileColorScheme m = memory.Find(s.GetName().GetString());
        EXPECT_STREQ(m.GetName().GetString(), s.GetName().GetString());
        EXPECT_TRUE(m.GetValue() == s.GetValue()) << s.GetName().GetString();
        // Nothing may be left marked as waiting to be written, since the file already holds it.
        EXPECT_FALSE(m.IsChanged()) << s.GetName().GetString();
    }
}

TEST(ColorSchemesPage, TransparencySliders)
{
    GlobalOptionsBed bed(kHalyardAlone);
    GlobalConfig& config = bed.Global();
    // The checks below count on this start value: both labels read "255" before a slider is moved.
    ASSERT_EQ(config.GetNumber("Active Window Alpha Transparency"), 255);
    Page p(config);
    auto* active = p.page.findChild<QSlider*>("psliderActiveWindow");
    auto* inactive = p.page.findChild<QSlider*>("psliderInactiveWindow");
    // The active window's slider stops at 15, so that window cannot be made fully transparent,
    // while the inactive one goes down to 0.
    EXPECT_EQ(active->minimum(), 15);
    EXPECT_EQ(active->maximum(), 255);
    EXPECT_EQ(inactive->minimum(), 0);
    EXPECT_EQ(inactive->maximum(), 255);
    EXPECT_EQ(active->tickInterval(), 15);
    EXPECT_EQ(inactive->tickInterval(), 15);
    for (const char* name : {"plabelActiveWindowRange", "plabelInactiveWindowRange"}) {
        auto* label = p.page.findChild<QLabel*>(name);
        // Room for three digits is reserved, so the label does not change width as the value goes
        // from two digits to three.
        EXPECT_EQ(label->minimumSize(), label->fontMetrics().size(0, "000")) << name;
        EXPECT_EQ(label->text(), "255") << name;
    }
    // QSlider clamps to its range, so 0 becomes the minimum, 15.
    active->setValue(0);
    EXPECT_EQ(active->value(), 15);
    active->setValue(200);
    EXPECT_EQ(p.page.findChild<QLabel*>("plabelActiveWindowRange")->text(), "200");
    // The label follows the slider at once, but the config is not touched before UpdateData.
    EXPECT_FALSE(config.GetFlag("Alpha Transparency"));
    EXPECT_TRUE(p.page.UpdateData());
    EXPECT_TRUE(config.GetFlag("Alpha Transparency"));
    EXPECT_EQ(config.GetNumber("Active Window Alpha Transparency"), 200);
    active->setValue(255);
    inactive->setValue(0);
    EXPECT_TRUE(p.page.UpdateData());
    // The active window is opaque again at 255, yet the flag stays on because the inactive value
    // is 0.
    EXPECT_TRUE(config.GetFlag("Alpha Transparency"));
    EXPECT_EQ(config.GetNumber("Active Window Alpha Transparency"), 255);
    EXPECT_EQ(config.GetNumber("Inactive Window Alpha Transparency"), 0);
}

// Run in a child process on the Xvfb display by the test below.
TEST(ColorSchemesPageScreen, DISABLED_Shots)
{
    GlobalOptionsBed bed(kHalyardAlone, true);
    GlobalOptionsArgs args = ClientArgs(bed.Product());
    args.colorSchemeName = "System";
    // The dialog is built directly instead of through RunGlobalDialog, and show() returns at once,
    // so the test itself can move between pages and take the pictures.
    GlobalOptionsDialog dialog(bed.Global(), args.colorSchemeName, args.trayEnabled, args.menuBarLocked,
                               args.toolbarLocked, args.blinkInterval, args.printing, false, nullptr, nullptr,
                               nullptr, nullptr, false);
    dialog.show();
    Select(dialog, {"Terminal", "Appearance", "Advanced"});
    UntilShown(&dialog);
    SaveScreenshot(&dialog, "color_schemes_page_system");
    Select(dialog, {"Terminal", "Appearance", "ANSI Color"});
    UntilShown(&dialog);
    SaveScreenshot(&dialog, "global_ansi_color_page");
}

TEST(ColorSchemesPageScreen, ScreenshotsUnderXvfb)
{
    // The filter and both file names repeat what the test above uses and have to change together
    // with it.
    RunScreenshotsUnderXvfb("ColorSchemesPageScreen.DISABLED_Shots",
                            {"color_schemes_page_system", "global_ansi_color_page"});
}

}  // namespace
