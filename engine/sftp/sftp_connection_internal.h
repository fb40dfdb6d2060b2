// What the parts of SFTPConnection share: the sinks that carry one request's
// answer back to a member, the message codes, and the log kinds.
#pragma once

#include <cstdint>

#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sshcm_transport.h"

// The SSH connection of its own that one file of a network device travels
// over, known to the manager by its id.
struct SFTPConnection::FileTransportRequest {
    uint32_t id = 0;
    NetworkConnectionManager* manager = nullptr;   // owned reference
    VUnknownPointer<SshcmTransport> transport;
    uint64_t size = 0;
};

namespace sftpconnection {

// Log kinds beside LogTextKind: the server's diagnostics and failures.
const uint32_t kLogDebug = 5;
// Blocks of a relay buffer on the plain SFTP stream: with the transfer's
// default four buffers, 64 requests in flight. A write's data waits in the
// channel's window as well, so half as many keep an upload as fast, with a
// MiB less resident; a download with half as many is slower.
const uint32_t kStreamBlocksPerBuffer = 16;
const uint32_t kStreamWriteBlocksPerBuffer = 8;
const uint32_t kLogError = 6;

const uint32_t kMsgEstablished = 0x613D0015;       // "Connection to %1 established."
const uint32_t kMsgLoggingIn = 0x613D004A;         // "Logging in ..."
const uint32_t kMsgEstablishing = 0x613D0017;      // "Establishing a connection to %1 ..."
const uint32_t kMsgNoRename = 0xE13D0018;          // "The server does not support the rename command."
const uint32_t kMsgDeterminingSize = 0x613D0019;   // "Determining transfer size ..."
const uint32_t kMsgAttributesUnsupported = 0x613D001A;
const uint32_t kMsgResolved = 0x613D0025;          // "Resolved RealPath: %1"
const uint32_t kMsgRealPathFailed = 0x613D0026;    // "RealPath failed (%1): %2"
const uint32_t kMsgNotAFolder = 0x613D0027;        // "RealPath resolved a non-directory type (%2): %1"
const uint32_t kMsgSetAttributesFailed = 0xE13D0028;
const uint32_t kMsgSwitchUserFailed = 0xE13D0029;
const uint32_t kMsgPopUserFailed = 0xE13D002A;
const uint32_t kMsgOpenedFolder = 0x613D002B;      // "Opened directory: %1"
const uint32_t kMsgOpenFolderFailed = 0x613D002C;  // "Open directory failed: %1 (%2)"
const uint32_t kMsgScpCommandFailed = 0xE13D009C;  // "SCP command failed."
const uint32_t kMsgChannelClosed = 0xE13D00CE;     // "Channel Closed."
const uint32_t kMsgShellInput = 0x613D0066;        // "The SCP shell command '%1' requires input."

// One request's answer, handed to a member of the connection. The sink
// holds the connection while the request is outstanding.
class StatusSink : public VUnknown<IFileSystemSink> {
public:
    using Member = void (SFTPConnection::*)(IReportMessageParams*, uint32_t);
    StatusSink(SFTPConnection* owner, Member member) : m_owner(AddRefPointer(owner)), m_member(member) {}
    void OnComplete(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        (m_owner.Get()->*m_member)(report, cookie);
    }

private:
    VUnknownPointer<SFTPConnection> m_owner;
    Member m_member;
};

class StatSink : public VUnknown<IStatSink> {
public:
    using Member = void (SFTPConnection::*)(IReportMessageParams*, const SSH2::SftpAttributes*, uint32_t);
    StatSink(SFTPConnection* owner, Member member) : m_owner(AddRefPointer(owner)), m_member(member) {}
    void OnStatError(IFileSystem*, IReportMessageParams* report, uint32_t cookie) override
    {
        VReportMessageParams failure(0xE0000001);
        (m_owner.Get()->*m_member)(report ? report : &failure, nullptr, cookie);
    }
    void OnStat(IFileSystem*, const SSH2::SftpAttributes* attributes, uint32_t cookie) override
    {
        (m_owner.Get()->*m_member)(nullptr, attributes, cookie);
    }

private:
    VUnknownPointer<SFTPConnection> m_owner;
    Member m_member;
};

class PathSink : public VUnknown<IPathSink> {
public:
    using Member = void (SFTPConnection::*)(IReportMessageParams*, const char*, const SSH2::SftpAttributes*,
                                            uint32_t);
    PathSink(SFTPConnection* owner, Member member) : m_owner(AddRefPointer(owner)), m_member(member) {}
    void OnPath(IFileSystem*, IReportMessageParams* report, const char* name, const SSH2::SftpAttributes* attributes,
                uint32_t cookie) override
    {
        // A multi-name answer reaches the member once.
        if (m_answered)
            return;
        m_answered = true;
        (m_owner.Get()->*m_member)(report, name, attributes, cookie);
    }

private:
    VUnknownPointer<SFTPConnection> m_owner;
    Member m_member;
    bool m_answered = false;
};

// The SFTP channel's debug lines, passed on to the connection while it
// keeps its file system. The channel may outlive the connection (a file
// still holding it), so it holds this relay and not the connection.
class DebugRelay : public VUnknown<SSH2::IDebugOutput> {
public:
    explicit DebugRelay(SFTPConnection* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    void PrintV(int level, const char* format, va_list args) override
    {
        if (m_owner)
            m_owner->PrintV(level, format, args);
    }

private:
    SFTPConnection* m_owner;   // not a reference
};

}  // namespace sftpconnection
