// The status of one directory entry, and the status query that fills it
// with the retry rule of the file routines.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "foundation/base/platform_types.h"
#include "foundation/text/vstring.h"

class VFindData {
public:
    VFindData();   // empty name, all-zero status: no information
    // The times are FILETIMEs; a zero FILETIME is a cleared time.
    VFindData(uint32_t mode, const FILETIME& access, const FILETIME& modification, uint64_t size,
              const char* name);
    VFindData(const char* name, const struct stat64& status);

    uint32_t GetMode() const { return m_status.st_mode; }
    bool IsDirectory() const { return (m_status.st_mode & 0xF000) == 0x4000; }
    bool IsSymbolicLink() const { return (m_status.st_mode & 0xF000) == 0xA000; }
    // A symbolic link whose own type bits are zero. The record holds one
    // mode word, that of the status query (links followed), so this never
    // holds for a record built here.
    bool IsUntypedLink() const { return IsSymbolicLink() && (m_status.st_mode & 0xF000) == 0; }
    bool IsEmpty() const { return m_status.st_mode == 0; }
    uint64_t GetFileSize() const { return uint64_t(m_status.st_size); }
    FILETIME GetLastWriteTime() const;
    FILETIME GetLastAccessTime() const;
    const VString& GetFileName() const { return m_name; }
    void SetFileName(const char* name) { m_name = name != nullptr ? name : ""; }
    const struct stat64& GetStatus() const { return m_status; }

private:
    struct stat64 m_status;
    VString m_name;
};

// stat (links followed) with transient failures retried. The name becomes
// the path's last component. With directoryRequired the result says whether
// the path is a folder. False with errno as the failing call left it.
bool GetFindDataForPath(const char* path, VFindData& out, bool directoryRequired);

// The nearest existing folder of the path, and the part below it that does
// not exist (each name followed by "/"). False when none exists.
bool FindExistingFolder(const char* path, VString& folder, VString& rest);
