// The FTP and FTP-over-TLS connection of the file-transfer engine: one FTP
// engine per connection, its sockets from the session's connection
// manager, its login from the session. One request is outstanding at a
// time; each completes through the owner's sink from the engine's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/connection/connection.h"
#include "filesystems/ftp/ftp.h"

class FtpConnection : public VUnknown<Connection> {
public:
    FtpConnection();
    ~FtpConnection() override;

    bool IsConnected() override { return m_loggedIn; }
    bool IsConnecting() override { return !m_loggedIn && m_pending == Pending::None; }
    bool IsEncrypted() override { return m_tlsMode != kFtpTlsNone; }
    void GetLastErrorText(VString& out) override { out = m_lastError.c_str(); }
    bool Initialize(Session* session, VReportMessageParams* errors) override;
    uint32_t Connect() override;
    uint32_t Disconnect(bool immediate) override;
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
    uint32_t GetWriteBlockSize() override { return 0; }
    uint32_t GetReadBlockSize() override { return 65536; }
    bool GetSshConnectionService(IUnknown** out) override;
    uint32_t GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits) override;

    // The TLS mode of a protocol name: none for "FTP" and unknown names.
    static int TlsModeOf(const char* protocol);

    // From the engine's sink.
    void OnEngineConnected(uint32_t status);
    void OnEngineLogin(uint32_t status);
    void OnEngineSystem(int type, uint32_t status);
    // Opened (complete false) or ended (complete true).
    void OnEngineListing(uint32_t status, bool complete);
    void OnEngineListingData();
    void OnEngineRead(uint32_t status, IBuffer* buffer);
    void OnEngineWritten(uint32_t status, IBuffer* buffer, uint32_t bytes);
    void OnEngineReply(uint32_t status, const char* text);
    void OnEngineDisconnected(uint32_t status);
    void OnEngineLog(const FtpLogItem* items, uint32_t count);

private:
    enum class Pending { None, Connect, Login, System, List, Open, Read, Write, Close, Rename, Mkd, Rmd, Cwd, Pwd, Dele, Noop, Chmod, Command };

    // 0xE000000E when a text holds CR, LF or NUL (it would end the command).
    static bool IsSafeArgument(const char* text);
    // Makes the engine request with `kind` outstanding; an answer the
    // engine gives inside the request is delivered from the main loop.
    uint32_t Run(Pending kind, const std::function<uint32_t()>& request);
    void OnDeferredCall() override;
    void Complete(uint32_t status, const char* text);
    void DropEngine();
    // Parses the lines the engine holds into listing entries; names that
    // hold a line end are left out.
    void TakeListingLines();

    VUnknownPointer<FTP> m_ftp;
    VUnknownPointer<IFtpSink> m_engineSink;
    VUnknownPointer<IFtpSocketProvider> m_sockets;
    int m_tlsMode;
    bool m_loggedIn;
    int m_loginKind;
    Pending m_pending;
    bool m_listingOpened;
    uint32_t m_listingExtra;   // the listing parser's state from line to line
    bool m_fileOpen;
    bool m_inRequest;
    std::function<void()> m_deferred;   // an answer given inside a request
    std::string m_lastError;
};

// Registers the connection for "FTP", "FTP/SSL (implicit)" and
// "FTP/SSL (explicit)".
void RegisterFtpConnections();
