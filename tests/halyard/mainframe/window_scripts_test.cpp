// The scripts of a window's sessions: closing the window stops them before
// the sessions disconnect, and Dialog.Prompt is the window's prompt dialog.
// Real scripts run on real local-shell tabs.
#include "halyard/mainframe/window_scripts.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "halyard/mainframe/button_commands.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "ui/common/widgets/recent_file_list.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_session.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/recording_window_bed.h"

namespace {

using Halyard::TermSession;
using Item = ProfileUserButtonMap::Item;

std::vector<TermSession*> Tabs(twtest::RecordingWindowBed& bed) { return bed.Sessions(); }

// The window's tabs as the scripts see them; the prompt is the window's.
class WindowTabs : public Halyard::IScriptHost {
public:
    WindowTabs(twtest::RecordingWindowBed& bed) : m_bed(bed) { Halyard::SetScriptHost(this); }
    ~WindowTabs() override { Halyard::SetScriptHost(nullptr); }
    int GetTabCount() override { return int(Tabs(m_bed).size()); }
    TermSession* GetTab(int index) override { return Tabs(m_bed)[size_t(index)]; }
    int GetTabIndex(TermSession* session) override
    {
        std::vector<TermSession*> tabs = Tabs(m_bed);
        auto found = std::find(tabs.begin(), tabs.end(), session);
        return found == tabs.end() ? -1 : int(found - tabs.begin());
    }
    TermSession* GetActiveTab() override { return m_bed.window->GetActiveSession(); }
    Halyard::ScriptSession* GetScriptSession(TermSession* session) override
    {
        auto found = scripts.find(session);
        return found == scripts.end() ? nullptr : found->second.get();
    }
    void CloseTab(TermSession*) override {}
    std::u32string Prompt(const std::u32string& text, const std::u32string& title, const std::u32string& initial,
                          bool password) override
    {
        return Halyard::RunScriptPrompt(text, title, initial, password, m_bed.window);
    }
    // Starts a script on the tab.
    bool Run(TermSession* session, const std::string& path)
    {
        auto& script = scripts[session];
        script.reset(new Halyard::ScriptSession(session));
        VReportMessageParams report;
        return script->RunScript(path, report);
    }

    std::map<TermSession*, std::unique_ptr<Halyard::ScriptSession>> scripts;

private:
    twtest::RecordingWindowBed& m_bed;
};

TEST(WindowScripts, ClosingTheWindowStopsEveryScriptBeforeItsSessionDisconnects)
{
    ASSERT_TRUE(Halyard::StartPython());
    twtest::TempDir folder("windowscripts");
    auto bed = std::make_unique<twtest::RecordingWindowBed>();
    bed->Open("one");
    bed->Open("two");
    std::vector<TermSession*> tabs = Tabs(*bed);
    ASSERT_EQ(tabs.size(), 2u);
    WindowTabs host(*bed);
    std::vector<std::string> paths;
    for (size_t i = 0; i < tabs.size(); ++i) {
        std::string result = folder.File("result" + std::to_string(i));
        paths.push_back(result);
        std::string script = folder.Write("wait" + std::to_string(i) + ".py",
                                          "out = open('" + result + "', 'w')\n"
                                          "out.write('waiting\\n')\n"
                                          "out.flush()\n"
                                          "hly.Screen.WaitForString('never sent', 60)\n"
                                          "out.write('went on\\n')\n");
        ASSERT_TRUE(host.Run(tabs[i], script));
    }
    for (const std::string& path : paths)
        ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(path) == "waiting\n"; }, 10000)) << path;

    std::vector<std::string> stopped;
    Halyard::SetSessionScriptStopper([&](TermSession* session) {
        stopped.push_back(std::to_string(host.GetTabIndex(session)) + (session->IsConnected() ? " connected" : " gone"));
        // Its end stops the running script.
        host.scripts.erase(session);
    });
    EXPECT_TRUE(bed->window->close());
    Halyard::SetSessionScriptStopper(nullptr);
    EXPECT_EQ(stopped, (std::vector<std::string>{"0 connected", "1 connected"}));
    twtest::PumpFor(200);
    for (const std::string& path : paths)
        EXPECT_EQ(twtest::ReadFileContents(path), "waiting\n") << "a script went on after its window closed";
    bed.reset();
}

// One local-shell tab whose scripts the stand-in host runs.
struct WindowScriptsOnATab : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(Halyard::StartPython());
        bed.Open("one");
    }
    void TearDown() override { host.scripts.clear(); }

    twtest::TempDir folder{"windowscript"};
    twtest::RecordingWindowBed bed;
    WindowTabs host{bed};
};

// A masked prompt with a saved default answers the default when nothing is
// typed; a plain one shows its default selected; Cancel answers empty.
TEST_F(WindowScriptsOnATab, DialogPromptIsTheWindowsPromptDialog)
{
    std::string result = folder.File("result");
    std::string script = folder.Write("ask.py", "d = hly.Dialog\n"
                                                "answers = [d.Prompt('Pass', default='saved', isPassword=True),\n"
                                                "           d.Prompt('Name', 'Who', 'bob'), d.Prompt('Gone')]\n"
                                                "open('" + result + "', 'w').write('|'.join(answers))\n");
    twtest::ModalAnswers answers;
    std::string shown, title, selected;
    answers.Then([&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("peditResponse");
        ASSERT_NE(edit, nullptr);
        shown = edit->text().toStdString();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        twtest::PumpFor(30);
        dialog->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/script_prompt_masked.png"), "PNG");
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
    ASSERT_TRUE(host.Run(bed.window->GetActiveSession(), script));
    EXPECT_TRUE(twtest::PumpUntil([&] { return !twtest::ReadFileContents(result).empty(); }, 20000));
    EXPECT_EQ(twtest::ReadFileContents(result), "saved|alice|");
    EXPECT_EQ(answers.Seen(), (std::vector<std::string>{"Halyard", "Who", "Halyard"}));
    // Focused, the field is empty; unfocused it shows the placeholder.
    EXPECT_TRUE(shown.empty() || shown == "********") << shown << ": the saved default is never shown";
    EXPECT_EQ(title, "Who");
    EXPECT_EQ(selected, "bob");
}

// The Script menu's chooser proposes the last script and runs the chosen
// file; the recent list and a RUN button run it again; a file gone since
// is offered for removal from the list.
TEST_F(WindowScriptsOnATab, TheScriptMenuRunsTheChosenFileAndTheRecentListRunsItAgain)
{
    GlobalConfig* global = GetGlobalConfig();
    global->SetText("Last Script Run", "");
    std::string result = folder.File("runs");
    std::string script = folder.Write("count.py", "open('" + result + "', 'a').write('run\\n')\n");
    Halyard::SetSessionScriptRunner([&](TermSession* session, const std::string& path, bool, VReportMessageParams&) {
        return host.Run(session, path);
    });
    twtest::ModalAnswers answers;
    std::string proposed;
    answers.Then([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        proposed = chooser->selectedFiles().value(0).toStdString();
        // Typed as a user would, then Return.
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(script));
        chooser->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/script_run_chooser.png"), "PNG");
        QTest::keyClick(name, Qt::Key_Return);
    });
    bed.window->GetMenuBar()->Action("actionScriptRun")->trigger();
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"Select Script to Run"});
    EXPECT_NE(proposed.find("script.py"), std::string::npos) << proposed;
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result) == "run\n"; }, 20000));
    EXPECT_STREQ(global->GetText("Last Script Run").GetString(), script.c_str());
    VRecentFileList* recent = bed.window->GetRecentLists()->Scripts();
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->GetEntries().empty());
    EXPECT_STREQ(recent->GetEntries().front().GetString(), script.c_str());

    // The next chooser starts at the last script.
    answers.Then([&](QWidget* dialog) {
        proposed = qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0).toStdString();
        qobject_cast<QFileDialog*>(dialog)->reject();
    });
    bed.window->GetMenuBar()->Action("actionScriptRun")->trigger();
    EXPECT_EQ(proposed, script);

    twtest::PumpUntil([&] { return host.scripts.begin()->second && !host.scripts.begin()->second->IsRunning(); }, 5000);
    recent->TriggerEntry(0);
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result) == "run\nrun\n"; }, 20000));
    twtest::PumpUntil([&] { return !host.scripts.begin()->second->IsRunning(); }, 5000);
    Item run;
    ASSERT_TRUE(ParseButtonLine(VString(("RUN," + script + ",again,,,0,1,").c_str()), run));
    EXPECT_TRUE(Halyard::RunButtonCommand(run, {bed.window->GetActiveSession()}, bed.window->GetActiveSession(), false));
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result) == "run\nrun\nrun\n"; }, 20000));
    twtest::PumpUntil([&] { return !host.scripts.begin()->second->IsRunning(); }, 5000);

    ASSERT_EQ(unlink(script.c_str()), 0);
    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
    recent->TriggerEntry(0);
    EXPECT_EQ(answers.Seen().back(),
              "The selected script does not exist. Would you like it removed from the recently used script list?");
    EXPECT_TRUE(std::none_of(recent->GetEntries().begin(), recent->GetEntries().end(),
                             [&](const VString& entry) { return script == entry.GetString(); }));
    Halyard::SetSessionScriptRunner(nullptr);
    global->SetText("Last Script Run", "");
}

}  // namespace
