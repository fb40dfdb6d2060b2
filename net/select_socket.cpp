/*
 * Carries out socket calls without blocking: reads, writes, accepts and connects are queued or
 * marked pending, and the selector's readiness events later perform them and report to the sinks.
 * OnCanWrite and OnCanRead first settle a pending connect, then work from the front of their
 * queue, so completions keep the order of the requests. One lock guards the queues, sinks,
 * descriptor and flags, and it is released before the selector or a sink is called. System calls
 * on the descriptor from the event handlers are bracketed by BeginDescriptorCall and
 * EndDescriptorCall, so a close on another thread can hand them the final close.
 */
#include "net/select_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/qt_selector.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/base/small_utils.h"
#include "net/net_status.h"

namespace {

// Length offered to the kernel with the sockaddr_storage buffers below. It must not exceed the
// size of that structure, or an address could be written past its end.
const socklen_t kAddressStorage = 128;

// A stream read that fills its buffer leaves more waiting, most likely:
// up to this many reads follow in one readiness event, which saves an
// event-loop pass and a poll per buffer, before others get their turn.
const int kReadsPerEvent = 16;

}  // namespace

VSelectSocket* NewSelectSocket()
{
    return new VSelectSocket(GetQtSelector());
}

// Opens nothing: -1 in m_fd means no descriptor yet. Create or Attach supplies one, and a connect
// to a host calls Create itself when there is none.
VSelectSocket::VSelectSocket(ISelector* selector)
    : m_lock(new VCriticalSection()), m_selector(AddRefPointer(selector)), m_fd(-1), m_listening(false),
      m_connectPending(false), m_registered(false), m_connectCookie(0), m_headBytesSent(0), m_headError(0),
      m_sending(false), m_oobInline(false), m_receiveBuffer(0), m_sendBuffer(0)
{
}

VSelectSocket::~VSelectSocket()
{
    // Does the same work as Close. After an earlier Close it finds empty queues and no descriptor,
    // so running it twice is harmless.
    ShutdownSequence();
}

// The entry takes its own references on the address and buffer, so both stay alive until the
// operation completes, whatever the caller does with its own.
VSelectSocket::Entry VSelectSocket::MakeEntry(uint8_t kind, IInternetAddress* address, IBuffer* buffer,
                                              uint32_t cookie)
{
    return Entry{kind, AddRefPointer(address), AddRefPointer(buffer), cookie};
}

// Called with the lock released, because dropping the last reference can run a destructor outside
// this class.
void VSelectSocket::FreeEntry(Entry& entry)
{
    entry.address.Reset();
    entry.buffer.Reset();
}

// Does nothing while the socket is unregistered, so a read queued early simply waits in its queue.
// The selector and descriptor are copied under the lock and used after it, which keeps the
// selector alive even if a close drops m_selector in between.
void VSelectSocket::SetReadInterest(bool on)
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISelector> selector = m_selector;
    int fd = m_fd;
    if (!selector || !m_registered)
        return;
    lock.Unlock();
    selector->EnableRead(fd, on);
}

// Turns read interest off first and looks at the queue second; in the other order, a request
// arriving between the two steps would wait for an event that never comes. `queued` runs with the
// lock held and must not take it.
void VSelectSocket::DropReadInterest(const std::function<bool()>& queued)
{
    SetReadInterest(false);
    // A read or accept asked for on another thread meanwhile may have turned
    // read interest on just before this turned it off.
    ScopedLock lock(m_lock);
    bool wanted = m_fd >= 0 && queued();
    lock.Unlock();
    if (wanted)
        SetReadInterest(true);
}

void VSelectSocket::SetWriteInterest(bool on)
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISelector> selector = m_selector;
    int fd = m_fd;
    if (!selector || !m_registered)
        return;
    lock.Unlock();
    selector->EnableWrite(fd, on);
}

// Registers the descriptor once; later calls return true at once. On false, callers take the
// reason from errno, which is why the case without a selector or descriptor sets EBADF itself.
bool VSelectSocket::EnsureRegistered()
{
    ScopedLock lock(m_lock);
    if (m_registered)
        return true;
    VUnknownPointer<ISelector> selector = m_selector;
    int fd = m_fd;
    if (!selector || fd < 0) {
        errno = EBADF;
        return false;
    }
    lock.Unlock();
    // Non-blocking of its own, not only while registered: a selector that
    // gives the descriptor its old flags back when it lets go would leave
    // a call the poll thread starts during the close blocking.
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1))
        return false;
    bool ok = selector->Register(fd, this);
    selector.Reset();
    lock.Lock();
    if (ok)
        m_registered = true;
    return ok;
}

void VSelectSocket::Read(uint32_t cookie, IBuffer* buffer)
{
    bool first;
    {
        ScopedLock lock(m_lock);
        first = m_readQueue.empty();
        // Pushed under the same lock as the emptiness test, so of two threads reading at once
        // exactly one sees an empty queue and asks for readiness.
        m_readQueue.push_back(MakeEntry(kStream, nullptr, buffer, cookie));
    }
    // Reads queued behind others are served by the same events (a full
    // buffer reads on at once), so only the first asks for readiness; a
    // re-notification per read would mostly end in EAGAIN.
    if (first)
        SetReadInterest(true);
}

void VSelectSocket::Write(uint32_t cookie, IBuffer* buffer)
{
    {
        ScopedLock lock(m_lock);
        m_writeQueue.push_back(MakeEntry(kStream, nullptr, buffer, cookie));
    }
    SetWriteInterest(true);
}

uint32_t VSelectSocket::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IImmediateWrite)
        return AnswerQueryInterface(this, static_cast<IImmediateWrite*>(this), out);
    return VUnknown<Interface::VSelectSocket>::QueryInterface(iid, out);
}

// Tries to send on the calling thread. True means the whole buffer went out and no OnWrite
// follows; false means the write is queued and its outcome comes through OnWrite.
bool VSelectSocket::WriteNow(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    uint32_t total = buffer ? buffer->GetDataLength() : 0;
    // Anything that could let this buffer overtake earlier data sends it to the queue instead.
    // m_sending is tested as well as the queue because OnCanWrite takes an entry off the queue
    // while sending it, so an empty queue alone does not prove that nothing is under way. Empty
    // buffers also go through the queue.
    if (total == 0 || !m_writeQueue.empty() || m_sending || m_fd < 0 || m_connectPending || !m_registered) {
        lock.Unlock();
        Write(cookie, buffer);
        return false;
    }
    Entry e = MakeEntry(kStream, nullptr, buffer, cookie);
    // Keeps OnCanWrite and other WriteNow calls from sending while the lock is released, so the
    // bytes of two buffers cannot mix.
    m_sending = true;
    int fd = BeginDescriptorCall();
    lock.Unlock();
    ssize_t n = SendOnce(fd, e, 0);
    uint32_t error = n < 0 ? uint32_t(errno) : 0;
    EndDescriptorCall();
    lock.Lock();
    m_sending = false;
    if (n == ssize_t(total)) {
        lock.Unlock();
        FreeEntry(e);
        // Example: if send takes 600 of 1000 bytes, m_headBytesSent becomes 600 and OnCanWrite
        // later sends the remaining 400.
        return true;
    }
    // The rest goes as a queued write would, and so does a failure's report.
    if (n > 0)
        m_headBytesSent = uint32_t(n);
    else if (error != EAGAIN && error != EWOULDBLOCK)
        m_headError = error;
    // Goes to the front because writes queued during the send came after this one, and because
    // m_headBytesSent and m_headError describe the front entry.
    m_writeQueue.push_front(e);
    lock.Unlock();
    SetWriteInterest(true);
    return false;
}

// Sends the part of the buffer after `sent` bytes, with sendto when the entry has a destination. A
// signal only restarts the call; other failures return -1 with the reason in errno.
ssize_t VSelectSocket::SendOnce(int fd, const Entry& e, uint32_t sent)
{
    uint32_t total = e.buffer ? e.buffer->GetDataLength() : 0;
    const uint8_t* data = e.buffer ? e.buffer->GetData() + sent : nullptr;
    ssize_t n;
    do {
        if (e.address) {
            const sockaddr* sa = nullptr;
            socklen_t length = 0;
            e.address->GetSockAddr(&sa, &length);
            n = sendto(fd, data, total - sent, 0, sa, length);
        } else {
            n = send(fd, data, total - sent, 0);
        }
    } while (n < 0 && errno == EINTR);
    return n;
}

void VSelectSocket::Close()
{
    // A sink called during the shutdown may drop the last outside reference; this one keeps the
    // object alive until the sequence ends.
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    ShutdownSequence();
}

// Leaves the selector first, then fails everything queued with kStatusNetNameDeleted, and only
// then drops the sinks and the descriptor, so that the sinks are still there to hear of each
// failure.
void VSelectSocket::ShutdownSequence()
{
    ScopedLock lock(m_lock);
    if (m_registered && m_selector) {
        VUnknownPointer<ISelector> selector = m_selector;
        int fd = m_fd;
        // Cleared before the lock is released, so that another thread's SetReadInterest or
        // SetWriteInterest does not turn interest on again for a descriptor that is being
        // unregistered.
        m_registered = false;
        lock.Unlock();
        selector->Unregister(fd);
        selector.Reset();
        lock.Lock();
    }
    m_registered = false;
    m_selector.Reset();

    // Each entry leaves the queue before its sink is called, so a nested Close cannot report it
    // twice. The sink is fetched anew each round because a callback may replace it, and the loop
    // also drains writes the callback adds.
    while (!m_writeQueue.empty()) {
        Entry e = m_writeQueue.front();
        m_writeQueue.pop_front();
        m_headBytesSent = 0;
        m_headError = 0;
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        if (sink)
            sink->OnWrite(e.cookie, kStatusNetNameDeleted, e.buffer, 0);
        sink.Reset();
        FreeEntry(e);
        lock.Lock();
    }
    while (!m_readQueue.empty()) {
        Entry e = m_readQueue.front();
        m_readQueue.pop_front();
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        // The buffer is marked empty so that the sink does not take old contents for received
        // data.
        if (e.buffer)
            e.buffer->SetDataLength(0);
        if (sink) {
            if (e.kind == kDatagram) {
                if (IReadFromSocketSink* from = AsReadFromSink(sink))
                    from->OnReadFrom(e.cookie, kStatusNetNameDeleted, e.buffer, nullptr, 0);
            } else {
                sink->OnRead(e.cookie, kStatusNetNameDeleted, e.buffer);
            }
        }
        sink.Reset();
        FreeEntry(e);
        lock.Lock();
    }
    while (!m_acceptQueue.empty()) {
        uint32_t cookie = m_acceptQueue.front();
        m_acceptQueue.pop_front();
        VUnknownPointer<IListenSocketSink> sink = m_listenSink;
        lock.Unlock();
        if (sink)
            sink->OnAccept(cookie, kStatusNetNameDeleted, nullptr, nullptr, nullptr);
        sink.Reset();
        lock.Lock();
    }
    VUnknownPointer<ISocketSink> sink = std::move(m_sink);
    VUnknownPointer<IListenSocketSink> listenSink = std::move(m_listenSink);
    int fd = m_fd;
    // From here on, calls that look at m_fd under the lock find no descriptor, even if the old one
    // is closed a little later by EndDescriptorCall.
    m_fd = -1;
    m_connectPending = false;
    // A read, write or accept on another thread still uses the number: it
    // closes the descriptor when it returns, so that the number cannot
    // meanwhile name a descriptor opened elsewhere.
    int now = m_descriptorCalls.CloseWhenIdle(fd);
    // Reset while the lock is still held: EndDescriptorCall sets the event under the same lock, so
    // its signal cannot come before this reset and be lost.
    if (fd >= 0 && now < 0)
        m_deferredClosed->Reset();
    lock.Unlock();
    sink.Reset();
    listenSink.Reset();
    if (now >= 0)
        close(now);
    else if (fd >= 0)
        // The call in flight is a non-blocking one: once it returns, the
        // address is free, as the caller of a close expects (a server
        // stopped and started again binds its port at once). Bounded all
        // the same: the call closes the descriptor when it does return.
        m_deferredClosed->Wait(kDeferredCloseWaitMs);
}

// Must be called with the lock held, so that counting the call and reading m_fd are one step as
// seen by ShutdownSequence. Each call needs a matching EndDescriptorCall.
int VSelectSocket::BeginDescriptorCall()
{
    m_descriptorCalls.Begin();
    return m_fd;
}

// Must be called with the lock released, as it takes the lock itself. When a shutdown left the
// close to the calls in flight, End hands back the descriptor here.
void VSelectSocket::EndDescriptorCall()
{
    // AcceptOnce and ReadOnce examine errno after this returns, and close or the event could
    // overwrite it.
    int saved = errno;
    ScopedLock lock(m_lock);
    int fd = m_descriptorCalls.End();
    if (fd >= 0) {
        close(fd);
        m_deferredClosed->Set();
    }
    errno = saved;
}

// Queued operations report to the sink set when they complete, not the one set when they were
// requested.
void VSelectSocket::SetSink(ISocketSink* sink)
{
    VUnknownPointer<ISocketSink> held = AddRefPointer(sink);
    // The old sink comes back in `held` and is released after the lock.
    ScopedLock lock(m_lock);
    std::swap(m_sink, held);
    lock.Unlock();
}

void VSelectSocket::SetListenSink(IListenSocketSink* sink)
{
    VUnknownPointer<IListenSocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    std::swap(m_listenSink, held);
    lock.Unlock();
}

uint32_t VSelectSocket::Create(IInternetAddress* templateAddress)
{
    // A send to a peer that has closed then fails with EPIPE instead of ending the process. The
    // setting applies to the whole process.
    signal(SIGPIPE, SIG_IGN);
    if (!templateAddress)
        return EINVAL;
    int type = templateAddress->GetSocketType();
    // Not handed on to programs the client starts: one would keep the port
    // bound or the connection open after it is closed here.
    int fd = socket(templateAddress->GetFamily(), type | SOCK_CLOEXEC, templateAddress->GetProtocol());
    if (fd < 0)
        return errno;
    ScopedLock lock(m_lock);
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    bool oobInline = m_oobInline;
    // Copied out because SetOption takes the lock itself. With m_fd now set, it passes the values
    // to the kernel instead of storing them again.
    int32_t buffers[2] = {m_receiveBuffer, m_sendBuffer};
    lock.Unlock();
    if (oobInline) {
        int on = 1;
        SetOption(SO_OOBINLINE, &on, sizeof on, SOL_SOCKET);
    }
    if (buffers[0] > 0)
        SetOption(SO_RCVBUF, &buffers[0], sizeof buffers[0], SOL_SOCKET);
    if (buffers[1] > 0)
        SetOption(SO_SNDBUF, &buffers[1], sizeof buffers[1], SOL_SOCKET);
    // A stream socket is registered later, by Connect or Listen. Other types have no such step and
    // may send or receive right away.
    if (type == SOCK_STREAM)
        return 0;
    if (!EnsureRegistered())
        return errno;
    return 0;
}

// Takes over an already connected descriptor. If registration fails, Close disposes of it, so the
// caller must not close it again.
bool VSelectSocket::Attach(int fd)
{
    signal(SIGPIPE, SIG_IGN);
    {
        ScopedLock lock(m_lock);
        m_fd = fd;
    }
    if (!EnsureRegistered()) {
        Close();
        return false;
    }
    return true;
}

// With a bind sink, success and failure alike go to OnBind, which runs before this returns
// kStatusIoPending. Without one, the result is returned directly.
uint32_t VSelectSocket::Bind(uint32_t cookie, IInternetAddress* address)
{
    const sockaddr* sa = nullptr;
    socklen_t length = 0;
    uint32_t result = 0;
    if (!address || !address->GetSockAddr(&sa, &length))
        result = EINVAL;
    else if (bind(m_fd, sa, length) != 0)
        result = errno;
    ScopedLock lock(m_lock);
    // The listen sink is asked first and the ordinary sink only if that one takes no bind reports.
    // `holder` keeps the chosen one alive once the lock is released.
    IBindSocketSink* bindSink = AsBindSink(m_listenSink);
    VUnknownPointer<IUnknown> holder;
    if (bindSink) {
        holder = AddRefPointer<IUnknown>(m_listenSink);
    } else {
        bindSink = AsBindSink(m_sink);
        holder = AddRefPointer<IUnknown>(m_sink);
    }
    if (!bindSink)
        return result;
    lock.Unlock();
    bindSink->OnBind(cookie, result);
    return kStatusIoPending;
}

uint32_t VSelectSocket::Listen(int backlog)
{
    if (listen(m_fd, backlog) != 0)
        return errno;
    {
        ScopedLock lock(m_lock);
        // Set before registration, so that the first readiness event goes to AcceptOnce rather
        // than being treated as data to read.
        m_listening = true;
    }
    EnsureRegistered();
    ScopedLock lock(m_lock);
    m_registered = true;  // whatever the selector answered
    return 0;
}

void VSelectSocket::Accept(uint32_t cookie)
{
    {
        ScopedLock lock(m_lock);
        m_acceptQueue.push_back(cookie);
    }
    SetReadInterest(true);
}

// Tells the sink outside the lock, since it may well call back into this socket. Without a sink
// the result is dropped.
void VSelectSocket::ReportConnect(uint32_t cookie, uint32_t status)
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    if (sink)
        sink->OnConnect(cookie, status);
    sink.Reset();
}

void VSelectSocket::Connect(uint32_t cookie, IInternetAddress* address)
{
    if (!EnsureRegistered()) {
        ReportConnect(cookie, errno);
        return;
    }
    const sockaddr* sa = nullptr;
    socklen_t length = 0;
    if (!address || !address->GetSockAddr(&sa, &length)) {
        ReportConnect(cookie, EINVAL);
        return;
    }
    int fd;
    {
        ScopedLock lock(m_lock);
        m_connectCookie = cookie;
        fd = m_fd;
    }
    // An immediate success takes the same path as a connect in progress: the sink hears of both
    // from CheckConnect, on a readiness event. Only an immediate failure is reported from here.
    if (connect(fd, sa, length) != 0 && errno != EINPROGRESS && errno != EAGAIN) {
        ReportConnect(cookie, errno);
        return;
    }
    {
        ScopedLock lock(m_lock);
        m_connectPending = true;
    }
    SetWriteInterest(true);
}

// A numeric host connects without a look-up, and `observer` is then not called. A null or empty
// host, or one that is not numeric, goes to the resolver.
void VSelectSocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(host, port));
    if (!address || !host || !*host) {
        ConnectByName(cookie, host, port, observer);
        return;
    }
    bool haveDescriptor;
    {
        ScopedLock lock(m_lock);
        haveDescriptor = m_fd >= 0;
    }
    if (!haveDescriptor) {
        uint32_t status = Create(address);
        if (status != 0) {
            ReportConnect(cookie, status);
            return;
        }
    }
    Connect(cookie, address);
}

void VSelectSocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    {
        // Declared before the lock and so destroyed after it: the previous observer, swapped in
        // here, is released with the lock free.
        VUnknownPointer<IHostnameResolverSink> held = AddRefPointer(observer);
        ScopedLock lock(m_lock);
        std::swap(m_resolveObserver, held);
    }
    VUnknownPointer<QtHostnameResolver> resolver = GetProcessResolver();
    if (!resolver) {
        // No resolver thread: answer as a failed look-up would.
        VUnknownPointer<VReportMessageParams> status(new VReportMessageParams());
        status->SetCode(kErrorLookupSystem);
        OnResolved(cookie, status, nullptr);
        return;
    }
    resolver->ResolveName(this, cookie, host ? host : "", port, 0, IPPROTO_TCP);
}

void VSelectSocket::OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result)
{
    ScopedLock lock(m_lock);
    // Moved out, so the observer is told once and no longer held by the socket. It hears the
    // answer before any connect starts.
    VUnknownPointer<IHostnameResolverSink> observer = std::move(m_resolveObserver);
    bool haveSink = m_sink != nullptr;
    lock.Unlock();
    if (observer) {
        observer->OnResolved(cookie, status, result);
        observer.Reset();
    }
    // Closing drops the sink, so a look-up that ends after the close stops here instead of
    // creating a new descriptor.
    if (!haveSink)
        return;
    uint32_t code = status ? status->GetCode() : 0;
    if (code != 0) {
        ReportConnect(uint32_t(cookie), ToSocketErrorCode(*status));
        return;
    }
    if (!result || result->addresses.GetCount() == 0) {
        ReportConnect(uint32_t(cookie), kStatusHostUnreachable);
        return;
    }
    // Only the first address is tried; if connecting to it fails, that failure is the result.
    IInternetAddress* address = result->addresses[0].Get();
    lock.Lock();
    bool haveDescriptor = m_fd >= 0;
    lock.Unlock();
    if (!haveDescriptor) {
        uint32_t created = Create(address);
        if (created != 0) {
            ReportConnect(uint32_t(cookie), created);
            return;
        }
    }
    Connect(uint32_t(cookie), address);
}

uint32_t VSelectSocket::Shutdown(int how)
{
    return shutdown(m_fd, how) == 0 ? 0 : errno;
}

uint32_t VSelectSocket::SetInheritable(bool inherit)
{
    int flags = fcntl(m_fd, F_GETFD);
    if (flags == -1)
        return errno;
    flags = inherit ? (flags & ~FD_CLOEXEC) : (flags | FD_CLOEXEC);
    if (fcntl(m_fd, F_SETFD, flags) == -1)
        return errno;
    return 0;
}

uint32_t VSelectSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    ScopedLock lock(m_lock);
    // With no descriptor yet, the choice is only remembered and Create applies it.
    if (option == SO_OOBINLINE && m_fd < 0) {
        m_oobInline = value && length >= sizeof(int) && *static_cast<const int*>(value) != 0;
        return 0;
    }
    // A connection by name makes its descriptor only once the name is
    // resolved: the buffer sizes wait for it, set before the connect.
    if ((option == SO_RCVBUF || option == SO_SNDBUF) && level == SOL_SOCKET && m_fd < 0) {
        if (length != sizeof(int32_t) || !value)
            return kStatusBadOptionLength;
        (option == SO_RCVBUF ? m_receiveBuffer : m_sendBuffer) = *static_cast<const int32_t*>(value);
        return 0;
    }
    int fd = m_fd;
    lock.Unlock();
    if (option == SO_SNDBUF) {
        if (length != 4)
            return kStatusBadOptionLength;
        // A send size of zero leaves the kernel's own size in place and counts as success.
        if (*static_cast<const int32_t*>(value) == 0)
            return 0;
    }
    return setsockopt(fd, level, option, value, length) == 0 ? 0 : errno;
}

uint32_t VSelectSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    return getsockopt(m_fd, level, option, value, length) == 0 ? 0 : errno;
}

namespace {

// Shared by the peer and local look-ups, which differ only in the system call. *out stays null on
// failure: the result is errno when the call failed, or kStatusAddressType when no address object
// could be made.
uint32_t AddressFromCall(int (*call)(int, sockaddr*, socklen_t*), int fd, IInternetAddress** out)
{
    *out = nullptr;
    sockaddr_storage storage;
    socklen_t length = kAddressStorage;
    if (call(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return errno;
    *out = CreateAddressForFamily(reinterpret_cast<sockaddr*>(&storage), length);
    return *out ? 0 : kStatusAddressType;
}

}  // namespace

uint32_t VSelectSocket::GetPeerAddress(IInternetAddress** address)
{
    return AddressFromCall(getpeername, m_fd, address);
}

uint32_t VSelectSocket::GetLocalAddress(IInternetAddress** address)
{
    return AddressFromCall(getsockname, m_fd, address);
}

// Out-of-band transfers are refused: the sink gets kStatusNotImplemented before this returns, and
// nothing is queued.
void VSelectSocket::ReadOob(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    if (sink)
        sink->OnReadOob(cookie, kStatusNotImplemented, buffer);
    sink.Reset();
}

void VSelectSocket::WriteOob(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    if (sink)
        sink->OnWriteOob(cookie, kStatusNotImplemented, buffer, 0);
    sink.Reset();
}

void VSelectSocket::WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer)
{
    {
        ScopedLock lock(m_lock);
        // The destination, not the entry's kind, makes SendOnce use sendto; the kind is consulted
        // only for reads.
        m_writeQueue.push_back(MakeEntry(kStream, destination, buffer, cookie));
    }
    SetWriteInterest(true);
}

void VSelectSocket::ReadFrom(uint32_t cookie, IBuffer* buffer)
{
    {
        ScopedLock lock(m_lock);
        m_readQueue.push_back(MakeEntry(kDatagram, nullptr, buffer, cookie));
    }
    SetReadInterest(true);
}

// Settles a pending connect. True lets the caller go on with the same event, because no connect
// was pending or it has just succeeded; false ends the event.
bool VSelectSocket::CheckConnect()
{
    ScopedLock lock(m_lock);
    if (!m_connectPending)
        return true;
    // Cleared under the lock before the outcome is read, so that read and write events cannot both
    // report the same connect.
    m_connectPending = false;
    int fd = m_fd;
    uint32_t cookie = m_connectCookie;
    lock.Unlock();
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of a non-blocking connect: 0 for success, or for instance
    // ECONNREFUSED, which goes to the sink unchanged.
    uint32_t result = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? uint32_t(error) : uint32_t(errno);
    sockaddr_storage peer;
    socklen_t peerLength = sizeof peer;
    if (result == 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 && errno == ENOTCONN) {
        // Still connecting: the readiness was not this connect's (a report
        // for the descriptor's earlier socket).
        ScopedLock again(m_lock);
        // Restored only if the descriptor is still the same one; after a close m_fd is -1 and
        // nothing must stay pending.
        m_connectPending = m_fd == fd;
        return false;
    }
    ReportConnect(cookie, result);
    return result == 0;
}

void VSelectSocket::OnCanWrite(int)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    if (!CheckConnect())
        return;
    ScopedLock lock(m_lock);
    for (;;) {
        // A WriteNow on another thread sends; the interest stays for what follows it.
        if (m_sending)
            return;
        if (m_writeQueue.empty() || m_fd < 0) {
            lock.Unlock();
            SetWriteInterest(false);
            // A connect or a write started on another thread meanwhile may
            // have asked for writes just before this turned them off.
            lock.Lock();
            bool wanted = m_fd >= 0 && (m_connectPending || !m_writeQueue.empty());
            lock.Unlock();
            if (wanted)
                SetWriteInterest(true);
            return;
        }
        Entry e = m_writeQueue.front();
        m_writeQueue.pop_front();
        uint32_t sent = m_headBytesSent;
        uint32_t total = e.buffer ? e.buffer->GetDataLength() : 0;
        // Stays -1 when WriteNow left an error in m_headError, so that error is reported below
        // without another send.
        ssize_t n = -1;
        uint32_t status = m_headError;
        m_headError = 0;
        if (status == 0) {
            m_sending = true;
            int fd = BeginDescriptorCall();
            lock.Unlock();
            n = SendOnce(fd, e, sent);
            status = n < 0 ? uint32_t(errno) : 0;
            EndDescriptorCall();
            lock.Lock();
            m_sending = false;
        }
        if (n < 0 && (status == EAGAIN || status == EWOULDBLOCK)) {
            // m_headBytesSent is left alone, so the next event resumes at the same byte.
            m_writeQueue.push_front(e);
            return;
        }
        if (n < 0) {
            m_headBytesSent = 0;
            VUnknownPointer<ISocketSink> sink = m_sink;
            lock.Unlock();
            // A failed write reports the bytes that earlier sends of this buffer had already
            // passed on.
            if (sink)
                sink->OnWrite(e.cookie, status, e.buffer, sent);
            sink.Reset();
            FreeEntry(e);
            return;
        }
        // Example: with 1000 bytes of which 600 went earlier, a send of 300 makes 900 and the
        // entry returns to the front; the last 100 make 1000, and OnWrite reports 1000.
        m_headBytesSent += uint32_t(n);
        if (m_headBytesSent < total) {
            m_writeQueue.push_front(e);
            return;
        }
        uint32_t count = m_headBytesSent;
        m_headBytesSent = 0;
        VUnknownPointer<ISocketSink> sink = m_sink;
        lock.Unlock();
        if (sink)
            sink->OnWrite(e.cookie, 0, e.buffer, count);
        sink.Reset();
        FreeEntry(e);
        lock.Lock();
    }
}

void VSelectSocket::OnCanRead(int)
{
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    if (!CheckConnect())
        return;
    bool listening;
    {
        ScopedLock lock(m_lock);
        listening = m_listening;
    }
    if (listening) {
        AcceptOnce();
        return;
    }
    bool again = true;
    // Passes true for the first 15 reads and false for the 16th, which ends a run of full buffers.
    // After end of stream or an error ReadOnce ignores that limit, so the remaining queued reads
    // all finish in this event.
    for (int reads = 1; again; reads++)
        ReadOnce(&again, reads < kReadsPerEvent);
}

// Serves one accept request per event. The cookie leaves the queue before the call and goes back
// to the front if no connection was waiting.
void VSelectSocket::AcceptOnce()
{
    ScopedLock lock(m_lock);
    if (m_acceptQueue.empty() || m_fd < 0) {
        lock.Unlock();
        DropReadInterest([this] { return !m_acceptQueue.empty(); });
        return;
    }
    uint32_t cookie = m_acceptQueue.front();
    m_acceptQueue.pop_front();
    int fd = BeginDescriptorCall();
    // Taken under the lock for the accepted socket, which shares this selector, because a close on
    // another thread may clear m_selector.
    VUnknownPointer<ISelector> selector = m_selector;
    lock.Unlock();

    sockaddr_storage peerStorage;
    socklen_t peerLength = kAddressStorage;
    int accepted;
    do {
        accepted = accept4(fd, reinterpret_cast<sockaddr*>(&peerStorage), &peerLength, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    EndDescriptorCall();
    if (accepted < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        lock.Lock();
        m_acceptQueue.push_front(cookie);
        lock.Unlock();
        return;
    }
    lock.Lock();
    VUnknownPointer<IListenSocketSink> sink = m_listenSink;
    lock.Unlock();
    if (accepted < 0) {
        uint32_t status = errno;
        if (sink)
            sink->OnAccept(cookie, status, nullptr, nullptr, nullptr);
    } else {
        VUnknownPointer<VSelectSocket> socket(new VSelectSocket(selector));
        if (!socket->Attach(accepted)) {
            // Attach has already closed the descriptor, so only the report remains. EBADF replaces
            // a zero errno, which the sink would read as success.
            if (sink)
                sink->OnAccept(cookie, errno ? errno : EBADF, nullptr, nullptr, nullptr);
        } else {
            sockaddr_storage localStorage;
            socklen_t localLength = kAddressStorage;
            VUnknownPointer<IInternetAddress> local;
            if (getsockname(accepted, reinterpret_cast<sockaddr*>(&localStorage), &localLength) == 0)
                local = CreateAddressForFamily(reinterpret_cast<sockaddr*>(&localStorage), localLength);
            VUnknownPointer<IInternetAddress> peer(
                CreateAddressForFamily(reinterpret_cast<sockaddr*>(&peerStorage), peerLength));
            // With nobody to take the connection, it is closed at once instead of being left open.
            if (sink)
                sink->OnAccept(cookie, 0, socket, local, peer);
            else
                socket->Close();
        }
    }
}

// Performs the front read and sets *again when another should follow in the same event. Not
// finding data yet puts the entry back at the front and waits for the next event.
void VSelectSocket::ReadOnce(bool* again, bool mayContinue)
{
    *again = false;
    ScopedLock lock(m_lock);
    if (m_readQueue.empty() || m_fd < 0) {
        lock.Unlock();
        DropReadInterest([this] { return !m_readQueue.empty(); });
        return;
    }
    Entry e = m_readQueue.front();
    m_readQueue.pop_front();
    int fd = BeginDescriptorCall();
    lock.Unlock();

    sockaddr_storage from;
    socklen_t fromLength = kAddressStorage;
    uint8_t* data = e.buffer ? e.buffer->GetData() : nullptr;
    uint32_t capacity = e.buffer ? e.buffer->GetCapacity() : 0;
    ssize_t n;
    do {
        if (e.kind == kDatagram)
            n = recvfrom(fd, data, capacity, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        else
            n = recv(fd, data, capacity, 0);
    } while (n < 0 && errno == EINTR);
    EndDescriptorCall();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        lock.Lock();
        m_readQueue.push_front(e);
        return;
    }
    uint32_t status = n < 0 ? uint32_t(errno) : 0;
    // The length is set on failure and end of stream too, so the sink sees 0 rather than a length
    // from earlier use.
    if (e.buffer)
        e.buffer->SetDataLength(n > 0 ? uint32_t(n) : 0);
    lock.Lock();
    VUnknownPointer<ISocketSink> sink = m_sink;
    lock.Unlock();
    if (e.kind == kDatagram) {
        // A datagram of zero bytes is a valid message and still has a sender; only a failed call
        // gives no source address.
        VUnknownPointer<IInternetAddress> source(
            n >= 0 ? CreateAddressForFamily(reinterpret_cast<sockaddr*>(&from), fromLength) : nullptr);
        if (IReadFromSocketSink* fromSink = AsReadFromSink(sink))
            fromSink->OnReadFrom(e.cookie, status, e.buffer, source, 0);
    } else if (sink) {
        sink->OnRead(e.cookie, status, e.buffer);
    }
    sink.Reset();
    FreeEntry(e);
    if (e.kind == kStream && n <= 0) {
        // End of stream or failure: every read still queued completes the same way now.
        lock.Lock();
        *again = !m_readQueue.empty();
    } else if (e.kind == kStream && mayContinue && capacity > 0 && uint32_t(n) == capacity) {
        // Example: 4096 bytes into a 4096-byte buffer suggests more is waiting, while 1000 bytes
        // means the stream is probably drained and the next event is awaited.
        lock.Lock();
        *again = !m_readQueue.empty() && m_fd >= 0;
    }
}
