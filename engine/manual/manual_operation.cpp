/*
 * Carries out a manual command by giving each source group an item with its own sessions and
 * connections. Create builds the items; Start connects them, and each connected item is turned
 * into a queue item whose end leads to a disconnect. An item's state decides which connection
 * callbacks still count, since these may come late or from inside another call. Connections pass
 * from the item to the session cache's pool for the queue's work and are fetched back to be
 * closed. The operation keeps one result for all items and reports it once, after the last item is
 * done.
 */
#include "engine/manual/manual_operation.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "engine/os/local_os.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/session/session_cache.h"
#include "foundation/files/find_data.h"
#include "foundation/files/paths.h"

namespace {

const uint32_t kOperationEstablished = 0x613D00B1;
const uint32_t kEstablishedFrom = 0x613D00D0;
const uint32_t kEstablishedTo = 0x613D00D1;

// The cookies tell an item's two connections apart in the callbacks. Role 0 in Log means neither
// side.
const uint32_t kSourceCookie = 1;
const uint32_t kDestinationCookie = 2;
// The trace level for lines without a session, such as a failed opening or the local side's line.
const uint32_t kNoSessionLevel = 9;
// "Failed to retrieve information on the source item (%1).  It will be skipped."
const uint32_t kManualMissingSource = 0xE13D000E;

// A file operation's (a delete, rename, listing or change of permissions)
// status as one per kind of failure, whatever the protocol told: the item
// is not there (2), the server did not answer (kEngineNoAnswer) or was lost
// (kEngineChannelClosed), or it refused (0xE10C0021; its own reason is
// logged).
uint32_t FileOperationStatus(uint32_t status)
{
    const uint32_t kRefused = 0xE10C0021;
    // These three pass through unchanged; all other codes are folded into one of the three values
    // below.
    if (status == kStatusSuccess || status == kEngineCancelled || status == 2)
        return status;
    if (IsNoAnswerStatus(status))
        return kEngineNoAnswer;
    // The same loss can show up as an engine code, as FTP's 421 reply or as a socket error, so all
    // of them are gathered here.
    if (status == kEngineChannelClosed || status == kEngineNotConnected || status == FtpReplyStatus(421) ||
        status == ECONNRESET || status == EPIPE || status == ECONNABORTED || status == ENOTCONN)
        return kEngineChannelClosed;
    return kRefused;
}

// Item kinds.
enum : int32_t {
    kItemUnbuilt = -1,
    kItemUpload = 0,
    kItemDownload = 1,
    kItemBetweenSessions = 2,
    // The order from here on matters: BuildItem adds the distance from kManualDelete, Fill
    // subtracts kItemDelete to index its table, and both take the kinds up to kItemBetweenSessions
    // as transfers.
    kItemDelete = 3,
    kItemRename = 4,
    kItemList = 5,
    kItemChangeMode = 6,
};

// The root folder a path names ("/"), or null.
FileAttributes* DescribeRoot(IOperatingSystem* os, const VString& path)
{
    FileAttributes* root = nullptr;
    if (!os->IsAbsolutePath(path.GetString()) || !os->GetRootEntry(path.GetString(), &root))
        return nullptr;
    if (root)
        root->SetAttributeBits(FileAttributes::kFolder);
    return root;
}

VString NodeName()
{
    struct utsname name;
    return uname(&name) == 0 ? VString(name.nodename) : VString();
}

}  // namespace

// One source group: its sessions and connections, then its queue item.
class ManualOperationItem final : public ConnectOnlyConnectionSink {
public:
    // The callback reads m_failureStatus when it runs, not when it is made, so the status has to
    // be stored before Post.
    explicit ManualOperationItem(ManualOperation* operation)
        : m_operation(operation), m_failure(new DeferredEnd([this] { Connected(m_failureStatus); }))
    {
    }
    ~ManualOperationItem();
    ManualOperationItem(const ManualOperationItem&) = delete;
    ManualOperationItem& operator=(const ManualOperationItem&) = delete;

    // Opens the side's session for a site (empty: the local side) and logs
    // it; `produced` gets a URL's own path. 0xE000001C on failure.
    uint32_t Attach(uint32_t role, const VString& site, bool isUrl, const VStringArray& commands,
                    ManualPath* produced);
    bool IsConnected() const
    {
        // A kind with one server uses the source side alone, even for an upload, where that side
        // holds the session being written to.
        return m_kind == kItemBetweenSessions ? m_sourceConnected && m_destinationConnected : m_sourceConnected;
    }
    void Connect();
    // Opens a connection of the session (none: success at once).
    uint32_t OpenConnection(Session* session, Connection*& connection, uint32_t cookie);
    void Disconnect();
    // The queue item for the group; false when no path could be described.
    bool Fill(FileOperationQueueItem* item);
    void Log(uint32_t role, const char* text);
    void SetFirewallOverride(const char* name)
    {
        // Reaches the server's session for uploads and downloads alike, because both keep it on
        // the source side.
        if (m_sourceSession)
            m_sourceSession->SetFirewallOverride(name);
    }

    // IConnectionSink: only the connect and lost notifications and the log
    // lines matter here.
    void OnConnectComplete(uint32_t cookie, uint32_t status) override;
    void OnGetCurrentDirectoryComplete(uint32_t cookie, uint32_t status, const char* path) override;
    void OnConnectionLost(uint32_t cookie, uint32_t reason) override;
    void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) override;

    int32_t m_kind = kItemUnbuilt;
    std::vector<ManualPath> m_paths;
    ManualPath m_destination;
    bool m_move = false;
    uint32_t m_mode = 0;
    int32_t m_defaultTransferType = -1;
    int32_t m_transferType = -1;

private:
    // An item goes from kBuilt to kConnecting, then to kQueued, or to kFailing when a connect
    // fails. From either it goes through kDisconnecting to kDone. The callbacks test the state
    // first and ignore calls that no longer fit it.
    enum State { kBuilt, kConnecting, kFailing, kQueued, kDisconnecting, kDone };

    Session* SideSession(uint32_t cookie) const
    {
        return cookie == kSourceCookie ? m_sourceSession.Get() : m_destinationSession.Get();
    }
    // A new entry for the path on the side (null session: local), or null.
    FileAttributes* Describe(const ManualPath& path, Session* session);
    void Connected(uint32_t status);
    // The source's paths without a folder of their own are the login
    // folder's: asked for once connected.
    bool NeedsLoginFolder();
    void Done(uint32_t status);

    ManualOperation* m_operation;
    State m_state = kBuilt;
    // An id of 0 with a null session stands for the local side.
    uint32_t m_sourceId = 0;
    VUnknownPointer<Session> m_sourceSession;
    VUnknownPointer<Connection> m_sourceConnection;
    uint32_t m_destinationId = 0;
    VUnknownPointer<Session> m_destinationSession;
    VUnknownPointer<Connection> m_destinationConnection;
    bool m_sourceConnected = false;
    bool m_destinationConnected = false;
    // A failed connect is handled from the main loop: the connection that
    // reports it is still inside its own call and must not be closed there.
    VUnknownPointer<DeferredEnd> m_failure;
    uint32_t m_failureStatus = 0;
    // Base for the source session's relative paths in Describe; while it is empty they are used as
    // written.
    VString m_loginFolder;
    bool m_askedLoginFolder = false;
};

ManualOperationItem::~ManualOperationItem()
{
    // Comes first, so that a failure already posted cannot call back into an item that is being
    // destroyed.
    m_failure->Detach();
    VUnknownPointer<Connection>* connections[2] = {&m_sourceConnection, &m_destinationConnection};
    Session* sessions[2] = {m_sourceSession, m_destinationSession};
    for (int side = 0; side < 2; ++side) {
        // A reference to the member's own pointer, so the close or release below works on the
        // member and not on a copy.
        Connection*& connection = connections[side]->InOut();
        if (connection == nullptr)
            continue;
        // The sink is removed before the close, which could otherwise notify the item while it is
        // being destroyed.
        connection->SetSink(nullptr, 0);
        if (sessions[side])
            sessions[side]->CloseConnection(connection);
        else
            ReleaseConnection(connection);
    }
    // The item's own references go before its ids are released to the cache.
    m_sourceSession.Reset();
    m_destinationSession.Reset();
    SessionCache* cache = GetSessionCache();
    cache->Release(m_sourceId);
    cache->Release(m_destinationId);
}

// An empty site opens nothing: the side gets id 0 and a null session, and the log shows this
// machine's name. On failure the item's members stay as they were.
uint32_t ManualOperationItem::Attach(uint32_t role, const VString& site, bool isUrl, const VStringArray& commands,
                                     ManualPath* produced)
{
    VString shown;
    uint32_t id = 0;
    Session* session = nullptr;
    int type = -1;
    uint32_t bits = 0;
    if (!site.IsEmpty()) {
        // The log never sees a URL's password.
        shown = site;
        if (isUrl)
            MaskUrlPassword(shown);
        VReportMessageParams errors;
        SessionCache* cache = GetSessionCache();
        id = cache->OpenSiteSession(site.GetString(), isUrl, &type, &bits, commands, &errors);
        if (id == 0) {
            // An opening can fail without giving a code; a general one is filled in so the log
            // line has something to say.
            if (errors.GetCode() == 0)
                errors.Reset(kEngineFailure);
            Log(0, errors.GetOneLineTextTrimmed());
            return kManualSessionFailed;
        }
        session = cache->Find(id);
    } else {
        shown = NodeName();
    }
    if (role == kSourceCookie) {
        m_sourceId = id;
        m_sourceSession = session;
    } else {
        m_destinationId = id;
        m_destinationSession = session;
    }
    VReportMessageParams line(role == kSourceCookie ? kEstablishedFrom : kEstablishedTo);
    line.AddArgument(FormatSessionIdText(id).GetString());
    line.AddArgument(shown.GetString());
    // Logged after the session is stored, because Log looks it up by role for the trace level and
    // the session number.
    Log(role, line.GetOneLineTextTrimmed());
    if (produced) {
        *produced = ManualPath();
        if (isUrl && session) {
            // "/~" becomes an empty path and "/~/docs/a" becomes "docs/a", both resolved later
            // against the login folder by Describe. "/pub/a" stays absolute.
            produced->path = session->GetInitialRemoteDirectory();
            // "~" names the folder the login lands in: a path relative to it.
            if (produced->path == "/~" || produced->path == "/~/")
                produced->path.Empty();
            else if (strncmp(produced->path.GetString(), "/~/", 3) == 0)
                produced->path = produced->path.Mid(3);
            produced->transferType = type;
            produced->attribute = int32_t(bits);
        }
    }
    return kStatusSuccess;
}

void ManualOperationItem::Log(uint32_t role, const char* text)
{
    LogTextItem item;
    item.Set(text, uint32_t(strlen(text)), kLogTextEngine, 1);
    Session* session = role == 0 ? nullptr : SideSession(role);
    uint32_t level = session ? uint32_t(GetTraceLevel(session)) : kNoSessionLevel;
    m_operation->SessionOutput(level, &item, 1, session ? session->GetId() : 0);
}

void ManualOperationItem::OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count)
{
    Session* session = SideSession(cookie == kDestinationCookie ? kDestinationCookie : kSourceCookie);
    uint32_t level = session ? uint32_t(GetTraceLevel(session)) : kNoSessionLevel;
    m_operation->SessionOutput(level, items, count, session ? session->GetId() : 0);
}

// A null session is the local side and counts as connected at once. kStatusPending means
// OnConnectComplete will be called later with the outcome.
uint32_t ManualOperationItem::OpenConnection(Session* session, Connection*& connection, uint32_t cookie)
{
    if (session == nullptr)
        return kStatusSuccess;
    // A session without a host name asks for one first.
    IApp* app = GetApp();
    if (app && !app->PromptForHostname(session->GetConfig()))
        return kEngineCancelled;
    return session->OpenConnection(connection, this, cookie);
}

void ManualOperationItem::Connect()
{
    m_state = kConnecting;
    // The returned status goes through the same handler as the later callback. A pending one is
    // ignored there, so a connect that ends at once and one that ends later take the same path.
    OnConnectComplete(kSourceCookie, OpenConnection(m_sourceSession.Get(), m_sourceConnection.InOut(), kSourceCookie));
    // If the source side has already failed, the state is no longer kConnecting and the
    // destination is not opened.
    if (m_kind != kItemBetweenSessions || m_state != kConnecting)
        return;
    OnConnectComplete(kDestinationCookie,
                      OpenConnection(m_destinationSession.Get(), m_destinationConnection.InOut(), kDestinationCookie));
}

void ManualOperationItem::OnConnectComplete(uint32_t cookie, uint32_t status)
{
    if (status == kStatusPending || m_state != kConnecting)
        return;
    if (status != kStatusSuccess) {
        // From here on the other side's completion and any lost notification are ignored, so one
        // failure is handled once.
        m_state = kFailing;
        m_failureStatus = status;
        // If the failure cannot be deferred it is handled on the spot, as the item would otherwise
        // never finish.
        if (!m_failure->Post())
            Connected(status);
        return;
    }
    // With two sessions, the side that completes first sets its flag and returns; the second one
    // goes on to Connected.
    if (cookie == kDestinationCookie) {
        m_destinationConnected = true;
        if (!m_sourceConnected)
            return;
    } else {
        m_sourceConnected = true;
        if (m_kind == kItemBetweenSessions && !m_destinationConnected)
            return;
    }
    Connected(kStatusSuccess);
}

// Can run twice for one item: first after the connect, where it may ask for the login folder, then
// from OnGetCurrentDirectoryComplete. m_askedLoginFolder keeps the second run from asking again.
void ManualOperationItem::Connected(uint32_t status)
{
    if (status == kStatusSuccess && !m_askedLoginFolder && NeedsLoginFolder()) {
        m_askedLoginFolder = true;
        VString folder;
        uint32_t asked = m_sourceConnection->GetCurrentDirectory(folder);
        if (asked == kStatusPending)
            return;
        // A failed request does not fail the item; its relative paths then stay as they were
        // given.
        if (asked == kStatusSuccess)
            m_loginFolder = folder;
    }
    // Set before the operation is told, because the queue then works with the connection and its
    // loss must not end the item.
    if (status == kStatusSuccess)
        m_state = kQueued;
    m_operation->OnItemConnected(this, status);
}

void ManualOperationItem::OnGetCurrentDirectoryComplete(uint32_t, uint32_t status, const char* path)
{
    if (m_state != kConnecting)
        return;
    if (status == kStatusSuccess && path)
        m_loginFolder = path;
    // Success is passed on even if the folder request failed, since the connection itself is up.
    Connected(kStatusSuccess);
}

// Also has a side effect: if the connection already knows its current folder, that is stored as
// the login folder and no request is needed.
bool ManualOperationItem::NeedsLoginFolder()
{
    if (!m_sourceSession || !m_sourceConnection || m_sourceSession->IsDirectoryTreeDetectionDisabled())
        return false;
    if (!m_sourceConnection->GetCurrentFolder().IsEmpty()) {
        m_loginFolder = m_sourceConnection->GetCurrentFolder();
        return false;
    }
    IOperatingSystem* os = m_sourceSession->GetOperatingSystem();
    if (os == nullptr)
        return false;
    // For an upload the remote path is the destination; for the other kinds the remote paths are
    // the sources. With no login folder known, a source "docs/a" needs one and "/pub/a" does not.
    if (m_kind == kItemUpload)
        return !os->IsAbsolutePath(m_destination.path.GetString());
    for (const ManualPath& path : m_paths)
        if (!os->IsAbsolutePath(path.path.GetString()))
            return true;
    return false;
}

FileAttributes* ManualOperationItem::Describe(const ManualPath& path, Session* session)
{
    LocalOS local;
    // Without a session the path follows the local system's rules, from an object that lives until
    // the method returns.
    IOperatingSystem* os = session ? session->GetOperatingSystem() : &local;
    if (os == nullptr)
        return nullptr;
    // A local path is the user's, taken from the folder the run started in;
    // a remote one without a folder of its own is the login folder's.
    VString given = path.path;
    if (session == nullptr) {
        IApp* app = GetApp();
        // A relative path is joined to the app's initial directory, or to "/" when there is no
        // app.
        given = MakeAbsolutePath(given, app ? app->GetInitialDirectory() : VString("/"));
    } else if (session == m_sourceSession.Get() && !m_loginFolder.IsEmpty() &&
               !os->IsAbsolutePath(given.GetString())) {
        // An empty path, "." and "./" all mean the login folder itself, so they are resolved as an
        // empty name.
        bool folder = given.IsEmpty() || given == "." || given == "./";
        if (!os->ResolvePath(folder ? "" : given.GetString(), m_loginFolder.GetString(), given))
            return nullptr;
    }
    if (given.IsEmpty())
        return nullptr;
    VString stripped;
    os->StripTrailingSeparator(given.GetString(), stripped);
    VString folder, name;
    // With directory tree detection off the path is not split; it becomes the name as a whole and
    // the parent folder stays empty.
    if (session && session->IsDirectoryTreeDetectionDisabled())
        name = stripped;
    else if (!os->SplitPath(stripped.GetString(), folder, name))
        return DescribeRoot(os, stripped);
    FileAttributes* entry = new FileAttributes;
    entry->SetParentPath(folder.GetString(), -1);
    entry->SetName(name.GetString());
    // For a local path the given attribute is ignored; its type is read from the disk below.
    uint32_t bits = session ? uint32_t(path.attribute) : 0;
    // A local path's type is known here; the transfer would take an
    // untyped destination folder for a file name.
    VFindData data;
    if (session == nullptr && GetFindDataForPath(stripped.GetString(), data, false))
        bits = data.IsDirectory() ? FileAttributes::kFolder : FileAttributes::kRegularFile;
    // A path written with a trailing separator names a folder: a file of
    // that name is refused as a source, and a destination folder that is
    // not there ends the job, a file is never made in its place.
    if (stripped != given)
        bits = FileAttributes::kFolder;
    entry->SetAttributeBits(bits);
    // The entry is the caller's: Fill puts it into a list straight away.
    return entry;
}

// Builds the request from the paths that can be described and returns the connections to the pool.
// On false the item keeps its connection, and the caller disconnects it.
bool ManualOperationItem::Fill(FileOperationQueueItem* item)
{
    SessionCache* cache = GetSessionCache();
    FileObjectList sources;
    // The paths are local for an upload, the source session's otherwise.
    Session* pathSession = m_kind == kItemUpload ? nullptr : m_sourceSession.Get();
    for (const ManualPath& path : m_paths) {
        // A local source that is not there is named and left out; nothing
        // is made on the server in its place.
        VFindData data;
        // A name with a wildcard is not looked up, since it is a pattern and not the name of one
        // file.
        if (m_kind == kItemUpload && path.path.FindOneOf("*?") < 0 &&
            !GetFindDataForPath(path.path.GetString(), data, false)) {
            VReportMessageParams missing(kManualMissingSource);
            missing.AddArgument(path.path.GetString());
            m_operation->Message(missing);
            // Recorded as a failure, so the operation does not end with success even if all the
            // other paths are transferred.
            m_operation->Record(kEngineFailureReported);
            continue;
        }
        if (FileAttributes* entry = Describe(path, pathSession))
            sources.emplace_back(entry);
    }
    if (sources.empty())
        return false;

    if (m_kind >= kItemDelete) {
        static const int32_t kQueueKinds[] = {FileOperationQueueItem::kDelete, FileOperationQueueItem::kRename,
                                              FileOperationQueueItem::kList, FileOperationQueueItem::kSetPermissions};
        // kItemList is 5 and kItemDelete 3, so index 2 picks kList. The table must keep the order
        // of the item kinds.
        item->SetKind(kQueueKinds[m_kind - kItemDelete]);
        item->SetTransferRequest(new TransferRequest(m_sourceId, sources, 0, FileObjectList(), -1));
        item->SetNewName(m_destination.path.GetString());
        item->SetMode(m_mode);
        // Given back before the queue item runs; Disconnect fetches a connection from the pool
        // again when the work is over.
        cache->ReturnConnection(m_sourceId, m_sourceConnection.InOut());
        return true;
    }

    FileObjectList destinations;
    // An upload writes to the source side's session, because BuildItem attaches the server there.
    Session* destinationSession = m_kind == kItemDownload         ? nullptr
                                  : m_kind == kItemBetweenSessions ? m_destinationSession.Get()
                                                                   : m_sourceSession.Get();
    if (FileAttributes* entry = Describe(m_destination, destinationSession))
        destinations.emplace_back(entry);
    int32_t type = m_transferType;
    // A path's own type counts only when it is the single path. One path with type 1 overrides an
    // m_transferType of 2; with two paths the request uses 2 for both.
    if (m_paths.size() == 1 && m_paths[0].transferType != -1)
        type = m_paths[0].transferType;

    // Session 0 is the local side. An upload goes from 0 to m_sourceId; a download goes from
    // m_sourceId to m_destinationId, which is still 0 because no destination was attached.
    uint32_t from = m_kind == kItemUpload ? 0 : m_sourceId;
    uint32_t to = m_kind == kItemUpload ? m_sourceId : m_destinationId;
    TransferRequest* request = new TransferRequest(from, sources, to, destinations, m_move ? 1 : 0);
    request->transferMode = type;
    request->automaticDefault = m_defaultTransferType;
    request->jobKind = m_kind == kItemUpload     ? TransferRequest::kJobCommandLineUpload
                       : m_kind == kItemDownload ? TransferRequest::kJobCommandLineDownload
                                                 : TransferRequest::kJobCommandLineBetweenSessions;
    item->SetKind(FileOperationQueueItem::kTransfer);
    item->SetTransferRequest(request);
    // The transfer takes them from the pools.
    cache->ReturnConnection(m_sourceId, m_sourceConnection.InOut());
    cache->ReturnConnection(m_destinationId, m_destinationConnection.InOut());
    return true;
}

// Can be called more than once, and from any state; the calls after the first do nothing. Every
// path leads to OnConnectionLost, either directly or by the connection's callback, so that Done is
// reached.
void ManualOperationItem::Disconnect()
{
    if (m_state == kDisconnecting || m_state == kDone)
        return;
    m_state = kDisconnecting;
    SessionCache* cache = GetSessionCache();
    // After Fill the connections are in the pool. They are fetched back with this item as their
    // sink, so that their closing is reported here.
    if (m_kind == kItemBetweenSessions && m_destinationId != 0 && m_destinationConnection == nullptr)
        m_destinationConnection = cache->GetPooledConnection(m_destinationId, this, kDestinationCookie);
    if (m_sourceId != 0 && m_sourceConnection == nullptr)
        m_sourceConnection = cache->GetPooledConnection(m_sourceId, this, kSourceCookie);
    if (m_sourceConnection) {
        uint32_t status = m_sourceConnection->Disconnect(false);
        // A result other than pending means no callback will follow, so the handler is called by
        // hand.
        if (status != kStatusPending)
            OnConnectionLost(kSourceCookie, status);
    } else {
        // With no source connection to wait for, the loss is reported at once and the item can
        // still end.
        OnConnectionLost(kSourceCookie, kStatusSuccess);
    }
    // The source's part may already have ended the item, and then the destination must not be
    // touched.
    if (m_state == kDone || m_kind != kItemBetweenSessions || m_destinationConnection == nullptr)
        return;
    uint32_t status = m_destinationConnection->Disconnect(false);
    if (status != kStatusPending)
        OnConnectionLost(kDestinationCookie, status);
}

void ManualOperationItem::OnConnectionLost(uint32_t cookie, uint32_t)
{
    // While queued the connection is the queue item's; a failing connect
    // ends through its deferred handling.
    if (m_state == kDone || m_state == kQueued || m_state == kFailing)
        return;
    uint32_t status = kStatusSuccess;
    if (cookie == kDestinationCookie) {
        m_destinationConnected = false;
        if (m_destinationSession)
            m_destinationSession->CloseConnection(m_destinationConnection.InOut());
        if (m_sourceConnected)
            return;
    } else {
        // A source side that was never connected ends with kManualClosedBeforeTransfer; one that
        // had been up closes normally. The flag is cleared only after this test.
        status = m_sourceConnected ? kStatusSuccess : kManualClosedBeforeTransfer;
        m_sourceConnected = false;
        if (m_sourceConnection) {
            // Removed before the close, so that closing does not notify this handler a second
            // time.
            m_sourceConnection->SetSink(nullptr, 0);
            if (m_sourceSession)
                m_sourceSession->CloseConnection(m_sourceConnection.InOut());
            else
                ReleaseConnection(m_sourceConnection.InOut());
        }
    }
    // The item waits for a destination that is still up; the loss of that side ends it.
    if (m_destinationConnected && m_destinationConnection)
        return;
    Done(status);
}

void ManualOperationItem::Done(uint32_t status)
{
    // Set before the operation is told, so that later notifications are ignored.
    m_state = kDone;
    m_operation->OnItemDone(this, status);
}

ManualOperation::ManualOperation(IManualOperationSink* sink, uint32_t operationId)
    : m_sink(sink),
      m_id(operationId),
      m_result(0),
      m_queued(0),
      m_finished(0),
      m_completing(false),
      m_end(new DeferredEnd([this] { DeliverComplete(); }))
{
}

ManualOperation::~ManualOperation()
{
    // Queue items still waiting must not call back into a deleted owner.
    if (FileOperationQueue* queue = GetApp() ? GetApp()->GetFileOperationQueue() : nullptr)
        queue->CancelOwnedItems(this, true);
    m_end->Detach();
    // Cleared only after the queue's items are cancelled, because those carry a pointer to a
    // ManualOperationItem as their owner context.
    m_items.clear();
    m_overrides.Reset();
}

// On failure out stays empty, and the partly built operation is destroyed here with the sessions
// it had opened. Connecting waits until Start.
uint32_t ManualOperation::Create(const ManualCommand& command, IManualOperationSink* sink, uint32_t operationId,
                                 const char* buildLabel, std::unique_ptr<ManualOperation>& out)
{
    out.reset();
    std::unique_ptr<ManualOperation> operation(new ManualOperation(sink, operationId));
    uint32_t status = operation->Initialize(command, buildLabel);
    if (status == kStatusSuccess)
        out = std::move(operation);
    return status;
}

void ManualOperation::Message(VReportMessageParams& message)
{
    if (m_sink)
        m_sink->OnOperationMessage(kManualMessageLevel, message, kLogTextEngine, kManualMessageLineLevel, m_id);
}

uint32_t ManualOperation::Initialize(const ManualCommand& command, const char* buildLabel)
{
    VReportMessageParams version;
    if (MakeVersionMessage(buildLabel, version))
        Message(version);
    VReportMessageParams established(kOperationEstablished);
    established.AddArgument(FormatOperationId(m_id).GetString());
    Message(established);

    // The loop has no limit of its own: BuildItem ends it with kManualNoMoreGroups, which counts
    // as success. One group that fails stops the whole operation.
    for (size_t index = 0;; ++index) {
        std::unique_ptr<ManualOperationItem> item;
        uint32_t status = BuildItem(command, index, item);
        if (status == kManualNoMoreGroups)
            return kStatusSuccess;
        if (status != kStatusSuccess)
            return status;
        m_items.push_back(std::move(item));
    }
}

// Builds the item for one source group. An empty group site makes an upload, an empty target site
// a download, and two sites a transfer between sessions; deletes, renames, listings and mode
// changes use the source's session alone.
uint32_t ManualOperation::BuildItem(const ManualCommand& command, size_t index,
                                    std::unique_ptr<ManualOperationItem>& out)
{
    std::unique_ptr<ManualOperationItem> item(new ManualOperationItem(this));
    item->m_move = command.move;
    item->m_mode = command.mode;
    const ManualGroup& target = command.destination;

    if (command.kind == kManualOpenLocation) {
        // This kind has a single item, taken from the command's location; the source groups are
        // not read.
        if (index != 0)
            return kManualNoMoreGroups;
        ManualPath produced;
        if (item->Attach(kSourceCookie, command.location, true, command.quoteCommands, &produced) != 0)
            return kManualSessionFailed;
        item->m_kind = kItemDownload;
        item->m_paths.push_back(produced);
    } else {
        if (index >= command.sources.size())
            return kManualNoMoreGroups;
        const ManualGroup& group = command.sources[index];
        const VStringArray& commands = command.quoteCommands;
        ManualPath produced;
        uint32_t status = kStatusSuccess;
        switch (command.kind) {
        case kManualDelete:
        case kManualRename:
        case kManualList:
        case kManualChangeMode:
            // The two enumerations run in parallel: kinds 8, 9, 10 and 11 give item kinds 3, 4, 5
            // and 6.
            item->m_kind = kItemDelete + (command.kind - kManualDelete);
            status = item->Attach(kSourceCookie, group.site, group.IsUrl(), commands, &produced);
            break;
        default:
            if (group.site.IsEmpty()) {
                item->m_kind = kItemUpload;
                ManualPath url;
                // The target's session goes on the source side, so a local group still has its one
                // connection there.
                status = item->Attach(kSourceCookie, target.site, target.IsUrl(), commands, &url);
                // An upload to a URL goes to the URL's own folder.
                if (status == kStatusSuccess && target.IsUrl())
                    item->m_destination = url;
            } else {
                status = item->Attach(kSourceCookie, group.site, group.IsUrl(), commands, &produced);
                if (status == kStatusSuccess && target.site.IsEmpty()) {
                    item->m_kind = kItemDownload;
                } else if (status == kStatusSuccess) {
                    item->m_kind = kItemBetweenSessions;
                    ManualPath url;
                    status = item->Attach(kDestinationCookie, target.site, target.IsUrl(), commands, &url);
                    if (status == kStatusSuccess && target.IsUrl())
                        item->m_destination = url;
                }
            }
            break;
        }
        // The cause is already in the log from Attach, so all failures become one code.
        if (status != kStatusSuccess)
            return kManualSessionFailed;
        // A URL group transfers the URL's own path, once per path given.
        bool urlPaths = group.IsUrl() && !group.site.IsEmpty() && item->m_kind != kItemUpload;
        // Two paths given with a URL group add the URL's own path twice; the given paths
        // themselves are not used.
        for (const ManualPath& path : group.paths)
            item->m_paths.push_back(urlPaths ? produced : path);
        if (urlPaths && item->m_paths.empty())
            item->m_paths.push_back(produced);
        // A URL target keeps the path taken from the URL. Otherwise the first target path is used
        // and further ones are ignored.
        if (!target.paths.empty() && (target.site.IsEmpty() || !target.IsUrl()))
            item->m_destination = target.paths[0];
    }

    if (!command.firewallName.IsEmpty())
        item->SetFirewallOverride(command.firewallName.GetString());
    if (item->m_kind <= kItemBetweenSessions) {
        IApp* app = GetApp();
        GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
        item->m_defaultTransferType = global ? global->GetTransferType() : -1;
        item->m_transferType = command.transferType;
        // A download without a destination goes to the folder the app started in.
        if (item->m_kind == kItemDownload && item->m_destination.path.IsEmpty() && app)
            item->m_destination.path = app->GetInitialDirectory();
    }
    out = std::move(item);
    return kStatusSuccess;
}

bool ManualOperation::Start()
{
    // One overrides object is shared by all the queue items of this operation.
    if (!m_overrides)
        m_overrides = new FileOperationOverrides;
    for (size_t i = 0; i < m_items.size(); ++i) {
        ManualOperationItem* item = m_items[i].get();
        // An item that is already connected goes straight to the queue. For the others Connect may
        // finish at once or later, through the callbacks.
        if (item->IsConnected())
            OnItemConnected(item, kStatusSuccess);
        else
            item->Connect();
    }
    StartQueue();
    return true;
}

void ManualOperation::StartQueue()
{
    IApp* app = GetApp();
    FileOperationQueue* queue = app ? app->GetFileOperationQueue() : nullptr;
    if (queue && m_queued != 0)
        queue->Start();
}

// A success never clears a failure, and a later failure replaces an earlier one: statuses 0, A, 0,
// B leave B.
void ManualOperation::Record(uint32_t status)
{
    if (status != kStatusSuccess)
        m_result = status;
}

void ManualOperation::OnItemConnected(ManualOperationItem* item, uint32_t status)
{
    if (status != kStatusSuccess) {
        Record(status);
        item->Disconnect();
        return;
    }
    IApp* app = GetApp();
    FileOperationQueue* queue = app ? app->GetFileOperationQueue() : nullptr;
    VUnknownPointer<FileOperationQueueItem> queued(new FileOperationQueueItem(this, nullptr, m_overrides));
    // Lets OnItemFinished find the item whose connections have to be closed.
    queued->SetOwnerContext(item);
    // A missing queue is recorded as kStatusNotStarted, and paths that could not be described as
    // kManualBadPath. Both still disconnect, so the item is counted as done.
    if (queue == nullptr || !item->Fill(queued)) {
        Record(queue ? kManualBadPath : kStatusNotStarted);
        item->Disconnect();
        return;
    }
    queue->Add(queued);
    ++m_queued;
    queue->Start();
}

// The queue's work for an item is over, but the item itself is not: OnItemDone counts it only when
// its connections are closed.
void ManualOperation::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    if (m_queued > 0)
        --m_queued;
    // A transfer keeps its own status; for the other kinds the protocol's many codes are first
    // reduced to a few.
    Record(item->GetKind() == FileOperationQueueItem::kTransfer ? status : FileOperationStatus(status));
    if (ManualOperationItem* owner = static_cast<ManualOperationItem*>(item->GetOwnerContext()))
        owner->Disconnect();
}

void ManualOperation::OnItemDone(ManualOperationItem*, uint32_t status)
{
    ++m_finished;
    Record(status);
    StartQueue();
    // With three items the first two calls return here and the third goes on. m_completing keeps
    // the end from being told twice.
    if (m_finished < m_items.size() || m_completing)
        return;
    // Told from the main loop: the owner deletes the operation there, never
    // inside a connection's or the queue's call.
    m_completing = true;
    // If the end cannot be posted it is told directly, so the sink still hears of it.
    if (!m_end->Post())
        DeliverComplete();
}

void ManualOperation::DeliverComplete()
{
    if (m_sink)
        m_sink->OnComplete(m_result);
}

void ManualOperation::OnItemProgress(FileOperationQueueItem* item, bool, bool)
{
    PassTransferProgress(m_sink, item);
}

void ManualOperation::OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                    uint32_t sessionId)
{
    SessionOutput(traceLevel, items, count, sessionId);
}

// Hands the lines on one at a time, because each needs the session's prefix before its text. An
// item without text gives a line with the prefix alone.
void ManualOperation::SessionOutput(uint32_t level, const LogTextItem* items, unsigned int count,
                                    uint32_t sessionId)
{
    if (m_sink == nullptr)
        return;
    // Kept outside the loop, so the text stays alive through the sink's call; the next turn
    // overwrites it.
    std::string line;
    for (unsigned int i = 0; i < count; ++i) {
        line = SessionLinePrefix(sessionId);
        if (items[i].text != nullptr)
            line.append(items[i].text, items[i].length);
        LogTextItem one;
        one.Set(line.c_str(), uint32_t(line.size()), items[i].kind, items[i].level);
        m_sink->OnOperationOutput(level, &one, 1, m_id);
    }
}
