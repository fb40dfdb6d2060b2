// The layer that reaches its target through a SOCKS 4 or SOCKS 5 proxy,
// with the CONNECT and BIND commands and optional user name and password.
// After the exchange, data passes straight through to the lower socket.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "net/firewall_ui.h"
#include "net/socket.h"

namespace Interface {
class VSocksSocket : public ISocket, public ISocketSink, public IHostnameResolverSink {};
}  // namespace Interface

class VSocksSocket : public VUnknown<Interface::VSocksSocket> {
public:
    enum Mode { kModeUnset = -1, kModeSocks4 = 0, kModeSocks5 = 2, kModeSocks5UserPass = 4 };
    enum State {
        kStateIdle = -1,
        kStateFailed = 0,
        kStateEstablished = 2,
        kStateMethodReply = 3,
        kStateConnectReply = 4,
        kStateFirstBindReply = 5,
        kStateSecondBindReply = 6,
        kStateAuthReply = 7,
    };

    VSocksSocket(IFirewallUI* settings, ISocket* lower);
    ~VSocksSocket() override;
    VSocksSocket(const VSocksSocket&) = delete;
    VSocksSocket& operator=(const VSocksSocket&) = delete;

    // ISocket
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
    // Starts a BIND exchange; the result goes to IBindSocketSink::OnBind.
    uint32_t Bind(uint32_t cookie, IInternetAddress* address) override;
    uint32_t Listen(int backlog) override;
    void Accept(uint32_t cookie) override;
    void Connect(uint32_t cookie, IInternetAddress* address) override;
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    void ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    uint32_t Shutdown(int how) override;
    uint32_t SetInheritable(bool inherit) override;
    uint32_t SetOption(int option, const void* value, socklen_t length, int level) override;
    uint32_t GetOption(int option, void* value, socklen_t* length, int level) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    void ReadOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) override;
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override;

    // A BIND exchange for a target given by name.
    uint32_t BindByName(uint32_t cookie, const char* host, uint16_t port);

    // ISocketSink, from the lower socket
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // The local look-up of a SOCKS 4 target name, answered on this thread.
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    int GetMode() const { return m_mode; }
    int GetState() const { return m_state; }

    // Longest user name, password or host name a length byte can carry.
    static const int kMaxFieldLength = 255;

private:
    enum Command { kCommandUnset = -1, kCommandConnect = 0, kCommandBind = 1 };
    enum AcceptFlags { kAcceptRequested = 1, kSecondReplyArrived = 2, kAcceptDelivered = 4 };

    void SetTarget(const char* host, uint16_t port);
    void SetTarget(IInternetAddress* address);
    void StartExchange(Command command);
    void SendFirstMessage();
    void SendSocks4Request();
    void SendGreeting();
    void SendAuthentication();
    void SendSocks5Request();
    void SendMessage(const uint8_t* bytes, uint32_t length, State next);
    uint32_t ExpectedReplyLength() const;
    // Takes reply bytes from the block at `offset`; true when the reply is complete.
    bool Assemble(IBuffer* buffer, uint32_t* offset);
    void ContinueWith(IBuffer* buffer, uint32_t offset);
    void HandleReply();
    void Fail(uint32_t status);
    void ReportConnectResult(uint32_t status);
    void ReportBindResult(uint32_t status);
    void DeliverAccept();
    IInternetAddress* ReplyAddress(uint32_t* status);
    void UpdateBindSink();
    bool ExchangeRunning() const { return m_state >= kStateMethodReply && m_state <= kStateAuthReply; }
    VUnknownPointer<ISocket> TakeLower();
    VUnknownPointer<ISocketSink> TakeSink();

    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<ISocketSink> m_sink;
    VUnknownPointer<IListenSocketSink> m_listenSink;
    IBindSocketSink* m_bindSink;  // no reference of its own
    IUnknown* m_bindSinkOwner;    // which of the two sinks it is
    VUnknownPointer<ISocket> m_lower;
    int m_mode;
    int m_state;
    int m_command;
    uint8_t m_reply[1024];
    uint32_t m_replyCount;
    VString m_targetHost;
    uint32_t m_targetAddress;  // network order; all ones for a target given by name
    uint16_t m_targetPort;     // network order
    uint32_t m_status;
    VString m_proxyHost;
    uint16_t m_proxyPort;
    VString m_user;
    VString m_password;
    VUnknownPointer<IBuffer> m_leftover;
    uint32_t m_leftoverOffset;
    uint8_t m_acceptFlags;
    uint32_t m_acceptResult;
    uint32_t m_acceptCookie;
    uint32_t m_cookie;
    VUnknownPointer<IInternetAddress> m_boundAddress;
    VUnknownPointer<IInternetAddress> m_peerAddress;
    int32_t m_pendingReads;
    int32_t m_pendingWrites;
};
