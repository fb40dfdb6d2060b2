// The console tool as its users run it: usage, command-line errors, the log
// file with its masked first line, /Q and the settings export, each checked
// on standard output and the exit status the shell sees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "portage/core/base_app.h"
#include "portage/core/transfer_command_line.h"
#include "ssh/library_settings.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

std::string ProgramPath()
{
    char resolved[PATH_MAX];
    return realpath(TW_PRTGCL, resolved) ? resolved : TW_PRTGCL;
}

twtest::ProcessResult RunTool(std::vector<std::string> words, const std::string& input = std::string())
{
    prtgcltest::SettleFolderOf(words);
    words.insert(words.begin(), TW_PRTGCL);
    return twtest::RunProcess(words, input);
}

std::string UsageText()
{
    SSH2::LibraryVersion ssh = {};
    SSH2::GetLibraryVersion(&ssh);
    std::string header = ProgramPath() + " version " + kFileClientVersion + "\nBollard version " + ssh.versionText;
    return FormatCommandLineUsage(ProgramPath().c_str(), header.c_str()).GetString();
}

struct UsageCase {
    std::string name;
    std::vector<std::string> words;
    int status;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, PrintsTheUsageTextOnStandardOutput)
{
    twtest::ProcessResult result = RunTool(GetParam().words);
    EXPECT_EQ(result.output, UsageText());
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitCode, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, Usage,
                         ::testing::Values(UsageCase{"no_arguments", {}, 28},
                                           UsageCase{"question_mark", {"/?"}, 0},
                                           UsageCase{"double_dash_help", {"--help"}, 0},
                                           UsageCase{"dash_help", {"-help"}, 0},
                                           UsageCase{"slash_help", {"/help"}, 0},
                                           UsageCase{"options_without_operation", {"/NoPrompt"}, 28},
                                           // A destination left out: the one word is never looked up or
                                           // dialled as a host (should it be, only as one that cannot exist).
                                           UsageCase{"a_local_word_alone", {"forgotten-destination.invalid"}, 28},
                                           UsageCase{"a_numeric_address_alone", {"/Q", "127.0.0.9"}, 28}),
                         twtest::NameOfCase());

struct ErrorCase {
    std::string name;
    std::vector<std::string> words;   // "{cfg}" is the configuration folder
    std::string output;
    int status;
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClearError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ClearError, NamesTheProblemAndFails)
{
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    std::vector<std::string> words;
    for (const std::string& word : GetParam().words)
        words.push_back(word == "{cfg}" ? config : word);
    twtest::ProcessResult result = RunTool(words);
    EXPECT_EQ(result.output, GetParam().output);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitCode, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, ClearError,
    ::testing::Values(
        ErrorCase{"unknown_option_value",
                  {"/F", "{cfg}", "/Overwrite", "sometimes", "a.txt", "sftp://h/x"},
                  "Invalid argument specified for command line option '/Overwrite'.\n", 28},
        ErrorCase{"missing_option_argument", {"/F", "{cfg}", "a.txt", "sftp://h/x", "/RetryCount"},
                  "Command line option '/RetryCount' requires an argument.\n", 28},
        ErrorCase{"local_to_local", {"/F", "{cfg}", "/etc/hostname", "/tmp"}, "Copying local files is not supported.\n",
                  28},
        ErrorCase{"local_delete", {"/F", "{cfg}", "/Delete", "/tmp/x"}, "Deleting local files is not supported.\n",
                  28},
        ErrorCase{"bad_url", {"/F", "{cfg}", "sftp://", "/tmp"}, "Command line URL is invalid.\n", 28},
        // A word like an option that names neither an option nor a local item.
        ErrorCase{"mistyped_overwrite",
                  {"/F", "{cfg}", "/Overwirte", "always", "a.txt", "sftp://h.invalid/x"},
                  "Unknown command line option '/Overwirte' (and no local item of that name exists).  Did you mean "
                  "'/Overwrite'?\n",
                  28},
        ErrorCase{"mistyped_delete", {"/F", "{cfg}", "/Delte", "sftp://h.invalid/x"},
                  "Unknown command line option '/Delte' (and no local item of that name exists).  Did you mean "
                  "'/Delete'?\n",
                  28},
        ErrorCase{"mistyped_list_with_a_dash", {"/F", "{cfg}", "-Lst", "sftp://h.invalid/x"},
                  "Unknown command line option '-Lst' (and no local item of that name exists).  Did you mean "
                  "'-List'?\n",
                  28},
        // Such a word that names an existing item is that item.
        ErrorCase{"existing_folder_is_a_path", {"/F", "{cfg}", "/Delete", "/tmp"},
                  "Deleting local files is not supported.\n", 28},
        // Quiet still shows what went wrong before the run.
        ErrorCase{"quiet_bad_option", {"/Q", "/F", "{cfg}", "/DefaultType", "ebcdic", "a", "sftp://h/x"},
                  "Invalid argument specified for command line option '/DefaultType'.\n", 28},
        ErrorCase{"unknown_synchronize_name", {"/F", "{cfg}", "/Synchronize", "nightly"},
                  "Synchronize session 'nightly' not found.\n", 31},
        // A missing folder is made; one that cannot be is named with the reason.
        ErrorCase{"configuration_folder_cannot_be_made", {"/F", "/proc/nonexistent/cfg", "sftp://h/x", "/tmp"},
                  "The configuration folder /proc/nonexistent/cfg cannot be used: No such file or directory\n", 28}),
    twtest::NameOfCase());

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = dir.path() + "/cfg";
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        log = dir.File("l.txt");
    }
    twtest::TempDir dir{"prtgcl"};
    std::string config;
    std::string log;
};

TEST_F(LogFile, FirstLineMasksEverySecretAndNeverReachesTheTerminal)
{
    twtest::ProcessResult result =
        RunTool({"/Log:o", log, "/F", config, "/PASSWORD", "s3cr3t", "/p", "phrase", "/Export", dir.File("s.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    std::string text = twtest::ReadFileContents(log);
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first, ProgramPath() + " /Log:o " + log + " /F " + config + " /PASSWORD ******** /p ******** /Export " +
                         dir.File("s.xml"));
    // Each run ends its block with an empty line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(result.output.find("********"), std::string::npos);
    EXPECT_EQ(result.output + result.errors, "");

    // A copy that cannot succeed: nothing listens on port 1.
    twtest::ProcessResult url =
        RunTool({"/Log:o", log, "/F", config, "/RetryCount", "0", "sftp://u:pw9@127.0.0.1:1/a", dir.path()});
    EXPECT_NE(url.exitCode, 0);
    EXPECT_EQ(url.output.find("pw9"), std::string::npos);
    text = twtest::ReadFileContents(log);
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(text.find("pw9"), std::string::npos);
    EXPECT_NE(text.find("sftp://u:********@127.0.0.1:1/a"), std::string::npos) << text;
}

TEST_F(LogFile, OverwriteSuffixTruncatesAndPlainLogAppends)
{
    dir.Write("l.txt", "earlier run\n");
    ASSERT_EQ(RunTool({"/Log", log, "/F", config, "/Export", dir.File("s.xml")}).exitCode, 0);
    std::string appended = twtest::ReadFileContents(log);
    EXPECT_EQ(appended.rfind("earlier run\n", 0), 0u) << appended;
    EXPECT_NE(appended.find("/Export"), std::string::npos);

    ASSERT_EQ(RunTool({"/Log:o", log, "/F", config, "/Export", dir.File("s.xml")}).exitCode, 0);
    std::string truncated = twtest::ReadFileContents(log);
    EXPECT_EQ(truncated.rfind(ProgramPath() + " /Log:o", 0), 0u) << truncated;
}

TEST_F(LogFile, UnwritableFileEndsWithFifteen)
{
    twtest::ProcessResult result = RunTool({"/Log", "/nonexistent/dir/l.txt", "/F", config, "sftp://h/x", dir.path()});
    EXPECT_EQ(result.output, "Unable to open log file: /nonexistent/dir/l.txt\n\nNo such file or directory\n");
    EXPECT_EQ(result.exitCode, 15);
}

TEST(Prtgcl, ExportWritesTheSettingsQuietly)
{
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    twtest::ProcessResult result = RunTool({"/F", config, "/Export", dir.File("s.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_NE(twtest::ReadFileContents(dir.File("s.xml")).find("<key name=\"Global\">"), std::string::npos);
    struct stat info;
    EXPECT_EQ(stat((config + "/Global.ini").c_str(), &info), 0);

    // The sections named by /INCLUDE, and none that /EXCLUDE names.
    EXPECT_EQ(RunTool({"/F", config, "/Export", "/INCLUDE", "Global", dir.File("i.xml")}).exitCode, 0);
    EXPECT_NE(twtest::ReadFileContents(dir.File("i.xml")).find("<key name=\"Global\">"), std::string::npos);
    EXPECT_EQ(RunTool({"/F", config, "/Export", "/EXCLUDE", "global", dir.File("e.xml")}).exitCode, 0);
    EXPECT_EQ(twtest::ReadFileContents(dir.File("e.xml")).find("<key name=\"Global\">"), std::string::npos);

    // Read back in a second folder.
    std::string other = dir.path() + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    EXPECT_EQ(RunTool({"/F", other, "/Import", dir.File("s.xml")}).exitCode, 0);

    // A file the import refuses ends the run with the status of a run that
    // cannot be done, its reason said.
    dir.Write("bad.xml", "<not-settings>");
    twtest::ProcessResult refused = RunTool({"/F", other, "/Import", dir.File("bad.xml")});
    EXPECT_EQ(refused.exitCode, 28) << refused.output << refused.errors;
    EXPECT_NE(refused.output + refused.errors, "");
}

}  // namespace
