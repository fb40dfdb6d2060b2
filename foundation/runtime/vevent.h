// Manual-reset event with an optional time limit.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "foundation/base/unknown.h"

class IEvent : public IUnknown {
public:
    // Milliseconds; 0xFFFFFFFF waits without limit. True when signalled.
    virtual bool Wait(uint32_t milliseconds) = 0;
    // Clears the signal; always true.
    virtual bool Reset() = 0;
    // Signals and wakes every waiter; stays signalled until Reset.
    virtual bool Set() = 0;
};

class VEvent : public VUnknown<IEvent> {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    VEvent();
    ~VEvent() override;
    VEvent(const VEvent&) = delete;
    VEvent& operator=(const VEvent&) = delete;

    bool Wait(uint32_t milliseconds) override;
    bool Reset() override;
    bool Set() override;

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_signalled;
    // Counts Sets, so a waiter tells a real wake-up from a spurious one and
    // still sees a Set that a Reset undid before it ran again.
    uint32_t m_generation;
};
