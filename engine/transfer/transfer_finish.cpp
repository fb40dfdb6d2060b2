// Cancel with its graceful-then-forced closure, and the end of the job: the summary, the
// restart record, the result and what remains.
#include "engine/transfer/transfer_operation_internal.h"

#include "engine/connection/local_connection.h"

// Brings a running job to its end, either early through a cancel or after its last item. A cancel
// sets m_cancelled and then calls AdvanceClosure, which the later completions call again until
// files, commands, listing and prefetch are all at rest, and then PostFinish is called. Finish is
// re-entrant in the same way: it returns while something is still open and has to be called again,
// and m_finished marks the one pass that goes through. That pass settles the result, lets go of
// timers, file and connections, and hands the sink a request describing what is left.
void TransferOperation::Cancel()
{
    if (m_cancelled || m_finished)
        return;
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    LogOwedCompletion();
    m_cancelled = true;
    m_closed[1] = m_closed[2] = false;
    if (m_childrenOutstanding) {
        FileOperationQueue* queue = GetApp() ? GetApp()->GetFileOperationQueue() : nullptr;
        if (queue)
            queue->CancelOwnedItems(this, false);
    }
    VReportMessageParams canceled(kMsgCanceled);
    LogToSessions(canceled, kLogTextEngine, 1);
    StatusMessage(kMsgCanceledClosing);
    if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
        CloseFiles();
    if (m_prefetch.stage != kPrefetchNone)
        DiscardPrefetch([this]() { AdvanceClosure(); });
    m_closureStage = 0;
    AdvanceClosure();
    if (m_helper && !m_helper->SetTimer(kClosureTimer, kTickMs)) {
        // The tick timer drives the escalation instead.
    }
}

// Called again after each step of a cancel that completes, so it keeps no position of its own and
// works out from the current state whether anything is still running. Child items hold everything
// back, even a forced closure.
void TransferOperation::AdvanceClosure()
{
    if (!m_cancelled || m_finished)
        return;
    if (m_childrenOutstanding)
        return;
    // A moved file's source being deleted is waited for: once it is gone the
    // file counts as moved, and the restart record must not name it.
    bool idle = (m_sourceState & 0x20) && (m_destinationState & 0x20) && m_readsOutstanding == 0 &&
                m_writesOutstanding == 0 && !m_command && m_phase != kPhaseListing &&
                m_prefetch.stage == kPrefetchNone &&
                m_phase != kPhaseDeletingSource && m_phase != kPhaseTakingBackFolder &&
                m_phase != kPhaseRemovingMadeAhead;
    if (idle && TakeBackFolder())
        return;
    // There are two ways out: everything came to rest by itself, or both sides were marked closed
    // while something still looked busy. Without the second, a request that is never answered
    // would keep a cancelled job open.
    if (idle || (m_closed[1] && m_closed[2])) {
        PostFinish();
        return;
    }
    // The start time is taken on the first pass that has to wait. Later passes find the stage at 1
    // and leave it alone, so repeated completions do not push the start forward.
    if (m_closureStage == 0) {
        m_closureStart = m_lastCallback ? m_lastCallback : NowMs();
        m_closureStart = NowMs();
        m_closureStage = 1;
    }
}

// The deepest folder made goes first; one that holds anything stays, as
// removing it is refused.
bool TransferOperation::TakeBackFolder()
{
    if (!m_declinedBeforeAnyFile || m_foldersMade.empty() || !m_destination)
        return false;
    VString path = m_foldersMade.back();
    // Popped before the request is sent, so a folder whose removal is refused is not tried again
    // and the chain ends.
    m_foldersMade.pop_back();
    m_phase = kPhaseTakingBackFolder;
    uint32_t status = m_destination->RemoveDirectory(path.GetString());
    if (status != kStatusPending)
        OnRemoveDirectoryComplete(kDestination, status);
    // True even when the removal completed at once: the nested AdvanceClosure has then already
    // carried the closure on, and the caller must not go on to finish a second time.
    return true;
}

bool TransferOperation::RemoveFilesMadeAhead()
{
    // An upload's files made ahead are removed; the files a download opened
    // ahead, for its items or its own next files, and never took (it was
    // cancelled or stopped) are closed before it ends: its connection goes
    // back to the session for the next job.
    uint32_t side = IsUpload() ? kDestination : kSource;
    Connection* connection = SideConnection(side);
    bool aheadOnServer = IsUpload() ? m_destinationId != 0 : IsDownload() && m_sourceId != 0;
    if (m_madeAheadRemoved || !aheadOnServer || !connection)
        return false;
    // Set before the request so that the next call of Finish passes this step instead of asking
    // again.
    m_madeAheadRemoved = true;
    m_phase = kPhaseRemovingMadeAhead;
    // While this is pending, the phase keeps AdvanceClosure from seeing the job as idle. An
    // immediate answer resets the phase and lets Finish go straight on.
    if (connection->DropOpenedAhead() == kStatusPending)
        return true;
    m_phase = kPhaseIdle;
    return false;
}

// Cancels without the log lines and status message of Cancel, and does not cancel child items. As
// m_cancelled is set here, a later Cancel returns at once.
void TransferOperation::CancelAndFinish()
{
    if (m_finished)
        return;
    m_cancelled = true;
    if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
        CloseFiles();
    if (m_prefetch.stage != kPrefetchNone)
        DiscardPrefetch([this]() { AdvanceClosure(); });
    AdvanceClosure();
    if (m_helper)
        m_helper->SetTimer(kClosureTimer, kTickMs);
}

// The checks come before m_finished is set, because each may have to wait for a completion and the
// whole method then runs again. Nothing above that assignment may report to the sink or write the
// summary, or it would happen once per attempt.
void TransferOperation::Finish()
{
    if (m_finished)
        return;
    if (FinishWaitsForClosedAside())
        return;
    m_finishing = true;
    if (m_childrenOutstanding)
        return;
    if (m_prefetch.stage != kPrefetchNone) {
        DiscardPrefetch([this]() { PostFinish(); });
        return;
    }
    // Both sides need the 0x20 bit and no command may be running. A cancelled job does not close
    // its files here, since Cancel and CancelAndFinish do so themselves.
    if (!(m_sourceState & 0x20) || !(m_destinationState & 0x20) || m_command) {
        if (!m_cancelled && m_readsOutstanding == 0 && m_writesOutstanding == 0 && !m_command)
            CloseFiles();
        return;
    }
    if (m_promptsOpen || RemoveFilesMadeAhead())
        return;
    // Keeps this object alive to the end of the method, even if the sink or the released
    // connections drop their references to it.
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    m_finished = true;
    if (m_parentId == 0) {
        VReportMessageParams attempted(kMsgSummaryAttempted);
        attempted.AddFormattedArgument("%1!lu!", m_filesInJob);
        LogMessage(kSource, attempted, kLogTextEngine);
        VReportMessageParams transferred(kMsgSummaryTransferred);
        transferred.AddFormattedArgument("%1!lu!", m_filesTransferred);
        LogMessage(kSource, transferred, kLogTextEngine);
        for (const std::string& line : m_summaryLines)
            LogLine(kSource, line.c_str(), kLogTextEngine, 1);
    } else if (FileOperationQueueItem* item = m_sink ? m_sink->GetQueueItem() : nullptr) {
        // The job prints them: what its own lines would say at one transfer.
        item->SetSummaryLines(m_summaryLines);
    }
    if (m_helper)
        for (unsigned int id = kTickTimer; id <= kBandwidthTimer; ++id)
            m_helper->KillTimer(id);
    TransferRestartParameters* record = m_sink ? m_sink->GetRestartParameters() : nullptr;
    if (record) {
        // Cleared in every case, so a job that ran out of items leaves an empty record and not the
        // one of an earlier attempt.
        record->Clear();
        if (!m_ranOutOfItems && !m_invalidDestination && !m_notStarted && !m_declinedBeforeAnyFile)
            SaveRestartParameters(*record);
    }
    for (uint32_t side : {m_sourceResult, m_destinationResult})
        if (side != kEngineFailure && side != kEngineNoInformation)
            RecordResult(m_jobResult, side);
    // A lost connection outranks whatever was recorded before, but not a cancel.
    if (m_connectionLost && !m_cancelled) {
        m_jobResult = IsNoAnswerStatus(m_lastError) ? kEngineNoAnswer : kEngineFailureReported;
        if (m_sink)
            m_sink->ReportJobError(kTopicJob, &m_jobError);
    } else if (m_jobResult == kEngineFailureReported && m_errorCount > 0) {
        // With a single error m_jobError still holds its specific text. With several, that text
        // would describe just one of them, so it is replaced by the counts.
        if (m_errorCount > 1) {
            m_jobError.Reset(kMsgMultipleErrors);
            m_jobError.AddFormattedArgument("%1!lu!", m_filesInJob);
            m_jobError.AddFormattedArgument("%1!lu!", m_filesTransferred);
        }
        if (m_sink)
            m_sink->ReportJobError(kTopicJob, &m_jobError);
    }
    if (m_helper)
        m_helper->DetachOwner();
    ReleaseOpenFile();
    CloseAllConnections();
    if (m_queueSinkAdded && GetApp() && GetApp()->GetFileOperationQueue()) {
        GetApp()->GetFileOperationQueue()->RemoveSink(this);
        m_queueSinkAdded = false;
    }
    // A job's child item whose file got through before the cancel took hold
    // tells its job so.
    bool through = m_parentId != 0 && m_filesInJob > 0 && m_filesTransferred == m_filesInJob;
    // A cancelled child with 1 file in the job and 1 transferred returns m_jobResult. A job
    // without a parent returns kEngineCancelled with the same counts.
    uint32_t result = m_cancelled && !through ? kEngineCancelled : m_jobResult;
    // What remains: the items not done, and what a download produced.
    FileObjectList remaining;
    std::vector<VUnknownPointer<FileAttributes>> selection;
    for (int i = 0; i < m_tree.GetEntryCount(0); ++i) {
        uint8_t state = 0;
        // Level 0 of the tree runs parallel to m_sourceItems, so the entry index also picks the
        // source item. The size check covers entries without a counterpart there.
        if (m_tree.GetEntryState(0, i, &state) && state != kEntryDone && i < int(m_sourceItems.size()))
            remaining.push_back(VUnknownPointer<FileSystemObject>(m_sourceItems[size_t(i)]->Clone()));
    }
    FileObjectList destinations;
    if (m_destinationItem)
        destinations.push_back(VUnknownPointer<FileSystemObject>(m_destinationItem->Clone()));
    TransferRequest summary(m_sourceId, remaining, m_destinationId, destinations, m_move);
    summary.transferMode = m_requestedMode;
    summary.typeForAllFiles = m_typeForAll;
    summary.automaticDefault = m_automaticDefault;
    summary.existingFileAction = m_jobAction;
    summary.jobKind = m_jobKind;
    summary.optionString = m_optionString;
    summary.optionFlag = m_optionFlag;
    summary.temporaryName = m_temporaryName;
    summary.temporarySuffix = m_temporarySuffix;
    summary.pgpFlag = m_pgp;
    summary.pgpCommand = m_pgpCommand;
    if (IsDownload() && result == 0) {
        LocalOS os;
        for (const auto& produced : m_decrypted) {
            VUnknownPointer<FileAttributes> entry(os.CreateEntryForPath(produced.first.GetString()));
            if (!entry)
                continue;
            entry->SetParentPath(produced.second.GetString(), -1);
            summary.destinationItems.push_back(VUnknownPointer<FileSystemObject>(entry.Detach()));
        }
    }
    // A time is passed on just for a successful job of exactly one file; in other cases it is 0.
    uint64_t time = m_filesInJob == 1 && result == 0 ? m_onlyFileTime : 0;
    ITransferOperationSink* sink = m_sink;
    // Cleared before the call, so that anything the sink triggers in this object finds no sink and
    // cannot report completion twice.
    m_sink = nullptr;
    if (sink)
        sink->OnOperationComplete(&summary, result, m_notStarted, time);
}
