// The remembered sessions of a window whose session has a terminal clone
// and an SFTP tab on one real sshd connection: the SFTP tab is left out.
#include <gtest/gtest.h>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/stream_factories.h"
#include "protocols/ssh2/ssh2_config.h"
#include "support/sshd_peer.h"
#include "../connection/connection_test_support.h"

namespace {

using Halyard::MainFrameWindow;

TEST(RememberedSessions, AnSftpTabIsNotRememberedAndTheTerminalTabsAre)
{
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    conntest::SavedSession saved;
    Halyard::InstallStreamFactories();
    twtest::RegisterTerminalSshModules();
    saved.Load(sshd.port(), sshd.user(), "password",
               [](VProfileKey& key) { key.SetString("Protocol Name", VString("SSH2")); });
    // Accepts the peer's host key without a question, which nobody here would answer.
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SessionConfig* config = saved.Session();
    // The remembered line names the session by this path, so it must be set before the session is
    // opened.
    config->SetSessionPath("Lab/router");
    auto* ssh = QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config);
    ASSERT_NE(ssh, nullptr);
    ssh->SetPassword(sshd.password().c_str());

    QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
    window->show();
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(config, report)) << report.GetText();
    Halyard::TermSession* session = window->GetActiveSession();
    // The clone shares this session's connection, so it is made once that connection is up; the
    // peer's log explains a failure.
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->IsConnected(); }, 30000)) << sshd.Log();
    ASSERT_TRUE(window->CloneSession(session, true, report)) << report.GetText() << sshd.Log();
    ASSERT_EQ(window->GetSessionCount(), 2);

    global->SetFlag("Use Remembered Sessions", true);
    // Emptied first, so that a line left from an earlier save can't pass for one stored here.
    global->SetList("Remembered Sessions List V2", VStringArray());
    window->GetLifecycle()->SaveSettings(true);
    VStringArray stored = global->GetList("Remembered Sessions List V2");
    std::vector<std::string> lines;
    for (unsigned i = 0; i < stored.GetCount(); ++i)
        lines.push_back(stored[i].GetString());
    // Two tabs are open and one line is stored. The number before the comma is the tab's group,
    // here the first, 0; a second line would mean the SFTP tab was remembered too.
    EXPECT_EQ(lines, std::vector<std::string>{"0,Lab/router"});
    global->SetFlag("Use Remembered Sessions", false);
    // The terminal session is still connected, so the option is turned off before the window goes,
    // to keep a question from opening.
    global->SetFlag("Show Confirm Disconnect Dialog", false);
    delete window.data();
    twtest::PumpFor(50);
}

}  // namespace
