// The commands of a window whose session talks to a real sshd: connected,
// locked, and after the shell exited.
#include <gtest/gtest.h>

#include <QLabel>

#include "config/model/global_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session.h"
#include "tests/halyard/mainframe/sshd_session_bed.h"
#include "tests/halyard/app/app_bed.h"

namespace {

using Halyard::MainFrameWindow;

// One session is taken through its states in order, and each block starts from the state the one
// before it left. Changes that come from the server are waited for with PumpUntil; those made by
// Lock and Unlock are checked with no pumping between, so the commands have to follow these calls
// at once.
TEST(MainFrameSessionStates, ConnectedLockedAndExitedSessionsSetTheCommands)
{
    twtest::SshdSessionBed bed;
    TW_START_SSHD_SESSION_OR_SKIP(bed);
    twtest::SshdPeer& sshd = bed.sshd;
    SessionConfig* config = bed.Session();
    // The shell's exit further down ends the window's only session, and the window is still read
    // after that.
    GetGlobalConfig()->SetFlag("Exit When Last Session Is Disconnected", false);

    QPointer<MainFrameWindow> window = new MainFrameWindow(true, 0);
    window->show();
    auto enabled = [&](const char* name) { return window->GetMenuBar()->Action(name)->isEnabled(); };
    EXPECT_FALSE(enabled("actionFileDisconnect"));
    VReportMessageParams report;
    ASSERT_TRUE(window->OpenSession(config, report)) << report.GetText();
    Halyard::TermSession* session = window->GetActiveSession();
    // Logged in, not only connecting (which IsConnected() counts too).
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->GetState() == Halyard::kStateConnected; }, 120000))
        << sshd.Log();
    // The session's state and the menu are waited for separately; the checks that follow do not
    // wait, so they rely on the commands being set together.
    ASSERT_TRUE(twtest::PumpUntil([&] { return enabled("actionEditSendBreak"); }, 60000));
    EXPECT_TRUE(enabled("actionFileDisconnect"));
    EXPECT_TRUE(enabled("actionFileDisconnectAll"));
    EXPECT_FALSE(enabled("actionFileReconnect"));
    EXPECT_TRUE(enabled("actionTabCloneSession"));
    EXPECT_TRUE(enabled("actionTabNewSftp"));
    EXPECT_TRUE(enabled("actionTransferSendYmodem"));
    EXPECT_EQ(window->GetMenuBar()->Action("actionLockSession")->text().toStdString(), "Loc&k Session...");
    twtest::UntilQueuedRan();
    window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/main_frame_sshd_connected.png"), "PNG");

    session->Lock(VString("pw"));
    // Reconnect was already off while connected, so for it this shows only that locking does not
    // turn it on; Disconnect, Clone, Sftp, Break and Ymodem were seen enabled above and must
    // change.
    for (const char* name : {"actionFileDisconnect", "actionFileReconnect", "actionTabCloneSession",
                             "actionTabNewSftp", "actionEditClearScreen", "actionEditReset", "actionEditSendBreak",
                             "actionTransferSendYmodem", "actionTransferReceiveXmodem", "actionScriptRun"})
        EXPECT_FALSE(enabled(name)) << name << " while locked";
    // The same entry unlocks, so it has to stay enabled while the others are off.
    EXPECT_TRUE(enabled("actionLockSession"));
    EXPECT_EQ(window->GetMenuBar()->Action("actionLockSession")->text().toStdString(), "Unloc&k Session...");
    EXPECT_EQ(window->findChild<QLabel*>("statusField0")->text().toStdString(), "Locked");
    ASSERT_TRUE(session->Unlock(VString("pw")));
    EXPECT_TRUE(enabled("actionEditSendBreak"));

    // The carriage return ends the line as the Return key does, so the connection ends from the
    // host's side, not by Disconnect.
    session->Paste(U"exit\r");
    ASSERT_TRUE(twtest::PumpUntil([&] { return !session->IsConnected(); }, 120000)) << sshd.Log();
    ASSERT_TRUE(twtest::PumpUntil([&] { return enabled("actionFileReconnect"); }, 60000));
    EXPECT_FALSE(enabled("actionFileDisconnect"));
    EXPECT_FALSE(enabled("actionEditSendBreak"));
    EXPECT_TRUE(enabled("actionFileReconnectAll"));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(session->GetTitle().GetString()) + " - Halyard");
    twtest::UntilQueuedRan();
    window->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/main_frame_sshd_exited.png"), "PNG");
    delete window.data();
    // What the deletion queued runs here, while the bed and its server still exist.
    twtest::UntilQueuedRan();
}

}  // namespace
