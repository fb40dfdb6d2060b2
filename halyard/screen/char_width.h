// Display width of a code point by the Unicode 5.0 width rules: 0 for NUL,
// the combining marks and the format characters, -1 for the other C0 and
// C1 controls and DEL, 2 for wide East Asian ones, 1 otherwise.
#pragma once

#include <cstdint>

namespace Halyard {

// The session-wide switch "Treat CJK Ambiguous Chars As Wide".
void SetCjkAmbiguousWide(bool wide);
bool IsCjkAmbiguousWide();

// The rule the switch selects.
int CharWidth(uint32_t ch);
// The two rules whatever the switch: the CJK one also counts the East Asian
// ambiguous characters wide.
int CharWidthPlain(uint32_t ch);
int CharWidthCjk(uint32_t ch);

// Word classes for double-click selection: 0 for '_', letters, digits and
// other printable characters that are not punctuation, 1 for white space,
// 2 for punctuation, -1 otherwise.
int CharacterClass(uint32_t ch);

}  // namespace Halyard
