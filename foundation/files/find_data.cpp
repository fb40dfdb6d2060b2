#include "foundation/files/find_data.h"

#include <libgen.h>

#include <cerrno>
#include <cstring>

#include "foundation/files/file_retry.h"
#include "foundation/files/paths.h"
#include "foundation/time/time_functions.h"

namespace {

FILETIME ToFileTime(const struct timespec& t)
{
    if (t.tv_sec == 0 && t.tv_nsec == 0)
        return UInt64ToFileTime(0);   // cleared
    // A time before 1601 saturates to the first tick that is not the mark
    // of a cleared time.
    uint64_t ticks = UnixToFileTicks(int64_t(t.tv_sec), uint32_t(t.tv_nsec));
    return UInt64ToFileTime(ticks != 0 ? ticks : 1);
}

struct timespec FromFileTime(const FILETIME& ft)
{
    struct timespec t = {0, 0};
    uint64_t ticks = FileTimeToUInt64(ft);
    if (ticks == 0)
        return t;
    uint32_t nanoseconds = 0;
    t.tv_sec = time_t(FileTicksToUnix(ticks, &nanoseconds));
    t.tv_nsec = long(nanoseconds);
    return t;
}

}  // namespace

VFindData::VFindData()
{
    memset(&m_status, 0, sizeof m_status);
}

VFindData::VFindData(uint32_t mode, const FILETIME& access, const FILETIME& modification,
                     uint64_t size, const char* name)
    : m_name(name != nullptr ? name : "")
{
    memset(&m_status, 0, sizeof m_status);
    m_status.st_mode = mode;
    m_status.st_atim = FromFileTime(access);
    m_status.st_mtim = FromFileTime(modification);
    m_status.st_size = static_cast<decltype(m_status.st_size)>(size);
}

VFindData::VFindData(const char* name, const struct stat64& status)
    : m_status(status), m_name(name != nullptr ? name : "")
{
}

FILETIME VFindData::GetLastWriteTime() const
{
    return ToFileTime(m_status.st_mtim);
}

FILETIME VFindData::GetLastAccessTime() const
{
    return ToFileTime(m_status.st_atim);
}

bool GetFindDataForPath(const char* path, VFindData& out, bool directoryRequired)
{
    if (path == nullptr) {
        errno = EINVAL;
        return false;
    }
    struct stat64 status;
    if (!RetryTransient([&] { return stat64(path, &status) == 0; }))
        return false;
    VString copy(path);   // basename may change its argument
    out = VFindData(basename(copy.GetBuffer()), status);
    return directoryRequired ? out.IsDirectory() : true;
}

bool FindExistingFolder(const char* path, VString& folder, VString& rest)
{
    folder = path != nullptr ? path : "";
    while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == '/')
        folder = folder.Left(folder.GetLength() - 1);
    rest.Empty();
    bool found = false;
    VFindData data;
    while (!folder.IsEmpty() && !(found = GetFindDataForPath(folder.GetString(), data, true))) {
        VString parent, name;
        SplitPathToFolderAndName(folder, parent, name);
        if (name.IsEmpty())
            break;
        folder = parent;
        rest = CombinePath(name, rest);
    }
    return found;
}
