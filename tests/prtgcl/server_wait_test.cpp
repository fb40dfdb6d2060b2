// The console tool against servers that keep it waiting or keep breaking
// off: every step ends with the configured time-out, and /RetryCount bounds
// the reconnects, at connect time and during a transfer. And against one
// that lists, in a folder it downloads, paths as names or names no path
// can be made of.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "remote_site.h"

#include "support/case_names.h"
#include "support/peer.h"
#include "support/scripted_ftp_server.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

using prtgcltest::CountOf;
using prtgcltest::RunDetached;
using twtest::FtpSession;
using twtest::ScriptedFtpServer;

namespace {

// A configuration folder whose Global.ini gives the connections' idle
// time-out (0: none).
std::string ConfigWithIdleTimeout(twtest::TempDir& dir, int seconds = 0)
{
    std::string config = dir.path() + "/cfg";
    mkdir(config.c_str(), 0700);
    char value[16];
    snprintf(value, sizeof value, "%08X", unsigned(seconds));
    dir.Write("cfg/Global.ini", std::string("D:\"Connection Idle Timeout\"=") + value + "\n");
    return config;
}

// The login and the steps around a download of one file in "/"; a
// password "silence" is never answered.
void LoggedIn(FtpSession& s, const std::string& line)
{
    if (line != "PASS silence")
        twtest::AnswerLoggedInSteps(s, line);
}

// A scripted FTP server's answers for a folder "/d" whose LIST holds the
// `names` (files of 5 bytes): the one named `served` holds "good\n", every
// other is refused with `refusal`.
ScriptedFtpServer::Handler FolderD(const std::vector<std::string>& names, const std::string& served,
                                   const std::string& refusal)
{
    return [=](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "PASV") {
            s.ReplyPassive();
        } else if (line == "CWD /d") {
            s.Reply("250 OK");
        } else if (verb == "LIST") {
            std::string listing;
            for (const std::string& name : names)
                listing += "-rw-r--r-- 1 u g 5 Dec  1 10:00 " + name + "\r\n";
            s.SendOverData(listing);
        } else if (!served.empty() && line == "RETR /d/" + served) {
            s.SendOverData("good\n");
        } else if (verb == "RETR") {
            s.Reply(refusal);
        } else {
            LoggedIn(s, line);
        }
    };
}

// Adds to `words` a download synchronize of the server's "/d" into `into`:
// a synchronize names a saved session, written here into dir's "cfg" for
// the scripted FTP server on `port`.
void AddQuickSyncOfFolderD(std::vector<std::string>& words, twtest::TempDir& dir, int port, const std::string& into)
{
    mkdir((dir.path() + "/cfg/Sessions").c_str(), 0700);
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", unsigned(port));
    dir.Write("cfg/Sessions/scripted.ini", std::string("S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=127.0.0.1\n"
                                                       "S:\"Username\"=u\nD:\"Transfer Port\"=") +
                                               hex + "\n");
    words.insert(words.end(), {"/QuickSync", into, "scripted", "/d", "download"});
}

// A line of the connect as the run logs it for attempt `attempt` of
// `attempts`: `line` ("Connecting to HOST:PORT", a "No answer" line) without
// its stop, then the attempt.
std::string OfAttempt(const std::string& line, int attempt, int attempts)
{
    return line + " (attempt " + std::to_string(attempt) + " of " + std::to_string(attempts) + ").";
}

// What a run that met the same silence on each of `attempts` connects logs:
// each attempt's connecting line and its "No answer" line, once, named.
void ExpectEachAttemptNamed(const std::string& output, int port, const std::string& awaited, int attempts)
{
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string silence = "No answer from " + host + " within 2 seconds " + awaited;
    for (int attempt = 1; attempt <= attempts; attempt++) {
        EXPECT_EQ(CountOf(output, OfAttempt("Connecting to " + host, attempt, attempts)), 1u) << attempt << "\n"
                                                                                            << output;
        EXPECT_EQ(CountOf(output, OfAttempt(silence, attempt, attempts)), 1u) << attempt << "\n" << output;
    }
}

struct SilentServerCase {
    std::string name;
    std::string greeting;   // empty: none at all
    int greetingByteMs;
    std::string named;      // the step as the message names it, without the stop
    std::string password;   // "silence" is never answered
};

void PrintTo(const SilentServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentFtpServer : public ::testing::TestWithParam<SilentServerCase> {};

TEST_P(SilentFtpServer, EachStepEndsWithTheIdleTimeOut)
{
    const SilentServerCase& c = GetParam();
    ScriptedFtpServer::Options options;
    options.greeting = c.greeting;
    options.greetingByteMs = c.greetingByteMs;
    ScriptedFtpServer server(
        [](FtpSession& s, const std::string& line) {
            if (line == "SYST")
                s.Drip("215-The system\n215-comes slowly,\n215-one byte\n215 UNIX at a time", 100);
            else
                LoggedIn(s, line);
        },
        options);
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir, 2);
    std::string url = "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/x";
    twtest::ProcessResult run = RunDetached(
        {"/F", config, "/RetryCount", "1", "/RetryDelay", "0", "/Password", c.password, url, dir.path()}, std::string(),
        {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    // The first attempt and the one retry /RetryCount allows.
    ExpectEachAttemptNamed(run.output, server.port(), c.named, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, SilentFtpServer,
    ::testing::Values(SilentServerCase{"no_greeting", "", 0, "for the greeting", "pw"},
                      SilentServerCase{"dripped_greeting", "220 A greeting that takes its time to arrive.", 100,
                                       "for the greeting", "pw"},
                      SilentServerCase{"no_login_reply", "220 Ready", 0, "to the login's PASS", "silence"},
                      SilentServerCase{"dripped_reply", "220 Ready", 0, "to SYST", "pw"}),
    twtest::NameOfCase());

// A server that goes silent after the login, at each step a run waits on:
// the step ends with the time-out the control stages use, named, /RetryCount
// reconnects, and the run ends with the status of a server that did not
// answer; nothing says the server closed the connection.
struct FtpStallCase {
    std::string name;
    std::string silentAt;   // the command line left unanswered, or a data stage below
    std::string named;
    int attempts;           // the first and the reconnects that meet the silence again
};

// How many lines of the run's output say `text` as their own message (not
// as the reason in another's).
size_t CountLinesSaying(const std::string& output, const std::string& text)
{
    size_t count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.rfind(": " + text);
        if (at == std::string::npos || at == 0 || line[at - 1] != ')')
            continue;
        // "Session(ID): ", "Transfer(ID): ", "Operation(ID): ", not "(0x...): ".
        size_t open = line.rfind('(', at);
        if (open != std::string::npos && open > 0 && isalpha((unsigned char)line[open - 1]))
            ++count;
    }
    return count;
}

// A run that a server's silence cannot keep for good: killed after two
// minutes, far beyond any time-out of these tests.
twtest::ProcessResult RunWithin(std::vector<std::string> words, const prtgcltest::Environment& env)
{
    prtgcltest::SettleFolderOf(words);
    words.insert(words.begin(), {"timeout", "-s", "KILL", "120", "setsid", "-w", TW_PRTGCL});
    return twtest::RunProcess(words, std::string(), env);
}

void PrintTo(const FtpStallCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpStallAfterLogin : public ::testing::TestWithParam<FtpStallCase> {};

TEST_P(FtpStallAfterLogin, EndsWithTheTimeOutNamingTheStep)
{
    const FtpStallCase& c = GetParam();
    const std::string file(100, 'f');
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (line == c.silentAt || verb == c.silentAt)
            return;
        if (verb == "PASV")
            s.ReplyPassive();
        else if ((c.silentAt == "list data" && verb == "LIST") || (c.silentAt == "retr data" && verb == "RETR")) {
            // The data connection is taken, then nothing more comes.
            s.Reply("150 Opening data connection");
            if (s.OpenData(false) && verb == "RETR")
                s.SendData(file.substr(0, 10));
        } else if (c.silentAt == "no 226" && verb == "RETR") {
            s.Reply("150 Opening data connection");
            if (s.OpenData(false)) {
                s.SendData(file);
                s.CloseData();
            }
        } else if (!twtest::ServeResumableFile(s, line, "/x", file))
            LoggedIn(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir, 2);
    std::string url = "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/x";
    twtest::ProcessResult run = RunWithin({"/F", config, "/RetryCount", std::to_string(c.attempts - 1), "/RetryDelay",
                                           "0", "/Password", "pw", url, dir.path() + "/"},
                                          {{"HOME", dir.path()}});
    EXPECT_EQ(run.exitCode, 66) << run.output;
    std::string message = "No answer from 127.0.0.1:" + std::to_string(server.port()) + " within 2 seconds " + c.named;
    // Each line names the attempt of its connection before the stop.
    message.replace(message.size() - 1, 1, " (attempt ");
    EXPECT_EQ(CountLinesSaying(run.output, message), size_t(c.attempts)) << message << "\n" << run.output;
    EXPECT_EQ(run.output.find("closed the control connection"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Unknown application error"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, FtpStallAfterLogin,
    // A reconnect knows the login folder already and asks no PWD again, and
    // it finds a file whose data all came before the missing 226 whole.
    ::testing::Values(FtpStallCase{"pwd", "PWD", "to PWD.", 1}, FtpStallCase{"pasv", "PASV", "to PASV.", 2},
                      FtpStallCase{"list", "LIST /x", "to LIST.", 2},
                      FtpStallCase{"list_data", "list data", "on the data connection of LIST.", 2},
                      FtpStallCase{"retr_data", "retr data", "on the data connection of RETR.", 2},
                      FtpStallCase{"missing_226", "no 226", "for the end of RETR.", 1}),
    twtest::NameOfCase());

// The same over SFTP: a server that never answers the version exchange, a
// folder's OPENDIR or a file's READ.
struct SftpStallCase {
    std::string name;
    std::string fault;   // of tests/filesystems/scripted_sftp_server.py
    std::string run;     // "list" the folder, download the "folder" or a "file" in it
    std::string named;
    int attempts;        // a /List meets a lost connection once: it makes none again
};

void PrintTo(const SftpStallCase& c, std::ostream* out)
{
    *out << c.name;
}

// Once the site's server runs: its configuration with a time-out of two
// seconds. False with `why`.
bool PrepareWithTwoSecondWait(prtgcltest::RemoteSite& site, std::string& why)
{
    if (!site.Prepare(why))
        return false;
    std::ofstream(site.config() + "/Global.ini", std::ios::app) << "D:\"Connection Idle Timeout\"=00000002\n";
    return true;
}

class SftpStallAfterLogin : public ::testing::TestWithParam<SftpStallCase> {};

TEST_P(SftpStallAfterLogin, EndsWithTheTimeOutNamingTheStep)
{
    const SftpStallCase& c = GetParam();
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--fault " + c.fault)}};
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!PrepareWithTwoSecondWait(site, why))
        TW_SKIP_WITHOUT_PEER(why);
    site.MakeFile("x.bin", std::string(100000, 'x'));
    std::vector<std::string> words = {"/F", site.config(), "/RetryCount", "1", "/RetryDelay", "0", "/AcceptHostKeys",
                                      "/Password", site.password()};
    if (c.run == "list")
        words.insert(words.end(), {"/List", site.Url(site.base())});
    else
        words.insert(words.end(), {site.Url(site.base() + (c.run == "file" ? "/x.bin" : "/")), site.local().path() + "/"});
    twtest::ProcessResult run = RunWithin(words, site.Env());
    EXPECT_EQ(run.exitCode, 66) << run.output;
    std::string message =
        "No answer from 127.0.0.1:" + std::to_string(site.peer().port()) + " within 2 seconds " + c.named;
    // Each line names the attempt of its connection before the stop.
    message.replace(message.size() - 1, 1, " (attempt ");
    EXPECT_EQ(CountLinesSaying(run.output, message), size_t(c.attempts)) << message << "\n" << run.output;
    EXPECT_EQ(run.output.find("Unknown application error"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, SftpStallAfterLogin,
    ::testing::Values(SftpStallCase{"version_exchange", "silent-init", "list", "to the SFTP start-up.", 2},
                      SftpStallCase{"opendir_list", "silent-opendir", "list", "to the SFTP request OPENDIR.", 1},
                      SftpStallCase{"opendir_download", "silent-opendir", "folder", "to the SFTP request OPENDIR.", 2},
                      SftpStallCase{"read", "silent-read", "file", "to the SFTP request READ.", 2}),
    twtest::NameOfCase());

// Files that open and come whole keep the time-out's watch going: the
// server going silent at a later file's OPEN still ends the run with it.
TEST(SftpStallAtALaterFile, EndsWithTheTimeOutAfterTheFilesBefore)
{
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--silent-from-open 30")}};
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!PrepareWithTwoSecondWait(site, why))
        TW_SKIP_WITHOUT_PEER(why);
    // More files than a connection opens ahead: the 30th OPEN goes out only
    // once earlier files have ended.
    for (int i = 0; i < 40; i++)
        site.MakeFile("f" + std::to_string(i) + ".bin", std::string(3000, char('a' + i % 26)));
    twtest::ProcessResult run =
        RunWithin({"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/Password", site.password(),
                   site.Url(site.base() + "/"), site.local().path() + "/"},
                  site.Env());
    EXPECT_EQ(run.exitCode, 66) << run.output;
    std::string message = "No answer from 127.0.0.1:" + std::to_string(site.peer().port()) +
                          " within 2 seconds to the SFTP request ";
    EXPECT_EQ(CountLinesSaying(run.output, message), 1u) << run.output;
    std::ifstream first(site.local().path() + "/" + site.base().substr(site.base().rfind('/') + 1) + "/f0.bin",
                        std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, std::string(3000, 'a')) << run.output;
}

// A server that ends the key exchange and then holds the login (its look-up
// of the user's keys never returns, as behind a hung directory service): the
// login ends with the time-out, on each attempt, with no question open.
TEST(SilentLogin, EndsWithTheTimeOutForTheLogin)
{
    twtest::SshdOptions options;
    options.options = {"AuthorizedKeysFile=none", "AuthorizedKeysCommand=/usr/bin/sleep 3600",
                       "AuthorizedKeysCommandUser=nobody"};
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!PrepareWithTwoSecondWait(site, why))
        TW_SKIP_WITHOUT_PEER(why);
    twtest::ProcessResult run =
        RunWithin({"/F", site.config(), "/RetryCount", "1", "/RetryDelay", "0", "/AcceptHostKeys", "/NoPrompt", "/I",
                   site.sshd()->clientKeyPath(), "/Password", site.password(), "/List", site.Url(site.base())},
                  site.Env());
    EXPECT_EQ(run.exitCode, 66) << run.output;
    ExpectEachAttemptNamed(run.output, site.peer().port(), "for the login", 2);
}

// A server that refuses PASV gets PORT; the data connection then comes
// from another address and is refused, and the server's "226" ends the
// download at once with that reason.
TEST(ForeignDataConnection, EndsTheDownloadWithTheRefusal)
{
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "PASV" || verb == "EPSV")
            s.Reply("502 Passive mode is off");
        else if (verb == "LIST" || verb == "RETR") {
            s.SetActiveSource("127.0.0.2");
            s.Reply("150 Opening data connection");
            if (s.OpenData(false)) {
                s.SendData(verb == "LIST" ? "-rw-r--r-- 1 u g 5 Dec  1 10:00 f.txt\r\n" : "from elsewhere");
                s.CloseData();
            }
            s.Reply("226 Transfer complete");
        } else
            LoggedIn(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir);
    std::string url = "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/f.txt";
    twtest::ProcessResult run =
        RunDetached({"/F", config, "/RetryCount", "0", "/Password", "pw", url, dir.path() + "/"}, std::string(),
                    {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    EXPECT_TRUE(server.Received("RETR /f.txt")) << run.output;
    EXPECT_NE(run.output.find("SUMMARY: f.txt: File f.txt could not be opened by server: A data connection from "
                              "127.0.0.2 was refused: it is not the server's address."),
              std::string::npos)
        << run.output;
    struct stat none {};
    EXPECT_TRUE(stat(dir.File("f.txt").c_str(), &none) != 0 || none.st_size == 0);
}

// A listener that takes the connection and never sends its SSH
// identification: the connect ends with the idle time-out, /RetryCount
// times over, for SFTP and SCP alike.
class SilentSshServer : public ::testing::TestWithParam<std::string> {};

TEST_P(SilentSshServer, ConnectEndsWithTheIdleTimeOut)
{
    twtest::SocatPeer silent(twtest::SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(silent);
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir, 2);
    std::string url = GetParam() + "://u@127.0.0.1:" + std::to_string(silent.port()) + "/x";
    twtest::ProcessResult run = RunDetached({"/F", config, "/RetryCount", "1", "/RetryDelay", "0", "/AcceptHostKeys",
                                             "/Password", "pw", url, dir.path()},
                                            std::string(), {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    ExpectEachAttemptNamed(run.output, silent.port(), "to the connection (SSH identification and key exchange)", 2);
    // Ours went out: the wait was the server's.
    EXPECT_EQ(CountOf(silent.received(), "SSH-2.0-"), 2u) << silent.received();
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, SilentSshServer, ::testing::Values("sftp", "scp"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return twtest::CaseName(info.param);
                         });

// An identification line too long to be one: the program's own message
// keeps its line break, each of its lines printed with the run's prefix,
// and only the server's text in it is escaped.
TEST(OverlongSshIdentification, IsNamedOnTheProgramsOwnLines)
{
    twtest::SocatPeer server(twtest::SocatPeer::Mode::Exec);
    std::string ident(300, 'x');
    ident[10] = '\x1b';
    std::string hex;
    for (unsigned char c : ident + "\r\n") {
        char two[3];
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    server.SetScript("send " + hex + "\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(server);
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir);
    std::string url = "sftp://u@127.0.0.1:" + std::to_string(server.port()) + "/x";
    twtest::ProcessResult run =
        RunDetached({"/F", config, "/RetryCount", "0", "/Password", "pw", url, dir.path()}, std::string(),
                    {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    size_t at = run.output.find(": Identifier string was not received, was too long, or contained invalid content:\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    size_t next = run.output.find('\n', at) + 1;
    std::string prefix = run.output.substr(run.output.rfind('\n', at) + 1, run.output.find(": ", at) + 2 -
                                                                                (run.output.rfind('\n', at) + 1));
    // The server's line as far as it was read, the escape shown escaped.
    std::string line = run.output.substr(next, run.output.find('\n', next) - next);
    std::string start = prefix + "(" + ident.substr(0, 10) + "\\x1bxxx";
    EXPECT_EQ(line.substr(0, start.size()), start) << run.output;
    EXPECT_EQ(line.substr(line.size() - 2), "x)") << run.output;
}

// A server whose session dies five times in the middle of a download (as
// when its process is killed): /RetryCount bounds the reconnects of the
// transfer, and each names why it happened.
struct BrokenDownloadCase {
    std::string name;
    std::string retryCount;
    size_t reconnects;   // what the count allows of the five
    bool succeeds;
};

void PrintTo(const BrokenDownloadCase& c, std::ostream* out)
{
    *out << c.name;
}

class BrokenDownload : public ::testing::TestWithParam<BrokenDownloadCase> {};

TEST_P(BrokenDownload, ReconnectsWithinTheRetryCount)
{
    const size_t kChunk = 20000;
    const std::string content(6 * kChunk, 'd');
    std::atomic<int> breaks{0};
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "PASV")
            s.ReplyPassive();
        else if (!twtest::ServeResumableFile(s, line, "/big.bin", content, [&](FtpSession& s, size_t offset) {
                     if (breaks >= 5)
                         return false;
                     // One more chunk arrives, then the session is gone.
                     ++breaks;
                     s.SendData(content.substr(offset, kChunk));
                     s.ResetData();
                     s.Hangup();
                     return true;
                 }))
            LoggedIn(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir);
    std::string url = "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/big.bin";
    twtest::ProcessResult run = RunDetached({"/F", config, "/RetryCount", GetParam().retryCount, "/RetryDelay", "0",
                                             "/Password", "pw", url, dir.path() + "/"},
                                            std::string(), {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, -1) << "killed";
    EXPECT_EQ(run.exitCode == 0, GetParam().succeeds) << run.output;
    EXPECT_EQ(CountOf(run.output, "Reconnecting to 127.0.0.1."), GetParam().reconnects) << run.output;
    EXPECT_EQ(CountOf(run.output, "because the connection was lost: Service not available: the server closed the "
                                  "control connection."),
              GetParam().reconnects)
        << run.output;
    if (!GetParam().succeeds) {
        EXPECT_NE(run.output.find("no reconnect is left of the " + GetParam().retryCount), std::string::npos)
            << run.output;
    }
    EXPECT_EQ(run.output.find("Unknown application error"), std::string::npos) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(dir.File("big.bin")) == content, GetParam().succeeds);
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, BrokenDownload,
                         ::testing::Values(BrokenDownloadCase{"retry_count_0", "0", 0, false},
                                           BrokenDownloadCase{"retry_count_2", "2", 2, false},
                                           BrokenDownloadCase{"retry_count_5", "5", 5, true}),
                         twtest::NameOfCase());

// A folder whose LIST or MLSD holds names that are paths beside a real file,
// copied or synchronized: the run leaves each out, names it once, counts it
// as skipped in the summary and never asks the server for it.
struct PathNamesCase {
    std::string name;
    bool machine;       // MLSD, else LIST
    bool synchronize;   // /QuickSync ... download, else a copy of the folder
};

void PrintTo(const PathNamesCase& c, std::ostream* out)
{
    *out << c.name;
}

class PathNamesInAFolder : public ::testing::TestWithParam<PathNamesCase> {};

TEST_P(PathNamesInAFolder, AreLeftOutNamedAndCountedAsSkipped)
{
    const PathNamesCase& c = GetParam();
    const char* paths[] = {"../evil", "a/../../evil", "sub/../../evil"};
    ScriptedFtpServer server([&](FtpSession& s, const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        if (verb == "FEAT")
            s.Reply(c.machine ? "211-Features:\n MLST type*;size*;modify*;\n MLSD\n211 End" : "211 No features");
        else if (verb == "PASV")
            s.ReplyPassive();
        else if (line == "CWD /d")
            s.Reply("250 OK");
        else if (verb == "LIST" || verb == "MLSD") {
            std::string listing;
            for (const char* name : {"good", paths[0], paths[1], paths[2]})
                listing += (verb == "MLSD" ? std::string("type=file;size=5;modify=20261201100000; ")
                                           : std::string("-rw-r--r-- 1 u g 5 Dec  1 10:00 ")) +
                           name + "\r\n";
            s.SendOverData(listing);
        } else if (line == "RETR /d/good")
            s.SendOverData("good\n");
        else if (verb == "RETR")
            s.Reply("550 No such file");
        else
            LoggedIn(s, line);
    });
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir);
    std::string into = dir.path() + "/into";
    mkdir(into.c_str(), 0700);
    std::vector<std::string> words = {"/F", config, "/RetryCount", "0", "/Password", "pw"};
    if (c.synchronize) {
        AddQuickSyncOfFolderD(words, dir, server.port(), into);
    } else {
        words.insert(words.end(), {"ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/d/", into + "/"});
    }
    twtest::ProcessResult run = RunDetached(words, std::string(), {{"HOME", dir.path()}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(into + (c.synchronize ? "/good" : "/d/good")), "good\n") << run.output;
    EXPECT_EQ(twtest::RunProcess({"find", dir.path(), "-name", "*evil*"}).output, "");
    for (const char* name : paths) {
        EXPECT_EQ(CountOf(run.output, std::string("Skipping '") + name + "'"), 1u) << name << "\n" << run.output;
        EXPECT_EQ(CountOf(run.output, std::string("SUMMARY: ") + name + ": Skipped"), 1u) << name << "\n"
                                                                                         << run.output;
    }
    EXPECT_NE(run.output.find("SUMMARY: Transferred 1 files successfully."), std::string::npos) << run.output;
    bool listed = false;
    for (const std::string& command : server.commands()) {
        EXPECT_EQ(command.find("evil"), std::string::npos) << command;
        listed = listed || command.compare(0, 4, c.machine ? "MLSD" : "LIST") == 0;
    }
    EXPECT_TRUE(listed) << "the listing was of the case's kind";
}

// A folder whose listing holds, beside a real file, a name no path can be
// made of: one holding a NUL (cut short it names another file) and one that
// is not UTF-8. Each is refused alone, named with its bytes escaped, failed
// in the summary; the real file is copied and the run fails as a failed
// file does.
struct UnreadableNameCase {
    std::string name;
    bool sftp;            // through sshd and the scripted SFTP server, else the scripted FTP server
    std::string listed;   // the name's bytes as the server lists it
    std::string fault;    // of tests/filesystems/scripted_sftp_server.py
    std::string shown;    // as the console names it
    std::string reason;   // the end of its "Skipping" line
    std::string failed;   // its word in the summary
};

void PrintTo(const UnreadableNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnreadableNameInAFolder : public ::testing::TestWithParam<UnreadableNameCase> {};

TEST_P(UnreadableNameInAFolder, IsRefusedAloneNamedAndFailsTheRun)
{
    const UnreadableNameCase& c = GetParam();
    ScriptedFtpServer ftp(FolderD({"good", c.listed}, "good", "550 No such file"));
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--fault " + c.fault)}};
    prtgcltest::RemoteSite site(prtgcltest::kSftp, options);
    twtest::TempDir dir("prtgcl");
    std::vector<std::string> words;
    std::string into = dir.path() + "/into";
    mkdir(into.c_str(), 0700);
    prtgcltest::Environment env = {{"HOME", dir.path()}};
    if (c.sftp) {
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
        mkdir((site.base() + "/d").c_str(), 0755);
        site.Own(site.base() + "/d");
        site.MakeFile("d/good", "good\n");
        words = {"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/Password", site.password(),
                 site.Url(site.base() + "/d/"), into + "/"};
        env = site.Env();
    } else {
        ASSERT_TRUE(ftp.Start());
        words = {"/F", ConfigWithIdleTimeout(dir), "/RetryCount", "0", "/Password", "pw",
                 "ftp://u@127.0.0.1:" + std::to_string(ftp.port()) + "/d/", into + "/"};
    }
    env["LC_ALL"] = "C.UTF-8";
    twtest::ProcessResult run = RunDetached(words, std::string(), env);
    EXPECT_EQ(run.exitCode, 28) << run.output;
    EXPECT_EQ(twtest::ReadFileContents(into + "/d/good"), "good\n") << run.output;
    EXPECT_EQ(twtest::RunProcess({"ls", "-A", into + "/d"}).output, "good\n");
    EXPECT_EQ(CountOf(run.output, "Skipping '" + c.shown + "': " + c.reason), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "SUMMARY: " + c.shown + ": " + c.failed), 1u) << run.output;
    EXPECT_NE(run.output.find("SUMMARY: Transferred 1 files successfully."), std::string::npos) << run.output;
    if (!c.sftp) {
        for (const std::string& command : ftp.commands())
            EXPECT_EQ(command.find("name.txt"), std::string::npos) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, UnreadableNameInAFolder,
    ::testing::Values(
        UnreadableNameCase{"sftp_nul", true, "", "nul-name", "nul\\x00name.txt", "the name holds a NUL byte",
                           "Failed: the name holds a NUL byte."},
        UnreadableNameCase{"sftp_not_utf8", true, "", "latin1-name", "caf\\xE9.txt",
                           "the name is not text in the locale's character set",
                           "Failed: the name is not text in the locale's character set."},
        UnreadableNameCase{"ftp_nul", false, std::string("nul\0name.txt", 12), "", "nul\\x00name.txt",
                           "the name holds a NUL byte", "Failed: the name holds a NUL byte."},
        UnreadableNameCase{"ftp_not_utf8", false, "caf\xe9.txt", "", "caf\\xE9.txt",
                           "the name is not text in the locale's character set",
                           "Failed: the name is not text in the locale's character set."}),
    twtest::NameOfCase());

// A synchronize whose file the server refuses ends with a line that says
// how it went in words, not as a bare status code.
TEST(QuickSyncRefused, EndsNamingTheFailureInWords)
{
    ScriptedFtpServer server(FolderD({"good"}, "", "550 Permission denied"));
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir);
    std::string into = dir.path() + "/into";
    mkdir(into.c_str(), 0700);
    std::vector<std::string> words = {"/F", config, "/RetryCount", "0", "/Password", "pw"};
    AddQuickSyncOfFolderD(words, dir, server.port(), into);
    twtest::ProcessResult run = RunDetached(words, std::string(), {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Synchronize operation completed: "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Synchronize operation completed: 0x"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, PathNamesInAFolder,
                         ::testing::Values(PathNamesCase{"copy_list", false, false},
                                           PathNamesCase{"copy_mlsd", true, false},
                                           PathNamesCase{"synchronize_list", false, true},
                                           PathNamesCase{"synchronize_mlsd", true, true}),
                         twtest::NameOfCase());

}  // namespace
