// The remote file system over one SFTP channel: each operation is one
// request on the channel and each reply one call on the caller's sink. The
// file system keeps the owners that hear when it is ready or gone, and
// creates the SFTP directories and files. Also here: the report an SFTP
// status becomes, and the helpers of the terminal client's SFTP commands.
#pragma once

#include <memory>

#include <cstdint>

#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_sinks.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/reports/report_message.h"
#include "foundation/containers/varray.h"

// Null for status 0. Codes above 30 count as 4 (failure); the server's
// text, or "General Failure." without one, is the report's first insert.
// A server's generic failure (4) says nothing of what failed, so the
// operation and path, when given, are added to that insert. The caller
// owns the reference.
VReportMessageParams* MakeSftpStatusReport(uint32_t status, const wchar_t* text, const char* operation = nullptr,
                                           const char* path = nullptr);

const uint32_t kFsErrNoSftpChannel = 0xE11000F2;    // "Unable to open channel for the sftp subsystem."
const uint32_t kFsMsgFailureDetail = 0xE1110041;   // the generic failure's text, operation and path
const uint32_t kFsMsgServerVendor = 0x61110020;
const uint32_t kFsMsgNoServerVendor = 0x61110021;

namespace Interface {
class SftpFileSystem : public IFileSystem,
                       public IDeferredProcedure,
                       public SSH2::ISftpChannelSink,
                       public SSH2::IStatSink,
                       public SSH2::IVFStatSink,
                       public SSH2::INameSink,
                       public SSH2::IStatusSink,
                       public SSH2::IExtendedSink {};
}  // namespace Interface

class SftpFileSystem : public VUnknown<Interface::SftpFileSystem> {
public:
    // Registers with the channel as an owner; `closeChannelOnClose` decides
    // whether Close closes the channel or only lets go of it.
    SftpFileSystem(IDeferredProcedureDispatcher* dispatcher, SSH2::SftpChannel* channel, bool closeChannelOnClose);
    ~SftpFileSystem() override;
    SftpFileSystem(const SftpFileSystem&) = delete;
    SftpFileSystem& operator=(const SftpFileSystem&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // IFileSystem
    void Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie) override;
    void RemoveSink(IFileSystemStatusSink* status) override;
    void Close() override;
    IFile* CreateFile() override;
    IDirectory* CreateDirectory() override;
    int GetMaxWritePayload() override;
    int GetMaxReadPayload() override;
    bool GetDefaultFsAttribs(SSH2::SftpDefaultFsAttribs* out) override;
    bool HasServerNewline() override;
    bool QueryUnnamed() override { return false; }
    VString GetNewline() override;
    void GetServerDescription(VReportMessageParams* report) override;
    VUnicodeString SanitizeFileName(const wchar_t* name) override;
    bool SupportsCopyFile() override;
    VString GetReceiptHashAlgorithms() override;
    bool HasVersionAbove1() override;
    bool UsesUtf8Names() override;
    void SetNameEncodingMode(unsigned char mode) override;
    uint32_t GetSupportedAttributeMask() override;
    int GetProtocolVersion() override;
    bool HasRoots() override;
    int GetRootCount() override;
    VUnicodeString GetRoot(int index) override;
    unsigned char GetRootFlags(int index) override;
    void MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
               uint32_t cookie) override;
    void Stat(::IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) override;
    void LStat(::IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) override;
    void Remove(IFileSystemSink* sink, const char* path, uint32_t cookie) override;
    void RmDir(IFileSystemSink* sink, const char* path, uint32_t cookie) override;
    void SetStat(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
                 uint32_t cookie) override;
    void Link(IFileSystemSink* sink, const char* linkPath, const char* existingPath, bool symbolic,
              uint32_t cookie) override;
    void Rename(IFileSystemSink* sink, const char* oldPath, const char* newPath, uint32_t flags,
                uint32_t cookie) override;
    void RealPath(IPathSink* sink, const char* path, const VArray<VString>* compose, unsigned char control,
                  uint32_t cookie) override;
    void ReadLink(IPathSink* sink, const char* path, uint32_t cookie) override;
    void CopyFile(IFileSystemSink* sink, const char* source, const char* destination, bool overwrite,
                  const SSH2::SftpAttributes& attributes, uint32_t cookie) override;
    void GetTempFolder(IPathSink* sink, bool create, const SSH2::SftpAttributes& attributes,
                       uint32_t cookie) override;
    void GetHomeDirectory(IPathSink* sink, const wchar_t* user, uint32_t cookie) override;
    void GetSpaceAvailable(::IVFStatSink* sink, const char* path, uint32_t cookie) override;
    void GetVolumeInformation(IFileSystemSink* sink, const char* path, VArray<SSH2::SftpVolumeInfo>* list,
                              uint32_t cookie) override;
    void CheckFileName(IFileHashSink* sink, const char* path, const char* algorithms, uint64_t start,
                       uint64_t length, uint32_t blockSize, uint32_t cookie) override;
    void SwitchUser(IFileSystemSink* sink, const wchar_t* user, const wchar_t* password) override;
    void RevertUser(IFileSystemSink* sink) override;
    bool SupportsSwitchUser() override;
    bool QueryReceiptRequirement1(bool* a) override;
    bool QueryReceiptRequirement2(bool* a) override;
    bool QueryReceiptRequirement3(bool* a, bool* b) override;
    bool QueryReceiptRequirement4(bool* a) override;
    bool QueryReceiptRequirement5(bool* a) override;
    void SetListingParser(IFileSystemParser*) override {}
    void SetOption(unsigned char value) override;
    unsigned char GetOption() override;

    // IDeferredProcedure: fails a request that could not be sent.
    void Execute(uintptr_t argument) override;

    // The channel's owner events.
    void OnReady() override;
    void OnError(IReportMessageParams* report) override;
    void OnClosed(SSH2::SftpChannel* channel, IReportMessageParams* report) override;
    void OnErrorText(const char* text) override;

    // Replies; `context` is the request's record.
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override;
    void OnStat(uint32_t status, const wchar_t* text, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnVFStat(uint32_t status, const wchar_t* text, const SSH2::SftpFsStats* stats, uintptr_t context) override;
    void OnName(uint32_t status, const wchar_t* text, const VString* name, const SSH2::SftpAttributes* attributes,
                uintptr_t context) override;
    void OnExtendedReply(SSH2::SSHPacket* packet, uintptr_t context) override;

    // One request: through which sink interface it is answered.
    enum RequestKind { kAttributes = 0, kSpace = 1, kStatus = 2, kName = 3, kHash = 4 };
    struct Request {
        RequestKind kind;
        VUnknownPointer<IUnknown> sink;   // the caller's sink of that kind
        uint32_t cookie;
        bool answered;
        const char* operation;   // named with the path in a generic failure; null: neither
        VString path;
    };

private:
    struct Owner {
        VUnknownPointer<IFileSystemStatusSink> status;
        VUnknownPointer<IFileSystemDebugSink> debug;
        uint32_t cookie = 0;
    };
    class RequestRelay;

    VUnknownPointer<SSH2::SftpChannel> TakeChannel();   // a counted copy, or null
    static void Describe(Request* request, const char* operation, const char* path);
    // The relay the channel answers `request` through; it owns the record.
    VUnknownPointer<IUnknown> MakeRelay(std::unique_ptr<Request> request);
    // Null when the request went to the dispatcher to be failed there.
    VUnknownPointer<SSH2::SftpChannel> Begin(std::unique_ptr<Request>& request);
    static std::unique_ptr<Request> NewRequest(RequestKind kind, IUnknown* sink, uint32_t cookie);
    void LetGoOfChannel();
    void DisconnectOwners(IReportMessageParams* report);
    void DeliverStatus(Request* request, uint32_t status, const wchar_t* text);

    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<SSH2::SftpChannel> m_channel;
    bool m_ready;
    bool m_closeChannelOnClose;
    bool m_closeAsked;   // by an owner's Close: the end that follows is orderly
    bool m_registered;
    VArray<Owner> m_owners;
    VUnicodeString m_forbiddenCharacters;
    unsigned char m_option;
};

// Carries the results of one "check-file-name" request to the caller.
namespace Interface {
class HashSink : public SSH2::IHashSink, public SSH2::IStatusSink, public IDeferredProcedure {};
}  // namespace Interface

class HashSink : public VUnknown<Interface::HashSink> {
public:
    HashSink(IFileHashSink* sink, IFileSystem* fs, uint32_t cookie);
    ~HashSink() override;
    HashSink(const HashSink&) = delete;
    HashSink& operator=(const HashSink&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    void OnHash(uint32_t index, const char* algorithm, const unsigned char* hash, uint32_t length,
                uintptr_t context) override;
    // Status 1 ends the hashes; any other is a failure.
    void OnStatus(uint32_t status, const wchar_t* text, uintptr_t context) override;
    // Fails the request that could not be sent.
    void Execute(uintptr_t argument) override;

private:
    VUnknownPointer<IFileHashSink> m_sink;
    VUnknownPointer<IFileSystem> m_fs;
    uint32_t m_cookie;
};

// ---- Helpers of the SFTP commands ----

// Splits a path whose last component holds wildcards. Without wildcards
// the path is unescaped in place and both outputs stay empty. False when a
// wildcard lies before the last "/".
bool SplitWildcardPath(VUnicodeString& path, VUnicodeString& directory, VUnicodeString& pattern);

// Only what makes the entry writable: a clear read-only bit, or the
// permissions plus owner write.
SSH2::SftpAttributes* MakeWritableAttributes(const SSH2::SftpAttributes& attributes);

// Mode 0 files only, 1 directories only, other modes every entry.
bool MatchListingEntry(int mode, const wchar_t* pattern, const wchar_t* literal, const wchar_t* name,
                       const SSH2::SftpAttributes& attributes, bool caseSensitive);

VUnicodeString ConcatenateTexts(const VUnicodeString& text, const wchar_t* a, const wchar_t* b);
