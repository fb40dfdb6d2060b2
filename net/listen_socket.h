// A listening socket that keeps a fixed number of accepts outstanding and
// hands every accepted connection to its owner.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "net/socket.h"

typedef ISocket* (*SocketFactory)();

class VListenSocket : public VUnknown<IListenSocketSink> {
public:
    VListenSocket(IListenSocketSink* owner, IInternetAddress* localAddress, SocketFactory factory);
    ~VListenSocket() override;
    VListenSocket(const VListenSocket&) = delete;
    VListenSocket& operator=(const VListenSocket&) = delete;

    void SetCookie(uint32_t cookie) { m_cookie = cookie; }
    uint32_t GetCookie() const { return m_cookie; }

    // Create, reuse the address, bind, listen and post min(max(backlog, 1), 32)
    // accepts. On failure the socket is dropped, errno holds the failing
    // step's status and the result is false.
    bool Listen(int backlog);
    void PostAccept();
    uint32_t SetInheritable(bool inherit);
    uint32_t SetOption(int option, const void* value, socklen_t length, int level);
    bool GetLocalAddress(IInternetAddress** address);
    bool GetSocket(ISocket** socket);
    void Close();

    // From the socket.
    void OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                  IInternetAddress* peer) override;

    uint32_t GetOutstandingAccepts() const { return m_outstanding; }

private:
    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<IListenSocketSink> m_owner;
    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<IInternetAddress> m_localAddress;
    uint32_t m_outstanding;
    uint32_t m_cookie;
};

// The application's socket factory: a new selector socket on the process's selector.
ISocket* NewSelectSocketAsSocket();
