// The console tool's questions on a real terminal (a pseudo-terminal driven
// by tests/support/pty_driver.py), with its output redirected, without a
// terminal, and when the user presses Ctrl-C. The question asked at every
// start of a configuration protected by a passphrase serves as the prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "support/peer.h"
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
            TW_SKIP_WITHOUT_PEER("python3 and setsid are needed");
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        // A first run without a passphrase (an empty pair) writes the
        // global file; then the check value of the passphrase "tide-table"
        // (the passphrase encrypted with itself) goes into it.
        ASSERT_EQ(RunDetached({"/F", config, "/Export", dir.File("first.xml")}, "\n\n").exitCode, 0);
        VEncryptedString check;
        ASSERT_TRUE(check.Encrypt("tide-table", L"tide-table"));
        std::string global = twtest::ReadFileContents(config + "/Global.ini");
        std::string name = "S:\"Config Passphrase\"=";
        size_t at = global.find(name);
        ASSERT_NE(at, std::string::npos) << global;
        global.replace(at, global.find('\n', at) - at, name + check.GetString());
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

// The wrong answer is told on standard error and asked again; the end of
// input then ends the start, saying why on standard output.
TEST_F(Passphrase, AWrongAnswerIsToldAndAskedAgain)
{
    std::string out = dir.File("out.txt");
    PtyRun run = RunOnTerminal({"--stdout", out, std::string("expect:") + kPrompt, "send:low-tide\\r",
                                std::string("expect:") + kPrompt, "send:\\x04"},
                               {"/F", config, "/Export", settings});
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(run.status, 28);
    EXPECT_EQ(twtest::ReadFileContents(out), "The configuration passphrase could not be read: the input ended.\n");
    EXPECT_EQ(run.terminal, std::string(kPrompt) + "\r\nThe passphrase that was entered is not correct.\r\n" + kPrompt + "\r\n");
    EXPECT_TRUE(run.echo);
}

TEST_F(Passphrase, CtrlCCtrlBackslashAndTermRestoreTheTerminalAndFail)
{
    // The status a shell gives a program the signal ended: 128 and its number.
    const struct {
        const char* interrupt;
        int status;
    } cases[] = {{"send:tide\\x03", 128 + SIGINT},
                 {"send:tide\\x1c", 128 + SIGQUIT},
                 {"signal:QUIT", 128 + SIGQUIT},
                 {"signal:TERM", 128 + SIGTERM}};
    for (const auto& c : cases) {
        const char* interrupt = c.interrupt;
        SCOPED_TRACE(interrupt);
        PtyRun run = RunOnTerminal({std::string("expect:") + kPrompt, interrupt}, {"/F", config, "/Export", settings});
        EXPECT_EQ(run.failed, "");
        EXPECT_EQ(run.status, c.status) << run.terminal;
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
    } cases[] = {{"signal:USR1", -SIGUSR1}, {"signal:USR2", -SIGUSR2}, {"signal:ALRM", -SIGALRM}};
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

const char kNoInput[] =
    "The configuration passphrase could not be read: standard input ended, and there is no terminal to ask on.\n";

TEST_F(Passphrase, WithoutATerminal)
{
    const DetachedCase cases[] = {
        // Which passphrase, and the way out.
        {"no_prompt", {"/NoPrompt"},
         "The configuration passphrase is needed, and /NoPrompt does not allow asking for it.\n"
         "Give /NoConfigPassphrase to run without it (saved passwords are then not used).\n",
         28},
        {"end_of_input", {}, std::string(kPrompt) + kNoInput, 28},
        // Quiet still says why the run never started.
        {"end_of_input_quiet", {"/Q"}, std::string(kPrompt) + kNoInput, 28},
        // The encrypted values stay closed; everything else works.
        {"no_config_passphrase", {"/NoConfigPassphrase"}, "", 0},
        // Going without the passphrase asks nothing, so /NoPrompt allows it.
        {"no_prompt_and_no_config_passphrase", {"/NoPrompt", "/NoConfigPassphrase"}, "", 0},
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
    struct Case {
        const char* name;
        const char* input;
        std::string errors;
    } cases[] = {
        {"right", "tide-table\n", ""},
        {"wrong_then_right", "low-tide\ntide-table\n", "The passphrase that was entered is not correct.\n"},
        {"empty_then_right", "\ntide-table\n", "The passphrase cannot be empty.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult result = RunDetached({"/F", config, "/Export", settings}, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.output, std::string(kPrompt) + (c.errors.empty() ? "" : kPrompt));
    }
}

// The passphrase may not be changed from the console tool.
TEST_F(Passphrase, AChangeAskedForFailsInTheConsoleTool)
{
    std::string global = twtest::ReadFileContents(config + "/Global.ini");
    std::string flag = "D:\"Change Config Passphrase\"=00000000";
    size_t at = global.find(flag);
    ASSERT_NE(at, std::string::npos) << global;
    global.replace(at, flag.size(), "D:\"Change Config Passphrase\"=00000001");
    dir.Write("cfg/Global.ini", global);
    twtest::ProcessResult result = RunDetached({"/F", config, "/Export", settings});
    EXPECT_EQ(result.exitCode, 28);
    EXPECT_EQ(result.output, "The configuration passphrase cannot be changed on the command line. Please run the GUI "
                             "application to change the configuration passphrase.\n");
}

// Two programs of the user on one folder share the passphrase state: while
// the first asks for the passphrase, the second waits, tells the user, and
// once the first has it starts without asking.
TEST_F(Passphrase, ASecondProgramWaitsForTheFirstAndThenStartsWithoutAsking)
{
    prtgcltest::SettleFolderOf({"/F", config});
    const std::string firstLog = dir.File("first.log");
    const std::string asked = dir.File("first-asked");
    pid_t first = twtest::SpawnProcess({"python3", TW_PTY_DRIVER, std::string("expect:") + kPrompt, "touch:" + asked,
                                        "sleep:5", "send:tide-table\\r", "sleep:4", "--", TW_PRTGCL, "/F", config,
                                        "/Export", dir.File("first.xml")},
                                       firstLog);
    ASSERT_GT(first, 0);
    // The first asks while it holds the entry: the second starts after that.
    bool holding = false;
    for (int i = 0; i < 2000 && !(holding = std::filesystem::exists(asked)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!holding)
        twtest::StopProcessGroup(first);
    ASSERT_TRUE(holding) << twtest::ReadFileContents(firstLog);
    twtest::ProcessResult second = twtest::RunProcess(
        {"sh", "-c", "(sleep 7; echo) | setsid -w " + std::string(TW_PRTGCL) + " /F " + config + " /Export " + settings});
    twtest::StopProcessGroup(first);
    EXPECT_EQ(second.exitCode, 0) << second.output << second.errors << twtest::ReadFileContents(firstLog);
    EXPECT_EQ(prtgcltest::CountOf(second.output, "is being entered or modified in another process"), 1u)
        << second.output;
    EXPECT_EQ(second.output.find(kPrompt), std::string::npos) << second.output;
    EXPECT_NE(twtest::ReadFileContents(settings).find("<key name=\"Global\">"), std::string::npos);
}

// A folder without a configuration: the passphrase is created.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("python3") || !twtest::HaveProgram("setsid"))
            TW_SKIP_WITHOUT_PEER("python3 and setsid are needed");
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        prtgcltest::settleFolders = false;
    }
    void TearDown() override { prtgcltest::settleFolders = true; }
    std::vector<std::string> Words() { return {"/F", config, "/Export", dir.File("s.xml")}; }

    twtest::TempDir dir{"prtgcl"};
    std::string config;
};

const char kCreate[] = "Create configuration passphrase: ";
const char kReenter[] = "Re-enter configuration passphrase: ";
const char kSettle[] = "To settle it, run prtgcl once on a terminal and create it there (pressing Enter twice means no "
                       "passphrase), or give /NoConfigPassphrase to run without it.\n";

TEST_F(FirstRun, TwoPromptsWithoutEchoAskedAgainWhenTheyDiffer)
{
    std::string errors = dir.File("errors.txt");
    PtyRun run = RunOnTerminal({std::string("expect:") + kCreate, "send:ebb\\r", std::string("expect:") + kReenter,
                                "send:flow\\r", std::string("expect:") + kCreate, "send:ebb\\r",
                                std::string("expect:") + kReenter, "send:ebb\\r"},
                               Words());
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(run.status, 0) << run.terminal;
    // Nothing typed shows.
    EXPECT_EQ(run.terminal, std::string(kCreate) + "\r\n" + kReenter + "\r\nThe passphrases do not match.\r\n" +
                                kCreate + "\r\n" + kReenter + "\r\n");
    // The next start asks for it.
    twtest::ProcessResult next = RunDetached(Words(), "ebb\n");
    EXPECT_EQ(next.exitCode, 0) << next.errors;
    EXPECT_EQ(next.output, "Configuration passphrase: ");
}

TEST_F(FirstRun, AnEmptyPairMeansNoPassphraseAndLaterRunsAskNothing)
{
    twtest::ProcessResult first = RunDetached(Words(), "\n\n");
    EXPECT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.output, std::string(kCreate) + kReenter);
    for (const char* option : {"", "/NoPrompt", "/NoConfigPassphrase"}) {
        std::vector<std::string> words = Words();
        if (*option)
            words.insert(words.begin(), option);
        twtest::ProcessResult next = RunDetached(words);
        EXPECT_EQ(next.exitCode, 0) << option << next.output << next.errors;
        EXPECT_EQ(next.output, "") << option;
    }
}

// Every entry under `folder` with what would show a change: its type, mode,
// inode and modification time, and a file's bytes.
std::map<std::string, std::string> FolderState(const std::string& folder)
{
    std::map<std::string, std::string> state;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info;
        std::string path = it->path().string();
        if (lstat(path.c_str(), &info) != 0)
            continue;
        std::ostringstream line;
        line << std::oct << info.st_mode << std::dec << " ino " << info.st_ino << " mtime " << info.st_mtim.tv_sec
             << "." << info.st_mtim.tv_nsec;
        if (S_ISREG(info.st_mode))
            line << " bytes " << twtest::ReadFileContents(path);
        state[path.substr(folder.size())] = line.str();
    }
    return state;
}

// A first run (no check value yet) that may not prompt: it fails, and it
// leaves the folder as it found it, so the next run is a first run again.
TEST_F(FirstRun, WithoutPromptingItFailsAndWritesNothing)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;   // under the folder; none: it is not made beforehand
        bool made;
    };
    const Case cases[] = {
        {"an empty folder", {}, true},
        {"a folder not made yet", {}, false},
        {"an older configuration without a passphrase",
         {{"Global.ini", "D:\"Enable Log File\"=00000000\nS:\"Locale\"=en_US\n"},
          {"Sessions.ini", "S:\"Default Folder\"=\n"},
          {"Sessions/old.ini", "S:\"Hostname\"=example.org\nS:\"Password\"=u1a2b3c4\n"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir.path() + "/" + std::to_string(&c - cases);
        if (c.made) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(mkdir((folder + "/Sessions").c_str(), 0700), 0);
            for (const auto& file : c.files)
                dir.Write(folder.substr(dir.path().size() + 1) + "/" + file.first, file.second);
        }
        std::map<std::string, std::string> before = FolderState(folder);
        // Later modification times would show even a rewrite of the same bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        twtest::ProcessResult result = RunDetached({"/NoPrompt", "/F", folder, "/Export", dir.File("s.xml")});
        EXPECT_EQ(result.exitCode, 28);
        EXPECT_EQ(result.output, std::string("The configuration passphrase has not been created yet, and /NoPrompt "
                                             "does not allow asking for it.\n") +
                                     kSettle);
        EXPECT_EQ(FolderState(folder), before);
        twtest::ProcessResult next = RunDetached({"/F", folder, "/Export", dir.File("s.xml")}, "\n\n");
        EXPECT_EQ(next.output, std::string(kCreate) + kReenter);
        EXPECT_EQ(next.exitCode, 0) << next.errors;
    }
}

// A first run nobody can answer (cron, a CI step): it says why it stopped
// and how to settle it, and /NoConfigPassphrase runs it without storing a
// passphrase, so a later run on a terminal still creates one.
TEST_F(FirstRun, UnattendedRunsSayWhyOrGoOnWithoutThePassphrase)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* input;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"end_of_input", {}, "", std::string(kCreate) + kNoInput + kSettle, 28},
        {"end_of_input_after_the_first_answer", {}, "ebb\n",
         std::string(kCreate) + kReenter + kNoInput + kSettle, 28},
        {"without_the_passphrase", {"/NoConfigPassphrase"}, "", "", 0},
        {"without_the_passphrase_and_without_prompting", {"/NoPrompt", "/NoConfigPassphrase"}, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir.path() + "/" + c.name;
        std::vector<std::string> words = c.options;
        words.insert(words.end(), {"/F", folder, "/Export", dir.File("s.xml")});
        twtest::ProcessResult result = RunDetached(words, c.input);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.exitCode, c.status) << result.errors;
        // No check value was stored: the next run is a first run again.
        EXPECT_EQ(twtest::ReadFileContents(folder + "/Global.ini").find("S:\"Config Passphrase\"=0"), std::string::npos);
        twtest::ProcessResult next = RunDetached({"/F", folder, "/Export", dir.File("s.xml")}, "\n\n");
        EXPECT_EQ(next.output, std::string(kCreate) + kReenter);
        EXPECT_EQ(next.exitCode, 0) << next.errors;
    }
}

}  // namespace
