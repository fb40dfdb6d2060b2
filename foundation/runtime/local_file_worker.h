// One thread that does a local file system's disk work, so the thread that
// runs the cipher does not wait on the page cache. Jobs run one at a time in
// the order queued; they post their own answers back to the dispatcher.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "foundation/base/unknown.h"
#include "foundation/runtime/deferred_procedure.h"

class LocalFileWorker : public VUnknown<IUnknown> {
public:
    // Queued jobs beyond this make the queuing thread (or the hand-over of
    // gathered jobs) wait, so a disk slower than the network holds the reads
    // back instead of filling memory.
    static const size_t kMaxQueued = 64;

    // With `gather`, jobs queued during one of its turns go to the thread
    // together when the turn is over, waking it once instead of per job.
    explicit LocalFileWorker(IDeferredProcedureDispatcher* gather = nullptr);
    // Runs what is still queued, then ends the thread.
    ~LocalFileWorker() override;
    LocalFileWorker(const LocalFileWorker&) = delete;
    LocalFileWorker& operator=(const LocalFileWorker&) = delete;

    // False when the thread cannot start (then and ever after); the job is
    // then not taken.
    bool Queue(std::function<void()> job);

private:
    class State;
    static void* ThreadMain(void* state);
    // Moves the gathered jobs to the thread's queue, waiting for room.
    static void HandOver(State* state);

    VUnknownPointer<State> m_state;
    VUnknownPointer<IDeferredProcedureDispatcher> m_gather;
    bool m_started;
    bool m_failed;
};
