#include "filesystems/listing/macos_parser.h"

#include <string>
#include <vector>

#include "filesystems/listing/listing_fields.h"

MacOsParser::MacOsParser(int flag, wchar_t separator, ITimeZone* zone) : UnixParser(3, flag, separator, zone) {}

bool MacOsParser::ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags)
{
    if (!line)
        return UnixParser::ParseLine(line, entry, flags);
    const wchar_t* rest;
    std::vector<ListingToken> t = SplitListingTokens(line, 3, &rest);
    if (t.size() < 3 || !t[1].Is(L"folder") || !AllDigits(t[2]))
        return UnixParser::ParseLine(line, entry, flags);
    // The Unix grammar with a link count, no owner and a size of 0 in
    // place of "folder" and the item count.
    std::wstring unix(t[0].start, size_t(t[0].length));
    unix += L" 1 folder 0";
    unix += rest;
    if (!UnixParser::ParseLine(unix.c_str(), entry, flags))
        return false;
    if (!entry->IsDirectory()) {
        entry->Reset();
        return false;
    }
    entry->SetOwner(nullptr, 0);
    return true;
}
