/*
 * Turns one line of a VM/CMS listing into an entry with a name, size, kind and modification time.
 * ParseLine walks the tokens with one index: a file's record columns are read first, a folder's
 * dashes are skipped, and both then share the date and time step. The entry is filled only after
 * the whole line has passed, so a refused line leaves it reset.
 */
#include "filesystems/listing/vm_parser.h"

#include <string>
#include <vector>

#include "filesystems/listing/listing_fields.h"

namespace {

bool IsRecordFormat(const ListingToken& t) { return t.Is(L"F") || t.Is(L"V"); }

// "2024-01-02" or "1/02/24".
bool ReadVmDate(const ListingToken& t, int* year, int* month, int* day)
{
    // The width of the first number tells the two orders apart: four digits put the year first,
    // one or two put the month first.
    int a, b, c, widthA, widthC;
    if (ReadDateNumbers(t, L"-", &a, &b, &c, &widthA, &widthC) && widthA == 4) {
        *year = a, *month = b, *day = c;
        return true;
    }
    if (ReadDateNumbers(t, L"/", &a, &b, &c, &widthA, &widthC) && widthA <= 2) {
        *year = ExpandYear(c, widthC), *month = a, *day = b;
        return true;
    }
    return false;
}

}  // namespace

VmParser::VmParser(int flag, wchar_t separator, ITimeZone* zone) : FileSystemParserBase(0, flag, separator, zone) {}

bool VmParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    if (!line)
        return false;
    std::vector<ListingToken> t = SplitListingTokens(line, 11);
    if (t.size() < 3 || t.size() > 10)
        return false;

    bool folder = t[1].Is(L"DIR");
    size_t at = 2;
    uint64_t size = 0;
    if (!folder) {
        // "NAME TYPE [MODE] F|V LRECL RECORDS BLOCKS DATE TIME [LABEL]"
        if (!IsRecordFormat(t[at]) && at + 1 < t.size() && IsRecordFormat(t[at + 1]))
            at++;
        // Six tokens must remain from the format on: format, length, records, blocks, date and
        // time.
        if (!IsRecordFormat(t[at]) || t.size() < at + 6)
            return false;
        uint64_t lrecl, records, blocks;
        if (!ReadNumber(t[at + 1], &lrecl) || !ReadNumber(t[at + 2], &records) || !ReadNumber(t[at + 3], &blocks))
            return false;
        // Testing lrecl first avoids a division by zero; a product beyond 64 bits is refused. A
        // length of 72 with 12 records gives 864.
        if (lrecl && records > UINT64_MAX / lrecl)
            return false;
        size = lrecl * records;
        at += 4;
    } else {
        // The columns of a folder are dashes up to its date.
        while (at < t.size() && t[at].Is(L"-"))
            at++;
    }
    int year, month, day, hour, minute, second;
    uint64_t when = 0;
    if (at + 1 < t.size() && ReadVmDate(t[at], &year, &month, &day)) {
        if (!ParseClock(t[at + 1], false, &hour, &minute, &second))
            return false;
        when = LocalToFileTime(year, month, day, hour, minute, second);
        if (!when)
            return false;
        at += 2;
    } else if (!folder) {
        return false;
    }
    // One token may remain, the label; more means another kind of line.
    if (t.size() > at + 1)
        return false;

    std::wstring name(t[0].start, size_t(t[0].length));
    if (!folder)
        name += L'.' + std::wstring(t[1].start, size_t(t[1].length));
    if (!SetEntryName(entry, name.c_str(), int(name.size()))) {
        entry->Reset();
        return false;
    }
    entry->attributes = folder ? GetDirectoryAttribute() : FileSystemObjectAttributes::kOrdinaryFile;
    entry->size = size;
    entry->lastWriteTime = when;
    return true;
}
