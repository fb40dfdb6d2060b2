/*
 * Turns byte counts and other numbers into text for display. FormatByteCount picks a style and
 * hands over to the plain, grouped or unit formatter; the unit formatter chooses a divisor from
 * kUnits, scales in double and appends the English or French unit. The process's LC_NUMERIC
 * setting is read again on each call that needs it, so a later setlocale changes the results.
 * AppendFixedHundredths stands apart and does its rounding in integers and fma.
 */
#include "foundation/text/size_text.h"

#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iomanip>
#include <sstream>
#include <strings.h>

namespace {

struct Unit {
    const char* english;
    const char* french;
    int shift;
    int decimals;
};

// Must stay in ascending order of shift: the search in FormatInUnit keeps the last unit that n
// reaches. The first entry is the starting choice and the one used for alwaysKilobytes.
const Unit kUnits[] = {
    {" KB", " Ko", 10, 1},
    {" MB", " Mo", 20, 2},
    {" GB", " Go", 30, 2},
    {" TB", " To", 40, 2},
    {" PB", " Po", 50, 2},
    {" EB", " Eo", 60, 2},
};

bool NumericLocaleIsFrench()
{
    const char* name = setlocale(LC_NUMERIC, nullptr);
    return name && strncasecmp(name, "fr", 2) == 0;
}

void FormatPlain(uint64_t n, VString& out)
{
    char text[24];
    snprintf(text, sizeof text, "%" PRIu64, n);
    out = text;
}

}  // namespace

std::locale GetNumericLocale()
{
    const char* name = setlocale(LC_NUMERIC, nullptr);
    if (!name || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0)
        name = "";
    try {
        return std::locale(name);
    } catch (const std::exception&) {
        return std::locale();
    }
}

namespace {

// `roundUp`: a partial unit shows upward at the last decimal; otherwise the
// nearest value shows.
bool FormatInUnit(uint64_t n, VString& out, bool alwaysKilobytes, bool grouped, bool roundUp)
{
    bool french = NumericLocaleIsFrench();
    if (n < 1024 && !alwaysKilobytes) {
        FormatPlain(n, out);
        return false;
    }
    const Unit* unit = &kUnits[0];
    if (!alwaysKilobytes) {
        for (const Unit& u : kUnits)
            if (n >> u.shift)
                unit = &u;
    }
    uint64_t divisor = uint64_t(1) << unit->shift;
    double value = double(n) / double(divisor);
    // Adds half of the last shown decimal, so that rounding to nearest goes upward: 1025 bytes are
    // 1.00098 KB, become 1.05098 and show as 1.1. Exact multiples are left alone, so 1024 shows
    // 1.0.
    if (roundUp && n % divisor)
        value += unit->decimals == 1 ? 0.05 : 0.005;

    if (grouped) {
        std::ostringstream stream;
        stream.imbue(GetNumericLocale());
        stream << std::fixed << std::setprecision(unit->decimals) << value;
        out = stream.str().c_str();
    } else {
        wchar_t text[64];
        swprintf(text, sizeof text / sizeof text[0], unit->decimals == 1 ? L"%.1f" : L"%.2f", value);
        out = VString(text);
    }
    out += VString(french ? unit->french : unit->english);
    return true;
}

}  // namespace

bool FormatSizeText(uint64_t n, VString& out, bool alwaysKilobytes, bool grouped)
{
    return FormatInUnit(n, out, alwaysKilobytes, grouped, true);
}

void FormatGroupedNumber(uint64_t value, VString& out)
{
    std::ostringstream stream;
    stream.imbue(GetNumericLocale());
    stream << value;
    out = stream.str().c_str();
}

void FormatByteCount(uint64_t value, VString& out, int style, const char* suffix)
{
    // Style 2 leaves this false below 1024, so a plain 500 still gets the suffix.
    bool unitWritten = false;
    switch (style) {
    case 1:
        FormatGroupedNumber(value, out);
        break;
    case 2:
        // The transfer windows' abbreviated counts: 1536 bytes read 1.5 KB.
        unitWritten = FormatInUnit(value, out, false, false, false);
        break;
    case 3:
        FormatSizeText(value, out, true, true);
        unitWritten = true;
        break;
    default:
        FormatPlain(value, out);
        break;
    }
    if (suffix && !unitWritten)
        out += VString(suffix);
}

void AppendFixedHundredths(std::string& out, double value)
{
    // Below 1e13 the hundredths and their halves are exact in a double.
    if (!(value >= 0 && value < 1e13) || std::signbit(value)) {
        // Negative values, NaN, -0.0 and large values come here. 512 characters hold even the
        // largest double, which has 309 digits before the point.
        char text[512];
        snprintf(text, sizeof text, "%.2f", value);
        out += text;
        return;
    }
    // fma's single rounding keeps the sign of the exact value * 100 - c, so
    // the rounding is printf's: to nearest, an exact half to even.
    uint64_t n = uint64_t(value * 100.0);
    // The product above is rounded and may land beside the true one. These two loops move n to the
    // whole part of the exact value * 100.
    while (n > 0 && std::fma(value, 100.0, -double(n)) < 0)
        --n;
    while (std::fma(value, 100.0, -double(n + 1)) >= 0)
        ++n;
    // The sign tells on which side of the half the rest lies. 0.125 is exactly 12.5 hundredths and
    // stays at 12, while 0.375 is 37.5 and goes to 38.
    double half = std::fma(value, 100.0, -(double(n) + 0.5));
    if (half > 0 || (half == 0 && (n & 1)))
        ++n;
    char text[32];
    char* end = text + sizeof text;
    char* at = end;
    *--at = char('0' + n % 10);
    *--at = char('0' + n / 10 % 10);
    const char* point = localeconv()->decimal_point;
    size_t pointLength = point && *point ? strlen(point) : 0;
    uint64_t whole = n / 100;
    // Runs at least once, so values below 1 get their leading 0.
    do {
        *--at = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    size_t wholeDigits = size_t(end - at) - 2;
    out.append(at, wholeDigits);
    if (pointLength)
        out.append(point, pointLength);
    else
        out += '.';
    out.append(end - 2, 2);
}
