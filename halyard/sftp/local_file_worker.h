// One thread that does a local file system's disk work, so the thread that
// runs the cipher does not wait on the page cache. Jobs run one at a time in
// the order queued; they post their own answers back to the dispatcher.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "foundation/base/unknown.h"

class LocalFileWorker : public VUnknown<IUnknown> {
public:
    // Queued jobs beyond this make the queuing thread wait, so a disk slower
    // than the network holds the reads back instead of filling memory.
    static const size_t kMaxQueued = 64;

    LocalFileWorker();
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

    VUnknownPointer<State> m_state;
    pthread_t m_thread;
    bool m_started;
    bool m_failed;
};
