// A TCP channel of a dynamic forward: the local client first speaks SOCKS 4
// or 5 to this side, which answers as the server and then opens a
// "direct-tcpip" channel to the host and port the client asked for. Only
// CONNECT is offered; BIND and UDP ASSOCIATE are answered "command not
// supported" and the connection closed.
#pragma once

#include "net/socks_server.h"
#include "ssh/forwarding/tcp_channel.h"

namespace SSH2 {

class SocksChannel : public TcpChannel {
public:
    // The cookie of every socket read and write of the SOCKS exchange.
    static const uint32_t kSocksCookie = 0xFFFFFFFF;

    SocksChannel(IPacketPump* pump, ITcpChannelSink* owner);
    ~SocksChannel() override;

    // Reads the client's greeting from the attached socket.
    void Start(IPortForwardManagerClient* client, IInternetAddress* local, IInternetAddress* peer);

    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;

private:
    class Control;
    friend class Control;

    void OnConnectRequest(const VString& host, uint16_t port);
    void OnUnsupportedRequest();
    // Writes what the negotiator has ready; with `thenClose` the socket is
    // closed once it is written.
    void Flush(bool thenClose);
    void EndExchange();
    // The negotiator, held for a call outside the lock; null once ended.
    VUnknownPointer<VSocksServer> Server();

    VUnknownPointer<VCriticalSection> m_socksLock;
    VUnknownPointer<VSocksServer> m_server;
    VUnknownPointer<Control> m_control;
    VUnknownPointer<IPortForwardManagerClient> m_client;
    VUnknownPointer<IInternetAddress> m_local;
    VUnknownPointer<IInternetAddress> m_peer;
    bool m_closeAfterWrite;
    int m_pendingReplies;
};

}  // namespace SSH2
