// Connecting from the session tree, here or in the other program, and the
// desktop shortcuts, read back by what the started programs received.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "session_tree_support.h"
#include "sibling_support.h"
#include "foundation/reports/report_message.h"
#include "options/session_tree/desktop_shortcut.h"

namespace {

// This program started by a desktop shortcut of the tests below: it writes
// its arguments, one per line, to the file TW_SHORTCUT_ARGV names, and ends.
[[maybe_unused]] const int kStartedByShortcut = [] {
    // The initialiser runs before main. With the variable unset it returns at once and the program
    // goes on as the ordinary test run.
    const char* out = getenv("TW_SHORTCUT_ARGV");
    if (!out)
        return 0;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The kernel separates the arguments in this file by zero bytes, hence the binary read into a
    // string that may contain them. The extra parentheses keep the line from being parsed as the
    // declaration of a function.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lines;
    size_t at = all.find('\0');   // past argv[0]
    // `at` stands on the zero byte before the next argument. For "prog", "/S", "a" the zeros are
    // at 4, 7 and 9 of 10 bytes: the rounds add "/S" and "a", and at 9 nothing follows, so the
    // loop ends.
    while (at != std::string::npos && at + 1 < all.size()) {
        size_t end = all.find('\0', at + 1);
        lines += all.substr(at + 1, end - at - 1) + "\n";
        at = end;
    }
    std::string temporary = std::string(out) + ".tmp";
    // The stream is a temporary and closes at the end of this statement, so the text is complete
    // on disk before the rename.
    std::ofstream(temporary) << lines;
    // RunShortcut waits for the file to exist and reads it at once. Renaming makes it appear
    // whole, never half written.
    rename(temporary.c_str(), out);
    // Ends the process here, so neither gtest nor any exit handler or static destructor runs in
    // the started copy.
    _exit(0);
}();

using twtest::SessionTreeTest;

// Mixes sessions this program can connect, those with SFTP, with two that have Telnet only and
// need the terminal client. The tests tell the outcomes apart by the connect list and by the
// result the host was ended with.
class SessionTreeConnect : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/Sub/db", "None", "SFTP", "db"},
            {"Dept/term", "Telnet", "None", "t"},
            {"mail", "None", "SFTP", "m"},
            {"TermOnly", "Telnet", "None", "t1"},
        });
    }
    // Returns the paths the tree wants connected and empties its list. Each collected config
    // carries a reference that is released here, after its path has been copied out.
    std::vector<std::string> ConnectList(SessionTreeWidget* tree)
    {
        std::vector<SessionConfig*> list;
        tree->CollectConnectList(list);
        std::vector<std::string> paths;
        for (SessionConfig* config : list) {
            paths.push_back(config->GetSessionPath().GetString());
            config->Release();
        }
        tree->ClearConnectList();
        return paths;
    }
};

TEST_F(SessionTreeConnect, OneSessionGoesToTheHost)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/web01"});
    // Goes through the widget's key handling and not through OnConnect, so the Return key is
    // tested along with the connect.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(HostOf(tree)->ended, std::vector<int>{1});
    EXPECT_EQ(ConnectList(tree), std::vector<std::string>{"Dept/web01"});
}

TEST_F(SessionTreeConnect, SessionsAndFoldersConnectWhatTheSelectionHolds)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"mail", "Dept"});
    tree->OnConnect();
    std::vector<std::string> paths = ConnectList(tree);
    // Sorted because the test fixes which sessions are connected, not their order.
    std::sort(paths.begin(), paths.end());
    // The folder contributes web01 and, from its subfolder, db. Dept/term is left out: with a
    // mixed selection the Telnet session is dropped without starting the other program.
    EXPECT_EQ(paths, (std::vector<std::string>{"Dept/Sub/db", "Dept/web01", "mail"}));
    EXPECT_EQ(HostOf(tree)->ended, std::vector<int>{1});
}

TEST_F(SessionTreeConnect, ASessionOnlyTheTerminalClientOpensStartsIt)
{
    twtest::Pair pair("Portage", "Portage", "Halyard");
    ASSERT_TRUE(IsTerminalClientAvailable());
    // The prefix goes in front of the session arguments, so the started program is pointed at the
    // temporary folder of this test; it comes back as the first two recorded lines.
    SetSiblingLaunchPrefix({"/F", QString::fromStdString(folder.Path())});
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/term"});
    tree->OnConnect();
    pid_t pid = 0;
    EXPECT_EQ(pair.Recorded(pid), "/F\n" + folder.Path() + "\n/S\nDept/term\n");
    // The host is ended with 2 where the session went to the other program and with 1 in the other
    // tests. The connect list stays empty, so the host has nothing to open itself.
    EXPECT_EQ(HostOf(tree)->ended, std::vector<int>{2});
    EXPECT_TRUE(ConnectList(tree).empty());
    // The prefix is set through a free function and would otherwise still apply to later tests.
    SetSiblingLaunchPrefix({});
}

TEST_F(SessionTreeConnect, TwoTerminalOnlySessionsAreNotConnected)
{
    twtest::Pair pair("Portage", "Portage", "Halyard");
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/term", "TermOnly"});
    tree->OnConnect();
    // The single Telnet session above was handed to the other program; with two of them nothing is
    // collected, and the host is still ended with 1.
    EXPECT_TRUE(ConnectList(tree).empty());
    EXPECT_EQ(HostOf(tree)->ended, std::vector<int>{1});
}

// A temporary home with a desktop folder.
class TemporaryHome {
public:
    TemporaryHome() : dir_("home")
    {
        mkdir(dir_.File("Desktop").c_str(), 0700);
        const char* home = getenv("HOME");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        kept_ = home ? home : "";
        setenv("HOME", dir_.path().c_str(), 1);
        // The desktop folder can be redirected by a user-dirs file in the configuration folder.
        // Without this variable that folder is looked for under the new HOME, where no such file
        // exists.
        unsetenv("XDG_CONFIG_HOME");
    }
    // The body runs before `dir_` is destroyed, so HOME is set back before the folder it named
    // goes away.
    ~TemporaryHome() { setenv("HOME", kept_.c_str(), 1); }
    std::string Desktop(const std::string& file) const { return dir_.File("Desktop/" + file); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    twtest::TempDir dir_;
    std::string kept_;
};

// Runs the shortcut with this program as the program it starts; its
// arguments, one per line.
std::string RunShortcut(const TemporaryHome& home, const std::string& script)
{
    std::string out = home.File("argv");
    // An argv file left by an earlier run would end the wait below at once and be read as the new
    // result.
    remove(out.c_str());
    twtest::ProcessResult run = twtest::RunProcess({"sh", script}, "", {{"TW_SHORTCUT_ARGV", out}});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The script may return before the program it started has written the file, so this waits up
    // to 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && access(out.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    return twtest::ReadFileContents(out);
}

TEST_F(SessionTreeConnect, ADesktopShortcutToTwoSessionsAndTheRoot)
{
    TemporaryHome home;
    SessionTreeWidget* tree = MakeTree();
    // The empty path selects the root, which reaches the program as a folder argument made of a
    // single backslash.
    Select(tree, {"Dept/web01", "Dept/term", ""});
    // Installed before OnCreateShortcut, which asks for the name in a modal dialog and returns
    // only when that is closed.
    twtest::ModalWatch name([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("peditShortcutName")->setText("Work");
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    tree->OnCreateShortcut();
    std::string script = home.Desktop("Work.sh");
    struct stat info;
    ASSERT_EQ(stat(script.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits; the script has to be executable
    // to be started from the desktop.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // With -n the shell only parses the script, so a quoting error shows up here apart from any
    // trouble in running it.
    EXPECT_EQ(twtest::RunProcess({"sh", "-n", script}).exitCode, 0);
    EXPECT_EQ(RunShortcut(home, script), "/S\nDept/term\n/S\nDept/web01\n/SESSION_FOLDER\n\\\n");
}

struct EscapeCase {
    const char* name;
    const char* path;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

const EscapeCase kEscapes[] = {
    {"Dollar", "Dept/a$HOME b"},
    {"CommandSubstitution", "Dept/$(touch pwned)"},
    {"Backquote", "Dept/`id`"},
    {"Backslash", "Dept/a\\b\\"},
    {"DoubleQuote", "Dept/say \"hi\""},
    {"BlankAndSingleQuote", "Dept/it's mine"},
};

class ShortcutEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ShortcutEscapes, ReachTheProgramUnchanged)
{
    twtest::App();
    TemporaryHome home;
    // The program's own path needs quoting too.
    std::string program = home.File("my $apps `x`");
    // readlink writes no terminating zero. The zeroed buffer and the size less one make sure that
    // one follows the path.
    char self[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The link leads to this test program under a name with blanks, a dollar sign and backquotes.
    // Starting it records the arguments, as any other shortcut here does.
    ASSERT_EQ(symlink(self, program.c_str()), 0);
    VStringArray sessions, folders;
    // The same path goes in as a session and as a folder, so both kinds of argument are quoted and
    // compared in one run.
    sessions.Add(GetParam().path);
    folders.Add(GetParam().path);
    VStringArray args = BuildShortcutArguments(sessions, folders);
    ASSERT_TRUE(CreateDesktopShortcut(program.c_str(), args, "esc", nullptr));
    std::string path = GetParam().path;
    EXPECT_EQ(RunShortcut(home, home.Desktop("esc.sh")), "/S\n" + path + "\n/SESSION_FOLDER\n" + path + "\n");
    EXPECT_NE(access(home.File("pwned").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutEscapes, ::testing::ValuesIn(kEscapes), twtest::NameOfCase());

TEST(DesktopShortcut, NamesThatLeaveTheDesktopAreRefused)
{
    twtest::App();
    TemporaryHome home;
    // The first two would put the file in another folder, the third would make a hidden file, and
    // the last is no name at all. Each must raise a message as well as return false.
    for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
        twtest::MessageBoxWatch watch;
        EXPECT_FALSE(CreateDesktopShortcut("/bin/true", VStringArray(), name, nullptr)) << name;
        EXPECT_TRUE(watch.seen().shown) << name;
    }
    EXPECT_NE(access(home.File("escape.sh").c_str(), F_OK), 0);
}

TEST(DesktopShortcut, AFileThatCannotBeWrittenIsNamedWithTheReason)
{
    twtest::App();
    TemporaryHome home;
    // A folder where the script would go.
    std::string script = home.Desktop("Work.sh");
    // A folder in the script's place makes opening it for writing fail with EISDIR. Unlike removed
    // write permission, this also works when the tests run as root.
    ASSERT_EQ(mkdir(script.c_str(), 0700), 0);
    twtest::MessageBoxWatch watch;
    EXPECT_FALSE(CreateDesktopShortcut("/bin/true", VStringArray(), "Work", nullptr));
    std::string text = watch.seen().text.toStdString();
    EXPECT_NE(text.find(script), std::string::npos) << text;
    // The expected reason is taken from the same system error text function, so the check does not
    // depend on the wording or language of the system.
    EXPECT_NE(text.find(GetSystemErrorText(EISDIR).GetString()), std::string::npos) << text;
}

}  // namespace
