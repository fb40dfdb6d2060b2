#include "foundation/text/charset_conversion.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Every locale the C library offers encodes ASCII as itself, so while the
// conversion state is initial such a character needs no library call.
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool IsAscii(wchar_t c) { return uint32_t(c) < 0x80; }

// How many of the first units of `text`, at most `limit`, are ASCII, counted
// in whole groups of eight: most names are, and are then copied unit for unit.
size_t AsciiGroups(const char* text, size_t limit)
{
    size_t n = 0;
    for (uint64_t w; n + 8 <= limit; n += 8) {
        memcpy(&w, text + n, sizeof w);
        if (w & 0x8080808080808080ull)
            break;
    }
    return n;
}

size_t AsciiGroups(const wchar_t* text, size_t limit)
{
    size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint32_t any = 0;
        for (size_t i = 0; i < 8; i++)
            any |= uint32_t(text[n + i]);
        if (any >= 0x80)
            break;
    }
    return n;
}

// Locale text may hold characters beyond U+FFFF; the system's wide text holds
// them as surrogate pairs, like the text the UTF-8 decoder produces.
size_t StoreUnit(wchar_t* out, uint32_t c)
{
    if (c < 0x10000) {
        out[0] = wchar_t(c);
        return 1;
    }
    out[0] = wchar_t(0xD800 + ((c - 0x10000) >> 10));
    out[1] = wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

// The character starting at input[i] for the locale encoder: a surrogate pair
// is joined to its code point. Returns the units it takes.
size_t NextChar(const wchar_t* input, size_t count, size_t i, wchar_t* c)
{
    uint32_t u = uint32_t(input[i]);
    if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(uint32_t(input[i + 1]))) {
        *c = wchar_t((((u & 0x3FF) << 10) | (uint32_t(input[i + 1]) & 0x3FF)) + 0x10000);
        return 2;
    }
    *c = input[i];
    return 1;
}

// An encoder may hold a character back to see whether the next one combines
// with it (BIG5-HKSCS writes some letters and a following mark as one code).
// Ending the text as the library ends a string writes it out: the bytes
// before the NUL that ends the string.
size_t FlushHeldBack(char* scratch, mbstate_t* state)
{
    const size_t n = wcrtomb(scratch, L'\0', state);
    return n == size_t(-1) || n == 0 ? 0 : n - 1;
}

// A code that decodes to two characters gives the second at the next call;
// when the code ends the text, a call on the string's end gives it.
bool SecondOfLastCode(mbstate_t* state, wchar_t* c)
{
    return mbrtowc(c, "", 1, state) == 0 && *c != 0;
}

}  // namespace

size_t DecodeUTF8Char(uint32_t* codePoint, const unsigned char* input, size_t available)
{
    if (available == 0)
        return 0;
    const unsigned char lead = input[0];
    const unsigned high = lead >> 4;
    const size_t length = high <= 0xB ? 1 : high <= 0xD ? 2 : high == 0xE ? 3 : 4;
    if (available < length)
        return 0;
    if (length == 1) {
        *codePoint = lead;
        return 1;
    }
    // The bit just below the length marker must be clear.
    const unsigned char marker = static_cast<unsigned char>(0x80 >> length);
    if (lead & marker)
        throw IllegalSequence();
    uint32_t c = lead & (marker - 1);
    for (size_t i = 1; i < length; ++i) {
        if ((input[i] & 0xC0) != 0x80)
            throw IllegalSequence();
        c = (c << 6) | (input[i] & 0x3F);
    }
    if (length == 4 && c >= 0x110000)
        throw IllegalSequence();
    *codePoint = c;
    return length;
}

void VDecodeUTF8(wchar_t* output, size_t capacity, size_t* produced,
                 const char* input, size_t length, size_t* consumed)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(input);
    const bool counting = capacity == 0;
    size_t units = 0, used = 0;
    *produced = 0;
    if (consumed)
        *consumed = 0;
    while (used < length && (counting || units < capacity)) {
        uint32_t c;
        const size_t n = DecodeUTF8Char(&c, in + used, length - used);
        if (n == 0)
            return;  // incomplete tail: left unconsumed, no error
        if (c < 0x10000) {
            if (!counting)
                output[units] = wchar_t(c);
            units += 1;
        } else {
            if (!counting && capacity - units < 2)
                throw std::overflow_error("VDecodeUTF8");
            if (!counting)
                StoreUnit(output + units, c);
            units += 2;
        }
        used += n;
        *produced = units;
        if (consumed)
            *consumed = used;
    }
    if (used < length)
        throw std::overflow_error("VDecodeUTF8");
}

size_t VEncodeUTF8(char* output, size_t capacity, const wchar_t* input, size_t length,
                   size_t* consumed)
{
    const bool counting = capacity == 0;
    size_t bytes = 0, i = 0;
    if (consumed)
        *consumed = 0;
    while (i < length) {
        const int32_t unit = int32_t(input[i]);
        uint32_t c;
        size_t units = 1, n;
        if (unit < 0x80) {
            c = uint32_t(unit) & 0x7F;  // negative values keep their low seven bits
            n = 1;
        } else if (unit < 0x800) {
            c = uint32_t(unit);
            n = 2;
        } else if (IsHighSurrogate(uint32_t(unit))) {
            if (i + 1 >= length || !IsLowSurrogate(uint32_t(input[i + 1])))
                throw IllegalSequence();
            c = (((uint32_t(unit) & 0x3FF) << 10) | (uint32_t(input[i + 1]) & 0x3FF)) + 0x10000;
            units = 2;
            n = 4;
        } else if (unit > 0xFFFF) {
            // A code point held directly (not as a pair) is written as the
            // pair would be, rather than losing its high bits.
            if (unit > 0x10FFFF)
                throw IllegalSequence();
            c = uint32_t(unit);
            n = 4;
        } else {
            c = uint32_t(unit);  // includes a lone low surrogate
            n = 3;
        }
        if (!counting) {
            if (capacity - bytes < n)
                return bytes;
            char* out = output + bytes;
            switch (n) {
            case 1:
                out[0] = char(c);
                break;
            case 2:
                out[0] = char(0xC0 | (c >> 6));
                out[1] = char(0x80 | (c & 0x3F));
                break;
            case 3:
                out[0] = char(0xE0 | ((c >> 12) & 0x0F));
                out[1] = char(0x80 | ((c >> 6) & 0x3F));
                out[2] = char(0x80 | (c & 0x3F));
                break;
            default:
                out[0] = char(0xF0 | (c >> 18));
                out[1] = char(0x80 | ((c >> 12) & 0x3F));
                out[2] = char(0x80 | ((c >> 6) & 0x3F));
                out[3] = char(0x80 | (c & 0x3F));
                break;
            }
        }
        bytes += n;
        i += units;
        if (consumed)
            *consumed = i;
    }
    return bytes;
}

size_t UnicodeToUtf8(char* output, size_t size, const wchar_t* text, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    if (!output || size == 0)
        return 0;
    output[0] = 0;
    if (!text || size == 1)
        return 0;
    try {
        const size_t written = VEncodeUTF8(output, size - 1, text, wcslen(text), consumed);
        output[written] = 0;
        return written;
    } catch (const IllegalSequence&) {
        output[0] = 0;
        return 0;
    }
}

size_t CountLocaleChars(const char* input, size_t length)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t chars = 0, used = 0;
    bool initial = true;
    while (used < length) {
        if (initial && IsAscii(input[used])) {
            ++chars;
            ++used;
            continue;
        }
        wchar_t c;
        size_t n = mbrtowc(&c, input + used, length - used, &state);
        if (n == size_t(-1) || n == size_t(-2))
            return 0;
        if (n == size_t(-3) || (n == 0 && c != 0))
            n = 0;  // the second character of one code, whose bytes are used up
        else if (n == 0)
            n = 1;  // a NUL character
        chars += uint32_t(c) > 0xFFFF ? 2 : 1;
        used += n;
        initial = mbsinit(&state) != 0;
    }
    wchar_t last;
    if (!initial && SecondOfLastCode(&state, &last))
        chars += uint32_t(last) > 0xFFFF ? 2 : 1;
    return chars;
}

bool IsAsciiText(const char* input, size_t length)
{
    const size_t run = AsciiGroups(input, length);
    return std::all_of(input + run, input + length, [](char c) { return IsAscii(c); });
}

bool IsAsciiText(const wchar_t* input, size_t count)
{
    const size_t run = AsciiGroups(input, count);
    return std::all_of(input + run, input + count, [](wchar_t c) { return IsAscii(c); });
}

bool IsLocaleText(const char* input, size_t length)
{
    if (IsAsciiText(input, length))
        return true;
    size_t chars = CountLocaleChars(input, length);
    if (chars == 0)
        return false;
    std::vector<wchar_t> wide(chars);
    std::vector<char> back;
    size_t written = 0;
    try {
        size_t made = VConvertFromLocale(wide.data(), chars, input, length);
        if (made == 0)
            return false;
        back.resize(CountLocaleBytes(wide.data(), made));
        written = VConvertToLocale(back.data(), back.size(), wide.data(), made);
    } catch (const std::overflow_error&) {
        return false;
    }
    return written == length && std::equal(back.begin(), back.begin() + long(written), input);
}

size_t CountLocaleBytes(const wchar_t* input, size_t count)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    char scratch[MB_LEN_MAX];
    size_t bytes = 0;
    bool initial = true;
    for (size_t i = 0; i < count;) {
        if (initial && IsAscii(input[i])) {
            const size_t run = std::max<size_t>(AsciiGroups(input + i, count - i), 1);
            bytes += run;
            i += run;
            continue;
        }
        wchar_t c;
        i += NextChar(input, count, i, &c);
        const size_t n = wcrtomb(scratch, c, &state);
        if (n == size_t(-1)) {
            memset(&state, 0, sizeof state);
            bytes += 1;
        } else {
            bytes += n;
        }
        initial = mbsinit(&state) != 0;
    }
    if (!initial)
        bytes += FlushHeldBack(scratch, &state);
    return bytes;
}

size_t VConvertFromLocale(wchar_t* output, size_t capacity, const char* input, size_t length)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t written = 0, used = 0;
    bool initial = true;
    while (used < length && written < capacity) {
        if (initial && IsAscii(input[used])) {
            const size_t run = std::max<size_t>(AsciiGroups(input + used, std::min(length - used, capacity - written)), 1);
            for (size_t k = 0; k < run; k++)
                output[written + k] = wchar_t(input[used + k]);
            written += run;
            used += run;
            continue;
        }
        wchar_t c;
        size_t n = mbrtowc(&c, input + used, length - used, &state);
        if (n == size_t(-1) || n == size_t(-2))
            return 0;
        // The C library answers 0 (not -3) for the second character of one
        // code; only a NUL consumes its byte.
        if (n == size_t(-3) || (n == 0 && c != 0))
            n = 0;
        else if (n == 0)
            n = 1;
        if (uint32_t(c) > 0xFFFF && capacity - written < 2)
            throw std::overflow_error("VConvertFromLocale");
        written += StoreUnit(output + written, uint32_t(c));
        used += n;
        initial = mbsinit(&state) != 0;
    }
    if (used < length)
        throw std::overflow_error("VConvertFromLocale");
    wchar_t last;
    if (!initial && SecondOfLastCode(&state, &last)) {
        if (capacity - written < (uint32_t(last) > 0xFFFF ? 2u : 1u))
            throw std::overflow_error("VConvertFromLocale");
        written += StoreUnit(output + written, uint32_t(last));
    }
    return written;
}

size_t VConvertToLocale(char* output, size_t capacity, const wchar_t* input, size_t count)
{
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t written = 0;
    bool initial = true;
    for (size_t i = 0; i < count;) {
        const size_t room = capacity - written;
        if (initial && IsAscii(input[i])) {
            if (room < 1)
                throw std::overflow_error("VConvertToLocale");
            const size_t run = std::max<size_t>(AsciiGroups(input + i, std::min(count - i, room)), 1);
            for (size_t k = 0; k < run; k++)
                output[written + k] = char(input[i + k]);
            written += run;
            i += run;
            continue;
        }
        wchar_t c;
        i += NextChar(input, count, i, &c);
        // Written in place only where the most the library writes fits:
        // a character held back comes out with the next, past MB_CUR_MAX.
        if (room >= MB_LEN_MAX) {
            const size_t n = wcrtomb(output + written, c, &state);
            if (n == size_t(-1)) {
                memset(&state, 0, sizeof state);
                output[written++] = '?';
            } else {
                written += n;
            }
            initial = mbsinit(&state) != 0;
            continue;
        }
        char scratch[MB_LEN_MAX];
        const size_t n = wcrtomb(scratch, c, &state);
        if (n == size_t(-1)) {
            memset(&state, 0, sizeof state);
            if (room < 1)
                throw std::overflow_error("VConvertToLocale");
            output[written++] = '?';
        } else {
            if (n > room)
                throw std::overflow_error("VConvertToLocale");
            memcpy(output + written, scratch, n);
            written += n;
        }
        initial = mbsinit(&state) != 0;
    }
    if (!initial) {
        char scratch[MB_LEN_MAX];
        const size_t n = FlushHeldBack(scratch, &state);
        if (n > capacity - written)
            throw std::overflow_error("VConvertToLocale");
        memcpy(output + written, scratch, n);
        written += n;
    }
    return written;
}
