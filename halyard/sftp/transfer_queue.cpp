/*
 * Runs operations one after another: Add appends, RunNext starts the front one, and the
 * operation's Remove call starts the following one. m_lock guards the list and the running
 * operation, but is let go before Start, Cancel and the owner's callbacks, since these may come
 * straight back into the queue.
 */
#include "halyard/sftp/transfer_queue.h"

#include "foundation/runtime/scoped_lock.h"

TransferQueue::TransferQueue() : m_lock(new VCriticalSection), m_sink(nullptr), m_holdCount(0), m_active(false) {}

TransferQueue::~TransferQueue() {}

void TransferQueue::Hold() { AtomicIncrement(&m_holdCount); }

void TransferQueue::Resume()
{
    // Holds nest: after two calls of Hold the first Resume brings the count to 1 and starts
    // nothing.
    if (AtomicDecrement(&m_holdCount) <= 0)
        RunNext();
}

void TransferQueue::Add(ITransferOperation* operation)
{
    bool run;
    {
        ScopedLock guard(m_lock);
        m_pending.push_back(AddRefPointer(operation));
        run = __atomic_load_n(&m_holdCount, __ATOMIC_SEQ_CST) <= 0;
    }
    if (run)
        RunNext();
}

void TransferQueue::Remove(ITransferOperation* operation)
{
    VUnknownPointer<ITransferOperation> finished;
    {
        ScopedLock guard(m_lock);
        // An operation taken out by CancelCurrent no longer matches, so its late Remove leaves a
        // newer running one in place.
        if (m_running.Get() == operation)
            finished = std::move(m_running);
    }
    finished.Reset();
    RunNext();
}

void TransferQueue::CancelAll(bool notify)
{
    {
        ScopedLock guard(m_lock);
        // Emptied first, so that when the running operation reports back no older one is waiting
        // to start.
        m_pending.clear();
    }
    CancelCurrent(notify);
}

void TransferQueue::CancelCurrent(bool notify)
{
    VUnknownPointer<ITransferOperation> running;
    {
        ScopedLock guard(m_lock);
        // With notify set, an empty queue reports OnQueueIdle even if nothing had run.
        m_active = m_active || notify;
        running = std::move(m_running);
    }
    if (running)
        running->Cancel();
    else
        RunNext();
}

void TransferQueue::SetSink(ITransferQueueSink* sink)
{
    ScopedLock guard(m_lock);
    m_sink = sink;
}

bool TransferQueue::IsIdle()
{
    ScopedLock guard(m_lock);
    return !m_running && m_pending.empty();
}

void TransferQueue::RunNext()
{
    // Keeps the queue alive when the owner lets go of it from a callback.
    VUnknownPointer<ITransferQueue> self = AddRefPointer<ITransferQueue>(this);
    ScopedLock guard(m_lock);
    if (m_running)
        return;
    ITransferQueueSink* sink = m_sink;
    if (!m_pending.empty()) {
        m_active = true;
        VUnknownPointer<ITransferOperation> next = std::move(m_pending.front());
        m_pending.pop_front();
        // Set under the lock, so another RunNext returns early instead of starting a second
        // operation.
        m_running = next;
        guard.Unlock();
        next->SetQueue(this);
        if (sink)
            sink->OnOperationStarting(next);
        next->Start();
        return;
    }
    if (m_active) {
        m_active = false;
        guard.Unlock();
        if (sink)
            sink->OnQueueIdle();
    }
}
