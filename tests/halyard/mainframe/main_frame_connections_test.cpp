// Connections of the real main window on an X server, chosen from its File
// menu and typed at with keys: an SSH2 session made from command-line
// arguments, reconnected again and again, logging in at the terminal's
// password prompt.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/model/config_passphrase.h"
#include "config/model/expect_send_list.h"
#include "config/model/terminal_config.h"
#include "halyard/runtime/connect_arguments.h"
#include "halyard/scripting/logon_script.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/stream_factories.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "options/screenshot_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/telnetd_peer.h"
#include "support/unanswered_peer.h"
#include "support/case_names.h"
#include "../connection/connection_test_support.h"

namespace {

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A window over the terminal client's protocols, SSH2 among them.
struct ConnectionWindow : WindowBed {
    ConnectionWindow()
    {
        conntest::StartWidgetRuntime();
        Halyard::InstallStreamFactories();
        twtest::RegisterTerminalSshModules();
        twtest::RegisterTerminalModules();
        GetGlobalConfig()->SetFlag("Show Confirm Disconnect Dialog", true);
        window->resize(900, 600);
        ShowActive();
    }
    ~ConnectionWindow() { GetGlobalConfig()->SetFlag("Show Confirm Disconnect Dialog", false); }
    void ShowActive()
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    Halyard::TermSession* Session() { return window->GetActiveSession(); }
    std::string Screen() { return Session() ? twtest::ScreenText(Session()->GetScreen()) : std::string(); }
    // The screen's rows run together: long lines wrap.
    std::string Flat()
    {
        std::string screen = Screen();
        screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());
        return screen;
    }
    bool Shows(const std::string& text, int ms = 30000)
    {
        return PumpUntil([&] { return Flat().find(text) != std::string::npos; }, ms);
    }
    // Times the text is on the screen.
    int Count(const std::string& text) { return CountOf(Flat(), text); }
    // The cursor stands after a shell's prompt.
    bool AtPrompt()
    {
        return PumpUntil([&] {
            std::string row = CursorRow();
            return !row.empty() && (row.back() == '$' || row.back() == '#');
        }, 30000);
    }
    std::string CursorRow() { return twtest::CursorRowText(Session()->GetScreen()); }
    // A click into the terminal, then key presses, as a keyboard gives them.
    void Type(const std::string& text)
    {
        QWidget* view = window->GetTabs()[0]->GetView();
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
        for (char c : text) {
            if (c == '\r')
                QTest::keyClick(window->windowHandle(), Qt::Key_Return);
            else
                QTest::keyClick(window->windowHandle(), c);
        }
    }
    // Clicks the menu open and its entry, as a user does.
    void Choose(const char* menuName, const char* action)
    {
        Halyard::MainMenuBar* bar = window->GetMenuBar();
        QMenu* menu = bar->Menu(menuName);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000)) << menuName;
        QAction* target = Action(action);
        ASSERT_TRUE(PumpUntil([&] { return target->isEnabled(); }, 5000)) << action;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(target).center());
        ASSERT_TRUE(PumpUntil([&] { return !menu->isVisible(); }, 60000)) << menuName << " stayed open";
        twtest::UntilQueuedRan();
    }
};

// Clicks the button of a message box whose text, without its mnemonic, is `text`.
twtest::ModalAnswers::Step Click(const char* text)
{
    return [text](QWidget* dialog) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // "&&" shows one "&"; a single one marks the mnemonic.
            QString shown = button->text().replace("&&", "\x01").remove('&').replace("\x01", "&");
            if (shown == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << dialog->objectName().toStdString() << " has no button " << text;
    };
}

// As "halyard /SSH2 /L USER /P PORT 127.0.0.1" makes it: the arguments go
// to the command-line override of a fresh session.
VUnknownPointer<SessionConfig> CommandLineSession(const twtest::SshdPeer& sshd)
{
    VUnknownPointer<SessionConfig> session(twtest::MakeSessionConfig("SSH2", "Default"));
    std::vector<std::string> items{"/SSH2", "/L", sshd.user(), "/P", std::to_string(sshd.port()), "127.0.0.1"};
    VReportMessageParams report;
    EXPECT_TRUE(Halyard::ApplyConnectArguments(items, false, "", session.Get(), report)) << report.GetText();
    return session;
}

// Types the password into the login dialog and presses Enter.
twtest::ModalAnswers::Step EnterPassword(const std::string& password)
{
    return [password](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("peditPassword");
        if (!edit)
            edit = dialog->findChild<QLineEdit*>("peditResponse1");
        ASSERT_TRUE(edit) << dialog->objectName().toStdString();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString(password));
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Each connection asks for the password; what is typed there logs in, the
// shell answers what is typed in the tab, and the status bar names the
// connection and its cipher once.
TEST(ConnectionsOnX, DISABLED_AnSsh2CommandLineSessionReconnectsEveryTime)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::TempDir hostKeys("tw-reconnect-hostkeys");
    ConnectionWindow bed;
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    GetSSH2GlobalConfig()->SetHostKeyDatabaseLocation(hostKeys.path().c_str());
    GetGlobalConfig()->SetFlag("Exit When Last Session Is Disconnected", false);
    VUnknownPointer<SessionConfig> config = CommandLineSession(sshd);

    // The first try fails at the host-key question; Reconnect asks again,
    // the key is saved and the login follows.
    auto answers = std::make_unique<twtest::ModalAnswers>();
    answers->Then(Click("Cancel"));
    answers->Then(Click("Accept & Save"));
    answers->Then(EnterPassword(sshd.password()));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report)) << report.GetText();
    // The tab holds the only reference, as after a start from the command line.
    config.Reset();
    ASSERT_TRUE(PumpUntil([&] { return answers->Seen().size() == 1 && !bed.Session()->IsConnected() &&
                                       bed.Action("actionFileReconnect")->isEnabled(); },
                          30000))
        << bed.Screen() << sshd.Log();
    bed.ShowActive();
    bed.Choose("menuFile", "actionFileReconnect");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("connection " + std::to_string(round + 1));
        ASSERT_TRUE(PumpUntil([&] { return answers->Done() && bed.Session()->IsConnected(); }, 30000))
            << bed.Screen() << sshd.Log();
        if (round == 1) {
            EXPECT_EQ(answers->Seen().size(), 3u);
        }
        // Typed once the shell shows its prompt, as a user does.
        ASSERT_TRUE(bed.AtPrompt()) << bed.Screen();
        bed.ShowActive();
        bed.Type("echo IN$((40+" + std::to_string(round) + "))SIDE\r");
        ASSERT_TRUE(bed.Shows("IN" + std::to_string(40 + round) + "SIDE")) << bed.Screen() << sshd.Log();
        // The connection's text ("ssh2: " and the cipher) is in the status bar once.
        VString status = bed.Session()->GetStatusText();
        std::string connection = status.GetString() ? status.GetString() : "";
        ASSERT_EQ(connection.rfind("ssh2: ", 0), 0u) << connection;
        std::string cipher = connection.substr(6);
        ASSERT_FALSE(cipher.empty());
        std::string fields;
        ASSERT_TRUE(PumpUntil([&] {
            fields = StatusFieldTexts(bed.window).join(" | ").toStdString();
            return fields.find(cipher) != std::string::npos;
        }, 10000)) << fields;
        EXPECT_EQ(CountOf(fields, cipher), 1) << fields;
        EXPECT_EQ(CountOf(fields, "ssh2:"), 1) << fields;
        if (round == 1)
            bed.Shot("connections_reconnected");
        // Disconnect asks first; then the tab waits for Reconnect.
        twtest::ModalAnswers disconnect;
        disconnect.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Yes); });
        bed.Choose("menuFile", "actionFileDisconnect");
        ASSERT_TRUE(PumpUntil([&] { return disconnect.Done() && !bed.Session()->IsConnected(); }, 20000))
            << bed.Screen();
        if (round == 3)
            break;
        answers = std::make_unique<twtest::ModalAnswers>();
        answers->Then(EnterPassword(sshd.password()));
        bed.Choose("menuFile", "actionFileReconnect");
    }
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_EQ(bed.Screen().find(sshd.password()), std::string::npos) << "the password is not echoed";
    bed.Shot("connections_after_reconnects");
}

// A server that never answers: an SSH listener that takes the connection
// and never sends its identification, a Telnet host whose connects never
// complete. The tab says so once the connections' wait is over, and the
// automatic reconnect tries again until Ctrl+C stops it.
struct SilentCase {
    std::string name;
    const char* protocol;
    const char* awaited;
    const char* shot;
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

class ConnectionsOnX : public testing::TestWithParam<SilentCase> {};

TEST_P(ConnectionsOnX, DISABLED_ASilentServerTimesOutAndTheReconnectRulesFollow)
{
    const SilentCase& c = GetParam();
    const bool ssh = std::string(c.protocol) == "SSH2";
    twtest::SocatPeer listener(twtest::SocatPeer::Mode::Record);
    twtest::UnansweredPeer blackhole;
    twtest::Peer& silent = ssh ? static_cast<twtest::Peer&>(listener) : blackhole;
    TW_START_PEER_OR_SKIP(silent);
    ConnectionWindow bed;
    GlobalConfig* global = GetGlobalConfig();
    global->SetNumber("Connection Idle Timeout", 2);
    global->SetNumber("Auto Reconnect Interval", 1);
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig(c.protocol, "silent", silent.port()));
    config->GetTerminalConfig().m_autoReconnect.SetValue(1);
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report)) << report.GetText();
    const std::string reason = "No answer from 127.0.0.1:" + std::to_string(silent.port()) + " within 2 seconds " +
                               c.awaited + ".";
    ASSERT_TRUE(bed.Shows(reason, 20000)) << bed.Screen();
    EXPECT_TRUE(bed.Shows("Connection closed due to timeout.")) << bed.Screen();
    // While the tab waits to reconnect, the status bar says why it is closed, not "Ready".
    QLabel* message = bed.window->findChild<QLabel*>("statusField0");
    QLabel* connection = bed.window->findChild<QLabel*>("statusField1");
    ASSERT_TRUE(message && connection);
    EXPECT_TRUE(PumpUntil([&] { return message->text() == "Connection closed due to timeout." &&
                                       connection->text().trimmed() == "not connected"; }, 20000))
        << message->text().toStdString() << " | " << connection->text().toStdString();
    // The countdown runs out and the second try meets the same silence.
    ASSERT_TRUE(bed.Shows("Reconnecting in 1 seconds...")) << bed.Screen();
    if (ssh) {
        ASSERT_TRUE(PumpUntil([&] { return CountOf(listener.received(), "SSH-2.0-") >= 2; }, 20000))
            << listener.received();
    }
    ASSERT_TRUE(PumpUntil([&] { return bed.Count(reason) >= 2 && bed.Count("Reconnecting in") >= 2; }, 20000))
        << bed.Screen();
    // Every code the stream ended with had a text of its own.
    EXPECT_EQ(bed.Count("Could not retrieve the error text"), 0) << bed.Screen();
    EXPECT_EQ(message->text().indexOf("Could not retrieve"), -1) << message->text().toStdString();
    bed.Shot(c.shot);
    bed.ShowActive();
    QTest::keyClick(bed.window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(bed.Shows("Reconnect canceled.")) << bed.Screen();
    EXPECT_FALSE(bed.Session()->IsConnected());
    global->SetNumber("Connection Idle Timeout", 0);
    global->SetNumber("Auto Reconnect Interval", 5);
}

INSTANTIATE_TEST_SUITE_P(
    Silent, ConnectionsOnX,
    testing::Values(SilentCase{"SSH2", "SSH2", "to the connection (SSH identification and key exchange)",
                               "connections_silent_server"},
                    SilentCase{"Telnet", "Telnet", "to the connection", "connections_silent_telnet"}),
    twtest::NameOfCase());

// A tab's connect watch waits only for its own session's questions: another
// modal window of the program (the options, a file dialog, another tab's
// question) open the whole time does not keep a silent host's tab blank.
TEST(ConnectWatch, ASilentHostTimesOutWhileAnotherModalWindowIsOpen)
{
    twtest::UnansweredPeer blackhole;
    TW_START_PEER_OR_SKIP(blackhole);
    ConnectionWindow bed;
    GlobalConfig* global = GetGlobalConfig();
    global->SetNumber("Connection Idle Timeout", 2);
    QDialog other(bed.window);
    other.setWindowTitle("Global Options");
    other.setModal(true);
    other.show();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeModalWidget() == &other; }));
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Telnet", "silent", blackhole.port()));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report)) << report.GetText();
    const std::string reason =
        "No answer from 127.0.0.1:" + std::to_string(blackhole.port()) + " within 2 seconds to the connection.";
    EXPECT_TRUE(bed.Shows(reason, 20000)) << bed.Screen();
    EXPECT_EQ(QApplication::activeModalWidget(), &other);
    other.hide();
    global->SetNumber("Connection Idle Timeout", 0);
}

ExpectSendPair Pair(const std::string& expect, const std::string& send)
{
    ExpectSendPair pair;
    pair.expect = VString(expect.c_str(), kStringSecure);
    pair.send = VString(send.c_str(), kStringSecure);
    return pair;
}

// telnetd's /bin/login prints "Password:" and only then turns echo off,
// dropping what was typed ahead: the logon actions' password waits until
// the host is quiet, and the shell comes up without a key pressed.
TEST(ConnectionsOnX, DISABLED_TelnetLogonActionsLogInAtLogin)
{
    twtest::TelnetdPeer telnetd;
    TW_START_PEER_OR_SKIP(telnetd);
    const std::string& user = telnetd.user();
    const std::string& password = telnetd.password();
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"logon actions");
    Halyard::InstallLogonScripts();
    ConnectionWindow bed;
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Telnet", "login", telnetd.port()));
    TerminalConfig& terminal = config->GetTerminalConfig();
    terminal.m_useLoginScript.SetValue(true);
    ASSERT_TRUE(terminal.m_loginScript.SetList({Pair("ogin:", user), Pair("assword:", password)}));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report)) << report.GetText();
    ASSERT_TRUE(bed.Shows("assword:")) << bed.Screen();
    ASSERT_TRUE(bed.AtPrompt()) << bed.Screen();
    bed.ShowActive();
    bed.Type("echo IN$((40+2))SIDE; id -un\r");
    EXPECT_TRUE(PumpUntil([&] { return bed.Screen().find("IN42SIDE\n" + user + "\n") != std::string::npos; }, 20000))
        << bed.Screen();
    EXPECT_EQ(bed.Screen().find("Login incorrect"), std::string::npos) << bed.Screen();
    EXPECT_EQ(bed.Screen().find(password), std::string::npos) << "the password is not echoed";
    bed.Shot("connections_telnet_logon");
    Halyard::SetLogonScriptFactory(nullptr);
    ConfigPassphraseHolder::Instance().Reset();
}

TEST(MainFrameConnections, OnAnXServer)
{
    twtest::RunScreenshotsUnderXvfb("*ConnectionsOnX.*",
                                    {"connections_reconnected", "connections_after_reconnects", "connections_silent_server",
                                     "connections_silent_telnet", "connections_telnet_logon"});
}

}  // namespace
