#include "filesystems/listing/unix_parser.h"

#include <cwchar>

#include "filesystems/listing/listing_fields.h"

UnixParser::UnixParser(int flag, wchar_t separator, ITimeZone* zone) : UnixParser(3, flag, separator, zone)
{
    m_dotEntries = true;
}

UnixParser::UnixParser(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(kind, flag, separator, zone)
{
}

void UnixParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    StripOneTrailingSeparator(path, out);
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

bool UnixParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    if (!line)
        return false;

    // The columns before the name; the name is the rest of the line.
    std::vector<ListingToken> tokens = SplitListingTokens(line, 10);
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
        const ListingToken& t = tokens[i];
        bool iso = t.length == 10 && t.start[4] == L'-' && t.start[7] == L'-';
        if ((MonthOf(t) || iso) && AllDigits(tokens[i - 1]))
            date = i;
    }
    if (!date)
        return false;
    size_t sizeIndex = date - 1;
    uint64_t size = 0;
    const ListingToken& major = tokens[date - 2];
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
    bool dateOnly = false;
    size_t timeIndex;
    const ListingToken& d = tokens[date];
    if (d.length == 10 && d.start[4] == L'-') {
        uint64_t y, m, dd;
        if (!ReadNumber(d.start, 4, &y) || !ReadNumber(d.start + 5, 2, &m) || !ReadNumber(d.start + 8, 2, &dd))
            return false;
        year = int(y), month = int(m), day = int(dd);
        timeIndex = date + 1;
        if (!ParseClock(tokens[timeIndex], false, &hour, &minute, &second))
            return false;
        // A numeric zone column ("+0000") may follow the clock.
        if (timeIndex + 2 < tokens.size() && (tokens[timeIndex + 1].start[0] == L'+' ||
                                              tokens[timeIndex + 1].start[0] == L'-') &&
            tokens[timeIndex + 1].length == 5)
            timeIndex++;
    } else {
        month = MonthOf(d);
        uint64_t dd, y;
        if (!ReadNumber(tokens[date + 1], &dd) || dd < 1 || dd > 31)
            return false;
        day = int(dd);
        timeIndex = date + 2;
        const ListingToken& t = tokens[timeIndex];
        if (t.length == 4 && ReadNumber(t, &y)) {
            year = int(y);
            dateOnly = true;
        } else if (ParseClock(t, false, &hour, &minute, &second)) {
            year = YearOfRecentDate(month, day, hour, minute);
        } else {
            return false;
        }
    }
    uint64_t when = LocalToFileTime(year, month, day, hour, minute, second);
    if (!when)
        return false;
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
        if (!SetEntryName(entry, full.GetString() + last + 1, full.GetLength() - last - 1, m_dotEntries))
            return false;
        entry->SetPath(full.GetString(), last == 0 ? 1 : last);
    } else if (!SetEntryName(entry, full.GetString(), full.GetLength(), m_dotEntries)) {
        return false;
    }

    entry->attributes = kind;
    entry->permissions = mode;
    entry->size = size;
    entry->SetOwner(tokens[2].start, tokens[2].length);
    if (owners == 2)
        entry->SetGroup(tokens[3].start, tokens[3].length);
    entry->lastWriteTime = when;
    entry->dateOnly = dateOnly;
    return true;
}
