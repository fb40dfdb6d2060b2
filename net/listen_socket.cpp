#include "net/listen_socket.h"

#include <errno.h>

#include "foundation/runtime/scoped_lock.h"
#include "net/net_status.h"
#include "net/select_socket.h"

ISocket* NewSelectSocketAsSocket()
{
    return NewSelectSocket();
}

VListenSocket::VListenSocket(IListenSocketSink* owner, IInternetAddress* localAddress, SocketFactory factory)
    : m_lock(new VCriticalSection()), m_owner(AddRefPointer(owner)), m_localAddress(AddRefPointer(localAddress)),
      m_outstanding(0), m_cookie(0)
{
    m_socket = factory ? factory() : nullptr;
    if (m_socket)
        m_socket->SetListenSink(this);
}

VListenSocket::~VListenSocket()
{
    Close();
}

bool VListenSocket::Listen(int backlog)
{
    ScopedLock lock(m_lock);
    ISocket* socket = m_socket.Get();
    if (!socket) {
        errno = EBADF;
        return false;
    }
    uint32_t status = socket->Create(m_localAddress);
    if (status == 0) {
        int on = 1;
        status = socket->SetOption(SO_REUSEADDR, &on, sizeof on, SOL_SOCKET);
    }
    if (status == 0)
        status = socket->Bind(m_cookie, m_localAddress);
    if (status == 0)
        status = socket->Listen(backlog);
    if (status != 0) {
        VUnknownPointer<ISocket> dropped = std::move(m_socket);
        lock.Unlock();
        dropped->SetListenSink(nullptr);
        dropped->Close();
        dropped.Reset();
        errno = int(status);
        return false;
    }
    int count = backlog < 1 ? 1 : backlog > 32 ? 32 : backlog;
    for (int i = 0; i < count; i++)
        PostAccept();
    return true;
}

void VListenSocket::PostAccept()
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocket> socket = m_socket;
    if (!socket)
        return;
    m_outstanding++;
    uint32_t cookie = m_cookie;
    lock.Unlock();
    socket->Accept(cookie);
}

uint32_t VListenSocket::SetInheritable(bool inherit)
{
    ScopedLock lock(m_lock);
    return m_socket ? m_socket->SetInheritable(inherit) : kStatusNoSocket;
}

uint32_t VListenSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    ScopedLock lock(m_lock);
    return m_socket ? m_socket->SetOption(option, value, length, level) : kStatusNoSocket;
}

bool VListenSocket::GetLocalAddress(IInternetAddress** address)
{
    ScopedLock lock(m_lock);
    *address = nullptr;
    return m_socket && m_socket->GetLocalAddress(address) == 0;
}

bool VListenSocket::GetSocket(ISocket** socket)
{
    ScopedLock lock(m_lock);
    *socket = AddRefPointer(m_socket.Get()).Detach();
    return *socket != nullptr;
}

void VListenSocket::Close()
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocket> socket = std::move(m_socket);
    if (socket) {
        // Outstanding accepts complete from inside Close and reach the owner.
        socket->Close();
        socket->SetListenSink(nullptr);
        socket.Reset();
    }
    VUnknownPointer<IListenSocketSink> owner = std::move(m_owner);
    VUnknownPointer<IInternetAddress> address = std::move(m_localAddress);
    lock.Unlock();
    owner.Reset();
    address.Reset();
}

void VListenSocket::OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                             IInternetAddress* peer)
{
    ScopedLock lock(m_lock);
    if (m_outstanding > 0)
        m_outstanding--;
    if (!m_owner) {
        lock.Unlock();
        if (status == 0 && accepted)
            accepted->Close();
        return;
    }
    if (status == 0 && accepted)
        accepted->SetInheritable(false);
    VUnknownPointer<IListenSocketSink> self = AddRefPointer<IListenSocketSink>(this);
    VUnknownPointer<IListenSocketSink> owner = m_owner;
    lock.Unlock();
    owner->OnAccept(cookie, status, accepted, local, peer);
    lock.Lock();
    if (status == 0 || status == kStatusConnectionAborted || status == kStatusNetNameDeleted ||
        status == kStatusSemaphoreTimeout) {
        lock.Unlock();
        PostAccept();
        lock.Lock();
    }
    lock.Unlock();
    owner.Reset();
}
