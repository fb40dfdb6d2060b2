// The graphical client logs in over SSH with its own prompts: a transfer
// routed through the application, in its own window or on the queue,
// downloads (or moves) from a real sshd with the session's saved password,
// showing no dialog, and its end reaches the local pane and, for a move, the
// session window, and plays the "Transfer Complete" sound through the
// player (a recording one here).
#include "portage/app/gui_app.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <string>
#include <vector>

#include "../../engine/transfer/transfer_harness.h"
#include "../../protocols/protocol_test_support.h"
#include "../core/stand_in_documents.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/sftp/sftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "widgets/dialogs/message_box_destination.h"
#include "portage/core/event_sounds.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/helpers/sound_player.h"
#include "support/config_without_passphrase.h"

namespace {

using twtest::PathItem;

class QuietBoxes : public MessageBoxDestination {
public:
    std::vector<std::string> shown;

protected:
    void ShowBox(const char* text, int) override { shown.push_back(text); }
};

// The paths the player was handed.
std::vector<std::string>& Played()
{
    static std::vector<std::string> played;
    return played;
}
void RecordPlay(const QString& path) { Played().push_back(path.toStdString()); }

class SshApp : public GuiApp {
public:
    QuietBoxes* boxes = nullptr;
    std::function<void()> onWindow;
    int sound = kSoundNone;
    bool done = false;
    std::vector<std::string> modalWindows;

    int RunWith(const std::string& folder)
    {
        twtest::SettleWithoutPassphrase(folder);
        // Once the main window is up: the test's step, then every modal
        // window is noted and closed until the transfer ends.
        auto* poll = new QTimer(qApp);
        bool started = false;
        QObject::connect(poll, &QTimer::timeout, [this, poll, &started] {
            if (!GetMainWindow())
                return;
            if (!started) {
                started = true;
                onWindow();
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modalWindows.push_back(modal->objectName().toStdString() + ":" +
                                       modal->windowTitle().toStdString());
                modal->close();
            }
            if (done) {
                poll->deleteLater();
                GetMainWindow()->close();
            }
        });
        poll->start(10);
        const char* words[] = {"portage", "/F", folder.c_str()};
        return Run(3, words);
    }
    // The last step of either route; the application's own player runs.
    void PlayEventSound(int kind) override
    {
        GuiApp::PlayEventSound(kind);
        sound = kind;
        done = true;
    }

protected:
    std::unique_ptr<MessageBoxDestination> CreateMessageBoxes() override
    {
        auto made = std::make_unique<QuietBoxes>();
        boxes = made.get();
        return made;
    }
};

struct RouteCase {
    const char* name;
    bool queued;
    bool move;
};

void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuiAppSsh : public ::testing::TestWithParam<RouteCase> {};

TEST_P(GuiAppSsh, ASavedPasswordDownloadsOverSftpWithoutADialog)
{
    const bool queued = GetParam().queued;
    const bool move = GetParam().move;
    twtest::App();
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    if (!GetProcessResolver())
        StartProcessResolver();
    twtest::RegisterFileTransferModules();
    RegisterSftpConnections();
    struct passwd* account = getpwnam(sshd.user().c_str());
    ASSERT_NE(account, nullptr);
    const std::string remote = std::string(account->pw_dir) + "/gui-app-ssh-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(remote.c_str(), 0755), 0);
    const std::string data(300000, 'g');
    twtest::TempDir local("gui-app-ssh");
    twtest::TempDir files("gui-app-ssh-remote");
    ASSERT_EQ(twtest::RunProcess({"cp", files.Write("file.bin", data), remote + "/file.bin"}).exitCode, 0);
    chown(remote.c_str(), account->pw_uid, account->pw_gid);
    chown((remote + "/file.bin").c_str(), account->pw_uid, account->pw_gid);

    twtest::TempDir folder("gui-app-ssh-config");
    const std::string doneSound = local.File("done.wav");
    // A fresh folder would start with the quick-connect dialog. The sound is
    // stored too, so a reload of the global options keeps it.
    folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\nS:\"Transfer Complete Sound File\"=" +
                                   doneSound + "\n");
    Played().clear();
    SoundPlayer savedPlayer = SetSoundPlayer(RecordPlay);
    VUnknownPointer<SshApp> app(new SshApp());
    SetApp(app);
    uint32_t id = 0;
    std::vector<std::string> told;
    std::unique_ptr<twtest::StandInDocument> pane, sessionWindow;
    app->onWindow = [&] {
        GetGlobalConfig()->SetFlag("Show Transfer Queue Window", true);
        GetGlobalConfig()->SetText("Transfer Complete Sound File", doneSound.c_str());
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        VUnknownPointer<SessionConfig> session(new SessionConfig);
        session->SetSessionName("box");
        session->SetTransferProtocolName("SFTP");
        auto* sftp = dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig());
        ASSERT_NE(sftp, nullptr);
        sftp->SetHostName("127.0.0.1");
        sftp->SetPort(uint16_t(sshd.port()));
        sftp->SetUserName(sshd.user().c_str(), true);
        sftp->SetAuthenticationMethods("password");
        sftp->SetPassword(sshd.password().c_str());
        ASSERT_TRUE(sftp->HasSavedPassword());
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(session, &id, &errors)) << errors.GetText();
        twtest::InstallStandInTemplates(*app);
        pane.reset(new twtest::StandInDocument(app->GetLocalTemplate(), 1, 0, told));
        sessionWindow.reset(new twtest::StandInDocument(app->GetRemoteTemplate(), 2, id, told));
        FileObjectList sources{PathItem(remote + "/file.bin")};
        FileObjectList destinations{PathItem(local.path(), FileAttributes::kFolder)};
        TransferOptions options;
        options.transferType = 2;
        options.existingFileAction = 1;
        options.moveFlag = move ? 1 : 0;
        if (!app->CreateTransferFrame(sessionWindow.get(), sources, nullptr, destinations, nullptr, options, nullptr,
                                      !queued))
            app->done = true;
    };
    EXPECT_EQ(app->RunWith(folder.path()), 0);
    SetApp(nullptr);
    SetSoundPlayer(savedPlayer);
    EXPECT_TRUE(app->done);
    EXPECT_EQ(app->sound, kSoundTransferComplete);
    EXPECT_EQ(Played(), std::vector<std::string>{doneSound}) << "the download's end plays its sound";
    EXPECT_FALSE(app->IsBusy());
    // A window's transfer hands back the items it left undone; a queue item
    // its own request. Either way a move takes the moved file off the session.
    std::vector<std::string> expected{queued ? "1 finished 1/1 00000000 refresh" : "1 finished 0/1 00000000 refresh"};
    if (move)
        expected.push_back("2 removed file.bin refresh");
    EXPECT_EQ(told, expected);
    EXPECT_EQ(twtest::ReadFileContents(local.File("file.bin")), data);
    struct stat left;
    EXPECT_EQ(stat((remote + "/file.bin").c_str(), &left) == 0, !move);
    EXPECT_TRUE(app->modalWindows.empty()) << app->modalWindows.front();
    EXPECT_TRUE(app->boxes->shown.empty()) << app->boxes->shown.front();
    EXPECT_TRUE(sshd.LogContains("Accepted password for " + sshd.user())) << sshd.Log();
    while (id && GetSessionCache()->GetUseCount(id) > 0)
        GetSessionCache()->Release(id);
    twtest::RunProcess({"rm", "-rf", remote});
    GetProtocolModuleRegistry().Clear();
}

const RouteCase kRoutes[] = {
    {"Window", false, false},
    {"Queue", true, false},
    {"WindowMove", false, true},
    {"QueueMove", true, true},
};

INSTANTIATE_TEST_SUITE_P(Route, GuiAppSsh, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
