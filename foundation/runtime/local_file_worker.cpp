#include "foundation/runtime/local_file_worker.h"

#include <deque>
#include <utility>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vevent.h"
#include "foundation/runtime/deferred_call.h"

// Shared by the owner and the thread, so the thread may outlive the owner
// when the owner goes from inside a job.
class LocalFileWorker::State : public VUnknown<IUnknown> {
public:
    State() : lock(new VCriticalSection), work(new VEvent), space(new VEvent), closing(false) {}

    VUnknownPointer<VCriticalSection> lock;
    VUnknownPointer<VEvent> work;    // set while jobs wait or closing
    VUnknownPointer<VEvent> space;   // set while the queue is below its bound
    std::deque<std::function<void()>> jobs;
    std::deque<std::function<void()>> gathered;   // waiting for the turn to end
    bool handOverPosted = false;
    bool closing;
    pthread_t thread{};   // set before the first job is queued
};

LocalFileWorker::LocalFileWorker(IDeferredProcedureDispatcher* gather)
    : m_state(new State), m_gather(AddRefPointer(gather)), m_started(false), m_failed(false)
{
}

LocalFileWorker::~LocalFileWorker()
{
    if (!m_started)
        return;
    {
        ScopedLock guard(m_state->lock);
        m_state->closing = true;
        m_state->work->Set();
    }
    // The last reference may go inside a job on the thread itself.
    if (pthread_equal(pthread_self(), m_state->thread))
        pthread_detach(m_state->thread);
    else
        pthread_join(m_state->thread, nullptr);
}

bool LocalFileWorker::Queue(std::function<void()> job)
{
    ScopedLock guard(m_state->lock);
    if (m_failed)
        return false;
    if (!m_started) {
        VUnknownPointer<State>* held = new VUnknownPointer<State>(m_state);
        if (pthread_create(&m_state->thread, nullptr, &LocalFileWorker::ThreadMain, held) != 0) {
            delete held;
            // Never later either: work already done elsewhere keeps its order.
            m_failed = true;
            return false;
        }
        m_started = true;
    }
    m_state->gathered.push_back(std::move(job));
    VUnknownPointer<State> state = m_state;
    if (!m_gather) {
        guard.Unlock();
        HandOver(state);
        return true;
    }
    if (state->handOverPosted)
        return true;
    state->handOverPosted = true;
    guard.Unlock();
    DeferredCall::Post(m_gather, [state] { HandOver(state); });
    return true;
}

void LocalFileWorker::HandOver(State* state)
{
    ScopedLock guard(state->lock);
    state->handOverPosted = false;
    while (!state->gathered.empty()) {
        // The thread never waits for room itself: it would wait for itself.
        while (state->jobs.size() >= kMaxQueued && !state->closing && !pthread_equal(pthread_self(), state->thread)) {
            // The thread must be running what fills the queue to make room.
            state->work->Set();
            state->space->Reset();
            guard.Unlock();
            state->space->Wait(VEvent::kInfinite);
            guard.Lock();
        }
        state->jobs.push_back(std::move(state->gathered.front()));
        state->gathered.pop_front();
    }
    state->work->Set();
}

void* LocalFileWorker::ThreadMain(void* argument)
{
    VUnknownPointer<State> state = std::move(*static_cast<VUnknownPointer<State>*>(argument));
    delete static_cast<VUnknownPointer<State>*>(argument);
    ScopedLock guard(state->lock);
    for (;;) {
        if (state->jobs.empty()) {
            // A hand-over the dispatcher never ran: the jobs are still run.
            if (state->closing && !state->gathered.empty()) {
                state->jobs.swap(state->gathered);
                continue;
            }
            if (state->closing)
                break;
            state->work->Reset();
            guard.Unlock();
            state->work->Wait(VEvent::kInfinite);
            guard.Lock();
            continue;
        }
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        state->space->Set();
        guard.Unlock();
        job();
        // What the job held goes here, outside the lock.
        job = nullptr;
        guard.Lock();
    }
    return nullptr;
}
