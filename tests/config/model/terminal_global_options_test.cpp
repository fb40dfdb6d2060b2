// The terminal client's keys of "Global.ini": defaults, load rules, and one
// file serving both programs.
#include "config/model/global_config.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/model/product_identity.h"
#include "support/case_names.h"
#include "config_folder.h"

using twtest::ConfigFolder;
using twtest::Dword;
using twtest::Holds;
using twtest::Text;

namespace {

struct NumberDefault {
    const char* name;
    int32_t value;
};

void PrintTo(const NumberDefault& c, std::ostream* os) { *os << c.name; }

const NumberDefault kNumberDefaults[] = {
    {"Auto Reconnect", 0}, {"Auto Reconnect Interval", 5}, {"Exit When Last Session Is Disconnected", 0},
    {"Disable Close", 0}, {"Serialize Connections", 0}, {"Reuse Disconnected Tabs", 1},
    {"Suppress Different Geometry Dialog", 0}, {"Suppress Disconnect All Prompt", 0},
    {"Save Session Window State", 0}, {"Show Inactivity Status", 0}, {"Inactivity Timeout Value", 5000},
    {"Show Status Indicators", 1}, {"Status Indicator Style", 0}, {"Status Indicator Width", 2},
    {"Never Show Seconds", 0}, {"Show Cursor Position Indicator", 1}, {"Show Window Size Indicator", 1},
    {"Show Elapsed Time", 0}, {"Max Chat Window History", 200}, {"Show Chat Window", 0},
    {"Swap Enter and Ctrl+Enter in Command Window", 0}, {"Enable Send Chat To All Tabs On Startup", 0},
    {"Chat Window Height", 0}, {"Enable Print Screen Key", 0}, {"Clip On Resize", 0},
    {"Hide Mouse Pointer On Keypress", 1}, {"Paste On Middle Button", 0}, {"Paste On Right Button", 1},
    {"Right Click Popup Shown", 0}, {"Copy On Select", 0}, {"Open URL with CTRL+click", 1},
    {"Focus Does Not Affect Blink", 0}, {"Execute Escape Sequence", 0},
    {"Suppress Execute Escape Sequence Exit Codes", 0}, {"Disable Resize", 0}, {"Horizontal Scrollbar", 0},
    {"Vertical Scrollbar", 1}, {"View Left Margin", 3}, {"Eject Page Interval", 0}, {"ZModem Upload ASCII", 0},
    {"Kermit Upload ASCII", 0}, {"Disable All Scripting", 0}, {"Script MRU Count", 10},
    {"Log Uses Generic Write Flag", 0}, {"Line Send Delay", 5}, {"Character Send Delay", 0},
    {"TFTP Server Start Option", 2}, {"Tftp Server Port", 69}, {"Restrict Connections To TFTP Server", 0},
    {"User Button Bar", 0}, {"Button Bar Location", 0}, {"Active Window Alpha Transparency", 255},
    {"Inactive Window Alpha Transparency", 255}, {"Alpha Transparency", 0}, {"X Position", 0},
    {"Y Position", 0}, {"Show Session Tabs", 1}, {"Toolbar Style", 2}, {"Use Small Size Toolbar Icons", 1},
    {"HTTP Use Registry Entry", 1}, {"Use Default Session Color On Startup", 0}, {"Min Tab Width", 40},
    {"Double Click Action", 0}, {"Tab Location", 0}, {"Confirm Close Multiple Tabs", 0},
    {"Enable Tab Switching History", 0}, {"Connected Color", 0x28C828}, {"Disconnected Color", 0x0000FF},
    {"New Input Color", 0xFF0000}, {"Inactivity Color", 0x00FFFF}, {"Locked Color", 0xAAAAAA},
    {"Background Connected Color", -1}, {"Background Disconnected Color", -1},
    {"Background New Input Color", -1}, {"Background Inactivity Color", -1},
};

const char* const kEmptyTexts[] = {
    "Clipboard Data Format", "Last Script Run", "Terminal Log File", "TFTP Server Upload Directory",
    "TFTP Server Download Directory", "Tftp Log File", "Menu Toolbar File", "HTTP Browser Application",
};

class TerminalDefault : public ::testing::TestWithParam<NumberDefault> {};

TEST_P(TerminalDefault, FromAnEmptyFile)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    ASSERT_NE(terminal.FindOption(GetParam().name), nullptr);
    EXPECT_EQ(terminal.GetNumber(GetParam().name), GetParam().value);
    EXPECT_FALSE(terminal.IsModified()) << "defaults are no change";
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalDefault, ::testing::ValuesIn(kNumberDefaults), twtest::NameOfCase());

TEST(TerminalGlobalOptions, EmptyTextsAndBlankRecords)
{
    ConfigFolder folder;
    folder.Put("Global.ini", "");
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    for (const char* name : kEmptyTexts) {
        ASSERT_NE(terminal.FindOption(name), nullptr) << name;
        EXPECT_STREQ(terminal.GetText(name).GetString(), "") << name;
    }
    int32_t offset = -1;
    EXPECT_FALSE(terminal.GetEdgeOffset("X Position", offset));
    EXPECT_EQ(offset, 0);
    EXPECT_NE(terminal.FindOption("Window Placement"), nullptr);
    // Both clients start with tabs; the file client's first session window
    // opens beside its local window.
    EXPECT_STREQ(terminal.GetText("Halyard Tab State V2").GetString(), "1,1,0;");
    EXPECT_STREQ(terminal.GetText("Portage Tab State V2").GetString(), "1,1,0;-1");
}

struct RuleCase {
    const char* name;
    std::string stored;
    const char* key;
    int32_t read;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class TerminalLoadRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TerminalLoadRule, ReadsTheValueItHolds)
{
    ConfigFolder folder;
    folder.Put("Global.ini", GetParam().stored);
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    EXPECT_EQ(terminal.GetNumber(GetParam().key), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalLoadRule,
    ::testing::Values(
        RuleCase{"IndicatorWidthZero", Dword("Status Indicator Width", 0), "Status Indicator Width", 1},
        RuleCase{"IndicatorWidthFifty", Dword("Status Indicator Width", 50), "Status Indicator Width", 10},
        RuleCase{"IndicatorWidthInRange", Dword("Status Indicator Width", 7), "Status Indicator Width", 7},
        RuleCase{"MinTabWidthFive", Dword("Min Tab Width", 5), "Min Tab Width", 20},
        RuleCase{"MinTabWidthWide", Dword("Min Tab Width", 300), "Min Tab Width", 300},
        RuleCase{"ActiveAlphaLowByte", Dword("Active Window Alpha Transparency", 0x1C8), "Active Window Alpha Transparency", 0xC8},
        RuleCase{"InactiveAlphaLowByte", Dword("Inactive Window Alpha Transparency", 0xFFFFFF80), "Inactive Window Alpha Transparency", 0x80},
        RuleCase{"ChatWindowOlderName", Dword("Chat Window", 1), "Show Chat Window", 1},
        RuleCase{"ChatWindowNewNameWins", Dword("Chat Window", 1) + Dword("Show Chat Window", 0), "Show Chat Window", 0},
        RuleCase{"ScriptMruEleven", Dword("Script MRU Count", 11), "Script MRU Count", 10},
        RuleCase{"ScriptMruNegative", Dword("Script MRU Count", 0xFFFFFFFF), "Script MRU Count", 0},
        RuleCase{"TftpPort", Dword("Tftp Server Port", 6969), "Tftp Server Port", 6969},
        RuleCase{"PositionNotANumber", Text("X Position", "12px"), "X Position", 0}),
    twtest::NameOfCase());

TEST(TerminalGlobalOptions, OlderChatWindowMovesToTheNewName)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Dword("Chat Window", 1));
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    EXPECT_TRUE(terminal.GetFlag("Show Chat Window"));
    ASSERT_TRUE(terminal.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Show Chat Window", 1))) << written;
}

TEST(TerminalGlobalOptions, PositionsKeepTheirEdgeAndText)
{
    struct Case {
        const char* text;
        int32_t offset;
        bool fromEdge;
    };
    for (const Case& c : {Case{"-0", 0, true}, Case{"12", 12, false}, Case{"-12", 12, true}, Case{"0", 0, false}}) {
        ConfigFolder folder;
        folder.Put("Global.ini", Text("X Position", c.text) + Text("Y Position", c.text));
        GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
        for (const char* name : {"X Position", "Y Position"}) {
            int32_t offset = -1;
            EXPECT_EQ(terminal.GetEdgeOffset(name, offset), c.fromEdge) << c.text;
            EXPECT_EQ(offset, c.offset) << c.text;
        }
        EXPECT_FALSE(terminal.IsModified()) << c.text;
        ASSERT_TRUE(terminal.Save(&folder.Root(), true));
        std::string written = folder.Read("Global.ini");
        EXPECT_TRUE(Holds(written, Text("X Position", c.text))) << written;
        EXPECT_TRUE(Holds(written, Text("Y Position", c.text))) << written;
    }

    ConfigFolder folder;
    folder.Put("Global.ini", Text("X Position", "--3"));
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    EXPECT_TRUE(terminal.IsModified()) << "a text that does not read is replaced and written back";
    terminal.SetEdgeOffset("Y Position", 40, true);
    ASSERT_TRUE(terminal.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Text("X Position", "0"))) << written;
    EXPECT_TRUE(Holds(written, Text("Y Position", "-40"))) << written;
}

TEST(TerminalGlobalOptions, DisableAllScriptingIsNeverWritten)
{
    for (bool force : {false, true}) {
        ConfigFolder folder;
        folder.Put("Global.ini", Dword("Disable All Scripting", 1));
        GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
        EXPECT_TRUE(terminal.GetFlag("Disable All Scripting"));
        terminal.SetFlag("Disable All Scripting", false);
        ASSERT_TRUE(terminal.Save(&folder.Root(), force));
        std::string written = folder.Read("Global.ini");
        EXPECT_TRUE(Holds(written, Dword("Disable All Scripting", 1))) << "force " << force << ": " << written;

        ConfigFolder empty;
        empty.Put("Global.ini", "");
        GlobalConfig fresh(&empty.Open(), kProductTerminalClient);
        ASSERT_TRUE(fresh.Save(&empty.Root(), force));
        EXPECT_FALSE(Holds(empty.Read("Global.ini"), "Disable All Scripting")) << "force " << force;
    }
}

TEST(TerminalGlobalOptions, TabStateChangedInPlaceIsSaved)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Text("Halyard Tab State V2", "1,0,2;5,7"));
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    EXPECT_EQ(terminal.GetTabState("Show Chat Window"), nullptr);
    VProfileTabState* tabs = terminal.GetTabState("Halyard Tab State V2");
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->m_firstFlag);
    EXPECT_FALSE(tabs->m_secondFlag);
    EXPECT_TRUE(tabs->HasItems());
    EXPECT_EQ(tabs->GetAt(1), 7);
    EXPECT_EQ(tabs->GetAt(2), 0);
    tabs->SetAt(4, 3);   // past the end: nothing
    tabs->SetAt(2, 9);   // at the end: appended
    tabs->SetAt(0, 6);
    EXPECT_TRUE(terminal.IsModified());
    ASSERT_TRUE(terminal.Save(&folder.Root()));
    EXPECT_TRUE(Holds(folder.Read("Global.ini"), Text("Halyard Tab State V2", "1,0,2;6,7,9")));

    GlobalConfig again(&folder.Open(), kProductTerminalClient);
    tabs = again.GetTabState("Halyard Tab State V2");
    EXPECT_EQ(tabs->GetAt(2), 9);
    tabs->Clear();
    EXPECT_FALSE(tabs->HasItems());
    ASSERT_TRUE(again.Save(&folder.Root()));
    EXPECT_TRUE(Holds(folder.Read("Global.ini"), Text("Halyard Tab State V2", "1,0,2;")));
}

TEST(TerminalGlobalOptions, EachProgramKeepsItsOwnValue)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Dword("Show Status Bar", 0) + Dword("Show Status Bar PRTG", 1) +
                                 Dword("Auto Reconnect", 1));
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    GlobalConfig file(&folder.Root(), kProductFileClient);
    EXPECT_FALSE(terminal.GetFlag("Show Status Bar"));
    EXPECT_TRUE(file.GetFlag("Show Status Bar"));

    terminal.SetFlag("Show Status Bar", true);
    terminal.SetNumber("Inactivity Timeout Value", 9000);
    ASSERT_TRUE(terminal.Save(&folder.Root()));
    std::string written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Show Status Bar", 1))) << written;
    EXPECT_TRUE(Holds(written, Dword("Show Status Bar PRTG", 1))) << written;

    GlobalConfig files(&folder.Open(), kProductFileClient);
    files.SetFlag("Show Status Bar", false);
    ASSERT_TRUE(files.Save(&folder.Root()));
    written = folder.Read("Global.ini");
    EXPECT_TRUE(Holds(written, Dword("Show Status Bar PRTG", 0))) << written;
    EXPECT_TRUE(Holds(written, Dword("Show Status Bar", 1))) << "the terminal's value stays: " << written;
    EXPECT_TRUE(Holds(written, Dword("Inactivity Timeout Value", 9000))) << written;
    EXPECT_TRUE(Holds(written, Dword("Auto Reconnect", 1))) << written;
}

TEST(TerminalGlobalOptions, ReloadSeesWhatAnotherProcessWrote)
{
    ConfigFolder folder;
    folder.Put("Global.ini", Dword("Min Tab Width", 60));
    GlobalConfig terminal(&folder.Open(), kProductTerminalClient);
    EXPECT_EQ(terminal.GetNumber("Min Tab Width"), 60);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool saved;
        {
            GlobalConfig other(&folder.Open(), kProductTerminalClient);
            other.SetNumber("Min Tab Width", 90);
            other.SetText("Last Script Run", "/tmp/run.py");
            saved = other.Save(&folder.Root());
        }
        folder.Read("Global.ini");   // closes the store, writing the file
        _exit(saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    terminal.Reload(&folder.Open());
    EXPECT_EQ(terminal.GetNumber("Min Tab Width"), 90);
    EXPECT_STREQ(terminal.GetText("Last Script Run").GetString(), "/tmp/run.py");
}

}  // namespace
