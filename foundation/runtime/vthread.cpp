/*
 * Start stores the function and argument before creating the thread, since Entry reads them back
 * through the object.
 */
#include "foundation/runtime/vthread.h"

VThread::VThread()
    : m_thread(0), m_function(nullptr), m_argument(nullptr)
{
}

void* VThread::Entry(void* self)
{
    VThread* thread = static_cast<VThread*>(self);
    return thread->m_function(thread->m_argument);
}

bool VThread::Start(StartFunction function, void* argument)
{
    m_function = function;
    m_argument = argument;
    pthread_t id;
    if (pthread_create(&id, nullptr, &VThread::Entry, this) != 0)
        return false;
    // Reached only on success; a failed Start leaves the handle unchanged.
    m_thread = id;
    return true;
}

bool VThread::Join()
{
    return pthread_join(m_thread, nullptr) == 0;
}
