#include "halyard/runtime/threaded_selector.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "net/select_socket.h"

namespace Halyard {

namespace {
std::atomic<ISocket* (*)()> g_socketMaker{nullptr};
}  // namespace

VSelector::VSelector() : m_stop(false), m_inPoll(false)
{
    m_table.reserve(6);
}

VSelector::~VSelector() = default;

pollfd* VSelector::FindEntry(int fd)
{
    for (pollfd& entry : m_pollList)
        if (entry.fd == fd)
            return &entry;
    return nullptr;
}

bool VSelector::Register(int fd, ISelectable* selectable)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return false;
    Lock();
    m_pollList.push_back(pollfd{fd, POLLIN | POLLOUT, 0});
    if (m_table.size() < size_t(fd) + 1)
        m_table.resize(size_t(fd) + 1);
    m_table[fd].selectable = AddRefPointer(selectable);
    m_table[fd].savedFlags = flags;
    Unlock();
    return true;
}

void VSelector::Unregister(int fd)
{
    VUnknownPointer<ISelectable> dropped;
    int flags = -1;
    Lock();
    for (auto it = m_pollList.begin(); it != m_pollList.end(); ++it) {
        if (it->fd != fd)
            continue;
        m_pollList.erase(it);
        if (size_t(fd) < m_table.size()) {
            dropped = std::move(m_table[fd].selectable);
            flags = m_table[fd].savedFlags;
            m_table[fd].savedFlags = -1;
        }
        break;
    }
    Unlock();
    if (flags != -1)
        fcntl(fd, F_SETFL, flags);
    // `dropped` is released here, outside the lock.
}

void VSelector::SetEvents(int fd, short events, bool on)
{
    if (fd == -1)
        return;
    Lock();
    if (pollfd* entry = FindEntry(fd))
        entry->events = on ? short(entry->events | events) : short(entry->events & ~events);
    Unlock();
}

void VSelector::EnableWrite(int fd, bool on)
{
    SetEvents(fd, POLLOUT, on);
}

void VSelector::EnableRead(int fd, bool on)
{
    SetEvents(fd, POLLIN, on);
}

void VSelector::Stop()
{
    m_stop = true;
}

void VSelector::Queue(IDeferredProcedure* procedure, uintptr_t argument)
{
    Lock();
    m_deferred.push_back(Deferred{AddRefPointer(procedure), argument});
    Unlock();
    OnQueued();
}

int VSelector::RunOnce()
{
    for (;;) {
        Lock();
        if (m_deferred.empty()) {
            Unlock();
            break;
        }
        Deferred next = std::move(m_deferred.front());
        m_deferred.pop_front();
        Unlock();
        next.procedure->Execute(next.argument);
    }
    if (m_stop)
        return kRunStopped;

    Lock();
    // A procedure queued since the loop above saw no poll in progress and so
    // wrote no wake-up: run it before sleeping, or it waits for other input.
    if (m_pollList.empty() || !m_deferred.empty()) {
        Unlock();
        return kRunDispatched;
    }
    std::vector<pollfd> copy = m_pollList;
    m_inPoll = true;
    Unlock();

    int n = poll(copy.data(), copy.size(), -1);
    int error = errno;

    Lock();
    m_inPoll = false;
    SignalPollDone();
    Unlock();

    if (n == -1)
        return error == EINTR ? kRunDispatched : kRunFailed;

    for (const pollfd& entry : copy) {
        short revents = entry.revents;
        // An error or a closed descriptor alone would otherwise raise
        // nothing and be polled again at once: its owner learns of it from
        // the failing read.
        if (revents & (POLLERR | POLLNVAL))
            revents |= POLLIN;
        if (!(revents & (POLLIN | POLLOUT | POLLHUP)))
            continue;
        VUnknownPointer<ISelectable> selectable;
        Lock();
        if (size_t(entry.fd) < m_table.size())
            selectable = m_table[entry.fd].selectable;
        Unlock();
        if (!selectable)
            continue;
        if (revents & (POLLIN | POLLHUP))
            selectable->OnCanRead(entry.fd);
        if (revents & POLLOUT) {
            // A callback may have unregistered the descriptor meanwhile.
            Lock();
            bool still = size_t(entry.fd) < m_table.size() && m_table[entry.fd].selectable.Get() == selectable.Get();
            Unlock();
            if (still)
                selectable->OnCanWrite(entry.fd);
        }
    }
    return kRunDispatched;
}

// Both ends of the wake-up pipe: drains the read end.
class VThreadedSelector::WakeupSelectable : public VUnknown<ISelectable> {
public:
    void OnCanRead(int fd) override
    {
        char bytes[512];
        for (;;) {
            ssize_t n = read(fd, bytes, sizeof bytes);
            if (n > 0)
                continue;
            if (n == 0)
                m_endOfFile = true;
            else if (errno == EINTR)
                continue;
            return;
        }
    }
    void OnCanWrite(int) override {}
    void OnException(int) override {}

    std::atomic<bool> m_endOfFile{false};
};

VThreadedSelector::VThreadedSelector()
    : m_pollCount(0), m_pollThread(), m_wakeRead(-1), m_wakeWrite(-1), m_wakeup(new WakeupSelectable)
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_cond_init(&m_pollDone, nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        m_wakeRead = ends[0];
        m_wakeWrite = ends[1];
    }
    VSelector::Register(m_wakeRead, m_wakeup);
    VSelector::Register(m_wakeWrite, m_wakeup);
    VSelector::EnableRead(m_wakeRead, true);
    VSelector::EnableWrite(m_wakeRead, false);
    VSelector::EnableRead(m_wakeWrite, false);
    VSelector::EnableWrite(m_wakeWrite, false);

    // The thread's own reference, given back when Shutdown has joined it.
    AddRef();
    m_thread = new VThread;
    if (!m_thread->Start(&VThreadedSelector::PollLoop, this)) {
        m_thread.Reset();
        Release();
    }
}

VThreadedSelector::~VThreadedSelector()
{
    // Unregistering still takes the mutex: it goes last.
    VSelector::Unregister(m_wakeRead);
    VSelector::Unregister(m_wakeWrite);
    if (m_wakeRead != -1)
        close(m_wakeRead);
    if (m_wakeWrite != -1)
        close(m_wakeWrite);
    pthread_cond_destroy(&m_pollDone);
    pthread_mutex_destroy(&m_mutex);
}

void* VThreadedSelector::PollLoop(void* argument)
{
    VThreadedSelector* self = static_cast<VThreadedSelector*>(argument);
    self->Lock();
    self->m_pollThread = pthread_self();
    self->Unlock();
    while (!self->m_wakeup->m_endOfFile && self->RunOnce() == kRunDispatched) {
    }
    return nullptr;
}

bool VThreadedSelector::OnPollThread() const
{
    pthread_mutex_t* mutex = const_cast<pthread_mutex_t*>(&m_mutex);
    pthread_mutex_lock(mutex);
    bool on = pthread_equal(m_pollThread, pthread_self());
    pthread_mutex_unlock(mutex);
    return on;
}

void VThreadedSelector::Shutdown()
{
    if (!m_thread)
        return;
    Stop();
    WriteWakeup();
    m_thread->Join();
    m_thread.Reset();
    Release();
}

void VThreadedSelector::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

void VThreadedSelector::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

void VThreadedSelector::SignalPollDone()
{
    ++m_pollCount;
    pthread_cond_broadcast(&m_pollDone);
}

void VThreadedSelector::WriteWakeup()
{
    char byte = 'W';
    ssize_t written = write(m_wakeWrite, &byte, 1);
    (void)written;  // a full pipe already wakes the poll
}

void VThreadedSelector::InterruptPoll()
{
    Lock();
    if (m_inPoll && !pthread_equal(m_pollThread, pthread_self())) {
        WriteWakeup();
        uint64_t seen = m_pollCount;
        while (m_pollCount == seen)
            pthread_cond_wait(&m_pollDone, &m_mutex);
    }
    Unlock();
}

void VThreadedSelector::OnQueued()
{
    Lock();
    bool wake = m_inPoll;
    Unlock();
    if (wake)
        WriteWakeup();
}

bool VThreadedSelector::Register(int fd, ISelectable* selectable)
{
    if (!VSelector::Register(fd, selectable))
        return false;
    InterruptPoll();
    return true;
}

void VThreadedSelector::Unregister(int fd)
{
    VSelector::Unregister(fd);
    InterruptPoll();
}

void VThreadedSelector::EnableWrite(int fd, bool on)
{
    VSelector::EnableWrite(fd, on);
    InterruptPoll();
}

void VThreadedSelector::EnableRead(int fd, bool on)
{
    VSelector::EnableRead(fd, on);
    InterruptPoll();
}

VThreadedSelector* GetPollSelector()
{
    static VThreadedSelector* selector = new VThreadedSelector;
    return selector;
}

ISocket* CreatePollThreadSocket()
{
    if (ISocket* (*maker)() = g_socketMaker.load())
        return maker();
    return new VSelectSocket(GetPollSelector());
}

void SetPollThreadSocketMaker(ISocket* (*maker)()) { g_socketMaker.store(maker); }

}  // namespace Halyard
