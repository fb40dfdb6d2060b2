/*
 * Fills a Keymap with the default keys of one terminal type. Small helpers join modifier letters
 * and a key name into a key value and store either a function code or a text to send, and the
 * Build functions are sequences of such calls. Several start from another builder (VT220 from
 * VT100, Xterm from VT220, Wyse60 from Wyse50) and then set some of the same keys again, so the
 * base has to come before the changes. Where a map can have a fallback, it is a separate default
 * map. CreateBuiltInKeymap chooses the builder by name.
 */
#include "config/keys/builtin_keymaps.h"

#include <cstdio>
#include <string>

namespace {

// Modifier letters as a key-map file writes them ("N" for none).
uint32_t Modifiers(const char* letters)
{
    uint32_t bits = 0;
    for (const char* c = letters; *c; ++c)
        switch (*c) {
        case 'A': bits |= kKeyAlt; break;
        case 'C': bits |= kKeyCtrl; break;
        case 'S': bits |= kKeyShift; break;
        case 'E': bits |= kKeyExtended; break;
        // "N" ends up here, as does any unknown letter, so "N" and "" both give no bits. The order
        // of the letters does not matter: "CS" equals "SC".
        default: break;
        }
    return bits;
}

uint32_t Key(const char* letters, const char* name) { return Modifiers(letters) | uint32_t(KeyCodeFromName(name)); }

// The virtual-key codes of the function keys are consecutive: F1 is 0x70, F12 is 0x7B and F24 is
// 0x87. Counting starts at 1.
uint32_t FunctionKey(int n) { return 0x70u + uint32_t(n - 1); }

void Function(Keymap& map, const char* letters, const char* name, const char* function)
{
    // The function name must be one that MenuCommandFromName knows; the result is stored without a
    // check.
    map.SetEntry(Key(letters, name), MenuCommandFromName(function), "");
}

void Send(Keymap& map, const char* letters, const char* name, const char* text)
{
    map.SetEntry(Key(letters, name), kKeyFunctionSend, text);
}

void SendKey(Keymap& map, uint32_t key, const std::string& text) { map.SetEntry(key, kKeyFunctionSend, text.c_str()); }

void FunctionAt(Keymap& map, uint32_t key, const std::string& function)
{
    map.SetEntry(key, MenuCommandFromName(function.c_str()), "");
}

// Shift, Alt, Shift+Alt, Ctrl, Ctrl+Shift, Ctrl+Alt, Ctrl+Alt+Shift get
// ";2" to ";8" before the text's last character.
void AddModifierVariants(Keymap& map, uint32_t key, const std::string& text)
{
    static const uint32_t kVariants[] = {
        kKeyShift, kKeyAlt, kKeyShift | kKeyAlt, kKeyCtrl,
        kKeyCtrl | kKeyShift, kKeyCtrl | kKeyAlt, kKeyCtrl | kKeyAlt | kKeyShift,
    };
    for (int i = 0; i < 7; ++i) {
        std::string variant = text;
        // The number goes before the final character: "\e[15~" with Shift becomes "\e[15;2~", and
        // "\e[1P" with Ctrl becomes "\e[1;5P". The text must not be empty, or the position would
        // wrap below zero.
        variant.insert(variant.size() - 1, ";" + std::to_string(i + 2));
        SendKey(map, key | kVariants[i], variant);
    }
}

std::string Octal(unsigned value)
{
    char text[8];
    // Writes the escape as visible characters and not the byte itself: 0 becomes a backslash and
    // "000". That matters because SendKey passes the text on as a C string, which a real zero byte
    // would cut short. Always three digits, so a digit that follows cannot be taken for part of
    // the escape.
    snprintf(text, sizeof text, "\\%03o", value & 0777u);
    return text;
}

void InstallFallback(Keymap& map)
{
    // BuildDefaultKeymap installs no fallback of its own, so the chain ends after one step. The
    // map takes ownership.
    auto fallback = std::make_unique<Keymap>();
    BuildDefaultKeymap(*fallback);
    map.SetFallback(std::move(fallback));
}

const char* const kCursorKeys[] = {"VK_UP", "VK_DOWN", "VK_LEFT", "VK_RIGHT"};
const char* const kCursorFunctions[] = {"VT_CURSOR_UP", "VT_CURSOR_DOWN", "VT_CURSOR_LEFT", "VT_CURSOR_RIGHT"};

void CursorFunctions(Keymap& map, const char* letters)
{
    for (int i = 0; i < 4; ++i)
        Function(map, letters, kCursorKeys[i], kCursorFunctions[i]);
}

}  // namespace

void BuildDefaultKeymap(Keymap& map)
{
    for (int n = 1; n <= 4; ++n)
        FunctionAt(map, FunctionKey(n), "VT_PF" + std::to_string(n));
    // The doubled backslash leaves the escape as text for the map, here as in the other Send
    // calls. Four keys share this one because Ctrl+2, with or without Shift, and Ctrl+@ stand for
    // the same control character, NUL.
    Send(map, "C", "VK_SPACE", "\\000");
    Send(map, "C", "VK_2", "\\000");
    Send(map, "CS", "VK_2", "\\000");
    Send(map, "CS", "VK_AT", "\\000");
    // Backspace sends BS and Ctrl+Backspace DEL. The Delete key further down sends DEL as well.
    Send(map, "N", "VK_BACK", "\\010");
    Send(map, "S", "VK_BACK", "\\010");
    Send(map, "C", "VK_BACK", "\\177");
    // Only the command names are given here. The keys are not repeated, so they stay defined in
    // one place.
    for (const char* command : {"MENU_TAB_NEXT", "MENU_TAB_PREV", "MENU_TAB_CLOSE", "MENU_TOGGLE_FULL_SCREEN",
                                "MENU_TOGGLE_SEND_COMMANDS_TO_ALL_SESSIONS", "MENU_TOGGLE_SEND_CHARACTERS_IMMEDIATELY"})
        map.AddMenuAccelerators(command);
    Send(map, "C", "0xDC", "\\034");
    Send(map, "C", "VK_BACKSLASH", "\\034");
    Send(map, "C", "VK_6", "\\036");
    Send(map, "CS", "VK_6", "\\036");
    Send(map, "CS", "VK_ASCIICIRCUM", "\\036");
    Send(map, "C", "0xBF", "\\037");
    Send(map, "C", "VK_SLASH", "\\037");
    Send(map, "CS", "0xBF", "\\037");
    Send(map, "CS", "VK_QUESTION", "\\037");
    Send(map, "CS", "0xBD", "\\037");
    Send(map, "CS", "VK_UNDERSCORE", "\\037");
    // Windows marks the separate navigation keys as extended and the keypad's with Num Lock off as
    // not. Both sets scroll: the second round gives "E" and "CE".
    for (const char* extended : {"", "E"}) {
        std::string plain = extended, ctrl = std::string("C") + extended;
        Function(map, plain.c_str(), "VK_PRIOR", "SB_PAGE_UP");
        Function(map, plain.c_str(), "VK_NEXT", "SB_PAGE_DOWN");
        Function(map, ctrl.c_str(), "VK_PRIOR", "SB_LINE_UP");
        Function(map, ctrl.c_str(), "VK_NEXT", "SB_LINE_DOWN");
        Function(map, plain.c_str(), "VK_END", "SB_END");
    }
    for (const char* letters : {"N", "S", "E", "SE"})
        Send(map, letters, "VK_DELETE", "\\177");
    CursorFunctions(map, "N");
    CursorFunctions(map, "E");
    Function(map, "C", "VK_PAUSE", "TN_BREAK");
    for (int n = 1; n <= 10; ++n)
        map.AddMenuAccelerators(("MENU_TAB_" + std::to_string(n)).c_str());
}

void BuildTN3270Keymap(Keymap& map)
{
    // Keyboards with 24 function keys reach PF1 to PF24 directly; for the others, Shift+F1 to
    // Shift+F12 below give PF13 to PF24.
    for (int n = 1; n <= 24; ++n)
        FunctionAt(map, FunctionKey(n), "TN3270_PF" + std::to_string(n));
    Function(map, "N", "VK_ESCAPE", "TN3270_RESET");
    static const char* const kCursor3270[] = {"TN3270_CURSOR_UP", "TN3270_CURSOR_DOWN", "TN3270_CURSOR_LEFT",
                                              "TN3270_CURSOR_RIGHT"};
    for (int i = 0; i < 4; ++i)
        Function(map, "N", kCursorKeys[i], kCursor3270[i]);
    Function(map, "N", "VK_TAB", "TN3270_TAB");
    Function(map, "N", "VK_RETURN", "TN3270_RETURN");
    Function(map, "N", "VK_BACK", "TN3270_BACKSPACE");
    Function(map, "N", "VK_PAUSE", "TN3270_ATTN");
    Function(map, "E", "VK_END", "TN3270_ERASE_EOF");
    // The same four functions again for the extended arrow keys; the loop above covered the
    // keypad's.
    for (int i = 0; i < 4; ++i)
        Function(map, "E", kCursorKeys[i], kCursor3270[i]);
    Function(map, "E", "VK_INSERT", "TN3270_INSERT");
    Function(map, "E", "VK_DELETE", "TN3270_DELETE");
    for (int n = 1; n <= 12; ++n)
        FunctionAt(map, kKeyShift | FunctionKey(n), "TN3270_PF" + std::to_string(n + 12));
    Function(map, "S", "VK_ESCAPE", "TN3270_CLEAR");
    Function(map, "S", "VK_BACK", "TN3270_ERASE_EOF");
    Function(map, "S", "VK_TAB", "TN3270_TAB_BACK");
    Function(map, "S", "VK_RETURN", "TN3270_ENTER");
    Function(map, "A", "VK_BACK", "TN3270_DELETE");
    for (int n = 1; n <= 3; ++n)
        FunctionAt(map, kKeyAlt | FunctionKey(n), "TN3270_PA" + std::to_string(n));
    Function(map, "C", "VK_C", "TN3270_ATTN");
    Function(map, "SE", "VK_END", "TN3270_ERASE_INPUT");
    Function(map, "SE", "VK_UP", "TN3270_INSERT");
    Function(map, "CS", "VK_BACK", "TN3270_ERASE_INPUT");
    // PA1 to PA3 are on Ctrl+Shift as well as on Alt.
    for (int n = 1; n <= 3; ++n)
        FunctionAt(map, kKeyCtrl | kKeyShift | FunctionKey(n), "TN3270_PA" + std::to_string(n));
}

void BuildVT100Keymap(Keymap& map, bool installFallback, bool keypadPfKeys)
{
    // Puts PF1 to PF4 on the top row of the keypad, as on a VT100 keyboard. BuildLinuxKeymap turns
    // this off.
    if (keypadPfKeys) {
        Function(map, "E", "VK_NUMLOCK", "VT_PF1");
        Function(map, "E", "VK_DIVIDE", "VT_PF2");
        Function(map, "N", "VK_MULTIPLY", "VT_PF3");
        Function(map, "N", "VK_SUBTRACT", "VT_PF4");
    }
    Function(map, "CE", "VK_PAUSE", "VT_PF1");
    Function(map, "SE", "VK_NUMLOCK", "VT_PF1");
    Function(map, "CSE", "VK_NUMLOCK", "VT_PF1");
    // 0x60 to 0x69 are the virtual-key codes of keypad 0 to 9 with Num Lock on.
    for (int n = 0; n <= 9; ++n)
        FunctionAt(map, 0x60u + uint32_t(n), "VT_KEYPAD_" + std::to_string(n));
    Function(map, "N", "VK_DECIMAL", "VT_KEYPAD_PERIOD");
    // The keypad with Num Lock off.
    static const char* const kKeypadKeys[] = {"VK_INSERT", "VK_END",  "VK_DOWN", "VK_NEXT",
                                              "VK_LEFT",   "VK_CLEAR", "VK_RIGHT", "VK_HOME",
                                              "VK_UP",     "VK_PRIOR"};
    // The index is the digit printed on the key: Insert is 0, Clear is 5 and Page Up is 9. Without
    // the extended bit these are the keypad's keys, so the separate Insert or Page Up is not
    // touched.
    for (int n = 0; n <= 9; ++n)
        FunctionAt(map, Key("N", kKeypadKeys[n]), "VT_KEYPAD_" + std::to_string(n));
    Function(map, "N", "VK_DELETE", "VT_KEYPAD_PERIOD");
    Function(map, "N", "VK_ADD", "VT_KEYPAD_COMMA");
    Function(map, "E", "VK_ADD", "VT_KEYPAD_COMMA");
    Function(map, "E", "VK_RETURN", "VT_KEYPAD_ENTER");
    CursorFunctions(map, "E");
    if (installFallback)
        InstallFallback(map);
}

void BuildVT220Keymap(Keymap& map, bool installFallback)
{
    // The fallback is left out here and attached once at the end, if asked for. The keypad, with
    // its PF keys, is taken over as it is.
    BuildVT100Keymap(map, false, true);
    Function(map, "N", "VK_F1", "VT_HOLD_SCREEN");
    Function(map, "N", "VK_F2", "VT_PRINT_SCREEN");
    Function(map, "C", "VK_F2", "VT_AUTO_PRINT");
    Function(map, "N", "VK_F3", "NONE");
    Function(map, "N", "VK_F4", "NONE");
    Function(map, "N", "VK_F5", "TN_BREAK");
    for (int n = 6; n <= 12; ++n)
        FunctionAt(map, FunctionKey(n), "VT_F" + std::to_string(n));
    // Shift adds ten: Shift+F1 is VT_F11 and Shift+F10 is VT_F20. Shift+F11 and Shift+F12 have no
    // higher function to go to and repeat the plain keys.
    for (int n = 1; n <= 10; ++n)
        FunctionAt(map, kKeyShift | FunctionKey(n), "VT_F" + std::to_string(n + 10));
    Function(map, "S", "VK_F11", "VT_F11");
    Function(map, "S", "VK_F12", "VT_F12");
    // The six editing keys are mapped by where they sit and not by their labels: the upper row
    // Insert, Home, Page Up becomes Find, Insert Here, Remove, as on a VT220 keyboard.
    // BuildLinuxKeymap goes by the labels instead.
    Function(map, "E", "VK_INSERT", "VT_FIND");
    Function(map, "E", "VK_HOME", "VT_INSERT_HERE");
    Function(map, "E", "VK_PRIOR", "VT_REMOVE");
    Function(map, "E", "VK_DELETE", "VT_SELECT");
    Function(map, "E", "VK_END", "VT_PREV_SCREEN");
    Function(map, "E", "VK_NEXT", "VT_NEXT_SCREEN");
    if (installFallback)
        InstallFallback(map);
}

void BuildVT320Keymap(Keymap& map, bool installFallback) { BuildVT220Keymap(map, installFallback); }

void BuildXtermKeymap(Keymap& map, bool installFallback)
{
    // Much of what follows sets keys again that the VT220 map has just set, so this call has to
    // stay first.
    BuildVT220Keymap(map, installFallback);
    Send(map, "N", "VK_CLEAR", "\\e[E");
    Send(map, "S", "VK_TAB", "\\033[Z");
    // The keypad operators type their own characters here; the VT100 part had put PF3, the comma
    // and PF4 on them.
    Send(map, "N", "VK_MULTIPLY", "*");
    Send(map, "N", "VK_ADD", "+");
    Send(map, "N", "VK_SUBTRACT", "-");
    // Replaces the VT220 meaning of F1 to F4, such as VT_HOLD_SCREEN on F1.
    for (int n = 1; n <= 4; ++n)
        FunctionAt(map, FunctionKey(n), "VT_PF" + std::to_string(n));
    // The numbers are not consecutive: 16 and 22 are left out, so each text is listed and not
    // computed. Index 0 is F5.
    static const char* const kF5ToF12[] = {"\\e[15~", "\\e[17~", "\\e[18~", "\\e[19~",
                                           "\\e[20~", "\\e[21~", "\\e[23~", "\\e[24~"};
    for (int n = 5; n <= 12; ++n)
        SendKey(map, FunctionKey(n), kF5ToF12[n - 5]);
    // Used only as the base of the modified keys; plain F1 to F4 send what VT_PF1 to VT_PF4 stand
    // for. The 1 is there so that the modifier becomes the second parameter: Shift+F1 gives
    // "\e[1;2P".
    static const char* const kF1ToF4[] = {"\\e[1P", "\\e[1Q", "\\e[1R", "\\e[1S"};
    for (int n = 1; n <= 4; ++n)
        AddModifierVariants(map, FunctionKey(n), kF1ToF4[n - 1]);
    // These two stay with the fallback's tab and full-screen commands.
    map.SetFunction(kKeyCtrl | FunctionKey(4), kKeyFunctionNone);
    map.SetFunction(kKeyAlt | FunctionKey(4), kKeyFunctionNone);
    for (int n = 5; n <= 12; ++n)
        AddModifierVariants(map, FunctionKey(n), kF5ToF12[n - 5]);
    // Plain F13 to F20 use the named functions, and these texts serve only the modified keys:
    // Shift+F13 gives "\e[25;2~". The numbers skip 27 and 30.
    static const char* const kF13ToF20[] = {"\\e[25~", "\\e[26~", "\\e[28~", "\\e[29~",
                                            "\\e[31~", "\\e[32~", "\\e[33~", "\\e[34~"};
    for (int n = 13; n <= 20; ++n)
        FunctionAt(map, FunctionKey(n), "VT_F" + std::to_string(n));
    for (int n = 13; n <= 20; ++n)
        AddModifierVariants(map, FunctionKey(n), kF13ToF20[n - 13]);
    Function(map, "E", "VK_RETURN", "VT_KEYPAD_ENTER");
    Function(map, "E", "VK_ADD", "VT_KEYPAD_COMMA");
    Send(map, "E", "VK_DIVIDE", "/");
    Function(map, "E", "VK_NUMLOCK", "DISABLED");
    Function(map, "CE", "VK_PAUSE", "VT_PF1");
    Function(map, "SE", "VK_NUMLOCK", "VT_PF1");
    Function(map, "CSE", "VK_NUMLOCK", "VT_PF1");
    Send(map, "A", "VK_F1", "");
    static const char* const kArrowKeys[] = {"VK_UP", "VK_DOWN", "VK_RIGHT", "VK_LEFT"};
    static const char* const kArrowFunctions[] = {"VT_CURSOR_UP", "VT_CURSOR_DOWN", "VT_CURSOR_RIGHT",
                                                  "VT_CURSOR_LEFT"};
    static const char* const kArrowTexts[] = {"\\e[1A", "\\e[1B", "\\e[1C", "\\e[1D"};
    static const char* const kEditKeys[] = {"VK_PRIOR", "VK_NEXT", "VK_END", "VK_HOME", "VK_INSERT", "VK_DELETE"};
    static const char* const kEditTexts[] = {"\\e[5~", "\\e[6~", "\\e[4~", "\\e[1~", "\\e[2~", "\\e[3~"};
    // The keypad's navigation keys and the separate ones are treated alike. For the keypad this
    // replaces the VT_KEYPAD digits set by the VT100 part.
    for (const char* extended : {"N", "E"}) {
        for (int i = 0; i < 4; ++i)
            Function(map, extended, kArrowKeys[i], kArrowFunctions[i]);
        // Plain arrows are functions; with a modifier they become fixed texts, so Ctrl+Left sends
        // "\e[1;5D".
        for (int i = 0; i < 4; ++i)
            AddModifierVariants(map, Key(extended, kArrowKeys[i]), kArrowTexts[i]);
        // The editing keys get a text for the bare key only, with no modifier variants.
        for (int i = 0; i < 6; ++i)
            Send(map, extended, kEditKeys[i], kEditTexts[i]);
    }
}

void BuildLinuxKeymap(Keymap& map, bool installFallback)
{
    // Without the PF keys on the keypad, so Num Lock, divide, multiply and subtract get no entry
    // of their own here.
    BuildVT100Keymap(map, false, false);
    // The Linux console's form for the first five function keys: F1 sends "\e[[A" and F5 "\e[[E".
    // From F6 on the VT functions are used.
    for (int n = 1; n <= 5; ++n)
        SendKey(map, FunctionKey(n), std::string("\\e[[") + char('A' + n - 1));
    for (int n = 6; n <= 20; ++n)
        FunctionAt(map, FunctionKey(n), "VT_F" + std::to_string(n));
    Function(map, "E", "VK_INSERT", "VT_INSERT_HERE");
    Function(map, "E", "VK_HOME", "VT_FIND");
    Function(map, "E", "VK_PRIOR", "VT_PREV_SCREEN");
    Function(map, "E", "VK_DELETE", "VT_REMOVE");
    Function(map, "E", "VK_END", "VT_SELECT");
    Function(map, "E", "VK_NEXT", "VT_NEXT_SCREEN");
    // The separate Page Up and Page Down have just been given to the remote side, so local
    // scrolling needs Shift.
    for (const char* letters : {"S", "SE"}) {
        Function(map, letters, "VK_PRIOR", "SB_PAGE_UP");
        Function(map, letters, "VK_NEXT", "SB_PAGE_DOWN");
    }
    Send(map, "N", "VK_ADD", "+");
    if (installFallback)
        InstallFallback(map);
}

void BuildScoAnsiKeymap(Keymap& map, bool installFallback)
{
    // This map is built from nothing and not on VT100. Apart from Shift+Tab, its entries send the
    // introducer \033[ and one final character.
    auto csi = [](char c) { return std::string("\\033[") + c; };
    // One alphabet runs on across the modifier groups: plain F1 to F12 send M to X, with Shift Y,
    // Z and a to j, with Ctrl k to v, and with Ctrl+Shift w to z followed by punctuation. Those
    // last characters are not consecutive, hence the table.
    static const char kShifted[] = "YZabcdefghij";
    static const char* const kCtrlShift[] = {"\\033[w", "\\033[x",  "\\033[y", "\\033[z",
                                             "\\033[@", "\\033[[",  "\\033[\\", "\\033[]",
                                             "\\033[^", "\\033[_", "\\033[`", "\\033[{"};
    for (int n = 1; n <= 12; ++n) {
        SendKey(map, FunctionKey(n), csi(char('M' + n - 1)));
        SendKey(map, kKeyCtrl | FunctionKey(n), csi(char('k' + n - 1)));
        SendKey(map, kKeyShift | FunctionKey(n), csi(kShifted[n - 1]));
        SendKey(map, kKeyCtrl | kKeyShift | FunctionKey(n), kCtrlShift[n - 1]);
    }
    static const char* const kEditKeys[] = {"VK_INSERT", "VK_HOME", "VK_PRIOR", "VK_END", "VK_NEXT"};
    // Matched by position with kEditKeys: Insert L, Home H, Page Up I, End F, Page Down G. Adding
    // a key means extending both and the loop's limit of 5.
    static const char kEditFinals[] = "LHIFG";
    static const char* const kArrowKeys[] = {"VK_UP", "VK_DOWN", "VK_RIGHT", "VK_LEFT"};
    static const char kArrowFinals[] = "ABCD";
    for (const char* extended : {"N", "E"})
        for (int i = 0; i < 5; ++i)
            SendKey(map, Key(extended, kEditKeys[i]), csi(kEditFinals[i]));
    for (const char* extended : {"N", "E"})
        for (int i = 0; i < 4; ++i)
            SendKey(map, Key(extended, kArrowKeys[i]), csi(kArrowFinals[i]));
    Send(map, "S", "VK_TAB", "\\033[Z");
    if (installFallback)
        InstallFallback(map);
}

void BuildWyse50Keymap(Keymap& map, bool installFallback)
{
    for (unsigned n = 0; n < 12; ++n) {
        uint32_t key = FunctionKey(int(n) + 1);
        // Here n counts from 0, so F1 sends \001\100\015 and F12 \001\113\015; with Shift the
        // middle byte starts at \140.
        SendKey(map, key, "\\001" + Octal(0x40 + n) + "\\015");
        SendKey(map, kKeyShift | key, "\\001" + Octal(0x60 + n) + "\\015");
        // Ctrl and Ctrl+Shift send a single byte: \200 to \213 and \220 to \233. The ranges start
        // 16 apart, so twelve keys do not make them overlap.
        SendKey(map, kKeyCtrl | key, Octal(0x80 + n));
        SendKey(map, kKeyCtrl | kKeyShift | key, Octal(0x90 + n));
    }
    Send(map, "N", "VK_LEFT", "\\010");
    Send(map, "N", "VK_UP", "\\013");
    Send(map, "N", "VK_RIGHT", "\\014");
    Send(map, "N", "VK_DOWN", "\\012");
    Send(map, "N", "VK_DELETE", "\\335");
    Send(map, "E", "VK_PRIOR", "\\e\\112");
    Send(map, "E", "VK_NEXT", "\\e\\113");
    Send(map, "E", "VK_LEFT", "\\010");
    Send(map, "E", "VK_UP", "\\013");
    Send(map, "E", "VK_RIGHT", "\\014");
    Send(map, "E", "VK_DOWN", "\\012");
    Send(map, "E", "VK_DELETE", "\\e\\127");
    Send(map, "C", "VK_BACK", "\\010");
    Function(map, "C", "VK_PAUSE", "TN_BREAK");
    // Page Up and Page Down go to the remote side in this map, so line scrolling is on their Ctrl
    // forms.
    Function(map, "CE", "VK_PRIOR", "SB_LINE_UP");
    Function(map, "CE", "VK_NEXT", "SB_LINE_DOWN");
    Send(map, "S", "VK_LEFT", "\\010");
    Send(map, "S", "VK_UP", "\\013");
    Send(map, "S", "VK_RIGHT", "\\014");
    Send(map, "S", "VK_DOWN", "\\012");
    Send(map, "SE", "VK_LEFT", "\\325");
    Send(map, "SE", "VK_RIGHT", "\\326");
    Send(map, "SE", "VK_DOWN", "\\327");
    // The code after Left, Right and Down's 325 to 327, as an octal escape.
    Send(map, "SE", "VK_UP", "\\330");
    Send(map, "E", "VK_HOME", "\\036");
    Send(map, "SE", "VK_HOME", "\\033{");
    Send(map, "E", "VK_END", "\\e\\124");
    Send(map, "S", "VK_TAB", "\\033I");
    if (installFallback)
        InstallFallback(map);
}

void BuildWyse60Keymap(Keymap& map, bool installFallback)
{
    // Attaches the fallback already if asked to. The Insert entry below is still in order, since
    // the fallback is a map of its own.
    BuildWyse50Keymap(map, installFallback);
    Send(map, "E", "VK_INSERT", "\\e\\161");
}

void BuildKeepstoneKeymap(Keymap& map)
{
    // The encoded keys below are laid over the VT220 map. Keys they do not cover, such as the
    // unmodified keypad digits, keep its functions.
    BuildVT220Keymap(map, false);
    struct Variant {
        const char* letters;
        unsigned byte;   // Shift 1, Ctrl 2, Alt 4, Extended 64
    };
    auto encode = [&map](const Variant& variant, uint32_t code) {
        // Three bytes: 255, the modifier byte and the key code. Shift with the extended Left key
        // (0x25) gives \377\101\045, and Alt+F1 gives \377\004\160.
        SendKey(map, Modifiers(variant.letters) | code, Octal(255) + Octal(variant.byte) + Octal(code));
    };
    // The byte is the sum of the letters' values, so "CE" is 2 + 64 = 66. Letters and byte are
    // written separately and must be kept in step.
    static const Variant kEditVariants[] = {{"N", 0}, {"E", 64}, {"C", 2}, {"CE", 66},
                                            {"S", 1}, {"SE", 65}, {"A", 4}, {"AE", 68}};
    static const Variant kFunctionVariants[] = {{"N", 0}, {"C", 2}, {"S", 1}, {"A", 4}};
    // No entry without a modifier, so that the bare keypad keys go on typing.
    static const Variant kKeypadVariants[] = {{"C", 2}, {"S", 1}, {"A", 4}};
    // Virtual-key codes from Page Up (0x21) to Help (0x2F), with the arrows, Insert and Delete
    // between them.
    for (uint32_t code = 0x21; code <= 0x2F; ++code)
        for (const Variant& variant : kEditVariants)
            encode(variant, code);
    for (int n = 1; n <= 12; ++n)
        for (const Variant& variant : kFunctionVariants)
            encode(variant, FunctionKey(n));
    for (uint32_t code = 0x60; code <= 0x6F; ++code)
        for (const Variant& variant : kKeypadVariants)
            encode(variant, code);
    // Digits and letters are encoded with Alt alone; their virtual-key codes are the ASCII codes
    // of '0' to '9' and 'A' to 'Z'.
    for (uint32_t code = '0'; code <= '9'; ++code)
        encode(Variant{"A", 4}, code);
    for (uint32_t code = 'A'; code <= 'Z'; ++code)
        encode(Variant{"A", 4}, code);
    InstallFallback(map);
}

std::unique_ptr<Keymap> CreateBuiltInKeymap(const char* name, const char* path, VReportMessageParams& out)
{
    out.Reset(0);
    auto map = std::make_unique<Keymap>();
    // The name must not be null. It is compared exactly, so "xterm" is not "Xterm"; an unknown
    // name gets the default map, and the result is never null.
    const std::string which = name;
    if (which == "VT100")
        BuildVT100Keymap(*map, true, true);
    else if (which == "VT220" || which == "VT320")
        BuildVT220Keymap(*map, true);
    else if (which == "Linux")
        BuildLinuxKeymap(*map, true);
    else if (which == "SCOANSI")
        BuildScoAnsiKeymap(*map, true);
    else if (which == "Wyse50")
        BuildWyse50Keymap(*map, true);
    else if (which == "Wyse60")
        BuildWyse60Keymap(*map, true);
    else if (which == "Xterm")
        BuildXtermKeymap(*map, true);
    else if (which == "TN3270")
        BuildTN3270Keymap(*map);
    else if (which == "Custom") {
        // The path is used for "Custom" alone. When loading fails, the caller still gets a usable
        // default map and finds the reason in out.
        if (!map->Load(path, out))
            BuildDefaultKeymap(*map);
    } else
        BuildDefaultKeymap(*map);
    // Comments in a loaded file are reported as a warning; the map is returned all the same.
    if (map->HasComments())
        out.Reset(kWarningKeymapComments);
    return map;
}
