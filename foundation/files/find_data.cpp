#include "foundation/files/find_data.h"

#include <libgen.h>

#include <cerrno>
#include <cstring>

#include "foundation/files/file_retry.h"
#include "foundation/files/paths.h"

namespace {

const int64_t kTicksPerSecond = 10000000;
const int64_t kUnixEpochTicks = 116444736000000000LL;

FILETIME ToFileTime(const struct timespec& t)
{
    FILETIME ft = {0, 0};
    if (t.tv_sec == 0 && t.tv_nsec == 0)
        return ft;   // cleared
    int64_t ticks = kUnixEpochTicks + int64_t(t.tv_sec) * kTicksPerSecond + t.tv_nsec / 100;
    if (ticks < 0)
        return ft;
    ft.dwLowDateTime = uint32_t(uint64_t(ticks));
    ft.dwHighDateTime = uint32_t(uint64_t(ticks) >> 32);
    return ft;
}

struct timespec FromFileTime(const FILETIME& ft)
{
    struct timespec t = {0, 0};
    int64_t ticks = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    if (ticks == 0)
        return t;
    int64_t since = ticks - kUnixEpochTicks;
    int64_t seconds = since / kTicksPerSecond;
    int64_t rest = since % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long(rest * 100);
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
