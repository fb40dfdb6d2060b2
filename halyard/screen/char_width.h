// Display width of a code point for the screen: 0 for combining and other
// zero-width characters, 2 for wide East Asian ones, 1 otherwise.
#pragma once

#include <cstdint>

namespace Halyard {

// The session-wide switch "Treat CJK Ambiguous Chars As Wide".
void SetAmbiguousWide(bool wide);
bool IsAmbiguousWide();

int CharWidth(uint32_t ch);

// Word classes for double-click selection: 0 for '_', letters, digits and
// other printable characters that are not punctuation, 1 for white space,
// 2 for punctuation, -1 otherwise.
int CharacterClass(uint32_t ch);

}  // namespace Halyard
