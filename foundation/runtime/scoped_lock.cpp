/*
 * Keeps m_locked in step with the object, so destruction unlocks just what is still held; with a
 * null object nothing is ever locked.
 */
#include "foundation/runtime/scoped_lock.h"

ScopedLock::ScopedLock(ISynchObject* object, bool lockNow) : m_object(AddRefPointer(object)), m_locked(false)
{
    if (m_object && lockNow)
        Lock();
}

ScopedLock::~ScopedLock()
{
    if (m_locked)
        Unlock();
}

void ScopedLock::Lock()
{
    if (!m_object)
        return;
    m_object->Lock();
    m_locked = true;
}

void ScopedLock::Unlock()
{
    if (!m_object)
        return;
    m_object->Unlock();
    m_locked = false;
}
