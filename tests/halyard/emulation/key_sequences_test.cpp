// The bytes of the terminal keys in each keypad and cursor-key mode, with
// seven- and eight-bit controls.
#include <gtest/gtest.h>

#include <string>

#include "config/model/terminal_config.h"
#include "session_stand_in.h"
#include "support/case_names.h"

using namespace Halyard;

namespace {

struct KeyCase {
    const char* name;
    int id;
    const char* numeric;       // normal keypad and cursor keys, 7-bit
    const char* application;   // application keypad and cursor keys, 7-bit
    const char* eightBit;      // application modes, 8-bit
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MapKeyTable : public ::testing::TestWithParam<KeyCase> {};

}  // namespace

TEST_P(MapKeyTable, SendsPerMode)
{
    const KeyCase& c = GetParam();
    twtest::Terminal t("VT220");
    EXPECT_EQ(t.emulator.MapKey(c.id), c.numeric);
    t.emulator.ProcessData("\033=\033[?1h");
    EXPECT_EQ(t.emulator.MapKey(c.id), c.application);
    t.emulator.ProcessData("\033 G");
    EXPECT_EQ(t.emulator.MapKey(c.id), c.eightBit);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MapKeyTable,
    ::testing::Values(KeyCase{"pf1", kKeyPf1, "\033OP", "\033OP", "\x8fP"},
                      KeyCase{"pf4", kKeyPf1 + 3, "\033OS", "\033OS", "\x8fS"},
                      KeyCase{"keypad 0", kKeyKeypad0, "0", "\033Op", "\x8fp"},
                      KeyCase{"keypad 5", kKeyKeypad0 + 5, "5", "\033Ou", "\x8fu"},
                      KeyCase{"keypad 9", kKeyKeypad0 + 9, "9", "\033Oy", "\x8fy"},
                      KeyCase{"keypad minus", kKeyKeypadMinus, "-", "\033Om", "\x8fm"},
                      KeyCase{"keypad comma", kKeyKeypadComma, ",", "\033Ol", "\x8fl"},
                      KeyCase{"keypad period", kKeyKeypadPeriod, ".", "\033On", "\x8fn"},
                      KeyCase{"keypad enter", kKeyKeypadEnter, "\r", "\033OM", "\x8fM"},
                      KeyCase{"cursor up", kKeyCursorUp, "\033[A", "\033OA", "\x8f" "A"},
                      KeyCase{"cursor left", kKeyCursorLeft, "\033[D", "\033OD", "\x8f" "D"},
                      KeyCase{"cursor right", kKeyCursorRight, "\033[C", "\033OC", "\x8f" "C"},
                      KeyCase{"hold screen", kKeyHoldScreen, "", "", ""},
                      KeyCase{"auto print", kKeyAutoPrint, "", "", ""},
                      KeyCase{"f6", kKeyF6, "\033[17~", "\033[17~", "\x9b" "17~"},
                      KeyCase{"f11", kKeyF6 + 5, "\033[23~", "\033[23~", "\x9b" "23~"},
                      KeyCase{"f16", kKeyF6 + 10, "\033[29~", "\033[29~", "\x9b" "29~"},
                      KeyCase{"f20", kKeyF20, "\033[34~", "\033[34~", "\x9b" "34~"},
                      KeyCase{"find", kKeyFind, "\033[1~", "\033[1~", "\x9b" "1~"},
                      KeyCase{"next screen", kKeyNextScreen, "\033[6~", "\033[6~", "\x9b" "6~"},
                      KeyCase{"below range", 207, "", "", ""},
                      KeyCase{"above range", 254, "", "", ""}),
    twtest::NameOfCase());

TEST(MapKey, ModeSwitchingNeedsItsOption)
{
    EmulatorOptions options;
    options.emulation = "VT220";
    options.enableCursorKeySwitching = false;
    options.enableKeypadSwitching = false;
    twtest::SessionStandIn session;
    TermScreen screen(24, 80, 80, 0, false, true, false);
    TerminalEmulator emulator(&screen, &session, options);
    emulator.ProcessData("\033=\033[?1h");
    EXPECT_EQ(emulator.MapKey(kKeyCursorUp), "\033[A");
    EXPECT_EQ(emulator.MapKey(kKeyKeypad0 + 5), "5");
    // The session may still set the modes itself.
    emulator.SetCursorKeyMode(true);
    EXPECT_EQ(emulator.MapKey(kKeyCursorUp), "\033OA");
}

TEST(EmulatorOptions, ComeFromTheSessionsTerminalKeys)
{
    TerminalConfig config;
    config.Load(nullptr, TerminalGlobals());
    EmulatorOptions defaults = EmulatorOptions::FromConfig(config);
    EXPECT_EQ(defaults.emulation, "VT100");
    EXPECT_EQ(defaults.defaultScs, 'B');
    config.m_cursorKeyMode = true;
    config.m_keypadMode = 1;
    EmulatorOptions set = EmulatorOptions::FromConfig(config);
    twtest::SessionStandIn session;
    TermScreen screen(24, 80, 80, 0, false, true, false);
    TerminalEmulator emulator(&screen, &session, set);
    EXPECT_EQ(emulator.MapKey(kKeyCursorUp), "\033OA");
    EXPECT_EQ(emulator.MapKey(kKeyKeypad0), "\033Op");
}
