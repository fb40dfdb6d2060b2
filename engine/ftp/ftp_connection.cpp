/*
 * Carries a session's FTP requests to an FTP engine and its answers back to the connection's sink.
 * A request checks that the connection is logged in and free, then goes through Run, which records
 * in m_pending the one request under way. The engine answers through EngineSink, which hands each
 * answer to Deliver: it runs at once, or waits for the main loop if the engine answered inside the
 * request. Complete or a handler of its own then clears m_pending and tells the owner. Connecting
 * passes through login and post-login steps before m_loggedIn lets other requests in.
 */
#include "engine/ftp/ftp_connection.h"

#include <strings.h>

#include <cstring>
#include <ctime>

#include "config/model/ftp_ssl_config.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection_manager.h"
#include "engine/ftp/ftp_connection_internal.h"
#include "engine/session/session.h"
#include "foundation/time/time_functions.h"
#include "foundation/time/time_zone.h"

namespace ftpconnection {

// Null while there is no application object. Connect refuses to start without the settings, while
// LoadClientCertificate and Disconnect go on with no path or a default time-out.
GlobalConfig* GetGlobal()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// Splits a reply at LF and drops a CR before it, so "a\r\nb\n" gives "a" and "b". A last line
// without LF is kept, a final LF adds no empty line, and empty lines in the middle stay. Null
// gives an empty array.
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

}  // namespace ftpconnection

using namespace ftpconnection;

namespace {

// The engine's answers, passed on to the connection while it lives.
class EngineSink : public VUnknown<IFtpSink> {
public:
    explicit EngineSink(FtpConnection* owner) : m_owner(owner) {}
    // After this the answers still to come are dropped, both new ones and those already waiting to
    // run. It must come before the connection lets go of the engine, which may still hold the
    // sink.
    void Detach() { m_owner = nullptr; }

    bool IsActiveModeAllowed() override { return true; }
    void OnConnected(uint32_t status, const char* zone) override
    {
        // The text is copied because the answer may run later from the main loop, when the
        // engine's pointer need no longer be valid. Null becomes an empty string here, as in the
        // other answers that carry text.
        std::string text = zone ? zone : "";
        Pass([=](FtpConnection* c) { c->OnEngineConnected(status, text); });
    }
    void OnDisconnected(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineDisconnected(status); });
    }
    void OnStructureReply(uint32_t status) override { Reply(status); }
    void OnModeReply(uint32_t status) override { Reply(status); }
    void OnLoginReply(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineLogin(status); });
    }
    void OnRenameReply(uint32_t status) override { Reply(status); }
    void OnMakeDirectoryReply(uint32_t status) override { Reply(status); }
    void OnListingOpened(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineListing(status, false); });
    }
    // Lines that come inside a request wait in the engine for the next call.
    void OnListingData(uint32_t) override
    {
        if (m_owner)
            m_owner->OnEngineListingData();
    }
    void OnListingComplete(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineListing(status, true); });
    }
    void OnRemoveDirectoryReply(uint32_t status) override { Reply(status); }
    void OnChangeDirectoryReply(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineChangeDirectory(status); });
    }
    void OnCurrentDirectoryReply(uint32_t status, const char* path) override
    {
        std::string text = path ? path : "";
        Pass([=](FtpConnection* c) { c->OnEngineCurrentDirectory(status, text); });
    }
    void OnTransferOpened(uint32_t status) override { Reply(status); }
    void OnDataRead(uint32_t status, IBuffer* buffer) override
    {
        // The extra reference travels with the lambda and keeps the buffer alive until the answer
        // has run, even if that is after the engine's call has returned.
        VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
        Pass([=](FtpConnection* c) { c->OnEngineRead(status, held.Get()); });
    }
    void OnDataWritten(uint32_t status, IBuffer* buffer, uint32_t bytes) override
    {
        VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
        Pass([=](FtpConnection* c) { c->OnEngineWritten(status, held.Get(), bytes); });
    }
    void OnDeleteReply(uint32_t status) override { Reply(status); }
    void OnTransferClosed(uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineTransferClosed(status); });
    }
    void OnStatReply(const char* lines, uint32_t status, bool machine, bool utf8) override
    {
        std::string text = lines ? lines : "";
        Pass([=](FtpConnection* c) { c->OnEngineStat(text, status, machine, utf8); });
    }
    void OnSiteReply(const char* lines, uint32_t status) override
    {
        std::string text = lines ? lines : "";
        Pass([=](FtpConnection* c) { c->OnEngineSite(text, status); });
    }
    void OnSystemReply(int type, uint32_t status) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineSystem(type, status); });
    }
    void OnFeaturesReply() override
    {
        Pass([](FtpConnection* c) { c->OnEngineFeatures(); });
    }
    void OnNoopReply(uint32_t status) override { Reply(status); }
    void OnSizeReply(uint32_t status, uint64_t size) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineSize(status, size); });
    }
    void OnCommandReply(const char* lines, uint32_t status) override
    {
        std::string text = lines ? lines : "";
        Pass([=](FtpConnection* c) { c->OnEngineCommand(text, status); });
    }
    void OnDataChannelReady(uint32_t status, uint32_t word) override
    {
        Pass([=](FtpConnection* c) { c->OnEngineDataChannel(status, word); });
    }
    // Log lines go straight on instead of through Pass, so the array is read during the engine's
    // call and lines logged inside a request are not held back until the answer is delivered.
    void OnLogText(const FtpLogItem* items, uint32_t count) override
    {
        if (m_owner)
            m_owner->OnEngineLog(items, count);
    }
    void OnUtf8OptionReply() override
    {
        Pass([](FtpConnection* c) { c->OnEngineUtf8Option(); });
    }

private:
    // The common way from engine to connection. The owner is tested now and again when the call
    // runs, since Detach may come between the two.
    void Pass(const std::function<void(FtpConnection*)>& call)
    {
        if (m_owner == nullptr)
            return;
        // The connection may go while its answer waits for the main loop.
        EngineSink* self = this;
        m_owner->Deliver([self, call] {
            if (self->m_owner)
                call(self->m_owner);
        });
    }
    // For answers that carry a status and nothing else. Which command was answered is not passed
    // on: Complete tells it from m_pending, so this relies on one request at a time.
    void Reply(uint32_t status)
    {
        Pass([=](FtpConnection* c) { c->OnEngineReply(status, nullptr); });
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
    // A counted reference, so the session stays alive as long as an engine may still ask this
    // provider for data sockets.
    VUnknownPointer<Session> m_session;
};

// The same factory serves the plain and both TLS protocols. The session is not used here, as
// Initialize reads the protocol name from it.
Connection* MakeFtpConnection(Session*)
{
    return new FtpConnection;
}

}  // namespace

// A buffer size of -1 means none was chosen. Sizes are handed to the engine when they are above
// zero, so with -1 or 0 the engine keeps its own.
FtpConnection::FtpConnection()
    : m_tlsMode(kFtpTlsNone), m_loggedIn(false), m_pending(Pending::None), m_step(kStepNew),
      m_completion(kCompleteConnect), m_postLoginIndex(0), m_sitePort(0), m_proxyLogin(false),
      m_proxyLoginDone(false), m_firewallPort(0), m_firewallType(0), m_sendBufferSize(-1), m_receiveBufferSize(-1),
      m_dataConnectionType(kFtpPassive), m_listingOpened(false), m_listingExtra(0), m_linkIndex(0),
      m_fileOpen(false), m_inRequest(false)
{
}

FtpConnection::~FtpConnection()
{
    DropEngine();
}

// The comparison ignores case. Null and any other name, plain "FTP" among them, give kFtpTlsNone,
// so the two names here must stay in step with those in RegisterFtpConnections.
int FtpConnection::TlsModeOf(const char* protocol)
{
    if (protocol && strcasecmp(protocol, "FTP/SSL (implicit)") == 0)
        return kFtpTlsImplicit;
    if (protocol && strcasecmp(protocol, "FTP/SSL (explicit)") == 0)
        return kFtpTlsExplicit;
    return kFtpTlsNone;
}

// FTP commands end at a line break, so a CR or LF in an argument would cut the command short and
// send the rest as another one: "a\r\nNOOP" would become two. Null passes here, and CheckReady
// refuses it separately.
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

// Brings the connection back to having no engine and nothing pending, without telling the owner.
// It may be called when no engine exists, as MakeEngine does before a first connect.
void FtpConnection::DropEngine()
{
    // Detaching comes before Abort, so what the engine reports while it is being aborted finds no
    // owner and does not come back into a connection that is being reset.
    if (m_engineSink)
        static_cast<EngineSink*>(m_engineSink.Get())->Detach();
    if (m_ftp)
        m_ftp->Abort(kFtpFailure);
    m_ftp = VUnknownPointer<FTP>();
    m_engineSink = VUnknownPointer<IFtpSink>();
    m_sockets = VUnknownPointer<IFtpSocketProvider>();
    m_loggedIn = false;
    m_fileOpen = false;
    m_closeAfterOpen = false;
    m_pending = Pending::None;
    // An answer that still waits for the main loop belongs to the dropped engine. If the posted
    // call arrives later, OnDeferredCall finds nothing to run.
    m_deferred = nullptr;
}

// Builds a fresh engine with the session's TLS, certificate, buffer and data connection settings.
// On false no engine is left behind, since each failure path drops it again.
bool FtpConnection::MakeEngine()
{
    DropEngine();
    m_engineSink = VUnknownPointer<IFtpSink>(new EngineSink(this));
    // Sockets given from outside take precedence over the session's own. With neither, m_sockets
    // stays null, as DropEngine has just emptied it.
    if (m_givenSockets)
        m_sockets = m_givenSockets;
    else if (m_session->GetConnectionManager())
        m_sockets = VUnknownPointer<IFtpSocketProvider>(new SessionSockets(m_session));
    m_ftp = VUnknownPointer<FTP>(new FTP(m_engineSink, m_sockets));
    // Certificate verification with the host name stays on unless this
    // session turns it off.
    IFtpSslConfig* ssl =
        QueryHeldInterface<IFtpSslConfig>(m_session->GetConfig()->GetTransferConnectConfig(), IID_IFtpSslConfig);
    bool noVerify = ssl && ssl->IsCertificateVerificationDisabled();
    bool useCcc = ssl && ssl->UsesCccAfterAuthentication();
    bool clearData = ssl && ssl->UsesUnencryptedDataChannel();
    // The engine never follows a PASV reply to another host; the setting makes
    // it ignore the reply's address always.
    bool controlAddress = m_session->GetConfig()->m_controlAddressForData;
    VUnknownPointer<VCertificate> certificate;
    if (ssl && !LoadClientCertificate(ssl, certificate)) {
        DropEngine();
        return false;
    }
    if (!m_ftp->Initialize(m_tlsMode, certificate.Get(), noVerify, useCcc, clearData, controlAddress)) {
        DropEngine();
        return false;
    }
    if (m_receiveBufferSize > 0)
        m_ftp->SetBufferSize(uint32_t(m_receiveBufferSize), true);
    if (m_sendBufferSize > 0)
        m_ftp->SetBufferSize(uint32_t(m_sendBufferSize), false);
    m_ftp->SetDataConnectionType(m_dataConnectionType);
    m_ftp->SetReplyTimeout(uint32_t(ServerWaitTimeout()));
    return true;
}

// True with an empty certificate means that none is configured, which is no error. False means
// that a path is configured but could not be loaded; the reason is then in the log and in
// m_lastError, and MakeEngine gives up rather than connect without the certificate.
bool FtpConnection::LoadClientCertificate(IFtpSslConfig* ssl, VUnknownPointer<VCertificate>& certificate)
{
    VStringI path;
    if (!ssl->UsesGlobalCertificate())
        ssl->GetCertificatePath(&path);
    else if (GlobalConfig* global = GetGlobal())
        path = global->GetText("Certificate Path");
    path.TrimLeft();
    if (path.IsEmpty())
        return true;
    // A PKCS#12 file without a password, as the options accept it.
    VCertificate* loaded = nullptr;
    VReportMessageParams status;
    if (!LoadCertificateFile(path.GetString(), "", &loaded, &status)) {
        std::string line = "Unable to load the client certificate " + std::string(path.GetString()) + ": " +
                           status.GetOneLineText();
        LogLine(line.c_str(), kFtpLogEngine, 1);
        m_lastError = status.GetOneLineText();
        return false;
    }
    certificate = VUnknownPointer<VCertificate>(loaded);
    return true;
}

// Starts a connect, or returns at once: success if the control connection is already up, busy
// while another request is pending. The outcome of a started connect comes later through the
// owner's sink.
uint32_t FtpConnection::Connect()
{
    if (m_session == nullptr)
        return kEngineNotConnected;
    if (m_ftp && m_ftp->IsConnected())
        return kStatusSuccess;
    if (m_pending != Pending::None)
        return kEngineBusy;
    if (GetGlobal() == nullptr)
        return kEngineFailure;
    return StartConnect();
}

uint32_t FtpConnection::StartConnect()
{
    VString host = m_session->GetHostName();
    // Host and user name end up in commands on the control connection, so line breaks in them are
    // refused before an engine is made.
    if (host.IsEmpty() || !IsSafeArgument(host.GetString()) ||
        !IsSafeArgument(m_session->GetUserName().GetString()))
        return kEngineInvalidArgument;
    if (!MakeEngine())
        return kEngineFailure;
    m_ftp->SetConnectAttempt(DescribeConnectAttempt().GetString());
    GlobalConfig* global = GetGlobal();
    // These calls come after MakeEngine because SetOption both stores the value and passes it to
    // the engine that exists now. The stored value is what a later MakeEngine starts from.
    SetOption(1, uintptr_t(global->GetNumber("Receive Buffer Size")));
    SetOption(2, uintptr_t(global->GetNumber("Send Buffer Size")));
    SetOption(0, uintptr_t(m_session->GetDataConnectionType()));
    if (global->GetFlag("FTP Enable Port Range"))
        m_ftp->SetPortRange(uint16_t(global->GetNumber("FTP Port Range Minimum")),
                            uint16_t(global->GetNumber("FTP Port Range Maximum")));
    m_step = kStepConnecting;
    m_postLoginIndex = 0;
    m_completion = kCompleteConnect;
    m_siteHost = host.GetString();
    // Port 0 means the default for the mode: 990 for implicit TLS, 21 for plain and explicit TLS,
    // where the connection starts in clear text.
    m_sitePort = m_session->GetPort();
    if (m_sitePort == 0)
        m_sitePort = m_tlsMode == kFtpTlsImplicit ? 990 : 21;
    m_proxyLogin = false;
    m_proxyLoginDone = false;
    m_firewallType = 0;
    VString firewallHost;
    if (m_session->GetFirewallEndpoint(&m_firewallType, &firewallHost, &m_firewallPort)) {
        m_firewallHost = firewallHost.GetString();
        // Types 1 to 6 are the socket chain's; 7 to 11 log in through the proxy.
        m_proxyLogin = m_firewallType >= kProxyOpen && m_firewallType <= kProxyUserHostLogin;
        if (m_proxyLogin && (m_firewallHost.empty() || !IsSafeArgument(m_firewallHost.c_str())))
            return kEngineInvalidArgument;
    }
    // With a login proxy the engine dials the firewall, while m_siteHost and m_sitePort keep the
    // real target. A firewall port of 0 becomes 21, so a proxy "fw" without a port is dialled at
    // fw:21 even if the site uses 2121.
    const std::string& dialled = m_proxyLogin ? m_firewallHost : m_siteHost;
    uint16_t port = m_proxyLogin ? (m_firewallPort ? m_firewallPort : 21) : m_sitePort;
    bool noMachineListing = m_session->GetConfig()->m_disableMlsx;
    return Run(Pending::Connect, [&] { return m_ftp->Connect(dialled.c_str(), port, noMachineListing); });
}

// Gives a connection to another session. An existing engine is kept and not dialled again: setting
// its sink counts as a Connect request, and the login state is reset so that the connect path runs
// for the new session. Without an engine this is an ordinary connect.
uint32_t FtpConnection::AttachSession(Session* session)
{
    Connection::AttachSession(session);
    if (m_pending != Pending::None)
        return kEngineBusy;
    if (m_session == nullptr)
        return kEngineNotConnected;
    if (!m_ftp)
        return StartConnect();
    m_step = kStepConnecting;
    m_postLoginIndex = 0;
    m_completion = kCompleteConnect;
    m_loggedIn = false;
    m_proxyLoginDone = false;
    return Run(Pending::Connect, [&] { return m_ftp->SetSink(m_engineSink); });
}

// Unless immediate, a connected engine is asked to close politely and is then let go. DropEngine
// below handles the remaining cases, where the engine is aborted.
uint32_t FtpConnection::Disconnect(bool immediate)
{
    m_proxyLoginDone = false;
    if (m_ftp && !immediate && m_ftp->IsConnected()) {
        // QUIT, and the engine closes at the latest after the global time-out.
        GlobalConfig* global = GetGlobal();
        int32_t timeout = global ? global->GetTimeout() : 30;
        // The owner hears nothing of this closing. Clearing m_ftp afterwards matters too:
        // otherwise DropEngine below would abort the engine and cut the polite close short.
        static_cast<EngineSink*>(m_engineSink.Get())->Detach();
        m_ftp->Close(uint32_t(timeout > 0 ? timeout : 0));
        m_ftp = VUnknownPointer<FTP>();
        m_engineSink = VUnknownPointer<IFtpSink>();
        m_sockets = VUnknownPointer<IFtpSocketProvider>();
        m_loggedIn = false;
        m_fileOpen = false;
        m_pending = Pending::None;
        m_deferred = nullptr;
    }
    DropEngine();
    StopIdleTimer();
    return Connection::Disconnect(immediate);
}

// Starts one engine request and records its kind before the call, because the engine may answer
// from inside it. The request is called before Run returns and is not stored, so callers may
// capture their locals by reference.
uint32_t FtpConnection::Run(Pending kind, const std::function<uint32_t()>& request)
{
    Pending before = m_pending;
    m_pending = kind;
    // Runs may nest. The earlier flag is put back rather than cleared, and an inner Run leaves a
    // deferred answer alone: the outermost one posts it, so it does not run while a request is
    // still on the stack.
    bool outer = m_inRequest;
    m_inRequest = true;
    uint32_t status = request();
    m_inRequest = outer;
    if (m_deferred && !outer) {
        // The engine answered inside the request: the owner hears it from
        // the main loop.
        if (m_helper && m_helper->PostCall())
            return kStatusPending;
        // The call could not be posted, so the answer would never be heard. It is dropped and the
        // request ends here; a pending status turns into a failure, as the caller would otherwise
        // wait for a completion that cannot come.
        m_deferred = nullptr;
        m_pending = Pending::None;
        return status == kFtpPending ? kEngineFailure : status;
    }
    // A request that ended at once is no longer pending. Connect puts back the earlier state
    // instead of None, so a step run while a connect is under way leaves that connect pending for
    // Complete to finish. If m_pending has changed meanwhile, it is left alone.
    if (status != kFtpPending && m_pending == kind)
        m_pending = kind == Pending::Connect ? before : Pending::None;
    return status;
}

// Outside a request the answer runs now. Inside one it is kept until OnDeferredCall, so the owner
// does not get its completion before the call that started the request has returned.
void FtpConnection::Deliver(std::function<void()> answer)
{
    if (!m_inRequest) {
        // The owner may let the connection go from inside the answer.
        VUnknownPointer<Connection> hold = AddRefPointer<Connection>(this);
        answer();
        NoticeLostControl();
        return;
    }
    // Several answers inside one request are chained in the order they came: with A stored and B
    // arriving, the one posted call runs A and then B.
    if (m_deferred) {
        std::function<void()> first = std::move(m_deferred);
        m_deferred = [first, answer] {
            first();
            answer();
        };
    } else {
        m_deferred = std::move(answer);
    }
}

// Called from the main loop after Run has posted. The reference keeps the connection alive while
// the owner handles the answer, as it may release the connection there.
void FtpConnection::OnDeferredCall()
{
    VUnknownPointer<Connection> hold = AddRefPointer<Connection>(this);
    // The slot is emptied before the answer runs, because the answer may start a new request whose
    // own answer is deferred into the same slot.
    std::function<void()> answer = std::move(m_deferred);
    m_deferred = nullptr;
    if (answer)
        answer();
    NoticeLostControl();
}

void FtpConnection::NoticeLostControl()
{
    // A control connection that ends under a listing or transfer fails that
    // request only; the owner also hears that the connection is gone.
    // Why it ended, when the engine knows (its own time-out, a socket
    // error); else the server hung up.
    if (m_loggedIn && m_pending == Pending::None && m_ftp && !m_ftp->IsConnected()) {
        uint32_t lost = m_ftp->GetControlLostStatus();
        OnEngineDisconnected(lost != 0 ? lost : FtpReplyCode(421));
    }
}

void FtpConnection::Status(uint32_t code, const char* argument)
{
    VReportMessageParams message(code);
    if (argument)
        message.AddArgument(argument);
    NotifyStatus(&message);
}

// Connect and login.

void FtpConnection::OnEngineConnected(uint32_t status, const std::string& zone)
{
    m_lastError.clear();
    // A time zone set in the session wins over the one in the greeting. Login answers later
    // through the engine; a result other than pending means that it has already ended, so the
    // connect is finished here.
    if (status == 0) {
        m_step = kStepCommands;
        if (m_session->GetTimeZoneName().IsEmpty())
            ReadServerZone(zone);
        uint32_t result = StartLogin();
        if (result != kStatusPending)
            FinishConnect(result);
        return;
    }
    // Why this attempt failed, for the owner while it waits to retry.
    SetLastError(status);
    // A server whose certificate was refused is not tried again: the answer
    // would be the same.
    if (status == kEngineCancelled || status == kFtpCertificateRejected) {
        FinishConnect(status);
        return;
    }
    // When a retry is scheduled, the owner is told nothing yet and the connect stays open.
    // Otherwise the connect ends with its own status, not with the reason why no retry was
    // possible.
    uint32_t retry = ScheduleRetry(kRetryConnect);
    if (retry != kStatusPending)
        FinishConnect(status);
}

void FtpConnection::ReadServerZone(const std::string& zone)
{
    // The database is read once, and only for a greeting that names a zone:
    // reading it walks the whole zone folder. Its entries are sorted, so the
    // first match is the same on every run.
    const VTimeZoneDatabase::Entry* entry = nullptr;
    if (!zone.empty()) {
        static VTimeZoneDatabase* database = new VTimeZoneDatabase(true);
        const char* name = database->FindZoneNameByAbbreviation(zone.c_str());
        entry = name ? database->FindZone(name) : nullptr;
    }
    if (entry) {
        m_session->SetTimeZone(entry->name.GetString(), &entry->zone);
        std::string line = std::string("Time zone of server determined to be ") + entry->displayName.GetString();
        LogLine(line.c_str(), kFtpLogEngine, 1);
    } else {
        m_session->SetTimeZone(nullptr, nullptr);
        // Most greetings name no zone: the usual answer, not a failure.
        LogLine("Time zone of server could not be determined.", kFtpLogEngine | kLogTextLogFileOnly, 1);
    }
}

// While the engine is timing a server answer the timer just starts over. Otherwise the engine is
// aborted and the pending request, if there is one, ends with kFtpTimedOut.
void FtpConnection::OnIdleTimeout()
{
    // Both count the same idle time-out; while the engine waits on the server
    // its own timer ends the wait and names what it waited for.
    if (m_ftp && m_ftp->TimesTheServersAnswer()) {
        StartIdleTimer();
        return;
    }
    VUnknownPointer<Connection> hold = AddRefPointer<Connection>(this);
    m_lastError.clear();
    if (m_ftp)
        m_ftp->Abort(kFtpTimedOut);
    OnEngineDisconnected(kFtpTimedOut);
}

void FtpConnection::OnEngineReply(uint32_t status, const char* text)
{
    Complete(status, text);
}

void FtpConnection::OnEngineTransferClosed(uint32_t status)
{
    // The file counts as closed before the owner is told, since OpenFile and ReadFile look at
    // m_fileOpen and the owner may call them from inside its completion.
    StopIdleTimer();
    m_fileOpen = false;
    // A transfer that ends under a read or write ends that request.
    Complete(status, nullptr);
}

// Ends whatever was pending and then reports the loss. Each kind of request must finish through
// its own completion, or its owner would wait for ever. A status of 0 is replaced by
// kEngineNotConnected there, so an orderly hang-up does not look like success.
void FtpConnection::OnEngineDisconnected(uint32_t status)
{
    m_probeFor = Pending::None;
    // Taken before the fields are reset: the code below still needs to know whether there was
    // anything to lose and which request was cut off.
    bool wasConnected = m_loggedIn || m_pending != Pending::None;
    Pending pending = m_pending;
    m_loggedIn = false;
    m_fileOpen = false;
    m_proxyLoginDone = false;
    m_lastError.clear();
    // The engine's own time-out: its reason names what it waited for, for
    // the owners told below.
    if (status == kFtpTimedOut && m_ftp && m_ftp->GetControlLostStatus() == kFtpTimedOut)
        SetLastError(status);
    StopIdleTimer();
    if (m_step != kStepNew)
        m_step = kStepConnecting;
    if (pending == Pending::List) {
        m_links.clear();
        m_pending = Pending::None;
        m_listingComplete = true;
        m_listingStatus = status ? status : kEngineNotConnected;
        // The owner is told on the path it is waiting on: once the listing has opened it waits for
        // entries, before that for the opening itself.
        if (m_sink)
            m_listingOpened ? m_sink->OnDirectoryEntries(m_cookie, m_listingStatus)
                            : m_sink->OnReadDirectoryComplete(m_cookie, m_listingStatus);
    } else if (pending == Pending::Stat) {
        m_pending = Pending::None;
        VUnknownPointer<FileAttributes> empty(new FileAttributes);
        if (m_sink)
            m_sink->OnGetAttributesComplete(m_cookie, status ? status : kEngineNotConnected, empty);
    } else if (pending == Pending::Size) {
        OnEngineSize(status ? status : kEngineNotConnected, 0);
    } else if (pending == Pending::Prepare) {
        OnEngineDataChannel(status ? status : kEngineNotConnected, 0);
    } else if (pending != Pending::None) {
        Complete(status ? status : kEngineNotConnected, nullptr);
    }
    // A connect that was under way has already been answered as failed, so OnConnectionLost is
    // left out for it. The other requests bring both their failed completion and this notice.
    if (wasConnected && m_sink && pending != Pending::Connect)
        m_sink->OnConnectionLost(m_cookie, status);
}

void FtpConnection::OnEngineLog(const FtpLogItem* items, uint32_t count)
{
    std::vector<LogTextItem> converted(count);
    for (uint32_t i = 0; i < count; ++i)
        converted[i].Set(items[i].text, items[i].length, items[i].kind, items[i].level);
    if (count)
        NotifyLog(converted.data(), count);
}

// Keeps the engine's last reply as the reason for a failure. With status 0 or without an engine
// the earlier text stays, so callers that want a clean start clear m_lastError first.
void FtpConnection::SetLastError(uint32_t status)
{
    if (status == 0 || !m_ftp)
        return;
    std::string reply;
    bool utf8 = false;
    m_ftp->GetLastReply(reply, utf8);
    m_lastError = reply;
}

// Ends the pending request with a status and calls the matching completion. m_pending is cleared
// before the owner is called, because the owner may start its next request from there and
// CheckReady would still answer busy.
void FtpConnection::Complete(uint32_t status, const char* text)
{
    Pending pending = m_pending;
    m_pending = Pending::None;
    SetLastError(status);
    // A failed delete or rename may first be looked into with a probe. While that runs, the owner
    // is not answered yet.
    if ((pending == Pending::Dele || pending == Pending::Rename) && StartMissingProbe(pending, status))
        return;
    IConnectionSink* sink = m_sink;
    uint32_t cookie = m_cookie;
    // CloseFile was called while the open was pending, so the owner now waits for a close, not an
    // open. If the open succeeded, the transfer is closed first and that answer reports; if it
    // failed, there is nothing to close and the close is reported with status 0.
    if (pending == Pending::Open && m_closeAfterOpen) {
        m_closeAfterOpen = false;
        m_fileOpen = status == 0;
        uint32_t closed = m_fileOpen ? CloseFile() : 0;
        if (closed == kStatusPending)
            return;
        m_fileOpen = false;
        StopIdleTimer();
        if (sink)
            sink->OnCloseFileComplete(cookie, closed);
        return;
    }
    if (pending == Pending::Connect) {
        m_step = status == 0 ? int(kStepIdle) : m_step;
        // Only a connection that got through its post-login steps ends the
        // attempts; one lost during them is the next attempt.
        if (status == 0) {
            m_loggedIn = true;
            m_reconnectAttempts = 0;
        }
        // A failure is reported as the step the owner is waiting for: if m_completion asks for a
        // change of directory, it gets that completion with the status. Success is reported as a
        // completed connect. The field is reset before the calls, as the owner may start anew from
        // them.
        Completion completion = m_completion;
        m_completion = kCompleteConnect;
        if (sink == nullptr)
            return;
        if (status == 0 || completion == kCompleteConnect)
            sink->OnConnectComplete(cookie, status);
        else if (completion == kCompleteChangeDirectory)
            sink->OnChangeDirectoryComplete(cookie, status);
        else
            sink->OnGetCurrentDirectoryComplete(cookie, status, "");
        return;
    }
    if (sink == nullptr)
        return;
    // List, Stat, Size and Prepare do nothing here because they finish in handlers that carry
    // their data. An answer with nothing pending is dropped too.
    switch (pending) {
    case Pending::None:
    case Pending::Connect:
    case Pending::List:
    case Pending::Stat:
    case Pending::Size:
    case Pending::Prepare:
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
        sink->OnGetCurrentDirectoryComplete(cookie, status, status == 0 && text ? text : "");
        break;
    case Pending::Open:
        m_fileOpen = status == 0;
        if (status != 0)
            StopIdleTimer();
        m_idleStart = Now();
        sink->OnOpenFileComplete(cookie, status);
        break;
    case Pending::Close:
        m_fileOpen = false;
        StopIdleTimer();
        sink->OnCloseFileComplete(cookie, status);
        break;
    case Pending::Read:
        // Data arrives through OnEngineRead, so a read that ends here brought none: the transfer
        // was closed under it. Status 0 is therefore the end of the file, while for a write below
        // the same 0 is a failure, as its bytes were not confirmed.
        sink->OnReadComplete(cookie, status ? status : kEngineEndOfFile, nullptr);
        break;
    case Pending::Write:
        sink->OnWriteComplete(cookie, status ? status : kEngineFailure, nullptr, 0);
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
    case Pending::SetAttr: {
        // SetAttributes may need two commands. The first failure is kept: if chmod fails with 550
        // and the time command then succeeds, the owner still gets the 550.
        if (m_attributesStatus == 0)
            m_attributesStatus = status;
        std::string command;
        // Swapping empties m_timeCommand, so the answer to the time command finds none left and
        // goes on to the completion instead of sending it again.
        command.swap(m_timeCommand);
        if (!command.empty() &&
            Run(Pending::SetAttr, [&] { return m_ftp->SendCommand(command.c_str()); }) == kStatusPending)
            break;
        sink->OnSetAttributesComplete(cookie, m_attributesStatus);
        break;
    }
    case Pending::Command: {
        VStringArray lines = ReplyLines(text);
        sink->OnSendCommandComplete(cookie, status, &lines);
        break;
    }
    }
}

// The gate for requests on a logged-in connection, tested in the order not connected, busy, bad
// argument. Callers treat a result other than zero as a refusal, so kStatusSuccess has to stay
// zero. Null arguments are refused here, hence callers pass "" for optional ones.
uint32_t FtpConnection::CheckReady(const char* text, const char* second) const
{
    if (!m_loggedIn || !m_ftp)
        return kEngineNotConnected;
    if (m_pending != Pending::None)
        return kEngineBusy;
    for (const char* t : {text, second})
        if (t == nullptr || !IsSafeArgument(t))
            return kEngineInvalidArgument;
    return kStatusSuccess;
}

uint32_t FtpConnection::Rename(const char* from, const char* to)
{
    if (uint32_t refused = CheckReady(from, to))
        return refused;
    m_operationPath = from;
    return Run(Pending::Rename, [&] { return m_ftp->Rename(from, to); });
}

uint32_t FtpConnection::CreateDirectory(const char* path)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    return Run(Pending::Mkd, [&] { return m_ftp->MakeDirectory(path); });
}

uint32_t FtpConnection::RemoveDirectory(const char* path)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    return Run(Pending::Rmd, [&] { return m_ftp->RemoveDirectory(path); });
}

uint32_t FtpConnection::ChangeDirectory(const char* path, uint32_t)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    m_pendingFolder = path;
    return Run(Pending::Cwd, [&] { return m_ftp->ChangeDirectory(path); });
}

uint32_t FtpConnection::ChangeToParentDirectory(uint32_t)
{
    if (uint32_t refused = CheckReady())
        return refused;
    // The parent's path is not worked out here, so both fields are emptied rather than left naming
    // a folder that is no longer the current one.
    m_currentFolder.Empty();
    m_pendingFolder.clear();
    return Run(Pending::Cwd, [&] { return m_ftp->ChangeToParentDirectory(); });
}

// The parameter is not filled in: the path arrives with OnGetCurrentDirectoryComplete, and is
// empty if the request failed.
uint32_t FtpConnection::GetCurrentDirectory(VString&)
{
    if (uint32_t refused = CheckReady())
        return refused;
    return Run(Pending::Pwd, [&] { return m_ftp->PrintDirectory(); });
}

uint32_t FtpConnection::DeleteFile(const char* path)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    m_operationPath = path;
    return Run(Pending::Dele, [&] { return m_ftp->Delete(path); });
}

uint32_t FtpConnection::SendKeepAlive()
{
    if (uint32_t refused = CheckReady())
        return refused;
    return Run(Pending::Noop, [&] { return m_ftp->Noop(); });
}

uint32_t FtpConnection::SetPermissions(const char* path, uint32_t mode)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    char octal[16];
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type:
    // 0100644 gives "chmod 644 path". At most four digits remain, which fit the buffer.
    snprintf(octal, sizeof octal, "%o", unsigned(mode & 07777));
    std::string text = std::string("chmod ") + octal + " " + path;
    m_step = kStepPermissions;
    return Run(Pending::Chmod, [&] { return m_ftp->Site(text.c_str()); });
}

uint32_t FtpConnection::SendCommand(const char* command)
{
    if (uint32_t refused = CheckReady(command))
        return refused;
    if (!*command)
        return kEngineInvalidArgument;
    return Run(Pending::Command, [&] { return m_ftp->SendCommand(command); });
}

// Null and "" both ask for the current folder and reach the engine as null. Flags other than the
// four LIST options are masked out, so they do not get into the command.
uint32_t FtpConnection::ReadDirectory(uint32_t flags, const char* path)
{
    if (uint32_t refused = CheckReady(path ? path : ""))
        return refused;
    ResetListing();
    m_links.clear();
    m_listingExtra = 0;
    m_listingOpened = false;
    m_listingStatus = 0;
    uint32_t options = flags & (kFtpListAll | kFtpListDirectory | kFtpListLong | kFtpListFollow);
    return Run(Pending::List, [&] { return m_ftp->List(options, path && *path ? path : nullptr); });
}

uint32_t FtpConnection::ClearListing()
{
    ResetListing();
    m_links.clear();
    if (m_pending == Pending::List && m_ftp) {
        m_step = kStepIdle;
        // If the engine still has to wind the listing up, the caller gets success at once but
        // m_pending stays List. Other requests are then refused as busy until the engine reports
        // the end.
        uint32_t status = m_ftp->EndListing();
        if (status != kFtpPending)
            m_pending = Pending::None;
        return status == kFtpPending ? kStatusSuccess : status;
    }
    return kStatusSuccess;
}

uint32_t FtpConnection::OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                                 const char*, uint64_t)
{
    if (uint32_t refused = CheckReady(path))
        return refused;
    if (!*path)
        return kEngineInvalidArgument;
    // Needed besides CheckReady: between two reads or writes nothing is pending, though the
    // transfer is still open.
    if (m_fileOpen)
        return kEngineBusy;
    // The high half is widened before the shift, as shifting 32 bits by 32 is undefined. High 1
    // and low 0 give the restart text "4294967296"; an offset of 0 sends no restart at all.
    uint64_t offset = uint64_t(offsetHigh) << 32 | offsetLow;
    std::string restart = offset ? std::to_string(offset) : std::string();
    m_fileForWriting = (flags & kOpenWrite) != 0;
    uint32_t engineFlags = (flags & kOpenWrite ? uint32_t(kFtpUpload) : 0u) |
                           (flags & kOpenText ? uint32_t(kFtpAscii) : 0u) | (flags & kFtpPrepared);
    // The timer runs from before the request, so it also covers a server that does not answer the
    // open. It is stopped here only if the request was refused at once; later failures stop it in
    // Complete.
    StartIdleTimer();
    uint32_t status =
        Run(Pending::Open, [&] { return m_ftp->OpenTransfer(path, engineFlags, offset ? restart.c_str() : nullptr); });
    if (status != kStatusPending && status != 0)
        StopIdleTimer();
    return status;
}

uint32_t FtpConnection::ReadFile(IBuffer* buffer)
{
    if (!m_fileOpen || m_pending != Pending::None)
        return m_fileOpen ? kEngineBusy : kEngineFileNotOpened;
    return Run(Pending::Read, [&] { return m_ftp->Read(buffer); });
}

// The count in taken is set only when the engine takes the data at once with status 0. For a
// pending write it stays 0, and the number of bytes comes with OnWriteComplete.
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
    // Tested before m_fileOpen, which is still false while the open is pending and would make this
    // look like a file that was not opened.
    if (m_pending == Pending::Open) {
        // The open's answer closes the transfer: otherwise the transfer it
        // opens late would stay open, and the next owner of the connection
        // could send nothing.
        m_closeAfterOpen = true;
        return kStatusPending;
    }
    if (!m_fileOpen)
        return kEngineFileNotOpened;
    if (m_pending != Pending::None)
        return kEngineBusy;
    // With the control connection gone no reply to a close can come. The helper is asked to post
    // the close instead, and the caller is told to wait only if that worked.
    if (!m_ftp || !m_ftp->IsConnected()) {
        m_fileOpen = false;
        return m_helper && m_helper->PostCloseFile() ? kStatusPending : kEngineNotConnected;
    }
    return Run(Pending::Close, [&] { return m_ftp->CloseTransfer(); });
}

void FtpConnection::OnEngineRead(uint32_t status, IBuffer* buffer)
{
    // An answer that no longer matches the pending request is ignored, for instance a read that
    // has already been ended by a closed transfer.
    if (m_pending != Pending::Read)
        return;
    m_pending = Pending::None;
    m_idleStart = Now();
    // A successful read without data marks the end of the file, so the owner need not look for
    // empty buffers.
    if (status == 0 && (buffer == nullptr || buffer->GetDataLength() == 0))
        status = kEngineEndOfFile;
    if (m_sink)
        m_sink->OnReadComplete(m_cookie, status, buffer);
}

void FtpConnection::OnEngineWritten(uint32_t status, IBuffer* buffer, uint32_t bytes)
{
    if (m_pending != Pending::Write)
        return;
    m_pending = Pending::None;
    m_idleStart = Now();
    if (m_sink)
        m_sink->OnWriteComplete(m_cookie, status, buffer, bytes);
}

uint32_t FtpConnection::GetAttributes(const char* path, FileAttributes** entry, uint32_t flags)
{
    if (entry)
        *entry = nullptr;
    if (flags == kAttributesNotCarried)
        return kStatusNotImplemented;
    static_assert(kAttributesOfFolderItself == kFtpListDirectory, "the flag is passed on as the LIST option");
    if (uint32_t refused = CheckReady(path))
        return refused;
    if (!*path)
        return kEngineInvalidArgument;
    m_attributesPath = path;
    m_attributesFlags = flags;
    return Run(Pending::Stat, [&] { return m_ftp->Stat(path, flags); });
}

// Builds the command that sets a file's time, or returns an empty string if there is no time, no
// engine, no announced command or no representable date. For 5 March 2024, 07:08:09 UTC and "/a"
// the result is "MFMT 20240305070809 /a".
std::string FtpConnection::TimeCommand(const char* path, const uint64_t* modificationTime) const
{
    if (!modificationTime || !m_ftp || !path)
        return std::string();
    // MFMT where the server lists it; else MDTM with a time, which a server
    // that allows it (vsftpd's mdtm_write) takes as a change and another
    // refuses.
    const char* verb = m_ftp->IsModifyTimeAnnounced()         ? "MFMT "
                       : m_ftp->IsModificationTimeAnnounced() ? "MDTM "
                                                              : nullptr;
    // The command takes UTC seconds, four digits of year.
    struct tm utc {};
    time_t seconds = time_t(FileTicksToUnix(*modificationTime));
    // Times before 1970 and years above 9999 give no command, since the stamp has exactly fourteen
    // digits. The 1900 and the 1 added here undo the offsets of struct tm.
    if (!verb || seconds < 0 || !gmtime_r(&seconds, &utc) || utc.tm_year + 1900 > 9999)
        return std::string();
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
             utc.tm_hour, utc.tm_min, utc.tm_sec);
    return std::string(verb) + stamp + " " + path;
}

// Sets permissions, time or both. If there are no permissions and no time command can be built, it
// fails without sending anything. Both together go out one after the other: chmod now, the time
// command from Complete when chmod has been answered.
uint32_t FtpConnection::SetAttributes(const char* path, const uint64_t* modificationTime, const char* permissions)
{
    bool chmod = permissions != nullptr && *permissions != 0;
    std::string stamp = TimeCommand(path, modificationTime);
    if (!chmod && stamp.empty())
        return kEngineFailure;
    if (uint32_t refused = CheckReady(path, chmod ? permissions : ""))
        return refused;
    m_attributesStatus = 0;
    if (!chmod)
        return Run(Pending::SetAttr, [&] { return m_ftp->SendCommand(stamp.c_str()); });
    std::string text = std::string("chmod ") + permissions + " " + path;
    m_timeCommand = stamp;
    m_step = kStepAttributes;
    uint32_t status = Run(Pending::SetAttr, [&] { return m_ftp->Site(text.c_str()); });
    // Unless the chmod request is under way, Complete will not come to collect the time command,
    // and a leftover would be sent after a later SetAttributes.
    if (status != kStatusPending)
        m_timeCommand.clear();
    return status;
}

uint32_t FtpConnection::GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits)
{
    if (size)
        *size = 0;
    if (uint32_t refused = CheckReady(path))
        return refused;
    if (!*path)
        return kEngineInvalidArgument;
    // The transfer type goes with the request because a server may count line ends differently in
    // ASCII mode, giving another size than in binary.
    int type = attributeBits & kOpenText ? kFtpTypeAscii : kFtpTypeBinary;
    return Run(Pending::Size, [&] { return m_ftp->Size(path, type); });
}

void FtpConnection::OnEngineSize(uint32_t status, uint64_t size)
{
    if (m_pending != Pending::Size)
        return;
    m_pending = Pending::None;
    if (status != 0)
        SetLastError(status);
    // The size is split into its low and high 32 bits: 5000000000 is passed as 705032704 and 1.
    if (m_sink)
        m_sink->OnGetFileSizeComplete(m_cookie, status, uint32_t(size), uint32_t(size >> 32));
}

// Values are stored even without an engine, and MakeEngine applies them to the next one. Kind 0
// picks passive for the value 2 and active for any other; kinds 1 and 2 are the receive and send
// buffer sizes. Unknown kinds are accepted and ignored.
uint32_t FtpConnection::SetOption(uint32_t kind, uintptr_t value)
{
    switch (kind) {
    case 0:
        m_dataConnectionType = value == 2 ? kFtpPassive : kFtpActive;
        if (m_ftp)
            m_ftp->SetDataConnectionType(m_dataConnectionType);
        return kStatusSuccess;
    case 1:
        m_receiveBufferSize = int32_t(value);
        return m_ftp && m_receiveBufferSize > 0 ? m_ftp->SetBufferSize(uint32_t(value), true) : kStatusSuccess;
    case 2:
        m_sendBufferSize = int32_t(value);
        return m_ftp && m_sendBufferSize > 0 ? m_ftp->SetBufferSize(uint32_t(value), false) : kStatusSuccess;
    default:
        return kStatusSuccess;
    }
}

uint32_t FtpConnection::GetWriteBlockSize()
{
    // The data connection streams whatever it is given, so the block does not
    // follow the send buffer: a smaller one only means more reads and sends,
    // and a size of whole pages keeps every file read on a page boundary.
    return kBlockSize;
}

uint32_t FtpConnection::PrepareDataChannel(uint32_t flags, IInternetAddress* address)
{
    if (uint32_t refused = CheckReady())
        return refused;
    int type = flags & kOpenText ? kFtpTypeAscii : kFtpTypeBinary;
    return Run(Pending::Prepare, [&] { return m_ftp->PrepareDataChannel(type, address); });
}

void FtpConnection::OnEngineDataChannel(uint32_t status, uint32_t word)
{
    // Also reached from OnEngineDisconnected, so a connection lost during the preparation still
    // answers the owner, with word 0.
    if (m_pending != Pending::Prepare)
        return;
    m_pending = Pending::None;
    if (m_sink)
        m_sink->OnDataChannelReady(m_cookie, status, word);
}

// Watching is refused with kStatusNotSupported, and the output parameter for the handle is left
// untouched.
bool FtpConnection::WatchDirectory(const char*, IConnectionWatchSink*, uint32_t, uint32_t*,
                                   VReportMessageParams* errors)
{
    if (errors)
        errors->Reset(kStatusNotSupported);
    return false;
}

bool FtpConnection::UnwatchDirectory(uint32_t handle, VReportMessageParams* errors)
{
    if (handle & kPolledWatchBit)
        RemoveDirectoryWatch(handle, errors);
    else if (errors)
        errors->Reset(kEngineBadParameter);
    return false;
}

bool FtpConnection::GetSshConnectionService(IUnknown** out)
{
    if (out)
        *out = nullptr;
    return false;
}

// The names are the protocol names of a session's configuration. TlsModeOf compares against the
// two TLS ones, so a new or renamed entry needs a change there, or it will connect without TLS.
void RegisterFtpConnections()
{
    for (const char* name : {"FTP", "FTP/SSL (implicit)", "FTP/SSL (explicit)"})
        RegisterConnectionFactory(name, MakeFtpConnection);
}
