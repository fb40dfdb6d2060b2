#include "engine/ftp/ftp_connection.h"

#include <strings.h>

#include <cstring>

#include "config/model/ftp_ssl_config.h"
#include "engine/base/engine_status.h"
#include "engine/os/operating_system_types.h"
#include "engine/connection/connection_manager.h"
#include "engine/session/session.h"

namespace {

// Reply 331 and 332: the server wants the password or the account next.
const uint32_t kNeedPassword = 0xE0000331;
const uint32_t kNeedAccount = 0xE0000332;

// The engine's answers, passed on to the connection while it lives.
class EngineSink : public VUnknown<IFtpSink> {
public:
    explicit EngineSink(FtpConnection* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

    bool IsActiveModeAllowed() override { return true; }
    void OnConnected(uint32_t status, const char*) override
    {
        if (m_owner)
            m_owner->OnEngineConnected(status);
    }
    void OnDisconnected(uint32_t status) override
    {
        if (m_owner)
            m_owner->OnEngineDisconnected(status);
    }
    void OnStructureReply(uint32_t status) override { Reply(status); }
    void OnModeReply(uint32_t status) override { Reply(status); }
    void OnLoginReply(uint32_t status) override
    {
        if (m_owner)
            m_owner->OnEngineLogin(status);
    }
    void OnRenameReply(uint32_t status) override { Reply(status); }
    void OnMakeDirectoryReply(uint32_t status) override { Reply(status); }
    void OnListingOpened(uint32_t status) override
    {
        if (m_owner)
            m_owner->OnEngineListing(status, false);
    }
    void OnListingData(uint32_t) override
    {
        if (m_owner)
            m_owner->OnEngineListingData();
    }
    void OnListingComplete(uint32_t status) override
    {
        if (m_owner)
            m_owner->OnEngineListing(status, true);
    }
    void OnRemoveDirectoryReply(uint32_t status) override { Reply(status); }
    void OnChangeDirectoryReply(uint32_t status) override { Reply(status); }
    void OnCurrentDirectoryReply(uint32_t status, const char* path) override { Reply(status, path); }
    void OnTransferOpened(uint32_t status) override { Reply(status); }
    void OnDataRead(uint32_t status, IBuffer* buffer) override
    {
        if (m_owner)
            m_owner->OnEngineRead(status, buffer);
    }
    void OnDataWritten(uint32_t status, IBuffer* buffer, uint32_t bytes) override
    {
        if (m_owner)
            m_owner->OnEngineWritten(status, buffer, bytes);
    }
    void OnDeleteReply(uint32_t status) override { Reply(status); }
    void OnTransferClosed(uint32_t status) override { Reply(status); }
    void OnStatReply(const char*, uint32_t, bool, bool) override {}
    void OnSiteReply(const char* lines, uint32_t status) override { Reply(status, lines); }
    void OnSystemReply(int type, uint32_t status) override
    {
        if (m_owner)
            m_owner->OnEngineSystem(type, status);
    }
    void OnFeaturesReply() override {}
    void OnNoopReply(uint32_t status) override { Reply(status); }
    void OnSizeReply(uint32_t, uint64_t) override {}
    void OnCommandReply(const char* lines, uint32_t status) override { Reply(status, lines); }
    void OnDataChannelReady(uint32_t, uint32_t) override {}
    void OnLogText(const FtpLogItem* items, uint32_t count) override
    {
        if (m_owner)
            m_owner->OnEngineLog(items, count);
    }
    void OnUtf8OptionReply() override {}

private:
    void Reply(uint32_t status, const char* text = nullptr)
    {
        if (m_owner)
            m_owner->OnEngineReply(status, text);
    }

    FtpConnection* m_owner;   // not a reference: the connection detaches first
};

// The engine's sockets: the socket chain of the session's configuration.
class SessionSockets : public VUnknown<IFtpSocketProvider> {
public:
    explicit SessionSockets(Session* session) : m_session(AddRefPointer(session)) {}

    ISocket* CreateDataSocket(ISocketSink*) override
    {
        NetworkConnectionManager* manager = m_session ? m_session->GetConnectionManager() : nullptr;
        return manager ? manager->CreateDataSocket(nullptr) : nullptr;
    }
    // The engine has closed the socket and lets go of its own reference.
    void ReleaseSocket(ISocket*) override {}

private:
    VUnknownPointer<Session> m_session;
};

// The reply's lines, one string each.
VStringArray ReplyLines(const char* text)
{
    VStringArray lines;
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.Add(VString(line.c_str()));
        start = end + 1;
    }
    return lines;
}

Connection* MakeFtpConnection(Session*)
{
    return new FtpConnection;
}

}  // namespace

FtpConnection::FtpConnection()
    : m_tlsMode(kFtpTlsNone), m_loggedIn(false), m_loginKind(kFtpUser), m_pending(Pending::None),
      m_listingOpened(false), m_listingExtra(0), m_fileOpen(false), m_inRequest(false)
{
}

FtpConnection::~FtpConnection()
{
    DropEngine();
}

int FtpConnection::TlsModeOf(const char* protocol)
{
    if (protocol && strcasecmp(protocol, "FTP/SSL (implicit)") == 0)
        return kFtpTlsImplicit;
    if (protocol && strcasecmp(protocol, "FTP/SSL (explicit)") == 0)
        return kFtpTlsExplicit;
    return kFtpTlsNone;
}

bool FtpConnection::IsSafeArgument(const char* text)
{
    return text == nullptr || strpbrk(text, "\r\n") == nullptr;
}

bool FtpConnection::Initialize(Session* session, VReportMessageParams* errors)
{
    if (!Connection::Initialize(session, errors))
        return false;
    if (session)
        m_tlsMode = TlsModeOf(session->GetConfig()->GetTransferProtocolName().GetString());
    return true;
}

void FtpConnection::DropEngine()
{
    if (m_engineSink)
        static_cast<EngineSink*>(m_engineSink.Get())->Detach();
    if (m_ftp)
        m_ftp->Abort(kFtpFailure);
    m_ftp = VUnknownPointer<FTP>();
    m_engineSink = VUnknownPointer<IFtpSink>();
    m_sockets = VUnknownPointer<IFtpSocketProvider>();
    m_loggedIn = false;
    m_fileOpen = false;
    m_pending = Pending::None;
    m_deferred = nullptr;
}

uint32_t FtpConnection::Connect()
{
    if (m_session == nullptr)
        return kEngineNotConnected;
    if (m_pending != Pending::None)
        return kEngineBusy;
    DropEngine();
    VString host = m_session->GetHostName();
    if (host.IsEmpty() || !IsSafeArgument(host.GetString()) ||
        !IsSafeArgument(m_session->GetUserName().GetString()))
        return kEngineInvalidArgument;
    uint16_t port = m_session->GetPort();
    if (port == 0)
        port = m_tlsMode == kFtpTlsImplicit ? 990 : 21;
    m_engineSink = VUnknownPointer<IFtpSink>(new EngineSink(this));
    if (m_session->GetConnectionManager())
        m_sockets = VUnknownPointer<IFtpSocketProvider>(new SessionSockets(m_session));
    m_ftp = VUnknownPointer<FTP>(new FTP(m_engineSink, m_sockets));
    // Certificate verification with the host name stays on unless this
    // session turns it off.
    IFtpSslConfig* ssl =
        QueryHeldInterface<IFtpSslConfig>(m_session->GetConfig()->GetTransferConnectConfig(), IID_IFtpSslConfig);
    bool noVerify = ssl && ssl->IsCertificateVerificationDisabled();
    bool useCcc = ssl && ssl->UsesCccAfterAuthentication();
    bool clearData = ssl && ssl->UsesUnencryptedDataChannel();
    if (!m_ftp->Initialize(m_tlsMode, nullptr, noVerify, useCcc, clearData, true)) {
        DropEngine();
        return kEngineFailure;
    }
    return Run(Pending::Connect, [&] { return m_ftp->Connect(host.GetString(), port, false); });
}

uint32_t FtpConnection::Disconnect(bool immediate)
{
    DropEngine();
    return Connection::Disconnect(immediate);
}

uint32_t FtpConnection::Run(Pending kind, const std::function<uint32_t()>& request)
{
    m_pending = kind;
    m_inRequest = true;
    m_deferred = nullptr;
    uint32_t status = request();
    m_inRequest = false;
    if (m_deferred) {
        // The engine answered inside the request: the owner hears it from
        // the main loop.
        m_pending = kind;
        if (m_helper && m_helper->PostCall())
            return kStatusPending;
        m_deferred = nullptr;
        m_pending = Pending::None;
        return status == kFtpPending ? kEngineFailure : status;
    }
    if (status != kFtpPending && m_pending == kind)
        m_pending = Pending::None;
    return status;
}

void FtpConnection::OnDeferredCall()
{
    std::function<void()> answer = std::move(m_deferred);
    m_deferred = nullptr;
    if (answer)
        answer();
}

void FtpConnection::OnEngineConnected(uint32_t status)
{
    if (status != 0) {
        Complete(status, nullptr);
        return;
    }
    m_loginKind = kFtpUser;
    VString user = m_session->GetUserName();
    uint32_t sent = m_ftp->SendLogin(user.IsEmpty() ? "anonymous" : user.GetString(), kFtpUser);
    if (sent == kFtpPending)
        m_pending = Pending::Login;
    else
        Complete(sent, nullptr);
}

void FtpConnection::OnEngineLogin(uint32_t status)
{
    uint32_t sent = status;
    if (status == kNeedPassword && m_loginKind == kFtpUser) {
        m_loginKind = kFtpPass;
        VString password = m_session->GetPassword();
        sent = IsSafeArgument(password.GetString()) ? m_ftp->SendLogin(password.GetString(), kFtpPass)
                                                     : kEngineInvalidArgument;
    } else if (status == kNeedAccount && m_loginKind != kFtpAcct) {
        m_loginKind = kFtpAcct;
        VString account = m_session->GetAccount();
        sent = IsSafeArgument(account.GetString()) ? m_ftp->SendLogin(account.GetString(), kFtpAcct)
                                                    : kEngineInvalidArgument;
    } else if (status == kNeedPassword || status == kNeedAccount) {
        sent = kFtpFailure;
    }
    if (sent == kFtpPending)
        return;
    m_pending = Pending::Connect;
    if (sent == 0) {
        m_loggedIn = true;
        // The site's type chooses the listing parser.
        if (m_ftp->System() == kFtpPending) {
            m_pending = Pending::System;
            return;
        }
    }
    Complete(sent, nullptr);
}

void FtpConnection::OnEngineSystem(int type, uint32_t status)
{
    if (status == 0 && type > 0 && m_session->GetOperatingSystemType() == 0) {
        m_session->SetOperatingSystemType(type);
        std::string line = std::string("Remote operating system type is ") + GetOperatingSystemTypeName(type) + ".";
        LogLine(line.c_str(), kLogTextEngine, 1);
    }
    DetectRemoteOperatingSystem(nullptr);
    // A SYST the server refuses or words oddly leaves the type to the session.
    m_pending = Pending::Connect;
    Complete(0, nullptr);
}

void FtpConnection::OnEngineListing(uint32_t status, bool complete)
{
    if (m_pending != Pending::List)
        return;
    if (m_inRequest) {
        m_deferred = [this, status, complete] { OnEngineListing(status, complete); };
        return;
    }
    TakeListingLines();
    IConnectionSink* sink = m_sink;
    if (!complete && status == 0) {
        m_listingOpened = true;
        if (sink)
            sink->OnReadDirectoryComplete(m_cookie, 0);
        return;
    }
    m_pending = Pending::None;
    m_listingComplete = true;
    m_listingStatus = status;
    if (sink == nullptr)
        return;
    if (m_listingOpened)
        sink->OnDirectoryEntries(m_cookie, status);
    else
        sink->OnReadDirectoryComplete(m_cookie, status ? status : kEngineFailure);
}

void FtpConnection::OnEngineListingData()
{
    // Lines that come inside a request wait in the engine for the next call.
    if (m_pending != Pending::List || m_inRequest)
        return;
    size_t before = m_listing.size();
    TakeListingLines();
    // Progress: "more to come" counts as success for the owner.
    if (m_listing.size() > before && m_sink)
        m_sink->OnDirectoryEntries(m_cookie, kStatusSuccess);
}

void FtpConnection::TakeListingLines()
{
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    if (os && !os->HasListingParser())
        DetectRemoteOperatingSystem(nullptr);
    std::string line;
    bool machine = false, utf8 = false;
    while (m_ftp && m_ftp->NextListingLine(line, machine, utf8) == 0) {
        if (os == nullptr || !os->HasListingParser())
            continue;
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        if (os->ParseListingLine(line.c_str(), utf8, *entry, &m_listingExtra) != 0)
            continue;
        const char* name = entry->GetName();
        if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || !IsSafeArgument(name))
            continue;
        m_listing.push_back(entry.Detach());
    }
}

void FtpConnection::OnEngineReply(uint32_t status, const char* text)
{
    if (m_inRequest) {
        std::string copy = text ? text : "";
        bool hasText = text != nullptr;
        m_deferred = [this, status, copy, hasText] { Complete(status, hasText ? copy.c_str() : nullptr); };
        return;
    }
    Complete(status, text);
}

void FtpConnection::OnEngineDisconnected(uint32_t status)
{
    bool wasConnected = m_loggedIn;
    Pending pending = m_pending;
    m_loggedIn = false;
    if (pending != Pending::None) {
        Complete(status ? status : kEngineNotConnected, nullptr);
    } else if (wasConnected && m_sink) {
        m_sink->OnConnectionLost(m_cookie, status);
    }
}

void FtpConnection::OnEngineLog(const FtpLogItem* items, uint32_t count)
{
    std::vector<LogTextItem> converted(count);
    for (uint32_t i = 0; i < count; ++i)
        converted[i].Set(items[i].text, items[i].length, items[i].kind, items[i].level);
    if (count)
        NotifyLog(converted.data(), count);
}

void FtpConnection::Complete(uint32_t status, const char* text)
{
    Pending pending = m_pending;
    m_pending = Pending::None;
    if (status != 0 && m_ftp) {
        std::string reply;
        bool utf8 = false;
        m_ftp->GetLastReply(reply, utf8);
        m_lastError = reply;
    }
    IConnectionSink* sink = m_sink;
    uint32_t cookie = m_cookie;
    if (sink == nullptr)
        return;
    switch (pending) {
    case Pending::None:
    case Pending::List:
        break;
    case Pending::Connect:
    case Pending::Login:
    case Pending::System:
        sink->OnConnectComplete(cookie, status);
        if (status == 0)
            sink->OnConnectionReady(cookie, 0);
        break;
    case Pending::Rename:
        sink->OnRenameComplete(cookie, status);
        break;
    case Pending::Mkd:
        sink->OnCreateDirectoryComplete(cookie, status);
        break;
    case Pending::Rmd:
        sink->OnRemoveDirectoryComplete(cookie, status);
        break;
    case Pending::Cwd:
        sink->OnChangeDirectoryComplete(cookie, status);
        break;
    case Pending::Pwd:
        if (status == 0 && text)
            m_currentFolder = text;
        sink->OnGetCurrentDirectoryComplete(cookie, status, status == 0 && text ? text : "");
        break;
    case Pending::Open:
        m_fileOpen = status == 0;
        sink->OnOpenFileComplete(cookie, status);
        break;
    case Pending::Close:
        m_fileOpen = false;
        sink->OnCloseFileComplete(cookie, status);
        break;
    case Pending::Read:
    case Pending::Write:
        break;
    case Pending::Dele:
        sink->OnDeleteFileComplete(cookie, status);
        break;
    case Pending::Noop:
        sink->OnKeepAliveComplete(cookie, status);
        break;
    case Pending::Chmod: {
        VStringArray lines = ReplyLines(text);
        sink->OnSetPermissionsComplete(cookie, status, &lines);
        break;
    }
    case Pending::Command: {
        VStringArray lines = ReplyLines(text);
        sink->OnSendCommandComplete(cookie, status, &lines);
        break;
    }
    }
}

uint32_t FtpConnection::Rename(const char* from, const char* to)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!from || !to || !IsSafeArgument(from) || !IsSafeArgument(to))
        return kEngineInvalidArgument;
    return Run(Pending::Rename, [&] { return m_ftp->Rename(from, to); });
}

uint32_t FtpConnection::CreateDirectory(const char* path)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    return Run(Pending::Mkd, [&] { return m_ftp->MakeDirectory(path); });
}

uint32_t FtpConnection::RemoveDirectory(const char* path)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    return Run(Pending::Rmd, [&] { return m_ftp->RemoveDirectory(path); });
}

uint32_t FtpConnection::ChangeDirectory(const char* path, uint32_t)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    return Run(Pending::Cwd, [&] { return m_ftp->ChangeDirectory(path); });
}

uint32_t FtpConnection::ChangeToParentDirectory(uint32_t)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    return Run(Pending::Cwd, [&] { return m_ftp->ChangeToParentDirectory(); });
}

uint32_t FtpConnection::GetCurrentDirectory(VString&)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    return Run(Pending::Pwd, [&] { return m_ftp->PrintDirectory(); });
}

uint32_t FtpConnection::DeleteFile(const char* path)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    return Run(Pending::Dele, [&] { return m_ftp->Delete(path); });
}

uint32_t FtpConnection::SendKeepAlive()
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    return Run(Pending::Noop, [&] { return m_ftp->Noop(); });
}

uint32_t FtpConnection::SetPermissions(const char* path, uint32_t mode)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    char octal[16];
    snprintf(octal, sizeof octal, "%o", unsigned(mode & 07777));
    std::string text = std::string("chmod ") + octal + " " + path;
    return Run(Pending::Chmod, [&] { return m_ftp->Site(text.c_str()); });
}

uint32_t FtpConnection::SendCommand(const char* command)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!command || !*command || !IsSafeArgument(command))
        return kEngineInvalidArgument;
    return Run(Pending::Command, [&] { return m_ftp->SendCommand(command); });
}

uint32_t FtpConnection::ReadDirectory(uint32_t, const char* path)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!IsSafeArgument(path))
        return kEngineInvalidArgument;
    if (m_pending != Pending::None)
        return kEngineBusy;
    ResetListing();
    m_listingExtra = 0;
    m_listingOpened = false;
    return Run(Pending::List, [&] { return m_ftp->List(kFtpListAll | kFtpListLong, path && *path ? path : nullptr); });
}

uint32_t FtpConnection::ClearListing()
{
    if (m_pending == Pending::List && m_ftp)
        m_ftp->EndListing();
    ResetListing();
    return kStatusSuccess;
}

// File streams and attributes are not carried by this connection yet.

uint32_t FtpConnection::OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                                 const char*, uint64_t)
{
    if (!m_loggedIn)
        return kEngineNotConnected;
    if (!path || !*path || !IsSafeArgument(path))
        return kEngineInvalidArgument;
    if (m_pending != Pending::None || m_fileOpen)
        return kEngineBusy;
    uint64_t offset = uint64_t(offsetHigh) << 32 | offsetLow;
    std::string restart = offset ? std::to_string(offset) : std::string();
    uint32_t engineFlags = (flags & kOpenWrite ? uint32_t(kFtpUpload) : 0u) | (flags & kOpenText ? uint32_t(kFtpAscii) : 0u);
    return Run(Pending::Open, [&] { return m_ftp->OpenTransfer(path, engineFlags, offset ? restart.c_str() : nullptr); });
}

uint32_t FtpConnection::ReadFile(IBuffer* buffer)
{
    if (!m_fileOpen || m_pending != Pending::None)
        return m_fileOpen ? kEngineBusy : kEngineFileNotOpened;
    return Run(Pending::Read, [&] { return m_ftp->Read(buffer); });
}

uint32_t FtpConnection::WriteFile(IBuffer* buffer, uint32_t* taken)
{
    if (taken)
        *taken = 0;
    if (!m_fileOpen || m_pending != Pending::None)
        return m_fileOpen ? kEngineBusy : kEngineFileNotOpened;
    uint32_t bytes = 0;
    uint32_t status = Run(Pending::Write, [&] { return m_ftp->Write(buffer, &bytes); });
    if (taken && status == 0)
        *taken = bytes;
    return status;
}

uint32_t FtpConnection::CloseFile()
{
    if (!m_fileOpen)
        return kEngineFileNotOpened;
    if (m_pending != Pending::None)
        return kEngineBusy;
    return Run(Pending::Close, [&] { return m_ftp->CloseTransfer(); });
}

void FtpConnection::OnEngineRead(uint32_t status, IBuffer* buffer)
{
    if (m_pending != Pending::Read)
        return;
    if (m_inRequest) {
        VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
        m_deferred = [this, status, held] { OnEngineRead(status, held.Get()); };
        return;
    }
    m_pending = Pending::None;
    if (status == 0 && (buffer == nullptr || buffer->GetDataLength() == 0))
        status = kEngineEndOfFile;
    if (m_sink)
        m_sink->OnReadComplete(m_cookie, status, buffer);
}

void FtpConnection::OnEngineWritten(uint32_t status, IBuffer* buffer, uint32_t bytes)
{
    if (m_pending != Pending::Write)
        return;
    if (m_inRequest) {
        VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
        m_deferred = [this, status, held, bytes] { OnEngineWritten(status, held.Get(), bytes); };
        return;
    }
    m_pending = Pending::None;
    if (m_sink)
        m_sink->OnWriteComplete(m_cookie, status, buffer, bytes);
}

uint32_t FtpConnection::GetAttributes(const char*, FileAttributes** entry, uint32_t)
{
    if (entry)
        *entry = nullptr;
    return kEngineFailure;
}

uint32_t FtpConnection::SetAttributes(const char*, const uint64_t*, const char*)
{
    return kEngineFailure;
}

uint32_t FtpConnection::GetFileSize(const char*, uint64_t* size, uint32_t)
{
    if (size)
        *size = 0;
    return kEngineFailure;
}

bool FtpConnection::WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                                   VReportMessageParams* errors)
{
    return AddDirectoryWatch(path, sink, cookie, handle, errors);
}

bool FtpConnection::UnwatchDirectory(uint32_t handle, VReportMessageParams* errors)
{
    return RemoveDirectoryWatch(handle, errors);
}

bool FtpConnection::GetSshConnectionService(IUnknown** out)
{
    if (out)
        *out = nullptr;
    return false;
}

void RegisterFtpConnections()
{
    for (const char* name : {"FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)"})
        RegisterConnectionFactory(name, MakeFtpConnection);
}
