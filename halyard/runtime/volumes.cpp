#include "halyard/runtime/volumes.h"

#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/files/file_retry.h"
#include "foundation/files/paths.h"

namespace Halyard {

namespace {

// Pseudo and automounter file systems that hold no browsable volume.
const char* const kIgnoredTypes[] = {"autofs", "none",  "proc",  "subfs", "kernfs", "ignore", "devfs",
                                     "fdesc",  "devpts", "ctfs", "mntfs", "objfs",  "fd"};

bool IsIgnoredType(const char* type)
{
    for (const char* ignored : kIgnoredTypes)
        if (strcmp(type, ignored) == 0)
            return true;
    return false;
}

bool StatRetried(const VString& path, struct stat& st)
{
    return RetryTransient([&] { return stat(path.GetString(), &st) == 0; });
}

}  // namespace

void VolumeInfo::Clear()
{
    device.Empty();
    label.Empty();
    mountPoint.Empty();
    fileSystemType.Empty();
    reserved = nullptr;
    reservedValue = 0;
    maxNameLength = 0;
    flags = 1;
    queried = false;
    errors.Reset(0);
}

bool VolumeInfo::Query()
{
    queried = true;
    struct statvfs st;
    if (statvfs(mountPoint.GetString(), &st) != 0) {
        errors.Reset(errno);
        return false;
    }
    maxNameLength = uint32_t(st.f_namemax);
    return true;
}

VolumeEnumerator::VolumeEnumerator(const char* table)
{
    m_stream = setmntent(table, "r");
    if (!m_stream)
        m_errors.Reset(errno);
}

VolumeEnumerator::~VolumeEnumerator()
{
    if (m_stream)
        endmntent(m_stream);
}

bool VolumeEnumerator::Next(VolumeInfo& info)
{
    info.Clear();
    if (!m_stream)
        return false;
    struct mntent entry;
    char buffer[4096];
    while (getmntent_r(m_stream, &entry, buffer, sizeof buffer)) {
        if (IsIgnoredType(entry.mnt_type))
            continue;
        info.device = entry.mnt_fsname;
        info.mountPoint = entry.mnt_dir;
        info.fileSystemType = entry.mnt_type;
        info.Query();
        return true;
    }
    return false;
}

bool GetVolumeForPath(VolumeInfo& info, const VString& path)
{
    info.Clear();
    char resolved[PATH_MAX];
    if (!RetryTransient([&] { return realpath(path.GetString(), resolved) != nullptr; })) {
        info.errors.Reset(errno);
        return false;
    }
    VString folder(resolved);
    struct stat st;
    if (!StatRetried(folder, st)) {
        info.errors.Reset(errno);
        return false;
    }
    const dev_t device = st.st_dev;
    for (;;) {
        VString parent = GetParentFolder(folder);
        if (parent.IsEmpty() || parent == folder)
            break;
        struct stat parentStat;
        if (!StatRetried(parent, parentStat)) {
            info.errors.Reset(errno);
            return false;
        }
        if (parentStat.st_dev != device)
            break;
        folder = parent;
    }
    info.mountPoint = folder;
    return info.Query();
}

}  // namespace Halyard
