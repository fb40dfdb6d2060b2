// The character tables of line drawing: DEC special graphics (stored as
// their ASCII codes) and the box-graphics cells (an index in the low four
// bits), each in a Unicode and a legacy-font form.
#pragma once

#include <cstdint>

namespace Halyard {

// A special-graphics code below 128 in Unicode; other codes unchanged.
uint32_t SpecialGraphicsToUnicode(uint32_t ch);
// The same code in the legacy line-drawing font (control-range glyphs).
uint32_t SpecialGraphicsToLegacy(uint32_t ch);
// A box-graphics cell: codes below 0x30 or from 0x80 up are blank.
uint32_t BoxGraphicsToUnicode(uint32_t ch);
uint32_t BoxGraphicsToLegacy(uint32_t ch);

}  // namespace Halyard
