// A TN3270 session over the real Telnet stream against a scripted host that
// negotiates the terminal type, BINARY and END OF RECORD and sends recorded
// 3270 records.
#include <gtest/gtest.h>

#include <string>

#include "halyard/tn3270/tn3270_emulator.h"
#include "session/session_bed.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/socat_peer.h"

namespace {

using twtest::BedSession;
using twtest::Hex;
using twtest::PumpUntil;
using twtest::SocatPeer;
using twtest::TestKey;
using twtest::Unhex;

// The raw session log as the session hands it its texts.
class RecordingLog : public Halyard::ISessionLog {
public:
    explicit RecordingLog(std::string* out) : out_(out) {}
    bool IsRaw() override { return true; }
    void WriteRaw(const uint8_t* data, int length) override { out_->append(reinterpret_cast<const char*>(data), size_t(length)); }
    void WriteText(const std::u32string&) override {}
    void WriteLine(const std::u32string&, bool) override {}
    void WriteConnectMessage() override {}
    void WriteDisconnectMessage() override {}
    void Close() override {}

private:
    std::string* out_;
};

const uint32_t kVkEnter = 0x0D;
const uint32_t kVkF3 = 0x72;

// The host's side of the opening: terminal type, then END OF RECORD and BINARY both ways.
std::string Negotiation()
{
    return "send fffd18\n"
           "expect fffb18\n"
           "send fffa1801fff0\n"
           "expect fffa1800" + Hex("IBM-3278-2") + "fff0\n"
           "send fffd19fffb19fffd00fffb00\n"
           "expect fffb19\nexpect fffd19\nexpect fffb00\nexpect fffd00\n";
}

// Erase/Write: a protected intensified "NAME" at 1, an input field at 81
// (data 82-89) closed at 90, the cursor at 82; then a Query (its 0xFF doubled).
const char kScreen[] = "f5c31140401de8d5c1d4c511c1d11d4011c1da1d6011c1d213ffef";
const char kQuery[] = "f3000501ffff02ffef";

class Tn3270Session : public testing::Test {
protected:
    void SetUp() override
    {
        config = VUnknownPointer<SessionConfig>(twtest::NewSessionConfig("Telnet"));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_autoReconnect.SetValue(0);
        terminal.m_emulation.SetValue("TN3270");
        terminal.m_keymapName.SetValue("TN3270");
    }
    void TearDown() override { twtest::EndSession(session); }
    void Open(int port)
    {
        IConnectConfig* telnet = config->GetTerminalConnectConfig();
        telnet->SetHostName("127.0.0.1");
        telnet->SetPort(uint16_t(port));
        session = new BedSession(config.Get());
        session->SetSessionLog(new RecordingLog(&log));
        VReportMessageParams report;
        ASSERT_TRUE(session->Connect(report)) << report.GetText();
        ASSERT_TRUE(session->WaitState(Halyard::kStateConnected)) << session->ScreenText();
    }
    bool HostGot(const SocatPeer& host, const std::string& hex)
    {
        return PumpUntil([&] { return Hex(host.received()).find(hex) != std::string::npos; });
    }

    VUnknownPointer<SessionConfig> config;
    BedSession* session = nullptr;
    std::string log;
};

}  // namespace

TEST_F(Tn3270Session, ShowsTheHostScreenAnswersTheQueryAndSendsTheTypedField)
{
    SocatPeer host(SocatPeer::Mode::Exec);
    host.SetScript(Negotiation() + "send " + std::string(kScreen) + "\nsend " + kQuery +
                   "\nexpect 7dc1d4\nsend f1c2ffef\nexpect f3c1d4ffef\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen(" NAME")) << session->ScreenText() << Hex(host.received());
    auto* emulator = dynamic_cast<Halyard::Tn3270Emulator*>(session->GetEmulator());
    ASSERT_NE(emulator, nullptr) << "the IBM terminal type selects the 3270 emulator";

    // The query reply: 88, the eight replies, the end-of-record mark.
    ASSERT_TRUE(HostGot(host, "001181a600000b01000050001800500018ffef")) << Hex(host.received());
    std::string received = Hex(host.received());
    EXPECT_NE(received.find("88000c818080818485868788a6"), std::string::npos) << received;
    EXPECT_NE(received.find("001781810100005000180000010048000100480a0a0780"), std::string::npos);

    // A click places the cursor; text sent by the session (as scripts and
    // pastes do) is typed like keys.
    session->MoveCursorTo(1, 4);
    session->SendText(L"cd", 2);
    session->MoveCursorTo(1, 2);
    for (char ch : std::string("ab"))
        session->Press(TestKey(uint32_t(ch - 'a' + 'A'), uint16_t(ch)));
    EXPECT_TRUE(session->WaitScreen("  abcd")) << session->ScreenText();
    session->Press(TestKey(kVkEnter, '\r', false, false, true));   // Shift+Enter is ENTER
    // Looked at before the host's answer can come: it unlocks at once.
    EXPECT_TRUE(emulator->IsKeyboardLocked());
    ASSERT_TRUE(HostGot(host, "7dc1d411c1d281828384ffef")) << Hex(host.received());

    // The host's Write with keyboard restore unlocks; PF3 goes out alone.
    ASSERT_TRUE(PumpUntil([&] { return !emulator->IsKeyboardLocked(); }));
    session->Press(TestKey(kVkF3, 0));
    ASSERT_TRUE(HostGot(host, "f3c1d4ffef")) << Hex(host.received());

    // The raw log holds the dumps of what came and went, and no raw copy besides.
    EXPECT_NE(log.find("\r\n[RECV] : \r\nf5 c3 11 40 40 1d e8 d5 c1 d4 c5 11 c1 d1 1d 40  .."), std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\n[SEND] : \r\n7d c1 d4 11 c1 d2 81 82 83 84 "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n[SEND] : \r\nf3 c1 d4 "), std::string::npos) << log;
    EXPECT_EQ(log.find(Unhex("f5c3")), std::string::npos) << "the received bytes are not logged raw as well";
}

namespace {

int g_transfersStarted = 0;

Halyard::IFileTransfer* CountTransfer(Halyard::TermSession*)
{
    ++g_transfersStarted;
    return nullptr;
}

}  // namespace

TEST_F(Tn3270Session, RecordBytesThatSpellAZmodemStartAreScreenData)
{
    g_transfersStarted = 0;
    Halyard::SetZmodemReceiveFactory(&CountTransfer);
    SocatPeer host(SocatPeer::Mode::Exec);
    // "**", CAN, "B" as data characters of a Write, then "OK".
    host.SetScript(Negotiation() + "send f5c32a2a1842d6d2ffef\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    bool shown = session->WaitScreen("OK");
    Halyard::SetZmodemReceiveFactory(nullptr);
    EXPECT_TRUE(shown) << session->ScreenText();
    EXPECT_EQ(g_transfersStarted, 0);
}

TEST_F(Tn3270Session, TheWriteAlarmRingsTheSessionsBell)
{
    config->GetTerminalConfig().m_visualBell.SetValue(true);
    SocatPeer host(SocatPeer::Mode::Exec);
    // Erase/Write with the sound-alarm bit, then a Write without it.
    host.SetScript(Negotiation() + "send f5c7d6d2ffef\nsend f1c3114040c1ffef\n");
    TW_START_PEER_OR_SKIP(host);
    Open(host.port());
    ASSERT_TRUE(session->WaitScreen("AK")) << session->ScreenText();
    EXPECT_EQ(session->beeps, 1);
    EXPECT_TRUE(PumpUntil([&] { return !session->GetScreen()->IsReverseScreen(); }, 2000));
}
