/*
 * Checks how a session's terminal settings get their defaults, are corrected on load, and are
 * saved, copied and looked up by name. Most tests write a small session file into a ConfigFolder,
 * load it through a key, save it and compare the text, split by LinesByName into one entry per key
 * name. Some tests run one body over the rows of a table, where a row pairs stored input with the
 * exact line expected back. Tests of encrypted values set a passphrase, and tests of default
 * folders and map files set path variables. Both outlive a single config object, so the tests
 * reset or restore them at the end.
 */
#include "config/model/terminal_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"
#include "config/model/printer_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_option_tables.h"
#include "config/path_variables.h"
#include "config_folder.h"
#include "foundation/runtime/scoped_lock.h"
#include "support/at_scope_end.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using twtest::ConfigFolder;

namespace {

// The value lines of a session file by key name.
std::map<std::string, std::string> LinesByName(const std::string& text)
{
    // A line starts a new entry when it has the form kind, colon, quoted name. Lines that begin
    // with a blank, such as the byte rows of a binary value, are appended to the entry before
    // them, and they are dropped if no name has been seen yet. If a name occurs twice, the later
    // line replaces the earlier one.
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        size_t open = line.find(":\"");
        if (line.empty() || line[0] == ' ' || open == std::string::npos) {
            if (!name.empty())
                lines[name] += "\n" + line;
            continue;
        }
        // The name lies between the first two quotes. For D:"Rows"=00000018 the colon is at 1, so
        // the name starts at 3, the closing quote is at 7 and the length is 7 - 1 - 2 = 4.
        name = line.substr(open + 2, line.find('"', open + 2) - open - 2);
        lines[name] = line;
    }
    return lines;
}

// Each tuple is given in the order hide, expect, send, so the tables below can write a whole logon
// list in one expression.
ExpectSendPairs Pairs(const std::vector<std::tuple<bool, const char*, const char*>>& items)
{
    ExpectSendPairs pairs;
    for (auto& [hide, expect, send] : items) {
        ExpectSendPair pair;
        pair.hide = hide;
        pair.expect = expect;
        pair.send = send;
        pairs.push_back(pair);
    }
    return pairs;
}

// Loads the terminal part from a session file, saves it, answers the file.
std::string LoadAndSave(ConfigFolder& folder, const std::string& text, const TerminalGlobals& globals = {})
{
    folder.Put("Sessions/t.ini", text);
    {
        // The key lives in its own scope so that it is released before the file is read back.
        // Other tests get the same effect with key.reset().
        auto key = folder.Session("t");
        TerminalConfig config;
        config.Load(key.get(), globals);
        // False asks for the values marked as modified only. A key missing from the file gets its
        // default and that mark during Load, which is why an empty file comes back holding the
        // full set of keys, while a complete and valid file comes back unchanged.
        config.Save(key.get(), false);
    }
    return folder.Read("Sessions/t.ini");
}

// Turns every scalar value into another: numbers move by one, flags flip,
// strings grow.
class ChangingVariant : public IProfileVariant {
public:
    void SetDword(DWORD value, VReportMessageParams&) override { dword_ = value; }
    void SetString(const VString& value, VReportMessageParams&) override { text_ = value; }
    void SetStrings(const VStringArray&, VReportMessageParams&) override {}
    // A 1 becomes 0 and any other number goes up by one, so flags flip both ways and 24 becomes
    // 25. The result differs from the input for every value, since even 0xffffffff wraps to 0. The
    // round-trip test relies on that when it expects no key to keep its default.
    bool GetDword(DWORD& value, VReportMessageParams&) override
    {
        value = dword_ == 1 ? 0 : dword_ + 1;
        return true;
    }
    bool GetString(VString& value, VReportMessageParams&) override
    {
        value = text_ + "x";
        return true;
    }
    // Returning false offers no string list, and SetStrings above drops what it is given. Only
    // numbers and single strings can be changed through this class.
    bool GetStrings(VStringArray&, VReportMessageParams&) override { return false; }
    bool HasValue() override { return true; }

private:
    // Filled by ToVariant through SetDword and read back by FromVariant through GetDword. One
    // object therefore serves one member at a time, and ChangeEverything makes a new one on each
    // turn.
    DWORD dword_ = 0;
    VString text_;
};

// Every scalar member changed, and the fonts and colours too.
void ChangeEverything(TerminalConfig& config)
{
    // The member table ends with an entry whose offset is negative. Walking the table, and not a
    // list kept here, means a newly added scalar option is covered without a change to this
    // helper.
    for (const VProfileMemberEntry* e = TerminalConfig::kMembers; e->offset >= 0; e++) {
        VProfileData* member = config.FindOption(e->name);
        ChangingVariant variant;
        VReportMessageParams errors;
        // A member that cannot give its value as a variant is left as it is. Fonts, margins,
        // colours and the window placement are set by hand below.
        if (member->ToVariant(&variant, errors))
            member->FromVariant(&variant, errors);
    }
    config.m_normalFont.SetFont(VLogFont("Liberation Mono"));
    config.m_narrowFont.SetFont(VLogFont("Noto Mono"));
    config.m_printerFont.SetFont(VLogFont("Courier"));
    config.m_pageMargins.SetValue(VMarginData(0.5, 0.5, 1, 1));
    CustomColors colors = config.m_ansiColors.GetValue();
    // Flipping all 24 low bits gives a different colour whatever the default was, so this line
    // does not depend on the default palette.
    colors.colors[3] ^= 0x00ffffffu;
    config.m_ansiColors.SetValue(colors);
    VWindowPlacement placement = config.m_windowPlacement.GetValue();
    // The default placement stores 1 here, so 3 is sure to be a change.
    placement.showCommand = 3;
    placement.right = 800;
    config.m_windowPlacement.SetValue(placement);
    config.m_keymap.SetFunction(kKeyAlt | 0x70, MenuCommandFromName("MENU_COPY"));
}

class TerminalConfigTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test starts with its own
    // folder and sees no session file left by another.
    ConfigFolder folder;
};

// ---------------------------------------------------------------- defaults

struct DefaultRow {
    const char* name;
    const char* line;   // as stored: kind, name and default
};
// GoogleTest finds this by argument lookup and uses it to show the parameter of a failed test.
// Without it the struct would be printed as raw bytes.
void PrintTo(const DefaultRow& c, std::ostream* os) { *os << c.name; }

// All rows look at the result of the same load and save of an empty session, so that work is done
// once for the suite and shared through a static map. The tests only compare values in it, which
// keeps them independent of their order.
class TerminalDefaultsTest : public ::testing::TestWithParam<DefaultRow> {
protected:
    static void SetUpTestSuite()
    {
        // The folder is needed only while the file is loaded and saved. The map holds copies of
        // the lines, so the folder can go at the end of this function.
        ConfigFolder folder;
        lines_ = new std::map<std::string, std::string>(LinesByName(LoadAndSave(folder, "")));
    }
    static void TearDownTestSuite()
    {
        delete lines_;
        lines_ = nullptr;
    }
    static std::map<std::string, std::string>* lines_;
};

// Null until SetUpTestSuite fills it. The map is owned by this pointer and deleted in
// TearDownTestSuite, which also sets it back to null.
std::map<std::string, std::string>* TerminalDefaultsTest::lines_ = nullptr;

TEST_P(TerminalDefaultsTest, EmptySessionGivesTheDefault)
{
    const DefaultRow& row = GetParam();
    // Checked before the lookup below because operator[] on a map would insert an empty entry for
    // a missing name. The test stops here with a clear message instead of comparing an empty line.
    ASSERT_TRUE(lines_->count(row.name)) << row.name << " not written";
    EXPECT_EQ((*lines_)[row.name], row.line);
}

// Numbers are stored as eight hex digits: Rows 18 is 24, Cols 50 is 80, Scrollback 1f4 is 500,
// Idle Timeout 12c is 300 and the baud rate 9600 is 38400 in decimal. Binary values give their
// length first and then rows of at most 32 bytes, so the placement of 2c, or 44, bytes takes rows
// of 32 and 12. The expected text must match to the last character, including the blank before
// each byte row.
const DefaultRow kDefaults[] = {
    {"Emulation", "S:\"Emulation\"=VT100"},
    {"ANSI Color", "D:\"ANSI Color\"=00000001"},
    {"Color Scheme Overrides Ansi Color", "D:\"Color Scheme Overrides Ansi Color\"=00000000"},
    {"Use Alternate Keyboard", "D:\"Use Alternate Keyboard\"=00000000"},
    {"Keymap Name", "S:\"Keymap Name\"=Default"},
    {"Keymap Filename", "S:\"Keymap Filename\"="},
    {"Rows", "D:\"Rows\"=00000018"},
    {"Cols", "D:\"Cols\"=00000050"},
    {"Scrollback", "D:\"Scrollback\"=000001f4"},
    {"Resize Mode", "D:\"Resize Mode\"=00000000"},
    {"Terminal Type", "S:\"Terminal Type\"="},
    {"Use Terminal Type", "D:\"Use Terminal Type\"=00000000"},
    {"Use Answerback", "D:\"Use Answerback\"=00000000"},
    {"Answerback", "S:\"Answerback\"="},
    {"Display Tab", "D:\"Display Tab\"=00000000"},
    {"Display Tab String", "S:\"Display Tab String\"="},
    {"Local Echo", "D:\"Local Echo\"=00000000"},
    {"Strip 8th Bit", "D:\"Strip 8th Bit\"=00000000"},
    {"Ignore Window Title Change Requests", "D:\"Ignore Window Title Change Requests\"=00000000"},
    {"Copy to clipboard as RTF and plain text", "D:\"Copy to clipboard as RTF and plain text\"=00000000"},
    {"Translate Incoming CR To CRLF", "D:\"Translate Incoming CR To CRLF\"=00000000"},
    {"Line Send Delay", "D:\"Line Send Delay\"=00000005"},
    {"Character Send Delay", "D:\"Character Send Delay\"=00000000"},
    {"Keyboard Char Send Delay", "D:\"Keyboard Char Send Delay\"=00000000"},
    {"Wait For Prompt", "D:\"Wait For Prompt\"=00000000"},
    {"Wait For Prompt Timeout", "D:\"Wait For Prompt Timeout\"=00000000"},
    {"Cursor Key Mode", "D:\"Cursor Key Mode\"=00000000"},
    {"Line Wrap", "D:\"Line Wrap\"=00000001"},
    {"Newline Mode", "D:\"Newline Mode\"=00000000"},
    {"Keypad Mode", "D:\"Keypad Mode\"=00000000"},
    {"Enable 80-132 Column Switching", "D:\"Enable 80-132 Column Switching\"=00000001"},
    {"Enable Cursor Key Mode Switching", "D:\"Enable Cursor Key Mode Switching\"=00000001"},
    {"Enable Keypad Mode Switching", "D:\"Enable Keypad Mode Switching\"=00000001"},
    {"Enable Line Wrap Mode Switching", "D:\"Enable Line Wrap Mode Switching\"=00000001"},
    {"Enable Alternate Screen Switching", "D:\"Enable Alternate Screen Switching\"=00000001"},
    {"Emacs Mode", "D:\"Emacs Mode\"=00000000"},
    {"Emacs Mode 8 Bit", "D:\"Emacs Mode 8 Bit\"=00000000"},
    {"Preserve Alt-Gr", "D:\"Preserve Alt-Gr\"=00000000"},
    {"Map Backspace", "D:\"Map Backspace\"=00000000"},
    {"Map Delete", "D:\"Map Delete\"=00000000"},
    {"CUA Copy Paste", "D:\"CUA Copy Paste\"=00000000"},
    {"Audio Bell", "D:\"Audio Bell\"=00000001"},
    {"Visual Bell", "D:\"Visual Bell\"=00000000"},
    {"Close On Disconnect", "D:\"Close On Disconnect\"=00000000"},
    {"Clear On Disconnect", "D:\"Clear On Disconnect\"=00000000"},
    {"Jump Scroll", "D:\"Jump Scroll\"=00000001"},
    {"Minimize Drawing While Jump Scrolling", "D:\"Minimize Drawing While Jump Scrolling\"=00000000"},
    {"Scroll To Clear", "D:\"Scroll To Clear\"=00000001"},
    {"Scroll To Bottom On Output", "D:\"Scroll To Bottom On Output\"=00000001"},
    {"Scroll To Bottom On Keypress", "D:\"Scroll To Bottom On Keypress\"=00000001"},
    {"Shift Forces Local Mouse Operations", "D:\"Shift Forces Local Mouse Operations\"=00000001"},
    {"Send Scroll Wheel Events To Remote", "D:\"Send Scroll Wheel Events To Remote\"=00000000"},
    {"Auto Reconnect", "D:\"Auto Reconnect\"=00000002"},
    {"Position Cursor on Left Click", "D:\"Position Cursor on Left Click\"=00000000"},
    {"Idle Check", "D:\"Idle Check\"=00000000"},
    {"Idle String", "S:\"Idle String\"="},
    {"Idle Timeout", "D:\"Idle Timeout\"=0000012c"},
    {"Idle NO-OP Check", "D:\"Idle NO-OP Check\"=00000000"},
    {"Idle NO-OP Timeout", "D:\"Idle NO-OP Timeout\"=0000003c"},
    {"Use Word Delimiter Chars", "D:\"Use Word Delimiter Chars\"=00000000"},
    {"Word Delimiter Chars", "S:\"Word Delimiter Chars\"="},
    {"Show Chat Window", "D:\"Show Chat Window\"=00000002"},
    {"Horizontal Scrollbar", "D:\"Horizontal Scrollbar\"=00000002"},
    {"Vertical Scrollbar", "D:\"Vertical Scrollbar\"=00000002"},
    {"User Button Bar", "D:\"User Button Bar\"=00000002"},
    {"Disable Resize", "D:\"Disable Resize\"=00000002"},
    {"User Button Bar Name", "S:\"User Button Bar Name\"="},
    {"AlwaysOnTop", "D:\"AlwaysOnTop\"=00000000"},
    {"Use Title Bar", "D:\"Use Title Bar\"=00000000"},
    {"Title Bar", "S:\"Title Bar\"="},
    {"Use Position", "D:\"Use Position\"=00000000"},
    {"X Position", "D:\"X Position\"=00000000"},
    {"Y Position", "D:\"Y Position\"=00000000"},
    {"X Position Relative Left", "D:\"X Position Relative Left\"=00000001"},
    {"Y Position Relative Top", "D:\"Y Position Relative Top\"=00000001"},
    {"Is Full Screen", "D:\"Is Full Screen\"=00000000"},
    {"Color Scheme", "S:\"Color Scheme\"=Monochrome"},
    {"Use Narrow Font", "D:\"Use Narrow Font\"=00000000"},
    {"Output Transformer Name", "S:\"Output Transformer Name\"=UTF-8"},
    {"Use Unicode Line Drawing", "D:\"Use Unicode Line Drawing\"=00000001"},
    {"Draw Lines Graphically", "D:\"Draw Lines Graphically\"=00000001"},
    {"Blinking Cursor", "D:\"Blinking Cursor\"=00000001"},
    {"Cursor Style", "D:\"Cursor Style\"=00000000"},
    {"Use Cursor Color", "D:\"Use Cursor Color\"=00000000"},
    {"Cursor Color", "D:\"Cursor Color\"=00000000"},
    {"Keyword Set", "S:\"Keyword Set\"=<None>"},
    {"Highlight Reverse Video", "D:\"Highlight Reverse Video\"=00000001"},
    {"Highlight Bold", "D:\"Highlight Bold\"=00000000"},
    {"Highlight Color", "D:\"Highlight Color\"=00000000"},
    {"Use Global ANSI Colors", "D:\"Use Global ANSI Colors\"=00000001"},
    {"Default SCS", "S:\"Default SCS\"=B"},
    {"User Font Map", "S:\"User Font Map\"="},
    {"User Line Drawing Map", "S:\"User Line Drawing Map\"="},
    {"Custom Log Message Connect", "S:\"Custom Log Message Connect\"="},
    {"Custom Log Message Disconnect", "S:\"Custom Log Message Disconnect\"="},
    {"Custom Log Message Each Line", "S:\"Custom Log Message Each Line\"="},
    {"Log Only Custom", "D:\"Log Only Custom\"=00000000"},
    {"Log Prompt", "D:\"Log Prompt\"=00000000"},
    {"Log Mode", "D:\"Log Mode\"=00000000"},
    {"Start Log Upon Connect", "D:\"Start Log Upon Connect\"=00000000"},
    {"Raw Log", "D:\"Raw Log\"=00000000"},
    {"New Log File At Midnight", "D:\"New Log File At Midnight\"=00000000"},
    {"Generate Unique Log File Name When File In Use",
     "D:\"Generate Unique Log File Name When File In Use\"=00000001"},
    {"Log Multiple Sessions", "D:\"Log Multiple Sessions\"=00000000"},
    {"Use Global Print Settings", "D:\"Use Global Print Settings\"=00000001"},
    {"Eject Page Interval", "D:\"Eject Page Interval\"=00000000"},
    {"XModem Send Packet Size", "D:\"XModem Send Packet Size\"=00000000"},
    {"Disable ZModem", "D:\"Disable ZModem\"=00000000"},
    {"ZModem Uses 32 Bit CRC", "D:\"ZModem Uses 32 Bit CRC\"=00000000"},
    {"Force 1024 for ZModem", "D:\"Force 1024 for ZModem\"=00000000"},
    {"ZModem Encodes DEL", "D:\"ZModem Encodes DEL\"=00000001"},
    {"ZModem Force All Caps Filenames to Lower Case on Upload",
     "D:\"ZModem Force All Caps Filenames to Lower Case on Upload\"=00000001"},
    {"ZModem Receive Command", "S:\"ZModem Receive Command\"=rz\\r"},
    {"Send Zmodem Init When Upload Starts", "D:\"Send Zmodem Init When Upload Starts\"=00000000"},
    {"WaitForStrings Ignores Color", "D:\"WaitForStrings Ignores Color\"=00000000"},
    {"SGR Zero Resets ANSI Color", "D:\"SGR Zero Resets ANSI Color\"=00000001"},
    {"SCO Line Wrap", "D:\"SCO Line Wrap\"=00000000"},
    {"Dumb Terminal Ignores CRLF", "D:\"Dumb Terminal Ignores CRLF\"=00000000"},
    {"Use Symbolic Names For Non-Printable Characters",
     "D:\"Use Symbolic Names For Non-Printable Characters\"=00000000"},
    {"Hard Reset on ESC c", "D:\"Hard Reset on ESC c\"=00000000"},
    {"Refuse Host Key Programming", "D:\"Refuse Host Key Programming\"=00000000"},
    {"Ignore Shift Out Sequence", "D:\"Ignore Shift Out Sequence\"=00000000"},
    {"Copy Translates ANSI Line Drawing Characters", "D:\"Copy Translates ANSI Line Drawing Characters\"=00000000"},
    {"Window Placement", "B:\"Window Placement\"=0000002c\n"
                         " 2c 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                         " 00 00 00 00 00 00 00 00 00 00 00 00"},
    // Half an inch each, as the global print settings.
    {"Page Margins", "B:\"Page Margins\"=00000020\n"
                     " 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 e0 3f"},
    {"Printer Name", "S:\"Printer Name\"="},
    {"Force Black On White", "D:\"Force Black On White\"=00000000"},
    {"Disable Pass Through Printing", "D:\"Disable Pass Through Printing\"=00000000"},
    {"Buffer Pass Through Printing", "D:\"Buffer Pass Through Printing\"=00000000"},
    {"Use Printer Port", "D:\"Use Printer Port\"=00000000"},
    {"Printer Port", "S:\"Printer Port\"="},
    {"Printer Port Baud Rate", "D:\"Printer Port Baud Rate\"=00009600"},
    {"Printer Port Parity", "D:\"Printer Port Parity\"=00000000"},
    {"Printer Port Stop Bits", "D:\"Printer Port Stop Bits\"=00000000"},
    {"Printer Port Data Bits", "D:\"Printer Port Data Bits\"=00000008"},
    {"Printer Port DSR Flow", "D:\"Printer Port DSR Flow\"=00000000"},
    {"Printer Port DTR Flow Control", "D:\"Printer Port DTR Flow Control\"=00000001"},
    {"Printer Port CTS Flow", "D:\"Printer Port CTS Flow\"=00000000"},
    {"Printer Port RTS Flow Control", "D:\"Printer Port RTS Flow Control\"=00000001"},
    {"Printer Port XON Flow", "D:\"Printer Port XON Flow\"=00000000"},
    {"Printer Port Name Of Pipe", "S:\"Printer Port Name Of Pipe\"="},
    {"Use Login Script", "D:\"Use Login Script\"=00000000"},
    {"Send Initial Carriage Return", "D:\"Send Initial Carriage Return\"=00000001"},
    {"Login Script V3", "S:\"Login Script V3\"="},
    {"Use Script File", "D:\"Use Script File\"=00000000"},
    {"Script Filename V2", "S:\"Script Filename V2\"="},
    {"Script Arguments", "S:\"Script Arguments\"="},
    {"Wait For Prompt Text", "S:\"Wait For Prompt Text\"="},
    {"Log Filename V2", "S:\"Log Filename V2\"="},
    {"Monitor Listen Address", "S:\"Monitor Listen Address\"="},
    {"Monitor Username", "S:\"Monitor Username\"="},
    {"Monitor Password V2", "S:\"Monitor Password V2\"="},
    {"Monitor Allow Remote Input", "D:\"Monitor Allow Remote Input\"=00000000"},
};

// GoogleTest allows only letters, digits and underscores in a parameter name, so every other
// character becomes an underscore: "Map Delete" gives Map_Delete. Two option names that differ
// only in such characters would collide, and test names must be unique.
std::string RowName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += isalnum((unsigned char)c) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalDefaultsTest, ::testing::ValuesIn(kDefaults),
                         [](const ::testing::TestParamInfo<DefaultRow>& info) { return RowName(info.param.name); });

TEST_F(TerminalConfigTest, DefaultsThatFollowOtherValues)
{
    TerminalGlobals globals;
    globals.lineSendDelay = 12;
    globals.characterSendDelay = 3;
    // The file stores the emulation but no keymap name, so the keymap follows the emulation: ANSI
    // leads to VT100. The two delays are absent as well and come from the globals, 12 being
    // written as 0000000c.
    auto lines = LinesByName(LoadAndSave(folder, "S:\"Emulation\"=ANSI\nS:\"Normal Font v2\"=x\n", globals));
    EXPECT_EQ(lines["Keymap Name"], "S:\"Keymap Name\"=VT100");
    EXPECT_EQ(lines["Line Send Delay"], "D:\"Line Send Delay\"=0000000c");
    EXPECT_EQ(lines["Character Send Delay"], "D:\"Character Send Delay\"=00000003");
    // The first 27 characters are the kind, the quoted name, the equals sign and the length. Only
    // the length of 40 hex, or 64 bytes, is checked here, not the colours themselves.
    EXPECT_EQ(lines["ANSI Color RGB"].substr(0, 27), "B:\"ANSI Color RGB\"=00000040");

    // Line drawing follows the fonts: off for a vt100 face unless the
    // narrow font is used and passes.
    TerminalConfig config;
    VLogFont vt("vt100-12"), uni("DejaVu Sans Mono");
    struct {
        const VLogFont* normal;
        const VLogFont* narrow;
        bool useNarrow;
        // Each row gives the normal font, the narrow font, whether the narrow one is in use, and
        // the expected flag. In the third row the narrow font is a vt100 face but not in use, so
        // it does not count. In the last row both faces fail, so using the narrow font does not
        // help.
        bool expected;
    } cases[] = {{&vt, &uni, false, false}, {&vt, &uni, true, true}, {&uni, &vt, false, true}, {&vt, &vt, true, false}};
    for (auto& c : cases) {
        ConfigFolder f;
        f.Put("Sessions/t.ini", "D:\"Use Narrow Font\"=0000000" + std::string(c.useNarrow ? "1" : "0") + "\n");
        auto key = f.Session("t");
        config.m_normalFont.SetFont(*c.normal);
        config.m_narrowFont.SetFont(*c.narrow);
        // True writes the fonts even if they carry no modified mark. They have to be in the file
        // because the config under test is a new one that learns about them only through Load.
        config.m_normalFont.Save(key.get(), true);
        config.m_narrowFont.Save(key.get(), true);
        TerminalConfig loaded;
        // The line drawing key is not in the file, so the loaded flag is the derived default. A
        // stored key would hide the rule that is tested here.
        loaded.Load(key.get(), {});
        EXPECT_EQ(bool(loaded.m_unicodeLineDrawing), c.expected) << c.normal->lfFaceName << " " << c.useNarrow;
    }
}

TEST(TerminalTransferFoldersTest, DefaultFoldersFollowThePathVariables)
{
    VPathVariables saved;
    // The path variables are shared by the whole process. Their values are captured first and put
    // back at the end, or later tests would see the folders used here.
    saved.Capture();
    struct {
        const char* userData;
        const char* config;
        const char* upload;
        // With a user data folder set, uploads and downloads both go straight to it. If it is
        // empty, they go to separate subfolders of the config folder, and a trailing slash there
        // is not doubled: /cfg/ gives /cfg/upload.
        const char* download;
    } cases[] = {
        {"/home/u/data", "/home/u/.cfg", "/home/u/data", "/home/u/data"},
        {"", "/home/u/.cfg", "/home/u/.cfg/upload", "/home/u/.cfg/download"},
        {"", "/cfg/", "/cfg/upload", "/cfg/download"},
    };
    for (auto& c : cases) {
        SetUserDataPathVariable(c.userData);
        SetConfigPathVariable(c.config);
        // Built inside the loop because the folders are worked out when the object is constructed.
        // No Load runs here, so a config made before the variables were set would not show the new
        // paths.
        TerminalConfig config;
        EXPECT_STREQ(config.m_uploadDirectory.GetString(), c.upload);
        EXPECT_STREQ(config.m_downloadDirectory.GetString(), c.download);
    }
    SetUserDataPathVariable(saved.Get(kPathVariableUserData));
    SetConfigPathVariable(saved.Get(kPathVariableConfig));
}

// A start with HOME set elsewhere puts Zmodem and Kermit downloads and the
// transfer dialogs' first folder there, not in the password entry's home.
TEST(TerminalTransferFoldersTest, DefaultFoldersComeFromHomeWhenItIsSet)
{
    VPathVariables saved;
    saved.Capture();
    twtest::TempDir home("terminal-home");
    // HOME has to be replaced before SetUpPathVariables runs, and the config has to be built after
    // it, because each step takes its folder from the one before.
    twtest::ScopedEnv own("HOME", home.path().c_str());
    SetUpPathVariables(VString((home.path() + "/cfg").c_str()), VString());
    TerminalConfig config;
    // The transfer folders are the home folder itself, with no upload or download subfolder, as in
    // the first case of the test above.
    EXPECT_EQ(std::string(config.m_uploadDirectory.GetString()), home.path());
    EXPECT_EQ(std::string(config.m_downloadDirectory.GetString()), home.path());
    SetConfigPathVariable(saved.Get(kPathVariableConfig));
    SetInstallPathVariable(saved.Get(kPathVariableInstall));
    SetUserDataPathVariable(saved.Get(kPathVariableUserData));
    SetSshDataPathVariable(saved.Get(kPathVariableSsh));
}

TEST(TerminalCharacterMapsTest, TablesOfTheNamedFilesFollowTheNames)
{
    VPathVariables saved;
    saved.Capture();
    ConfigFolder folder;
    // This must be set before the session loads, since the font map is named through the path
    // variable. The line drawing map is named by its full path, so both ways of naming a file are
    // covered.
    SetConfigPathVariable(folder.Path().c_str());
    folder.Put("font.map", "0xe9 = 0x0065  # plain e\n");
    folder.Put("lines.map", "0x6a = 0x2518\n");
    folder.Put("broken.map", "0x6a = 0x2518\n0x80 = 0x41\n");
    folder.Put("Sessions/t.ini", "S:\"User Font Map\"=${TWK_CONFIG_PATH}/font.map\n"
                                 "S:\"User Line Drawing Map\"=" + folder.Path() + "/lines.map\n");
    auto key = folder.Session("t");
    SessionConfig session;
    session.Load(key.get());
    TerminalConfig& terminal = session.GetTerminalConfig();
    ASSERT_EQ(terminal.GetFontMap().size(), kFontMapSize);
    EXPECT_EQ(terminal.GetFontMap()[0xe9], 0x65u);
    // A code the map file does not mention maps to itself. The file changes only 0xe9, so 0xea
    // still gives 0xea.
    EXPECT_EQ(terminal.GetFontMap()[0xea], 0xeau);
    ASSERT_EQ(terminal.GetLineDrawingMap().size(), kLineDrawingMapSize);
    EXPECT_EQ(terminal.GetLineDrawingMap()[0x6a], 0x2518u);
    // The variable is expanded only to find the file. The option keeps the text with the variable
    // in it, so saving the session does not pin it to one folder.
    EXPECT_STREQ(terminal.m_userFontMap.GetString(), "${TWK_CONFIG_PATH}/font.map") << "kept as typed";

    VUnknownPointer<SessionConfig> copy(session.Clone());
    // The clone has the table at once, without a call to LoadCharacterMaps on it.
    EXPECT_EQ(copy->GetTerminalConfig().GetLineDrawingMap(), terminal.GetLineDrawingMap());

    // This makes the present file names the state that Revert returns to further down.
    session.Commit();
    // Assigning the name does not read the file. The table follows only when LoadCharacterMaps is
    // called.
    terminal.m_userLineDrawingMap = "${TWK_CONFIG_PATH}/broken.map";
    VString errors;
    // The first line of this file is valid and the second is refused, which makes the whole table
    // empty: no partly filled table is kept. The error text names the refused line. The font map
    // comes from another file and keeps its table even though the call as a whole returns false.
    EXPECT_FALSE(terminal.LoadCharacterMaps(&errors));
    EXPECT_TRUE(terminal.GetLineDrawingMap().empty()) << "a file that does not parse gives no table";
    EXPECT_NE(std::string(errors.GetString()).find("line 2"), std::string::npos) << errors.GetString();
    EXPECT_EQ(terminal.GetFontMap().size(), kFontMapSize);
    session.Revert();
    EXPECT_EQ(terminal.GetLineDrawingMap().size(), kLineDrawingMapSize) << "the reverted name's table";

    terminal.m_userFontMap = "";
    // An empty name is not an error. It means no table, and the call succeeds. The error argument
    // may be left out.
    EXPECT_TRUE(terminal.LoadCharacterMaps());
    EXPECT_TRUE(terminal.GetFontMap().empty());
    SetConfigPathVariable(saved.Get(kPathVariableConfig));
}

// -------------------------------------------------------------- load rules

struct RuleRow {
    const char* label;
    // May hold several stored lines, including older keys that Load translates into newer ones. An
    // empty text stands for a session in which nothing is stored.
    const char* file;
    const char* key;
    const char* line;   // as saved after the load
};
// Prints the label, so a failed rule is shown by its name and not as raw bytes.
void PrintTo(const RuleRow& c, std::ostream* os) { *os << c.label; }

class TerminalLoadRuleTest : public ::testing::TestWithParam<RuleRow> {};

TEST_P(TerminalLoadRuleTest, ReadsTheStoredFormsAsTheRuleSays)
{
    const RuleRow& row = GetParam();
    ConfigFolder folder;
    TerminalGlobals globals;
    // The limits are set low so that the table can go over them: 190 hex, or 400 columns, is
    // lowered to c8, which is 200, and 2710 hex, or 10000 lines of scrollback, is lowered to 3e8,
    // which is 1000.
    globals.maxColumns = 200;
    globals.maxScrollback = 1000;
    // The corrected value shows up in the file because Load marks what it changes as modified and
    // the save writes marked values. A correction made without the mark would leave the old line
    // in place and fail the row.
    auto lines = LinesByName(LoadAndSave(folder, row.file, globals));
    EXPECT_EQ(lines[row.key], row.line);
}

// Numbers are read as signed, so ffffffff is -1 and is raised to 1, and fffffff6 rows is -10 and
// reads as the default of 24. The idle limit is 98967f, one below ten million. A zero idle timeout
// means 300, while a zero NO-OP timeout becomes 1. A newer key wins over the older one it
// replaces. For highlighting, one stored new flag is enough to ignore the old style altogether:
// with style 1 and a stored colour flag, bold stays off.
const RuleRow kRules[] = {
    {"IdleTimeoutZeroReads300", "D:\"Idle Timeout\"=00000000\n", "Idle Timeout", "D:\"Idle Timeout\"=0000012c"},
    {"IdleTimeoutHeldBelowTenMillion", "D:\"Idle Timeout\"=00989680\n", "Idle Timeout",
     "D:\"Idle Timeout\"=0098967f"},
    {"IdleTimeoutNegativeHeldAtOne", "D:\"Idle Timeout\"=ffffffff\n", "Idle Timeout", "D:\"Idle Timeout\"=00000001"},
    {"IdleCheckFollowsStoredTimeout", "D:\"Idle Timeout\"=0000000a\n", "Idle Check", "D:\"Idle Check\"=00000001"},
    {"IdleCheckOffForZeroTimeout", "D:\"Idle Timeout\"=00000000\n", "Idle Check", "D:\"Idle Check\"=00000000"},
    {"IdleCheckStoredWins", "D:\"Idle Timeout\"=0000000a\nD:\"Idle Check\"=00000000\n", "Idle Check",
     "D:\"Idle Check\"=00000000"},
    {"IdleNoopZeroHeldAtOne", "D:\"Idle NO-OP Timeout\"=00000000\n", "Idle NO-OP Timeout",
     "D:\"Idle NO-OP Timeout\"=00000001"},
    {"IdleNoopHeldBelowTenMillion", "D:\"Idle NO-OP Timeout\"=7fffffff\n", "Idle NO-OP Timeout",
     "D:\"Idle NO-OP Timeout\"=0098967f"},
    {"ColsLoweredToMaxColumns", "D:\"Cols\"=00000190\n", "Cols", "D:\"Cols\"=000000c8"},
    {"ColsZeroReadsDefault", "D:\"Cols\"=00000000\n", "Cols", "D:\"Cols\"=00000050"},
    {"RowsZeroReadsDefault", "D:\"Rows\"=00000000\n", "Rows", "D:\"Rows\"=00000018"},
    {"RowsNegativeReadsDefault", "D:\"Rows\"=fffffff6\n", "Rows", "D:\"Rows\"=00000018"},
    {"ScrollbackLoweredToMax", "D:\"Scrollback\"=00002710\n", "Scrollback", "D:\"Scrollback\"=000003e8"},
    {"ResizeBothSyncOff", "D:\"Sync View Rows\"=00000000\nD:\"Sync View Cols\"=00000000\n", "Resize Mode",
     "D:\"Resize Mode\"=00000002"},
    {"ResizeOneSyncOn", "D:\"Sync View Rows\"=00000001\nD:\"Sync View Cols\"=00000000\n", "Resize Mode",
     "D:\"Resize Mode\"=00000000"},
    {"ResizeNoSyncStored", "", "Resize Mode", "D:\"Resize Mode\"=00000000"},
    // An old key that is missing counts as on.
    {"ResizeOnlyRowsStoredOff", "D:\"Sync View Rows\"=00000000\n", "Resize Mode", "D:\"Resize Mode\"=00000000"},
    {"ResizeOnlyColsStoredOff", "D:\"Sync View Cols\"=00000000\n", "Resize Mode", "D:\"Resize Mode\"=00000000"},
    {"ResizeStoredWins", "D:\"Resize Mode\"=00000001\nD:\"Sync View Rows\"=00000000\nD:\"Sync View Cols\"=00000000\n",
     "Resize Mode", "D:\"Resize Mode\"=00000001"},
    {"Tn3270ResizeZeroReadsTwo", "S:\"Emulation\"=TN3270\nD:\"Resize Mode\"=00000000\n", "Resize Mode",
     "D:\"Resize Mode\"=00000002"},
    {"Tn3270ModelRows", "S:\"Emulation\"=TN3270\nS:\"Terminal Type\"=IBM-3278-4\n", "Rows", "D:\"Rows\"=0000002b"},
    {"Tn3270ModelCols", "S:\"Emulation\"=TN3270\nS:\"Terminal Type\"=IBM-3278-5\nD:\"Cols\"=00000050\n", "Cols",
     "D:\"Cols\"=00000084"},
    {"Tn3270UnknownModelName", "S:\"Emulation\"=TN3270\nS:\"Terminal Type\"=IBM-9999\n", "Terminal Type",
     "S:\"Terminal Type\"=IBM-3278-2"},
    {"Tn3270UnknownModelRows", "S:\"Emulation\"=TN3270\nS:\"Terminal Type\"=IBM-9999\nD:\"Rows\"=00000030\n",
     "Rows", "D:\"Rows\"=00000018"},
    {"Tn3270KeymapName", "S:\"Emulation\"=TN3270\n", "Keymap Name", "S:\"Keymap Name\"=TN3270"},
    // The 3270 screen rings and flashes by the session's own bell keys.
    {"Tn3270AudioBellOff", "S:\"Emulation\"=TN3270\nD:\"Audio Bell\"=00000000\n", "Audio Bell",
     "D:\"Audio Bell\"=00000000"},
    {"Tn3270VisualBellOn", "S:\"Emulation\"=TN3270\nD:\"Visual Bell\"=00000001\n", "Visual Bell",
     "D:\"Visual Bell\"=00000001"},
    {"OtherEmulationKeepsTerminalType", "S:\"Emulation\"=Xterm\nS:\"Terminal Type\"=IBM-9999\n", "Terminal Type",
     "S:\"Terminal Type\"=IBM-9999"},
    {"HighlightStyleOneBold", "D:\"Highlighting Style\"=00000001\n", "Highlight Bold",
     "D:\"Highlight Bold\"=00000001"},
    {"HighlightStyleOneNoReverse", "D:\"Highlighting Style\"=00000001\n", "Highlight Reverse Video",
     "D:\"Highlight Reverse Video\"=00000000"},
    {"HighlightStyleTwoColor", "D:\"Highlighting Style\"=00000002\n", "Highlight Color",
     "D:\"Highlight Color\"=00000001"},
    {"HighlightStyleFiveReverse", "D:\"Highlighting Style\"=00000005\n", "Highlight Reverse Video",
     "D:\"Highlight Reverse Video\"=00000001"},
    {"HighlightNewFlagStoredWins", "D:\"Highlighting Style\"=00000001\nD:\"Highlight Color\"=00000000\n",
     "Highlight Bold", "D:\"Highlight Bold\"=00000000"},
    {"ColumnSwitchingFromOlderOff", "D:\"Enable 80/132 Column Switching\"=00000000\n",
     "Enable 80-132 Column Switching", "D:\"Enable 80-132 Column Switching\"=00000000"},
    {"ColumnSwitchingNewWins",
     "D:\"Enable 80/132 Column Switching\"=00000000\nD:\"Enable 80-132 Column Switching\"=00000001\n",
     "Enable 80-132 Column Switching", "D:\"Enable 80-132 Column Switching\"=00000001"},
    {"NegativePositionHeldAtZero", "D:\"X Position\"=fffffff0\n", "X Position", "D:\"X Position\"=00000000"},
};

// Labels are used as test names without any conversion, so a new row needs a unique label made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, TerminalLoadRuleTest, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleRow>& info) { return std::string(info.param.label); });

// ------------------------------------------------------------- round trips

TEST_F(TerminalConfigTest, EveryKeyWithOtherValuesSavesBackByteForByte)
{
    // This first pass also leaves the complete set of defaults in the file, so the load below
    // starts from a file in which every key is present.
    std::map<std::string, std::string> defaults = LinesByName(LoadAndSave(folder, ""));
    {
        auto key = folder.Session("t");
        TerminalConfig config;
        config.Load(key.get(), {});
        ChangeEverything(config);
        config.Save(key.get(), false);
    }
    std::string written = folder.Read("Sessions/t.ini");
    auto lines = LinesByName(written);
    for (const VProfileMemberEntry* e = TerminalConfig::kMembers; e->offset >= 0; e++) {
        ASSERT_TRUE(lines.count(e->name)) << e->name;
        // Guards the helper as much as the config. A key that kept its default would survive the
        // round trip even if its stored value were never read.
        EXPECT_NE(lines[e->name], defaults[e->name]) << e->name << " kept its default";
    }
    // The changed file must be a fixed point: loading it needs no correction, and saving it gives
    // the same bytes.
    EXPECT_EQ(LoadAndSave(folder, written), written);
}

// A session file written by hand with every terminal key set to another
// value than its default.
TEST_F(TerminalConfigTest, HandWrittenFileOfEveryKeyLoadsAndSavesBackByteForByte)
{
    // The fixture is found relative to the source tree. Without the environment variable, the test
    // has to be started in the root of that tree.
    const char* source = getenv("TW_SOURCE_DIR");
    const std::string fixture =
        twtest::ReadFileContents(std::string(source ? source : ".") + "/tests/config/model/sessions/all-terminal-keys.ini");
    ASSERT_FALSE(fixture.empty());
    ConfigPassphraseHolder::Instance().Reset();
    // The fixture holds an encrypted logon list and encrypted monitor passwords, so the lists
    // checked below can be read only with the passphrase they were made with.
    SetConfigPassphrase(L"fixture pass");
    auto stored = LinesByName(fixture);
    auto defaults = LinesByName(LoadAndSave(folder, ""));
    // Equal counts, together with the loop below that finds every default name in the fixture,
    // prove that both hold the same set of keys. When an option is added, the fixture needs a line
    // for it too.
    ASSERT_EQ(stored.size(), defaults.size()) << "every key, and no other";
    for (auto& [name, line] : defaults) {
        ASSERT_TRUE(stored.count(name)) << name << " missing from the fixture";
        // A fixture line equal to the default would prove nothing, because a value that was never
        // read would look the same.
        EXPECT_NE(stored[name], line) << name << " holds its default";
    }

    ConfigFolder written;
    written.Put("Sessions/t.ini", fixture);
    {
        auto key = written.Session("t");
        TerminalConfig config;
        config.Load(key.get(), {});
        // This decides what the save at the end of the block does: with nothing marked as
        // modified, it has no value to write.
        EXPECT_FALSE(config.IsModified()) << "nothing needed mending";
        // Each value as its getter answers it.
        EXPECT_STREQ(config.m_emulation.GetString(), "Xterm");
        EXPECT_STREQ(config.m_keymapName.GetString(), "Custom");
        EXPECT_EQ(int(config.m_rows), 48);
        EXPECT_EQ(int(config.m_cols), 132);
        EXPECT_EQ(int(config.m_resizeMode), 1);
        EXPECT_EQ(int(config.m_lineSendDelay), 25);
        EXPECT_EQ(int(config.m_idleTimeout), 120);
        EXPECT_TRUE(bool(config.m_idleCheck));
        EXPECT_EQ(int(config.m_cursorStyle), 3);
        EXPECT_EQ(uint32_t(config.m_cursorColor), 0x0000ff00u);
        EXPECT_STREQ(config.m_wordDelimiters.GetString(), ",;:()[]");
        EXPECT_STREQ(config.m_zmodemReceiveCommand.GetString(), "rz -y\\r");
        EXPECT_STREQ(config.m_normalFont.GetValue().lfFaceName, "Liberation Mono");
        EXPECT_EQ(config.m_normalFont.GetValue().size, 120);
        EXPECT_STREQ(config.m_printerFont.GetValue().lfFaceName, "FreeMono");
        EXPECT_EQ(config.m_pageMargins.GetValue().right, 0.25);
        EXPECT_EQ(config.m_pageMargins.GetValue().bottom, 1.0);
        EXPECT_EQ(config.m_ansiColors.GetValue().colors[1], 0x00dc322fu);
        EXPECT_EQ(config.m_windowPlacement.GetValue().showCommand, 3u);
        EXPECT_EQ(config.m_windowPlacement.GetValue().right, 1124);
        // The stored number is hexadecimal in the file but compared in decimal here, as the port
        // itself uses it.
        EXPECT_EQ(config.m_printerPort.GetBaudRate(), 9600u);
        EXPECT_EQ(config.m_printerPort.GetRtsControl(), 3u);
        EXPECT_STREQ(config.m_printerPort.GetPort().GetString(), "/dev/ttyS1");
        // The list comes out in plain text only through the getter, which decrypts it with the
        // passphrase set above.
        EXPECT_EQ(config.m_loginScript.GetList(),
                  Pairs({{false, "login:", "fixture"}, {true, "Password:", "not in the file"}}));
        EXPECT_EQ(config.GetMonitorPasswords(), twtest::Strings({"watch one", "watch two"}));
        // A map name that points to no file leaves the table empty and does not mark the config as
        // modified. The name itself stays stored, as the byte comparison below shows.
        EXPECT_TRUE(config.GetFontMap().empty()) << "the named map file does not exist";
        config.Save(key.get(), false);
    }
    // This shows that the file was left alone. It does not show that each value can be written
    // correctly, which is what the next block is for.
    EXPECT_EQ(written.Read("Sessions/t.ini"), fixture);
    {
        // Written again whole, each value renders as the fixture stores it.
        auto key = written.Session("t");
        TerminalConfig config;
        config.Load(key.get(), {});
        ConfigFolder fresh;
        fresh.Put("Sessions/t.ini", "");
        auto freshKey = fresh.Session("t");
        // True writes every value, modified or not, so the empty file receives the full set in
        // this code's own rendering.
        config.Save(freshKey.get(), true);
        freshKey.reset();
        auto lines = LinesByName(fresh.Read("Sessions/t.ini"));
        // Compared by name, so the order of the keys in the new file does not matter. The
        // encrypted lines must match as well, which means they are written back as stored and not
        // encrypted again.
        for (auto& [name, line] : stored)
            EXPECT_EQ(lines[name], line) << name;
    }
    ConfigPassphraseHolder::Instance().Reset();
}

TEST_F(TerminalConfigTest, PartialFileGainsOnlyWhatTheLoadMarked)
{
    // The unknown key must survive, since a session file holds entries other than terminal ones.
    // The column count of 190 hex, or 400, lies above the limit set below and is the one stored
    // value that has to be corrected.
    const std::string fixture = "S:\"Emulation\"=Xterm\nD:\"Rows\"=00000030\nS:\"Not A Terminal Key\"=kept\n"
                                "D:\"Cols\"=00000190\n";
    auto defaults = LinesByName(LoadAndSave(folder, ""));
    ConfigFolder other;
    TerminalGlobals globals;
    globals.maxColumns = 132;
    auto lines = LinesByName(LoadAndSave(other, fixture, globals));
    EXPECT_EQ(lines["Emulation"], "S:\"Emulation\"=Xterm");
    EXPECT_EQ(lines["Rows"], "D:\"Rows\"=00000030");
    EXPECT_EQ(lines["Not A Terminal Key"], "S:\"Not A Terminal Key\"=kept");
    // 400 is lowered to the limit of 132, which is 84 hex.
    EXPECT_EQ(lines["Cols"], "D:\"Cols\"=00000084");
    EXPECT_EQ(lines["Keymap Name"], "S:\"Keymap Name\"=Xterm");
    // The names left out are the three stored ones and the keymap name, which follows the stored
    // emulation. All other keys must have been added with the same defaults as for an empty
    // session.
    for (auto& [name, line] : defaults) {
        if (name != "Emulation" && name != "Rows" && name != "Cols" && name != "Keymap Name") {
            EXPECT_EQ(lines[name], line) << name;
        }
    }
    // The one extra entry is the unknown key. A larger count would mean that the load or save had
    // invented a key.
    EXPECT_EQ(lines.size(), defaults.size() + 1);
}

TEST_F(TerminalConfigTest, UnchangedSessionFileIsRewrittenByteForByte)
{
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"cfg");
    std::string first;
    {
        // No file has been put in the folder, so this save creates it and the comparison below
        // starts from text this code wrote.
        auto key = folder.Session("t");
        SessionConfig session;
        session.Load(key.get());
        session.GetTerminalConfig().m_emulation = "VT220";
        session.Save(key.get(), false);
    }
    first = folder.Read("Sessions/t.ini");
    {
        auto key = folder.Session("t");
        SessionConfig session;
        session.Load(key.get());
        EXPECT_STREQ(session.GetTerminalConfig().m_emulation.GetString(), "VT220");
        // A load must not count as an edit. If it did, merely opening a session would look like a
        // change made by the user.
        EXPECT_FALSE(session.IsChanged());
        session.Save(key.get(), false);
    }
    EXPECT_EQ(folder.Read("Sessions/t.ini"), first);
    ConfigPassphraseHolder::Instance().Reset();
}

// -------------------------------------------- commit, copy, apply-modified

TEST_F(TerminalConfigTest, CommitRevertCopyAndModified)
{
    TerminalConfig config;
    // Commit sets the baseline that IsChanged compares with and that Revert returns to.
    config.Commit();
    EXPECT_FALSE(config.IsChanged());
    config.m_rows = 50;
    // Copied by CopyFrom along with the stored options, as the check on the copy shows.
    config.m_currentKeypadMode = 1;
    EXPECT_TRUE(config.IsChanged());
    TerminalConfig copy;
    copy.CopyFrom(config);
    EXPECT_EQ(int(copy.m_rows), 50);
    EXPECT_EQ(copy.m_currentKeypadMode, 1);
    config.Revert();
    // Back to the default of 24, since the baseline was taken before any value was set. The copy
    // is a separate object, and it took the edited value before the revert.
    EXPECT_EQ(int(config.m_rows), 24);
    EXPECT_FALSE(config.IsChanged());
}

TEST_F(TerminalConfigTest, TheSessionCommitsRevertsAndClonesItsTerminalPart)
{
    SessionConfig session;
    session.Commit();
    EXPECT_FALSE(session.IsChanged());
    session.GetTerminalConfig().m_emulation = "Linux";
    EXPECT_TRUE(session.IsChanged());
    // The clone is made from the current values, including an edit that has not been committed.
    VUnknownPointer<SessionConfig> copy(session.Clone());
    EXPECT_STREQ(copy->GetTerminalConfig().m_emulation.GetString(), "Linux");
    session.Revert();
    EXPECT_STREQ(session.GetTerminalConfig().m_emulation.GetString(), "VT100");
    EXPECT_FALSE(session.IsChanged());
    session.GetTerminalConfig().m_emulation = "Linux";
    session.Commit();
    EXPECT_FALSE(session.IsChanged());
    // The two states are separate. IsChanged tells of edits since the last commit, while
    // IsModified tells that something still has to be written. Commit clears the first only, so a
    // committed edit is not lost at the next save.
    EXPECT_TRUE(session.IsModified());
}

TEST_F(TerminalConfigTest, ApplyModifiedCopiesOnlyWhatTheEditChanged)
{
    // The edited session was loaded from an empty key: every value is a
    // default marked modified, and none of them may reach the target.
    folder.Put("Sessions/target.ini", "S:\"Emulation\"=Xterm\nD:\"Rows\"=00000030\nD:\"Local Echo\"=00000001\n");
    auto key = folder.Session("target");
    SessionConfig target;
    target.Load(key.get());
    SessionConfig edited;
    // The commit turns all the defaults into the baseline, so only the two values set after it
    // count as edits.
    edited.Commit();
    edited.GetTerminalConfig().m_cols = int16_t(100);
    edited.m_traceLevel = 3u;

    // The choice rests on the change since the commit and not on the modified mark. With the mark,
    // the defaults of the edited session would overwrite Xterm, 48 rows and local echo in the
    // target.
    target.ApplyModifiedFrom(edited);
    TerminalConfig& t = target.GetTerminalConfig();
    EXPECT_EQ(int(t.m_cols), 100);
    EXPECT_EQ(unsigned(target.m_traceLevel), 3u);
    EXPECT_STREQ(t.m_emulation.GetString(), "Xterm");
    EXPECT_EQ(int(t.m_rows), 48);
    EXPECT_TRUE(bool(t.m_localEcho));
}

TEST_F(TerminalConfigTest, OwnPrintSettingsStartAsTheGlobalOnesAndCarryThePrinterPort)
{
    folder.Put("Sessions/t.ini", "D:\"Use Global Print Settings\"=00000000\n");
    {
        auto key = folder.Session("t");
        SessionConfig session;
        session.Load(key.get());
        // FindOption answers a base pointer, so the cast must name the real type of the option.
        // The lookup also reaches values that belong to the printer port inside the terminal part.
        auto* baud = static_cast<VProfile<uint32_t>*>(session.FindOption("Printer Port Baud Rate"));
        ASSERT_NE(baud, nullptr);
        auto* port = static_cast<VProfileString*>(session.FindOption("Printer Port"));
        ASSERT_NE(port, nullptr);
        // Taken after the load and before the edits, so that the two port values are the only
        // differences seen by IsChanged, ApplyModifiedFrom and Revert.
        session.Commit();
        *baud = 4800u;
        *port = "/dev/ttyUSB0";
        EXPECT_TRUE(session.IsChanged());
        VUnknownPointer<SessionConfig> copy(session.Clone());
        EXPECT_EQ(copy->GetTerminalConfig().m_printerPort.GetBaudRate(), 4800u);
        SessionConfig other;
        other.Commit();
        other.ApplyModifiedFrom(session);
        EXPECT_STREQ(other.GetTerminalConfig().m_printerPort.GetPort().GetString(), "/dev/ttyUSB0");
        session.Revert();
        // Revert also drops edits made through pointers from FindOption. 38400 is the default,
        // since the file stores no baud rate.
        EXPECT_EQ(session.GetTerminalConfig().m_printerPort.GetBaudRate(), 38400u);
        *baud = 4800u;
        session.Save(key.get(), false);
    }
    auto key = folder.Session("t");
    // The file turns the global print settings off, so the baud rate comes from the session's own
    // keys. Margins and font were never set by the user and still equal the global defaults passed
    // in here.
    auto printer = LoadSessionPrinterConfig(key.get(), PrinterConfig());
    EXPECT_EQ(printer->GetMargins().left, 0.5);
    EXPECT_STREQ(printer->GetFont().lfFaceName, "Courier New");
    EXPECT_EQ(printer->GetFont().size, 100);
    EXPECT_EQ(printer->GetPrinterPort().GetBaudRate(), 4800u);
}

TEST_F(TerminalConfigTest, EveryTerminalKeyIsFoundAndSetThroughTheSessionLookup)
{
    SessionConfig session;
    TerminalConfig& terminal = session.GetTerminalConfig();
    for (const VProfileMemberEntry* e = TerminalConfig::kMembers; e->offset >= 0; e++) {
        VProfileData* option = session.FindOption(e->name);
        // The same address is expected from both lookups. The session must hand out the member
        // itself and not a copy, or values set through it would never reach the terminal part.
        ASSERT_EQ(option, terminal.FindOption(e->name)) << e->name;
        ASSERT_TRUE(option) << e->name;
    }
    VProfileData* rows = session.FindOption("Rows");
    ChangingVariant variant;
    VReportMessageParams errors;
    ASSERT_TRUE(rows->ToVariant(&variant, errors));
    ASSERT_TRUE(rows->FromVariant(&variant, errors));
    // The default of 24 goes out through the variant and comes back one higher.
    EXPECT_EQ(int(terminal.m_rows), 25);
}

TEST_F(TerminalConfigTest, TheSessionLockHoldsASaveBackWhileAnOptionChanges)
{
    folder.Put("Sessions/t.ini", "");
    auto key = folder.Session("t");
    SessionConfig session;
    session.Load(key.get());
    std::atomic<bool> saved{false};
    // Declared outside the inner scope because it has to be joined after the guard is gone.
    // Joining while the lock is held would wait for ever, as the thread itself waits for that lock
    // in Save.
    std::thread saver;
    {
        // Taken before the thread starts, so the save cannot get ahead of the change to the
        // option.
        ScopedLock guard(session.GetLock());
        saver = std::thread([&] {
            session.Save(key.get(), false);
            saved = true;
        });
        // Gives the other thread time to reach the lock. A save that did not take the lock would
        // most likely finish within this time and trip the check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(saved);
        auto* rows = static_cast<VProfile<int32_t>*>(session.FindOption("Rows"));
        *rows = 61;
    }
    saver.join();
    EXPECT_TRUE(saved);
    key.reset();
    // The row count set under the lock is in the file, 61 being 3d hex, so the save really ran
    // after the change and did not write the older value.
    EXPECT_NE(folder.Read("Sessions/t.ini").find("D:\"Rows\"=0000003d\n"), std::string::npos);
}

// -------------------------------------------------------------- operations

TEST(TerminalOperationsTest, PositionTexts)
{
    // A leading minus means that the offset is measured from the right or bottom edge. It is not
    // part of the number: "-40" gives 40 with the flag off. That is why "-0" differs from "0".
    // Blanks around the number are accepted, while a lone minus, a second minus or trailing
    // letters are refused.
    struct {
        const char* text;
        bool ok;
        int offset;
        bool fromLeftOrTop;
    } cases[] = {
        {"0", true, 0, true},     {"120", true, 120, true}, {"-40", true, 40, false}, {"-0", true, 0, false},
        {"", false, 0, true},     {"-", false, 0, true},    {"12a", false, 0, true},  {"x", false, 0, true},
        {"--3", false, 0, true},  {" 7 ", true, 7, true},
    };
    for (auto& c : cases) {
        // Both start with values that a successful parse of "0" or "120" must replace, so an
        // output that was never written is noticed. After a refused text the outputs are not
        // looked at.
        int offset = -99;
        bool fromLeft = false;
        ASSERT_EQ(TerminalConfig::ParsePositionText(c.text, offset, fromLeft), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(offset, c.offset) << c.text;
        EXPECT_EQ(fromLeft, c.fromLeftOrTop) << c.text;
    }
    EXPECT_STREQ(TerminalConfig::FormatPositionText(40, false).GetString(), "-40");
    EXPECT_STREQ(TerminalConfig::FormatPositionText(40, true).GetString(), "40");
    // A negative offset gives the same text with either flag, so the text cannot bring it back:
    // "-5" is parsed as 5 from the right or bottom.
    EXPECT_STREQ(TerminalConfig::FormatPositionText(-5, true).GetString(), "-5");
    EXPECT_STREQ(TerminalConfig::FormatPositionText(-5, false).GetString(), "-5");

    TerminalConfig config;
    TerminalGlobals globals;
    globals.initialX = 10;
    globals.initialYFromTop = false;
    globals.initialY = 20;
    VString x, y;
    // Own positions are not in use yet, so both texts come from the globals: 10 from the left, and
    // 20 from the bottom, written as -20.
    config.GetPositionTexts(x, y, globals);
    EXPECT_STREQ(x.GetString(), "10");
    EXPECT_STREQ(y.GetString(), "-20");
    config.m_usePosition = true;
    config.m_xPosition = 3;
    config.m_xFromLeft = false;
    // Now the globals are ignored for both axes, even for the one that was never set. Its default
    // of 0 from the top is shown, and not the global -20.
    config.GetPositionTexts(x, y, globals);
    EXPECT_STREQ(x.GetString(), "-3");
    EXPECT_STREQ(y.GetString(), "0");
}

// The font test goes by the face name alone. Any name that starts with vt100 fails, while Terminal
// fails only as the whole name: Terminal2 passes, and so does vt10, which is shorter than the
// prefix.
TEST(TerminalOperationsTest, UnicodeFontsAndSize)
{
    EXPECT_FALSE(TerminalConfig::IsUnicodeFont(VLogFont("vt100xyz")));
    EXPECT_FALSE(TerminalConfig::IsUnicodeFont(VLogFont("Terminal")));
    EXPECT_TRUE(TerminalConfig::IsUnicodeFont(VLogFont("DejaVu Sans Mono")));
    EXPECT_TRUE(TerminalConfig::IsUnicodeFont(VLogFont("Terminal2")));
    EXPECT_TRUE(TerminalConfig::IsUnicodeFont(VLogFont("vt10")));

    TerminalConfig config;
    config.Commit();
    // Setting the size counts as an edit of both options, so it takes part in revert and in
    // copying changes to another session.
    config.SetSize(50, 132);
    EXPECT_EQ(int(config.m_rows), 50);
    EXPECT_EQ(int(config.m_cols), 132);
    EXPECT_TRUE(config.m_rows.IsChanged());
    EXPECT_TRUE(config.m_cols.IsChanged());
}

// The config keeps a stored name and a second one that the getters prefer when it is set. An
// ordinary name set by the user or permanently goes to the stored option and replaces both
// answers. A run-time name changes the answers but not the stored option.
TEST(TerminalOperationsTest, ButtonBarNames)
{
    enum Call { User, Permanent, RunTime };
    struct Step {
        Call call;
        const char* name;
        const char* stored;    // "User Button Bar Name" afterwards
        const char* userGet;   // GetUserButtonBarName
        const char* barGet;    // GetButtonBarName
    };
    // The steps run on one object, so each row depends on the rows before it, and inserting or
    // moving a row changes what later rows must expect. The placeholder is compared without regard
    // to case. Through SetButtonBarName it is never stored, not even as a permanent name, so
    // "Build" stays in the option while the getters answer the placeholder.
    const Step steps[] = {
        {User, "Tools", "Tools", "Tools", "Tools"},
        {RunTime, "Temp", "Tools", "Temp", "Temp"},
        {User, "<USE CURRENT>", "<USE CURRENT>", "<USE CURRENT>", "<USE CURRENT>"},
        // Stored name already "<use current>": the second name stays.
        {User, "<use current>", "<use current>", "<USE CURRENT>", "<USE CURRENT>"},
        {Permanent, "Build", "Build", "Build", "Build"},
        {Permanent, "<Use Current>", "Build", "<Use Current>", "<Use Current>"},
        {RunTime, "Once", "Build", "Once", "Once"},
        {Permanent, "Last", "Last", "Last", "Last"},
    };
    TerminalConfig config;
    for (const Step& s : steps) {
        if (s.call == User)
            config.SetUserButtonBarName(s.name);
        else
            config.SetButtonBarName(s.name, s.call == Permanent);
        EXPECT_STREQ(config.m_userButtonBarName.GetString(), s.stored) << s.name;
        EXPECT_STREQ(config.GetUserButtonBarName().GetString(), s.userGet) << s.name;
        EXPECT_STREQ(config.GetButtonBarName().GetString(), s.barGet) << s.name;
    }
}

// ----------------------------------------------------------- option tables

TEST(TerminalOptionTablesTest, ProductTables)
{
    std::vector<EmulationRow> emulations;
    std::vector<const char*> keymaps;
    std::vector<Tn3270Model> models;
    // Fills all three lists. The emulation rows refer to the keymap list by index, so the lists
    // must come from the same call.
    BuildProductOptionTables(3, nullptr, emulations, keymaps, models);
    ASSERT_EQ(emulations.size(), 13u);
    ASSERT_EQ(keymaps.size(), 12u);
    ASSERT_EQ(models.size(), 4u);
    const std::pair<const char*, const char*> defaultMaps[] = {
        {"ANSI", "VT100"},   {"Linux", "Linux"},   {"SCOANSI", "SCOANSI"}, {"TN3270", "TN3270"}, {"Keepstone", "Keepstone"},
        {"VT100", "Default"}, {"VT102", "VT100"},  {"VT220", "VT220"},     {"VT320", "VT320"},   {"WYSE50", "Wyse50"},
        {"WYSE60", "Wyse60"}, {"Xterm", "Xterm"},  {"Dumb", "Default"},
    };
    for (size_t i = 0; i < emulations.size(); i++) {
        EXPECT_STREQ(emulations[i].name, defaultMaps[i].first);
        // Checks the link and not just the number: an index shifted by an inserted keymap would
        // lead to the wrong name here. The at call throws for an index outside the list instead of
        // reading past its end.
        EXPECT_STREQ(keymaps.at(size_t(emulations[i].keymapIndex)), defaultMaps[i].second) << emulations[i].name;
    }
    EXPECT_STREQ(keymaps[0], "Custom");
    EXPECT_STREQ(models[2].name, "IBM-3278-4");
    EXPECT_EQ(models[3].rows, 27);
    EXPECT_EQ(models[3].columns, 132);
    EXPECT_STREQ(models[0].displayName, "IBM-3278-2 (24x80)");
    // The list has 12 entries, so 12 is the first index outside it.
    EXPECT_THROW(keymaps.at(12), std::out_of_range);
    EXPECT_THROW(models.at(4), std::out_of_range);
    EXPECT_THROW(EmulationTable().at(EmulationTable().size()), std::out_of_range);

    // The same vectors are passed again, and the counts show that they are emptied first: the
    // emulations number 12 and not 25. Only the emulation list gets shorter. The keymap list keeps
    // its 12 entries, so the indexes mean the same in both cases.
    BuildProductOptionTables(1, nullptr, emulations, keymaps, models);
    EXPECT_EQ(emulations.size(), 12u);
    for (const EmulationRow& row : emulations)
        EXPECT_STRNE(row.name, "Keepstone");
    EXPECT_EQ(keymaps.size(), 12u);
}

// ------------------------------------------------------ logon and monitor


class TerminalSecretsTest : public ::testing::Test {
protected:
    // The passphrase holder and the older password keys are shared by the process, so each test
    // sets them from scratch. The two keys are needed for values in the older encrypted form,
    // which some tests create and then let Load convert.
    void SetUp() override
    {
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg pass");
        uint8_t outer[32], inner[32];
        for (int i = 0; i < 32; i++) {
            outer[i] = (uint8_t)(i * 5 + 1);
            // The cast keeps the low eight bits: for i = 31 the sum is 344, which is stored as 88.
            // Any fixed pattern will do, as the same keys are used to encrypt and decrypt within a
            // test.
            inner[i] = (uint8_t)(i * 11 + 3);
        }
        SetLegacyPasswordKeys(outer, inner);
    }
    // Runs even when a test stops at a failed assertion, so the keys and the passphrase never
    // carry over into the next test.
    void TearDown() override
    {
        ClearLegacyPasswordKeys();
        ConfigPassphraseHolder::Instance().Reset();
    }
    // Saves the part into the session file and reads it back.
    std::string SaveRead(TerminalConfig& config)
    {
        {
            // The inner scope releases the key before the file is read.
            auto key = folder.Session("t");
            config.Save(key.get(), false);
        }
        return folder.Read("Sessions/t.ini");
    }
    ConfigFolder folder;
};

TEST_F(TerminalSecretsTest, LogonListRoundTripsEncrypted)
{
    const ExpectSendPairs pairs = Pairs({{true, "login:", "amy"},
                                         {false, "", " blank  \"quoted\" 'x' "},
                                         {true, "Passwort f\xc3\xbcr:", "gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac"}});
    // Non-ASCII texts pass through the locale encoding the programs run with.
    std::string savedLocale = setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
    // Restores the locale on every way out of the test, including an assertion that returns early.
    twtest::AtScopeEnd restore([&] { setlocale(LC_CTYPE, savedLocale.c_str()); });
    folder.Put("Sessions/t.ini", "");
    TerminalConfig config;
    ASSERT_TRUE(config.m_loginScript.SetList(pairs));
    EXPECT_EQ(config.m_loginScript.GetList(), pairs);
    std::string file = SaveRead(config);
    // Neither the prompts nor the answers may be readable in the file. The last entry covers a
    // text with non-ASCII letters.
    for (const char* secret : {"amy", "quoted", "login:", "gr\xc3\xbc"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    // The encrypted text starts with 02 and a colon, which the other tests here also use to
    // recognise a value written in this form.
    EXPECT_NE(file.find("S:\"Login Script V3\"=02:"), std::string::npos) << file;

    auto key = folder.Session("t");
    TerminalConfig loaded;
    loaded.Load(key.get(), {});
    EXPECT_EQ(loaded.m_loginScript.GetList(), pairs);
}

TEST(ExpectSendTextTest, ParsesPiecesThreeAtATime)
{
    struct {
        const char* label;
        // The literals are split after each \x1f because a hex escape takes in every hex digit
        // that follows. Written as one literal, the escape would swallow the letter a or b after
        // it.
        std::string text;
        ExpectSendPairs expected;
    } cases[] = {
        {"empty", "", {}},
        {"one pair", std::string("0\x1f" "a\x1f" "b\x1f"), Pairs({{false, "a", "b"}})},
        {"no final separator", std::string("0\x1f" "a\x1f" "b"), Pairs({{false, "a", "b"}})},
        {"other first character hides", std::string("x\x1f" "a\x1f" "b\x1f"), Pairs({{true, "a", "b"}})},
        {"empty flag hides", std::string("\x1f" "a\x1f" "b\x1f"), Pairs({{true, "a", "b"}})},
        {"incomplete tail", std::string("0\x1f" "a\x1f" "b\x1f" "1\x1f" "c"), Pairs({{false, "a", "b"}})},
        {"empty texts", std::string("1\x1f\x1f\x1f"), Pairs({{true, "", ""}})},
    };
    // Three pieces make one pair: flag, expect and send. Only the flag "0" shows the text, and
    // anything else hides it, even an empty piece. A tail with fewer than three pieces is dropped:
    // 0, a, b, 1, c gives one pair, and the last two pieces are lost.
    for (auto& c : cases) {
        ExpectSendPairs parsed = ParseExpectSendText(VString(c.text.c_str()));
        EXPECT_EQ(parsed, c.expected) << c.label;
        // Formatting need not give back the original text, since a missing last separator is added
        // and an odd flag becomes "1". What must hold is that parsing the result gives the same
        // pairs.
        EXPECT_EQ(ParseExpectSendText(FormatExpectSendText(parsed)), parsed) << c.label;
    }
    EXPECT_STREQ(FormatExpectSendText(Pairs({{true, "e", "s"}, {false, "", "t"}})).GetString(),
                 "1\x1f" "e\x1f" "s\x1f" "0\x1f\x1f" "t\x1f");
}

TEST_F(TerminalSecretsTest, OlderLogonFormsAreConvertedOnceAndCleared)
{
    VEncryptedString v2;
    // Encrypted with the passphrase that SetUp installs, or the load below could not read it.
    ASSERT_TRUE(v2.Encrypt("0\x1f" "login:\x1f" "bob\x1f", L"cfg pass"));
    VString legacy = EncryptBlowfishString("1\x1f" "Password:\x1f" "pw\x1f");
    ASSERT_FALSE(legacy.IsEmpty());
    struct {
        const char* label;
        std::string file;
        ExpectSendPairs expected;
    } cases[] = {
        {"V2", std::string("S:\"Login Script V2\"=") + v2.GetString() + "\n", Pairs({{false, "login:", "bob"}})},
        {"plain", std::string("S:\"Login Script\"=") + legacy.GetString() + "\n", Pairs({{true, "Password:", "pw"}})},
    };
    for (auto& c : cases) {
        ConfigFolder f;
        f.Put("Sessions/t.ini", c.file);
        {
            auto key = f.Session("t");
            TerminalConfig config;
            // Load alone has to change the file here, as nothing in this block calls Save. The
            // older value is decrypted, written under the V3 key and removed from its old place.
            config.Load(key.get(), {});
            EXPECT_EQ(config.m_loginScript.GetList(), c.expected) << c.label;
        }
        std::string text = f.Read("Sessions/t.ini");
        auto lines = LinesByName(text);
        EXPECT_EQ(lines["Login Script V2"].find("=02"), std::string::npos) << c.label;
        EXPECT_EQ(lines["Login Script"], lines.count("Login Script") ? "S:\"Login Script\"=" : "") << c.label;
        EXPECT_EQ(lines["Login Script V3"].find("S:\"Login Script V3\"=02:"), 0u) << c.label;
        // The second load finds nothing more to convert.
        auto key = f.Session("t");
        TerminalConfig again;
        again.Load(key.get(), {});
        EXPECT_EQ(again.m_loginScript.GetList(), c.expected) << c.label;
        // If the list were still marked, each start would convert and write it again.
        EXPECT_FALSE(again.m_loginScript.IsModified()) << c.label;
    }
}

TEST_F(TerminalSecretsTest, WithoutThePassphraseTheListReadsEmptyAndStaysStored)
{
    folder.Put("Sessions/t.ini", "");
    {
        TerminalConfig config;
        ASSERT_TRUE(config.m_loginScript.SetList(Pairs({{false, "a", "b"}})));
        SaveRead(config);
    }
    VEncryptedString v2;
    ASSERT_TRUE(v2.Encrypt("0\x1f" "x\x1f" "y\x1f", L"cfg pass"));
    // The file now has a list in the current form and one in the older form, so both the reading
    // and the conversion meet an encrypted value they cannot open.
    std::string file = folder.Read("Sessions/t.ini") + "S:\"Login Script V2\"=" + v2.GetString() + "\n";
    folder.Put("Sessions/t.ini", file);

    // Done only now, because both values above had to be encrypted first.
    SetConfigPassphraseUnavailable(1);
    {
        auto key = folder.Session("t");
        TerminalConfig config;
        config.Load(key.get(), {});
        EXPECT_TRUE(config.m_loginScript.GetList().empty());
        // A new list is refused, since it could be stored only in plain text. The same holds for
        // the monitor passwords.
        EXPECT_FALSE(config.m_loginScript.SetList(Pairs({{false, "c", "d"}})));
        EXPECT_FALSE(config.SetMonitorPasswords(twtest::Strings({"m"})));
        config.Save(key.get(), false);
    }
    auto lines = LinesByName(folder.Read("Sessions/t.ini"));
    // The empty list seen by the caller must not be saved over the stored one, and the older value
    // must not be cleared by a conversion that could not decrypt it. Otherwise, one start without
    // the passphrase would destroy the logon data.
    EXPECT_EQ(LinesByName(file)["Login Script V3"], lines["Login Script V3"]);
    EXPECT_EQ(LinesByName(file)["Login Script V2"], lines["Login Script V2"]);
}

TEST(ExpectSendCopyTest, CopyRuleIntoAnotherSession)
{
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"cfg pass");
    struct {
        const char* label;
        // The source as last committed, the source after the edit, the other session before the
        // copy, and that session afterwards.
        ExpectSendPairs sourceSaved, sourceNow, target, expected;
    } cases[] = {
        {"one send changed, same expect: matching sends replaced, flags kept",
         Pairs({{false, "login:", "amy"}, {false, "Password:", "old"}}),
         Pairs({{false, "login:", "amy"}, {true, "Password:", "new"}}),
         Pairs({{true, "Password:", "old"}, {false, "pin:", "old"}, {false, "x", "other"}}),
         Pairs({{true, "Password:", "new"}, {false, "pin:", "new"}, {false, "x", "other"}})},
        {"one pair with a changed expect: whole copy", Pairs({{false, "a", "1"}}), Pairs({{false, "b", "2"}}),
         Pairs({{false, "a", "1"}, {false, "c", "3"}}), Pairs({{false, "b", "2"}})},
        {"two pairs changed: whole copy", Pairs({{false, "a", "1"}, {false, "b", "2"}}),
         Pairs({{false, "a", "9"}, {false, "b", "8"}}), Pairs({{false, "z", "1"}}),
         Pairs({{false, "a", "9"}, {false, "b", "8"}})},
        {"count changed: whole copy", Pairs({{false, "a", "1"}}), Pairs({{false, "a", "1"}, {false, "b", "2"}}),
         Pairs({{false, "q", "1"}}), Pairs({{false, "a", "1"}, {false, "b", "2"}})},
        {"empty saved list: whole copy", {}, Pairs({{false, "a", "1"}}), Pairs({{false, "q", "r"}}),
         Pairs({{false, "a", "1"}})},
        {"emptied: whole copy", Pairs({{false, "a", "1"}}), {}, Pairs({{false, "a", "1"}}), {}},
    };
    for (auto& c : cases) {
        ProfileExpectSendList source, target;
        ASSERT_TRUE(source.SetList(c.sourceSaved));
        // The rule compares the list at this commit with the present one, so the order of commit
        // and second SetList matters.
        source.Commit();
        ASSERT_TRUE(source.SetList(c.sourceNow));
        ASSERT_TRUE(target.SetList(c.target));
        // If one send alone has changed, its old text is replaced in every target pair that sends
        // it, whatever that pair expects. In the first case "old" becomes "new" for both
        // "Password:" and "pin:", and the target keeps its own hide flags. Any other change copies
        // the whole list, even an empty one, and the pairs of the target are lost.
        target.ApplyChangeFrom(source);
        EXPECT_EQ(target.GetList(), c.expected) << c.label;
    }
    ConfigPassphraseHolder::Instance().Reset();
}

TEST_F(TerminalSecretsTest, MonitorPasswordsAreStoredEncryptedAndMigrated)
{
    folder.Put("Sessions/t.ini", "");
    TerminalConfig config;
    ASSERT_TRUE(config.SetMonitorPasswords(twtest::Strings({"first pw", "second"})));
    std::string file = SaveRead(config);
    EXPECT_EQ(file.find("first pw"), std::string::npos);
    EXPECT_NE(file.find("S:\"Monitor Password V2\"=02:"), std::string::npos) << file;
    // Stored as one password a line.
    EXPECT_STREQ(DecryptWithConfigPassphrase(config.m_monitorPasswords).GetString(), "first pw\nsecond");
    {
        auto key = folder.Session("t");
        TerminalConfig loaded;
        loaded.Load(key.get(), {});
        EXPECT_EQ(loaded.GetMonitorPasswords(), twtest::Strings({"first pw", "second"}));
        // A line break separates passwords in the stored text, so a password that contains one
        // would come back as two. The call refuses it and leaves the earlier list in place.
        EXPECT_FALSE(loaded.SetMonitorPasswords(twtest::Strings({"two\nlines"})));
        EXPECT_EQ(loaded.GetMonitorPasswords(), twtest::Strings({"first pw", "second"}));
        // Lines ended by CRLF or CR, and empty lines, as a hand-edited text has them.
        ASSERT_TRUE(EncryptWithConfigPassphrase(loaded.m_monitorPasswords, "a b\r\n\r\nc\rd\n"));
        // The text has four line ends of three kinds. Each of them ends a password, and the empty
        // line between "a b" and "c" yields none.
        EXPECT_EQ(loaded.GetMonitorPasswords(), twtest::Strings({"a b", "c", "d"}));
    }

    ConfigFolder old;
    VString legacy = EncryptBlowfishString("watch me");
    old.Put("Sessions/t.ini", std::string("S:\"Monitor Password\"=") + legacy.GetString() + "\n");
    {
        auto key = old.Session("t");
        TerminalConfig loaded;
        // As with the logon list, the load itself carries the older value over and updates the
        // file, without a call to Save. The old key stays in the file with an empty value.
        loaded.Load(key.get(), {});
        EXPECT_EQ(loaded.GetMonitorPasswords(), twtest::Strings({"watch me"}));
    }
    auto lines = LinesByName(old.Read("Sessions/t.ini"));
    EXPECT_EQ(lines["Monitor Password"], "S:\"Monitor Password\"=");
    EXPECT_EQ(lines["Monitor Password V2"].find("S:\"Monitor Password V2\"=02:"), 0u);
}

}  // namespace
