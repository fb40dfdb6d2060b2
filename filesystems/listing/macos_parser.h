// MacOS sites: '/' paths and "ls -l" lines, where old servers print
// "folder" in place of the link count, owner and group of a folder:
// "drwxrwxrwx               folder        2 Jan 02 10:15 name" (the number
// is the folder's item count, not a size).
#pragma once

#include "filesystems/listing/unix_parser.h"

class MacOsParser : public UnixParser {
public:
    MacOsParser(int flag, wchar_t separator, ITimeZone* zone);

    using UnixParser::ParseLine;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
};
