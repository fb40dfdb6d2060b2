// The toolbar's file-client button: shown when the file client is installed
// beside the program, and a click starts it (a recorder in its place) with
// the active session, by its saved path or, unsaved, by its link.
#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "halyard/mainframe/external_programs.h"
#include "halyard/runtime/connect_arguments.h"
#include "mainframe/window_bed.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/keys/host_key_db.h"
#include "ssh/keys/key_model.h"
#include "support/config_without_passphrase.h"
#include "support/scoped_env.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"
#include "tests/options/sibling_support.h"
#include "tests/protocols/protocol_test_support.h"

namespace {

// An SSH2 session to a host, not connected.
SessionConfig* RouterSession(bool saved)
{
    twtest::RegisterTerminalSshModules();
    SessionConfig* config = twtest::MakeSessionConfig("SSH2", "router", 2022);
    config->SetSessionPath("Lab/router");
    config->SetQuickConnect(!saved);
    VUnknownPointer<IRemoteHostConfig> host(config->GetRemoteHostConfig(nullptr));
    host->SetUserName("ann");
    return config;
}

QToolButton* FileClientButton(MainFrameWindow* window)
{
    QAction* action = window->GetMenuBar()->Action("actionOpenPortage");
    return qobject_cast<QToolButton*>(window->GetMainToolBar()->widgetForAction(action));
}

TEST(MainFrameFileClient, WithoutTheFileClientBesideTheProgramThereIsNoButton)
{
    // The toolkit the recorder's pair uses, made first: the window's bed takes it.
    twtest::App();
    DetectSiblingPrograms("");
    WindowBed bed;
    EXPECT_EQ(FileClientButton(bed.window), nullptr);
}

struct LaunchCase {
    const char* name;
    bool saved;
    const char* target;   // the arguments after the folder
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class MainFrameFileClientLaunch : public testing::TestWithParam<LaunchCase> {};

// Clicked, the button starts the file client with the configuration folder
// and the active session, never with a password.
TEST_P(MainFrameFileClientLaunch, TheButtonStartsTheFileClientWithTheActiveSession)
{
    // As the program starts: the terminal client, the file client beside it.
    SetStoredProductId(kProductTerminalClient);
    twtest::Pair pair("Halyard", "bin/halyard", "bin/portage");
    Halyard::SetFileClientConfigFolder("/tmp/window cfg");
    WindowBed bed;
    bed.window->resize(1100, 500);
    VUnknownPointer<SessionConfig> config(RouterSession(GetParam().saved));
    config->SetTemporaryPassword("s3cret");
    VReportMessageParams report;
    bed.window->OpenSession(config.Get(), report, false);
    EXPECT_TRUE(PumpUntil([&] { return FileClientButton(bed.window) && FileClientButton(bed.window)->isVisible(); }, 10000))
        << "the file client's button was shown";
    QToolButton* button = FileClientButton(bed.window);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    if (GetParam().saved)
        bed.Shot("main_frame_file_client_button");
    QTest::mouseClick(button, Qt::LeftButton);
    pid_t pid = 0;
    std::string recorded = pair.Recorded(pid);
    EXPECT_EQ(recorded, std::string("/F\n/tmp/window cfg\n") + GetParam().target);
    EXPECT_EQ(recorded.find("s3cret"), std::string::npos);
    SetStoredProductId(-1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, MainFrameFileClientLaunch,
                         testing::Values(LaunchCase{"Saved", true, "/S\nLab/router\n"},
                                         LaunchCase{"Unsaved", false, "sftp://ann@127.0.0.1:2022\n"}),
                         [](const testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

// The processes now running the program at that path.
std::vector<pid_t> ProcessesOf(const std::string& program)
{
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
        pid_t pid = pid_t(atoi(entry->d_name));
        char target[4096];
        ssize_t length = pid > 0 ? readlink(("/proc/" + std::string(entry->d_name) + "/exe").c_str(), target,
                                            sizeof target - 1)
                                 : -1;
        if (length > 0 && std::string(target, size_t(length)) == program)
            found.push_back(pid);
    }
    return found;
}

// The server's host keys, known in that configuration folder.
void TrustHostKeys(const std::string& folder, const twtest::SshdPeer& sshd)
{
    std::string known = folder + "/KnownHosts/";
    mkdir(known.c_str(), 0700);
    VUnknownPointer<SSH2::HostKeyDatabase> db(new SSH2::HostKeyDatabase(known.c_str()));
    twtest::TempDir files("hostpub");
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
        std::string file = files.Write(std::string(type) + ".pub", sshd.hostPublicKey(type));
        VReportMessageParams message;
        std::unique_ptr<SSH2::PublicKey> key(SSH2::LoadPublicKeyFile(file.c_str(), false, message));
        ASSERT_TRUE(key) << type << ": " << message.GetText();
        ASSERT_TRUE(db->AddKey(key.get(), "127.0.0.1", "127.0.0.1", uint16_t(sshd.port()), false)) << type;
    }
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A session opened from a command line that logs in with a key file: the
// file client the button starts (the real one, beside the program) logs in
// with that key, asking nothing, and opens its SFTP channel.
TEST(MainFrameFileClientLogin, TheFileClientOfAKeySessionLogsInWithItsKey)
{
    SetStoredProductId(kProductTerminalClient);
    twtest::Pair pair("Halyard", "bin/halyard", "bin/portage",
                      std::string(getenv("TW_BINARY_DIR")) + "/portage/portage");
    twtest::SshdSessionBed sshdBed;
    TW_START_SSHD_SESSION_OR_SKIP(sshdBed);
    twtest::SshdPeer& sshd = sshdBed.sshd;
    twtest::TempDir files("keylaunch");
    const std::string folder = files.File("cfg");
    mkdir(folder.c_str(), 0700);
    twtest::SettleWithoutPassphrase(folder);
    TrustHostKeys(folder, sshd);
    Halyard::SetFileClientConfigFolder(folder.c_str());
    const std::string home = files.File("home");
    mkdir(home.c_str(), 0700);
    twtest::ScopedEnv ownHome("HOME", home.c_str());

    WindowBed bed;
    bed.window->resize(1100, 500);
    // The session the program makes of its command line: the stored
    // defaults, then the arguments.
    SessionConfig* config = sshdBed.Session();
    config->SetQuickConnect(true);
    std::vector<std::string> words{"/SSH2", "/L", sshd.user(), "/I", sshd.clientKeyPath(),
                                   "/P", std::to_string(sshd.port()), "127.0.0.1"};
    VReportMessageParams report;
    ASSERT_TRUE(Halyard::ApplyConnectArguments(words, false, "", config, report)) << report.GetText();
    ASSERT_TRUE(bed.window->OpenSession(config, report)) << report.GetText();
    ASSERT_TRUE(PumpUntil([&] { return Count(sshd.Log(), "Accepted publickey for " + sshd.user()) >= 1; }, 120000))
        << sshd.Log();

    QToolButton* button = FileClientButton(bed.window);
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<pid_t> started;
    PumpUntil([&] { return !(started = ProcessesOf(pair.partner())).empty(); }, 30000);
    ASSERT_FALSE(started.empty()) << "the file client did not start";
    std::string arguments = twtest::ReadFileContents("/proc/" + std::to_string(started[0]) + "/cmdline");
    // Its second login is by the key, and its SFTP channel opens: nothing was asked.
    bool sftp = PumpUntil(
        [&] {
            std::string log = sshd.Log();
            return Count(log, "Accepted publickey for " + sshd.user()) >= 2 &&
                   log.find("subsystem request for sftp") != std::string::npos;
        },
        120000);
    for (pid_t pid : ProcessesOf(pair.partner()))
        kill(pid, SIGKILL);
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    EXPECT_TRUE(sftp) << arguments << "\n" << sshd.Log();
    EXPECT_NE(arguments.find("/I " + sshd.clientKeyPath() + " sftp://"), std::string::npos) << arguments;
    SetStoredProductId(-1);
}

}  // namespace
