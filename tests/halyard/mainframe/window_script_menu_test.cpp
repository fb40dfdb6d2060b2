// The window's scripts as a user meets them: closing the window stops its
// tabs' scripts before their sessions disconnect, Dialog.Prompt is the
// window's prompt dialog, and the Script menu, the recent list and a RUN
// button all run a file in the active tab.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>
#include <QtTest/QtTest>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/keys/button_map.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/button_commands.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/user_button_bar.h"
#include "halyard/mainframe/recent_lists.h"
#include "mainframe/modal_answers.h"
#include "mainframe/script_window_bed.h"
#include "widgets/widgets/recent_file_list.h"

namespace {

using Halyard::TermSession;

// A script that waits for ever and notes, as it is stopped, that it was.
std::string WaitingScript(ScriptWindow& bed, const std::string& name, const std::string& result)
{
    return bed.dir.Write(name, "out = open('" + result + "', 'w')\n"
                               "out.write('waiting\\n')\n"
                               "out.flush()\n"
                               "try:\n"
                               "    hly.Screen.WaitForString('never sent', 60)\n"
                               "    out.write('went on\\n')\n"
                               "finally:\n"
                               "    out.write('stopped\\n')\n"
                               "    out.close()\n");
}

// The stop comes from the close itself, before close() returns: a script
// left to the window's destruction would still be waiting while its
// session disconnects under it.
TEST(WindowScripts, ClosingTheWindowStopsEveryScriptBeforeItsSessionDisconnects)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::vector<VUnknownPointer<TermSession>> held;
    std::vector<std::string> results;
    for (int i = 0; i < 2; ++i) {
        results.push_back(bed.dir.File("result" + std::to_string(i)));
        std::string script = WaitingScript(bed, "wait" + std::to_string(i) + ".py", results.back());
        held.emplace_back(AddRefPointer(bed.Tab(i)));
        ASSERT_TRUE(held.back()->IsConnected());
        ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(i), script));
    }
    for (const std::string& result : results)
        ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(result) == "waiting\n"; }, 10000)) << result;

    twtest::ModalAnswers answers;
    EXPECT_TRUE(bed.window->close());
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_FALSE(Halyard::IsScriptRunningIn(held[i].Get())) << i;
        EXPECT_EQ(twtest::ReadFileContents(results[i]), "waiting\nstopped\n") << "not stopped by the close: " << i;
    }
    // The sessions disconnect after their scripts stopped.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(PumpUntil([&] { return !held[i]->IsConnected(); }, 5000)) << i;
    // A stopped script's queued reports, which must reach no window.
    twtest::UntilQueuedRan();
    for (const std::string& result : results)
        EXPECT_EQ(twtest::ReadFileContents(result), "waiting\nstopped\n") << "a script went on after its window closed";
    // A stopped script reports nothing to a window that is gone.
    EXPECT_TRUE(answers.Seen().empty());
}

// A masked prompt with a saved default answers the default when nothing is
// typed; a plain one shows its default selected; Cancel answers empty; an
// empty title gives the program's name.
TEST(WindowScripts, DialogPromptIsTheWindowsPromptDialog)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one"}));
    std::string result = bed.dir.File("result");
    std::string script = bed.dir.Write("ask.py", "d = hly.Dialog\n"
                                                 "answers = [d.Prompt('Pass', default='saved', isPassword=True),\n"
                                                 "           d.Prompt('Name', 'Who', 'bob'), d.Prompt('Gone')]\n"
                                                 "open('" + result + "', 'w').write('|'.join(answers))\n");
    twtest::ModalAnswers answers;
    std::string shown, title, selected;
    QWidget* parent = nullptr;
    answers.Then([&](QWidget* dialog) {
        parent = dialog->parentWidget();
        auto* edit = dialog->findChild<QLineEdit*>("peditResponse");
        ASSERT_NE(edit, nullptr);
        shown = edit->text().toStdString();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        twtest::UntilQueuedRan();
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/script_prompt_masked.png"), "PNG");
        twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    answers.Then([&](QWidget* dialog) {
        title = dialog->windowTitle().toStdString();
        auto* edit = dialog->findChild<QLineEdit*>("peditResponse");
        ASSERT_NE(edit, nullptr);
        selected = edit->selectedText().toStdString();
        QTest::keyClicks(edit, "alice");
        twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Ok);
    });
    answers.Then([](QWidget* dialog) { twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(0), script));
    EXPECT_TRUE(PumpUntil([&] { return !twtest::ReadFileContents(result).empty(); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(result), "saved|alice|");
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"Halyard", "Who", "Halyard"}));
    EXPECT_EQ(parent, bed.window.data());
    // Focused, the field is empty; unfocused it shows the placeholder.
    EXPECT_TRUE(shown.empty() || shown == "********") << shown << ": the saved default is never shown";
    EXPECT_EQ(title, "Who");
    EXPECT_EQ(selected, "bob");
}

// With no script run before, the chooser proposes "script.py" and runs the
// file chosen; the recent entry and a RUN button run it again;
// a file gone since is offered for removal from the list. (The file
// dialog's own threads keep this suite out of the ThreadSanitizer set.)
TEST(ScriptMenu, TheScriptMenuRunsTheChosenFileAndTheRecentListRunsItAgain)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one"}));
    GlobalConfig* global = GetGlobalConfig();
    global->SetText("Last Script Run", "");
    std::string result = bed.dir.File("runs");
    std::string script = bed.dir.Write("count.py", "open('" + result + "', 'a').write('run\\n')\n");
    TermSession* tab = bed.Tab(0);
    auto ended = [&] { return PumpUntil([&] { return !bed.Scripts()->IsScriptRunning(tab); }, 5000); };
    twtest::ModalAnswers answers;
    std::string proposed;
    answers.Then([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        proposed = name->text().toStdString();
        // Typed as a user would, then Return.
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(script));
        chooser->grab().save(QString::fromStdString(ShotFolder() + "/script_run_chooser.png"), "PNG");
        QTest::keyClick(name, Qt::Key_Return);
    });
    bed.Action("actionScriptRun")->trigger();
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Select Script to Run"});
    EXPECT_EQ(proposed, "script.py");
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(result) == "run\n"; }, 20000));
    VRecentFileList* recent = bed.window->GetRecentLists()->Scripts();
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->GetEntries().empty());
    EXPECT_STREQ(recent->GetEntries().front().GetString(), script.c_str());
    ASSERT_TRUE(ended());

    recent->TriggerEntry(0);
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(result) == "run\nrun\n"; }, 20000));
    ASSERT_TRUE(ended());
    ProfileUserButtonMap::Item run;
    ASSERT_TRUE(ParseButtonLine(VString(("RUN," + script + ",again,,,0,1,").c_str()), run));
    EXPECT_TRUE(Halyard::RunButtonCommand(run, {tab}, tab, false));
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(result) == "run\nrun\nrun\n"; }, 20000));
    ASSERT_TRUE(ended());
    // A second start the button might have queued.
    twtest::UntilQueuedRan();
    EXPECT_EQ(twtest::ReadFileContents(result), "run\nrun\nrun\n") << "a run was started twice";
    EXPECT_EQ(answers.Seen().size(), 1u) << answers.Seen().back();

    ASSERT_EQ(unlink(script.c_str()), 0);
    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    recent->TriggerEntry(0);
    EXPECT_EQ(answers.Seen().back(),
              "The selected script does not exist. Would you like it removed from the recently used script list?\n");
    EXPECT_TRUE(std::none_of(recent->GetEntries().begin(), recent->GetEntries().end(),
                             [&](const VString& entry) { return script == entry.GetString(); }));
    global->SetText("Last Script Run", "");
}

// Script > Run on scripts that begin with ordinary comments runs them as
// plain Python; a header line that is wrong is still said.
TEST(ScriptMenu, AScriptThatBeginsWithACommentRunsAndABadHeaderIsSaid)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one"}));
    GetGlobalConfig()->SetText("Last Script Run", "");
    struct Case {
        const char* name;
        const char* top;
        const char* error;   // empty: the script runs
    };
    const Case cases[] = {
        {"comment", "# Writes what the tab shows.\n", ""},
        {"interpreter", "#!/usr/bin/env python3\n# Writes what the tab shows.\n", ""},
        {"header", "# $language = \"python\"\n", ""},
        {"bad-header", "# $language = python\n",
         "Invalid character encountered in script header at line 1: expected character: \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(bed.Result().c_str());
        std::string script = bed.dir.Write(std::string(c.name) + ".py",
                                           std::string(c.top) + "out = open('" + bed.Result() + "', 'w')\n"
                                           "out.write(str(hly.Screen.Rows) + '\\nend\\n')\nout.close()\n");
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* dialog) { twtest::ModalAnswers::TypeFileName(dialog, script); });
        if (*c.error)
            answers.Then([&](QWidget* box) {
                box->grab().save(QString::fromStdString(ShotFolder() + "/script_bad_header.png"), "PNG");
                twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok);
            });
        bed.Choose({"menuScript"}, "actionScriptRun");
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 60000));
        if (*c.error) {
            ASSERT_EQ(answers.Seen().size(), 2u);
            EXPECT_NE(answers.Seen()[1].find(c.error), std::string::npos) << answers.Seen()[1];
            EXPECT_TRUE(twtest::ReadFileContents(bed.Result()).empty());
            continue;
        }
        ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
        EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "24\nend\n");
        // The menu offers Run again once the window has heard of the script's end.
        ASSERT_TRUE(PumpUntil([&] {
            return !bed.Scripts()->IsScriptRunning(bed.Tab(0)) && bed.Action("actionScriptRun")->isEnabled();
        }, 60000));
    }
    GetGlobalConfig()->SetText("Last Script Run", "");
}

// A RUN button clicked in a window without sessions opens a tab for the
// script, which gets the button's arguments with "%NAME%" replaced.
TEST(ScriptMenu, ARunButtonWithoutASessionRunsInAScriptTabWithTheButtonsArguments)
{
    ScriptWindow bed;
    std::string script = bed.Script("args = hly.Arguments\n"
                                    "out.write('tabs %d args %s caption %s\\n' % (hly.GetTabCount(), list(args), "
                                    "hly.GetScriptTab().Caption))\n");
    setenv("TW_BUTTON_WORD", "alpha", 1);
    {
        VProfileStore store(nullptr);
        ASSERT_NE(store.GetRootKey(), nullptr);
        VUnknownPointer<ProfileUserButtonMap> bar(new ProfileUserButtonMap(nullptr, "Scripts"));
        ProfileUserButtonMap::Item run;
        ASSERT_TRUE(ParseButtonLine(VString(("RUN," + script + ",Run it,,%TW_BUTTON_WORD% beta,0,1,").c_str()), run));
        bar->SetButton(0, run);
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveButtonBar(*bar));
    }
    // A window made after the bar was stored lists it.
    delete bed.window.data();
    bed.window = new Halyard::MainFrameWindow(true, 0);
    bed.window->show();
    ASSERT_EQ(bed.window->GetSessionCount(), 0);
    auto* bar = bed.window->findChild<Halyard::UserDefinedButtonBar*>("UserDefinedButtonBar");
    ASSERT_NE(bar, nullptr);
    bed.Action("actionViewButtonBar")->setChecked(true);
    bar->SelectBar("Scripts");
    auto* button = bar->findChild<QToolButton*>("pbtnUserButton0");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()),
              "tabs 1 args ['alpha', 'beta'] caption Script Tab - not connected - Halyard\nend\n");
    EXPECT_EQ(bed.Names(), std::vector<std::string>{"Script Tab"});
    bed.Shot("run_button_script_tab");
    bed.Action("actionViewButtonBar")->setChecked(false);
    unsetenv("TW_BUTTON_WORD");
}

}  // namespace
