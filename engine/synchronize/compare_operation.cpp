/*
 * Compares the source and target trees of a synchronize profile, one source and target pair after
 * another, and reports the merged items to the sink. NextComparison opens and connects both sides,
 * ProcessNextDirectory takes a folder from m_pending, the source and then the target is listed
 * into one shared tree, NextFileSize asks for exact sizes, and FinishDirectory reports the result
 * and queues subfolders. The steps are linked by deferred calls through the helper and by
 * connection callbacks, whose cookie is the side plus one. The same tree later yields queue items,
 * and their results update the snapshot and queue a rescan.
 */
#include "engine/synchronize/compare_operation.h"
#include "engine/synchronize/compare_watch.h"

#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "config/model/filter_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/profile_store.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/queue/queue_item.h"
#include "engine/records/restart_parameters.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"

namespace {

// The walk takes this status as a side that is simply not there, so it does not count as a failure
// the way other statuses do.
const uint32_t kNotFound = 2;
// Replaces a reason of 0 in OnConnectionLost, so that a lost connection leaves a nonzero result.
const uint32_t kLostWithoutReason = 104;
const uint32_t kPathsDiffer = 0xE13D0058;
const uint32_t kInvalidSessionPath = 0xE13D002D;
const uint32_t kEstablishing = 0x613D0017;
const uint32_t kConnectionFailedText = 0x613D00BC;
const uint32_t kConnectFailed = 0xE13D00BB;
const uint32_t kTerminated = 0xE13D00B9;
const uint32_t kNoInformation = 0x613D00BA;
const uint32_t kClosedByServer = 0x613D00BD;
const uint32_t kSkipInvalid = 0x613D003D;
const uint32_t kSkipConflicted = 0x613D003E;
const uint32_t kUnresolved = 0xE13D003F;
const uint32_t kTypesDiffer = 0xE13D00A1;
const uint32_t kNoSourceRoot = 0xE13D0088;
const uint32_t kNoTargetRoot = 0xE13D008A;
const uint32_t kOpenDirectoryFailed = 0xE13D008C;
const uint32_t kReadDirectoryFailed = 0xE13D00B4;
const uint32_t kEntryFailed = 0xE13D00B3;
const uint32_t kListingDone = 0x613D00D2;
const uint32_t kSummaryEntry = 0x613D00AD;
const int32_t kTopicShown = 101;
const int32_t kTopicTerminal = 100;
const uint32_t kLogInformation = 4;
const uint32_t kLogError = 6;
const unsigned int kTickMs = 500;
// Used both for the temporary names given to transfers and to keep such files out of the
// comparison, so the two uses have to stay the same text.
const char kTemporarySuffix[] = ".tw_temp";
const char kConflictFolder[] = ".blrd";
// The item's, the profile's and the prompt's transfer type all use these two values. A 0 from
// SettleTransferType means that no type is settled yet.
const int32_t kTypeAscii = 1;
const int32_t kTypeBinary = 2;
const uint32_t kSizeBitsAscii = 16;
const uint32_t kSizeBitsBinary = 32;
// How often a put-off transfer type question looks whether the drag has ended.
const unsigned int kDragPollMs = 500;

// Shared by the operations of the process; the id drawn from it marks their log lines.
uint32_t g_operationCounter = 0;

// The length is checked first, so the pointer never starts before the name. For "a.txt.tw_temp"
// the length is 13 and the suffix 8, so the comparison starts at offset 5. Case counts, and a name
// that is only the suffix matches too.
bool EndsWithTemporarySuffix(const char* name)
{
    size_t length = strlen(name), suffix = strlen(kTemporarySuffix);
    return length >= suffix && strcmp(name + length - suffix, kTemporarySuffix) == 0;
}


}  // namespace

// The result is in seconds. A null or unknown protocol gets the coarser 60: a file changed at
// 10:15:42 may be listed only as 10:15.
uint32_t ListedTimePrecision(const char* protocol)
{
    // SFTP servers send whole seconds; SCP lists with "ls -la" and FTP with
    // LIST, both of which print the minute only for recent files.
    return protocol && strcasecmp(protocol, "SFTP") == 0 ? 1 : 60;
}


// CompareOperationHelper

void CompareOperationHelper::Post(uint32_t step, uint32_t word)
{
    // The word arrives in OnDeferred as its third argument: the side for kListDirectory, a yes or
    // no for kFinish and kNextFileSize.
    PostDeferredProcedure(this, step, 0, word);
}

// Merges bursts of folder changes into one pass: while a pass is pending, further calls do
// nothing, and their delay is ignored. Without a delay, or when the timer cannot be set, the pass
// is posted at once, so a pending mark always has something that clears it.
void CompareOperationHelper::ScheduleChanges(unsigned int delayMs)
{
    if (changesPending)
        return;
    changesPending = true;
    if (delayMs == 0 || !SetTimer(kChangeTimer, delayMs))
        Post(kWatchChanges);
}

uint32_t CompareOperationHelper::OnDeferred(uint32_t a, uint32_t, uint32_t c)
{
    // A step posted before the owner detached can still arrive afterwards; it is dropped here.
    if (!m_owner)
        return 0;
    // The owner may let go of the last outside reference inside a step.
    VUnknownPointer<CompareOperation> keep = AddRefPointer(m_owner);
    switch (a) {
    case kNextDirectory:
        m_owner->ProcessNextDirectory();
        break;
    case kFinish:
        m_owner->Finish(c != 0);
        break;
    case kNextComparison:
        m_owner->NextComparison();
        break;
    case kListDirectory:
        m_owner->ListSide(int(c));
        break;
    case kNextFileSize:
        m_owner->NextFileSize(c != 0);
        break;
    case kWatchChanges:
        // Cleared before the pass, so that changes found or made during it can schedule the next
        // one.
        changesPending = false;
        m_owner->ProcessWatchChanges();
        break;
    case kWatchRetries:
        m_owner->RunDueRetries();
        break;
    default:
        break;
    }
    return 0;
}

uint32_t CompareOperationHelper::OnTimerFired(unsigned int id)
{
    if (!m_owner)
        return 0;
    if (id == kChangeTimer) {
        // Killed before the work, which makes it a single shot and lets ProcessWatchChanges set
        // the same timer again. The retry timer below follows the same order.
        KillTimer(kChangeTimer);
        changesPending = false;
        m_owner->ProcessWatchChanges();
    } else if (id == kRetryTimer) {
        KillTimer(kRetryTimer);
        m_owner->RunDueRetries();
    } else {
        m_owner->OnTimer(id);
    }
    return 0;
}

// CompareOperation: creation and the run

CompareOperation* CompareOperation::Create(const SynchronizeProfile& profile, uint32_t options,
                                           ICompareOperationSink* sink)
{
    // The smart pointer releases the new object when Initialize fails. On success Detach hands its
    // reference to the caller, who then owns it.
    VUnknownPointer<CompareOperation> made(new SingleServerCompareOperation(sink));
    if (!made->Initialize(profile, options))
        return nullptr;
    return made.Detach();
}

CompareOperation::CompareOperation(ICompareOperationSink* sink) : m_sink(sink), m_id(NextOperationId(g_operationCounter))
{
}

// Timers are killed and the helper detached first, so no step can reach a half-destroyed object.
// Connections go back while the sides still have their session ids, because ReturnConnections
// chooses between cache and local by that id.
CompareOperation::~CompareOperation()
{
    DeleteWatches();
    if (m_helper) {
        m_helper->KillTimer(CompareOperationHelper::kTickTimer);
        m_helper->KillTimer(CompareOperationHelper::kChangeTimer);
        m_helper->KillTimer(CompareOperationHelper::kRetryTimer);
        m_helper->Detach();
        m_helper.Reset();
    }
    ReturnConnections();
    for (VUnknownPointer<LocalConnection>& local : m_local) {
        if (local) {
            local->SetSink(nullptr, 0);
            local.Reset();
        }
    }
    for (Side& side : m_sides)
        side.session.Reset();
    // These are the uses held for the operation's whole life, one for each distinct session name.
    // The uses taken for a single comparison are given back by ReleaseSessions.
    for (uint32_t id : m_sessionIds)
        GetSessionCache()->Release(id);
}

bool CompareOperation::Initialize(const SynchronizeProfile& profile, uint32_t options)
{
    m_options = options;
    m_helper = new CompareOperationHelper(this);
    if (!m_helper->Initialize()) {
        // The helper holds a plain way back to this object, so it is detached even when it never
        // worked.
        m_helper->Detach();
        m_helper.Reset();
        return false;
    }
    m_profile = profile;
    return true;
}

// Resets the counters and the position in the profile, then runs the first step directly.
// m_running has to be set before that step: NextComparison may call Finish(true) at once, for
// instance with an empty profile, and Finish does nothing for an operation that is not running.
void CompareOperation::Start()
{
    if (m_helper)
        m_helper->SetTimer(CompareOperationHelper::kTickTimer, kTickMs);
    m_filesCounted = 0;
    m_bytesCounted = 0;
    m_filesSkipped = 0;
    m_skippedLines.clear();
    if (m_sink)
        m_sink->OnProgress(1, 0);
    m_task = m_source = m_target = 0;
    m_errorsReported = false;
    m_sides[0].ready = m_sides[1].ready = false;
    m_rescanning = false;
    m_recurse = true;
    m_running = true;
    if (m_sink)
        m_sink->OnCompareStarted();
    m_idle = false;
    NextComparison();
}

// Handles the tick and the put-off transfer type question. While the drag lasts, the prompt timer
// is left running and so asks again; once it is over, the timer is killed and the size step
// resumes with the file it stopped at.
void CompareOperation::OnTimer(unsigned int id)
{
    if (id == CompareOperationHelper::kTickTimer && m_sink)
        m_sink->OnTick();
    if (id != CompareOperationHelper::kPromptTimer || !m_promptWaiting)
        return;
    IApp* app = GetApp();
    if (app && app->IsDragInProgress()) {
        if (m_sink)
            m_sink->OnPromptDeferred(true);
        return;
    }
    m_helper->KillTimer(CompareOperationHelper::kPromptTimer);
    m_promptWaiting = false;
    if (m_sink)
        m_sink->OnPromptDeferred(false);
    // Resuming keeps m_sizeItem. With false the step would move on, and the waiting file would
    // never get its type or size.
    NextFileSize(true);
}

// Ties a side to its session. An empty name means a local side, with id 0 and no session. A named
// session is looked up first among those this operation opened, then among the open windows, and
// only then added from the saved ones, so a profile with many pairs of one site keeps using one
// session.
bool CompareOperation::OpenSession(int side, const VString& name)
{
    Side& s = m_sides[side];
    s.sessionName = name;
    s.sessionId = 0;
    s.session.Reset();
    if (name.IsEmpty())
        return true;
    SessionCache* cache = GetSessionCache();
    auto known = m_openedSessions.find(name.GetString());
    uint32_t id = 0;
    if (known != m_openedSessions.end()) {
        id = known->second;
    } else if ((id = cache->FindOpenSavedSession(name.GetString())) != 0) {
        // A window has that session open: its login serves this comparison.
        cache->AddUse(id);
        m_openedSessions[name.GetString()] = id;
        m_sessionIds.push_back(id);
    } else {
        VReportMessageParams errors(0);
        if (!cache->AddSavedSession(name.GetString(), &id, &errors)) {
            Report(kTopicShown, errors);
            m_result = errors.GetCode() ? errors.GetCode() : kInvalidSessionPath;
            return false;
        }
        m_openedSessions[name.GetString()] = id;
        m_sessionIds.push_back(id);
    }
    // This use belongs to the current comparison and is given back by ReleaseSessions. It comes on
    // top of the one in m_sessionIds, which keeps the session and its login alive between two
    // pairs.
    cache->AddUse(id);
    s.sessionId = id;
    s.session = cache->Find(id);
    return true;
}

// Runs twice for a pair. The first call picks the next pair, opens its sessions and starts
// connecting; when both sides are ready, OnConnectComplete posts the second call, which goes on to
// PrepareComparison. When the tasks run out, it finishes the run.
void CompareOperation::NextComparison()
{
    if (m_comparison && m_sides[0].ready && m_sides[1].ready) {
        PrepareComparison();
        return;
    }
    if (m_task >= m_profile.tasks.size()) {
        if (m_sink)
            m_sink->OnStatusText("Done.");
        Finish(true);
        return;
    }
    const SynchronizeTask& task = m_profile.tasks[m_task];
    m_type = m_profile.synchronizeType != -1 ? m_profile.synchronizeType : task.type;
    // Also catches a task with no sources or no targets, which is passed over.
    if (m_source >= task.sources.size() || m_target >= task.targets.size()) {
        ++m_task;
        m_source = m_target = 0;
        m_helper->Post(CompareOperationHelper::kNextComparison);
        return;
    }
    const SynchronizeSource& source = task.sources[m_source];
    const SynchronizeTarget& target = task.targets[m_target];
    // Kept before the position moves on, since AddComparison needs the indices of this pair and
    // not of the next.
    uint32_t taskIndex = m_task, sourceIndex = m_source, targetIndex = m_target;
    m_recurse = source.recurse;
    // Targets run fastest. With 2 sources and 2 targets the pairs are 0-0, 0-1, 1-0 and 1-1; after
    // the last, both indices return to 0 and the task advances.
    if (++m_target >= task.targets.size()) {
        m_target = 0;
        if (++m_source >= task.sources.size()) {
            m_source = 0;
            ++m_task;
        }
    }
    m_sides[0].ready = m_sides[1].ready = false;
    if (!OpenSession(0, source.session) || !OpenSession(1, target.session)) {
        Finish(true);
        return;
    }
    VReportMessageParams errors(0);
    if (!m_cache.AddComparison(m_sides[0].sessionId, m_sides[1].sessionId, uint32_t(m_type), task.masterOverwrites,
                               taskIndex, sourceIndex, targetIndex, source.path.GetString(),
                               target.path.GetString(), m_profile.name.GetString(), &m_comparison, &errors)) {
        Report(kTopicShown, errors);
        // Only this pair is given up: FinishComparison posts the step for the next one, and the
        // result records the failure.
        m_result = kEngineFailureReported;
        FinishComparison();
        return;
    }
    for (const Side& s : m_sides) {
        if (s.session && s.session->GetConfig()) {
            uint32_t precision = ListedTimePrecision(s.session->GetConfig()->GetTransferProtocolName().GetString());
            // Only ever raised, so the coarser side decides. An SFTP source (1) with an FTP target
            // (60) is compared at 60 seconds. Local sides have no session and leave the value
            // alone.
            if (precision > m_comparison->GetTimePrecision())
                m_comparison->SetTimePrecision(precision);
        }
    }
    AttachConnections();
    char line[64];
    snprintf(line, sizeof line, "Task %u: ", m_task);
    Log((VString(line) + "Source[" + source.path + "], Target[" + target.path + "]").GetString(), kLogInformation);
    ConnectSide(0);
}

// Side 0 connects first, and its success starts side 1. A local side, or one whose connection is
// still up, completes at once through the same callback as a real connect.
void CompareOperation::ConnectSide(int side)
{
    Side& s = m_sides[side];
    if (!s.session || (s.connection && s.connection->IsConnected())) {
        OnConnectComplete(uint32_t(side + 1), kStatusSuccess);
        return;
    }
    VReportMessageParams text(kEstablishing);
    text.AddArgument(s.session->GetHostName().GetString());
    if (m_sink)
        m_sink->OnStatusText(text.GetTextNoNewline());
    // Only a connection created by this call is counted as opened; one taken from the pool is not
    // counted again.
    bool made = s.connection == nullptr;
    uint32_t status = s.session->OpenConnectionEx(s.connection.InOut(), this, uint32_t(side + 1), false);
    if (made && s.connection)
        GetSessionCache()->ConnectionOpened(s.sessionId);
    if (status != kStatusPending)
        OnConnectComplete(uint32_t(side + 1), status);
}

// Receives both immediate and late answers. Every failure ends the whole run and not just the
// pair.
void CompareOperation::OnConnectComplete(uint32_t cookie, uint32_t status)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1 || status == kStatusPending)
        return;
    if (status == kEngineCancelled) {
        m_result = kEngineCancelled;
        // Posted, because Finish lets go of the connection that may be making this very call.
        m_helper->Post(CompareOperationHelper::kFinish, 1);
        return;
    }
    if (status != kStatusSuccess) {
        if (m_sink)
            m_sink->OnStatusText(GetMessageText(kConnectionFailedText).c_str());
        if (status != kEngineNotConnected) {
            VReportMessageParams failed(kConnectFailed);
            Report(kTopicShown, failed);
        }
        m_result = status;
        m_helper->Post(CompareOperationHelper::kFinish, 1);
        return;
    }
    // The profile's paths are absolute: the side is ready once connected.
    m_sides[side].ready = true;
    if (side == 0)
        ConnectSide(1);
    else
        m_helper->Post(CompareOperationHelper::kNextComparison);
}

void CompareOperation::OnConnectionReady(uint32_t cookie, uint32_t state)
{
    if (state == 1 && cookie >= 1 && cookie <= 2)
        m_sides[cookie - 1].ready = true;
}

// Builds the root item and starts the walk with it. In a rescan the tree exists already, so only
// the walk is started.
void CompareOperation::PrepareComparison()
{
    if (m_rescanning) {
        // The requested item is waiting in the pending list.
        m_helper->Post(CompareOperationHelper::kNextDirectory);
        return;
    }
    VReportMessageParams errors(0);
    bool ok = m_comparison->Prepare(false, &errors);
    // Differing paths are no failure yet: the message is logged, and a second try is made with the
    // first argument true. Only if that fails too is the pair given up.
    if (!ok && errors.GetCode() == kPathsDiffer) {
        LogMessage(errors, kLogInformation);
        errors.Reset(0);
        ok = m_comparison->Prepare(true, &errors);
    }
    if (!ok) {
        Report(kTopicShown, errors);
        m_result = kEngineFileNotOpened;
        FinishComparison();
        return;
    }
    m_pending.push_back(m_comparison->GetRoot());
    ForceBinaryWithoutTextSides();
    m_rescanning = false;
    m_helper->Post(CompareOperationHelper::kNextDirectory);
}

// A session's connection goes back to the cache for reuse. A local one is only unhooked here:
// m_local keeps the object, and AttachConnections sets its sink again for the next pair. The
// listing mark is cleared, so a late listing answer is ignored.
void CompareOperation::ReturnConnections()
{
    for (int side = 0; side < 2; ++side) {
        Side& s = m_sides[side];
        s.listing = false;
        if (!s.connection)
            continue;
        if (s.sessionId) {
            GetSessionCache()->ReturnConnection(s.sessionId, s.connection.InOut());
        } else {
            s.connection->SetSink(nullptr, 0);
            s.connection.Reset();
        }
    }
}

// Restart parameters are saved before the use is given back, while the session is sure to be
// there. Clearing the ids makes a second call harmless.
void CompareOperation::ReleaseSessions()
{
    for (Side& s : m_sides) {
        if (s.sessionId && !m_rescanning) {
            if (s.session)
                s.session->SaveRestartParameters();
            GetSessionCache()->Release(s.sessionId);
        }
        s.session.Reset();
        s.sessionId = 0;
        s.sessionName.Empty();
    }
}

// Ends one pair, whether it was walked or given up. Connections must go before sessions, because
// ReleaseSessions clears the ids that ReturnConnections needs. Afterwards either the rescan queue
// or the next pair continues.
void CompareOperation::FinishComparison()
{
    if (m_comparison)
        m_comparison->EndBatch();
    m_pending.clear();
    m_folder = nullptr;
    ReturnConnections();
    bool rescanning = m_rescanning;
    ReleaseSessions();
    m_comparison = nullptr;
    if (rescanning)
        ProcessRescanQueue();
    else
        m_helper->Post(CompareOperationHelper::kNextComparison);
}

// Ends the run. With `report` the sink is told the result; Cancel passes false and so gets the
// cleaning up without a completion call.
void CompareOperation::Finish(bool report)
{
    // Several failures can each post a kFinish step. The first one clears the flags, and the later
    // ones stop here, so the sink hears of the end once.
    if (!m_running && !m_rescanning && report)
        return;
    if (m_helper) {
        m_helper->KillTimer(CompareOperationHelper::kTickTimer);
        m_helper->KillTimer(CompareOperationHelper::kPromptTimer);
    }
    if (m_promptWaiting && m_sink)
        m_sink->OnPromptDeferred(false);
    m_promptWaiting = false;
    m_sizeItem = nullptr;
    m_sizeSide = -1;
    ReturnConnections();
    // Has to come before m_rescanning is cleared below, since the sessions are treated differently
    // in a rescan.
    if (!m_rescanning)
        ReleaseSessions();
    m_pending.clear();
    m_folder = nullptr;
    m_comparison = nullptr;
    m_running = false;
    m_rescanning = false;
    m_idle = true;
    // Folder changes seen during the run are looked at now that the operation is idle. The pass is
    // deferred, so it cannot start inside Finish.
    if (m_helper)
        m_helper->ScheduleChanges(0);
    for (const VString& line : m_skippedLines)
        Log(line.GetString(), kLogInformation);
    m_skippedLines.clear();
    // Kept as the last step: nothing here touches the object after the sink has been called.
    if (report && m_sink)
        m_sink->OnCompareComplete(m_result, m_errorsReported);
}

// Stops the run at once and returns false when it is done. True means that an earlier call is
// still closing connections, for example when the sink calls back into Cancel. m_cancelling makes
// the walk's steps and callbacks return early in the meantime.
bool CompareOperation::Cancel()
{
    bool sessions = m_sides[0].session || m_sides[1].session;
    if (!sessions && !m_running)
        return m_cancelling;
    if (m_cancelling)
        return true;
    m_result = kEngineCancelled;
    m_cancelling = true;
    if (m_sink)
        m_sink->OnStatusText("Comparison operation canceled.  Closing connections...");
    for (Side& s : m_sides) {
        if (s.session && s.connection) {
            // The sink is taken off first, so that the closing is not reported back as a lost
            // connection. The connection is closed and not pooled, since a request may still be
            // under way on it.
            s.connection->SetSink(nullptr, 0);
            s.session->CloseConnection(s.connection.InOut());
            GetSessionCache()->ConnectionClosed(s.sessionId);
        }
    }
    Finish(false);
    if (m_sink)
        m_sink->OnStatusText("Comparison operation stopped.");
    m_cancelling = false;
    return false;
}

// Called by a sink that goes away. It closes like Cancel does, but without status texts or a
// completion call, and afterwards m_sink is null, which is why each use of it is guarded.
void CompareOperation::Detach()
{
    DeleteWatches();
    if (m_running) {
        for (Side& s : m_sides) {
            if (s.session && s.connection) {
                s.connection->SetSink(nullptr, 0);
                s.session->CloseConnection(s.connection.InOut());
                GetSessionCache()->ConnectionClosed(s.sessionId);
            }
        }
        ReturnConnections();
        ReleaseSessions();
        m_running = false;
    }
    m_sink = nullptr;
}

// Text for the loss comes from the reason code, else from the connection's last error, else from a
// general message. With reason 0 the result becomes kLostWithoutReason. The end is posted, as the
// connection is still in its callback.
void CompareOperation::OnConnectionLost(uint32_t cookie, uint32_t reason)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1)
        return;
    VString detail;
    if (reason != 0)
        GetResultCodeText(reason, detail);
    else if (m_sides[side].connection)
        m_sides[side].connection->GetLastErrorText(detail);
    else
        detail = GetMessageText(kNoInformation).c_str();
    VReportMessageParams lost(kTerminated);
    lost.AddArgument(ResultCodeWithText(reason, detail).GetString());
    lost.AddArgument(detail.GetString());
    LogMessage(lost, kLogError);
    if (m_sink)
        m_sink->ReportMessage(kTopicShown, &lost);
    if (m_sink)
        m_sink->OnStatusText(GetMessageText(kClosedByServer).c_str());
    m_result = reason ? reason : kLostWithoutReason;
    m_helper->Post(CompareOperationHelper::kFinish, 1);
}

// Hands the sink the finished trees of all comparisons, each folder before its children. Roots are
// walked through but not passed themselves.
void CompareOperation::EnumerateItems()
{
    struct Walker {
        ICompareOperationSink* sink;
        void Walk(ComparisonItem* item)
        {
            for (size_t i = 0; i < item->GetChildCount(); ++i) {
                sink->OnItemReady(item->GetChild(i));
                Walk(item->GetChild(i));
            }
        }
    };
    if (!m_sink)
        return;
    Walker walker{m_sink};
    for (size_t i = 0; i < m_cache.GetCount(); ++i)
        walker.Walk(m_cache.GetComparison(i)->GetRoot());
    m_sink->OnAllItemsQueued();
}

// Logging and reports

void CompareOperation::Log(const char* text, uint32_t kind)
{
    if (!m_sink)
        return;
    // One line without its end, as every log line: the consumers end it.
    VString line = VString("Synchronize(") + FormatSessionIdText(m_id) + "): " + text;
    // The line is filed under the source's session, or the target's when the source is local. With
    // two local sides the session is null and the id 0.
    Session* session = m_sides[0].session ? m_sides[0].session.Get() : m_sides[1].session.Get();
    uint32_t sessionId = m_sides[0].session ? m_sides[0].sessionId : m_sides[1].sessionId;
    LogTextItem item;
    item.Set(line.GetString(), uint32_t(line.GetLength()), kind, 1);
    m_sink->OnLogText(uint32_t(GetTraceLevel(session)), &item, 1, sessionId);
}

void CompareOperation::LogMessage(VReportMessageParams& message, uint32_t kind)
{
    Log(message.GetTextNoNewline(), kind);
}

// Without a sink, as after Detach, the message goes to the program's general report instead of
// being lost.
void CompareOperation::Report(int32_t topic, VReportMessageParams& message)
{
    message.SetTopic(topic);
    if (m_sink)
        m_sink->ReportMessage(topic, &message);
    else
        ::ReportMessage(topic, message);
}

void CompareOperation::OnLogText(uint32_t, const LogTextItem* items, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        Log(VString(items[i].text, int(items[i].length), kStringNormal).GetString(), items[i].kind);
}

void CompareOperation::OnStatusMessage(uint32_t, VReportMessageParams* message)
{
    if (m_sink && message)
        m_sink->OnStatusText(message->GetTextNoNewline());
}

// The folder walk

void CompareOperation::SkipFolder(ComparisonItem* item, VReportMessageParams& why)
{
    LogMessage(why, kLogError);
    Report(kTopicShown, why);
    m_errorsReported = true;
    m_result = kEngineFailureReported;
    item->ClearSides();
    FinishDirectory();
}

// Takes the oldest waiting folder, so the walk goes level by level: ReportItem appends subfolders
// at the end. The checks below sort out what need not be listed, and only a folder present on both
// sides reaches EnterSide.
void CompareOperation::ProcessNextDirectory()
{
    // With the connection gone nothing is posted from here; OnConnectionLost has posted the end of
    // the run.
    if (m_cancelling || !m_comparison || !IsConnectionAlive())
        return;
    if (m_pending.empty()) {
        FinishComparison();
        return;
    }
    m_folder = m_pending.front();
    m_pending.pop_front();
    ComparisonItem* item = m_folder;
    FileAttributes* source = item->GetSourceAttributes();
    FileAttributes* target = item->GetTargetAttributes();
    item->SetListed(true);
    m_sides[0].folder.Empty();
    m_sides[1].folder.Empty();
    // A root needs both of its sides. Below the root a missing side is normal and means a copy or
    // a deletion.
    if (item->IsRoot() && (!source || !target)) {
        VReportMessageParams skip(source ? kNoTargetRoot : kNoSourceRoot);
        SkipFolder(item, skip);
        return;
    }
    if (!item->IsRoot() && (!source || !target)) {
        // Present on one side only: copied or deleted whole, never listed.
        if (source)
            item->SetSourceState(0);
        else
            item->SetTargetState(0);
        FinishDirectory();
        return;
    }
    if (item->IsRoot() && !source->IsDirectory()) {
        // A file root: the target file is asked for by name.
        RequestFileAttributes();
        return;
    }
    if (source->IsDirectory() != target->IsDirectory()) {
        VReportMessageParams skip(kTypesDiffer);
        VString a, b;
        item->GetSourcePath(a);
        item->GetTargetPath(b);
        skip.AddArgument(a.GetString());
        skip.AddArgument(b.GetString());
        SkipFolder(item, skip);
        return;
    }
    if (!source->IsDirectory()) {
        FinishDirectory();
        return;
    }
    item->GetSourcePath(m_sides[0].folder);
    item->GetTargetPath(m_sides[1].folder);
    // Only the root folders are given to AddWatch, one for each side.
    if ((m_options & kCompareWatchFolders) && item->IsRoot()) {
        AddWatch(0, m_comparison->GetSourceSessionId(), m_sides[0].folder.GetString());
        AddWatch(1, m_comparison->GetTargetSessionId(), m_sides[1].folder.GetString());
    }
    if (m_sink)
        m_sink->OnStatusText("Changing directories...");
    EnterSide(0);
}

// Used when the source root is a single file. A remote target is asked for that one name, so its
// whole folder is not listed.
void CompareOperation::RequestFileAttributes()
{
    FileAttributes* target = m_folder->GetTargetAttributes();
    if (!m_sides[1].sessionId) {
        // The local root was read from the file system already.
        if (target && target->IsDirectory()) {
            // The source is a file but the target a folder, so there is nothing to compare and
            // both sides are dropped.
            m_folder->ClearSides();
            FinishDirectory();
            return;
        }
        StartFileSizes();
        return;
    }
    VString name = target ? VString(target->GetName()) : VString();
    Session* session = m_sides[1].session;
    SessionConfig* config = session ? session->GetConfig() : nullptr;
    unsigned int fileCase = config ? unsigned(config->m_fileSystemCase) : 0;
    // The name is put in the case the site is set to before it is asked for: 1 turns "Read.Me"
    // into "READ.ME", 2 into "read.me", and other values leave it.
    if (fileCase == 1)
        name.MakeUpper();
    else if (fileCase == 2)
        name.MakeLower();
    VString folder = target ? VString(target->GetParentPath()) : VString();
    m_sides[1].folder = folder;
    if (m_sink)
        m_sink->OnStatusText("Checking remote file status...");
    VUnknownPointer<FileAttributes> entry;
    // Set before the request, because OnGetAttributesComplete takes an answer only while this is
    // set and may be called a few lines below.
    m_fileRequest = true;
    VString path = m_comparison->JoinPath(1, folder.GetString(), name.GetString());
    uint32_t status = m_sides[1].connection->GetAttributes(path.GetString(), entry.Receive(), 0);
    if (status != kStatusPending)
        OnGetAttributesComplete(2, status, entry);
}

// Only the target side (cookie 2) is ever asked. Clearing m_fileRequest makes a second answer for
// the same request have no effect.
void CompareOperation::OnGetAttributesComplete(uint32_t cookie, uint32_t status, FileAttributes* entry)
{
    if (cookie != 2 || !m_fileRequest || m_cancelling || !m_folder)
        return;
    m_fileRequest = false;
    if (status == kStatusSuccess && entry && !entry->IsDirectory()) {
        // A copy is stored, since its parent path is changed and the entry belongs to the
        // connection's answer.
        VUnknownPointer<FileAttributes> copy(new FileAttributes(*entry));
        copy->SetParentPath(m_sides[1].folder.GetString(), -1);
        m_folder->SetTargetAttributes(copy);
    } else {
        // Not there (or not a file): the source file is compared alone.
        if (status != kStatusSuccess && status != kNotFound)
            m_result = kEngineFailureReported;
        m_folder->RetireTarget();
    }
    StartFileSizes();
}

// First half of reading a side: change into the folder, then list it. Local sides skip the change
// and count as entered. Both ways end in OnChangeDirectoryComplete.
void CompareOperation::EnterSide(int side)
{
    Connection* connection = SideConnection(side);
    if (!m_folder || !connection) {
        AfterSide(side);
        return;
    }
    uint32_t status = m_sides[side].sessionId ? connection->ChangeDirectory(m_sides[side].folder.GetString(), 1)
                                              : kStatusSuccess;
    if (status != kStatusPending)
        OnChangeDirectoryComplete(uint32_t(side + 1), status);
}

// On success the listing is posted. A folder that has vanished only loses this side's listing,
// while other errors also mark the result as failed; in both cases the walk continues through
// AfterSide.
void CompareOperation::OnChangeDirectoryComplete(uint32_t cookie, uint32_t status)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1 || status == kStatusPending || !m_folder)
        return;
    if (status == kEngineCancelled) {
        m_result = kEngineCancelled;
        m_helper->Post(CompareOperationHelper::kNextDirectory);
        return;
    }
    if (status != kStatusSuccess) {
        if (status == kNotFound) {
            // Gone on that side since it was listed.
            if (m_rescanning && m_folder->GetParent())
                QueueRescan(m_folder->GetParent(), -1, false, 0, true);
        } else {
            m_result = kEngineFailureReported;
        }
        AfterSide(side);
        return;
    }
    // Set only once the folder has been entered, so a side that could not be entered keeps the
    // state it had.
    if (side == 0)
        m_folder->SetSourceState(0);
    else
        m_folder->SetTargetState(0);
    m_helper->Post(CompareOperationHelper::kListDirectory, uint32_t(side));
}

void CompareOperation::ListSide(int side)
{
    if (m_cancelling || !m_folder)
        return;
    Connection* connection = SideConnection(side);
    if (!connection) {
        AfterSide(side);
        return;
    }
    if (m_sink) {
        m_sink->OnStatusText("Retrieving directory...");
        m_sink->OnProgress(0, 0);
    }
    // Must be set before the request: the listing callbacks ignore answers for a side that is not
    // listing, and a local listing can answer before ListDirectory returns.
    m_sides[side].listing = true;
    m_sides[side].listed = 0;
    uint32_t status;
    if (m_sides[side].sessionId) {
        if (m_sink)
            m_sink->OnStatusText("Reading remote site directory...");
        status = connection->ReadDirectory(0, nullptr);
    } else {
        if (m_sink)
            m_sink->OnStatusText("Reading local directory...");
        FileAttributes* folder = side == 0 ? m_folder->GetSourceAttributes() : m_folder->GetTargetAttributes();
        if (!folder) {
            Log("Local directory not read.", kLogInformation);
            // Without the folder's attributes there is nothing to hand to the local listing. The
            // side counts as empty, and the step goes on as after a normal end.
            m_sides[side].listing = false;
            ListingClosed(side);
            return;
        }
        status = m_local[side]->ListDirectory(folder);
    }
    if (status != kStatusPending)
        OnReadDirectoryComplete(uint32_t(side + 1), status);
}

// The start of a listing, not its end: on success the entries that are there are read now, and
// more may follow through OnDirectoryEntries.
void CompareOperation::OnReadDirectoryComplete(uint32_t cookie, uint32_t status)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1 || !m_sides[side].listing || status == kStatusPending)
        return;
    if (status == kStatusSuccess) {
        ReadEntries(side);
        return;
    }
    m_sides[side].listing = false;
    SideConnection(side)->ClearListing();
    // A folder that is not there counts as empty, so the other side's entries still get compared.
    if (status == kNotFound) {
        ListingClosed(side);
        return;
    }
    VReportMessageParams failed(kOpenDirectoryFailed);
    VString text;
    GetResultCodeText(status, text);
    failed.AddArgument(m_sides[side].folder.GetString());
    failed.AddArgument(text.GetString());
    LogMessage(failed, kLogError);
    Report(kTopicShown, failed);
    m_errorsReported = true;
    m_result = status;
    // The folder is passed over without FinishDirectory, so the half that was read is not reported
    // from here as if the other side were empty. The run goes on with the next folder.
    m_helper->Post(CompareOperationHelper::kNextDirectory);
}

void CompareOperation::OnDirectoryEntries(uint32_t cookie, uint32_t status)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1 || !m_sides[side].listing)
        return;
    if (m_cancelling) {
        SideConnection(side)->ClearListing();
        return;
    }
    // 11: more entries have arrived while the listing goes on.
    if (status != kStatusSuccess && status != kStatusPending) {
        // Unlike a folder that cannot be opened, a listing that breaks off in the middle ends the
        // whole run.
        m_sides[side].listing = false;
        SideConnection(side)->ClearListing();
        VReportMessageParams failed(kReadDirectoryFailed);
        Report(kTopicTerminal, failed);
        m_result = status;
        m_helper->Post(CompareOperationHelper::kFinish, 1);
        return;
    }
    ReadEntries(side);
}

// Drains the entries available now and merges them into m_folder. It may run several times for one
// listing: on kStatusPending it returns with the listing still open, and the next
// OnDirectoryEntries carries on. `listed` adds up over these calls, `merged` only counts this one.
void CompareOperation::ReadEntries(int side)
{
    Connection* connection = SideConnection(side);
    uint32_t status;
    int merged = 0;
    for (;;) {
        VUnknownPointer<FileAttributes> entry;
        status = connection->GetNextEntry(entry.Receive());
        if (status == kStatusSuccess && entry) {
            merged += AddListedEntry(entry, m_sides[side].folder.GetString(), m_folder, side, false) ? 1 : 0;
        }
        // A single entry that cannot be read is passed over; any other status leaves the loop.
        if (status != kStatusSuccess && status != kEngineBadListingEntry)
            break;
    }
    if (merged && m_sink) {
        char text[64];
        snprintf(text, sizeof text, "%d directory entries retrieved.", merged);
        m_sink->OnStatusText(text);
    }
    m_sides[side].listed += uint32_t(merged);
    if (status == kStatusPending)
        return;
    if (!m_sides[side].sessionId) {
        char count[32];
        snprintf(count, sizeof count, "%u", m_sides[side].listed);
        VString line = VString("Local directory '") + m_sides[side].folder + "' read (" + count + " items).";
        Log(line.GetString(), kLogInformation);
    }
    m_sides[side].listing = false;
    CountRefusedNames(side);
    connection->ClearListing();
    // kEngineNoMoreEntries is the normal end. Any other status means the list is incomplete, and
    // missing entries would look like files to copy or delete, so the run stops.
    if (status != kEngineNoMoreEntries) {
        VReportMessageParams failed(kEntryFailed);
        Report(kTopicTerminal, failed);
        m_result = kEngineFailureReported;
        m_helper->Post(CompareOperationHelper::kFinish, 1);
        return;
    }
    OnClearListingComplete(uint32_t(side + 1), kStatusSuccess);
}

// A side's listing is over (read, empty or not there).
void CompareOperation::ListingClosed(int side)
{
    // The target is read only after the source is complete, and the sizes are asked for only after
    // both, since they need pairs.
    if (side == 0)
        EnterSide(1);
    else
        m_helper->Post(CompareOperationHelper::kNextFileSize, 0);
}

void CompareOperation::OnClearListingComplete(uint32_t cookie, uint32_t)
{
    int side = int(cookie) - 1;
    if (side < 0 || side > 1 || m_cancelling)
        return;
    if (m_sink)
        m_sink->OnStatusText(GetMessageText(kListingDone).c_str());
    ListingClosed(side);
}

// Used when a side could not be entered. Unlike ListingClosed it skips the size step after the
// target and closes the folder directly.
void CompareOperation::AfterSide(int side)
{
    if (side == 0)
        EnterSide(1);
    else
        FinishDirectory();
}

// The exact sizes

void CompareOperation::StartFileSizes()
{
    m_sizeIndex = 0;
    m_sizeItem = nullptr;
    m_sizeSide = -1;
    NextFileSize(false);
}

// Steps through the children of the folder by m_sizeIndex and returns null at the end. A file root
// has no children, so it is itself the only candidate, and the index serves as its "already
// returned" mark.
ComparisonItem* CompareOperation::NextSizeCandidate()
{
    bool folder = false;
    if (!m_folder->IsFolder(folder) || !folder) {
        // A file root: the item itself, once.
        if (m_sizeIndex++ > 0)
            return nullptr;
        return m_folder;
    }
    if (m_sizeIndex >= m_folder->GetChildCount())
        return nullptr;
    return m_folder->GetChild(m_sizeIndex++);
}

// Handles one file at a time: it finds the next pair, settles the transfer type and asks both
// sides for the size in that form. `resume` keeps the file whose type question was put off by a
// drag. When no candidate is left, the folder is finished.
void CompareOperation::NextFileSize(bool resume)
{
    if (m_cancelling || !m_comparison || !m_folder || !IsConnectionAlive())
        return;
    if (!resume) {
        for (;;) {
            ComparisonItem* next = NextSizeCandidate();
            if (!next) {
                m_sizeItem = nullptr;
                FinishDirectory();
                return;
            }
            bool folder = false;
            // The root has no listing that could have seen it, so its attributes decide; children
            // count when this pass saw them on both sides.
            bool both = next == m_folder ? next->GetSourceAttributes() && next->GetTargetAttributes()
                                         : next->SeenOnBothSides();
            if (both && next->IsFolder(folder) && !folder) {
                m_sizeItem = next;
                break;
            }
            // Folders and one-sided files need no exact size; 0 leaves their listed sizes in
            // force.
            next->sourceSize = next->targetSize = 0;
        }
    }
    if (!m_sizeItem)
        return;
    int32_t type = SettleTransferType(m_sizeItem);
    if (type == 0)
        return;
    m_sizeItem->transferType = type;
    m_sizeUnknown = false;
    if (m_sink)
        m_sink->OnStatusText("Retrieving size of file ...");
    RequestFileSize(0);
}

// Once a pair has a side that cannot send text, the run compares every
// later file in binary too.
void CompareOperation::ForceBinaryWithoutTextSides()
{
    bool sourceLocal = !m_sides[0].session;
    for (int side = 0; side < 2; ++side) {
        const Session* session = m_sides[side].session;
        if (session && !session->CanTransferAscii(kTypeAscii, side == 1, sourceLocal))
            m_forcedType = kTypeBinary;
    }
}

// The order decides who wins: the type forced for the run, the rule for the file's name, an
// earlier answer for all files, the profile's default, and at last the user. A return of 0 means
// the caller must stop, because the question was put off or refused.
int32_t CompareOperation::SettleTransferType(ComparisonItem* item)
{
    if (m_forcedType == kTypeAscii || m_forcedType == kTypeBinary)
        return m_forcedType;
    FileAttributes* source = item->GetSourceAttributes();
    FileAttributes* target = item->GetTargetAttributes();
    VString name = source ? VString(source->GetName()) : VString();
    VString base, extension;
    // When only the target carries a PGP extension, its name is used for the type rule in place of
    // the source's.
    if (m_comparison->GetPgpNames() && target && !StripPgpExtension(name, base, extension) &&
        StripPgpExtension(VString(target->GetName()), base, extension))
        name = target->GetName();
    int32_t type = DetermineFileTransferType(name.GetString(), -1);
    if (type == kTypeAscii || type == kTypeBinary)
        return type;
    if (m_typeForAll == kTypeAscii || m_typeForAll == kTypeBinary)
        return m_typeForAll;
    // The console tool's default type answers instead of a question.
    if (m_profile.transferType == kTypeAscii || m_profile.transferType == kTypeBinary)
        return m_profile.transferType;
    IApp* app = GetApp();
    // The question waits while the user drags something.
    if (app && app->IsDragInProgress() && m_helper->SetTimer(CompareOperationHelper::kPromptTimer, kDragPollMs)) {
        m_promptWaiting = true;
        if (m_sink)
            m_sink->OnPromptDeferred(true);
        return 0;
    }
    int32_t answer = kTypeBinary;
    bool all = false;
    // Without a program to ask, the question counts as cancelled, and that ends the whole run, not
    // only this file.
    int result = app ? app->ChooseTransferType(answer, all, name.GetString()) : kPromptCancelled;
    if (result != kPromptAccepted || (answer != kTypeAscii && answer != kTypeBinary)) {
        m_result = kEngineCancelled;
        m_helper->Post(CompareOperationHelper::kFinish, 1);
        return 0;
    }
    if (all)
        m_typeForAll = answer;
    return answer;
}

// Asks side 0, then side 1. A side without a connection or path answers itself with kNotFound, so
// the chain cannot stall.
void CompareOperation::RequestFileSize(int side)
{
    Connection* connection = SideConnection(side);
    // Asked by full path: the walk has moved on to the other side's folder.
    VString path;
    bool named = side == 0 ? m_sizeItem->GetSourcePath(path) : m_sizeItem->GetTargetPath(path);
    // Set before any answer can arrive, because OnGetFileSizeComplete drops answers for a side
    // that was not asked.
    m_sizeSide = side;
    if (!connection || !named) {
        OnGetFileSizeComplete(uint32_t(side + 1), kNotFound, 0, 0);
        return;
    }
    uint64_t size = 0;
    bool text = m_sizeItem->transferType == kTypeAscii;
    // A local file's text size is what a text transfer would send of it.
    uint32_t status = text && !m_sides[side].sessionId
                          ? m_local[side]->GetTextTransferSize(path.GetString(), &size)
                          : connection->GetFileSize(path.GetString(), &size, text ? kSizeBitsAscii : kSizeBitsBinary);
    if (status != kStatusPending)
        OnGetFileSizeComplete(uint32_t(side + 1), status, uint32_t(size), uint32_t(size >> 32));
}

void CompareOperation::OnGetFileSizeComplete(uint32_t cookie, uint32_t status, uint32_t sizeLow,
                                             uint32_t sizeHigh)
{
    int side = int(cookie) - 1;
    if (side != m_sizeSide || m_cancelling || !m_sizeItem)
        return;
    m_sizeSide = -1;
    // The halves are joined into 64 bits: high 1 and low 5 give 4294967301. The cast comes before
    // the shift, since shifting a 32-bit value by 32 is undefined.
    uint64_t size = status == kStatusSuccess ? (uint64_t(sizeHigh) << 32) | sizeLow : 0;
    if (status != kStatusSuccess)
        m_sizeUnknown = true;
    if (side == 0) {
        m_sizeItem->sourceSize = size;
        RequestFileSize(1);
        return;
    }
    m_sizeItem->targetSize = size;
    // A size in the transfer's form compares only with another such size:
    // when one side cannot tell, both keep their listed sizes.
    if (m_sizeUnknown)
        m_sizeItem->sourceSize = m_sizeItem->targetSize = 0;
    // Posted and not called: local sizes are answered at once, and a direct call would nest the
    // stack deeper with each file of a large folder.
    m_helper->Post(CompareOperationHelper::kNextFileSize, 0);
}

bool CompareOperation::PassesFilter(const char* name, bool folder)
{
    if (m_profile.filter.IsEmpty())
        return true;
    if (!m_filterLoaded) {
        // Set before loading, so a filter that cannot be loaded is not tried again for each name.
        // In that case m_filter stays null and every name passes.
        m_filterLoaded = true;
        VProfileStore store(nullptr);
        if (VProfileKey* root = store.GetRootKey())
            m_filter = VUnknownPointer<FilterConfig>(LoadFilterConfig(*root, m_profile.filter.GetString()));
    }
    return !m_filter || m_filter->Accepts(name, folder);
}

// The connection logged each name it left out of the listing; the run
// counts it as skipped and names it in the summary, as a transfer does.
void CompareOperation::CountRefusedNames(int side)
{
    Connection* connection = SideConnection(side);
    if (!connection)
        return;
    for (const Connection::RefusedName& name : connection->TakeRefusedNames()) {
        ++m_filesSkipped;
        // An entry left out that the run should have compared fails it.
        if (name.failed) {
            m_errorsReported = true;
            m_result = kEngineFailureReported;
        }
        VReportMessageParams entry(kSummaryEntry);
        entry.AddArgument(name.shown.GetString());
        entry.AddArgument(name.reason.GetString());
        // Held until Finish, which writes these lines together after the walk.
        m_skippedLines.push_back(entry.GetOneLineTextTrimmed());
    }
}

// Merges one entry of one side into the shared tree and returns whether it was taken. The first
// side to list a name creates the child, and the other fills in its half. The listing calls it,
// and so does FilterDirectoryEntry during a transfer, with `markNew` so that items first found
// there show as changed.
bool CompareOperation::AddListedEntry(FileAttributes* entry, const char* parentPath, ComparisonItem* folder,
                                      int side, bool markNew)
{
    if (!entry || !folder)
        return false;
    const char* name = entry->GetName();
    bool isFolder = entry->IsDirectory();
    // A name with a separator is a path a server made up, leading out of
    // the folder on the side it would be copied or deleted on.
    if (IsDotName(name) || !*name || strchr(name, '/') || entry->IsLinkToDirectory())
        return false;
    if (!PassesFilter(name, isFolder))
        return false;
    if (EndsWithTemporarySuffix(name))
        return false;
    // Copies set aside by conflict resolution stay out of the comparison.
    if (isFolder && strcmp(name, kConflictFolder) == 0)
        return false;
    Comparison* comparison = folder->GetComparison();
    // A mask such as "*.txt" applies to the root folder only and leaves folders out, so nothing
    // deeper is reached. Without flags fnmatch minds case: "a.txt" matches, "A.TXT" does not.
    if (comparison->IsMasked() && folder->IsRoot()) {
        if (isFolder || fnmatch(comparison->GetMask().GetString(), name, 0) != 0)
            return false;
    }
    // Leaving out the root's subfolders is enough, since deeper folders are only reached through
    // them.
    if (!m_recurse && isFolder && folder->IsRoot())
        return false;
    VUnknownPointer<FileAttributes> copy(new FileAttributes(*entry));
    copy->SetParentPath(parentPath, -1);
    ComparisonItem* child = folder->FindChild(name, isFolder ? 2 : 1);
    // A child left with no attributes on either side is a leftover; it is removed, with notice to
    // the sink, and a fresh item takes its place.
    if (child && !child->GetAnyAttributes()) {
        RemoveItems(folder, {child});
        child = nullptr;
    }
    if (child) {
        if (side == 0)
            child->SetSourceAttributes(copy);
        else
            child->SetTargetAttributes(copy);
    } else {
        child = folder->AddChild(nullptr, side == 0 ? copy.Get() : nullptr, side == 1 ? copy.Get() : nullptr);
        if (markNew)
            child->SetChanged(true);
    }
    // Counts listed entries and not pairs: a file of 10 bytes on both sides adds 2 files and 20
    // bytes. Rescans do not count again.
    if (!m_rescanning && !isFolder) {
        ++m_filesCounted;
        m_bytesCounted += entry->GetSize();
        if (m_sink)
            m_sink->OnProgress(1, 0);
    }
    return true;
}

// Keeps the snapshot in step with items that need no action. Equal sides are stored from the
// source (0), and an item on neither side is passed with -1. An item with an action enabled is
// left alone: its snapshot changes in SetItemState, after the transfer.
void CompareOperation::RefreshSnapshot(ComparisonItem* item)
{
    bool enabled = false;
    int overwrite = 0;
    uint32_t action = GetSynchronizeAction(item, 63, -1, enabled, overwrite);
    if (enabled)
        return;
    VReportMessageParams errors(0);
    bool ok = true;
    FileAttributes* stored = item->GetSnapshotAttributes();
    FileAttributes* source = item->GetSourceAttributes();
    bool current = stored && source && *stored->GetModificationTime() == *source->GetModificationTime() &&
                   stored->GetSize() == source->GetSize() && stored->IsDirectory() == source->IsDirectory() &&
                   strcmp(stored->GetName(), source->GetName()) == 0;
    // A snapshot entry that already holds the source's values is not written again.
    if (action == kActionEqual && !current)
        ok = item->UpdateSnapshot(0, &errors);
    else if (action == kActionNeither)
        ok = item->UpdateSnapshot(-1, &errors);
    if (!ok)
        LogMessage(errors, kLogInformation);
}

// Closes one item's pass. EndRescan gives 2 for an item that is gone and 1 for a new one. Gone
// items are only collected, because the caller is walking the child list by index and removing one
// would shift the rest.
void CompareOperation::ReportItem(ComparisonItem* item, bool queueSubfolders, std::vector<ComparisonItem*>& removals)
{
    bool changed = false;
    int kind = item->EndRescan(0, changed);
    if (!item->IsRoot() || item->GetAnyAttributes())
        RefreshSnapshot(item);
    if (kind == 2) {
        item->ResetSideStates();
        removals.push_back(item);
        return;
    }
    if (m_sink) {
        if (kind == 1 || !m_rescanning || changed)
            m_sink->OnItemAdded(item);
        else
            m_sink->OnItemUpdated(item);
    }
    bool folder = false;
    // The first walk queues every folder; a rescan only goes deeper when it is recursive or the
    // folder is new. One-sided folders are queued too, and ProcessNextDirectory finishes them
    // without a listing.
    if (queueSubfolders && item->IsFolder(folder) && folder && (!m_rescanning || m_rescanRecursive || kind == 1))
        m_pending.push_back(item);
    item->ResetSideStates();
}

// Reports the folder's items, removes those that are gone and posts the next folder. m_folder is
// null afterwards, which makes late callbacks for this folder return early.
void CompareOperation::FinishDirectory()
{
    ComparisonItem* item = m_folder;
    if (!item || !m_comparison)
        return;
    m_comparison->BeginBatch();
    std::vector<ComparisonItem*> removals;
    // In a first walk a subfolder was already reported when its parent was finished, so here only
    // its side states are reset.
    if (m_rescanning || item->IsRoot())
        ReportItem(item, false, removals);
    else
        item->ResetSideStates();
    if (!removals.empty()) {
        if (item->GetParent())
            RemoveItems(item->GetParent(), removals);
    } else {
        bool folder = false;
        if (item->IsFolder(folder) && folder) {
            for (size_t i = 0; i < item->GetChildCount(); ++i)
                ReportItem(item->GetChild(i), true, removals);
            RemoveItems(item, removals);
        }
    }
    m_comparison->EndBatch();
    m_folder = nullptr;
    if ((m_rescanMode & 1) == 0 || !m_rescanning)
        m_helper->Post(CompareOperationHelper::kNextDirectory);
}

// The sink hears of each item and all its descendants before the item leaves the tree, while the
// pointers still hold. The ancestors are reported as updated, since what they contain has changed.
void CompareOperation::RemoveItems(ComparisonItem* parent, const std::vector<ComparisonItem*>& items)
{
    if (items.empty())
        return;
    if (m_sink)
        for (ComparisonItem* at = parent; at; at = at->GetParent())
            m_sink->OnItemUpdated(at);
    for (ComparisonItem* item : items) {
        // In a rescan with this bit of the mode set, items that are gone stay in the tree and are
        // only shown as updated.
        if (m_rescanning && (m_rescanMode & 2)) {
            if (m_sink)
                m_sink->OnItemUpdated(item);
            continue;
        }
        if (m_sink) {
            struct Walker {
                ICompareOperationSink* sink;
                void Walk(ComparisonItem* at)
                {
                    sink->OnItemRemoved(at);
                    for (size_t i = 0; i < at->GetChildCount(); ++i)
                        Walk(at->GetChild(i));
                }
            } walker{m_sink};
            walker.Walk(item);
        }
        // Taken off the waiting list first, so the walk does not go into a folder that is no
        // longer in the tree.
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = *it == item ? m_pending.erase(it) : it + 1;
        parent->RemoveChild(item);
    }
}

// Queue items and their ends

bool CompareOperation::BuildQueueItem(ComparisonItem* item, uint32_t flags, uint32_t mask, int32_t forcedAction,
                                      IQueueItemSink* queueSink, FileOperationOverrides* overrides,
                                      FileOperationQueueItem** out)
{
    if (out)
        *out = nullptr;
    bool enabled = false;
    int overwrite = 0;
    uint32_t action = GetSynchronizeAction(item, mask, forcedAction, enabled, overwrite);
    // Restart 2 marks an item that failed or was cancelled with nothing to resume; it is queued
    // again only when the caller asks for retries.
    if (enabled && item->restart == 2 && (flags & kBuildRetryFailed) == 0)
        enabled = false;
    VString path;
    GetItemPath(item, path);
    if (action == kActionConflict) {
        if ((flags & kBuildResolveConflicts) == 0) {
            VReportMessageParams skip(kSkipConflicted);
            skip.AddArgument(path.GetString());
            LogMessage(skip, kLogInformation);
            return false;
        }
        VReportMessageParams message(0);
        if (item->GetSourceAttributes() && item->GetTargetAttributes()) {
            item->MoveConflictedFile(&message);
            // Moving the conflicted file changes what the item needs, so the action is worked out
            // again. If it is still a conflict, the item is skipped.
            action = GetSynchronizeAction(item, mask, forcedAction, enabled, overwrite);
        } else {
            message.Reset(kUnresolved);
            message.AddArgument(path.GetString());
            enabled = false;
        }
        LogMessage(message, kLogInformation);
        if (!enabled) {
            if (action == kActionConflict) {
                VReportMessageParams skip(kSkipConflicted);
                skip.AddArgument(path.GetString());
                LogMessage(skip, kLogInformation);
            }
            return false;
        }
    }
    if (!enabled) {
        if (action == kActionInvalid || action == kActionConflict) {
            VReportMessageParams skip(action == kActionInvalid ? kSkipInvalid : kSkipConflicted);
            skip.AddArgument(path.GetString());
            LogMessage(skip, kLogInformation);
        }
        return false;
    }
    if (!out)
        return true;
    Comparison* comparison = item->GetComparison();
    // The destination is a folder, so it comes from the parent's other side: copying "x.txt" from
    // source folder "a" goes into the target's "a". A root has no parent and uses its own other
    // side.
    const ComparisonItem* reference = item->IsRoot() ? item : item->GetParent();
    bool fromSource = action == kActionCopyToTarget || action == kActionDeleteSource;
    FileAttributes* from = fromSource ? item->GetSourceAttributes() : item->GetTargetAttributes();
    FileAttributes* to = fromSource ? reference->GetTargetAttributes() : reference->GetSourceAttributes();
    if (!from || !to)
        return enabled;
    uint32_t fromSession = fromSource ? comparison->GetSourceSessionId() : comparison->GetTargetSessionId();
    uint32_t toSession = fromSource ? comparison->GetTargetSessionId() : comparison->GetSourceSessionId();
    FileObjectList fromList, toList;
    fromList.push_back(AddRefPointer<FileSystemObject>(from));
    toList.push_back(AddRefPointer<FileSystemObject>(to));
    auto* queueItem = new FileOperationQueueItem(
        queueSink, static_cast<void*>(static_cast<ITransferOperationDirectorySink*>(this)), overrides);
    bool isDelete = action == kActionDeleteSource || action == kActionDeleteTarget;
    // A deletion has no second end, so the source session and list stand in for the destination as
    // well.
    auto* request = new TransferRequest(fromSession, fromList, isDelete ? fromSession : toSession,
                                        isDelete ? fromList : toList, 0);
    request->transferMode = from->IsDirectory() ? -1 : item->transferType;
    request->automaticDefault = m_profile.transferType;
    // An item with saved restart parameters (1) uses its own action for the existing partial file
    // in place of the profile's.
    request->existingFileAction = item->restart == 1 ? 4 : m_profile.existingFileAction;
    request->jobKind = TransferRequest::kJobOrdinary;
    request->temporaryName = m_profile.transferToTemporary ? 1 : 0;
    request->temporarySuffix = kTemporarySuffix;
    queueItem->SetTransferRequest(request);
    if (isDelete)
        queueItem->SetKind(FileOperationQueueItem::kDelete);
    // Kept as a plain pointer that SetItemState reads back, so the item must stay in the tree as
    // long as its queue item may report.
    queueItem->SetOwnerContext(item);
    SetItemState(queueItem, action == kActionCopyToTarget   ? kStateQueuedToTarget
                            : action == kActionCopyToSource ? kStateQueuedToSource
                                                            : kStateQueuedDelete);
    *out = queueItem;
    return true;
}

// Turns the result of a queue item into an item state. The direction of a finished copy is read
// from the queued state, so that state must not be changed while the transfer is waiting or
// running.
int CompareOperation::OnQueueItemFinished(FileOperationQueueItem* queueItem, uint32_t result)
{
    if (!queueItem)
        return 0;
    auto* item = static_cast<ComparisonItem*>(queueItem->GetOwnerContext());
    bool isDelete = queueItem->GetKind() == FileOperationQueueItem::kDelete;
    int32_t state;
    if (result == kEngineCancelled)
        state = kStateCancelled;
    else if (result != kStatusSuccess)
        state = isDelete ? kStateDeleteFailed : kStateTransferFailed;
    else if (isDelete)
        state = kStateDeleted;
    else
        state = item && item->state == kStateQueuedToSource ? kStateDoneToSource : kStateDoneToTarget;
    return SetItemState(queueItem, state);
}

// Returns 0 when there is nothing to follow up, 1 when the state was only noted, and 2 when the
// item has ended, successfully or not, and its parent is queued for a rescan.
int CompareOperation::SetItemState(FileOperationQueueItem* queueItem, int32_t state)
{
    auto* item = queueItem ? static_cast<ComparisonItem*>(queueItem->GetOwnerContext()) : nullptr;
    if (!item || !item->GetComparison())
        return 0;
    item->state = state;
    if (state != kStateCompared)
        item->lastAction = state;
    bool folder = false;
    if (item->IsRoot() && item->IsFolder(folder) && folder)
        return 0;
    // These range checks depend on the order of the state values: the finished states lie
    // together, and so do the cancelled and failed ones.
    if (state >= kStateDoneToTarget && state <= kStateDeleted) {
        // The side the snapshot is taken from is the one the data came from: 0 after a copy to the
        // target, 1 after a copy to the source, and -1 after a deletion.
        int side = state == kStateDoneToTarget ? 0 : (state == kStateDoneToSource ? 1 : -1);
        Comparison* comparison = item->GetComparison();
        comparison->BeginBatch();
        struct Updater {
            CompareOperation* self;
            int side;
            void Update(ComparisonItem* at)
            {
                VReportMessageParams errors(0);
                if (!at->UpdateSnapshot(side, &errors))
                    self->LogMessage(errors, kLogInformation);
                for (size_t i = 0; i < at->GetChildCount(); ++i)
                    Update(at->GetChild(i));
            }
        } updater{this, side};
        // Covers the whole subtree, because a folder is transferred or deleted as one queue item.
        updater.Update(item);
        comparison->EndBatch();
        // Done after the update, so that the time the transfer ended with is what stays in the
        // snapshot.
        if (queueItem->GetCompletionTime())
            item->SetSnapshotTime(queueItem->GetCompletionTime());
    } else if (state >= kStateCancelled && state <= kStateDeleteFailed) {
        TransferRestartParameters* restart = queueItem->GetRestartParameters();
        // 1 means the transfer can be resumed, 2 that it failed with nothing to resume from.
        // BuildQueueItem reads both values.
        item->restart = restart && !restart->IsEmpty() ? 1 : 2;
    } else {
        return 1;
    }
    QueueParentRescan(item);
    return 2;
}

// The folder filter of a running transfer

namespace {

// What a running transfer hands back for each entry of a folder. The item is a plain pointer, so
// it has to outlive the context.
struct DirectoryContext {
    ComparisonItem* item;
    int side;   // 0 source, 1 target
    VString path;
};

}  // namespace

// Finds the tree item for a folder that a transfer is about to list. `*context` stays null when
// the folder is not below the queued item or not in the tree; FilterDirectoryEntry then returns
// false for its entries.
void CompareOperation::OpenDirectoryContext(FileAttributes* folder, void* owner, int32_t action, void** context)
{
    if (!context)
        return;
    *context = nullptr;
    auto* item = static_cast<ComparisonItem*>(owner);
    if (!item || !folder || !item->GetComparison())
        return;
    // With -1 the direction is taken from the item's queued state. Copying to the target lists the
    // source, hence side 0 below.
    if (action == -1)
        action = item->state == kStateQueuedToSource ? int32_t(kActionCopyToSource) : int32_t(kActionCopyToTarget);
    int side = action == int32_t(kActionCopyToTarget) ? 0 : 1;
    VString own;
    if (!(side == 0 ? item->GetSourcePath(own) : item->GetTargetPath(own)))
        return;
    VString full = item->GetComparison()->JoinPath(side, folder->GetParentPath(), folder->GetName());
    if (full.GetLength() < own.GetLength() || full.Left(int(own.GetLength())) != own)
        return;
    // The rest after the item's own path is searched from the item: "/data/site" (10 characters)
    // and "/data/site/img" leave "/img".
    ComparisonItem* found = item->FindByPath(side, full.Mid(int(own.GetLength())).GetString(), 2, nullptr);
    if (found)
        *context = new DirectoryContext{found, side, full};
}

bool CompareOperation::FilterDirectoryEntry(FileAttributes* entry, void* context)
{
    auto* folder = static_cast<DirectoryContext*>(context);
    if (!folder || !folder->item)
        return false;
    return AddListedEntry(entry, folder->path.GetString(), folder->item, folder->side, true);
}

// Frees the context made by OpenDirectoryContext. A null `*context` is fine, and clearing it keeps
// a second call from deleting it twice.
void CompareOperation::CloseDirectoryContext(void** context)
{
    if (!context)
        return;
    delete static_cast<DirectoryContext*>(*context);
    *context = nullptr;
}


// SingleServerCompareOperation

void SingleServerCompareOperation::AttachConnections()
{
    // 0 stands for no remote side, otherwise it is the side plus one, like the cookies.
    m_remoteSide = 0;
    for (int side = 0; side < 2; ++side) {
        Side& s = m_sides[side];
        if (s.connection)
            continue;
        if (s.sessionId) {
            s.connection = GetSessionCache()->GetPooledConnection(s.sessionId, this, uint32_t(side + 1));
            m_remoteSide = side + 1;
            continue;
        }
        // The local connection is made once for each side and kept for later pairs. Its sink is
        // set each time, because ReturnConnections takes it off.
        if (!m_local[side]) {
            m_local[side] = new LocalConnection;
            VReportMessageParams errors(0);
            m_local[side]->Initialize(nullptr, &errors);
        }
        m_local[side]->SetSink(this, uint32_t(side + 1));
        s.connection = AddRefPointer<Connection>(m_local[side].Get());
    }
}

// Two local sides have no connection to lose and count as alive. Otherwise a missing connection
// counts as lost, which stops the walk's steps.
bool SingleServerCompareOperation::IsConnectionAlive()
{
    if (m_remoteSide == 0)
        return true;
    Connection* connection = m_sides[m_remoteSide - 1].connection;
    return connection && connection->IsConnected();
}

VString SingleServerCompareOperation::GetSiteName()
{
    return m_remoteSide == 0 ? VString("Local") : m_sides[m_remoteSide - 1].sessionName;
}
