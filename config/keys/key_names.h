// Key codes as key maps, accelerators and button bars store them: modifier
// bits above the key, where the key is a Windows virtual-key code, 0x80000000
// plus a Latin-1 character, or a toolkit key code; and the "VK_" names the
// key-map files use for them.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

const uint32_t kKeyAlt = 0x10000000u;
const uint32_t kKeyCtrl = 0x04000000u;
const uint32_t kKeyShift = 0x08000000u;
const uint32_t kKeyExtended = 0x02000000u;
const uint32_t kKeyMeta = 0x40000000u;
const uint32_t kKeyModifierMask = 0x5E000000u;
// The four modifiers that have a letter in a key-map file.
const uint32_t kKeyFileModifierMask = kKeyAlt | kKeyCtrl | kKeyShift | kKeyExtended;
const uint32_t kKeyCharacterBit = 0x80000000u;

struct KeyNameRow {
    const char* name;
    uint32_t code;
};

// The first group (Windows virtual keys, 108 rows) and the second (character
// and toolkit keys, 223 rows).
const KeyNameRow* KeyNameGroup(int group, unsigned* count);

// The first name of the code in group 1, else group 2, else "0x%1!X!".
VString KeyNameFromCode(uint32_t code);
// A text starting with a digit is an unsigned 32-bit number in C notation
// (only white space may follow); else the exact name in group 1, then 2.
// -1 when neither.
int32_t KeyCodeFromName(const char* name);

// "Alt-", "Ctrl-", "Shift-", "Extended-", "Meta-" for the bits set.
VString GetKeyModifierText(uint32_t key);
inline uint32_t StripKeyModifiers(uint32_t key) { return key & ~kKeyModifierMask; }
// By the modifier bits first, then by the whole code, both unsigned.
int CompareKeyCodes(uint32_t a, uint32_t b);
