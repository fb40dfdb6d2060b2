// The application's one queue of work. Items start in queue order while a
// global slot is free ("Maximum Parallel Transfers"); the children of a
// group leader may share their leader's slot. A failed item may be retried;
// completions reach their owners one event later, in batches; cancelling
// one item of a job cancels the job's other items. Main thread only:
// re-entry is prevented by deferral, never by a lock.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "engine/base/helper_base.h"
#include "foundation/base/unknown.h"

class FileOperationQueueItem;
class FileOperationQueueHelper;
class IQueueItemSink;

// Told when a processing pass ends with a free global slot.
class IQueueSink {
public:
    virtual void OnQueueSlotFree() = 0;

protected:
    ~IQueueSink() {}
};

class FileOperationQueue {
public:
    virtual ~FileOperationQueue();
    FileOperationQueue(const FileOperationQueue&) = delete;
    FileOperationQueue& operator=(const FileOperationQueue&) = delete;

    // Appends the item (one reference) as waiting; nothing starts until
    // Start.
    void Add(FileOperationQueueItem* item);
    // As Add, directly after the parent's entry (at the end when the parent
    // is not queued).
    void AddChild(FileOperationQueueItem* parent, FileOperationQueueItem* item);
    // Schedules a processing pass.
    void Start();
    // With a parent: its own slot is free, or a global one. Null: a global
    // slot is free.
    bool CanStartItem(FileOperationQueueItem* parent);
    void SetGroupLeader(FileOperationQueueItem* item);
    bool HasOtherItems() const { return m_items.size() > 1; }
    bool Contains(FileOperationQueueItem* item) const;
    void Remove(FileOperationQueueItem* item);
    // Cancels the other items that share this item's job. An item without a
    // job is a job of its own.
    void CancelJobItems(FileOperationQueueItem* item);
    // Cancels every item of the owner, clearing their sinks first when
    // detach is set; true when a running transfer was told to stop.
    bool CancelOwnedItems(IQueueItemSink* owner, bool detach);
    void AddSink(IQueueSink* sink);
    void RemoveSink(IQueueSink* sink);

    // A job of one file, or a job's file item, whose last request has gone
    // out gives up its slot early, so the next item can start meanwhile;
    // until it ends it is a tail that still holds its connections and its
    // open file.
    void ReleaseSlotEarly(FileOperationQueueItem* item);
    // The tails hold every connection in use of the session: a session
    // without parallel connections is not busy for the next item then.
    bool TailsHoldConnections(uint32_t sessionId, int32_t inUse) const;
    // A transfer asks before it opens a file: true while fewer files are
    // open than twice the parallel count, or while no tail holds a file
    // (then the slots alone keep the count). False puts the item among the
    // waiters, which hear OnOpenFileFree when a file is let go.
    bool TakeOpenFile(FileOperationQueueItem* item);
    // Its file is closed, or its job is over; harmless when it holds none.
    void ReleaseOpenFile(FileOperationQueueItem* item);

    // Called by an item when it has handled a completion.
    virtual void OnItemFinished(FileOperationQueueItem* item, uint32_t status, bool finished);
    // One processing pass; only from the helper's deferred call.
    virtual void Process();

    FileOperationQueueHelper* GetHelper() const { return m_helper.Get(); }
    uint32_t GetRunningCount() const { return m_running; }
    size_t GetItemCount() const { return m_items.size(); }

protected:
    FileOperationQueue();
    friend FileOperationQueue* CreateFileOperationQueue();

private:
    typedef std::list<VUnknownPointer<FileOperationQueueItem>> ItemList;
    void Insert(ItemList::iterator where, FileOperationQueueItem* item);
    bool CanStartItem(FileOperationQueueItem* parent, uint32_t limit) const;
    static bool RunsInLeadersSlot(const FileOperationQueueItem* parent);
    static uint32_t MaxParallel();

    VUnknownPointer<FileOperationQueueHelper> m_helper;
    void ForgetTail(FileOperationQueueItem* item);

    uint32_t m_running;
    uint32_t m_pass;         // processing passes so far
    uint64_t m_removals;     // items taken out so far
    uint32_t m_openFiles;    // files open through TakeOpenFile
    uint32_t m_tailOpenFiles;
    uint32_t m_leaders;      // group leaders in the queue
    std::map<uint32_t, int32_t> m_tailConnections;   // by session id
    std::vector<VUnknownPointer<FileOperationQueueItem>> m_openWaiters;
    ItemList m_items;
    std::vector<IQueueSink*> m_sinks;
};

// Null when the helper's timers cannot be made.
FileOperationQueue* CreateFileOperationQueue();

class FileOperationQueueHelper : public HelperBase {
public:
    static const unsigned int kDrainIntervalMs = 50;
    static const unsigned int kDrainBatch = 100;
    static const unsigned int kRetryDelayMs = 1000;

    explicit FileOperationQueueHelper(FileOperationQueue* queue);
    ~FileOperationQueueHelper() override;

    // False when a pass is already pending (it serves this request too).
    bool Schedule(unsigned int delayMs);
    // How an item reports that its work has ended; delivered later: by the
    // next drain tick, or at the next event for a file of a job (its job
    // hands out the next file only then, so a tick per file would pace the
    // whole job) and for the one item running.
    void OnItemDone(FileOperationQueueItem* item, uint32_t status, bool retryAllowed, uint64_t time);
    // One last drain pass, then the queue is forgotten.
    void Shutdown();
    size_t GetPendingCompletions() const { return m_completions.size(); }

protected:
    uint32_t OnDeferred(uint32_t a, uint32_t b, uint32_t c) override;
    uint32_t OnTimerFired(unsigned int id) override;

private:
    struct CompletionRecord {
        VUnknownPointer<FileOperationQueueItem> item;
        uint32_t status;
        bool retryAllowed;
        uint64_t time;
    };
    void Drain();
    bool PostDrain();

    FileOperationQueue* m_queue;
    unsigned int m_processTimer;
    unsigned int m_drainTimer;
    bool m_passScheduled;
    bool m_drainArmed;
    bool m_drainPosted;   // a drain pass waits as a deferred call
    std::deque<CompletionRecord> m_completions;
};
