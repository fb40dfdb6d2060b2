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
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, bool* skip) override;

    // Permission bits of the nine letters after the kind letter; false for
    // a letter out of place.
    static bool ParsePermissions(const wchar_t* letters, uint32_t* mode);

    // For tests: the "now" a year-less date is placed against (UTC seconds;
    // 0 = the clock).
    void SetNow(int64_t seconds) { m_now = seconds; }

private:
    int64_t m_now = 0;
};
