// VM/CMS sites: minidisks and shared-file-system folders joined by '.'.
// Listing lines give the file name and type, record format, record length,
// records, blocks, date, time and the disk label or mode, e.g.
// "PROFILE  EXEC     V         72         12          1 2024-01-02 10:15:00 A1"
// (older servers put the mode after the type and date "1/02/24"); a
// folder shows "DIR" as its type. An entry is named "NAME.TYPE", the form
// the server takes in commands. The size is records * record length, an
// upper bound for variable-length records.
#pragma once

#include "filesystems/listing/base_parser.h"

class VmParser : public FileSystemParserBase {
public:
    VmParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
};
