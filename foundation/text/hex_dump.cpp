/*
 * Turns bytes into hex text and back. FormatHexBytes writes colon-separated pairs, HexDecode reads
 * pairs with optional skipping between them, and FormatHexDump lays out rows of 16 bytes beside
 * their printable characters. The functions share no state.
 */
#include "foundation/text/hex_dump.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

VString FormatHexBytes(const uint8_t* bytes, unsigned count, unsigned flags)
{
    VString out;
    const char* format = (flags & kHexUpper) ? "%1!02X!" : "%1!02x!";
    for (unsigned i = 0; i < count; ++i) {
        // Reversal changes the byte order, not the digits: 0a ff becomes "ff:0a".
        uint8_t b = (flags & kHexReverse) ? bytes[count - 1 - i] : bytes[i];
        VString pair;
        pair.FormatMessage(format, (unsigned)b);
        if (i)
            out += ':';
        out += pair;
    }
    return out;
}

// With a null `out` it only counts, and capacity is ignored. A result of 0 means either failure or
// no pairs; after a failure, bytes already decoded stay in `out`.
unsigned HexDecode(const char* text, unsigned count, uint8_t* out, unsigned capacity, int mode)
{
    unsigned produced = 0;
    unsigned i = 0;
    while (i < count) {
        // Skipping happens only before a pair, so its two digits must be adjacent. Even when
        // skipping other characters, "0a:1b" decodes but "0x1f" fails, since 'x' follows a digit.
        if (mode == kHexDecodeSkipSpace)
            while (i < count && isspace((unsigned char)text[i]))
                ++i;
        else if (mode == kHexDecodeSkipOther)
            while (i < count && HexDigitValue(text[i]) < 0)
                ++i;
        if (i >= count)
            break;
        if (i + 1 >= count)
            return 0;
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return 0;
        if (out) {
            if (produced >= capacity)
                return 0;
            out[produced] = (uint8_t)(high << 4 | low);
        }
        ++produced;
        i += 2;
    }
    return produced;
}

VString FormatHexDump(const void* bytes, unsigned length, bool withOffsets, const char* lineEnd)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (!lineEnd)
        lineEnd = "\n";
    const int endLength = (int)strlen(lineEnd);
    VString text;
    for (unsigned line = 0; line < length; line += 16) {
        // A row needs at most 78 bytes: 13 for a ten-digit offset and its separator, 48 of hex,
        // one space and 16 characters. It is never terminated, so Append takes the length.
        char buffer[16 * 4 + 32];
        int n = 0;
        if (withOffsets)
            n = snprintf(buffer, sizeof buffer, "%08u | ", line);
        for (unsigned i = 0; i < 16; i++) {
            if (line + i < length) {
                buffer[n++] = kDigits[p[line + i] >> 4];
                buffer[n++] = kDigits[p[line + i] & 15];
            } else {
                // Blanks stand in for absent bytes, keeping the character column aligned in a
                // short last row.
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
