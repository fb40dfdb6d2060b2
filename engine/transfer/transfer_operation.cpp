#include "engine/transfer/transfer_operation.h"

#include <chrono>
#include <cstring>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/session/session_cache.h"
#include "engine/transfer/transfer_names.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/text/size_text.h"
#include "foundation/text/wildcard.h"
#include "foundation/time/time_functions.h"

const IID IID_ITransferNameFilter = {0x6d1f0a52, 0x93c4, 0x4b7e, {0xa1, 0x0e, 0x2f, 0x58, 0xc3, 0x71, 0x9b, 0x44}};

namespace {

const uint32_t kNoSuchEntry = 2;
const uint32_t kExists = 17;
const uint32_t kFtpFileUnavailable = 0xE0000550;
const int32_t kTopicShown = 100;
const int32_t kTopicJob = 101;

// Existing-file actions.
const int32_t kActionPrompt = 0;
const int32_t kActionOverwrite = 1;
const int32_t kActionSkip = 2;
const int32_t kActionOverwriteIfOlder = 3;
const int32_t kActionResume = 4;

const int32_t kTypeAscii = 1;
const int32_t kTypeBinary = 2;
const int32_t kTypePrompt = 3;
const uint32_t kBitsAscii = 16;
const uint32_t kBitsBinary = 32;

// Information and error messages of the transfer.
const uint32_t kMsgTransferring = 0x613D0005;
const uint32_t kMsgOpenDestinationFailed = 0x613D0011;
const uint32_t kMsgCreateDirectoryFailed = 0xE13D0002;
const uint32_t kMsgCreateDirectoryDenied = 0xE13D0003;
const uint32_t kMsgCreateDirectoryFatal = 0xE13D0004;
const uint32_t kMsgReadError = 0xE13D0006;
const uint32_t kMsgReadFailed = 0xE13D0007;
const uint32_t kMsgWriteError = 0xE13D0008;
const uint32_t kMsgWriteFailed = 0xE13D0009;
const uint32_t kMsgSourceClosedWithError = 0xE13D000A;
const uint32_t kMsgSourceCloseFailed = 0xE13D000B;
const uint32_t kMsgDestinationClosedWithError = 0xE13D000C;
const uint32_t kMsgDestinationCloseFailed = 0xE13D000D;
const uint32_t kMsgSourceInfoFailed = 0xE13D000E;
const uint32_t kMsgInvalidDestination = 0xE13D0010;
const uint32_t kMsgMultipleErrors = 0x613D0012;
const uint32_t kMsgOpening = 0x613D0013;
const uint32_t kMsgDeleteTransferredFailed = 0xE13D008F;
const uint32_t kMsgRenameTransferredFailed = 0xE13D0090;
const uint32_t kMsgOpenDirectoryFailed = 0xE13D008C;
const uint32_t kMsgCanceled = 0x613D009D;
const uint32_t kMsgCanceledClosing = 0x613D009E;
const uint32_t kMsgFileCompletedWith = 0x613D009F;
const uint32_t kMsgFileCompleted = 0x613D00A0;
const uint32_t kMsgPgpSucceeded = 0x613D00A8;
const uint32_t kMsgPgpFailed = 0xE13D00A9;
const uint32_t kMsgPgpExecuting = 0x613D00AA;
const uint32_t kMsgPgpTerminated = 0x613D00AC;
const uint32_t kMsgSummaryEntry = 0x613D00AD;
const uint32_t kMsgSummaryAttempted = 0x613D00AE;
const uint32_t kMsgSummaryTransferred = 0x613D00AF;
const uint32_t kMsgEntryError = 0xE13D00B3;
const uint32_t kMsgDirectoryReadError = 0xE13D00B4;
const uint32_t kMsgDirectoryCloseError = 0xE13D00B5;
const uint32_t kMsgUnresolvedLink = 0x613D00B6;
const uint32_t kMsgConnectionTerminated = 0xE13D00B9;
const uint32_t kMsgNoInformation = 0x613D00BA;
const uint32_t kMsgConnectionFailed = 0x613D00BC;
const uint32_t kMsgConnectionClosed = 0x613D00BD;
const uint32_t kMsgBadDirectoryIndex = 0xE13D00BE;
const uint32_t kMsgInvalidSourceItem = 0xE13D00BF;
const uint32_t kMsgLocalOpenFailed = 0xE13D00C0;
const uint32_t kMsgRemoteOpenFailed = 0xE13D00C1;
const uint32_t kMsgOpeningFile = 0x613D00C7;
const uint32_t kMsgReconnecting = 0x613D00C8;
const uint32_t kMsgReconnectingStatus = 0x613D00C9;
const uint32_t kMsgHierarchy = 0x613D00CA;
const uint32_t kMsgResumeState = 0x613D00CB;
const uint32_t kMsgListingCompleted = 0x613D00D2;

uint32_t g_operationCounter = 0;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t NowFileTime()
{
    FILETIME now = UnixTimeToFileTime(CurrentTime());
    return FileTimeToUInt64(now);
}

GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

bool HasPattern(const char* name)
{
    return name && (strchr(name, '*') || strchr(name, '?'));
}

VString Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08x", value);
    return VString(text);
}

VString ResultText(uint32_t status)
{
    VString text;
    GetResultCodeText(status, text);
    text.TrimRight();
    return text;
}

// "%1".."%4" replaced in one pass.
VString Expand(const char* format, const VString* inserts, int count)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] < char('1' + count)) {
            out += inserts[p[1] - '1'].GetString();
            ++p;
        } else {
            out += *p;
        }
    }
    return VString(out.c_str());
}

VString CombinePathText(const VString& folder, const VString& name)
{
    std::string path = folder.GetString();
    if (path.empty() || path[path.size() - 1] != '/')
        path += '/';
    path += name.GetString();
    return VString(path.c_str());
}

VString JoinPath(IOperatingSystem* os, const VString& folder, const VString& name)
{
    if (name.IsEmpty())
        return folder;
    if (folder.IsEmpty())
        return name;
    VString path = folder;
    if (os)
        os->AppendPath(path, name.GetString(), false);
    else
        path = CombinePathText(folder, name);
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// The helper.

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

// ---------------------------------------------------------------------------
// Construction and start.

TransferOperation::TransferOperation()
    : m_sourceId(0), m_destinationId(0), m_usesCounted{false, false, false}, m_jobKind(0), m_dataPath(kRelay),
      m_relayBuffers(4), m_blockSize(kDefaultBlockSize), m_connectionLost(false), m_reconnecting(false),
      m_lastError(0), m_id(NextOperationId(g_operationCounter)), m_parentId(0), m_sink(nullptr),
      m_helper(nullptr), m_directorySink(nullptr), m_directoryItem(nullptr), m_directoryAction(0),
      m_directoryContext(nullptr), m_directoryContextOpen(false), m_move(0), m_requestedMode(-1),
      m_typeForAll(-1), m_automaticDefault(-1), m_jobAction(0), m_optionFlag(0), m_temporaryName(false),
      m_pgp(false), m_depth(0), m_destinationIsFile(false), m_positioned(false), m_positionStep(0),
      m_itemIndex(-1), m_resumed(false), m_resumeNext(false), m_isFolder(false), m_probeFolder(false), m_probeFailed(false), m_untypedCounted(false),
      m_wildcard(false), m_destinationKnown(false),
      m_destinationExists(false), m_destinationAttributesRead(false), m_destinationAttributesStatus(0),
      m_sourceAttributesRead(false), m_sourceTimes{0, 0, 0}, m_destinationTimes{0, 0, 0},
      m_sourceSizeKnown(false), m_destinationSizeKnown(false), m_sourceSize(0), m_destinationSize(0),
      m_transferType(-1), m_action(0), m_startOffset(0), m_sourceState(kFileIdle),
      m_destinationState(kFileIdle), m_sourceResult(0), m_destinationResult(0), m_phase(kPhaseIdle),
      m_startedTime(0), m_startedTimeKnown(false), m_promptNext(0), m_itemCounted(false), m_resumableOffer(false),
      m_resumeOffset(0), m_openBits(0), m_retryFromStart(false), m_writeFailure(0), m_stopAfterItem(false),
      m_copiedBytes(0), m_fileReconnects(0), m_attributesAfterPgp(false), m_listingCount(0), m_listFlags(0), m_pendingPrompt{nullptr, 0, 0, 0},
      m_pgpApplies(false), m_pgpDone(false), m_readsOutstanding(0), m_writesOutstanding(0),
      m_relayStarted(false), m_readBusy(false), m_pumping(false), m_pumpAgain(false), m_filesInJob(0),
      m_filesStarted(0), m_filesTransferred(0), m_summaryCount(0), m_filesSkipped(0), m_errorCount(0), m_fileBytes(0),
      m_fileSize(0), m_completedBytes(0), m_jobTotal(0), m_onlyFileTime(0), m_jobResult(0), m_jobStart(0),
      m_reserveIndex(0), m_completeIndex(0), m_windowCount(0), m_windowSum(0), m_lastRate(0),
      m_bytesMoved(0), m_accumulatedSeconds(0), m_fileSeconds(0), m_timingStartMs(0), m_timing(false), m_cancelled(false),
      m_finishing(false), m_finished(false), m_closed{false, false, false}, m_closureStage(0),
      m_closureStart(0), m_lastCallback(0), m_ranOutOfItems(false), m_invalidDestination(false),
      m_notStarted(true), m_promptsOpen(0), m_spawning(false), m_childrenOutstanding(0),
      m_waitingForSlot(false), m_waitingForChildren(false), m_queueSinkAdded(false)
{
}

TransferOperation::~TransferOperation()
{
    if (m_helper) {
        m_helper->Detach();
        for (unsigned int id = kTickTimer; id <= kBandwidthTimer; ++id)
            m_helper->KillTimer(id);
        m_helper->Release();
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
    m_helper = new TransferOperationHelper(this);
    if (!m_helper->Initialize()) {
        m_helper->Detach();
        m_helper->Release();
        m_helper = nullptr;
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
            m_resumeNext = true;
            m_itemCounted = true;
            // A source whose time moved on since the record was written is
            // no longer the file the partial copy came from.
            m_startedTime = *current->GetModificationTime();
            m_startedTimeKnown = m_startedTime != 0;
            // The cursor moved past the entry: take it again.
            m_tree.StepBack(m_depth);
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
        if (item->IsFile()) {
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

// ---------------------------------------------------------------------------
// Log lines and status.

void TransferOperation::LogLine(uint32_t side, const char* text, uint32_t kind, uint32_t flags)
{
    if (!m_sink)
        return;
    const char* format = nullptr;
    const char* withParent = nullptr;
    uint32_t sessionId = 0;
    GetLogPrefixFormats(side, &format, &withParent, &sessionId);
    VString inserts[4] = {FormatSessionIdText(m_parentId), FormatSessionIdText(m_id),
                          VString(side == kSource ? "<src>" : "<dst>"), VString(text)};
    VString line = Expand(m_parentId ? withParent : format, inserts, 4);
    LogTextItem item;
    item.Set(line.GetString(), uint32_t(line.GetLength()), kind, flags);
    VUnknownPointer<Session> session(sessionId ? GetSessionCache()->Find(sessionId) : nullptr);
    m_sink->LogText(uint32_t(session ? GetTraceLevel(session) : 9), &item, 1, sessionId);
}

void TransferOperation::LogMessage(uint32_t side, VReportMessageParams& message, uint32_t kind, uint32_t flags)
{
    LogLine(side, message.GetOneLineTextTrimmed(), kind, flags);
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
    for (unsigned int i = 0; i < count; ++i) {
        std::string text(items[i].text, items[i].length);
        LogLine(side, text.c_str(), items[i].kind, items[i].level);
    }
}

void TransferOperation::OnStatusMessage(uint32_t, VReportMessageParams* message)
{
    m_lastCallback = NowMs();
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

void TransferOperation::PostFinish()
{
    if (m_helper)
        m_helper->Post(TransferOperationHelper::kFinish);
}

// ---------------------------------------------------------------------------
// Connections.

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
    Connection* raw = connection;
    if (raw)
        raw->AddRef();
    uint32_t status = session->OpenConnection(raw, this, side);
    if (side == kSource)
        m_source = VUnknownPointer<Connection>(raw);
    else
        m_destination = VUnknownPointer<Connection>(raw);
    if (status != kStatusPending)
        OnConnectComplete(side, status);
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
        Session* session = SideSession(side);
        if (session) {
            Connection* raw = SideConnection(side) ? SideConnection(side) : nullptr;
            if (raw) {
                raw->AddRef();
                (side == kSource ? m_source : m_destination).Reset();
                session->CloseConnection(raw);
            }
        }
        RecordResult(m_jobResult, kEngineFailureReported);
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
    VReportMessageParams hierarchy(kMsgHierarchy);
    hierarchy.AddFormattedArgument("%1!d!", 0);
    hierarchy.AddFormattedArgument("%1!d!", 0);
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
    uint32_t status = m_destination->ChangeDirectory(m_destinationRoot.GetString(), 1);
    if (status != kStatusPending)
        OnChangeDirectoryComplete(kDestination, status);
}

void TransferOperation::OnChangeDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (side == kSource) {
        if (m_positionStep == kProbeSourceFolder && status != kStatusPending && status != kEngineChannelClosed) {
            m_positionStep = 0;
            m_probeFailed = status != 0;
            if (status == 0)
                CheckDestinationFolder();
            else if (status == kEngineCancelled)
                m_helper->Post(TransferOperationHelper::kNextItem);
            else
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
            m_helper->Post(TransferOperationHelper::kNextItem, 0);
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
    if (m_finished)
        return;
    m_connectionLost = true;
    m_lastError = reason;
    VString detail;
    if (reason != 0)
        detail = ResultText(reason);
    else if (SideConnection(side))
        SideConnection(side)->GetLastErrorText(detail);
    if (detail.IsEmpty())
        detail = VReportMessageParams(kMsgNoInformation).GetOneLineTextTrimmed();
    m_jobError.Reset(kMsgConnectionTerminated);
    m_jobError.AddFormattedArgument("%1!d!", reason);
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

void TransferOperation::ReconnectSide(uint32_t side)
{
    if (m_cancelled || m_finished)
        return;
    StopFileTiming();
    m_reconnecting = true;
    for (uint32_t s = kSource; s <= kDestination; ++s) {
        Session* session = SideSession(s);
        Connection* connection = SideConnection(s);
        if (!session || !connection || (connection->IsConnected() && s != side))
            continue;
        connection->AddRef();
        (s == kSource ? m_source : m_destination).Reset();
        session->CloseConnection(connection);
    }
    // The old connection is gone; what is lost now is a new failure.
    m_connectionLost = false;
    Session* session = SideSession(side);
    VString host = session ? session->GetHostName() : VString();
    VReportMessageParams line(kMsgReconnecting);
    line.AddArgument(host.GetString());
    LogMessage(side, line, kLogTextEngine);
    VReportMessageParams status(kMsgReconnectingStatus);
    status.AddArgument(host.GetString());
    if (m_sink)
        m_sink->SetStatusMessage(&status);
    EstablishConnection(kSource);
}

void TransferOperation::CloseAllConnections()
{
    SessionCache* cache = GetSessionCache();
    for (uint32_t side = kSource; side <= kDestination; ++side) {
        VUnknownPointer<Connection>& held = side == kSource ? m_source : m_destination;
        if (!held)
            continue;
        held->SetSink(nullptr, 0);
        Connection* raw = held.Detach();
        if (SideSessionId(side) == 0) {
            raw->Release();
            continue;
        }
        if (raw->IsConnected() && !m_connectionLost)
            cache->ReturnConnection(SideSessionId(side), raw);
        else if (SideSession(side))
            SideSession(side)->CloseConnection(raw);
        else
            ReleaseConnection(raw);
    }
}

// ---------------------------------------------------------------------------
// Items.

void TransferOperation::AddSummaryEntry(const char* text)
{
    ++m_summaryCount;
    VReportMessageParams entry(kMsgSummaryEntry);
    entry.AddArgument(m_sourceName.GetString());
    entry.AddArgument(text);
    m_summaryLines.push_back(entry.GetOneLineTextTrimmed());
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    if (m_itemIndex >= 0)
        m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    m_item.Reset();
    m_phase = kPhaseIdle;
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::SkipItem(const char* text)
{
    ++m_filesSkipped;
    LogLine(kSource, text, kLogTextEngine, 1);
    AddSummaryEntry(text);
}

bool TransferOperation::CanUseChildItems()
{
    if (m_spawning || !m_sink || !m_sink->GetQueueItem())
        return false;
    IApp* app = GetApp();
    FileOperationQueue* queue = app ? app->GetFileOperationQueue() : nullptr;
    GlobalConfig* global = Global();
    if (!queue || !global || global->GetMaxParallelTransfers() <= 1)
        return false;
    for (uint32_t side = kSource; side <= kDestination; ++side)
        if (SideSession(side) && !SideSession(side)->AllowsParallelTransfers())
            return false;
    // PGP commands and temporary names stay with the job itself.
    return m_tree.GetRemainingEntryCount() > 0;
}

void TransferOperation::SwitchToChildItems()
{
    FileOperationQueue* queue = GetApp()->GetFileOperationQueue();
    queue->SetGroupLeader(m_sink->GetQueueItem());
    m_spawning = true;
    m_sink->OnTransferStarted(3);
}

void TransferOperation::ProcessNextItem(bool retry)
{
    if (m_cancelled || m_finishing)
        return;
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    if (!retry || !m_item) {
        // The placeholders of an item that never opened a file are no results.
        for (uint32_t result : {m_sourceResult, m_destinationResult})
            if (result != kEngineFailure && result != kEngineNoInformation)
                RecordResult(m_jobResult, result);
        m_sourceResult = m_destinationResult = 0;
        VUnknownPointer<FileAttributes> entry;
        bool takenBefore = false;
        int index = -1;
        uint32_t status = m_tree.NextEntry(m_depth, &entry, &takenBefore, &index);
        if (status != 0) {
            if (m_childrenOutstanding) {
                m_waitingForChildren = true;
                return;
            }
            if (m_depth == 0) {
                m_ranOutOfItems = true;
                m_item.Reset();
                PostFinish();
                return;
            }
            LeaveFolder();
            return;
        }
        m_tree.SetEntryState(m_depth, index, kEntryTaken);
        m_itemIndex = index;
        m_probeFailed = m_untypedCounted = false;
        // An entry taken before (a restart record's) carries on where it was.
        m_resumed = takenBefore || m_resumeNext;
        m_resumeNext = false;
        if (!m_resumed) {
            m_itemCounted = false;
            m_startedTimeKnown = false;
        }
        m_item = entry;
        if (!m_item) {
            m_sourceName = "";
            RecordResult(m_jobResult, kEngineFailureReported);
            AddSummaryEntry(VReportMessageParams(kMsgInvalidSourceItem).GetOneLineTextTrimmed());
            return;
        }
    }
    IOperatingSystem* sourceOs = SideOs(kSource);
    IOperatingSystem* destinationOs = SideOs(kDestination);
    m_sourceName = m_item->GetName();
    if (!sourceOs) {
        RecordResult(m_jobResult, kEngineFailureReported);
        AddSummaryEntry(VReportMessageParams(kMsgInvalidSourceItem).GetOneLineTextTrimmed());
        return;
    }
    if (!m_spawning && m_childrenOutstanding == 0 && CanUseChildItems())
        SwitchToChildItems();
    bool dotName = IsDotName(m_sourceName.GetString());
    bool isFolder = sourceOs->IsDirectory(m_item);
    if (m_childrenOutstanding && (isFolder || dotName || !m_item->IsFile())) {
        // Folders wait until the files handed out so far are done.
        m_tree.SetEntryState(m_depth, m_itemIndex, kEntryNotTaken);
        m_tree.StepBack(m_depth);
        m_item.Reset();
        m_waitingForChildren = true;
        return;
    }
    if (m_item->IsLink() && !isFolder && !m_item->IsFile() && m_sourceId != 0) {
        VReportMessageParams line(kMsgUnresolvedLink);
        VString full;
        sourceOs->GetFullPath(m_item, full);
        line.AddArgument(full.GetString());
        LogMessage(kSource, line, kLogTextEngine);
        RecordResult(m_jobResult, kEngineFailureReported);
        m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
        m_item.Reset();
        m_helper->Post(TransferOperationHelper::kNextItem);
        return;
    }
    m_wildcard = false;
    m_isFolder = isFolder;
    m_probeFolder = false;
    uint32_t typeBits = m_item->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile |
                                                      FileAttributes::kLink | FileAttributes::kSpecial);
    if (dotName) {
        if (m_depth > 0) {
            // A listing's own "." and ".." are not items of the folder.
            m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
            m_item.Reset();
            m_helper->Post(TransferOperationHelper::kNextItem);
            return;
        }
        m_wildcard = true;
        m_isFolder = true;
    } else if (m_depth == 0 && typeBits == 0 && HasPattern(m_sourceName.GetString())) {
        m_wildcard = true;
        m_isFolder = true;
    } else if (typeBits == 0 && (m_jobKind == TransferRequest::kJobCommandLineDownload ||
                                 m_jobKind == TransferRequest::kJobCommandLineBetweenSessions)) {
        // A name from a command line or URL says nothing of its type: it is
        // tried as a folder first, then once more as a file.
        bool asFile = retry && m_probeFailed;
        if (asFile && !m_untypedCounted)
            ++m_filesInJob;
        m_untypedCounted = m_untypedCounted || asFile;
        m_isFolder = !asFile;
        m_probeFolder = !asFile && !retry;
    } else if (typeBits == 0 && m_jobKind == TransferRequest::kJobCommandLineUpload) {
        VString full;
        sourceOs->GetFullPath(m_item, full);
        VFindData data;
        m_isFolder = GetFindDataForPath(full.GetString(), data, false) ? data.IsDirectory() : !retry;
    }
    if (!m_resumed)
        m_action = m_jobAction < 0 ? kActionPrompt : m_jobAction;
    // Source attributes and paths.
    if (m_isFolder) {
        m_sourceSize = 0;
        if (!m_resumed)
            m_transferType = -1;
    } else {
        m_sourceSize = m_item->GetSize();
    }
    m_sourceTimes[0] = m_item->GetCreationTime();
    m_sourceTimes[1] = m_item->GetAccessTime();
    m_sourceTimes[2] = *m_item->GetModificationTime();
    VString folder, name;
    sourceOs->SplitEntryPath(m_item, folder, name);
    m_sourceFolder = folder;
    if (m_wildcard) {
        if (dotName) {
            // The contents of the folder the item stands in.
            VString full;
            sourceOs->GetFullPath(m_item, full);
            VString resolved;
            if (sourceOs->ResolvePath(full.GetString(), nullptr, resolved) && !resolved.IsEmpty())
                full = resolved;
            m_sourceFolder = dotName && m_sourceName == ".." ? full : folder;
        }
        m_sourceName = "*";
    }
    m_sourcePath = JoinPath(sourceOs, m_sourceFolder, m_sourceName);
    // Destination folder and name.
    VString destinationName = m_sourceName;
    if (m_wildcard) {
        destinationName = "";
    } else if (m_depth == 0 && m_destinationIsFile && !m_isFolder) {
        destinationName = m_destinationFileName;
    }
    if (!destinationName.IsEmpty() && m_destinationId == 0 && m_sourceId != 0) {
        VString component;
        if (!MakeLocalComponent(destinationName.GetString(), component)) {
            ++m_filesSkipped;
            VReportMessageParams message(kMsgSourceInfoFailed);
            message.AddArgument(m_sourcePath.GetString());
            RecordResult(m_jobResult, kEngineFailureReported);
            ++m_errorCount;
            LogMessage(kSource, message, 6);
            AddSummaryEntry(message.GetOneLineTextTrimmed());
            return;
        }
        destinationName = component;
    } else if (!destinationName.IsEmpty() && destinationOs) {
        destinationOs->MakeValidFileName(destinationName);
    }
    if (m_destinationSession && !destinationName.IsEmpty()) {
        unsigned int fileCase = m_destinationSession->GetConfig() ? m_destinationSession->GetConfig()->m_fileSystemCase
                                                                   : 0u;
        if (fileCase == 1)
            destinationName.MakeUpper();
        else if (fileCase == 2)
            destinationName.MakeLower();
    }
    // PGP naming.
    m_pgpApplies = false;
    m_pgpDone = false;
    m_pgpExtension = "";
    if (m_pgp && !m_isFolder) {
        VString base, extension;
        if (IsDownload()) {
            if (StripPgpExtension(destinationName, base, extension)) {
                m_pgpApplies = true;
                destinationName = base;
                m_pgpExtension = extension;
            }
        } else if (IsUpload() && !StripPgpExtension(m_sourceName, base, extension)) {
            m_pgpApplies = true;
            m_pgpExtension = "pgp";
            destinationName += ".pgp";
        }
    }
    const VString* levelPath = m_tree.GetLevelPath(m_depth);
    m_destinationFolder = m_destinationRoot;
    if (m_depth > 0 && levelPath && !levelPath->IsEmpty())
        m_destinationFolder = JoinPath(destinationOs, m_destinationRoot, *levelPath);
    m_destinationName = destinationName;
    m_destinationPath = JoinPath(destinationOs, m_destinationFolder, m_destinationName);
    if (m_pgpApplies && IsDownload() && m_depth == 0)
        m_decrypted.emplace_back(m_destinationPath, m_destinationFolder);
    // The transfer type.
    if (!m_isFolder && !m_resumed) {
        if (m_requestedMode == kTypeAscii || m_requestedMode == kTypeBinary) {
            m_transferType = m_requestedMode;
        } else {
            VString typed = m_pgpApplies && IsUpload() ? m_destinationName : m_sourceName;
            m_transferType = DetermineTransferType(typed.GetString(), m_automaticDefault);
            if (m_transferType == kTypePrompt)
                m_transferType = -1;
        }
    }
    if (m_sink) {
        m_sink->SetTransferType(-1);
        m_sink->SetItemNames(m_spawning ? "" : m_sourcePath.GetString(),
                             m_spawning ? "" : m_destinationPath.GetString());
    }
    Status("Changing directories...");
    m_sourceResult = m_destinationResult = kEngineFailure;
    m_destinationKnown = m_destinationExists = false;
    m_destinationAttributesRead = false;
    m_destinationAttributesStatus = 0;
    m_sourceAttributesRead = false;
    m_sourceSizeKnown = m_destinationSizeKnown = false;
    m_destinationSize = 0;
    m_destinationTimes[0] = m_destinationTimes[1] = m_destinationTimes[2] = 0;
    m_startOffset = 0;
    ChangeDirectories();
}

void TransferOperation::ChangeDirectories()
{
    if (m_isFolder && m_probeFolder) {
        // Nothing is made on the destination before the source is known to
        // be a folder.
        m_positionStep = kProbeSourceFolder;
        uint32_t status = m_source->ChangeDirectory(m_sourcePath.GetString(), 1);
        if (status != kStatusPending)
            OnChangeDirectoryComplete(kSource, status);
        return;
    }
    if (m_isFolder) {
        CheckDestinationFolder();
        return;
    }
    if (m_depth == 0 && m_destinationIsFile && m_sourceItems.size() > 1) {
        VString line;
        line.FormatMessage("Terminating transfer on non-existent destination folder '%1!s!'.",
                           m_destinationRoot.GetString());
        LogLine(kSource, line.GetString(), kLogTextEngine, 1);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    CheckDestinationStatus();
}

int32_t TransferOperation::DetermineTransferType(const char* name, int32_t fallback)
{
    GlobalConfig* global = Global();
    int32_t type = global ? global->GetTransferType() : kTypeBinary;
    if (!global || !global->GetFlag("Use Default Transfer Type For All Files")) {
        VFileTypeManager* types = GetApp() ? GetApp()->GetFileTypeManager() : nullptr;
        const VFileTypeDefinition* found = types ? types->FindForFileName(name) : nullptr;
        if (found && found->m_transferType != 0)
            type = found->m_transferType;
    }
    if (type == kTypePrompt && fallback != -1)
        type = fallback;
    return type;
}

// ---------------------------------------------------------------------------
// The folder walk.

void TransferOperation::CheckDestinationFolder()
{
    if (m_destinationIsFile) {
        VString line;
        line.FormatMessage("Terminating transfer on non-existent destination folder '%1!s!'.",
                           JoinPath(SideOs(kDestination), m_destinationRoot, m_destinationFileName).GetString());
        LogLine(kSource, line.GetString(), kLogTextEngine, 1);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    if (m_destinationName.IsEmpty()) {
        m_helper->Post(TransferOperationHelper::kProcessDirectory, 1);
        return;
    }
    Status("Checking destination directory status...");
    uint32_t status = m_destination->ChangeDirectory(m_destinationPath.GetString(), 1);
    if (status != kStatusPending)
        OnChangeDirectoryComplete(kDestination, status);
}

void TransferOperation::ProcessDirectory(bool exists)
{
    if (m_cancelled)
        return;
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    if (!m_wildcard) {
        const VString* current = m_tree.GetLevelPath(m_depth);
        VString path = current ? *current : VString();
        path = path.IsEmpty() ? m_destinationName : JoinPath(SideOs(kDestination), path, m_destinationName);
        int level = 0;
        m_tree.AddLevel(m_item, path.GetString(), &level);
        m_depth = level;
    }
    Status("Retrieving directory...");
    m_transferType = kTypeAscii;
    m_fileBytes = m_fileSize = 0;
    if (m_sink)
        m_sink->OnProgressChanged(0, 0);
    if (exists) {
        ReadSourceDirectory();
        return;
    }
    Status("Creating destination directory...");
    uint32_t status = m_destination->CreateDirectory(m_destinationPath.GetString());
    if (status != kStatusPending)
        OnCreateDirectoryComplete(kDestination, status);
}

void TransferOperation::OnCreateDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    (void)side;
    if (status == 0) {
        GlobalConfig* global = Global();
        VString permissions = global ? global->GetText("Directory Permissions") : VString();
        if (m_destinationId != 0 && !permissions.IsEmpty()) {
            m_phase = kPhaseAttributes;
            uint32_t set = m_destination->SetAttributes(m_destinationPath.GetString(), nullptr,
                                                        permissions.GetString());
            if (set != kStatusPending)
                OnSetAttributesComplete(kDestination, set);
            return;
        }
        ReadSourceDirectory();
        return;
    }
    RecordResult(m_jobResult, kEngineFailureReported);
    ++m_errorCount;
    // The level pushed for the folder holds nothing yet: leave it.
    if (!m_wildcard && m_depth > 0) {
        m_tree.RemoveLevel(m_depth);
        --m_depth;
    }
    m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    if (m_destinationId != 0) {
        if (status == kNoSuchEntry || status == kExists) {
            m_jobError.Reset(kMsgCreateDirectoryDenied);
            m_helper->Post(TransferOperationHelper::kNextItem);
        } else {
            m_jobError.Reset(kMsgCreateDirectoryFatal);
            PostFinish();
        }
        return;
    }
    m_jobError.Reset(kMsgCreateDirectoryFailed);
    m_jobError.AddArgument(ResultText(status).GetString());
    VString line;
    line.FormatMessage("Skipping transfer: directory creation failed for '%1!s!'.", m_destinationPath.GetString());
    LogLine(kSource, line.GetString(), kLogTextEngine, 1);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::ReadSourceDirectory()
{
    Status("Reading source directory...");
    m_phase = kPhaseListing;
    m_listingCount = 0;
    uint32_t status;
    if (m_sourceId == 0) {
        VUnknownPointer<FileAttributes> folder = m_item;
        if (m_wildcard) {
            LocalOS os;
            folder = VUnknownPointer<FileAttributes>(os.CreateEntryForPath(m_sourceFolder.GetString()));
        }
        if (!folder) {
            OnReadDirectoryComplete(kSource, kNoSuchEntry);
            return;
        }
        status = static_cast<LocalConnection*>(m_source.Get())->ListDirectory(folder);
    } else {
        uint32_t flags = 0;
        if (m_sourceSession && m_sourceSession->GetOperatingSystemType() == 1)
            flags = m_sourceSession->GetTransferFlags(0x601);
        // Listed from inside: a path argument to a listing is not taken
        // literally by every server.
        VString path = m_wildcard ? m_sourceFolder : m_sourcePath;
        m_listFlags = flags;
        m_positionStep = kListSourceFolder;
        status = m_source->ChangeDirectory(path.GetString(), 1);
        if (status != kStatusPending)
            OnChangeDirectoryComplete(kSource, status);
        return;
    }
    if (status != kStatusPending)
        OnReadDirectoryComplete(kSource, status);
}

void TransferOperation::OnReadDirectoryComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        ReleaseListing();
        return;
    }
    if (status == 0) {
        if (m_directorySink) {
            m_directorySink->OpenDirectoryContext(m_item, m_directoryItem, m_directoryAction, &m_directoryContext);
            m_directoryContextOpen = true;
        }
        if (m_sourceId != 0)
            OnDirectoryEntries(side, 0);
        return;
    }
    if (status == kNoSuchEntry) {
        OnClearListingComplete(side, kNoSuchEntry);
        return;
    }
    m_jobError.Reset(kMsgOpenDirectoryFailed);
    m_jobError.AddArgument((m_wildcard ? m_sourceFolder : m_sourcePath).GetString());
    m_jobError.AddArgument(ResultText(status).GetString());
    LogMessage(side, m_jobError, kLogTextEngine);
    ++m_errorCount;
    RecordResult(m_jobResult, kEngineFailureReported);
    m_phase = kPhaseIdle;
    m_tree.SetEntryState(m_wildcard ? m_depth : m_depth - 1, m_itemIndex, kEntryDone);
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::ReleaseListing()
{
    uint32_t status = m_source ? m_source->ClearListing() : 0;
    if (status != kStatusPending)
        OnClearListingComplete(kSource, status);
}

void TransferOperation::OnDirectoryEntries(uint32_t, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_phase != kPhaseListing)
        return;
    // 11: more entries are on their way.
    bool failed = status != 0 && status != kStatusPending;
    if (m_cancelled || failed) {
        if (failed && !m_cancelled) {
            VReportMessageParams message(kMsgDirectoryReadError);
            if (m_sink)
                m_sink->ReportJobError(kTopicShown, &message);
            RecordResult(m_jobResult, kEngineFailureReported);
            m_phase = kPhaseIdle;
            m_source->ClearListing();
            PostFinish();
            return;
        }
        ReleaseListing();
        return;
    }
    IOperatingSystem* os = SideOs(kSource);
    int level = m_depth;
    VString folder = m_wildcard ? m_sourceFolder : m_sourcePath;
    ITransferNameFilter* filter = nullptr;
    if (m_filter)
        m_filter->QueryInterface(IID_ITransferNameFilter, reinterpret_cast<void**>(&filter));
    VUnknownPointer<ITransferNameFilter> heldFilter(filter);
    uint32_t result;
    for (;;) {
        FileAttributes* raw = nullptr;
        result = m_source->GetNextEntry(&raw);
        if (result == kEngineBadListingEntry)
            continue;
        if (result != 0)
            break;
        VUnknownPointer<FileAttributes> entry(raw);
        if (!entry || IsDotName(entry->GetName()) || entry->IsLinkToDirectory())
            continue;
        bool entryIsFolder = os->IsDirectory(entry);
        if (filter && !filter->Accepts(entry->GetName(), entryIsFolder))
            continue;
        if (m_wildcard && !MatchFileNameWildcard(m_item && IsDotName(m_item->GetName()) ? "*" : m_item->GetName(),
                                                 entry->GetName(), os->IsCaseSensitive()))
            continue;
        if (m_directorySink && !m_directorySink->FilterDirectoryEntry(entry, m_directoryContext))
            continue;
        VUnknownPointer<FileAttributes> copy(new FileAttributes(*entry));
        copy->SetParentPath(folder.GetString(), -1);
        int index = 0;
        if (m_tree.AddEntry(level, copy, &index) != 0) {
            VReportMessageParams message(kMsgBadDirectoryIndex);
            if (m_sink)
                m_sink->ReportJobError(kTopicShown, &message);
            RecordResult(m_jobResult, kEngineFailureReported);
            PostFinish();
            return;
        }
        ++m_listingCount;
        if (copy->IsFile()) {
            ++m_filesInJob;
            m_jobTotal += copy->GetSize();
            if (m_sink)
                m_sink->OnProgressChanged(1, 0);
        }
    }
    VString count;
    count.FormatMessage("%1!u! directory entries retrieved.", m_listingCount);
    Status(count.GetString());
    if (result == kEngineNoMoreEntries) {
        if (m_wildcard && m_listingCount == 0)
            RecordResult(m_jobResult, kNoSuchEntry);
        ReleaseListing();
        return;
    }
    if (result == kStatusPending)
        return;
    VReportMessageParams message(kMsgEntryError);
    if (m_sink)
        m_sink->ReportJobError(kTopicShown, &message);
    RecordResult(m_jobResult, kEngineFailureReported);
    m_phase = kPhaseIdle;
    m_source->ClearListing();
    PostFinish();
}

void TransferOperation::OnClearListingComplete(uint32_t, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_directoryContextOpen) {
        m_directoryContextOpen = false;
        if (m_directorySink)
            m_directorySink->CloseDirectoryContext(&m_directoryContext);
    }
    m_phase = kPhaseIdle;
    if (m_cancelled) {
        m_closed[kSource] = true;
        AdvanceClosure();
        return;
    }
    if (status != 0 && status != kNoSuchEntry) {
        VReportMessageParams message(kMsgDirectoryCloseError);
        if (m_sink)
            m_sink->ReportJobError(kTopicShown, &message);
        RecordResult(m_jobResult, kEngineFailureReported);
        PostFinish();
        return;
    }
    Status(VReportMessageParams(kMsgListingCompleted).GetOneLineTextTrimmed());
    m_tree.SetEntryState(m_wildcard ? m_depth : m_depth - 1, m_itemIndex, kEntryDone);
    m_item.Reset();
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::LeaveFolder()
{
    VUnknownPointer<FileAttributes> folder(m_tree.GetLevelItem(m_depth));
    if (m_move && folder) {
        IOperatingSystem* os = SideOs(kSource);
        VString full;
        os->GetFullPath(folder, full);
        m_phase = kPhaseDeletingSource;
        uint32_t status = m_source->RemoveDirectory(full.GetString());
        if (status != kStatusPending)
            OnRemoveDirectoryComplete(kSource, status);
        return;
    }
    m_tree.RemoveLevel(m_depth);
    --m_depth;
    m_helper->Post(TransferOperationHelper::kNextItem);
}

void TransferOperation::OnRemoveDirectoryComplete(uint32_t, uint32_t status)
{
    m_lastCallback = NowMs();
    m_phase = kPhaseIdle;
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status != 0) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        PostFinish();
        return;
    }
    m_tree.RemoveLevel(m_depth);
    --m_depth;
    m_helper->Post(TransferOperationHelper::kNextItem);
}

// ---------------------------------------------------------------------------
// Examining both files.

VString TransferOperation::SourceOpenName() const
{
    if (m_pgpApplies && m_sourceId == 0)
        return m_sourcePath + "." + m_pgpExtension;
    return m_sourcePath;
}

VString TransferOperation::DestinationFinalName() const
{
    if (m_pgpApplies && m_destinationId == 0)
        return m_destinationPath + "." + m_pgpExtension;
    return m_destinationPath;
}

VString TransferOperation::DestinationWriteName() const
{
    VString name = DestinationFinalName();
    if (m_temporaryName)
        name += m_temporarySuffix;
    return name;
}

void TransferOperation::CheckDestinationStatus()
{
    if (m_action == kActionOverwrite && !m_resumed) {
        CheckSourceStatus(true);
        return;
    }
    Status("Checking destination file status...");
    FileAttributes* entry = nullptr;
    uint32_t status = m_destination->GetAttributes(m_destinationPath.GetString(), &entry, 0);
    if (status != kStatusPending) {
        VUnknownPointer<FileAttributes> held(entry);
        OnGetAttributesComplete(kDestination, status, entry);
    } else if (entry) {
        entry->Release();
    }
}

void TransferOperation::OnGetAttributesComplete(uint32_t side, uint32_t status, FileAttributes* entry)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (side == kDestination) {
        m_destinationAttributesStatus = status;
        if (status == 0 && entry) {
            m_destinationKnown = true;
            m_destinationAttributesRead = true;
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
        RequestFileSize(kDestination);
        return;
    }
    if (status == 0 && entry) {
        m_sourceAttributesRead = true;
        uint64_t size = entry->GetSize();
        if (m_depth == 0 && size != m_sourceSize)
            m_jobTotal = m_jobTotal - m_sourceSize + size;
        m_sourceSize = size;
        m_sourceSizeKnown = true;
        m_sourceTimes[0] = entry->GetCreationTime();
        m_sourceTimes[1] = entry->GetAccessTime();
        m_sourceTimes[2] = *entry->GetModificationTime();
        if (m_promptNext == 1)
            StartTransferAt(0);
        else
            CheckExistingTarget();
        return;
    }
    if (m_promptNext == 1)
        StartTransferAt(0);
    else
        RequestFileSize(kSource);
}

void TransferOperation::AfterDestinationStatus()
{
    if (m_resumed || (m_action != kActionOverwrite && m_action != kActionSkip && m_action != kActionOverwriteIfOlder))
        RequestFileSize(kDestination);
    else
        CheckSourceStatus(false);
}

void TransferOperation::CheckSourceStatus(bool skipSizeCheck)
{
    if (m_destinationExists && m_action == kActionSkip && !skipSizeCheck) {
        SkipItem("Skipping file transfer: target exists");
        return;
    }
    // A job's child item carries the entry its job has just listed: asking
    // the server again would cost every file of a parallel job a round trip.
    bool listedByJob = m_parentId != 0;
    bool examine = m_depth == 0 && (m_sourceId == 0 || (!listedByJob && m_sourceSession &&
                                                        m_sourceSession->VerifyRetrieveFileStatus()));
    m_promptNext = skipSizeCheck ? 1 : 0;
    if (examine) {
        Status("Checking source file status...");
        FileAttributes* entry = nullptr;
        uint32_t status = m_source->GetAttributes(m_sourcePath.GetString(), &entry, 0);
        if (status != kStatusPending) {
            VUnknownPointer<FileAttributes> held(entry);
            OnGetAttributesComplete(kSource, status, entry);
        } else if (entry) {
            entry->Release();
        }
        return;
    }
    m_sourceResult = kEngineNoInformation;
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
        if (CompareFileTimesToSecond(m_destinationTimes[2], m_sourceTimes[2]) >= 0) {
            ++m_filesSkipped;
            LogLine(kSource, "Skipping file transfer: target is not older than the source.", kLogTextEngine, 1);
            m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
            m_item.Reset();
            m_helper->Post(TransferOperationHelper::kNextItem);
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

void TransferOperation::RequestFileSize(uint32_t side)
{
    if (m_transferType != kTypeAscii && m_transferType != kTypeBinary) {
        m_helper->Post(TransferOperationHelper::kPromptType, side);
        return;
    }
    uint32_t bits = m_transferType == kTypeAscii ? kBitsAscii : kBitsBinary;
    uint64_t size = 0;
    uint32_t status;
    if (side == kSource)
        status = m_source->GetFileSize(SourceOpenName().GetString(), &size, bits);
    else
        status = m_destination->GetFileSize(DestinationWriteName().GetString(), &size, bits);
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
            if (!special)
                m_destinationExists = true;
            if (!m_destinationAttributesRead) {
                m_destinationTimes[0] = m_destinationTimes[1] = m_destinationTimes[2] = 0;
            }
            m_destinationSize = size;
            m_destinationSizeKnown = true;
            CheckSourceStatus(false);
        } else if (status == kNoSuchEntry) {
            m_destinationSize = 0;
            m_destinationSizeKnown = true;
            if (!m_destinationAttributesRead)
                m_destinationExists = false;
            CheckSourceStatus(m_destinationAttributesStatus != 0 && m_destinationAttributesStatus != kNoSuchEntry);
        } else {
            m_destinationSizeKnown = false;
            if (!m_destinationAttributesRead && m_destinationAttributesStatus != kNoSuchEntry)
                DecideExistingFile();
            else
                CheckSourceStatus(false);
        }
        return;
    }
    if (status == kNoSuchEntry && !m_sourceAttributesRead) {
        VReportMessageParams message(kMsgSourceInfoFailed);
        message.AddArgument(m_sourcePath.GetString());
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        AddSummaryEntry(message.GetOneLineTextTrimmed());
        return;
    }
    if (status == 0) {
        if (!m_sourceAttributesRead) {
            if (m_depth == 0)
                m_jobTotal = m_jobTotal - m_sourceSize + size;
            m_sourceSize = size;
        }
        m_sourceSizeKnown = true;
    } else {
        m_sourceSizeKnown = m_sourceAttributesRead;
    }
    if (m_destinationExists || special)
        DecideExistingFile();
    else
        StartTransferAt(0);
}

bool TransferOperation::SideCanResume(uint32_t side) const
{
    Session* session = SideSession(side);
    return !session || session->CanResume(m_transferType);
}

void TransferOperation::DecideExistingFile()
{
    bool special = m_temporaryName || (m_pgpApplies && IsDownload());
    if (m_action == kActionSkip && !special) {
        SkipItem("Skipping file transfer: target exists.");
        return;
    }
    bool pgpPending = m_pgpApplies && !m_pgpDone;
    bool sizesKnown = m_sourceSizeKnown && m_destinationSizeKnown;
    bool resumable = ((sizesKnown && m_destinationSize < m_sourceSize) || pgpPending) && SideCanResume(kSource) &&
                     SideCanResume(kDestination) && (!m_startedTimeKnown || m_startedTime == m_sourceTimes[2]);
    uint64_t offset = resumable && !(pgpPending && IsUpload()) ? m_destinationSize : 0;
    if ((m_resumed && m_action != kActionPrompt) || m_action == kActionResume) {
        if (!pgpPending && sizesKnown && m_destinationSize == m_sourceSize && m_destinationExists) {
            m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
            m_item.Reset();
            m_helper->Post(TransferOperationHelper::kNextItem);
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
        StartTransferAt(resumable ? offset : 0);
        return;
    }
    m_resumableOffer = resumable;
    m_resumeOffset = offset;
    if (m_destinationKnown)
        Prompt(TransferOperationHelper::kPromptExistingWithResume, resumable ? 1 : 0, IsDownload() ? 1 : 0);
    else
        Prompt(TransferOperationHelper::kPromptExisting, 0, 0);
}

// ---------------------------------------------------------------------------
// Questions.

void TransferOperation::Prompt(uint32_t code, uint32_t b, uint32_t c)
{
    FileOperationOverrides* overrides = m_sink ? m_sink->GetOverrides() : nullptr;
    if (code == TransferOperationHelper::kPromptType) {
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
    if (overrides && overrides->openPrompts > 0) {
        overrides->waiting.push_back({AddRefPointer<HelperBase>(m_helper), code, b, c});
        return;
    }
    IApp* app = GetApp();
    if (app && app->IsDragInProgress() && m_helper->SetTimer(kPromptTimer, 500)) {
        m_pendingPrompt = {this, code, b, c};
        if (m_sink)
            m_sink->SetWaitingForUser(true);
        return;
    }
    ShowPrompt(code, b, c);
}

void TransferOperation::ShowPrompt(uint32_t code, uint32_t b, uint32_t c)
{
    FileOperationOverrides* overrides = m_sink ? m_sink->GetOverrides() : nullptr;
    VUnknownPointer<FileOperationOverrides> heldOverrides = AddRefPointer(overrides);
    IApp* app = GetApp();
    int answer = kPromptCancelled;
    bool applyToAll = false;
    int32_t value = 0;
    if (overrides)
        ++overrides->openPrompts;
    ++m_promptsOpen;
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
        if (answer == kPromptAccepted && question.detailed) {
            m_destinationPath = question.destinationPath;
            m_destinationName = question.destinationName;
        }
    }
    --m_promptsOpen;
    if (overrides)
        --overrides->openPrompts;
    if (m_cancelled || m_finished)
        return;
    if (answer != kPromptAccepted) {
        CancelAndFinish();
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
        if (overrides)
            overrides->ReleaseWaiting(false, 0);
        if (b == 0)
            StartTransferAt(m_startOffset);
        else
            RequestFileSize(b);
        return;
    }
    if (applyToAll) {
        m_jobAction = value;
        if (overrides)
            overrides->existingFileAnswer = value;
    }
    if (overrides)
        overrides->ReleaseWaiting(false, 0);
    ApplyExistingFileAnswer(value);
}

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
        StartTransferAt(m_resumableOffer ? m_resumeOffset : 0);
        break;
    case kActionOverwriteIfOlder:
        m_action = kActionOverwriteIfOlder;
        CheckExistingTarget();
        break;
    default:
        StartTransferAt(0);
        break;
    }
}

// ---------------------------------------------------------------------------
// One file.

void TransferOperation::StartTransferAt(uint64_t offset)
{
    m_startOffset = offset;
    if (m_transferType == kTypeAscii || m_transferType == kTypeBinary)
        m_helper->Post(TransferOperationHelper::kBeginFile);
    else
        m_helper->Post(TransferOperationHelper::kPromptType, 0);
}

void TransferOperation::BeginFile()
{
    if (m_cancelled || m_finishing || !m_item)
        return;
    if (m_action == kActionPrompt)
        m_action = kActionResume;
    if (!m_itemCounted) {
        m_itemCounted = true;
        ++m_filesStarted;
    }
    if (m_spawning) {
        FileOperationQueue* queue = GetApp() ? GetApp()->GetFileOperationQueue() : nullptr;
        if (queue && queue->CanStartItem(m_sink->GetQueueItem())) {
            m_waitingForSlot = false;
            if (SpawnChildItem()) {
                m_helper->Post(TransferOperationHelper::kNextItem);
                return;
            }
        } else if (queue) {
            if (!m_queueSinkAdded) {
                queue->AddSink(this);
                m_queueSinkAdded = true;
            }
            m_waitingForSlot = true;
            return;
        }
    }
    if (!AreConnectionsReady()) {
        OnConnectionsNotReady();
        return;
    }
    m_sourceResult = m_destinationResult = 0;
    m_phase = kPhaseTransferring;
    StatusMessage(kMsgOpening);
    if (m_sink)
        m_sink->SetTransferType(m_transferType);
    m_fileBytes = m_startOffset;
    m_fileSize = m_sourceSize;
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    m_sourceState = m_destinationState = kFileIdle;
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
    if (m_filesInJob == 1 && m_startOffset == 0)
        m_onlyFileTime = m_sourceTimes[2];
    StartDataTransfer(m_transferType == kTypeAscii ? kBitsAscii : kBitsBinary);
}

void TransferOperation::OpenSourceFile(uint32_t bits)
{
    if (m_startOffset == 0) {
        m_startedTime = m_sourceTimes[2];
        m_startedTimeKnown = true;
    }
    m_openBits = bits;
    m_sourceState = kFileOpening;
    uint32_t status = m_source->OpenFile(SourceOpenName().GetString(), bits | kOpenRead, uint32_t(m_startOffset),
                                         uint32_t(m_startOffset >> 32), nullptr, 0);
    if (status != kStatusPending)
        OnOpenFileComplete(kSource, status);
}

void TransferOperation::OpenDestinationFile(uint32_t bits)
{
    uint32_t options = 0;
    if (m_startOffset == 0)
        options = m_action == kActionOverwrite || !m_destinationExists ? 12 : 8;
    m_destinationState = kFileOpening;
    uint32_t status = m_destination->OpenFile(DestinationWriteName().GetString(), bits | kOpenWrite | options,
                                              uint32_t(m_startOffset), uint32_t(m_startOffset >> 32),
                                              IsUpload() ? SourceOpenName().GetString() : nullptr, m_sourceSize);
    if (status != kStatusPending)
        OnOpenFileComplete(kDestination, status);
}

void TransferOperation::OnOpenFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    int32_t& state = side == kSource ? m_sourceState : m_destinationState;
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
    if (status == 0xE0000502 || status == 0xE0000504) {
        Status("Failed to open file.");
        m_startOffset = 0;
        m_retryFromStart = true;
        state = kFileOpenFailed;
        CloseFiles();
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
        return;
    }
    state = kFileOpenFailed;
    if (relayed)
        (side == kSource ? m_sourceResult : m_destinationResult) = kEngineFailureReported;
    ++m_errorCount;
    VString logged;
    Connection* connection = SideConnection(side);
    if (SideIsLocal(side)) {
        VString error;
        connection->GetLastErrorText(error);
        m_jobError.Reset(kMsgLocalOpenFailed);
        m_jobError.AddArgument(error.GetString());
        m_jobError.AddArgument(m_destinationPath.GetString());
        m_jobError.AddArgument(ResultText(status).GetString());
        logged.FormatMessage("%1!s!: %2!s!", error.GetString(), ResultText(status).GetString());
        LogLine(side == kSource ? kDestination : kSource, logged.GetString(), 6, 1);
    } else {
        VString detail;
        connection->GetLastErrorText(detail);
        if (detail.IsEmpty())
            detail = VReportMessageParams(kMsgRemoteOpenFailed).GetOneLineTextTrimmed();
        Status("Failed to open remote file...");
        m_jobError.Reset(kMsgRemoteOpenFailed);
        m_jobError.AddArgument(m_sourceName.GetString());
        m_jobError.AddArgument(detail.GetString());
        logged.FormatMessage("File %1!s! could not be opened by server: %2!s!", m_sourceName.GetString(),
                             detail.GetString());
        LogLine(side, logged.GetString(), 6, 1);
    }
    m_openFailureText = logged;
    if ((m_sourceState & 0x20) && (m_destinationState & 0x20)) {
        if (relayed) {
            RecordResult(m_jobResult, m_sourceResult);
            RecordResult(m_jobResult, m_destinationResult);
            m_phase = kPhaseIdle;
            AddSummaryEntry(logged.GetString());
        } else {
            m_dataPath = kRelay;
            OpenSourceFile(m_openBits);
        }
        return;
    }
    Status(side == kSource ? "Waiting for destination file to close..." : "Waiting for source file to close...");
    CloseFiles();
}

void TransferOperation::CloseFiles()
{
    bool pgpRunning = bool(m_command);
    bool closeSource = m_sourceState == kFileOpening || m_sourceState == kFileOpen || m_sourceState == kFileAtEnd ||
                       m_sourceState == kFileWaitingForPgp;
    bool closeDestination = m_destinationState == kFileOpening || m_destinationState == kFileOpen ||
                            m_destinationState == kFileAtEnd || m_destinationState == kFileWaitingForPgp;
    if (pgpRunning) {
        if (IsUpload() && m_sourceState == kFileWaitingForPgp)
            closeSource = false;
        if (IsDownload() && m_destinationState == kFileWaitingForPgp)
            closeDestination = false;
        m_command->Cancel();
    }
    if (closeSource) {
        m_freeBuffers.clear();
        m_readyBuffers.clear();
        m_sourceState = kFileOpening;   // until the close answers
        uint32_t status = m_source ? m_source->CloseFile() : 0;
        if (status != kStatusPending)
            OnCloseFileComplete(kSource, status == kEngineFileNotOpened ? 0 : status);
    }
    if (closeDestination) {
        if (m_destinationId == 0 && m_destination && m_sourceTimes[2] != 0)
            static_cast<LocalConnection*>(m_destination.Get())
                ->SetTimesOnClose(m_sourceTimes[0], m_sourceTimes[1], m_sourceTimes[2]);
        m_destinationState = kFileOpening;
        uint32_t status = m_destination ? m_destination->CloseFile() : 0;
        if (status != kStatusPending)
            OnCloseFileComplete(kDestination, status == kEngineFileNotOpened ? 0 : status);
    }
}

void TransferOperation::OnCloseFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    int32_t& state = side == kSource ? m_sourceState : m_destinationState;
    state = kFileClosed;
    if (m_cancelled || m_connectionLost) {
        m_closed[side] = true;
        if (m_cancelled) {
            AdvanceClosure();
        } else if ((m_sourceState & 0x20) && (m_destinationState & 0x20) && m_promptsOpen == 0) {
            OnConnectionsNotReady();
        }
        return;
    }
    if (status != 0) {
        (side == kSource ? m_sourceResult : m_destinationResult) = kEngineFailureReported;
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
        if (m_writeFailure == 0 && side == kDestination && SideIsLocal(side))
            m_writeFailure = status;
        if ((m_sourceState & 0x20) && (m_destinationState & 0x20)) {
            FileClosed(line.GetOneLineTextTrimmed());
        } else {
            CloseFiles();
        }
        return;
    }
    Status(side == kSource ? "Source file closed." : "Destination file closed.");
    if (!(m_sourceState & 0x20) || !(m_destinationState & 0x20))
        return;
    FileClosed(nullptr);
}

void TransferOperation::FileClosed(const char* closeError)
{
    m_phase = kPhaseIdle;
    if (m_retryFromStart) {
        m_retryFromStart = false;
        m_startOffset = 0;
        m_helper->Post(TransferOperationHelper::kBeginFile);
        return;
    }
    bool remoteFailed = (m_sourceResult != 0 && m_sourceId != 0) || (m_destinationResult != 0 && m_destinationId != 0);
    bool streamFailed = remoteFailed && m_openFailureText.IsEmpty() && !closeError;
    if (!m_cancelled && (remoteFailed || streamFailed) &&
        (!AreConnectionsReady() || (streamFailed && m_fileReconnects < kFileReconnects))) {
        // A stream that broke off is most often its connection going (the
        // control connection may not have told yet): the file carries on
        // from what arrived once the side is connected again.
        ++m_fileReconnects;
        StopFileTiming();
        m_fileBytes = 0;
        m_sourceResult = m_destinationResult = 0;
        m_openFailureText = "";
        m_connectionLost = true;
        m_resumed = true;
        OnConnectionsNotReady();
        return;
    }
    if (m_dataPath != kRelay && !closeError && m_sourceResult == 0 && m_destinationResult == 0)
        RecordSample(m_sourceSize > m_fileBytes ? m_sourceSize - m_fileBytes : 0);
    StopFileTiming();
    m_completedBytes += m_fileBytes;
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
        m_stopAfterItem = true;
        AddSummaryEntry(text.GetString());
        return;
    }
    if (closeError) {
        RecordResult(m_jobResult, m_sourceResult);
        RecordResult(m_jobResult, m_destinationResult);
        AddSummaryEntry(closeError);
        return;
    }
    if (!m_openFailureText.IsEmpty() && (m_sourceResult != 0 || m_destinationResult != 0)) {
        VString text = m_openFailureText;
        m_openFailureText = "";
        RecordResult(m_jobResult, m_sourceResult);
        RecordResult(m_jobResult, m_destinationResult);
        AddSummaryEntry(text.GetString());
        return;
    }
    m_openFailureText = "";
    RecordResult(m_jobResult, m_sourceResult);
    RecordResult(m_jobResult, m_destinationResult);
    if (m_sourceResult == kEngineFailureReported || m_destinationResult == kEngineFailureReported) {
        if (m_destinationResult != 0 && m_destinationResult != kEngineNoInformation) {
            PostFinish();
            return;
        }
        m_item.Reset();
        m_helper->Post(TransferOperationHelper::kNextItem);
        return;
    }
    m_reconnecting = false;
    m_fileReconnects = 0;
    // The per-file summary line.
    double seconds = m_fileSeconds;
    VString rate;
    if (seconds > 0) {
        char text[64];
        snprintf(text, sizeof text, " (%.2f KB/s)", double(fileBytes - m_startOffset) / seconds / 1024.0);
        rate = text;
    }
    VString bytesText, sizeText;
    FormatByteCount(fileBytes, bytesText, 0, " bytes");
    FormatByteCount(m_sourceSize, sizeText, 0, " bytes");
    char secondsText[32];
    snprintf(secondsText, sizeof secondsText, "%.2f", seconds);
    VString line;
    if (fileBytes != m_sourceSize)
        line.FormatMessage("%1!s! (of %2!s!) transferred in %3!s! seconds%4!s!.", bytesText.GetString(),
                           sizeText.GetString(), secondsText, rate.GetString());
    else
        line.FormatMessage("%1!s! transferred in %2!s! seconds%3!s!.", bytesText.GetString(), secondsText,
                           rate.GetString());
    LogLine(kSource, line.GetString(), kLogTextEngine, 1);
    m_copiedBytes = fileBytes;
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
    m_tree.SetEntryState(m_depth, m_itemIndex, kEntryDone);
    SetFileAttributes(false);
}

void TransferOperation::SetFileAttributes(bool afterPgp)
{
    bool remote = m_destinationId != 0;
    if (!remote && !afterPgp) {
        AfterAttributes();
        return;
    }
    GlobalConfig* global = Global();
    VString permissions;
    if (remote && !(m_destinationExists && m_destinationKnown) && global)
        permissions = global->GetText("File Permissions");
    const uint64_t* times = m_sourceTimes[2] != 0 ? &m_sourceTimes[2] : nullptr;
    if (!times && permissions.IsEmpty()) {
        AfterAttributes();
        return;
    }
    VString name = afterPgp ? m_destinationPath : (m_pgpApplies && IsDownload() ? DestinationFinalName()
                                                                                : DestinationWriteName());
    m_phase = kPhaseAttributes;
    m_attributesAfterPgp = afterPgp;
    uint32_t status =
        m_destination->SetAttributes(name.GetString(), times, permissions.IsEmpty() ? nullptr : permissions.GetString());
    if (status != kStatusPending)
        OnSetAttributesComplete(kDestination, status);
}

void TransferOperation::OnSetAttributesComplete(uint32_t, uint32_t)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    m_phase = kPhaseIdle;
    if (m_isFolder) {
        ReadSourceDirectory();
        return;
    }
    AfterAttributes();
}

void TransferOperation::AfterAttributes()
{
    if (m_attributesAfterPgp) {
        m_attributesAfterPgp = false;
        DeleteSourceFile();
        return;
    }
    if (m_temporaryName) {
        m_phase = kPhaseDeletingOld;
        uint32_t status = m_destination->DeleteFile(DestinationFinalName().GetString());
        if (status != kStatusPending)
            OnDeleteFileComplete(kDestination, status);
        return;
    }
    OnDeleteFileComplete(kDestination, 0);
}

void TransferOperation::OnDeleteFileComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    // An FTP server answers 550 to DELE of a name that is not there; were
    // the old file there and kept, the rename that follows would fail.
    bool nothingToDelete = status == kNoSuchEntry ||
                           (side == kDestination && m_phase == kPhaseDeletingOld && status == kFtpFileUnavailable);
    if (status != 0 && !nothingToDelete) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        VReportMessageParams line(kMsgDeleteTransferredFailed);
        VString detail;
        if (SideConnection(side))
            SideConnection(side)->GetLastErrorText(detail);
        line.AddArgument(Hex(status).GetString());
        line.AddArgument(detail.GetString());
        LogMessage(side, line, 6);
        PostFinish();
        return;
    }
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

void TransferOperation::OnRenameComplete(uint32_t side, uint32_t status)
{
    m_lastCallback = NowMs();
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status != 0) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        VReportMessageParams line(kMsgRenameTransferredFailed);
        VString detail;
        if (SideConnection(side))
            SideConnection(side)->GetLastErrorText(detail);
        line.AddArgument(Hex(status).GetString());
        line.AddArgument(detail.GetString());
        LogMessage(side, line, 6);
        PostFinish();
        return;
    }
    if (m_pgpApplies && IsDownload() && !m_pgpDone) {
        m_destinationState = kFileWaitingForPgp;
        RunPgpCommand(DestinationFinalName().GetString(), m_destinationPath.GetString());
        return;
    }
    DeleteSourceFile();
}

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
        LogLine(kSource, line.GetString(), 6, 1);
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        AddSummaryEntry(line.GetString());
        return;
    }
    m_phase = kPhaseDeletingSource;
    uint32_t status = m_source->DeleteFile(m_sourcePath.GetString());
    if (status != kStatusPending)
        OnDeleteFileComplete(kSource, status);
}

// ---------------------------------------------------------------------------
// The relay.

void TransferOperation::StartRelay()
{
    m_freeBuffers.clear();
    m_readyBuffers.clear();
    m_readsOutstanding = m_writesOutstanding = 0;
    m_readBusy = false;
    for (uint32_t i = 0; i < m_relayBuffers; ++i)
        m_freeBuffers.push_back(VUnknownPointer<IBuffer>(new VBasicBuffer(m_blockSize)));
    m_limiter.Reset();
    PumpRelay();
}

void TransferOperation::PumpRelay()
{
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        FlushWrites();
        while (!m_freeBuffers.empty() && m_sourceState == kFileOpen && !m_readBusy && !m_cancelled &&
               !m_connectionLost) {
            GlobalConfig* global = Global();
            uint32_t limit = global ? uint32_t(global->GetNumber("Bandwidth Limit")) : 0;
            uint32_t wait = 0;
            if (limit && !m_limiter.CheckRate(limit, m_blockSize, &wait)) {
                if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
                    m_helper->SetTimer(kBandwidthTimer, wait ? wait : 1);
                break;
            }
            VUnknownPointer<IBuffer> buffer = m_freeBuffers.front();
            m_freeBuffers.pop_front();
            buffer->SetDataLength(0);
            m_samples[m_reserveIndex].requested = uint64_t(NowMs());
            m_samples[m_reserveIndex].bytes = 0;
            m_reserveIndex = (m_reserveIndex + 1) % kRateSlots;
            ++m_readsOutstanding;
            uint32_t status = m_source->ReadFile(buffer);
            if (status == kStatusPending)
                continue;
            if (status == kEngineBusy) {
                --m_readsOutstanding;
                m_freeBuffers.push_front(buffer);
                m_readBusy = true;
                break;
            }
            OnReadComplete(kSource, status, buffer);
            if (status != 0)
                break;
        }
    } while (m_pumpAgain);
    m_pumping = false;
    if (m_sourceState == kFileAtEnd)
        CompleteRelay();
}

void TransferOperation::FlushWrites()
{
    while (!m_readyBuffers.empty() && m_destinationState == kFileOpen && !m_cancelled && !m_connectionLost) {
        VUnknownPointer<IBuffer> buffer = m_readyBuffers.front();
        uint32_t taken = 0;
        ++m_writesOutstanding;
        uint32_t status = m_destination->WriteFile(buffer, &taken);
        if (status == kEngineBusy) {
            --m_writesOutstanding;
            return;
        }
        m_readyBuffers.pop_front();
        if (status != kStatusPending) {
            OnWriteComplete(kDestination, status, buffer, taken ? taken : (status == 0 ? buffer->GetDataLength() : 0));
            if (status != 0)
                return;
        }
    }
}

void TransferOperation::OnReadComplete(uint32_t, uint32_t status, IBuffer* buffer)
{
    m_lastCallback = NowMs();
    if (m_readsOutstanding)
        --m_readsOutstanding;
    m_readBusy = false;
    if (m_cancelled || m_connectionLost) {
        if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
            CloseFiles();
        AdvanceClosure();
        return;
    }
    if (status == 0 && buffer && buffer->GetDataLength() == 0)
        status = kEngineEndOfFile;
    if (status == 0) {
        m_readyBuffers.push_back(AddRefPointer(buffer));
        PumpRelay();
        return;
    }
    if (status == kEngineEndOfFile || status == kErrorEndOfFile) {
        m_completeIndex = (m_completeIndex + 1) % kRateSlots;
        if (buffer)
            m_freeBuffers.push_back(AddRefPointer(buffer));
        m_sourceState = kFileAtEnd;
        if (!m_pumping)
            CompleteRelay();
        return;
    }
    m_sourceResult = kEngineFailureReported;
    if (m_readsOutstanding == 0 && m_writesOutstanding == 0) {
        VString detail;
        m_source->GetLastErrorText(detail);
        m_jobError.Reset(kMsgReadError);
        m_jobError.AddArgument(Hex(status).GetString());
        m_jobError.AddArgument(detail.GetString());
        LogMessage(kSource, m_jobError, 6);
        ++m_errorCount;
        StatusMessage(kMsgReadFailed);
        m_sourceState = kFileAtEnd;
        CloseFiles();
    } else {
        m_sourceState = kFileAtEnd;
    }
}

void TransferOperation::OnWriteComplete(uint32_t, uint32_t status, IBuffer* buffer, uint32_t written)
{
    m_lastCallback = NowMs();
    if (m_writesOutstanding)
        --m_writesOutstanding;
    if (m_cancelled || m_connectionLost) {
        if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
            CloseFiles();
        AdvanceClosure();
        return;
    }
    if (status == 0) {
        RecordSample(written);
        // The counters moved: owners that show them decide how often.
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
        m_limiter.AddBytes(written);
        if (buffer)
            m_freeBuffers.push_back(AddRefPointer(buffer));
        PumpRelay();
        return;
    }
    m_destinationResult = kEngineFailureReported;
    m_readyBuffers.clear();
    if (m_destinationId == 0 && m_writeFailure == 0)
        m_writeFailure = status;
    if (m_writesOutstanding == 0 && m_readsOutstanding == 0) {
        VString detail;
        m_destination->GetLastErrorText(detail);
        m_jobError.Reset(kMsgWriteError);
        m_jobError.AddArgument(Hex(status).GetString());
        m_jobError.AddArgument(detail.GetString());
        LogMessage(kDestination, m_jobError, 6);
        ++m_errorCount;
        StatusMessage(kMsgWriteFailed);
        m_sourceState = m_sourceState == kFileOpen ? kFileAtEnd : m_sourceState;
        CloseFiles();
    }
}

void TransferOperation::CompleteRelay()
{
    if (m_readsOutstanding || m_writesOutstanding || !m_readyBuffers.empty()) {
        if (!m_readyBuffers.empty() && m_writesOutstanding == 0)
            FlushWrites();
        return;
    }
    if (m_sourceState != kFileAtEnd)
        return;
    VReportMessageParams line(kMsgFileCompletedWith);
    line.AddArgument(Hex(m_sourceResult ? m_sourceResult : m_destinationResult).GetString());
    LogToSessions(line, kLogTextEngine, 7);
    StatusMessage(kMsgFileCompleted);
    m_sourceState = kFileOpen;
    CloseFiles();
}

void TransferOperation::RecordSample(uint64_t bytes)
{
    RateSample& slot = m_samples[m_completeIndex];
    slot.completed = uint64_t(NowMs());
    slot.bytes = bytes;
    m_completeIndex = (m_completeIndex + 1) % kRateSlots;
    m_fileBytes += bytes;
    m_bytesMoved += bytes;
    m_windowSum += bytes;
    if (m_windowCount < kRateSlots - int(m_relayBuffers))
        ++m_windowCount;
    if (!m_timing) {
        m_timing = true;
        m_timingStartMs = NowMs();
    }
}

void TransferOperation::ResetRateWindow()
{
    for (RateSample& sample : m_samples)
        sample = RateSample();
    m_reserveIndex = m_completeIndex = 0;
    m_windowCount = 0;
    m_windowSum = 0;
    m_timing = true;
    m_timingStartMs = NowMs();
    m_fileSeconds = 0;
}

void TransferOperation::StopFileTiming()
{
    if (!m_timing)
        return;
    double seconds = double(NowMs() - m_timingStartMs) / 1000.0;
    m_accumulatedSeconds += seconds;
    m_fileSeconds = seconds;
    m_timing = false;
    m_lastRate = GetCurrentRate();
}

double TransferOperation::GetCurrentRate()
{
    if (m_windowCount == 0)
        return m_lastRate;
    int newest = (m_completeIndex + kRateSlots - 1) % kRateSlots;
    int oldest = (m_completeIndex + kRateSlots - m_windowCount) % kRateSlots;
    uint64_t sum = 0;
    for (int i = 0; i < m_windowCount; ++i)
        sum += m_samples[(oldest + i) % kRateSlots].bytes;
    uint64_t start = m_samples[oldest].requested ? m_samples[oldest].requested : m_samples[oldest].completed;
    int64_t span = int64_t(m_samples[newest].completed) - int64_t(start);
    if (span <= 0)
        span = 1;
    return double(sum) * 1000.0 / double(span);
}

double TransferOperation::GetAverageRate() const
{
    double seconds = m_accumulatedSeconds + (m_timing ? double(NowMs() - m_timingStartMs) / 1000.0 : 0);
    return seconds > 0 ? double(m_bytesMoved) / seconds : 0;
}

int TransferOperation::GetFilePercent() const
{
    if (m_fileSize == 0)
        return 0;
    uint64_t percent = m_fileBytes * 100 / m_fileSize;
    return int(percent > 100 ? 100 : percent);
}

int TransferOperation::GetJobPercent() const
{
    if (m_jobTotal == 0)
        return 0;
    uint64_t percent = GetJobBytesDone() * 100 / m_jobTotal;
    return int(percent > 100 ? 100 : percent);
}

VString TransferOperation::FormatTimeRemaining(uint64_t done, uint64_t total, double elapsedSeconds) const
{
    double rate = GetAverageRate();
    if (rate <= 0)
        return VString("N/A");
    double seconds = elapsedSeconds;
    if (total > done)
        seconds += double(total - done) / rate;
    uint64_t whole = uint64_t(seconds);
    char text[32];
    snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
             static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
    return VString(text);
}

// ---------------------------------------------------------------------------
// PGP.

void TransferOperation::RunPgpCommand(const char* input, const char* output)
{
    VEncryptedString stored;
    stored.SetEncryptedText(m_pgpCommand.c_str());
    VString command = DecryptWithConfigPassphrase(stored);
    VString line;
    line.MakeSecure();
    VReportMessageParams executing(kMsgPgpExecuting);
    LogToSessions(executing, kLogTextEngine, 1);
    VThreadedCommand::CompletionInfo* info = new VThreadedCommand::CompletionInfo;
    info->dispatcher = AddRefPointer<IDeferredProcedureDispatcher>(GetDeferredProcedureDispatcher());
    info->sink = AddRefPointer<IThreadedCommandSink>(this);
    m_command = VUnknownPointer<VThreadedCommand>(new VThreadedCommand(GetDeferredProcedureDispatcher(), nullptr));
    if (!BuildPgpCommandLine(command.GetString(), input, output, line)) {
        // Never run an empty command: it would succeed without output.
        info->status = 0x7F00;
        info->cancelled = false;
        info->command = m_command;
        VUnknownPointer<VThreadedCommand> command2 = m_command;
        OnCommandComplete(info);
        return;
    }
    VUnknownPointer<VThreadedCommand> running = m_command;
    running->Run(line.GetString(), info);
}

void TransferOperation::OnCommandComplete(VThreadedCommand::CompletionInfo* info)
{
    std::unique_ptr<VThreadedCommand::CompletionInfo> holder(info);
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    m_command.Reset();
    uint32_t side = kSource;
    if (IsDownload()) {
        m_destinationState = kFileClosed;
        side = kDestination;
    } else {
        m_sourceState = kFileIdle;
    }
    if (info->cancelled || m_cancelled || m_connectionLost) {
        VReportMessageParams line(kMsgPgpTerminated);
        LogMessage(side, line, 6);
        OnCloseFileComplete(side, 0);
        return;
    }
    if (m_finishing)
        return;
    if (info->status != 0) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        VReportMessageParams line(kMsgPgpFailed);
        line.AddFormattedArgument("%1!d!", uint32_t(info->status));
        LogMessage(side, line, 6);
        m_jobError = line;
        PostFinish();
        return;
    }
    m_pgpDone = true;
    VReportMessageParams line(kMsgPgpSucceeded);
    LogMessage(side, line, kLogTextEngine);
    if (IsUpload()) {
        AnnounceOpen();
        return;
    }
    SetFileAttributes(true);
}

// ---------------------------------------------------------------------------
// Child items.

bool TransferOperation::SpawnChildItem()
{
    FileOperationQueue* queue = GetApp()->GetFileOperationQueue();
    FileOperationQueueItem* parentItem = m_sink->GetQueueItem();
    VUnknownPointer<FileOperationQueueItem> child(
        new FileOperationQueueItem(this, m_directorySink, m_sink->GetOverrides()));
    VUnknownPointer<FileAttributes> source(new FileAttributes(*m_item));
    source->SetParentPath(m_sourceFolder.GetString(), -1);
    VUnknownPointer<FileAttributes> destination(new FileAttributes);
    destination->SetName(m_destinationName.GetString());
    destination->SetParentPath(m_destinationFolder.GetString(), -1);
    destination->SetAttributeBits(FileAttributes::kRegularFile);
    FileObjectList sources{VUnknownPointer<FileSystemObject>(source.Detach())};
    FileObjectList destinations{VUnknownPointer<FileSystemObject>(destination.Detach())};
    TransferRequest* request = new TransferRequest(m_sourceId, sources, m_destinationId, destinations, m_move);
    request->parentId = m_id;
    request->transferMode = m_transferType;
    request->automaticDefault = m_automaticDefault;
    request->typeForAllFiles = m_typeForAll;
    int32_t action = m_action;
    request->existingFileAction = action == 0 || action == -1 || action == kActionOverwriteIfOlder ? 1 : action;
    request->jobKind = 0;
    request->filter = m_filter;
    request->temporaryName = m_temporaryName;
    request->temporarySuffix = m_temporarySuffix;
    child->SetTransferRequest(request);
    child->SetOwnerContext(reinterpret_cast<void*>(intptr_t(m_itemIndex)));
    m_childLevels[child.Get()] = std::make_pair(m_depth, m_itemIndex);
    if (m_childrenOutstanding == 0)
        ResetRateWindow();
    ++m_childrenOutstanding;
    m_children.push_back(child);
    if (parentItem)
        queue->AddChild(parentItem, child);
    else
        queue->Add(child);
    queue->Start();
    m_item.Reset();
    return true;
}

void TransferOperation::OnItemText(FileOperationQueueItem*, const char* text)
{
    if (m_sink && text)
        m_sink->SetStatusText(text);
}

void TransferOperation::OnItemStatus(FileOperationQueueItem*, VReportMessageParams* status)
{
    if (m_sink && status)
        m_sink->ReportJobError(kTopicJob, status);
}

void TransferOperation::OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                      uint32_t sessionId)
{
    if (m_sink)
        m_sink->LogText(traceLevel, items, count, sessionId);
}

void TransferOperation::OnItemProgress(FileOperationQueueItem*, bool, bool)
{
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
}

uintptr_t TransferOperation::QueryItem(bool)
{
    return 0;
}

void TransferOperation::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    if (m_childrenOutstanding)
        --m_childrenOutstanding;
    auto found = m_childLevels.find(item);
    std::pair<int, int> where = found != m_childLevels.end() ? found->second : std::make_pair(-1, -1);
    if (found != m_childLevels.end())
        m_childLevels.erase(found);
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->Get() == item) {
            m_children.erase(it);
            break;
        }
    if (status != 0 && status != kEngineCancelled) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
    }
    if (m_finishing) {
        if (m_childrenOutstanding == 0)
            PostFinish();
        return;
    }
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status == 0) {
        if (where.first >= 0)
            m_tree.SetEntryState(where.first, where.second, kEntryDone);
        ++m_filesTransferred;
        TransferRequest* request = item->GetTransferRequest();
        if (request && !request->sourceItems.empty())
            m_completedBytes += request->sourceItems[0]->GetSize();
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
    } else if (status != kEngineCancelled) {
        TransferRequest* request = item->GetTransferRequest();
        VString name = request && !request->sourceItems.empty() ? VString(request->sourceItems[0]->GetName())
                                                                  : VString();
        ++m_summaryCount;
        VReportMessageParams entry(kMsgSummaryEntry);
        entry.AddArgument(name.GetString());
        entry.AddArgument(ResultText(status).GetString());
        m_summaryLines.push_back(entry.GetOneLineTextTrimmed());
        if (where.first >= 0)
            m_tree.SetEntryState(where.first, where.second, kEntryDone);
    }
    if (m_waitingForSlot) {
        BeginFile();
        return;
    }
    if (m_waitingForChildren) {
        m_waitingForChildren = false;
        m_helper->Post(TransferOperationHelper::kNextItem);
    }
}

void TransferOperation::OnQueueSlotFree()
{
    if (m_waitingForSlot && !m_cancelled && !m_finishing)
        m_helper->Post(TransferOperationHelper::kBeginFile);
}

// ---------------------------------------------------------------------------
// Cancel and the end.

void TransferOperation::Cancel()
{
    if (m_cancelled || m_finished)
        return;
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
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
    m_closureStage = 0;
    AdvanceClosure();
    if (m_helper && !m_helper->SetTimer(kClosureTimer, kTickMs)) {
        // The tick timer drives the escalation instead.
    }
}

void TransferOperation::AdvanceClosure()
{
    if (!m_cancelled || m_finished)
        return;
    if (m_childrenOutstanding)
        return;
    bool idle = (m_sourceState & 0x20) && (m_destinationState & 0x20) && m_readsOutstanding == 0 &&
                m_writesOutstanding == 0 && !m_command && m_phase != kPhaseListing;
    if (idle || (m_closed[1] && m_closed[2])) {
        PostFinish();
        return;
    }
    if (m_closureStage == 0) {
        m_closureStart = m_lastCallback ? m_lastCallback : NowMs();
        m_closureStart = NowMs();
        m_closureStage = 1;
    }
}

void TransferOperation::CancelAndFinish()
{
    if (m_finished)
        return;
    m_cancelled = true;
    if (m_readsOutstanding == 0 && m_writesOutstanding == 0)
        CloseFiles();
    AdvanceClosure();
    if (m_helper)
        m_helper->SetTimer(kClosureTimer, kTickMs);
}

void TransferOperation::OnTimerFired(unsigned int id)
{
    if (m_finished)
        return;
    switch (id) {
    case kTickTimer:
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
            for (uint32_t side = kSource; side <= kDestination; ++side) {
                VUnknownPointer<Connection>& held = side == kSource ? m_source : m_destination;
                if (held && SideSession(side)) {
                    held->SetSink(nullptr, 0);
                    Connection* raw = held.Detach();
                    SideSession(side)->CloseConnection(raw);
                }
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
    default:
        break;
    }
}

void TransferOperation::Finish()
{
    if (m_finished)
        return;
    m_finishing = true;
    if (m_childrenOutstanding)
        return;
    if (!(m_sourceState & 0x20) || !(m_destinationState & 0x20) || m_command) {
        if (!m_cancelled && m_readsOutstanding == 0 && m_writesOutstanding == 0 && !m_command)
            CloseFiles();
        return;
    }
    if (m_promptsOpen)
        return;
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
    }
    if (m_helper)
        for (unsigned int id = kTickTimer; id <= kBandwidthTimer; ++id)
            m_helper->KillTimer(id);
    TransferRestartParameters* record = m_sink ? m_sink->GetRestartParameters() : nullptr;
    if (record) {
        record->Clear();
        if (!m_ranOutOfItems && !m_invalidDestination && !m_notStarted)
            SaveRestartParameters(*record);
    }
    for (uint32_t side : {m_sourceResult, m_destinationResult})
        if (side != kEngineFailure && side != kEngineNoInformation)
            RecordResult(m_jobResult, side);
    if (m_connectionLost && !m_cancelled) {
        m_jobResult = kEngineFailureReported;
        if (m_sink)
            m_sink->ReportJobError(kTopicJob, &m_jobError);
    } else if (m_jobResult == kEngineFailureReported && m_errorCount > 0) {
        if (m_errorCount > 1) {
            m_jobError.Reset(kMsgMultipleErrors);
            m_jobError.AddFormattedArgument("%1!lu!", m_filesInJob);
            m_jobError.AddFormattedArgument("%1!lu!", m_filesTransferred);
        }
        if (m_sink)
            m_sink->ReportJobError(kTopicJob, &m_jobError);
    }
    if (m_helper)
        m_helper->Detach();
    CloseAllConnections();
    if (m_queueSinkAdded && GetApp() && GetApp()->GetFileOperationQueue()) {
        GetApp()->GetFileOperationQueue()->RemoveSink(this);
        m_queueSinkAdded = false;
    }
    uint32_t result = m_cancelled ? kEngineCancelled : m_jobResult;
    // What remains: the items not done, and what a download produced.
    FileObjectList remaining;
    std::vector<VUnknownPointer<FileAttributes>> selection;
    for (int i = 0; i < m_tree.GetEntryCount(0); ++i) {
        uint8_t state = 0;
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
    uint64_t time = m_filesInJob == 1 && result == 0 ? m_onlyFileTime : 0;
    ITransferOperationSink* sink = m_sink;
    m_sink = nullptr;
    if (sink)
        sink->OnOperationComplete(&summary, result, m_notStarted, time);
}
