// OS/400 (IBM i) sites, '/' between components: flag 4 for the integrated
// file system's paths ("/QSYS.LIB/QGPL.LIB"), rooted at '/'; flag 3 for
// library and file names ("QGPL/QCLSRC.MBR"), where the library is the
// root (a path beginning with '/' still roots at '/').
//
// Listing lines: owner, size, date (MM/DD/YY, or DD.MM.YY), time, object
// type and name, e.g. "QSYS  5120 01/02/24 10:15:00 *LIB  QGPL"; members
// often follow on a line of their own with the owner and the other columns
// blank ("  *MEM  QGPL.FILE/MBR.MBR"). *DIR, *LIB and *FLR objects, and names
// printed with a trailing '/', are folders; a printed path gives the
// entry's folder too.
#pragma once

#include "filesystems/listing/base_parser.h"

class Os400Parser : public FileSystemParserBase {
public:
    Os400Parser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::StripTrailingSeparator;

    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;

protected:
    int ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root) override;
};
