// Session sharing as the program offers it: a key mapped to the monitor
// server's toggle, pressed in the program's window, asks for the server's
// properties (after the host-key wizard the first time), and OpenSSH's ssh
// client logs in, sees what the host sends the session and types into it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/model/terminal_config.h"
#include "config/path_variables.h"
#include "halyard/mainframe/accelerator_filter.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/monitor/monitor_host_key.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view_tab.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/peer.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/monitor/monitor_watcher.h"
#include "tests/halyard/session/tab_bed.h"
#include "term_app_bed.h"

namespace {

using twtest::ModalAnswers;
using twtest::PumpUntil;

const int kToggleMonitorServer = 164;

void Shot(QWidget* widget, const char* name)
{
    twtest::UntilQueuedRan();
    widget->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/" + name + ".png"), "PNG");
}

// The lookup code the session's key map files F12 under.
uint32_t F12()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    return Halyard::KeymapLookupCode(&press);
}

class AppSessionSharing : public testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("ssh") || !twtest::HaveProgram("ssh-keygen"))
            TW_SKIP_WITHOUT_PEER("OpenSSH's ssh and ssh-keygen are not installed");
        folder = MakeConfigFolder("sharing");
        start.reset(new Start({"/F", folder, "/S", "Lab/a"}));
        ASSERT_TRUE(start->app->InitInstance());
        window = start->app->GetWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(PumpUntil([&] { return window->GetActiveSession() && Session()->IsConnected(); }, 10000));
        // The key the user mapped to "SSH_TOGGLE_MONITOR_SERVER" on the Mapped Keys page.
        Session()->Terminal().m_keymap.SetEntry(F12(), kToggleMonitorServer, "");
        SetSshDataPathVariable(VString(home.File("ssh").c_str()));
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        GetSSH2GlobalConfig()->SetMonitorHostKeyPath("");
    }
    void TearDown() override
    {
        watchers.StopAll();
        start.reset();
        ReleaseGlobalConfig();
        Halyard::ResetMonitorHostKey();
        SSH2::ClearKeyCache();
        SetSshDataPathVariable(VString());
    }
    Halyard::TermSession* Session() { return window->GetActiveSession(); }
    // The terminal of the tab: it has the focus once the window is active.
    QWidget* Terminal()
    {
        window->activateWindow();
        QWidget* tab = window->GetTabs()[0];
        PumpUntil([&] { return tab->isAncestorOf(QApplication::focusWidget()); }, 3000);
        return tab->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : tab;
    }
    std::string Screen() { return twtest::ScreenText(Session()->GetScreen()); }
    void PressF12() { QTest::keyClick(Terminal(), Qt::Key_F12); }
    void Type(const std::string& line)
    {
        QWidget* terminal = Terminal();
        QTest::keyClicks(terminal, QString::fromStdString(line));
        QTest::keyClick(terminal, Qt::Key_Return);
    }

    twtest::TempDir home{"tw-app-sharing"};
    twtest::MonitorWatchers watchers{home};
    std::string folder;
    std::unique_ptr<Start> start;
    Halyard::MainFrameWindow* window = nullptr;
};

// The first start has no host key: the wizard asks for one, and a cancel
// there starts nothing, which the session says.
TEST_F(AppSessionSharing, WithoutAHostKeyTheWizardAsksFirstAndACancelStartsNothing)
{
    ModalAnswers answers;
    std::string intro;
    answers.Then([&](QWidget* wizard) {
        for (QLabel* label : wizard->findChildren<QLabel*>())
            if (label->isVisible())
                intro += label->text().toStdString() + "\n";
        Shot(wizard, "app_sharing_host_key_wizard");
        QTest::keyClick(wizard, Qt::Key_Escape);
    });
    answers.Then([](QWidget* box) { ModalAnswers::Press(box, QDialogButtonBox::Ok); });
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    twtest::UntilQueuedRan();
    EXPECT_NE(intro.find("The monitor server requires a hostkey"), std::string::npos) << intro;
    ASSERT_EQ(answers.Seen().size(), 2u);
    EXPECT_EQ(answers.Seen()[1].rfind("The monitor server could not be started.", 0), 0u) << answers.Seen()[1];
    EXPECT_FALSE(Session()->IsMonitorServerRunning());
}

// With the host key made earlier: the properties dialog, then ssh watches
// the session, and with remote input allowed its keys reach the host.
TEST_F(AppSessionSharing, AMappedKeyStartsTheServerAndSshWatchesAndTypesIntoTheSession)
{
    VReportMessageParams made;
    std::string key = home.File("ssh/MonitorServerHostKey");
    ASSERT_TRUE(Halyard::CreateMonitorHostKeyFiles(VString(key.c_str()), "ssh-ed25519", made)) << made.GetText();
    GetSSH2GlobalConfig()->SetMonitorHostKeyPath(key.c_str());
    int port = twtest::FreeLoopbackPort();

    ModalAnswers answers;
    answers.Then([&](QWidget* dialog) {
        ModalAnswers::Type(dialog, "peditUsername", "mon");
        ModalAnswers::Type(dialog, "peditPassword", "secret");
        auto* portField = dialog->findChild<QLineEdit*>("peditPort");
        ASSERT_TRUE(portField);
        portField->setText(QString::number(port));
        dialog->findChild<QCheckBox*>("pchkAllowInput")->setChecked(true);
        auto* fingerprint = dialog->findChild<QLabel*>("plblSHA1Fingerprint");
        EXPECT_TRUE(fingerprint && !fingerprint->text().isEmpty());
        Shot(dialog, "app_sharing_properties");
        dialog->findChild<QPushButton*>("pbtnStart")->click();
    });
    PressF12();
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return Session()->IsMonitorServerRunning(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return Session()->GetMonitorState() == 2; }, 5000));
    EXPECT_TRUE(PumpUntil([&] {
        return window->findChild<QLabel*>("statusField0")->text().startsWith("Monitor server ready (");
    }, 3000)) << window->findChild<QLabel*>("statusField0")->text().toStdString();

    // The watcher types a command after a while; the host runs it in the session.
    watchers.Watch(port, "secret", "", "printf 'echo JOINED-$((6*7))\\r'", 3);
    ASSERT_TRUE(PumpUntil([&] { return Session()->GetMonitorState() == 1; }, 20000)) << watchers.Log(0);
    QLabel* status = window->findChild<QLabel*>("statusField0");
    EXPECT_TRUE(PumpUntil([&] { return status->text() == "Monitor server connection established"; }, 3000))
        << status->text().toStdString();
    Type("echo WATCHED-$((6*7))");
    EXPECT_TRUE(PumpUntil([&] { return watchers.Log(0).find("WATCHED-42") != std::string::npos; }, 20000))
        << watchers.Log(0);
    EXPECT_TRUE(PumpUntil([&] { return Screen().find("JOINED-42") != std::string::npos; }, 20000)) << Screen();
    Shot(window, "app_sharing_joined");

    // The key again stops the server: the watcher is let go.
    PressF12();
    EXPECT_TRUE(PumpUntil([&] { return !Session()->IsMonitorServerRunning(); }, 5000));
}

}  // namespace
