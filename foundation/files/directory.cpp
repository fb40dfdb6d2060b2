#include "foundation/files/directory.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "foundation/files/file_retry.h"
#include "foundation/files/vfile.h"

bool CreateDirectory(const char* path, const VFilePermissions* permissions)
{
    mode_t mode = permissions ? (mode_t)permissions->GetMode() : 0777;
    return mkdir(path, mode) == 0;
}

bool CreateDirectory(const wchar_t* path, const VFilePermissions* permissions)
{
    VString narrow(path);
    return CreateDirectory(narrow.GetString(), permissions);
}

bool RemoveDirectory(const char* path)
{
    return rmdir(path) == 0;
}

bool RemoveDirectory(const wchar_t* path)
{
    VString narrow(path);
    return RemoveDirectory(narrow.GetString());
}

VDirectoryReader::VDirectoryReader() : dir_(nullptr), statusValid_(false), statusKind_(0), isLink_(false)
{
    memset(&status_, 0, sizeof status_);
    memset(&entry_, 0, sizeof entry_);
}

VDirectoryReader::~VDirectoryReader()
{
    Close();
}

void VDirectoryReader::Close()
{
    if (dir_) {
        closedir(dir_);
        dir_ = nullptr;
    }
    statusValid_ = false;
}

int VDirectoryReader::Open(const char* path)
{
    Close();
    folder_ = path;
    DIR* dir = nullptr;
    if (!RetryTransient([&] {
            dir = opendir(path);
            return dir != nullptr;
        }))
        return errno;
    dir_ = dir;
    return 0;
}

int VDirectoryReader::Open(const wchar_t* path)
{
    VString narrow(path);
    return Open(narrow.GetString());
}

bool VDirectoryReader::Next(VString& name)
{
    if (!dir_)
        return false;
    errno = 0;
    struct dirent* entry = readdir(dir_);
    if (!entry) {
        Close();
        return false;
    }
    // The record may be shorter than struct dirent at the end of the
    // buffer; only its own bytes are read.
    memset(&entry_, 0, sizeof entry_);
    memcpy(&entry_, entry, std::min<size_t>(entry->d_reclen, sizeof entry_));
    entry_.d_name[sizeof entry_.d_name - 1] = '\0';
    statusValid_ = false;
    statusKind_ = 0;
    name = entry_.d_name;
    return true;
}

bool VDirectoryReader::Next(VUnicodeString& name)
{
    VString narrow;
    if (!Next(narrow))
        return false;
    name = VUnicodeString(narrow);
    return true;
}

bool VDirectoryReader::LoadStatus()
{
    if (statusValid_)
        return statusKind_ != 0;
    statusValid_ = true;
    VString full;
    full.FormatMessage("%1/%2", folder_.GetString(), entry_.d_name);
    const char* path = full.GetString();
    // The entry's own status first: only it tells a link; then what the
    // link leads to, when it leads anywhere.
    isLink_ = false;
    if (RetryTransient([&] { return lstat(path, &status_) == 0; })) {
        statusKind_ = 2;
        isLink_ = S_ISLNK(status_.st_mode);
        struct stat target;
        if (isLink_ && RetryTransient([&] { return stat(path, &target) == 0; })) {
            status_ = target;
            statusKind_ = 1;
        } else if (!isLink_) {
            statusKind_ = 1;
        }
    } else {
        memset(&status_, 0, sizeof status_);
        statusKind_ = 0;
    }
    return statusKind_ != 0;
}

bool VDirectoryReader::IsLink()
{
    return LoadStatus() && isLink_;
}

bool VDirectoryReader::IsDirectory()
{
    // The listing's own type spares a status call for what is no link.
    if (entry_.d_type == DT_DIR || entry_.d_type == DT_REG)
        return entry_.d_type == DT_DIR;
    return LoadStatus() && S_ISDIR(status_.st_mode);
}

bool VDirectoryReader::IsDanglingLink()
{
    if (entry_.d_type == DT_DIR || entry_.d_type == DT_REG)
        return false;
    return LoadStatus() && statusKind_ == 2;
}

const struct stat& VDirectoryReader::GetEntryStat()
{
    LoadStatus();
    return status_;
}

VPathStatus::VPathStatus(const char* path)
{
    Load(path);
}

VPathStatus::VPathStatus(const wchar_t* path)
{
    VString narrow(path);
    Load(narrow.GetString());
}

void VPathStatus::Load(const char* path)
{
    memset(&status_, 0, sizeof status_);
    failed_ = !RetryTransient([&] { return stat(path, &status_) == 0; });
}
