/*
 * Checks how a command line is split into arguments and how options are then taken out of it.
 * Parsing also removes the folder option with its value, and each later lookup works on what is
 * left, so the order of calls changes the results. The tests therefore compare the remaining
 * arguments as well as the values returned.
 */
#include "halyard/runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/reports/message_table.h"

namespace {

using Halyard::VCommandLine;

std::string Remaining(const VCommandLine& line)
{
    VStringArray arguments;
    line.GetArguments(arguments);
    std::string joined;
    for (unsigned i = 0; i < arguments.GetCount(); ++i)
        joined += std::string(i ? "|" : "") + arguments[i].GetString();
    return joined;
}

struct SplitCase {
    const char* name;
    const char* text;
    const char* arguments;  // what is left, joined by "|"
    const char* folder;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class CommandLineSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, SplitsAndTakesOutTheFolder)
{
    VCommandLine line;
    VReportMessageParams errors;
    // Odd quoting is not an error: parsing succeeds for every case here, even where an argument is
    // dropped.
    EXPECT_TRUE(line.ParseString(GetParam().text, errors));
    EXPECT_EQ(errors.GetCode(), 0u);
    EXPECT_EQ(Remaining(line), GetParam().arguments);
    EXPECT_STREQ(line.GetFolderArgument().GetString(), GetParam().folder);
}

// In UnclosedQuoteDropped the backslash makes the last quote part of the text, so the argument
// never closes and is lost. An empty quoted argument is kept, which is why "|ab" starts with the
// separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    testing::Values(
        SplitCase{"SessionAndFolder", R"(/S "My Host" /F "/tmp/my config")", "/S|My Host", "/tmp/my config"},
        SplitCase{"FolderInAnyCase", "-f /cfg host", "host", "/cfg"},
        SplitCase{"EscapedQuoteKept", R"("say \"hi\"" x)", R"(say "hi"|x)", ""},
        SplitCase{"UnclosedQuoteDropped", R"(a "b\")", "a", ""},
        SplitCase{"EmptyQuotedArgument", R"("" a""b)", "|ab", ""},
        SplitCase{"QuotesProtectBlanks", R"(a"b c"d)", "ab cd", ""},
        SplitCase{"UrlKeepsTheFolderOption", "ssh://host /F /cfg", "ssh://host|/F|/cfg", ""},
        SplitCase{"TabIsNoSeparator", "a\tb  c", "a\tb|c", ""},
        SplitCase{"ValueMayLookLikeAnOption", "/F /S x", "x", "/S"}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(CommandLine, OptionsAreTakenOutOnceWithTheirValues)
{
    SetOwnMessageModule(GetProgramMessageModule("halyard"));
    VCommandLine line;
    VReportMessageParams errors;
    ASSERT_TRUE(line.ParseString("/P 22 /p 23 /X /N 12a /last", errors));
    int port = -1;
    // Only the first /P and its 22 are taken; the later /p 23 stays for another call.
    EXPECT_TRUE(line.GetIntegerOption("/P", port, errors, true));
    EXPECT_EQ(port, 22);
    EXPECT_EQ(Remaining(line), "/p|23|/X|/N|12a|/last");
    // A dash and a slash are equal and case does not matter, so -x takes /X, and asking again
    // finds nothing.
    EXPECT_TRUE(line.TakeSwitch("-x"));
    EXPECT_FALSE(line.TakeSwitch("/X"));
    // The failed lookup still takes /N and 12a out, as the joined text at the end shows, whereas
    // /last without a value stays in.
    EXPECT_FALSE(line.GetIntegerOption("/N", port, errors, false));
    EXPECT_EQ(errors.GetCode(), 0xE104003Au);
    EXPECT_STREQ(errors.GetText(), "/N requires an integer argument\n");
    VString value;
    EXPECT_FALSE(line.GetOption("/last", value, errors, false));
    EXPECT_STREQ(errors.GetText(), "/last requires additional parameters\n");
    // The last argument says whether the option is required: a missing one fails only then.
    EXPECT_TRUE(line.GetOption("/missing", value, errors, false));
    EXPECT_FALSE(line.GetOption("/missing", value, errors, true));
    EXPECT_FALSE(line.GetOption("x", value, errors, false)) << "not an option name";
    VString joined;
    line.JoinArguments(joined);
    EXPECT_STREQ(joined.GetString(), "/p 23 /last ");
}

TEST(CommandLine, ArgumentsAlreadySplitAreTakenAsTheyAre)
{
    VCommandLine line;
    VReportMessageParams errors;
    const char* arguments[] = {"\"quoted\"", "/F", "a b"};
    ASSERT_TRUE(line.ParseArguments(3, arguments, errors));
    // Quotes are ordinary characters here because the splitting is already done, but /F and its
    // value are still taken out.
    EXPECT_EQ(Remaining(line), "\"quoted\"");
    EXPECT_STREQ(line.GetFolderArgument().GetString(), "a b");
    EXPECT_TRUE(line.HasArguments());
}

}  // namespace
