#include "filesystems/listing/netware_parser.h"

#include <cwchar>
#include <vector>

#include "filesystems/listing/listing_fields.h"

NetWareParser::NetWareParser(int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(3, flag, separator, zone)
{
}

void NetWareParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    StripOneTrailingSeparator(path, out);
}

bool NetWareParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    if (!line)
        return false;
    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 7, &rest);
    if (t.size() < 7 || t[0].length != 1 || (t[0].start[0] != L'd' && t[0].start[0] != L'-'))
        return false;
    const ListingToken& rights = t[1];
    if (rights.length < 2 || rights.start[0] != L'[' || rights.start[rights.length - 1] != L']')
        return false;
    for (int i = 1; i < rights.length - 1; i++)
        if (!wcschr(L"RWCEAFMS-", rights.start[i]))
            return false;
    uint64_t size, day;
    int month = MonthOf(t[4]);
    if (!ReadGroupedNumber(t[3], &size) || !month || !ReadNumber(t[5], &day) || day < 1 || day > 31)
        return false;
    int year, hour = 0, minute = 0, second = 0;
    uint64_t number;
    bool dateOnly = t[6].length == 4 && ReadNumber(t[6], &number);
    if (dateOnly)
        year = int(number);
    else if (ParseClock(t[6], false, &hour, &minute, &second))
        year = YearOfRecentDate(month, int(day), hour, minute);
    else
        return false;
    uint64_t when = LocalToFileTime(year, month, int(day), hour, minute, second);
    if (!when || (*rest != L' ' && *rest != L'\t'))
        return false;
    rest++;
    if (!SetEntryName(entry, rest, int(wcslen(rest))))
        return false;
    entry->attributes = t[0].start[0] == L'd' ? GetDirectoryAttribute() : FileSystemObjectAttributes::kOrdinaryFile;
    entry->size = size;
    entry->SetOwner(t[2].start, t[2].length);
    entry->lastWriteTime = when;
    entry->dateOnly = dateOnly;
    return true;
}
