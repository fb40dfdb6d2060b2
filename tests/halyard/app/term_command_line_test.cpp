// The terminal client's options: what each does to the run and to the
// global options, the messages shown on the way, and where parsing stops.
#include <gtest/gtest.h>

#include <QPoint>

#include "config/model/global_config.h"
#include "halyard/app/term_command_line.h"
#include "support/case_names.h"

using Halyard::CommandLineItems;
using Halyard::TermCommandLine;

namespace {

struct Parsed {
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
    std::vector<std::string> sessions, logs;
    CommandLineItems rest;
    bool firewall = false;
    std::string firewallName;
};

Parsed ParseLine(TermCommandLine& line, CommandLineItems items, GlobalConfig* global)
{
    Parsed out;
    line.SetMessageSink([&out](VReportMessageParams& message) {
        out.codes.push_back(message.GetCode());
        out.texts.push_back(message.GetText());
    });
    line.Parse(items, global, out.firewall, out.firewallName, out.sessions, out.logs, "/start");
    out.rest = items;
    return out;
}

struct MaxColumnsCase {
    std::string name;
    std::string value;
    int columns;
    uint32_t code;   // 0: none shown
};
void PrintTo(const MaxColumnsCase& c, std::ostream* os) { *os << c.name; }

class MaxColumns : public ::testing::TestWithParam<MaxColumnsCase> {};

TEST_P(MaxColumns, IsReadWideAndClampedWithItsMessage)
{
    const MaxColumnsCase& c = GetParam();
    GlobalConfig global(nullptr);
    TermCommandLine line;
    Parsed out = ParseLine(line, {"/max_cols", c.value, "/NOMENU", "host"}, &global);
    EXPECT_EQ(line.GetMaxColumns(), c.columns);
    EXPECT_EQ(out.codes, c.code ? std::vector<uint32_t>{c.code} : std::vector<uint32_t>{});
    // Parsing goes on after the value.
    EXPECT_TRUE(line.IsMenuOff());
    EXPECT_EQ(out.rest, CommandLineItems{"host"});
}

INSTANTIATE_TEST_SUITE_P(
    Values, MaxColumns,
    ::testing::Values(MaxColumnsCase{"in_range", "200", 200, 0}, MaxColumnsCase{"lowest", "132", 132, 0},
                      MaxColumnsCase{"below_lowest", "100", 132, 0xA1000039},
                      MaxColumnsCase{"above_highest", "32001", 32000, 0xA1000038},
                      // A 16-bit reading would wrap it to a small value.
                      MaxColumnsCase{"wraps_in_16_bits", "40000", 32000, 0xA1000038},
                      MaxColumnsCase{"beyond_32_bits", "99999999999", 32000, 0xA1000038},
                      MaxColumnsCase{"negative", "-5", 132, 0xA1000039},
                      MaxColumnsCase{"not_a_number", "wide", 132, 0xA1000039},
                      MaxColumnsCase{"trailing_text", "200x", 132, 0xA1000039}),
    twtest::NameOfCase());

TEST(TermCommandLine, MaxColumnsMessagesNameTheLimits)
{
    TermCommandLine line;
    Parsed high = ParseLine(line, {"/MAX_COLS", "32001"}, nullptr);
    ASSERT_EQ(high.texts.size(), 1u);
    EXPECT_EQ(high.texts[0], "Maximum value for max_cols is 32000\n");
    Parsed missing = ParseLine(line, {"/MAX_COLS"}, nullptr);
    EXPECT_EQ(missing.codes, std::vector<uint32_t>{0xA1000037});
    EXPECT_NE(missing.texts[0].find("'/MAX_COLS'"), std::string::npos) << missing.texts[0];
}

TEST(TermCommandLine, PositionSetsTheGlobalOffsetsFromTheirEdges)
{
    GlobalConfig global(nullptr);
    TermCommandLine line;
    Parsed out = ParseLine(line, {"/POS", "-10", "20", "/S", "one"}, &global);
    EXPECT_TRUE(out.codes.empty());
    int32_t x = 0, y = 0;
    EXPECT_TRUE(global.GetEdgeOffset("X Position", x)) << "a leading minus counts from the right edge";
    EXPECT_EQ(x, 10);
    EXPECT_FALSE(global.GetEdgeOffset("Y Position", y));
    EXPECT_EQ(y, 20);
    EXPECT_TRUE(line.IsPositionGiven());
    EXPECT_EQ(out.sessions, std::vector<std::string>{"one"});

    TermCommandLine internal;
    ParseLine(internal, {"/POS_INTERNAL", "5", "6"}, &global);
    EXPECT_FALSE(internal.IsPositionGiven()) << "only /POS is the user's own position";
    EXPECT_TRUE(internal.IsWindowPositionGiven()) << "the starting instance placed the window";
    EXPECT_FALSE(TermCommandLine().IsWindowPositionGiven());
    global.GetEdgeOffset("X Position", x);
    EXPECT_EQ(x, 5);
}

struct StopCase {
    std::string name;
    CommandLineItems items;
    uint32_t code;
    std::string inText;   // part of the shown text
    bool followed;        // an option follows (a missing value ends the items)
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppingOptions : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppingOptions, ShowTheirMessageAndStopParsing)
{
    const StopCase& c = GetParam();
    GlobalConfig global(nullptr);
    TermCommandLine line;
    CommandLineItems items = c.items;
    if (c.followed)
        items.push_back("/NOTOOLBAR");
    Parsed out = ParseLine(line, items, &global);
    ASSERT_EQ(out.codes, std::vector<uint32_t>{c.code});
    EXPECT_NE(out.texts[0].find(c.inText), std::string::npos) << out.texts[0];
    EXPECT_FALSE(line.IsToolbarOff()) << "nothing after the failed option is read";
    EXPECT_TRUE(line.GetSettingsFile().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppingOptions,
    ::testing::Values(
        StopCase{"pos_x_not_a_number", {"/POS", "x", "1"}, 0xA100003C, "'/POS' x argument does not parse: 'x' '1'", true},
        StopCase{"pos_y_minus_inside", {"/POS", "1", "2-3"}, 0xA100003C, "y argument does not parse: '1' '2-3'", true},
        StopCase{"pos_one_value", {"/POS", "5"}, 0xA100003B, "requires 2 integer arguments", false},
        StopCase{"export_include_without_section", {"/EXPORT", "/INCLUDE"}, 0xA1000037, "'/INCLUDE'", false},
        StopCase{"export_include_without_file", {"/EXPORT", "/INCLUDE", "Sessions"}, 0xA1000037, "'/EXPORT'", false},
        StopCase{"import_without_file", {"/IMPORT"}, 0xA1000037, "'/IMPORT'", false},
        StopCase{"titlebar_without_text", {"/TITLEBAR"}, 0xA1000037, "'/TITLEBAR'", false}),
    twtest::NameOfCase());

TEST(TermCommandLine, OptionsThatNeedTheGlobalsAreRefusedWithoutThemAndKeepTheirValues)
{
    TermCommandLine line;
    Parsed out = ParseLine(line, {"/NOSAVE", "/POS", "1", "2", "/COLOR_SCHEME", "Traditional", "host"}, nullptr);
    EXPECT_EQ(out.codes, (std::vector<uint32_t>{0xA100003A, 0xA100003A, 0xA100003A}));
    EXPECT_NE(out.texts[0].find("'/NOSAVE' cannot be used with '/T'"), std::string::npos) << out.texts[0];
    EXPECT_FALSE(line.IsNoSave());
    EXPECT_EQ(out.rest, CommandLineItems{"host"});
}

TEST(TermCommandLine, SessionsLogsSettingsAndAdHocItems)
{
    GlobalConfig global(nullptr);
    global.SetFlag("Auto Save Options", true);
    TermCommandLine line;
    line.SetSchemeLookup([](const std::string& name) { return name == "Known"; });
    Parsed out = ParseLine(line,
                     {"/S", "one", "/SESSION_FOLDER", "Lab", "/LOG", "a.log", "/NOSAVE", "/FIREWALL=Office",
                      "/COLOR_SCHEME", "Unknown", "/SCRIPT", "./run.py", "/EXPORT", "/EXCLUDE", "Global", "out.xml",
                      "/SSH2", "/L", "user", "host"},
                     &global);
    EXPECT_TRUE(out.codes.empty());
    EXPECT_EQ(out.sessions, (std::vector<std::string>{"one", "Lab"}));
    EXPECT_EQ(out.logs, std::vector<std::string>{"a.log"});
    EXPECT_FALSE(global.GetFlag("Auto Save Options")) << "/NOSAVE switches saving off for the run";
    EXPECT_TRUE(out.firewall);
    EXPECT_EQ(out.firewallName, "Office");
    EXPECT_EQ(line.GetColorScheme(), "") << "a scheme that is not stored is ignored";
    EXPECT_EQ(line.GetScriptPath(), "/start/./run.py");
    EXPECT_EQ(line.GetSettingsFile(), "out.xml");
    EXPECT_EQ(line.GetDirection(), 1);
    EXPECT_EQ(line.GetExclude(), "Global");
    // The first item that is no option stays, with everything after it.
    EXPECT_EQ(out.rest, (CommandLineItems{"/SSH2", "/L", "user", "host"}));

    TermCommandLine dialog;
    Parsed only = ParseLine(dialog, {"/SHOW_CONNECT_DIALOG_ONLY", "/NOMENU"}, &global);
    EXPECT_TRUE(dialog.IsConnectDialogOnly());
    EXPECT_FALSE(dialog.IsMenuOff()) << "options after it are not read as options";
    EXPECT_EQ(only.rest, CommandLineItems{"/NOMENU"});
}

TEST(TermCommandLine, ScriptArgumentsAreTakenOutAndAMissingValueStops)
{
    CommandLineItems items{"/arg", "one", "/S", "x", "-ARG", "two words", "/MENU_TOOLBAR", "bar.ini"};
    std::string menu;
    std::vector<std::string> arguments;
    VReportMessageParams report;
    ASSERT_TRUE(Halyard::TakeScriptArguments(items, menu, arguments, report));
    EXPECT_EQ(arguments, (std::vector<std::string>{"one", "two words"}));
    EXPECT_EQ(menu, "bar.ini");
    EXPECT_EQ(items, (CommandLineItems{"/S", "x"}));

    for (CommandLineItems bad : {CommandLineItems{"/ARG", "/arg"}, CommandLineItems{"/S", "x", "/ARG"}}) {
        VReportMessageParams failure;
        std::vector<std::string> taken;
        EXPECT_FALSE(Halyard::TakeScriptArguments(bad, menu, taken, failure));
        EXPECT_EQ(failure.GetCode(), 0xE1040039u);
        EXPECT_STREQ(failure.GetText(), "/ARG requires additional parameters\n");
    }

    TermCommandLine line;
    line.SetScriptArgumentsFromText("a \"b c\"\t'd' \"\"");
    ASSERT_EQ(line.GetScriptArgumentCount(), 4);
    EXPECT_EQ(line.GetScriptArgument(1), "b c");
    EXPECT_EQ(line.GetScriptArgument(2), "d");
    EXPECT_EQ(line.GetScriptArgument(3), "");
    EXPECT_EQ(line.GetScriptArgument(9), "");
}

TEST(TermCommandLine, TheRelaunchArgumentsAreAListWithTheOffsetPosition)
{
    GlobalConfig global(nullptr);
    global.SetEdgeOffset("X Position", 100, false);
    global.SetEdgeOffset("Y Position", 40, false);
    global.SetNumber("Max Columns", 200);
    TermCommandLine line;
    ParseLine(line, {"/NOMENU", "/NOSELECT"}, &global);
    // A session name with quotes and a switch inside stays one argument.
    QStringList arguments = line.BuildRelaunchArguments(&global, {"/S", "evil\" /F \"/tmp"});
    EXPECT_EQ(arguments, (QStringList{"/POS_INTERNAL", "122", "62", "/MAX_COLS", "200", "/NOMENU", "/NOSELECT", "/S",
                                      "evil\" /F \"/tmp"}));
    global.SetNumber("Max Columns", 132);
    TermCommandLine plain;
    EXPECT_EQ(plain.BuildRelaunchArguments(&global, {}), (QStringList{"/POS_INTERNAL", "122", "62"}));
    // Beside the window that asked, wherever the stored position is.
    const QPoint asking(300, 200);
    EXPECT_EQ(plain.BuildRelaunchArguments(&global, {}, &asking), (QStringList{"/POS_INTERNAL", "322", "222"}));
}

}  // namespace
