/*
 * Queues reads and writes for one descriptor and carries them out on the poll thread once the
 * selector reports it ready. Read and Write only append requests and switch interest on through
 * Watch; OnCanRead and OnCanWrite take them from the front, make the system call outside m_lock
 * and then call the sink, also outside it. Close may run on another thread meanwhile, so both
 * handlers compare fd with m_fd, and m_descriptorCalls puts off the real close until a running
 * call has ended.
 */
#include "halyard/streams/comm_port.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/runtime/scoped_lock.h"
#include "halyard/runtime/threaded_selector.h"

namespace Halyard {

CommPort::CommPort() : m_fd(-1), m_headWritten(0), m_transparent(false), m_saved() {}

CommPort::~CommPort()
{
    Close();
}

bool CommPort::Attach(int fd, ICommPortSink* sink)
{
    VUnknownPointer<ISelector> selector = AddRefPointer<ISelector>(GetPollSelector());
    {
        ScopedLock guard(&m_lock);
        // Set before Register, since the poll thread may call a handler at once and that compares
        // fd with m_fd. When Register fails they are undone and the descriptor stays open, still
        // the caller's.
        m_fd = fd;
        m_sink = AddRefPointer(sink);
        m_selector = selector;
    }
    if (!selector->Register(fd, this)) {
        ScopedLock guard(&m_lock);
        m_selector.Reset();
        m_sink.Reset();
        m_fd = -1;
        return false;
    }
    // Interest starts switched off: a ready descriptor with an empty queue would wake the poll
    // thread for nothing.
    selector->EnableRead(fd, false);
    selector->EnableWrite(fd, false);
    return true;
}

int CommPort::GetDescriptor()
{
    ScopedLock guard(&m_lock);
    return m_fd;
}

void CommPort::Watch(bool read, bool on)
{
    ScopedLock guard(&m_lock);
    // Copies are taken so that m_lock is not held during a selector call.
    VUnknownPointer<ISelector> selector = m_selector;
    int fd = m_fd;
    guard.Unlock();
    if (!selector)
        return;
    if (read)
        selector->EnableRead(fd, on);
    else
        selector->EnableWrite(fd, on);
    if (on)
        return;
    // A handler may find the queue empty, then another thread queues a request and switches
    // interest on, and only then does the handler's switch-off arrive. Without this second look
    // that request would wait forever. The nested call passes true and returns above, so it goes
    // one level deep.
    guard.Lock();
    bool queued = read ? !m_reads.empty() : !m_writes.empty();
    guard.Unlock();
    if (queued)
        Watch(read, true);
}

void CommPort::Read(const std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>>& reads)
{
    {
        ScopedLock guard(&m_lock);
        for (const auto& read : reads)
            m_reads.push_back(Request{read.second, read.first});
    }
    Watch(true, true);
}

void CommPort::Write(uint32_t cookie, IBuffer* buffer)
{
    {
        ScopedLock guard(&m_lock);
        m_writes.push_back(Request{AddRefPointer(buffer), cookie});
    }
    Watch(false, true);
}

void CommPort::OnCanRead(int fd)
{
    ScopedLock guard(&m_lock);
    if (m_reads.empty() || fd != m_fd) {
        guard.Unlock();
        Watch(true, false);
        return;
    }
    Request request = std::move(m_reads.front());
    m_reads.pop_front();
    VUnknownPointer<ICommPortSink> sink = m_sink;
    // Begin comes before the unlock: a Close during read() then leaves the number open, and the
    // system cannot give it to another file in the middle of the call.
    m_descriptorCalls.Begin();
    guard.Unlock();
    ssize_t n;
    do
        n = read(fd, request.buffer->GetData(), request.buffer->GetCapacity());
    while (n == -1 && errno == EINTR);
    int error = errno;
    guard.Lock();
    CloseIfLast(m_descriptorCalls.End());
    if (n == -1 && error == EAGAIN) {
        // Nothing was there to read after all. The request goes back to the front to keep the
        // order of completion, or is dropped if the port was closed meanwhile.
        if (fd == m_fd)
            m_reads.push_front(std::move(request));
        return;
    }
    guard.Unlock();
    uint32_t status = 0;
    if (n == -1) {
        status = uint32_t(error);
        n = 0;
    }
    request.buffer->SetDataLength(uint32_t(n));
    if (sink)
        sink->OnReadCompleted(request.cookie, status, request.buffer);
}

void CommPort::OnCanWrite(int fd)
{
    for (;;) {
        ScopedLock guard(&m_lock);
        if (m_writes.empty() || fd != m_fd) {
            guard.Unlock();
            Watch(false, false);
            return;
        }
        Request& head = m_writes.front();
        // The head stays queued while it is written, so an empty queue means that every byte was
        // handed over. This reference keeps the buffer alive if Close drops the queue during
        // write().
        VUnknownPointer<IBuffer> buffer = head.buffer;
        uint32_t done = m_headWritten;
        m_descriptorCalls.Begin();
        guard.Unlock();
        ssize_t n;
        do
            n = write(fd, buffer->GetData() + done, buffer->GetDataLength() - done);
        while (n == -1 && errno == EINTR);
        int error = errno;
        guard.Lock();
        CloseIfLast(m_descriptorCalls.End());
        if ((n == -1 && error == EAGAIN) || m_writes.empty() || fd != m_fd)
            return;
        uint32_t status = n == -1 ? uint32_t(error) : 0;
        if (n > 0)
            m_headWritten += uint32_t(n);
        // A short write keeps its request: with 100 bytes of which 60 are taken, m_headWritten
        // becomes 60 and the next round writes 40 from offset 60. An error ends the request at
        // once, with the count written so far.
        if (status == 0 && m_headWritten < buffer->GetDataLength())
            continue;
        Request finished = std::move(m_writes.front());
        m_writes.pop_front();
        uint32_t written = m_headWritten;
        m_headWritten = 0;
        VUnknownPointer<ICommPortSink> sink = m_sink;
        guard.Unlock();
        if (sink)
            sink->OnWriteCompleted(finished.cookie, status, finished.buffer, written);
    }
}

void CommPort::Close()
{
    ScopedLock guard(&m_lock);
    int fd = m_fd;
    m_fd = -1;
    // Moved into locals so that the references are released after the unlock. A second Close finds
    // -1 and returns below.
    VUnknownPointer<ISelector> selector = std::move(m_selector);
    VUnknownPointer<ICommPortSink> sink = std::move(m_sink);
    std::deque<Request> reads, writes;
    reads.swap(m_reads);
    writes.swap(m_writes);
    // A read or write on the poll thread may still use the number.
    int now = m_descriptorCalls.CloseWhenIdle(fd);
    guard.Unlock();
    if (fd == -1)
        return;
    // Unregistered before closing, while the number still belongs to this port.
    if (selector)
        selector->Unregister(fd);
    if (now >= 0)
        close(now);
}

void CommPort::CloseIfLast(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool CommPort::WaitForWrites(int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        {
            ScopedLock guard(&m_lock);
            // A closed port counts as done, since its queue was dropped. The poll thread must not
            // wait here, because it is the one that empties the queue.
            if (m_writes.empty() || m_fd == -1)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool CommPort::SetTransparent(bool on)
{
    if (IsTransparent() == on)
        return true;
    // Queued bytes go out with the settings they were written under; the
    // poll thread writes them. A line that never drains is not waited
    // for without end.
    WaitForWrites(kModeChangeWaitMs);
    ScopedLock guard(&m_lock);
    // Asked again because the lock was free during the wait and another thread may have made the
    // switch.
    if (on == m_transparent)
        return true;
    int fd = m_fd;
    if (fd == -1 || !isatty(fd))
        return false;
    termios settings;
    if (on) {
        if (tcgetattr(fd, &m_saved) != 0)
            return false;
        settings = m_saved;
        settings.c_iflag &= ~tcflag_t(INPCK);
        settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB);
        settings.c_cflag |= CS8;
    } else {
        // Only what the switch changed goes back: on a pseudo-terminal the
        // program at the other end sets its own modes meanwhile (raw while
        // it transfers, cooked again after), and those stay.
        const tcflag_t iflags = INPCK, cflags = CSIZE | PARENB | CSTOPB;
        if (tcgetattr(fd, &settings) != 0)
            return false;
        settings.c_iflag = (settings.c_iflag & ~iflags) | (m_saved.c_iflag & iflags);
        settings.c_cflag = (settings.c_cflag & ~cflags) | (m_saved.c_cflag & cflags);
    }
    if (tcsetattr(fd, TCSADRAIN, &settings) != 0)
        return false;
    // Recorded only after tcsetattr succeeded, so a failed switch can be tried again.
    m_transparent = on;
    return true;
}

bool CommPort::IsTransparent()
{
    ScopedLock guard(&m_lock);
    return m_transparent;
}

bool CommPort::SendBreak(int milliseconds)
{
    int fd = GetDescriptor();
    return fd != -1 && tcsendbreak(fd, milliseconds) == 0;
}

}  // namespace Halyard
