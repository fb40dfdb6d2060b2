// Scripts in the main window's tabs: the file a session asks for runs in
// that tab's script engine (the embedded Python) and sees the window's tabs;
// the Script menu records a typed session and the recording replays; a tab
// that closes takes its running script along.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QtTest/QtTest>

#include <unistd.h>

#include "config/model/global_config.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_recorder.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/script_window_bed.h"
#include "scripting/script_snippets.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"
#include "widgets/widgets/recent_file_list.h"

namespace {

using Halyard::TermSession;
using Halyard::WindowScripts;

// What a host request or a button asks through the tab manager: the file
// runs in that tab, sees the window's tabs and the program's arguments, and
// becomes the last script run at the top of the recent list.
TEST(WindowScripts, AFileRunsInTheAskingTabAndSeesTheWindowsTabs)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::string path = bed.Script(R"(
out.write('tabs %d own %d\n' % (hly.GetTabCount(), hly.GetScriptTab().Index))
out.write('args %s\n' % list(hly.Arguments))
hly.Synchronous = True
hly.Screen.Send('echo ran-$((40+2))\r')
out.write('seen %d\n' % hly.Screen.WaitForString('ran-42', 120))
other = hly.GetTab(2)
out.write('other %s\n' % other.Caption)
w = hly.Window
out.write('window %d %d\n' % (w.State, w.Active))
w.Show(3)
out.write('maximized %d\n' % w.State)
w.Show(1)
out.write('normal %d\n' % w.State)
)", "in tab one.py");
    // As a host's request reaches the window.
    bed.Tab(0)->RunScript(path);
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()),
              "tabs 2 own 1\nargs ['first', 'two words']\nseen 1\nother two - Halyard\n"
              "window 1 " + std::to_string(int(bed.window->isActiveWindow())) + "\nmaximized 3\nnormal 1\nend\n");
    EXPECT_NE(bed.Screen(0).find("ran-42"), std::string::npos);
    EXPECT_EQ(bed.Screen(1).find("ran-42"), std::string::npos);
    EXPECT_STREQ(GetGlobalConfig()->GetText("Last Script Run").GetString(), path.c_str());
    VRecentFileList* recent = bed.window->GetRecentLists()->Scripts();
    ASSERT_TRUE(recent);
    ASSERT_FALSE(recent->GetEntries().empty());
    EXPECT_STREQ(recent->GetEntries().front().GetString(), path.c_str());
    EXPECT_TRUE(PumpUntil([&] { return !bed.Scripts()->IsScriptRunning(bed.Tab(0)); }, 5000));
}

// The module's Redirectable, AutoRedirector and PyTestClass: while the
// script holds an AutoRedirector of another tab's Screen, hly's own Screen
// sends there; once dropped, to its own tab again.
TEST(WindowScripts, AnAutoRedirectorPointsTheScriptAtAnotherTabWhileItIsHeld)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::string path = bed.Script(R"(
import Halyard
out.write('%s %s %s\n' % (isinstance(hly.Session, Halyard.Redirectable), isinstance(hly.Screen, Halyard.Redirectable),
                          isinstance(hly.Clipboard, Halyard.Redirectable)))
out.write('%s %s\n' % (Halyard.AutoRedirector.__name__, Halyard.PyTestClass.__name__))
other = hly.GetTab(3 - hly.GetScriptTab().Index)
held = Halyard.AutoRedirector(other.Screen)
hly.Screen.Send('echo THERE-$((6*7))\r')
del held
hly.Screen.Send('echo HERE-$((6*7))\r')
Halyard.AutoRedirector(hly.Screen)
try:
    Halyard.AutoRedirector(5)
except TypeError as error:
    out.write('%s\n' % error)
)");
    twtest::ModalAnswers answers;
    answers.Then([&](QWidget* dialog) { twtest::ModalAnswers::TypeFileName(dialog, path); });
    bed.Choose({"menuScript"}, "actionScriptRun");
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()),
              "True True False\nAutoRedirector PyTestClass\nNot a <class 'Halyard.Redirectable'> instance\nend\n");
    // The script runs in the active tab; the other one is its AutoRedirector's.
    int own = bed.window->GetActiveSession() == bed.Tab(0) ? 0 : 1;
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(1 - own).find("THERE-42") != std::string::npos; }, 10000))
        << bed.Screen(1 - own);
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(own).find("HERE-42") != std::string::npos; }, 10000))
        << bed.Screen(own);
    EXPECT_EQ(bed.Screen(own).find("THERE-42"), std::string::npos);
    EXPECT_EQ(bed.Screen(1 - own).find("\nHERE-42"), std::string::npos);
    EXPECT_TRUE(PumpUntil([&] { return !bed.Scripts()->IsScriptRunning(bed.Tab(own)); }, 5000));
}

// A window without a session opens a tab for the script, unconnected, on "Default".
TEST(WindowScripts, WithoutATabTheScriptGetsATabOfItsOwn)
{
    ScriptWindow bed;
    std::string path = bed.Script("out.write('tabs %d connected %d caption %s\\n' % (hly.GetTabCount(), "
                                  "hly.Session.Connected, hly.GetScriptTab().Caption))\n");
    ASSERT_TRUE(bed.Scripts()->RunScript(path));
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "tabs 1 connected 0 caption Script Tab - not connected - Halyard\nend\n");
    EXPECT_EQ(bed.Names(), std::vector<std::string>{"Script Tab"});
}

// Dialog.MessageBox over the window: a plain message has no icon, one the
// script names shows it, and the Yes/No set the question; the button
// pressed is the script's answer.
TEST(WindowScripts, AScriptsMessageBoxShowsTheIconItAsksFor)
{
    ScriptWindow bed;
    std::string path = bed.Script("d = hly.Dialog\n"
                                  "out.write('%d %d %d\\n' % (d.MessageBox('Plain'), d.MessageBox('Careful', 'Mind', 48), "
                                  "d.MessageBox('Sure?', 'Ask', 4)))\n");
    struct Box {
        std::string text, title;
        QMessageBox::Icon icon;
    };
    std::vector<Box> seen;
    twtest::ModalAnswers answers;
    for (QDialogButtonBox::StandardButton press : {QDialogButtonBox::Ok, QDialogButtonBox::Ok, QDialogButtonBox::No})
        answers.Then([&, press](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box) << modal->metaObject()->className();
            seen.push_back({box->text().toStdString(), box->windowTitle().toStdString(), box->icon()});
            box->grab().save(QString::fromStdString(ShotFolder() + "/script_box_" + std::to_string(seen.size()) + ".png"),
                             "PNG");
            twtest::ModalAnswers::Press(box, press);
        });
    ASSERT_TRUE(bed.Scripts()->RunScript(path));
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "1 1 7\nend\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Plain");
    EXPECT_EQ(seen[0].title, "Halyard");
    EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen[1].title, "Mind");
    EXPECT_EQ(seen[1].icon, QMessageBox::Warning);
    EXPECT_EQ(seen[2].icon, QMessageBox::Question);
}

// A recent entry whose file is gone runs nothing; Yes drops it from the list, No keeps it.
class MissingScripts : public testing::TestWithParam<bool> {};

TEST_P(MissingScripts, AGoneFileAsksWhetherToDropItsEntry)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.Open("one"));
    std::string gone = bed.dir.File("R&D gone.py");
    bed.window->GetRecentLists()->AddScript(QString::fromStdString(gone));
    twtest::ModalAnswers answers;
    std::string question;
    bool yes = GetParam();
    answers.Then([&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text().toStdString();
        twtest::ModalAnswers::Press(box, yes ? QDialogButtonBox::Yes : QDialogButtonBox::No);
    });
    EXPECT_FALSE(bed.Scripts()->RunScriptFile(bed.Tab(0), gone));
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(question, "The selected script does not exist. Would you like it removed from the recently used "
                        "script list?\n");
    EXPECT_FALSE(bed.Scripts()->IsScriptRunning(bed.Tab(0)));
    const auto& entries = bed.window->GetRecentLists()->Scripts()->GetEntries();
    bool listed = std::any_of(entries.begin(), entries.end(), [&](const VString& entry) {
        return QString::fromUtf8(entry.GetString()).replace("&&", "&").toStdString() == gone;
    });
    EXPECT_EQ(listed, !yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingScripts, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Yes" : "No"; });

std::string g_savedTo;
int g_saves = 0;
bool SaveToTestFile(Halyard::ScriptRecorder& recorder)
{
    ++g_saves;
    return recorder.Save(g_savedTo);
}

// Start Recording, keys typed into the tab, Stop Recording: the saved
// script sends the same line after the same prompt, and run in a new tab
// it gives the same screen. Cancel keeps nothing.
TEST(WindowScripts, TheMenuRecordsTypedKeysAndTheRecordingReplays)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"rec"}));
    g_savedTo = bed.dir.File("Recorded.py");
    g_saves = 0;
    WindowScripts::SetSaveRecording(&SaveToTestFile);
    EXPECT_FALSE(bed.Action("actionScriptStopRecording")->isEnabled());
    bed.Action("actionScriptStartRecording")->trigger();
    EXPECT_TRUE(bed.Tab(0)->IsRecording());
    EXPECT_TRUE(bed.Action("actionScriptStopRecording")->isEnabled());
    EXPECT_FALSE(bed.Action("actionScriptStartRecording")->isEnabled());
    Halyard::TermView* view = bed.window->GetTabs()[0]->GetView();
    view->setFocus();
    QTest::keyClicks(view, "echo rec$((2+3))");
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return bed.Screen(0).find("rec5") != std::string::npos; }, 10000)) << bed.Screen(0);
    bed.Shot("window_scripts_recording");
    bed.Action("actionScriptStopRecording")->trigger();
    WindowScripts::SetSaveRecording(nullptr);
    EXPECT_EQ(g_saves, 1);
    EXPECT_FALSE(bed.Tab(0)->IsRecording());
    std::string script = twtest::ReadFileContents(g_savedTo);
    EXPECT_NE(script.find("\thly.Screen.Send(\"echo rec$((2+3))\" + chr(13))\n"), std::string::npos) << script;

    // Cancel: the recorder goes without a file.
    bed.Action("actionScriptStartRecording")->trigger();
    EXPECT_TRUE(bed.Tab(0)->IsRecording());
    bed.Action("actionScriptCancelRecording")->trigger();
    EXPECT_FALSE(bed.Tab(0)->IsRecording());
    EXPECT_EQ(g_saves, 1);

    ASSERT_TRUE(bed.Open("replay"));
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(1), g_savedTo));
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(1).find("rec5") != std::string::npos; }, 15000)) << bed.Screen(1);
}

// Recording's refusals and questions: none while scripting is disabled;
// Cancel asks only when something was recorded, and No keeps recording;
// the save dialog cancelled keeps recording, and the script saved under
// its proposed name replays; a tab that closes offers what it recorded.
TEST(WindowScripts, RecordingAsksBeforeLosingWhatItRecorded)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"rec"}));
    Halyard::TermView* view = bed.window->GetTabs()[0]->GetView();
    auto typeLine = [&](const char* line, const char* shown) {
        view->setFocus();
        QTest::keyClicks(view, line);
        QTest::keyClick(view, Qt::Key_Return);
        return PumpUntil([&] { return twtest::ScreenText(view->GetSession()->GetScreen()).find(shown) !=
                                      std::string::npos; }, 10000);
    };
    GlobalConfig* global = GetGlobalConfig();
    {
        twtest::ModalAnswers answers;
        answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok); });
        global->SetFlag("Disable All Scripting", true);
        bed.Action("actionScriptStartRecording")->trigger();
        global->SetFlag("Disable All Scripting", false);
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(answers.Seen(), std::vector<std::string>{
                                      "Scripting has been administratively disabled.\nYou cannot record a script.\n"});
        EXPECT_FALSE(bed.Tab(0)->IsRecording());
    }
    {
        twtest::ModalAnswers answers;
        bed.Action("actionScriptStartRecording")->trigger();
        ASSERT_TRUE(bed.Tab(0)->IsRecording());
        bed.Action("actionScriptCancelRecording")->trigger();
        twtest::UntilQueuedRan();
        EXPECT_TRUE(answers.Seen().empty()) << "an empty recording asks nothing";
        EXPECT_FALSE(bed.Tab(0)->IsRecording());
    }
    const char* question = "Are you sure you want to cancel recording a script?\n";
    {
        twtest::ModalAnswers answers;
        answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::No); });
        answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
        bed.Action("actionScriptStartRecording")->trigger();
        ASSERT_TRUE(typeLine("echo gone$((2+3))", "gone5"));
        bed.Action("actionScriptCancelRecording")->trigger();
        EXPECT_TRUE(bed.Tab(0)->IsRecording()) << "No keeps the recording";
        bed.Action("actionScriptCancelRecording")->trigger();
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(answers.Seen(), (std::vector<std::string>{question, question}));
        EXPECT_FALSE(bed.Tab(0)->IsRecording());
    }
    std::string saved = bed.dir.File("RecordedScript.py");
    {
        // The real save dialog: cancelled, then the proposed name in the test's folder.
        twtest::ModalAnswers answers;
        std::string proposed;
        answers.Then([](QWidget* dialog) { dialog->close(); });
        answers.Then([&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            proposed = name->text().toStdString();
            dialog->grab().save(QString::fromStdString(ShotFolder() + "/window_scripts_save_recording.png"), "PNG");
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QString::fromStdString(saved));
            QTest::keyClick(name, Qt::Key_Return);
        });
        bed.Action("actionScriptStartRecording")->trigger();
        ASSERT_TRUE(typeLine("echo kept$((3+4))", "kept7"));
        bed.Action("actionScriptStopRecording")->trigger();
        EXPECT_TRUE(bed.Tab(0)->IsRecording()) << "a cancelled save keeps the recording";
        bed.Action("actionScriptStopRecording")->trigger();
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(proposed, "RecordedScript.py");
        EXPECT_FALSE(bed.Tab(0)->IsRecording());
        EXPECT_NE(twtest::ReadFileContents(saved).find("Send(\"echo kept$((3+4))\" + chr(13))"), std::string::npos)
            << twtest::ReadFileContents(saved);
    }
    ASSERT_TRUE(bed.Open("replay"));
    ASSERT_TRUE(bed.Prompted(1));
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(1), saved));
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(1).find("kept7") != std::string::npos; }, 15000)) << bed.Screen(1);

    // The tab closes while it records: the recording is offered once it has gone.
    view = bed.window->GetTabs()[1]->GetView();
    ASSERT_EQ(bed.window->GetActiveSession(), view->GetSession());
    g_savedTo = bed.dir.File("closed.py");
    g_saves = 0;
    WindowScripts::SetSaveRecording(&SaveToTestFile);
    bed.Action("actionScriptStartRecording")->trigger();
    ASSERT_TRUE(typeLine("echo closed$((4+5))", "closed9"));
    QPointer<Halyard::TermView> closing = view;
    bed.window->CloseTabOf(view);
    ASSERT_TRUE(PumpUntil([&] { return closing.isNull() && g_saves == 1; }, 10000));
    WindowScripts::SetSaveRecording(nullptr);
    EXPECT_NE(twtest::ReadFileContents(g_savedTo).find("echo closed$((4+5))"), std::string::npos);
}

// The user's Cancel ends a script that waits for ever without telling of
// its own cancellation, while another error of such a script is shown; a
// script waiting in a tab that closes ends with the tab.
TEST(WindowScripts, CancelOrClosingTheTabEndsAWaitingScript)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::string wait = bed.Script("out.write('waiting\\n')\nout.flush()\nhly.Screen.WaitForString('never-shown')\n");
    std::string other = bed.Script("out.write('waiting\\n')\nout.flush()\ntry:\n"
                                   "    hly.Screen.WaitForString('never-shown')\n"
                                   "except BaseException:\n    raise ValueError('after the cancel')\n",
                                   "other.py");
    struct Case {
        const char* name;
        std::string script;
        const char* shown;   // the start of the message shown, or nothing
    };
    const Case cases[] = {
        {"cancelled", wait, ""},
        {"another error", other, "ValueError\n\nError: after the cancel\nFile: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(bed.Result().c_str());
        // The active tab's script is the one the menu cancels.
        ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(1), c.script));
        ASSERT_TRUE(PumpUntil([&] { return bed.Action("actionScriptStop")->isEnabled(); }, 10000));
        ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(bed.Result()) == "waiting\n"; }, 10000));
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok); });
        bed.Action("actionScriptStop")->trigger();
        EXPECT_TRUE(PumpUntil([&] { return !bed.Scripts()->IsScriptRunning(bed.Tab(1)); }, 10000));
        if (*c.shown) {
            ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
            EXPECT_EQ(answers.Seen().at(0).rfind(c.shown, 0), 0u) << answers.Seen().at(0);
        } else {
            PumpFor(300);
            EXPECT_TRUE(answers.Seen().empty()) << answers.Seen().at(0);
        }
        EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "waiting\n");
        EXPECT_TRUE(PumpUntil([&] { return !bed.Action("actionScriptStop")->isEnabled(); }, 5000));
    }

    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(0), wait));
    QPointer<Halyard::TermView> view = bed.window->GetTabs()[0]->GetView();
    VUnknownPointer<TermSession> held(AddRefPointer(bed.Tab(0)));
    bed.window->CloseTabOf(view);
    ASSERT_TRUE(PumpUntil([&] { return view.isNull(); }, 10000));
    EXPECT_FALSE(bed.Scripts()->IsScriptRunning(held.Get()));
    EXPECT_FALSE(held->IsRecording());
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
}

// A tab moved to another window keeps its running script, which then sees
// the tabs of the window that holds it.
TEST(WindowScripts, AScriptMovesWithItsTab)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"stay", "go"}));
    // Synchronous: the echo may come before the script reaches its wait.
    std::string path = bed.Script("hly.Synchronous = True\n"
                                  "out.write('before %d\\n' % hly.GetTabCount())\nout.flush()\n"
                                  "hly.Screen.WaitForString('moved-ok')\n"
                                  "out.write('after %d %s\\n' % (hly.GetTabCount(), hly.GetScriptTab().Caption))\n");
    TermSession* moving = bed.Tab(1);
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(moving, path));
    ASSERT_TRUE(PumpUntil([&] { return twtest::ReadFileContents(bed.Result()) == "before 2\n"; }, 10000));
    QPointer<MainFrameWindow> target = new MainFrameWindow(false, 0);
    target->show();
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->MoveSessionTo(moving, target, report)) << report.GetText();
    EXPECT_TRUE(bed.Scripts()->IsScriptRunning(moving));
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    // The typed line itself does not hold the text the script waits for.
    std::wstring typed = L"echo moved-''ok\r";
    moving->SendText(typed.c_str(), int(typed.size()));
    EXPECT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "before 2\nafter 1 go - Halyard\nend\n");
    delete target.data();
}

// The command window as a script sees it: shown, given a text, set to send
// to every tab, and sent.
TEST(WindowScripts, TheCommandWindowAnswersTheScript)
{
    ScriptWindow bed;
    GetGlobalConfig()->SetFlag("Show Chat Window", false);
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::string path = bed.Script(R"(
cw = hly.CommandWindow
out.write('visible %d\n' % cw.Visible)
cw.Visible = True
out.write('shown %d\n' % cw.Visible)
cw.Text = 'echo cw-$((1+1))'
out.write('text %s\n' % cw.Text)
cw.SendToAllSessions = True
out.write('all %d\n' % cw.SendToAllSessions)
hly.Synchronous = True
cw.Send()
out.write('seen %d\n' % hly.Screen.WaitForString('cw-2', 120))
)");
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(0), path));
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()),
              "visible 0\nshown 1\ntext echo cw-$((1+1))\nall 1\nseen 1\nend\n");
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen(1).find("cw-2\n") != std::string::npos; }, 60000)) << bed.Screen(1);
    EXPECT_TRUE(bed.Action("actionViewCommandWindow")->isChecked());
    EXPECT_TRUE(bed.window->findChild<QAction*>("pactionCommandWindowSendToAll")->isChecked());
    bed.Shot("window_scripts_command_window");
}

// On a telnetd tab: the script's Clone and ConnectInTab open real tabs of
// the window, each connected and answering its own screen; a Close takes
// the tab out of the window.
TEST(WindowScripts, CloneAndConnectInTabOpenTabsOfTheWindow)
{
    if (access("/usr/sbin/telnetd", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
    twtest::SocatPeer telnetd{twtest::SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/bash"};
    TW_START_PEER_OR_SKIP(telnetd);
    ScriptWindow bed;
    twtest::RegisterTerminalModules();
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Telnet", "host"));
    IConnectConfig* telnet = config->GetTerminalConnectConfig();
    telnet->SetHostName("127.0.0.1");
    telnet->SetPort(uint16_t(telnetd.port()));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report)) << report.GetText();
    // A new tab is connected before telnetd's shell reads its terminal, and
    // what is typed in between may be flushed: the line is typed again.
    std::string path = bed.Script(twtest::kTypedUntilShown + std::string(R"(
tab = hly.GetScriptTab()
hly.Synchronous = True
hly.Screen.Send('echo OWN$((2+2))\r')
out.write('own %d\n' % hly.Screen.WaitForString('OWN4', 120))
clone = tab.Clone()
out.write('clone %d of %d\n' % (clone.Index, hly.GetTabCount()))
out.write('clone screen %d\n' % echoed(clone.Screen, 'echo CLO$((1+1))NE\r', 'CLO2NE'))
opened = hly.Session.ConnectInTab()
out.write('opened %d %d\n' % (opened.Index, echoed(opened.Screen, 'echo OP$((3+4))EN\r', 'OP7EN')))
clone.Close()
)"));
    ASSERT_TRUE(bed.Scripts()->RunScriptFile(bed.Tab(0), path));
    ASSERT_TRUE(bed.Finished(400000)) << twtest::ReadFileContents(bed.Result()) << bed.Screen(0);
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "own 1\nclone 2 of 2\nclone screen 1\nopened 3 1\nend\n");
    EXPECT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 2; }, 10000)) << bed.window->GetSessionCount();
    ASSERT_EQ(bed.window->GetSessionCount(), 2);
    EXPECT_NE(bed.Screen(1).find("OP7EN"), std::string::npos) << bed.Screen(1);
    bed.Shot("window_scripts_telnet_tabs");
}

// The Script menu's Run: the open dialog proposes the last script run, and
// the file chosen runs in the active tab. (Its own suite: the toolkit's file
// dialog starts threads of its own, kept out of the ThreadSanitizer set.)
TEST(ScriptMenu, RunAsksForTheFileAndRunsItInTheActiveTab)
{
    ScriptWindow bed;
    ASSERT_TRUE(bed.OpenShells({"one", "two"}));
    std::string last = bed.dir.Write("last.py", "pass\n");
    GetGlobalConfig()->SetText("Last Script Run", last.c_str());
    std::string path = bed.Script("out.write('ran in %d\\n' % hly.GetScriptTab().Index)\n", "chosen.py");
    twtest::ModalAnswers answers;
    std::string title, proposed;
    answers.Then([&](QWidget* dialog) {
        title = dialog->windowTitle().toStdString();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        proposed = name->text().toStdString();
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/window_scripts_run_dialog.png"), "PNG");
        name->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    bed.Action("actionScriptRun")->trigger();
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(title, "Select Script to Run");
    EXPECT_EQ(proposed, "last.py");
    ASSERT_TRUE(bed.Finished()) << twtest::ReadFileContents(bed.Result());
    EXPECT_EQ(twtest::ReadFileContents(bed.Result()), "ran in 2\nend\n");
    EXPECT_STREQ(GetGlobalConfig()->GetText("Last Script Run").GetString(), path.c_str());
}

}  // namespace
