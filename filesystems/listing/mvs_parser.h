// MVS (z/OS) sites. Data-set names are qualifiers joined by '.': a quoted
// name ('USER.DATA') is absolute, from the catalog's top ('', the root),
// an unquoted one is relative to the session's prefix. A path beginning
// with '/' is in the z/OS UNIX file system and follows the Unix rules.
//
// Listing lines: data-set rows under "Volume Unit Referred Ext Used Recfm
// Lrecl BlkSz Dsorg Dsname", "Migrated" and "Pseudo Directory" rows, and
// the member rows of a partitioned data set under "Name VV.MM Created
// Changed Size Init Mod Id" (or the bare member names). Partitioned data
// sets (Dsorg PO) are folders. The listing gives no size in bytes (tracks
// and lines only), so sizes are 0; a data set's time is its referred date.
#pragma once

#include <vector>

#include "filesystems/listing/base_parser.h"
#include "filesystems/listing/listing_fields.h"
#include "filesystems/listing/unix_parser.h"

class MvsParser : public FileSystemParserBase {
public:
    MvsParser(int flag, wchar_t separator, ITimeZone* zone);

    using FileSystemParserBase::AppendPathComponent;
    using FileSystemParserBase::IsEmptyListingMessage;
    using FileSystemParserBase::IsNotSeparator;
    using FileSystemParserBase::ParseLine;
    using FileSystemParserBase::SplitParentAndName;
    using FileSystemParserBase::StripTrailingSeparator;

    void SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name) override;
    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool IsNotSeparator(const wchar_t* path) override;
    bool AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags) override;
    wchar_t JoinSeparator() const override { return 0; }
    bool IsEmptyListingMessage(const wchar_t* line, int* kind) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
    int GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry) override;
    bool SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain) override;
    bool IsAbsolutePath(const wchar_t* path) override;
    bool BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path) override;
    void SetNow(int64_t seconds) override;

private:
    bool ParseDataSetRow(const std::vector<ListingToken>& t, FileSystemObjectAttributes* entry);
    bool ParseMemberRow(const std::vector<ListingToken>& t, FileSystemObjectAttributes* entry);

    VUnknownPointer<UnixParser> m_unix;   // paths beginning with '/'
};
