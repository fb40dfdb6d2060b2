// The operating-system adapter of a remote site. All path syntax comes from
// the listing parser chosen for the site's type; types 3, 11, 13 and 14 need
// a sample path of the site before one can be chosen.
#pragma once

#include "engine/os/operating_system.h"
#include "foundation/time/time_zone.h"

class IFileSystemParser;

class OperatingSystem : public OperatingSystemBase {
public:
    OperatingSystem();
    ~OperatingSystem() override;
    OperatingSystem(const OperatingSystem&) = delete;
    OperatingSystem& operator=(const OperatingSystem&) = delete;

    // Path operations answer false with empty outputs while no parser is chosen.
    bool IsCaseSensitive() override;
    void MakeValidFileName(VString&) override {}
    bool AppendPath(VString& base, const char* component, bool isFolder) override;
    bool ResolvePath(const char* path, const char* base, VString& out) override;
    bool IsAbsolutePath(const char* path) override;
    bool SplitEntryPath(const FileAttributes* entry, VString& folder, VString& name) override;
    bool SplitPath(const char* path, VString& folder, VString& name) override;
    void StripTrailingSeparator(const char* path, VString& out) override;
    bool GetFullPath(const FileAttributes* entry, VString& out) override;
    bool GetRootEntry(const char* path, FileAttributes** out) override;
    void FormatPermissions(const FileAttributes* entry, VString& out) override;
    bool ComparePaths(const char* a, const char* b, bool resolve, bool* isPrefix) override;

    int GetType() const { return m_type; }
    // A type that needs no sample chooses its parser at once.
    void SetType(int type);
    // Chooses the parser for the type, from the sample where the type needs one.
    bool SelectListingParser(const char* samplePath);
    bool HasListingParser() const { return m_parser != nullptr; }
    IFileSystemParser* GetListingParser() const { return m_parser.Get(); }
    // The parser's name flags unless overridden (bit 0: case-sensitive).
    void SetNameFlags(uint32_t flags) { m_nameFlags = flags; }
    uint32_t GetNameFlags() const;

    bool IsRelativePath(const char* path);
    bool SplitPathChain(const char* path, VArray<FileAttributes*>& chain);
    void GetDisplayName(const FileAttributes* entry, VString& out);
    void GetEntryText(const FileAttributes* entry, VString& out, bool full);
    // 0 for an entry, 0xE0000010 for a line that is none; `extra` is the
    // listing parser's flags word, kept by the caller from line to line.
    uint32_t ParseListingLine(const char* line, bool utf8, FileAttributes& entry, uint32_t* extra);
    // 2 for the server's empty-listing message, else 0xE0000001.
    uint32_t CheckEmptyListing(const char* line, bool utf8);

    // The zone given, else the named one; the local zone (and false) when
    // the name does not load.
    bool SetTimeZone(const char* name, const VTimeZone* zone);
    bool ToServerTime(uint64_t utcFileTime, uint64_t* out);
    bool HasLocalTimeZoneOffset();

private:
    int m_type;
    uint32_t m_nameFlags;
    VUnknownPointer<IFileSystemParser> m_parser;
    VUnknownPointer<VTimeZoneI> m_zone;
};
