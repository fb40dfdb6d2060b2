// The operating-system adapter of the local machine: POSIX paths with "/",
// names compared exactly, and the local folders listed and deleted.
#pragma once

#include <memory>
#include <vector>

#include "engine/os/operating_system.h"
#include "foundation/files/directory.h"

class IFileSystemParser;
class VTimeZoneI;

// base + "/" + component for a relative component; an absolute one
// replaces the base, an empty one leaves it.
bool AppendLocalPath(VString& base, const char* component);

// One open local folder.
struct LocalDirectoryState {
    VString path;
    bool foldersOnly = false;
    std::unique_ptr<VDirectoryReader> reader;
};

typedef std::vector<VUnknownPointer<FileAttributes>> EntryList;

class LocalOS : public OperatingSystemBase {
public:
    LocalOS();
    ~LocalOS() override;
    LocalOS(const LocalOS&) = delete;
    LocalOS& operator=(const LocalOS&) = delete;

    bool IsCaseSensitive() override { return true; }
    void MakeValidFileName(VString& name) override;
    bool AppendPath(VString& base, const char* component, bool isFolder) override;
    bool ResolvePath(const char* path, const char* base, VString& out) override;
    bool IsAbsolutePath(const char* path) override;
    bool SplitEntryPath(const FileAttributes* entry, VString& folder, VString& name) override;
    bool SplitPath(const char* path, VString& folder, VString& name) override;
    void StripTrailingSeparator(const char* path, VString& out) override;
    bool GetFullPath(const FileAttributes* entry, VString& out) override;
    bool GetRootEntry(const char* path, FileAttributes** out) override;
    void FormatPermissions(const FileAttributes* entry, VString& out) override;
    // Exact comparison: Linux names differ by case. With resolve, each path
    // is first replaced by its real path where it has one.
    bool ComparePaths(const char* a, const char* b, bool resolve, bool* isPrefix) override;

    // A new entry from the path's status (links followed); null when it
    // cannot be read.
    FileAttributes* CreateEntryForPath(const char* path);
    // The folder holding the entry, as an entry of its own.
    FileAttributes* CreateParentEntry(const FileAttributes* entry);
    // The entry replaced by a fresh one from the disk; false when its status
    // cannot be read.
    bool RefreshEntry(VUnknownPointer<FileAttributes>& entry);
    // The folders of the entry's path, root first, each read from the disk.
    bool GetPathChain(const FileAttributes* entry, EntryList& out);
    bool HasSubfolders(const FileAttributes* entry);

    // 0 or the error number; a failure is shown (a message box when there is
    // a parent window, else a report on topic 100).
    int OpenDirectory(const FileAttributes* entry, bool foldersOnly, void* parentWindow, LocalDirectoryState& state);
    void ReadDirectoryEntries(LocalDirectoryState& state, EntryList& out);
    int CloseDirectory(LocalDirectoryState& state);
    int ListDirectory(const FileAttributes* entry, EntryList& out, void* parentWindow, bool foldersOnly);

    // Deletes files and folder trees, asking first when confirm is set and
    // the program has windows. 0xE0000012 when all are gone, 0xE0000001 when
    // the user declined, else the first error number. A link is removed
    // itself, never followed.
    uint32_t DeleteEntries(const EntryList& entries, bool confirm);

    bool GetCurrentDirectory(VString& out);
    int SetCurrentDirectory(const char* path);

private:
    VUnknownPointer<VTimeZoneI> m_zone;
    VUnknownPointer<IFileSystemParser> m_parser;
};
