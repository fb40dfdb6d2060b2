/*
 * Reads VOS listing rows into entries and finds the root at the front of a VOS path. ParseLine
 * splits each row twice: once to tell a file from a folder, then again up to the time column, so
 * that what remains is the name.
 */
#include "filesystems/listing/vos_parser.h"

#include <cwchar>
#include <vector>

#include "filesystems/listing/listing_fields.h"

VosParser::VosParser(int flag, wchar_t separator, ITimeZone* zone) : FileSystemParserBase(3, flag, separator, zone)
{
}

int VosParser::ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root)
{
    if (path[0] != L'%' && path[0] != L'#')
        return -1;
    // The root ends at the first separator or the end of the text: "%s1#d01>dir" gives "%s1#d01"
    // and length 7. A '#' found beyond that end fails the test below.
    const wchar_t* end = wcschr(path, m_separator);
    int length = end ? int(end - path) : int(wcslen(path));
    const wchar_t* disk = wcschr(path, L'#');
    // "%system#disk" needs both names, "#disk" its disk.
    if (!disk || disk - path >= length - 1 || (path[0] == L'%' && disk == path + 1))
        return -1;
    root->SetName(path, length);
    root->attributes = GetDirectoryAttribute();
    return length;
}

void VosParser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    StripOneTrailingSeparator(path, out);
}

bool VosParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    entry->Reset();
    if (flags)
        *flags &= ~kLineSkip;
    if (!line)
        return false;
    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 5, &rest);
    if (!t.empty() && (t[0].Is(L"Files:") || t[0].Is(L"Dirs:") || t[0].Is(L"Links:"))) {
        if (flags)
            *flags |= kLineSkip;
        return false;
    }
    // Five tokens are the shortest folder row: access, blocks, date, time and name.
    if (t.size() < 5 || t[0].length != 1 || !wcschr(L"nerwmsu", t[0].start[0]))
        return false;
    uint64_t blocks;
    if (!ReadNumber(t[1], &blocks) || blocks > UINT64_MAX / 4096)
        return false;
    // A file row has its organisation before the date.
    bool folder = t[2].length > 0 && t[2].start[0] >= L'0' && t[2].start[0] <= L'9';
    // A digit at the start of the third column means the date is already there, so the row is a
    // folder's.
    size_t date = folder ? 2 : 3;
    // Stopping after the time leaves rest at the name, which may therefore contain spaces.
    t = SplitListingTokens(line, date + 2, &rest);
    if (t.size() < date + 2)
        return false;
    int a, b, c, widthA, widthC, hour, minute, second;
    if (!ReadDateNumbers(t[date], L"-", &a, &b, &c, &widthA, &widthC) ||
        !ParseClock(t[date + 1], false, &hour, &minute, &second))
        return false;
    uint64_t when = LocalToFileTime(ExpandYear(a, widthA), b, c, hour, minute, second);
    if (!when)
        return false;
    while (*rest == L' ' || *rest == L'\t')
        rest++;
    if (!SetEntryName(entry, rest, int(wcslen(rest))))
        return false;
    entry->attributes = folder ? GetDirectoryAttribute() : FileSystemObjectAttributes::kOrdinaryFile;
    entry->size = blocks * 4096;
    entry->lastWriteTime = when;
    return true;
}
