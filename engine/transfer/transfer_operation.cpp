// The job: its construction and start, the log lines and status it reports, and the
// state machine that its helper's deferred steps and timers drive.
#include "engine/transfer/transfer_operation_internal.h"

const IID IID_ITransferNameFilter = {0x6d1f0a52, 0x93c4, 0x4b7e, {0xa1, 0x0e, 0x2f, 0x58, 0xc3, 0x71, 0x9b, 0x44}};

namespace {
uint32_t g_operationCounter = 0;

// A line's text as a C string reads it: up to its length or a NUL.
std::string_view LineText(const LogTextItem& item)
{
    return item.text ? std::string_view(item.text, strnlen(item.text, item.length)) : std::string_view();
}
}  // namespace

bool TransferOperationHelper::Post(uint32_t code, uint32_t b, uint32_t c)
{
    return PostDeferredProcedure(this, code, b, c);
}

uint32_t TransferOperationHelper::OnDeferred(uint32_t a, uint32_t b, uint32_t c)
{
    if (m_owner) {
        VUnknownPointer<TransferOperation> hold = AddRefPointer(m_owner);
        m_owner->OnDeferred(a, b, c);
    }
    return 0;
}

uint32_t TransferOperationHelper::OnTimerFired(unsigned int id)
{
    if (m_owner) {
        VUnknownPointer<TransferOperation> hold = AddRefPointer(m_owner);
        m_owner->OnTimerFired(id);
    }
    return 0;
}

TransferOperation::TransferOperation()
    : m_sourceId(0), m_destinationId(0), m_usesCounted{false, false, false}, m_jobKind(0), m_dataPath(kRelay),
      m_relayBuffers(4), m_blockSize(kDefaultBlockSize),
      m_relayBufferSize(kDefaultBlockSize), m_connectionLost(false), m_reconnecting(false),
      m_lastError(0), m_id(NextOperationId(g_operationCounter)), m_parentId(0), m_sink(nullptr),
      m_directorySink(nullptr), m_directoryItem(nullptr), m_directoryAction(0),
      m_directoryContext(nullptr), m_directoryContextOpen(false), m_move(0), m_requestedMode(-1),
      m_typeForAll(-1), m_automaticDefault(-1), m_jobAction(0), m_optionFlag(0), m_temporaryName(false),
      m_pgp(false), m_depth(0), m_destinationIsFile(false), m_positioned(false), m_positionStep(0),
      m_itemIndex(-1), m_resumed(false), m_isFolder(false), m_probeFolder(false),
      m_wildcard(false), m_folderPermissionsOwed(false), m_madeFolder(false), m_declinedBeforeAnyFile(false),
      m_destinationKnown(false),
      m_destinationExists(false), m_destinationAttributesRead(false), m_destinationAttributesStatus(0),
      m_sourceAttributesRead(false), m_sourceTimes{0, 0, 0}, m_destinationTimes{0, 0, 0},
      m_sourceSizeKnown(false), m_destinationSizeKnown(false), m_sourceSize(0), m_destinationSize(0),
      m_transferType(-1), m_action(0), m_startOffset(0), m_sourceState(kFileIdle),
      m_destinationState(kFileIdle), m_sourceResult(0), m_destinationResult(0), m_phase(kPhaseIdle),
      m_startedTime(0), m_startedTimeKnown(false), m_promptNext(0), m_itemCounted(false), m_resumableOffer(false),
      m_resumeOffset(0), m_openBits(0), m_retryFromStart(false), m_writeFailure(0), m_stopAfterItem(false),
      m_copiedBytes(0), m_fileReconnects(0), m_reconnects(0), m_reconnectsUsedUp(false), m_attributesAfterPgp(false), m_listingCount(0), m_listFlags(0), m_pendingPrompt{nullptr, 0, 0, 0},
      m_pgpApplies(false), m_pgpDone(false), m_readsOutstanding(0), m_writesOutstanding(0), m_relayReadOffset(UINT64_MAX),
      m_relayStarted(false), m_readBusy(false), m_closedBehindWrites(false),
      m_closedBehindReads(false), m_readFailure(0), m_sourceCloseAnswered(false), m_sourceCloseStatus(0), m_continueAt(0), m_localCopyDated(false), m_pumping(false), m_pumpAgain(false), m_filesInJob(0),
      m_filesStarted(0), m_filesTransferred(0), m_summaryCount(0), m_filesSkipped(0), m_errorCount(0), m_fileBytes(0),
      m_fileSize(0), m_completedBytes(0), m_jobTotal(0), m_onlyFileTime(0), m_jobResult(0), m_jobStart(0),
      m_reserveIndex(0), m_completeIndex(0), m_windowCount(0), m_windowSum(0), m_lastRate(0),
      m_bytesMoved(0), m_accumulatedSeconds(0), m_fileSeconds(0), m_timingStartMs(0), m_timing(false), m_cancelled(false),
      m_finishing(false), m_finished(false), m_closed{false, false, false}, m_closureStage(0),
      m_closureStart(0), m_lastCallback(0), m_ranOutOfItems(false), m_invalidDestination(false),
      m_notStarted(true), m_promptsOpen(0), m_spawning(false), m_childrenOutstanding(0),
      m_waitingForSlot(false), m_waitingForOpen(false), m_waitingForChildren(false), m_queueSinkAdded(false)
{
}

TransferOperation::~TransferOperation()
{
    if (m_helper) {
        m_helper->DetachOwner();
        for (unsigned int id = kTickTimer; id <= kBandwidthTimer; ++id)
            m_helper->KillTimer(id);
        m_helper.Reset();
    }
    CloseAllConnections();
    SessionCache* cache = GetSessionCache();
    for (uint32_t side = kSource; side <= kDestination; ++side)
        if (m_usesCounted[side])
            cache->Release(SideSessionId(side));
}

bool TransferOperation::AttachSink(ITransferOperationSink* sink)
{
    m_sink = sink;
    m_helper = VUnknownPointer<TransferOperationHelper>(new TransferOperationHelper(this));
    // A parallel job's file item mostly sets no timer: its dispatcher waits for one.
    if (!m_helper->InitializeOnFirstTimer()) {
        m_helper->DetachOwner();
        m_helper.Reset();
        return false;
    }
    return true;
}

void TransferOperation::SetDirectorySink(ITransferOperationDirectorySink* sink, void* item, int32_t action)
{
    m_directorySink = sink;
    m_directoryItem = item;
    m_directoryAction = action;
}

bool TransferOperation::InitializeCommon(const TransferRequest& request)
{
    if (!m_helper)
        return false;
    m_jobStart = NowFileTime();
    m_parentId = request.parentId;
    m_sourceId = request.sourceSessionId;
    m_destinationId = request.destinationSessionId;
    SessionCache* cache = GetSessionCache();
    if (m_sourceId) {
        m_sourceSession = VUnknownPointer<Session>(cache->Find(m_sourceId));
        if (!m_sourceSession)
            return false;
        cache->AddUse(m_sourceId);
        m_usesCounted[kSource] = true;
    }
    if (m_destinationId) {
        m_destinationSession = VUnknownPointer<Session>(cache->Find(m_destinationId));
        if (!m_destinationSession)
            return false;
        cache->AddUse(m_destinationId);
        m_usesCounted[kDestination] = true;
    }
    m_relayBuffers = 4;
    if (m_sourceSession && m_sourceSession->GetConfig()) {
        unsigned int count = m_sourceSession->GetConfig()->m_maxTransferBuffers;
        m_relayBuffers = count >= 1 && count <= 8 ? count : 4;
    }
    // A file item's files are at the top of its tree, never set aside.
    if (m_parentId == 0 || !m_sink || m_sink->WantsTicks())
        m_helper->SetTimer(kTickTimer, kTickMs);
    return true;
}

IOperatingSystem* TransferOperation::SideOs(uint32_t side)
{
    Connection* connection = SideConnection(side);
    if (connection && connection->GetOperatingSystem())
        return connection->GetOperatingSystem();
    Session* session = SideSession(side);
    return session ? session->GetOperatingSystem() : nullptr;
}

bool TransferOperation::LoadJob(const TransferRequest& request)
{
    GlobalConfig* global = Global();
    if (request.jobKind == TransferRequest::kJobResume) {
        TransferRestartParameters* record = m_sink ? m_sink->GetRestartParameters() : nullptr;
        if (!record || record->IsEmpty())
            return false;
        const TransferRestartParameters::Values& v = record->GetValues();
        m_move = v.move;
        m_jobKind = v.operationKind;
        m_optionString = v.optionText;
        m_optionFlag = v.optionFlag;
        m_temporaryName = v.temporaryName;
        m_temporarySuffix = v.temporarySuffix;
        m_pgp = v.usePgp;
        m_pgpCommand = v.pgpCommand.GetString();
        m_depth = v.currentLevel;
        m_typeForAll = v.undefinedTypeChoice;
        m_jobAction = v.existingFileAction;
        m_requestedMode = v.transferMode;
        m_automaticDefault = v.automaticModeSetting;
        m_transferType = v.currentFileType;
        m_action = v.currentFileAction;
        m_jobTotal = v.totalBytes;
        m_completedBytes = v.bytesDone;
        m_filesStarted = v.filesStarted;
        m_filesInJob = v.totalFiles;
        m_summaryCount = v.summaryCount;
        EntryReader reader = record->GetDestinationReader();
        SerialBuffer destination = record->GetDestination();
        FileAttributes* entry = nullptr;
        if (!reader || reader(destination, &entry) != 0 || !entry)
            return false;
        m_destinationItem = VUnknownPointer<FileAttributes>(entry);
        SerialBuffer items = record->GetItemList();
        EntryReader itemReader = record->GetItemListReader();
        if (!itemReader || m_tree.Load(items, itemReader) != 0 || m_tree.GetLevelCount() <= m_depth)
            return false;
        std::vector<VUnknownPointer<FileAttributes>> selection;
        m_tree.GetSelectionItems(selection);
        m_sourceItems = selection;
        record->Clear();
        VUnknownPointer<FileAttributes> current;
        int index = -1;
        if (m_tree.GetCurrentEntry(m_depth, &current, &index) == 0 && current) {
            // The entry the record stopped in is the current item, taken up
            // again once the sides are positioned (the first entry of a
            // level too, which no step back of the cursor reaches).
            m_item = current;
            m_itemIndex = index;
            m_resumed = true;
            m_itemCounted = true;
            // A source whose time moved on since the record was written is
            // no longer the file the partial copy came from.
            m_startedTime = *current->GetModificationTime();
            m_startedTimeKnown = m_startedTime != 0;
        }
        return true;
    }
    m_move = request.moveFlag;
    m_jobKind = request.jobKind;
    m_optionString = request.optionString;
    m_optionFlag = request.optionFlag;
    m_temporaryName = request.temporaryName != 0;
    m_temporarySuffix = request.temporarySuffix;
    m_pgp = request.pgpFlag != 0;
    m_pgpCommand = request.pgpCommand;
    m_jobAction = request.existingFileAction;
    if (m_jobAction < 0 || m_jobAction > kActionResume)
        m_jobAction = global ? int32_t(global->GetOverwriteAction()) : kActionPrompt;
    if (m_jobAction < 0 || m_jobAction > kActionResume)
        m_jobAction = kActionPrompt;
    m_typeForAll = request.typeForAllFiles;
    m_automaticDefault = request.automaticDefault;
    m_requestedMode = request.transferMode;
    m_depth = 0;
    if (m_requestedMode == kTypeAscii) {
        bool ok = true;
        if (m_sourceSession)
            ok = ok && m_sourceSession->CanTransferAscii(m_requestedMode, false, m_sourceId == 0);
        if (m_destinationSession)
            ok = ok && m_destinationSession->CanTransferAscii(m_requestedMode, true, m_sourceId == 0);
        if (!ok)
            m_requestedMode = kTypeBinary;
    }
    if (request.destinationItems.empty() || !request.destinationItems[0] ||
        request.destinationItems[0]->GetObjectType() != FileAttributes::kObjectType)
        return false;
    m_destinationItem = VUnknownPointer<FileAttributes>(
        new FileAttributes(*static_cast<const FileAttributes*>(request.destinationItems[0].Get())));
    m_filter = request.filter;
    for (const VUnknownPointer<FileSystemObject>& object : request.sourceItems) {
        if (!object || object->GetObjectType() != FileAttributes::kObjectType)
            continue;
        VUnknownPointer<FileAttributes> item(new FileAttributes(*static_cast<const FileAttributes*>(object.Get())));
        // A name from a command line or URL with no type is counted when it
        // turns out to be a file, not here as well.
        bool untyped = (item->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile |
                                                    FileAttributes::kLink | FileAttributes::kSpecial)) == 0;
        bool typedLater = untyped && (m_jobKind == TransferRequest::kJobCommandLineDownload ||
                                      m_jobKind == TransferRequest::kJobCommandLineBetweenSessions ||
                                      m_jobKind == TransferRequest::kJobCommandLineUpload);
        if (item->IsFile() && !typedLater) {
            ++m_filesInJob;
            m_jobTotal += item->GetSize();
        }
        m_sourceItems.push_back(item);
        int index = 0;
        m_tree.AddEntry(0, item, &index);
    }
    m_tree.SetSelectionCount(int(m_sourceItems.size()));
    return !m_sourceItems.empty();
}

void TransferOperation::FillRestartValues(TransferRestartParameters::Values& v) const
{
    v.move = m_move;
    v.operationKind = m_jobKind;
    v.optionText = m_optionString;
    v.optionFlag = m_optionFlag != 0;
    v.temporaryName = m_temporaryName;
    v.temporarySuffix = m_temporarySuffix;
    v.currentLevel = m_depth;
    v.undefinedTypeChoice = m_typeForAll;
    v.existingFileAction = m_jobAction;
    v.transferMode = m_requestedMode;
    v.automaticModeSetting = m_automaticDefault;
    v.currentFileType = m_transferType;
    v.currentFileAction = m_action;
    v.currentOffset = m_startOffset;
    v.totalBytes = m_jobTotal;
    v.bytesDone = m_completedBytes;
    v.filesStarted = m_filesStarted;
    v.totalFiles = m_filesInJob;
    v.summaryCount = m_summaryCount;
    v.usePgp = m_pgp;
    v.pgpCommand = m_pgpCommand.c_str();
}

void TransferOperation::LogLine(uint32_t side, const char* text, uint32_t kind, uint32_t flags)
{
    if (!m_sink)
        return;
    uint32_t traceLevel = SideTraceLevel(side);
    if (IsLogLineKept(flags, traceLevel))
        SendLogLine(side, traceLevel, text ? text : "", kind, flags);
}

void TransferOperation::SendLogLine(uint32_t side, uint32_t traceLevel, std::string_view text, uint32_t kind,
                                    uint32_t flags)
{
    const char* format = nullptr;
    const char* withParent = nullptr;
    uint32_t sessionId = 0;
    GetLogPrefixFormats(side, &format, &withParent, &sessionId);
    const char* used = m_parentId ? withParent : format;
    LogPrefix& prefix = m_logPrefix[side < 3 ? side : 0];
    if (prefix.format != used || prefix.parentId != m_parentId) {
        // The text is the last insert; the rest of the line is the same for every line.
        VString inserts[3] = {FormatSessionIdText(m_parentId), FormatSessionIdText(m_id),
                              VString(side == kSource ? "<src>" : "<dst>")};
        const char* at = strstr(used, "%4");
        std::string head = at ? std::string(used, size_t(at - used)) : std::string(used);
        prefix.head = Expand(head.c_str(), inserts, 3).GetString();
        prefix.tail = at ? Expand(at + 2, inserts, 3).GetString() : "";
        prefix.withText = at != nullptr;
        prefix.format = used;
        prefix.parentId = m_parentId;
    }
    std::string line;
    line.reserve(prefix.head.size() + text.size() + prefix.tail.size());
    line.append(prefix.head).append(prefix.withText ? text : std::string_view()).append(prefix.tail);
    LogTextItem item;
    item.Set(line.c_str(), uint32_t(line.size()), kind, flags);
    m_sink->LogText(traceLevel, &item, 1, sessionId);
}

uint32_t TransferOperation::SideTraceLevel(uint32_t side)
{
    const char* format = nullptr;
    const char* withParent = nullptr;
    uint32_t sessionId = 0;
    GetLogPrefixFormats(side, &format, &withParent, &sessionId);
    VUnknownPointer<Session> session(sessionId ? GetSessionCache()->Find(sessionId) : nullptr);
    return uint32_t(session ? GetTraceLevel(session) : 9);
}

void TransferOperation::LogMessage(uint32_t side, VReportMessageParams& message, uint32_t kind, uint32_t flags)
{
    if (!m_sink)
        return;
    // The message's text is made only for a line that is kept.
    uint32_t traceLevel = SideTraceLevel(side);
    if (IsLogLineKept(flags, traceLevel))
        SendLogLine(side, traceLevel, message.GetOneLineTextTrimmed(), kind, flags);
}

void TransferOperation::Status(const char* text)
{
    if (m_sink)
        m_sink->SetStatusText(text);
}

void TransferOperation::StatusMessage(uint32_t code)
{
    VReportMessageParams message(code);
    if (m_sink)
        m_sink->SetStatusMessage(&message);
}

void TransferOperation::OnLogText(uint32_t side, const LogTextItem* items, unsigned int count)
{
    m_lastCallback = NowMs();
    if (!m_sink)
        return;
    if (PrefetchHolds(side)) {
        if (m_prefetch.discarding)
            return;
        m_prefetch.events.emplace_back();
        PrefetchEvent& event = m_prefetch.events.back();
        event.kind = PrefetchEvent::kLog;
        for (unsigned int i = 0; i < count; ++i)
            event.lines.push_back({std::string(items[i].text, items[i].length),
                                   {items[i].kind, items[i].level}});
        return;
    }
    const uint32_t traceLevel = SideTraceLevel(side);
    for (unsigned int i = 0; i < count; ++i) {
        if (!IsLogLineKept(items[i].level, traceLevel))
            continue;
        uint32_t kind = items[i].kind;
        // The traffic of a probe stays on the console; its reports do not.
        if (side < 3 && m_probing[side] && kind != kLogTextSent && kind != kLogTextReceived)
            kind |= kLogTextLogFileOnly;
        SendLogLine(side, traceLevel, LineText(items[i]), kind, items[i].level);
    }
}

bool TransferOperation::KeepsLogLevel(uint32_t side, uint32_t level)
{
    // A line counts as a sign of life from the connection even when dropped.
    m_lastCallback = NowMs();
    return m_sink != nullptr && IsLogLineKept(level, SideTraceLevel(side));
}

void TransferOperation::OnStatusMessage(uint32_t side, VReportMessageParams* message)
{
    m_lastCallback = NowMs();
    if (PrefetchHolds(side)) {
        if (message && !m_prefetch.discarding) {
            m_prefetch.events.emplace_back();
            m_prefetch.events.back().kind = PrefetchEvent::kStatusText;
            m_prefetch.events.back().lines.push_back({message->GetOneLineTextTrimmed(), {0u, 0u}});
        }
        return;
    }
    // A connection waiting to try again: its queue row says which attempt
    // failed and when the next comes, counting down; the log has it once.
    Connection* connection = SideConnection(side);
    if (message && message->GetCode() == kMsgWaitingToRetry && connection && SideSession(side)) {
        bool begins = false;
        VString line = connection->DescribeRetryWait(SideSession(side)->GetHostName().GetString(), &begins);
        if (begins)
            LogLine(side, line.GetString(), 5, 1);
        if (m_sink)
            m_sink->SetStatusText(line.GetString());
        return;
    }
    if (message && m_sink)
        m_sink->SetStatusText(message->GetOneLineTextTrimmed());
}

void TransferOperation::RecordResult(uint32_t& slot, uint32_t status)
{
    if (slot == 0 && status != 0)
        slot = status;
}

void TransferOperation::PostReconnect(uint32_t side)
{
    if (m_helper)
        m_helper->Post(TransferOperationHelper::kReconnect, side);
}

void TransferOperation::PostFinish()
{
    if (m_helper)
        m_helper->Post(TransferOperationHelper::kFinish);
}

void TransferOperation::OnDeferred(uint32_t code, uint32_t b, uint32_t c)
{
    if (m_finished)
        return;
    switch (code) {
    case TransferOperationHelper::kNextItem:
        if (m_stopAfterItem) {
            PostFinish();
            return;
        }
        ProcessNextItem(b != 0);
        break;
    case TransferOperationHelper::kFinish:
        Finish();
        break;
    case TransferOperationHelper::kBeginFile:
        if (m_cancelled)
            return;
        if (AreConnectionsReady())
            BeginFile();
        else
            OnConnectionsNotReady();
        break;
    case TransferOperationHelper::kProcessDirectory:
        ProcessDirectory(b != 0);
        break;
    case TransferOperationHelper::kReconnect:
        ReconnectSide(b);
        break;
    case TransferOperationHelper::kPromptExisting:
    case TransferOperationHelper::kPromptExistingWithResume:
    case TransferOperationHelper::kPromptType:
        if (!m_cancelled)
            Prompt(code, b, c);
        break;
    case TransferOperationHelper::kCancelAndFinish:
        CancelAndFinish();
        break;
    case TransferOperationHelper::kFolderStepFailed:
        FolderStepFailed(b, c);
        break;
    default:
        break;
    }
}

void TransferOperation::OnTimerFired(unsigned int id)
{
    if (m_finished)
        return;
    switch (id) {
    case kTickTimer:
        // Files closed aside are told within a tick, however slowly more come.
        HandOverLocalAside();
        if (m_sink)
            m_sink->OnTick();
        break;
    case kClosureTimer:
        if (!m_cancelled)
            break;
        AdvanceClosure();
        if (m_closureStage == 1) {
            Status("Graceful closure failed.  Forcing connection closure...");
            if (NowMs() - m_closureStart > kClosureStepSeconds * 1000) {
                if (m_phase == kPhaseTransferring) {
                    m_readsOutstanding = m_writesOutstanding = 0;
                    CloseFiles();
                } else if (m_phase == kPhaseListing && m_source) {
                    m_source->ClearListing();
                    m_phase = kPhaseIdle;
                }
                m_closureStart = NowMs();
                m_closureStage = 2;
            }
        } else if (m_closureStage == 2 && NowMs() - m_closureStart > kClosureStepSeconds * 1000) {
            Status("Forceful closure failed.  Destroying connections...");
            m_prefetch = ListingPrefetch();
            for (uint32_t side = kSource; side <= kDestination; ++side) {
                if (SideSession(side))
                    CloseSideConnection(side);
                m_closed[side] = true;
            }
            m_sourceState = m_destinationState = kFileClosed;
            m_readsOutstanding = m_writesOutstanding = 0;
            if (m_command)
                m_command->Cancel();
            m_command.Reset();
            m_phase = kPhaseIdle;
            m_closureStage = 3;
            PostFinish();
        }
        break;
    case kPromptTimer:
        m_helper->KillTimer(kPromptTimer);
        if (m_sink)
            m_sink->SetWaitingForUser(false);
        Prompt(m_pendingPrompt.code, m_pendingPrompt.b, m_pendingPrompt.c);
        break;
    case kBandwidthTimer:
        m_helper->KillTimer(kBandwidthTimer);
        PumpRelay();
        break;
    default:
        break;
    }
}
