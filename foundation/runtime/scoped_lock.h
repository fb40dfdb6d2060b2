// Lock guard over an ISynchObject: takes a reference, locks when asked, can
// unlock and relock around outgoing calls, unlocks and releases at the end.
#pragma once

#include "foundation/runtime/critical_section.h"

class ScopedLock {
public:
    explicit ScopedLock(ISynchObject* object, bool lockNow = true);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    VUnknownPointer<ISynchObject> m_object;
    bool m_locked;
};

// A counted copy of a held reference, read under `lock`: for calling out to
// the object after the lock is let go.
template <class I>
VUnknownPointer<I> CopyUnderLock(ISynchObject* lock, const VUnknownPointer<I>& held)
{
    ScopedLock guard(lock);
    return held;
}
