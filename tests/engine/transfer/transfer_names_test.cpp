// The texts a transfer builds from names it was given: a server's name made
// into one local component, and PGP command lines whose paths the shell
// takes literally whatever they hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "engine/transfer/transfer_names.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Slashes turn into underscores while dots stay, so "../../etc/passwd" gives ".._.._etc_passwd",
// one component that cannot climb out of its folder. Empty, "." and ".." are refused, yet out
// still holds the name as it was given.
TEST(TransferNamesTest, ServerNameBecomesOneLocalComponent)
{
    struct Case {
        const char* name;
        bool ok;
        const char* out;
    } cases[] = {{"a.txt", true, "a.txt"}, {"../../etc/passwd", true, ".._.._etc_passwd"},
                 {"/abs", true, "_abs"},     {"", false, ""},
                 {".", false, "."},          {"..", false, ".."}};
    for (const Case& c : cases) {
        VString out;
        EXPECT_EQ(MakeLocalComponent(c.name, out), c.ok) << c.name;
        EXPECT_STREQ(out.GetString(), c.out) << c.name;
    }
}

TEST(TransferNamesTest, PathsReachTheShellAsPlainTextInEveryQuoteContext)
{
    twtest::TempDir dir("pgp-quote");
    std::string marker = dir.File("P");
    // The name holds a double quote, a single quote, a blank, $( ) and backquotes, so each of the
    // three quoting styles below meets a character that could end it or start a command. The
    // %OUTPUT_PATH inside shows that text already put in for a placeholder is not expanded again.
    std::string hostile = dir.File("q\"$(touch " + marker + ")`touch " + marker + "`'x %OUTPUT_PATH.txt");
    const char* templates[] = {"printf %s %INPUT_PATH > %OUTPUT_PATH", "printf %s \"%INPUT_PATH\" > \"%OUTPUT_PATH\"",
                               "printf %s '%INPUT_PATH' > '%OUTPUT_PATH'"};
    for (const char* t : templates) {
        std::string out = dir.File("out");
        VString line;
        ASSERT_TRUE(BuildPgpCommandLine(t, hostile.c_str(), out.c_str(), line)) << t;
        twtest::ProcessResult run = twtest::RunProcess({"/bin/sh", "-c", line.GetString()});
        EXPECT_EQ(run.exitCode, 0) << line.GetString() << run.errors;
        EXPECT_EQ(twtest::ReadFileContents(out), hostile) << t;
        // The marker exists only if the shell ran one of the two touch commands.
        EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the path ran a command: " << line.GetString();
    }
}

TEST(TransferNamesTest, TemplatesWithoutPlaceholdersRunUnchangedAndEmptyOnesNever)
{
    VString line;
    EXPECT_TRUE(BuildPgpCommandLine("gpg --version", "in", "out", line));
    EXPECT_STREQ(line.GetString(), "gpg --version");
    EXPECT_FALSE(BuildPgpCommandLine("", "in", "out", line));
    // Blanks and tabs alone count as an empty template.
    EXPECT_FALSE(BuildPgpCommandLine("  \t", "in", "out", line));
}

}  // namespace
