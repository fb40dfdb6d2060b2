/*
 * Turns pieces of a listing line into tokens, numbers, months, clock times and dates for the line
 * parsers. A parser splits the line first and then hands single tokens to the readers; tokens
 * point into the line, so it must stay alive and unchanged while they are used. Readers answer
 * false or 0 for text that does not fit and write their outputs just on success, so a caller can
 * try one form after another.
 */
#include "filesystems/listing/listing_fields.h"

#include <cwchar>

namespace {

wchar_t LowerAscii(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return wchar_t(c - L'A' + L'a');
    // Folded as well, so that "MÄR" matches the "mär" spelling in MonthOf.
    if (c == L'\u00C4')   // Ä
        return L'\u00E4';
    return c;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

bool ListingToken::Is(const wchar_t* text) const
{
    int i = 0;
    for (; i < length && text[i]; i++)
        if (LowerAscii(start[i]) != LowerAscii(text[i]))
            return false;
    // Both must end together: "fold" is no match for "folder", nor the reverse.
    return i == length && text[i] == 0;
}

std::vector<ListingToken> SplitListingTokens(const wchar_t* line, size_t most, const wchar_t** rest)
{
    std::vector<ListingToken> tokens;
    const wchar_t* p = line;
    while (tokens.size() < most) {
        while (IsBlank(*p))
            p++;
        if (!*p)
            break;
        const wchar_t* start = p;
        while (*p && !IsBlank(*p))
            p++;
        tokens.push_back({start, int(p - start)});
    }
    // The blanks after the last token are not skipped, so a caller can still see the padding. When
    // the line runs out of tokens first, this points at its terminator.
    if (rest)
        *rest = p;
    return tokens;
}

bool AllDigits(const wchar_t* p, int n)
{
    if (n <= 0)
        return false;
    for (int i = 0; i < n; i++)
        if (p[i] < L'0' || p[i] > L'9')
            return false;
    return true;
}

bool ReadNumber(const wchar_t* p, int n, uint64_t* out)
{
    if (!AllDigits(p, n))
        return false;
    uint64_t v = 0;
    for (int i = 0; i < n; i++) {
        uint64_t digit = uint64_t(p[i] - L'0');
        // Tested before multiplying: after 1844674407370955161, a next digit 5 reaches UINT64_MAX
        // and passes, while 6 would wrap and is refused.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *out = v;
    return true;
}

bool ReadGroupedNumber(const ListingToken& t, uint64_t* out)
{
    if (ReadNumber(t, out))
        return true;
    // "1,234,567" or "1.234.567": one kind of mark, groups of three after
    // a first group of one to three digits.
    int first = 0;
    while (first < t.length && t.start[first] >= L'0' && t.start[first] <= L'9')
        first++;
    if (first < 1 || first > 3 || first == t.length)
        return false;
    wchar_t mark = t.start[first];
    if (mark != L',' && mark != L'.')
        return false;
    uint64_t v;
    if (!ReadNumber(t.start, first, &v))
        return false;
    // For "1,234,567" at is 1, then 5, and v goes 1, 1234, 1234567. "1.5" fails because its group
    // is short, "1,234.567" because its mark changes; "1.234" reads as 1234, not as a fraction.
    for (int at = first; at < t.length; at += 4) {
        uint64_t group;
        if (t.start[at] != mark || at + 4 > t.length || !ReadNumber(t.start + at + 1, 3, &group))
            return false;
        if (v > (UINT64_MAX - group) / 1000)
            return false;
        v = v * 1000 + group;
    }
    *out = v;
    return true;
}

int MonthOf(const wchar_t* p, int n)
{
    static const wchar_t* const kNames[][2] = {
        {L"jan", nullptr},    {L"feb", nullptr}, {L"mar", L"m\u00e4r"}, {L"apr", nullptr},
        {L"may", L"mai"},     {L"jun", nullptr}, {L"jul", nullptr},      {L"aug", nullptr},
        {L"sep", nullptr},    {L"oct", L"okt"},  {L"nov", nullptr},      {L"dec", L"dez"},
    };
    if (n != 3)
        return 0;
    ListingToken t{p, n};
    for (int m = 0; m < 12; m++)
        if (t.Is(kNames[m][0]) || (kNames[m][1] && t.Is(kNames[m][1])))
            return m + 1;
    // A third spelling of March, for which the two-column table has no place.
    return t.Is(L"mrz") ? 3 : 0;
}

bool ParseClock(const wchar_t* p, int n, bool ampm, int* hour, int* minute, int* second)
{
    // -1 without a suffix, 0 for AM, 1 for PM.
    int pm = -1;
    if (ampm && n >= 2) {
        wchar_t last = LowerAscii(p[n - 1]);
        int cut = 0;
        if (last == L'm' && n >= 3)
            last = LowerAscii(p[n - 2]), cut = 1;
        if (last == L'a' || last == L'p') {
            pm = last == L'p';
            n -= cut + 1;
        }
    }
    int colon = n > 1 && p[1] == L':' ? 1 : n > 2 && p[2] == L':' ? 2 : 0;
    uint64_t h, m, s = 0;
    if (!colon || !ReadNumber(p, colon, &h) || n < colon + 3 || !ReadNumber(p + colon + 1, 2, &m))
        return false;
    int rest = colon + 3;
    if (n > rest) {
        if (p[rest] != L':' || n < rest + 3 || !ReadNumber(p + rest + 1, 2, &s))
            return false;
        // A fraction needs at least one digit after the point; its value is dropped.
        if (n > rest + 3 && (p[rest + 3] != L'.' || !AllDigits(p + rest + 4, n - rest - 4)))
            return false;
    }
    if (m > 59 || s > 59)
        return false;
    if (pm >= 0) {
        if (h < 1 || h > 12)
            return false;
        // 12 AM becomes 0 and 12 PM stays 12; "10:15PM" gives 10 % 12 + 12 = 22.
        h = h % 12 + (pm ? 12 : 0);
    } else if (h > 23) {
        return false;
    }
    *hour = int(h);
    *minute = int(m);
    *second = int(s);
    return true;
}

bool ReadDateNumbers(const ListingToken& t, const wchar_t* separators, int* a, int* b, int* c, int* widthA,
                     int* widthC)
{
    int numbers[3], widths[3];
    int at = 0;
    wchar_t mark = 0;
    for (int i = 0; i < 3; i++) {
        int start = at;
        while (at < t.length && t.start[at] >= L'0' && t.start[at] <= L'9')
            at++;
        uint64_t v;
        // At most four digits, so the value fits an int. Month and day ranges are not checked
        // here.
        if (at - start > 4 || !ReadNumber(t.start + start, at - start, &v))
            return false;
        numbers[i] = int(v);
        widths[i] = at - start;
        if (i < 2) {
            // mark is 0 until the first separator sets it; the second must equal it, so "01-02/24"
            // is refused.
            if (at >= t.length || !wcschr(separators, t.start[at]) || (mark && t.start[at] != mark))
                return false;
            mark = t.start[at++];
        }
    }
    if (at != t.length)
        return false;
    *a = numbers[0], *b = numbers[1], *c = numbers[2];
    if (widthA)
        *widthA = widths[0];
    if (widthC)
        *widthC = widths[2];
    return true;
}

int ExpandYear(int year, int width)
{
    if (width > 2)
        return year;
    return year < 70 ? 2000 + year : 1900 + year;
}

bool IsValidDate(int year, int month, int day)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. FILETIME counts from 1601, so earlier years
    // have no value there.
    if (year < 1601 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}
