// Listings in the style of Unix "ls -l": mode letters, link count, owner,
// group, size, date ("Mar  4  2019", "Dec 18 22:45" or "2019-03-04 05:06")
// and the name, which may be a path and, for a link, carry " -> target".
#pragma once

#include "filesystems/listing/base_parser.h"

class UnixParser : public FileSystemParserBase {
public:
    UnixParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::StripTrailingSeparator;

    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;

    // Permission bits of the nine letters after the kind letter; false for
    // a letter out of place.
    static bool ParsePermissions(const wchar_t* letters, uint32_t* mode);
    // For the styles that print "ls -l" lines too (pSOS, SOS, MacOS,
    // MsdosUfs), which report no "." or ".." entries.
    UnixParser(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone);

private:
    // The Unix parser itself reports "." and "..", as readdir does: the SCP
    // directory lists a folder as the SFTP one does.
    bool m_dotEntries = false;
};
