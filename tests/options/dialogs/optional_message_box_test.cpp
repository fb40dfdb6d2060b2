// The message box with its "do not show again" box: what each set of
// constructor arguments shows, and how the setting follows the box.
#include "options/dialogs/optional_message_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <string>

#include "screenshot_support.h"
#include "support/case_names.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/dialog_runners.h"

namespace {

// Each test sets up a ModalWatch and then calls RunOptionalMessageBox, which returns only after
// the dialog has ended. The watch's lambda therefore does the work in between: it finds the
// widgets through FormOf, checks or clicks them, and ends the dialog with a button or Escape. The
// call gives 1 for the first button and 2 for Escape, while the VProfile<bool> passed in shows
// what became of the setting. Pictures are taken by a disabled test that an enabled one starts by
// name.
struct Form {
    QLabel* icon;
    QLabel* message;
    QCheckBox* check;
    QPushButton* first;
    QPushButton* second;
};

// Finds the widgets by object name and gives null for one that is not there. The second button is
// expected to exist even in a box with one button, where it is hidden, so callers must ask
// isVisible rather than test the pointer.
Form FormOf(QDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>("pbtnbox");
    return {dialog->findChild<QLabel*>("plabelIcon"), dialog->findChild<QLabel*>("plabelMessageText"),
            dialog->findChild<QCheckBox*>("pchkShowDialog"), box ? box->button(QDialogButtonBox::Yes) : nullptr,
            box ? box->button(QDialogButtonBox::No) : nullptr};
}

struct BoxCase {
    const char* name;
    // In the cases here 0 stands for the warning icon, 1 for information, 2 for the question and 7
    // for no icon.
    int icon;
    // 0 makes the first button the default and 256 the second; with -1 the dialog chooses, and the
    // cases expect the first.
    int defaultButton;
    bool second;
    const char* checkText;
    bool setting;
    // 0 first, 1 second.
    int expectedDefault;
    QStyle::StandardPixmap expectedIcon;   // SP_CustomBase: none
    const char* expectedCheckText;
};

// Found by googletest through argument-dependent lookup, so a failing case is printed by its name
// instead of as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const char kStandardCheck[] = "&Do not display this message again";

class OptionalBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(OptionalBox, ShowsWhatItWasGiven)
{
    const BoxCase& c = GetParam();
    twtest::App();
    VProfile<bool> setting(c.setting);
    // Shows that the lambda ran; the checks inside it would otherwise be skipped without a
    // failure.
    bool inspected = false;
    twtest::ModalWatch watch([&](QDialog* dialog) {
        inspected = true;
        Form form = FormOf(dialog);
        ASSERT_TRUE(form.icon && form.message && form.check && form.first && form.second);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(GetApplicationName()));
        EXPECT_EQ(form.message->text(), "Close the session?");
        EXPECT_EQ(form.check->text().toStdString(), c.expectedCheckText);
        EXPECT_EQ(form.check->isChecked(), c.setting);
        EXPECT_EQ(form.first->text(), "Close");
        EXPECT_TRUE(form.first->isVisible());
        EXPECT_EQ(form.second->isVisible(), c.second);
        EXPECT_EQ(form.first->isDefault(), c.expectedDefault == 0);
        EXPECT_EQ(form.second->isDefault(), c.expectedDefault == 1);
        // An icon is compared by its pixels: the same style's standard icon is drawn at the size
        // of the one shown, since another size would give another image.
        QPixmap pixmap = form.icon->pixmap(Qt::ReturnByValue);
        if (c.expectedIcon == QStyle::SP_CustomBase) {
            EXPECT_TRUE(pixmap.isNull());
        } else {
            ASSERT_FALSE(pixmap.isNull());
            QPixmap standard = dialog->style()->standardIcon(c.expectedIcon, nullptr, dialog).pixmap(pixmap.size());
            EXPECT_EQ(pixmap.toImage(), standard.toImage());
        }
        twtest::PressEscape(dialog);
    });
    // The lambda ends with Escape, so the result is 2 in each case, also where only one button is
    // shown.
    EXPECT_EQ(RunOptionalMessageBox(nullptr, "Close the session?", c.checkText, &setting, "Close", c.second, c.icon,
                                    c.defaultButton),
              2);
    EXPECT_TRUE(inspected);
    // Showing the box and leaving it by Escape must not write to the setting.
    EXPECT_EQ(setting.GetValue(), c.setting);
}

// Traced for information_second_default: icon 1 must match the style's information icon, 256 with
// two buttons makes the second one the default, and the setting true means the box starts ticked.
const BoxCase kBoxCases[] = {
    {"warning_first_default", 0, 0, true, "", false, 0, QStyle::SP_MessageBoxWarning, kStandardCheck},
    {"information_second_default", 1, 256, true, "Stop &asking", true, 1, QStyle::SP_MessageBoxInformation,
     "Stop &asking"},
    {"question_own_default", 2, -1, true, "", true, 0, QStyle::SP_MessageBoxQuestion, kStandardCheck},
    {"no_icon_one_button", 7, 0, false, "", false, 0, QStyle::SP_CustomBase, kStandardCheck},
    {"warning_one_button_own_default", 0, -1, false, "Quiet", false, 0, QStyle::SP_MessageBoxWarning, "Quiet"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionalBox, ::testing::ValuesIn(kBoxCases), twtest::NameOfCase());

// How the dialog is ended, and what the setting holds at once and after.
TEST(OptionalBox, TheSettingFollowsTheBoxAtOnce)
{
    twtest::App();
    struct Run {
        bool tick;
        bool first;   // the first button, else Escape
        int result;
        bool setting;
    };
    // The first run ticks the box and presses Escape: the result is 2, yet the setting stays true.
    // Cancelling thus does not take the tick back, and the other runs show that the button pressed
    // has no effect on the setting.
    for (Run run : {Run{true, false, 2, true}, Run{true, true, 1, true}, Run{false, true, 1, false},
                    Run{false, false, 2, false}}) {
        VProfile<bool> setting(false);
        bool atOnce = false;
        twtest::ModalWatch watch([&](QDialog* dialog) {
            Form form = FormOf(dialog);
            if (run.tick) {
                QTest::mouseClick(form.check, Qt::LeftButton);
                // Read while the dialog is still open, which tells a setting written on the click
                // from one written when the dialog closes. Without a tick it stays false, so it
                // can be compared with run.tick.
                atOnce = setting.GetValue();
            }
            if (run.first)
                QTest::mouseClick(form.first, Qt::LeftButton);
            else
                twtest::PressEscape(dialog);
        });
        EXPECT_EQ(RunOptionalMessageBox(nullptr, "text", "", &setting, "OK", true, 0, 0), run.result);
        EXPECT_EQ(atOnce, run.tick);
        EXPECT_EQ(setting.GetValue(), run.setting);
    }
    // Unticking a set setting clears it, also when cancelled.
    VProfile<bool> set(true);
    twtest::ModalWatch watch([&](QDialog* dialog) {
        QTest::mouseClick(FormOf(dialog).check, Qt::LeftButton);
        twtest::PressEscape(dialog);
    });
    EXPECT_EQ(RunOptionalMessageBox(nullptr, "text", "", &set, "OK", true, 0, 0), 2);
    EXPECT_FALSE(set.GetValue());
}

TEST(OptionalBox, MarkupShowsAsWritten)
{
    twtest::App();
    VProfile<bool> setting(false);
    twtest::ModalWatch watch([&](QDialog* dialog) {
        Form form = FormOf(dialog);
        // The format has to be checked as well as the text: QLabel's text() gives back the string
        // as set even when the label renders it as markup.
        EXPECT_EQ(form.message->textFormat(), Qt::PlainText);
        EXPECT_EQ(form.message->text(), "<b>x</b>");
        twtest::PressEscape(dialog);
    });
    EXPECT_EQ(RunOptionalMessageBox(nullptr, "<b>x</b>", "", &setting, "OK", false, 1, 0), 2);
}

// The order follows the loops of the test below: icons 0, 1, 2, 7, and for each the box with two
// buttons before the one with one. That makes 4 x 2 = 8 names; question_one_button is at 2 x 2 + 1
// = 5.
const char* const kShotNames[] = {"optional_message_box_warning_two_buttons",
                                  "optional_message_box_warning_one_button",
                                  "optional_message_box_information_two_buttons",
                                  "optional_message_box_information_one_button",
                                  "optional_message_box_question_two_buttons",
                                  "optional_message_box_question_one_button",
                                  "optional_message_box_no_icon_two_buttons",
                                  "optional_message_box_no_icon_one_button"};

// Run in a child process on the Xvfb display by the test below.
TEST(OptionalBoxScreen, DISABLED_Shots)
{
    twtest::App();
    int shot = 0;
    for (int icon : {0, 1, 2, 7})
        for (bool second : {true, false}) {
            // Only the information boxes start ticked, so the pictures show the check box in both
            // states.
            VProfile<bool> setting(icon == 1);
            std::string name = kShotNames[shot++];
            twtest::ModalWatch watch([&](QDialog* dialog) {
                // The picture is taken only once the window is shown, and Escape comes last
                // because it ends the dialog.
                twtest::UntilShown(dialog);
                twtest::SaveScreenshot(dialog, name);
                twtest::PressEscape(dialog);
            });
            // With two buttons the second is the default (256), with one the first (0).
            RunOptionalMessageBox(nullptr,
                                  "You are about to edit settings for 3 sessions.  The first session's settings "
                                  "will be displayed in the Session Properties dialog.",
                                  "", &setting, "Close", second, icon, second ? 256 : 0);
        }
}

TEST(OptionalBox, ScreenshotsUnderXvfb)
{
    // The disabled test is named as text, so renaming it or its suite means changing this string
    // too.
    twtest::RunScreenshotsUnderXvfb("OptionalBoxScreen.DISABLED_Shots",
                                    std::vector<std::string>(std::begin(kShotNames), std::end(kShotNames)));
}

}  // namespace
