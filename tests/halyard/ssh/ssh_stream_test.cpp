// The terminal's SSH stream against a real sshd: logins by password and by
// key into a pty with the terminal's type, modes and size, a resize and a
// break on the running channel, the remote exit status, a write that
// overflows a closed window, and the ways a connection ends (a refused
// port, a login the user gives up on), and the file commands that run
// over the session's connection.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <regex>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include "config/model/product_identity.h"
#include "connection/firewall/firewall_socket.h"
#include "halyard/ssh/ssh_stream.h"
#include "net/chain/socket_chain.h"
#include "halyard/ssh/stream_transfers.h"
#include "halyard/ssh/terminal_prompts.h"
#include "ssh/channels/session_channel.h"
#include "config/model/global_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "support/at_scope_end.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/ssh_agent.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "../../options/screenshot_support.h"
#include "../connection/connection_test_support.h"
#include "recording_session.h"
#include "../../ssh/ssh1/ssh1_test_server.h"

namespace {

using Halyard::SSHStream;

class SshStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterTerminalSshModules();
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    }
    void TearDown() override { twtest::EndStream(stream, session); }
    // A terminal session of the saved session for `port` (and `server`'s
    // account), connecting.
    SSH2Config* Open(int port, const char* methods, const std::function<void(VProfileKey&)>& extra = nullptr,
                     const twtest::SshdPeer* server = nullptr)
    {
        saved_.Load(port, (server ? *server : sshd_).user(), methods, extra);
        SSH2Config* config =
            QueryHeldInterface<SSH2Config>(saved_.Session()->GetTerminalConnectConfig(), IID_SSH2Config);
        EXPECT_NE(config, nullptr);
        if (!config)
            return nullptr;
        config->SetTraceLevel(traceLevel_);
        session = new twtest::RecordingSession(config);
        session->sftpTab = sftpTab_;
        stream = new SSHStream(session);
        session->stream = stream;
        EXPECT_TRUE(stream->Connect());
        return config;
    }
    // A password login up to the running shell.
    void LogIn() { LogIn(sshd_); }
    void LogIn(twtest::SshdPeer& server)
    {
        TW_START_PEER_OR_SKIP(server);
        if (server.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        SSH2Config* config = Open(server.port(), "password", nullptr, &server);
        ASSERT_NE(config, nullptr);
        config->SetPassword(server.password().c_str());
        ASSERT_TRUE(WaitReady()) << Diagnosis();
    }
    bool WaitReady()
    {
        return twtest::PumpUntil([&] { return session->Notes().find("event 4") != std::string::npos || session->closed; },
                                 30000) &&
               !session->closed;
    }
    int Send(const std::string& text)
    {
        return stream->Send(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
    }
    std::string Diagnosis() { return session->Notes() + "\n" + session->received + "\n" + sshd_.Log(); }

    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
    int traceLevel_ = 0;
    bool sftpTab_ = false;
    twtest::RecordingSession* session = nullptr;
    SSHStream* stream = nullptr;
};

// Each login runs the shell in a pty of the session's type and size with
// the terminal's modes; the window follows a resize, a break reaches the
// server and the exit status comes back before the close.
TEST_F(SshStreamTest, PasswordAndKeyLoginsRunAPtyThatFollowsResizeAndBreak)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    struct Case {
        const char* name;
        const char* methods;
        bool key;
    } cases[] = {{"password", "password", false}, {"key", "publickey", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keyPath = sshd_.clientKeyPath();
        SSH2Config* config = Open(sshd_.port(), c.methods, [&](VProfileKey& k) {
            if (!c.key)
                return;
            k.SetDword("Use Global Public Key", 0);
            k.SetString("Identity Filename", VString(keyPath.c_str()));
        });
        ASSERT_NE(config, nullptr);
        if (!c.key)
            config->SetPassword(sshd_.password().c_str());
        conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
        ASSERT_TRUE(WaitReady()) << Diagnosis();
        EXPECT_NE(session->Notes().find("event 8"), std::string::npos) << session->Notes();
        EXPECT_NE(session->Notes().find("event 4 ssh2: "), std::string::npos) << session->Notes();
        EXPECT_TRUE(stream->IsEstablished());
        EXPECT_TRUE(stream->IsEncrypted());

        // The marker's digits are made by the shell, so its echo does not match.
        Send("echo T=$TERM; stty size; stty -a; echo END$((6*7))\n");
        ASSERT_TRUE(session->WaitFor("END42")) << Diagnosis();
        EXPECT_NE(session->received.find("T=vt100"), std::string::npos) << session->received;
        EXPECT_NE(session->received.find("24 80"), std::string::npos) << session->received;
        EXPECT_NE(session->received.find("speed 38400"), std::string::npos) << session->received;
        for (const char* mode : {"intr = ^C", "eof = ^D", "kill = ^U", "start = ^Q", "stop = ^S", "susp = ^Z",
                                 "rprnt = ^R", "werase = ^W", "lnext = ^V", "quit = ^\\"})
            EXPECT_NE(session->received.find(mode), std::string::npos) << mode << "\n" << session->received;

        stream->SetWindowSize(43, 132);
        Send("stty size\n");
        EXPECT_TRUE(session->WaitFor("43 132")) << session->received;
        stream->SendBreak();
        EXPECT_TRUE(twtest::PumpUntil([&] { return sshd_.Log().find("request break") != std::string::npos; }, 10000))
            << sshd_.Log();

        Send("exit 3\n");
        ASSERT_TRUE(session->WaitClosed(20000)) << Diagnosis();
        EXPECT_EQ(stream->GetExitStatus(), 3);
        EXPECT_FALSE(stream->IsEstablished());
        twtest::EndStream(stream, session);
    }
}

// With the channel's window shut (nothing read on the other end), 10000
// bytes written queue 8192 and the count says so; the overflow check
// starts at 4096.
TEST_F(SshStreamTest, AWriteIntoAShutWindowQueuesWhatFitsAndSaysHowMuch)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Stop the shell reading its terminal, then fill the window and the queue.
    Send("stty -echo; echo STOP$((1+1)); kill -STOP $$\n");
    ASSERT_TRUE(session->WaitFor("STOP2")) << Diagnosis();
    std::string lots(0x400000, 'x');
    int taken = Send(lots);
    EXPECT_LT(taken, int(lots.size()));
    EXPECT_FALSE(stream->IsWriteQueueEmpty());
    EXPECT_TRUE(stream->WouldOverflowWriteQueue(4096));
    EXPECT_EQ(Send(std::string(10000, 'y')), 0) << "the queue is full";
}

// A port nobody listens on closes with type 0 and a reason; a login that
// fails and is given up in the password dialog closes without a reconnect.
TEST_F(SshStreamTest, ARefusedPortAndACanceledLoginCloseWithTheirTypes)
{
    {
        int port = twtest::FreeLoopbackPort();
        ASSERT_NE(Open(port, "password"), nullptr);
        ASSERT_TRUE(session->WaitClosed(20000)) << session->Notes();
        EXPECT_NE(session->Notes().find("closed 0"), std::string::npos) << session->Notes();
        EXPECT_NE(session->closeCode, 0u);
        EXPECT_EQ(session->Notes().find("event 4"), std::string::npos);
        twtest::EndStream(stream, session);
    }
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    SSH2Config* config = Open(sshd_.port(), "password");
    ASSERT_NE(config, nullptr);
    config->SetPassword("not the password");
    std::vector<std::string> seen;
    conntest::DialogAnswerer answerer([&](QWidget* dialog, const std::string& name) {
        seen.push_back(name);
        if (name == "AuthFailureDialog")
            dialog->findChild<QPushButton*>("pbtnOK")->click();
        else if (auto* box = dialog->findChild<QDialogButtonBox*>("pbtnbox"))
            box->button(QDialogButtonBox::Cancel)->click();
    });
    ASSERT_TRUE(session->WaitClosed(30000)) << Diagnosis();
    // The failure is shown, then the password asked for again.
    EXPECT_EQ(seen, (std::vector<std::string>{"AuthFailureDialog", "PasswordDialog"}));
    EXPECT_NE(session->Notes().find("closed 1"), std::string::npos) << session->Notes();
    EXPECT_EQ(session->closeCode, 0xE110003Au) << session->closeText;
    EXPECT_EQ(session->closeText.find("not the password"), std::string::npos);
}

// A tab closed while the server has gone silent (a relay that stopped):
// the channel's close is never answered, and the tab is given up once the
// connections' wait is over instead of waiting for ever.
TEST_F(SshStreamTest, AClosedTabWhoseServerWentSilentEndsAfterTheWait)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::SocatPeer relay(twtest::SocatPeer::Mode::Forward, sshd_.port());
    TW_START_PEER_OR_SKIP(relay);
    GetGlobalConfig()->SetNumber("Connection Idle Timeout", 2);
    SSH2Config* config = Open(relay.port(), "password");
    ASSERT_NE(config, nullptr);
    config->SetPassword(sshd_.password().c_str());
    bool ready = WaitReady();
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    if (ready) {
        std::vector<pid_t> relays = twtest::ChildProcesses(relay.pid());
        relays.push_back(relay.pid());
        stopped.reset(new twtest::StoppedProcesses(relays));
        stream->Close(false);
    }
    bool closed = ready && session->WaitClosed(30000);
    GetGlobalConfig()->SetNumber("Connection Idle Timeout", 0);
    stopped.reset();
    ASSERT_TRUE(ready) << Diagnosis();
    ASSERT_TRUE(closed) << Diagnosis();
    EXPECT_NE(session->received.find("No answer from 127.0.0.1:" + std::to_string(relay.port()) +
                                     " within 2 seconds to the close of the session."),
              std::string::npos)
        << session->received;
}

}  // namespace

namespace {

// With prompts in the window the password is asked in the terminal: what
// is typed there is not echoed and never reaches the host; a wrong one is
// asked again, and Ctrl+C gives up without a reconnect.
TEST_F(SshStreamTest, ThePasswordPromptInTheTerminalAsksAgainAndCanBeCanceled)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "login");
        SSH2Config* config =
            Open(sshd_.port(), "password", [](VProfileKey& k) { k.SetDword("Auth Prompts in Window", 1); });
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(config->IsAuthPromptsInWindow());
        conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
        ASSERT_TRUE(session->WaitFor("Password: ", 20000)) << Diagnosis();
        EXPECT_TRUE(stream->IsPromptingWithEchoOff());
        EXPECT_EQ(Send("wrong-one\r"), 10);
        ASSERT_TRUE(twtest::PumpUntil([&] { return conntest::Count(session->received, "Password: ") == 2; }, 20000))
            << Diagnosis();
        if (cancel) {
            Send("\x03");
            ASSERT_TRUE(session->WaitClosed(20000)) << Diagnosis();
            EXPECT_NE(session->Notes().find("closed 1"), std::string::npos) << session->Notes();
            EXPECT_EQ(session->closeCode, 0xE110003Au) << session->closeText;
        } else {
            Send(sshd_.password() + "\r");
            ASSERT_TRUE(WaitReady()) << Diagnosis();
            EXPECT_FALSE(stream->IsPromptingWithEchoOff());
            Send("echo IN$((1+1))\n");
            EXPECT_TRUE(session->WaitFor("IN2")) << session->received;
        }
        EXPECT_EQ(session->received.find("wrong-one"), std::string::npos) << session->received;
        EXPECT_EQ(session->received.find(sshd_.password()), std::string::npos) << "typed secrets are not echoed";
        twtest::EndStream(stream, session);
    }
}

}  // namespace

namespace {

// A session reached through another saved session used as its firewall
// ("Session:gw", a second sshd with a banner): with prompts in the window
// the gateway's banner and login come first, in the terminal, each of its
// questions carrying the gateway's host (by password, or by
// keyboard-interactive through PAM), then the target's own; no dialog
// opens and no typed password is shown. Ctrl+C at the gateway's question
// ends the session without a reconnect and never reaches the target.
TEST_F(SshStreamTest, AFirewallSessionsLoginIsAskedInTheTerminalOnTheWay)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::SshdOptions options;
    options.hostKeySet = "gateway_";
    options.banner = "Gateway banner 83g\n";
    twtest::SshdPeer gateway(options);
    TW_START_PEER_OR_SKIP(gateway);
    int product = GetStoredProductId();
    SetStoredProductId(kProductTerminalClient);
    SetSessionFirewallHook(CreateSessionFirewallSocket, nullptr);
    // Every line of both transports, where no secret may show.
    traceLevel_ = 9;
    // The password method's own question names the gateway; the server's
    // keyboard-interactive prompt is shown after the account and host.
    const std::string passwordQuestion = "127.0.0.1 Password: ";
    const std::string serverQuestion = "(" + gateway.user() + "@127.0.0.1) Password: ";
    struct Case {
        const char* name;
        const char* gatewayMethods;
        const char* gatewayLogin;  // the gateway's log line; null: cancelled
    } cases[] = {
        {"password", "password", "Accepted password"},
        {"keyboard_interactive", "keyboard-interactive", "Accepted keyboard-interactive/pam"},
        {"cancel_at_the_gateway", "password", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& gatewayQuestion =
            std::string(c.gatewayMethods) == "keyboard-interactive" ? serverQuestion : passwordQuestion;
        saved_.StoreKeys("gw", [&](VProfileKey& k) {
            k.SetString("Hostname", VString("127.0.0.1"));
            k.SetDword("[SSH2] Port", uint32_t(gateway.port()));
            k.SetString("Username", VString(gateway.user().c_str()));
            k.SetString("SSH2 Authentications V2", VString(c.gatewayMethods));
        });
        size_t gatewayLogins = c.gatewayLogin ? conntest::Count(gateway.Log(), c.gatewayLogin) : 0;
        size_t targetLogins = conntest::Count(sshd_.Log(), "Accepted password");
        SSH2Config* config = Open(sshd_.port(), "password", [](VProfileKey& k) {
            k.SetDword("Auth Prompts in Window", 1);
            k.SetString("Firewall Name", VString("Session:gw"));
        });
        ASSERT_NE(config, nullptr);
        conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
        ASSERT_TRUE(session->WaitFor(gatewayQuestion, 20000)) << Diagnosis() << session->local << gateway.Log();
        EXPECT_EQ(conntest::Count(session->received, "Password: "), 1u) << session->received;
        EXPECT_LT(session->received.find("Gateway banner 83g"), session->received.find(gatewayQuestion));
        EXPECT_TRUE(stream->IsPromptingWithEchoOff());
        if (!c.gatewayLogin) {
            Send("\x03");
            ASSERT_TRUE(session->WaitClosed(20000)) << Diagnosis();
            EXPECT_NE(session->Notes().find("closed 1"), std::string::npos) << session->Notes();
            EXPECT_EQ(session->closeCode, 0xE110003Au) << session->closeText;
            EXPECT_EQ(conntest::Count(sshd_.Log(), "Accepted password"), targetLogins) << "the target was never reached";
        } else {
            Send(gateway.password() + "\r");
            ASSERT_TRUE(twtest::PumpUntil([&] { return conntest::Count(session->received, "Password: ") == 2; },
                                          20000))
                << Diagnosis() << gateway.Log();
            // The target's own question follows, without the host.
            EXPECT_EQ(conntest::Count(session->received, gatewayQuestion), 1u) << session->received;
            Send(sshd_.password() + "\r");
            ASSERT_TRUE(WaitReady()) << Diagnosis();
            Send("echo IN$((1+1))\n");
            EXPECT_TRUE(session->WaitFor("IN2")) << session->received;
            EXPECT_EQ(conntest::Count(gateway.Log(), c.gatewayLogin), gatewayLogins + 1) << gateway.Log();
            EXPECT_EQ(conntest::Count(sshd_.Log(), "Accepted password"), targetLogins + 1) << sshd_.Log();
            EXPECT_NE(session->local.find("Initializing Firewall[Session:gw]"), std::string::npos) << session->local;
            EXPECT_NE(session->local.find(" : FIREWALL : "), std::string::npos) << session->local;
        }
        for (const std::string* secret : {&gateway.password(), &sshd_.password()}) {
            EXPECT_EQ(session->received.find(*secret), std::string::npos) << "typed secrets are not echoed";
            EXPECT_EQ(session->local.find(*secret), std::string::npos) << "nor traced";
        }
        twtest::EndStream(stream, session);
        EXPECT_TRUE(twtest::PumpUntil([] { return GetSharedFirewallConnectionCount() == 0; }, 10000));
    }
    SetSessionFirewallHook(nullptr, nullptr);
    SetStoredProductId(product);
}

// A firewall session that is not saved: the chain's report is a trace
// line of the terminal and the session connects without a firewall.
TEST_F(SshStreamTest, AMissingFirewallSessionIsTracedAndTheSessionGoesDirect)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    int product = GetStoredProductId();
    SetStoredProductId(kProductTerminalClient);
    SetSessionFirewallHook(CreateSessionFirewallSocket, nullptr);
    traceLevel_ = 1;
    SSH2Config* config =
        Open(sshd_.port(), "password", [](VProfileKey& k) { k.SetString("Firewall Name", VString("Session:nowhere")); });
    if (config) {
        config->SetPassword(sshd_.password().c_str());
        EXPECT_TRUE(WaitReady()) << Diagnosis();
        EXPECT_NE(session->local.find("The firewall 'nowhere' was not found in the database."), std::string::npos)
            << session->local;
        EXPECT_EQ(GetSharedFirewallConnectionCount(), 0u);
    }
    SetSessionFirewallHook(nullptr, nullptr);
    SetStoredProductId(product);
}

// A key made with a passphrase asks for it in the terminal, unechoed.
TEST_F(SshStreamTest, AKeysPassphraseIsAskedInTheTerminal)
{
    TW_START_PEER_OR_SKIP(sshd_);
    twtest::TempDir keys("ppkey");
    std::string key = keys.File("id_pp");
    ASSERT_EQ(system(("ssh-keygen -q -t ed25519 -N pp -C ppkey -f " + key + " >/dev/null").c_str()), 0);
    std::string authorized = twtest::ReadFileContents(sshd_.dir().File("authorized_keys"));
    sshd_.dir().Write("authorized_keys", authorized + "\n" + twtest::ReadFileContents(key + ".pub"), 0644);
    SSH2Config* config = Open(sshd_.port(), "publickey", [&](VProfileKey& k) {
        k.SetDword("Auth Prompts in Window", 1);
        k.SetDword("Use Global Public Key", 0);
        k.SetString("Identity Filename", VString(key.c_str()));
    });
    ASSERT_NE(config, nullptr);
    conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
    ASSERT_TRUE(session->WaitFor("Enter Passphrase for ", 20000)) << Diagnosis();
    EXPECT_TRUE(stream->IsPromptingWithEchoOff());
    Send("pp\r");
    ASSERT_TRUE(WaitReady()) << Diagnosis();
    EXPECT_TRUE(sshd_.LogContains("Accepted publickey for " + sshd_.user()));
    Send("echo K$((2+2))\n");
    EXPECT_TRUE(session->WaitFor("K4")) << session->received;
    EXPECT_EQ(session->received.find("pp\r"), std::string::npos) << session->received;
}

}  // namespace

namespace {

// The server sends only what the terminal has room for: while nothing is
// read, what waits in the stream stays within the channel's largest
// window; reading lets the rest through to the end.
TEST_F(SshStreamTest, HostOutputWaitsForTheTerminalToConsumeIt)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    session->consume = false;
    Send("head -c 12000000 /dev/zero | base64; echo FL$((5+5))\n");
    // Time itself: over the while the host needs for all of it, no more than a window comes.
    twtest::PumpFor(3000);
    int waiting = -stream->ReceiveRoomEstimate();
    EXPECT_LE(waiting, int(SSH2::SessionChannel::kMaxWindow) + 0x10000) << "bytes held beyond the terminal's room";
    EXPECT_EQ(session->received.find("FL10"), std::string::npos);
    size_t total = 0;
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            size_t before = session->received.size();
            session->Consume(1 << 20);
            total += session->received.size() - before;
            // Only the tail is kept to look for the marker.
            if (session->received.size() > 64)
                session->received.erase(0, session->received.size() - 64);
            return session->received.find("FL10") != std::string::npos;
        },
        60000))
        << total;
    EXPECT_GT(total, size_t(16000000));
}

// Numbered lines in bulk through a key change every megabyte: every byte
// arrives once and in order.
TEST_F(SshStreamTest, BulkOutputComesWholeAndInOrderThroughManyKeyChanges)
{
    twtest::SshdOptions options;
    options.options.push_back("RekeyLimit=1M");
    twtest::SshdPeer rekeying(options);
    LogIn(rekeying);
    if (IsSkipped() || HasFatalFailure())
        return;
    const int kLines = 1500000;
    std::string expected;
    for (int i = 1; i <= kLines; ++i)
        expected += std::to_string(i) + "\r\n";
    Send("stty -echo; echo START; seq 1 " + std::to_string(kLines) + "; echo FL$((5+5))\n");
    ASSERT_TRUE(session->WaitFor("FL10", 120000)) << session->received.size();
    size_t start = session->received.find("START\r\n");
    size_t end = session->received.find("FL10");
    ASSERT_NE(start, std::string::npos);
    std::string got = session->received.substr(start + 7, end - start - 7);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "at " << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
    std::string log = rekeying.Log();
    size_t keyChanges = 0;
    for (size_t at = log.find("SSH2_MSG_NEWKEYS received"); at != std::string::npos;
         at = log.find("SSH2_MSG_NEWKEYS received", at + 1))
        ++keyChanges;
    EXPECT_GE(keyChanges, 6u);
    EXPECT_FALSE(session->closed) << session->closeText;
}

// A connection cut in the middle of a packet of bulk output: what came
// before it arrives in order, then the session ends.
TEST_F(SshStreamTest, AConnectionCutInsideAPacketOfBulkOutputEndsTheSession)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, sshd_.port());
    TW_START_PEER_OR_SKIP(forwarder);
    SSH2Config* config = Open(forwarder.port(), "password");
    ASSERT_NE(config, nullptr);
    config->SetPassword(sshd_.password().c_str());
    ASSERT_TRUE(WaitReady()) << Diagnosis();
    Send("stty -echo; echo START; seq 1 5000000\n");
    // Cut while bulk pours in: the kill lands wherever the bytes are, so
    // almost surely inside a packet.
    bool cut = false;
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            if (!cut && session->received.size() > 3000000)
                cut = forwarder.KillOneConnection();
            return session->closed;
        },
        60000))
        << session->received.size();
    EXPECT_TRUE(cut);
    size_t start = session->received.find("START\r\n");
    ASSERT_NE(start, std::string::npos);
    std::string got = session->received.substr(start + 7);
    // Only whole lines, each one more than the last.
    got.erase(got.rfind("\r\n") + 2);
    std::string expected;
    for (int i = 1; expected.size() < got.size(); ++i)
        expected += std::to_string(i) + "\r\n";
    // The cut's reset may take what the kernel held unread; bulk had come.
    EXPECT_GT(got.size(), size_t(256 * 1024));
    EXPECT_TRUE(got == expected) << "at " << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
}

}  // namespace

namespace {

// Keyboard-interactive through sshd's PAM, all in the terminal: the user
// name is asked for, the banner shown, a wrong password reported and the
// name asked again; the name and password typed ahead in one paste then
// answer the next two questions. No secret reaches the screen or a trace.
TEST_F(SshStreamTest, KeyboardInteractiveAsksTheUserNameAndTakesAnswersTypedAhead)
{
    twtest::SshdOptions options;
    options.banner = "Authorized use only (banner 83)\n";
    twtest::SshdPeer pam(options);
    TW_START_PEER_OR_SKIP(pam);
    if (pam.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    traceLevel_ = 9;
    SSH2Config* config = Open(pam.port(), "keyboard-interactive", [](VProfileKey& k) {
        k.SetDword("Auth Prompts in Window", 1);
        k.SetString("Username", VString(""));
    });
    ASSERT_NE(config, nullptr);
    conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
    ASSERT_TRUE(session->WaitFor("Please enter login information for 127.0.0.1.\r\nUsername: ", 20000))
        << Diagnosis();
    EXPECT_FALSE(stream->IsPromptingWithEchoOff());
    Send(pam.user() + "\r");
    ASSERT_TRUE(session->WaitFor("assword: ", 20000)) << Diagnosis() << pam.Log();
    EXPECT_NE(session->received.find("(" + pam.user() + "@127.0.0.1) Password: "), std::string::npos)
        << session->received;
    EXPECT_TRUE(stream->IsPromptingWithEchoOff());
    EXPECT_NE(session->received.find("banner 83"), std::string::npos) << session->received;
    EXPECT_LT(session->received.find("banner 83"), session->received.find("assword: "));
    Send("not-it-83\r");
    ASSERT_TRUE(twtest::PumpUntil([&] { return conntest::Count(session->received, "Username: ") == 2; }, 30000))
        << Diagnosis();
    Send(pam.user() + "\r" + pam.password() + "\r");
    ASSERT_TRUE(WaitReady()) << Diagnosis() << pam.Log();
    EXPECT_TRUE(pam.LogContains("Accepted keyboard-interactive/pam for " + pam.user()));
    Send("echo KI$((4+4))\n");
    EXPECT_TRUE(session->WaitFor("KI8")) << session->received;
    VString stored = config->GetUserName(false);
    EXPECT_EQ(std::string(stored.GetString() ? stored.GetString() : ""), pam.user());
    for (const std::string& secret : {std::string("not-it-83"), pam.password()}) {
        EXPECT_EQ(session->received.find(secret), std::string::npos) << "on the screen";
        EXPECT_EQ(session->local.find(secret), std::string::npos) << "in a local line";
        EXPECT_EQ(session->Notes().find(secret), std::string::npos) << "in the notes";
    }
}

// What the password UI needs of a login, recorded.
class RecordingPasswordAuthenticator : public VUnknown<SSH2::IAuthenticatorPassword> {
public:
    void SendPassword(const wchar_t* user, const wchar_t* password) override
    {
        calls.push_back("password " + Narrow(user) + " " + Narrow(password));
    }
    void SendPasswordChange(const wchar_t* user, const wchar_t* oldPassword, const wchar_t* newPassword) override
    {
        calls.push_back("change " + Narrow(user) + " " + Narrow(oldPassword) + " " + Narrow(newPassword));
    }
    void Continue() override { calls.push_back("continue"); }
    void Cancel() override { calls.push_back("cancel"); }
    static std::string Narrow(const wchar_t* text) { return VString(VUnicodeString(text)).GetString(); }
    std::vector<std::string> calls;
};

// A change the server demands (OpenSSH's sshd never does, so the password
// UI is driven as the library drives it): the new password is asked twice
// until both agree, and the old one sent is the one typed at "Password:".
TEST_F(SshStreamTest, APasswordChangeInTheTerminalAsksUntilBothNewPasswordsAgree)
{
    saved_.Load(22, "amy", "password", [](VProfileKey& k) { k.SetDword("Auth Prompts in Window", 1); });
    SSH2Config* config = QueryHeldInterface<SSH2Config>(saved_.Session()->GetTerminalConnectConfig(), IID_SSH2Config);
    ASSERT_NE(config, nullptr);
    session = new twtest::RecordingSession(config);
    stream = new SSHStream(session);
    session->stream = stream;
    VUnknownPointer<Halyard::TerminalPasswordUI> ui(new Halyard::TerminalPasswordUI(config, stream));
    VUnknownPointer<RecordingPasswordAuthenticator> login(new RecordingPasswordAuthenticator);
    VReportMessageParams none;
    ui->RequestPassword(&none, login.Get());
    ASSERT_TRUE(session->WaitFor("Password: ")) << session->received;
    Send("old-1\r");
    ui->RequestPasswordChange(&none, login.Get(), L"Your password has expired.");
    ASSERT_TRUE(session->WaitFor("Your password has expired.\r\nNew Password: ")) << session->received;
    for (const char* line : {"new-1\r", "new-2\r", "new-3\r", "new-3\r"})
        Send(line);
    ASSERT_TRUE(twtest::PumpUntil([&] { return login->calls.size() == 2; }, 5000)) << session->received;
    EXPECT_EQ(login->calls, (std::vector<std::string>{"password amy old-1", "change amy old-1 new-3"}));
    const char* expected =
        "Password: \r\n"
        "Your password has expired.\r\nNew Password: \r\nConfirm Password: \r\n"
        "The passwords did not match.\r\nNew Password: \r\nConfirm Password: \r\n";
    EXPECT_TRUE(session->WaitFor(expected)) << session->received;
    EXPECT_EQ(session->received.find("new-"), std::string::npos) << session->received;
    // Ctrl+C at the next change gives the login up.
    ui->RequestPasswordChange(&none, login.Get(), L"");
    ASSERT_TRUE(twtest::PumpUntil([&] { return stream->IsPromptingWithEchoOff(); }, 5000));
    Send("\x03");
    EXPECT_EQ(login->calls.back(), "cancel");
}

}  // namespace

namespace {

// A server that allows no sessions refuses the channel: the stream closes
// with the channel's message, without a reconnect being refused.
TEST_F(SshStreamTest, AServerWithoutSessionsClosesWithTheChannelMessage)
{
    twtest::SshdOptions options;
    options.configLines = {"MaxSessions 0"};
    twtest::SshdPeer none(options);
    TW_START_PEER_OR_SKIP(none);
    if (none.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    SSH2Config* config =
        Open(none.port(), "password", [&](VProfileKey& k) { k.SetString("Username", VString(none.user().c_str())); });
    ASSERT_NE(config, nullptr);
    config->SetPassword(none.password().c_str());
    conntest::DialogAnswerer unexpected([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
    ASSERT_TRUE(session->WaitClosed(30000)) << Diagnosis();
    EXPECT_EQ(session->closeCode, 0xE1060001u) << session->closeText << Diagnosis() << none.Log();
    EXPECT_NE(session->closeText.find("Could not open terminal session channel."), std::string::npos)
        << session->closeText;
    EXPECT_NE(session->Notes().find("closed 0"), std::string::npos) << session->Notes();
    EXPECT_EQ(session->Notes().find("event 4"), std::string::npos) << session->Notes();
}

// With agent forwarding on, the shell's ssh-add reaches the local agent.
TEST_F(SshStreamTest, AgentForwardingLetsTheRemoteShellUseTheLocalAgent)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::SshAgent agent;
    if (!agent.Start())
        TW_SKIP_WITHOUT_PEER(agent.why());
    ASSERT_TRUE(agent.AddKey(sshd_.clientKeyPath())) << agent.why();
    setenv("SSH_AUTH_SOCK", agent.socketPath().c_str(), 1);
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forwarded" : "not forwarded");
        SSH2Config* config =
            Open(sshd_.port(), "password", [&](VProfileKey& k) { k.SetDword("Enable Agent Forwarding", forward ? 1 : 0); });
        ASSERT_NE(config, nullptr);
        config->SetPassword(sshd_.password().c_str());
        ASSERT_TRUE(WaitReady()) << Diagnosis();
        Send("ssh-add -l; echo AG$((3*3))\n");
        ASSERT_TRUE(session->WaitFor("AG9")) << Diagnosis();
        EXPECT_EQ(session->received.find("(ED25519)") != std::string::npos, forward) << session->received;
        twtest::EndStream(stream, session);
    }
    unsetenv("SSH_AUTH_SOCK");
}

}  // namespace

namespace {

// SO_KEEPALIVE of this process's TCP socket to `port`; -1 when none.
int KeepAliveToPort(int port)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != port)
            continue;
        int on = 0;
        socklen_t size = sizeof on;
        if (getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size) == 0)
            return on ? 1 : 0;
    }
    return -1;
}

// The global "Socket KeepAlive" turns on the TCP keep-alive probes of the
// session's socket once the connection is up; without it they stay off.
TEST_F(SshStreamTest, SocketKeepAliveFollowsTheGlobalOption)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    GlobalConfig* global = GetGlobalConfig();
    bool before = global->GetFlag("Socket KeepAlive");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        global->SetFlag("Socket KeepAlive", on);
        SSH2Config* config = Open(sshd_.port(), "password");
        ASSERT_NE(config, nullptr);
        config->SetPassword(sshd_.password().c_str());
        ASSERT_TRUE(WaitReady()) << Diagnosis();
        EXPECT_EQ(KeepAliveToPort(sshd_.port()), on ? 1 : 0);
        twtest::EndStream(stream, session);
    }
    global->SetFlag("Socket KeepAlive", before);
}

}  // namespace

namespace {

// SSH1 has no server in Debian 12: the project's SSH-1.5 test server plays
// it. A password login runs the shell in a pty; its output comes back and
// the remote exit status is reported.
TEST_F(SshStreamTest, AnSsh1SessionRunsTheShellInAPty)
{
    ssh1test::Ssh1TestServer server;
    int port = server.Start();
    ASSERT_GT(port, 0);
    // The server's thread ends with the connection: the stream goes first.
    twtest::AtScopeEnd endFirst([this] { twtest::EndStream(stream, session); });
    SSH2Config* config = Open(port, "password", [&](VProfileKey& k) {
        k.SetString("Protocol Name", VString("SSH1"));
        k.SetDword("[SSH1] Port", uint32_t(port));
        k.SetString("Username", VString("amy"));
    });
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->IsSsh1());
    config->SetPassword("secret");
    // The test server's host key is new each run: it is accepted once.
    std::vector<std::string> seen;
    conntest::DialogAnswerer hostKey([&](QWidget* dialog, const std::string& name) {
        seen.push_back(name);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text().remove('&') == "Accept Once") {
                button->click();
                return;
            }
        ADD_FAILURE() << name << " has no Accept Once";
    });
    ASSERT_TRUE(WaitReady()) << Diagnosis();
    EXPECT_EQ(seen, std::vector<std::string>{"NewHostKeyDialog"});
    EXPECT_NE(session->Notes().find("event 4 ssh1: "), std::string::npos) << session->Notes();
    Send("echo S1$((2+5))\n");
    EXPECT_TRUE(session->WaitFor("S17")) << session->received;
    Send("exit 3\n");
    ASSERT_TRUE(session->WaitClosed(20000)) << Diagnosis();
    EXPECT_EQ(stream->GetExitStatus(), 3);
    ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.user, "amy");
    EXPECT_TRUE(log.pty);
    EXPECT_EQ(log.command, "");
    EXPECT_TRUE(log.error.empty()) << log.error;
}

}  // namespace

// An SSH2 session opened as an SFTP tab: no shell, the sftp> prompt in the
// terminal, typed lines answered by the session's SFTP server, and exit
// ending the session.
TEST_F(SshStreamTest, AnSftpTabRunsThePromptOverTheSessionsConnection)
{
    sftpTab_ = true;
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    auto prompted = [&] {
        const std::string& r = session->received;
        return r.size() >= 6 && r.compare(r.size() - 6, 6, "sftp> ") == 0;
    };
    ASSERT_TRUE(twtest::PumpUntil(prompted, 20000)) << Diagnosis();
    session->received.clear();
    Send("lpwd\r");
    ASSERT_TRUE(twtest::PumpUntil(prompted, 20000)) << Diagnosis();
    EXPECT_EQ(0u, session->received.find("lpwd\r\n/")) << session->received;
    session->received.clear();
    Send("pwd\r");
    ASSERT_TRUE(twtest::PumpUntil(prompted, 20000)) << Diagnosis();
    EXPECT_NE(std::string::npos, session->received.find("\r\n/")) << session->received;
    session->received.clear();
    Send("exit\r");
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->closed; }, 20000)) << Diagnosis();
    EXPECT_NE(std::string::npos, session->received.find("Good Bye.\r\n")) << session->received;
}

namespace {

// The file commands over a logged-in session: the chooser answered as a
// user would, results shown as the session's local lines (trace level 1).
class SshStreamFilesTest : public SshStreamTest {
protected:
    void SetUp() override
    {
        SshStreamTest::SetUp();
        traceLevel_ = 1;
        // The server runs as the test account: it reads and writes here.
        chmod(dir_.path().c_str(), 0777);
        for (const std::string& d : {Remote(""), Local("")}) {
            mkdir(d.c_str(), 0777);
            chmod(d.c_str(), 0777);
        }
    }
    std::string Remote(const std::string& name) const { return dir_.File("remote") + (name.empty() ? "" : "/" + name); }
    std::string Local(const std::string& name) const { return dir_.File("local") + (name.empty() ? "" : "/" + name); }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        chmod(path.c_str(), 0666);
    }
    // The chooser, when it opens, picks `path` (a folder for a download)
    // or is cancelled when `path` is empty.
    void AnswerChooser(const std::string& path)
    {
        answerer_.reset(new conntest::DialogAnswerer([this, path](QWidget* dialog, const std::string& name) {
            chooser_.push_back(name);
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files)
                return;
            EXPECT_EQ(files->windowTitle().toStdString(),
                      name == "SelectUploadPath" ? "Select Upload File or Folder" : "Select Download Folder");
            if (path.empty()) {
                QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
                return;
            }
            files->selectFile(QString::fromStdString(path));
            if (getenv("TW_BINARY_DIR"))
                twtest::SaveScreenshot(files, "ssh_stream_" + name);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }));
    }
    // What the remote shell reads as one raw byte from its terminal.
    void ReadOneByteOnTheHost()
    {
        Send("stty raw -echo; echo RAW$((2+2)); x=$(head -c 1); stty sane; echo \"GOT<$x>\"\n");
        ASSERT_TRUE(session->WaitFor("RAW4")) << Diagnosis();
    }
    // Cheap enough to poll, unlike the lines' pattern.
    size_t TransferLineCount() const
    {
        size_t n = 0;
        for (size_t at = 0; (at = session->local.find(" bytes transferred in ", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
    std::vector<std::string> TransferLines()
    {
        std::vector<std::string> lines;
        std::regex line(R"(([^\r\n]*): (\d+) bytes transferred in (\d+\.\d\d) seconds \((\d+) (KB|bytes)/s\))");
        const std::string& r = session->local;
        for (std::sregex_iterator i(r.begin(), r.end(), line), end; i != end; ++i)
            lines.push_back((*i)[1].str() + " " + (*i)[2].str());
        return lines;
    }
    twtest::TempDir dir_{"sshfiles"};
    std::unique_ptr<conntest::DialogAnswerer> answerer_;
    std::vector<std::string> chooser_;
};

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string RandomBytes(size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// Two files, one with a space in its quoted name, an empty one and a
// folder come down into the picked folder byte for byte; each file with
// data has its own line, the empty one none. A file goes up the other way.
TEST_F(SshStreamFilesTest, DownloadsAndAnUploadMoveEveryByteOnTheSessionsConnection)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string a = RandomBytes(300000, 1), b = RandomBytes(5000, 2), c = RandomBytes(1234, 3);
    WriteFile(Remote("a.bin"), a);
    WriteFile(Remote("b c.bin"), b);
    WriteFile(Remote("empty"), "");
    mkdir(Remote("tree").c_str(), 0777);
    chmod(Remote("tree").c_str(), 0777);
    WriteFile(Remote("tree/inner"), c);

    AnswerChooser(Local(""));
    stream->ExecuteCommand(VString(("sftp-download " + Remote("") + " a.bin 'b c.bin' empty tree").c_str()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return TransferLineCount() >= 3 && Exists(Local("tree/inner")); },
                                  30000))
        << Diagnosis() << session->local;
    twtest::UntilQueuedRan();
    EXPECT_EQ(chooser_, (std::vector<std::string>{"SelectDownloadFolder"}));
    EXPECT_EQ(twtest::ReadFileContents(Local("a.bin")), a);
    EXPECT_EQ(twtest::ReadFileContents(Local("b c.bin")), b);
    EXPECT_EQ(twtest::ReadFileContents(Local("tree/inner")), c);
    EXPECT_TRUE(Exists(Local("empty")));
    EXPECT_EQ(TransferLines(), (std::vector<std::string>{"a.bin 300000", "b c.bin 5000", "inner 1234"}))
        << session->local;
    EXPECT_NE(session->local.find("Downloading a.bin from " + Remote("a.bin")), std::string::npos)
        << session->local;

    // The upload's chooser starts where the last pick was and takes a file.
    WriteFile(Local("up.bin"), c + a);
    mkdir(Remote("in").c_str(), 0777);
    chmod(Remote("in").c_str(), 0777);
    session->local.clear();
    AnswerChooser(Local("up.bin"));
    stream->ExecuteCommand(VString(("sftp-upload " + Remote("in")).c_str()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return TransferLineCount() > 0; }, 30000)) << Diagnosis() << session->local;
    EXPECT_EQ(chooser_, (std::vector<std::string>{"SelectDownloadFolder", "SelectUploadPath"}));
    EXPECT_EQ(TransferLines(), (std::vector<std::string>{"up.bin " + std::to_string(c.size() + a.size())}));
    EXPECT_EQ(twtest::ReadFileContents(Remote("in/up.bin")), c + a);

    // The session itself goes on.
    Send("echo ON$((40+2))\n");
    EXPECT_TRUE(session->WaitFor("ON42")) << Diagnosis();
}

// Lines the commands refuse before anything moves, each with its text;
// a refused or missing name also sends "F" to the host.
TEST_F(SshStreamFilesTest, RefusedLinesSayWhyAndFailedNamesTellTheHost)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    WriteFile(Remote("x"), "x");
    struct Case {
        const char* name;
        std::string line;
        std::string chooserPick;  // empty: cancelled, if it opens
        bool chooserOpens;
        std::string shown;
        bool failureByte;
    } cases[] = {
        {"download_without_names", "sftp-download " + Remote(""), "", false,
         "sftp-download " + Remote("") + ": too few arguments.", false},
        {"upload_without_folder", "sftp-upload", "", false, "sftp-upload: too few arguments.", false},
        {"unknown_command", "sftp-frob a b", "", false, "sftp-frob a b: unknown command.", false},
        {"chooser_cancelled", "sftp-download " + Remote("") + " x", "", true,
         "sftp-download " + Remote("") + " x: canceled by user.", false},
        {"missing_name", "sftp-download " + Remote("") + " nothing-here", Local(""), true, "", true},
        {"parent_name", "sftp-download " + Remote("") + " ..", Local(""), true,
         "Skipping ..: its name does not stay inside its folder.", true},
        {"name_with_slash", "sftp-download " + Remote("") + " ../remote/x", Local(""), true,
         "Skipping ../remote/x: its name does not stay inside its folder.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser_.clear();
        AnswerChooser(c.chooserPick);
        session->received.clear();
        if (c.failureByte)
            ReadOneByteOnTheHost();
        session->local.clear();
        stream->ExecuteCommand(VString(c.line.c_str()));
        if (c.failureByte) {
            ASSERT_TRUE(session->WaitFor("GOT<F>")) << Diagnosis();
        } else {
            twtest::PumpFor(c.chooserOpens ? 500 : 100);
        }
        if (!c.shown.empty()) {
            EXPECT_NE(session->local.find(c.shown), std::string::npos) << session->local;
        }
        EXPECT_EQ(chooser_.size(), c.chooserOpens ? 1u : 0u);
        EXPECT_TRUE(TransferLines().empty()) << session->local;
    }
    // The missing name's line is the server's own text.
    EXPECT_FALSE(Exists(Local("nothing-here")));
    EXPECT_FALSE(Exists(Local("x")));
}

// Without the server's SFTP subsystem the channel's refusal is one
// "[SFTP] : " line and the shell goes on.
TEST_F(SshStreamFilesTest, AServerWithoutSftpSaysSoAndTheSessionGoesOn)
{
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", ""}};
    twtest::SshdPeer bare(options);
    TW_START_PEER_OR_SKIP(bare);
    if (bare.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    SSH2Config* config =
        Open(bare.port(), "password", [&](VProfileKey& k) { k.SetString("Username", VString(bare.user().c_str())); });
    ASSERT_NE(config, nullptr);
    config->SetPassword(bare.password().c_str());
    ASSERT_TRUE(WaitReady()) << Diagnosis();
    AnswerChooser(Local(""));
    stream->ExecuteCommand(VString(("sftp-download " + Remote("") + " x").c_str()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return session->local.find("[SFTP] : ") != std::string::npos; }, 20000))
        << Diagnosis() << session->local;
    Send("echo ON$((40+2))\n");
    EXPECT_TRUE(session->WaitFor("ON42")) << Diagnosis();
    EXPECT_FALSE(session->closed);
}

// "sftp-session" asks the session for an SFTP tab on the same connection.
TEST_F(SshStreamFilesTest, TheSessionCommandAsksForAnSftpTab)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    stream->ExecuteCommand(VString("sftp-session /tmp"));
    EXPECT_NE(session->Notes().find("clone sftp"), std::string::npos) << session->Notes();
}

// "sftp-session FOLDER" opens an SFTP tab on the same connection that
// starts in FOLDER (a blank in its name); the tab, once at its prompt,
// changes folder when asked again.
TEST_F(SshStreamFilesTest, TheSessionCommandOpensAnSftpTabInTheGivenFolder)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string folder = Remote("my folder");
    mkdir(folder.c_str(), 0777);
    SSH2Config* config =
        QueryHeldInterface<SSH2Config>(saved_.Session()->GetTerminalConnectConfig(), IID_SSH2Config);
    twtest::RecordingSession* tabSession = nullptr;
    Halyard::TermStream* tab = nullptr;
    session->clone = [&](bool sftp) -> Halyard::TermStream* {
        tabSession = new twtest::RecordingSession(config);
        tabSession->sftpTab = sftp;
        tab = stream->Recreate(tabSession);
        tabSession->stream = tab;
        tab->AddRef();  // the test's; the other is handed back
        return tab;
    };
    stream->ExecuteCommand(VString(("sftp-session '" + folder + "'").c_str()));
    ASSERT_NE(tab, nullptr) << session->Notes();
    EXPECT_TRUE(tabSession->sftpTab);
    auto prompted = [&] {
        const std::string& r = tabSession->received;
        return r.size() >= 6 && r.compare(r.size() - 6, 6, "sftp> ") == 0;
    };
    auto pwd = [&] {
        tabSession->received.clear();
        tab->Send(reinterpret_cast<const uint8_t*>("pwd\r"), 4);
        EXPECT_TRUE(twtest::PumpUntil(prompted, 20000)) << tabSession->received;
        return tabSession->received;
    };
    EXPECT_TRUE(twtest::PumpUntil(prompted, 20000)) << tabSession->received << Diagnosis();
    EXPECT_NE(pwd().find(folder + "\r\n"), std::string::npos) << tabSession->received;

    tabSession->received.clear();
    EXPECT_TRUE(tab->ChangeSftpFolder(VString(Remote("").c_str())));
    EXPECT_TRUE(twtest::PumpUntil(prompted, 20000)) << tabSession->received;
    std::string shown = pwd();
    EXPECT_NE(shown.find(Remote("") + "\r\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(folder), std::string::npos) << shown;
    // A terminal stream has no folder to change.
    EXPECT_FALSE(stream->ChangeSftpFolder(VString("/tmp")));
    twtest::EndStream(tab, tabSession);

    // The shell of the first tab goes on.
    Send("echo ON$((40+2))\n");
    EXPECT_TRUE(session->WaitFor("ON42")) << Diagnosis();
}

// The upload chooser takes a folder selected in it and chosen with its
// Open button; everything under it goes up, equal by "diff -r".
TEST_F(SshStreamFilesTest, AFolderPickedInTheUploadChooserGoesUpWhole)
{
    LogIn();
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::string tree = Local("up tree");
    for (const std::string& d : {tree, tree + "/sub", Remote("in")}) {
        mkdir(d.c_str(), 0777);
        chmod(d.c_str(), 0777);
    }
    const std::string a = RandomBytes(70000, 4), b = RandomBytes(3000, 5);
    WriteFile(tree + "/a.bin", a);
    WriteFile(tree + "/sub/b.bin", b);
    answerer_.reset(new conntest::DialogAnswerer([&](QWidget* dialog, const std::string& name) {
        chooser_.push_back(name);
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return;
        files->selectFile(QString::fromStdString(tree));
        if (getenv("TW_BINARY_DIR"))
            twtest::SaveScreenshot(files, "ssh_stream_upload_folder");
        auto* buttons = files->findChild<QDialogButtonBox*>("buttonBox");
        QAbstractButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());
        QTimer::singleShot(0, open, [open] { open->click(); });
    }));
    stream->ExecuteCommand(VString(("sftp-upload " + Remote("in")).c_str()));
    ASSERT_TRUE(twtest::PumpUntil([&] { return TransferLineCount() >= 2; }, 30000)) << Diagnosis() << session->local;
    twtest::UntilQueuedRan();
    EXPECT_EQ(chooser_, (std::vector<std::string>{"SelectUploadPath"}));
    std::vector<std::string> lines = TransferLines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"a.bin 70000", "b.bin 3000"})) << session->local;
    std::string diff = "diff -r '" + tree + "' '" + Remote("in/up tree") + "'";
    EXPECT_EQ(system(diff.c_str()), 0) << diff;
}

// The time to the hundredth of a second, a transfer under a second too, and
// the rate over that real time: bytes up to 8192 a second, KB above.
TEST(StreamTransfersLine, TheTimeIsShownToTheHundredthAndTheRateIsFromIt)
{
    struct Case {
        const char* name;
        uint64_t bytes, microseconds;
        const char* shown;
    } cases[] = {
        {"under_a_second", 20000000, 350000, "f: 20000000 bytes transferred in 0.35 seconds (55803 KB/s)"},
        {"small_and_quick", 100, 500000, "f: 100 bytes transferred in 0.50 seconds (200 bytes/s)"},
        {"no_time_measured", 100, 0, "f: 100 bytes transferred in 0.00 seconds (97656 KB/s)"},
        {"exactly_8192", 81920, 10000000, "f: 81920 bytes transferred in 10.00 seconds (8192 bytes/s)"},
        {"just_over", 81930, 10000000, "f: 81930 bytes transferred in 10.00 seconds (8 KB/s)"},
        {"beyond_32_bits", 1ull << 40, 1000000, "f: 1099511627776 bytes transferred in 1.00 seconds (1073741824 KB/s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(Halyard::StreamTransfers::TransferLine(VString("f"), c.bytes, c.microseconds).GetString()),
                  c.shown);
    }
}

TEST(StreamTransfersWords, QuotesGroupWordsAndSpacesAndTabsSplitThem)
{
    std::vector<VString> words = Halyard::StreamTransfers::SplitWords(VString("sftp-download\t/tmp  'a b' \"c\td\" e"));
    std::vector<std::string> got;
    for (const VString& w : words)
        got.push_back(w.GetString());
    EXPECT_EQ(got, (std::vector<std::string>{"sftp-download", "/tmp", "a b", "c\td", "e"}));
}

}  // namespace

namespace {

// A login whose user name and password the user chose to keep writes them
// into the saved session; with "Auto Save Options" on the session is saved
// as a whole elsewhere, so the stream leaves the store alone.
TEST_F(SshStreamTest, AKeptUserNameAndPasswordGoBackIntoTheSavedSession)
{
    TW_START_PEER_OR_SKIP(sshd_);
    if (sshd_.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    struct Case {
        const char* name;
        bool autoSave;
        bool written;
    } cases[] = {{"auto_save_on", true, false}, {"auto_save_off", false, true}};
    bool before = GetGlobalConfig()->GetFlag("Auto Save Options");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetFlag("Auto Save Options", c.autoSave);
        SSH2Config* config = Open(sshd_.port(), "password", [](VProfileKey& k) { k.SetString("Username", VString("old")); });
        ASSERT_NE(config, nullptr);
        saved_.Session()->SetSessionPath("s");
        session->sessionConfig = saved_.Session();
        // As the login dialogs do when their "save" boxes are ticked.
        config->SetUserName(sshd_.user().c_str(), true);
        config->SetPassword(sshd_.password().c_str());
        auto storedLogin = [&] {
            VUnknownPointer<SessionConfig> stored(saved_.Find("s"));
            SSH2Config* kept =
                stored ? QueryHeldInterface<SSH2Config>(stored->GetTerminalConnectConfig(), IID_SSH2Config) : nullptr;
            if (!kept)
                return std::string("no saved session");
            VString user = kept->GetUserName(false), password = kept->GetPassword();
            return std::string(user.GetString() ? user.GetString() : "") + "/" +
                   (password.GetString() ? password.GetString() : "");
        };
        std::string untouched = storedLogin();
        // The store must differ from the login for the case to show anything.
        ASSERT_NE(untouched, sshd_.user() + "/" + sshd_.password());
        ASSERT_TRUE(WaitReady()) << Diagnosis();
        twtest::PumpFor(300);
        EXPECT_EQ(storedLogin(), c.written ? sshd_.user() + "/" + sshd_.password() : untouched);
        twtest::EndStream(stream, session);
        stream = nullptr;
        session = nullptr;
    }
    GetGlobalConfig()->SetFlag("Auto Save Options", before);
}

}  // namespace

namespace {

// With prompts in the terminal the session's key is used without any
// chooser: a ".pub" name stands for the private key beside it, and a key
// the server refuses is reported in the terminal and no other is asked for.
TEST_F(SshStreamTest, TheSessionsKeyIsChosenWithoutADialogInTheTerminal)
{
    TW_START_PEER_OR_SKIP(sshd_);
    twtest::TempDir keys("termkey");
    std::string stranger = keys.File("id_stranger");
    ASSERT_EQ(system(("ssh-keygen -q -t ed25519 -N '' -C stranger -f " + stranger + " >/dev/null").c_str()), 0);
    struct Case {
        const char* name;
        std::string identity;
        bool logsIn;
    } cases[] = {
        {"public_key_file_named", sshd_.clientKeyPath() + ".pub", true},
        {"refused_key", stranger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = Open(sshd_.port(), "publickey", [&](VProfileKey& k) {
            k.SetDword("Auth Prompts in Window", 1);
            k.SetDword("Use Global Public Key", 0);
            k.SetString("Identity Filename", VString(c.identity.c_str()));
        });
        ASSERT_NE(config, nullptr);
        conntest::DialogAnswerer none([&](QWidget*, const std::string& name) { ADD_FAILURE() << name << " not expected"; });
        if (c.logsIn) {
            ASSERT_TRUE(WaitReady()) << Diagnosis();
            EXPECT_TRUE(sshd_.LogContains("Accepted publickey for " + sshd_.user()));
        } else {
            ASSERT_TRUE(session->WaitClosed(20000)) << Diagnosis();
            EXPECT_EQ(session->closeCode, 0xE1100039u) << session->closeText;
            EXPECT_NE(session->received.find("Public-key authentication with the server for"), std::string::npos)
                << session->received;
        }
        twtest::EndStream(stream, session);
        stream = nullptr;
        session = nullptr;
    }
}

// A server that ends the key exchange and then holds the login (its look-up
// of the user's keys never returns, as behind a hung directory service): the
// tab is given up once the connections' wait is over, naming the login.
TEST_F(SshStreamTest, AServerThatHoldsTheLoginIsGivenUpAfterTheWait)
{
    twtest::SshdOptions options;
    options.options = {"AuthorizedKeysFile=none", "AuthorizedKeysCommand=/usr/bin/sleep 3600",
                       "AuthorizedKeysCommandUser=nobody"};
    twtest::SshdPeer held(options);
    TW_START_PEER_OR_SKIP(held);
    GetGlobalConfig()->SetNumber("Connection Idle Timeout", 2);
    SSH2Config* config = Open(
        held.port(), "publickey",
        [&](VProfileKey& k) {
            k.SetDword("Use Global Public Key", 0);
            k.SetString("Identity Filename", VString(held.clientKeyPath().c_str()));
        },
        &held);
    ASSERT_NE(config, nullptr);
    bool closed = session->WaitClosed(30000);
    GetGlobalConfig()->SetNumber("Connection Idle Timeout", 0);
    ASSERT_TRUE(closed) << Diagnosis();
    EXPECT_NE(session->received.find("No answer from 127.0.0.1:" + std::to_string(held.port()) +
                                     " within 2 seconds for the login."),
              std::string::npos)
        << session->received;
}

}  // namespace

