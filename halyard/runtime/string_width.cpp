#include "halyard/runtime/string_width.h"

#include <cstdint>

#include "halyard/screen/char_width.h"

namespace Halyard {

namespace {

int SumWidths(const wchar_t* text, int count, int (*widthOf)(uint32_t))
{
    int width = 0;
    for (int i = 0; i < count && text[i]; ++i) {
        const uint32_t ch = uint32_t(text[i]);
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
            return -1;
        width += widthOf(ch);
    }
    return width;
}

}  // namespace

int StringWidth(const wchar_t* text, int count) { return SumWidths(text, count, CharWidth); }

int StringWidthCjk(const wchar_t* text, int count) { return SumWidths(text, count, CharWidthCjk); }

}  // namespace Halyard
