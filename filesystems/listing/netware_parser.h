// NetWare sites, Unix-like '/' paths. Listing lines: kind ('d' or '-'),
// the trustee rights in brackets, owner, size, date and name, e.g.
// "d [RWCEAFMS] owner   512 Jan 02 10:15 name" or
// "- [R----F--] owner  1234 Jan 02  2023 file".
#pragma once

#include "filesystems/listing/base_parser.h"

class NetWareParser : public FileSystemParserBase {
public:
    NetWareParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::StripTrailingSeparator;

    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
};
