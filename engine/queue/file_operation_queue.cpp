#include "engine/queue/file_operation_queue.h"

#include <algorithm>

#include "config/model/global_config.h"
#include "engine/base/engine_status.h"
#include "engine/queue/queue_item.h"

namespace {

// Helper codes: deferred call and timer 1 run a processing pass, 2 a drain.
const uint32_t kCodeProcess = 1;
const uint32_t kCodeDrain = 2;

}  // namespace

FileOperationQueue::FileOperationQueue()
    : m_running(0), m_pass(0), m_removals(0), m_openFiles(0), m_tailOpenFiles(0), m_leaders(0)
{
    m_sinks.reserve(3);
}

FileOperationQueue::~FileOperationQueue()
{
    if (m_helper)
        m_helper->Shutdown();
    m_helper.Reset();
    // Released from a list of their own: an item's end may look at the queue.
    ItemList items;
    items.swap(m_items);
}

FileOperationQueue* CreateFileOperationQueue()
{
    FileOperationQueue* queue = new FileOperationQueue;
    queue->m_helper = VUnknownPointer<FileOperationQueueHelper>(new FileOperationQueueHelper(queue));
    if (!queue->m_helper->Initialize()) {
        delete queue;
        return nullptr;
    }
    return queue;
}

uint32_t FileOperationQueue::MaxParallel()
{
    IApp* app = GetApp();
    GlobalConfig* global = app ? app->GetGlobalConfig() : nullptr;
    return global ? uint32_t(global->GetMaxParallelTransfers()) : 1;
}

void FileOperationQueue::Insert(ItemList::iterator where, FileOperationQueueItem* item)
{
    item->m_retryCount = 0;
    item->m_running = false;
    item->m_done = false;
    item->m_queue = this;
    item->m_addedInPass = m_pass;
    m_items.insert(where, AddRefPointer(item));
}

void FileOperationQueue::Add(FileOperationQueueItem* item)
{
    if (item)
        Insert(m_items.end(), item);
}

void FileOperationQueue::AddChild(FileOperationQueueItem* parent, FileOperationQueueItem* item)
{
    if (!item)
        return;
    auto at = std::find(m_items.begin(), m_items.end(), parent);
    if (at != m_items.end())
        ++at;
    Insert(at, item);
    item->m_parent = parent;
}

void FileOperationQueue::Start()
{
    m_helper->Schedule(0);
}

bool FileOperationQueue::CanStartItem(FileOperationQueueItem* parent)
{
    // A group leader's own items need no look at the configured count.
    return RunsInLeadersSlot(parent) || m_running < MaxParallel();
}

bool FileOperationQueue::CanStartItem(FileOperationQueueItem* parent, uint32_t limit) const
{
    return RunsInLeadersSlot(parent) || m_running < limit;
}

bool FileOperationQueue::RunsInLeadersSlot(const FileOperationQueueItem* parent)
{
    return parent && parent->m_groupLeader && parent->m_childSlots == 0;
}

void FileOperationQueue::SetGroupLeader(FileOperationQueueItem* item)
{
    if (item && !item->m_groupLeader) {
        item->m_groupLeader = true;
        ++m_leaders;
    }
}

bool FileOperationQueue::Contains(FileOperationQueueItem* item) const
{
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
}

void FileOperationQueue::Remove(FileOperationQueueItem* item)
{
    auto at = std::find(m_items.begin(), m_items.end(), item);
    if (at == m_items.end())
        return;
    // Erased before the release: the item's end may look at the queue.
    VUnknownPointer<FileOperationQueueItem> gone = std::move(*at);
    m_items.erase(at);
    ++m_removals;
    if (gone->m_groupLeader && m_leaders > 0)
        --m_leaders;
}

void FileOperationQueue::CancelJobItems(FileOperationQueueItem* item)
{
    // Items without overrides belong to no job: cancelling one of them must
    // not reach the others.
    FileOperationOverrides* job = item ? item->m_overrides.Get() : nullptr;
    if (job == nullptr)
        return;
    std::vector<VUnknownPointer<FileOperationQueueItem>> members;
    for (const VUnknownPointer<FileOperationQueueItem>& other : m_items)
        if (other != item && other->m_overrides == job)
            members.push_back(other);
    for (auto& other : members)
        other->Cancel();
}

bool FileOperationQueue::CancelOwnedItems(IQueueItemSink* owner, bool detach)
{
    std::vector<VUnknownPointer<FileOperationQueueItem>> owned;
    for (const VUnknownPointer<FileOperationQueueItem>& item : m_items)
        if (item->m_sink == owner)
            owned.push_back(item);
    bool stopping = false;
    for (auto& item : owned) {
        if (detach)
            item->SetSink(nullptr);
        if (item->Cancel())
            stopping = true;
    }
    return stopping;
}

void FileOperationQueue::AddSink(IQueueSink* sink)
{
    m_sinks.push_back(sink);
}

void FileOperationQueue::RemoveSink(IQueueSink* sink)
{
    auto at = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (at != m_sinks.end())
        m_sinks.erase(at);
}

void FileOperationQueue::ReleaseSlotEarly(FileOperationQueueItem* item)
{
    if (!item || !item->m_running || item->m_slotReleased || item->m_groupLeader)
        return;
    // The slot it gives is the one it took: its leader's, or one of the queue's.
    FileOperationQueueItem* parent = item->m_parent;
    if (parent && parent->m_childSlots != 0)
        --parent->m_childSlots;
    else if (m_running > 0)
        --m_running;
    else
        return;
    item->m_slotReleased = true;
    for (uint32_t id : {item->GetSourceSessionId(), item->GetDestinationSessionId()})
        if (id != 0)
            ++m_tailConnections[id];
    if (item->m_holdsOpenFile)
        ++m_tailOpenFiles;
    m_helper->Schedule(0);
}

void FileOperationQueue::ForgetTail(FileOperationQueueItem* item)
{
    if (!item->m_slotReleased)
        return;
    ReleaseOpenFile(item);
    item->m_slotReleased = false;
    for (uint32_t id : {item->GetSourceSessionId(), item->GetDestinationSessionId()}) {
        auto at = m_tailConnections.find(id);
        if (at != m_tailConnections.end() && --at->second <= 0)
            m_tailConnections.erase(at);
    }
}

bool FileOperationQueue::TailsHoldConnections(uint32_t sessionId, int32_t inUse) const
{
    auto at = m_tailConnections.find(sessionId);
    return at != m_tailConnections.end() && at->second >= inUse;
}

bool FileOperationQueue::TakeOpenFile(FileOperationQueueItem* item)
{
    if (!item || item->m_holdsOpenFile)
        return true;
    // The slots keep the count to the parallel count; the tails' files,
    // still closing, may take it to twice that and no further.
    if (m_tailOpenFiles != 0 && m_openFiles >= 2 * MaxParallel()) {
        if (std::find(m_openWaiters.begin(), m_openWaiters.end(), item) == m_openWaiters.end())
            m_openWaiters.push_back(AddRefPointer(item));
        return false;
    }
    item->m_holdsOpenFile = true;
    ++m_openFiles;
    return true;
}

void FileOperationQueue::ReleaseOpenFile(FileOperationQueueItem* item)
{
    if (!item)
        return;
    auto waiting = std::find(m_openWaiters.begin(), m_openWaiters.end(), item);
    if (waiting != m_openWaiters.end())
        m_openWaiters.erase(waiting);
    if (!item->m_holdsOpenFile)
        return;
    item->m_holdsOpenFile = false;
    --m_openFiles;
    if (item->m_slotReleased && m_tailOpenFiles > 0)
        --m_tailOpenFiles;
    // Each waiter asks again; one refused again waits again.
    std::vector<VUnknownPointer<FileOperationQueueItem>> waiters;
    waiters.swap(m_openWaiters);
    for (auto& waiter : waiters)
        waiter->OnOpenFileFree();
}

void FileOperationQueue::OnItemFinished(FileOperationQueueItem* item, uint32_t status, bool finished)
{
    if (item->m_slotReleased) {
        // Its slot was counted free when it gave it up.
        ForgetTail(item);
        if (!finished)
            item->m_running = false;
    } else if (item->m_running) {
        FileOperationQueueItem* parent = item->m_parent;
        if (parent && parent->m_childSlots != 0)
            --parent->m_childSlots;
        else if (m_running > 0)
            --m_running;
        if (!finished)
            item->m_running = false;
    }
    // A job that ended holds no file, whatever path it ended by.
    ReleaseOpenFile(item);
    // The mark holds for this cancel only: a later run cancels as a job.
    bool alone = item->m_cancelAlone;
    item->m_cancelAlone = false;
    if (status == kEngineCancelled && !alone)
        CancelJobItems(item);
    m_helper->Schedule(0);
    if (finished)
        Remove(item);
}

void FileOperationQueue::Process()
{
    if (m_items.empty())
        return;
    unsigned int delayed = 0;
    // Items added while this pass runs wait for the next one, as they would
    // behind a copy of the list; the list itself is walked so that a pass
    // costs no reference per waiting item.
    uint32_t pass = ++m_pass;
    // Read once a pass: a long queue would look the option up per item, and
    // a parallel job's file items bring a pass each.
    uint32_t limit = MaxParallel();
    for (auto at = m_items.begin(); at != m_items.end();) {
        // With every slot taken only a group leader's child could start.
        if (m_running >= limit && m_leaders == 0)
            break;
        FileOperationQueueItem* item = at->Get();
        // The cheap tests first: with every slot taken a long queue is not
        // searched once per waiting item.
        if (item->m_running || item->m_done || item->m_addedInPass == pass || !CanStartItem(item->m_parent, limit)) {
            ++at;
            continue;
        }
        if (item->IsDelayed()) {
            ++delayed;
            ++at;
            continue;
        }
        VUnknownPointer<FileOperationQueueItem> hold = *at;
        uint64_t removals = m_removals;
        if (item->Start()) {
            item->m_running = true;
            FileOperationQueueItem* parent = item->m_parent;
            if (parent && parent->m_childSlots == 0)
                parent->m_childSlots = 1;
            else
                ++m_running;
        }
        // A start that took items out leaves the place unknown: the walk
        // begins again, passing over the items already running.
        if (removals != m_removals)
            at = m_items.begin();
        else
            ++at;
    }
    if (CanStartItem(nullptr, limit)) {
        std::vector<IQueueSink*> sinks = m_sinks;
        for (IQueueSink* sink : sinks)
            sink->OnQueueSlotFree();
    }
    if (delayed != 0 && m_running == 0)
        m_helper->Schedule(FileOperationQueueHelper::kRetryDelayMs);
}

FileOperationQueueHelper::FileOperationQueueHelper(FileOperationQueue* queue)
    : m_queue(queue), m_processTimer(0), m_drainTimer(0), m_passScheduled(false), m_drainArmed(false),
      m_drainPosted(false)
{
}

// Here, where the items it holds are a complete type.
FileOperationQueueHelper::~FileOperationQueueHelper() {}

bool FileOperationQueueHelper::Schedule(unsigned int delayMs)
{
    if (m_passScheduled)
        return false;
    m_passScheduled = true;
    if (delayMs != 0) {
        m_processTimer = kCodeProcess;
        if (SetTimer(kCodeProcess, delayMs))
            return true;
        m_processTimer = 0;
    }
    if (!PostDeferredProcedure(this, kCodeProcess, 0, 0))
        m_passScheduled = false;
    return true;
}

void FileOperationQueueHelper::OnItemDone(FileOperationQueueItem* item, uint32_t status, bool retryAllowed,
                                          uint64_t time)
{
    m_completions.push_back({AddRefPointer(item), status, retryAllowed, time});
    // The tick gathers the completions of items that end together; the
    // last item running has none to wait for (a console copy would
    // otherwise end a tick later).
    bool alone = m_completions.size() == 1 && m_queue && m_queue->GetRunningCount() <= 1;
    if ((alone || item->DeliversPromptly()) && (m_drainPosted || PostDrain())) {
        m_drainArmed = true;
        return;
    }
    if (m_drainArmed)
        return;
    m_drainArmed = true;
    m_drainTimer = kCodeDrain;
    if (SetTimer(kCodeDrain, kDrainIntervalMs))
        return;
    m_drainTimer = 0;
    if (!PostDrain())
        m_drainArmed = false;
}

bool FileOperationQueueHelper::PostDrain()
{
    m_drainPosted = m_drainPosted || PostDeferredProcedure(this, kCodeDrain, 0, 0);
    return m_drainPosted;
}

void FileOperationQueueHelper::Shutdown()
{
    Drain();
    if (m_processTimer) {
        KillTimer(m_processTimer);
        m_processTimer = 0;
    }
    m_queue = nullptr;
}

uint32_t FileOperationQueueHelper::OnDeferred(uint32_t a, uint32_t, uint32_t)
{
    if (a == kCodeProcess) {
        m_passScheduled = false;
        if (m_queue)
            m_queue->Process();
    } else if (a == kCodeDrain) {
        m_drainPosted = false;
        Drain();
    }
    return 0;
}

uint32_t FileOperationQueueHelper::OnTimerFired(unsigned int id)
{
    if (id == kCodeProcess) {
        KillTimer(kCodeProcess);
        m_processTimer = 0;
        if (!PostDeferredProcedure(this, kCodeProcess, 0, 0))
            m_passScheduled = false;
    } else if (id == kCodeDrain) {
        Drain();
    }
    return 0;
}

void FileOperationQueueHelper::Drain()
{
    // Hold ourselves: a delivery may end the queue that owns us.
    VUnknownPointer<FileOperationQueueHelper> hold = AddRefPointer(this);
    unsigned int delivered = 0;
    while (!m_completions.empty() && delivered < kDrainBatch) {
        CompletionRecord record = std::move(m_completions.front());
        m_completions.pop_front();
        ++delivered;
        if (m_queue)
            record.item->DeliverCompletion(record.status, record.retryAllowed, record.time);
    }
    if (m_completions.empty()) {
        if (m_drainTimer) {
            KillTimer(m_drainTimer);
            m_drainTimer = 0;
        }
        m_drainArmed = false;
    } else if (m_drainTimer == 0) {
        // What is left of a burst waits for the tick; without a timer the
        // passes follow each other as deferred calls.
        m_drainArmed = true;
        m_drainTimer = kCodeDrain;
        if (!SetTimer(kCodeDrain, kDrainIntervalMs)) {
            m_drainTimer = 0;
            if (!PostDrain())
                m_drainArmed = false;
        }
    }
}
