// The FTP engine against a server scripted inside the test: the replies
// captured from ProFTPD and Pure-FTPd, and what a live server will not do on
// demand (refusals, odd replies, TLS endings, silence, hanging up).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "filesystems/ftp/one_time_password.h"
#include "ftp_test_sink.h"
#include "net/tls_context.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/scripted_ftp_server.h"
#include "support/scripted_ftp_tls.h"
#include "support/tls_server_peer.h"

using ftptest::Driver;
using twtest::FtpSession;
using twtest::ScriptedFtpServer;

namespace {

// The port travels as two numbers, high byte first: 5001 becomes "19,137", as 19 * 256 + 137 =
// 5001. Everything from the first parenthesis on is replaced, so a text without one is kept whole
// and gets the address added.
std::string PassiveReply(const std::string& text, int port)
{
    // The captured reply's own words, with the port of the test's listener.
    return text.substr(0, text.find('(')) + "(127,0,0,1," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ")";
}


// Answers a logged-in session's usual commands; anything else is 500.
void Usual(FtpSession& s, const std::string& line)
{
    // Only the first four letters are compared, so user names and passwords are not checked. FEAT,
    // PASV, SIZE and the like end at 500; a test that needs them answers them itself before it
    // falls through to this function.
    if (line.compare(0, 4, "USER") == 0)
        s.Reply("331 Password required");
    else if (line.compare(0, 4, "PASS") == 0)
        s.Reply("230 Logged in");
    else if (line.compare(0, 4, "TYPE") == 0 || line == "NOOP" || line.compare(0, 4, "PORT") == 0)
        s.Reply("200 OK");
    else if (line == "QUIT")
        s.Reply("221 Bye");
    else
        s.Reply("500 Unknown command.");
}

// Shared steps for tests that each run their own server and Driver. The tests declare the server
// before the Driver, so the Driver is destroyed first and does not outlive the server it talks to.
class ScriptedEngine : public ::testing::Test {
protected:
    void SetUp() override { ftptest::StartRuntime(); }

    // A failed ASSERT here returns from this helper alone, not from the test. Callers must
    // therefore look at HasFatalFailure before they go on with a Driver that may not be connected.
    void Connect(Driver& d, ScriptedFtpServer& server, int tls = kFtpTlsNone, bool noVerify = true,
                 bool ccc = false, bool clearData = false, bool disableMlsx = false)
    {
        // The server has to be listening before its port is handed to the engine below.
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(d.ftp->Initialize(tls, nullptr, noVerify, ccc, clearData, false));
        const ftptest::Call* c =
            d.Do("Connected", [&] { return d.ftp->Connect("127.0.0.1", uint16_t(server.port()), disableMlsx); });
        ASSERT_TRUE(c);
        ASSERT_EQ(c->status, 0u) << d.sink->LogText();
        // The Connected call carries the time zone found in the greeting.
        zone_ = c->text;
    }
    void Login(Driver& d)
    {
        // A status made from a reply keeps the three digits of the code as hexadecimal digits, so
        // 331 reads 0xE0000331. Here it means that a password is wanted, while 0 means logged in.
        ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin("user", kFtpUser); }), 0xE0000331u);
        ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin("secret", kFtpPass); }), 0u);
    }

    // Set by Connect, and empty when the greeting names no zone.
    std::string zone_;
};

// The captured replies of two servers with machine listings.
class FixtureServers : public ScriptedEngine, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixtureServers, ReplaysCapturedReplies)
{
    std::map<std::string, std::string> r = twtest::LoadFtpFixture(GetParam());
    // Looking up a missing key in the map gives an empty text instead of an error, so a fixture
    // that did not load has to be caught here.
    ASSERT_FALSE(r.empty()) << GetParam();
    ScriptedFtpServer::Options options;
    options.greeting = r["welcome"];
    ScriptedFtpServer server(
        [&](FtpSession& s, const std::string& line) {
            if (line == "SYST")
                s.Reply(r["syst"]);
            else if (line == "FEAT")
                s.Reply(r["feat"]);
            else if (line == "OPTS UTF8 ON")
                s.Reply(r["opts_utf8"]);
            else if (line == "SIZE big.bin")
                s.Reply(r["SIZE big.bin"]);
            else if (line == "MLST plain.txt")
                s.Reply(r["MLST plain.txt"]);
            else if (line == "PASV")
                s.Reply(PassiveReply(r["PASV"], s.ListenPassive()));
            else if (line == "MLSD")
                s.SendOverData(r["MLSD"] + "\r\n");
            else
                Usual(s, line);
        },
        options);
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    Login(d);
    // Nothing is known until FEAT has been answered; connecting and logging in do not ask for it.
    EXPECT_FALSE(d.ftp->AreFeaturesKnown());
    d.Do("Features", [&] { return d.ftp->Features(); });
    EXPECT_TRUE(d.ftp->AreFeaturesKnown());
    EXPECT_TRUE(d.ftp->IsUtf8Announced());
    EXPECT_TRUE(d.ftp->CanUseMachineListing());
    // ProFTPD accepts it; Pure-FTPd refuses it, which takes back FEAT's word.
    bool accepted = r["opts_utf8"].compare(0, 1, "2") == 0;
    d.Do("Utf8Option", [&] { return d.ftp->EnableUtf8(); });
    // Announced and in effect are two states. FEAT sets the first, and the reply to OPTS decides
    // both.
    EXPECT_EQ(d.ftp->IsUtf8InEffect(), accepted);
    EXPECT_EQ(d.ftp->IsUtf8Announced(), accepted);

    const ftptest::Call* syst = d.Do("System", [&] { return d.ftp->System(); });
    ASSERT_TRUE(syst);
    EXPECT_EQ(syst->number, 1u);

    const ftptest::Call* size = d.Do("Size", [&] { return d.ftp->Size("big.bin", kFtpTypeBinary); });
    ASSERT_TRUE(size);
    // A captured server may refuse SIZE. The expected status is then built from its own code, as
    // atoi reads the leading digits and stops at the blank.
    if (r["SIZE big.bin"].compare(0, 3, "213") == 0) {
        EXPECT_EQ(size->status, 0u);
        EXPECT_EQ(size->number, 5000u);
    } else {
        EXPECT_EQ(size->status, FtpReplyCode(atoi(r["SIZE big.bin"].c_str())));
    }

    const ftptest::Call* stat = d.Do("Stat", [&] { return d.ftp->Stat("plain.txt", 0); });
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->flag);
    // With machine listings available, Stat asks for the single entry with MLST.
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "MLST plain.txt"));
    EXPECT_NE(stat->text.find("plain.txt"), std::string::npos) << stat->text;

    // The count is taken before the request, because the listing may already be complete when
    // Status returns. Waiting for a higher count cannot miss it.
    size_t before = d.sink->Count("ListingComplete");
    ASSERT_EQ(d.Status("ListingOpened", [&] { return d.ftp->List(kFtpListAll, nullptr); }), 0u) << d.sink->LogText();
    ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("ListingComplete") > before; }, 10000));
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "MLSD"));
    std::vector<std::string> lines;
    std::string line;
    bool machine = false, utf8 = false;
    // Zero means that a line was delivered. The UTF-8 mark of each line follows the OPTS reply,
    // not the FEAT announcement.
    while (d.ftp->NextListingLine(line, machine, utf8) == 0) {
        EXPECT_TRUE(machine);
        EXPECT_EQ(utf8, accepted);
        lines.push_back(line);
    }
    // The captured text has no line break at its end, the script adds it when sending. So the
    // lines number one more than the line feeds: two feeds make three lines.
    size_t expected = 1;
    for (char c : r["MLSD"])
        expected += c == '\n';
    EXPECT_EQ(lines.size(), expected);
}

// "Disable MLSX" keeps the engine to LIST whatever FEAT said.
TEST_P(FixtureServers, DisabledMachineListing)
{
    std::map<std::string, std::string> r = twtest::LoadFtpFixture(GetParam());
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        line == "FEAT" ? s.Reply(r["feat"]) : Usual(s, line);
    });
    Driver d;
    // The last argument turns machine listings off. The other features from the same FEAT reply
    // stay in force, as the UTF-8 check shows.
    Connect(d, server, kFtpTlsNone, true, false, false, true);
    if (HasFatalFailure())
        return;
    d.Do("Features", [&] { return d.ftp->Features(); });
    EXPECT_TRUE(d.ftp->IsUtf8Announced());
    EXPECT_FALSE(d.ftp->CanUseMachineListing());
}

// The names given to the cases must be made of letters, digits and underscores, which rules out
// the hyphens and dots of the fixture names. Anything but proftpd is called pure_ftpd, so a third
// fixture needs a name of its own here, or two cases would clash.
INSTANTIATE_TEST_SUITE_P(Captured, FixtureServers, ::testing::Values("proftpd-1.3.8", "pure-ftpd-1.0.50"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('-')) ==
                                            "proftpd"
                                        ? std::string("proftpd")
                                        : std::string("pure_ftpd");
                         });

TEST_F(ScriptedEngine, RefusedUtf8OptionClearsAnnouncement)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "FEAT")
            s.Reply("211-Features:\n UTF8\n211 End");
        else if (line == "OPTS UTF8 ON")
            s.Reply("501 Option not understood");
        else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    d.Do("Features", [&] { return d.ftp->Features(); });
    // Without this check the test would also pass if FEAT had never been understood.
    ASSERT_TRUE(d.ftp->IsUtf8Announced());
    d.Do("Utf8Option", [&] { return d.ftp->EnableUtf8(); });
    EXPECT_FALSE(d.ftp->IsUtf8Announced());
    EXPECT_FALSE(d.ftp->IsUtf8InEffect());
}

// The greeting's zone, and one reply made of many lines.
TEST_F(ScriptedEngine, GreetingZoneAndMultiLineReply)
{
    struct Case {
        const char* greeting;
        const char* zone;
    };
    // In the first greeting the date stands in the last of two lines, so the zone must be looked
    // for beyond the first line.
    const Case cases[] = {
        {"220-Welcome\n220 Server (Tue Jan 02 10:15:00 EST 2024) ready", "EST"},
        {"220 (vsFTPd 3.0.3)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting);
        ScriptedFtpServer::Options options;
        options.greeting = c.greeting;
        ScriptedFtpServer server(
            [&](FtpSession& s, const std::string& line) {
                // Two inner lines could be taken for the end: one without a code, and "214-still
                // here" with the right code but a hyphen. Only "214 Help OK." closes the reply.
                if (line == "HELP")
                    s.Reply("214-The following commands are recognized.\n ABOR ACCT\n214-still here\n214 Help OK.");
                else
                    Usual(s, line);
            },
            options);
        Driver d;
        Connect(d, server);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(zone_, c.zone);
        const ftptest::Call* help = d.Do("Command", [&] { return d.ftp->SendCommand("HELP"); });
        ASSERT_TRUE(help);
        EXPECT_EQ(help->status, 0u);
        // The script writes plain line feeds, and the text comes back joined with CR LF and
        // without a break after the last line.
        EXPECT_EQ(help->text, "214-The following commands are recognized.\r\n ABOR ACCT\r\n214-still here\r\n214 Help OK.");
        // Four lines are one reply and give one call; a call for each line would answer later
        // requests too early.
        EXPECT_EQ(d.sink->Count("Command"), 1u);
        std::string last;
        bool utf8 = true;
        d.ftp->GetLastReply(last, utf8);
        EXPECT_EQ(last, help->text);
    }
}

// USER, PASS and ACCT replies and the statuses they give; refusals come
// after a pause.
TEST_F(ScriptedEngine, LoginReplies)
{
    struct Case {
        const char* name;
        int kind;
        const char* reply;
        uint32_t status;
        bool paused;
    };
    // A 530 gets a status of its own for each of the three commands, while 331, 332 and 503 keep
    // their reply code. Only a 530 to USER or PASS is held back by the pause. The 503 says the
    // order was wrong, not that the password was, and comes at once.
    const Case cases[] = {
        {"user_331", kFtpUser, "331 Password required", 0xE0000331, false},
        {"user_332", kFtpUser, "332 Need account", 0xE0000332, false},
        {"user_230", kFtpUser, "230 Logged in", 0, false},
        {"user_530", kFtpUser, "530 Not allowed", kFtpUserRefused, true},
        {"pass_332", kFtpPass, "332 Need account", 0xE0000332, false},
        {"pass_503", kFtpPass, "503 Login with USER first", 0xE0000503, false},
        {"pass_530", kFtpPass, "530 Login incorrect", kFtpPasswordRefused, true},
        {"acct_230", kFtpAcct, "230 Logged in", 0, false},
        {"acct_503", kFtpAcct, "503 Bad sequence", 0xE0000503, false},
        {"acct_530", kFtpAcct, "530 Account refused", kFtpAccountRefused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply = c.reply;
        // The same reply answers whatever is sent, so PASS and ACCT can be tried without a USER
        // before them.
        ScriptedFtpServer server([&](FtpSession& s, const std::string&) { s.Reply(reply); });
        Driver d;
        Connect(d, server);
        if (HasFatalFailure())
            return;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin("value", c.kind); }), c.status);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The refusal pauses about a second; the timer may fire a little early.
        if (c.paused) {
            EXPECT_GE(ms, 900);
        }
        // The delayed refusal must still be reported once, not at the reply and again when the
        // pause ends.
        EXPECT_EQ(d.sink->Count("Login"), 1u);
    }
    // Without a connection the status is the return value itself, and there is no call to wait
    // for.
    Driver never;
    EXPECT_EQ(never.ftp->SendLogin("user", kFtpUser), kFtpNeverConnected);
}

// An otp-md5 challenge in the USER reply, answered with the response, which
// the log shows masked.
TEST_F(ScriptedEngine, OneTimePasswordLogin)
{
    // The expected answer is worked out with Fold straight from the seed, the pass phrase and the
    // count 499, apart from the parsing in FindChallenge that the test is about. The server
    // accepts that one text only.
    uint64_t value = 0;
    ASSERT_TRUE(OneTimePassword::Fold(OneTimePassword::kMd5, "ke1234", "pass phrase", 499, &value));
    std::string expected = "PASS " + OneTimePassword::Hex(value);
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line.compare(0, 4, "USER") == 0)
            s.Reply("331 otp-md5 499 ke1234 ext");
        else if (line.compare(0, 4, "PASS") == 0)
            s.Reply(line == expected ? "230 Logged in" : "530 Wrong response");
        else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin("user", kFtpUser); }), 0xE0000331u);
    std::string reply;
    bool utf8 = false;
    // The challenge is in the text of the 331 reply, so it has to be fetched before the next
    // command replaces the last reply.
    d.ftp->GetLastReply(reply, utf8);
    OneTimePassword otp;
    ASSERT_TRUE(otp.FindChallenge(reply));
    std::string response, error;
    ASSERT_TRUE(otp.Compute("pass phrase", response, error)) << error;
    EXPECT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin(response.c_str(), kFtpPass); }), 0u);
    EXPECT_TRUE(d.sink->Logged(kFtpLogSent, "PASS ********"));
    // The response must not turn up in any other log line either, such as an engine message.
    EXPECT_FALSE(d.sink->LoggedContaining(response));
}

// A refused PASV makes the engine go on with PORT, and the reverse.
TEST_F(ScriptedEngine, DataConnectionFallsBackToTheOtherMode)
{
    struct Case {
        const char* name;
        int mode;
        const char* logged;
        const char* retried;
    };
    // Each case names the mode tried first, which the server refuses, and the engine's log line
    // for the switch to the other one.
    const Case cases[] = {
        {"passive_refused", kFtpPassive, "Retrying the data connection using the PORT command.", "PORT "},
        {"active_refused", kFtpActive, "Retrying the data connection using the PASV command.", "PASV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
            // One flag refuses exactly one of the two commands, so the listing can only arrive
            // through the other.
            bool passiveRefused = c.mode == kFtpPassive;
            if (line == "PASV")
                passiveRefused ? s.Reply("502 PASV not allowed") : s.Reply(PassiveReply("227 (", s.ListenPassive()));
            else if (line.compare(0, 4, "PORT") == 0)
                passiveRefused ? s.Reply("200 PORT OK") : s.Reply("500 PORT not allowed");
            else if (line == "LIST")
                s.SendOverData("-rw-r--r-- 1 a b 1 Jan 1 2024 one\r\n");
            else
                Usual(s, line);
        });
        Driver d;
        Connect(d, server);
        if (HasFatalFailure())
            return;
        // The mode applies to data connections opened from here on, so it is set before List.
        d.ftp->SetDataConnectionType(c.mode);
        size_t before = d.sink->Count("ListingComplete");
        ASSERT_EQ(d.Status("ListingOpened", [&] { return d.ftp->List(0, nullptr); }), 0u) << d.sink->LogText();
        ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("ListingComplete") > before; }, 10000));
        EXPECT_EQ(d.sink->Last("ListingComplete")->status, 0u);
        EXPECT_TRUE(d.sink->Logged(kFtpLogEngine, c.logged)) << d.sink->LogText();
        // Exactly one line shows that the retry neither lost the listing nor delivered it twice.
        EXPECT_EQ(d.Lines(), std::vector<std::string>{"-rw-r--r-- 1 a b 1 Jan 1 2024 one"});
    }
}

// A listing whose data connection breaks is incomplete, whatever the
// server answers afterwards: it must not read as the whole folder.
TEST_F(ScriptedEngine, AListingCutByADataErrorFails)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "PASV")
            s.ReplyPassive();
        else if (line == "LIST") {
            // The opening reply lets List succeed, so the failure has to come from the end of the
            // listing.
            s.Reply("150 Here comes the directory listing.");
            if (s.OpenData(false))
                s.SendData("-rw-r--r-- 1 a b 1 Jan 1 2024 one\r\n");
            // The pause gives the line time to reach the engine. A reset may discard bytes that
            // the other side has not read yet.
            usleep(200000);
            s.ResetData();
            // The server claims success after the reset. The engine must let the data error win
            // over this 226.
            s.Reply("226 Directory send OK.");
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    size_t before = d.sink->Count("ListingComplete");
    ASSERT_EQ(d.Status("ListingOpened", [&] { return d.ftp->List(0, nullptr); }), 0u) << d.sink->LogText();
    ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("ListingComplete") > before; }, 10000));
    EXPECT_EQ(d.sink->Last("ListingComplete")->status, uint32_t(ECONNRESET)) << d.sink->LogText();
}

// A PASV reply naming another host: the data connection still goes to
// the control connection's peer, and the log says so.
TEST_F(ScriptedEngine, PassiveAddressOfAnotherHostIsNotFollowed)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "PASV") {
            // The port is real but the address is not the test's. The payload can arrive only if
            // the engine takes the port from the reply and keeps the address of the control
            // connection.
            int port = s.ListenPassive();
            s.Reply("227 Entering Passive Mode (10,20,30,40," + std::to_string(port / 256) + "," +
                    std::to_string(port % 256) + ")");
        } else if (line == "RETR file") {
            s.Reply("150 Opening");
            if (s.OpenData(false)) {
                s.SendData("payload");
                s.CloseData();
            }
            s.Reply("226 Done");
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); }), 0u)
        << d.sink->LogText();
    EXPECT_EQ(d.ReadAll(), "payload");
    // The data is read to its end before the close, which then reports the server's final reply.
    EXPECT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u);
    EXPECT_TRUE(d.sink->LoggedContaining("named 10.20.30.40")) << d.sink->LogText();
}

// In active mode a data connection from any host but the server's is
// refused, and the transfer ends with the server's final reply: its
// refusal, or at once the refused connection when the server says it sent
// the data.
struct ForeignDataCase {
    std::string name;
    std::string finalReply;
    // What the open request must end with; the transfer never counts as opened.
    uint32_t status;
};

// The test framework calls this to print a parameter in its messages. It has to be in the
// namespace of the type to be found, and without it the raw bytes would be shown.
void PrintTo(const ForeignDataCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForeignDataConnection : public ScriptedEngine, public ::testing::WithParamInterface<ForeignDataCase> {};

TEST_P(ForeignDataConnection, IsRefusedAndEndsTheTransfer)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "RETR file") {
            s.SetActiveSource("127.0.0.2");
            s.Reply("150 Opening");
            // The results are not checked, because the engine may drop the connection while the
            // script is still sending.
            s.OpenData(false);
            s.SendData("not from the server");
            s.CloseData();
            s.Reply(GetParam().finalReply);
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    d.ftp->SetDataConnectionType(kFtpActive);
    EXPECT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); }, 5000),
              GetParam().status)
        << d.sink->LogText();
    EXPECT_TRUE(d.sink->LoggedContaining("A data connection from 127.0.0.2 was refused")) << d.sink->LogText();
    // Not one byte from the foreign host may reach the consumer.
    EXPECT_EQ(d.sink->received, "");
    std::string reason;
    bool utf8 = false;
    d.ftp->GetLastReply(reason, utf8);
    // After a 226 the server's own words would read as success, so the engine puts its reason in
    // place of the last reply.
    if (GetParam().status == kFtpDataConnectionFailed) {
        EXPECT_EQ(reason, "A data connection from 127.0.0.2 was refused: it is not the server's address.");
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptedEngine, ForeignDataConnection,
                         ::testing::Values(ForeignDataCase{"server_refuses", "425 Can't open data connection.",
                                                           0xE0000425u},
                                           ForeignDataCase{"server_says_sent", "226 Transfer complete.",
                                                           kFtpDataConnectionFailed}),
                         twtest::NameOfCase());

// A server that sends nothing, or drips its answer a byte every 100 ms:
// each step waits the engine's time-out, then the control connection is
// closed and the step fails with a message naming it and the server.
struct SilentStepCase {
    std::string name;
    std::string greeting;   // empty: none at all
    // The delay between bytes of the greeting. At 100 the 45-byte greeting below needs about 4.5
    // seconds, well over the limit of 1 second, though each gap is far shorter. The limit must
    // therefore cover the whole answer and not start again with each byte.
    int greetingByteMs;
    std::string step;       // what the test asks once connected
    std::string named;      // the log's words for the step
};

// Gives the test framework a readable name to print for the parameter.
void PrintTo(const SilentStepCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentStep : public ScriptedEngine, public ::testing::WithParamInterface<SilentStepCase> {};

TEST_P(SilentStep, EndsWithTheTimeOut)
{
    const SilentStepCase& c = GetParam();
    ScriptedFtpServer::Options options;
    options.greeting = c.greeting;
    options.greetingByteMs = c.greetingByteMs;
    ScriptedFtpServer server(
        [&](FtpSession& s, const std::string& line) {
            // The dripped reply has over 30 bytes and so takes more than 3 seconds. PASS matches
            // no branch and gets no answer at all, which is the silence that the login case needs.
            if (line == "NOOP")
                s.Drip("200-One\n200-two\n200-three\n200 end", 100);
            else if (line == "RETR file")
                s.Reply("150 Opening");   // and no data connection
            else if (line.compare(0, 4, "PASS") != 0)
                Usual(s, line);
        },
        options);
    // The steps of Connect are written out here because the time-out has to be set before
    // connecting, and because two cases expect the connection itself to fail.
    ASSERT_TRUE(server.Start());
    Driver d;
    ASSERT_TRUE(d.ftp->Initialize(kFtpTlsNone, nullptr, true, false, false, false));
    d.ftp->SetReplyTimeout(1);
    const ftptest::Call* connected =
        d.Do("Connected", [&] { return d.ftp->Connect("127.0.0.1", uint16_t(server.port()), false); });
    ASSERT_TRUE(connected);
    // For the greeting cases this is already the result, and no branch below replaces it.
    uint32_t status = connected->status;
    if (c.step == "login") {
        ASSERT_EQ(status, 0u) << d.sink->LogText();
        ASSERT_EQ(d.Status("Login", [&] { return d.ftp->SendLogin("user", kFtpUser); }), 0xE0000331u);
        status = d.Status("Login", [&] { return d.ftp->SendLogin("secret", kFtpPass); });
    } else if (c.step == "noop") {
        ASSERT_EQ(status, 0u) << d.sink->LogText();
        status = d.Status("Noop", [&] { return d.ftp->Noop(); });
    } else if (c.step == "active") {
        ASSERT_EQ(status, 0u) << d.sink->LogText();
        // In active mode the server has to make the data connection. This script sends 150 and
        // never does.
        d.ftp->SetDataConnectionType(kFtpActive);
        status = d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); });
    }
    EXPECT_EQ(status, kFtpTimedOut) << d.sink->LogText();
    std::string expected = "No answer from 127.0.0.1:" + std::to_string(server.port()) + " within 1 seconds " + c.named;
    EXPECT_TRUE(d.sink->LoggedContaining(expected)) << expected << "\n" << d.sink->LogText();
    // The connection is given up after a time-out, since a late answer would be taken for the
    // reply to the next command.
    EXPECT_FALSE(d.ftp->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    ScriptedEngine, SilentStep,
    ::testing::Values(SilentStepCase{"no_greeting", "", 0, "connect", "for the greeting."},
                      SilentStepCase{"dripped_greeting", "220 A greeting that takes its time to arrive.", 100,
                                     "connect", "for the greeting."},
                      SilentStepCase{"dripped_reply", "220 Ready", 0, "noop", "to NOOP."},
                      SilentStepCase{"no_login_reply", "220 Ready", 0, "login", "to the login's PASS."},
                      SilentStepCase{"no_data_connection", "220 Ready", 0, "active",
                                     "for the data connection of RETR."}),
    twtest::NameOfCase());

// A data channel prepared for a transfer between two servers: the engine
// makes no data connection, and the prepared transfer sends only RETR.
TEST_F(ScriptedEngine, PreparedDataChannel)
{
    // Nothing in the test listens on the port named here, so an engine that tried to connect to it
    // would fail.
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "PASV")
            s.Reply("227 Entering Passive Mode (127,0,0,1,19,137)");
        else if (line == "RETR file") {
            s.Reply("150 Sending to the other server");
            s.Reply("226 Done");
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    const ftptest::Call* ready = d.Do("DataChannelReady", [&] { return d.ftp->PrepareDataChannel(kFtpTypeBinary, nullptr); });
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 0u);
    // The call hands over the port for the other server: 19 * 256 + 137 = 5001.
    EXPECT_EQ(ready->number, 19u * 256 + 137);
    EXPECT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", kFtpPrepared, nullptr); }), 0u);
    EXPECT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u) << d.sink->LogText();
    // The whole list is compared. TYPE and PASV come from the preparation, and the transfer must
    // not repeat them, because a second PASV would replace the port already handed out.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"TYPE I", "PASV", "RETR file"}));
}

// A request while one is outstanding, and Close against a server that
// never answers QUIT.
TEST_F(ScriptedEngine, BusyAndCloseTimeOut)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "NOOP") {
            // The delay keeps the first NOOP outstanding while the test makes its other requests.
            usleep(300 * 1000);
            s.Reply("200 OK");
        } else if (line != "QUIT")
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    // The engine is called directly, as the Driver's helpers would wait for the answer and leave
    // nothing outstanding.
    ASSERT_EQ(d.ftp->Noop(), kFtpPending);
    EXPECT_EQ(d.ftp->Noop(), kFtpBusy);
    EXPECT_EQ(d.ftp->PrintDirectory(), kFtpBusy);
    ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("Noop") == 1; }, 5000));
    // The refused requests returned kFtpBusy and must not produce a call later.
    EXPECT_EQ(d.sink->Count("Noop"), 1u);

    auto start = std::chrono::steady_clock::now();
    // Close sends QUIT and waits up to the given second for its reply. This server stays silent,
    // so the wait runs out.
    d.ftp->Close(1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return !d.ftp->IsConnected(); }, 5000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that Close did wait, with some room for a timer that fires early. The
    // upper bound shows that it gave up by itself.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(server.Received("QUIT"));
}

// TLS tests trust the test CA; "localhost" and "other" certificates.
class ScriptedTls : public twtest::WithFtpCertificates<ScriptedEngine> {};

void TlsCommands(FtpSession& s, const std::string& line)
{
    if (line == "AUTH TLS") {
        // The reply must go out as plain text before TLS starts, because the client begins its
        // handshake only after reading it.
        s.Reply("234 Proceed");
        s.StartTls();
    } else if (line == "PBSZ 0" || line == "PROT P" || line == "PROT C")
        s.Reply("200 OK");
    else if (line == "CCC") {
        // The reverse order of commands applies here: the answer to CCC is still encrypted, and
        // TLS ends only after it.
        s.Reply("200 Clearing control channel");
        s.EndTls();
    } else if (line == "NOOP") {
        // The text tells which way the command reached the server, so a test can see the state
        // from the log.
        s.Reply(s.tls() ? "200 encrypted" : "200 plain");
    } else
        Usual(s, line);
}

TEST_F(ScriptedTls, CertificateForAnotherHostIsRefused)
{
    ScriptedFtpServer server(TlsCommands, Options("other"));
    // Connect is not used here, as it demands success. Verification is on and the host asked for
    // is "localhost", while the certificate is for "other".
    ASSERT_TRUE(server.Start());
    Driver d;
    ASSERT_TRUE(d.ftp->Initialize(kFtpTlsExplicit, nullptr, false, false, false, false));
    const ftptest::Call* c = d.Do("Connected", [&] { return d.ftp->Connect("localhost", uint16_t(server.port()), false); });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->status, kFtpCertificateRejected) << d.sink->LogText();
    EXPECT_FALSE(d.ftp->IsConnected());
}

// CCC ends TLS on the control connection; what follows is plain text on
// the same connection.
TEST_F(ScriptedTls, ClearCommandChannelAfterLogin)
{
    ScriptedFtpServer server(TlsCommands, Options("localhost"));
    Driver d;
    // Verification is on and CCC is asked for, with the data channel left encrypted.
    Connect(d, server, kFtpTlsExplicit, false, true);
    if (HasFatalFailure())
        return;
    Login(d);
    // By the time the login has ended, the engine has already sent CCC.
    EXPECT_TRUE(server.Received("CCC"));
    const ftptest::Call* noop = d.Do("Noop", [&] { return d.ftp->Noop(); });
    ASSERT_TRUE(noop);
    EXPECT_EQ(noop->status, 0u);
    // Both sides must have left TLS at the same byte. If only one had, NOOP or its reply would be
    // unreadable.
    EXPECT_TRUE(d.sink->Logged(kFtpLogReceived, "200 plain")) << d.sink->LogText();
}

// "Unencrypted data channel": PROT C, and a plain data connection.
TEST_F(ScriptedTls, ClearDataChannel)
{
    ScriptedFtpServer server(
        [&](FtpSession& s, const std::string& line) {
            if (line == "PASV")
                s.ReplyPassive();
            else if (line == "RETR file") {
                s.Reply("150 Opening");
                if (s.OpenData(false)) {
                    s.SendData("clear bytes");
                    s.CloseData();
                }
                s.Reply("226 Done");
            } else
                TlsCommands(s, line);
        },
        Options("localhost"));
    Driver d;
    // Only the data channel is clear. The control connection stays in TLS, as CCC is not asked
    // for.
    Connect(d, server, kFtpTlsExplicit, false, false, true);
    if (HasFatalFailure())
        return;
    // The protection level is settled while connecting, before any login, so it is already on
    // record here.
    EXPECT_TRUE(server.Received("PROT C"));
    EXPECT_FALSE(server.Received("PROT P"));
    ASSERT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); }), 0u)
        << d.sink->LogText();
    EXPECT_EQ(d.ReadAll(), "clear bytes");
    EXPECT_EQ(d.Status("TransferClosed", [&] { return d.ftp->CloseTransfer(); }), 0u);
}

// Replies the engine must not trust: each request ends with a status
// through the sink, never a hang or a crash.
TEST_F(ScriptedEngine, BadReplies)
{
    struct Case {
        const char* name;
        std::string command;  // what the server answers oddly
        std::string reply;    // raw bytes
        const char* slot;
        uint32_t status;      // 0xFFFFFFFF: any failure
    };
    // Longer than the engine accepts for a path; the reply line itself is well formed.
    const std::string longPath(1100, 'p');
    // Each failing case breaks one rule: a size that is no number, a code of four digits or of
    // letters, a line without reasonable end, a field of 300 where a byte must fit, or five fields
    // instead of six. The bare line feeds are the odd reply that must still be accepted.
    const Case cases[] = {
        {"size_not_a_number", "SIZE f", "213 lots\r\n", "Size", kFtpBadSize},
        {"pwd_path_too_long", "PWD", "257 \"/" + longPath + "\" is current\r\n", "CurrentDirectory", kFtpFailure},
        {"code_not_three_digits", "NOOP", "2000 OK\r\n", "Noop", kFtpFailure},
        {"letters_for_code", "NOOP", "ok fine\r\n", "Noop", kFtpFailure},
        {"reply_longer_than_any_buffer", "NOOP", "200 " + std::string(100000, 'x') + "\r\n", "Noop", kFtpFailure},
        {"bare_line_feeds", "NOOP", "200-first\n200 last\n", "Noop", 0},
        {"closed_mid_reply", "NOOP", "200-first line\r\n20", "Noop", 0xFFFFFFFF},
        {"pasv_field_over_255", "PASV", "227 Entering Passive Mode (127,0,0,1,300,1)\r\n", "TransferOpened",
         kFtpDataConnectionFailed},
        {"pasv_too_few_fields", "PASV", "227 Entering Passive Mode (127,0,0,1,4)\r\n", "TransferOpened",
         kFtpDataConnectionFailed},
        {"epsv_bad_delimiter", "PASV", "229 Entering Extended Passive Mode (!!!1234!)\r\n", "TransferOpened",
         kFtpDataConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
            if (line == c.command) {
                s.SendRaw(c.reply);
                // Only this case hangs up. The others leave the connection open, so their failure
                // must come from the reply itself.
                if (std::string(c.name) == "closed_mid_reply")
                    s.Hangup();
            } else
                Usual(s, line);
        });
        Driver d;
        // Without this a bad PASV reply would make the engine try PORT, which the server accepts,
        // and the expected status would not be seen.
        d.sink->activeAllowed = false;
        Connect(d, server);
        if (HasFatalFailure())
            return;
        // The request has to match the slot, since Do waits for a call of that name.
        std::function<uint32_t()> request;
        std::string slot = c.slot;
        if (slot == "Size")
            request = [&] { return d.ftp->Size("f", kFtpTypeBinary); };
        else if (slot == "CurrentDirectory")
            request = [&] { return d.ftp->PrintDirectory(); };
        else if (slot == "Noop")
            request = [&] { return d.ftp->Noop(); };
        else
            request = [&] { return d.ftp->OpenTransfer("f", 0, nullptr); };
        const ftptest::Call* call = d.Do(slot, request);
        ASSERT_TRUE(call);
        if (c.status == 0xFFFFFFFF)
            EXPECT_NE(call->status, 0u);
        else
            EXPECT_EQ(call->status, c.status) << d.sink->LogText();
        if (slot == "CurrentDirectory") {
            // A path that is too long is dropped whole, because a shortened one would name another
            // folder.
            EXPECT_EQ(call->text, "");
        }
    }
}

// The server hangs up in the middle of a download.
TEST_F(ScriptedEngine, ServerClosesMidTransfer)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "PASV")
            s.ReplyPassive();
        else if (line == "RETR file") {
            s.Reply("150 Opening");
            if (s.OpenData(false))
                s.SendData(std::string(10000, 'd'));
            // The data connection ends in good order, just as after a complete file. Only the
            // missing final reply tells that something went wrong.
            s.CloseData();
            s.Hangup();
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); }), 0u);
    // The buffer holds more than the 10000 bytes sent, so one Read is enough to run into the end
    // of the data.
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(65536));
    d.ftp->Read(buffer);
    // Nobody called CloseTransfer; the engine reports the end of the transfer itself when the
    // control connection is lost.
    ASSERT_TRUE(twtest::PumpUntil([&] { return d.sink->Count("TransferClosed") > 0; }, 10000)) << d.sink->LogText();
    EXPECT_NE(d.sink->Last("TransferClosed")->status, 0u);
    EXPECT_FALSE(d.ftp->IsConnected());
    VUnknownPointer<IBuffer> more(new VBasicBuffer(65536));
    // A later Read is refused by its return value and must not wait for data.
    EXPECT_EQ(d.ftp->Read(more), kFtpNoDataConnection);
}

// The consumer's idle time-out: Abort fails the open transfer through its
// slot with the given status and closes the connection.
TEST_F(ScriptedEngine, AbortFailsTheOpenTransfer)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        if (line == "PASV")
            s.ReplyPassive();
        else if (line == "RETR file") {
            s.Reply("150 Opening");
            // The data connection is opened and then left alone, without data or a final reply, so
            // the transfer is still open when Abort comes.
            s.OpenData(false);
        } else
            Usual(s, line);
    });
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(d.Status("TransferOpened", [&] { return d.ftp->OpenTransfer("file", 0, nullptr); }), 0u);
    d.ftp->Abort(kFtpTimedOut);
    // There is no waiting here: Abort makes the call before it returns.
    ASSERT_TRUE(d.sink->Last("TransferClosed"));
    EXPECT_EQ(d.sink->Last("TransferClosed")->status, kFtpTimedOut);
    EXPECT_EQ(d.sink->Count("TransferClosed"), 1u);
    EXPECT_FALSE(d.ftp->IsConnected());
    // Lets calls already queued run. None of them may report the closing a second time or add a
    // Disconnected.
    twtest::UntilQueuedRan();
    EXPECT_EQ(d.sink->Count("TransferClosed"), 1u);
    EXPECT_EQ(d.sink->Count("Disconnected"), 0u);
}

// CR, LF and NUL never reach the wire inside an argument.
TEST_F(ScriptedEngine, LineBreaksInArgumentsAreRefused)
{
    ScriptedFtpServer server(Usual);
    Driver d;
    Connect(d, server);
    if (HasFatalFailure())
        return;
    // Sent as it stands, this would be two commands, and the server would carry out the second.
    const std::string bad = "name\r\nDELE everything";
    // The list covers second arguments as well, such as the new name in Rename and the last text
    // of OpenTransfer, because each one ends up in a command line.
    std::vector<std::function<uint32_t()>> requests = {
        [&] { return d.ftp->SendLogin(bad.c_str(), kFtpUser); },
        [&] { return d.ftp->SendLogin(bad.c_str(), kFtpPass); },
        [&] { return d.ftp->Delete(bad.c_str()); },
        [&] { return d.ftp->MakeDirectory("a\nb"); },
        [&] { return d.ftp->Rename("a", bad.c_str()); },
        [&] { return d.ftp->Site(bad.c_str()); },
        [&] { return d.ftp->SendCommand(bad.c_str()); },
        [&] { return d.ftp->List(0, bad.c_str()); },
        [&] { return d.ftp->OpenTransfer(bad.c_str(), 0, nullptr); },
        [&] { return d.ftp->OpenTransfer("f", 0, "1\r\nDELE x"); },
        [&] { return d.ftp->Size(bad.c_str(), kFtpTypeBinary); },
    };
    // The refusal is the return value, so nothing is sent and no call follows.
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i](), kFtpFailure) << i;
    EXPECT_EQ(d.ftp->SendCommand(""), kFtpFailure);
    // A working NOOP shows that the refusals left the connection usable. As commands arrive in
    // order, any line sent before it is also on the server's list by now.
    EXPECT_EQ(d.Status("Noop", [&] { return d.ftp->Noop(); }), 0u);
    for (const std::string& line : server.commands())
        EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

}  // namespace
