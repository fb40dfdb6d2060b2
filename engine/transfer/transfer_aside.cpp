// An upload of a folder's small files at one transfer: once a file's writes,
// attributes and close have gone out, the connection keeps its answers aside and
// the walk opens the next file at once, so the server always has work instead of
// a round trip per file. A file counts as transferred, and its lines are logged,
// only when its close has answered; it was written under its final name as
// ever, so nothing about partial files changes. A connection lost before the
// answer leaves the file unconfirmed: it is copied again, from the start.
//
// A download of a folder's files into a local folder does the same with each
// file whose bytes all came and whose source closed: the local connection
// writes, dates and closes it on the disk thread, and a failure there fails
// that file, with the message of a failed close, once it answers.
#include "engine/transfer/transfer_operation_internal.h"

#include "engine/connection/local_connection.h"
#include "foundation/text/size_text.h"

bool TransferOperation::ClosesAside() const
{
    // Files inside a walked folder only: a job of one file (a parallel
    // slot's) hands its slot on as the close goes out instead.
    return IsUpload() && WritesAhead() && !m_spawning && m_childrenOutstanding == 0 && m_depth > 0 && m_item &&
           !m_cancelled && !m_connectionLost && !m_finishing && m_sourceResult == 0 && m_destinationResult == 0 &&
           m_writeFailure == 0 && m_continueAt == 0 && !m_retryFromStart && !m_pgpApplies && m_destination &&
           m_source;
}

bool TransferOperation::CloseAsideOrWait()
{
    if (!ClosesAside())
        return false;
    uint32_t token = ++m_asideTokens ? m_asideTokens : ++m_asideTokens;
    if (!m_destination->CloseAside(token)) {
        // As many aside as the connection keeps: this one's close waits for
        // the first of theirs to answer rather than going out on its own,
        // which would wait for all of theirs.
        m_asideCloseOwed = !m_closedAside.empty();
        return m_asideCloseOwed;
    }
    // Its writes are out, not answered: what they carry is the file's.
    m_fileBytes = m_startOffset + m_bytesHandedOn;
    // Its writes answer to the connection now.
    m_closedBehindWrites = false;
    m_writesOutstanding = 0;
    m_freeBuffers.clear();
    m_buffersUnmade = 0;
    m_readyBuffers.clear();
    uint32_t closed = m_source->CloseFile();
    (void)closed;   // a local file read to its end
    KeepClosedAside(token);
    return true;
}

bool TransferOperation::ClosesDownloadAside() const
{
    // A file item's one file too: the item ends once its close has answered,
    // and the transfer thread serves the other slots meanwhile.
    return IsDownload() && m_destinationId == 0 && m_dataPath == kRelay && !m_spawning &&
           m_childrenOutstanding == 0 && (m_depth > 0 || m_parentId != 0) && m_item && !m_cancelled &&
           !m_connectionLost && !m_finishing && m_sourceResult == 0 && m_destinationResult == 0 &&
           m_writeFailure == 0 && m_continueAt == 0 && !m_retryFromStart && !m_pgpApplies && !m_move &&
           !m_temporaryName && m_readRefusal.IsEmpty() && m_openFailureText.IsEmpty() && !EndedShortOfListedSize() &&
           m_destination && m_source;
}

bool TransferOperation::CloseDownloadAside()
{
    uint32_t token = ++m_asideTokens ? m_asideTokens : ++m_asideTokens;
    if (!m_destination->CloseAside(token))
        return false;
    // Dated as its source by its own close, and told by its answer.
    m_localCopyDated = false;
    m_completionOwed = false;
    KeepClosedAside(token);
    return true;
}

void TransferOperation::LogOwedCompletion()
{
    if (!m_completionOwed)
        return;
    m_completionOwed = false;
    ReportRelayCompleted();
}

void TransferOperation::KeepClosedAside(uint32_t token)
{
    StopFileTiming();
    ClosedAsideFile file;
    file.token = token;
    file.item = m_item;
    file.index = m_itemIndex;
    file.sourceName = m_sourceName;
    file.writeName = DestinationWriteName();
    file.bytes = m_fileBytes;
    file.size = m_sourceSize;
    file.seconds = m_fileSeconds;
    file.closedMs = NowMs();
    m_closedAside.push_back(std::move(file));
    m_sourceState = m_destinationState = kFileClosed;
    m_phase = kPhaseIdle;
    ReleaseOpenFile();
    m_completedBytes += m_fileBytes;
    m_copiedBytes = m_fileBytes;
    m_fileBytes = 0;
    m_reconnecting = false;
    m_fileReconnects = 0;
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::OnClosedAsideComplete(uint32_t, uint32_t token, uint32_t status)
{
    m_lastCallback = NowMs();
    auto it = m_closedAside.begin();
    while (it != m_closedAside.end() && it->token != token)
        ++it;
    if (it == m_closedAside.end() || m_finished)
        return;
    ClosedAsideFile file = std::move(*it);
    m_closedAside.erase(it);
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    // Not counted when cancelled, as the file being closed when a job is.
    if (m_cancelled) {
    } else if (status == 0) {
        VReportMessageParams completed(kMsgFileCompletedWith);
        completed.AddArgument(Hex(0).GetString());
        LogToSessions(completed, kLogTextEngine, 7);
        double seconds = file.seconds + double(NowMs() - file.closedMs) / 1000.0;
        LogFileTransferred(file.bytes, file.size, seconds);
        ++m_filesTransferred;
        m_tree.SetEntryState(m_depth, file.index, kEntryDone);
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
    } else if (m_destinationId == 0 && LocalSide(kDestination) && LocalSide(kDestination)->AnswersUnmadeFile()) {
        UnmadeAside(file, status);
    } else if (m_destinationId != 0 && !ServerRefused(kDestination, status)) {
        m_completedBytes -= std::min(m_completedBytes, file.bytes);
        m_copyAgain.push_back(std::move(file));
    } else {
        // A write or the close refused: as a write the server refused, the
        // partial file is named and the job stops after its current item.
        // A local file's is the system's reason, as its close in place tells.
        VString detail;
        if (m_destinationId == 0) {
            detail = ResultText(status);
            // Best effort, as for a file closed in place: the failure is what is told.
            uint64_t incomplete = LocalConnection::IncompleteCopyTime();
            LocalSide(kDestination)->SetFileTimes(file.writeName.GetString(), incomplete, incomplete);
        } else {
            m_destination->GetLastErrorText(detail);
        }
        VReportMessageParams line(kMsgDestinationClosedWithError);
        line.AddArgument(Hex(status).GetString());
        line.AddArgument(detail.GetString());
        LogMessage(kDestination, line, kLogTextEngine);
        ++m_errorCount;
        m_jobError = line;
        RecordResult(m_jobResult, status);
        VString text;
        text.FormatMessage("%1!s! (partial file %2!s!)", ResultText(status).GetString(), file.writeName.GetString());
        RecordSummaryLine(file.sourceName.GetString(), text.GetString());
        m_tree.SetEntryState(m_depth, file.index, kEntryDone);
        m_stopAfterItem = true;
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
    }
    if (m_asideCloseOwed) {
        // Unless a cancel closed it meanwhile.
        m_asideCloseOwed = false;
        if (m_destinationState == kFileOpen && !CloseAsideOrWait()) {
            m_sourceState = kFileOpen;
            CloseFiles();
        }
    }
    AfterClosedAside();
}

VString TransferOperation::TellUnmadeFile(const VString& writeName, uint32_t status)
{
    VString logged = TellLocalOpenFailure(kDestination, writeName, status);
    ++m_errorCount;
    RecordResult(m_jobResult, kEngineFailureReported);
    return logged;
}

bool TransferOperation::DestinationUnmade() const
{
    LocalConnection* local = m_destinationId == 0 ? LocalSide(kDestination) : nullptr;
    return local && local->OpenFileUnmade();
}

void TransferOperation::UnmadeAside(const ClosedAsideFile& file, uint32_t status)
{
    // Made only at its close, it failed as its open would have: told as
    // that, nothing partial left, and the job goes on.
    m_completedBytes -= std::min(m_completedBytes, file.bytes);
    RecordSummaryLine(file.sourceName.GetString(), TellUnmadeFile(file.writeName, status).GetString());
    m_tree.SetEntryState(m_depth, file.index, kEntryDone);
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
}

bool TransferOperation::WaitsForClosedAside(bool retrying)
{
    if (m_closedAside.empty())
        return false;
    if (!retrying && m_copyAgain.empty()) {
        // The next entry of the folder: another file goes on beside them.
        IOperatingSystem* os = SideOs(kSource);
        int index = m_tree.GetCursor(m_depth);
        VUnknownPointer<FileAttributes> next;
        if (os && m_tree.PeekEntry(m_depth, &index, &next) == 0 && next && !IsDotName(next->GetName()) &&
            !os->IsDirectory(next) && !next->IsLinkToDirectory() && !next->IsLink() && next->IsFile())
            return false;
    }
    m_waitingForAside = true;
    m_asideRetry = retrying;
    HandOverLocalAside();
    return true;
}

void TransferOperation::HandOverLocalAside()
{
    if (IsDownload() && m_destinationId == 0 && m_destination)
        LocalSide(kDestination)->HandOverClosedAside();
}

void TransferOperation::AfterClosedAside()
{
    if (!m_closedAside.empty())
        return;
    if (m_finishAfterAside) {
        m_finishAfterAside = false;
        m_waitingForAside = false;
        PostFinish();
        return;
    }
    if (m_waitingForAside) {
        m_waitingForAside = false;
        m_helper->Post(TransferOperationHelper::kNextItem, m_asideRetry ? 1 : 0);
    }
}

void TransferOperation::ClosedAsideLost()
{
    if (m_closedAside.empty())
        return;
    // The walk takes them up again once the connection is back.
    for (ClosedAsideFile& file : m_closedAside) {
        m_completedBytes -= std::min(m_completedBytes, file.bytes);
        m_copyAgain.push_back(std::move(file));
    }
    m_closedAside.clear();
    m_waitingForAside = false;
    // A close held for them goes with the file's own reconnect.
    m_asideCloseOwed = false;
    if (m_finishAfterAside) {
        m_finishAfterAside = false;
        PostFinish();
    }
}

bool TransferOperation::FinishWaitsForClosedAside()
{
    // A local file's close still runs after a cancel: the job's end waits for it.
    if (!m_closedAside.empty() && (!m_cancelled || m_destinationId == 0)) {
        m_finishAfterAside = true;
        HandOverLocalAside();
        return true;
    }
    // A job that ends before they were copied again tells them as what
    // they may be.
    OnDemandDeque<ClosedAsideFile> unconfirmed;
    unconfirmed.swap(m_copyAgain);
    for (ClosedAsideFile& file : unconfirmed) {
        if (m_cancelled)
            break;
        VString text;
        text.FormatMessage("The connection was lost before the server confirmed the file (partial file %1!s!)",
                           file.writeName.GetString());
        RecordSummaryLine(file.sourceName.GetString(), text.GetString());
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
    }
    return false;
}

bool TransferOperation::TakeCopyAgain(VUnknownPointer<FileAttributes>& entry, int& index)
{
    if (m_copyAgain.empty())
        return false;
    entry = m_copyAgain.front().item;
    index = m_copyAgain.front().index;
    m_copyAgain.pop_front();
    return true;
}
