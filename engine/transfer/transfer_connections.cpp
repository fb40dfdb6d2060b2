// The two sides' connections: opening them, finding the folders the job starts in,
// losing and reconnecting them, and handing them back.
#include "engine/transfer/transfer_operation_internal.h"

void TransferOperation::EstablishConnection(uint32_t side)
{
    Connection* connection = SideConnection(side);
    Session* session = SideSession(side);
    if (!session || (connection && connection->IsConnected())) {
        if (connection)
            connection->SetSink(this, side);
        OnConnectComplete(side, 0);
        return;
    }
    VString text;
    text.FormatMessage("Establishing %1 server connection to %2 ...", side == kSource ? "source" : "destination",
                       session->GetHostName().GetString());
    Status(text.GetString());
    uint32_t status = OpenSideConnection(side);
    if (status != kStatusPending)
        OnConnectComplete(side, status);
}

uint32_t TransferOperation::OpenSideConnection(uint32_t side)
{
    VUnknownPointer<Connection>& held = SideHolder(side);
    // The holder keeps its reference while the session works on the connection.
    Connection* raw = VUnknownPointer<Connection>(held).Detach();
    uint32_t status = SideSession(side)->OpenConnection(raw, this, side);
    held = VUnknownPointer<Connection>(raw);
    return status;
}

void TransferOperation::CloseSideConnection(uint32_t side)
{
    Connection* raw = SideHolder(side).Detach();
    if (!raw)
        return;
    raw->SetSink(nullptr, 0);
    raw->DropOpenedAhead();
    SideSession(side)->CloseConnection(raw);
}

void TransferOperation::OnConnectComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        m_closed[side] = true;
        AdvanceClosure();
        return;
    }
    if (status == kEngineCancelled) {
        m_cancelled = true;
        m_closed[1] = m_closed[2] = true;
        PostFinish();
        return;
    }
    if (status != kStatusSuccess) {
        StatusMessage(kMsgConnectionFailed);
        if (SideSession(side))
            CloseSideConnection(side);
        RecordResult(m_jobResult, IsNoAnswerStatus(status) ? kEngineNoAnswer : kEngineFailureReported);
        ++m_errorCount;
        if (m_jobError.GetCode() == 0) {
            m_jobError.Reset(kMsgConnectionFailed);
        }
        PostFinish();
        return;
    }
    if (m_reconnecting) {
        if (!AreConnectionsReady()) {
            if (side == kSource)
                EstablishConnection(kDestination);
            return;
        }
        m_reconnecting = false;
        VReportMessageParams hierarchy(kMsgHierarchy);
        hierarchy.AddFormattedArgument("%1!d!", 0);
        hierarchy.AddFormattedArgument("%1!d!", 0);
        LogMessage(kSource, hierarchy, kLogTextEngine, 7);
        VReportMessageParams state(kMsgResumeState);
        state.AddFormattedArgument64("%1!I64u!", m_childrenOutstanding);
        state.AddFormattedArgument("%1!d!", uint32_t(m_phase));
        state.AddFormattedArgument("%1!d!", uint32_t(m_action));
        state.AddFormattedArgument("%1!d!", m_item ? 1 : 0);
        LogMessage(kSource, state, kLogTextEngine, 7);
        m_connectionLost = false;
        m_lastError = 0;
        if (m_childrenOutstanding) {
            m_waitingForChildren = true;
            return;
        }
        if (m_item && !m_isFolder && m_phase != kPhaseAttributes) {
            m_resumed = true;
            m_phase = kPhaseIdle;
            m_sourceState = m_destinationState = kFileIdle;
            CheckDestinationStatus();
        } else if (m_phase == kPhaseListing && m_sourceId == 0) {
            // A local listing under way goes on to the folder's entries by itself.
        } else if (m_phase == kPhaseListing) {
            // The server's listing went with its connection: asked again.
            ReadSourceDirectory();
        } else {
            m_helper->Post(TransferOperationHelper::kNextItem, m_item && m_isFolder ? 1 : 0);
        }
        return;
    }
    if (side == kSource) {
        EstablishConnection(kDestination);
        return;
    }
    // Both sides are ready.
    uint32_t block = 0;
    if (IsUpload())
        block = m_destination->GetWriteBlockSize();
    else if (IsDownload())
        block = m_source->GetReadBlockSize();
    else if (m_source && m_destination) {
        uint32_t a = m_source->GetReadBlockSize(), b = m_destination->GetWriteBlockSize();
        block = a && b ? std::min(a, b) : (a ? a : b);
    }
    m_blockSize = block ? block : kDefaultBlockSize;
    // Every job, and every file of a parallel one, starts here: its two
    // constant inserts are not formatted each time.
    VReportMessageParams hierarchy(kMsgHierarchy);
    hierarchy.AddArgument("0");
    hierarchy.AddArgument("0");
    LogMessage(kSource, hierarchy, kLogTextEngine, 7);
    PositionSides();
}

void TransferOperation::PositionSides()
{
    m_positionStep = kSource;
    PositionSide(kSource);
}

void TransferOperation::PositionSide(uint32_t side)
{
    Session* session = SideSession(side);
    VString folder;
    if (session)
        folder = session->GetCurrentRemoteDirectory();
    else if (GetApp())
        folder = GetApp()->GetInitialDirectory();
    if (folder.IsEmpty() && SideConnection(side)) {
        uint32_t status = SideConnection(side)->GetCurrentDirectory(folder);
        if (status == kStatusPending)
            return;
        OnSidePositioned(side, status, folder.GetString());
        return;
    }
    OnSidePositioned(side, 0, folder.GetString());
}

void TransferOperation::OnGetCurrentDirectoryComplete(uint32_t side, uint32_t status, const char* path)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    OnSidePositioned(side, status, path);
}

void TransferOperation::OnSidePositioned(uint32_t side, uint32_t status, const char* path)
{
    m_workingFolder[side] = status == 0 && path ? path : "";
    if (status == 0 && SideSession(side) && path && *path)
        SideSession(side)->SetCurrentRemoteDirectory(path);
    if (side == kSource) {
        m_positionStep = kDestination;
        PositionSide(kDestination);
        return;
    }
    PositionDestination();
}

void TransferOperation::EndOnInvalidDestination(const char* name)
{
    VReportMessageParams message(kMsgInvalidDestination);
    message.AddArgument(name && *name ? name : "<invalid>");
    message.SetTopic(kTopicShown);
    if (m_sink)
        m_sink->ReportJobError(kTopicShown, &message);
    LogMessage(kDestination, message, 6);
    StatusMessage(kMsgOpenDestinationFailed);
    RecordResult(m_jobResult, kEngineFailureReported);
    m_invalidDestination = true;
    PostFinish();
}

void TransferOperation::PositionDestination()
{
    IOperatingSystem* os = SideOs(kDestination);
    VString full;
    if (!m_destinationItem || !os || !os->GetFullPath(m_destinationItem, full) || full.IsEmpty()) {
        EndOnInvalidDestination(m_destinationItem ? m_destinationItem->GetName() : "");
        return;
    }
    if (!os->IsAbsolutePath(full.GetString())) {
        VString resolved;
        if (os->ResolvePath(full.GetString(), m_workingFolder[kDestination].GetString(), resolved) &&
            !resolved.IsEmpty())
            full = resolved;
    }
    m_destinationRoot = full;
    m_destinationIsFile = false;
    // Only an entry known to be a file names one; an entry without type
    // information is entered as a folder first (a file on failure, below).
    bool typed = (m_destinationItem->GetAttributeBits() &
                  (FileAttributes::kFolder | FileAttributes::kRegularFile | FileAttributes::kLink)) != 0;
    if (typed && m_destinationItem->IsFile()) {
        VString folder, name;
        os->SplitPath(full.GetString(), folder, name);
        m_destinationRoot = folder;
        m_destinationIsFile = true;
        m_destinationFileName = name;
    }
    m_positionStep = 3;
    // A child item's folder is the one its job has just entered or made:
    // asking an SFTP server again only checks it, and would cost every file
    // of a parallel job two round trips. (An FTP server's current folder
    // may matter to what follows.)
    Session* destination = SideSession(kDestination);
    if (m_parentId != 0 && m_destinationIsFile && destination && destination->IsSftp()) {
        OnChangeDirectoryComplete(kDestination, 0);
        return;
    }
    // Without type information a failure means a file is named (below).
    uint32_t flags = Connection::kChangeCheckOnly;
    if (typed && m_destinationItem->IsDirectory())
        flags |= Connection::kChangeToKnownFolder;
    uint32_t status = typed || m_destinationIsFile
                          ? m_destination->ChangeDirectory(m_destinationRoot.GetString(), flags)
                          : ProbeFolder(kDestination, m_destinationRoot.GetString());
    if (status != kStatusPending)
        OnChangeDirectoryComplete(kDestination, status);
}

uint32_t TransferOperation::Probe(uint32_t side, const std::function<uint32_t(Connection*)>& request)
{
    Connection* connection = SideConnection(side);
    if (connection == nullptr)
        return kEngineNotConnected;
    m_probing[side] = true;
    uint32_t status = request(connection);
    if (status != kStatusPending)
        m_probing[side] = false;
    return status;
}

uint32_t TransferOperation::ProbeFolder(uint32_t side, const char* path)
{
    return Probe(side, [path](Connection* connection) { return connection->ChangeDirectory(path, 1); });
}

void TransferOperation::OnChangeDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (PrefetchHolds(side)) {
        OnPrefetchChanged(status);
        return;
    }
    if (side < 3 && status != kStatusPending)
        m_probing[side] = false;
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (side == kSource) {
        if (m_positionStep == kProbeSourceFolder && status != kStatusPending && status != kEngineChannelClosed) {
            m_positionStep = 0;
            if (status == kEngineCancelled) {
                m_helper->Post(TransferOperationHelper::kNextItem);
                return;
            }
            // The entry is typed by the answer: once a file, counted once.
            m_item->ChangeAttributeBits(0, status == 0 ? FileAttributes::kFolder : FileAttributes::kRegularFile);
            if (status == 0) {
                CheckDestinationFolder();
                return;
            }
            ++m_filesInJob;
            m_helper->Post(TransferOperationHelper::kNextItem, 1);
            return;
        }
        if (m_positionStep != kListSourceFolder || status == kStatusPending)
            return;
        m_positionStep = 0;
        uint32_t listed = status == 0 ? m_source->ReadDirectory(m_listFlags, nullptr) : status;
        if (listed != kStatusPending)
            OnReadDirectoryComplete(kSource, listed);
        return;
    }
    if (m_positionStep == 3) {
        m_positionStep = 0;
        if (status == 0) {
            m_positioned = true;
            m_notStarted = false;
            Status("Beginning transfer.");
            // A restart record's current entry is taken up again.
            m_helper->Post(TransferOperationHelper::kNextItem, m_item ? 1 : 0);
            return;
        }
        // A destination given without type information may name a file.
        bool typed = (m_destinationItem->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile |
                                                               FileAttributes::kLink)) != 0;
        if (!typed && !m_destinationIsFile) {
            IOperatingSystem* os = SideOs(kDestination);
            VString folder, name;
            os->SplitPath(m_destinationRoot.GetString(), folder, name);
            if (!folder.IsEmpty() && !name.IsEmpty()) {
                m_destinationRoot = folder;
                m_destinationIsFile = true;
                m_destinationFileName = name;
                m_positionStep = 3;
                uint32_t again = m_destination->ChangeDirectory(folder.GetString(), 1);
                if (again != kStatusPending)
                    OnChangeDirectoryComplete(kDestination, again);
                return;
            }
        }
        EndOnInvalidDestination(m_destinationRoot.GetString());
        return;
    }
    // The folder check of the folder walk.
    if (status == kStatusPending || status == kEngineChannelClosed)
        return;
    if (status == kEngineCancelled) {
        m_helper->Post(TransferOperationHelper::kNextItem);
        return;
    }
    m_helper->Post(TransferOperationHelper::kProcessDirectory, status == 0 ? 1 : 0);
}

void TransferOperation::OnConnectionLost(uint32_t side, uint32_t reason)
{
    m_lastCallback = NowMs();
    // The probe is over, and why the connection went is no probe's answer.
    if (side < 3)
        m_probing[side] = false;
    if (m_finished)
        return;
    // Its listing ahead answers nothing more either.
    if (side == kSource && m_prefetch.stage != kPrefetchNone)
        DropPrefetch();
    LogOwedCompletion();
    m_connectionLost = true;
    m_lastError = reason;
    VString detail;
    // A server that stopped answering: the connection names what it waited for.
    if (SideConnection(side) && (reason == 0 || IsNoAnswerStatus(reason)))
        SideConnection(side)->GetLastErrorText(detail);
    if (detail.IsEmpty() && reason != 0)
        detail = ResultText(reason);
    if (detail.IsEmpty())
        detail = VReportMessageParams(kMsgNoInformation).GetOneLineTextTrimmed();
    m_lostReason = detail;
    m_jobError.Reset(kMsgConnectionTerminated);
    m_jobError.AddArgument(ResultCodeWithText(reason, detail).GetString());
    m_jobError.AddArgument(detail.GetString());
    if (!m_cancelled)
        LogMessage(side, m_jobError, 5);
    StatusMessage(kMsgConnectionClosed);
    if (m_cancelled) {
        m_closed[side] = true;
        AdvanceClosure();
        return;
    }
    // A lost connection answers nothing more: its calls are over.
    if (side == kDestination)
        ClosedAsideLost();
    Connection* lost = SideConnection(side);
    if (lost && side == kSource) {
        if (!(m_sourceState & 0x20))
            m_sourceState = kFileClosed;
        m_readsOutstanding = 0;
    } else if (lost) {
        if (!(m_destinationState & 0x20))
            m_destinationState = kFileClosed;
        m_writesOutstanding = 0;
    }
    if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
        CloseFiles();
    if ((m_sourceState & 0x20) && (m_destinationState & 0x20) && m_promptsOpen == 0)
        OnConnectionsNotReady();
}

bool TransferOperation::LostWithConnection(uint32_t side, uint32_t status) const
{
    Session* session = SideSession(side);
    return !SideIsLocal(side) && session && session->IsSftp() && !ServerRefused(side, status);
}

bool TransferOperation::ServerRefused(uint32_t side, uint32_t status) const
{
    // An SFTP read or write travels on the connection's own channel: a lost
    // channel fails it with its own status, anything else came from the
    // server. FTP's data connection can break while its control connection
    // stays.
    Session* session = SideSession(side);
    Connection* connection = SideConnection(side);
    return session && session->IsSftp() && connection && connection->IsConnected() &&
           status != kEngineChannelClosed;
}

void TransferOperation::ReconnectSide(uint32_t side)
{
    // A step that found the connection gone while one is being made waits
    // for it: the reconnect goes on with the walk.
    if (m_cancelled || m_finished || m_reconnecting || m_reconnectsUsedUp)
        return;
    StopFileTiming();
    Session* session = SideSession(side);
    VString host = session ? session->GetHostName() : VString();
    VString reason = m_lostReason.IsEmpty() ? VReportMessageParams(kMsgNoInformation).GetOneLineTextTrimmed()
                                            : m_lostReason;
    m_lostReason = "";
    bool counts = !m_resumeReconnect;
    m_resumeReconnect = false;
    int allowed = Connection::RetryAttemptsAllowed();
    VString counted;
    if (counts && allowed >= 0 && m_reconnects >= allowed) {
        counted.FormatMessage("The connection to %1 was lost (%2); no reconnect is left of the %3!d! the retry "
                              "count allows.",
                              host.GetString(), reason.GetString(), allowed);
        LogLine(side, counted.GetString(), 5, 1);
        m_reconnectsUsedUp = true;
        if (m_item)
            RecordSummaryLine(m_sourceName.GetString(), counted.GetString());
        for (uint32_t s = kSource; s <= kDestination; ++s)
            if (SideSession(s) && SideConnection(s) && !SideConnection(s)->IsConnected())
                CloseSideConnection(s);
        // A server that kept the job waiting ends it as one that did not
        // answer, whatever failed before because of it.
        if (IsNoAnswerStatus(m_lastError))
            m_jobResult = kEngineNoAnswer;
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        PostFinish();
        return;
    }
    if (counts)
        ++m_reconnects;
    m_reconnecting = true;
    // A listing ahead goes with its connection, whether or not the loss was
    // reported first: the walk lists that folder again on the new one.
    Connection* source = SideConnection(kSource);
    if (m_prefetch.stage != kPrefetchNone && source && (!source->IsConnected() || side == kSource))
        DropPrefetch();
    for (uint32_t s = kSource; s <= kDestination; ++s) {
        Connection* connection = SideConnection(s);
        if (SideSession(s) && connection && (!connection->IsConnected() || s == side))
            CloseSideConnection(s);
    }
    // The old connection is gone; what is lost now is a new failure.
    m_connectionLost = false;
    VReportMessageParams line(kMsgReconnecting);
    line.AddArgument(host.GetString());
    LogMessage(side, line, kLogTextEngine);
    if (counts) {
        std::string limit = allowed >= 0 ? " of " + std::to_string(allowed) : std::string();
        counted.FormatMessage("Reconnect %1%2, because the connection was lost: %3",
                              std::to_string(m_reconnects).c_str(), limit.c_str(), reason.GetString());
        LogLine(side, counted.GetString(), kLogTextEngine, 1);
    }
    VReportMessageParams status(kMsgReconnectingStatus);
    status.AddArgument(host.GetString());
    if (m_sink)
        m_sink->SetStatusMessage(&status);
    EstablishConnection(kSource);
}

LocalConnection* TransferOperation::LocalSide(uint32_t side) const
{
    return SideIsLocal(side) ? static_cast<LocalConnection*>(SideConnection(side)) : nullptr;
}

void TransferOperation::CloseAllConnections()
{
    SessionCache* cache = GetSessionCache();
    for (uint32_t side = kSource; side <= kDestination; ++side) {
        VUnknownPointer<Connection>& held = SideHolder(side);
        if (!held)
            continue;
        held->SetSink(nullptr, 0);
        if (SideSessionId(side) == 0) {
            // A file item's goes back for the next file item of its job; the
            // shelf keeps only a connection nothing else holds.
            if (m_parentId != 0 && m_localShelf)
                m_localShelf->Give(VUnknownPointer<LocalConnection>(static_cast<LocalConnection*>(held.Detach())));
            held.Reset();
            continue;
        }
        if (held->IsConnected() && !m_connectionLost) {
            Connection* raw = held.Detach();
            cache->ReturnConnection(SideSessionId(side), raw);
        } else if (SideSession(side)) {
            CloseSideConnection(side);
        } else {
            Connection* raw = held.Detach();
            ReleaseConnection(raw);
        }
    }
}
