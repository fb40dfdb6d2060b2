// The built program under Xvfb with a fresh configuration folder: its main
// window appears, a screenshot of it is taken, and File > Exit ends it with
// status 0, leaving its settings in the folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "support/config_without_passphrase.h"

namespace {

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program on an Xvfb display of its own, with a fresh configuration
// folder and HOME.
class PortageProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.Start())
            TW_SKIP_WITHOUT_PEER(xvfb.why());
        if (!twtest::HaveProgram("xdotool"))
            TW_SKIP_WITHOUT_PEER("xdotool is not installed");
        ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
        // The first start's passphrase question is answered: none.
        mkdir(config.c_str(), 0700);
        twtest::SettleWithoutPassphrase(config);
        // The toolkit's desktop libraries keep a few blocks until exit.
        std::string suppressions = dir.Write("lsan.supp", "leak:libdbus-1.so\nleak:libfontconfig.so\n");
        display = {{"DISPLAY", xvfb.display()},
                   {"XAUTHORITY", xvfb.authorityFile()},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"QT_XCB_GL_INTEGRATION", "none"},
                   {"HOME", dir.path()},
                   {"LSAN_OPTIONS", "suppressions=" + suppressions}};
    }

    twtest::XvfbServer xvfb;
    std::string program = std::string(getenv("TW_BINARY_DIR")) + "/portage/portage";
    twtest::TempDir dir{"portage_program"};
    std::string config = dir.File("config");
    std::map<std::string, std::string> display;
};

TEST_F(PortageProgram, StartsIntoItsMainWindowAndExitsWithStatusZero)
{
    pid_t pid = twtest::SpawnProcess({program, "/F", config}, dir.File("portage.log"), display);
    ASSERT_GT(pid, 0);

    twtest::ProcessResult found =
        twtest::RunProcess({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Portage$"},
                           "", display);
    std::string window = Trimmed(found.output);
    if (window.find('\n') != std::string::npos)
        window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << found.errors << FileText(dir.File("portage.log"));
    // A fresh folder holds no saved session: the quick-connect dialog comes
    // up over the window first, and Escape closes it.
    twtest::ProcessResult quick = twtest::RunProcess(
        {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quick Connect$"}, "", display);
    std::string dialog = Trimmed(quick.output);
    if (dialog.find('\n') != std::string::npos)
        dialog = dialog.substr(0, dialog.find('\n'));
    ASSERT_FALSE(dialog.empty()) << quick.errors << FileText(dir.File("portage.log"));
    twtest::RunProcess({"xdotool", "windowfocus", "--sync", dialog}, "", display);
    twtest::RunProcess({"xdotool", "key", "--window", dialog, "Escape"}, "", display);
    usleep(300000);
    // Let the first layout settle before the picture.
    usleep(500000);

    std::string folder = std::string(getenv("TW_BINARY_DIR")) + "/screenshots";
    mkdir(folder.c_str(), 0755);
    std::string shot = folder + "/portage_program.png";
    remove(shot.c_str());
    std::map<std::string, std::string> grab = display;
    grab["TW_SCREENSHOT"] = shot;
    grab["TW_WINDOW"] = window;
    twtest::ProcessResult grabbed = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=PortageProgramShot.DISABLED_Grab", "--gtest_also_run_disabled_tests"}, "",
        grab);
    EXPECT_EQ(grabbed.exitCode, 0) << grabbed.output << grabbed.errors;
    struct stat info;
    EXPECT_EQ(stat(shot.c_str(), &info), 0);

    // File > Exit from the keyboard.
    twtest::RunProcess({"xdotool", "windowfocus", "--sync", window}, "", display);
    twtest::RunProcess({"xdotool", "key", "--window", window, "alt+f"}, "", display);
    usleep(300000);
    twtest::RunProcess({"xdotool", "key", "x"}, "", display);
    int status = twtest::WaitForExit(pid, 20000);
    if (status == -1)
        twtest::StopProcessGroup(pid);
    EXPECT_EQ(status, 0) << FileText(dir.File("portage.log"));
    EXPECT_NE(FileText(config + "/Global.ini").find("MainFrame Window Size"), std::string::npos)
        << FileText(config + "/Global.ini");
}

// While its window is open, the program's argument list (what ps shows every
// user of the machine) holds neither the password given with /Password, nor
// the passphrase given with /P, nor the password in a URL.
TEST_F(PortageProgram, ItsArgumentListShowsNoPasswordWhileItsWindowIsOpen)
{
    // Nothing listens on port 1: the connect fails with the window open.
    pid_t pid = twtest::SpawnProcess({program, "/F", config, "/Password", "pw-given-1", "/P", "phrase-given-2",
                                      "sftp://u:pw-in-url-3@127.0.0.1:1/"},
                                     dir.File("portage.log"), display);
    ASSERT_GT(pid, 0);
    twtest::ProcessResult found = twtest::RunProcess(
        {"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, "", display);
    std::string shown = FileText("/proc/" + std::to_string(pid) + "/cmdline");
    twtest::StopProcessGroup(pid);
    ASSERT_FALSE(Trimmed(found.output).empty()) << found.errors << FileText(dir.File("portage.log"));
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    for (const char* secret : {"pw-given-1", "phrase-given-2", "pw-in-url-3"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in: " << shown;
    EXPECT_NE(shown.find("/Password * /P * sftp://u:*@127.0.0.1:1/"), std::string::npos) << shown;
}

// Run by the test above in a child of its own on the Xvfb display.
TEST(PortageProgramShot, DISABLED_Grab)
{
    static int argc = 1;
    static char name[] = "portage_program_shot";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    WId window = WId(std::stoull(getenv("TW_WINDOW")));
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QString::fromUtf8(getenv("TW_SCREENSHOT"))));
}

}  // namespace
