// "Edit Default Settings..." of the Default Session page over the real
// registry: the session options dialog on the Default session, the question
// whether the change goes to every saved session and each way of answering
// it, and what each answer writes into the session files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "options/global_options/default_session_page.h"
#include "options/screenshot_support.h"
#include "options/session_options/apply_default_changes_dialog.h"
#include "options/session_options/session_options_support.h"

namespace {

using namespace twtest;

// GoogleTest takes ownership of the environment, so the pointer is never deleted here. It exists
// so that the registration runs during static initialisation, before the tests start.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new BothClientsRegistry);

// The position counts: before[i] holds the text of kSessions[i], and index 1, "Work/beta", is the
// one the fixture makes read-only.
const char* const kSessions[] = {"alpha", "Work/beta", "Work/Deep/gamma"};

// kNoQuestion has no branch of its own in Edit; the runs that pass it check that the count of
// questions stays 0.
enum Answer { kNoQuestion, kEnter, kEscape, kClose, kChangeAll };

// What one run of the editor showed.
struct Seen {
    QString optionsTitle;
    int questions = 0;
    QString questionTitle;
    QString questionText;
    bool questionIcon = false;
    bool defaultOnlyIsDefault = false;
    // Taken directly after the answer's event was sent. For kChangeAll that is a press without a
    // release, so true means the press alone ended the dialog.
    bool endedOnPress = false;
    // Keeps its initial true when the run makes no change, so it says something only after
    // Edit(..., true, ...).
    bool audioBell = true;   // as the dialog was left
    // After Edit returns, this holds only the message boxes whose parent was the page itself.
    std::vector<SeenBox> boxes;
};

// Stores three sessions, remembers their text and drives the page through one edit at a time.
// GoogleTest builds a new fixture for each test, but several Edit calls inside one test work on
// the same stored files.
class DefaultSessionEdit : public ::testing::Test {
protected:
    DefaultSessionEdit() : bed(true)
    {
        // Only gamma gets a visual bell; alpha and beta are stored with it off. That lets a test
        // tell a copied member from one left alone.
        for (const char* path : kSessions)
            bed.StoreTerminal(path, "SSH2", [path](TerminalConfig& t) {
                // gamma's own value of a member the edit leaves alone.
                t.m_visualBell = std::string(path) == "Work/Deep/gamma";
            });
        // The folder file of "Work" names its subfolder "Deep" and its session "beta"; each name
        // is closed by a colon.
        bed.folder.Put("Sessions/Work/__FolderData__.ini", "S:\"Folder List\"=Deep:\nS:\"Session List\"=beta:\n");
        for (const char* path : kSessions)
            before.push_back(bed.Ini(path));
        // Done last, because the steps above still write and read beta. Mode 0444 leaves the file
        // readable, so its text can still be compared afterwards.
        chmod((bed.folder.Path() + "/Sessions/Work/beta.ini").c_str(), 0444);
    }

    // Presses "Edit Default Settings...", turns "Audio bell" over on the
    // Terminal page when `change`, ends the dialog with OK or Cancel and
    // answers the question as told.
    Seen Edit(bool ok, bool change, Answer answer)
    {
        Seen seen;
        GlobalAutoSessionPage page(bed.Global(), 530);
        page.show();
        // The watch has to exist before the button is clicked: a modal dialog holds the click
        // until it is ended, so only this handler can act on it. It is told what was shown and
        // picks its part by the dialog's type: options, question or message box.
        ModalWatch watch([&](QDialog* shown) {
            if (auto* options = qobject_cast<SessionOptionsDialog*>(shown)) {
                seen.optionsTitle = options->windowTitle();
                if (change) {
                    Select(*options, {"Terminal"});
                    auto* bell = Widget<QCheckBox>(*options, "pchkAudioBell");
                    // Turned over instead of set to a fixed value, so a run makes a change
                    // whatever state it finds. The new state is kept because the dialog is gone
                    // when the test compares it with the file.
                    bell->setChecked(!bell->isChecked());
                    seen.audioBell = bell->isChecked();
                }
                if (ok)
                    PressOk(*options);
                else
                    PressCancel(*options);
            } else if (auto* question = qobject_cast<ApplyDefaultSessionChangesDialog*>(shown)) {
                ++seen.questions;
                seen.questionTitle = question->windowTitle();
                seen.questionText = Widget<QLabel>(*question, "plblMessage")->text();
                seen.questionIcon = !Widget<QLabel>(*question, "plblIcon")->pixmap(Qt::ReturnByValue).isNull();
                auto* defaultOnly = Widget<QPushButton>(*question, "pbtnDefaultOnly");
                auto* all = Widget<QPushButton>(*question, "pbtnChangeAll");
                // Checks both buttons, since the Return key sent below goes to the dialog, which
                // hands it to its default button.
                seen.defaultOnlyIsDefault = defaultOnly->isDefault() && !all->isDefault();
                if (answer == kEnter)
                    QTest::keyClick(question, Qt::Key_Return);
                else if (answer == kEscape)
                    QTest::keyClick(question, Qt::Key_Escape);
                else if (answer == kClose)
                    question->close();
                else
                    QTest::mousePress(all, Qt::LeftButton);
                // A plain push button acts on release, and no release is sent for kChangeAll. The
                // state must be read before the fallback below closes a dialog that is still open.
                seen.endedOnPress = !question->isVisible();
                if (question->isVisible())
                    question->reject();
            } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                SeenBox b;
                b.text = box->text();
                b.icon = box->icon();
                b.code = box->property("tw_message_code").toUInt();
                // The parent is kept only to sort the boxes out after the click has returned.
                b.parent = box->parentWidget();
                seen.boxes.push_back(b);
                box->button(QMessageBox::Ok)->click();
            }
        });
        QTest::mouseClick(Widget<QPushButton>(page, "pbtnEditDefaultSettings"), Qt::LeftButton);
        Settle();
        // Boxes with another parent, or none, are dropped. The comparison is by address and is
        // made while the page still exists.
        seen.boxes.erase(std::remove_if(seen.boxes.begin(), seen.boxes.end(),
                                        [&](const SeenBox& b) { return b.parent != &page; }),
                         seen.boxes.end());
        return seen;
    }

    SessionOptionsBed bed;
    std::vector<std::string> before;
};

// The order of the two runs matters: the cancelled one must leave no "Default.ini" behind, and the
// second must then create it even though nothing was changed.
TEST_F(DefaultSessionEdit, CancelSavesNothingAndOkWithoutAChangeAsksNothing)
{
    Seen cancelled = Edit(false, true, kNoQuestion);
    EXPECT_EQ(cancelled.optionsTitle, "Session Options - Default ");
    EXPECT_EQ(cancelled.questions, 0);
    struct stat status;
    // stat gives a nonzero result when the file does not exist, and 0 once it does.
    EXPECT_NE(stat((bed.folder.Path() + "/Sessions/Default.ini").c_str(), &status), 0) << "nothing saved";

    Seen unchanged = Edit(true, false, kNoQuestion);
    EXPECT_EQ(unchanged.questions, 0);
    EXPECT_TRUE(unchanged.boxes.empty());
    EXPECT_EQ(stat((bed.folder.Path() + "/Sessions/Default.ini").c_str(), &status), 0) << "the Default saved";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bed.Ini(kSessions[i]), before[size_t(i)]) << kSessions[i];
}

TEST_F(DefaultSessionEdit, EnterEscapeAndCloseKeepTheChangeInTheDefaultSessionOnly)
{
    // The three rounds share one fixture, so a round starts from what the one before left in the
    // Default session.
    for (Answer answer : {kEnter, kEscape, kClose}) {
        SCOPED_TRACE(int(answer));
        Seen seen = Edit(true, true, answer);
        // Stops the test here if no question came, because the title, text and flags below would
        // then be mere initial values.
        ASSERT_EQ(seen.questions, 1);
        EXPECT_TRUE(seen.questionTitle.isEmpty());
        EXPECT_EQ(seen.questionText, "Do you want to apply the changes that you made to the default session to ALL "
                                     "of your sessions?\n\nWARNING: There is no UNDO for this change.");
        EXPECT_TRUE(seen.questionIcon);
        EXPECT_TRUE(seen.defaultOnlyIsDefault);
        EXPECT_TRUE(seen.boxes.empty());
        EXPECT_TRUE(Holds(bed.Ini("Default"), Dword("Audio Bell", seen.audioBell)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bed.Ini(kSessions[i]), before[size_t(i)]) << kSessions[i];
    }
}

// Of alpha, beta and gamma, beta cannot be written. The other two must still be updated, and the
// message must count 1 of 3.
TEST_F(DefaultSessionEdit, ChangeAllActsOnThePressAndCountsTheReadOnlySession)
{
    Seen seen = Edit(true, true, kChangeAll);
    ASSERT_EQ(seen.questions, 1);
    EXPECT_TRUE(seen.endedOnPress) << "the dialog ended before the button was released";
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].code, 0xA1380001u);
    EXPECT_EQ(BoxText(seen.boxes[0]),
              "Of your 3 sessions, 1 could not be updated because they are currently read-only.");
    EXPECT_EQ(seen.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(Holds(bed.Ini("Default"), Dword("Audio Bell", 0)));
    // The whole difference expected in a writable session: the line with 0 added and the line with
    // 1 removed. An extra changed line would fail the comparison, so this also shows that the rest
    // of the session is not overwritten by the Default's values.
    const std::vector<std::string> audioOff = {"+" + Lines(Dword("Audio Bell", 0))[0],
                                               "-" + Lines(Dword("Audio Bell", 1))[0]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSessions[i]);
        std::string after = bed.Ini(kSessions[i]);
        if (i == 1)
            EXPECT_EQ(after, before[size_t(i)]) << "read-only";
        else
            EXPECT_EQ(ChangedLines(before[size_t(i)], after), audioOff);
    }
    EXPECT_TRUE(Holds(bed.Ini("Work/Deep/gamma"), Dword("Visual Bell", 1))) << "its own value kept";
}

// Run in a child process on the Xvfb display by the test below.
TEST(ApplyDefaultChangesScreen, DISABLED_Shots)
{
    // The DISABLED_ prefix keeps GoogleTest from running this test unless disabled tests are asked
    // for.
    App();
    ApplyDefaultSessionChangesDialog dialog;
    dialog.show();
    UntilShown(&dialog);
    SaveScreenshot(&dialog, "apply_default_session_changes");
}

TEST(ApplyDefaultChangesScreen, ScreenshotsUnderXvfb)
{
    // Both strings must follow the test above: its full name, and the picture name it passes to
    // SaveScreenshot.
    RunScreenshotsUnderXvfb("ApplyDefaultChangesScreen.DISABLED_Shots", {"apply_default_session_changes"});
}

}  // namespace
