/*
 * Formats bytes as text, 16 to a line, assembling each line in a stack buffer before appending it
 * to the result; a length of zero gives an empty text.
 */
#include "ssh/crypto/hex_dump.h"

#include <cstdio>
#include <cstring>

VString FormatHexDump(const void* bytes, unsigned length, bool withOffsets, const char* lineEnd)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (!lineEnd)
        lineEnd = "\n";
    const int endLength = (int)strlen(lineEnd);
    VString text;
    for (unsigned line = 0; line < length; line += 16) {
        // 96 bytes. The longest line takes 78: a ten-digit offset with its separator (13), 16
        // times 3 for the hex part, one blank and 16 characters.
        char buffer[16 * 4 + 32];
        int n = 0;
        if (withOffsets)
            n = snprintf(buffer, sizeof buffer, "%08u | ", line);
        for (unsigned i = 0; i < 16; i++) {
            // With 20 bytes, the second line shows 4 and pads 12.
            if (line + i < length) {
                buffer[n++] = kDigits[p[line + i] >> 4];
                buffer[n++] = kDigits[p[line + i] & 15];
            } else {
                buffer[n++] = ' ';
                buffer[n++] = ' ';
            }
            buffer[n++] = ' ';
        }
        buffer[n++] = ' ';
        for (unsigned i = 0; i < 16; i++) {
            if (line + i < length) {
                unsigned char c = p[line + i];
                buffer[n++] = (c < 0x20 || c > 0x7E || c == '%') ? '.' : (char)c;
            } else {
                buffer[n++] = ' ';
            }
        }
        text.Append(buffer, n);
        text.Append(lineEnd, endLength);
    }
    return text;
}
