// The connection of SFTP (mode 0) and SCP (mode 1) sessions. It does no
// protocol work itself: it takes an SSH2 transport from the session's
// SSH2ConnectionManager, asks it for the remote file system of its mode,
// and turns every Connection operation into file-system requests and every
// answer into one completion on the owner's sink. In SCP mode it also tells
// the file system which shell commands the server understands and answers
// the prompts of a device shell.
//
// Main thread only; a completion is never raised inside the call that
// asked for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/sftp/file_translator.h"
#include "engine/sftp/network_manager_sink.h"
#include "filesystems/remote_file_system.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/scp/file_system_command_sink.h"
#include "filesystems/stream_file.h"
#include "foundation/runtime/debug_output.h"

class SSH2ConnectionManager;
class SshcmTransport;
namespace sftpconnection {
class DebugRelay;
}

namespace Interface {
class SFTPConnection : public Connection,
                       public IDirectorySink,
                       public IDirectorySink::IChange,
                       public IFileSystemStatusSink,
                       public IFileSystemDebugSink,
                       public IStreamFileSink,
                       public IFileSystemCommandSink,
                       public IFileTranslatorSink,
                       public SSH2::IDebugOutput,
                       public INetworkConnectionManagerSink {};
}  // namespace Interface

class SFTPConnection : public VUnknown<Interface::SFTPConnection> {
public:
    enum Mode : int32_t { kSftp = 0, kScp = 1 };
    // Files a connection opens ahead: with the open file and those closing
    // aside (or the one closing behind its requests), no more than 16
    // handles on the server.
    static const size_t kOpenAheadFiles = 14;

    explicit SFTPConnection(int32_t mode);
    ~SFTPConnection() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // Connection
    bool IsConnected() override { return m_connected; }
    bool IsConnecting() override { return !m_connected && m_connectProgress != 0; }
    bool IsEncrypted() override;
    void GetLastErrorText(VString& out) override;
    uint32_t Connect() override;
    uint32_t Disconnect(bool immediate) override;
    uint32_t AttachSession(Session* session) override;
    uint32_t Rename(const char* from, const char* to) override;
    uint32_t CreateDirectory(const char* path) override;
    uint32_t ReadDirectory(uint32_t flags, const char* path) override;
    uint32_t RemoveDirectory(const char* path) override;
    uint32_t ChangeDirectory(const char* path, uint32_t flags) override;
    uint32_t ChangeToParentDirectory(uint32_t flags) override { return ChangeDirectory("..", flags); }
    uint32_t GetCurrentDirectory(VString& out) override;
    uint32_t ClearListing() override;
    uint32_t SetOption(uint32_t kind, uintptr_t value) override;
    // A new owner never gets the reports of the last one's listing apart.
    void SetSink(IConnectionSink* sink, uint32_t cookie) override
    {
        m_listingCookie = 0;
        m_listingTag = 0;
        Connection::SetSink(sink, cookie);
    }
    uint32_t OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                      const char* localPath, uint64_t localSize) override;
    uint32_t ReadFile(IBuffer* buffer) override;
    uint32_t WriteFile(IBuffer* buffer, uint32_t* taken) override;
    uint32_t DeleteFile(const char* path) override;
    uint32_t CloseFile() override;
    uint32_t GetAttributes(const char* path, FileAttributes** entry, uint32_t flags) override;
    uint32_t SendKeepAlive() override;
    uint32_t SetPermissions(const char* path, uint32_t mode) override;
    uint32_t SetAttributes(const char* path, const uint64_t* modificationTime, const char* permissions) override;
    void SetAttributesBeforeClose(const uint64_t* modificationTime, const char* permissions) override;
    bool ClosesBehindRequests() override;
    bool CloseAside(uint32_t token) override;
    uint32_t GetBlocksPerBuffer() override;
    bool OpenAhead(const char* path, uint32_t flags, int32_t localMode, const uint32_t* reads,
                   size_t readCount) override;
    bool HasRoomAhead() const override;
    uint32_t DropOpenedAhead() override;
    void ForgetOpenedAhead(const char* path) override;
    void OnFileAnswersDeferred() override;
    void SwitchUser(const char* user, const char* password) override;
    void PopUser() override;
    uint32_t GetFileSystemCapabilities() override;
    uint32_t GetUserLevel() override { return uint32_t(m_userLevel); }
    bool WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                        VReportMessageParams* errors) override;
    bool UnwatchDirectory(uint32_t handle, VReportMessageParams* errors) override;
    uint32_t GetRootCount() override;
    VString GetRootName(uint32_t index) override;
    uint32_t GetRootFlags(uint32_t index) override;
    uint32_t GetWriteBlockSize() override;
    uint32_t GetReadBlockSize() override;
    bool GetSshConnectionService(IUnknown** out) override;
    uint32_t GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits) override;
    void Reconnect() override;
    void OnIdleTimeout() override;
    void OnTimer(unsigned int id) override;

    // What the session asks of SFTP and SCP sessions before it has a
    // connection.
    static bool CanChangeAttributes(int32_t mode, int32_t osType) { return mode == kSftp || osType == 1; }
    static bool CanSetPermissions(int32_t mode, int32_t osType) { return mode == kSftp || osType == 1; }

    // Every status of the file system becomes an engine status here, and
    // is kept as the last error.
    uint32_t MapStatus(IReportMessageParams* status);
    // 13 for a Cisco server, 14 for NetScreen, else 1.
    int32_t DetectDeviceType();

    // IConnectionHelperSink: the shell prompt, shown from the main loop.
    void OnDeferredObject(IUnknown* object) override;
    void OnDeferredCall() override;

    // IDirectorySink::IChange
    void OnAction1(IDirectory* directory, const char* name) override;
    void OnAction2(IDirectory* directory, const char* name) override;
    void OnAction3(IDirectory* directory, const char* name) override;
    void OnRenameAction(IDirectory* directory, const char* oldName, const char* newName) override;
    void OnAction254(IDirectory* directory) override;
    void OnOtherAction(IDirectory* directory, const char* name) override;
    void OnChangesRead(IDirectory* directory, IReportMessageParams* report) override;

    // INetworkConnectionManagerSink
    void OnTransportConnected(uint32_t status, uint32_t cookie) override;
    void OnTransportReady(uint32_t status, SshcmTransport* transport, uint32_t cookie) override;
    void OnTransportClosed(uint32_t status, uint32_t cookie) override;
    void OnLogText(const char* text, uint32_t kind, uint32_t flags, uint32_t cookie) override;
    bool QueryRetry(uint32_t* delaySeconds, const char* reason) override;
    void OnConnecting() override;
    void OnConnectStarted() override;
    void OnConnectUnanswered(const char* reason) override;

    // IFileSystemStatusSink
    void OnConnected(IFileSystem* fs, uint32_t cookie) override;
    void OnDisconnected(IFileSystem* fs, IReportMessageParams* report, uint32_t cookie) override;
    // IFileSystemDebugSink
    void OnDebugText(IFileSystem* fs, const char* text) override;

    // IStreamFileSink
    void OnOpen(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) override;
    void OnRead(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer) override;
    void OnWrite(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer,
                 uint32_t written) override;
    void OnFStat(IStreamFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) override;
    void OnRequestReceipt(IStreamFile*, uintptr_t, IReportMessageParams*, IPacket*) override {}
    void OnSendReceipt(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnClose(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) override;

    // IDirectorySink
    void OnOpen(IDirectory* directory, IReportMessageParams* report) override;
    void OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                 bool caseSensitive) override;
    void OnEntryRefused(IDirectory* directory, const std::string& name) override;
    void OnReadEnd(IDirectory* directory, IReportMessageParams* report) override;
    void OnClose(IDirectory* directory, IReportMessageParams* report) override;

    // IFileSystemCommandSink
    void GetRealPathCommand(IString* pattern, unsigned char control) override;
    void GetStatCommand(IString* pattern) override;
    void GetChangeDirectoryCommand(IString* pattern) override;
    void GetListCommand(IString* pattern) override;
    void GetMkDirCommand(IString* pattern) override;
    void GetRmDirCommand(IString* pattern) override;
    void GetRemoveCommand(IString* pattern) override;
    void GetRenameCommand(IString* pattern) override;
    void GetSetStatCommand(IString* pattern, const SSH2::SftpAttributes& attributes) override;
    bool UseShell() override;
    bool GetPrompt(unsigned index, IString* pattern, int* kind, bool* trailingBlanks, IString* response,
                   bool* secret, IUnknown** context) override;
    bool GetInitialCommand(unsigned index, IString* command) override;
    bool CheckOutputLine(const char* line, IReportMessageParams** status) override;
    bool DisplayShellPrompt(const char* command, const char* prompt, bool secret, IUnknown* context,
                            IShellPromptResponseSink* sink) override;
    void CancelShellPrompt() override;

    // IFileTranslatorSink
    void OnTranslationComplete(uint64_t size, uint32_t status) override;

    // SSH2::IDebugOutput
    void PrintV(int level, const char* format, va_list args) override;

    // Answers of single requests, reached through the request sinks.
    void OnInitialPathResolved(IReportMessageParams* status, const char* path, const SSH2::SftpAttributes* attributes,
                               uint32_t cookie);
    void OnRealPathResolved(IReportMessageParams* status, const char* path, const SSH2::SftpAttributes* attributes,
                            uint32_t cookie);
    void OnLinkStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes, uint32_t index);
    void OnAttributesStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes, uint32_t cookie);
    void OnSizeStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes, uint32_t cookie);
    void OnRenamed(IReportMessageParams* status, uint32_t cookie);
    void OnDirectoryCreated(IReportMessageParams* status, uint32_t cookie);
    void OnDirectoryRemoved(IReportMessageParams* status, uint32_t cookie);
    void OnFileDeleted(IReportMessageParams* status, uint32_t cookie);
    void OnPermissionsSet(IReportMessageParams* status, uint32_t cookie);
    void OnAttributesSet(IReportMessageParams* status, uint32_t cookie);
    void OnUserSwitched(IReportMessageParams* status, uint32_t cookie);
    void OnUserPopped(IReportMessageParams* status, uint32_t cookie);
    void ReportUserChange(IReportMessageParams* status, int32_t step, uint32_t failure);

    // The entry of a listing or a stat, as the engine keeps it.
    static void ConvertAttributes(const SSH2::SftpAttributes& in, FileAttributes& out);
    // The entry type bits of an SFTP file type.
    static uint32_t TypeBitsOf(const SSH2::SftpAttributes& in);
    // Trailing "/" removed while the name is longer than one character.
    static VString StripTrailingSlashes(const char* name);

protected:
    uint32_t ReportCookie() const override;

private:
    // What a folder change or listing reports goes under the listing
    // cookie: from its calls and answers (a scope each), and, by the
    // channel's report tag, what the channel itself logs of the requests
    // they led to; files on the connection meanwhile report under the
    // sink's own.
    class ListingReports {
    public:
        explicit ListingReports(SFTPConnection* connection);
        ~ListingReports();
        ListingReports(const ListingReports&) = delete;
        ListingReports& operator=(const ListingReports&) = delete;

    private:
        // Held: the reports' sink may let the connection go meanwhile.
        VUnknownPointer<SFTPConnection> m_connection;
        SSH2::SftpChannel::ReportTagScope m_tagged;
    };
    uint32_t m_listingCookie = 0;
    // Unique to one listing's stretch under its cookie: a late answer of an
    // earlier one never matches.
    uint32_t m_listingTag = 0;
    int m_listingScopes = 0;
    void OnAsideAttributesSet(IReportMessageParams* status, uint32_t cookie);
    struct ClosedAside;
    ClosedAside* FindAside(IStreamFile* stream);
    void AnswerClosedAside(IStreamFile* stream, IReportMessageParams* status);
    // The connection is gone: nothing closed aside answers any more.
    void ForgetClosedAside();
    struct DirectorySlot {
        int32_t kind = -1;   // -1 free, 0 listing, 1 change-folder check, 2 watch
        VUnknownPointer<IDirectory> folder;
        VString path;
        VUnknownPointer<IConnectionWatchSink> watchSink;
        uint32_t cookie = 0;
        void Reset();
    };
    struct SymbolicLinkInfo {
        VString name;
        SSH2::SftpAttributes attributes;
    };
    struct FileTransportRequest;

    // The attributes SetAttributes sends; false when none are asked for.
    bool BuildAttributes(const uint64_t* modificationTime, const char* permissions,
                         SSH2::SftpAttributes& attributes);
    // True when the values are the ones sent before the close.
    bool MatchesEarlyAttributes(const VString& path, const uint64_t* modificationTime, const char* permissions) const;

    // Paths to and from the server's form.
    VString ToServerPath(const char* path);
    VString ToServerName(const char* name);
    VString FromServerName(const char* name);
    bool UsesUtf8();

    uint32_t CreateFileSystem();
    uint32_t ScheduleReconnect(uint32_t* delay, bool startTimer);
    uint32_t RetryAfterFailure()
    {
        uint32_t delay = 0;
        return ScheduleReconnect(&delay, true);
    }
    void SetUpRemoteSystem(const char* folder);
    void AnnounceConnecting();
    void ReleaseFileSystem();
    // Drops the open file's stream; nobody hears of it again.
    void LetGoOfStream();
    void ReleaseTransport();
    void CheckClosed();
    void OnChannelClosed(uint32_t code, bool atConnect);
    void ForgetCurrentFolder();
    void LogStatusText(IReportMessageParams* status, uint32_t kind);
    void LogMessage(const VReportMessageParams& message, uint32_t kind);
    VString HostName();

    // Folders.
    int32_t AllocateDirectorySlot(int32_t kind);
    DirectorySlot* SlotOf(IDirectory* directory);
    IDirectory* OpenSlotFolder(int32_t slot);
    void AddListingEntry(const VString& name, const SSH2::SftpAttributes& attributes, bool link = false);
    void FinishListing();
    uint32_t ForwardChange(uint32_t kind, IDirectory* directory, const char* first, const char* second);
    bool ResolveLinks();
    void FormatEntryForLog(const VString& name, const SSH2::SftpAttributes& attributes);

    // Files.
    // The plain SFTP stream of one file, attached to a new file of the
    // file system; null when none can be made.
    VUnknownPointer<StreamFile> NewPlainStream();
    // A read of the file opened ahead under the server path, taken as
    // the open file: its open is answered from the main loop if it came
    // back already. False when there is none (those named before it go).
    bool AdoptOpenedAhead(const VString& path, uint32_t flags);
    // Moves here the file of the server path another connection of the
    // same channel opened ahead; false when none has it.
    bool TakeLentAhead(const VString& path);
    void StopLending();
    void AnswerOpen(IReportMessageParams* status);
    struct OpenedAhead;
    void LetGoOfOpenedAhead(OpenedAhead& ahead);
    // A file opened ahead for writing was made by that open: let go of
    // unused, it is removed once its open is known to have made it.
    void RemoveMadeAhead(OpenedAhead& ahead);
    void OnMadeAheadRemoved(IReportMessageParams*, uint32_t);
    // DropOpenedAhead's answer, once nothing it let go of is outstanding.
    void AnswerDropWhenDone();
    // The answers of the reads made ahead go to the caller's reads in order,
    // those made behind them after them; then a close answered early.
    void DeliverHeldReads();
    // The caller reads otherwise than was read ahead: the file is opened
    // again and its reads go out once it is.
    void ReopenForReads();
    uint32_t OpenStream(uint64_t size, SSH2::IPacketPump* transport);
    uint32_t OpenDeviceTransport(uint64_t size);
    void OnFileTransportReady(uint32_t status, SshcmTransport* transport, uint32_t cookie);
    void OnFileTransportClosed(uint32_t cookie);
    FileTransportRequest* FindFileTransport(uint32_t cookie);

    // The waits on the server (sftp_connection_waits.cpp). While an SFTP
    // file system lives, the general timer checks how long its channel has
    // waited for an answer (its start-up, a request); a wait as long as the
    // server time-out ends the connection, naming the step. SCP's files keep
    // the idle time-out of an open file (the Start/StopFileIdleTimer pair).
    void StartServerWatch();
    void StopServerWatch();
    void OnServerWatch();
    // Milliseconds without the answer awaited, -1 when none is awaited;
    // `step` says what was awaited, as the time-out names it.
    int64_t ServerQuietMs(std::string& step);
    void OnServerSilent(const std::string& step, int32_t seconds);
    void StartFileIdleTimer();
    void StopFileIdleTimer();

    // Shell commands.
    int32_t CommandType(bool detect);
    void CommandTemplate(IString* out, int operation, unsigned char control);

    SSH2ConnectionManager* Manager() const;

    int32_t m_mode;
    VUnknownPointer<IFileSystem> m_fileSystem;
    VUnknownPointer<NetworkConnectionManager> m_manager;
    VUnknownPointer<SshcmTransport> m_transport;
    bool m_transportClosed = false;
    uint32_t m_transportCloseCode = 0;
    bool m_reconnectRequested = false;
    // A time-out is closing the connection (the idle time-out, a server
    // that did not answer): its end is reported with this status, not as an
    // orderly close.
    uint32_t m_closingStatus = 0;
    VUnknownPointer<SSH2::SftpChannel> m_channel;   // the SFTP file system's, for its waits
    bool m_serverWatch = false;
    int32_t m_watchSeconds = 0;   // the time-out the running watch was set with
    std::chrono::steady_clock::time_point m_watchStart;
    bool m_currentFolderKnown = false;
    int32_t m_connectProgress = -1;
    VReportMessageParams m_lastError;
    // Why the last connect failed, as the transport said; a later request's
    // failure takes its place.
    VString m_connectFailure;
    // Which attempt made the transport's connection, for its lines.
    VString m_connectAttempt;
    bool m_connected = false;
    VUnknownPointer<IStreamFile> m_stream;
    struct HeldRead {
        VUnknownPointer<IBuffer> target;   // the caller's buffer, once it asked
        VUnknownPointer<IBuffer> ahead;    // read into ahead; null for the caller's own
        uint32_t length = 0;               // what the read ahead asked for
        bool answered = false;
        VUnknownPointer<VReportMessageParams> status;   // a failed read's
    };
    struct OpenedAhead {
        VString path;   // the server's form
        uint32_t flags = 0;
        // Opened for writing: made new (an existing file is never opened
        // ahead, so one let go of leaves nothing behind).
        bool write = false;
        VUnknownPointer<IStreamFile> stream;   // null once its open failed
        bool answered = false;
        VUnknownPointer<VReportMessageParams> status;   // a failed open's
        std::vector<uint32_t> readLengths;   // asked for once it is open
        std::deque<HeldRead> reads;
    };
    std::deque<OpenedAhead> m_ahead;   // in the order they will be opened
    bool m_lending = false;   // among the connections others take files from
    // Those let go of while their open was out: removed if it made them.
    std::deque<OpenedAhead> m_unwanted;
    // Read ahead and let go of: their closes are out.
    std::deque<VUnknownPointer<IStreamFile>> m_closingAhead;
    int m_removalsOut = 0;
    bool m_dropAnswerOwed = false;
    // The open file's answers held here: an adopted open's, given from the
    // main loop; the reads made ahead, and the caller's behind them; the
    // close of a file read ahead whole, answered here while its stream
    // closes on its own; a new opening for reads that did not match.
    struct HeldState {
        bool answerOwed = false;
        VUnknownPointer<VReportMessageParams> answer;
        bool aheadOnly = false;   // every read of the open file was made ahead
        bool madeAhead = false;   // a write opened ahead, its answer not yet given
        bool closing = false;
        bool closeOwed = false;
        bool reopening = false;
        bool closeAfterReopen = false;
    };
    struct HeldAnswers : HeldState {
        std::deque<HeldRead> reads;
        // As a new one, without the allocations a new deque makes.
        void Reset()
        {
            static_cast<HeldState&>(*this) = HeldState();
            reads.clear();
        }
    };
    HeldAnswers m_held;
    // Whether m_stream was made to send its close behind the writes.
    bool m_streamClosesBehind = false;
    bool m_openPending = false;
    std::vector<DirectorySlot> m_slots;
    int32_t m_notifiedEntries = 0;
    std::vector<SymbolicLinkInfo> m_links;
    VString m_listingPath;   // the listed folder, where its links are resolved
    size_t m_nextLink = 0;
    int32_t m_userLevel = 0;
    VString m_openPath;
    uint32_t m_openAccess = 0;
    int m_openDisposition = 0;
    uint64_t m_openOffset = 0;
    uint32_t m_openFlags = 0;
    // An upload's new file gets the permission bits of this source.
    VString m_openLocalPath;
    VUnknownPointer<FileTranslator> m_translator;
    // Attributes sent on the open file's handle before its close.
    struct EarlyAttributes {
        enum State { kNone, kSent, kSet, kFailed } state = kNone;
        VString path;
        bool hasTime = false;
        uint64_t modificationTime = 0;
        VString permissions;
    };
    EarlyAttributes m_early;
    // Files closed aside (CloseAside): the answers of their writes, of the
    // attributes sent on their handles and of their closes come to them, in
    // the order sent. Each keeps its handle on the server until its close
    // answers, so they count among the 16 with those opened ahead.
    struct ClosedAside {
        VUnknownPointer<IStreamFile> stream;
        uint32_t token = 0;
        VUnknownPointer<VReportMessageParams> failure;   // the first failed write's
        EarlyAttributes early;
    };
    static const size_t kMostClosedAside = 10;
    std::deque<ClosedAside> m_aside;
    VString m_statName;
    bool m_shellPasswordTried = false;
    bool m_promptOpen = false;
    std::vector<FileTransportRequest*> m_fileTransports;
    VUnknownPointer<sftpconnection::DebugRelay> m_debugRelay;   // the SFTP channel's debug output
};

// Registers the connection for "SFTP" (mode 0) and "SCP" (mode 1).
void RegisterSftpConnections();
