// The questions of opening a remote file: the cached copy and the upload of
// a changed one with their permanent answers read back through the store,
// and the open-action choices for a known and an unknown type.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <string>

#include "../../config/model/config_folder.h"
#include "../../options/screenshot_support.h"
#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "portage/dialogs/cached_copy_dialogs.h"
#include "portage/dialogs/open_action_dialogs.h"
#include "properties_test_support.h"
#include "support/case_names.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::Child;
using twtest::LabelText;

// Queues the click so that it arrives once DoModal runs its event loop; call it before DoModal or
// from a step already running inside it. Both arguments are captured by value because they are
// gone by the time the click happens.
void ClickLater(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    twtest::Later([dialog, which] { QTest::mouseClick(twtest::StandardButton(dialog, which), Qt::LeftButton); });
}

class FileQuestions : public ::testing::Test {
protected:
    void SetUp() override { twtest::App(); }
    // The global values as the store holds them after a save.
    bool StoredFlag(const char* name)
    {
        // A new GlobalConfig is built for each read, so the answer comes from what was saved and
        // not from the object the dialog changed.
        GlobalConfig reread(&folder.Open(), kProductFileClient);
        return reread.GetFlag(name);
    }
    int32_t StoredNumber(const char* name)
    {
        GlobalConfig reread(&folder.Open(), kProductFileClient);
        return reread.GetNumber(name);
    }
    twtest::ConfigFolder folder;
};

// One run of the cached-file question: what is stored beforehand, what the user does, and what
// must come back as the result and from the store.
struct CachedCase {
    const char* name;
    bool storedBefore;
    bool tick;
    QDialogButtonBox::StandardButton press;   // NoButton: Escape
    int result;
    bool storedAfter;
};
// googletest finds this overload by the parameter's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const CachedCase& c, std::ostream* os) { *os << c.name; }
// The rows cover setting the flag (false to true with Yes), clearing it (true to false with No),
// and an Escape that leaves false in place although the box was ticked.
const CachedCase kCachedCases[] = {
    {"NeverThenYes", false, true, QDialogButtonBox::Yes, 6, true},
    {"ClearedThenNoClearsIt", true, false, QDialogButtonBox::No, 7, false},
    {"NeverThenEscapeStoresNothing", false, true, QDialogButtonBox::NoButton, 2, false},
};

// FileQuestions already brings the googletest base class, so the parameter is added through
// WithParamInterface; TestWithParam would bring that base in a second time.
class CachedCopy : public FileQuestions, public ::testing::WithParamInterface<CachedCase> {};

TEST_P(CachedCopy, StoresTheNeverBoxOnlyWithAnAnswer)
{
    const CachedCase& c = GetParam();
    const char* option = "Never Use Cached File for Remote Editing";
    {
        // The inner block ends the life of the dialog and of this config before the stored flag is
        // read back below.
        GlobalConfig global(&folder.Open(), kProductFileClient);
        global.SetFlag(option, c.storedBefore);
        ASSERT_TRUE(global.Save(&folder.Root()));
        ConfirmUseCachedFileDialog dialog(&global);
        // The box starts cleared even in the case where the stored flag is true. That is why
        // answering No without touching it turns the flag off.
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "pchkNeverUseCached")->isChecked());
        // This step runs inside DoModal. ClickLater then queues one more step, which the same
        // modal loop picks up, while Escape is sent directly.
        twtest::Later([&] {
            if (c.tick)
                Child<QCheckBox>(&dialog, "pchkNeverUseCached")->click();
            if (c.press == QDialogButtonBox::NoButton)
                twtest::PressEscape(&dialog);
            else
                ClickLater(&dialog, c.press);
        });
        // The dialog changes the flag in the config object it was given; it is the save after the
        // run that carries the change to the folder.
        EXPECT_EQ(dialog.DoModal(), c.result);
        ASSERT_TRUE(global.Save(&folder.Root()));
    }
    EXPECT_EQ(StoredFlag(option), c.storedAfter);
}
INSTANTIATE_TEST_SUITE_P(Cases, CachedCopy, ::testing::ValuesIn(kCachedCases), twtest::NameOfCase());

TEST_F(FileQuestions, TheUploadAnswerIsStoredOnlyWhenNotToBeAskedAgain)
{
    // Each case pairs what the user does with three outcomes: the dialog's result, whether to
    // upload now, and the number kept for next time.
    struct Case {
        bool clearShow;
        QDialogButtonBox::StandardButton press;
        int result;
        bool upload;
        int32_t stored;
    };
    // With the box cleared, Yes stores 1, while No and Escape both store 2. With the box left
    // ticked, Yes still uploads but the number stays 0, so the question comes again.
    for (Case c : {Case{true, QDialogButtonBox::Yes, 6, true, 1}, Case{true, QDialogButtonBox::NoButton, 2, false, 2},
                   Case{false, QDialogButtonBox::Yes, 6, true, 0}, Case{true, QDialogButtonBox::No, 7, false, 2}}) {
        {
            GlobalConfig global(&folder.Open(), kProductFileClient);
            // All cases share one folder. Without this reset the 2 stored by the second case would
            // still be there in the third, which expects 0.
            global.SetNumber("Remote Edit Upload Action", 0);
            ConfirmUploadDialog dialog(nullptr, nullptr);
            auto* show = Child<QCheckBox>(&dialog, "pchkShowDialog");
            EXPECT_TRUE(show->isChecked());
            EXPECT_EQ(LabelText(&dialog, "plblFilename"), "") << "no session, no name";
            twtest::Later([&] {
                if (c.clearShow)
                    show->click();
                if (c.press == QDialogButtonBox::NoButton)
                    twtest::PressEscape(&dialog);
                else
                    ClickLater(&dialog, c.press);
            });
            int result = dialog.DoModal();
            EXPECT_EQ(result, c.result);
            // The box asks whether to show the dialog, so the meaning is reversed: clearing it
            // makes IsDontAskAgain() true.
            EXPECT_EQ(dialog.IsDontAskAgain(), c.clearShow);
            // One call does two things: it returns whether to upload now, and it writes the
            // permanent answer into the config if the question is not to be asked again. It must
            // come before the save.
            EXPECT_EQ(ApplyUploadAnswer(&global, result, dialog.IsDontAskAgain()), c.upload);
            ASSERT_TRUE(global.Save(&folder.Root(), true));
        }
        EXPECT_EQ(StoredNumber("Remote Edit Upload Action"), c.stored) << c.result;
    }
}

// A type definition with the given open command.
VFileTypeDefinition TypeWith(const char* command)
{
    VFileTypeDefinition type;
    type.SetName("Text Document");
    type.m_openCommand = command;
    return type;
}

// One open command, whether a program can be taken from it, and the text the dialog shows for it.
struct ProgramCase {
    const char* name;
    const char* command;
    bool valid;
    const char* shown;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }
// An empty command shows nothing, while one of blanks shows the invalid text; neither offers Open.
// A quoted program ends at the closing quote, so the blank in My Editor survives, and an unquoted
// one ends at the first blank: /usr/bin/vi -R gives /usr/bin/vi.
const ProgramCase kProgramCases[] = {
    {"Empty", "", false, ""},
    {"Blanks", "   ", false, "<invalid open command>"},
    {"QuotedPath", "\"/opt/My Editor/edit\" --new %1", true, "/opt/My Editor/edit"},
    {"UpToTheBlank", "/usr/bin/vi -R", true, "/usr/bin/vi"},
};

class OpenAction : public FileQuestions, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(OpenAction, ShowsTheProgramPartAndOffersOpenOnlyForOne)
{
    const ProgramCase& c = GetParam();
    VFileTypeDefinition type = TypeWith(c.command);
    // The start value -1 is none of the choices expected in these tests, so a Save found
    // afterwards must have been written by the dialog.
    int32_t action = -1;
    bool remember = false;
    FileOpenActionDialog dialog(&type, &action, &remember);
    // The dialog is shown before the modal run so that its labels and buttons can be checked in
    // line, without a queued step.
    dialog.show();
    dialog.resize(900, dialog.height());
    twtest::UntilShown(&dialog);
    EXPECT_EQ(dialog.IsProgramValid(), c.valid);
    EXPECT_EQ(LabelText(&dialog, "plblExecutable").toStdString(), c.shown);
    EXPECT_EQ(LabelText(&dialog, "plblTypeDescription"), "Text Document");
    EXPECT_EQ(Child<QRadioButton>(&dialog, "pradioOpen")->isEnabled(), c.valid);
    // Save As is preselected for each command, the valid ones included: pressing OK at once never
    // starts a program.
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "pradioSaveAs")->isChecked());
    ClickLater(&dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(action, kOpenActionSave);
    EXPECT_FALSE(remember);
}
INSTANTIATE_TEST_SUITE_P(Cases, OpenAction, ::testing::ValuesIn(kProgramCases), twtest::NameOfCase());

TEST_F(FileQuestions, OpenActionHandsBackTheChoiceAndTheRememberBox)
{
    VFileTypeDefinition type = TypeWith("/usr/bin/vi");
    int32_t action = -1;
    bool remember = false;
    FileOpenActionDialog dialog(&type, &action, &remember);
    twtest::Later([&] {
        // The command holds a valid program, so the radio button is enabled and takes the click;
        // with an empty command it would be disabled.
        Child<QRadioButton>(&dialog, "pradioOpen")->click();
        Child<QCheckBox>(&dialog, "pchkStoreSetting")->click();
        ClickLater(&dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(action, kOpenActionOpen);
    EXPECT_TRUE(remember);

    // Cancel touches neither output.
    int32_t untouched = -1;
    bool kept = true;
    FileOpenActionDialog cancelled(&type, &untouched, &kept);
    twtest::Later([&] {
        // The same two clicks as in the run above, so the ending alone decides whether the choice
        // is handed back.
        Child<QRadioButton>(&cancelled, "pradioOpen")->click();
        Child<QCheckBox>(&cancelled, "pchkStoreSetting")->click();
        ClickLater(&cancelled, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(cancelled.DoModal(), 2);
    EXPECT_EQ(untouched, -1);
    EXPECT_TRUE(kept);
}

TEST_F(FileQuestions, AnUnknownTypeOpensWithAProgramOrSaves)
{
    struct Case {
        QDialogButtonBox::StandardButton press;
        const char* caption;
        int result;
        int32_t action;
    };
    // Both ways forward give result 1 and differ in the action alone. Cancel gives 2 and leaves
    // the action at -1, so a caller has to look at the result first.
    for (Case c : {Case{QDialogButtonBox::Open, "Open Wit&h...", 1, kOpenActionOpenWith},
                   Case{QDialogButtonBox::Save, "Save &As...", 1, kOpenActionSave},
                   Case{QDialogButtonBox::Cancel, "Cancel", 2, -1}}) {
        int32_t action = -1;
        FileOpenActionNoTypeDialog dialog(&action);
        // The caption is compared with its ampersand, which marks the shortcut letter, so a
        // changed shortcut fails here as well.
        EXPECT_EQ(twtest::StandardButton(&dialog, c.press)->text().toStdString(), c.caption);
        ClickLater(&dialog, c.press);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.caption;
        EXPECT_EQ(action, c.action) << c.caption;
    }
}

TEST_F(FileQuestions, DISABLED_Screenshots)
{
    // No folder stands behind this config: the dialogs are drawn but not answered, and nothing is
    // saved.
    GlobalConfig global(nullptr, kProductFileClient);
    ConfirmUseCachedFileDialog cached(&global);
    ConfirmUploadDialog upload(nullptr, nullptr);
    VFileTypeDefinition type = TypeWith("\"/opt/My Editor/edit\" %1");
    int32_t action = 0;
    bool remember = false;
    FileOpenActionDialog known(&type, &action, &remember);
    FileOpenActionNoTypeDialog unknown(&action);
    // A common QWidget pointer lets one loop handle four different dialog classes. The dialogs
    // themselves are locals above and outlive the loop.
    struct Shot {
        QWidget* dialog;
        const char* name;
    };
    for (Shot shot : {Shot{&cached, "use_cached_file"}, Shot{&upload, "confirm_upload"},
                      Shot{&known, "open_action"}, Shot{&unknown, "open_action_unknown_type"}}) {
        shot.dialog->show();
        twtest::UntilShown(shot.dialog);
        twtest::SaveScreenshot(shot.dialog, shot.name);
        // Each dialog is hidden before the next one is shown, so that two are not on the screen
        // together.
        shot.dialog->hide();
    }
}

TEST(FileQuestionScreens, UnderXvfb)
{
    // The four names must agree with those in the Shot list of the disabled test, and the filter
    // with its full name.
    twtest::RunScreenshotsUnderXvfb("FileQuestions.DISABLED_Screenshots",
                                    {"use_cached_file", "confirm_upload", "open_action", "open_action_unknown_type"});
}

}  // namespace
