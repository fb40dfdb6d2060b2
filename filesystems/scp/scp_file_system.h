// The file system of a site reached over SCP: files move through ScpFile,
// folders are listed by ScpDirectory, and everything else (stat, mkdir,
// rmdir, remove, rename, set-stat, path resolution) runs as a text command
// from the connection's templates, answered by reading its output. Network
// devices get one interactive shell for all commands.
#pragma once

#include <cstdint>
#include <vector>

#include "filesystems/listing/file_system_parser.h"
#include "filesystems/remote_file_system.h"
#include "filesystems/scp/command_text.h"
#include "filesystems/scp/file_system_command_sink.h"
#include "filesystems/scp/remote_execute.h"
#include "filesystems/scp/scp_file.h"
#include "filesystems/scp/shell_remote_execute.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"

namespace Interface {
class ScpFileSystem : public IFileSystem, public IRemoteExecuteSink, public IScpDebugSink {};
}  // namespace Interface

class ScpFileSystem : public VUnknown<Interface::ScpFileSystem> {
public:
    ScpFileSystem(SSH2::IPacketPump* transport, IDeferredProcedureDispatcher* dispatcher,
                  IFileSystemCommandSink* commands);
    ~ScpFileSystem() override;
    ScpFileSystem(const ScpFileSystem&) = delete;
    ScpFileSystem& operator=(const ScpFileSystem&) = delete;

    // How paths are put into the site's commands (default: a POSIX shell,
    // or the device's bare words when the commands run in a shell).
    void SetCommandQuoting(CommandQuoting quoting);

    // IFileSystem
    void Connect(IFileSystemStatusSink* status, IFileSystemDebugSink* debug, uint32_t cookie) override;
    void RemoveSink(IFileSystemStatusSink* status) override;
    void Close() override;
    IFile* CreateFile() override;
    IDirectory* CreateDirectory() override;
    int GetMaxWritePayload() override;
    int GetMaxReadPayload() override { return 0x4000; }
    bool GetDefaultFsAttribs(SSH2::SftpDefaultFsAttribs*) override { return false; }
    bool HasServerNewline() override { return false; }
    bool QueryUnnamed() override { return false; }
    VString GetNewline() override { return VString(); }
    void GetServerDescription(VReportMessageParams*) override {}
    VUnicodeString SanitizeFileName(const wchar_t* name) override;
    bool SupportsCopyFile() override { return false; }
    VString GetReceiptHashAlgorithms() override { return VString(); }
    bool HasVersionAbove1() override { return true; }
    bool UsesUtf8Names() override { return true; }
    void SetNameEncodingMode(unsigned char) override {}
    uint32_t GetSupportedAttributeMask() override { return 0x2C; }
    int GetProtocolVersion() override { return 6; }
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
    void SetListingParser(IFileSystemParser* parser) override;
    void SetOption(unsigned char value) override;
    unsigned char GetOption() override;

    // IRemoteExecuteSink
    void OnComplete(IReportMessageParams* status, void* context) override;
    void OnOutputLine(const char* line) override;
    void OnErrorOutput(const char* text) override;
    // IScpDebugSink
    void OnDebugText(const char* text) override { OnErrorOutput(text); }

private:
    enum RequestKind { kStatusRequest, kStatRequest, kPathRequest };
    struct Request {
        RequestKind kind;
        VUnknownPointer<IStatSink> stat;
        VUnknownPointer<IPathSink> path;
        VUnknownPointer<IFileSystemSink> status;
        uint32_t cookie = 0;
        VString fullPath, parent, name;
    };
    struct Connected {
        VUnknownPointer<IFileSystemStatusSink> status;
        VUnknownPointer<IFileSystemDebugSink> debug;
        uint32_t cookie;
    };

    // Formats the template with the paths and runs it for `request`, which
    // it owns from here on.
    void Run(Request* request, const VString& pattern, const char* path1, const char* path2 = nullptr);
    // Answers `request` with `status` from the dispatcher and frees it.
    void FailLater(Request* request, uint32_t code);
    void Answer(Request& request, IReportMessageParams* status);
    void Unsupported(IFileSystemSink* sink, uint32_t cookie);
    void UnsupportedPath(IPathSink* sink, uint32_t cookie);
    VUnknownPointer<IFileSystemParser> Parser();

    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<SSH2::IPacketPump> m_transport;
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<IFileSystemCommandSink> m_commands;
    VUnknownPointer<IFileSystemParser> m_parser;
    bool m_utf8 = true;
    CommandQuoting m_quoting = CommandQuoting::kPosixQuoted;
    VUnknownPointer<RemoteExecute> m_current;
    VUnknownPointer<ShellRemoteExecute> m_shell;
    std::vector<Connected> m_connected;
    std::vector<VString> m_output;
    std::vector<VString> m_errors;
    uint32_t m_maxWritePayload = 0;
    unsigned char m_option = 0;
};
