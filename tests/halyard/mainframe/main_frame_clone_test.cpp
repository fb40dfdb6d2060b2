// Clones of a session connected to a real sshd: a second terminal tab and
// an SFTP tab on the same connection, each named after the session.
#include <gtest/gtest.h>

#include "config/model/global_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/session/term_session.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"

namespace {

using Halyard::MainFrameWindow;

TEST(MainFrameClones, TerminalAndSftpClonesShareTheConnectionAndTakeTheSessionsName)
{
    twtest::SshdSessionBed bed;
    TW_START_SSHD_SESSION_OR_SKIP(bed);
    twtest::SshdPeer& sshd = bed.sshd;
    SessionConfig* config = bed.Session();
    config->SetSessionPath("Lab/router");

    QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
    window->show();
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(config, report)) << report.GetText();
    Halyard::TermSession* session = window->GetActiveSession();
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->IsConnected(); }, 30000)) << sshd.Log();

    ASSERT_TRUE(window->CloneSession(session, false, report)) << report.GetText() << sshd.Log();
    ASSERT_TRUE(window->CloneSession(session, true, report)) << report.GetText() << sshd.Log();
    std::vector<std::string> names;
    for (int i = 0; i < window->GetSessionCount(); ++i)
        names.push_back(window->GetTabTitle(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"router", "router (1)", "SFTP-router"}));
    // A clone of the SFTP tab is again an SFTP tab, the prefix once.
    Halyard::TermSession* sftp = window->GetActiveSession();
    ASSERT_TRUE(twtest::PumpUntil([&] { return sftp->IsConnected(); }, 20000)) << sshd.Log();
    ASSERT_TRUE(window->CloneSession(sftp, false, report)) << report.GetText();
    EXPECT_EQ(window->GetTabTitle(3).toStdString(), "SFTP-router (1)");
    // The terminal tabs are remembered for the next start, the SFTP tabs not.
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Use Remembered Sessions", true);
    global->SetList("Remembered Sessions List V2", VStringArray());
    window->GetLifecycle()->SaveSettings(true);
    VStringArray stored = global->GetList("Remembered Sessions List V2");
    std::vector<std::string> remembered;
    for (unsigned i = 0; i < stored.GetCount(); ++i)
        remembered.push_back(stored[i].GetString());
    EXPECT_EQ(remembered, (std::vector<std::string>{"0,Lab/router", "0,Lab/router"}));
    global->SetFlag("Use Remembered Sessions", false);
    delete window.data();
    twtest::UntilQueuedRan();
}

}  // namespace
