// VOS sites: paths "%system#disk>dir>file" with '>' between components;
// the root is the system and disk ("%system#disk", or "#disk" on the
// current system).
//
// Listing lines: sections headed "Files: N  Blocks: M", "Dirs: N" and
// "Links: N"; a file row gives its access, blocks, organisation, date
// (YY-MM-DD), time and name ("w   1  seq   24-01-02 10:15:00 name"), a
// folder row the same without the organisation. Sizes are blocks of 4096
// bytes.
#pragma once

#include "filesystems/listing/base_parser.h"

class VosParser : public FileSystemParserBase {
public:
    VosParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::StripTrailingSeparator;

    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;

protected:
    int ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root) override;
};
