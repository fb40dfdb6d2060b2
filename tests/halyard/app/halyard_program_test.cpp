// The halyard program as a user starts it, on a display of its own: a
// settings export without a window, the hand-over of a command line to a
// running instance, the configuration folder question, and a login to sshd
// from the command line.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "config/ini_backend.h"
#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "halyard/runtime/ipc_lock.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "support/config_without_passphrase.h"

namespace {

using Env = std::map<std::string, std::string>;

class HalyardProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("xdotool"))
            TW_SKIP_WITHOUT_PEER("xdotool is not installed");
        if (!xvfb_.Start())
            TW_SKIP_WITHOUT_PEER(xvfb_.why());
        // Leaks of the system libraries the toolkit loads are no fault of the
        // program's; its own still fail it.
        const std::string suppressions =
            dir_.Write("leaks.supp", "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libpython3\n");
        // A home of the test's own: the messages folder the instances find
        // each other through, and the start-up lock, are in it.
        home_ = dir_.File("home");
        mkdir(home_.c_str(), 0700);
        env_ = {{"LSAN_OPTIONS", "suppressions=" + suppressions},
                {"HOME", home_},
                {"DISPLAY", xvfb_.display()},
                {"XAUTHORITY", xvfb_.authorityFile()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"QT_XCB_GL_INTEGRATION", "none"}};
        config_ = dir_.File("cfg");
        mkdir(config_.c_str(), 0700);
        // The first start's passphrase question is answered: none.
        twtest::SettleWithoutPassphrase(config_);
    }
    void TearDown() override
    {
        for (pid_t pid : started_)
            twtest::StopProcessGroup(pid);
    }

    std::vector<std::string> Args(std::vector<std::string> rest, const std::string& folder = std::string())
    {
        std::vector<std::string> argv{TW_HALYARD_PROGRAM, "/F", folder.empty() ? config_ : folder};
        argv.insert(argv.end(), rest.begin(), rest.end());
        return argv;
    }
    pid_t Start(std::vector<std::string> rest, const std::string& log, const std::string& folder = std::string())
    {
        pid_t pid = twtest::SpawnProcess(Args(rest, folder), dir_.File(log), env_);
        started_.push_back(pid);
        return pid;
    }
    // The names of the program's windows now on the display; given a
    // process, only its own.
    std::vector<std::string> Windows(pid_t of = 0)
    {
        std::vector<std::string> search{"xdotool", "search", "--onlyvisible"};
        if (of > 0)
            search.insert(search.end(), {"--all", "--pid", std::to_string(of)});
        search.insert(search.end(), {"--name", "."});
        twtest::ProcessResult found = twtest::RunProcess(search, "", env_);
        std::vector<std::string> names;
        size_t start = 0;
        const std::string& ids = found.output;
        while (start < ids.size()) {
            size_t end = ids.find('\n', start);
            std::string id = ids.substr(start, end - start);
            if (!id.empty()) {
                twtest::ProcessResult name = twtest::RunProcess({"xdotool", "getwindowname", id}, "", env_);
                if (name.exitCode == 0)
                    names.push_back(name.output.substr(0, name.output.find('\n')));
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return names;
    }
    // By the clock: each look at the display starts processes of its own,
    // which take long on a loaded machine.
    bool WaitForWindow(const std::string& title, int ms = 120000, pid_t of = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : Windows(of))
                if (name == title)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string Log(const std::string& name) { return twtest::ReadFileContents(dir_.File(name)); }
    // A saved session of that name and protocol in the configuration folder.
    void SaveSession(const char* name, const char* protocol)
    {
        SetIniFileStoreFactory(new VIniFileStoreFactory(config_.c_str(), config_.c_str()));
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionName(name);
        session->SetSessionPath(name);
        session->SetTerminalProtocolName(protocol);
        VProfileStore store(nullptr);
        ASSERT_TRUE(store.GetRootKey());
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*session));
        delete SetIniFileStoreFactory(nullptr);
    }

    // The windows of that process that show a connection to the test's host.
    std::vector<std::string> SessionWindows(pid_t of)
    {
        std::vector<std::string> found;
        for (const std::string& name : Windows(of))
            if (name.rfind("127.0.0.1", 0) == 0)
                found.push_back(name);
        return found;
    }
    // A configuration folder beside the test's, settled the same way.
    std::string OtherFolder(const std::string& name, bool singleInstance)
    {
        const std::string folder = dir_.File(name);
        mkdir(folder.c_str(), 0700);
        if (singleInstance)
            dir_.Write(name + "/Global.ini", "D:\"Single Instance\"=00000001\n");
        twtest::SettleWithoutPassphrase(folder);
        return folder;
    }
    // The instance sockets the program of that process holds, under every
    // channel of the messages folder.
    std::vector<std::string> SocketsOf(pid_t pid)
    {
        std::vector<std::string> found;
        const std::string messages = home_ + "/.tarnwick/Messages";
        const std::string prefix = std::to_string(pid) + "_";
        twtest::ProcessResult listed = twtest::RunProcess({"find", messages, "-type", "s", "-name", prefix + "*"});
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);)
            found.push_back(line);
        return found;
    }

    twtest::XvfbServer xvfb_;
    twtest::TempDir dir_{"halyardprog"};
    std::string config_;
    std::string home_;
    Env env_;
    std::vector<pid_t> started_;
};

TEST_F(HalyardProgram, AnExportOpensNoWindowAndExitsWithItsResult)
{
    // A saved session in the folder.
    SaveSession("lab router", "Telnet");
    const std::string out = dir_.File("out.xml");
    pid_t pid = Start({"/EXPORT", "/INCLUDE", "Sessions", out}, "export.log");
    std::vector<std::string> seen;
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (status < 0 && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : Windows())
            seen.push_back(name);
        status = twtest::WaitForExit(pid, 50);
    }
    EXPECT_EQ(status, 0) << Log("export.log");
    EXPECT_TRUE(seen.empty()) << "a window showed: " << (seen.empty() ? "" : seen.front());
    std::string xml = twtest::ReadFileContents(out);
    EXPECT_NE(xml.find("lab router"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<key name=\"Global\">"), std::string::npos) << "only the sessions were asked for";

    // An export that cannot be written fails, and says so in its status.
    const std::string blocked = dir_.Write("blocked", "x") + "/out.xml";
    twtest::ProcessResult failed = twtest::RunProcess(Args({"/EXPORT", blocked}), "", env_);
    EXPECT_NE(failed.exitCode, 0) << failed.errors;
    EXPECT_NE(failed.exitCode, -1) << "the program hung or crashed";
}

TEST_F(HalyardProgram, HandedOverCommandLinesOpenTheirSessionsInTheRunningInstance)
{
    if (access("/usr/sbin/telnetd", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
    twtest::SocatPeer telnetd(twtest::SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/cat");
    TW_START_PEER_OR_SKIP(telnetd);
    OtherFolder("cfg", true);
    // Another instance on the desktop, of another folder: it hears nothing.
    pid_t other = Start({}, "other.log", OtherFolder("other", true));
    ASSERT_TRUE(WaitForWindow("not connected - Halyard", 120000, other)) << Log("other.log");
    pid_t first = Start({}, "first.log");
    // A window without a session says so in its title.
    ASSERT_TRUE(WaitForWindow("not connected - Halyard", 120000, first)) << Log("first.log");

    // Two starts at the same moment: each waits on the start-up lock, then
    // hands its session over and ends with 0.
    const std::string port = std::to_string(telnetd.port());
    pid_t one = Start({"/T", "/TELNET", "127.0.0.1", port}, "one.log");
    pid_t two = Start({"/T", "/TELNET", "127.0.0.1", port}, "two.log");
    EXPECT_EQ(twtest::WaitForExit(one, 180000), 0) << Log("one.log");
    EXPECT_EQ(twtest::WaitForExit(two, 180000), 0) << Log("two.log");
    // The second tab of the host is numbered, and the window shows the newest tab.
    EXPECT_TRUE(WaitForWindow("127.0.0.1 (1) - Halyard", 120000, first)) << Log("first.log");
    // Both connections reached the server, from the one running instance.
    bool both = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!both && std::chrono::steady_clock::now() < deadline) {
        both = twtest::ChildProcesses(telnetd.pid()).size() >= 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(both) << telnetd.Log();
    EXPECT_TRUE(twtest::ProcessRunning(first));
    EXPECT_EQ(SessionWindows(other), std::vector<std::string>{}) << "the other folder's instance took a session";

    // The start-up lock they met: in the per-user folder, private.
    struct stat info;
    const std::string lock = home_ + "/.tarnwick/Halyard/" + Halyard::InstanceLockName().GetString();
    ASSERT_EQ(stat(lock.c_str(), &info), 0) << lock;
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A command line goes only to an instance of the same configuration folder
// with "Single Instance" set; otherwise the new start opens its own window.
struct NoHandOverCase {
    const char* name;
    bool sameFolder;
    bool singleInstance;  // of the running instance's folder
};

class HalyardNoHandOver : public HalyardProgram, public ::testing::WithParamInterface<NoHandOverCase> {};

TEST_P(HalyardNoHandOver, TheNewStartOpensTheSessionInAWindowOfItsOwn)
{
    if (access("/usr/sbin/telnetd", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
    twtest::SocatPeer telnetd(twtest::SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/cat");
    TW_START_PEER_OR_SKIP(telnetd);
    const NoHandOverCase& c = GetParam();
    const std::string running = OtherFolder("running", c.singleInstance);
    pid_t first = Start({}, "first.log", running);
    ASSERT_TRUE(WaitForWindow("not connected - Halyard", 120000, first)) << Log("first.log");
    const std::string own = c.sameFolder ? running : OtherFolder("own", true);
    pid_t second = Start({"/T", "/TELNET", "127.0.0.1", std::to_string(telnetd.port())}, "second.log", own);
    EXPECT_TRUE(WaitForWindow("127.0.0.1 - Halyard", 180000, second)) << Log("second.log");
    EXPECT_TRUE(twtest::ProcessRunning(second)) << Log("second.log");
    EXPECT_EQ(SessionWindows(first), std::vector<std::string>{}) << "the running instance took the session";
}

INSTANTIATE_TEST_SUITE_P(Cases, HalyardNoHandOver,
                         ::testing::Values(NoHandOverCase{"AnotherFolder", false, true},
                                           NoHandOverCase{"SingleInstanceOff", true, false}),
                         [](const ::testing::TestParamInfo<NoHandOverCase>& info) { return info.param.name; });

// Ended by SIGTERM, the program takes its instance sockets with it: the next
// start does not probe a dead one.
TEST_F(HalyardProgram, SigtermRemovesTheInstanceSockets)
{
    pid_t pid = Start({}, "first.log");
    ASSERT_TRUE(WaitForWindow("not connected - Halyard", 120000, pid)) << Log("first.log");
    // The instance's own socket and its folder's hand-over channel.
    ASSERT_EQ(SocketsOf(pid).size(), 2u);
    kill(pid, SIGTERM);
    EXPECT_EQ(twtest::WaitForExit(pid, 60000), 128 + SIGTERM) << Log("first.log");
    EXPECT_EQ(SocketsOf(pid), std::vector<std::string>{});
}

// "halyard /?" answers with the usage in a box of its own and ends with 0.
TEST_F(HalyardProgram, TheHelpSwitchShowsTheUsageAndExitsWithZero)
{
    pid_t pid = Start({"/?"}, "usage.log");
    ASSERT_TRUE(WaitForWindow("Halyard")) << Log("usage.log");
    twtest::ProcessResult box =
        twtest::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^Halyard$"}, "", env_);
    std::string window = box.output.substr(0, box.output.find('\n'));
    const char* binary = getenv("TW_BINARY_DIR");
    const std::string shot = std::string(binary ? binary : ".") + "/screenshots/halyard_program_usage.png";
    Env grab = env_;
    grab["TW_SCREENSHOT"] = shot;
    grab["TW_WINDOW"] = window;
    twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=HalyardProgramShot.DISABLED_Grab", "--gtest_also_run_disabled_tests"}, "",
        grab);
    for (const std::string& name : Windows())
        EXPECT_EQ(name.find(" - Halyard"), std::string::npos) << "a main window: " << name;
    twtest::RunProcess({"xdotool", "windowfocus", "--sync", window, "key", "Return"}, "", env_);
    EXPECT_EQ(twtest::WaitForExit(pid, 120000), 0) << Log("usage.log");
}

TEST_F(HalyardProgram, CancellingTheFolderQuestionEndsTheStartWithoutAWindow)
{
    // A folder that cannot be made: its parent is a file.
    const std::string unusable = dir_.Write("plain", "x") + "/conf";
    pid_t pid = twtest::SpawnProcess({TW_HALYARD_PROGRAM, "/F", unusable}, dir_.File("cancel.log"), env_);
    started_.push_back(pid);
    ASSERT_TRUE(WaitForWindow("Halyard")) << Log("cancel.log");
    twtest::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^Halyard$", "windowfocus", "--sync", "key",
                        "Escape"},
                       "", env_);
    EXPECT_EQ(twtest::WaitForExit(pid, 120000), 0) << Log("cancel.log");
    EXPECT_TRUE(Windows().empty());
}

TEST_F(HalyardProgram, AnEmptyConfigurationCentresA578By428WindowOnTheScreen)
{
    pid_t pid = Start({}, "empty.log");
    ASSERT_TRUE(WaitForWindow("not connected - Halyard")) << Log("empty.log");
    twtest::ProcessResult display = twtest::RunProcess({"xdotool", "getdisplaygeometry"}, "", env_);
    int width = 0, height = 0;
    ASSERT_EQ(sscanf(display.output.c_str(), "%d %d", &width, &height), 2) << display.output;
    std::map<std::string, int> geometry;
    for (int waited = 0; waited < 60000; waited += 100) {
        twtest::ProcessResult shell = twtest::RunProcess(
            {"xdotool", "search", "--onlyvisible", "--name", "^not connected - Halyard$", "getwindowgeometry", "--shell"},
            "", env_);
        std::istringstream lines(shell.output);
        for (std::string line; std::getline(lines, line);) {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                geometry[line.substr(0, equals)] = atoi(line.c_str() + equals + 1);
        }
        if (geometry["WIDTH"] == 578)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(geometry["WIDTH"], 578);
    EXPECT_EQ(geometry["HEIGHT"], 428);
    EXPECT_EQ(geometry["X"], (width - 578) / 2) << width;
    EXPECT_EQ(geometry["Y"], (height - 428) / 2) << height;
    twtest::StopProcessGroup(pid);
}

// What a user does after the README: the program, a fresh folder, "/SSH2" to
// a server; the shell's prompt shows, "exit" ends the program with 0. The
// key is an RSA key from ssh-keygen, which sshd's default settings take
// only with a SHA-2 signature.
TEST_F(HalyardProgram, AnSsh2CommandLineShowsTheShellAndExitEndsTheProgramWithZero)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.user().empty())
        TW_SKIP_WITHOUT_PEER("no local test account (not root)");
    const std::string rsa = dir_.File("id_rsa");
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "rsa", "-N", "", "-f", rsa}).exitCode, 0);
    sshd.dir().Write("authorized_keys", twtest::ReadFileContents(rsa + ".pub"), 0644);
    // By default a closed connection keeps its tab; the program ends with
    // its last session only when told to.
    dir_.Write("cfg/Global.ini", "D:\"Exit When Last Session Is Disconnected\"=00000001\n");
    twtest::SettleWithoutPassphrase(config_);
    pid_t pid = Start({"/SSH2", "/ACCEPTHOSTKEYS", "/I", rsa, "/P", std::to_string(sshd.port()),
                       sshd.user() + "@127.0.0.1"},
                      "ssh2.log");
    twtest::ProcessResult found = twtest::RunProcess(
        {"timeout", "120", "xdotool", "search", "--sync", "--onlyvisible", "--name", " - Halyard$"}, "", env_);
    std::string window = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(window.empty()) << Log("ssh2.log");
    // The login is through once sshd runs the account's shell.
    bool shell = false;
    for (int waited = 0; waited < 120000 && !shell; waited += 100) {
        for (pid_t session : sshd.SessionProcesses())
            shell = shell || !twtest::ChildProcesses(session).empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(shell) << sshd.Log() << Log("ssh2.log");
    // The program names itself and its version to the server.
    EXPECT_TRUE(sshd.LogContains("remote software version Halyard_8.0.2")) << sshd.Log();
    EXPECT_TRUE(sshd.LogContains("pkalg rsa-sha2-512")) << sshd.Log();
    // The prompt on the screen: the terminal's rows below the bars hold text.
    const char* binary = getenv("TW_BINARY_DIR");
    const std::string folder = std::string(binary ? binary : ".") + "/screenshots";
    mkdir(folder.c_str(), 0755);
    const std::string shot = folder + "/halyard_program_ssh2.png";
    auto grab = [&](const std::string& file) {
        Env grab = env_;
        grab["TW_SCREENSHOT"] = file;
        grab["TW_WINDOW"] = window;
        twtest::ProcessResult grabbed = twtest::RunProcess(
            {"/proc/self/exe", "--gtest_filter=HalyardProgramShot.DISABLED_Grab", "--gtest_also_run_disabled_tests"},
            "", grab);
        EXPECT_EQ(grabbed.exitCode, 0) << grabbed.output << grabbed.errors;
        return atoi(twtest::ReadFileContents(file + ".ink").c_str());
    };
    int ink = 0;
    for (int tries = 0; tries < 50 && ink < 12; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ink = grab(shot);
    }
    EXPECT_GE(ink, 12) << "nothing on the terminal's screen: " << shot;
    twtest::RunProcess({"xdotool", "windowfocus", "--sync", window}, "", env_);
    twtest::RunProcess({"xdotool", "type", "--window", window, "--delay", "30", "exit\n"}, "", env_);
    int status = twtest::WaitForExit(pid, 120000);
    if (status == -1)
        grab(folder + "/halyard_program_ssh2_after_exit.png");
    EXPECT_EQ(status, 0) << Log("ssh2.log");
}

// The program's instances on the display, by their command lines.
// The instances of that configuration folder, whatever else runs.
std::vector<std::pair<pid_t, std::string>> Instances(const std::string& folder)
{
    std::vector<std::pair<pid_t, std::string>> found;
    twtest::ProcessResult listed =
        twtest::RunProcess({"pgrep", "-a", "-f", std::string(TW_HALYARD_PROGRAM " /F ") + folder}, "", {});
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            found.emplace_back(pid_t(atoi(line.c_str())), line);
    return found;
}

// While its window is open, the program's argument list (what ps shows every
// user of the machine) holds neither the password nor the passphrase given
// on it.
TEST_F(HalyardProgram, ItsArgumentListShowsNoPasswordWhileItsWindowIsOpen)
{
    // Nothing listens on port 1: the connect fails with the window open.
    pid_t pid = Start({"/SSH2", "/PASSWORD", "pw-given-1", "/PASSPHRASE", "phrase-given-2", "/P", "1", "u@127.0.0.1"},
                      "secrets.log");
    ASSERT_GT(pid, 0);
    twtest::ProcessResult found = twtest::RunProcess(
        {"timeout", "120", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, "", env_);
    ASSERT_FALSE(found.output.empty()) << found.errors << Log("secrets.log");
    std::string shown = twtest::ReadFileContents("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    for (const char* secret : {"pw-given-1", "phrase-given-2"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in: " << shown;
    EXPECT_NE(shown.find("/SSH2 /PASSWORD * /PASSPHRASE * /P 1 u@127.0.0.1"), std::string::npos) << shown;
}

TEST_F(HalyardProgram, SeparateProcessModeOpensAnotherWindowsSessionInANewInstance)
{
    SaveSession("shell one", "Local Shell");
    // Recent sessions open in new windows, and new windows in new instances.
    dir_.Write("cfg/Global.ini", "D:\"Launch New Windows in a Separate Process\"=00000001\n"
                                 "D:\"Open Sessions In Tab\"=00000000\n");
    twtest::SettleWithoutPassphrase(config_);
    size_t before = Instances(config_).size();
    pid_t first = Start({"/S", "shell one"}, "first.log");
    twtest::ProcessResult found = twtest::RunProcess(
        {"timeout", "120", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^shell one - Halyard$"}, "", env_);
    std::string window = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(window.empty()) << Log("first.log");
    // File > 1 (the recent session) while the window holds a live session.
    twtest::RunProcess({"xdotool", "windowfocus", "--sync", window}, "", env_);
    twtest::RunProcess({"xdotool", "key", "--window", window, "--delay", "300", "alt+f", "1"}, "", env_);
    std::vector<std::pair<pid_t, std::string>> now;
    for (int waited = 0; waited < 120000 && now.size() < before + 2; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = Instances(config_);
    }
    ASSERT_EQ(now.size(), before + 2) << Log("first.log");
    pid_t second = 0;
    for (const auto& instance : now)
        if (instance.first != first && instance.second.find("/S shell one") != std::string::npos)
            second = instance.first;
    ASSERT_NE(second, 0) << now.back().second;
    // The new instance shows the session in a window of its own; the first keeps its one window.
    int windows = 0;
    for (int waited = 0; waited < 120000 && windows < 2; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        windows = 0;
        for (const std::string& name : Windows())
            windows += name == "shell one - Halyard" ? 1 : 0;
    }
    EXPECT_EQ(windows, 2);
    EXPECT_TRUE(twtest::ProcessRunning(first));
    // The new instance's window lies 22 pixels right of and below the one that asked.
    twtest::ProcessResult both =
        twtest::RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^shell one - Halyard$"}, "", env_);
    std::vector<std::pair<int, int>> corners;
    std::istringstream ids(both.output);
    std::string id;
    while (std::getline(ids, id)) {
        twtest::ProcessResult where = twtest::RunProcess({"xdotool", "getwindowgeometry", "--shell", id}, "", env_);
        int x = 0, y = 0;
        sscanf(where.output.substr(where.output.find("X=")).c_str(), "X=%d\nY=%d", &x, &y);
        corners.emplace_back(x, y);
    }
    ASSERT_EQ(corners.size(), 2u) << both.output;
    int dx = std::abs(corners[0].first - corners[1].first), dy = std::abs(corners[0].second - corners[1].second);
    EXPECT_EQ(dx, 22) << "the windows lie over each other";
    EXPECT_EQ(dy, 22);
    // Started detached, so no child of this test: it is ended by its id.
    kill(second, SIGTERM);
    for (int waited = 0; waited < 10000 && kill(second, 0) == 0; waited += 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Run by the test above in a child of its own on the Xvfb display: saves the
// window's picture and counts the dark pixels in its lower half, where only
// the terminal's rows are.
TEST(HalyardProgramShot, DISABLED_Grab)
{
    static int argc = 1;
    static char name[] = "halyard_program_shot";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    WId window = WId(std::stoull(getenv("TW_WINDOW")));
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    ASSERT_FALSE(picture.isNull());
    const QString shot = QString::fromUtf8(getenv("TW_SCREENSHOT"));
    ASSERT_TRUE(picture.save(shot));
    QImage image = picture.toImage();
    QRgb background = image.pixel(image.width() / 2, image.height() - 30);
    int ink = 0;
    for (int y = image.height() / 2; y < image.height() - 25; ++y)
        for (int x = 10; x < image.width() - 30; ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 96)
                ++ink;
    FILE* out = fopen((shot + ".ink").toUtf8().constData(), "w");
    ASSERT_NE(out, nullptr);
    fprintf(out, "%d\n", ink);
    fclose(out);
}

}  // namespace
