// The recursive toolkit mutex that the applications hand to shared code.
#pragma once

#include <QRecursiveMutex>

#include "foundation/runtime/critical_section.h"
#include "foundation/base/unknown.h"

class VMutex : public VUnknown<ISynchObject> {
public:
    VMutex() {}
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    QRecursiveMutex m_mutex;
};

// The application's lock factory: a new VMutex, reference count 1.
ISynchObject* NewMutex();
