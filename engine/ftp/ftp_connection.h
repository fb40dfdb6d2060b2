// The FTP and FTP-over-TLS connection of the file-transfer engine: one FTP
// engine per connection, its sockets from the session's connection
// manager, its login from the session. One request is outstanding at a
// time; each completes through the owner's sink from the engine's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/connection/connection.h"
#include "filesystems/ftp/ftp.h"

class IFtpSslConfig;

class FtpConnection : public VUnknown<Connection> {
public:
    FtpConnection();
    ~FtpConnection() override;

    // Bytes per read or write of a transfer, either way.
    static const uint32_t kBlockSize = 65536;
    // Blocks one relay buffer may hold for a download: the data connection
    // is a stream, so a longer read only means fewer socket calls and file
    // writes. An upload keeps one block a write, which the send buffer takes
    // whole.
    static const uint32_t kReadBlocksPerBuffer = 4;

    // Not once the control connection has gone, even before the loss is
    // reported: a request failed by that loss is the connection's, not the
    // server's answer.
    bool IsConnected() override { return m_loggedIn && m_ftp && m_ftp->IsConnected(); }
    bool IsConnecting() override { return !m_loggedIn && m_step != 0; }
    bool IsEncrypted() override { return m_tlsMode != kFtpTlsNone; }
    void GetLastErrorText(VString& out) override { out = m_lastError.c_str(); }
    bool Initialize(Session* session, VReportMessageParams* errors) override;
    uint32_t Connect() override;
    uint32_t Disconnect(bool immediate) override;
    // Connects again (to the host and port of the last connect) and logs in
    // for the new session.
    uint32_t AttachSession(Session* session) override;
    uint32_t Rename(const char* from, const char* to) override;
    uint32_t CreateDirectory(const char* path) override;
    uint32_t ReadDirectory(uint32_t flags, const char* path) override;
    uint32_t RemoveDirectory(const char* path) override;
    uint32_t ChangeDirectory(const char* path, uint32_t flag) override;
    uint32_t ChangeToParentDirectory(uint32_t flag) override;
    uint32_t GetCurrentDirectory(VString& out) override;
    uint32_t ClearListing() override;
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
    uint32_t SendCommand(const char* command) override;
    void SwitchUser(const char*, const char*) override {}
    void PopUser() override {}
    uint32_t GetFileSystemCapabilities() override { return 0; }
    uint32_t GetUserLevel() override { return 0; }
    bool WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                        VReportMessageParams* errors) override;
    bool UnwatchDirectory(uint32_t handle, VReportMessageParams* errors) override;
    uint32_t GetRootCount() override { return 0; }
    VString GetRootName(uint32_t) override { return VString(); }
    uint32_t GetRootFlags(uint32_t) override { return FileAttributes::kRootOther; }
    uint32_t GetWriteBlockSize() override;
    uint32_t GetReadBlockSize() override { return kBlockSize; }
    uint32_t GetBlocksPerBuffer() override { return m_fileForWriting ? 1 : kReadBlocksPerBuffer; }
    bool GetSshConnectionService(IUnknown** out) override;
    uint32_t GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits) override;
    // Kind 0 the data connection type (2 passive), 1 and 2 the receive and
    // send buffer sizes.
    uint32_t SetOption(uint32_t kind, uintptr_t value) override;
    uint32_t PrepareDataChannel(uint32_t flags, IInternetAddress* address) override;
    void Reconnect() override;
    void OnIdleTimeout() override;

    // The TLS mode of a protocol name: none for "FTP" and unknown names.
    static int TlsModeOf(const char* protocol);

    // Where the engine takes its control and data sockets from, instead of
    // the session's connection manager; from the next connect on.
    void SetSocketProvider(IFtpSocketProvider* sockets) { m_givenSockets = AddRefPointer(sockets); }

    // From the engine's sink; an answer the engine gives inside a request
    // comes here from the main loop.
    void Deliver(std::function<void()> answer);
    void OnEngineConnected(uint32_t status, const std::string& zone);
    void OnEngineLogin(uint32_t status);
    void OnEngineSystem(int type, uint32_t status);
    void OnEngineFeatures();
    void OnEngineUtf8Option();
    void OnEngineStat(const std::string& lines, uint32_t status, bool machine, bool utf8);
    void OnEngineSite(const std::string& lines, uint32_t status);
    void OnEngineCommand(const std::string& lines, uint32_t status);
    void OnEngineChangeDirectory(uint32_t status);
    void OnEngineCurrentDirectory(uint32_t status, const std::string& path);
    void OnEngineSize(uint32_t status, uint64_t size);
    void OnEngineDataChannel(uint32_t status, uint32_t word);
    // Opened (complete false) or ended (complete true).
    void OnEngineListing(uint32_t status, bool complete);
    void OnEngineListingData();
    void OnEngineRead(uint32_t status, IBuffer* buffer);
    void OnEngineWritten(uint32_t status, IBuffer* buffer, uint32_t bytes);
    void OnEngineTransferClosed(uint32_t status);
    void OnEngineReply(uint32_t status, const char* text);
    void OnEngineDisconnected(uint32_t status);
    void OnEngineLog(const FtpLogItem* items, uint32_t count);

private:
    enum class Pending {
        None, Connect, List, Open, Read, Write, Close, Rename, Mkd, Rmd, Cwd, Pwd, Dele, Noop, Chmod, Command,
        Stat, Size, SetAttr, Prepare
    };
    // The post-login steps, in their order; kIdle when none runs.
    enum : int {
        kStepNew = -1, kStepConnecting = 0, kStepIdle = 1, kStepCommands = 2, kStepSystem = 3, kStepFeatures = 4,
        kStepUtf8 = 5, kStepMask = 6, kStepPermissions = 7, kStepAttributes = 8, kStepLinks = 9
    };
    // Which credential a login sends next.
    enum Credential { kCredentialUser, kCredentialPassword, kCredentialAccount };
    // Whose completion a failed login goes to.
    enum Completion { kCompleteConnect = 0, kCompleteChangeDirectory = 1, kCompleteCurrentDirectory = 2 };
    enum RetryKind { kRetryConnect, kRetryUser, kRetryPassword };

    // 0xE000000E when a text holds CR, LF or NUL (it would end the command).
    static bool IsSafeArgument(const char* text);
    static bool CanPrompt();
    // 0 when logged in, no request is outstanding and the texts may go
    // into a command.
    uint32_t CheckReady(const char* text = "", const char* second = "") const;
    // The command that sets a file's modification time, empty when the
    // server offers none.
    std::string TimeCommand(const char* path, const uint64_t* modificationTime) const;
    // Keeps the server's last reply as the error text of a failure.
    void SetLastError(uint32_t status);
    // Makes the engine request with `kind` outstanding; an answer the
    // engine gives inside the request is delivered from the main loop.
    uint32_t Run(Pending kind, const std::function<uint32_t()>& request);
    void OnDeferredCall() override;
    void NoticeLostControl();
    void Complete(uint32_t status, const char* text);
    // Ends the connect (or the request a login interrupted) with `status`.
    void FinishConnect(uint32_t status);
    void DropEngine();
    bool MakeEngine();
    // The session's certificate, or the global one when it asks for that;
    // none for an empty path. False, logged, when the file does not load.
    bool LoadClientCertificate(IFtpSslConfig* ssl, VUnknownPointer<VCertificate>& certificate);
    uint32_t StartConnect();
    void ReadServerZone(const std::string& zone);
    uint32_t StartLogin();
    uint32_t SendCredential(Credential which, Completion completion);
    uint32_t SendLoginText(const VString& text, int kind);
    // Starts the login again after a 530 or 332 in the middle of the work.
    void LoginAgain(uint32_t status, Completion completion);
    uint32_t ScheduleRetry(RetryKind kind);
    // Runs the post-login steps from the current one; 11 while one waits.
    uint32_t RunPostLoginSteps();
    void ContinuePostLogin(uint32_t stepStatus = 0);
    uint32_t ProxyLoginStart();
    // "user@host", with ":port" (style 8) or " port" when the port is not 21.
    std::string SiteUser(const VString& user, bool withPort) const;
    uint32_t SendFirewallPassword(int kind);
    void OnProxyOpenReply(uint32_t status);
    void Status(uint32_t code, const char* argument = nullptr);
    bool ResolvesLinks() const;
    void ResolveNextLink();
    void FinishListing();
    // The entry of the path whose attributes were asked for; status 2 when
    // the server said there is none.
    uint32_t FindAttributes(const std::string& lines, bool machine, bool utf8, FileAttributes& entry);
    // Parses the lines the engine holds into listing entries; names that
    // hold a line end are left out. The engine's status at the end.
    uint32_t TakeListingLines();

    VUnknownPointer<FTP> m_ftp;
    VUnknownPointer<IFtpSink> m_engineSink;
    VUnknownPointer<IFtpSocketProvider> m_sockets;
    VUnknownPointer<IFtpSocketProvider> m_givenSockets;
    int m_tlsMode;
    bool m_loggedIn;
    Pending m_pending;
    int m_step;
    Completion m_completion;
    size_t m_postLoginIndex;
    std::string m_siteHost;
    uint16_t m_sitePort;
    bool m_proxyLogin;
    bool m_proxyLoginDone;
    std::string m_firewallHost;
    uint16_t m_firewallPort;
    int m_firewallType;
    std::string m_attributesPath;
    uint32_t m_attributesFlags = 0;   // the GetAttributes flags under way
    // A DELE or RNFR the server refused with 5xx, which says nothing of why:
    // the item is looked for, so that one that is not there answers 2 as on
    // the other protocols (ftp_connection_listing.cpp).
    Pending m_probeFor = Pending::None;
    uint32_t m_probedStatus = 0;
    std::string m_probedError;
    std::string m_operationPath;   // the path of the DELE or RNFR under way
    bool StartMissingProbe(Pending pending, uint32_t status);
    void FinishMissingProbe(uint32_t statStatus);
    // The time change that follows the SITE chmod of one SetAttributes,
    // and the first failure of the two.
    std::string m_timeCommand;
    uint32_t m_attributesStatus = 0;
    std::string m_pendingFolder;   // the folder of the CWD outstanding
    int32_t m_sendBufferSize;
    int32_t m_receiveBufferSize;
    int m_dataConnectionType;
    bool m_listingOpened;
    uint32_t m_listingExtra;   // the listing parser's state from line to line
    std::vector<VUnknownPointer<FileAttributes>> m_links;   // waiting to be resolved
    size_t m_linkIndex;
    bool m_fileOpen;
    bool m_fileForWriting = false;   // what the last open asked for
    // The owner closed the file while its open was outstanding: the open's
    // answer closes the transfer, and only the close is reported.
    bool m_closeAfterOpen = false;
    bool m_inRequest;
    std::function<void()> m_deferred;   // an answer given inside a request
    std::string m_lastError;
};

// A fact line of MLSD or MLST; unlike the plain parser it keeps a symbolic
// link (type "OS.unix=symlink" or "OS.unix=slink:target") as a link entry
// instead of dropping it.
bool ParseFtpMachineLine(const std::string& line, bool utf8, FileAttributes& entry);

// Registers the connection for "FTP", "FTP/SSL (implicit)" and
// "FTP/SSL (explicit)".
void RegisterFtpConnections();
