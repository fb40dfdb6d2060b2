// A scripted host asks a Telnet session for its version, a file from the
// upload folder, a receive into the download folder and a command; the
// session answers only with "Execute Escape Sequence" on and keeps the
// host inside its folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halyard/streams/telnet_stream.h"
#include "protocols/telnet/telnet_config.h"
#include "session_bed.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;
using twtest::SocatPeer;

std::string Request(const std::string& text) { return "send " + twtest::Hex("\033&&B" + text + "\r") + "\n"; }
std::string Expect(const std::string& text) { return "expect " + twtest::Hex(text) + "\n"; }

// The Telnet stream, keeping the host requests the emulator does not know.
class RecordingTelnet : public Halyard::TelnetStream {
public:
    using TelnetStream::TelnetStream;
    void HandleHostRequest(const std::string& text) override { requests.push_back(text); }
    std::vector<std::string> requests;
};

class HostRequests : public testing::Test {
protected:
    void SetUp() override
    {
        config = VUnknownPointer<SessionConfig>(twtest::NewSessionConfig("Telnet"));
        config->GetTerminalConfig().m_autoReconnect.SetValue(0);
        config->GetTerminalConfig().m_uploadDirectory.SetValue(VString(dir.File("up").c_str()));
        config->GetTerminalConfig().m_downloadDirectory.SetValue(VString(dir.File("down").c_str()));
        mkdir(dir.File("up").c_str(), 0700);
        mkdir(dir.File("down").c_str(), 0700);
    }
    void TearDown() override
    {
        twtest::EndSession(session);
        GetGlobalConfig()->SetFlag("Execute Escape Sequence", false);
    }
    // With `recording`, the session runs over a RecordingTelnet.
    void Open(int port, bool recording = false)
    {
        IConnectConfig* raw = config->GetTerminalConnectConfig();
        raw->SetHostName("127.0.0.1");
        raw->SetPort(uint16_t(port));
        // A Telnet stream that sends as it is given, bare CRs and no echo: the
        // host sees the answers byte for byte.
        VUnknownPointer<TelnetConfig> telnet;
        void* found = nullptr;
        if (raw->QueryInterface(IID_TelnetConfig, &found) == S_OK)
            telnet = static_cast<TelnetConfig*>(found);
        ASSERT_TRUE(telnet);
        telnet->SetFlag(TelnetConfig::kForceCharMode, true);
        telnet->SetFlag(TelnetConfig::kServerRequiresBareCr, true);
        config->GetTerminalConfig().m_localEcho.SetValue(false);
        session = new BedSession(config.Get());
        if (recording) {
            telnetStream = new RecordingTelnet(session);
            session->AttachStream(telnetStream);
            telnetStream->Release();
            ASSERT_TRUE(telnetStream->Connect());
        } else {
            VReportMessageParams report;
            ASSERT_TRUE(session->Connect(report)) << report.GetText();
        }
        ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    }

    twtest::TempDir dir{"tw-hostreq"};
    VUnknownPointer<SessionConfig> config;
    BedSession* session = nullptr;
    RecordingTelnet* telnetStream = nullptr;   // held by the session
};

TEST_F(HostRequests, AnsweredInsideTheSessionFolders)
{
    GetGlobalConfig()->SetFlag("Execute Escape Sequence", true);
    dir.Write("up/f.txt", "one\ntwo\n");
    dir.Write("secret", "not for the host\n");
    SocatPeer host(SocatPeer::Mode::Exec);
    host.SetScript(Request("version") + Expect("S") + Request("send f.txt") + Expect("one\rtwo\r\x1a") +
                   Request("send ../secret") + Expect("\x1a" "F") + Request("receive got.txt") +
                   Expect("\x1a" "FS") + "send " + twtest::Hex("payload") + "\n" + Request("endreceive") +
                   Expect(" bytes\rS") + Request("receive /tmp/elsewhere") + Expect(" bytes\rSF") +
                   Request("shell echo hi") + Expect(" bytes\rSFF") + Request("printer no such printer here") +
                   Expect(" bytes\rSFFF") + "send " + twtest::Hex("done") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("done")) << session->ScreenText() << twtest::Hex(host.received()) << "\n"
                                             << (session->reports.empty() ? "" : session->reports[0]);
    ASSERT_TRUE(PumpUntil([&] { return host.received().find(" bytes\rSFFF") != std::string::npos; }))
        << twtest::Hex(host.received());
    std::string received = host.received();
    // After the stream's own negotiation.
    EXPECT_NE(received.find(session->VersionText() + "\rS"), std::string::npos) << twtest::Hex(received);
    EXPECT_EQ(received.find("not for the host"), std::string::npos);
    // Only the payload reached the screen; the request lines never show.
    EXPECT_EQ(session->ScreenText(), "payloaddone\n");
    std::ifstream got(dir.File("down/got.txt"));
    std::stringstream text;
    text << got.rdbuf();
    EXPECT_EQ(text.str().compare(0, 7, "payload"), 0) << text.str();
    EXPECT_NE(access("/tmp/elsewhere", F_OK), 0);
    // No one agreed to run the host's command, and the system has no such printer.
    EXPECT_EQ(received.substr(received.size() - 4), "SFFF");
}

TEST_F(HostRequests, IgnoredWhileTheOptionIsOff)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    // A key typed after the requests reaches the host after any answer to them.
    host.SetScript(Request("version") + Request("receive got.txt") + "send " + twtest::Hex("shown") + "\n" +
                   Expect("Z") + "send " + twtest::Hex(";") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("shown")) << session->ScreenText();
    session->SendText(L"Z", 1);
    ASSERT_TRUE(session->WaitScreen("shown;")) << session->ScreenText() << twtest::Hex(host.received());
    EXPECT_EQ(host.received().find(session->VersionText()), std::string::npos) << twtest::Hex(host.received());
    EXPECT_EQ(host.received().find("S"), std::string::npos) << twtest::Hex(host.received());
    EXPECT_EQ(session->ScreenText(), "shown;\n");
    EXPECT_NE(access(dir.File("down/got.txt").c_str(), F_OK), 0);
}

TEST_F(HostRequests, OpenGoesToTheDocumentAndUnknownRequestsToTheStream)
{
    GetGlobalConfig()->SetFlag("Execute Escape Sequence", true);
    SocatPeer host(SocatPeer::Mode::Exec);
    // The unknown request goes to the stream; no one answers it.
    host.SetScript("sleep 300\n" + Request("open notes.txt") + Expect("S") + Request("open other.txt") +
                   Expect("SF") + Request("frobnicate now") + "send " + twtest::Hex("done") + "\n" + Expect("Z") +
                   "send " + twtest::Hex(";") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port(), true);
    session->doc.opens = "notes.txt";
    ASSERT_TRUE(session->WaitScreen("done")) << session->ScreenText() << twtest::Hex(host.received());
    // A key typed after the last request reaches the host after any answer to it.
    session->SendText(L"Z", 1);
    ASSERT_TRUE(session->WaitScreen("done;")) << session->ScreenText() << twtest::Hex(host.received());
    std::string received = host.received();
    EXPECT_EQ(received.substr(received.size() - 3), "SFZ") << twtest::Hex(received);
    EXPECT_EQ(session->ScreenText(), "done;\n");
    EXPECT_EQ(telnetStream->requests, std::vector<std::string>{"frobnicate now"});
}

TEST_F(HostRequests, TheWyseHostMessageIsShownByTheDocument)
{
    config->GetTerminalConfig().m_emulation.SetValue("WYSE60");
    SocatPeer host(SocatPeer::Mode::Exec);
    host.SetScript("send " + twtest::Hex("\033z(hi there\r" "done") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("done")) << session->ScreenText();
    EXPECT_EQ(session->doc.hostMessage, "hi there");
    EXPECT_EQ(std::string(session->GetHostMessage().GetString()), "hi there");
}

struct BellCase {
    const char* name;
    bool audio, visual;
    int beeps;
};
void PrintTo(const BellCase& c, std::ostream* os) { *os << c.name; }

class SessionBell : public HostRequests, public testing::WithParamInterface<BellCase> {};

// Four BELs in one block ring three times; the visual bell flashes the
// screen in reverse once and the flash ends on its own.
TEST_P(SessionBell, RingsAsTheOptionsSay)
{
    const BellCase& c = GetParam();
    config->GetTerminalConfig().m_audioBell.SetValue(c.audio);
    config->GetTerminalConfig().m_visualBell.SetValue(c.visual);
    SocatPeer host(SocatPeer::Mode::Exec);
    host.SetScript("send " + twtest::Hex("\a\a\a\a" "done") + "\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("done")) << session->ScreenText();
    EXPECT_EQ(session->beeps, c.beeps);
    // The flash's end, not the reversed screen: a busy machine may look after it.
    const std::vector<bool> flashed = c.visual ? std::vector<bool>{true} : std::vector<bool>{};
    EXPECT_TRUE(PumpUntil([&] { return session->flashEnds.size() >= flashed.size(); }, 2000));
    twtest::UntilQueuedRan();
    EXPECT_EQ(session->flashEnds, flashed) << "one flash, reversed until it ended";
    EXPECT_FALSE(session->HasTimer(Halyard::kTimerVisualBell)) << "another flash is due";
    EXPECT_FALSE(session->GetScreen()->IsReverseScreen());
}

const BellCase kBellCases[] = {
    {"audio", true, false, 3},
    {"visual", false, true, 0},
    {"both", true, true, 3},
    {"neither", false, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Options, SessionBell, testing::ValuesIn(kBellCases),
                         [](const testing::TestParamInfo<BellCase>& info) { return std::string(info.param.name); });

}  // namespace
