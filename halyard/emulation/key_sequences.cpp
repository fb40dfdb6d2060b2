// The bytes the terminal keys of the VT keyboard send (function ids 208-253).
#include <string>

#include "halyard/emulation/terminal_emulator.h"

namespace Halyard {

std::string TerminalEmulator::MapKey(int id) const {
    if (id >= kKeyPf1 && id <= kKeyPf1 + 3)
        return ss3Prefix_ + (char)('P' + (id - kKeyPf1));
    if (id >= kKeyKeypad0 && id <= kKeyKeypad0 + 9)
        return keypadMode_ ? ss3Prefix_ + (char)('p' + (id - kKeyKeypad0)) : std::string(1, (char)('0' + id - kKeyKeypad0));
    static const char kKeypadApp[] = "mlnM";
    static const char* const kKeypadNum[] = {"-", ",", ".", "\r"};
    if (id >= kKeyKeypadMinus && id <= kKeyKeypadMinus + 3)
        return keypadMode_ ? ss3Prefix_ + kKeypadApp[id - kKeyKeypadMinus] : kKeypadNum[id - kKeyKeypadMinus];
    if (id >= kKeyCursorUp && id <= kKeyCursorUp + 3) {
        static const char kCursor[] = "ABDC";
        return (cursorKeyMode_ ? ss3Prefix_ : csiPrefix_) + kCursor[id - kKeyCursorUp];
    }
    static const char* const kFunctions[] = {
        "17~", "18~", "19~", "20~", "21~",          // F6-F10
        "23~", "24~", "25~", "26~", "28~", "29~",   // F11-F16
        "31~", "32~", "33~", "34~",                 // F17-F20
        "1~", "2~", "3~", "4~", "5~", "6~",         // Find .. Next Screen
    };
    if (id >= kKeyF6 && id <= kKeyNextScreen)
        return csiPrefix_ + kFunctions[id - kKeyF6];
    return std::string();   // hold, print screen, auto print and every other id
}

}  // namespace Halyard
