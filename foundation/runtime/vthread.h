// Joinable thread wrapper.
#pragma once

#include <pthread.h>

#include "foundation/base/unknown.h"

class IThread : public IUnknown {
public:
    typedef void* (*StartFunction)(void*);

    // Runs function(argument) on a new joinable thread; true when created.
    virtual bool Start(StartFunction function, void* argument) = 0;
    // Waits for the thread to end; its result is discarded.
    virtual bool Join() = 0;
    virtual pthread_t GetHandle() = 0;
};

// The owner joins before releasing its last reference, and keeps the object
// alive until the thread has begun: the entry reads function and argument
// from it.
class VThread : public VUnknown<IThread> {
public:
    VThread();
    VThread(const VThread&) = delete;
    VThread& operator=(const VThread&) = delete;

    bool Start(StartFunction function, void* argument) override;
    bool Join() override;
    pthread_t GetHandle() override { return m_thread; }

private:
    static void* Entry(void* self);

    pthread_t m_thread;
    StartFunction m_function;
    void* m_argument;
};
