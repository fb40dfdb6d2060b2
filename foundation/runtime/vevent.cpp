/*
 * A waiter blocks on the condition variable until a Set moves the generation it noted or its
 * deadline passes. The flag answers waits that begin after a Set, the generation releases those
 * already blocked, and both change under the mutex.
 */
#include "foundation/runtime/vevent.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

VEvent::VEvent()
    : m_signalled(false), m_generation(0)
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_cond_init(&m_cond, nullptr);
}

VEvent::~VEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

bool VEvent::Wait(uint32_t milliseconds)
{
    if (pthread_mutex_lock(&m_mutex) != 0)
        return false;
    bool result = true;
    if (!m_signalled) {
        uint32_t generation = m_generation;
        if (milliseconds == kInfinite) {
            while (generation == m_generation) {
                if (pthread_cond_wait(&m_cond, &m_mutex) != 0) {
                    result = false;
                    break;
                }
            }
        } else if (milliseconds == 0) {
            // A zero limit only polls the flag.
            result = false;
        } else {
            // The timed wait takes an absolute time, measured on the wall clock for a condition
            // with default attributes.
            struct timeval now;
            gettimeofday(&now, nullptr);
            struct timespec deadline;
            deadline.tv_sec = now.tv_sec + milliseconds / 1000;
            deadline.tv_nsec = now.tv_usec * 1000L + (milliseconds % 1000) * 1000000L;
            // Nanoseconds must stay below one second: 1500 ms from 10.7 s gives 11 s and
            // 1200000000 ns, carried to 12 s and 200000000 ns.
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_nsec -= 1000000000L;
                deadline.tv_sec += 1;
            }
            while (generation == m_generation) {
                int rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
                // A Set that arrives together with the timeout wins.
                if (rc != 0 && generation == m_generation) {
                    result = false;
                    break;
                }
            }
        }
    }
    pthread_mutex_unlock(&m_mutex);
    return result;
}

bool VEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return true;
}

bool VEvent::Set()
{
    if (pthread_mutex_lock(&m_mutex) != 0)
        return false;
    m_signalled = true;
    ++m_generation;
    int rc = pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    return rc == 0;
}
