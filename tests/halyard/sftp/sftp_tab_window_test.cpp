// An SFTP tab in the real main window on an X server, typed at with key
// events: the effects are read back from the screen and from the disk, and
// the window's picture is saved for a look.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QWindow>
#include <QtTest/QtTest>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/stream_factories.h"
#include "protocols/ssh2/ssh2_config.h"
#include "support/sshd_peer.h"
#include "tests/halyard/screen_dump.h"
#include "tests/halyard/session/tab_bed.h"
#include "options/screenshot_support.h"
#include "../connection/connection_test_support.h"

namespace {

using Halyard::MainFrameWindow;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SftpTabWindow {
public:
    explicit SftpTabWindow(twtest::TempDir& dir) : dir_(dir) {}
    ~SftpTabWindow()
    {
        sftp_.Reset();
        delete window_.data();
        twtest::UntilQueuedRan();
        delete sshd_;
    }

    std::string Remote(const std::string& name = "") const { return dir_.File("remote") + (name.empty() ? "" : "/" + name); }
    std::string Local(const std::string& name = "") const { return dir_.File("local") + (name.empty() ? "" : "/" + name); }

    // A shell tab to sshd, then an SFTP tab from the Tab menu, at its first
    // prompt; `encoding`: the session's character set; `keepTab`: the tab
    // stays when its session ends.
    void Open(const char* encoding = nullptr, bool keepTab = false)
    {
        chmod(dir_.path().c_str(), 0777);
        mkdir(Remote().c_str(), 0777);
        chmod(Remote().c_str(), 0777);
        mkdir(Local().c_str(), 0777);
        GetGlobalConfig(kProductTerminalClient);
        twtest::SshdOptions options;
        options.subsystems = {{"sftp", "internal-sftp"}};
        sshd_ = new twtest::SshdPeer(options);
        TW_START_PEER_OR_SKIP(*sshd_);
        if (sshd_->password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        Halyard::InstallStreamFactories();
        twtest::RegisterTerminalSshModules();
        saved_.Load(sshd_->port(), sshd_->user(), "password",
                    [encoding, keepTab](VProfileKey& key) {
                        key.SetString("Protocol Name", VString("SSH2"));
                        if (encoding)
                            key.SetString("Output Transformer Name", VString(encoding));
                        // The tab goes when its session ends.
                        key.SetDword("Close On Disconnect", keepTab ? 0 : 1);
                    });
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        SessionConfig* config = saved_.Session();
        config->SetSessionName("files");
        auto* ssh = QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config);
        ASSERT_NE(ssh, nullptr);
        ssh->SetPassword(sshd_->password().c_str());
        ssh->SetSftpTabRemoteDirectory(Remote().c_str());
        ssh->SetSftpTabLocalDirectory(Local().c_str());

        window_ = new MainFrameWindow(true, 0);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        // Wide enough that the listings keep to one row each.
        window_->resize(1000, 640);
        VReportMessageParams report;
        ASSERT_TRUE(window_->OpenSession(config, report)) << report.GetText();
        Halyard::TermSession* shell = window_->GetActiveSession();
        ASSERT_TRUE(twtest::PumpUntil([&] { return shell->IsConnected(); }, 30000)) << sshd_->Log();
        auto* action = window_->findChild<QAction*>("actionTabNewSftp");
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_EQ(window_->GetSessionCount(), 2);
        // Held: the screen is still read after the tab has gone.
        sftp_ = AddRefPointer(window_->GetActiveSession());
        ASSERT_TRUE(sftp_->IsSftpTab());
        window_->activateWindow();
        ASSERT_TRUE(WaitFor("sftp> ")) << Screen() << sshd_->Log();
    }

    MainFrameWindow* window() { return window_; }
    std::string Screen() { return sftp_ ? twtest::ScreenText(sftp_->GetScreen()) : std::string(); }
    // The screen's characters as UTF-8, rows run together.
    std::string ScreenCharacters()
    {
        std::string out;
        Halyard::TermScreen* screen = sftp_->GetScreen();
        for (int r = 0; r < screen->GetRows(); ++r) {
            const Halyard::ITerminalRow* row = screen->GetRow(r);
            out += twtest::Utf8(row->GetText(row->GetUsedLength()));
        }
        return out;
    }
    bool WaitFor(const std::string& text, int ms = 20000)
    {
        return twtest::PumpUntil([&] { return Flat().find(text) != std::string::npos; }, ms);
    }
    // The screen with its rows run together: long lines wrap.
    std::string Flat()
    {
        std::string s = Screen();
        s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
        return s;
    }
    // The last row of the screen, without trailing blanks.
    std::string LastRow()
    {
        std::string s = Screen();
        s.erase(s.find_last_not_of(" \n") + 1);
        size_t cut = s.rfind('\n');
        return cut == std::string::npos ? s : s.substr(cut + 1);
    }
    // The line being typed shows as `line` after the prompt; Enter runs it,
    // and the next prompt is there.
    bool Enter(const std::string& line, int ms = 60000)
    {
        if (!twtest::PumpUntil([&] { return LastRow() == "sftp> " + line; }, 20000)) {
            ADD_FAILURE() << "the line shows as \"" << LastRow() << "\", not \"" << line << "\"";
            return false;
        }
        QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
        return twtest::PumpUntil([&] { return LastRow() == "sftp>"; }, ms);
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == '\r')
                QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
            else
                QTest::keyClick(window_->windowHandle(), c);
        }
    }
    // A key giving a character outside ASCII.
    void Character(Qt::Key key, const char* utf8)
    {
        QTest::sendKeyEvent(QTest::Click, window_->windowHandle(), key, QString::fromUtf8(utf8), Qt::NoModifier);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; i++)
            QTest::keyClick(window_->windowHandle(), key, modifiers);
    }
    int Tabs() { return window_ ? window_->GetSessionCount() : 0; }
    std::string Log() { return sshd_ ? sshd_->Log() : std::string(); }
    Halyard::TermSession* Session() { return sftp_.Get(); }
    twtest::SshdPeer* Sshd() { return sshd_; }

private:
    twtest::TempDir& dir_;
    conntest::SavedSession saved_;
    twtest::SshdPeer* sshd_ = nullptr;
    QPointer<MainFrameWindow> window_;
    VUnknownPointer<Halyard::TermSession> sftp_;
};

#define OPEN_OR_STOP(tab)                     \
    do {                                      \
        (tab).Open();                         \
        if (IsSkipped() || HasFatalFailure()) \
            return;                           \
    } while (0)

// Runs in a child under Xvfb (see below).
class SftpTabOnX : public ::testing::Test {
protected:
    twtest::TempDir dir{"sftp-tab-window"};
};

TEST_F(SftpTabOnX, DISABLED_TypedCommandsEditingKeysAndCompletion)
{
    SftpTabWindow tab(dir);
    OPEN_OR_STOP(tab);
    {
        std::ofstream(tab.Local("up.txt")) << "uploaded through the tab\n";
        std::ofstream(tab.Remote("with blank.txt")) << "a name with a blank\n";
    }
    chmod(tab.Remote("with blank.txt").c_str(), 0666);

    tab.Type("mkdir made");
    ASSERT_TRUE(tab.Enter("mkdir made")) << tab.Screen();
    EXPECT_TRUE(IsFolder(tab.Remote("made")));

    tab.Type("put up.txt");
    ASSERT_TRUE(tab.Enter("put up.txt")) << tab.Screen();
    EXPECT_EQ(ReadAll(tab.Remote("up.txt")), "uploaded through the tab\n");
    EXPECT_NE(tab.Flat().find("100%"), std::string::npos) << tab.Screen();
    EXPECT_NE(tab.Flat().find("bytes transferred"), std::string::npos) << tab.Screen();

    // Home, Right and End move inside the line; the inserted letter lands
    // where the cursor is.
    tab.Type("mkdir xyz");
    tab.Key(Qt::Key_Home);
    tab.Key(Qt::Key_Right, Qt::NoModifier, 6);
    tab.Type("a");
    tab.Key(Qt::Key_End);
    tab.Type("2");
    ASSERT_TRUE(tab.Enter("mkdir axyz2")) << tab.Screen();
    EXPECT_TRUE(IsFolder(tab.Remote("axyz2"))) << tab.Screen();

    // Up recalls the last line; Backspace, Left and Delete edit it.
    tab.Key(Qt::Key_Up);
    tab.Key(Qt::Key_Backspace);
    tab.Key(Qt::Key_Left, Qt::NoModifier, 2);
    tab.Key(Qt::Key_Delete);
    tab.Type("3");
    ASSERT_TRUE(tab.Enter("mkdir ax3z")) << tab.Screen();
    EXPECT_TRUE(IsFolder(tab.Remote("ax3z"))) << tab.Screen();

    // Up past the oldest line stays on it; Down comes back to newer ones.
    tab.Key(Qt::Key_Up, Qt::NoModifier, 10);
    ASSERT_TRUE(twtest::PumpUntil([&] { return tab.LastRow() == "sftp> mkdir made"; }, 20000)) << tab.Screen();
    tab.Key(Qt::Key_Down, Qt::NoModifier, 2);
    tab.Key(Qt::Key_Backspace);
    tab.Type("4");
    ASSERT_TRUE(tab.Enter("mkdir axyz4")) << tab.Screen();
    EXPECT_TRUE(IsFolder(tab.Remote("axyz4"))) << tab.Screen();

    // TAB completes the name with a blank between quotes.
    tab.Type("get with");
    tab.Key(Qt::Key_Tab);
    ASSERT_TRUE(tab.Enter("get \"with blank.txt\"")) << tab.Screen();
    EXPECT_EQ(ReadAll(tab.Local("with blank.txt")), "a name with a blank\n");

    // Ctrl+C drops the line being typed.
    tab.Type("mkdir never");
    ASSERT_TRUE(twtest::PumpUntil([&] { return tab.LastRow() == "sftp> mkdir never"; }, 20000)) << tab.Screen();
    tab.Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(tab.WaitFor("sftp> mkdir never^Csftp> ")) << tab.Screen();
    tab.Type("pwd");
    ASSERT_TRUE(tab.Enter("pwd")) << tab.Screen();
    EXPECT_FALSE(IsFolder(tab.Remote("never")));

    tab.Type("ls -l");
    ASSERT_TRUE(tab.Enter("ls -l")) << tab.Screen();
    EXPECT_NE(tab.Flat().find("with blank.txt"), std::string::npos) << tab.Screen();
    twtest::SaveScreenshot(tab.window(), "sftp_tab_commands");
}

TEST_F(SftpTabOnX, DISABLED_LinesTypedDuringAGetRunAfterItAndCtrlDEndsTheTab)
{
    SftpTabWindow tab(dir);
    OPEN_OR_STOP(tab);
    {
        std::ofstream big(tab.Remote("big.bin"), std::ios::binary);
        std::string block(1 << 20, 'b');
        for (int i = 0; i < 64; i++)
            big << block;
    }
    chmod(tab.Remote("big.bin").c_str(), 0666);

    // A whole line and the start of another, typed while the get runs.
    tab.Type("get big.bin\rlls\rlp");
    EXPECT_EQ(tab.Flat().find("bytes transferred"), std::string::npos) << tab.Screen();
    ASSERT_TRUE(tab.WaitFor("bytes transferred", 120000)) << tab.Screen();
    ASSERT_TRUE(twtest::PumpUntil([&] { return tab.LastRow() == "sftp> lp"; }, 20000)) << tab.Screen();
    std::string screen = tab.Flat();
    size_t done = screen.find("bytes transferred");
    size_t replay = screen.find("sftp> lls");
    EXPECT_LT(done, replay) << screen;
    // The local listing after the replayed line names the copy.
    EXPECT_NE(screen.find("big.bin", replay), std::string::npos) << screen;
    EXPECT_EQ(ReadAll(tab.Local("big.bin")).size(), size_t(64) << 20);
    twtest::SaveScreenshot(tab.window(), "sftp_tab_type_ahead");
    tab.Type("wd");
    ASSERT_TRUE(tab.Enter("lpwd")) << tab.Screen();
    EXPECT_NE(tab.Flat().find("lpwd" + tab.Local() + "sftp> "), std::string::npos) << tab.Screen();

    tab.Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(tab.WaitFor("Good Bye.")) << tab.Screen();
    EXPECT_NE(tab.Flat().find("sftp> exit"), std::string::npos) << tab.Screen();
    EXPECT_TRUE(twtest::PumpUntil([&] { return tab.Tabs() == 1; }, 10000)) << tab.Screen();
    EXPECT_TRUE(tab.window()->GetActiveSession()->IsConnected());
    twtest::SaveScreenshot(tab.window(), "sftp_tab_closed");
}

// The session's character set is the screen's, the keyboard's and, on a
// server that does not use UTF-8, the names': a name the server keeps in
// it shows as its characters, a typed one reaches the server in its bytes,
// and the local copy is named in the local spelling.
TEST_F(SftpTabOnX, DISABLED_NamesInTheSessionsCharacterSet)
{
    SftpTabWindow tab(dir);
    tab.Open("ISO-8859-15");
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string name = "prix\xE2\x82\xAC.txt";   // the euro sign
    const std::string onServer = "prix\xA4.txt";        // the euro sign in ISO-8859-15
    std::ofstream(tab.Remote(onServer)) << "euro\n";
    chmod(tab.Remote(onServer).c_str(), 0666);

    tab.Type("ls");
    ASSERT_TRUE(tab.Enter("ls")) << tab.Screen();
    EXPECT_NE(tab.ScreenCharacters().find(name), std::string::npos) << tab.ScreenCharacters();

    // Typed, not completed: the key's character is the euro sign.
    tab.Type("get prix");
    tab.Character(Qt::Key_currency, "\xE2\x82\xAC");
    tab.Type(".txt");
    ASSERT_TRUE(tab.Enter("get prix?.txt")) << tab.Screen();
    EXPECT_EQ(ReadAll(tab.Local(name)), "euro\n") << tab.ScreenCharacters();
    EXPECT_NE(tab.ScreenCharacters().find("get " + name), std::string::npos) << tab.ScreenCharacters();
    twtest::SaveScreenshot(tab.window(), "sftp_tab_charset");
}

// TAB on a folder's name leaves the line open after its "/", so that TAB
// goes on inside it.
TEST_F(SftpTabOnX, DISABLED_CompletingAFolderGoesOnInsideIt)
{
    SftpTabWindow tab(dir);
    OPEN_OR_STOP(tab);
    mkdir(tab.Remote("dir1").c_str(), 0777);
    mkdir(tab.Remote("dir1/deeper").c_str(), 0777);
    tab.Type("cd di");
    tab.Key(Qt::Key_Tab);
    ASSERT_TRUE(twtest::PumpUntil([&] { return tab.Screen().find("sftp> cd dir1/\n") != std::string::npos; }, 20000))
        << tab.Screen();
    tab.Type("de");
    tab.Key(Qt::Key_Tab);
    ASSERT_TRUE(tab.Enter("cd dir1/deeper/")) << tab.Screen();
    tab.Type("pwd");
    ASSERT_TRUE(tab.Enter("pwd")) << tab.Screen();
    EXPECT_NE(tab.Flat().find(tab.Remote("dir1/deeper")), std::string::npos) << tab.Screen();
    // A folder with a blank: its quote closed, the name typed on after it.
    mkdir(tab.Remote("dir1/deeper/with blank").c_str(), 0777);
    mkdir(tab.Remote("dir1/deeper/with blank/inner").c_str(), 0777);
    tab.Type("cd wi");
    tab.Key(Qt::Key_Tab);
    ASSERT_TRUE(twtest::PumpUntil([&] { return tab.Screen().find("sftp> cd \"with blank/\"\n") != std::string::npos; }, 20000))
        << tab.Screen();
    tab.Type("in");
    tab.Key(Qt::Key_Tab);
    ASSERT_TRUE(tab.Enter("cd \"with blank/inner/\"")) << tab.Screen();
    tab.Type("pwd");
    ASSERT_TRUE(tab.Enter("pwd")) << tab.Screen();
    EXPECT_NE(tab.Flat().find(tab.Remote("dir1/deeper/with blank/inner")), std::string::npos) << tab.Screen();
    twtest::SaveScreenshot(tab.window(), "sftp_tab_folder_completion");
}

// The server's end of the connection killed in the middle of a get: the
// failure is on a line of its own below the progress, and the tab, whose
// connection is gone, offers no prompt.
TEST_F(SftpTabOnX, DISABLED_AServerThatDiesLeavesItsErrorOnALineOfItsOwnAndNoPrompt)
{
    SftpTabWindow tab(dir);
    tab.Open(nullptr, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    {
        std::ofstream big(tab.Remote("huge.bin"), std::ios::binary);
        std::string block(1 << 20, 'h');
        for (int i = 0; i < 256; i++)
            big << block;
    }
    chmod(tab.Remote("huge.bin").c_str(), 0666);
    tab.Type("get huge.bin\r");
    ASSERT_TRUE(tab.WaitFor("ETA")) << tab.Screen();
    for (pid_t pid : tab.Sshd()->SessionProcesses())
        kill(pid, SIGKILL);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !tab.Session()->IsConnected(); }, 30000)) << tab.Screen();
    EXPECT_TRUE(twtest::PumpUntil([&] {
        std::string shown = tab.Screen();
        size_t row = shown.find('\n', shown.rfind("ETA") == std::string::npos ? 0 : shown.rfind("ETA"));
        return row != std::string::npos && shown.find_first_not_of(" \n", row + 1) != std::string::npos;
    }, 30000)) << "the failure below the progress row\n" << tab.Screen();
    twtest::UntilQueuedRan();
    std::string screen = tab.Screen();
    // The progress row ends with its own text; the failure follows on the
    // rows below it.
    size_t progress = screen.rfind("ETA");
    ASSERT_NE(progress, std::string::npos) << screen;
    size_t next = screen.find('\n', progress);
    ASSERT_NE(next, std::string::npos) << screen;
    std::string rest = screen.substr(progress + 3, next - progress - 3);
    EXPECT_EQ(rest.find_first_not_of(' '), std::string::npos) << screen;
    std::string after = screen.substr(next + 1);
    after.erase(after.find_last_not_of(" \n") + 1);
    EXPECT_FALSE(after.empty()) << screen;
    EXPECT_EQ(after.find("sftp>"), std::string::npos) << screen;
    EXPECT_EQ(tab.Tabs(), 2);
    twtest::SaveScreenshot(tab.window(), "sftp_tab_server_died");
}

TEST(SftpTabWindow, TypedAtOnAnXServer)
{
    twtest::RunScreenshotsUnderXvfb("SftpTabOnX.*", {"sftp_tab_commands", "sftp_tab_type_ahead", "sftp_tab_closed",
                                                     "sftp_tab_charset", "sftp_tab_folder_completion",
                                                     "sftp_tab_server_died"});
}

}  // namespace
