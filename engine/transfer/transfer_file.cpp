// One file: opening both ends, closing them, its times and permissions, the rename of a
// temporary name and the deletion of a moved source.
#include "engine/transfer/transfer_operation_internal.h"

#include "engine/connection/local_connection.h"
#include "foundation/text/size_text.h"

// The offset is stored before anything is posted, because BeginFile takes it as the first value of
// m_fileBytes and both opens pass it on. A type that is neither ASCII nor binary goes to the type
// prompt first. FileClosed comes back through here with m_continueAt when a file is to go on part
// way.
void TransferOperation::StartTransferAt(uint64_t offset)
{
    m_startOffset = offset;
    if (m_transferType == kTypeAscii || m_transferType == kTypeBinary)
        m_helper->Post(TransferOperationHelper::kBeginFile);
    else
        m_helper->Post(TransferOperationHelper::kPromptType, 0);
}

// Can run more than once for one file: OnOpenFileFree and the retry in FileClosed both post
// kBeginFile again. Whatever stands before the phase change must therefore bear repeating, which
// is why the counting and the sink are guarded by flags.
void TransferOperation::BeginFile()
{
    if (m_cancelled || m_finishing || !m_item)
        return;
    // An action still left at prompt becomes resume. This matters in OpenDestinationFile, where
    // kActionOverwrite by itself selects the rewriting options for an existing copy at offset 0.
    if (m_action == kActionPrompt)
        m_action = kActionResume;
    if (!m_itemCounted) {
        m_itemCounted = true;
        ++m_filesStarted;
    }
    if (m_spawning) {
        FileOperationQueue* queue = GetApp() ? GetApp()->GetFileOperationQueue() : nullptr;
        // While spawning, the file goes to a child item and this operation moves on to its next
        // item. With no queue, or when SpawnChildItem returns false, control falls through and the
        // file is transferred here instead.
        if (queue && queue->CanStartItem(m_sink->GetQueueItem())) {
            m_waitingForSlot = false;
            if (SpawnChildItem()) {
                // Opened as the child items will open them.
                OpenNextFilesAhead(IsUpload() ? kBitsBinary | kOpenWrite | kOpenCreateA | kOpenCreateB
                                              : kBitsBinary | kOpenRead);
                if (!m_prefetchLooked) {
                    m_prefetchLooked = true;
                    PrefetchNextFolder();
                }
                m_helper->Post(TransferOperationHelper::kNextItem);
                return;
            }
        } else if (queue) {
            if (!m_queueSinkAdded) {
                queue->AddSink(this);
                m_queueSinkAdded = true;
            }
            // Nothing is posted on this path. The operation has added itself to the queue's sinks
            // and stays put until it is told to go on.
            m_waitingForSlot = true;
            return;
        }
    }
    // Tested before TakeOpenFile, so a return for lost connections leaves no claimed open file
    // behind that would have to be released.
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    // The job before may still be closing its file on the server.
    if (!TakeOpenFile()) {
        m_waitingForOpen = true;
        return;
    }
    m_sourceResult = m_destinationResult = 0;
    m_phase = kPhaseTransferring;
    StatusMessage(kMsgOpening);
    if (m_sink)
        m_sink->SetTransferType(m_transferType);
    // m_fileBytes is a position in the file, not a count of bytes moved. Started at 1000 and ended
    // at 5000, it reads 5000, and FileClosed logs 5000 - 1000 = 4000 bytes moved.
    m_fileBytes = m_startOffset;
    m_fileSize = m_sourceSize;
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    m_sourceState = m_destinationState = kFileIdle;
    // For such an upload the file to open is made by the command from m_sourcePath, so no end is
    // opened yet. The state kFileWaitingForPgp tells CloseFiles that there may be a command to
    // cancel rather than a file to close.
    if (m_pgpApplies && IsUpload() && !m_pgpDone) {
        m_sourceState = kFileWaitingForPgp;
        RunPgpCommand(m_sourcePath.GetString(), SourceOpenName().GetString());
        return;
    }
    AnnounceOpen();
}

void TransferOperation::AnnounceOpen()
{
    if (m_pgpApplies && IsUpload()) {
        // The file the command made has a size of its own, so the job's total is corrected by the
        // difference. A total of 10000 holding a 4000 byte source whose output has 2500 bytes
        // becomes 8500. If the lookup fails, the listed sizes stay.
        VFindData data;
        if (GetFindDataForPath(SourceOpenName().GetString(), data, false)) {
            uint64_t size = data.GetFileSize();
            m_jobTotal = m_jobTotal - m_sourceSize + size;
            m_sourceSize = m_fileSize = size;
        }
    }
    VReportMessageParams line(kMsgOpeningFile);
    VString sourceName, destinationName, folder;
    IOperatingSystem* sourceOs = SideOs(kSource);
    IOperatingSystem* destinationOs = SideOs(kDestination);
    sourceOs->SplitPath(SourceOpenName().GetString(), folder, sourceName);
    destinationOs->SplitPath(DestinationWriteName().GetString(), folder, destinationName);
    line.AddArgument(sourceName.GetString());
    line.AddArgument(GetDirectionWord());
    line.AddArgument(destinationName.GetString());
    line.AddArgument(m_transferType == kTypeAscii ? "ASCII" : "BINARY");
    LogToSessions(line, kLogTextEngine, 1);
    // Index 2 of m_sourceTimes is the modification time, as LocalCopyTimes reads it; 0 there
    // stands for unknown.
    if (m_filesInJob == 1 && m_startOffset == 0)
        m_onlyFileTime = m_sourceTimes[2];
    StartDataTransfer(m_transferType == kTypeAscii ? kBitsAscii : kBitsBinary);
}

// Gives an item only if it also belongs to a queue, so callers may use GetQueue() on the result
// without testing it again.
FileOperationQueueItem* TransferOperation::CountedQueueItem() const
{
    FileOperationQueueItem* item = m_sink ? m_sink->GetQueueItem() : nullptr;
    return item && item->GetQueue() ? item : nullptr;
}

// A transfer outside a queue has no count to respect and is let through. A true answer from the
// queue is a claim that FileClosed gives back through ReleaseOpenFile.
bool TransferOperation::TakeOpenFile()
{
    FileOperationQueueItem* item = CountedQueueItem();
    return !item || item->GetQueue()->TakeOpenFile(item);
}

// FileClosed calls this ahead of its retry branches, since a file that is begun again makes a new
// claim in BeginFile.
void TransferOperation::ReleaseOpenFile()
{
    if (FileOperationQueueItem* item = CountedQueueItem())
        item->GetQueue()->ReleaseOpenFile(item);
}

// Acts only for an operation that BeginFile left waiting. The flag is cleared before posting, so a
// second notice does not begin the file twice, and BeginFile makes its claim afresh because
// another item may have been quicker.
void TransferOperation::OnOpenFileFree()
{
    if (!m_waitingForOpen)
        return;
    m_waitingForOpen = false;
    if (!m_cancelled && !m_finishing && m_helper)
        m_helper->Post(TransferOperationHelper::kBeginFile);
}

// Called by CloseFiles while a close is still unanswered. It hands the queue slot back early, so
// another item can start during the wait for the last answers.
void TransferOperation::ReleaseSlotAfterLastRequest()
{
    // Only a job (or a job's file item) whose file is its last, and after
    // whose close nothing but the answers is to come: no rename, no deleted
    // source, no further item.
    FileOperationQueueItem* item = CountedQueueItem();
    // These tests name what could still follow the close: children, a move's deletion, a rename, a
    // command, a continuation or retry, a failure to handle, or more entries in the tree. If one
    // of them applies, the slot is kept until the ordinary end.
    if (!item || m_spawning || m_childrenOutstanding != 0 || m_cancelled || m_connectionLost ||
        m_finishing || m_move || m_temporaryName || m_pgpApplies || m_continueAt != 0 || m_retryFromStart ||
        m_sourceResult != 0 || m_destinationResult != 0 || m_writeFailure != 0 || m_depth != 0 ||
        m_tree.GetRemainingEntryCount() != 0)
        return;
    // An SFTP session's next connection is a channel of the same login.
    if (!IsUpload() && !IsDownload())
        return;
    // The remote end is the destination of an upload and the source of a download; that is the
    // session whose connections are counted below.
    const auto side = IsUpload() ? kDestination : kSource;
    Session* remote = SideSession(side);
    if (!remote || !remote->IsSftp())
        return;
    // With a channel per connection every tail keeps a channel open on the
    // server, which allows a login only so many sessions (sshd: ten). The
    // tails take only what the job's channel and the slots' leave of them,
    // and no more than the slots, so the session's pool takes them back.
    FileOperationQueue* queue = item->GetQueue();
    SessionConfig* config = remote->GetConfig();
    GlobalConfig* global = Global();
    if (config && config->UsesMultipleSftpChannels() && global) {
        const int32_t kServerSessions = 10;
        int32_t slots = global->GetMaxParallelTransfers();
        // One session is set aside for the job's own channel. With 4 slots the sum is min(4, 10 -
        // 1 - 4) = 4 tails, with 7 slots it is 2, and with 9 it is 0, where no slot is released
        // early.
        int32_t tails = std::min(slots, kServerSessions - 1 - slots);
        if (tails <= 0 ||
            queue->TailsHoldConnections(SideSessionId(side), tails))
            return;
    }
    queue->ReleaseSlotEarly(item);
}

// A status other than kStatusPending is the final answer and is handed to OnOpenFileComplete at
// once; a pending one arrives there later. The other requests in this file follow the same
// pattern, so members that a completion reads must be set before the call.
void TransferOperation::OpenSourceFile(uint32_t bits)
{
    if (m_startOffset == 0) {
        m_startedTime = m_sourceTimes[2];
        m_startedTimeKnown = true;
    }
    // Kept for later: the relay opens the destination with the same bits once the source is open,
    // and the fallback from a direct transfer opens the source with them again.
    m_openBits = bits;
    m_sourceState = kFileOpening;
    // The offset travels as two 32-bit halves. For 5368709120 the low half is 1073741824 and the
    // high half is 1.
    uint32_t status = m_source->OpenFile(SourceOpenName().GetString(), bits | kOpenRead, uint32_t(m_startOffset),
                                         uint32_t(m_startOffset >> 32), nullptr, 0);
    if (status != kStatusPending) {
        OnOpenFileComplete(kSource, status);
        return;
    }
    // Reached only while this file's own open is still pending, so the opens for the following
    // files are issued after it.
    OpenNextFilesAhead(bits | kOpenRead);
}

// Used by the relay once the source is open. The options are chosen from the offset and from what
// is known of an existing copy.
void TransferOperation::OpenDestinationFile(uint32_t bits)
{
    uint32_t options = 0;
    // Cleared for the new file; a flag left from the one before would make SetFileAttributes skip
    // the dating of this copy.
    m_localCopyDated = false;
    // At offset 0 the option bits are 12 for an overwrite, a missing destination or a forced
    // rewrite, and 8 for an existing copy otherwise. At a later offset they stay 0.
    if (m_startOffset == 0)
        options = m_action == kActionOverwrite || !m_destinationExists || m_rewriteFromStart ? 12 : 8;
    // Holds for one open. Left set, it would make the next file that starts at 0 be rewritten too,
    // whatever its action says.
    m_rewriteFromStart = false;
    m_destinationState = kFileOpening;
    uint32_t status = m_destination->OpenFile(DestinationWriteName().GetString(), bits | kOpenWrite | options,
                                              uint32_t(m_startOffset), uint32_t(m_startOffset >> 32),
                                              IsUpload() ? SourceOpenName().GetString() : nullptr, m_sourceSize);
    if (status != kStatusPending) {
        OnOpenFileComplete(kDestination, status);
        return;
    }
    // The files ahead are opened with the very same options, so this is limited to uploads whose
    // current file uses the full set.
    if (options == 12 && IsUpload())
        OpenNextFilesAhead(bits | kOpenWrite | options);
}

// Joins the answers of both ends. In a relay the source opens first, its success opens the
// destination, and the destination's success starts the data. When the servers move the data
// themselves, whichever end answers second carries on.
void TransferOperation::OnOpenFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    int32_t& state = side == kSource ? m_sourceState : m_destinationState;
    // After a cancel or a lost connection, an open that succeeded still has a file to close. One
    // that failed has nothing to close, so its end is marked closed directly and AdvanceClosure
    // can go on.
    if (m_cancelled || m_connectionLost) {
        state = status == 0 ? kFileOpen : kFileOpenFailed;
        if (status == 0) {
            CloseFiles();
        } else {
            m_closed[side] = true;
            if (!m_cancelled && (m_sourceState & 0x20) && (m_destinationState & 0x20))
                OnConnectionsNotReady();
        }
        AdvanceClosure();
        return;
    }
    bool relayed = m_dataPath == kRelay;
    if (status == 0) {
        StatusMessage(kMsgTransferring);
        state = kFileOpen;
        if (side == kDestination) {
            if (m_sourceState == kFileOpening)
                return;
            if (m_sink)
                m_sink->OnTransferStarted(relayed ? 1 : 2);
        } else {
            // The destination is opened only after the source has proved to open, so on this path
            // a source that cannot be read leaves the existing destination untouched.
            if (relayed) {
                OpenDestinationFile(m_openBits);
                return;
            }
            if (m_destinationState == kFileOpening)
                return;
            if (m_sink)
                m_sink->OnTransferStarted(2);
        }
        ResetRateWindow();
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
        if (relayed) {
            StartRelay();
        } else {
            // The servers move the data between them; each close waits
            // for its server's end of the transfer.
            m_sourceState = kFileAtEnd;
            CloseFiles();
        }
        return;
    }
    // The test of the offset also ends the loop: the repeated attempt starts at 0, so the same
    // status then counts as an ordinary open failure.
    if ((status == 0xE0000502 || status == 0xE0000504) && m_startOffset != 0) {
        // The server will not start part way (REST refused): the whole file
        // again, its copy rewritten from the start.
        Status("Failed to open file.");
        VString detail;
        if (!SideIsLocal(side))
            SideConnection(side)->GetLastErrorText(detail);
        if (detail.IsEmpty())
            detail = ResultText(status);
        VString line;
        line.FormatMessage("The server refused to resume %1!s! at byte %2!s! (%3!s!); transferring it from the start.",
                           m_sourceName.GetString(), std::to_string(m_startOffset).c_str(), detail.GetString());
        LogLine(side, line.GetString(), kLogTextEngine, 1);
        // m_retryFromStart makes FileClosed begin the file again instead of judging the results,
        // and m_rewriteFromStart makes the next destination open use the rewriting options.
        m_startOffset = 0;
        m_retryFromStart = true;
        m_rewriteFromStart = true;
        state = kFileOpenFailed;
        // With nothing left open FileClosed can run now. Otherwise the other end is closed first,
        // and the answer to that close leads to FileClosed.
        if ((m_sourceState & 0x20) && (m_destinationState & 0x20))
            FileClosed(nullptr);
        else
            CloseFiles();
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
        return;
    }
    state = kFileOpenFailed;
    // A failed open counts as a result only in a relay. In a direct transfer the fallback below
    // can still deliver the file, so the results stay 0.
    if (relayed)
        (side == kSource ? m_sourceResult : m_destinationResult) = kEngineFailureReported;
    ++m_errorCount;
    VString logged;
    Connection* connection = SideConnection(side);
    if (SideIsLocal(side)) {
        logged = TellLocalOpenFailure(side, side == kSource ? m_sourcePath : m_destinationPath, status);
    } else {
        VString detail;
        connection->GetLastErrorText(detail);
        // A server that says nothing: the result tells what is known.
        if (detail.IsEmpty())
            detail = ResultText(status);
        if (detail.IsEmpty())
            detail = VReportMessageParams(kMsgNoInformation).GetOneLineTextTrimmed();
        Status("Failed to open remote file...");
        m_jobError.Reset(kMsgRemoteOpenFailed);
        m_jobError.AddArgument(m_sourceName.GetString());
        m_jobError.AddArgument(detail.GetString());
        logged.FormatMessage("File %1!s! could not be opened by server: %2!s!", m_sourceName.GetString(),
                             detail.GetString());
        LogLine(side, logged.GetString(), 6, 1);
    }
    // An open the channel's loss failed is the stream breaking off: the file
    // goes again after the reconnect.
    bool lost = relayed && LostWithConnection(side, status);
    // An empty text is a signal, not an omission: FileClosed takes a remote failure without an
    // open failure text for a broken stream, and may then reconnect even though the connections
    // still look ready.
    m_openFailureText = lost ? VString("") : logged;
    // Bit 0x20 set in both states is taken to mean that neither end has anything left to close, so
    // the outcome is settled here without waiting for another answer.
    if ((m_sourceState & 0x20) && (m_destinationState & 0x20)) {
        if (lost) {
            FileClosed(nullptr);
        } else if (relayed) {
            RecordResult(m_jobResult, m_sourceResult);
            RecordResult(m_jobResult, m_destinationResult);
            m_phase = kPhaseIdle;
            AddSummaryEntry(logged.GetString());
        } else {
            // The direct way failed, so the data is to pass through this program instead.
            // OpenSourceFile starts that anew, and its completion opens the destination.
            m_dataPath = kRelay;
            OpenSourceFile(m_openBits);
        }
        return;
    }
    Status(side == kSource ? "Waiting for destination file to close..." : "Waiting for source file to close...");
    CloseFiles();
}

// Closes whichever ends are still in use, and also serves failure, cancel and a lost connection.
// Answers arrive in OnCloseFileComplete, which may call back in here to close the other end or a
// destination whose close was held.
void TransferOperation::CloseFiles()
{
    bool pgpRunning = bool(m_command);
    bool closeSource = m_sourceState == kFileOpening || m_sourceState == kFileOpen || m_sourceState == kFileAtEnd ||
                       m_sourceState == kFileWaitingForPgp;
    bool closeDestination = m_destinationState == kFileOpening || m_destinationState == kFileOpen ||
                            m_destinationState == kFileAtEnd || m_destinationState == kFileWaitingForPgp;
    // An end that waits for the running command has no file open here, so the command is cancelled
    // in place of a close.
    if (pgpRunning) {
        if (IsUpload() && m_sourceState == kFileWaitingForPgp)
            closeSource = false;
        if (IsDownload() && m_destinationState == kFileWaitingForPgp)
            closeDestination = false;
        m_command->Cancel();
    }
    if (closeSource) {
        // Buffers belong to the reading of this source; whatever is filled but not yet written is
        // dropped with it.
        m_freeBuffers.clear();
        m_buffersUnmade = 0;
        m_readyBuffers.clear();
        // Must change before the stored answer is replayed below: in kFileOpen or kFileAtEnd,
        // OnCloseFileComplete would merely store that answer again and the file would never
        // finish.
        m_sourceState = kFileOpening;   // until the close answers
        if (m_closedBehindReads) {
            // Its close is on its way already, or answered.
            if (m_sourceCloseAnswered) {
                m_sourceCloseAnswered = false;
                OnCloseFileComplete(kSource, m_sourceCloseStatus);
            }
        } else {
            // A missing connection counts as closed, and so does the answer that no file was open.
            // Neither is a failure of the transfer.
            uint32_t status = m_source ? m_source->CloseFile() : 0;
            if (status != kStatusPending)
                OnCloseFileComplete(kSource, status == kEngineFileNotOpened ? 0 : status);
        }
    }
    if (closeDestination) {
        m_destinationCloseHeld = false;
        if (m_destinationId == 0 && m_destination) {
            // Only a file that reached its end whole: the paths of a failure,
            // a cancel and a lost connection go on as soon as the close is made.
            bool whole = !m_cancelled && !m_connectionLost && m_sourceResult == 0 && m_destinationResult == 0 &&
                         m_writeFailure == 0;
            m_destination->SetOption(Connection::kOptionCloseOnDiskThread, whole ? 1 : 0);
            // A file all of whose bytes came is dated as its source on its own
            // descriptor before the close (the connection dates it incomplete
            // should a write fail there); one that goes on from where it
            // stopped, or is asked for again, stays incomplete until then.
            m_localCopyDated = whole && m_continueAt == 0 && !m_retryFromStart && !EndedShortOfListedSize();
            // Both times start as the mark of an incomplete copy and are replaced only for a whole
            // one, so a partial file does not pass for finished by its date.
            uint64_t access = LocalConnection::IncompleteCopyTime();
            uint64_t modification = access;
            if (m_localCopyDated)
                LocalCopyTimes(access, modification);
            LocalSide(kDestination)->SetTimesOnClose(0, access, modification);
            if (m_localCopyDated && ClosesDownloadAside()) {
                // Set aside once the source's close has answered, which a
                // failure there would fail the file.
                if (!(m_sourceState & 0x20)) {
                    // The destination keeps its open state while held. When the source's close
                    // succeeds, OnCloseFileComplete calls CloseFiles again, which by then finds
                    // the source done and comes past this test.
                    m_destinationCloseHeld = true;
                    return;
                }
                // If the copy cannot be set aside, the ordinary close below is used.
                if (CloseDownloadAside())
                    return;
            }
        }
        LogOwedCompletion();
        m_destinationState = kFileOpening;
        uint32_t status = m_destination ? m_destination->CloseFile() : 0;
        if (status != kStatusPending)
            OnCloseFileComplete(kDestination, status == kEngineFileNotOpened ? 0 : status);
    }
    // Closes that were answered at once have already run through FileClosed by now; then there is
    // no wait left during which the slot could be lent out.
    if ((closeSource || closeDestination) && !(m_sourceState & 0x20 && m_destinationState & 0x20))
        ReleaseSlotAfterLastRequest();
}

// Takes the answer for one end. The second end to be done leads to FileClosed; an error on the
// first closes the other end before the file is judged.
void TransferOperation::OnCloseFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (side == kSource && m_closedBehindReads) {
        if (m_sourceState == kFileOpen || m_sourceState == kFileAtEnd) {
            // The relay still takes in the answers of the reads.
            m_sourceCloseAnswered = true;
            m_sourceCloseStatus = status;
            return;
        }
        m_closedBehindReads = false;
    }
    // The held destination will not be finished as planned, so its owed completion line is written
    // before the lines about the failure.
    if (side == kSource && m_destinationCloseHeld && (status != 0 || m_cancelled || m_connectionLost))
        LogOwedCompletion();
    int32_t& state = side == kSource ? m_sourceState : m_destinationState;
    state = kFileClosed;
    // The completion report was put off because the close had been sent behind writes still
    // unanswered. It is made now, provided that close and both results are without error.
    if (side == kDestination && m_closedBehindWrites) {
        m_closedBehindWrites = false;
        if (!m_cancelled && !m_connectionLost && status == 0 && m_sourceResult == 0 && m_destinationResult == 0)
            ReportRelayCompleted();
    }
    // The status is not judged here, since the file is not going to count as finished by this run.
    // The end is marked as closed and a date already given to a local copy is taken back.
    if (m_cancelled || m_connectionLost) {
        m_closed[side] = true;
        if (side == kDestination)
            UndateLocalCopy();
        if (m_cancelled) {
            AdvanceClosure();
        } else if ((m_sourceState & 0x20) && (m_destinationState & 0x20) && m_promptsOpen == 0) {
            OnConnectionsNotReady();
        }
        return;
    }
    if (status != 0) {
        (side == kSource ? m_sourceResult : m_destinationResult) = kEngineFailureReported;
        // The text goes into m_openFailureText, so FileClosed reports a file that could not be
        // opened and does not mistake the result for a broken stream.
        if (side == kDestination && DestinationUnmade()) {
            // Made at its close, it could not be: its open failed.
            m_openFailureText = TellUnmadeFile(DestinationWriteName(), status);
            if ((m_sourceState & 0x20) && (m_destinationState & 0x20))
                FileClosed(nullptr);
            else
                CloseFiles();
            return;
        }
        StatusMessage(side == kSource ? kMsgSourceCloseFailed : kMsgDestinationCloseFailed);
        VString detail;
        if (SideIsLocal(side))
            detail = ResultText(status);
        else if (SideConnection(side))
            SideConnection(side)->GetLastErrorText(detail);
        if (detail.IsEmpty())
            detail = "Unknown failure.";
        VReportMessageParams line(side == kSource ? kMsgSourceClosedWithError : kMsgDestinationClosedWithError);
        line.AddArgument(Hex(status).GetString());
        line.AddArgument(detail.GetString());
        LogMessage(side, line, kLogTextEngine);
        ++m_errorCount;
        m_jobError = line;
        // A local close can be where a write error first shows, so it is handled as a write
        // failure. An earlier one is kept, as it is nearer to the cause.
        if (m_writeFailure == 0 && side == kDestination && SideIsLocal(side))
            m_writeFailure = status;
        if ((m_sourceState & 0x20) && (m_destinationState & 0x20)) {
            // A close the channel's loss failed is the stream breaking off,
            // as a write it failed: the file goes again after the reconnect.
            FileClosed(LostWithConnection(side, status) ? nullptr : line.GetOneLineTextTrimmed());
        } else {
            CloseFiles();
        }
        return;
    }
    Status(side == kSource ? "Source file closed." : "Destination file closed.");
    if (side == kSource && m_destinationCloseHeld) {
        CloseFiles();
        return;
    }
    if (!(m_sourceState & 0x20) || !(m_destinationState & 0x20))
        return;
    FileClosed(nullptr);
}

// Shared ending for failures whose text is already at hand. Both results are recorded, since
// either end may be the one that failed.
void TransferOperation::EndFileFailed(const char* text)
{
    RecordResult(m_jobResult, m_sourceResult);
    RecordResult(m_jobResult, m_destinationResult);
    AddSummaryEntry(text);
}

// Decides what becomes of a file with both ends done. The order counts: first the cases that run
// the file again (retry from the start, continuation, reconnect), then the check of a short size,
// and only after those are the bytes added to the job and the result reported.
void TransferOperation::FileClosed(const char* closeError)
{
    m_phase = kPhaseIdle;
    ReleaseOpenFile();
    if (closeError || m_cancelled || m_sourceResult != 0 || m_destinationResult != 0 || m_writeFailure != 0)
        UndateLocalCopy();
    // Comes before the results are looked at, because a refused resume is no failure of the file.
    if (m_retryFromStart) {
        m_retryFromStart = false;
        m_startOffset = 0;
        m_helper->Post(TransferOperationHelper::kBeginFile);
        return;
    }
    // Taken out and cleared first, so an old offset cannot send a later pass through here back
    // into a continuation. With an error present the continuation is dropped.
    uint64_t continueAt = m_continueAt;
    m_continueAt = 0;
    if (continueAt && !m_cancelled && !closeError && m_sourceResult == 0 && m_destinationResult == 0 &&
        m_writeFailure == 0) {
        StartTransferAt(continueAt);
        return;
    }
    // Id 0 is the local side, so these tests are about servers: a local failure is no reason to
    // reconnect.
    bool remoteFailed = (m_sourceResult != 0 && m_sourceId != 0) || (m_destinationResult != 0 && m_destinationId != 0);
    bool streamFailed = remoteFailed && m_openFailureText.IsEmpty() && !closeError;
    // A write the destination refused, or a read the source's server
    // answered wrongly, ends the job whatever the connections do meanwhile.
    if (!m_cancelled && m_writeFailure == 0 && m_readRefusal.IsEmpty() && (remoteFailed || streamFailed) &&
        (!AreConnectionsReady() || (streamFailed && m_fileReconnects < kFileReconnects))) {
        // A stream that broke off is most often its connection going (the
        // control connection may not have told yet).
        ReconnectToResumeFile();
        return;
    }
    if (!closeError && m_writeFailure == 0 && m_sourceResult == 0 && m_destinationResult == 0 &&
        EndedShortOfListedSize()) {
        RecheckSourceSize();
        return;
    }
    // When the servers move the data, what m_fileBytes still lacks of the source size is sampled
    // in one piece: 9000 bytes begun at 1000 give 8000. This has to come before the timing stops
    // and m_fileBytes is reset.
    if (m_dataPath != kRelay && !closeError && m_sourceResult == 0 && m_destinationResult == 0)
        RecordSample(m_sourceSize > m_fileBytes ? m_sourceSize - m_fileBytes : 0);
    StopFileTiming();
    m_completedBytes += m_fileBytes;
    // Kept aside because m_fileBytes is cleared here for the next file, while the summary line and
    // m_copiedBytes still need the figure.
    uint64_t fileBytes = m_fileBytes;
    m_fileBytes = 0;
    if (m_writeFailure != 0) {
        // The partial copy is named in the summary, never counted.
        uint32_t failure = m_writeFailure;
        m_writeFailure = 0;
        RecordResult(m_jobResult, failure);
        VString text;
        text.FormatMessage("%1!s! (partial file %2!s!)", ResultText(failure).GetString(),
                           DestinationWriteName().GetString());
        // A destination that refused a write ends the job with this item instead of going on to
        // the next file.
        m_stopAfterItem = true;
        AddSummaryEntry(text.GetString());
        return;
    }
    if (!m_readRefusal.IsEmpty()) {
        // The text is moved out of its member before the file is ended, so it cannot be found
        // again by the next file.
        VString text = m_readRefusal;
        m_readRefusal = "";
        EndFileFailed(text.GetString());
        return;
    }
    if (closeError) {
        EndFileFailed(closeError);
        return;
    }
    if (!m_openFailureText.IsEmpty() && (m_sourceResult != 0 || m_destinationResult != 0)) {
        VString text = m_openFailureText;
        m_openFailureText = "";
        EndFileFailed(text.GetString());
        return;
    }
    m_openFailureText = "";
    RecordResult(m_jobResult, m_sourceResult);
    RecordResult(m_jobResult, m_destinationResult);
    // The failure has been reported already, so no text is added. A failed destination finishes
    // the job, except for kEngineNoInformation; if the source alone failed, the item is dropped
    // and the next one follows.
    if (m_sourceResult == kEngineFailureReported || m_destinationResult == kEngineFailureReported) {
        if (m_destinationResult != 0 && m_destinationResult != kEngineNoInformation) {
            PostFinish();
            return;
        }
        m_item.Reset();
        m_helper->Post(TransferOperationHelper::kNextItem);
        return;
    }
    // The file is through, so the next one starts with its full number of reconnects.
    m_reconnecting = false;
    m_fileReconnects = 0;
    // The per-file summary line: the bytes this run moved, so a resumed file
    // names its size beside them.
    uint64_t moved = fileBytes > m_startOffset ? fileBytes - m_startOffset : 0;
    LogFileTransferred(moved, m_sourceSize, m_fileSeconds);
    // DeleteSourceFile compares this with the source size before a moved file's source may go.
    m_copiedBytes = fileBytes;
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    // Starts the finishing steps, which call one another in turn: attributes, deletion of the old
    // file, rename, a command if one applies, deletion of the source, next item.
    SetFileAttributes(false);
}

// For 4000 bytes of a 5000 byte file in 2 seconds the line gives both sizes and a rate of 4000 / 2
// / 1024, about 1.95 KB/s. With no measured time the rate is left out, which also avoids a
// division by zero.
void TransferOperation::LogFileTransferred(uint64_t moved, uint64_t size, double seconds)
{
    // A line after every file: put together here, not through the message formatter.
    std::string line = std::to_string(moved) + " bytes";
    if (moved != size)
        line += " (of " + std::to_string(size) + " bytes)";
    line += " transferred in ";
    AppendFixedHundredths(line, seconds);
    line += " seconds";
    if (seconds > 0) {
        line += " (";
        AppendFixedHundredths(line, double(moved) / seconds / 1024.0);
        line += " KB/s)";
    }
    line += '.';
    LogLine(kSource, line.c_str(), kLogTextEngine, 1);
}

// Treats the file as if the connection had been lost, so the usual reconnect brings it back.
// Results and open failure text are cleared, or the next attempt would be judged by the errors of
// this one.
void TransferOperation::ReconnectToResumeFile()
{
    ++m_fileReconnects;
    uint32_t failure = m_sourceResult != 0 ? m_sourceResult : m_destinationResult;
    // A reason already noted is kept, as it lies closer to the cause than the result derived from
    // it.
    if (m_lostReason.IsEmpty() && failure != 0)
        m_lostReason = ResultText(failure);
    StopFileTiming();
    // Dropped without being added to m_completedBytes: the next attempt counts from its start
    // offset, so adding it now would count the same bytes twice.
    m_fileBytes = 0;
    m_sourceResult = m_destinationResult = 0;
    m_openFailureText = "";
    m_connectionLost = true;
    m_resumed = true;
    OnConnectionsNotReady();
}

// Compares only where byte counts are comparable: a relayed binary file from a server, with a
// known size. ASCII mode may change line ends, and with them the number of bytes.
bool TransferOperation::EndedShortOfListedSize() const
{
    return !m_cancelled && m_dataPath == kRelay && m_sourceId != 0 && m_transferType == kTypeBinary &&
           m_sourceSizeKnown && m_fileBytes < m_sourceSize;
}

// The listed size may be out of date, so the server is asked again before the file is called
// short.
void TransferOperation::RecheckSourceSize()
{
    m_phase = kPhaseCheckingSize;
    Status("Checking source file size...");
    VUnknownPointer<FileAttributes> entry;
    uint32_t status = m_source->GetAttributes(SourceOpenName().GetString(), entry.Receive(), 0);
    if (status != kStatusPending)
        OnSourceSizeRechecked(status, entry);
}

// If the query fails, the listed size stands and the file still counts as short. With 4000 bytes
// received and 5000 listed, an answer of 4000 accepts the file, while 5000 leads to another
// attempt for the rest.
void TransferOperation::OnSourceSizeRechecked(uint32_t status, FileAttributes* entry)
{
    m_phase = kPhaseIdle;
    uint64_t size = status == 0 && entry ? entry->GetSize() : m_sourceSize;
    if (size <= m_fileBytes) {
        // It shrank: what arrived is all of it now.
        if (m_depth == 0)
            m_jobTotal = m_jobTotal - m_sourceSize + size;
        // With the size lowered, EndedShortOfListedSize is false on the second pass through
        // FileClosed, so the check does not repeat itself.
        m_sourceSize = size;
        FileClosed(nullptr);
        return;
    }
    VString got, listed;
    FormatByteCount(m_fileBytes, got, 0, " bytes");
    FormatByteCount(size, listed, 0, " bytes");
    if (m_fileReconnects < kFileReconnects) {
        VReportMessageParams line(kMsgEndedShortResuming);
        line.AddArgument(m_sourcePath.GetString());
        line.AddArgument(got.GetString());
        line.AddArgument(listed.GetString());
        LogMessage(kSource, line, kLogTextEngine);
        // Asking again is no lost connection: the retry count does not
        // bound it (kFileReconnects does).
        m_resumeReconnect = true;
        ReconnectToResumeFile();
        return;
    }
    // The attempts are used up. The bytes that arrived still count as completed, but the item
    // fails, and the counters are reset for the next file.
    StopFileTiming();
    m_completedBytes += m_fileBytes;
    m_fileBytes = 0;
    m_reconnecting = false;
    m_fileReconnects = 0;
    m_jobError.Reset(kMsgEndedShort);
    m_jobError.AddArgument(m_sourcePath.GetString());
    m_jobError.AddArgument(got.GetString());
    m_jobError.AddArgument(listed.GetString());
    FailItem(m_jobError.GetOneLineTextTrimmed());
}

// Returns the modification time, or null when it is unknown; the pointer leads into m_sourceTimes.
// Permissions are filled in only for a remote file not known to have existed, so those of a
// replaced file are not changed by this setting.
const uint64_t* TransferOperation::DestinationAttributes(VString& permissions)
{
    GlobalConfig* global = Global();
    if (m_destinationId != 0 && !(m_destinationExists && m_destinationKnown) && global)
        permissions = global->GetText("File Permissions");
    return m_sourceTimes[2] != 0 ? &m_sourceTimes[2] : nullptr;
}

// A time of 0 means unknown. A missing access time is replaced by the modification time; with no
// modification time both become the present time, even if an access time is there.
void TransferOperation::LocalCopyTimes(uint64_t& access, uint64_t& modification) const
{
    modification = m_sourceTimes[2];
    access = m_sourceTimes[1] != 0 ? m_sourceTimes[1] : modification;
    if (modification == 0)
        access = modification = UnixToFileTicks(int64_t(time(nullptr)));
}

// Does nothing for a copy that was not dated. Clearing the flag first means a second failure path
// for the same file does not repeat the work.
void TransferOperation::UndateLocalCopy()
{
    bool dated = m_localCopyDated;
    m_localCopyDated = false;
    if (!dated || !m_destination)
        return;
    // Best effort: the failure that brought this here is what gets reported.
    uint64_t incomplete = LocalConnection::IncompleteCopyTime();
    LocalSide(kDestination)->SetFileTimes(DestinationWriteName().GetString(), incomplete, incomplete);
}

// Works by name, as the file is already closed. On false the item has already been failed here, so
// the caller must not continue with it.
bool TransferOperation::DateLocalCopy()
{
    uint64_t access = 0, modification = 0;
    LocalCopyTimes(access, modification);
    VString name = DestinationWriteName();
    uint32_t status =
        LocalSide(kDestination)->SetFileTimes(name.GetString(), access, modification);
    if (status == 0)
        return true;
    VReportMessageParams line(kMsgDestinationClosedWithError);
    line.AddArgument(Hex(status).GetString());
    line.AddArgument(ResultText(status).GetString());
    LogMessage(kDestination, line, kLogTextEngine);
    m_jobError = line;
    FailItem(line.GetOneLineTextTrimmed());
    return false;
}

// Runs once after the close and, with afterPgp set, for the file at m_destinationPath that the
// command made. That second case uses SetAttributes on a local destination as well.
void TransferOperation::SetFileAttributes(bool afterPgp)
{
    bool remote = m_destinationId != 0;
    if (!remote && !afterPgp) {
        // A local copy is closed already: dated as its source at its close,
        // or as incomplete until now.
        bool dated = m_localCopyDated;
        m_localCopyDated = false;
        // Evaluated from left to right, so the copy is dated only if its close did not do it. A
        // false from DateLocalCopy means the item has ended, and the chain stops.
        if (!m_destination || dated || DateLocalCopy())
            AfterAttributes();
        return;
    }
    VString permissions;
    const uint64_t* times = DestinationAttributes(permissions);
    // Nothing to set, so the request to the server is saved.
    if (!times && permissions.IsEmpty()) {
        AfterAttributes();
        return;
    }
    // Attributes are set before the rename, so without a command the file is still found under
    // DestinationWriteName.
    VString name = afterPgp ? m_destinationPath : (m_pgpApplies && IsDownload() ? DestinationFinalName()
                                                                                : DestinationWriteName());
    m_phase = kPhaseAttributes;
    // Set ahead of the request, because an immediate answer runs AfterAttributes before this
    // method returns.
    m_attributesAfterPgp = afterPgp;
    uint32_t status =
        m_destination->SetAttributes(name.GetString(), times, permissions.IsEmpty() ? nullptr : permissions.GetString());
    if (status != kStatusPending)
        OnSetAttributesComplete(kDestination, status);
}

// Shared by files and folders. For a file the status does not matter: times or permissions that
// could not be set do not stop the remaining steps.
void TransferOperation::OnSetAttributesComplete(uint32_t, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    m_phase = kPhaseIdle;
    if (m_isFolder) {
        OnFolderPermissionsSet(status);
        return;
    }
    AfterAttributes();
}

// After the command the rename already lies behind, so only the source is left. Otherwise an old
// file makes way for the temporary one; without a temporary name the deletion and the rename are
// passed over by reporting both as done.
void TransferOperation::AfterAttributes()
{
    if (m_attributesAfterPgp) {
        m_attributesAfterPgp = false;
        DeleteSourceFile();
        return;
    }
    if (m_temporaryName) {
        m_phase = kPhaseDeletingOld;
        VString old = DestinationFinalName();
        uint32_t status =
            Probe(kDestination, [&old](Connection* connection) { return connection->DeleteFile(old.GetString()); });
        if (status != kStatusPending)
            OnDeleteFileComplete(kDestination, status);
        return;
    }
    OnDeleteFileComplete(kDestination, 0);
}

// Several deletions answer here and are told apart by m_phase and side: the temporary file, a file
// made ahead, the old destination file and the moved source. A phase must therefore be set before
// its deletion is requested.
void TransferOperation::OnDeleteFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (side < 3 && status != kStatusPending)
        m_probing[side] = false;
    if (side == kDestination && m_phase == kPhaseRemovingTemporary) {
        OnTemporaryFileRemoved(status);
        return;
    }
    if (m_phase == kPhaseRemovingMadeAhead && side == (IsUpload() ? kDestination : kSource)) {
        m_phase = kPhaseIdle;
        PostFinish();
        return;
    }
    if (m_cancelled) {
        // The copy was whole before its source went: it has moved.
        if (side == kSource && m_phase == kPhaseDeletingSource) {
            m_phase = kPhaseIdle;
            if (status == 0)
                ++m_filesTransferred;
        }
        AdvanceClosure();
        return;
    }
    // An FTP server answers 550 to DELE of a name that is not there; were
    // the old file there and kept, the rename that follows would fail.
    bool nothingToDelete = status == kNoSuchEntry ||
                           (side == kDestination && m_phase == kPhaseDeletingOld && status == kFtpFileUnavailable);
    if (status != 0 && !nothingToDelete) {
        EndOnFinishingStepFailed(side, status, kMsgDeleteTransferredFailed);
        return;
    }
    // The ordinary end of a file, reached also for a plain copy, for which DeleteSourceFile passes
    // status 0 without deleting anything.
    if (side == kSource) {
        ++m_filesTransferred;
        m_phase = kPhaseIdle;
        m_item.Reset();
        m_helper->Post(TransferOperationHelper::kNextItem);
        return;
    }
    if (m_temporaryName) {
        m_phase = kPhaseRenaming;
        uint32_t renamed = m_destination->Rename(DestinationWriteName().GetString(), DestinationFinalName().GetString());
        if (renamed != kStatusPending)
            OnRenameComplete(kDestination, renamed);
        return;
    }
    OnRenameComplete(kDestination, 0);
}

// Handles a failed deletion or rename. Without a temporary file on the destination the job ends at
// once; with one, the report waits until the temporary file has been dealt with.
void TransferOperation::EndOnFinishingStepFailed(uint32_t side, uint32_t status, uint32_t message)
{
    VReportMessageParams line(message);
    VString detail;
    // Fetched first, since the requests sent below may replace the connection's last error.
    if (SideConnection(side))
        SideConnection(side)->GetLastErrorText(detail);
    line.AddArgument(Hex(status).GetString());
    line.AddArgument(detail.GetString());
    if (side == kDestination && m_temporaryName) {
        // Kept until OnTemporaryFileRemoved reports it. The job is assumed to end unless
        // OnInTheWayChecked finds a folder under the final name.
        m_finishingFailure = line.GetOneLineTextTrimmed();
        m_finishingEndsJob = true;
        m_phase = kPhaseCheckingInTheWay;
        VString final = DestinationFinalName();
        VUnknownPointer<FileAttributes> entry;
        uint32_t checked = Probe(kDestination, [&](Connection* connection) {
            return connection->GetAttributes(final.GetString(), entry.Receive(), kAttributesOfFolderItself);
        });
        if (checked != kStatusPending)
            OnInTheWayChecked(checked, entry);
        return;
    }
    RecordResult(m_jobResult, kEngineFailureReported);
    ++m_errorCount;
    LogMessage(side, line, 6);
    PostFinish();
}

// A failed check, or an entry that is no folder, leaves the first failure as it was and the job
// still ends.
void TransferOperation::OnInTheWayChecked(uint32_t status, FileAttributes* entry)
{
    if (status == 0 && entry && entry->IsDirectory()) {
        // Nothing else is amiss: the other files go on.
        m_finishingFailure.FormatMessage("The folder %1!s! is in the way of the file %2!s!; a file cannot replace a "
                                         "folder.",
                                         DestinationFinalName().GetString(), m_sourcePath.GetString());
        m_finishingEndsJob = false;
    }
    RemoveTemporaryFile();
}

void TransferOperation::RemoveTemporaryFile()
{
    // The phase is what leads OnDeleteFileComplete to OnTemporaryFileRemoved when the answer comes
    // later.
    m_phase = kPhaseRemovingTemporary;
    VString name = DestinationWriteName();
    uint32_t status =
        Probe(kDestination, [&name](Connection* connection) { return connection->DeleteFile(name.GetString()); });
    if (status != kStatusPending)
        OnTemporaryFileRemoved(status);
}

// Failing to remove the temporary file is just logged. What ends the item or the job is the
// earlier failure kept in m_finishingFailure.
void TransferOperation::OnTemporaryFileRemoved(uint32_t status)
{
    m_phase = kPhaseIdle;
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    VString failure = m_finishingFailure;
    m_finishingFailure = "";
    if (status != 0) {
        VString line;
        line.FormatMessage("The temporary file %1!s! could not be removed: %2!s!", DestinationWriteName().GetString(),
                           ResultText(status).GetString());
        LogLine(kDestination, line.GetString(), 6, 1);
    }
    if (!m_finishingEndsJob) {
        FailItem(failure.GetString());
        return;
    }
    RecordResult(m_jobResult, kEngineFailureReported);
    ++m_errorCount;
    LogLine(kDestination, failure.GetString(), 6, 1);
    PostFinish();
}

// Also called with status 0 when there was nothing to rename. A download with a command then runs
// it from the final name to m_destinationPath, and its source is not deleted from here; otherwise
// the source is next.
void TransferOperation::OnRenameComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status != 0) {
        EndOnFinishingStepFailed(side, status, kMsgRenameTransferredFailed);
        return;
    }
    if (m_pgpApplies && IsDownload() && !m_pgpDone) {
        m_destinationState = kFileWaitingForPgp;
        RunPgpCommand(DestinationFinalName().GetString(), m_destinationPath.GetString());
        return;
    }
    DeleteSourceFile();
}

// A plain copy goes straight to the completion, so files that are copied and files that are moved
// are counted in the same place.
void TransferOperation::DeleteSourceFile()
{
    if (!m_move) {
        OnDeleteFileComplete(kSource, 0);
        return;
    }
    // A binary copy that is short of the source is no reason to let the
    // source go.
    if (m_transferType == kTypeBinary && m_sourceSizeKnown && !(m_pgpApplies && IsUpload()) &&
        m_copiedBytes < m_sourceSize) {
        VString line;
        line.FormatMessage("The copy of '%1!s!' is incomplete; the source is kept.", m_sourcePath.GetString());
        FailItem(line.GetString());
        return;
    }
    // Lets OnDeleteFileComplete count the file as moved even if a cancel arrives while the
    // deletion is under way.
    m_phase = kPhaseDeletingSource;
    uint32_t status = m_source->DeleteFile(m_sourcePath.GetString());
    if (status != kStatusPending)
        OnDeleteFileComplete(kSource, status);
}

// Sets the job's error with the path and returns a shorter text without it, which the caller keeps
// as m_openFailureText for the summary.
VString TransferOperation::TellLocalOpenFailure(uint32_t side, const VString& path, uint32_t status)
{
    VString error;
    SideConnection(side)->GetLastErrorText(error);
    m_jobError.Reset(kMsgLocalOpenFailed);
    m_jobError.AddArgument(error.GetString());
    m_jobError.AddArgument(path.GetString());
    m_jobError.AddArgument(ResultText(status).GetString());
    VString logged;
    logged.FormatMessage("%1!s!: %2!s!", error.GetString(), ResultText(status).GetString());
    // The line goes to the opposite side's log, because the side that failed is the local one.
    LogLine(side == kSource ? kDestination : kSource, logged.GetString(), 6, 1);
    return logged;
}
