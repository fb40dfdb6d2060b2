// The national and supplemental character sets the designation finals select.
#pragma once

#include <cstdint>

namespace Halyard {

// 128 code points indexed by the 7-bit code; 0 maps to nothing.
struct CharacterSet {
    uint32_t map[128];
};

// DEC special graphics is not a table: its characters keep their ASCII code
// and are marked in the attributes.
extern const CharacterSet* const kSpecialGraphics;

// The upper half of ISO 8859-1: 0x20-0x7F are U+00A0-U+00FF.
extern const CharacterSet* const kLatin1Supplemental;

// Null for ASCII (also every unknown final); kSpecialGraphics for "0".
const CharacterSet* CharsetForFinal(char final);

}  // namespace Halyard
