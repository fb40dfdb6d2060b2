/*
 * Shows real message boxes and checks both what appears on screen and which code the caller gets
 * back. The table-driven test sends a type word down two routes: VMessageBox shows it while a
 * MessageBoxWatch records the box and presses a button, and LayOutMessageBox gives the layout as
 * plain data. The watch has to exist before the call it observes, because the call returns only
 * once the box is answered. Smaller tests cover null texts, report and wide-string forms, dialog
 * modes, the remembered application name and wait cursors.
 */
#include "widgets/dialogs/message_box.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>

#include "foundation/reports/report_message.h"
#include "support/case_names.h"
#include "widgets/dialogs/application_name.h"
#include "widget_test_support.h"

namespace {

using Button = QMessageBox::StandardButton;

// In the type word the lowest hex digit picks the button set, the second the icon and the third
// the default button. 0x212 is therefore Abort/Retry/Ignore, the Critical icon and position 2,
// which is Ignore. An icon digit of 0 leaves the icon to the button set: Warning for 0x1, Question
// for 0x4.
struct BoxCase {
    std::string name;
    unsigned type;
    std::vector<Button> buttons;
    QMessageBox::Icon icon;
    int defaultPosition;   // -1: none set, the toolkit chooses
    Button press;
    int answer;
};

void PrintTo(const BoxCase& c, std::ostream* out)
{
    *out << c.name;
}

const Button kOk = QMessageBox::Ok, kCancel = QMessageBox::Cancel, kAbort = QMessageBox::Abort,
             kRetry = QMessageBox::Retry, kIgnore = QMessageBox::Ignore, kYes = QMessageBox::Yes,
             kNo = QMessageBox::No, kNone = QMessageBox::NoButton;

// The code is the place in this list plus one, so kRetry at index 3 gives 4. The order of the
// entries is thus the numbering itself, and a button outside the list gives 0.
int CodeOf(Button b)
{
    const Button order[] = {kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo};
    for (int i = 0; i < 7; ++i)
        if (order[i] == b)
            return i + 1;
    return 0;
}

class MessageBoxTypes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTypes, ShowsButtonsIconDefaultAndAnswersTheClick)
{
    twtest::App();
    const BoxCase& c = GetParam();
    twtest::MessageBoxWatch watch(c.press);
    int answer = VMessageBox(nullptr, "Body text", c.type, "Caption");
    const twtest::SeenBox& seen = watch.seen();
    ASSERT_TRUE(seen.shown);
    // The order on screen is the style's; the type word's order is the layout's.
    std::vector<Button> shown = seen.buttons, wanted = c.buttons;
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    std::vector<int> codes;
    for (Button b : c.buttons)
        codes.push_back(CodeOf(b));
    EXPECT_EQ(LayOutMessageBox(c.type).buttons, codes);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(LayOutMessageBox(c.type).defaultButton, c.defaultPosition);
    // Position -1 has no button to compare, and cast to size_t it would index far past the end.
    if (c.defaultPosition >= 0) {
        EXPECT_EQ(seen.defaultButton, c.buttons[(size_t)c.defaultPosition]);
    }
    EXPECT_EQ(seen.text, "Body text");
    EXPECT_EQ(seen.title, "Caption");
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_EQ(answer, c.answer);
}

// 0x300 asks for the fourth button of a set of one and 0x434 for the fifth of two, so both expect
// no default. The last row names no button to press, yet expects 2, the code of Cancel.
INSTANTIATE_TEST_SUITE_P(
    Types, MessageBoxTypes,
    ::testing::Values(
        BoxCase{"ok_warning_by_default", 0x0, {kOk}, QMessageBox::Warning, 0, kOk, 1},
        BoxCase{"ok_cancel_warning", 0x1, {kOk, kCancel}, QMessageBox::Warning, 0, kCancel, 2},
        BoxCase{"abort_retry_ignore_no_icon", 0x2, {kAbort, kRetry, kIgnore}, QMessageBox::NoIcon, 0,
                kAbort, 3},
        BoxCase{"retry_pressed", 0x2, {kAbort, kRetry, kIgnore}, QMessageBox::NoIcon, 0, kRetry, 4},
        BoxCase{"ignore_with_third_default", 0x212, {kAbort, kRetry, kIgnore}, QMessageBox::Critical,
                2, kIgnore, 5},
        BoxCase{"yes_no_cancel_question", 0x3, {kYes, kNo, kCancel}, QMessageBox::Question, 0, kYes, 6},
        BoxCase{"yes_no_question", 0x4, {kYes, kNo}, QMessageBox::Question, 0, kNo, 7},
        BoxCase{"yes_no_second_default", 0x124, {kYes, kNo}, QMessageBox::Question, 1, kYes, 6},
        BoxCase{"yes_no_information", 0x44, {kYes, kNo}, QMessageBox::Information, 0, kYes, 6},
        BoxCase{"retry_cancel", 0x5, {kRetry, kCancel}, QMessageBox::NoIcon, 0, kRetry, 4},
        BoxCase{"error_icon", 0x10, {kOk}, QMessageBox::Critical, 0, kOk, 1},
        BoxCase{"default_beyond_set_ignored", 0x300, {kOk}, QMessageBox::Warning, -1, kOk, 1},
        BoxCase{"default_four_or_more_ignored", 0x434, {kYes, kNo}, QMessageBox::Warning, -1, kNo, 7},
        BoxCase{"escape_on_cancel_box", 0x1, {kOk, kCancel}, QMessageBox::Warning, 0, kNone, 2}),
    twtest::NameOfCase());

TEST(MessageBox, SetWithoutButtonsAnswersNone)
{
    twtest::App();
    MessageBoxLayout layout = LayOutMessageBox(0x6);
    EXPECT_TRUE(layout.buttons.empty());
    EXPECT_EQ(layout.icon, 0u);
    // The toolkit puts an OK button on an empty box; it is not one of ours.
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_EQ(VMessageBox(nullptr, "x", 0x6, nullptr), 0);
}

TEST(MessageBox, NullCaptionShowsTheApplicationName)
{
    twtest::App();
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    VMessageBox(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(watch.seen().title, "WidgetTest");
    EXPECT_EQ(watch.seen().text, "");
}

TEST(MessageBox, ReportAndWideFormsShowTheirTexts)
{
    twtest::App();
    {
        VReportMessageParams report(0xE133000D);
        // Each argument is formatted alone, which is why both use %1; the order of the calls puts
        // 1 before 9 in the sentence.
        report.AddFormattedArgument("%1!d!", 1);
        report.AddFormattedArgument("%1!d!", 9);
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_EQ(VReportMessageBoxNoParent(report, 0x40, nullptr), 1);
        EXPECT_EQ(watch.seen().text.trimmed(), "Please enter an integer between 1 and 9.");
        EXPECT_EQ(watch.seen().icon, QMessageBox::Information);
    }
    {
        twtest::MessageBoxWatch watch(QMessageBox::Yes);
        EXPECT_EQ(ShowMessageBoxText(nullptr, L"Wide \u00e9", 0x4, L"Wide caption"), 6);
        EXPECT_EQ(watch.seen().text, QString::fromUtf8("Wide \xc3\xa9"));
        EXPECT_EQ(watch.seen().title, "Wide caption");
    }
}

TEST(DialogModes, LockPredicates)
{
    // The range runs past both ends of the locked modes. Modes 3 and 4 tell the predicates apart:
    // host info is locked there, connection info is not.
    for (int mode = -1; mode <= 6; ++mode) {
        EXPECT_EQ(IsConnectionInfoLockedMode(mode), mode == 1 || mode == 2) << mode;
        EXPECT_EQ(IsHostInfoLockedMode(mode), mode >= 1 && mode <= 4) << mode;
    }
}

TEST(ApplicationName, ReadOnceAndKept)
{
    twtest::App();
    EXPECT_STREQ(GetApplicationName(), "WidgetTest");
    QCoreApplication::setApplicationName("Renamed");
    EXPECT_STREQ(GetApplicationName(), "WidgetTest");
    // Qt holds the name for the whole process, so it is put back for the tests that expect
    // WidgetTest.
    QCoreApplication::setApplicationName("WidgetTest");
}

TEST(WaitCursor, NestsOnTheOverrideStack)
{
    twtest::App();
    BeginWaitCursor();
    BeginWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    // One end undoes one begin, so after the first of two the cursor is still overridden.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
