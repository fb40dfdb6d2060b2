// The site connection of the file-transfer engine: one object per open
// connection to one site (SFTP, SCP, FTP, FTP over TLS, or the local file
// system). Everything above drives a site only through Connection and hears
// results through the owner's IConnectionSink.
//
// The contract every operation keeps: it returns a status at once. 11
// (kStatusPending) means the result comes later through exactly one call on
// the sink, never from inside the operation's own call (the connection goes
// through its ConnectionHelper's deferred events when it has the answer at
// once). Any other status is final and no completion follows; callers send
// such a status down the same path as a later completion. Every completion
// carries the cookie given with the sink as its first argument.
//
// A subclass (the SFTP, SCP and FTP connections) implements the pure
// operations, calls Connection::Initialize first in its own Initialize, and
// Connection::Disconnect last in its own Disconnect. It starts and stops
// the idle timer itself, schedules reconnects on the general timer
// (ScheduleReconnect) and keeps the listing fields (m_listing,
// m_listingComplete, m_listingStatus) as entries arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/log_text.h"
#include "engine/connection/connection_helper.h"
#include "engine/records/file_attributes.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class IInternetAddress;
class IOperatingSystem;
class NetworkConnectionManager;
class Session;
class SessionConfig;

// Open flags of Connection::OpenFile.
const uint32_t kOpenRead = 0x1;
const uint32_t kOpenWrite = 0x2;
const uint32_t kOpenCreateA = 0x4;
const uint32_t kOpenCreateB = 0x8;
const uint32_t kOpenText = 0x10;

// GetAttributes flag: a folder's own entry, not its first entry (an FTP
// LIST of a folder names what is in it; the flag asks for "LIST -d").
const uint32_t kAttributesOfFolderItself = 0x10;

// Change kind of a polled watch's notification: look again.
const uint32_t kWatchChangePoll = 5;
// Handles of polled watches carry this bit.
const uint32_t kPolledWatchBit = 0x80000000u;

// The owner's side. No reference counting: the owner outlives its use of
// the connection and detaches with SetSink(null) before it goes.
class IConnectionSink {
public:
    virtual void OnConnectComplete(uint32_t cookie, uint32_t status) = 0;
    // 0 for an orderly end; 0xE0000016 for the idle time-out.
    virtual void OnConnectionLost(uint32_t cookie, uint32_t reason) = 0;
    // The folder was opened, or could not be (2: no such folder).
    virtual void OnReadDirectoryComplete(uint32_t cookie, uint32_t status) = 0;
    // Entries can be fetched with GetNextEntry; again as more arrive and
    // once when the listing is complete.
    virtual void OnDirectoryEntries(uint32_t cookie, uint32_t status) = 0;
    // Raised by the owner on itself when ClearListing answered other than 11.
    virtual void OnClearListingComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnCreateDirectoryComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnChangeDirectoryComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnGetCurrentDirectoryComplete(uint32_t cookie, uint32_t status, const char* path) = 0;
    virtual void OnRemoveDirectoryComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnOpenFileComplete(uint32_t cookie, uint32_t status) = 0;
    // 0xE10C0003 or 0xE0000019: end of file.
    virtual void OnReadComplete(uint32_t cookie, uint32_t status, IBuffer* buffer) = 0;
    virtual void OnWriteComplete(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) = 0;
    virtual void OnCloseFileComplete(uint32_t cookie, uint32_t status) = 0;
    // A file closed by CloseAside: its close, or its first failed write.
    virtual void OnClosedAsideComplete(uint32_t cookie, uint32_t token, uint32_t status)
    {
        (void)cookie;
        (void)token;
        (void)status;
    }
    virtual void OnDeleteFileComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnRenameComplete(uint32_t cookie, uint32_t status) = 0;
    // The receiver adds its own reference when it keeps the entry.
    virtual void OnGetAttributesComplete(uint32_t cookie, uint32_t status, FileAttributes* entry) = 0;
    virtual void OnGetFileSizeComplete(uint32_t cookie, uint32_t status, uint32_t sizeLow, uint32_t sizeHigh) = 0;
    virtual void OnSetAttributesComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnKeepAliveComplete(uint32_t cookie, uint32_t status) = 0;
    virtual void OnSendCommandComplete(uint32_t cookie, uint32_t status, const VStringArray* reply) = 0;
    // Code 0 on success; a receiver shows a message whose code is not 0.
    virtual void OnMessage(uint32_t cookie, VReportMessageParams* message) = 0;
    virtual void OnSetPermissionsComplete(uint32_t cookie, uint32_t status, const VStringArray* reply) = 0;
    virtual void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) = 0;
    // Whether a line of `level` would be kept past this sink; a connection
    // asks before formatting one.
    virtual bool KeepsLogLevel(uint32_t cookie, uint32_t level)
    {
        (void)cookie;
        (void)level;
        return true;
    }
    virtual void OnStatusMessage(uint32_t cookie, VReportMessageParams* message) = 0;
    virtual void OnDataChannelReady(uint32_t cookie, uint32_t status, uintptr_t address) = 0;
    // 0: (re)connected, folder not known yet; 1: the folder is now known.
    virtual void OnConnectionReady(uint32_t cookie, uint32_t state) = 0;

protected:
    ~IConnectionSink() {}
};

// A sink that only connects and hears the log: every other answer is
// ignored. The derived class still says what a connect and a loss mean.
class ConnectOnlyConnectionSink : public IConnectionSink {
public:
    void OnReadDirectoryComplete(uint32_t, uint32_t) override {}
    void OnDirectoryEntries(uint32_t, uint32_t) override {}
    void OnClearListingComplete(uint32_t, uint32_t) override {}
    void OnCreateDirectoryComplete(uint32_t, uint32_t) override {}
    void OnChangeDirectoryComplete(uint32_t, uint32_t) override {}
    void OnGetCurrentDirectoryComplete(uint32_t, uint32_t, const char*) override {}
    void OnRemoveDirectoryComplete(uint32_t, uint32_t) override {}
    void OnOpenFileComplete(uint32_t, uint32_t) override {}
    void OnReadComplete(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteComplete(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnCloseFileComplete(uint32_t, uint32_t) override {}
    void OnDeleteFileComplete(uint32_t, uint32_t) override {}
    void OnRenameComplete(uint32_t, uint32_t) override {}
    void OnGetAttributesComplete(uint32_t, uint32_t, FileAttributes*) override {}
    void OnGetFileSizeComplete(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void OnSetAttributesComplete(uint32_t, uint32_t) override {}
    void OnKeepAliveComplete(uint32_t, uint32_t) override {}
    void OnSendCommandComplete(uint32_t, uint32_t, const VStringArray*) override {}
    void OnMessage(uint32_t, VReportMessageParams*) override {}
    void OnSetPermissionsComplete(uint32_t, uint32_t, const VStringArray*) override {}
    void OnStatusMessage(uint32_t, VReportMessageParams*) override {}
    void OnDataChannelReady(uint32_t, uint32_t, uintptr_t) override {}
    void OnConnectionReady(uint32_t, uint32_t) override {}

protected:
    ~ConnectOnlyConnectionSink() {}
};

// The receiver of folder-change notifications (the folder comparison).
class IConnectionWatchSink : public IUnknown {
public:
    // The answer of a WatchDirectory that was pending.
    virtual void OnWatchStarted(uint32_t handle, uint32_t cookie, VReportMessageParams* errors) = 0;
    virtual void OnDirectoryChanged(uint32_t handle, uint32_t kind, const char* path, const char* secondPath,
                                    uint32_t cookie, uintptr_t extra) = 0;
    // False: a polled watch only notes the time and reports nothing.
    virtual bool WantsPolling() = 0;
};

class Connection : public IUnknown, public IConnectionHelperSink {
public:
    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual bool IsConnected() = 0;
    // True before the first Connect and after a connection ended: the
    // moment a reconnect may be offered.
    virtual bool IsConnecting() = 0;
    virtual bool IsEncrypted() = 0;
    virtual void GetLastErrorText(VString& out) = 0;
    // Keeps a reference to the session (null allowed) and makes the
    // helper; false with 12 in errors when the helper cannot be made.
    virtual bool Initialize(Session* session, VReportMessageParams* errors);
    virtual uint32_t Connect() = 0;
    // The base part: lets the session go, stops the general timer, forgets
    // reconnects and the current folder; 0.
    virtual uint32_t Disconnect(bool immediate);
    // Holds the new session and lets the old one go; 0.
    virtual uint32_t AttachSession(Session* session);
    virtual uint32_t Rename(const char* from, const char* to) = 0;
    virtual uint32_t CreateDirectory(const char* path) = 0;
    // No path: the current folder. Flags are listing options.
    virtual uint32_t ReadDirectory(uint32_t flags, const char* path) = 0;
    // 0 with the next entry (a reference for the caller); 11 while more
    // will come; 0xE0000012 at the end of a complete listing.
    virtual uint32_t GetNextEntry(FileAttributes** out);
    virtual uint32_t RemoveDirectory(const char* path) = 0;
    // Flag kChangeCheckOnly: the folder is only checked, not listed.
    // kChangeToKnownFolder: the caller has the path typed as a folder by a
    // listing, so the check may send its requests without waiting between.
    enum ChangeFlag : uint32_t { kChangeCheckOnly = 0x1, kChangeToKnownFolder = 0x2 };
    virtual uint32_t ChangeDirectory(const char* path, uint32_t flag) = 0;
    virtual uint32_t ChangeToParentDirectory(uint32_t flag) = 0;
    virtual uint32_t GetCurrentDirectory(VString& out) = 0;
    virtual uint32_t ClearListing() = 0;
    // offset and size as two 32-bit halves, low first; `localPath` and its
    // size describe an upload's source.
    virtual uint32_t OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                              const char* localPath, uint64_t localSize) = 0;
    virtual uint32_t ReadFile(IBuffer* buffer) = 0;
    virtual uint32_t WriteFile(IBuffer* buffer, uint32_t* taken) = 0;
    virtual uint32_t DeleteFile(const char* path) = 0;
    virtual uint32_t CloseFile() = 0;
    virtual uint32_t GetAttributes(const char* path, FileAttributes** entry, uint32_t flags) = 0;
    virtual uint32_t SendKeepAlive() = 0;
    virtual uint32_t SetPermissions(const char* path, uint32_t mode) = 0;
    virtual uint32_t SetAttributes(const char* path, const uint64_t* modificationTime, const char* permissions) = 0;
    // The times and permissions the open file gets before it closes, sent on
    // its handle where the protocol allows, so they need no round trip of
    // their own; a later SetAttributes with the same values answers from
    // that. Nothing in the base.
    virtual void SetAttributesBeforeClose(const uint64_t* modificationTime, const char* permissions);
    // Whether CloseFile may be called while reads or writes are in flight:
    // the close goes out behind them and they are answered before it.
    // False in the base.
    virtual bool ClosesBehindRequests();
    // The open file, all of whose writes have gone out, is closed behind
    // them and set aside, so the next file may open at once; its close
    // answers through OnClosedAsideComplete with `token`, after the answers
    // of its writes (a failed write is the close's status). False, and
    // nothing done, where the connection cannot (the base never can).
    virtual bool CloseAside(uint32_t token);
    // How many blocks of its block size one relay buffer may hold for the
    // open file: a longer read or write goes out as that many requests at
    // once. 1 in the base; 0 for a side that sets no limit of its own.
    virtual uint32_t GetBlocksPerBuffer();
    // A file the caller will open next, after those named before it, with
    // these open flags: the connection may open it on the server now, so
    // that its OpenFile is answered without a round trip. For reading,
    // `reads` are the lengths of the first reads the caller will then make,
    // in order, which may be asked for as well; for writing, `localMode` is
    // the permission bits of the file it will send, as its listing has
    // them (-1 when not known). False when it keeps no more
    // (the base keeps none). An OpenFile of another name lets go of those
    // named before that name.
    virtual bool OpenAhead(const char* path, uint32_t flags, int32_t localMode, const uint32_t* reads,
                           size_t readCount);
    // Whether OpenAhead may still take a file now, before its path is made;
    // false in the base.
    virtual bool HasRoomAhead() const;
    // The permission bits a new file made from the local file `localPath`
    // gets, no wider than its own; -1 when it cannot be asked.
    static int32_t CreationMode(const char* localPath);
    // The files named to OpenAhead and not opened since are let go. Pending
    // while files it made new for writing are removed, or the closes of
    // files let go of are out: once they are done, OnDeleteFileComplete
    // answers. Success in the base.
    virtual uint32_t DropOpenedAhead();
    // The file named to OpenAhead will not be opened by anyone: it is let
    // go as DropOpenedAhead lets go. Where the connection shares its
    // server's handles with others of its session (an SFTP channel), their
    // OpenFile of the name may take the file instead of this connection's.
    virtual void ForgetOpenedAhead(const char* path);
    // 0xE0000001 in the base.
    virtual uint32_t SendCommand(const char* command);
    virtual void SwitchUser(const char* user, const char* password) = 0;
    virtual void PopUser() = 0;
    virtual uint32_t GetFileSystemCapabilities() = 0;
    virtual uint32_t GetUserLevel() = 0;
    // True when set up at once; false with 11 in errors when the answer
    // comes through IConnectionWatchSink::OnWatchStarted; false otherwise.
    virtual bool WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                                VReportMessageParams* errors) = 0;
    // A polled watch (handle with kPolledWatchBit). False with 0 in errors
    // when the global watch interval is 0 (watching is off).
    virtual bool AddDirectoryWatch(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                                   VReportMessageParams* errors);
    // Handles with kPolledWatchBit go to RemoveDirectoryWatch.
    virtual bool UnwatchDirectory(uint32_t handle, VReportMessageParams* errors) = 0;
    // 0xE0000001 in the base.
    virtual uint32_t PrepareDataChannel(uint32_t flags, IInternetAddress* address);
    // A connection acts on the kinds it knows and ignores the others (the
    // FTP connection's data connection settings are kinds 0 to 2).
    enum OptionKind : uint32_t {
        // A local destination closes a written file on the disk thread.
        kOptionCloseOnDiskThread = 0x100,
        // While set (non-zero), the reports of the connection's folder
        // changes and listings go under this cookie instead of the sink's,
        // apart from those of its files.
        kOptionListingCookie = 0x101,
    };
    virtual uint32_t SetOption(uint32_t kind, uintptr_t value);
    // A null sink detaches the owner but keeps the history for
    // GetPreviousSink.
    virtual void SetSink(IConnectionSink* sink, uint32_t cookie);
    virtual bool GetPreviousSink(IConnectionSink** sink, uint32_t* cookie);
    virtual uint32_t GetRootCount() = 0;
    virtual VString GetRootName(uint32_t index) = 0;
    virtual uint32_t GetRootFlags(uint32_t index) = 0;
    // 0: the caller's default block size.
    virtual uint32_t GetWriteBlockSize() = 0;
    virtual uint32_t GetReadBlockSize() = 0;
    virtual bool GetSshConnectionService(IUnknown** out) = 0;
    virtual uint32_t GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits) = 0;
    // The session's rules; null without a session.
    virtual IOperatingSystem* GetOperatingSystem();
    virtual int32_t GetOperatingSystemType();
    // The idle timer on the general timer (none while the global idle
    // time-out is 0 or less). The id, or 0 when the timer already ran.
    virtual unsigned int StartIdleTimer();
    virtual void StopIdleTimer();
    // False when the time-out has passed; else re-armed for what is left.
    virtual bool RestartIdleTimer();
    virtual void OnTimer(unsigned int id) override;
    virtual void OnHelperEvent();
    // Reports OnCloseFileComplete(0) when a sink is set.
    virtual void CompleteCloseFile();
    virtual void PollDirectoryWatches();
    virtual void Reconnect();
    virtual void OnIdleTimeout();

    // IConnectionHelperSink: the base's handlers.
    void OnCloseFileDeferred() override { CompleteCloseFile(); }
    void OnWatchTimer() override { PollDirectoryWatches(); }
    void OnCountdownTimer() override;

    bool RemoveDirectoryWatch(uint32_t handle, VReportMessageParams* errors);
    bool IsReconnectLimitReached() const;
    // The attempts to re-establish the connection made since it last got
    // through.
    int32_t GetReconnectAttempts() const { return m_reconnectAttempts; }
    // The most attempts to re-establish a connection (the command line's
    // /RetryCount before the global one); negative for no limit.
    static int RetryAttemptsAllowed();
    // Seconds between connect attempts (the command line's before the
    // global one), never negative.
    static int RetryDelaySeconds();
    // Which attempt at making the connection is under way, from 1, and how
    // many there may be in all (negative: no limit); "attempt N of M", or
    // "attempt N" without a limit, as the connecting lines show it.
    int ConnectAttempt() const { return m_reconnectAttempts + 1; }
    static int ConnectAttemptsAllowed();
    VString DescribeConnectAttempt() const;
    // A line of the connect ending in "." with the attempt it belongs to
    // before the stop ("Connecting to h:22 (attempt 2 of 3)."); unchanged
    // for an empty attempt.
    static std::string NameConnectAttempt(const std::string& line, const VString& attempt);
    // What a wait between connect attempts shows, in the window's status
    // line and a queue row: "Attempt 2 of 21 to connect to HOST failed:
    // REASON.  Next attempt in 10 seconds." (the last error's text), the
    // seconds counted down while the wait lasts. `begins` (optional) is
    // true only for the line that starts the wait, which the log keeps.
    VString DescribeRetryWait(const char* host, bool* begins = nullptr);
    // How long one step of connecting or of a command may wait for the
    // server: the idle time-out, else the global "Timeout"; 0 for ever.
    static int32_t ServerWaitTimeout();
    void SetUnlimitedReconnects(bool unlimited) { m_unlimitedReconnects = unlimited; }
    bool IsCurrentDirectory(const char* path);
    void DetectRemoteOperatingSystem(const char* text);
    void NotifyStatus(VReportMessageParams* message);
    void NotifyLog(const LogTextItem* items, unsigned int count);
    void LogLine(const char* text, uint32_t kind, uint32_t level);
    bool WantsLogLevel(uint32_t level);
    // A listed name that is no single component of its folder ("a/b",
    // "../x", "/d/x") is a path the server made up, which a copy or delete
    // would follow out of the folder. A name that is not text in the locale
    // widens to nothing, and a path built from it is its folder's. True,
    // with one line naming it, when `name` is either: every listing leaves
    // such an entry out, and the operation counts it from TakeRefusedNames.
    bool RefuseListedName(const char* name);
    // A listed name (or listing line) the conversions cannot read, or one
    // holding a NUL byte, by its bytes, escaped where they are not ASCII
    // text.
    void RefuseUnreadableName(const std::string& name);
    struct RefusedName {
        VString shown;
        bool failed;     // an entry not copied, not a made-up path
        VString reason;  // what the summary says of it
    };
    // The names refused since the last call.
    std::vector<RefusedName> TakeRefusedNames();
    NetworkConnectionManager* GetConnectionManager() const;
    SessionConfig* GetSessionConfig() const;

    Session* GetSession() const { return m_session.Get(); }
    IConnectionSink* GetSink() const { return m_sink; }
    uint32_t GetCookie() const { return m_cookie; }
    const VString& GetCurrentFolder() const { return m_currentFolder; }

    // The most entries one listing holds, generous for any real folder;
    // tests lower it.
    static size_t s_listingEntryBound;

protected:
    // The cookie the report being made goes under.
    virtual uint32_t ReportCookie() const { return m_cookie; }
    struct WatchRecord {
        VString path;
        VUnknownPointer<IConnectionWatchSink> sink;   // null: free
        uint32_t cookie = 0;
        int64_t lastCheck = 0;
    };

    // Seconds since 1970; the clock of the idle timer and the watches.
    virtual int64_t Now() const;
    // The sinks and current folder of its users so far forgotten, as a new
    // connection has none, for a connection that is used again.
    void ForgetUsers();
    // Starts the general timer for the global retry delay and counts the
    // attempt; false when the timer already runs.
    bool ScheduleReconnect();
    // Tells the sink that the next connect attempt comes in `seconds`, then
    // again each second the wait counts down, until EndRetryWait.
    void AnnounceRetryWait(uint32_t seconds);
    void EndRetryWait();
    // Releases the listing entries and starts a new listing.
    void ResetListing();
    // True while the listing may take one more entry (`alsoHeld` more are
    // held aside). The first entry past the bound is refused with one line
    // naming it; the listing then ends as failed, with what it holds.
    bool ListingHasRoom(size_t alsoHeld = 0);
    // A listing past the bound ends failed; `status` otherwise.
    uint32_t ListingEndStatus(uint32_t status) const;
    // The global options through the application; 0 without them.
    static int32_t GlobalIdleTimeout();
    static int32_t GlobalWatchInterval();

    IConnectionSink* m_sink;
    uint32_t m_cookie;
    VUnknownPointer<Session> m_session;
    int32_t m_reconnectAttempts;
    unsigned int m_reconnectPending;
    // The wait before the next connect attempt: when it ends, and the
    // seconds the sink was last told; -1 while none runs.
    std::chrono::steady_clock::time_point m_retryDeadline;
    int m_retrySecondsShown = -1;
    bool m_retryWaitBegins = false;
    unsigned int m_idleTimer;
    int64_t m_idleStart;
    VString m_currentFolder;
    VString m_secondText;
    bool m_unlimitedReconnects;
    VUnknownPointer<ConnectionHelper> m_helper;
    std::vector<VUnknownPointer<FileAttributes>> m_listing;
    bool m_listingCut = false;
    std::vector<RefusedName> m_refusedNames;
    uint32_t m_listingPosition;
    bool m_listingComplete;
    uint32_t m_listingStatus;
    std::vector<WatchRecord> m_watches;
    int32_t m_activeWatches;
    IConnectionSink* m_lastSink;
    uint32_t m_lastCookie;
    IConnectionSink* m_previousSink;
    uint32_t m_previousCookie;
};

// Detaches the owner, disconnects at once, releases and clears the pointer.
void ReleaseConnection(Connection*& connection);

// One listing entry for the protocol log:
// "<type><perms> <size> <date/time> <name> (S)".
VString FormatListingEntryForLog(const char* name, uint32_t typeBits, const char* permissions, const uint64_t* size,
                                 const uint64_t* modificationTime);
