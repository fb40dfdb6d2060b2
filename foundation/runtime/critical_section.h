// Recursive lock by owner thread and count over a plain POSIX mutex.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "foundation/base/unknown.h"

// The lock interface every shared object takes and releases.
class ISynchObject : public IUnknown {
public:
    // Waits while another thread holds the lock; a holder takes it again at once.
    virtual void Lock() = 0;
    // Gives back one level; called once per Lock by the holding thread only.
    virtual void Unlock() = 0;
};

class VCriticalSection : public VUnknown<ISynchObject> {
public:
    VCriticalSection();
    ~VCriticalSection() override;
    VCriticalSection(const VCriticalSection&) = delete;
    VCriticalSection& operator=(const VCriticalSection&) = delete;

    void Lock() override;
    void Unlock() override;

private:
    pthread_mutex_t m_mutex;
    pthread_t m_owner;
    int32_t m_count;
};
