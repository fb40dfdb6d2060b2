// The protocol-independent faces of a remote file system, its directories
// and its files, and the sinks their results arrive on.
//
// Every operation that talks to the server takes a sink and a cookie,
// returns nothing and is answered by exactly one call on that sink (a
// listing, a hash list or a multi-name answer by a series ending in one
// final call). A null report means success. A sink handed to an operation
// is referenced until the implementation has called it. Paths are narrow
// texts in the server's name encoding; attributes travel as
// SSH2::SftpAttributes whatever the protocol.
#pragma once

#include <cstdint>
#include <string>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_sinks.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IPacket;
class IFileSystem;
class IDirectory;
class IFile;
class IFileSystemParser;   // a directory-listing parser

// ---- File-system sinks ----

class IFileSystemStatusSink : public IUnknown {
public:
    virtual void OnConnected(IFileSystem* fs, uint32_t cookie) = 0;
    // A null report for an orderly end.
    virtual void OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) = 0;
};

class IFileSystemDebugSink : public IUnknown {
public:
    // Diagnostic text from the server, possibly several lines.
    virtual void OnDebugText(IFileSystem* fs, const char* text) = 0;
};

class IFileSystemSink : public IUnknown {
public:
    virtual void OnComplete(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) = 0;
};

class IStatSink : public IUnknown {
public:
    virtual void OnStatError(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) = 0;
    virtual void OnStat(IFileSystem* fs, const SSH2::SftpAttributes* attributes, uint32_t cookie) = 0;
};

class IVFStatSink : public IUnknown {
public:
    virtual void OnVFStatError(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) = 0;
    virtual void OnVFStat(IFileSystem* fs, const SSH2::SftpFsStats* stats, uint32_t cookie) = 0;
};

class IPathSink : public IUnknown {
public:
    // Once per name of the answer; a failure comes with null name and attributes.
    virtual void OnPath(IFileSystem* fs, IReportMessageParams* report, const char* name,
                        const SSH2::SftpAttributes* attributes, uint32_t cookie) = 0;
};

class IFileHashSink : public IUnknown {
public:
    virtual void OnHashError(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) = 0;
    // One call per block, index from 0.
    virtual void OnHash(IFileSystem* fs, int index, const char* algorithm, const unsigned char* hash, int length,
                        uint32_t cookie) = 0;
    virtual void OnHashesDone(IFileSystem* fs, uint32_t cookie) = 0;
};

// ---- The file system ----

// The most a transfer asks of one write, whatever the peer allows: a
// server may announce packets of up to 4 GB, and each buffer in flight is
// made the write's size. Above the limits real servers announce.
const int kMaxFileSystemWritePayload = 256 * 1024;

class IFileSystem : public IUnknown {
public:
    // The status sink hears OnConnected once ready (at once when it is) and
    // OnDisconnected when the file system goes down or is closed.
    virtual void Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie) = 0;
    virtual void RemoveSink(IFileSystemStatusSink* status) = 0;
    virtual void Close() = 0;
    // New objects owned by the caller; null without a connection.
    virtual IFile* CreateFile() = 0;
    virtual IDirectory* CreateDirectory() = 0;

    virtual int GetMaxWritePayload() = 0;
    virtual int GetMaxReadPayload() = 0;
    virtual bool GetDefaultFsAttribs(SSH2::SftpDefaultFsAttribs* out) = 0;
    virtual bool HasServerNewline() = 0;
    virtual bool QueryUnnamed() = 0;   // false in every file system so far
    virtual VString GetNewline() = 0;
    virtual void GetServerDescription(VReportMessageParams* report) = 0;
    virtual VUnicodeString SanitizeFileName(const wchar_t* name) = 0;
    virtual bool SupportsCopyFile() = 0;
    virtual VString GetReceiptHashAlgorithms() = 0;
    virtual bool HasVersionAbove1() = 0;
    virtual bool UsesUtf8Names() = 0;
    // 0 never UTF-8, 1 always, 2 automatic.
    virtual void SetNameEncodingMode(unsigned char mode) = 0;
    virtual uint32_t GetSupportedAttributeMask() = 0;
    virtual int GetProtocolVersion() = 0;
    virtual bool HasRoots() = 0;
    virtual int GetRootCount() = 0;
    virtual VUnicodeString GetRoot(int index) = 0;
    virtual unsigned char GetRootFlags(int index) = 0;

    virtual void MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                       uint32_t cookie) = 0;
    // flags 0: the default set.
    virtual void Stat(IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) = 0;
    virtual void LStat(IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) = 0;
    virtual void Remove(IFileSystemSink* sink, const char* path, uint32_t cookie) = 0;
    virtual void RmDir(IFileSystemSink* sink, const char* path, uint32_t cookie) = 0;
    virtual void SetStat(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                         uint32_t cookie) = 0;
    virtual void Link(IFileSystemSink* sink, const char* linkPath, const char* existingPath, bool symbolic,
                      uint32_t cookie) = 0;
    virtual void Rename(IFileSystemSink* sink, const char* oldPath, const char* newPath, uint32_t flags,
                        uint32_t cookie) = 0;
    virtual void RealPath(IPathSink* sink, const char* path, const VArray<VString>* compose, unsigned char control,
                          uint32_t cookie) = 0;
    virtual void ReadLink(IPathSink* sink, const char* path, uint32_t cookie) = 0;
    virtual void CopyFile(IFileSystemSink* sink, const char* source, const char* destination, bool overwrite,
                          const SSH2::SftpAttributes& attributes, uint32_t cookie) = 0;
    virtual void GetTempFolder(IPathSink* sink, bool create, const SSH2::SftpAttributes& attributes,
                               uint32_t cookie) = 0;
    // A null or empty user: the current user.
    virtual void GetHomeDirectory(IPathSink* sink, const wchar_t* user, uint32_t cookie) = 0;
    virtual void GetSpaceAvailable(IVFStatSink* sink, const char* path, uint32_t cookie) = 0;
    // The list is filled before the sink call.
    virtual void GetVolumeInformation(IFileSystemSink* sink, const char* path, VArray<SSH2::SftpVolumeInfo>* list,
                                      uint32_t cookie) = 0;
    virtual void CheckFileName(IFileHashSink* sink, const char* path, const char* algorithms, uint64_t start,
                               uint64_t length, uint32_t blockSize, uint32_t cookie) = 0;
    // Answered with cookie 0 and 1.
    virtual void SwitchUser(IFileSystemSink* sink, const wchar_t* user, const wchar_t* password) = 0;
    virtual void RevertUser(IFileSystemSink* sink) = 0;
    virtual bool SupportsSwitchUser() = 0;
    virtual bool QueryReceiptRequirement1(bool* a) = 0;
    virtual bool QueryReceiptRequirement2(bool* a) = 0;
    virtual bool QueryReceiptRequirement3(bool* a, bool* b) = 0;
    virtual bool QueryReceiptRequirement4(bool* a) = 0;
    virtual bool QueryReceiptRequirement5(bool* a) = 0;
    // The parser for listings produced from text (used over SCP).
    virtual void SetListingParser(IFileSystemParser* parser) = 0;
    virtual void SetOption(unsigned char value) = 0;
    virtual unsigned char GetOption() = 0;
};

// ---- Directories ----

class IDirectorySink : public IUnknown {
public:
    virtual void OnOpen(IDirectory* directory, IReportMessageParams* report) = 0;
    virtual void OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                         bool caseSensitive) = 0;
    // A listed name that no path can be made of (it holds a NUL byte), its
    // bytes whole: it is no entry, and a reader that names what it leaves
    // out names it.
    virtual void OnEntryRefused(IDirectory* directory, const std::string& name)
    {
        (void)directory;
        (void)name;
    }
    // Null or end-of-file (0xE10C0003): the normal end.
    virtual void OnReadEnd(IDirectory* directory, IReportMessageParams* report) = 0;
    virtual void OnClose(IDirectory* directory, IReportMessageParams* report) = 0;

    // The change half, reached by QueryInterface(IID_IDirectoryChangeSink).
    class IChange : public IUnknown {
    public:
        virtual void OnAction1(IDirectory* directory, const char* name) = 0;
        virtual void OnAction2(IDirectory* directory, const char* name) = 0;
        virtual void OnAction3(IDirectory* directory, const char* name) = 0;
        virtual void OnRenameAction(IDirectory* directory, const char* oldName, const char* newName) = 0;
        virtual void OnAction254(IDirectory* directory) = 0;
        virtual void OnOtherAction(IDirectory* directory, const char* name) = 0;
        virtual void OnChangesRead(IDirectory* directory, IReportMessageParams* report) = 0;
    };
};

inline const IID IID_IDirectoryChangeSink = {0x5b2c9e10, 0x41a7, 0x4d3e,
                                             {0x8f, 0x21, 0x6a, 0x0c, 0x93, 0x5d, 0x17, 0x01}};

class IDirectory : public IUnknown {
public:
    virtual void SetCookie(int cookie) = 0;
    virtual int GetCookie() = 0;
    virtual void SetSink(IDirectorySink* sink) = 0;
    virtual void Open(const char* path) = 0;
    virtual void OpenChangeWatch(const char* path, bool subdirectories, uint32_t filter, uint32_t value) = 0;
    virtual void ReadNext() = 0;
    virtual void ReadChanges() = 0;
    // No sink call when the directory was not open.
    virtual void Close() = 0;
    virtual bool IsCaseSensitive() = 0;
};

// ---- Files ----

// Desired-access generic bits, on top of the SFTP access mask.
enum : uint32_t {
    kFileGenericRead = 0x80000000,
    kFileGenericWrite = 0x40000000,
    kFileGenericExecute = 0x20000000,
    kFileGenericAll = 0x10000000,
};

// Open dispositions; any other value opens an existing file.
enum FileDisposition : int {
    kFileCreateNew = 1,
    kFileCreateAlways = 2,
    kFileOpenExisting = 3,
    kFileOpenAlways = 4,
    kFileTruncateExisting = 5,
};

class IFileSink : public IUnknown {
public:
    virtual void OnOpen(IFile* file, uintptr_t cookie, IReportMessageParams* report) = 0;
    // On success the buffer holds the data and its length.
    virtual void OnRead(IFile* file, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer) = 0;
    virtual void OnWrite(IFile* file, uintptr_t cookie, IReportMessageParams* report, IBuffer* buffer,
                         int written) = 0;
    virtual void OnFStat(IFile* file, uintptr_t cookie, IReportMessageParams* report,
                         const SSH2::SftpAttributes* attributes) = 0;
    virtual void OnFSetStat(IFile* file, uintptr_t cookie, IReportMessageParams* report) = 0;
    virtual void OnRequestReceipt(IFile* file, uintptr_t cookie, IReportMessageParams* report, IPacket* reply) = 0;
    virtual void OnSendReceipt(IFile* file, uintptr_t cookie, IReportMessageParams* report) = 0;
    virtual void OnClose(IFile* file, uintptr_t cookie, IReportMessageParams* report) = 0;
};

// Cookies are pointer-sized: the streams pass their own request records.
class IFile : public IUnknown {
public:
    virtual void SetSink(IFileSink* sink) = 0;
    virtual void Reserved1() {}
    // Who else may use the file while it is open (bit 0 read, bit 1 write,
    // 3 no lock); a local file locks by it, remote files ignore it.
    virtual void SetShareMode(unsigned mode) { (void)mode; }
    virtual void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
                      uintptr_t cookie) = 0;
    virtual void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) = 0;
    virtual void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) = 0;
    virtual void FStat(uint32_t flags, uintptr_t cookie) = 0;
    virtual void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) = 0;
    virtual void RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag) = 0;
    virtual void SendReceipt(uintptr_t cookie, const VString& receipt) = 0;
    virtual void Close(uintptr_t cookie) = 0;
    virtual bool IsOpen() = 0;
    // The total size the caller will write (SCP needs it).
    virtual void SetExpectedSize(uint64_t size) = 0;
};

// Message codes the file objects and streams report.
const uint32_t kFsErrEndOfFile = 0xE10C0003;        // "Reached the end of the file."
const uint32_t kFsErrAborted = 0xE10C0009;          // the I/O operation has been aborted
const uint32_t kFsErrCannotRead = 0xE1100100;       // the system cannot read from the device
const uint32_t kFsErrRemoteText = 0xE1110001;       // "%1": the server's own text
const uint32_t kFsErrInvalidParameter = 0xE10C0005;
const uint32_t kFsErrSharingViolation = 0xE10C000B;
const uint32_t kFsErrNoMedia = 0xE10C000C;
const uint32_t kFsErrNoSuchUser = 0xE10C000F;       // no such user or group
const uint32_t kFsErrLockRefused = 0xE10C0010;
const uint32_t kFsErrLockConflict = 0xE10C0011;     // overlaps a locked range
const uint32_t kFsErrDeletePending = 0xE10C0012;
const uint32_t kFsErrInvalidOwner = 0xE111003B;
const uint32_t kFsErrInvalidGroup = 0xE111003C;
const uint32_t kFsErrIsDirectory = 0xE111003D;
const uint32_t kFsErrCannotDelete = 0xE111003E;
const uint32_t kFsWarnQuotaExceeded = 0xA1110004;
const uint32_t kFsWarnTooManyLinks = 0xA1110005;
const uint32_t kFsErrNoData = 0xE1110023;           // reads inside the file kept coming back empty
