// A session's monitor server started the ways a user and a script start
// it: over a local shell, watched by OpenSSH's ssh client, with the host key
// made on first use.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "config/path_variables.h"
#include "halyard/monitor/monitor_hook.h"
#include "halyard/monitor/monitor_host_key.h"
#include "halyard/monitor/monitor_server_dialog.h"
#include "monitor/monitor_watcher.h"
#include "session_bed.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/peer.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;

// A port nothing listens on, and a socket holding another one.
int FreePort(int* holder = nullptr)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves sin_port at 0, which makes bind ask the system for an unused
    // port; getsockname then reads back which one it picked.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr*)&address, sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, (sockaddr*)&address, &length);
    if (holder) {
        // A listening socket keeps the port taken, so a server that binds the same address fails.
        // The caller owns the descriptor and must close it.
        listen(fd, 1);
        *holder = fd;
    } else {
        // The socket never listened or connected, so closing it leaves nothing behind and the
        // server can bind the port at once.
        close(fd);
    }
    return ntohs(address.sin_port);
}

// Permission bits only: a regular file's 0100600 comes back as 0600. A path that can't be read
// gives -1, which no expected mode equals, so a missing file fails the comparison.
int ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Each test gets a connected local shell session and its own configuration folder. The account
// lookup, start hook, host key, key cache and configuration path belong to the whole process, so
// SetUp puts them in a known state and TearDown resets them for the next test.
class TermSessionMonitor : public testing::Test {
protected:
    // The menu's start shows a dialog.
    static void SetUpTestSuite() { twtest::App(); }
    void SetUp() override
    {
        // SetUp runs before each test, but the SSH library is to be initialized once per process,
        // hence the static flag.
        static bool started = false;
        if (!started) {
            VReportMessageParams result;
            SSH2::Initialize(&result);
            started = true;
        }
        if (!twtest::HaveProgram("ssh") || !twtest::HaveProgram("ssh-keygen"))
            TW_SKIP_WITHOUT_PEER("OpenSSH's ssh and ssh-keygen are not installed");
        // The host keeps talking, so that a watcher has something to see.
        s_shell = home.Write("talk.sh",
                             "#!/bin/sh\nprintf 'ready\\r\\n'\n"
                             "i=0; while :; do printf 'host-line-%s\\r\\n' $i; i=$((i+1)); sleep 0.2; done\n",
                             0700);
        s_home = home.path();
        // The lambda captures nothing and reads the static strings, so both must be filled in
        // before Connect asks for the account.
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = s_shell;
            account.home = s_home;
            return true;
        });
        // The old folder has to be read before it is replaced, or TearDown would have nothing to
        // restore. Only the path is set here; the first start is expected to make the folder
        // itself, with mode 0700.
        GetConfigPathVariable(&oldConfigFolder);
        SetConfigPathVariable(VString(home.File("config").c_str()));
        // A start keeps its host key for the life of the process. Without these three resets a
        // test would go on with the key, the cached keys or the key path of the test before it.
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        GetSSH2GlobalConfig()->SetMonitorHostKeyPath("");
        // StartMonitorServer works through this hook; with none set it fails with just its general
        // message, as the port-in-use test shows.
        Halyard::SetStartMonitorServerHook(Halyard::StartMonitorServerWithHostKey);
        config = VUnknownPointer<SessionConfig>(twtest::NewSessionConfig("Local Shell"));
        session = new BedSession(config.Get());
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
        // Once this text is on the screen the script is running, so a test that starts the server
        // has a live session behind it.
        ASSERT_TRUE(session->WaitScreen("ready")) << session->ScreenText();
    }
    void TearDown() override
    {
        // The ssh clients go first, then the session they watch, and only then the process-wide
        // hooks and keys that session was started with.
        watchers.StopAll();
        twtest::EndSession(session);
        Halyard::LocalStream::SetAccountLookup(nullptr);
        Halyard::SetStartMonitorServerHook(nullptr);
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        SetConfigPathVariable(VString(oldConfigFolder.GetString()));
    }
    // A script's start: the system picks the port.
    static Halyard::MonitorStartValues AnyPort()
    {
        Halyard::MonitorStartValues values;
        values.listenAddress = "127.0.0.1:0";
        values.userName = "mon";
        // The tests hand this same word to watchers.Watch, so the two must change together or the
        // ssh login fails.
        values.password = "secret";
        return values;
    }
    // The port in "Monitor server ready (127.0.0.1:PORT)".
    int ReadyPort()
    {
        // State 2 is a server that is ready and has no watcher yet; it becomes 1 when one is
        // connected and 0 when the server is stopped. After five seconds without it the result is
        // 0, which callers treat as failure.
        if (!PumpUntil([&] { return session->GetMonitorState() == 2; }, 5000))
            return 0;
        std::string status = session->doc.view.status;
        size_t colon = status.rfind(':');
        return colon == std::string::npos ? 0 : atoi(status.c_str() + colon + 1);
    }
    std::string Md5(const std::string& command)
    {
        // The command's output is a public key or a known-hosts line, which ssh-keygen reads from
        // standard input. It prints size, fingerprint, comment and type, and cut keeps the second
        // field, so both sources give the same "MD5:..." form.
        auto result = twtest::RunProcess({"sh", "-c", command + " | ssh-keygen -l -E md5 -f - | cut -d' ' -f2"});
        std::string text = result.output;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Static because the account lookup has no access to the fixture object.
    static std::string s_shell, s_home;
    VStringI oldConfigFolder;
    twtest::TempDir home{"tw-session-monitor"};
    // Built from home, so it must stay declared after it: members are initialized in declaration
    // order and destroyed in reverse.
    twtest::MonitorWatchers watchers{home};
    VUnknownPointer<SessionConfig> config;
    BedSession* session = nullptr;
};

std::string TermSessionMonitor::s_shell, TermSessionMonitor::s_home;

// As a script starts it: no window, an Ed25519 host key made in the
// configuration folder, and the watcher's known-hosts entry is that key.
TEST_F(TermSessionMonitor, AScriptStartMakesTheHostKeyOnceAndTheWatcherSeesTheSession)
{
    Halyard::MonitorStartValues values = AnyPort();
    VReportMessageParams report;
    ASSERT_TRUE(session->StartMonitorServer(values, report, true)) << report.GetText();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "no dialog for a script";
    std::string key = home.File("config/MonitorServerHostKey");
    // A private key must be readable by its owner alone, and the same goes for the folder around
    // it.
    EXPECT_EQ(ModeOf(key), 0600);
    EXPECT_EQ(ModeOf(home.File("config")), 0700);
    // SetUp emptied this setting, so the path found here was stored by the start.
    EXPECT_EQ(std::string(GetSSH2GlobalConfig()->GetMonitorHostKeyPath().GetString()), key);
    // Kept so that the second start below can be shown to leave the file unchanged.
    std::string made = twtest::ReadFileContents(key);
    int port = ReadyPort();
    ASSERT_NE(port, 0) << session->doc.view.status;
    EXPECT_EQ(session->doc.view.status, "Monitor server ready (127.0.0.1:" + std::to_string(port) + ")");

    watchers.Watch(port, "secret");
    // Only the script in the session prints "host-line-", so finding it in the ssh client's log
    // shows that session output reaches the watcher. The long limit leaves time for the ssh login.
    ASSERT_TRUE(PumpUntil([&] { return watchers.Log(0).find("host-line-") != std::string::npos; }, 20000))
        << watchers.Log(0) << "\nmonitor state " << session->GetMonitorState() << "\n"
        << session->ScreenText();
    EXPECT_EQ(session->GetMonitorState(), 1);
    std::string served = Md5("cat '" + watchers.KnownHosts() + "'");
    // If both pipelines failed, two empty strings would compare equal below. The prefix check
    // rules that out.
    EXPECT_EQ(served.rfind("MD5:", 0), 0u) << served;
    // ssh-keygen -i converts the .pub file from the SSH2 public key format to OpenSSH's own before
    // the fingerprint is taken. The other side comes from what the server presented to the client.
    EXPECT_EQ(served, Md5("ssh-keygen -i -f '" + key + ".pub'"));
    EXPECT_NE(twtest::ReadFileContents(watchers.KnownHosts()).find(" ssh-ed25519 "), std::string::npos)
        << twtest::ReadFileContents(watchers.KnownHosts());

    // A second start in the process neither makes nor reloads the key.
    VReportMessageParams stopped;
    // The toggle stops a running server. The cache is emptied after that, so a key found in it at
    // the end could only have come from the second start.
    ASSERT_TRUE(session->ToggleMonitorServer(stopped));
    EXPECT_FALSE(session->IsMonitorServerRunning());
    SSH2::ClearKeyCache();
    ASSERT_TRUE(session->StartMonitorServer(values, report, true)) << report.GetText();
    EXPECT_EQ(twtest::ReadFileContents(key), made);
    EXPECT_FALSE(SSH2::HasCachedKeys()) << "the key was not loaded again";
}

// A key an older start made (DSA) or one the user chose of a type the server
// no longer signs with is passed over: a new Ed25519 key in the
// configuration folder takes its place, and the settings name it.
TEST_F(TermSessionMonitor, AStoredWeakHostKeyGivesWayToANewEd25519Key)
{
    // A folder other than the configuration folder, so that the old key and its replacement are
    // two files and each can be checked.
    std::string old = home.File("ssh/MonitorServerHostKey");
    VReportMessageParams made;
    ASSERT_TRUE(Halyard::CreateMonitorHostKeyFiles(VString(old.c_str()), "ssh-dss", made)) << made.GetText();
    std::string oldKey = twtest::ReadFileContents(old);
    // The setting names the DSA key before the start, so the start has a stored key to reject.
    GetSSH2GlobalConfig()->SetMonitorHostKeyPath(old.c_str());
    Halyard::MonitorStartValues values = AnyPort();
    VReportMessageParams report;
    ASSERT_TRUE(session->StartMonitorServer(values, report, true)) << report.GetText();
    std::string key = home.File("config/MonitorServerHostKey");
    EXPECT_EQ(std::string(GetSSH2GlobalConfig()->GetMonitorHostKeyPath().GetString()), key);
    EXPECT_EQ(ModeOf(key), 0600);
    EXPECT_EQ(twtest::ReadFileContents(old), oldKey) << "the old file is left as it was";
    int port = ReadyPort();
    ASSERT_NE(port, 0) << session->doc.view.status;
    watchers.Watch(port, "secret");
    ASSERT_TRUE(PumpUntil([&] { return watchers.Log(0).find("host-line-") != std::string::npos; }, 20000))
        << watchers.Log(0);
    EXPECT_NE(twtest::ReadFileContents(watchers.KnownHosts()).find(" ssh-ed25519 "), std::string::npos)
        << twtest::ReadFileContents(watchers.KnownHosts());
}

// The listening error is part of the one message the user gets.
TEST_F(TermSessionMonitor, APortInUseSaysOnceThatTheServerCouldNotBeStarted)
{
    int holder = -1;
    // The holder listens on this port for the whole start, so the server's own bind has to fail.
    int port = FreePort(&holder);
    Halyard::MonitorStartValues values;
    values.listenAddress = VString(("127.0.0.1:" + std::to_string(port)).c_str());
    values.userName = "mon";
    values.password = "secret";
    VReportMessageParams report;
    EXPECT_FALSE(session->StartMonitorServer(values, report, true));
    std::string text = report.GetTextNoNewline();
    // rfind with position 0 looks at the start of the text only, so this is a starts-with test.
    EXPECT_EQ(text.rfind("The monitor server could not be started.", 0), 0u) << text;
    EXPECT_NE(text.find("in use"), std::string::npos) << text;
    EXPECT_FALSE(session->IsMonitorServerRunning());
    // A second message might be posted rather than shown at once. Running the queued events first
    // makes the empty check on reports cover that too.
    twtest::UntilQueuedRan();
    // The streamed text is evaluated only when the check fails, so reports[0] is read only when
    // there is an entry.
    EXPECT_TRUE(session->reports.empty()) << session->reports[0];
    EXPECT_EQ(session->GetMonitorState(), 0);
    close(holder);

    // The port is free again by now, so this failure comes from the missing hook alone, and the
    // message has no listening error after it.
    Halyard::SetStartMonitorServerHook(nullptr);
    VReportMessageParams without;
    EXPECT_FALSE(session->StartMonitorServer(values, without, true));
    EXPECT_EQ(std::string(without.GetTextNoNewline()), "The monitor server could not be started.");
}

// One way for host key creation to fail. A null type leaves the configured key type alone;
// folderIsAFile blocks the configuration folder instead; detail is the text expected after the
// common heading.
struct HostKeyFailureCase {
    const char* name;
    const char* type;
    bool folderIsAFile;
    const char* detail;
};
void PrintTo(const HostKeyFailureCase& c, std::ostream* os) { *os << c.name; }

// The base already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MonitorHostKeyFailure : public TermSessionMonitor, public testing::WithParamInterface<HostKeyFailureCase> {};

TEST_P(MonitorHostKeyFailure, IsReportedAndNoServerRuns)
{
    // The global settings outlive the test. The type is put back right after the start, before the
    // checks.
    VString oldType = GetSSH2GlobalConfig()->m_monitorHostKeyType;
    if (GetParam().type)
        GetSSH2GlobalConfig()->m_monitorHostKeyType = GetParam().type;
    if (GetParam().folderIsAFile) {
        // A folder can't be created below a regular file, whatever rights the user has, so this
        // fails for root as well.
        home.Write("plain", "not a folder", 0600);
        SetConfigPathVariable(VString(home.File("plain/config").c_str()));
    }
    Halyard::MonitorStartValues values = AnyPort();
    VReportMessageParams report;
    EXPECT_FALSE(session->StartMonitorServer(values, report, true));
    GetSSH2GlobalConfig()->m_monitorHostKeyType = oldType.GetString();
    std::string text = report.GetTextNoNewline();
    EXPECT_EQ(report.GetCode(), 0xE1060013u) << text;
    EXPECT_EQ(text.rfind("An error occurred while creating the host key for the Monitor Server:\n", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
    EXPECT_FALSE(session->IsMonitorServerRunning());
}

// The last argument turns each case's name into the test's suffix, as in
// IsReportedAndNoServerRuns/UnknownKeyType; such names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    HostKeys, MonitorHostKeyFailure,
    testing::Values(HostKeyFailureCase{"UnknownKeyType", "ssh-unknown", false,
                                       "ssh-unknown is not a supported public key algorithm."},
                    HostKeyFailureCase{"FolderCannotBeMade", nullptr, true, "Failed to create public key directory: "}),
    [](const testing::TestParamInfo<HostKeyFailureCase>& info) { return std::string(info.param.name); });

// From the menu: the dialog asks, and what the user chose is written back to
// the session, the password only in its encrypted form.
TEST_F(TermSessionMonitor, TheMenuToggleAsksAndWritesTheChoicesBack)
{
    // An Ed25519 key made beforehand and named in the settings, so the start has a usable one.
    std::string key = home.File("made/hostkey");
    VReportMessageParams made;
    ASSERT_TRUE(Halyard::CreateMonitorHostKeyFiles(VString(key.c_str()), "ssh-ed25519", made)) << made.GetText();
    GetSSH2GlobalConfig()->SetMonitorHostKeyPath(key.c_str());
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_monitorUsername = "someone";
    int port = FreePort();
    bool answered = false;
    // Must be in place before the toggle: ToggleMonitorServer does not return until the dialog is
    // answered, so the answer has to come from this callback while the dialog is open.
    twtest::ModalWatch watch([&](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName().toStdString(), "MonitorServerDialogClass");
        auto* user = dialog->findChild<QLineEdit*>("peditUsername");
        auto* password = dialog->findChild<QLineEdit*>("peditPassword");
        auto* portEdit = dialog->findChild<QLineEdit*>("peditPort");
        auto* address = dialog->findChild<QComboBox*>("pcomboListenIp");
        // A failed ASSERT leaves only the lambda. answered then stays false, and the check after
        // the toggle reports it.
        ASSERT_TRUE(user && password && portEdit && address);
        EXPECT_EQ(user->text().toStdString(), "someone");
        EXPECT_EQ(portEdit->text().toStdString(), "22") << "an empty address is 127.0.0.1:22";
        EXPECT_EQ(address->currentText().toStdString(), "127.0.0.1") << "only this machine unless chosen";
        // Selecting first makes the typing replace the old text; otherwise the name would be a mix
        // of "someone" and "mon". The port field needs the same.
        user->selectAll();
        QTest::keyClicks(user, "mon");
        QTest::keyClicks(password, "pw-123");
        portEdit->selectAll();
        QTest::keyClicks(portEdit, QString::number(port));
        address->setCurrentIndex(address->findText("127.0.0.1"));
        answered = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>("pbtnStart"), Qt::LeftButton);
    });
    VReportMessageParams report;
    ASSERT_TRUE(session->ToggleMonitorServer(report)) << report.GetText();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(session->IsMonitorServerRunning());
    EXPECT_EQ(ReadyPort(), port);
    EXPECT_EQ(std::string(terminal.m_monitorListenAddress.GetValue().GetString()),
              "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(std::string(terminal.m_monitorUsername.GetValue().GetString()), "mon");
    // The accessor returns the passwords in plain form, while the setting read below holds the
    // stored form, which must not contain the typed word.
    VStringArray passwords = terminal.GetMonitorPasswords();
    ASSERT_EQ(passwords.GetCount(), 1u);
    EXPECT_EQ(std::string(passwords[0].GetString()), "pw-123");
    EXPECT_EQ(std::string(terminal.m_monitorPasswords.GetValue().GetString()).find("pw-123"), std::string::npos)
        << "stored encrypted";

    watchers.Watch(port, "pw-123");
    EXPECT_TRUE(PumpUntil([&] { return watchers.Log(0).find("host-line-") != std::string::npos; }, 20000))
        << watchers.Log(0);

    // With the server running, the same toggle stops it and the state goes back to 0.
    ASSERT_TRUE(session->ToggleMonitorServer(report));
    EXPECT_FALSE(session->IsMonitorServerRunning());
    EXPECT_EQ(session->GetMonitorState(), 0);
}

}  // namespace
