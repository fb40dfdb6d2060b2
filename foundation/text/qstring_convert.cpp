/*
 * Converts UTF-16 text to wide characters one code point at a time, building a local string before
 * the target is assigned.
 */
#include "foundation/text/qstring_convert.h"

#include <QString>

VUnicodeString& AssignVUnicodeStringFromQString(VUnicodeString& target, const QString& text)
{
    const int length = text.length();
    const ushort* units = text.utf16();
    VUnicodeString out;
    out.Reserve(length);
    for (int i = 0; i < length; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x1F600; an unpaired surrogate is copied as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.AppendChar(wchar_t(c));
    }
    target = out;
    return target;
}
