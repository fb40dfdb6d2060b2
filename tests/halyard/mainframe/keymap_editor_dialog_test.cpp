// The key map editor's file handling with the user's answers scripted: a
// save that cannot be written leads into Save As until a name works, and
// Close with changes asks first; then the dialog as a user sees it.
#include "halyard/mainframe/keymap_editor_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QFileDialog>
#include <QPushButton>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "config/model/terminal_config.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "widgets/dialogs/result_codes.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/widgets/widget_test_support.h"

namespace {

using Halyard::KeymapEditorDialogBase;

// Replaces the editor's two points of contact with the user by queues that a test fills, so Save
// and QueryClose run without a window. Each request is recorded before it is answered, which lets
// a test check both what was asked and in what order.
struct Scripted : KeymapEditorDialogBase {
    Scripted(const char* name, const char* file) : KeymapEditorDialogBase(name, file) {}
    bool ChooseFile(bool, uint32_t title, const VString& initial, VString* path) override
    {
        offered.push_back(initial.GetString());
        titles.push_back(title);
        // An empty queue plays a user who cancels the chooser: the result is false and *path stays
        // as it was. The offered name and title are already recorded by then.
        if (choices.empty())
            return false;
        *path = choices.front().c_str();
        choices.pop_front();
        return true;
    }
    int Ask(uint32_t code, const VString& argument, unsigned) override
    {
        asked.push_back({code, argument.GetString()});
        // A script that runs out of answers gives Cancel, so one unexpected extra question ends a
        // retry instead of repeating it. It still shows in the size of asked.
        int answer = answers.empty() ? kResultCancel : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    std::deque<std::string> choices;
    std::deque<int> answers;
    std::vector<std::string> offered;
    std::vector<uint32_t> titles;
    std::vector<std::pair<uint32_t, std::string>> asked;
};

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

struct Folder {
    // The comma operator calls TerminalGlobals() first and drops its result, so the globals are
    // fetched before the directory is made. Only the string reaches dir.
    Folder() : dir((TerminalGlobals(), "keymapeditor"))
    {
        dir.Write("plain", "not a folder\n");
        // Under a plain file nothing can be written, whoever runs the test.
        unwritable = dir.File("plain") + "/my.key";
    }
    twtest::TempDir dir;
    std::string unwritable;
};

// Save fails twice before it succeeds: the unwritable name, question, Ok, chooser gives second,
// which fails too, question, Ok, chooser gives good. That is why exactly two answers and two
// choices are queued.
TEST(KeymapEditor, AFailedSaveOffersSaveAsUntilANameWorks)
{
    Folder folder;
    Scripted editor("Default", folder.unwritable.c_str());
    // The key is the letter combined with a flag in bit 26, 0x4B | 0x04000000 = 0x0400004B. The
    // dialog test further down shows the same value listed as "Ctrl-K".
    editor.GetKeymap().SetEntry('K' | (1u << 26), 1, "hello");
    editor.SetModified(true);
    // This name also lies under the plain file, so the first retry fails just like the original
    // save.
    const std::string second = folder.dir.File("plain") + "/again.key";
    const std::string good = folder.dir.File("saved.key");
    editor.answers = {kResultOk, kResultOk};
    editor.choices = {second, good};
    editor.Save();
    // ASSERT rather than EXPECT, because the next lines index asked[0] and asked[1].
    ASSERT_EQ(editor.asked.size(), 2u);
    EXPECT_EQ(editor.asked[0], std::make_pair(0xE1000061u, folder.unwritable));
    // The second question names the file that failed last, not the one the editor was opened with.
    // The chooser likewise starts from the latest failed name.
    EXPECT_EQ(editor.asked[1], std::make_pair(0xE1000061u, second));
    EXPECT_EQ(editor.offered, (std::vector<std::string>{folder.unwritable, second}));
    EXPECT_EQ(editor.titles, (std::vector<uint32_t>{0x61000161u, 0x61000161u}));
    // The name that worked becomes the editor's own, so a later Save goes there and not back to
    // the unwritable path.
    EXPECT_EQ(std::string(editor.GetFileName().GetString()), good);
    EXPECT_TRUE(Exists(good));
    EXPECT_FALSE(editor.IsModified());
    // What was saved reads back as the map.
    Scripted reread("Custom", good.c_str());
    EXPECT_EQ(reread.GetLoadFailure(), 0u);
    // The entry is looked up in a second editor that knows the map only from the file, so it
    // cannot come from the first editor's memory.
    EXPECT_EQ(std::string(reread.GetKeymap().GetArgument('K' | (1u << 26)).GetString()), "hello");
}

// No choice is queued because Save must stop at the Cancel. The modified mark has to survive, or a
// later Close would drop the changes without asking.
TEST(KeymapEditor, ACancelledRetryKeepsTheChangesMarked)
{
    Folder folder;
    Scripted editor("Default", folder.unwritable.c_str());
    editor.SetModified(true);
    editor.answers = {kResultCancel};
    editor.Save();
    EXPECT_EQ(editor.asked.size(), 1u);
    EXPECT_TRUE(editor.offered.empty()) << "Cancel offers no other name";
    EXPECT_TRUE(editor.IsModified());
}

TEST(KeymapEditor, CloseWithChangesAsksAndEachAnswerDoesItsPart)
{
    Folder folder;
    const std::string path = folder.dir.File("mine.key");
    struct Case {
        const char* what;
        int answer;
        bool closes;
        bool written;
    };
    for (const Case& c : {Case{"Cancel", kResultCancel, false, false}, Case{"No", kResultNo, true, false},
                          Case{"Yes", kResultYes, true, true}}) {
        // Each case must start without the file, or Exists would report what another case wrote.
        // Removing a file that is not there merely fails, and the result is ignored.
        std::remove(path.c_str());
        Scripted editor("Default", path.c_str());
        // The first QueryClose runs before any change and must leave asked empty. The count of one
        // after the second call therefore belongs to the changed map alone.
        EXPECT_TRUE(editor.QueryClose()) << "nothing changed, nothing asked";
        EXPECT_TRUE(editor.asked.empty());
        editor.SetModified(true);
        editor.answers = {c.answer};
        EXPECT_EQ(editor.QueryClose(), c.closes) << c.what;
        ASSERT_EQ(editor.asked.size(), 1u) << c.what;
        EXPECT_EQ(editor.asked[0], std::make_pair(0x61000062u, path)) << c.what;
        EXPECT_EQ(Exists(path), c.written) << c.what;
    }
    // Without a name Close runs Save As from "untitled.key" and stays open.
    Scripted unnamed("Default", "");
    // No choice is queued, so the chooser counts as cancelled. The proposed name is recorded all
    // the same, and the question about saving changes is not asked for a map without a name.
    unnamed.SetModified(true);
    EXPECT_FALSE(unnamed.QueryClose());
    EXPECT_EQ(unnamed.offered, std::vector<std::string>{"untitled.key"});
    EXPECT_TRUE(unnamed.asked.empty());
}

TEST(KeymapEditorDialog, TheFormShowsTheFileAndItsKeysAndCloseAsksAboutChanges)
{
    Folder folder;
    const std::string path = folder.dir.File("shown.key");
    {
        // The file is written by an editor that is gone before the dialog opens, so the dialog can
        // only show what it loads from disk.
        Scripted writer("Default", path.c_str());
        writer.GetKeymap().SetEntry('K' | (1u << 26), 1, "hello");
        writer.Save();
        ASSERT_TRUE(Exists(path));
    }
    Halyard::KeymapEditorDialog dialog("Custom", path.c_str(), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << "the editor was not shown";
    EXPECT_EQ(dialog.findChild<QLineEdit*>("peditFilename")->text().toStdString(), path);
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("peditFilename")->isEnabled());
    auto* keys = dialog.findChild<QTreeWidget*>("ptreeMappedKeys");
    ASSERT_NE(keys, nullptr);
    // Stops the test here if the list is empty, since topLevelItem(0) would then return null and
    // the next lines would dereference it.
    ASSERT_EQ(keys->topLevelItemCount(), 1);
    EXPECT_EQ(keys->topLevelItem(0)->text(0).toStdString(), "Ctrl-K");
    EXPECT_EQ(keys->topLevelItem(0)->text(2).toStdString(), "hello");
    // isVisibleTo asks whether the box would show whenever the dialog does, so the check does not
    // depend on the state of the dialog's own window.
    EXPECT_TRUE(dialog.findChild<QWidget*>("pchkShowDefaultMappings")->isVisibleTo(&dialog));
    dialog.grab().save(QString::fromStdString(ShotFolder() + "/keymap_editor.png"), "PNG");
    dialog.OnUpdateKeymapModified(true);
    // A later edit cancelled in the panel does not forget the change.
    dialog.OnUpdateKeymapModified(false);
    // The watch has to exist before the click, because the click opens a modal box and does not
    // return until something has answered it.
    twtest::MessageBoxWatch watch(QMessageBox::Cancel);
    dialog.findChild<QPushButton*>("pbtnClose")->click();
    EXPECT_EQ(watch.seen().code, 0x61000062u);
    EXPECT_TRUE(watch.seen().text.startsWith("Save changes to " + QString::fromStdString(path) + "?"));
    EXPECT_TRUE(dialog.isVisible()) << "Cancel keeps the editor open";
}

TEST(KeymapFollowUp, AskOnlyForAFileOtherThanTheSessionsAndReloadItsOwn)
{
    using Halyard::KeymapFollowUp;
    struct Case {
        const char* name;
        bool wasConnected;
        const char* sessionFile;
        const char* saved;
        KeymapFollowUp expected;
    };
    // Without a connection nothing follows, whatever the files are. With one, a saved file that
    // differs from the session's leads to the question. Otherwise the session's own file is
    // reloaded if it has one: "/k/a.key" with nothing saved gives kReload, and two empty names
    // give kNothing.
    const Case cases[] = {
        {"never connected", false, "/k/a.key", "/k/b.key", KeymapFollowUp::kNothing},
        {"saved elsewhere", true, "/k/a.key", "/k/b.key", KeymapFollowUp::kAskToUseSaved},
        {"saved without a file of its own", true, "", "/k/b.key", KeymapFollowUp::kAskToUseSaved},
        {"saved to its own file", true, "/k/a.key", "/k/a.key", KeymapFollowUp::kReload},
        {"nothing saved, a file of its own", true, "/k/a.key", "", KeymapFollowUp::kReload},
        {"nothing saved, no file", true, "", "", KeymapFollowUp::kNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Halyard::KeymapFollowUpOf(c.wasConnected, VString(c.sessionFile), VString(c.saved)), c.expected)
            << c.name;
}

TEST(KeymapEditorFromTheWindow, SavingElsewhereAsksToUseTheFileAndYesSwitchesTheSession)
{
    Folder folder;
    const std::string saved = folder.dir.File("mine.key");
    WindowBed bed;
    ASSERT_TRUE(bed.Open("keys"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    // Makes sure the session does not use "Custom" yet, so that finding it at the end proves the
    // switch.
    ASSERT_FALSE(session->Terminal().m_keymapName.GetValue() == "Custom");

    twtest::ModalAnswers answers;
    // The steps are used in order, one for each modal window met. The editor is met twice, before
    // and after the file chooser, and so takes the first and the third step.
    answers.Then([](QWidget* editor) {
        QTest::mouseClick(editor->findChild<QPushButton*>("pbtnSaveAs"), Qt::LeftButton);
    });
    answers.Then([saved](QWidget* chooser) {
        auto* files = qobject_cast<QFileDialog*>(chooser);
        // An ASSERT inside a lambda leaves only that lambda. The test itself goes on and then
        // fails at the wait for the remaining answers.
        ASSERT_TRUE(files);
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        // A name already proposed in the field would otherwise be joined to the typed one.
        name->clear();
        QTest::keyClicks(name, QString::fromStdString(saved));
        QTest::keyClick(name, Qt::Key_Return);
    });
    answers.Then([](QWidget* editor) {
        editor->grab().save(QString::fromStdString(ShotFolder() + "/keymap_editor_saved.png"), "PNG");
        QTest::mouseClick(editor->findChild<QPushButton*>("pbtnClose"), Qt::LeftButton);
    });
    answers.Then([](QWidget* question) {
        question->grab().save(QString::fromStdString(ShotFolder() + "/keymap_use_saved_question.png"), "PNG");
        twtest::ModalAnswers::Press(question, QDialogButtonBox::Yes);
    });
    bed.Action("actionToolsKeymapEditor")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 10000));
    // Lets work queued by the closing dialogs finish before the session's settings are read.
    twtest::UntilQueuedRan();
    ASSERT_EQ(answers.Seen().size(), 4u);
    EXPECT_EQ(answers.Seen()[3], "Change active keymap file to: " + saved + "\n");
    EXPECT_TRUE(Exists(saved));
    EXPECT_EQ(std::string(session->Terminal().m_keymapName.GetValue().GetString()), "Custom");
    EXPECT_EQ(std::string(session->Terminal().m_keymapFilename.GetValue().GetString()), saved);
}

// Close after a change to a map without a file runs Save As and keeps the
// editor open: its file field then names the file saved.
TEST(KeymapEditorFromTheWindow, TheFileFieldNamesTheFileSaveAsWroteOnClose)
{
    Folder folder;
    const std::string saved = folder.dir.File("closed.key");
    WindowBed bed;
    ASSERT_TRUE(bed.Open("keys"));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }));
    twtest::ModalAnswers answers;
    std::string afterSave;
    bool stillOpen = false;
    // This one step spans the whole visit to the editor. The clicks on Map Key and Close open
    // further modal windows, which the later steps answer while this function is still waiting
    // inside the click.
    answers.Then([&](QWidget* editor) {
        auto* field = editor->findChild<QLineEdit*>("peditFilename");
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->text().isEmpty());
        // F9 mapped to send a string: the map has changed.
        QTest::mouseClick(editor->findChild<QPushButton*>("pbtnMapKey"), Qt::LeftButton);
        // Close: Save As runs (answered below) and the editor stays.
        QTest::mouseClick(editor->findChild<QPushButton*>("pbtnClose"), Qt::LeftButton);
        // What the close queued, which must leave the editor open.
        twtest::UntilQueuedRan();
        // The state is copied out here because the editor is gone by the time the test compares
        // it.
        stillOpen = editor->isVisible();
        afterSave = field->text().toStdString();
        editor->grab().save(QString::fromStdString(ShotFolder() + "/keymap_editor_after_close_save_as.png"), "PNG");
        // The change was saved by the first Close, so this one finds nothing to ask about and
        // really closes the editor.
        QTest::mouseClick(editor->findChild<QPushButton*>("pbtnClose"), Qt::LeftButton);
    });
    answers.ThenFor("CaptureKeyDialog", [](QWidget* capture) { QTest::keyClick(capture, Qt::Key_F9); });
    answers.ThenFor("SelectedKeyDialog", [](QWidget* selected) {
        auto* kinds = selected->findChild<QComboBox*>("pcmbFunction");
        ASSERT_TRUE(kinds);
        // findText returns -1 when no entry contains the words, which the check below catches
        // before the index is used.
        int send = kinds->findText("Send String", Qt::MatchContains);
        ASSERT_GE(send, 0);
        kinds->setCurrentIndex(send);
        twtest::ModalAnswers::Type(selected, "peditFunctionParameter", "hi");
        twtest::ModalAnswers::Press(selected, QDialogButtonBox::Ok);
    });
    answers.Then([&](QWidget* chooser) { twtest::ModalAnswers::TypeFileName(chooser, saved); });
    // Whether the session should use the file: not now.
    answers.ThenFor("QMessageBox", [](QWidget* question) { twtest::ModalAnswers::Press(question, QDialogButtonBox::No); });
    bed.Choose({"menuTools"}, "actionToolsKeymapEditor");
    // Done() alone is too early: the last answer has been given, but the dialogs may still be
    // returning. Waiting until no modal window is left also keeps the locals captured by reference
    // alive long enough.
    ASSERT_TRUE(PumpUntil([&] { return answers.Done() && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Exists(saved));
    EXPECT_EQ(afterSave, saved);
}

}  // namespace
