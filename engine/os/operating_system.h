// How paths are built, split and compared on one side of an operation, how
// its entries are shown, and which listing parser reads its listings.
// LocalOS serves the local machine, OperatingSystem a remote site.
#pragma once

#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/files/find_data.h"
#include "foundation/text/vstring.h"

// Out texts are always assigned (emptied on failure).
class IOperatingSystem : public IUnknown {
public:
    virtual bool IsCaseSensitive() = 0;
    virtual bool IsRegularFile(const FileSystemObject* entry) = 0;
    virtual bool IsDirectory(const FileSystemObject* entry) = 0;
    virtual void MakeValidFileName(VString& name) = 0;
    virtual bool AppendPath(VString& base, const char* component, bool isFolder) = 0;
    virtual bool ResolvePath(const char* path, const char* base, VString& out) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual bool SplitEntryPath(const FileAttributes* entry, VString& folder, VString& name) = 0;
    virtual bool SplitPath(const char* path, VString& folder, VString& name) = 0;
    virtual void StripTrailingSeparator(const char* path, VString& out) = 0;
    virtual bool GetFullPath(const FileAttributes* entry, VString& out) = 0;
    virtual bool GetFindData(const FileSystemObject* entry, VFindData& out) = 0;
    virtual bool GetRootEntry(const char* path, FileAttributes** out) = 0;
    virtual void FormatPermissions(const FileAttributes* entry, VString& out) = 0;
    virtual bool PathsEqual(const char* a, const char* b, bool resolve) = 0;
    // Same length: equal. a shorter: false, isPrefix when b begins with a.
    virtual bool ComparePaths(const char* a, const char* b, bool resolve, bool* isPrefix) = 0;
};

// The operations both adapters share.
class OperatingSystemBase : public VUnknown<IOperatingSystem> {
public:
    bool IsRegularFile(const FileSystemObject* entry) override { return entry && entry->IsFile(); }
    bool IsDirectory(const FileSystemObject* entry) override { return entry && entry->IsDirectoryEntry(); }
    bool GetFindData(const FileSystemObject* entry, VFindData& out) override
    {
        return entry && entry->GetFindData(out);
    }
    bool PathsEqual(const char* a, const char* b, bool resolve) override
    {
        bool prefix = false;
        return ComparePaths(a, b, resolve, &prefix);
    }

protected:
    // The length rule of ComparePaths with the adapter's text comparison.
    static bool CompareTexts(const char* a, const char* b, bool caseSensitive, bool* isPrefix);
    // The split rule: folder and name of a path without its trailing
    // separators, judged as the adapters answer it.
    static bool SplitResult(const VString& path, const VString& folder, const VString& name);
};
