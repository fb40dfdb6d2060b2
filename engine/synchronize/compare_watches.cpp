/*
 * Turns change notices for watched root folders into re-comparisons and runs the queue of those.
 * OnDirectoryChanged appends a record under m_changeLock and posts a step; ProcessWatchChanges
 * takes one record once the operation is idle and the folders have been quiet, finds the affected
 * items and queues requests. The owner, told by OnWatchEvent, calls Rescan, and ProcessRescanQueue
 * then works the requests off one by one until both queues are empty, which schedules the next
 * look at the changes. Watches live in slots of m_watches, and the slot index travels as the
 * cookie of their callbacks.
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

// Each pair of codes is indexed by a watch's sideIndex: the first is for the source, the second
// for the target.
const uint32_t kWatchFailed[2] = {0xE13D001D, 0xE13D001E};
const uint32_t kTimerWatchFailed[2] = {0xE13D001F, 0xE13D0020};
const uint32_t kWatchAdded[2] = {0x613D001B, 0x613D001C};
const uint32_t kWatchRemoved[2] = {0x613D0021, 0x613D0022};
const uint32_t kWatchRemoveFailed[2] = {0xE13D0023, 0xE13D0024};
const uint32_t kChangeDetected[2] = {0x613D0091, 0x613D0092};
const uint32_t kUnknownChange[2] = {0x613D0093, 0x613D0094};
const uint32_t kWatcherError[2] = {0x613D0095, 0x613D0096};
// Indexed by change kind minus one, so the order follows the kinds and not the code numbers: kind
// 2 picks entry 1, 0x613D0099.
const uint32_t kChangeKindText[4] = {0x613D0097, 0x613D0099, 0x613D0098, 0x613D009A};
const uint64_t kQuietPeriodMs = 2000;

// Wall clock in 100-nanosecond ticks counted from the file time epoch; one microsecond is 10
// ticks. Change records carry this value, and it is compared with the change times kept on the
// items.
uint64_t NowFileTime()
{
    using namespace std::chrono;
    uint64_t ticks = uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) * 10;
    return ticks + kFileTimeUnixEpoch;
}

// Steady clock, for measuring intervals only: setting the system time can't stretch or cut the
// quiet period or a retry delay. The values can't be mixed with those of NowFileTime.
uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const uint32_t kLogInformation = 4;
const uint32_t kLogError = 6;

}  // namespace

// Re-comparisons

void CompareOperation::QueueRescan(ComparisonItem* item, int side, bool recursive, uint64_t time, bool priority)
{
    if (!item)
        return;
    RescanRequest request{item->GetComparison(), time, side, recursive, {}};
    // The request keeps the names of the path and not the item pointer, because the item may be
    // removed from the tree before its turn comes. ProcessRescanQueue looks it up again.
    item->GetRelativePathNames(request.names);
    (priority ? m_priorityQueue : m_rescanQueue).push_back(std::move(request));
}

// Holds back while the item or any sibling is still queued, so that the last one to finish in a
// folder brings on the re-comparison, rather than each one its own.
void CompareOperation::QueueParentRescan(ComparisonItem* item)
{
    auto queued = [](const ComparisonItem* at) {
        return at->state >= kStateQueuedToTarget && at->state <= kStateQueuedDelete;
    };
    ComparisonItem* parent = item->GetParent();
    // The root has no siblings to wait for, so only its own state counts.
    if (!parent) {
        if (!queued(item))
            QueueRescan(item, -1, false, 0, false);
        return;
    }
    int ended = 0;
    for (size_t i = 0; i < parent->GetChildCount(); ++i) {
        const ComparisonItem* sibling = parent->GetChild(i);
        if (queued(sibling))
            return;
        if (sibling->state >= kStateCancelled && sibling->state <= kStateDeleted)
            ++ended;
    }
    // With several ended siblings one pass over the folder covers them together: three finished
    // files give one request, not three. An item missing on either side also needs the folder,
    // whose listing shows whether it is there now.
    if (ended > 1 || !(item->GetSourceAttributes() && item->GetTargetAttributes()))
        QueueRescan(parent, -1, false, 0, false);
    else
        QueueRescan(item, -1, false, 0, false);
}

// Returns true when a request was queued, false when neither the item nor a parent folder was
// found in the tree; ProcessWatchChanges reports the latter to the owner as unmatched.
bool CompareOperation::QueueRescanForPath(Comparison* comparison, int sideIndex, const char* path, uint64_t time)
{
    ComparisonItem* parent = nullptr;
    ComparisonItem* root = comparison->GetRoot();
    VString rootPath;
    if (sideIndex == 0)
        root->GetSourcePath(rootPath);
    else
        root->GetTargetPath(rootPath);
    // Paths are below the watched root; the tree is addressed from it.
    VString relative(path ? path : "");
    // With the root path "/srv/a", the notice "/srv/a/docs/x.txt" becomes "/docs/x.txt". A path
    // that doesn't begin with the root path is looked up as it came.
    if (relative.GetLength() >= rootPath.GetLength() && relative.Left(int(rootPath.GetLength())) == rootPath)
        relative = relative.Mid(int(rootPath.GetLength()));
    ComparisonItem* item = root->FindByPath(sideIndex, relative.GetString(), 0, &parent);
    if (item) {
        item->restart = 0;
        if (ComparisonItem* folder = item->GetParent())
            for (size_t i = 0; i < folder->GetChildCount(); ++i)
                folder->GetChild(i)->restart = 0;
        // An item known only from the other side has just appeared on this one, so it isn't queued
        // itself; the parent folder is, as for a name the tree doesn't hold at all.
        bool present = sideIndex == 0 ? item->GetSourceAttributes() != nullptr : item->GetTargetAttributes() != nullptr;
        if (present) {
            QueueRescan(item, sideIndex, false, time, false);
            return true;
        }
    }
    if (parent) {
        QueueRescan(parent, sideIndex, false, time, false);
        return true;
    }
    return false;
}

void CompareOperation::Rescan(uint32_t mode)
{
    // Stored even if ProcessRescanQueue returns at once because a comparison is running; the mode
    // applies to the requests taken from then on, not to those queued by this caller alone.
    m_rescanMode = mode;
    ProcessRescanQueue();
}

void CompareOperation::RescanAll(uint32_t mode)
{
    // Whole roots are queued recursively below, which covers the single requests dropped here.
    // Priority requests stay and still go first. Side -1 and time 0 keep the new requests clear of
    // the change time test in ProcessRescanQueue.
    m_rescanQueue.clear();
    for (size_t i = 0; i < m_cache.GetCount(); ++i)
        QueueRescan(m_cache.GetComparison(i)->GetRoot(), -1, true, 0, false);
    Rescan(mode);
}

void CompareOperation::ClearRescanQueue()
{
    m_rescanQueue.clear();
}

void CompareOperation::ProcessRescanQueue()
{
    // One comparison at a time: the walk works on members such as m_comparison, m_sides and
    // m_pending, which a second request would overwrite.
    if (m_running || m_cancelling)
        return;
    for (;;) {
        bool priority = !m_priorityQueue.empty();
        if (!priority && m_rescanQueue.empty()) {
            // Must be set before the changes are scheduled, since ProcessWatchChanges leaves the
            // records alone while the operation isn't idle.
            m_idle = true;
            m_rescanning = false;
            if (m_helper)
                m_helper->ScheduleChanges(0);
            if (m_sink)
                m_sink->OnRefreshComplete();
            return;
        }
        std::deque<RescanRequest>& queue = priority ? m_priorityQueue : m_rescanQueue;
        RescanRequest request = std::move(queue.front());
        queue.pop_front();
        m_idle = false;
        // The tree may have changed since the request was queued; if the path no longer leads to
        // an item, the request is dropped.
        ComparisonItem* item = request.comparison->GetRoot()->FindPath(request.names, 0, nullptr);
        if (!item)
            continue;
        // For side -1 this reads the target's time, but the test below ignores it, as it does a
        // request with time 0.
        uint64_t changeTime = request.side == 0 ? item->sourceChangeTime : item->targetChangeTime;
        // Skips a change no newer than the last one taken up for this item and side. A rename
        // whose two names are both unknown queues the same parent twice with the same time; the
        // second request ends here.
        if (request.side >= 0 && request.time && request.time <= changeTime)
            continue;
        if (request.side == 0)
            item->sourceChangeTime = request.time;
        else if (request.side == 1)
            item->targetChangeTime = request.time;
        m_rescanRecursive = request.recursive;
        m_comparison = request.comparison;
        m_task = m_comparison->GetTaskIndex();
        // From here the members are set up for this request's pair of folders; AttachConnections
        // comes after the sessions are filled in. A session id of 0 leaves the side without a
        // session, which is how StartWatch recognizes a local folder.
        ReleaseSessions();
        SessionCache* cache = GetSessionCache();
        m_sides[0].sessionId = m_comparison->GetSourceSessionId();
        m_sides[1].sessionId = m_comparison->GetTargetSessionId();
        for (Side& s : m_sides)
            s.session = s.sessionId ? cache->Find(s.sessionId) : nullptr;
        const SynchronizeTask* task = m_task < m_profile.tasks.size() ? &m_profile.tasks[m_task] : nullptr;
        // If the profile has no such task or source, subfolders are included.
        m_recurse = task && m_comparison->GetSourceIndex() < task->sources.size()
                        ? task->sources[m_comparison->GetSourceIndex()].recurse
                        : true;
        AttachConnections();
        m_pending.clear();
        m_rescanning = true;
        bool folder = false;
        // Bit 0 of the mode only classifies: FinishDirectory runs on the entries already in the
        // tree, nothing is listed, and the loop can go straight on to the next request.
        if (m_rescanMode & 1) {
            m_folder = item;
            FinishDirectory();
            m_comparison = nullptr;
            ReturnConnections();
            continue;
        }
        // A file has no listing of its own, so its parent folder is walked instead. A root without
        // a parent stays as it is.
        if (!item->IsFolder(folder) || !folder)
            item = item->GetParent() ? item->GetParent() : item;
        m_pending.push_back(item);
        // The rest happens in connection callbacks and deferred steps, so the loop has to stop
        // here; the remaining requests wait in their queues.
        ConnectSide(0);
        return;
    }
}

// Watches

size_t CompareOperation::GetWatchCount() const
{
    // Counts running watches only: a slot may be empty, and a watch that is still starting or
    // waits for a retry has handle 0.
    size_t count = 0;
    for (const auto& watch : m_watches)
        count += watch && watch->handle ? 1 : 0;
    return count;
}

void CompareOperation::AddWatch(int sideIndex, uint32_t sessionId, const char* path)
{
    for (const auto& watch : m_watches) {
        // Comparisons with the same folder on the same side and session share one watch; each is
        // listed once, so that a change isn't queued twice for it.
        if (watch && watch->sideIndex == sideIndex && watch->sessionId == sessionId && watch->path == path) {
            if (std::find(watch->comparisons.begin(), watch->comparisons.end(), m_comparison) ==
                watch->comparisons.end())
                watch->comparisons.push_back(m_comparison);
            return;
        }
    }
    // Empty slots are reused and the others never move, because the index is the cookie by which
    // callbacks, change records and retries find their watch.
    size_t index = 0;
    while (index < m_watches.size() && m_watches[index])
        ++index;
    if (index == m_watches.size())
        m_watches.emplace_back();
    m_watches[index] = std::make_unique<WatchInfo>();
    WatchInfo& watch = *m_watches[index];
    // All fields have to be filled before StartWatch, which for a local folder runs through
    // OnConnectComplete before it returns.
    watch.operation = this;
    watch.sideIndex = sideIndex;
    watch.sessionId = sessionId;
    watch.path = path;
    watch.comparisons.push_back(m_comparison);
    watch.index = index;
    StartWatch(index);
}

// Every way through ends in WatchInfo::OnConnectComplete, called here directly unless the
// connection is still being opened. That call may destroy the watch, so nothing touches it
// afterwards.
void CompareOperation::StartWatch(size_t index)
{
    WatchInfo* watch = index < m_watches.size() ? m_watches[index].get() : nullptr;
    if (!watch)
        return;
    uint32_t side = uint32_t(watch->sideIndex + 1);
    if (watch->sessionId == 0) {
        auto* local = new LocalConnection;
        VReportMessageParams errors(0);
        local->Initialize(nullptr, &errors);
        local->SetSink(watch, side);
        watch->connection = local;
        watch->OnConnectComplete(side, kStatusSuccess);
        return;
    }
    VUnknownPointer<Session> session(GetSessionCache()->Find(watch->sessionId));
    if (!session) {
        // Without a connection OnWatchStarted can't fall back to a timer watch either, so this
        // watch is logged as failed and dropped.
        watch->OnConnectComplete(side, kEngineNotConnected);
        return;
    }
    uint32_t refused = 0;
    if (session->CanWatchDirectories(&refused)) {
        uint32_t status = session->OpenConnectionEx(watch->connection.InOut(), watch, side, true);
        if (status != kStatusPending)
            watch->OnConnectComplete(side, status);
        return;
    }
    // The session can't watch folders, but a connection is still made, since OnWatchStarted needs
    // one for AddDirectoryWatch. The status passed on is a failure in any case, which leads it
    // there.
    VUnknownPointer<Connection> made;
    if (CreateConnectionForSession(session, made.Receive()) == kStatusSuccess && made) {
        made->SetSink(watch, side);
        watch->connection = std::move(made);
    }
    watch->OnConnectComplete(side, refused ? refused : kEngineFailure);
}

void CompareOperation::WatchInfo::OnConnectComplete(uint32_t, uint32_t status)
{
    if (status == kStatusPending)
        return;
    VReportMessageParams errors(0);
    uint32_t made = 0;
    if (status != kStatusSuccess) {
        errors.Reset(status);
    } else if (connection && connection->WatchDirectory(path.GetString(), operation, uint32_t(index), &made, &errors)) {
        errors.Reset(0);
    } else if (errors.GetCode() == kStatusPending) {
        // The connection was given the operation as its sink, and OnWatchStarted follows from
        // there later.
        return;
    } else if (errors.GetCode() == 0) {
        // OnWatchStarted takes code 0 for success, so a refusal without a code needs one.
        errors.Reset(kEngineFailure);
    }
    // May delete this WatchInfo, so it has to stay the last statement.
    operation->OnWatchStarted(made, uint32_t(index), &errors);
}

void CompareOperation::OnWatchStarted(uint32_t handle, uint32_t cookie, VReportMessageParams* errors)
{
    WatchInfo* watch = cookie < m_watches.size() ? m_watches[cookie].get() : nullptr;
    if (!watch)
        return;
    int s = watch->sideIndex;
    if (errors && errors->GetCode()) {
        VReportMessageParams failed(kWatchFailed[s]);
        failed.AddArgument(watch->path.GetString());
        failed.AddTextArgument(errors->GetTextNoNewline());
        LogMessage(failed, kLogError);
        // Second attempt after a failed native watch: AddDirectoryWatch writes its handle over the
        // parameter, and the code below goes on as if the first attempt had worked. If it fails
        // too, the slot is emptied.
        VReportMessageParams timer(0);
        if (!watch->connection ||
            !watch->connection->AddDirectoryWatch(watch->path.GetString(), this, cookie, &handle, &timer)) {
            VReportMessageParams dropped(kTimerWatchFailed[s]);
            dropped.AddArgument(watch->path.GetString());
            dropped.AddArgument(timer.GetCode() ? timer.GetTextNoNewline() : "off");
            LogMessage(dropped, kLogError);
            RemoveWatch(watch);
            m_watches[cookie].reset();
            return;
        }
    }
    VReportMessageParams added(kWatchAdded[s]);
    added.AddArgument(watch->path.GetString());
    added.AddFormattedArgument64("%1!I64x!", handle);
    LogMessage(added, kLogInformation);
    watch->handle = handle;
    // Changes made while the watch was down were never reported, so every comparison sharing it is
    // compared again from its root. The owner is told only when idle; otherwise the requests
    // simply wait in the queue.
    if (watch->restartPending) {
        watch->restartPending = false;
        for (Comparison* comparison : watch->comparisons)
            QueueRescan(comparison->GetRoot(), -1, true, 0, false);
        if (m_idle && m_sink)
            m_sink->OnWatchEvent(false);
    }
}

// Ends the watch at the connection but keeps the WatchInfo in its slot, so that StartWatch can
// bring it back with the same path, comparisons and index.
void CompareOperation::RemoveWatch(WatchInfo* watch)
{
    if (!watch || !watch->connection)
        return;
    int s = watch->sideIndex;
    if (watch->handle) {
        VReportMessageParams errors(0);
        char id[24];
        snprintf(id, sizeof id, "%x", watch->handle);
        if (watch->connection->UnwatchDirectory(watch->handle, &errors)) {
            VReportMessageParams removed(kWatchRemoved[s]);
            removed.AddArgument(id);
            LogMessage(removed, kLogInformation);
        } else {
            VReportMessageParams failed(kWatchRemoveFailed[s]);
            failed.AddArgument(id);
            failed.AddTextArgument(errors.GetTextNoNewline());
            LogMessage(failed, kLogInformation);
        }
    }
    watch->handle = 0;
    // The sink has to go before the disconnect: a loss reported to the watch would reach
    // OnConnectionLost, which starts it again.
    watch->connection->SetSink(nullptr, 0);
    watch->connection->Disconnect(true);
    watch->connection.Reset();
}

void CompareOperation::DeleteWatches()
{
    for (auto& watch : m_watches) {
        if (watch)
            RemoveWatch(watch.get());
        watch.reset();
    }
    m_watches.clear();
}

void CompareOperation::RunDueRetries()
{
    uint64_t now = NowMs();
    while (!m_retries.empty()) {
        auto record = m_retries.front();
        if (record.first > now) {
            // The front entry isn't due yet, so the timer is set for what is left: due at 15000
            // with the clock at 14990 gives 10 ms.
            m_helper->SetTimer(CompareOperationHelper::kRetryTimer, unsigned(record.first - now));
            return;
        }
        m_retries.erase(m_retries.begin());
        // The slot may have been emptied in the meantime or its watch connected again; only a
        // watch without a connection is started.
        if (record.second < m_watches.size() && m_watches[record.second] && !m_watches[record.second]->connection)
            StartWatch(record.second);
    }
}

void CompareOperation::OnDirectoryChanged(uint32_t handle, uint32_t kind, const char* path, const char* secondPath,
                                          uint32_t cookie, uintptr_t)
{
    {
        ScopedLock guard(&m_changeLock);
        // A polled watch asks again every interval: one waiting request to
        // look is enough, and repeating it must not hold off the quiet period.
        if (kind == kWatchChangePoll)
            for (const ChangeRecord& waiting : m_changes)
                if (waiting.kind == kWatchChangePoll && waiting.cookie == cookie)
                    return;
        // Two clocks on purpose: the file time is later held against the change times of the
        // items, the steady time measures the quiet period. Paths are copied, and null becomes an
        // empty string.
        m_changes.push_back({cookie, handle, kind, path ? path : "", secondPath ? secondPath : "", NowFileTime()});
        m_lastChange = NowMs();
    }
    // Posting is safe from any thread: the dispatcher runs it on the main one.
    if (m_helper)
        m_helper->Post(CompareOperationHelper::kWatchChanges);
}

void CompareOperation::ProcessWatchChanges()
{
    ChangeRecord record;
    uint64_t wait = 0;
    {
        ScopedLock guard(&m_changeLock);
        // Records that arrive during a comparison stay in the list; ProcessRescanQueue schedules
        // another look when it runs out of requests.
        if (m_changes.empty() || !m_idle)
            return;
        uint64_t quiet = NowMs() - m_lastChange;
        // Any new change starts the period over. If the last one came 500 ms ago, the step is put
        // off by 1500 ms and no record is taken. Since wait is then at least 1, it also tells the
        // two cases apart after the lock is released.
        if (quiet < kQuietPeriodMs) {
            wait = kQuietPeriodMs - quiet;
        } else {
            record = m_changes.front();
            m_changes.pop_front();
        }
    }
    if (wait) {
        m_helper->ScheduleChanges(unsigned(wait));
        return;
    }
    // The watch may have been dropped since the change was recorded; its slot is then empty.
    WatchInfo* watch = record.cookie < m_watches.size() ? m_watches[record.cookie].get() : nullptr;
    if (!watch)
        return;
    int s = watch->sideIndex;
    bool unmatched = true;
    if (record.kind >= 1 && record.kind <= 4) {
        VReportMessageParams seen(kChangeDetected[s]);
        seen.AddArgument(GetMessageText(kChangeKindText[record.kind - 1]).c_str());
        VString what = record.path;
        if (record.kind == 4)
            what += VString("', '") + record.secondPath;
        seen.AddArgument(what.GetString());
        LogMessage(seen, kLogInformation);
        // Kind 4 carries two paths and both must be found; for the other kinds second starts out
        // true, so the result rests on the first path alone.
        bool first = false, second = record.kind != 4;
        for (Comparison* comparison : watch->comparisons) {
            // The |= always makes the call, so each comparison sharing the watch gets its request
            // even after an earlier one matched.
            first |= QueueRescanForPath(comparison, s, record.path.GetString(), record.time);
            if (record.kind == 4)
                second |= QueueRescanForPath(comparison, s, record.secondPath.GetString(), record.time);
        }
        unmatched = !first || !second;
    } else if (record.kind == 6) {
        VReportMessageParams failed(kWatcherError[s]);
        LogMessage(failed, kLogInformation);
        GlobalConfig* global = GetApp() ? GetApp()->GetGlobalConfig() : nullptr;
        int32_t seconds = global ? global->GetTimeout() : 0;
        RemoveWatch(watch);
        // Makes OnWatchStarted queue a full re-comparison once the watch is back, to catch what
        // was missed in between.
        watch->restartPending = true;
        if (seconds <= 0) {
            StartWatch(watch->index);
        } else {
            // With a timeout of 15 the entry falls due 15000 ms from now, and RunDueRetries then
            // starts the watch. A timeout of 0 or less restarts it at once.
            m_retries.emplace_back(NowMs() + uint64_t(seconds) * 1000, watch->index);
            m_helper->SetTimer(CompareOperationHelper::kRetryTimer, unsigned(seconds) * 1000);
        }
    } else {
        VReportMessageParams unknown(kUnknownChange[s]);
        LogMessage(unknown, kLogInformation);
    }
    if (m_sink)
        m_sink->OnWatchEvent(unmatched);
}
