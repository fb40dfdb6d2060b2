// The Global Options command as a user runs it in the program: logging to a
// file switched on in the "Advanced" transfer page, then a connection to a
// real sshd typed into the connect bar; the file holds the connection's
// lines.
#include "portage/app/gui_app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <string>

#include "config/model/global_config.h"
#include "config/model/sibling_programs.h"
#include "foundation/runtime/resolver.h"
#include "config/model/config_library_setup.h"
#include "portage/core/options_runs.h"
#include "portage/dialogs/config_callbacks.h"
#include "portage/mainframe/main_frame.h"
#include "program_test_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "options/global_options/global_options_dialog.h"
#include "options/session_options/session_options_support.h"
#include "support/config_without_passphrase.h"

namespace {

using twtest::ShowsRow;

// A timer polls the running program and plays the user, one step at a time: step 0 opens the
// options dialog, the dialog's answer types the address into the connect bar, step 2 waits for the
// remote listing, and step 3 has nothing left to do. Run blocks until the main window closes, so
// the results are gathered in locals the poll writes and are checked afterwards.
TEST(GlobalOptionsCommand, ALogFileSwitchedOnHoldsTheNextConnectionsLines)
{
    twtest::App();
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    if (!GetProcessResolver())
        StartProcessResolver();
    twtest::TempDir files("global-options-log");
    // The process id in the name keeps two runs against the same account apart.
    const std::string remote = twtest::MakeAccountFolder(sshd, "global-options-log-" + std::to_string(getpid()),
                                                         files, "marker.txt", "here");
    ASSERT_FALSE(remote.empty());
    const std::string logFile = files.File("portage.log");

    twtest::TempDir folder("global-options-log-config");
    folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    InitConfigLibrary(1);
    InstallGlobalOptionsDialog();
    VUnknownPointer<GuiApp> app(new GuiApp());
    SetApp(app);
    const std::string typed = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote;

    int step = 0;
    // Counted only once the main frame and the local document exist; at 10 ms a tick, 6000 ticks
    // are about a minute.
    int ticks = 0;
    bool logOn = false;
    bool listed = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&] {
        MainFrame* main = app->GetMainFrame();
        if (main == nullptr || app->GetLocalDocument() == nullptr)
            return;
        if (++ticks > 6000) {
            ADD_FAILURE() << "stopped at step " << step;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            step = 3;
        }
        if (step == 0) {
            // The program runs under the test's name: it is the file client all the same.
            SetFileClientInstalled(true);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            step = 1;
            // Queued, not triggered here: a modal dialog's event loop would run inside this
            // handler, and the timer does not fire again until the handler returns, so nobody
            // would answer the dialog.
            QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("actionOptionsGlobalOptions")->trigger(); });
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // A modal window can stay up for several ticks after its answer. The mark keeps it
            // from being typed into twice; a window without the property reads as false.
            if (modal->property("tw_seen").toBool())
                return;
            modal->setProperty("tw_seen", true);
            if (auto* dialog = qobject_cast<GlobalOptionsDialog*>(modal)) {
                twtest::Select(*dialog, {"File Transfer", "Options", "Advanced"});
                twtest::Widget<QCheckBox>(*dialog, "pchkEnableLogFile")->click();
                auto* edit = twtest::Widget<QLineEdit>(*dialog, "peditLogFile");
                edit->setFocus();
                QTest::keyClicks(edit, QString::fromStdString(logFile));
                twtest::PressOk(*dialog);
                logOn = GetGlobalConfig()->GetFlag("Enable Log File");
                step = 2;
                auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
                // An ASSERT in here leaves only this call of the handler, not the test; the
                // failure is recorded and the timer goes on.
                ASSERT_NE(bar, nullptr);
                // Typed after this handler has returned, so the lambda holds its own copies of the
                // pointer and the address.
                QTimer::singleShot(0, bar, [bar, typed] {
                    bar->setFocus();
                    QTest::keyClicks(bar, QString::fromStdString(typed));
                    QTest::keyClick(bar, Qt::Key_Return);
                });
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Closing asks about the open connection: yes.
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                // A box without a Yes button gets its first button instead, so that it cannot hold
                // up the run.
                QTest::mouseClick(yes ? yes : box->buttons().front(), Qt::LeftButton);
                return;
            }
            if (modal->objectName() == "PasswordDialog") {
                auto* edit = modal->findChild<QLineEdit*>("peditPassword");
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                QTest::keyClicks(edit, QString::fromStdString(sshd.password()));
                QTest::keyClick(edit, Qt::Key_Return);
                return;
            }
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        if (step == 2) {
            // The marker's row shows that login and listing both succeeded, not just that a window
            // opened.
            for (QWidget* child : main->findChildren<QWidget*>("SessionExplorerFrame"))
                if (child->isVisible() && ShowsRow(child, "marker.txt"))
                    listed = true;
            if (listed) {
                step = 3;
                // Queued for the same reason as the options command: closing may ask its question
                // in a modal box, which the next ticks must answer.
                QTimer::singleShot(0, main, [main] { main->close(); });
            }
        }
    });
    poll->start(10);
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    twtest::SettleWithoutPassphrase(folder.path());
    const char* words[] = {"portage", "/F", folder.path().c_str()};
    EXPECT_EQ(app->Run(3, words), 0);
    // The timer belongs to qApp and its handler refers to this test's locals, so it must go before
    // they do.
    delete poll;
    SetApp(nullptr);
    SetOptionsDialogRunners(nullptr, nullptr);

    EXPECT_TRUE(logOn);
    EXPECT_TRUE(listed);
    std::string log = twtest::ReadFileContents(logFile);
    EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find(sshd.user()), std::string::npos) << log;
    // The flag read during the run was the one in memory; this checks the file.
    EXPECT_NE(twtest::ReadFileContents(folder.File("Global.ini")).find("D:\"Enable Log File\"=00000001"),
              std::string::npos)
        << "the command saved the options";
    twtest::RunProcess({"rm", "-rf", remote});
}

}  // namespace
