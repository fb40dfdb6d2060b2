// The question forms of the file client, offscreen: the routines show them
// with no parent window and a timer plays the user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

#include "config/model/file_types.h"
#include "portage/core/prompts/logon_prompts.h"
#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/prompt_test_app.h"
#include "portage/core/prompts/replace_question.h"
#include "portage/core/prompts/transfer_type_question.h"
#include "portage/dialogs/prompt_forms.h"
#include "widgets/widget_test_support.h"

namespace {

using FormPlayer = twtest::ModalWatch;

// Connects the prompt routines to the real dialogs, so that a PromptFor call shows a form and
// returns the user's answer.
class PromptDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // The routines live apart from the dialogs and need this step before any of them is
        // called.
        InstallDialogPromptForms();
    }
    // Supplies the global settings and the file types that the overwrite and transfer type prompts
    // read and change.
    ScopedPromptApp m_app{false, true};
};

template <class T>
T* Child(QWidget* form, const char* name)
{
    // findChild matches the type as well as the object name, so a right name with the wrong widget
    // class gives null too.
    return form->findChild<T*>(name);
}

QPushButton* Standard(QWidget* form, QDialogButtonBox::StandardButton which)
{
    auto* box = Child<QDialogButtonBox>(form, "pbtnbox");
    // Null if the form has no button box, or if the box lacks that standard button.
    return box ? box->button(which) : nullptr;
}

// Runs the password form as a first attempt and as a retry. Everything of interest is copied out
// inside the callback, since the form belongs to the routine and is out of reach once it returns.
TEST_F(PromptDialogs, PasswordFormSaysWhenAnAttemptFailed)
{
    for (bool retry : {false, true}) {
        std::string title, instruction, shownFlag;
        // Starts as true so that the false expected below has to come from the form.
        bool saveShown = true;
        FormPlayer player([&](QDialog* form) {
            title = form->windowTitle().toStdString();
            instruction = Child<QLabel>(form, "plblPrompt")->text().toStdString();
            // isVisibleTo asks whether the box would show along with its form, so the answer does
            // not depend on the form being on screen already.
            saveShown = Child<QCheckBox>(form, "pchkSave")->isVisibleTo(form);
            auto* edit = Child<QLineEdit>(form, "peditPassword");
            shownFlag = edit->echoMode() == QLineEdit::Password ? "bullets" : "plain";
            edit->setText("typed");
            Standard(form, QDialogButtonBox::Cancel)->click();
        });
        VString password("", kStringSecure);
        bool save = false;
        // Blocks in the form's modal loop until the player presses Cancel, which comes back as 2.
        int result = PromptForPassword(&password, false, true, retry, &save);
        EXPECT_EQ("Enter FTP Password", title);
        EXPECT_EQ(retry ? "The login information you entered failed authentication on the FTP server.  Please verify "
                          "the password."
                        : "The FTP server requires a password.  Please enter a password now.",
                  instruction);
        EXPECT_FALSE(saveShown);
        EXPECT_EQ("bullets", shownFlag);
        // Cancel still hands back what was typed, in a secure string.
        EXPECT_EQ(2, result);
        EXPECT_STREQ("typed", password.GetString());
        EXPECT_TRUE(password.IsSecure());
    }
}

// The opposite of the password form: here Cancel throws the typed name away and "alice" stays. The
// ticked save box is dropped as well.
TEST_F(PromptDialogs, UserNameFormKeepsTheNameOnCancel)
{
    struct Case {
        const char* name;
        QDialogButtonBox::StandardButton press;
        int result;
        const char* answer;
        bool save;
    } cases[] = {
        {"ok", QDialogButtonBox::Ok, 1, "bob", true},
        {"cancel", QDialogButtonBox::Cancel, 2, "alice", false},
    };
    for (const Case& c : cases) {
        std::string preset;
        // Reads the preset before overwriting it, then types the same name and ticks the box in
        // both cases, so the results differ by the pressed button alone.
        FormPlayer player([&](QDialog* form) {
            auto* edit = Child<QLineEdit>(form, "peditUsername");
            preset = edit->text().toStdString();
            edit->setText("bob");
            Child<QCheckBox>(form, "pchkSave")->setChecked(true);
            Standard(form, c.press)->click();
        });
        VString user("alice");
        // Reset for each case; otherwise the true stored by the OK case would carry over into the
        // Cancel case.
        bool save = false;
        EXPECT_EQ(c.result, PromptForUsername(&user, true, false, &save)) << c.name;
        EXPECT_EQ("alice", preset) << c.name;
        EXPECT_STREQ(c.answer, user.GetString()) << c.name;
        EXPECT_EQ(c.save, save) << c.name;
    }
}

TEST_F(PromptDialogs, ProxyPasswordShowsTheServerPromptOnlyWhenThereIsOne)
{
    // An empty server prompt must hide its field, and a non-empty one must show it, markup
    // included.
    for (const char* serverPrompt : {"", "<b>proxy</b> says"}) {
        bool shown = false;
        FormPlayer player([&](QDialog* form) {
            shown = Child<QLineEdit>(form, "peditServerPrompt")->isVisibleTo(form);
            Child<QLineEdit>(form, "peditPassword")->setText("pp");
            Standard(form, QDialogButtonBox::Ok)->click();
        });
        VString password("", kStringSecure);
        bool save = false;
        EXPECT_EQ(1, PromptForProxyPassword(&password, true, serverPrompt, &save));
        EXPECT_EQ(*serverPrompt != '\0', shown);
        EXPECT_STREQ("pp", password.GetString());
    }
}

// Two prompts are open at once, the second raised from the first one's event loop. Each
// CancelResponsePrompt call must close the newest that is still open, because the outer call
// cannot return before the inner one has.
TEST_F(PromptDialogs, NestedResponsePromptsAreWithdrawnNewestFirst)
{
    std::string order;
    // Starts as true, so the false expected at the end proves that the last call ran and found no
    // prompt.
    bool innerClosed = false, outerClosed = false, third = true;
    int innerResult = 0, outerResult = 0;
    std::string instruction, promptLabel;
    int formsSeen = 0;
    // Called once per form. The first call records the outer form's texts and queues the inner
    // prompt; the second, for the inner form, queues its withdrawal. The order string collects the
    // sequence of events.
    FormPlayer player([&](QDialog* form) {
        ++formsSeen;
        if (formsSeen == 1) {
            instruction = Child<QLabel>(form, "plblPrompt")->text().toStdString();
            promptLabel = Child<QLabel>(form, "plblResponse")->text().toStdString();
            EXPECT_EQ(Qt::PlainText, Child<QLabel>(form, "plblResponse")->textFormat());
            EXPECT_TRUE(Child<QCheckBox>(form, "pchkSaveResponse")->isChecked());
            // A second prompt raised inside the first one's modal loop.
            QTimer::singleShot(0, [&] {
                VString answer;
                bool save = false;
                // Runs a nested modal loop and does not return until the inner form is withdrawn,
                // so "inner-ended" is always appended after "inner-withdrawn".
                innerResult = PromptForResponse(&answer, "inner", "Inner:", false, false, &save, &innerClosed);
                order += "inner-ended,";
                // Queued, so the outer prompt is withdrawn after this callback has returned to the
                // outer loop.
                QTimer::singleShot(0, [&] {
                    order += CancelResponsePrompt() ? "outer-withdrawn," : "none,";
                });
            });
        } else {
            // Withdrawing straight from the callback would close the form while it is still being
            // handled, so this too waits for the event loop.
            QTimer::singleShot(0, [&] { order += CancelResponsePrompt() ? "inner-withdrawn," : "none,"; });
        }
    });
    VString answer;
    bool save = true;
    outerResult = PromptForResponse(&answer, "The SCP shell command 'x' requires input.", "<i>Code:</i>", true,
                                    true, &save, &outerClosed);
    // Both prompts are gone by now, so there is nothing left to withdraw and the call reports
    // false.
    third = CancelResponsePrompt();
    EXPECT_EQ("inner-withdrawn,inner-ended,outer-withdrawn,", order);
    // A withdrawn prompt returns 2, the same as Cancel; the closed flag is what tells the two
    // apart.
    EXPECT_EQ(2, innerResult);
    EXPECT_TRUE(innerClosed);
    EXPECT_EQ(2, outerResult);
    EXPECT_TRUE(outerClosed);
    EXPECT_TRUE(save);  // a withdrawn prompt hands back its start value
    EXPECT_FALSE(third);
    EXPECT_EQ("The SCP shell command 'x' requires input.", instruction);
    EXPECT_EQ("<i>Code:</i>", promptLabel);
}

// Builds a question about one file for the overwrite tests. The name contains tags to show that
// labels do not render them, and the caller picks the target size.
OverwriteQuestion LocalTarget(uint64_t targetSize)
{
    OverwriteQuestion question;
    // The form enables buttons according to these flags. No "to all" choice is among them; the
    // tests that need one set batch.
    question.choices = kOverwriteOfferYes | kOverwriteOfferNo | kOverwriteOfferResume | kOverwriteOfferRename;
    question.fileName = "<b>report</b>.txt";
    question.sourcePath = "/remote/report.txt";
    question.sourceSize = 1536;
    question.targetPath = "/tmp/x/<b>report</b>.txt";
    question.targetSize = targetSize;
    return question;
}

TEST_F(PromptDialogs, OverwriteFormOfOneLocalFile)
{
    std::string shown;
    QStringList buttons;
    // Collects the enabled buttons of the box and then Rename, which is a separate button on the
    // form and so is not in the box's list.
    FormPlayer player([&](QDialog* form) {
        auto* box = Child<QDialogButtonBox>(form, "pbtnbox");
        for (QAbstractButton* b : box->buttons())
            if (b->isEnabled())
                buttons << b->text();
        if (Child<QPushButton>(form, "pbtnRename")->isVisibleTo(form))
            buttons << Child<QPushButton>(form, "pbtnRename")->text();
        auto* name = Child<QLabel>(form, "plblFilename");
        shown = name->text().toStdString() + "|" + (name->textFormat() == Qt::PlainText ? "plain" : "rich") + "|" +
                Child<QLabel>(form, "plblTargetFileSize")->text().toStdString() + "|" +
                Child<QLabel>(form, "plblSourceFileSize")->text().toStdString();
        // The box's Ok button is the one labelled Resume, which is why pressing it gives action 4.
        Standard(form, QDialogButtonBox::Ok)->click();
    });
    OverwriteQuestion question = LocalTarget(512);
    int32_t action = 0;
    // Starts as true so that the form has to clear it for a single answer.
    bool all = true;
    EXPECT_EQ(1, PromptForOverwrite(&action, &all, question));
    EXPECT_EQ(4, action);
    EXPECT_FALSE(all);
    // The order of buttons in a QDialogButtonBox follows the platform's style, so the texts are
    // sorted before they are compared.
    buttons.sort();
    EXPECT_EQ("&No,&Resume,&Yes,Rena&me...", buttons.join(",").toStdString());
    // The target's 512 stays in bytes, while the source's 1536 / 1024 is shown as 1.5 KB.
    EXPECT_EQ("<b>report</b>.txt|plain|512 bytes|1.5 KB", shown);
    EXPECT_EQ("/tmp/x/<b>report</b>.txt", std::string(question.targetPath.GetString()));
}

// Yes gives 1, No gives 2 and Resume gives 4, with the "to all" buttons giving the same action
// plus the all flag. Clearing the box stores No as the global action, but Resume and Cancel leave
// the setting alone.
TEST_F(PromptDialogs, OverwriteChoicesAndTheGlobalAction)
{
    struct Case {
        const char* name;
        bool batch;
        QDialogButtonBox::StandardButton press;
        bool clearShowDialog;
        int result;
        int32_t action;
        bool all;
        int32_t globalAction;
    } cases[] = {
        {"yes_to_all", true, QDialogButtonBox::YesToAll, false, 1, 1, true, 0},
        {"no_with_show_dialog_cleared", false, QDialogButtonBox::No, true, 1, 2, false, 2},
        {"no_to_all_cleared", true, QDialogButtonBox::NoToAll, true, 1, 2, true, 2},
        {"resume_ignores_the_box", false, QDialogButtonBox::Ok, true, 1, 4, false, 0},
        {"cancel", true, QDialogButtonBox::Cancel, true, 2, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Two of the cases store a new global action, which would change how the next case starts,
        // so each begins again from asking.
        m_app->m_global.SetOverwriteAction(kExistingFileAsk);
        FormPlayer player([&](QDialog* form) {
            if (c.clearShowDialog)
                Child<QCheckBox>(form, "pchkShowDialog")->setChecked(false);
            Standard(form, c.press)->click();
        });
        OverwriteQuestion question = LocalTarget(100);
        // The rows that press YesToAll, NoToAll or Cancel set this; the single-file form above
        // does not list those buttons as enabled.
        question.batch = c.batch;
        int32_t action = 0;
        bool all = false;
        EXPECT_EQ(c.result, PromptForOverwrite(&action, &all, question)) << c.name;
        EXPECT_EQ(c.action, action) << c.name;
        EXPECT_EQ(c.all, all) << c.name;
        EXPECT_EQ(c.globalAction, m_app->m_global.GetOverwriteAction()) << c.name;
    }
}

// This prompt takes a bare file name and no set of choices, and still offers all five buttons.
TEST_F(PromptDialogs, ReplaceFormOffersTheToAllChoicesForOneFile)
{
    QStringList buttons;
    std::string name;
    FormPlayer player([&](QDialog* form) {
        for (QAbstractButton* b : Child<QDialogButtonBox>(form, "pbtnbox")->buttons())
            buttons << b->text();
        name = Child<QLabel>(form, "plblFilename")->text().toStdString();
        EXPECT_FALSE(Child<QLabel>(form, "label")->pixmap(Qt::ReturnByValue).isNull()) << "no picture";
        Standard(form, QDialogButtonBox::NoToAll)->click();
    });
    int32_t action = 0;
    bool all = false;
    EXPECT_EQ(1, PromptForReplace("a&b.txt", &action, &all));
    EXPECT_EQ(2, action);
    EXPECT_TRUE(all);
    EXPECT_EQ(5, buttons.size());
    // In a label an ampersand can mark a shortcut key; the name must keep it as typed.
    EXPECT_EQ("a&b.txt", name);
}

// The type passed in, 2, preselects Binary. The player switches to ASCII and ticks the name box,
// so the answer is 1 and a new type holding that transfer type is added for "Makefile".
TEST_F(PromptDialogs, TransferTypeChoiceMadePermanentForAName)
{
    std::string boxes;
    FormPlayer player([&](QDialog* form) {
        auto* forName = Child<QCheckBox>(form, "pchkUseForFilename");
        auto* forExtension = Child<QCheckBox>(form, "pchkUseForExtension");
        boxes = std::string(forName->isVisibleTo(form) ? "name" : "") + (forExtension->isVisibleTo(form) ? "ext" : "");
        EXPECT_TRUE(Child<QRadioButton>(form, "pradioBinary")->isChecked());
        EXPECT_FALSE(Child<QLabel>(form, "label_3")->pixmap(Qt::ReturnByValue).isNull()) << "no picture";
        Child<QRadioButton>(form, "pradioASCII")->setChecked(true);
        // A click emits the clicked signal as it would for a user, which setChecked does not.
        forName->click();
        Standard(form, QDialogButtonBox::Ok)->click();
    });
    int32_t type = 2;
    bool all = true;
    EXPECT_EQ(1, PromptForTransferType(&type, &all, L"Makefile"));
    EXPECT_EQ("name", boxes);
    EXPECT_EQ(1, type);
    EXPECT_FALSE(all);
    const VFileTypeDefinition* added = m_app->m_types.FindForFileName(L"Makefile");
    // A missing type must stop the test here, as the next lines use the pointer.
    ASSERT_NE(nullptr, added);
    EXPECT_STREQ("Makefile File", added->GetName().GetString());
    EXPECT_EQ(1, added->m_transferType);
}

// A name with an extension gets the extension box and not the name box. Esc then returns 2 and
// leaves the type, the all flag and the list of file types untouched.
TEST_F(PromptDialogs, TransferTypeBoxesExcludeEachOtherAndCancelKeepsTheType)
{
    FormPlayer player([&](QDialog* form) {
        EXPECT_FALSE(Child<QCheckBox>(form, "pchkUseForFilename")->isVisibleTo(form));
        EXPECT_TRUE(Child<QCheckBox>(form, "pchkUseForExtension")->isVisibleTo(form));
        EXPECT_TRUE(Child<QRadioButton>(form, "pradioASCII")->isChecked());
        twtest::PressEscape(form);
    });
    int32_t type = 1;
    // OK clears this flag in the test above, so true here shows that Esc does not write it.
    bool all = true;
    EXPECT_EQ(2, PromptForTransferType(&type, &all, L"notes.txt"));
    EXPECT_EQ(1, type);
    EXPECT_TRUE(all);
    EXPECT_EQ(0, m_app->m_types.GetCount());
}

}  // namespace
