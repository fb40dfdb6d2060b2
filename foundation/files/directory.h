// Folders: creating and removing them, listing them, and the status of a path.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class VFilePermissions;

// mkdir with the permissions' mode, 0777 when none is given (umask applies).
bool CreateDirectory(const char* path, const VFilePermissions* permissions = nullptr);
bool CreateDirectory(const wchar_t* path, const VFilePermissions* permissions = nullptr);
bool RemoveDirectory(const char* path);
bool RemoveDirectory(const wchar_t* path);

// Lists a folder, "." and ".." included.
class VDirectoryReader {
public:
    VDirectoryReader();
    ~VDirectoryReader();
    VDirectoryReader(const VDirectoryReader&) = delete;
    VDirectoryReader& operator=(const VDirectoryReader&) = delete;

    // 0 or the system error.
    int Open(const char* path);
    int Open(const wchar_t* path);
    // False at the end, when the listing is closed.
    bool Next(VString& name);
    bool Next(VUnicodeString& name);

    // The current entry's status, following links; a dangling link gets the
    // link's own status.
    bool IsDirectory();
    // The entry itself is a symbolic link (whatever it leads to).
    bool IsLink();
    // A symbolic link whose target cannot be found.
    bool IsDanglingLink();
    const struct stat& GetEntryStat();

    void Close();

private:
    bool LoadStatus();

    DIR* dir_;
    VString folder_;
    bool statusValid_;
    int statusKind_;   // 0 none, 1 stat, 2 lstat
    bool isLink_;
    struct stat status_;
    struct dirent entry_;
};

// The status of one path, taken once at construction.
class VPathStatus {
public:
    explicit VPathStatus(const char* path);
    explicit VPathStatus(const wchar_t* path);

    bool Exists() const { return !failed_; }
    bool IsDirectory() const { return !failed_ && (status_.st_mode & S_IFMT) == S_IFDIR; }
    bool IsRegularFile() const { return !failed_ && (status_.st_mode & S_IFMT) == S_IFREG; }
    const struct stat& GetStatus() const { return status_; }

private:
    void Load(const char* path);

    bool failed_;
    struct stat status_;
};
