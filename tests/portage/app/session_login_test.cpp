// The program as a user meets it against a real sshd: an address or a saved
// session typed into the connect bar, the password typed into the program's
// own prompt, the session window listing the remote folder; a wrong password
// ends in the program's message with the main window still usable. The
// synchronize dialog opened from there offers the windows' folders.
#include "portage/app/gui_app.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/runtime/resolver.h"
#include "config/model/config_library_setup.h"
#include "portage/mainframe/main_frame.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/crash/crash_reporter.h"
#include "widgets/mdi/client_area.h"
#include "program_test_support.h"
#include "widgets/widget_test_support.h"
#include "support/config_without_passphrase.h"

namespace {

struct LoginCase {
    const char* name;
    bool savedSession;   // "/S box" instead of the address
    bool rightPassword;
    bool onCommandLine = false;   // the address given at start, not typed
};

void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

// Saved under the build folder's "screenshots" for a look after the run.
void SaveShot(QWidget* widget, const std::string& name)
{
    std::string folder = std::string(getenv("TW_BINARY_DIR") ? getenv("TW_BINARY_DIR") : ".") + "/screenshots";
    mkdir(folder.c_str(), 0755);
    widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

using twtest::ShowsRow;

QWidget* SessionWindow(QWidget* main)
{
    for (QWidget* child : main->findChildren<QWidget*>("SessionExplorerFrame"))
        if (child->isVisible())
            return child;
    return nullptr;
}

class GuiAppLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(GuiAppLogin, TheConnectBarLogsInThroughTheProgramsOwnPrompt)
{
    const LoginCase& c = GetParam();
    twtest::App();
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    if (!GetProcessResolver())
        StartProcessResolver();
    twtest::TempDir files("gui-login-files");
    const std::string remote = twtest::MakeAccountFolder(
        sshd, "gui-login-" + std::to_string(getpid()) + "-" + c.name, files, "marker.txt", "here");
    ASSERT_FALSE(remote.empty());

    twtest::TempDir folder("gui-login-config");
    folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n");
    InitConfigLibrary(1);
    VUnknownPointer<GuiApp> app(new GuiApp());
    SetApp(app);

    std::string typed;
    if (c.savedSession)
        typed = "/S box";
    else
        typed = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote;

    // What the user met, in order: dialogs by object name, boxes by text.
    std::vector<std::string> met;
    std::vector<std::string> boxes;
    // What each synchronize properties dialog showed: local|session|remote|.
    std::vector<std::string> offers;
    std::string localFolder;
    bool listed = false;
    bool activeSession = false;
    std::string connectedCommands;
    int step = 0;
    int passwordPrompts = 0;
    int nameEditable = 0;   // password prompts whose user name could be changed
    int ticks = 0;
    std::vector<std::string> closeQuestions;
    std::vector<std::string> questions;
    std::string failure;
    int quiet = 0;
    bool usable = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&] {
        MainFrame* main = app->GetMainFrame();
        if (main == nullptr)
            return;
        if (++ticks > 6000) {   // a minute: give up with what was met
            ADD_FAILURE() << "stopped at step " << step;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            step = 99;
        }
        // The user types as soon as the local window is there, even while it
        // is still opening.
        if (step == 0 && app->GetLocalDocument() == nullptr)
            return;
        if (step == 0) {
            main->resize(900, 650);   // room for the lists in the screenshots
            // An address given at start meets the host-key box (below).
            if (!c.onCommandLine)
                GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            if (c.savedSession)
                twtest::SaveSftpPasswordSession("box", sshd, remote);
            step = 1;
            if (c.onCommandLine)
                return;
            auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
            ASSERT_NE(bar, nullptr);
            bar->setFocus();
            QTest::keyClicks(bar, QString::fromStdString(typed));
            QTest::keyClick(bar, Qt::Key_Return);
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            quiet = 0;
            // Back in the database dialog after its Add: closed.
            if (modal->objectName() == "SynchronizeDatabaseDialog" && modal->property("tw_seen").toBool() &&
                offers.size() == 2) {
                QTest::keyClick(modal, Qt::Key_Escape);
                step = 3;
                return;
            }
            if (modal->property("tw_seen").toBool())
                return;
            modal->setProperty("tw_seen", true);
            std::string name = modal->objectName().toStdString();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (step == 4) {
                    // Closing asks about the open connection: yes.
                    closeQuestions.push_back(box->text().toStdString());
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                    return;
                }
                // A question is declined, a message acknowledged.
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    met.push_back("question");
                    questions.push_back(box->text().toStdString());
                    QTest::mouseClick(no, Qt::LeftButton);
                    return;
                }
                met.push_back("box");
                boxes.push_back(box->text().toStdString());
                SaveShot(box, std::string("gui_login_box_") + c.name);
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            met.push_back(name);
            if (name == "PasswordDialog") {
                auto* edit = modal->findChild<QLineEdit*>("peditPassword");
                ASSERT_NE(edit, nullptr);
                if (modal->findChild<QLineEdit*>("peditUsername")->isEnabled())
                    ++nameEditable;
                if (++passwordPrompts > 1) {
                    // Asked again after the refusal: the user gives up.
                    QTest::keyClick(edit, Qt::Key_Escape);
                    return;
                }
                edit->setFocus();
                QTest::keyClicks(edit, QString::fromStdString(c.rightPassword ? sshd.password() : "not-it"));
                SaveShot(modal, std::string("gui_login_password_") + c.name);
                QTest::keyClick(edit, Qt::Key_Return);
                return;
            }
            if (name == "SynchronizeSessionPropertiesDialog") {
                std::string shown;
                for (const char* edit : {"peditLocalPath", "peditSessionPath", "peditRemotePath"})
                    shown += modal->findChild<QLineEdit*>(edit)->text().toStdString() + "|";
                offers.push_back(shown);
                SaveShot(modal, std::string("gui_login_synchronize_properties_") + c.name);
                QTest::keyClick(modal, Qt::Key_Escape);
                // Then Tools > Synchronize, whose Add opens the same dialog.
                if (offers.size() == 1)
                    QTimer::singleShot(0, main,
                                       [main] { main->findChild<QAction*>("actionToolsSynchronize")->trigger(); });
                return;
            }
            if (name == "SynchronizeDatabaseDialog") {
                // Later, so that this watch goes on during the dialog it opens.
                QPushButton* add = modal->findChild<QPushButton*>("pbtnAddSession");
                QTimer::singleShot(0, add, [add] { QTest::mouseClick(add, Qt::LeftButton); });
                return;
            }
            if (name == "AuthFailureDialog") {
                failure = modal->findChild<QLabel*>("plblFailureMessage")->text().toStdString();
                SaveShot(modal, std::string("gui_login_refused_") + c.name);
                QTest::keyClick(modal, Qt::Key_Return);   // OK: asked again
                return;
            }
            // Anything else the user cancels.
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        QWidget* session = SessionWindow(main);
        if (step == 1 && c.rightPassword && session && ShowsRow(session, "marker.txt")) {
            listed = true;
            activeSession = main->Area()->GetActiveSubWindow() == session;
            main->RefreshNow();
            connectedCommands = std::string(main->findChild<QAction*>("actionFileDisconnect")->isEnabled() ? "D" : "-") +
                                (main->findChild<QAction*>("actionFileReconnect")->isEnabled() ? "R" : "-");
            SaveShot(main, std::string("gui_login_session_window_") + c.name);
            if (FileSystemDocumentBase* local = app->GetLocalDocument())
                localFolder = local->GetCurrentFolderPath().GetString();
            step = 2;
            // Tools > Quick Synchronize, as the menu runs it.
            QTimer::singleShot(0, [main] { main->findChild<QAction*>("actionToolsQuickSynchronize")->trigger(); });
            return;
        }
        // The login given up: once nothing asks any more, the window stays.
        if (step == 1 && !c.rightPassword && passwordPrompts > 1 && ++quiet > 100) {
            SaveShot(main, std::string("gui_login_given_up_") + c.name);
            usable = main->findChild<QAction*>("actionHelpAbout")->isEnabled() && main->isVisible();
            step = 3;
            return;
        }
        if (step == 3 || step == 99) {
            step = 4;
            QTimer::singleShot(0, main, [main] { main->close(); });
        }
    });
    poll->start(10);
    // The engine's options outlive a case: an address given at start must
    // not find the check switched off by the case before.
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    twtest::SettleWithoutPassphrase(folder.path());
    const char* words[] = {"portage", "/F", folder.path().c_str(), typed.c_str()};
    EXPECT_EQ(app->Run(c.onCommandLine ? 4 : 3, words), 0);
    delete poll;
    SetApp(nullptr);
    // The connection is for the session's user: a password typed for
    // another name would be refused, or saved for the wrong account.
    EXPECT_EQ(nameEditable, 0);

    if (c.rightPassword) {
        EXPECT_TRUE(listed);
        EXPECT_TRUE(activeSession);
        EXPECT_EQ(connectedCommands, "D-");   // Disconnect on, Reconnect off
        std::vector<std::string> expected{"PasswordDialog", "SynchronizeSessionPropertiesDialog",
                                          "SynchronizeDatabaseDialog", "SynchronizeSessionPropertiesDialog"};
        if (c.onCommandLine) {
            // The unknown key is asked about and Return accepts and saves it.
            expected.insert(expected.begin(), "box");
            ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(met) << ::testing::PrintToString(questions);
            EXPECT_EQ(boxes[0].rfind("The host key database does not contain an entry for the hostname 127.0.0.1", 0),
                      0u)
                << boxes[0];
            boxes.clear();
        }
        EXPECT_EQ(met, expected);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        std::string named = c.savedSession ? "box" : "127.0.0.1";
        EXPECT_EQ(closeQuestions, (std::vector<std::string>{"Do you want to close the connection for " + named + "?"}));
        EXPECT_TRUE(sshd.LogContains("Accepted password for " + sshd.user())) << sshd.Log();
        // Quick Synchronize and a new session of the database start from
        // the local window's folder and the session window's session and folder.
        std::string paths = localFolder + "|" + (c.savedSession ? "box" : "") + "|" + remote + "|";
        EXPECT_EQ(offers, (std::vector<std::string>{paths, paths}));
        EXPECT_FALSE(localFolder.empty());
    } else {
        // Told why, asked again, and the user gave up: no further box.
        EXPECT_EQ(met, (std::vector<std::string>{"PasswordDialog", "AuthFailureDialog", "PasswordDialog"}));
        EXPECT_EQ(failure.rfind("Password authentication failed. Please verify that the username and password are "
                                "correct.",
                                0),
                  0u)
            << failure;
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(closeQuestions.empty()) << closeQuestions.front();
        EXPECT_TRUE(usable);
        EXPECT_TRUE(sshd.LogContains("Failed password for " + sshd.user())) << sshd.Log();
        EXPECT_FALSE(listed);
    }
    twtest::RunProcess({"rm", "-rf", remote});
}

const LoginCase kLogins[] = {
    {"Address", false, true},
    {"SavedSession", true, true},
    {"WrongPassword", false, false},
    {"AddressAtStart", false, true, true},
};

INSTANTIATE_TEST_SUITE_P(ConnectBar, GuiAppLogin, ::testing::ValuesIn(kLogins),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

}  // namespace
