// Sessions that log on by themselves: the expect/send list of the
// configuration against a byte-exact peer and against telnetd's login.
#include "halyard/scripting/logon_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "config/model/config_passphrase.h"
#include "config/model/expect_send_list.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "config/model/protocol_registry.h"
#include "session/session_bed.h"
#include "support/case_names.h"
#include "support/hex_text.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/telnetd_peer.h"

namespace {

using twtest::BedSession;
using twtest::PumpUntil;

ExpectSendPair Pair(const char* expect, const char* send)
{
    ExpectSendPair pair;
    pair.expect = VString(expect, kStringSecure);
    pair.send = VString(send, kStringSecure);
    return pair;
}

class Logon : public ::testing::Test {
protected:
    void SetUp() override
    {
        Halyard::InstallLogonScripts();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"logon tests");
    }
    void TearDown() override
    {
        twtest::EndSession(session_);
        Halyard::SetLogonScriptFactory(nullptr);
        ConfigPassphraseHolder::Instance().Reset();
    }
    // A session of `protocol` to the port, logging on with `pairs`.
    BedSession* Connect(const char* protocol, int port, const ExpectSendPairs& pairs, bool initialCr,
                        bool strip8thBit = false)
    {
        VUnknownPointer<SessionConfig> config(twtest::NewSessionConfig(protocol));
        IConnectConfig* connect = config->GetTerminalConnectConfig();
        connect->SetHostName("127.0.0.1");
        connect->SetPort(uint16_t(port));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_useLoginScript.SetValue(true);
        terminal.m_sendInitialCr.SetValue(initialCr);
        terminal.m_strip8thBit.SetValue(strip8thBit);
        EXPECT_TRUE(terminal.m_loginScript.SetList(pairs));
        session_ = new BedSession(config.Get());
        VReportMessageParams report;
        EXPECT_TRUE(session_->Connect(report)) << report.GetText();
        EXPECT_TRUE(session_->WaitState(Halyard::kStateConnected)) << session_->ScreenText();
        return session_;
    }
    BedSession* session_ = nullptr;
};

struct ByteCase {
    const char* name;
    std::string hostSends;     // before the peer waits for the answer
    ExpectSendPairs pairs;
    bool initialCr;
    bool strip8thBit;
    std::string answer;        // what the peer receives (a Raw session ends lines with CR LF)
};
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class LogonBytes : public Logon, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(LogonBytes, TheHostSeesTheSendsOnceTheirExpectsArrive)
{
    const ByteCase& c = GetParam();
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    // The host answers the initial return: a local echo of it does not cut its prompt.
    std::string steps = c.initialCr ? "expect 0d\n" : "";
    if (!c.hostSends.empty())
        // Split in two blocks: a text spanning them is still met.
        steps += "send " + twtest::Hex(c.hostSends.substr(0, c.hostSends.size() / 2)) + "\nsleep 200\nsend " +
                 twtest::Hex(c.hostSends.substr(c.hostSends.size() / 2)) + "\n";
    // A scenario of its own even when the host sends nothing.
    host.SetScript(steps.empty() ? "sleep 1\n" : steps);
    TW_START_PEER_OR_SKIP(host);
    Connect("Raw", host.port(), c.pairs, c.initialCr, c.strip8thBit);
    EXPECT_TRUE(PumpUntil([&] { return host.received() == c.answer; }, 10000)) << twtest::Hex(host.received());
    // Nothing more follows: a line typed now is the next thing the host sees.
    twtest::TypeText(session_, "#\r");
    EXPECT_TRUE(PumpUntil([&] { return host.received().size() >= c.answer.size() + 3; }, 10000))
        << "the typed line never reached the host: " << twtest::Hex(host.received());
    EXPECT_EQ(twtest::Hex(host.received()), twtest::Hex(c.answer + "#\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LogonBytes,
    ::testing::Values(
        ByteCase{"ExpectThenSendWithItsReturn", "Name? ", {Pair("Name?", "amy")}, false, false, "amy\r\n"},
        // A restart matcher loses "aab" in "aaab": the second a starts it again.
        ByteCase{"APromptWhoseFirstCharactersRepeat", "xaaab", {Pair("aab", "found")}, false, false,
                 "found\r\n"},
        ByteCase{"TwoPairsInOrder", "login: ...Password: ", {Pair("ogin:", "u"), Pair("assword:", "p")},
                 false, false, "u\r\np\r\n"},
        ByteCase{"AnEmptyExpectSendsAtOnce", "", {Pair("", "now")}, false, false, "now\r\n"},
        ByteCase{"AnEmptySendStillSendsAReturn", "go>", {Pair("go>", "")}, false, false, "\r\n"},
        ByteCase{"AnInitialReturnWithAnEmptyList", "", {}, true, false, "\r\n"},
        ByteCase{"TheInitialReturnComesFirst", "user: ", {Pair("user:", "x")}, true, false, "\r\nx\r\n"},
        // "login:" with the high bit set on every byte.
        ByteCase{"TheEighthBitStrippedFromTheHost", "\xEC\xEF\xE7\xE9\xEE\xBA", {Pair("login:", "seven")},
                 false, true, "seven\r\n"}),
    twtest::NameOfCase());

// Without the stripping the same bytes never meet the text.
TEST_F(Logon, HighBitBytesDoNotMatchUnlessStripped)
{
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    host.SetScript("send " + twtest::Hex("\xEC\xEF\xE7\xE9\xEE\xBA") + "\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(host);
    BedSession* session = Connect("Raw", host.port(), {Pair("login:", "seven")}, false, false);
    ASSERT_TRUE(PumpUntil([&] { return session->ScreenText().find_first_not_of(" \n") != std::string::npos; }, 10000))
        << "the host's bytes never reached the screen";
    // A wrong match answers only once the host has been quiet for the settle
    // time: this wait is about that time, well past it.
    twtest::PumpFor(int(Halyard::LogonScript::kSettleMs) * 5);
    // A line typed now is the next thing the host sees.
    twtest::TypeText(session, "#\r");
    EXPECT_TRUE(PumpUntil([&] { return host.received().size() >= 3; }, 10000))
        << "the typed line never reached the host: " << twtest::Hex(host.received());
    EXPECT_EQ(twtest::Hex(host.received()), twtest::Hex("#\r\n"));
}

// telnetd's own /bin/login asks for the user and the password; the list
// answers both and the shell runs.
TEST_F(Logon, TelnetLoginAnswersUserAndPassword)
{
    twtest::TelnetdPeer telnetd;
    TW_START_PEER_OR_SKIP(telnetd);
    const std::string& user = telnetd.user();
    const std::string& password = telnetd.password();
    BedSession* session =
        Connect("Telnet", telnetd.port(), {Pair("ogin:", user.c_str()), Pair("assword:", password.c_str())}, false);
    ASSERT_TRUE(session->WaitScreen("assword:", 15000)) << session->ScreenText();
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(session->ScreenText()); }, 20000))
        << "the shell's prompt after the login\n" << session->ScreenText();
    std::wstring command = L"echo IN$((40+2))SIDE; id -un\r";
    session->SendText(command.c_str(), int(command.size()));
    EXPECT_TRUE(session->WaitScreen("IN42SIDE\n" + user + "\n", 15000)) << session->ScreenText();
    EXPECT_EQ(session->ScreenText().find(password), std::string::npos) << "the password is not echoed";
}

}  // namespace
