// The sftp> line parser, the progress line and the help text, without a
// server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "halyard/sftp/sftp_engine.h"
#include "support/case_names.h"

namespace {

// The tests hand text or numbers to static functions of SftpEngine and compare what comes back, so
// no engine object is needed. A ParseCase is one row of the largest table: a typed line and the
// command it should give. valid decides how much of the row counts, because the test stops after a
// line that is rejected as expected; code, paths and flags are mere fillers in such rows.
struct ParseCase {
    const char* name;
    const char* line;
    bool valid;
    uint32_t code;
    std::vector<std::string> paths;
    uint32_t flags;   // checked when valid
};
// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Paths(const SftpCommand& c)
{
    std::vector<std::string> out;
    for (const VString& p : c.paths)
        out.push_back(p.GetString());
    return out;
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Line)
{
    const ParseCase& c = GetParam();
    SftpCommand command;
    bool valid = SftpEngine::ParseCommandLine(VString(c.line), command, true);
    ASSERT_EQ(c.valid, valid) << c.line;
    if (!valid)
        return;
    EXPECT_EQ(c.code, command.code);
    EXPECT_EQ(c.paths, Paths(command));
    EXPECT_EQ(c.flags, command.flags);
}

// What a transfer has when no option is given. The two no-preserve options take away the first two
// flags and leave kXferOverwrite.
const uint32_t kGetDefaults = kXferPreserveTimes | kXferPreservePermissions | kXferOverwrite;

// kCmdFlagDefaultPath marks a path the parser filled in: "." for ls, "~" for cd, and "." as the
// destination of get and put, so "get a b" yields a, b and "." with both typed names as sources.
// With --last-file-is-destination nothing is added, and b is the destination. A backslash before a
// star stays as an escape, while one before a plain letter becomes a slash. A quoted empty
// argument is kept as an empty path.
INSTANTIATE_TEST_SUITE_P(
    Sftp, Parse,
    ::testing::Values(
        ParseCase{"capitals_run", "RM a", true, kCmdRm, {"a"}, 0},
        ParseCase{"option_in_capitals_is_unknown", "ls -L", false, 0, {}, 0},
        ParseCase{"ls_letters_combine", "ls -la x", true, kCmdLs, {"x"}, kLsLong | kLsAll},
        ParseCase{"ls_defaults_to_here", "ls", true, kCmdLs, {"."}, kCmdFlagDefaultPath},
        ParseCase{"domain_needs_long", "ls --domain", false, 0, {}, 0},
        ParseCase{"domain_with_long", "ls -l --domain", true, kCmdLs, {"."}, kLsLong | kLsDomain | kCmdFlagDefaultPath},
        ParseCase{"lone_dash_is_invalid", "ls -", false, 0, {}, 0},
        ParseCase{"nopreserve_is_unknown", "get --nopreserve a", false, 0, {}, 0},
        ParseCase{"get_defaults", "get a b", true, kCmdGet, {"a", "b", "."}, kGetDefaults | kCmdFlagDefaultPath},
        ParseCase{"get_last_is_destination", "get --last-file-is-destination a b", true, kCmdGet, {"a", "b"},
                  kGetDefaults},
        ParseCase{"get_destination_needs_two", "get --last-file-is-destination a", false, 0, {}, 0},
        ParseCase{"get_no_preserve", "put -r --no-preserve-timestamps --no-preserve-permissions --move x", true,
                  kCmdPut, {"x", "."}, kXferOverwrite | kCmdFlagRecursive | kXferMove | kCmdFlagDefaultPath},
        ParseCase{"unclosed_quote", "ls \"a b", false, 0, {}, 0},
        ParseCase{"quoted_blank_kept", "rm \"a b\" \"\"", true, kCmdRm, {"a b", ""}, 0},
        ParseCase{"include_glued", "<f", true, kCmdInclude, {"f"}, 0},
        ParseCase{"include_spaced", "< f", true, kCmdInclude, {"f"}, 0},
        ParseCase{"include_word", "include f", true, kCmdInclude, {"f"}, 0},
        ParseCase{"include_alone", "include", false, 0, {}, 0},
        ParseCase{"escaped_star_stays", "rm a\\*b", true, kCmdRm, {"a\\*b"}, 0},
        ParseCase{"backslash_is_separator", "rm a\\b", true, kCmdRm, {"a/b"}, 0},
        ParseCase{"rm_letters", "rm -rf a", true, kCmdRm, {"a"}, kRmForce | kCmdFlagRecursive},
        ParseCase{"rm_other_letter", "rm -x a", false, 0, {}, 0},
        ParseCase{"cd_home_by_default", "cd", true, kCmdCd, {"~"}, kCmdFlagDefaultPath},
        ParseCase{"cd_temp", "cd -t", true, kCmdCd, {}, kCdTemp},
        ParseCase{"cd_temp_with_path", "cd -t a", false, 0, {}, 0},
        ParseCase{"chmod_octal", "chmod 755 a", true, kCmdChmod, {"a"}, 0},
        ParseCase{"chmod_not_octal", "chmod 789 a", false, 0, {}, 0},
        ParseCase{"chmod_too_big", "chmod 1777 a", false, 0, {}, 0},
        ParseCase{"ln_symbolic", "ln -s a b", true, kCmdLn, {"a", "b"}, kLnSymbolic},
        ParseCase{"symlink_word", "symlink a b", true, kCmdLn, {"a", "b"}, kLnSymbolic},
        ParseCase{"ln_needs_two", "ln a", false, 0, {}, 0},
        ParseCase{"mv_needs_two", "mv a", false, 0, {}, 0},
        ParseCase{"type_other_word", "type text", false, 0, {}, 0},
        ParseCase{"type_alone", "type", true, kCmdType, {}, 0},
        ParseCase{"error_exit_all", "error exit-all", true, kCmdError, {}, kErrorExitAll},
        ParseCase{"error_other", "error stop", false, 0, {}, 0},
        ParseCase{"unknown_word", "frobnicate", false, 0, {}, 0},
        ParseCase{"empty_line", "   ", true, kCmdEmpty, {}, 0},
        ParseCase{"pwd_takes_nothing", "pwd x", false, 0, {}, 0},
        ParseCase{"open_port_too_big", "open u@h:70000", false, 0, {}, 0}),
    twtest::NameOfCase());

TEST(SftpParse, OpenDestination)
{
    SftpCommand c;
    ASSERT_TRUE(SftpEngine::ParseCommandLine(VString("open me@x@host:2222"), c, true));
    // The user name ends at the last @, so it may contain one itself.
    EXPECT_STREQ("me@x", c.name.GetString());
    EXPECT_STREQ("host", c.host.GetString());
    EXPECT_EQ(2222, c.port);
    // c still holds the host from the first parse, so the empty host below also shows that parsing
    // resets the command.
    ASSERT_TRUE(SftpEngine::ParseCommandLine(VString("open --local-filesystem"), c, true));
    EXPECT_TRUE(c.host.IsEmpty());
    EXPECT_EQ(kOpenLocalFileSystem, c.flags);
}

// The arguments are bytes done, bytes in total and seconds elapsed. Zero seconds must not divide
// by zero: 1000 bytes then show as 1000 bytes/s. In the large case 5 GiB is 5242880 KB, and over
// 100 seconds that gives 52428.8, cut to 52428 KB/s, with the time as 00:01:40.
TEST(SftpProgress, Units)
{
    // Complete: elapsed time and four blanks; below 1025 bytes in bytes.
    EXPECT_STREQ("\r  100% 1000 bytes   1000 bytes/s 00:00:00     ",
                 SftpEngine::FormatProgress(1000, 1000, 0).GetString());
    // Half is done in one second, so the remaining 500 bytes at 500 bytes/s take one more second.
    EXPECT_STREQ("\r   50% 500 bytes    500 bytes/s 00:00:01 ETA", SftpEngine::FormatProgress(500, 1000, 1).GetString());
    // Above 1024 bytes done and rate are in KB.
    EXPECT_STREQ("\r   50% 1KB      1KB/s 00:00:01 ETA", SftpEngine::FormatProgress(1024, 2048, 1).GetString());
    // Nothing to send counts as complete.
    EXPECT_STREQ("\r  100% 0 bytes      0 bytes/s 00:00:00     ", SftpEngine::FormatProgress(0, 0, 0).GetString());
    // A 5 GiB file: no 32-bit wrap.
    EXPECT_STREQ("\r  100% 5242880KB  52428KB/s 00:01:40     ",
                 SftpEngine::FormatProgress(5ull << 30, 5ull << 30, 100).GetString());
}

TEST(SftpOutput, AccessRights)
{
    // This mask also contains the bits of Read, Write and Execute, so the full set has to be
    // recognised before the groups.
    EXPECT_EQ("Full Control", SftpEngine::AccessRights(0x1F01FF, 0, false));
    // Read and one more bit: the bit by its name after the group.
    EXPECT_EQ("Read, write-data", SftpEngine::AccessRights(0x120089 | 0x2, 0, false));
    EXPECT_EQ("Read, add-files", SftpEngine::AccessRights(0x120089 | 0x2, 0, true));
    // A folder entry inherited by files: both names.
    EXPECT_EQ("write-data / add-files", SftpEngine::AccessRights(0x2, 0x1, true));
    // Inherited by files only (inherit-only, not by folders): file names.
    EXPECT_EQ("write-data", SftpEngine::AccessRights(0x2, 0x8, true));
    // Bit 6 has no file name; bits 9 to 15 none at all.
    EXPECT_EQ("none", SftpEngine::AccessRights(0x40 | 0x200, 0, false));
    // The three groups share the bits 0x120000. Each must be compared with the whole mask: if the
    // bits of Read were cleared once it matched, Write and Execute would no longer be found.
    EXPECT_EQ("Read, Write, Execute", SftpEngine::AccessRights(0x120089 | 0x120116 | 0x1200A0, 0, false));
}

TEST(SftpOutput, ServerTextCannotDriveTheTerminal)
{
    // The two-byte form of U+009B becomes a single question mark, while the accented letter after
    // it passes. The literal is split because c and d are hex digits and would otherwise be read
    // into the escape before them.
    EXPECT_STREQ("a?[2Jb?c?d\xc3\xa9", SftpEngine::TerminalSafe("a\x1b[2Jb\x07" "c\xc2\x9b" "d\xc3\xa9").GetString());
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    // In malformed input each byte gets its own question mark, so a character cut after two bytes
    // shows two. The overlong pair C0 9B matters because a lax decoder would turn it into 0x1B,
    // the escape character.
    const Case cases[] = {
        // Continuation bytes in 0x80-0x9F belong to their character.
        {"euro sign", "prix\xe2\x82\xac", "prix\xe2\x82\xac"},
        {"four bytes", "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
        {"C1 control of a one-byte encoding", "a\x9b" "2J", "a?2J"},
        {"overlong ESC", "\xc0\x9b[2J", "??[2J"},
        {"cut short at the end", "ab\xe2\x82", "ab??"},
        {"lone lead byte", "\xe9t\xe9", "?t?"},
        {"surrogate", "\xed\xa0\x80", "???"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.shown, SftpEngine::TerminalSafe(c.text).GetString()) << c.name;
    // A message of several lines keeps its line feeds, and only those.
    EXPECT_STREQ("Failure\nPath: a?[2J?b", SftpEngine::TerminalSafe("Failure\nPath: a\x1b[2J\rb", true).GetString());
    EXPECT_STREQ("Failure?Path", SftpEngine::TerminalSafe("Failure\nPath").GetString());
}

}  // namespace
