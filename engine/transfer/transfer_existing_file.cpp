// Before a file starts: the status of both files, the existing-file rules, resuming,
// and the questions put to the user.
#include "engine/transfer/transfer_operation_internal.h"

#include "engine/connection/local_connection.h"

// Decides, before a file's data moves, whether the file is skipped, started at 0 or resumed at an
// offset. CheckDestinationStatus starts a chain of attribute and size requests; an immediate
// status goes straight into the matching completion method, while kStatusPending leaves the chain
// to go on from the callback. Attributes are asked under the plain paths, sizes under the names
// really opened or written, which PGP and temporary names change. The answers collect in the
// source and destination fields, from which CheckExistingTarget and DecideExistingFile apply
// m_action. Where that leaves a question, Prompt looks for an answer already given and ShowPrompt
// asks the user, with the answers and the count of open questions shared through
// FileOperationOverrides.
VString TransferOperation::SourceOpenName() const
{
    if (m_pgpApplies && m_sourceId == 0)
        return m_sourcePath + "." + m_pgpExtension;
    return m_sourcePath;
}

// The PGP extension is added for a local destination alone. With path "a.txt" and extension "pgp",
// a download that PGP applies to arrives as "a.txt.pgp", while an upload keeps "a.txt".
VString TransferOperation::DestinationFinalName() const
{
    if (m_pgpApplies && m_destinationId == 0)
        return m_destinationPath + "." + m_pgpExtension;
    return m_destinationPath;
}

// The suffix goes after the PGP extension, so with both in use "a.txt" is written as "a.txt.pgp"
// plus the suffix. RequestFileSize measures this name, so the size it gets may be that of a part
// rather than of the file at m_destinationPath.
VString TransferOperation::DestinationWriteName() const
{
    VString name = DestinationFinalName();
    if (m_temporaryName)
        name += m_temporarySuffix;
    return name;
}

void TransferOperation::CheckDestinationStatus()
{
    // A plain overwrite needs nothing from the destination, which saves the request. After a
    // reconnect the status is needed even then, because the part already written decides the
    // offset.
    if (m_action == kActionOverwrite && !m_resumed) {
        CheckSourceStatus(true);
        return;
    }
    Status("Checking destination file status...");
    VUnknownPointer<FileAttributes> entry;
    uint32_t status = m_destination->GetAttributes(m_destinationPath.GetString(), entry.Receive(), 0);
    if (status != kStatusPending)
        OnGetAttributesComplete(kDestination, status, entry);
}

// Serves both sides and several phases, so the order of the tests matters: the size recheck and
// the in-the-way check use the same callback and must be taken out before the answer is read as
// part of the existing-file chain.
void TransferOperation::OnGetAttributesComplete(uint32_t side, uint32_t status, FileAttributes* entry)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (side == kSource && m_phase == kPhaseCheckingSize) {
        OnSourceSizeRechecked(status, entry);
        return;
    }
    if (side == kDestination && m_phase == kPhaseCheckingInTheWay) {
        if (status != kStatusPending)
            m_probing[side] = false;
        OnInTheWayChecked(status, entry);
        return;
    }
    if (side == kDestination) {
        m_destinationAttributesStatus = status;
        if (status == 0 && entry) {
            m_destinationKnown = true;
            m_destinationAttributesRead = true;
            // A folder of that name does not count as an existing file, and its size and times are
            // not taken over.
            m_destinationExists = !entry->IsDirectory();
            if (m_destinationExists) {
                m_destinationSize = entry->GetSize();
                m_destinationTimes[0] = entry->GetCreationTime();
                m_destinationTimes[1] = entry->GetAccessTime();
                m_destinationTimes[2] = *entry->GetModificationTime();
            }
            AfterDestinationStatus();
            return;
        }
        // Nothing under the plain path settles the matter unless the data goes to another name:
        // then a part may still lie there, and its size is asked first. Otherwise the true passed
        // on leads to a start at 0 with no further size request.
        if (status == kNoSuchEntry) {
            m_destinationKnown = true;
            m_destinationExists = false;
            m_destinationSize = 0;
            m_destinationTimes[0] = m_destinationTimes[1] = m_destinationTimes[2] = 0;
            if (m_temporaryName || (m_pgpApplies && IsDownload()))
                RequestFileSize(kDestination);
            else
                CheckSourceStatus(true);
            return;
        }
        // Any other failure says nothing about whether the file exists, so the size request serves
        // as a second way to find out.
        RequestFileSize(kDestination);
        return;
    }
    if (status == 0 && entry) {
        m_sourceAttributesRead = true;
        uint64_t size = entry->GetSize();
        // The job total was built with the listed size, so the difference is carried over: a total
        // of 1000 with this file listed at 300 and now found at 450 becomes 1150. Entries below
        // the top level leave the total as it is.
        if (m_depth == 0 && size != m_sourceSize)
            m_jobTotal = m_jobTotal - m_sourceSize + size;
        m_sourceSize = size;
        m_sourceSizeKnown = true;
        m_sourceTimes[0] = entry->GetCreationTime();
        m_sourceTimes[1] = entry->GetAccessTime();
        m_sourceTimes[2] = *entry->GetModificationTime();
        // m_promptNext holds the skipSizeCheck that CheckSourceStatus was called with, since the
        // request may have been answered long after that call returned.
        if (m_promptNext == 1)
            StartTransferAt(0);
        else
            CheckExistingTarget();
        return;
    }
    // Failed source attributes do not end the file here: a start already decided goes ahead,
    // otherwise the size request gets its chance to answer.
    if (m_promptNext == 1)
        StartTransferAt(0);
    else
        RequestFileSize(kSource);
}

// Skip, overwrite and overwrite-if-older can be decided from the attributes. Prompt, resume and a
// reconnected file also need the size under the name being written, as it gives the offset.
void TransferOperation::AfterDestinationStatus()
{
    if (m_resumed || (m_action != kActionOverwrite && m_action != kActionSkip && m_action != kActionOverwriteIfOlder))
        RequestFileSize(kDestination);
    else
        CheckSourceStatus(false);
}

// With skipSizeCheck the decision has already fallen on a start at 0, and the source is examined
// just to refresh its size and times. Without it, the existing-file rules follow in
// CheckExistingTarget.
void TransferOperation::CheckSourceStatus(bool skipSizeCheck)
{
    if (m_destinationExists && m_action == kActionSkip && !skipSizeCheck) {
        SkipItem("Skipping file transfer: target exists");
        return;
    }
    // A job's child item carries the entry its job has just listed: asking
    // the server again would cost every file of a parallel job a round trip.
    bool listedByJob = m_parentId != 0;
    // Entries found inside folders keep what their listing gave. A local top-level file is looked
    // at again even in a child item; one on a server only if its session wants it.
    bool examine = m_depth == 0 && (m_sourceId == 0 || (!listedByJob && m_sourceSession &&
                                                        m_sourceSession->VerifyRetrieveFileStatus()));
    m_promptNext = skipSizeCheck ? 1 : 0;
    if (examine) {
        Status("Checking source file status...");
        VUnknownPointer<FileAttributes> entry;
        uint32_t status = m_source->GetAttributes(m_sourcePath.GetString(), entry.Receive(), 0);
        if (status != kStatusPending)
            OnGetAttributesComplete(kSource, status, entry);
        return;
    }
    m_sourceResult = kEngineNoInformation;
    // With no request made, the size the entry came with is taken as known, which
    // DecideExistingFile needs before it will compare sizes.
    m_sourceSizeKnown = true;
    if (skipSizeCheck)
        StartTransferAt(0);
    else
        CheckExistingTarget();
}

void TransferOperation::CheckExistingTarget()
{
    m_promptNext = 0;
    bool special = m_temporaryName || (m_pgpApplies && IsDownload());
    // No file at the final path can still mean a part under the written name, so with a temporary
    // name or a decryption the source size is fetched and OnGetFileSizeComplete looks for that
    // part.
    if (!m_destinationExists) {
        if (special)
            RequestFileSize(kSource);
        else
            StartTransferAt(0);
        return;
    }
    if (m_resumed) {
        RequestFileSize(kSource);
        return;
    }
    switch (m_action) {
    case kActionSkip:
        SkipItem("Skipping file transfer: target exists");
        return;
    case kActionOverwriteIfOlder:
        // Equal dates compare as 0 and skip as well: only a destination strictly older than the
        // source is overwritten.
        if (CompareFileTimesToSecond(m_destinationTimes[2], m_sourceTimes[2]) >= 0) {
            ++m_filesSkipped;
            LogLine(kSource, "Skipping file transfer: target is not older than the source.", kLogTextEngine, 1);
            LeaveItem();
            return;
        }
        StartTransferAt(0);
        return;
    case kActionOverwrite:
        StartTransferAt(0);
        return;
    default:
        RequestFileSize(kSource);
        return;
    }
}

// May be entered again for the same side: once a type is settled, Prompt and ShowPrompt call it
// with the side they were handed in b.
void TransferOperation::RequestFileSize(uint32_t side)
{
    // The size is requested for a given transfer type, so the type has to be settled first.
    if (m_transferType != kTypeAscii && m_transferType != kTypeBinary) {
        m_helper->Post(TransferOperationHelper::kPromptType, side);
        return;
    }
    // The listing ahead occupies the source connection, so the request waits for it to be idle.
    // The job may be cancelled or finishing by then, hence the new test inside the callback.
    if (side == kSource && PrefetchHolds(kSource)) {
        AfterPrefetchIdle([this, side]() {
            if (!m_cancelled && !m_finishing)
                RequestFileSize(side);
        });
        return;
    }
    uint32_t bits = m_transferType == kTypeAscii ? kBitsAscii : kBitsBinary;
    uint64_t size = 0;
    uint32_t status;
    if (side == kSource)
        status = m_source->GetFileSize(SourceOpenName().GetString(), &size, bits);
    else
        status = m_destination->GetFileSize(DestinationWriteName().GetString(), &size, bits);
    // The completion takes the size as two 32-bit halves and joins them again: 5 GiB, 0x140000000,
    // travels as low 0x40000000 and high 1.
    if (status != kStatusPending)
        OnGetFileSizeComplete(side, status, uint32_t(size), uint32_t(size >> 32));
}

void TransferOperation::OnGetFileSizeComplete(uint32_t side, uint32_t status, uint32_t sizeLow, uint32_t sizeHigh)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    uint64_t size = MakeUInt64(sizeLow, sizeHigh);
    bool special = m_temporaryName || (m_pgpApplies && IsDownload());
    if (side == kDestination) {
        if (status == 0) {
            // With a special name the size may belong to a part, which does not prove that the
            // final file exists. What the attributes said about it stands.
            if (!special)
                m_destinationExists = true;
            if (!m_destinationAttributesRead) {
                // Without attributes there are no dates for this file; the ones still held could
                // be another file's and would mislead the date rules and the question.
                m_destinationTimes[0] = m_destinationTimes[1] = m_destinationTimes[2] = 0;
            }
            m_destinationSize = size;
            m_destinationSizeKnown = true;
            CheckSourceStatus(false);
        } else if (status == kNoSuchEntry && special && m_destinationAttributesRead) {
            // No part under the temporary name: nothing to resume, and the
            // existing file keeps the size its attributes gave.
            m_destinationSizeKnown = false;
            CheckSourceStatus(m_destinationAttributesStatus != 0 && m_destinationAttributesStatus != kNoSuchEntry);
        } else if (status == kNoSuchEntry) {
            m_destinationSize = 0;
            m_destinationSizeKnown = true;
            if (!m_destinationAttributesRead)
                m_destinationExists = false;
            // True here means the attributes failed for some other reason and the size request has
            // now reported no file, so the transfer can start at 0. If the attributes had already
            // said so, the chain goes on through CheckExistingTarget.
            CheckSourceStatus(m_destinationAttributesStatus != 0 && m_destinationAttributesStatus != kNoSuchEntry);
        } else {
            m_destinationSizeKnown = false;
            // Neither request told whether the file is there, so it is treated as a possible
            // existing file rather than silently overwritten.
            if (!m_destinationAttributesRead && m_destinationAttributesStatus != kNoSuchEntry)
                DecideExistingFile();
            else
                CheckSourceStatus(false);
        }
        return;
    }
    // Only a source that gave no attributes either is given up as missing; it counts as an error
    // and the file does not start.
    if (status == kNoSuchEntry && !m_sourceAttributesRead) {
        VReportMessageParams message(kMsgSourceInfoFailed);
        message.AddArgument(m_sourcePath.GetString());
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        AddSummaryEntry(message.GetOneLineTextTrimmed());
        return;
    }
    if (status == 0) {
        // A size from the attributes takes precedence. Replacing it here would also adjust the job
        // total a second time.
        if (!m_sourceAttributesRead) {
            if (m_depth == 0)
                m_jobTotal = m_jobTotal - m_sourceSize + size;
            m_sourceSize = size;
        }
        m_sourceSizeKnown = true;
    } else {
        // A failed size request does not discard a size the attributes already gave.
        m_sourceSizeKnown = m_sourceAttributesRead;
    }
    // A temporary name or a decryption asks only about a file that is
    // there: the destination, or a part of it to resume.
    bool partial = special && m_destinationSizeKnown && m_destinationSize > 0;
    if (m_destinationExists || partial)
        DecideExistingFile();
    else
        StartTransferAt(0);
}

// A side without a session is local and can resume; a server's session decides by transfer type,
// so m_transferType must be settled before this is called.
bool TransferOperation::SideCanResume(uint32_t side) const
{
    Session* session = SideSession(side);
    return !session || session->CanResume(m_transferType);
}

// Judges by dates alone and says nothing about length: DecideExistingFile calls it only after
// finding both sizes equal. False means not proven, and the file is then sent again.
bool TransferOperation::DestinationIsWholeCopy() const
{
    uint64_t source = m_sourceTimes[2];
    // A source time of 0 is unknown, and would otherwise match a destination whose time is 0 as
    // well.
    if (source == 0 || !m_destinationAttributesRead)
        return false;
    // Dated as the source already: the copy ended whole, only what came after
    // it (the source's deletion) was not done.
    if (CompareFileTimesToSecond(m_destinationTimes[2], source) == 0)
        return true;
    // Our copy of this very source: started from it as it is now, and, on
    // this disk, still carrying the date a copy has until it is whole. A
    // server's file has no such date: an undated one may be anybody's, and
    // is sent again.
    if (!m_startedTimeKnown || m_startedTime != source || m_destinationId != 0)
        return false;
    return CompareFileTimesToSecond(m_destinationTimes[2], LocalConnection::IncompleteCopyTime()) == 0;
}

// Needs whatever sizes and times could be had to be in place already. It ends in a skip, a start,
// the completion of a copy that is already whole, or a question.
void TransferOperation::DecideExistingFile()
{
    bool special = m_temporaryName || (m_pgpApplies && IsDownload());
    if (m_action == kActionSkip && !special) {
        SkipItem("Skipping file transfer: target exists.");
        return;
    }
    bool pgpPending = m_pgpApplies && !m_pgpDone;
    bool sizesKnown = m_sourceSizeKnown && m_destinationSizeKnown;
    // Resuming needs a shorter destination, or a PGP step still to come, for which the sizes are
    // not compared. Both sides must be able to resume, and if the source's time at the first start
    // is known it must be unchanged, or the two halves would come from different contents.
    bool resumable = ((sizesKnown && m_destinationSize < m_sourceSize) || pgpPending) && SideCanResume(kSource) &&
                     SideCanResume(kDestination) && (!m_startedTimeKnown || m_startedTime == m_sourceTimes[2]);
    // An upload still waiting for its PGP step gets offset 0 even when it counts as resumable;
    // otherwise the offset is the length already at the destination.
    uint64_t offset = resumable && !(pgpPending && IsUpload()) ? m_destinationSize : 0;
    // A reconnected file goes on without asking, except under kActionPrompt, where the question
    // below is put.
    if ((m_resumed && m_action != kActionPrompt) || m_action == kActionResume) {
        bool sameSize = !pgpPending && sizesKnown && m_destinationSize == m_sourceSize && m_destinationExists;
        if (sameSize && !DestinationIsWholeCopy()) {
            // A file of the same size is no proof of our copy: a move would
            // delete its source, a copy date a stale file as the source.
            VString line;
            line.FormatMessage("Destination file '%1!s!' has the size of the source but is not known to be its copy; "
                               "transferring it from the start.",
                               m_destinationPath.GetString());
            LogLine(kSource, line.GetString(), kLogTextEngine, 1);
            StartTransferAt(0);
            return;
        }
        if (sameSize) {
            // Whole already (the end of it came before the connection went):
            // a local copy takes the source's times it did not get then.
            if (m_destinationId == 0 && m_destination && !DateLocalCopy())
                return;
            // Not reached when DateLocalCopy returned false, so in that case a move does not go on
            // to delete its source.
            if (m_move) {
                // A move is done only once its source is gone.
                m_copiedBytes = m_destinationSize;
                m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
                DeleteSourceFile();
                return;
            }
            // This run's copy, as a moved one counts once its source is gone.
            ++m_filesTransferred;
            LeaveItem();
            return;
        }
        if (!pgpPending && sizesKnown && m_destinationSize > m_sourceSize) {
            // A larger destination is no finished copy of this source.
            VString line;
            line.FormatMessage("Destination file '%1!s!' is larger than the source; transferring it from the start.",
                               m_destinationPath.GetString());
            LogLine(kSource, line.GetString(), kLogTextEngine, 1);
            StartTransferAt(0);
            return;
        }
        // With 400 of 1000 bytes present and both sides able to resume, this starts at 400. If a
        // size is unknown, or the source's time has changed since the first start, it starts at 0.
        StartTransferAt(resumable ? offset : 0);
        return;
    }
    // Kept in members because the answer may come much later, after a wait for another item's
    // question; ApplyExistingFileAnswer reads them then.
    m_resumableOffer = resumable;
    m_resumeOffset = offset;
    if (m_destinationKnown)
        Prompt(TransferOperationHelper::kPromptExistingWithResume, resumable ? 1 : 0, IsDownload() ? 1 : 0);
    else
        Prompt(TransferOperationHelper::kPromptExisting, 0, 0);
}

// For a type question b is the side whose size request waits for the type, or 0 to go straight to
// the start. For an existing-file question b tells whether resuming is offered and c whether this
// is a download.
void TransferOperation::Prompt(uint32_t code, uint32_t b, uint32_t c)
{
    // The files before it are not left unwritten while a question waits.
    HandOverLocalAside();
    FileOperationOverrides* overrides = m_sink ? m_sink->GetOverrides() : nullptr;
    if (code == TransferOperationHelper::kPromptType) {
        // The sources of a type are tried in order: the file's name, the job's type for all files,
        // then an answer shared through the overrides. The user is asked only if all three leave
        // it open.
        int32_t type = DetermineTransferType((m_pgpApplies && IsUpload() ? m_destinationName : m_sourceName).GetString(),
                                             m_automaticDefault);
        if (type != kTypeAscii && type != kTypeBinary)
            type = m_typeForAll == kTypeAscii || m_typeForAll == kTypeBinary ? m_typeForAll : -1;
        if (type == -1 && overrides && (overrides->transferTypeAnswer == kTypeAscii ||
                                        overrides->transferTypeAnswer == kTypeBinary))
            type = overrides->transferTypeAnswer;
        if (type != -1) {
            m_transferType = type;
            if (b == 0)
                StartTransferAt(m_startOffset);
            else
                RequestFileSize(b);
            return;
        }
    } else if (overrides && overrides->existingFileAnswer != 0 && overrides->existingFileAnswer != -1) {
        ApplyExistingFileAnswer(overrides->existingFileAnswer);
        return;
    }
    // One question at a time is shown among the items sharing these overrides. The entry holds a
    // reference to the helper, so it is still there when the open question is answered.
    if (overrides && overrides->openPrompts > 0) {
        overrides->waiting.push_back({VUnknownPointer<HelperBase>(m_helper), code, b, c});
        return;
    }
    IApp* app = GetApp();
    // A question is put off while a drag is under way. If the timer cannot be set it is shown at
    // once, since nothing would bring it back later.
    if (app && app->IsDragInProgress() && m_helper->SetTimer(kPromptTimer, 500)) {
        m_pendingPrompt = {this, code, b, c};
        if (m_sink)
            m_sink->SetWaitingForUser(true);
        return;
    }
    ShowPrompt(code, b, c);
}

// Returns only after the user has answered, and the job may have changed meanwhile. Everything
// raised before the question is therefore lowered again before m_cancelled and m_finished are
// looked at.
void TransferOperation::ShowPrompt(uint32_t code, uint32_t b, uint32_t c)
{
    FileOperationOverrides* overrides = m_sink ? m_sink->GetOverrides() : nullptr;
    // Keeps the overrides alive while the question is open, as they are used again after it.
    VUnknownPointer<FileOperationOverrides> heldOverrides = AddRefPointer(overrides);
    IApp* app = GetApp();
    // Stays in force if there is no application object to ask, so the job is then cancelled rather
    // than overwriting anything.
    int answer = kPromptCancelled;
    bool applyToAll = false;
    int32_t value = 0;
    if (overrides)
        ++overrides->openPrompts;
    ++m_promptsOpen;
    // The time the question is open is no transfer time.
    if (m_sink)
        m_sink->SetWaitingForUser(true);
    if (code == TransferOperationHelper::kPromptType) {
        value = kTypeBinary;
        const VString& name = m_pgpApplies && IsUpload() ? m_destinationName : m_sourceName;
        if (app)
            answer = app->ChooseTransferType(value, applyToAll, name.GetString());
    } else {
        ExistingFileQuestion question;
        question.detailed = code == TransferOperationHelper::kPromptExistingWithResume;
        question.options = (c ? ExistingFileQuestion::kDownload : 0) +
                           (b ? ExistingFileQuestion::kResumable : ExistingFileQuestion::kNotResumable);
        // One top-level file with nothing else queued has no others an answer could apply to.
        question.mayApplyToAll = m_tree.GetTotalEntryCount() > 1 || m_depth > 0 ||
                                 (m_sink && m_sink->HasOtherQueuedItems());
        question.sourceSessionId = m_sourceId;
        question.destinationSessionId = m_destinationId;
        question.sourcePath = m_sourcePath;
        question.sourceSize = m_sourceSize;
        question.sourceTime = m_sourceTimes[2];
        question.destinationPath = m_destinationPath;
        question.destinationName = m_destinationName;
        question.destinationSize = m_destinationSize;
        question.destinationTime = m_destinationTimes[2];
        if (app)
            answer = app->AskExistingFile(question, value, applyToAll);
        // The detailed question can hand back another destination path and name; they count only
        // if it was accepted.
        if (answer == kPromptAccepted && question.detailed) {
            m_destinationPath = question.destinationPath;
            m_destinationName = question.destinationName;
        }
    }
    --m_promptsOpen;
    if (overrides)
        --overrides->openPrompts;
    if (m_sink)
        m_sink->SetWaitingForUser(false);
    // The job ended while the question was open: the answer has nothing left to act on.
    if (m_cancelled || m_finished)
        return;
    if (answer != kPromptAccepted) {
        // Declined before any file began: the job leaves nothing behind.
        m_declinedBeforeAnyFile = m_filesStarted == 0 && m_filesTransferred == 0;
        CancelAndFinish();
        // Declining cancels the waiting items too, instead of putting the next question to the
        // user.
        if (overrides)
            overrides->ReleaseWaiting(true, TransferOperationHelper::kCancelAndFinish);
        return;
    }
    if (code == TransferOperationHelper::kPromptType) {
        m_transferType = value == kTypeAscii ? kTypeAscii : kTypeBinary;
        if (applyToAll) {
            m_typeForAll = m_transferType;
            if (overrides)
                overrides->transferTypeAnswer = m_transferType;
        }
        // The shared answer must be stored before the waiting items are released, because they
        // look for it in Prompt; released earlier, they would ask again.
        if (overrides)
            overrides->ReleaseWaiting(false, 0);
        if (b == 0)
            StartTransferAt(m_startOffset);
        else
            RequestFileSize(b);
        return;
    }
    if (applyToAll) {
        // The job's action is for the files that follow. This file gets the answer directly from
        // ApplyExistingFileAnswer below.
        m_jobAction = value;
        if (overrides)
            overrides->existingFileAnswer = value;
    }
    if (overrides)
        overrides->ReleaseWaiting(false, 0);
    ApplyExistingFileAnswer(value);
}

// Takes an answer just given or one shared by another item, so it relies on DecideExistingFile
// having set the resume offer for this very file.
void TransferOperation::ApplyExistingFileAnswer(int32_t answer)
{
    switch (answer) {
    case kActionOverwrite:
        if (m_sink)
            m_sink->SetItemNames(nullptr, m_spawning ? "" : m_destinationPath.GetString());
        StartTransferAt(0);
        break;
    case kActionSkip:
        SkipItem("Skipping file transfer: requested by user.");
        break;
    case kActionResume:
        // A shared resume answer can meet a file that cannot be resumed; that one starts at 0.
        StartTransferAt(m_resumableOffer ? m_resumeOffset : 0);
        break;
    case kActionOverwriteIfOlder:
        // CheckExistingTarget reads m_action, so it is set first. The dates are then compared
        // there, and the file may still be skipped.
        m_action = kActionOverwriteIfOlder;
        CheckExistingTarget();
        break;
    default:
        StartTransferAt(0);
        break;
    }
}
