// Small helpers the terminal client's windows, tabs and sessions share.
#pragma once

#include <vector>

namespace Halyard {

// The widest each item may be so that all share `total`: the narrow items
// keep their widths and the others share the rest equally; never below
// `minimum`.
int FitWidthsToTotal(std::vector<int> widths, int total, int minimum);

// Word selection's classes in the current locale: 0 word ("_" included),
// 1 white space, 2 punctuation, -1 anything else (control characters).
int CharacterWordClass(wchar_t c);
// The session log's classes: as above, but "_" is punctuation.
int LogWordClass(wchar_t c);

// 16 Shift, 17 Control, 18 Alt, from the modifiers the toolkit last saw.
bool IsModifierKeyDown(int keyCode);

// Some screen lies left of or above the origin.
bool HasScreenWithNegativeOrigin();

}  // namespace Halyard
