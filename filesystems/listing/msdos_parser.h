// Sites with MS-DOS and Windows paths: drive roots ("C:\", also written
// "/C:/" by servers that print Unix-looking paths), shares
// ("\\server\share") and the separator alone for the current drive.
// The separator is the one the site was selected with ('\' or '/').
//
// Flag 2 marks a site whose paths carry drive letters; flag 1 (MsdosUfs) a
// site with Windows paths whose listings may come in either the MS-DOS or
// the Unix grammar.
#pragma once

#include "filesystems/listing/base_parser.h"

class MsdosParser : public FileSystemParserBase {
public:
    MsdosParser(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::StripTrailingSeparator;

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
};
