#include "filesystems/listing/os400_parser.h"

#include <cwchar>
#include <vector>

#include "filesystems/listing/listing_fields.h"

Os400Parser::Os400Parser(int flag, wchar_t separator, ITimeZone* zone)
    : FileSystemParserBase(0, flag, separator, zone)
{
}

int Os400Parser::ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root)
{
    if (m_flag != 3 || path[0] == m_separator || path[0] == 0)
        return FileSystemParserBase::ReadRoot(path, root);
    const wchar_t* end = wcschr(path, m_separator);
    int length = end ? int(end - path) : int(wcslen(path));
    root->SetName(path, length);
    root->attributes = GetDirectoryAttribute();
    return length;
}

void Os400Parser::StripTrailingSeparator(const wchar_t* path, VUnicodeString* out)
{
    StripOneTrailingSeparator(path, out);
}

bool Os400Parser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t*)
{
    entry->Reset();
    if (!line)
        return false;
    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 5, &rest);
    size_t typeIndex;
    uint64_t when = 0, size = 0;
    if (!t.empty() && t[0].start[0] == L'*') {
        typeIndex = 0;   // a member below its file: no owner, size or date
        t = SplitListingTokens(line, 1, &rest);
    } else {
        if (t.size() < 5 || !ReadNumber(t[1], &size))
            return false;
        int a, b, c, widthA, widthC, hour, minute, second;
        if (!ReadDateNumbers(t[2], L"/.", &a, &b, &c, &widthA, &widthC) || widthA > 2 ||
            !ParseClock(t[3], false, &hour, &minute, &second))
            return false;
        bool dayFirst = t[2].start[widthA] == L'.';
        int year = ExpandYear(c, widthC);
        when = LocalToFileTime(year, dayFirst ? b : a, dayFirst ? a : b, hour, minute, second);
        if (!when)
            return false;
        typeIndex = 4;
    }
    const ListingToken& type = t[typeIndex];
    if (type.length < 2 || type.start[0] != L'*')
        return false;
    while (*rest == L' ' || *rest == L'\t')
        rest++;
    int length = int(wcslen(rest));
    bool folder = type.Is(L"*DIR") || type.Is(L"*LIB") || type.Is(L"*FLR");
    if (length > 1 && rest[length - 1] == L'/') {
        folder = true;
        length--;
    }
    int last = length - 1;
    while (last >= 0 && rest[last] != L'/')
        last--;
    if (!SetEntryName(entry, rest + last + 1, length - last - 1)) {
        entry->Reset();
        return false;
    }
    if (last >= 0)
        entry->SetPath(rest, last == 0 ? 1 : last);
    if (typeIndex)
        entry->SetOwner(t[0].start, t[0].length);
    entry->size = size;
    entry->attributes = folder ? GetDirectoryAttribute() : FileSystemObjectAttributes::kOrdinaryFile;
    entry->lastWriteTime = when;
    return true;
}
