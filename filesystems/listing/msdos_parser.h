// Sites with MS-DOS and Windows paths and listings: lines such as
// "01-02-24  10:15AM       <DIR>          name" and
// "01-02-2024  22:15   1,234 file.txt" (month first, two- or four-digit
// years, 12- or 24-hour clocks, sizes with or without thousands marks).
// Paths: drive roots ("C:\", also written
// "/C:/" by servers that print Unix-looking paths), shares
// ("\\server\share") and the separator alone for the current drive.
// The separator is the one the site was selected with ('\' or '/').
//
// Flag 2 marks a site whose paths carry drive letters; flag 1 (MsdosUfs) a
// site with Windows paths whose listings may come in either the MS-DOS or
// the Unix grammar.
#pragma once

#include "filesystems/listing/base_parser.h"
#include "filesystems/listing/unix_parser.h"

class MsdosParser : public FileSystemParserBase {
public:
    MsdosParser(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::StripTrailingSeparator;

    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;

    // Keeps the separator just after a root.
    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    // A root builds with its separator ("C:\"), since "C:" alone names the
    // drive's current folder.
    bool BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path) override;

protected:
    int ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root) override;
};

// MsdosUfs: Windows paths, listing lines in the MS-DOS or the Unix grammar.
class MsdosUfsParser : public MsdosParser {
public:
    MsdosUfsParser(int flag, wchar_t separator, ITimeZone* zone);

    using MsdosParser::ParseLine;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
    void SetNow(int64_t seconds) override;

private:
    VUnknownPointer<UnixParser> m_unix;   // the Unix grammar, same separator and zone
};
