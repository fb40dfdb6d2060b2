#include "filesystems/listing/unix_parser.h"

#include <cwchar>
#include <cwctype>
#include <ctime>
#include <vector>

namespace {

struct Token {
    const wchar_t* start;
    int length;
};

bool AllDigits(const Token& t)
{
    if (t.length == 0)
        return false;
    for (int i = 0; i < t.length; i++)
        if (!iswdigit(t.start[i]))
            return false;
    return true;
}

bool ReadNumber(const wchar_t* p, int n, uint64_t* out)
{
    if (n <= 0 || n > 19)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < n; i++) {
        if (!iswdigit(p[i]))
            return false;
        v = v * 10 + uint64_t(p[i] - L'0');
    }
    *out = v;
    return true;
}

int MonthOf(const Token& t)
{
    static const wchar_t* const kMonths[] = {L"jan", L"feb", L"mar", L"apr", L"may", L"jun",
                                             L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"};
    if (t.length != 3)
        return 0;
    for (int m = 0; m < 12; m++) {
        if (wchar_t(towlower(t.start[0])) == kMonths[m][0] && wchar_t(towlower(t.start[1])) == kMonths[m][1] &&
            wchar_t(towlower(t.start[2])) == kMonths[m][2])
            return m + 1;
    }
    return 0;
}

// "HH:MM" or "HH:MM:SS" (a fraction after the seconds is ignored).
bool ParseClock(const Token& t, int* hour, int* minute, int* second)
{
    uint64_t h, m, s = 0;
    if (t.length < 4 || t.start[t.length < 5 ? 1 : 2] != L':')
        return false;
    int colon = t.start[1] == L':' ? 1 : 2;
    if (!ReadNumber(t.start, colon, &h) || t.length < colon + 3 || !ReadNumber(t.start + colon + 1, 2, &m))
        return false;
    int rest = colon + 3;
    if (t.length > rest) {
        if (t.start[rest] != L':' || t.length < rest + 3 || !ReadNumber(t.start + rest + 1, 2, &s))
            return false;
        if (t.length > rest + 3 && t.start[rest + 3] != L'.')
            return false;
    }
    *hour = int(h);
    *minute = int(m);
    *second = int(s);
    return h < 24 && m < 60 && s < 61;
}

}  // namespace

UnixParser::UnixParser(int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(3, flag, separator, zone)
{
}

void UnixParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    *out = path ? path : L"";
    int n = out->GetLength();
    if (n > 1 && (*out)[n - 1] == m_separator)
        out->SetLength(n - 1);
}

bool UnixParser::ParsePermissions(const wchar_t* p, uint32_t* mode)
{
    uint32_t bits = 0;
    for (int who = 0; who < 3; who++) {
        const wchar_t* l = p + who * 3;
        int shift = 6 - who * 3;
        if (l[0] == L'r')
            bits |= 4u << shift;
        else if (l[0] != L'-')
            return false;
        if (l[1] == L'w')
            bits |= 2u << shift;
        else if (l[1] != L'-')
            return false;
        // Owner and group carry set-id as s/S, others the sticky bit as t/T.
        wchar_t lower = who == 2 ? L't' : L's';
        wchar_t upper = who == 2 ? L'T' : L'S';
        uint32_t special = who == 0 ? 04000u : who == 1 ? 02000u : 01000u;
        if (l[2] == L'x')
            bits |= 1u << shift;
        else if (l[2] == lower)
            bits |= (1u << shift) | special;
        else if (l[2] == upper)
            bits |= special;
        else if (l[2] != L'-')
            return false;
    }
    *mode = bits;
    return true;
}

bool UnixParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, bool*)
{
    entry->Reset();
    if (!line)
        return false;

    // The columns before the name; the name is the rest of the line.
    std::vector<Token> tokens;
    const wchar_t* p = line;
    while (tokens.size() < 10) {
        while (*p == L' ' || *p == L'\t')
            p++;
        if (!*p)
            break;
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t')
            p++;
        tokens.push_back({start, int(p - start)});
    }
    if (tokens.size() < 6 || tokens[0].length < 10)
        return false;

    uint32_t kind;
    switch (tokens[0].start[0]) {
    case L'd': kind = FileSystemObjectAttributes::kDirectory; break;
    case L'l': kind = FileSystemObjectAttributes::kSymbolicLink; break;
    case L'-': kind = FileSystemObjectAttributes::kOrdinaryFile; break;
    case L'b':
    case L'c':
    case L'p':
    case L's': kind = FileSystemObjectAttributes::kSpecialFile; break;
    default: return false;
    }
    uint32_t mode;
    if (!ParsePermissions(tokens[0].start + 1, &mode) || !AllDigits(tokens[1]))
        return false;

    // The date starts at a month name or an ISO date; the size stands just
    // before it, a device's "major, minor" in two columns.
    size_t date = 0;
    for (size_t i = 3; i + 2 < tokens.size() && !date; i++) {
        const Token& t = tokens[i];
        bool iso = t.length == 10 && t.start[4] == L'-' && t.start[7] == L'-';
        if ((MonthOf(t) || iso) && AllDigits(tokens[i - 1]))
            date = i;
    }
    if (!date)
        return false;
    size_t sizeIndex = date - 1;
    uint64_t size = 0;
    const Token& major = tokens[date - 2];
    bool device = date >= 5 && major.length > 1 && major.start[major.length - 1] == L',';
    if (device)
        sizeIndex = date - 2;
    else if (!ReadNumber(tokens[sizeIndex].start, tokens[sizeIndex].length, &size))
        return false;
    // Owner, and group when there is a column for it.
    size_t owners = sizeIndex - 2;
    if (owners < 1 || owners > 2)
        return false;

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    size_t timeIndex;
    const Token& d = tokens[date];
    if (d.length == 10 && d.start[4] == L'-') {
        uint64_t y, m, dd;
        if (!ReadNumber(d.start, 4, &y) || !ReadNumber(d.start + 5, 2, &m) || !ReadNumber(d.start + 8, 2, &dd))
            return false;
        year = int(y), month = int(m), day = int(dd);
        timeIndex = date + 1;
        if (!ParseClock(tokens[timeIndex], &hour, &minute, &second))
            return false;
        // A numeric zone column ("+0000") may follow the clock.
        if (timeIndex + 2 < tokens.size() && (tokens[timeIndex + 1].start[0] == L'+' ||
                                              tokens[timeIndex + 1].start[0] == L'-') &&
            tokens[timeIndex + 1].length == 5)
            timeIndex++;
    } else {
        month = MonthOf(d);
        uint64_t dd, y;
        if (!ReadNumber(tokens[date + 1].start, tokens[date + 1].length, &dd) || dd < 1 || dd > 31)
            return false;
        day = int(dd);
        timeIndex = date + 2;
        const Token& t = tokens[timeIndex];
        if (t.length == 4 && ReadNumber(t.start, 4, &y)) {
            year = int(y);
        } else if (ParseClock(t, &hour, &minute, &second)) {
            // Without a year the date lies within the last year: this year
            // unless that puts it more than a day ahead of now.
            time_t now = m_now ? time_t(m_now) : time(nullptr);
            struct tm utc;
            gmtime_r(&now, &utc);
            year = utc.tm_year + 1900;
            struct tm when = {};
            when.tm_year = year - 1900;
            when.tm_mon = month - 1;
            when.tm_mday = day;
            when.tm_hour = hour;
            when.tm_min = minute;
            if (timegm(&when) > now + 86400)
                year--;
        } else {
            return false;
        }
    }
    const wchar_t* name = tokens[timeIndex].start + tokens[timeIndex].length;
    if (*name != L' ' && *name != L'\t')
        return false;
    name++;
    int nameLength = int(wcslen(name));
    if (kind == FileSystemObjectAttributes::kSymbolicLink) {
        const wchar_t* arrow = wcsstr(name, L" -> ");
        if (arrow)
            nameLength = int(arrow - name);
    }
    if (nameLength == 0)
        return false;

    // A printed path gives the entry's name and folder.
    VUnicodeString full(name, nameLength, kStringNormal);
    if (full.GetLength() > 1 && full[full.GetLength() - 1] == m_separator)
        full.SetLength(full.GetLength() - 1);
    int last = -1;
    for (int i = full.GetLength() - 1; i >= 0; i--) {
        if (full[i] == m_separator) {
            last = i;
            break;
        }
    }
    if (last >= 0 && full.GetLength() > 1) {
        entry->SetName(full.GetString() + last + 1, full.GetLength() - last - 1);
        entry->SetPath(full.GetString(), last == 0 ? 1 : last);
    } else {
        entry->SetName(full.GetString(), full.GetLength());
    }

    entry->attributes = kind;
    entry->permissions = mode;
    entry->size = size;
    entry->SetOwner(tokens[2].start, tokens[2].length);
    if (owners == 2)
        entry->SetGroup(tokens[3].start, tokens[3].length);
    entry->lastWriteTime = LocalToFileTime(year, month, day, hour, minute, second);
    return true;
}
