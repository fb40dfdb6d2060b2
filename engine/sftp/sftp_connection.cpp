/*
 * Runs one SFTP or SCP connection over an SSH2 transport that it gets from the connection manager.
 * Connect obtains the transport at once or through OnTransportReady, CreateFileSystem builds the
 * file system on it, and OnConnected asks for the start folder before the owner hears that the
 * connect is complete. Single requests hand the file system a small sink and return
 * kStatusPending; the answer is translated by MapStatus and passed on to m_sink. Teardown releases
 * the file system before the transport, because an SFTP file system is given back to its
 * transport. Callbacks can end in the owner dropping this object, so several methods hold a
 * reference to it while they run.
 */
#include "engine/sftp/sftp_connection.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "config/folder_utils.h"
#include "config/model/global_config.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/os/remote_os.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection_internal.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "engine/sftp/sshcm_transport.h"
#include "filesystems/file_system_attributes.h"
#include "filesystems/scp/scp_file.h"
#include "filesystems/scp/scp_file_system.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/dispatcher.h"
#include "ssh/transport/transport_interfaces.h"

using namespace sftpconnection;

namespace {

const uint32_t kTopicCommand = 101;

bool ContainsNoCase(const char* text, const char* what)
{
    std::string a(text ? text : ""), b(what);
    // tolower takes an int that must fit an unsigned char, so bytes above 0x7F are cast first
    // instead of arriving as negative numbers.
    for (char& c : a)
        c = char(tolower((unsigned char)c));
    for (char& c : b)
        c = char(tolower((unsigned char)c));
    return a.find(b) != std::string::npos;
}

Connection* MakeSftpConnection(Session*)
{
    return new SFTPConnection(SFTPConnection::kSftp);
}

Connection* MakeScpConnection(Session*)
{
    return new SFTPConnection(SFTPConnection::kScp);
}

}  // namespace

void SFTPConnection::DirectorySlot::Reset()
{
    kind = -1;
    folder.Reset();
    path.Empty();
    watchSink.Reset();
    cookie = 0;
}

SFTPConnection::SFTPConnection(int32_t mode) : m_mode(mode) {}

SFTPConnection::~SFTPConnection()
{
    // The relay was made with a pointer to this object, so it is cut off before the teardown below
    // can produce more debug text.
    if (m_debugRelay)
        m_debugRelay->Detach();
    StopLending();
    ReleaseFileSystem();
    ReleaseTransport();
    for (DirectorySlot& slot : m_slots) {
        // A folder may outlive its slot through other references, so it must forget this sink
        // before the slot lets go of it.
        if (slot.folder)
            slot.folder->SetSink(nullptr);
        slot.Reset();
    }
    // The list holds plain pointers and owns what they point to.
    for (FileTransportRequest* request : m_fileTransports)
        delete request;
    if (m_translator)
        m_translator->Cancel();
}

uint32_t SFTPConnection::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    // Each base class has its own address inside the object, so the cast to the exact interface
    // has to come before the pointer becomes a void pointer.
    if (iid == IID_IDirectoryChangeSink)
        found = static_cast<IDirectorySink::IChange*>(this);
    else
        found = FindDebugInterface(iid, static_cast<SSH2::IDebugOutput*>(this), nullptr);
    return AnswerQueryInterface(this, found, out);
}

SSH2ConnectionManager* SFTPConnection::Manager() const
{
    return QueryHeldInterface<SSH2ConnectionManager>(m_manager.Get(), IID_SSH2ConnectionManager);
}

// ---- Status and paths ----

uint32_t SFTPConnection::MapStatus(IReportMessageParams* status)
{
    // No status at all counts as success and leaves the last error as it was.
    if (status == nullptr)
        return kStatusSuccess;
    // Copied before any mapping, so GetLastErrorText keeps the server's own words even where
    // several causes share one engine code. A status with code 0 is copied too and so wipes an
    // older error.
    m_lastError.CopyFrom(status);
    // A connect failure takes precedence in GetLastErrorText, so it has to go once a newer status
    // exists.
    m_connectFailure.Empty();
    uint32_t code = status->GetCode();
    switch (code) {
    case 0: return kStatusSuccess;
    case kFsErrEndOfFile: return kEngineEndOfFile;
    case 0xE11000CC: return kEngineChannelClosed;
    // A request the channel's loss failed.
    case 0xE11000FA: return kEngineChannelClosed;
    case 0xE11000EC: return 107;
    case kFsErrRemoteText: {
        // A remote command's own words (its exit status tells nothing of
        // why): a shell's "can't cd to" is a folder that is not there.
        const char* text = status->GetText();
        if (ContainsNoCase(text, "No such file or directory"))
            return 2;
        if (ContainsNoCase(text, "Permission denied"))
            return 0xE10C0021;
        if (ContainsNoCase(text, "File exists"))
            return 17;
        if (ContainsNoCase(text, "can't cd to"))
            return 2;
        return 0xE10C0021;
    }
    case 2:
    case kFsErrNoMedia: return 2;
    case 0xE111002F: return 0xE0000502;
    default: break;
    }
    // Bit 29 marks application-defined codes, which callers of the engine do not know: 0xE1100001
    // becomes kEngineFailure, while a plain system error such as 13 passes unchanged.
    if (code & 0x20000000)
        return kEngineFailure;
    return code;
}

void SFTPConnection::GetLastErrorText(VString& out)
{
    // The reason for a failed connect comes first, since no file system status exists at that
    // stage.
    if (!m_connectFailure.IsEmpty())
        out = m_connectFailure;
    else
        out = m_lastError.GetCode() ? m_lastError.GetTextNoNewline() : "";
}

bool SFTPConnection::UsesUtf8()
{
    // False as well while there is no file system, so names are then converted as non-UTF-8.
    return m_fileSystem && m_fileSystem->UsesUtf8Names();
}

VString SFTPConnection::ToServerName(const char* name)
{
    VString out;
    MakeServerString(name ? name : "", out, UsesUtf8());
    return out;
}

VString SFTPConnection::FromServerName(const char* name)
{
    VString out;
    AssignServerString(name ? name : "", UsesUtf8(), out);
    return out;
}

VString SFTPConnection::ToServerPath(const char* path)
{
    VString resolved = path ? path : "";
    IOperatingSystem* os = GetOperatingSystem();
    // Without a known current folder, or when resolving fails, the path goes to the server as
    // given and the server applies its own idea of the folder.
    if (m_currentFolderKnown && os) {
        VString out;
        if (os->ResolvePath(resolved.GetString(), m_currentFolder.GetString(), out))
            resolved = out;
    }
    return ToServerName(resolved.GetString());
}

VString SFTPConnection::HostName()
{
    return m_session ? m_session->GetHostName() : VString();
}

void SFTPConnection::ForgetCurrentFolder()
{
    m_currentFolderKnown = false;
    m_currentFolder.Empty();
}

void SFTPConnection::LogStatusText(IReportMessageParams* status, uint32_t kind)
{
    if (status)
        LogLine(status->GetTextNoNewline(), kind, 1);
}

void SFTPConnection::LogMessage(const VReportMessageParams& message, uint32_t kind)
{
    VReportMessageParams copy(message);
    LogLine(copy.GetTextNoNewline(), kind, 1);
}

bool SFTPConnection::IsEncrypted()
{
    return m_connected && m_transport && m_transport->IsEncrypted();
}

// ---- Connect and lifecycle ----

uint32_t SFTPConnection::AttachSession(Session* session)
{
    Connection::AttachSession(session);
    return Connect();
}

uint32_t SFTPConnection::Connect()
{
    if (m_connected)
        return kStatusSuccess;
    m_connectProgress = 0;
    m_closingStatus = 0;
    // The old transport is still being closed. The request is only noted here, and OnChannelClosed
    // calls Connect again once that transport has been released.
    if (m_transport) {
        m_reconnectRequested = true;
        return kStatusPending;
    }
    m_manager = AddRefPointer(GetConnectionManager());
    m_reconnectRequested = false;
    SSH2ConnectionManager* manager = Manager();
    if (manager == nullptr)
        return kEngineNotConnected;
    SshcmTransport* transport = nullptr;
    uint32_t status = kStatusPending;
    // The manager may answer with the transport at once.
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    if (manager->GetTransport(&transport, this, 0, &status)) {
        // GetTransport hands over a reference, which the pointer adopts. OnTransportReady gets
        // none and therefore adds its own.
        m_transport = VUnknownPointer<SshcmTransport>(transport);
        return CreateFileSystem();
    }
    return status;
}

uint32_t SFTPConnection::CreateFileSystem()
{
    if (m_mode == kScp) {
        VUnknownPointer<SSH2::IPacketPump> pump;
        if (m_transport && m_transport->GetConnectionService(pump.Receive())) {
            VUnknownPointer<ScpFileSystem> scp(new ScpFileSystem(pump, GetDeferredProcedureDispatcher(), this));
            pump.Reset();
            int32_t type = CommandType(true);
            // The quoting is chosen before the file system connects, so it already holds for the
            // first command.
            if (type == 3 || type == 4)
                scp->SetCommandQuoting(CommandQuoting::kWindowsCmd);
            m_fileSystem = VUnknownPointer<IFileSystem>(scp.Detach());
        }
    } else if (m_transport) {
        // An earlier file system may still hold the old relay; once detached, its text no longer
        // arrives here as if it came from the new one.
        if (m_debugRelay)
            m_debugRelay->Detach();
        m_debugRelay = new DebugRelay(this);
        m_fileSystem = VUnknownPointer<IFileSystem>(m_transport->CreateSftpFileSystem(m_debugRelay, &m_channel));
        if (m_fileSystem)
            StartServerWatch();
    }
    if (m_fileSystem) {
        // The SCP file system reports itself connected inside this call.
        VUnknownPointer<IFileSystem> fs = m_fileSystem;
        fs->Connect(this, this, 0);
        // Pending even when OnConnected has already run inside the call: the completion goes out
        // from OnInitialPathResolved, and another return value would make the caller report it a
        // second time.
        return kStatusPending;
    }
    // No file system could be made. Success from the retry means that another attempt is coming,
    // which is still pending for the caller.
    uint32_t status = RetryAfterFailure();
    return status != kStatusSuccess ? status : kStatusPending;
}

uint32_t SFTPConnection::ScheduleReconnect(uint32_t* delay, bool startTimer)
{
    // The count starts again from 0 once the limit is hit, so a later connect gets its full number
    // of attempts.
    if (IsReconnectLimitReached()) {
        m_reconnectAttempts = 0;
        return kEngineRetriesUsedUp;
    }
    *delay = uint32_t(RetryDelaySeconds());
    AnnounceRetryWait(*delay);
    // QueryRetry passes false, because there the one who asked does the waiting with the delay it
    // is given.
    if (startTimer && m_helper) {
        // The retry owns the general timer from now: a watch still on it
        // would leave the retry without one, waiting for ever.
        StopServerWatch();
        m_helper->StopTimer();
        m_reconnectPending = m_helper->StartTimer(*delay);
    }
    return kStatusSuccess;
}

void SFTPConnection::AnnounceConnecting()
{
    EndRetryWait();
    // Counted when a retry starts, not when it is scheduled; OnConnected sets the count back to 0.
    m_reconnectAttempts++;
    VReportMessageParams message(kMsgEstablishing);
    message.AddArgument(HostName().GetString());
    NotifyStatus(&message);
}

void SFTPConnection::Reconnect()
{
    AnnounceConnecting();
    uint32_t status = Connect();
    // A pending connect reports through the sink later, so only a result known at once is passed
    // on here.
    if (status != kStatusPending && m_sink)
        m_sink->OnConnectComplete(m_cookie, status);
}

void SFTPConnection::OnConnected(IFileSystem*, uint32_t)
{
    m_connectProgress = 1;
    ForgetCurrentFolder();
    // A completed connect ends the series of attempts, so a later loss begins with a fresh count.
    m_reconnectAttempts = 0;
    if (m_session == nullptr || !m_fileSystem)
        return;
    m_connected = true;
    m_session->SetServerLineEnd(m_fileSystem->HasServerNewline() ? m_fileSystem->GetNewline().GetString() : "\n");
    SessionConfig* config = GetSessionConfig();
    // The configured name encoding matters only where the file system has not already settled on
    // UTF-8.
    if (!m_fileSystem->UsesUtf8Names())
        m_fileSystem->SetNameEncodingMode(config && config->m_filenamesUtf8 ? 1 : 0);
    bool suppressStat = config && bool(config->m_suppressStatOnCwd);
    VUnknownPointer<PathSink> sink(new PathSink(this, &SFTPConnection::OnInitialPathResolved));
    VUnknownPointer<IFileSystem> fs = m_fileSystem;
    // Resolving "." yields the folder the login starts in. The connect is not reported as complete
    // before this answer, so the owner's first request already finds the folder known. The setting
    // adds 128 to the flags: 2 becomes 130.
    fs->RealPath(sink, ".", nullptr, suppressStat ? 130 : 2, 0);
}

void SFTPConnection::OnInitialPathResolved(IReportMessageParams* status, const char* path,
                                           const SSH2::SftpAttributes*, uint32_t)
{
    if (m_session == nullptr)
        return;
    ForgetCurrentFolder();
    // A failure here does not fail the connect. The owner still gets success below, but without a
    // current folder and without the second OnConnectionReady.
    if (MapStatus(status) != kStatusSuccess || path == nullptr) {
        LogStatusText(status, kLogTextEngine);
        SetUpRemoteSystem(nullptr);
    } else {
        m_currentFolderKnown = true;
        m_currentFolder = FromServerName(path);
        VReportMessageParams resolved(kMsgResolved);
        resolved.AddArgument(m_currentFolder.GetString());
        LogMessage(resolved, kLogTextEngine);
        // A copy, because m_currentFolder can be emptied by ForgetCurrentFolder while the calls
        // below still use the text.
        VString folder = m_currentFolder;
        SetUpRemoteSystem(folder.GetString());
        if (m_session)
            m_session->SetCurrentRemoteDirectory(folder.GetString());
        if (m_sink)
            m_sink->OnConnectionReady(m_cookie, 1);
    }
    if (m_sink)
        m_sink->OnConnectComplete(m_cookie, kStatusSuccess);
}

int32_t SFTPConnection::DetectDeviceType()
{
    if (m_transport && m_transport->IsCiscoServer())
        return 13;
    if (m_transport && m_transport->IsNetScreenServer())
        return 14;
    return 1;
}

void SFTPConnection::SetUpRemoteSystem(const char* folder)
{
    if (m_session == nullptr)
        return;
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    const char* used = nullptr;
    if (m_mode == kSftp && os) {
        if (folder && *folder) {
            // The form of the start folder tells the two kinds apart: "/home/u" gives type 1, and
            // a path without a leading slash, such as "C:/data", gives type 3.
            os->SetType(folder[0] == '/' ? 1 : 3);
            SSH2::SftpDefaultFsAttribs defaults;
            if (m_fileSystem && m_fileSystem->GetDefaultFsAttribs(&defaults)) {
                uint32_t flags = defaults.value;
                // The lowest two bits change places and the rest stay: 1 becomes 2, 2 becomes 1,
                // and 5 becomes 6.
                os->SetNameFlags((flags & ~3u) | ((flags & 1) << 1) | ((flags >> 1) & 1));
            }
            used = folder;
        } else {
            os->SetType(1);
        }
    } else if (m_mode == kScp) {
        // A type the session already has is kept; detection only fills in a 0.
        if (m_session->GetOperatingSystemType() == 0)
            m_session->SetOperatingSystemType(DetectDeviceType());
        used = folder;
    }
    DetectRemoteOperatingSystem(used);
    // Fetched last, so that the parser fits the system type settled above.
    if (os && m_fileSystem)
        m_fileSystem->SetListingParser(os->GetListingParser());
}

void SFTPConnection::OnTransportConnected(uint32_t, uint32_t cookie)
{
    // Cookie 0 is this connection's own transport. Other cookies belong to the extra transports
    // for files, whose progress must not be shown as that of the connection.
    if (cookie != 0)
        return;
    ForgetCurrentFolder();
    if (m_sink) {
        // The sink hears of readiness in two stages: 0 here, with the login still ahead, and 1
        // from OnInitialPathResolved once the start folder is known.
        m_sink->OnConnectionReady(m_cookie, 0);
        VReportMessageParams message(kMsgEstablished);
        message.AddArgument(HostName().GetString());
        m_sink->OnStatusMessage(m_cookie, &message);
        // The login follows; the connection is not usable before it ends.
        VReportMessageParams login(kMsgLoggingIn);
        m_sink->OnStatusMessage(m_cookie, &login);
    }
}

void SFTPConnection::OnTransportReady(uint32_t status, SshcmTransport* transport, uint32_t cookie)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    if (cookie != 0) {
        OnFileTransportReady(status, transport, cookie);
        return;
    }
    ForgetCurrentFolder();
    // Taken before the failure path below, which ends in calls to the sink, so that the sink can
    // already ask GetLastErrorText for the reason.
    m_connectFailure = transport ? VString(transport->GetFailureReason().c_str()) : VString();
    if (status != kStatusSuccess || transport == nullptr) {
        // A missing transport with status 0 still counts as a failure, so the owner is not told of
        // a success. The true makes it a failed connect and not a lost connection.
        OnChannelClosed(status ? status : kEngineFailure, true);
        return;
    }
    m_transport = AddRefPointer(transport);
    uint32_t result = CreateFileSystem();
    if (result != kStatusPending && m_sink)
        m_sink->OnConnectComplete(m_cookie, result);
}

void SFTPConnection::OnTransportClosed(uint32_t status, uint32_t cookie)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    if (cookie != 0) {
        OnFileTransportClosed(cookie);
        return;
    }
    // Only noted while the file system still exists: CheckClosed then does nothing, and
    // OnDisconnected runs it again after the file system has gone.
    m_transportClosed = true;
    m_transportCloseCode = status;
    CheckClosed();
}

void SFTPConnection::OnLogText(const char* text, uint32_t kind, uint32_t flags, uint32_t)
{
    // A line without a level gets level 1.
    LogLine(text, kind, flags ? flags : 1);
}

bool SFTPConnection::QueryRetry(uint32_t* delaySeconds, const char* reason)
{
    // Kept so that GetLastErrorText can give the reason if no retry follows.
    m_connectFailure = reason ? reason : "";
    uint32_t delay = 0;
    bool retry = ScheduleReconnect(&delay, false) == kStatusSuccess;
    if (delaySeconds)
        *delaySeconds = delay;
    return retry;
}

void SFTPConnection::OnConnecting()
{
    AnnounceConnecting();
}

void SFTPConnection::OnConnectStarted()
{
    // Which attempt this is, as FTP's lines say it.
    m_connectAttempt = DescribeConnectAttempt();
    std::string line = "Connecting to " +
                       std::string(FormatHostPortNumber(HostName().GetString(),
                                                        uint16_t(m_session ? m_session->GetPort() : 0))
                                       .GetString()) +
                       ".";
    LogLine(NameConnectAttempt(line, m_connectAttempt).c_str(), kLogTextEngine, 1);
}

void SFTPConnection::OnConnectUnanswered(const char* reason)
{
    LogLine(NameConnectAttempt(reason ? reason : "", m_connectAttempt).c_str(), kLogTextEngine, 1);
}

uint32_t SFTPConnection::Disconnect(bool immediate)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    Connection::Disconnect(immediate);
    // An open folder is asked to close and its slot stays as it is; a slot without a folder has no
    // close to wait for and is emptied now.
    for (DirectorySlot& slot : m_slots) {
        if (slot.folder)
            slot.folder->Close();
        else
            slot.Reset();
    }
    if (m_fileSystem) {
        // OnDisconnected may run inside Close and let go of m_fileSystem, so a local reference
        // keeps the object alive until the call returns.
        VUnknownPointer<IFileSystem> fs = m_fileSystem;
        fs->Close();
        // The release still comes with OnDisconnected; an immediate caller is just not told to
        // wait for it.
        return immediate ? kStatusSuccess : kStatusPending;
    }
    ReleaseFileSystem();
    ReleaseTransport();
    return kStatusSuccess;
}

void SFTPConnection::OnDisconnected(IFileSystem*, IReportMessageParams* status, uint32_t)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    // Read first, because ReleaseFileSystem clears m_connected and the choice between a lost
    // connection and a failed connect depends on it.
    bool wasConnected = m_connected;
    ReleaseFileSystem();
    // An orderly end. The transport is left to CheckClosed, which may have to wait for its close
    // as well.
    if (status == nullptr || status->GetCode() == 0) {
        CheckClosed();
        return;
    }
    ReleaseTransport();
    ForgetCurrentFolder();
    // An established connection that breaks is reported at once and not retried here. A failed
    // connect is tried again first and reported only when no retry could be arranged.
    if (wasConnected || RetryAfterFailure() != kStatusSuccess) {
        LogStatusText(status, kLogError);
        uint32_t code = MapStatus(status);
        if (m_sink) {
            if (wasConnected)
                m_sink->OnConnectionLost(m_cookie, code);
            else
                m_sink->OnConnectComplete(m_cookie, code);
        }
    }
}

void SFTPConnection::ReleaseFileSystem()
{
    m_connected = false;
    StopServerWatch();
    m_channel.Reset();
    LetGoOfStream();
    ForgetClosedAside();
    // Read before the drop below, which may change it. An answer already owed is then still
    // posted, so whoever waits for it does not hang on a closed connection.
    bool dropOwed = m_dropAnswerOwed;
    DropOpenedAhead();
    // Nor the closes of those let go of.
    for (VUnknownPointer<IStreamFile>& stream : m_closingAhead)
        stream->SetSink(nullptr);
    m_closingAhead.clear();
    // What was let go of before is not waited for on a connection that is gone.
    if (dropOwed && m_helper) {
        m_dropAnswerOwed = true;
        m_helper->PostFileAnswers();
    }
    if (!m_fileSystem)
        return;
    // Moved out of the member first, so that anything called back from here finds no file system
    // and a second release stops at the test above.
    VUnknownPointer<IFileSystem> fs = std::move(m_fileSystem);
    fs->RemoveSink(this);
    // An SFTP file system belongs with the transport that created it, so the reference is handed
    // back there. This is why the transport must still be held here. An SCP one simply ends with
    // its last reference.
    if (m_mode == kSftp && m_transport) {
        IFileSystem* raw = fs.Detach();
        m_transport->ReleaseSftpFileSystem(raw);
    }
}

void SFTPConnection::LetGoOfStream()
{
    if (VUnknownPointer<IStreamFile> stream = std::move(m_stream)) {
        // The stream and its file hold each other until the file's close
        // has come back, and the stream holds this connection.
        stream->SetSink(nullptr);
        // A close already under way must not be sent a second time.
        if (!m_held.closing)
            stream->Close(0);
    }
    m_openPending = false;
    m_held.Reset();
}

void SFTPConnection::ReleaseTransport()
{
    if (m_transport) {
        VUnknownPointer<SshcmTransport> transport = std::move(m_transport);
        transport->RemoveUser(this);
    }
    // Done even without a transport, because a request for one may still be waiting at the manager
    // and would answer into this object later.
    if (SSH2ConnectionManager* manager = Manager())
        manager->CancelRequests(this);
    m_transportClosed = false;
    m_transportCloseCode = 0;
    // Last, since Manager() above reads this pointer.
    m_manager.Reset();
}

void SFTPConnection::CheckClosed()
{
    if (m_fileSystem)
        return;
    // With the file system gone, the channel counts as closed unless a transport without a socket
    // has yet to report its end; OnTransportClosed then comes back here.
    if (!m_transport || m_transport->HasSocket() || m_transportClosed)
        OnChannelClosed(m_transportCloseCode, false);
}

void SFTPConnection::OnChannelClosed(uint32_t code, bool atConnect)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    ForgetCurrentFolder();
    StopFileIdleTimer();
    // Both releases come before the reconnect below: Connect would find the old transport
    // otherwise and merely note the request again.
    ReleaseFileSystem();
    ReleaseTransport();
    LogMessage(VReportMessageParams(kMsgChannelClosed), kLogTextEngine);
    // An orderly close ends with success, which would hide why it was begun. After an idle timeout
    // the owner hears kEngineTimedOut instead, while a real error code is kept.
    if (m_closingStatus != 0 && code == kStatusSuccess)
        code = m_closingStatus;
    m_closingStatus = 0;
    // Someone asked for a new connection while the old one was closing, so the loss is not
    // reported and only the outcome of the new connect counts.
    if (m_reconnectRequested) {
        m_reconnectRequested = false;
        uint32_t status = Connect();
        if (status != kStatusPending && m_sink)
            m_sink->OnConnectComplete(m_cookie, status);
        return;
    }
    if (m_sink) {
        if (atConnect)
            m_sink->OnConnectComplete(m_cookie, code);
        else
            m_sink->OnConnectionLost(m_cookie, code);
    }
}

void SFTPConnection::OnIdleTimeout()
{
    ForgetCurrentFolder();
    // The orderly close may end inside the call.
    m_closingStatus = kEngineTimedOut;
    // Pending means that the close reports later through OnChannelClosed, which picks up
    // m_closingStatus. Success means there was no file system and no callback will follow, so the
    // timeout is reported here.
    if (Disconnect(false) != kStatusSuccess)
        return;
    m_closingStatus = 0;
    if (m_sink)
        m_sink->OnConnectionLost(m_cookie, kEngineTimedOut);
}

void SFTPConnection::OnDebugText(IFileSystem*, const char* text)
{
    std::string all(text ? text : "");
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        // The last line needs no line end. "a\n\nb" gives three lines, the middle one empty, and a
        // final line end adds no further line.
        if (end == std::string::npos)
            end = all.size();
        LogLine(all.substr(start, end - start).c_str(), kLogDebug, 1);
        start = end + 1;
    }
}

void SFTPConnection::PrintV(int level, const char* format, va_list args)
{
    // Asked before formatting, so that unwanted messages cost next to nothing.
    if (!WantsLogLevel(uint32_t(level)))
        return;
    VString text;
    text.FormatMessageV(format, args);
    LogLine(text.GetString(), kLogTextEngine, uint32_t(level));
}

// ---- Single requests ----

uint32_t SFTPConnection::Rename(const char* from, const char* to)
{
    // The requests below follow one pattern: 107 at once without a file system, otherwise
    // kStatusPending and the result through the owner's sink.
    if (!m_fileSystem)
        return 107;
    // SFTP has a rename request only from version 2 on, so an older server is not asked.
    if (!m_fileSystem->HasVersionAbove1()) {
        ReportMessageCode(kTopicCommand, kMsgNoRename);
        return kEngineNotConnected;
    }
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnRenamed));
    m_fileSystem->Rename(sink, ToServerPath(from).GetString(), ToServerPath(to).GetString(), 4, 0);
    return kStatusPending;
}

uint32_t SFTPConnection::CreateDirectory(const char* path)
{
    if (!m_fileSystem)
        return 107;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnDirectoryCreated));
    m_fileSystem->MkDir(sink, ToServerPath(path).GetString(),
                        SSH2::SftpAttributes(unsigned(m_fileSystem->GetProtocolVersion())), 0);
    return kStatusPending;
}

uint32_t SFTPConnection::RemoveDirectory(const char* path)
{
    if (!m_fileSystem)
        return 107;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnDirectoryRemoved));
    m_fileSystem->RmDir(sink, ToServerPath(path).GetString(), 0);
    return kStatusPending;
}

uint32_t SFTPConnection::DeleteFile(const char* path)
{
    if (!m_fileSystem)
        return 107;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnFileDeleted));
    m_fileSystem->Remove(sink, ToServerPath(path).GetString(), 0);
    return kStatusPending;
}

uint32_t SFTPConnection::GetAttributes(const char* path, FileAttributes**, uint32_t flags)
{
    if (!m_fileSystem)
        return 107;
    VString name, folder;
    IOperatingSystem* os = GetOperatingSystem();
    // The answer carries attributes but no name, so the last part of the path is kept for it. A
    // path that cannot be split, or that has no last part, is used whole.
    if (!(os && os->SplitPath(path ? path : "", folder, name)) || name.IsEmpty())
        name = path ? path : "";
    // There is room for one name, so one such request is expected to be under way at a time.
    m_statName = name;
    VUnknownPointer<StatSink> sink(new StatSink(this, &SFTPConnection::OnAttributesStat));
    // The caller's flag adds the bits 0x40 and 0x80 to the set of attributes asked for.
    m_fileSystem->Stat(sink, ToServerPath(path).GetString(), (flags & 0x10000000) ? 0xFD : 0x3D, 0);
    return kStatusPending;
}

uint32_t SFTPConnection::GetFileSize(const char* path, uint64_t*, uint32_t attributeBits)
{
    // A text transfer converts line ends, so the size on the server would not match the number of
    // bytes that arrive.
    if (attributeBits & kOpenText)
        return 95;
    if (!m_fileSystem)
        return 107;
    VUnknownPointer<StatSink> sink(new StatSink(this, &SFTPConnection::OnSizeStat));
    m_fileSystem->Stat(sink, ToServerPath(path).GetString(), 0x01, 0);
    return kStatusPending;
}

uint32_t SFTPConnection::SetPermissions(const char* path, uint32_t mode)
{
    if (!m_fileSystem)
        return 107;
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
    attributes.flags |= SSH2::kSftpAttrPermissions;
    // Only the permission bits go out, not the file type that a full mode carries: 0100644 is sent
    // as 0644.
    attributes.permissions = mode & 07777;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnPermissionsSet));
    m_fileSystem->SetStat(sink, ToServerPath(path).GetString(), attributes, 0);
    return kStatusPending;
}

bool SFTPConnection::BuildAttributes(const uint64_t* modificationTime, const char* permissions,
                                     SSH2::SftpAttributes& attributes)
{
    if (modificationTime) {
        attributes.SetFileTime(SSH2::kSftpModifyTime, *modificationTime);
        uint64_t now = UnixToFileTicks(int64_t(time(nullptr)));
        // The access time goes along because older protocol versions send the two times together
        // under one flag. It is set to now, as the caller gives only a modification time.
        attributes.SetFileTime(SSH2::kSftpAccessTime, now);
    }
    if (permissions && *permissions) {
        uint32_t mode = 0;
        VReportMessageParams errors;
        // Text that is not an octal number up to 07777 is left out without a message, and a
        // modification time is still sent.
        if (ParseOctalNumber(VString(permissions), 07777, mode, errors)) {
            attributes.flags |= SSH2::kSftpAttrPermissions;
            attributes.permissions = mode;
        }
    }
    uint32_t wanted = attributes.flags & (SSH2::kSftpAttrPermissions | SSH2::kSftpAttrAccessTime |
                                          SSH2::kSftpAttrModifyTime);
    // Nothing to set: false tells the caller not to send a request.
    if (wanted == 0)
        return false;
    uint32_t supported = m_fileSystem->GetSupportedAttributeMask();
    // Up to version 3 the access-time flag carries both times.
    if (m_fileSystem->GetProtocolVersion() <= 3 && (supported & SSH2::kSftpAttrAccessTime))
        supported |= SSH2::kSftpAttrModifyTime;
    // Only logged. The request is sent all the same, and the server decides what it does with it.
    if (wanted & ~supported)
        LogMessage(VReportMessageParams(kMsgAttributesUnsupported), kLogTextEngine);
    return true;
}

bool SFTPConnection::MatchesEarlyAttributes(const VString& path, const uint64_t* modificationTime,
                                            const char* permissions) const
{
    // A time of 0 and no time at all are different, hence the separate flag; null permissions and
    // empty ones are the same.
    return path == m_early.path && (modificationTime != nullptr) == m_early.hasTime &&
           (!modificationTime || *modificationTime == m_early.modificationTime) &&
           m_early.permissions == VString(permissions ? permissions : "");
}

uint32_t SFTPConnection::SetAttributes(const char* path, const uint64_t* modificationTime, const char* permissions)
{
    if (!m_fileSystem)
        return 107;
    bool answered = m_early.state == EarlyAttributes::kSet &&
                    MatchesEarlyAttributes(ToServerPath(path), modificationTime, permissions);
    // Cleared whether it matched or not, so an early answer serves one call and cannot stand in
    // for a later change to the same file.
    m_early = EarlyAttributes();
    // The server has already confirmed these very values on the open file, which saves a round
    // trip.
    if (answered)
        return kStatusSuccess;
    // Not sent before the close, refused there or not answered yet: sent by
    // name, so a failure is reported as ever.
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
    if (!BuildAttributes(modificationTime, permissions, attributes))
        return kEngineFailure;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnAttributesSet));
    m_fileSystem->SetStat(sink, ToServerPath(path).GetString(), attributes, 0);
    return kStatusPending;
}

void SFTPConnection::SetAttributesBeforeClose(const uint64_t* modificationTime, const char* permissions)
{
    m_early = EarlyAttributes();
    // A converted stream may still hold data, and SCP has no handle.
    if (!m_fileSystem || m_mode != kSftp || !m_stream || m_openPending || (m_openFlags & kOpenText))
        return;
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
    if (!BuildAttributes(modificationTime, permissions, attributes))
        return;
    // The whole record is filled in before the request goes out, since the answer may arrive
    // inside FSetStat and needs it complete.
    m_early.state = EarlyAttributes::kSent;
    // SetAttributes compares this with the result of ToServerPath, so it has to be the path in the
    // server's form.
    m_early.path = m_openPath;
    m_early.hasTime = modificationTime != nullptr;
    m_early.modificationTime = modificationTime ? *modificationTime : 0;
    m_early.permissions = permissions ? permissions : "";
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->FSetStat(attributes, 0);
}

uint32_t SFTPConnection::SendKeepAlive()
{
    if (m_transport)
        m_transport->SendKeepAlive();
    return kStatusSuccess;
}

void SFTPConnection::SwitchUser(const char* user, const char* password)
{
    if (!m_fileSystem)
        return;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnUserSwitched));
    // The wide copy of the password is made as a secure string; the user name needs no such care.
    VUnicodeString wideUser(user ? user : ""), widePassword(password ? password : "", kStringSecure);
    m_fileSystem->SwitchUser(sink, wideUser.GetString(), widePassword.GetString());
}

void SFTPConnection::PopUser()
{
    if (!m_fileSystem)
        return;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnUserPopped));
    m_fileSystem->RevertUser(sink);
}

uint32_t SFTPConnection::GetFileSystemCapabilities()
{
    return m_fileSystem && m_fileSystem->SupportsSwitchUser() ? 1 : 0;
}

uint32_t SFTPConnection::GetRootCount()
{
    return m_fileSystem ? uint32_t(m_fileSystem->GetRootCount()) : 0;
}

VString SFTPConnection::GetRootName(uint32_t index)
{
    if (!m_fileSystem)
        return VString();
    VString name(m_fileSystem->GetRoot(int(index)).GetString());
    // The drive form callers expect: root "C" becomes "C:".
    name += ":";
    return name;
}

uint32_t SFTPConnection::GetRootFlags(uint32_t index)
{
    // Without a file system the value is 0, which ends in kRootOther like any unlisted kind.
    switch (m_fileSystem ? m_fileSystem->GetRootFlags(int(index)) : 0) {
    case 2: return FileAttributes::kRootRemovable;
    case 3: return FileAttributes::kRootDrive;
    case 4: return FileAttributes::kRootShare;
    case 5: return FileAttributes::kRootCdRom;
    case 6: return FileAttributes::kRootRamDisk;
    default: return FileAttributes::kRootOther;
    }
}

uint32_t SFTPConnection::GetWriteBlockSize()
{
    return m_fileSystem ? uint32_t(m_fileSystem->GetMaxWritePayload()) : 0;
}

uint32_t SFTPConnection::GetReadBlockSize()
{
    int payload = m_fileSystem ? m_fileSystem->GetMaxReadPayload() : 0;
    // A file system that names no limit, or none at all, gives blocks of 16384 bytes, so the
    // caller does not get a size of 0 to read with.
    return payload > 0 ? uint32_t(payload) : 0x4000;
}

bool SFTPConnection::GetSshConnectionService(IUnknown** out)
{
    // The output is optional: with null the call only tells whether the service is available. It
    // is cleared first, so a failure leaves no stale pointer behind.
    if (out)
        *out = nullptr;
    VUnknownPointer<SSH2::IPacketPump> pump;
    if (!m_transport || !m_transport->GetConnectionService(pump.Receive()) || pump == nullptr)
        return false;
    if (out)
        *out = pump.Detach();
    return true;
}

// ---- Answers ----

void SFTPConnection::OnRenamed(IReportMessageParams* status, uint32_t)
{
    // Mapped before the sink is tested, in this answer and those below, so the last error is
    // recorded even when nobody listens.
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnRenameComplete(m_cookie, code);
}

void SFTPConnection::OnDirectoryCreated(IReportMessageParams* status, uint32_t)
{
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnCreateDirectoryComplete(m_cookie, code);
}

void SFTPConnection::OnDirectoryRemoved(IReportMessageParams* status, uint32_t)
{
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnRemoveDirectoryComplete(m_cookie, code);
}

void SFTPConnection::OnFileDeleted(IReportMessageParams* status, uint32_t)
{
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnDeleteFileComplete(m_cookie, code);
}

void SFTPConnection::OnPermissionsSet(IReportMessageParams* status, uint32_t)
{
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnSetPermissionsComplete(m_cookie, code, nullptr);
}

void SFTPConnection::OnAttributesSet(IReportMessageParams* status, uint32_t)
{
    uint32_t code = MapStatus(status);
    if (status && status->GetCode() != 0) {
        VReportMessageParams failed(kMsgSetAttributesFailed);
        failed.AddTextArgument(status->GetTextNoNewline());
        LogMessage(failed, kLogError);
    }
    if (m_sink)
        m_sink->OnSetAttributesComplete(m_cookie, code);
}

void SFTPConnection::OnAttributesStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes,
                                      uint32_t)
{
    uint32_t code = MapStatus(status);
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    // The entry goes to the sink on failure too, with nothing but its name filled in.
    entry->SetName(m_statName.GetString());
    if (code == kStatusSuccess && attributes) {
        ConvertAttributes(*attributes, *entry);
        // An answer that does not say what kind of object it describes is treated as not found,
        // the same code that a missing file gets.
        if ((entry->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kLink |
                                          FileAttributes::kRegularFile | FileAttributes::kSpecial)) == 0)
            code = 2;
    }
    if (m_sink)
        m_sink->OnGetAttributesComplete(m_cookie, code, entry);
}

void SFTPConnection::OnSizeStat(IReportMessageParams* status, const SSH2::SftpAttributes* attributes, uint32_t)
{
    uint32_t code = MapStatus(status);
    uint64_t size = 0;
    if (code == kStatusSuccess) {
        // Only a regular file with a known size counts. A folder may report a size as well, but
        // that is no length to transfer.
        if (attributes && attributes->HasSize() && attributes->type == SSH2::kSftpTypeRegular)
            size = attributes->size;
        else
            code = 2;
    }
    if (m_sink)
        m_sink->OnGetFileSizeComplete(m_cookie, code, uint32_t(size), uint32_t(size >> 32));
}

void SFTPConnection::OnUserSwitched(IReportMessageParams* status, uint32_t)
{
    ReportUserChange(status, 1, kMsgSwitchUserFailed);
}

void SFTPConnection::OnUserPopped(IReportMessageParams* status, uint32_t)
{
    ReportUserChange(status, -1, kMsgPopUserFailed);
}

void SFTPConnection::ReportUserChange(IReportMessageParams* status, int32_t step, uint32_t failure)
{
    // A message with code 0 stands for success; a failure replaces it with its own message and the
    // server's text.
    VReportMessageParams message(0);
    if (MapStatus(status) == kStatusSuccess) {
        // The level moves only when the server agreed, so it keeps matching the user in effect
        // there.
        m_userLevel += step;
    } else {
        message.Reset(failure);
        message.AddArgument(status ? status->GetTextNoNewline() : "");
    }
    if (m_sink)
        m_sink->OnMessage(m_cookie, &message);
}

uint32_t SFTPConnection::TypeBitsOf(const SSH2::SftpAttributes& in)
{
    switch (in.type) {
    case SSH2::kSftpTypeRegular: return FileAttributes::kRegularFile;
    case SSH2::kSftpTypeDirectory: return FileAttributes::kFolder;
    case SSH2::kSftpTypeSymlink: return FileAttributes::kLink;
    case SSH2::kSftpTypeSpecial: return FileAttributes::kSpecial;
    default: return 0;
    }
}

void SFTPConnection::ConvertAttributes(const SSH2::SftpAttributes& in, FileAttributes& out)
{
    // An unknown type gives no bits at all, which OnAttributesStat relies on to recognise it.
    out.SetAttributeBits(TypeBitsOf(in));
    if (in.HasSize())
        out.SetSize(in.size);
    // Names are preferred; the numeric ids serve only when the server sent no names.
    if (in.HasOwnerGroup()) {
        // The same locale conversion as a "%1!ls!" insert, without the formatter.
        out.SetOwner(VString(in.owner.GetString()).GetString());
        out.SetGroup(VString(in.group.GetString()).GetString());
    } else if (in.HasUidGid()) {
        // Every entry of a listing has them: plain decimals, without the
        // message formatter.
        char owner[16], group[16];
        // The largest 32-bit id, 4294967295, takes ten digits and the closing zero, which fits the
        // 16 characters.
        snprintf(owner, sizeof owner, "%u", unsigned(in.uid));
        snprintf(group, sizeof group, "%u", unsigned(in.gid));
        out.SetOwner(owner);
        out.SetGroup(group);
    }
    // The nine read, write and execute bits are kept and special bits dropped: 04755 becomes 0755.
    if (in.HasPermissions())
        out.SetMode(in.permissions & 0x1FF);
    if (in.HasModifyTime()) {
        out.SetModificationTime(in.GetFileTime(SSH2::kSftpModifyTime));
        out.SetDateOnly(in.dateOnly);
    }
    if (in.HasAccessTime())
        out.SetAccessTime(in.GetFileTime(SSH2::kSftpAccessTime));
    if (in.HasAcl()) {
        // The entry keeps its access-control list in the record form.
        FileSystemObjectAttributes record;
        // The record is first filled from the entry and then written back whole, so this step has
        // to follow the others or the fields they set would be missing from it.
        out.ToFileSystemObjectAttributes(record);
        record.aclFlags = 3;
        for (unsigned int i = 0; i < in.acl.GetSize(); i++) {
            FileSystemObjectAttributes::AccessControlEntry ace;
            ace.type = in.acl[i].type;
            ace.flags = in.acl[i].flag;
            ace.mask = in.acl[i].mask;
            ace.who = in.acl[i].who;
            record.acl.Add(ace);
        }
        out.FromFileSystemObjectAttributes(record);
    }
}

void RegisterSftpConnections()
{
    // Both protocols share one class, and the factory chosen by name sets its mode. This has to
    // run before a connection of either kind is asked for.
    RegisterConnectionFactory("SFTP", MakeSftpConnection);
    RegisterConnectionFactory("SCP", MakeScpConnection);
}
