// The start-up of the application object in this process, its reports
// recorded instead of shown: where each failure ends the start and with
// which status, the sessions a command line opens, the folder question,
// the scripting switch and the broadcasts it answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPointer>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>

#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

#include "config/ini_backend.h"
#include "config/path_variables.h"
#include "foundation/base/platform_utils.h"
#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/sibling_programs.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "foundation/qt_test_loop.h"
#include "foundation/files/paths.h"
#include "foundation/runtime/broadcast.h"
#include "foundation/runtime/qt_selector.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/app/term_app.h"
#include "halyard/app/instance_sockets.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/view/term_view_tab.h"
#include "halyard/runtime/connect_arguments.h"
#include "halyard/session/term_session.h"
#include "halyard/screen/char_width.h"
#include "portage/core/options_runs.h"
#include "portage/dialogs/config_callbacks.h"
#include "halyard/tftp/tftp_server.h"
#include "support/peer.h"
#include "halyard/streams/local_stream.h"
#include "portage/core/base_app.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "options/screenshot_support.h"
#include "widgets/widget_test_support.h"
#include "options/key_tools/convert_private_key.h"
#include "options/key_tools/key_gen_wizard.h"
#include "options/key_tools/key_tool_hooks.h"
#include "app_bed.h"
#include "term_app_bed.h"
#include "support/config_without_passphrase.h"

namespace {

// Each spelling of the help switch shows the usage, opens no window and
// ends the start without a failure, whatever else the line holds.
TEST(TermAppStart, TheHelpSwitchShowsTheUsageAndEndsTheStart)
{
    const char* const spellings[] = {"/?", "-?", "--help", "-help", "/HELP"};
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        // The help switch stands between a protocol switch and a host, a line that would otherwise
        // ask for a connection.
        Start start({"/SSH2", spelling, "host"});
        EXPECT_FALSE(start.app->InitInstance());
        // ShowInformation records the code here and then calls ShowReport, which fills `texts`.
        // The assertion has to stop the case on a mismatch, because texts[0] is read next.
        ASSERT_EQ(start.app->informations, std::vector<uint32_t>{Halyard::kMessageUsage});
        // rfind with position 0 can match at the very start and nowhere else, so a result of 0
        // means the text begins with the usage line.
        EXPECT_EQ(start.app->texts[0].rfind("Usage: halyard [options]", 0), 0u) << start.app->texts[0];
        EXPECT_EQ(start.app->GetWindow(), nullptr);
        // Ending here gives the status to compare; Start's destructor sees `ended` and does not
        // end the application a second time.
        EXPECT_EQ(start.End(), 0);
    }
}

TEST(TermAppStart, AMissingDispatcherIsReportedBeforeTheCommandLineIsRead)
{
    // "/ARG" without a value is itself an error, as the next test shows with 0xE1040039. Seeing
    // 0xE10000A8 alone proves that the dispatcher is created before the line is parsed.
    Start start({"/ARG"});
    // Start's constructor builds the application without initializing it, so a switch like this
    // one still takes effect when set here.
    start.app->failDispatcher = true;
    EXPECT_FALSE(start.app->InitInstance());
    ASSERT_EQ(start.app->codes, std::vector<uint32_t>{0xE10000A8});
    // The recording application resets the failure to code 0, and the text of that inner report is
    // what fills the second line.
    EXPECT_EQ(start.app->texts[0], "Failed to initialize application:\n<null message>\n");
    // The exit status is the low byte of the reported code: 0xE10000A8 gives 0xA8.
    EXPECT_EQ(start.End(), 0xA8) << "a failed start is no success";
}

TEST(TermAppStart, ACommandLineThatDoesNotParseEndsTheStartWithItsCode)
{
    // Neither spelling gets a value: the first is followed by another switch and the second by the
    // end of the line.
    Start start({"/F", MakeConfigFolder("bad_line"), "/ARG", "/arg"});
    EXPECT_FALSE(start.app->InitInstance());
    ASSERT_EQ(start.app->codes, std::vector<uint32_t>{0xE1040039});
    EXPECT_EQ(start.app->texts[0], "/ARG requires additional parameters\n");
    EXPECT_EQ(start.End(), 0x39);
}

// One command line and what it should lead to. `arguments` follow the folder switch, `codes` are
// the expected reports in order, and `firstTab` is compared when `tabs` is above zero.
struct SessionCase {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<uint32_t> codes;
    int tabs;
    std::string firstTab;
    // The folder comes from the stored "Config Path", not from /F (which a
    // URL on the line would leave to the protocol).
    bool storedFolder = false;
};
// GoogleTest finds this overload by its name and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class TermAppSessions : public ::testing::TestWithParam<SessionCase> {};

TEST_P(TermAppSessions, OpenWhatTheCommandLineNamesAndReportTheRest)
{
    const SessionCase& c = GetParam();
    // A folder for each case, so no case reads options or sessions that another one left behind.
    const std::string folder = MakeConfigFolder("sessions_" + c.name);
    std::vector<std::string> arguments{"/F", folder};
    if (c.storedFolder) {
        // The temporary QSettings writes its value out when it is destroyed at the end of the
        // statement, before the start reads it. MakeConfigFolder has already run App, so this goes
        // to the test's own settings folder.
        QSettings("Tarnwick", "Halyard").setValue("Config Path", QString::fromStdString(folder));
        arguments.clear();
    }
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Start start(arguments);
    // The start succeeds in the rows with an error code too: a session that cannot be opened is
    // reported but does not end the program.
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    EXPECT_EQ(start.app->codes, c.codes) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    Halyard::MainFrameWindow* window = start.app->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetSessionCount(), c.tabs);
    if (c.tabs > 0) {
        EXPECT_EQ(window->GetTabTitle(0).toStdString(), c.firstTab);
    }
    // The count check above does not stop the case, so this condition makes sure that tab 1 exists
    // before its title is read.
    if (c.name == "tab_name" && c.tabs == window->GetSessionCount()) {
        EXPECT_EQ(window->GetTabTitle(1).toStdString(), "b") << "the name is taken once";
    }
    if (c.name == "protocol_unusable" && !start.app->texts.empty()) {
        // The recording application puts a code shown as information into both lists, so equal
        // lists mean that no report came by the other way.
        EXPECT_EQ(start.app->informations, c.codes) << "shown with the information icon";
        EXPECT_EQ(start.app->texts[0], "The terminal protocol 'Serial' specified in the\n"
                                       "session 'serial' cannot be used with Halyard.\n"
                                       "It may be possible to use this session with Halyard\n"
                                       "by specifying a different terminal protocol in the\n"
                                       "Session Options dialog.\n");
    }
    if (c.name == "folder") {
        // The window has to be on the screen before it is grabbed for the picture.
        twtest::UntilShown(window);
        window->grab().save(QString::fromStdString(AppShotFolder() + "/session_window.png"));
    }
    // Without "/F" on the line, this equality shows that the folder came from the stored setting.
    if (c.storedFolder) {
        EXPECT_EQ(std::string(start.app->GetConfigFolder().GetString()), folder);
    }
    EXPECT_EQ(start.End(), 0);
}

// The rows rest on the four sessions MakeConfigFolder saves: "Lab" holds a and b, so "/S Lab"
// gives two tabs with "a" first, while "/S Lab/b" gives one. Rows that expect a code expect no
// tab. The `true` in the last row selects the stored folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermAppSessions,
    ::testing::Values(SessionCase{"none", {}, {}, 0, ""},
                      SessionCase{"folder", {"/S", "Lab"}, {}, 2, "a"},
                      SessionCase{"one_of_a_folder", {"/S", "Lab/b"}, {}, 1, "b"},
                      // "/N" names the first tab opened, and only that one.
                      SessionCase{"tab_name", {"/N", "core", "/S", "Lab"}, {}, 2, "core"},
                      SessionCase{"default_refused", {"/S", "Default"}, {0xA100001E}, 0, ""},
                      SessionCase{"unknown", {"/S", "nosuch"}, {0xE100001B}, 0, ""},
                      SessionCase{"no_protocol", {"/S", "bare"}, {0xA100001F}, 0, ""},
                      // A serial session without its port: said, and no tab.
                      SessionCase{"protocol_unusable", {"/S", "serial"}, {0xE1000053}, 0, ""},
                      // An ad-hoc session on "Default", its protocol from a switch or a prefix.
                      SessionCase{"protocol_switch", {"/TELNET", "127.0.0.1", "1"}, {}, 1, "127.0.0.1"},
                      SessionCase{"protocol_prefix", {"telnet://127.0.0.2:1"}, {}, 1, "127.0.0.2", true}),
    twtest::NameOfCase());

// The sessions a window remembered when it closed open again, in their order.
TEST(TermAppStart, RememberedSessionsOpenAtTheNextStart)
{
    const std::string folder = MakeConfigFolder("remembered");
    // The store factory is process-wide. It points at the test's folder while the options are
    // written; the previous one is kept to be put back.
    VIniFileStoreFactory* before = SetIniFileStoreFactory(new VIniFileStoreFactory(folder.c_str(), folder.c_str()));
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    global->SetFlag("Use Remembered Sessions", true);
    VStringArray remembered;
    // The list runs against the alphabet, b before a, so the tab order checked below cannot come
    // from sorting the names.
    remembered.Add(VString("0,Lab/b"));
    remembered.Add(VString("1,Lab/a"));
    global->SetList("Remembered Sessions List V2", remembered);
    // Saving has to come before the release on the next line, which drops the options held in
    // memory.
    ASSERT_TRUE(SaveGlobalConfig(true));
    ReleaseGlobalConfig();
    // Setting the old factory returns the temporary one, and that is the one deleted.
    delete SetIniFileStoreFactory(before);
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    Halyard::MainFrameWindow* window = start.app->GetWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->GetSessionCount(), 2);
    EXPECT_EQ(window->GetTabTitle(0).toStdString(), "b");
    EXPECT_EQ(window->GetTabTitle(1).toStdString(), "a");
    EXPECT_EQ(start.End(), 0);
}

// A local-shell session `name` saved into the folder, its terminal options set by `setUp`.
void SaveShellSession(const std::string& folder, const char* name, const std::function<void(TerminalConfig&)>& setUp)
{
    // Swapped for the time of the save and restored below. The store and the database live in the
    // inner block, so both are gone before their factory is deleted.
    VIniFileStoreFactory* before = SetIniFileStoreFactory(new VIniFileStoreFactory(folder.c_str(), folder.c_str()));
    {
        VProfileStore store(nullptr);
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionName(name);
        session->SetSessionPath(name);
        session->SetTerminalProtocolName("Local Shell");
        // Runs before SaveSession, so whatever the caller sets is part of the stored session.
        setUp(session->GetTerminalConfig());
        SessionDatabase(*store.GetRootKey()).SaveSession(*session);
    }
    delete SetIniFileStoreFactory(before);
    // The start reads the folder's global options itself.
    ReleaseGlobalConfig();
}

// The result file of a test script, once the script wrote its last line "end".
bool ScriptEnded(const std::string& result)
{
    // The script writes through a buffered file and closes it after "end", so finding that line
    // means the rest is there too. The size check comes first because `size() - 4` would wrap
    // around on a shorter text. The limit of 180000 milliseconds is three minutes.
    return twtest::PumpUntil([&] {
        std::string text = twtest::ReadFileContents(result);
        return text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0;
    }, 180000);
}

// A stored session's logon file runs once it is connected, in its tab's
// script end, with the session's own script arguments.
TEST(TermAppStart, ASessionsLogonFileRunsInItsTabOnceConnected)
{
    const std::string folder = MakeConfigFolder("logon_file");
    const std::string result = folder + "/result";
    // The script asks the shell to compute 3*3, so "logon-9" can come only from the command's
    // output: the typed text on the screen reads "logon-$((3*3))". The wait is given 10 seconds
    // and its result is written as 1 when the text was seen.
    const std::string file = Scratch().Write("logon_file.py",
                                             "out = open('" + result + "', 'w')\n"
                                             "out.write('sync %d args %s\\n' % (hly.Screen.Synchronous, "
                                             "list(hly.Arguments)))\n"
                                             "hly.Screen.Send('echo logon-$((3*3))\\r')\n"
                                             "out.write('seen %d\\n' % hly.Screen.WaitForString('logon-9', 10))\n"
                                             "out.write('end\\n')\nout.close()\n");
    SaveShellSession(folder, "logon", [&](TerminalConfig& terminal) {
        terminal.m_useLoginScript.SetValue(false);
        terminal.m_useScriptFile.SetValue(true);
        terminal.m_scriptFilename.SetValue(VString(file.c_str()));
        // Quotes keep a blank inside one argument, so this string is read as the two arguments "x"
        // and "y z".
        terminal.m_scriptArguments.SetValue(VString("x \"y z\""));
    });
    // The "/ARG" value belongs to a script named on the command line; the result below must not
    // contain it.
    Start start({"/F", folder, "/S", "logon", "/ARG", "not-these"});
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    // The script runs after the connection is made, which may be after InitInstance has returned,
    // so its file has to be waited for.
    ASSERT_TRUE(ScriptEnded(result)) << twtest::ReadFileContents(result);
    EXPECT_EQ(twtest::ReadFileContents(result), "sync 1 args ['x', 'y z']\nseen 1\nend\n");
    EXPECT_EQ(start.End(), 0);
}

// Options read at the start: a full-screen session fills the screen, the
// CJK switch widens the ambiguous characters, and "Create Core Files" lifts
// the core limit and moves into the crash folder, where the cores land.
TEST(TermAppStart, TheStartFollowsTheFullScreenCjkAndCoreFileOptions)
{
    // Both directions are run: the pass with the options off shows that the effects come from the
    // options and not from the start itself.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "options on" : "options off");
        const std::string folder = MakeConfigFolder(on ? "start_options_on" : "start_options_off");
        // The full-screen choice is stored with the session, while the other two options are
        // global and go into Global.ini below.
        SaveShellSession(folder, "wide", [&](TerminalConfig& terminal) { terminal.m_isFullScreen.SetValue(on); });
        // Opened for appending, so the lines already written for the folder stay.
        FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
        ASSERT_TRUE(file);
        // A flag is stored as eight hexadecimal digits, so `on` becomes 00000001 and off 00000000.
        fprintf(file, "D:\"Treat CJK Ambiguous Chars As Wide\"=%08x\nD:\"Create Core Files\"=%08x\n", on, on);
        fclose(file);
        // The process's limit and folder, put back afterwards.
        struct rlimit limit;
        ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
        struct rlimit none = limit;
        // The soft limit starts at zero, so a value other than zero afterwards was set by the
        // start. The hard limit stays as it was, because a process may raise its soft limit only
        // up to that.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
        const QString folderBefore = QDir::currentPath();
        Start start({"/F", folder, "/S", "wide"});
        // The result is kept and checked later. An assertion here could leave the test before the
        // limit and the current folder are put back.
        bool started = start.app->InitInstance();
        // The limit and the folder are read before they are restored; the checks further down use
        // these copies.
        struct rlimit after;
        getrlimit(RLIMIT_CORE, &after);
        const QString folderAfter = QDir::currentPath();
        setrlimit(RLIMIT_CORE, &limit);
        QDir::setCurrent(folderBefore);
        ASSERT_TRUE(started) << (start.app->texts.empty() ? "" : start.app->texts[0]);
        // The text after `<<` is evaluated only when the check fails, so texts[0] is not read
        // while the list is empty.
        EXPECT_TRUE(start.app->codes.empty()) << start.app->texts[0];
        EXPECT_EQ(after.rlim_cur != 0, on);
        EXPECT_EQ(folderAfter.endsWith("/Cores"), on) << folderAfter.toStdString();
        // The test program's own crash folder, never the user's.
        VString home;
        ASSERT_TRUE(GetHomeFolder(home));
        EXPECT_FALSE(folderAfter.startsWith(QString(home.GetString()) + "/.tarnwick/")) << folderAfter.toStdString();
        EXPECT_EQ(Halyard::IsCjkAmbiguousWide(), on);
        ASSERT_TRUE(start.app->GetWindow());
        EXPECT_EQ(start.app->GetWindow()->isFullScreen(), on);
        EXPECT_EQ(start.End(), 0);
        // This setting is process-wide and would change the character widths in later tests.
        Halyard::SetCjkAmbiguousWide(false);
    }
}

// The start installs the key tools, so the first window offers them.
TEST(TermAppStart, TheStartInstallsTheKeyTools)
{
    // Cleared first, so the functions found after the start must have been installed by it.
    SSH2::SetKeyToolHooks(SSH2::KeyToolHooks());
    const std::string folder = MakeConfigFolder("key_tools");
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    EXPECT_EQ(SSH2::GetKeyToolHooks().createPublicKey, &SSH2::RunGlobalKeyGenerationWizard);
    EXPECT_EQ(SSH2::GetKeyToolHooks().convertPrivateKey, &SSH2::ConvertPrivateKeyToOpenSSH);
    EXPECT_EQ(SSH2::GetKeyToolHooks().manageAgentKeys, &SSH2::ManageAgentKeysWithGlobalLayout);
    ASSERT_TRUE(start.app->GetWindow());
    Halyard::MainMenuBar* bar = start.app->GetWindow()->GetMenuBar();
    // The menu entries are looked up by their object names; being enabled shows that the window
    // was built when the hooks were already in place.
    EXPECT_TRUE(bar->Action("actionToolsCreatePublicKey")->isEnabled());
    EXPECT_TRUE(bar->Action("actionToolsConvertPrivateKey")->isEnabled());
    EXPECT_TRUE(bar->Action("actionToolsManageAgentKeys")->isEnabled());
    EXPECT_EQ(start.End(), 0);
    // The hooks outlive the application object, so they are taken out again for the tests that
    // follow.
    SSH2::SetKeyToolHooks(SSH2::KeyToolHooks());
}

// A command line handed over by another instance runs the script it names
// in the session it opens, and only that one: the start's own script is
// not run again.
TEST(TermAppStart, AForwardedCommandLineRunsItsOwnScript)
{
    const std::string folder = MakeConfigFolder("forwarded_script");
    const std::string first = folder + "/first", second = folder + "/second";
    // Writes a script that appends its tab's caption and "end" to the result file. Appending
    // matters: a second run of the same script would add another pair of lines instead of
    // replacing the first.
    auto script = [&](const std::string& name, const std::string& result) {
        return Scratch().Write("forwarded_" + name + ".py", "out = open('" + result + "', 'a')\n"
                               "out.write('%s\\n' % hly.GetScriptTab().Caption)\nout.write('end\\n')\nout.close()\n");
    };
    Start start({"/F", folder, "/S", "Lab/a", "/SCRIPT", script("first", first)});
    ASSERT_TRUE(start.app->InitInstance());
    ASSERT_TRUE(ScriptEnded(first)) << twtest::ReadFileContents(first);
    // This is the list another instance would hand over. It starts with the first switch, without
    // a program name.
    start.app->ProcessForwardedArguments({"/S", "Lab/b", "/SCRIPT", script("second", second)});
    ASSERT_TRUE(ScriptEnded(second)) << twtest::ReadFileContents(second);
    // Gives a wrongly queued second run of the first script the chance to happen before the file
    // is read.
    twtest::UntilQueuedRan();
    // Exactly one caption and one "end": the first script did not run again for the second
    // session.
    EXPECT_EQ(twtest::ReadFileContents(first), "a - Halyard\nend\n");
    EXPECT_EQ(twtest::ReadFileContents(second), "b - Halyard\nend\n");
    ASSERT_TRUE(start.app->GetWindow());
    // Both sessions are in the same window, so the forwarded line added a tab to the existing one.
    EXPECT_EQ(start.app->GetWindow()->GetSessionCount(), 2);
    EXPECT_EQ(start.End(), 0);
}

// The end of the run stops the scripts still waiting in any window, also
// in one the event loop left behind, before the interpreter ends.
TEST(TermAppStart, TheEndStopsTheScriptsOfEveryWindowBeforeTheInterpreter)
{
    const std::string folder = MakeConfigFolder("stop_scripts");
    const std::string result = folder + "/result";
    // The script closes its file before it waits, so "waiting" can be read while the script is
    // still running. The text it waits for is not sent by anyone, which leaves it for the end of
    // the run to stop.
    const std::string wait = Scratch().Write("stop_scripts.py", "out = open('" + result + "', 'a')\n"
                                            "out.write('waiting\\n')\nout.close()\n"
                                            "hly.Screen.WaitForString('never-shown')\n");
    Start start({"/F", folder, "/S", "Lab/a", "/SCRIPT", wait});
    ASSERT_TRUE(start.app->InitInstance());
    // A second window made by the test itself, beside the one the start opened. QPointer turns
    // null if something else deletes the window, and the delete at the end then does nothing.
    QPointer<Halyard::MainFrameWindow> left = new Halyard::MainFrameWindow(false, 0);
    VUnknownPointer<SessionConfig> config(Halyard::LoadStoredSession("Lab/b"));
    ASSERT_TRUE(config);
    VReportMessageParams report;
    ASSERT_TRUE(left->OpenSession(config.Get(), report));
    // Takes a reference of its own, so the session can still be asked about its script after the
    // application has ended.
    VUnknownPointer<Halyard::TermSession> session(AddRefPointer(left->GetActiveSession()));
    ASSERT_TRUE(left->GetScripts()->RunScriptFile(session.Get(), wait));
    // One line comes from each script. Ending before both have started would not show that the
    // scripts of both windows are stopped.
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::ReadFileContents(result) == "waiting\nwaiting\n"; }, 20000))
        << twtest::ReadFileContents(result);
    EXPECT_EQ(start.End(), 0);
    // Checked after the end and before the window is deleted, so it was the end that stopped the
    // script and not the window's destruction.
    EXPECT_FALSE(Halyard::IsScriptRunningIn(session.Get()));
    delete left.data();
}

// A processor without MMX, SSE and SSE2 ends the start with the warning
// before the configuration folder is looked at.
TEST(TermAppStart, AProcessorWithoutTheNeededFeaturesEndsTheStartWithItsWarning)
{
    // Only the name is made here, not the folder, so its absence afterwards shows that the start
    // did not get as far as the configuration.
    const std::string folder = Scratch().File("processor_never_made");
    Start start({"/F", folder});
    // Read by the recording application's IsProcessorSupported when InitInstance runs, so it has
    // to be set before that call.
    start.app->processorSupported = false;
    EXPECT_FALSE(start.app->InitInstance());
    ASSERT_EQ(start.app->codes, std::vector<uint32_t>{0xE1000084});
    EXPECT_EQ(start.app->texts[0].rfind("The system's processor is not supported by this version of Halyard.", 0), 0u);
    EXPECT_EQ(start.app->GetWindow(), nullptr);
    EXPECT_FALSE(QDir(QString::fromStdString(folder)).exists());
    // Again the low byte of the reported code, 0xE1000084.
    EXPECT_EQ(start.End(), 0x84);
}

// Once the folder is settled the four path variables name this run's
// folders, so a stored "${TWK_CONFIG_PATH}/..." reads as a path inside it.
TEST(TermAppStart, ThePathVariablesNameTheFoldersOfThisRun)
{
    const std::string folder = MakeConfigFolder("path_variables");
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance());
    VStringI config, install, user, ssh;
    GetConfigPathVariable(&config);
    GetInstallPathVariable(&install);
    GetUserDataPathVariable(&user);
    GetSshDataPathVariable(&ssh);
    EXPECT_EQ(std::string(VString(config).GetString()), folder);
    // The install folder is the one this test program runs from, because the application object
    // lives in its process.
    EXPECT_EQ(std::string(VString(install).GetString()), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_FALSE(VString(user).IsEmpty());
    // "~/.ssh", or the user data folder where there is none.
    EXPECT_EQ(std::string(VString(ssh).GetString()), std::string(GetSshFolder().GetString()));
    VPathVariables variables;
    // Capture comes before Expand and after the start, when the variables already name this run's
    // folders.
    variables.Capture();
    VString stored("${TWK_CONFIG_PATH}/keys/id");
    int kind = 0;
    // Expand rewrites `stored` in place and reports through `kind` which variable it met. Here
    // "${TWK_CONFIG_PATH}/keys/id" becomes the configuration folder followed by "/keys/id".
    ASSERT_TRUE(variables.Expand(stored, kind));
    EXPECT_EQ(std::string(stored.GetString()), folder + "/keys/id");
    EXPECT_EQ(kind, kPathVariableConfig);
    EXPECT_EQ(start.End(), 0);
}

// "/SCRIPT" runs its file in each session the command line opens, with the
// "/ARG" values; a bare "Default" gets a tab without a connection for it.
struct ScriptCase {
    std::string name;
    std::vector<std::string> arguments;   // before "/SCRIPT <file>"
    // Python lines placed between the opening of the result file as `out` and the closing "end"
    // line, so a body writes to `out` and leaves it open.
    std::string body;
    std::string result;
    std::string title;   // the main window's
};
// Lets GoogleTest name the case in its messages.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class TermAppScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(TermAppScripts, TheCommandLinesScriptRunsForItsConnection)
{
    const ScriptCase& c = GetParam();
    const std::string folder = MakeConfigFolder("script_" + c.name);
    const std::string result = folder + "/result";
    // Opened with 'w', so the file holds the output of the latest run. The path stands inside
    // single quotes in the script, so a folder name with a quote would break it.
    const std::string path = Scratch().Write("script_" + c.name + ".py",
                                             "out = open('" + result + "', 'w')\n" + c.body +
                                                 "out.write('end\\n')\nout.close()\n");
    std::vector<std::string> arguments{"/F", folder};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Added last and the same for each row. "two words" is a single element here and must reach
    // the script as a single argument.
    arguments.insert(arguments.end(), {"/SCRIPT", path, "/ARG", "one", "/ARG", "two words"});
    Start start(arguments);
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    EXPECT_TRUE(start.app->codes.empty()) << start.app->texts[0];
    // Stops the case when the script did not finish, with what it had written so far as the
    // message.
    ASSERT_TRUE(ScriptEnded(result)) << twtest::ReadFileContents(result);
    EXPECT_EQ(twtest::ReadFileContents(result), c.result);
    ASSERT_TRUE(start.app->GetWindow());
    EXPECT_EQ(start.app->GetWindow()->windowTitle().toStdString(), c.title);
    EXPECT_EQ(start.End(), 0);
}

// In the first row the shell computes 6*7, so "via-42" cannot be matched in the echoed command,
// which reads "via-$((6*7))". The second row names no session: its script still runs in one tab,
// with Connected printed as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermAppScripts,
    ::testing::Values(
        ScriptCase{"stored_session",
                   {"/S", "Lab/a"},
                   // Synchronous: the answer may come before the wait begins.
                   "hly.Synchronous = True\n"
                   "hly.Screen.Send('echo via-$((6*7))\\r')\n"
                   "out.write('seen %d tabs %d args %s\\n' % (hly.Screen.WaitForString('via-42', 120), "
                   "hly.GetTabCount(), list(hly.Arguments)))\n",
                   "seen 1 tabs 1 args ['one', 'two words']\nend\n", "a - Halyard"},
        ScriptCase{"bare_default",
                   {},
                   "out.write('connected %d tabs %d\\n' % (hly.Session.Connected, hly.GetTabCount()))\n",
                   "connected 0 tabs 1\nend\n", "not connected - Halyard"}),
    twtest::NameOfCase());

// The personal-data choice of both graphical programs, cleared after each test.
struct PersonalSettings {
    // Runs after the members below are initialized, so App has already chosen the settings folder
    // when the keys are removed.
    PersonalSettings() { Clear(); }
    ~PersonalSettings() { Clear(); }
    // Uses settings objects of its own for the two programs. They write their changes out when
    // they are destroyed, at the end of each round.
    static void Clear()
    {
        for (const char* program : {"Halyard", "Portage"}) {
            QSettings settings("Tarnwick", program);
            for (const char* key : {"Store Personal Data Separately", "Personal Data Path", "Do Personal Data Migration",
                                    "Do Personal Data Merge"})
                settings.remove(key);
        }
    }
    // First: the settings must live in this process's own folder, which is
    // fixed at the first QSettings made, or parallel cases share the user's.
    bool ownFolder = (App(), true);
    // Kept open through a test. What a start writes through another object is certain to be seen
    // here only after sync(), which is why the tests call it before reading.
    QSettings halyard{"Tarnwick", "Halyard"};
    QSettings portage{"Tarnwick", "Portage"};
};

// The file client beside this program, as both are installed; the start
// finds it (InitConfigUiLibrary looks again at every start).
bool InstalledBesideTheFileClient(VString& path)
{
    // Names a file in the scratch folder as this program's own path. Its neighbour "portage" is
    // written by BothClientsInstalled, so the reader is of use only together with it.
    path = Scratch().File("bin/halyard").c_str();
    return true;
}

// Makes both programs look installed for as long as it lives. It writes two small executable files
// side by side and swaps the process-wide reader of the program's own path; the destructor puts
// the old reader back. Create it before the Start that should see both.
struct BothClientsInstalled {
    BothClientsInstalled()
    {
        App();
        QDir().mkpath(QString::fromStdString(Scratch().File("bin")));
        // The mode 0755 makes the stand-alone script executable, as an installed program would be.
        Scratch().Write("bin/halyard", "#!/bin/sh\n", 0755);
        Scratch().Write("bin/portage", "#!/bin/sh\n", 0755);
        before = SetOwnPathReader(InstalledBesideTheFileClient);
    }
    ~BothClientsInstalled()
    {
        // The reader goes back before detection runs again, so that later tests do not go by the
        // path in the scratch folder.
        SetOwnPathReader(before);
        DetectSiblingPrograms("");
    }
    OwnPathReader before = nullptr;
};

// The personal-data windows of a start, answered as the user would: the
// folder question with `folder` (empty: Cancel), the move's question with
// Continue or Postpone. The names of the windows seen, in order.
struct PersonalWindows {
    // The callback captures `this`, so the object has to stay where it was built. It must exist
    // before InitInstance, which opens the dialogs and does not return until they are answered.
    explicit PersonalWindows(std::string folder = "", bool proceed = true)
        : watch([this, folder, proceed](QDialog* d) {
              // A job's progress window may close before it is looked at.
              if (d->objectName() != "VProgressDialog") {
                  seen.push_back(d->objectName().toStdString());
                  // The picture is taken before a button is clicked, since the click closes the
                  // dialog.
                  d->grab().save(QString::fromStdString(AppShotFolder() + "/start_" + seen.back() + ".png"));
              }
              if (d->objectName() == "PersonalDataFolderDialog") {
                  auto* buttons = d->findChild<QDialogButtonBox*>("pbtnOkCancel");
                  if (folder.empty()) {
                      buttons->button(QDialogButtonBox::Cancel)->click();
                      return;
                  }
                  // The text goes in first, because OK takes the folder from this field.
                  d->findChild<QLineEdit*>("peditDirectory")->setText(QString::fromStdString(folder));
                  buttons->button(QDialogButtonBox::Ok)->click();
              } else if (d->objectName() == "MergeMigratePersonalDataDialog") {
                  d->findChild<QPushButton*>(proceed ? "pbtnContinue" : "pbtnPostpone")->click();
              }
          })
    {
    }
    std::vector<std::string> seen;
    // Declared after `seen`, so it is built later and destroyed earlier; the callback therefore
    // has its list for as long as it can be called.
    twtest::ModalWatch watch;
};

// A migration asked for at the last run is offered once the passphrase is
// settled: Continue moves the personal values into their folder, where this
// run's store reads and writes them; Postpone leaves all as it was and keeps
// the request for the next start.
class PersonalMigrationAnswer : public ::testing::TestWithParam<bool> {};

TEST_P(PersonalMigrationAnswer, MovesThePersonalValuesOnlyOnContinue)
{
    const bool proceed = GetParam();
    // Clears choices left by other tests before any are set, and removes those of this test at its
    // end.
    PersonalSettings choice;
    const std::string folder = MakeConfigFolder(proceed ? "personal_migration" : "personal_postponed");
    const std::string personal = Scratch().File(proceed ? "personal_values" : "personal_values_postponed");
    // One ordinary value and one personal value in the same file, so a move has to split the file
    // and not just carry it over.
    const std::string site = "S:\"Hostname\"=h\nS:\"Password V2\"=02:ab\n";
    // The same folder as `folder`, written as a path relative to the scratch folder.
    Scratch().Write((proceed ? "personal_migration" : "personal_postponed") + std::string("/Sessions/site.ini"), site);
    choice.halyard.setValue("Store Personal Data Separately", true);
    choice.halyard.setValue("Personal Data Path", QString::fromStdString(personal));
    choice.halyard.setValue("Do Personal Data Migration", true);
    // Writes the values to disk now, because the start reads them through QSettings objects of its
    // own.
    choice.halyard.sync();
    PersonalWindows windows("", proceed);
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    // The path is already stored, so the folder question is not among the windows; the move's
    // question is the only one.
    EXPECT_EQ(windows.seen, std::vector<std::string>{"MergeMigratePersonalDataDialog"});
    // Holds for both answers: Postpone puts off the move, not the use of the personal folder.
    EXPECT_EQ(std::string(start.app->GetPersonalFolder().GetString()), personal);
    if (proceed) {
        // Each file keeps its own half: the personal value is gone from the configuration folder
        // and the host name was not copied.
        EXPECT_EQ(twtest::ReadFileContents(personal + "/Sessions/site.ini"), "S:\"Password V2\"=02:ab\n");
        EXPECT_EQ(twtest::ReadFileContents(folder + "/Sessions/site.ini"), "S:\"Hostname\"=h\n");
    } else {
        EXPECT_EQ(twtest::ReadFileContents(folder + "/Sessions/site.ini"), site);
        // Used by stat as its output; what counts is that the call fails, since Postpone must not
        // create the file.
        struct stat info;
        EXPECT_NE(stat((personal + "/Sessions/site.ini").c_str(), &info), 0);
    }
    choice.halyard.sync();
    // Continue takes the request away, Postpone leaves it for the next start, so the stored flag
    // is the opposite of the answer.
    EXPECT_EQ(choice.halyard.value("Do Personal Data Migration").toBool(), !proceed) << "done once, or kept";
    // `asked` belongs to the question about the configuration folder, which is a different one and
    // must not come up here.
    EXPECT_EQ(start.app->asked.size(), 0u);
    EXPECT_EQ(start.End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, PersonalMigrationAnswer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Continue" : "Postpone"; });

// With the choice set but no folder stored the user is asked: a folder is
// kept for both installed programs; Cancel switches the choice off for
// both.
class PersonalFolderQuestion : public ::testing::TestWithParam<bool> {};

TEST_P(PersonalFolderQuestion, TheAnswerIsKeptForBothPrograms)
{
    // Made before `choice` and therefore destroyed after it, so the settings are cleared while
    // both programs still count as installed.
    BothClientsInstalled both;
    PersonalSettings choice;
    const bool answered = GetParam();
    const std::string folder = MakeConfigFolder(answered ? "personal_answered" : "personal_refused");
    const std::string personal = Scratch().File(answered ? "personal_chosen" : "personal_unused");
    // Switched on for both, as the configuration-paths page does.
    for (QSettings* settings : {&choice.halyard, &choice.portage}) {
        settings->setValue("Store Personal Data Separately", true);
        settings->sync();
    }
    // An empty folder makes the callback press Cancel, so a single class serves both answers.
    PersonalWindows windows(answered ? personal : "");
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance());
    EXPECT_EQ(windows.seen, std::vector<std::string>{"PersonalDataFolderDialog"});
    // After Cancel the run has no personal folder, although the choice was switched on when it
    // started.
    EXPECT_EQ(std::string(start.app->GetPersonalFolder().GetString()), answered ? personal : "");
    for (QSettings* settings : {&choice.halyard, &choice.portage}) {
        // Reads again from disk, where the start stored the answer for each program.
        settings->sync();
        EXPECT_EQ(settings->value("Store Personal Data Separately").toBool(), answered) << settings->applicationName().toStdString();
        EXPECT_EQ(settings->value("Personal Data Path").toString().toStdString(), answered ? personal : "");
    }
    EXPECT_EQ(start.End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, PersonalFolderQuestion, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Folder" : "Refused"; });

// The folder asked for once, then a requested move out of the
// configuration folder and back, each after its question, at the next
// start; the values never lost.
TEST(TermAppStart, PersonalDataFolderAskedOnceThenMovedOutAndBack)
{
    PersonalSettings choice;
    const std::string folder = MakeConfigFolder("personal_round_trip");
    // Neither this folder nor its parent is made by the test, so the start has to create both.
    const std::string personal = Scratch().File("personal_round_trip_values/personal");
    // The host name should stay in the configuration folder while the user name travels as a
    // personal value.
    Scratch().Write("personal_round_trip/Sessions/site.ini", "S:\"Hostname\"=site.example\nS:\"Username\"=alice\n");
    // One complete run, from the windows' answers to the exit status, returning the windows it
    // showed. The checks inside are EXPECT because an ASSERT returns without a value, which a
    // lambda with a result does not allow.
    auto start = [&] {
        PersonalWindows windows(personal);
        Start run({"/F", folder});
        EXPECT_TRUE(run.app->InitInstance()) << (run.app->texts.empty() ? "" : run.app->texts[0]) << " codes " << run.app->codes.size();
        EXPECT_EQ(run.End(), 0);
        // Brings in what the run stored, so the checks between the runs can read `choice`
        // directly.
        choice.halyard.sync();
        return windows.seen;
    };

    choice.halyard.setValue("Store Personal Data Separately", true);
    choice.halyard.sync();
    // First run: the choice is on without a folder, so that is asked for. No move was requested
    // and none is offered.
    EXPECT_EQ(start(), std::vector<std::string>{"PersonalDataFolderDialog"});
    EXPECT_EQ(choice.halyard.value("Personal Data Path").toString().toStdString(), personal);
    struct stat info;
    ASSERT_EQ(stat(personal.c_str(), &info), 0);
    // The new folder is open to its owner and closed to everyone else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Second run: the folder is known by now, so the move's question is the only window.
    choice.halyard.setValue("Do Personal Data Migration", true);
    choice.halyard.sync();
    EXPECT_EQ(start(), std::vector<std::string>{"MergeMigratePersonalDataDialog"});
    EXPECT_EQ(twtest::ReadFileContents(folder + "/Sessions/site.ini"), "S:\"Hostname\"=site.example\n");
    EXPECT_EQ(twtest::ReadFileContents(personal + "/Sessions/site.ini"), "S:\"Username\"=alice\n");
    // A finished move takes its request away; otherwise the question would come back at each
    // start.
    EXPECT_FALSE(choice.halyard.value("Do Personal Data Migration").toBool());

    // Third run: the choice is off and the merge requested, which brings the values back the other
    // way.
    choice.halyard.setValue("Store Personal Data Separately", false);
    choice.halyard.setValue("Do Personal Data Merge", true);
    choice.halyard.sync();
    EXPECT_EQ(start(), std::vector<std::string>{"MergeMigratePersonalDataDialog"});
    // Searched for and not compared as a whole, so the order of the merged lines does not matter.
    EXPECT_NE(twtest::ReadFileContents(folder + "/Sessions/site.ini").find("alice"), std::string::npos);
    // The personal file is gone after the merge, so no second copy of the value is left behind.
    EXPECT_NE(stat((personal + "/Sessions/site.ini").c_str(), &info), 0);
    EXPECT_FALSE(choice.halyard.value("Do Personal Data Merge").toBool());
}

TEST(TermAppStart, AnUnknownSessionIsNamedInItsMessage)
{
    Start start({"/F", MakeConfigFolder("unknown_text"), "/S", "nosuch"});
    // The start goes on without the session; the report is the only sign of the wrong name.
    ASSERT_TRUE(start.app->InitInstance());
    ASSERT_EQ(start.app->texts.size(), 1u);
    EXPECT_EQ(start.app->texts[0], "nosuch was not found in the session database.\n");
}

TEST(TermAppStart, AnUnreadableDefaultSessionEndsTheStartNamingTheFolder)
{
    const std::string folder = MakeConfigFolder("no_default");
    // A folder where the session would be is no session.
    QDir().mkpath(QString::fromStdString(folder + "/Sessions/Default"));
    Start start({"/F", folder});
    EXPECT_FALSE(start.app->InitInstance());
    ASSERT_EQ(start.app->codes, std::vector<uint32_t>{0xE10000B8});
    EXPECT_NE(start.app->texts[0].find("<" + folder + ">"), std::string::npos) << start.app->texts[0];
    EXPECT_NE(start.app->texts[0].find("<Halyard> cannot continue"), std::string::npos);
    EXPECT_EQ(start.app->GetWindow(), nullptr);
    // The low byte of 0xE10000B8.
    EXPECT_EQ(start.End(), 0xB8);
}

TEST(TermAppStart, ScriptingIsAllowedUnlessAllScriptingIsDisabledAndTheInterpreterWaitsForAScript)
{
    for (bool disabled : {true, false}) {
        const std::string folder = MakeConfigFolder(disabled ? "scripting_off" : "scripting_on");
        FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
        ASSERT_TRUE(file);
        // The pass with scripting on writes no line at all, so it also shows that scripting is
        // allowed when the option is missing.
        if (disabled)
            fputs("D:\"Disable All Scripting\"=00000001\n", file);
        fclose(file);
        Start start({"/F", folder});
        ASSERT_TRUE(start.app->InitInstance());
        EXPECT_EQ(start.app->IsScriptingAllowed(), !disabled);
        // The start alone does not bring up the interpreter, even when scripting is allowed.
        EXPECT_FALSE(Halyard::IsPythonRunning()) << "no script ran: the interpreter costs nothing";
        EXPECT_EQ(start.End(), 0);
        // Ending the application withdraws the permission in both passes. The object itself still
        // exists here, since Start owns it.
        EXPECT_FALSE(start.app->IsScriptingAllowed());
    }
}

TEST(TermAppStart, AnUnusableFolderIsAskedForAndTheAnswerIsStored)
{
    // A plain file used as a parent folder: "plain_file/conf" cannot be created below it, whatever
    // rights the user has.
    const std::string file = Scratch().Write("plain_file", "x");
    const std::string chosen = Scratch().File("chosen_config");
    Start start({"/F", file + "/conf"});
    // The recording application gives this as the answer to the folder question. It has to be set
    // before InitInstance, which asks.
    start.app->answer = chosen;
    QDir().mkpath(QString::fromStdString(chosen));
    // The chosen folder is prepared so that the start is not held up by a passphrase question.
    twtest::SettleWithoutPassphrase(chosen);
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    // The question names the folder that failed, and it is asked once.
    EXPECT_EQ(start.app->asked, std::vector<std::string>{file + "/conf"});
    EXPECT_EQ(std::string(start.app->GetConfigFolder().GetString()), chosen);
    struct stat info;
    EXPECT_EQ(stat((chosen + "/Global.ini").c_str(), &info) == 0 || stat(chosen.c_str(), &info) == 0, true);
    QSettings settings("Tarnwick", "Halyard");
    // Stored, so a later start without "/F" would use the chosen folder.
    EXPECT_EQ(settings.value("Config Path").toString().toStdString(), chosen);
}

// Both clients installed: a folder one of them stored is the other's too,
// and a folder chosen at the question is stored for the partner that has
// none.
TEST(TermAppStart, WithBothClientsInstalledTheStoredFolderIsShared)
{
    // Must be in place for the whole loop, because each start looks for the other program again.
    BothClientsInstalled both;
    const std::string file = Scratch().Write("partner_plain_file", "x");
    // The two stored paths go in before the start, `answer` is what the question would be given,
    // and `folder` is what both programs should have afterwards.
    struct Case {
        const char* name;
        std::string halyardPath, portagePath;   // stored before the start
        std::string answer;                     // to the folder question
        std::string folder;                     // used
    } cases[] = {
        {"stored_by_the_file_client", "", MakeConfigFolder("partner_portage"), "", Scratch().File("partner_portage")},
        {"chosen_at_the_question", file + "/conf", "", MakeConfigFolder("partner_chosen"),
         Scratch().File("partner_chosen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings("Tarnwick", "Halyard").setValue("Config Path", QString::fromStdString(c.halyardPath));
        QSettings("Tarnwick", "Portage").setValue("Config Path", QString::fromStdString(c.portagePath));
        {
            // No "/F" here, because the stored paths are what is being tested.
            Start start({});
            start.app->answer = c.answer;
            ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
            EXPECT_TRUE(AreBothClientsInstalled());
            EXPECT_EQ(std::string(start.app->GetConfigFolder().GetString()), c.folder);
            // An empty answer means the question is not expected. The first row finds the other
            // program's folder and asks nothing; the second has a path that cannot be used and
            // asks once.
            EXPECT_EQ(start.app->asked.size(), c.answer.empty() ? 0u : 1u);
            EXPECT_EQ(start.End(), 0);
        }
        // Read after the inner block, when the start has ended. Both programs must now hold the
        // same folder, whichever had one before.
        for (const char* application : {"Halyard", "Portage"})
            EXPECT_EQ(QSettings("Tarnwick", application).value("Config Path").toString().toStdString(), c.folder)
                << application;
    }
    // The stored paths would otherwise decide the folder of later starts that pass no "/F".
    for (const char* application : {"Halyard", "Portage"})
        QSettings("Tarnwick", application).remove("Config Path");
    // The folder in use is process-wide as well, so it is reset together with the stored paths.
    SetUserConfigFolder(VString());
}

TEST(TermAppStart, CancelInTheFolderQuestionEndsTheStartAsNoFailure)
{
    const std::string file = Scratch().Write("plain_file2", "x");
    // `answer` stays empty, which the recording application treats as Cancel. The folder cannot be
    // made, as its parent is a plain file.
    Start start({"/F", file + "/conf"});
    EXPECT_FALSE(start.app->InitInstance());
    EXPECT_EQ(start.app->asked.size(), 1u);
    EXPECT_TRUE(start.app->codes.empty());
    EXPECT_EQ(start.app->GetWindow(), nullptr);
    // Cancel is the user's decision: no code was reported, so the status is 0.
    EXPECT_EQ(start.End(), 0);
}

TEST(TermAppStart, OnlyAForwardedCommandLineOpensAWindow)
{
    const std::string folder = MakeConfigFolder("broadcasts");
    FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
    ASSERT_TRUE(file);
    fputs("D:\"Single Instance\"=00000001\n", file);
    fclose(file);
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance());
    // The start's window is removed and GetWindow gives null from here on, so any window seen
    // later was opened by a message.
    delete start.app->GetWindow();
    VUnknownPointer<VPacket> other(new VPacket(8));
    other->WriteUInt32(0);
    // None of these three kinds carries a command line. Each is tried on both ways in, and neither
    // may open a window.
    for (uint32_t kind : {512u, 1024u, 2049u}) {
        start.app->OnBroadcast(kind, false, other.Get());
        start.app->OnHandOver(kind, other.Get());
        EXPECT_EQ(start.app->GetWindow(), nullptr) << kind;
    }
    // Each argument arrives as it was given, also one with quotes and blanks.
    VUnknownPointer<VPacket> forwarded(new VPacket(64));
    // The layout of a forwarded line is the number of arguments, then each one with its length as
    // 32 bits in front. Here the count 2 is followed by "/S" and "Lab/a".
    forwarded->WriteUInt32(2);
    forwarded->WriteString("/S", LengthUInt32);
    forwarded->WriteString("Lab/a", LengthUInt32);
    // Not through the channel every instance hears, whatever its folder.
    start.app->OnBroadcast(2048, false, forwarded.Get());
    EXPECT_EQ(start.app->GetWindow(), nullptr);
    start.app->OnHandOver(2048, forwarded.Get());
    // Asserted and not just expected, because the window is used on the next line.
    ASSERT_NE(start.app->GetWindow(), nullptr);
    EXPECT_EQ(start.app->GetWindow()->GetSessionCount(), 1);
    // A count beyond what the datagram holds opens nothing more.
    VUnknownPointer<VPacket> cut(new VPacket(16));
    // Promises three arguments but holds one. The whole line must be refused, not run with the
    // part that could be read.
    cut->WriteUInt32(3);
    cut->WriteString("/S", LengthUInt32);
    start.app->OnHandOver(2048, cut.Get());
    // Still the one session from the complete packet.
    EXPECT_EQ(start.app->GetWindow()->GetSessionCount(), 1);
    EXPECT_TRUE(start.app->codes.empty());
}

}  // namespace

namespace {

TEST(TermAppAbout, TheBoxNamesTheProgramAndItsVersionAndHasOnlyClose)
{
    App();
    Start start({});
    // Queued before the dialog opens, because ShowAboutDialog does not return until the box is
    // closed. The box's own event loop then runs this function.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle().toStdString(), "About Halyard");
        auto* version = box->findChild<QLabel*>("plabelVersion");
        ASSERT_TRUE(version);
        EXPECT_EQ(version->text().toStdString(), "Version 8.0.2 (build 1118)   -   Official Release - June 14, 2016");
        auto* buttons = box->findChild<QDialogButtonBox*>("pbtnbox");
        ASSERT_TRUE(buttons);
        EXPECT_EQ(buttons->buttons().size(), 1);
        box->grab().save(QString::fromStdString(AppShotFolder() + "/about_dialog.png"));
        // Escape closes the box, which lets ShowAboutDialog return and the test end.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Called without InitInstance, so the box needs neither a window nor a configuration folder.
    start.app->ShowAboutDialog(nullptr);
}

}  // namespace

namespace {

// A running instance in the test program's messages folder, on one channel:
// it takes handed-over command lines and answers like the program.
class RunningInstance : public VBroadcastSink {
public:
    // The channel decides who hears what: the test makes one instance for the same folder, one for
    // another folder and one on the general channel.
    explicit RunningInstance(const VString& channel) { Init(GetQtSelector(), BroadcastFolder(), channel, VString()); }
    void OnBroadcast(uint32_t id, bool, IPacket* packet) override
    {
        // Other messages on the channel are left out of `received`, so the count is that of
        // command lines alone.
        if (id != kBroadcastCommandLine)
            return;
        Halyard::ReadForwardedArguments(*packet, arguments);
        ++received;
        // The answer that the line was taken. The test's instance and the start share a process,
        // and the answer goes out while InitInstance is still running.
        Broadcast(2049, false, false, nullptr);
    }
    std::vector<std::string> arguments;
    int received = 0;
};

TEST(TermAppStart, WithSingleInstanceSetTheCommandLineGoesToTheRunningOneAsAList)
{
    const std::string folder = MakeConfigFolder("single_instance");
    FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
    ASSERT_TRUE(file);
    // Without this option the start would open a window of its own instead of looking for a
    // running instance.
    fputs("D:\"Single Instance\"=00000001\n", file);
    fclose(file);
    App();
    // Only the instances of the same folder are asked, by any spelling of it.
    RunningInstance running(Halyard::HandOverChannelName(VString((folder + "/.").c_str())));
    RunningInstance otherFolder(Halyard::HandOverChannelName(VString(MakeConfigFolder("single_other").c_str())));
    // Listens on the general channel and must stay at zero, since that channel is not tied to a
    // folder.
    RunningInstance everyone("Halyard");
    // A name with quotes and a switch inside stays one argument.
    Start start({"/F", folder, "/S", "evil\" /F \"/tmp"});
    // False without a report: the line was handed over, so this start has nothing left to do.
    EXPECT_FALSE(start.app->InitInstance());
    // Checked without pumping events first, since the delivery is part of InitInstance.
    EXPECT_EQ(running.received, 1);
    // The folder switch is not passed on, as the running instance already has that folder. The
    // session name arrives as one argument, and the "/F" inside it is not taken for a switch.
    EXPECT_EQ(running.arguments, (std::vector<std::string>{"/S", "evil\" /F \"/tmp"}));
    EXPECT_EQ(otherFolder.received, 0);
    EXPECT_EQ(everyone.received, 0);
    EXPECT_EQ(start.app->GetWindow(), nullptr);
    EXPECT_TRUE(start.app->codes.empty());
    EXPECT_EQ(start.End(), 0) << "a hand-over is a successful start";
}

// A start's socket is where the test program's other instances look, never
// among the user's, whose running windows would take its announcements.
TEST(TermAppStart, ItsSocketIsInTheTestProgramsOwnMessagesFolder)
{
    Start start({"/F", MakeConfigFolder("own_messages")});
    ASSERT_TRUE(start.app->InitInstance());
    const std::string folder = BroadcastFolder().GetString();
    VString home;
    if (GetHomeFolder(home)) {
        EXPECT_EQ(folder.find(std::string(home.GetString()) + "/.tarnwick"), std::string::npos) << folder;
    }
    // At least one, and not exactly one, as other instances of the test program may have sockets
    // in the same folder.
    EXPECT_GE(CountRunningInstances(CombinePath(BroadcastFolder(), VString("Halyard"))), 1) << folder;
}

}  // namespace

namespace {

TEST(TermAppStart, AFrenchLocaleSelectsTheFrenchMessages)
{
    // The second locale is the counter-check: its messages come without the French mark.
    for (const char* locale : {"FR_fr", "de_DE"}) {
        const std::string folder = MakeConfigFolder(std::string("locale_") + locale);
        FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
        ASSERT_TRUE(file);
        fprintf(file, "S:\"Locale\"=%s\n", locale);
        fclose(file);
        // An unknown session is a simple way to get exactly one message whose language can be
        // looked at.
        Start start({"/F", folder, "/S", "nosuch"});
        ASSERT_TRUE(start.app->InitInstance());
        ASSERT_EQ(start.app->texts.size(), 1u);
        // Compares two truths: whether the text begins with "FR:" and whether this is the pass
        // with the French locale.
        EXPECT_EQ(start.app->texts[0].rfind("FR:", 0) == 0, locale[0] == 'F') << start.app->texts[0];
        start.End();
        // The options are held for the process, so they are dropped before the next pass reads its
        // own folder.
        ReleaseGlobalConfig();
    }
}

}  // namespace

namespace {

TEST(TermAppStart, TheTftpServerStartsWithTheProgramWhenItsOptionSaysSoAndStopsAtTheEnd)
{
    // The two values stand for the two outcomes: with 0 the server runs after the start, with 2 it
    // does not.
    for (int option : {0, 2}) {
        const std::string folder = MakeConfigFolder("tftp_" + std::to_string(option));
        // Used for both uploads and downloads, and made beforehand so that a missing folder cannot
        // be the reason for a failure.
        QDir().mkpath(QString::fromStdString(folder + "/up"));
        FILE* file = fopen((folder + "/Global.ini").c_str(), "a");
        ASSERT_TRUE(file);
        // Both numbers are written as eight hexadecimal digits. The port is one that was free a
        // moment ago, so the test does not depend on a fixed port.
        fprintf(file, "D:\"TFTP Server Start Option\"=%08X\nD:\"Tftp Server Port\"=%08X\n", option,
                twtest::FreeLoopbackPort());
        fprintf(file, "S:\"TFTP Server Upload Directory\"=%s/up\nS:\"TFTP Server Download Directory\"=%s/up\n",
                folder.c_str(), folder.c_str());
        fclose(file);
        Start start({"/F", folder});
        ASSERT_TRUE(start.app->InitInstance());
        EXPECT_EQ(Halyard::IsTftpServerRunning(), option == 0) << option;
        EXPECT_TRUE(start.app->codes.empty()) << start.app->texts[0];
        EXPECT_EQ(start.End(), 0);
        // Holds in both passes; for option 0 it shows that ending the application stopped the
        // server.
        EXPECT_FALSE(Halyard::IsTftpServerRunning());
        ReleaseGlobalConfig();
    }
}

}  // namespace

namespace {

// The options dialog as the tests answer it.
std::vector<int> g_answers;
// Counts how often the dialog was opened; each test sets it to zero before it looks.
int g_runs = 0;
int AnswerOptions(GlobalConfig& config, VFileTypeManager*, bool)
{
    ++g_runs;
    // The answers are used up from the front. When none is left the result is 2, a Cancel, so a
    // test with too few answers still comes to an end.
    int answer = g_answers.empty() ? 2 : g_answers.front();
    if (!g_answers.empty())
        g_answers.erase(g_answers.begin());
    // The option is changed on each run, whatever the answer, so a Cancel has something to undo.
    config.SetNumber("Max Columns", 200);
    return answer;
}

TEST(TermAppStart, TheGlobalOptionsDialogReopensOnSevenAndACancelPutsTheOptionsBack)
{
    SetOptionsDialogRunners(AnswerOptions, nullptr);
    Start start({"/F", MakeConfigFolder("options")});
    ASSERT_TRUE(start.app->InitInstance());
    const int columns = GetGlobalConfig()->GetNumber("Max Columns");
    // If the stored value were already 200, the check after Cancel could not tell a restored
    // option from a changed one.
    ASSERT_NE(columns, 200);
    // Run again, then Cancel. The option was changed in both runs, and the final Cancel has to
    // undo the change of the first as well.
    g_answers = {7, 2};
    g_runs = 0;
    EXPECT_FALSE(start.app->RunGlobalOptionsDialog());
    EXPECT_EQ(g_runs, 2) << "an answer of 7 opens the dialog again";
    EXPECT_EQ(GetGlobalConfig()->GetNumber("Max Columns"), columns) << "Cancel put the option back";
    EXPECT_TRUE(start.app->codes.empty());

    // Two repeats and then OK: three runs, and the change stays.
    g_answers = {7, 7, 1};
    g_runs = 0;
    EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
    EXPECT_EQ(g_runs, 3);
    // Reported once, although the value was set in each of the three runs.
    EXPECT_EQ(start.app->codes, std::vector<uint32_t>{0x61000291}) << "a new column limit waits for the next start";
    // The runners are process-wide, so they are taken out before the next test.
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace

namespace {

// The options dialog while it runs, as another instance's change meets it.
struct OpenDialog : IOpenOptionsDialog {
    // Records the warning's code in place of closing a window; the test's runner decides itself
    // when the dialog ends.
    void EndForReload(VReportMessageParams& warning) override { warnings.push_back(warning.GetCode()); }
    std::vector<uint32_t> warnings;
};
// The runner is a plain function and cannot capture, so the test hands it the dialog and the
// application through these two.
OpenDialog* g_open = nullptr;
TermApp* g_app = nullptr;

// Another running instance, counting the option changes it hears of.
class OptionsListener : public VBroadcastSink {
public:
    OptionsListener() { Init(GetQtSelector(), BroadcastFolder(), "Halyard", VString()); }
    // The comparison adds 1 for the wanted message and 0 for any other.
    void OnBroadcast(uint32_t id, bool, IPacket*) override { heard += id == kBroadcastGlobalConfigChanged; }
    int heard = 0;
};

// The first run acts as a dialog that is open when news arrives: it registers itself, delivers the
// message to the application, unregisters and asks to run again. The second run answers OK.
int AnswerWhileAnotherInstanceSaves(GlobalConfig&, VFileTypeManager*, bool)
{
    ++g_runs;
    if (g_runs > 1)
        return 1;
    SetOpenGlobalOptionsDialog(g_open);
    // A direct call on this application, so the listening instance does not count it and hears
    // only of the change saved afterwards.
    g_app->OnBroadcast(kBroadcastGlobalConfigChanged, false, nullptr);
    SetOpenGlobalOptionsDialog(nullptr);
    return kOptionsRunAgain;
}

TEST(TermAppOptions, ADialogOpenWhenAnotherInstanceSavesWarnsAndRunsAgain)
{
    SetOptionsDialogRunners(AnswerWhileAnotherInstanceSaves, nullptr);
    Start start({"/F", MakeConfigFolder("options_elsewhere")});
    ASSERT_TRUE(start.app->InitInstance());
    OpenDialog open;
    g_open = &open;
    g_app = start.app.get();
    g_runs = 0;
    // The other instance hears of the change this one then saves.
    OptionsListener other;
    EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
    // The broadcast reaches the listener through the event loop, so it is waited for, up to 3
    // seconds.
    EXPECT_TRUE(twtest::PumpUntil([&] { return other.heard == 1; }, 3000)) << "the saved options are broadcast";
    EXPECT_EQ(g_runs, 2) << "the dialog ended with 7 and ran again";
    // One warning, because the dialog was registered as open during the first run only.
    ASSERT_EQ(open.warnings.size(), 1u);
    EXPECT_NE(open.warnings[0], 0u);
    SetOptionsDialogRunners(nullptr, nullptr);
    // Both point at things that end with this test.
    g_open = nullptr;
    g_app = nullptr;
}

int AnswerWithTheOtherVerticalBar(GlobalConfig& config, VFileTypeManager*, bool)
{
    // Turns the option to its opposite, so there is a change to follow whatever the stored value
    // was.
    config.SetFlag("Vertical Scrollbar", !config.GetFlag("Vertical Scrollbar"));
    return 1;
}

// The global scroll bar option reaches the tabs that follow it at once, and
// the session keeps its rows and columns.
TEST(TermAppOptions, TheGlobalScrollBarOptionReachesTheTabsThatFollowIt)
{
    SetOptionsDialogRunners(AnswerWithTheOtherVerticalBar, nullptr);
    Start start({"/F", MakeConfigFolder("options_bars")});
    ASSERT_TRUE(start.app->InitInstance());
    QPointer<Halyard::MainFrameWindow> window = new Halyard::MainFrameWindow(false, 0);
    window->show();
    VUnknownPointer<SessionConfig> config(Halyard::LoadStoredSession("Lab/b"));
    ASSERT_TRUE(config);
    // With this value the session takes its vertical bar from the global option, which the change
    // of visibility below depends on.
    config->GetTerminalConfig().m_verticalScrollbar.SetValue(2);
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(config.Get(), report));
    // The layout has to settle before the rows, columns and the bar's state are taken as the
    // starting point.
    twtest::UntilQueuedRan();
    Halyard::TermViewTab* tab = window->GetTabs()[0];
    Halyard::TermSession* session = window->GetActiveSession();
    const int rows = session->GetRows(), columns = session->GetColumns();
    const bool before = tab->VerticalBar()->isVisible();
    EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
    EXPECT_TRUE(twtest::PumpUntil([&] { return tab->VerticalBar()->isVisible() != before; })) << "the bar's change";
    // The bar may change before the layout that follows it is done, so the queue is run out before
    // the sizes are compared.
    twtest::UntilQueuedRan();
    EXPECT_NE(tab->VerticalBar()->isVisible(), before);
    EXPECT_EQ(session->GetRows(), rows);
    EXPECT_EQ(session->GetColumns(), columns);
    SetOptionsDialogRunners(nullptr, nullptr);
    // The test made this window itself; the application object does not have to know of it.
    delete window.data();
}

TEST(TermAppOptions, AChangeElsewhereReloadsTheOptionsHere)
{
    Start start({"/F", MakeConfigFolder("options_reload")});
    ASSERT_TRUE(start.app->InitInstance());
    GlobalConfig* global = GetGlobalConfig();
    const bool stored = global->GetFlag("Show Window Size Indicator");
    // Changed here and never saved: the reload brings the stored value back.
    global->SetFlag("Show Window Size Indicator", !stored);
    start.app->OnBroadcast(kBroadcastGlobalConfigChanged, false, nullptr);
    // Asked for again instead of read through `global`, so the check does not rely on the reload
    // keeping the same object.
    EXPECT_EQ(GetGlobalConfig()->GetFlag("Show Window Size Indicator"), stored);
}

}  // namespace

namespace {

// Another running instance that hears of changed saved sessions.
class SessionsListener : public VBroadcastSink {
public:
    SessionsListener() { Init(GetQtSelector(), BroadcastFolder(), "Halyard", VString()); }
    void OnBroadcast(uint32_t id, bool, IPacket*) override { heard += id == kBroadcastSessionsChanged; }
    int heard = 0;
};

TEST(TermAppSessions, NewsOfSessionsSavedElsewhereRefreshesThePaneAndItsEditsAreNewsForOthers)
{
    Start start({"/F", MakeConfigFolder("sessions_elsewhere")});
    ASSERT_TRUE(start.app->InitInstance());
    GlobalConfig* global = GetGlobalConfig();
    // Set in memory for this test and switched off again in its last line.
    global->SetFlag("Use Dockable Session Manager", true);
    ASSERT_FALSE(Halyard::MainFrameWindow::Windows().isEmpty());
    Halyard::WindowSessionManager* manager = Halyard::MainFrameWindow::Windows().last()->GetCommands()->GetSessionManager();
    ASSERT_NE(manager->ShowPane(), nullptr);
    auto* tree = manager->GetConnectView()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    // Searches the whole tree for the exact name, so a session inside a folder is found too.
    auto shows = [&](const char* name) {
        return !tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    };
    EXPECT_TRUE(shows("bare"));
    {
        // Saved straight through the database, which tells nobody. The check after this block
        // relies on that: the pane must still show the old state.
        VProfileStore store(nullptr);
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionName("elsewhere");
        session->SetSessionPath("elsewhere");
        session->SetTerminalProtocolName("Local Shell");
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*session));
    }
    EXPECT_FALSE(shows("elsewhere"));
    // The other instance's news arrives as a datagram on this one's socket.
    SessionsListener other;
    VReportMessageParams error;
    // Sent as another instance would send it, with the reason put into `error` if it fails.
    ASSERT_TRUE(other.Broadcast(kBroadcastSessionsChanged, false, false, &error)) << error.GetText();
    EXPECT_TRUE(twtest::PumpUntil([&] { return shows("elsewhere"); }, 3000));
    // An edit in this pane is news for the others.
    manager->BroadcastSessionChange(false, false);
    EXPECT_TRUE(twtest::PumpUntil([&] { return other.heard == 1; }, 3000));
    global->SetFlag("Use Dockable Session Manager", false);
}

}  // namespace

namespace {

// The dialog's bar choices as a run of the program shows them.
struct LockCase {
    std::string name;
    std::vector<std::string> switches;
    bool menuBarEnabled;
    bool toolbarEnabled;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class TermAppOptionsLocks : public ::testing::TestWithParam<LockCase> {};

TEST_P(TermAppOptionsLocks, TheCommandLinesBarSwitchesLockTheirChoicesInTheDialog)
{
    const LockCase& c = GetParam();
    InstallGlobalOptionsDialog();
    std::vector<std::string> arguments{"/F", MakeConfigFolder("options_locks_" + c.name)};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    Start start(arguments);
    ASSERT_TRUE(start.app->InitInstance());
    bool seen = false, menuBar = false, toolbar = false;
    // Queued now because RunGlobalOptionsDialog does not return until the dialog closes. The
    // function runs inside that call, waits for the dialog, reads the two boxes and cancels.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = nullptr;
        ASSERT_TRUE(twtest::PumpUntil([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }, 5000));
        auto* menuBox = dialog->findChild<QWidget*>("pchkShowMenuBar");
        auto* toolbarBox = dialog->findChild<QWidget*>("pchkShowToolbar");
        // Read once the first page is on the screen.
        if (menuBox && toolbarBox && twtest::PumpUntil([&] { return menuBox->isVisible(); })) {
            // Set only when both boxes were found and shown. Without it, boxes that were not found
            // would leave the two flags false and look just like the "both" case.
            seen = true;
            menuBar = menuBox->isEnabled();
            toolbar = toolbarBox->isEnabled();
        }
        dialog->grab().save(QString::fromStdString(AppShotFolder() + "/options_locks_" + c.name + ".png"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>("pbtnbox");
        ASSERT_TRUE(buttons);
        // The click ends the dialog, and Cancel is why the call below returns false.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_FALSE(start.app->RunGlobalOptionsDialog());
    SetOptionsDialogRunners(nullptr, nullptr);
    EXPECT_TRUE(seen) << "the General page shows first";
    EXPECT_EQ(menuBar, c.menuBarEnabled);
    EXPECT_EQ(toolbar, c.toolbarEnabled);
}

// Each switch locks its own box and leaves the other alone; the rows "nomenu" and "notoolbar"
// would catch the two being mixed up.
INSTANTIATE_TEST_SUITE_P(Switches, TermAppOptionsLocks,
                         ::testing::Values(LockCase{"none", {}, true, true},
                                           LockCase{"nomenu", {"/NOMENU"}, false, true},
                                           LockCase{"notoolbar", {"/NOTOOLBAR"}, true, false},
                                           LockCase{"both", {"/NOMENU", "/NOTOOLBAR"}, false, false}),
                         twtest::NameOfCase());

// Another running instance that reads the stored options when it hears
// they changed.
class StoreReader : public VBroadcastSink {
public:
    StoreReader() { Init(GetQtSelector(), BroadcastFolder(), "Halyard", VString()); }
    void OnBroadcast(uint32_t id, bool, IPacket*) override
    {
        if (id != kBroadcastGlobalConfigChanged)
            return;
        // Opens the stored options afresh. The copy held by this process would show the new value
        // even when nothing had been saved.
        VProfileStore store(nullptr);
        GlobalConfig stored(store.GetRootKey(), kProductTerminalClient);
        seen.push_back(stored.GetFlag("Show Window Size Indicator"));
    }
    std::vector<bool> seen;
};

// The value the next function puts into the option, set by the test because the function takes no
// value of its own.
bool g_flip = false;
int FlipTheIndicator(GlobalConfig& config, VFileTypeManager*, bool)
{
    config.SetFlag("Show Window Size Indicator", g_flip);
    return 1;
}

// What the dialog was handed: the file types' count, -1 for none.
int g_typesHanded = -2;
int RecordTheFileTypes(GlobalConfig&, VFileTypeManager* types, bool)
{
    g_typesHanded = types ? types->GetCount() : -1;
    return 1;
}

TEST(TermAppOptions, TheFileClientsTypesAreEditedWhenItIsInstalledBeside)
{
    SetOptionsDialogRunners(RecordTheFileTypes, nullptr);
    const std::string folder = MakeConfigFolder("options_file_types");
    // The temporary stream closes at the end of the statement, so the file with its one type is
    // complete before the start.
    std::ofstream(folder + "/FileTypes.ini") << ("Z:\"Archive\"=00000008\n \n 0\n \n zip\n 2\n 2\n 1\n \n");
    Start start({"/F", folder});
    ASSERT_TRUE(start.app->InitInstance());
    for (bool beside : {false, true}) {
        SCOPED_TRACE(beside);
        SetFileClientInstalled(beside);
        g_typesHanded = -2;
        EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
        // One type when the other program is beside this one, taken from the file above; otherwise
        // no manager is handed over, recorded as -1.
        EXPECT_EQ(g_typesHanded, beside ? 1 : -1);
    }
    SetFileClientInstalled(false);
    SetOptionsDialogRunners(nullptr, nullptr);
}

TEST(TermAppOptions, WithAutoSaveTheAcceptedOptionsAreStoredBeforeTheOthersHearOfThem)
{
    SetOptionsDialogRunners(FlipTheIndicator, nullptr);
    Start start({"/F", MakeConfigFolder("options_saved")});
    ASSERT_TRUE(start.app->InitInstance());
    GlobalConfig* global = GetGlobalConfig();
    const bool stored = global->GetFlag("Show Window Size Indicator");
    // The opposite of the stored value, so the listener's reading tells whether the save had
    // already happened.
    g_flip = !stored;
    StoreReader other;
    // The pass without saving has to come first: the file then still holds the old value. After
    // the saving pass it holds the new one, and the difference could no longer be seen.
    for (bool autoSave : {false, true}) {
        // Set directly in the options in memory, where the accepted dialog finds it.
        global->SetFlag("Auto Save Options", autoSave);
        other.seen.clear();
        EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
        // Stops the test if nothing was heard, because seen[0] is read next.
        ASSERT_TRUE(twtest::PumpUntil([&] { return !other.seen.empty(); }, 3000)) << autoSave;
        EXPECT_EQ(other.seen[0], autoSave ? !stored : stored) << (autoSave ? "saved first" : "left unsaved");
    }
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace

namespace {

// What the options dialog's Tabs page leaves behind: rectangles in a new colour.
int ChooseRectangles(GlobalConfig& config, VFileTypeManager*, bool)
{
    config.SetNumber("Status Indicator Style", 2);
    config.SetNumber("Status Indicator Width", 8);
    // The lowest byte is red: 0x30A050 means red 0x50, green 0xA0 and blue 0x30, the colour the
    // test looks for in the icon.
    config.SetNumber("Connected Color", 0x30A050);
    return 1;
}

TEST(TermAppTabs, TheOptionsDialogsOkRefreshesTheOpenTabsIndicators)
{
    SetOptionsDialogRunners(ChooseRectangles, nullptr);
    Start start({"/F", MakeConfigFolder("tab_options"), "/S", "Lab/a"});
    ASSERT_TRUE(start.app->InitInstance());
    GlobalConfig* global = GetGlobalConfig();
    const int32_t style = global->GetNumber("Status Indicator Style");
    // Starts from a different style, so the smaller icon size seen later must come from the
    // dialog's change.
    global->SetNumber("Status Indicator Style", 0);
    Halyard::MainFrameWindow* window = start.app->GetWindow();
    ASSERT_TRUE(window && window->GetSessionCount() == 1);
    Halyard::TermSession* session = window->GetActiveSession();
    // Connected, not only connecting.
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetTabState() == Halyard::kTabConnected; }));
    // The single tab checked on the next line makes index 0 the session opened by the command
    // line.
    auto* bar = window->findChild<QTabBar*>();
    ASSERT_TRUE(bar && bar->count() == 1);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));

    EXPECT_TRUE(start.app->RunGlobalOptionsDialog());
    // Read straight after the call without pumping events: the refresh is part of accepting the
    // dialog. The width 16 has become the chosen 8 and the height has stayed.
    EXPECT_EQ(bar->iconSize(), QSize(8, 16));
    QImage icon = bar->tabIcon(0).pixmap(bar->iconSize()).toImage();
    ASSERT_EQ(icon.size(), QSize(8, 16));
    // The middle of an 8 by 16 icon, inside the rectangle and away from any border.
    EXPECT_EQ(icon.pixelColor(4, 8), QColor(0x50, 0xA0, 0x30));
    global->SetNumber("Status Indicator Style", style);
    SetOptionsDialogRunners(nullptr, nullptr);
}

}  // namespace
