#include "foundation/files/vfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/files/file_retry.h"
#include "foundation/base/platform_utils.h"
#include "foundation/time/time_functions.h"

namespace {

const unsigned kCopyChunk = 4096;

// time_t is 64 bits here, so file times past 2038 survive.
time_t FileTimeToTimeT(const FILETIME& ft)
{
    return time_t(FileTicksToUnix(FileTimeToUInt64(ft)));
}

// openat(2) under the retry rule; -1 with errno on failure.
int OpenRetried(int folder, const char* path, int flags, mode_t mode)
{
    int fd = -1;
    RetryTransient([&] {
        fd = openat(folder, path, flags, mode);
        return fd >= 0;
    });
    return fd;
}

// Whether `name` in `folder` is a pipe or a socket; errno as it was.
bool IsPipeAt(int folder, const char* name, bool follow)
{
    int saved = errno;
    struct stat status;
    bool pipe = fstatat(folder, name, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
    errno = saved;
    return pipe;
}

// close(2) that leaves errno as it was: used on failure paths.
void CloseKeepingError(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

VFile::VFile() : fd_(-1), shareMode_(kShareRead | kShareWrite), flags_(0), loadedSize_(0)
{
}

VFile::~VFile()
{
    Close();
}

bool VFile::Open(const char* path, unsigned access, unsigned disposition)
{
    return OpenIn(AT_FDCWD, path, path, access, disposition, 0);
}

bool VFile::OpenBeneath(const char* folder, const char* relative, unsigned access, unsigned disposition)
{
    Close();
    std::string rest = relative ? relative : "";
    if (rest.empty() || rest[0] == '/') {
        SetErrno(EACCES);
        return false;
    }
    int at = OpenRetried(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (at < 0)
        return false;
    std::string last;
    for (size_t start = 0;;) {
        size_t slash = rest.find('/', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            CloseKeepingError(at);
            SetErrno(EACCES);
            return false;
        }
        if (slash == std::string::npos) {
            last = part;
            break;
        }
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        int next = OpenRetried(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        CloseKeepingError(at);
        if (next < 0) {
            // A link met on the way reads ELOOP or ENOTDIR: refused, not missing.
            if (errno == ELOOP || errno == ENOTDIR)
                SetErrno(EACCES);
            return false;
        }
        at = next;
    }
    if (last.empty() || last == ".") {
        CloseKeepingError(at);
        SetErrno(EACCES);
        return false;
    }
    std::string path = std::string(folder) + "/" + rest;
    bool ok = OpenIn(at, last.c_str(), path.c_str(), access, disposition, O_NOFOLLOW);
    CloseKeepingError(at);
    if (!ok && errno == ELOOP)
        SetErrno(EACCES);
    return ok;
}

bool VFile::OpenIn(int folder, const char* name, const char* path, unsigned access, unsigned disposition,
                   int extraFlags)
{
    Close();   // a descriptor left open would leak, and keep its lock
    path_ = path;
    if (access & kAccessWrite)
        access |= kAccessWriteData | kAccessAppendData;
    if (access & kAccessRead)
        access |= kAccessReadData;

    bool read = access & kAccessReadData;
    bool write = access & kAccessWriteData;
    bool append = access & kAccessAppendData;
    int flags = O_RDONLY;
    if (read && (write || append))
        flags = O_RDWR;
    else if (write || append)
        flags = O_WRONLY;
    // A program the client starts must not inherit the file (nor its lock).
    flags |= extraFlags | O_CLOEXEC;
    if (flags_ & kFlagNoFollow)
        flags |= O_NOFOLLOW;
    // Without it the open of a pipe waits for its other end.
    if (flags_ & kFlagNoPipe)
        flags |= O_NONBLOCK;
    if (append && !write)
        flags |= O_APPEND;

    // Others may write: no lock. Others may only read: shared. No sharing:
    // exclusive.
    int lock = 0;
    if (!(shareMode_ & kShareWrite))
        lock = (shareMode_ & kShareRead) ? LOCK_SH : LOCK_EX;

    // Cut only once the lock shows nobody else has the file, and once the
    // owner is checked.
    bool cutLate = lock || (flags_ & kFlagOwnFileOnly);
    bool truncateLater = false;
    switch (disposition) {
    case kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case kCreateAlways:
        flags |= O_CREAT;
        if (cutLate)
            truncateLater = true;
        else
            flags |= O_TRUNC;
        break;
    case kOpenAlways:
        flags |= O_CREAT | O_EXCL;
        break;
    case kTruncateExisting:
        if (cutLate)
            truncateLater = true;
        else
            flags |= O_TRUNC;
        break;
    default:
        break;
    }

    mode_t mode = (mode_t)permissions_.GetMode();
    bool existed = false;
    int fd = OpenRetried(folder, name, flags, mode);
    if (fd < 0 && disposition == kOpenAlways && errno == EEXIST) {
        existed = true;
        fd = OpenRetried(folder, name, flags & ~O_EXCL, mode);
    }
    if (fd < 0) {
        if (errno == ELOOP && (flags_ & kFlagNoFollow))
            SetErrno(kErrorLinkAtName);
        else if (errno == ENXIO && (flags_ & kFlagNoPipe) && IsPipeAt(folder, name, !(flags & O_NOFOLLOW)))
            SetErrno(kErrorPipeOrSocket);   // not a device without its driver
        return false;
    }
    struct stat owned;
    if ((flags_ & kFlagOwnFileOnly) && fstat(fd, &owned) == 0 && owned.st_uid != geteuid()) {
        close(fd);
        SetErrno(kErrorFileOfAnotherUser);
        return false;
    }

    if (lock) {
        bool locked = RetryTransient([&] { return flock(fd, lock | LOCK_NB) == 0; },
                                     kRetryInterrupt);
        if (!locked) {
            if (errno == EWOULDBLOCK)
                SetErrno(kErrorSharingViolation);
            CloseKeepingError(fd);
            return false;
        }
    }
    // One look, once locked, serves both checks below.
    struct stat opened;
    bool stated = (truncateLater || (flags_ & kFlagNoPipe)) && fstat(fd, &opened) == 0;
    if (flags_ & kFlagNoPipe) {
        if (!stated) {
            // The look itself failed: its reason, not a pipe's.
            CloseKeepingError(fd);
            return false;
        }
        if (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode)) {
            close(fd);
            SetErrno(kErrorPipeOrSocket);
            return false;
        }
        // What it opened reads and writes as it would have without it.
        if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            CloseKeepingError(fd);
            return false;
        }
    }
    fd_ = fd;
    // Devices and pipes have no length to cut (O_TRUNC ignores them too).
    // An empty file is left alone: on ext4 cutting one makes its close
    // write it out at once, a disk write per new file.
    if (truncateLater && stated && (!S_ISREG(opened.st_mode) || opened.st_size == 0))
        truncateLater = false;
    if (truncateLater && !TruncateFile()) {
        int saved = errno;
        Close();
        errno = saved;
        return false;
    }
    if (flags_ & kFlagDeleteOnClose)
        RetryTransient([&] { return unlinkat(folder, name, 0) == 0; });

    // Callers of kOpenAlways tell an existing file from a new one by this.
    SetErrno(existed ? EEXIST : 0);
    return true;
}

bool VFile::OpenWide(const wchar_t* path, unsigned access, unsigned disposition)
{
    VString narrow(path);
    return VFile::Open(narrow.GetString(), access, disposition);
}

bool VFile::TruncateFile()
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!RetryTransient([&] { return ftruncate(fd_, 0) == 0; }))
        return false;
    // A position left beyond the new end would leave a hole at the next write.
    return lseek(fd_, 0, SEEK_SET) == 0;
}

bool VFile::Truncate()
{
    return TruncateFile();
}

bool VFile::Seek(int64_t offset, int whence)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return lseek(fd_, (off_t)offset, whence) != (off_t)-1;
}

int64_t VFile::GetPosition()
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    return (int64_t)lseek(fd_, 0, SEEK_CUR);
}

namespace {

// One read, at the file position or at *offset (which leaves the position
// alone); end of file is a success with kErrorEndOfFile as the error.
bool ReadOnce(int fd, void* buffer, unsigned size, const int64_t* offset, int* read)
{
    ssize_t n;
    do {
        n = offset ? ::pread(fd, buffer, size, (off_t)*offset) : ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (read)
        *read = n < 0 ? -1 : (int)n;
    if (n < 0)
        return false;
    if (n == 0)
        SetErrno(kErrorEndOfFile);
    return true;
}

}  // namespace

bool VFile::Read(void* buffer, unsigned size, int* read) { return ReadOnce(fd_, buffer, size, nullptr, read); }

bool VFile::ReadAt(void* buffer, unsigned size, int64_t offset, int* read)
{
    // A positioned read spares the three seeks of saving, moving and
    // restoring the position on every block of a copy.
    return ReadOnce(fd_, buffer, size, &offset, read);
}

bool VFile::ReadLine(VString& line)
{
    line.Empty();
    for (;;) {
        char ch;
        int got = 0;
        if (!Read(&ch, 1, &got))
            return false;
        if (got == 0)
            return !line.IsEmpty();
        if (ch == '\n')
            return true;
        if (ch != '\r')
            line += ch;
    }
}

namespace {

// Continues a short write so that no data is silently dropped; at a given
// offset the file position stays where it was.
bool WriteFully(int fd, const void* data, unsigned length, const int64_t* offset, int* written)
{
    const char* p = static_cast<const char*>(data);
    unsigned done = 0;
    while (done < length) {
        ssize_t n = offset ? ::pwrite(fd, p + done, length - done, (off_t)(*offset + done))
                           : ::write(fd, p + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;   // no progress and no error: the device is full
            if (written)
                *written = 0;
            return false;
        }
        done += (unsigned)n;
    }
    if (written)
        *written = (int)done;
    return true;
}

}  // namespace

bool VFile::Write(const void* data, unsigned length, int* written)
{
    return WriteFully(fd_, data, length, nullptr, written);
}

bool VFile::WriteAt(const void* data, unsigned length, int64_t offset, int* written)
{
    // A positioned write spares the three seeks of saving, moving and
    // restoring the position.
    return WriteFully(fd_, data, length, &offset, written);
}

bool VFile::GetStatus(struct stat& status)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return RetryTransient([&] { return fstat(fd_, &status) == 0; });
}

int64_t VFile::GetSize()
{
    struct stat status;
    if (!GetStatus(status))
        return 0;
    return (int64_t)status.st_size;
}

bool VFile::LockRange(int64_t offset, int64_t length, bool exclusive)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = (off_t)offset;
    lock.l_len = (off_t)length;
    return fcntl(fd_, F_SETLKW, &lock) == 0;
}

bool VFile::UnlockRange(int64_t offset, int64_t length)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = (off_t)offset;
    lock.l_len = (off_t)length;
    return fcntl(fd_, F_SETLKW, &lock) == 0;
}

bool VFile::SetTimes(const FILETIME*, const FILETIME* access, const FILETIME* modification)
{
    struct timespec times[2];
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (access) {
        times[0].tv_sec = FileTimeToTimeT(*access);
        times[0].tv_nsec = 0;
    }
    if (modification) {
        times[1].tv_sec = FileTimeToTimeT(*modification);
        times[1].tv_nsec = 0;
    }
    // An open file is dated through its descriptor: no second look-up of
    // a name that may have changed meanwhile.
    if (fd_ >= 0) {
        int fd = fd_;
        return RetryTransient([&] { return futimens(fd, times) == 0; });
    }
    const char* path = path_.GetString();
    return RetryTransient([&] { return utimensat(AT_FDCWD, path, times, 0) == 0; });
}

bool VFile::LoadWholeFile(const char* path)
{
    if (!Open(path, kAccessRead, kOpenExisting))
        return false;
    int64_t size = GetSize();
    if (size <= 0)
        return true;
    std::unique_ptr<unsigned char[]> block(new unsigned char[(size_t)size]);
    int64_t done = 0;
    while (done < size) {
        unsigned chunk = (unsigned)std::min<int64_t>(size - done, 0x40000000);
        int got = 0;
        if (!Read(block.get() + done, chunk, &got) || got == 0) {
            int saved = errno;
            Close();
            errno = saved;
            return false;
        }
        done += got;
    }
    loaded_ = std::move(block);
    loadedSize_ = (uint64_t)size;
    return true;
}

bool VFile::CopyTo(VFile& target)
{
    if (loaded_) {
        uint64_t done = 0;
        while (done < loadedSize_) {
            unsigned chunk = (unsigned)std::min<uint64_t>(loadedSize_ - done, 0x40000000);
            int written = 0;
            if (!target.Write(loaded_.get() + done, chunk, &written))
                return false;
            done += (unsigned)written;
        }
        return true;
    }
    char buffer[kCopyChunk];
    for (;;) {
        int got = 0;
        if (!Read(buffer, sizeof buffer, &got))
            return false;
        if (got == 0)
            return true;
        int written = 0;
        if (!target.Write(buffer, (unsigned)got, &written))
            return false;
    }
}

bool VFile::CopyFile(const char* target, bool overwrite)
{
    VFile out;
    if (!out.Open(target, kAccessRead | kAccessWrite, overwrite ? kCreateAlways : kCreateNew))
        return false;
    if (CopyTo(out))
        return true;
    int saved = errno;
    out.Close();
    DeleteFile(target);
    errno = saved;
    return false;
}

bool VFile::CopyFile(const wchar_t* target, bool overwrite)
{
    VString narrow(target);
    return CopyFile(narrow.GetString(), overwrite);
}

bool VFile::CreateTempFile(const char* folder, const char* prefix, unsigned number, VString& path)
{
    VString base = folder ? VString(folder) : GetTempFolder();
    if (base.IsEmpty() || base.GetString()[base.GetLength() - 1] != '/')
        base += '/';
    base += prefix ? prefix : "";
    const unsigned access = kAccessRead | kAccessWrite;
    if (number != 0) {
        path.FormatMessage("%1%2!X!", base.GetString(), number);
        return Open(path.GetString(), access, kCreateNew);
    }
    for (unsigned n = 1; n != 0; ++n) {
        path.FormatMessage("%1%2!X!", base.GetString(), n);
        if (Open(path.GetString(), access, kCreateNew))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void VFile::Attach(int fd)
{
    Close();
    fd_ = fd;
}

void VFile::AttachLoadedData(unsigned char* data, uint64_t size)
{
    loaded_.reset(data);
    loadedSize_ = data ? size : 0;
}

int VFile::Detach()
{
    int fd = fd_;
    fd_ = -1;
    loaded_.reset();
    loadedSize_ = 0;
    return fd;
}

void VFile::Close()
{
    if (fd_ >= 0) {
        // The lock goes with the file's last descriptor (close-on-exec keeps
        // it ours): no unlock call of its own.
        close(fd_);
        fd_ = -1;
    }
    loaded_.reset();
    loadedSize_ = 0;
}

bool DeleteFile(const char* path)
{
    return RetryTransient([&] { return unlink(path) == 0; });
}

bool DeleteFile(const wchar_t* path)
{
    VString narrow(path);
    return DeleteFile(narrow.GetString());
}

bool MoveFile(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

VString GetTempFolder()
{
    return VString("/tmp");
}
