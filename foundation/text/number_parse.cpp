// Integer parsers over strtoull/strtoll with the range checks they lack.
#include "foundation/text/number_parse.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "foundation/text/vunicode_string.h"

namespace {

// Binds the templates below to the C library's char functions. Wide offers the same names for
// wchar_t, so each parsing rule is written once and holds for both; a member that a template uses
// has to exist in both.
struct Narrow {
    typedef char Char;
    static unsigned long long ToULL(const char* s, const char** end, int base)
    {
        char* e = nullptr;
        unsigned long long v = strtoull(s, &e, base);
        *end = e;
        return v;
    }
    static long long ToLL(const char* s, const char** end)
    {
        char* e = nullptr;
        long long v = strtoll(s, &e, 10);
        *end = e;
        return v;
    }
    static const char* FindMinus(const char* s) { return strchr(s, '-'); }
    static bool IsSpace(char c) { return IsSpaceChar(c); }
};

struct Wide {
    typedef wchar_t Char;
    static unsigned long long ToULL(const wchar_t* s, const wchar_t** end, int base)
    {
        wchar_t* e = nullptr;
        unsigned long long v = wcstoull(s, &e, base);
        *end = e;
        return v;
    }
    static long long ToLL(const wchar_t* s, const wchar_t** end)
    {
        wchar_t* e = nullptr;
        long long v = wcstoll(s, &e, 10);
        *end = e;
        return v;
    }
    static const wchar_t* FindMinus(const wchar_t* s) { return wcschr(s, L'-'); }
    static bool IsSpace(wchar_t c) { return IsSpaceCharW(c); }
};

// The range an unsigned result must fit. It is passed as a value because ParseUnsigned works in
// unsigned long long and does not know the caller's type.
enum class Width { Bits16, Bits32, Bits64 };

// The unsigned prefix parse shared by every unsigned form.
template <class T>
bool ParseUnsigned(const typename T::Char* text, Width width, int base,
                   unsigned long long* value, size_t* consumed)
{
    if (!text)
        return false;
    // strtoull sets errno on overflow but never clears it; a leftover ERANGE would make the 64-bit
    // case refuse a genuine ULLONG_MAX.
    errno = 0;
    const typename T::Char* end = text;
    unsigned long long v = T::ToULL(text, &end, base);
    // Without digits strtoull returns 0 and sets end back to text. The text "0" also gives 0 but
    // moves end by one, so it passes.
    if (v == 0 && end == text)
        return false;
    // On overflow strtoull returns ULLONG_MAX, which the two narrower tests reject by value alone.
    // In 64 bits 18446744073709551615 is also a legal number, and only errno tells the two apart.
    switch (width) {
    case Width::Bits16:
        if (v > 65535)
            return false;
        break;
    case Width::Bits32:
        if (v >> 32)
            return false;
        break;
    case Width::Bits64:
        if (v == ULLONG_MAX && errno == ERANGE)
            return false;
        break;
    }
    // strtoull negates "-5" silently; a '-' inside the number is refused.
    const typename T::Char* minus = T::FindMinus(text);
    // FindMinus searches the whole text, hence the comparison with end: "7-3" has its '-' at 1 and
    // end at 1, so 7 is accepted with one character used. In "-18446744073709551615" the '-' is at
    // 0; strtoull turns that number into 1, which the range tests above let through.
    if (minus && minus < end)
        return false;
    *value = v;
    *consumed = (size_t)(end - text);
    return true;
}

// Parses in long long, base 10, so a number just past int32_t still has its true value when the
// range is tested.
template <class T>
bool ParseSigned32(const typename T::Char* text, int32_t* value, size_t* consumed)
{
    if (!text)
        return false;
    errno = 0;
    const typename T::Char* end = text;
    long long v = T::ToLL(text, &end);
    if (v == 0 && end == text)
        return false;
    if ((v == LLONG_MAX || v == LLONG_MIN) && errno == ERANGE)
        return false;
    // Both bounds are inclusive: -2147483648 and 2147483647 pass, 2147483648 fails. The cast below
    // would otherwise change the value.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32_t)v;
    *consumed = (size_t)(end - text);
    return true;
}

// The scan starts at position unchecked, so position must not lie past the terminator. At the
// terminator itself the loop does not run and the answer is true, which is how "42" passes the
// strict parsers.
template <class T>
bool IsBlankFromT(const typename T::Char* text, size_t position)
{
    for (const typename T::Char* p = text + position; *p; p++) {
        if (!T::IsSpace(*p))
            return false;
    }
    return true;
}

// The count from ParseUnsigned is where the blank test starts: "12 " uses 2 and passes, "12 kg"
// stores 12 and returns false. width has to suit V, since the cast to V checks nothing.
template <class T, class V>
bool StrictUnsigned(const typename T::Char* text, Width width, int base, V* value)
{
    unsigned long long v = 0;
    size_t used = 0;
    if (!ParseUnsigned<T>(text, width, base, &v, &used))
        return false;
    *value = (V)v;
    return IsBlankFromT<T>(text, used);
}

template <class T>
bool StrictSigned32(const typename T::Char* text, int32_t* value)
{
    size_t used = 0;
    if (!ParseSigned32<T>(text, value, &used))
        return false;
    return IsBlankFromT<T>(text, used);
}

// Both outputs are written after the parse has succeeded, never one without the other. As in
// StrictUnsigned, width must suit V.
template <class T, class V>
bool PrefixUnsigned(const typename T::Char* text, Width width, int base, V* value, size_t* consumed)
{
    unsigned long long v = 0;
    size_t used = 0;
    if (!ParseUnsigned<T>(text, width, base, &v, &used))
        return false;
    *value = (V)v;
    *consumed = used;
    return true;
}

// Three greedy scans, after which the text must be at its end: " 12 " is true, "1 2" stops at the
// 2 and is false, as are "+1" and "1.5". No value is computed, so a run of digits too long for the
// parsers still passes.
template <class T>
bool IsDecimalNumberT(const typename T::Char* text)
{
    if (!text || !*text)
        return false;
    const typename T::Char* p = text;
    while (*p && T::IsSpace(*p))
        p++;
    while (*p && IsDigitChar(*p))
        p++;
    while (*p && T::IsSpace(*p))
        p++;
    return *p == 0;
}

}  // namespace

bool ParseUInt32(const char* text, uint32_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits32, base, value, consumed);
}
bool ParseUInt32(const wchar_t* text, uint32_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Wide>(text, Width::Bits32, base, value, consumed);
}
// The range is 32 bits in spite of the name: 4294967296 fails even where unsigned long has 64
// bits.
bool ParseULong(const char* text, uint32_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits32, base, value, consumed);
}
bool ParseULong(const wchar_t* text, uint32_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Wide>(text, Width::Bits32, base, value, consumed);
}
bool ParseUInt64(const char* text, uint64_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits64, base, value, consumed);
}
bool ParseUInt64(const wchar_t* text, uint64_t* value, size_t* consumed, int base)
{
    return PrefixUnsigned<Wide>(text, Width::Bits64, base, value, consumed);
}
bool ParseInt32(const char* text, int32_t* value, size_t* consumed)
{
    return ParseSigned32<Narrow>(text, value, consumed);
}
bool ParseInt32(const wchar_t* text, int32_t* value, size_t* consumed)
{
    return ParseSigned32<Wide>(text, value, consumed);
}
bool ParseInt32(const char* text, int32_t* value)
{
    size_t used = 0;
    return ParseSigned32<Narrow>(text, value, &used);
}
bool ParseInt32(const wchar_t* text, int32_t* value)
{
    size_t used = 0;
    return ParseSigned32<Wide>(text, value, &used);
}
bool ParseUInt16(const char* text, uint16_t* value, size_t* consumed)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits16, 10, value, consumed);
}
bool ParseUInt16(const wchar_t* text, uint16_t* value, size_t* consumed)
{
    return PrefixUnsigned<Wide>(text, Width::Bits16, 10, value, consumed);
}
// "79" gives 7 with one character used, because 9 is no octal digit and ends the number.
bool ParseOctalULong(const char* text, uint32_t* value, size_t* consumed)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits32, 8, value, consumed);
}
bool ParseOctalULong(const wchar_t* text, uint32_t* value, size_t* consumed)
{
    return PrefixUnsigned<Wide>(text, Width::Bits32, 8, value, consumed);
}
bool ParseHexUInt32(const char* text, uint32_t* value, size_t* consumed)
{
    return PrefixUnsigned<Narrow>(text, Width::Bits32, 16, value, consumed);
}
bool ParseHexUInt32(const wchar_t* text, uint32_t* value, size_t* consumed)
{
    return PrefixUnsigned<Wide>(text, Width::Bits32, 16, value, consumed);
}

bool StringToUInt32(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 10, value);
}
bool StringToUInt32(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 10, value);
}
bool StringToULong(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 10, value);
}
bool StringToULong(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 10, value);
}
bool StringToUInt64(const char* text, uint64_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits64, 10, value);
}
bool StringToUInt64(const wchar_t* text, uint64_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits64, 10, value);
}
bool StringToInt32(const char* text, int32_t* value)
{
    return StrictSigned32<Narrow>(text, value);
}
bool StringToInt32(const wchar_t* text, int32_t* value)
{
    return StrictSigned32<Wide>(text, value);
}
bool StringToUInt16(const char* text, uint16_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits16, 10, value);
}
bool StringToUInt16(const wchar_t* text, uint16_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits16, 10, value);
}
// "755" gives 493. "8" fails for want of an octal digit, "78" because the 8 left over is not white
// space.
bool OctalStringToULong(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 8, value);
}
bool OctalStringToULong(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 8, value);
}
bool OctalStringToUInt32(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 8, value);
}
bool OctalStringToUInt32(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 8, value);
}
bool HexStringToUInt64(const char* text, uint64_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits64, 16, value);
}
bool HexStringToUInt64(const wchar_t* text, uint64_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits64, 16, value);
}
// Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
bool AnyBaseStringToULong(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 0, value);
}
bool AnyBaseStringToULong(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 0, value);
}
bool AnyBaseStringToUInt32(const char* text, uint32_t* value)
{
    return StrictUnsigned<Narrow>(text, Width::Bits32, 0, value);
}
bool AnyBaseStringToUInt32(const wchar_t* text, uint32_t* value)
{
    return StrictUnsigned<Wide>(text, Width::Bits32, 0, value);
}

// isspace is undefined for negative values other than EOF, so the cast is needed for bytes from
// 0x80 up where char is signed.
bool IsSpaceChar(char c)
{
    return isspace((unsigned char)c) != 0;
}
bool IsSpaceCharW(wchar_t c)
{
    return iswspace((wint_t)c) != 0;
}
bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}
bool IsDigitChar(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}
bool IsBlankFrom(const char* text, size_t position)
{
    return IsBlankFromT<Narrow>(text, position);
}
bool IsBlankFrom(const wchar_t* text, size_t position)
{
    return IsBlankFromT<Wide>(text, position);
}
bool IsDecimalNumber(const char* text)
{
    return IsDecimalNumberT<Narrow>(text);
}
bool IsDecimalNumber(const wchar_t* text)
{
    return IsDecimalNumberT<Wide>(text);
}

// format must take exactly one double; nothing here checks it.
VUnicodeString FormatDouble(const wchar_t* format, double value)
{
    wchar_t buffer[256];
    int n = swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, value);
    // Unlike snprintf, swprintf reports overflow as a negative number, not as the length needed,
    // so past this test n is the real count, at most 255.
    if (n < 0)
        return VUnicodeString();  // did not fit (or could not be encoded)
    return VUnicodeString(buffer, n, kStringNormal);
}
