// What every listing parser shares: paths split and joined at one separator
// character, the servers' "no such file" phrases, and no line format of its
// own (ParseLine accepts nothing). The parsers for particular server styles
// derive from it.
#pragma once

#include "filesystems/listing/file_system_parser.h"
#include "foundation/time/time_zone.h"

class FileSystemParserBase : public VUnknown<IFileSystemParser> {
public:
    FileSystemParserBase(uint32_t kind, int flag, wchar_t separator, ITimeZone* zone);
    FileSystemParserBase(const FileSystemParserBase&) = delete;
    FileSystemParserBase& operator=(const FileSystemParserBase&) = delete;

    using IFileSystemParser::AppendPathComponent;
    using IFileSystemParser::IsEmptyListingMessage;
    using IFileSystemParser::IsNotSeparator;
    using IFileSystemParser::ParseLine;
    using IFileSystemParser::SplitParentAndName;
    using IFileSystemParser::StripTrailingSeparator;

    void SplitParentAndName(const wchar_t* path, VUnicodeString* parent, VUnicodeString* name) override;
    void StripTrailingSeparator(const wchar_t* path, VUnicodeString* out) override;
    bool IsNotSeparator(const wchar_t* path) override;
    bool AppendPathComponent(VUnicodeString* path, const wchar_t* component, uint32_t flags) override;
    bool IsEmptyListingMessage(const wchar_t* line, int* kind) override;
    bool ParseLine(const wchar_t* line, FileSystemObjectAttributes* entry, uint32_t* flags) override;
    uint32_t GetKind() override { return m_kind; }
    int GetRootEntry(const wchar_t* path, FileSystemObjectAttributes* entry) override;
    bool SplitPath(const wchar_t* path, VArray<FileSystemObjectAttributes>* chain) override;
    bool IsAbsolutePath(const wchar_t* path) override;
    bool BuildPath(const FileSystemObjectAttributes& entry, VUnicodeString* path) override;
    // Every style marks its folders with the one folder bit, 0x10.
    uint32_t GetDirectoryAttribute() override { return FileSystemObjectAttributes::kDirectory; }
    void DecorateName(const FileSystemObjectAttributes& entry, VUnicodeString* name) override;
    bool DecoratesNames() const override { return false; }
    wchar_t JoinSeparator() const override { return m_separator; }

    int GetFlag() const { return m_flag; }
    wchar_t GetSeparator() const { return m_separator; }

    // For tests: the "now" a year-less date is placed against (UTC seconds;
    // 0 = the clock).
    virtual void SetNow(int64_t seconds) { m_now = seconds; }

protected:
    // The root at the start of `path`, written into `root`: the number of
    // characters it takes before the separator that follows it (0 for a
    // root that is the separator itself), -1 when the path has none.
    virtual int ReadRoot(const wchar_t* path, FileSystemObjectAttributes* root);

    // True, with kEmptyMissing in `kind`, when the lower-cased line holds
    // one of the null-ended lower-case `phrases`.
    static bool HasEmptyListingPhrase(const wchar_t* line, const wchar_t* const* phrases, int* kind);

    // Listing time in the parser's zone to FILETIME ticks; 0 for an
    // impossible date.
    uint64_t LocalToFileTime(int year, int month, int day, int hour, int minute, int second) const;
    // The year of a date printed without one: this year, or the last when
    // that puts the date more than a day after now (listings show no
    // future times).
    int YearOfRecentDate(int month, int day, int hour, int minute) const;

    // Sets the entry's name when it is a single component: not empty, not
    // "." or ".." (unless `dots`), without '/', CR, LF, a lone surrogate
    // and, unless it is '.', the site's separator. False (name left unset)
    // otherwise.
    bool SetEntryName(FileSystemObjectAttributes* entry, const wchar_t* name, int length, bool dots = false) const;

    // Without one trailing separator, unless it is the one that follows a
    // root that builds with it ("/", "C:\").
    void StripOneTrailingSeparator(const wchar_t* path, VUnicodeString* out);

    uint32_t m_kind;
    int m_flag;
    wchar_t m_separator;
    VUnknownPointer<ITimeZone> m_zone;   // null reads times as UTC
    int64_t m_now = 0;
};
