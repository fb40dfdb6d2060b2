// Terminal cell width of a text, from the screen's character widths (and
// its ambiguous-width switch).
#pragma once

namespace Halyard {

// The widths of at most `count` characters, stopping at a NUL; -1 when any
// is a control (C0 other than NUL, DEL, C1); 0 for an empty text.
int StringWidth(const wchar_t* text, int count);
// The same with the East Asian ambiguous characters wide, whatever the switch.
int StringWidthCjk(const wchar_t* text, int count);

}  // namespace Halyard
