// Files over POSIX calls with the open semantics of the Windows file
// interface: access bits, creation dispositions and share modes, the latter
// enforced with advisory flock locks.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>

#include "foundation/text/vstring.h"

#include "foundation/base/platform_types.h"

// The system's own file errors, left as the last error (GetErrno).
const uint32_t kErrorEndOfFile = 0xE10C0003u;        // "Reached the end of the file."
const uint32_t kErrorSharingViolation = 0xE10C000Bu; // another process holds the file
const uint32_t kErrorNoUnicodeMapping = 0xE10C0014u; // text that does not decode
const uint32_t kErrorLinkAtName = 0xE10C0022u;       // kFlagNoFollow met a link
const uint32_t kErrorFileOfAnotherUser = 0xE10C0023u; // kFlagOwnFileOnly met one
const uint32_t kErrorPipeOrSocket = 0xE10C0024u;     // kFlagNoPipe met one

// Access bits of VFile::Open.
const unsigned kAccessRead = 0x80000000u;    // implies kAccessReadData
const unsigned kAccessWrite = 0x40000000u;   // implies kAccessWriteData | kAccessAppendData
const unsigned kAccessReadData = 0x1;
const unsigned kAccessWriteData = 0x2;
const unsigned kAccessAppendData = 0x4;

// Creation dispositions of VFile::Open.
const unsigned kCreateNew = 1;        // fail when the file exists
const unsigned kCreateAlways = 2;     // create or truncate
const unsigned kOpenExisting = 3;
const unsigned kOpenAlways = 4;       // open or create; EEXIST left when it existed
const unsigned kTruncateExisting = 5;

// Share-mode bits: what other openers may do while this file is open.
const unsigned kShareRead = 0x1;
const unsigned kShareWrite = 0x2;

// Flag: the name is removed right after the open.
const unsigned kFlagDeleteOnClose = 0x04000000u;
// Flag: a symbolic link at the name is not followed (O_NOFOLLOW); the open
// fails with kErrorLinkAtName, so nothing is written where another user's
// link points.
const unsigned kFlagNoFollow = 0x00200000u;
// Flag: a file that exists already must be the process's user's own; another
// user's fails with kErrorFileOfAnotherUser.
const unsigned kFlagOwnFileOnly = 0x00400000u;
// Flag: a pipe or socket at the name fails with kErrorPipeOrSocket at once,
// where its open would wait for the other end (a device still opens).
const unsigned kFlagNoPipe = 0x00800000u;
// What a file the programs append to at a name the user gave is opened with.
const unsigned kFlagsUserNamedFile = kFlagNoFollow | kFlagOwnFileOnly;

// Permissions that new files and folders get.
class VFilePermissions {
public:
    VFilePermissions() : mode_(0666), owner_(-1), group_(-1) {}
    explicit VFilePermissions(int32_t mode) : mode_(mode), owner_(-1), group_(-1) {}

    void SetMode(int32_t mode) { mode_ = mode; }
    int32_t GetMode() const { return mode_; }
    void SetOwner(uid_t owner) { owner_ = owner; }
    uid_t GetOwner() const { return owner_; }    // (uid_t)-1: leave unchanged
    void SetGroup(gid_t group) { group_ = group; }
    gid_t GetGroup() const { return group_; }    // (gid_t)-1: leave unchanged

private:
    int32_t mode_;
    uid_t owner_;
    gid_t group_;
};

class VFile {
public:
    VFile();
    virtual ~VFile();
    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    // Take effect at the next open.
    void SetShareMode(unsigned mode) { shareMode_ = mode; }
    unsigned GetShareMode() const { return shareMode_; }
    void SetFlags(unsigned flags) { flags_ = flags; }
    void SetPermissions(const VFilePermissions& permissions) { permissions_ = permissions; }

    // False on failure with the last error set; for kOpenAlways the last
    // error reads EEXIST on success when the file already existed, else 0.
    virtual bool Open(const char* path, unsigned access, unsigned disposition);
    virtual bool OpenWide(const wchar_t* path, unsigned access, unsigned disposition);
    // As Open, for a path relative to `folder` that may not leave it: every
    // component is opened without following symbolic links, and an empty
    // name, a leading "/", a ".." component or a link on the way fails with
    // EACCES.
    bool OpenBeneath(const char* folder, const char* relative, unsigned access, unsigned disposition);
    virtual bool Truncate();
    virtual bool Seek(int64_t offset, int whence);
    virtual int64_t GetPosition();

    bool IsOpen() const { return fd_ >= 0 || loaded_ != nullptr; }

    // At the end of the file: true, *read == 0, last error kErrorEndOfFile.
    bool Read(void* buffer, unsigned size, int* read);
    bool ReadAt(void* buffer, unsigned size, int64_t offset, int* read);
    // One line up to LF, CR bytes dropped; true at the end only for a
    // non-empty last line.
    bool ReadLine(VString& line);
    bool Write(const void* data, unsigned length, int* written);
    bool WriteAt(const void* data, unsigned length, int64_t offset, int* written);

    bool GetStatus(struct stat& status);
    int64_t GetSize();

    // POSIX record locks; they wait until granted.
    bool LockRange(int64_t offset, int64_t length, bool exclusive);
    bool UnlockRange(int64_t offset, int64_t length);

    // The creation time is ignored; a null time keeps the file's current one.
    bool SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* modification);

    bool LoadWholeFile(const char* path);
    const unsigned char* GetLoadedData() const { return loaded_.get(); }
    uint64_t GetLoadedSize() const { return loadedSize_; }

    bool CopyTo(VFile& target);
    // A partly written target is removed again.
    bool CopyFile(const char* target, bool overwrite);
    bool CopyFile(const wchar_t* target, bool overwrite);

    // Opens a new file "<folder>/<prefix><hex number>"; with number 0 the
    // numbers 1, 2, ... are tried until a name is free.
    bool CreateTempFile(const char* folder, const char* prefix, unsigned number, VString& path);

    VString GetPath() const { return path_; }
    int GetDescriptor() const { return fd_; }

    void Attach(int fd);
    void AttachLoadedData(unsigned char* data, uint64_t size);   // takes a new[] block
    int Detach();
    void Close();

private:
    bool TruncateFile();
    // `name` relative to the descriptor `folder` (AT_FDCWD: the current
    // folder); `path` is kept as the file's path.
    bool OpenIn(int folder, const char* name, const char* path, unsigned access, unsigned disposition,
                int extraFlags);

    int fd_;
    VString path_;
    unsigned shareMode_;
    unsigned flags_;
    VFilePermissions permissions_;
    std::unique_ptr<unsigned char[]> loaded_;
    uint64_t loadedSize_;
};

// unlink under the retry rule.
bool DeleteFile(const char* path);
bool DeleteFile(const wchar_t* path);
// rename, no retries.
bool MoveFile(const char* from, const char* to);
VString GetTempFolder();
