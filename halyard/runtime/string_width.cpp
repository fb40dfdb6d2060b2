#include "halyard/runtime/string_width.h"

#include <cstdint>

#include "halyard/screen/char_width.h"

namespace Halyard {

int StringWidth(const wchar_t* text, int count)
{
    int width = 0;
    for (int i = 0; i < count && text[i]; ++i) {
        const uint32_t ch = uint32_t(text[i]);
        if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
            return -1;
        width += CharWidth(ch);
    }
    return width;
}

}  // namespace Halyard
