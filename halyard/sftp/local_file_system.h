// The local disk behind the remote file-system interface, so the SFTP tab
// treats both sides alike. Every request is answered later, in request
// order, from the dispatcher's thread; only Connect confirms at once.
#pragma once

#include <cstdint>
#include <deque>

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/text/text_codec.h"
#include "foundation/runtime/local_file_worker.h"

// The digests a local receipt can carry, in the order a choice prefers them.
extern const char kLocalHashAlgorithms[];

class LocalFileSystem : public VUnknown<IFileSystem> {
public:
    // A null codec: names are in the locale's encoding.
    LocalFileSystem(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec);
    ~LocalFileSystem() override;
    LocalFileSystem(const LocalFileSystem&) = delete;
    LocalFileSystem& operator=(const LocalFileSystem&) = delete;

    // File systems made afterwards do their disk work on the dispatcher's
    // turns, also where the dispatcher would let a thread of their own do
    // it: for a harness that steps the dispatcher and must see each step end.
    static void SetDiskWorkOnTurns(bool onTurns);

    void Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie) override;
    void RemoveSink(IFileSystemStatusSink* status) override;
    void Close() override;
    IFile* CreateFile() override;
    IDirectory* CreateDirectory() override;

    int GetMaxWritePayload() override { return 0; }
    int GetMaxReadPayload() override { return 0; }
    bool GetDefaultFsAttribs(SSH2::SftpDefaultFsAttribs*) override { return false; }
    bool HasServerNewline() override { return false; }
    bool QueryUnnamed() override { return false; }
    VString GetNewline() override { return VString("\n"); }
    void GetServerDescription(VReportMessageParams* report) override;
    VUnicodeString SanitizeFileName(const wchar_t* name) override { return VUnicodeString(name); }
    bool SupportsCopyFile() override { return false; }
    VString GetReceiptHashAlgorithms() override { return VString(kLocalHashAlgorithms); }
    bool HasVersionAbove1() override { return false; }
    bool UsesUtf8Names() override { return true; }
    void SetNameEncodingMode(unsigned char) override {}
    uint32_t GetSupportedAttributeMask() override { return 0; }
    int GetProtocolVersion() override { return 0; }
    bool HasRoots() override { return false; }
    int GetRootCount() override { return 0; }
    VUnicodeString GetRoot(int) override { return VUnicodeString(); }
    unsigned char GetRootFlags(int) override { return 0; }

    void MkDir(IFileSystemSink* sink, const char* path, const SSH2::SftpAttributes& attributes,
               uint32_t cookie) override;
    void Stat(IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) override;
    void LStat(IStatSink* sink, const char* path, uint32_t flags, uint32_t cookie) override;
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
    void GetSpaceAvailable(IVFStatSink* sink, const char* path, uint32_t cookie) override;
    void GetVolumeInformation(IFileSystemSink* sink, const char* path, VArray<SSH2::SftpVolumeInfo>* list,
                              uint32_t cookie) override;
    void CheckFileName(IFileHashSink* sink, const char* path, const char* algorithms, uint64_t start,
                       uint64_t length, uint32_t blockSize, uint32_t cookie) override;
    void SwitchUser(IFileSystemSink* sink, const wchar_t* user, const wchar_t* password) override;
    void RevertUser(IFileSystemSink* sink) override;
    bool SupportsSwitchUser() override { return false; }
    bool QueryReceiptRequirement1(bool*) override { return false; }
    bool QueryReceiptRequirement2(bool*) override { return false; }
    bool QueryReceiptRequirement3(bool*, bool*) override { return false; }
    bool QueryReceiptRequirement4(bool*) override { return false; }
    bool QueryReceiptRequirement5(bool*) override { return false; }
    void SetListingParser(IFileSystemParser*) override {}
    void SetOption(unsigned char value) override { m_option = value; }
    unsigned char GetOption() override { return m_option; }

private:
    struct SinkEntry {
        VUnknownPointer<IFileSystemStatusSink> status;
        VUnknownPointer<IFileSystemDebugSink> debug;
        uint32_t cookie;
    };

    template <class Work>
    void Post(Work work);
    void Unsupported(IFileSystemSink* sink, uint32_t cookie);
    void StatPath(IStatSink* sink, const char* path, bool followLinks, uint32_t cookie);
    void FinishRealPath(IPathSink* sink, const VString& path, unsigned char control, uint32_t cookie);

    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ITextCodec> m_codec;
    VUnknownPointer<LocalFileWorker> m_worker;   // null: files work on the dispatcher's turns
    VUnknownPointer<VCriticalSection> m_sinkLock;
    std::deque<SinkEntry> m_sinks;
    unsigned char m_option;
};

// "a" and "b" joined by one "/"; "b" alone when it is absolute or "a" is empty.
VString JoinLocalPath(const VString& a, const VString& b);
// Every run of "/" made one.
VString CollapseSlashes(const VString& path);
