// Key names, function names and default accelerators, looked up both ways.
#include "config/keys/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/keys/accelerator_keys.h"
#include "config/keys/keymap_functions.h"
#include "support/case_names.h"

namespace {

TEST(KeyNames, GroupsHoldTheirRowsAndEveryNameReadsBackToItsCode)
{
    unsigned count1 = 0, count2 = 0;
    const KeyNameRow* group1 = KeyNameGroup(1, &count1);
    const KeyNameRow* group2 = KeyNameGroup(2, &count2);
    EXPECT_EQ(count1, 108u);
    EXPECT_EQ(count2, 223u);
    std::set<std::string> names;
    for (const auto& group : {std::make_pair(group1, count1), std::make_pair(group2, count2)})
        for (unsigned i = 0; i < group.second; ++i) {
            const KeyNameRow& row = group.first[i];
            EXPECT_EQ(KeyCodeFromName(row.name), int32_t(row.code)) << row.name;
            // The name of a code is the first row with it, which reads back
            // to the same code.
            VString name = KeyNameFromCode(row.code);
            EXPECT_EQ(uint32_t(KeyCodeFromName(name.GetString())), row.code) << row.name;
            names.insert(row.name);
        }
    // VK_BACK and VK_NUMLOCK are in both groups.
    EXPECT_EQ(names.size(), 108u + 223u - 2u);
}

TEST(KeyNames, CodesAndTheirNames)
{
    EXPECT_STREQ(KeyNameFromCode(0x70).GetString(), "VK_F1");
    EXPECT_STREQ(KeyNameFromCode(0x08).GetString(), "VK_BACK");
    EXPECT_STREQ(KeyNameFromCode(0x800000C1).GetString(), "VK_AACUTE");
    EXPECT_STREQ(KeyNameFromCode(0xFF).GetString(), "VK_YDIAERESIS");
    EXPECT_STREQ(KeyNameFromCode(0x1100000).GetString(), "VK_CONTEXT 1");
    EXPECT_STREQ(KeyNameFromCode(0x1000052).GetString(), "VK_F35");
    EXPECT_STREQ(KeyNameFromCode(0x10000B1).GetString(), "VK_LAUNCH_F");
    EXPECT_STREQ(KeyNameFromCode(0xDC).GetString(), "0xDC");
    EXPECT_STREQ(KeyNameFromCode(0x800000FF).GetString(), "0x800000FF");
}

struct NumberCase {
    const char* name;
    const char* text;
    int32_t code;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class KeyNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(KeyNumbers, ReadAsTheirPrefixSays)
{
    EXPECT_EQ(KeyCodeFromName(GetParam().text), GetParam().code) << GetParam().text;
}

const NumberCase kNumbers[] = {
    {"Hex", "0x1B", 0x1B},
    {"UpperHex", "0X70", 0x70},
    {"Octal", "033", 27},
    {"Decimal", "27", 27},
    {"TrailingBlank", "27 \t", 27},
    {"Zero", "0", 0},
    {"Largest", "4294967295", -1},
    {"TooLarge", "4294967296", -1},
    {"Minus", "-1", -1},
    {"TrailingLetters", "12abc", -1},
    {"OctalWithEight", "08", -1},
    {"HexWithoutDigits", "0x", -1},
    {"LowerCaseName", "vk_f1", -1},
    {"Empty", "", -1},
    {"NameWithBlank", "VK_CONTEXT 1", 0x1100000},
};

INSTANTIATE_TEST_SUITE_P(Texts, KeyNumbers, ::testing::ValuesIn(kNumbers), twtest::NameOfCase());

TEST(KeyModifiers, TextInFixedOrderAndStripping)
{
    EXPECT_STREQ(GetKeyModifierText(0x70).GetString(), "");
    EXPECT_STREQ(GetKeyModifierText(kKeyMeta | kKeyExtended | kKeyShift | kKeyCtrl | kKeyAlt | 0x70).GetString(),
                 "Alt-Ctrl-Shift-Extended-Meta-");
    EXPECT_STREQ(GetKeyModifierText(kKeyShift | kKeyCtrl).GetString(), "Ctrl-Shift-");
    EXPECT_EQ(StripKeyModifiers(kKeyMeta | kKeyAlt | kKeyExtended | 0x80000041u), 0x80000041u);
}

TEST(KeyModifiers, CompareByModifiersFirstThenWholeCodeUnsigned)
{
    EXPECT_EQ(CompareKeyCodes(0x70, 0x70), 0);
    // A character key (bit 31) without modifiers sorts before any modified key.
    EXPECT_EQ(CompareKeyCodes(0x80000041u, kKeyExtended | 0x01), -1);
    EXPECT_EQ(CompareKeyCodes(kKeyCtrl | 0x01, kKeyExtended | 0xFF), 1);
    EXPECT_EQ(CompareKeyCodes(0x80000041u, 0x41), 1);
    EXPECT_EQ(CompareKeyCodes(kKeyMeta, kKeyAlt | kKeyShift | kKeyCtrl | kKeyExtended), 1);
}

TEST(KeymapFunctions, TableRowsAndNames)
{
    EXPECT_STREQ(KeymapFunctionNameAt(0), "NONE");
    EXPECT_STREQ(KeymapFunctionNameAt(17), "MENU_NEW_WINDOW");
    EXPECT_STREQ(KeymapFunctionNameAt(152), "MENU_ZOOM_RESET");
    EXPECT_STREQ(KeymapFunctionNameAt(165), "TN3270_PF1");
    EXPECT_STREQ(KeymapFunctionNameAt(207), "TN3270_ATTN");
    EXPECT_STREQ(KeymapFunctionNameAt(253), "VT_NEXT_SCREEN");
    EXPECT_STREQ(KeymapFunctionNameAt(254), "");
    EXPECT_EQ(KeymapFunctionCodeAt(254), 0);
    for (int row = 0; row < 254; ++row) {
        EXPECT_EQ(KeymapFunctionCodeAt(row), row);
        EXPECT_EQ(MenuCommandFromName(KeymapFunctionNameAt(row)), row) << KeymapFunctionNameAt(row);
        EXPECT_STREQ(KeymapFunctionName(row).GetString(), KeymapFunctionNameAt(row));
    }
    EXPECT_STREQ(KeymapFunctionName(254).GetString(), "");
    EXPECT_STREQ(KeymapFunctionName(-1).GetString(), "");
}

TEST(KeymapFunctions, OlderNamesAndTheEndRow)
{
    EXPECT_EQ(MenuCommandFromName("MENU_TOGGLE_CHAT_WINDOW"), 57);
    EXPECT_EQ(MenuCommandFromName("MENU_GOTO_CHAT_SESSION_WINDOW"), 44);
    EXPECT_EQ(MenuCommandFromName("MENU_THEMES_OFFICE2003"), 78);
    EXPECT_EQ(MenuCommandFromName("VT_HELP"), 242);
    EXPECT_EQ(MenuCommandFromName("VT_DO"), 243);
    // The older names are read, the table's are written.
    EXPECT_STREQ(KeymapFunctionName(57).GetString(), "MENU_TOGGLE_COMMAND_WINDOW");
    EXPECT_STREQ(KeymapFunctionName(242).GetString(), "VT_F15");
    EXPECT_EQ(MenuCommandFromName(""), 0);
    EXPECT_EQ(MenuCommandFromName("menu_copy"), -1);
    EXPECT_EQ(MenuCommandFromName("MENU_COPY "), -1);
}

struct AcceleratorCase {
    const char* name;
    uint32_t key;
};
void PrintTo(const AcceleratorCase& c, std::ostream* os) { *os << c.name; }

class DefaultAccelerators : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(DefaultAccelerators, SetZeroRowOfTheCommand)
{
    std::vector<uint32_t> keys = {1, 2};
    ASSERT_TRUE(GetDefaultMenuAccelerators(GetParam().name, keys));
    EXPECT_EQ(keys, std::vector<uint32_t>{GetParam().key});
    // The same rows through the command id.
    std::vector<uint32_t> byId;
    EXPECT_TRUE(GetBuiltinAcceleratorKeys(uint32_t(MenuCommandFromName(GetParam().name)), byId, 0));
    EXPECT_EQ(byId, keys);
}

const AcceleratorCase kAccelerators[] = {
    {"MENU_CONNECT", kKeyAlt | 'C'},
    {"MENU_CONNECT_LOCAL_SHELL", kKeyAlt | kKeyShift | 'L'},
    {"MENU_NEW_WINDOW", kKeyAlt | 'N'},
    {"MENU_RECONNECT", 0x0D},
    {"MENU_RECONNECT_ALL", kKeyAlt | 'A'},
    {"MENU_GOTO_COMMAND_SESSION_WINDOW", kKeyAlt | 'G'},
    {"MENU_GOTO_SESSION_MANAGER", kKeyAlt | 'M'},
    {"MENU_GOTO_CONNECT_BAR", kKeyAlt | 'R'},
    {"MENU_QUICK_CONNECT", kKeyAlt | 'Q'},
    {"MENU_TOGGLE_MENU_BAR", kKeyAlt | 'U'},
    {"MENU_TOGGLE_FULL_SCREEN", kKeyAlt | 0x0D},
    {"MENU_TOGGLE_SEND_COMMANDS_TO_ALL_SESSIONS", kKeyCtrl | kKeyShift | 'S'},
    {"MENU_TOGGLE_SEND_CHARACTERS_IMMEDIATELY", kKeyCtrl | kKeyShift | 'I'},
    {"MENU_TAB_NEW", kKeyAlt | 'B'},
    {"MENU_TAB_NEW_SFTP", kKeyAlt | 'P'},
    {"MENU_TAB_NEXT", kKeyCtrl | 0x09},
    {"MENU_TAB_PREV", kKeyCtrl | kKeyShift | 0x09},
    {"MENU_TAB_CLOSE", kKeyCtrl | 0x73},
    {"MENU_TAB_1", kKeyAlt | '1'},
    {"MENU_TAB_9", kKeyAlt | '9'},
    {"MENU_TAB_10", kKeyAlt | '0'},
};

INSTANTIATE_TEST_SUITE_P(SetZero, DefaultAccelerators, ::testing::ValuesIn(kAccelerators), twtest::NameOfCase());

TEST(DefaultAcceleratorsOther, CommandsWithoutRowsGiveNone)
{
    std::vector<uint32_t> keys = {7};
    EXPECT_FALSE(GetDefaultMenuAccelerators("MENU_COPY", keys));
    EXPECT_TRUE(keys.empty());
    keys = {7};
    EXPECT_FALSE(GetDefaultMenuAccelerators("NOT_A_COMMAND", keys));
    EXPECT_TRUE(keys.empty());
}

}  // namespace
