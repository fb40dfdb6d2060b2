#include "foundation/runtime/critical_section.h"

#include <cerrno>

// Owner and count are written only by the holder, but a contending thread
// reads them to see whether it is the holder itself; the owner is published
// before the count so a non-zero count never pairs with a stale owner.

VCriticalSection::VCriticalSection()
    : m_owner(), m_count(0)
{
    pthread_mutex_init(&m_mutex, nullptr);
}

VCriticalSection::~VCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

void VCriticalSection::Lock()
{
    pthread_t self = pthread_self();
    if (pthread_mutex_trylock(&m_mutex) != EBUSY) {
        __atomic_store_n(&m_owner, self, __ATOMIC_RELAXED);
        __atomic_store_n(&m_count, 1, __ATOMIC_RELEASE);
        return;
    }
    if (__atomic_load_n(&m_count, __ATOMIC_ACQUIRE) != 0 &&
        pthread_equal(__atomic_load_n(&m_owner, __ATOMIC_RELAXED), self)) {
        __atomic_store_n(&m_count, m_count + 1, __ATOMIC_RELAXED);
        return;
    }
    pthread_mutex_lock(&m_mutex);
    __atomic_store_n(&m_owner, self, __ATOMIC_RELAXED);
    __atomic_store_n(&m_count, 1, __ATOMIC_RELEASE);
}

void VCriticalSection::Unlock()
{
    int32_t left = m_count - 1;
    __atomic_store_n(&m_count, left, __ATOMIC_RELAXED);
    if (left == 0)
        pthread_mutex_unlock(&m_mutex);
}
