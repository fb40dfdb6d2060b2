/*
 * Drives the prompt dialog and the right-click popup with keys, clicks and focus events, and
 * checks what they hand back. RunPromptDialog() and DoModal() block until their window closes, so
 * those tests queue a ModalAnswers step beforehand, and its timer runs the step from inside the
 * modal loop. The other tests show a PromptDialog without such a loop and read GetResponse() while
 * it is open. Much of this is about a masked default, which the edit never shows in clear but
 * which stays the answer until the user edits it.
 */
#include "halyard/mainframe/prompt_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/session/tab_bed.h"
#include "widgets/dialogs/application_name.h"

namespace {

using Halyard::PromptDialog;
using twtest::ModalAnswers;

QLineEdit* Edit(QWidget* dialog) { return dialog->findChild<QLineEdit*>("peditResponse"); }

// `shown` is compared with the edit's text before any typing, and `answer` with the response after
// OK.
struct PromptCase {
    const char* name;
    const char* defaultAnswer;
    bool password;
    const char* typed;   // null: nothing typed
    const char* shown;   // what the focused edit shows: a masked default leaves it empty
    const char* answer;
};
// gtest finds this by argument-dependent lookup, so it has to stay in PromptCase's namespace.
// Without it a failing case is printed as raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class Prompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompts, OkReturnsWhatTheUserMeant)
{
    twtest::TabTestApp();
    const PromptCase& c = GetParam();
    ModalAnswers answers;
    std::string shown;
    // Queued before the blocking call below. The lambda captures locals by reference, which is
    // sound because they outlive that call.
    answers.Then([&](QWidget* dialog) {
        shown = Edit(dialog)->text().toStdString();
        if (c.typed) {
            Edit(dialog)->setFocus();
            // Keys go in at the cursor or over the selection. "root" typed into "guest" gives
            // "root" only if the whole default is selected.
            QTest::keyClicks(Edit(dialog), c.typed);
        }
        ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    // No row expects this text, so a call that returned 1 without storing an answer would fail the
    // comparison.
    VString response("untouched");
    EXPECT_EQ(Halyard::RunPromptDialog("Password:", "Login", c.defaultAnswer, c.password, nullptr, response), 1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_STREQ(response.GetString(), c.answer);
}

// The last argument turns each row's name into part of the test's name, so names may hold only
// letters, digits and underscores, and no two may be equal.
INSTANTIATE_TEST_SUITE_P(
    Answers, Prompts,
    ::testing::Values(PromptCase{"MaskedDefaultReturnedWhenNothingIsTyped", "s3cret", true, nullptr, "", "s3cret"},
                      PromptCase{"MaskedDefaultReplacedByTyping", "s3cret", true, "new", "", "new"},
                      PromptCase{"MaskedWithoutDefaultStartsEmpty", "", true, "x", "", "x"},
                      PromptCase{"PlainDefaultIsShownAndReturned", "guest", false, nullptr, "guest", "guest"},
                      PromptCase{"PlainDefaultIsSelectedSoTypingReplacesIt", "guest", false, "root", "guest", "root"}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

TEST(PromptDialogs, TypingAndDeletingGivesAnEmptyAnswerNotTheDefault)
{
    twtest::TabTestApp();
    PromptDialog dialog("Password:", "", "s3cret", true);
    dialog.show();
    QLineEdit* edit = Edit(&dialog);
    edit->setFocus();
    // One letter typed and deleted leaves the edit as empty as it began, yet the answer must now
    // be empty. The text alone therefore cannot decide whether the default applies; the dialog has
    // to know that an edit took place.
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_STREQ(dialog.GetResponse().GetString(), "");
    EXPECT_EQ(dialog.windowTitle().toStdString(), GetApplicationName()) << "an empty title";
}

TEST(PromptDialogs, TheMaskedDefaultSurvivesTheEditsFocusChanges)
{
    twtest::TabTestApp();
    PromptDialog dialog("Password:", "Login", "s3cret", true);
    dialog.show();
    QLineEdit* edit = Edit(&dialog);
    // The events are sent straight to the edit, so the test does not depend on the window really
    // getting the focus. sendEvent() returns after they are handled, and the text can be read at
    // once.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->text().toStdString(), "") << "the placeholder is never edited";
    QApplication::sendEvent(edit, &out);
    // Eight stars stand for a default of six characters, so the mask does not follow its length.
    EXPECT_EQ(edit->text().toStdString(), "********");
    QApplication::sendEvent(edit, &in);
    EXPECT_STREQ(dialog.GetResponse().GetString(), "s3cret");
}

TEST(PromptDialogs, CancelLeavesTheAnswerUntouched)
{
    twtest::TabTestApp();
    ModalAnswers answers;
    answers.Then([](QWidget* dialog) {
        // Something is typed first, so that Cancel has a changed edit to discard.
        QTest::keyClicks(Edit(dialog), "typed");
        ModalAnswers::Press(dialog, QDialogButtonBox::Cancel);
    });
    VString response("before");
    EXPECT_EQ(Halyard::RunPromptDialog("Name:", "Ask", "x", false, nullptr, response), 2);
    EXPECT_STREQ(response.GetString(), "before");
}

TEST(RightClickPopups, EachButtonStoresItsChoiceAndEscapeChangesNothing)
{
    twtest::TabTestApp();
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    struct {
        const char* button;  // null: Escape
        bool before;
        int result;
        bool after;
    } cases[] = {{"pbtnPasteClipboard", false, 1, true},
                 {"pbtnDisplayContextMenu", true, 1, false},
                 {nullptr, true, 2, true}};
    for (const auto& c : cases) {
        // The flag is set anew for each row. Both button rows start from the opposite of the value
        // they expect, so a button that stored nothing would fail, while Escape must leave true as
        // it was.
        global->SetFlag("Paste On Right Button", c.before);
        ModalAnswers answers;
        answers.Then([&](QWidget* popup) {
            popup->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/right_click_popup.png"), "PNG");
            if (c.button)
                QTest::mouseClick(popup->findChild<QPushButton*>(c.button), Qt::LeftButton);
            else
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        Halyard::RightClickPopup popup;
        EXPECT_EQ(popup.DoModal(), c.result) << (c.button ? c.button : "Escape");
        EXPECT_EQ(global->GetFlag("Paste On Right Button"), c.after) << (c.button ? c.button : "Escape");
    }
}

}  // namespace
