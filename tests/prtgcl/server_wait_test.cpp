// The console tool against servers that keep it waiting or keep breaking
// off: every step ends with the configured time-out, and /RetryCount bounds
// the reconnects, at connect time and during a transfer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>

#include "support/case_names.h"
#include "support/peer.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

using prtgcltest::CountOf;
using prtgcltest::RunDetached;
using twtest::FtpSession;
using twtest::ScriptedFtpServer;

namespace {

// A configuration folder whose Global.ini gives the connections' idle
// time-out.
std::string ConfigWithIdleTimeout(twtest::TempDir& dir, int seconds)
{
    std::string config = dir.path() + "/cfg";
    mkdir(config.c_str(), 0700);
    char value[16];
    snprintf(value, sizeof value, "%08X", unsigned(seconds));
    dir.Write("cfg/Global.ini", std::string("D:\"Connection Idle Timeout\"=") + value + "\n");
    return config;
}

void LoggedIn(FtpSession& s, const std::string& line)
{
    if (line.compare(0, 4, "USER") == 0)
        s.Reply("331 Password required");
    else if (line == "PASS silence")
        return;
    else if (line.compare(0, 4, "PASS") == 0)
        s.Reply("230 Logged in");
    else if (line == "QUIT")
        s.Reply("221 Bye");
    else if (line == "SYST")
        s.Drip("215-The system\n215-comes slowly,\n215-one byte\n215 UNIX at a time", 100);
    else
        s.Reply("500 Unknown command.");
}

struct SilentServerCase {
    std::string name;
    std::string greeting;   // empty: none at all
    int greetingByteMs;
    std::string named;      // the step as the message names it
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
    ScriptedFtpServer server(LoggedIn, options);
    ASSERT_TRUE(server.Start());
    twtest::TempDir dir("prtgcl");
    std::string config = ConfigWithIdleTimeout(dir, 2);
    std::string url = "ftp://u@127.0.0.1:" + std::to_string(server.port()) + "/x";
    twtest::ProcessResult run = RunDetached(
        {"/F", config, "/RetryCount", "1", "/RetryDelay", "0", "/Password", c.password, url, dir.path()}, std::string(),
        {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    std::string message = "No answer from 127.0.0.1:" + std::to_string(server.port()) + " within 2 seconds " + c.named;
    // The first attempt and the one retry /RetryCount allows.
    EXPECT_EQ(CountOf(run.output, message), 2u) << message << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, SilentFtpServer,
    ::testing::Values(SilentServerCase{"no_greeting", "", 0, "for the greeting.", "pw"},
                      SilentServerCase{"dripped_greeting", "220 A greeting that takes its time to arrive.", 100,
                                       "for the greeting.", "pw"},
                      SilentServerCase{"no_login_reply", "220 Ready", 0, "to the login's PASS.", "silence"},
                      SilentServerCase{"dripped_reply", "220 Ready", 0, "to SYST.", "pw"}),
    twtest::NameOfCase());

}  // namespace
