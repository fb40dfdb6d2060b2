// The console tool's questions on a real terminal (a pseudo-terminal driven
// by tests/support/pty_driver.py), with its output redirected, without a
// terminal, and when the user presses Ctrl-C. The question asked at every
// start of a configuration protected by a passphrase serves as the prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

using prtgcltest::PtyRun;
using prtgcltest::RunDetached;
using prtgcltest::RunOnTerminal;

const char kPrompt[] = "Configuration passphrase: ";

class Passphrase : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("python3") || !twtest::HaveProgram("setsid"))
            GTEST_SKIP() << "python3 and setsid are needed";
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        // A first run writes the global file; then the check value of the
        // passphrase "tide-table" goes into it.
        ASSERT_EQ(RunDetached({"/F", config, "/Export", dir.File("first.xml")}).exitCode, 0);
        VEncryptedString check;
        ASSERT_TRUE(check.Encrypt("check", L"tide-table"));
        std::string global = twtest::ReadFileContents(config + "/Global.ini");
        std::string empty = "S:\"Config Passphrase\"=\n";
        size_t at = global.find(empty);
        ASSERT_NE(at, std::string::npos) << global;
        global.replace(at, empty.size(), "S:\"Config Passphrase\"=" + std::string(check.GetString()) + "\n");
        dir.Write("cfg/Global.ini", global);
        settings = dir.File("s.xml");
    }

    twtest::TempDir dir{"prtgcl"};
    std::string config;
    std::string settings;
};

TEST_F(Passphrase, TypedWithoutEchoAndFollowedByANewLine)
{
    PtyRun run = RunOnTerminal({std::string("expect:") + kPrompt, "send:tide-table\\r"},
                               {"/F", config, "/Export", settings});
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(run.terminal, std::string(kPrompt) + "\r\n");
    EXPECT_TRUE(run.echo);
    EXPECT_TRUE(run.canonical);
    EXPECT_NE(twtest::ReadFileContents(settings).find("<key name=\"Global\">"), std::string::npos);
}

TEST_F(Passphrase, RedirectedOutputGetsOnlyTheReportLines)
{
    std::string out = dir.File("out.txt");
    PtyRun run = RunOnTerminal({"--stdout", out, std::string("expect:") + kPrompt, "send:low-tide\\r"},
                               {"/F", config, "/Export", settings});
    EXPECT_EQ(run.status, 28);
    EXPECT_EQ(twtest::ReadFileContents(out), "The passphrase that was entered is not correct.\n");
    EXPECT_EQ(run.terminal, std::string(kPrompt) + "\r\n");
}

TEST_F(Passphrase, CtrlCAndTermRestoreTheTerminalAndFail)
{
    for (const char* interrupt : {"send:tide\\x03", "signal:TERM"}) {
        SCOPED_TRACE(interrupt);
        PtyRun run = RunOnTerminal({std::string("expect:") + kPrompt, interrupt}, {"/F", config, "/Export", settings});
        EXPECT_EQ(run.failed, "");
        EXPECT_EQ(run.status, 21) << run.terminal;
        EXPECT_TRUE(run.echo);
        EXPECT_TRUE(run.canonical);
        struct stat info;
        EXPECT_NE(stat(settings.c_str(), &info), 0);
    }
}

// Signals the tool leaves to their default end it as they would, and the
// terminal gets its echo back all the same.
TEST_F(Passphrase, OtherEndingSignalsRestoreTheTerminal)
{
    struct Case {
        const char* step;
        int status;   // the driver's -SIGNAL
    } cases[] = {{"send:tide\\x1c", -SIGQUIT}, {"signal:QUIT", -SIGQUIT}, {"signal:USR1", -SIGUSR1},
                 {"signal:USR2", -SIGUSR2}, {"signal:ALRM", -SIGALRM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        PtyRun run = RunOnTerminal({std::string("expect:") + kPrompt, c.step}, {"/F", config, "/Export", settings});
        EXPECT_EQ(run.failed, "");
        EXPECT_EQ(run.status, c.status) << run.terminal;
        EXPECT_TRUE(run.echo);
        EXPECT_TRUE(run.canonical);
        struct stat info;
        EXPECT_NE(stat(settings.c_str(), &info), 0);
    }
}

struct DetachedCase {
    const char* name;
    std::vector<std::string> options;
    std::string output;
    int status;
};

TEST_F(Passphrase, WithoutATerminal)
{
    const DetachedCase cases[] = {
        {"no_prompt", {"/NoPrompt"}, "A passphrase is required but prompting is not allowed.\n", 28},
        {"end_of_input", {}, std::string(kPrompt) + "The passphrase cannot be empty.\n", 28},
        // The encrypted values stay closed; everything else works.
        {"no_config_passphrase", {"/NoConfigPassphrase"}, "", 0},
    };
    for (const DetachedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = c.options;
        words.insert(words.end(), {"/F", config, "/Export", settings});
        twtest::ProcessResult result = RunDetached(words);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitCode, c.status);
    }
}

TEST_F(Passphrase, AnsweredFromStandardInputWithoutATerminal)
{
    twtest::ProcessResult result = RunDetached({"/F", config, "/Export", settings}, "tide-table\n");
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, kPrompt);
}

}  // namespace
