// Proxy layers chosen by a firewall entry: the generic prompt-and-command
// proxy, HTTP CONNECT, and HTTP CONNECT with Basic authentication.
// Completions the layer produces itself arrive later through the process's
// dispatcher.
#pragma once

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "net/firewall_ui.h"
#include "net/socket.h"

namespace Interface {
class VGenericProxySocket : public ISocket, public ISocketSink {};
}  // namespace Interface

// The proxy socket for the entry's type (compared without regard to case),
// with one reference for the caller; the lower socket itself (reference
// added) for an unknown type; null for "None".
ISocket* CreateFirewallSocket(IFirewallUI* settings, ISocket* lower);

// True when the host text holds a control character, which could end the
// request line early and smuggle a second one.
bool HostHasControlCharacters(const char* host);

class VGenericProxySocket : public VUnknown<Interface::VGenericProxySocket> {
public:
    VGenericProxySocket(IFirewallUI* settings, ISocket* lower);
    ~VGenericProxySocket() override;
    VGenericProxySocket(const VGenericProxySocket&) = delete;
    VGenericProxySocket& operator=(const VGenericProxySocket&) = delete;

    // ISocket
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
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

    // ISocketSink, from the lower socket
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnReadOob(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // Sets the construction status when the entry lacks what the class needs.
    virtual void CheckConfiguration();
    // Puts the target into the command text; 0 or a failure status.
    virtual uint32_t PrepareRequest(const char* host, uint16_t port);

    const VString& GetRequestText() const { return m_command; }

protected:
    // "%h"/"%H" the host, "%p"/"%P" the port, "%%" a percent sign.
    static uint32_t Substitute(VString& command, const char* host, uint16_t port);
    void SendRequest();
    // The sink's OnConnect with the connect cookie.
    void ReportConnect(uint32_t status);
    void ReadLower(IBuffer* buffer);
    // Keeps the bytes of `buffer` from `position` on for the first reads.
    void KeepLeftover(IBuffer* buffer, uint32_t position);
    uint32_t NotConnectedStatus();
    VUnknownPointer<ISocketSink> TakeSink();
    VUnknownPointer<ISocket> TakeLower();

    VString m_prompt;
    VString m_command;
    VString m_proxyHost;
    uint16_t m_proxyPort;
    uint32_t m_status;
    VUnknownPointer<IBuffer> m_leftover;
    uint32_t m_position;
    VUnknownPointer<ISocketSink> m_sink;
    VUnknownPointer<ISocket> m_lower;
    uint32_t m_connectCookie;
    bool m_established;
    VUnknownPointer<ISynchObject> m_lock;
    IListenSocketSink* m_listenSink;  // no reference
};

class VHttpProxySocket : public VGenericProxySocket {
public:
    VHttpProxySocket(IFirewallUI* settings, ISocket* lower);

    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnConnect(uint32_t cookie, uint32_t status) override;
    void CheckConfiguration() override;

    // Longest status line accepted; a longer one fails the connect.
    static const int kMaxStatusLine = 1024;

protected:
    // Feeds one byte of the reply; 0 while the reply goes on, kReplyDone at
    // its end, or a failure status.
    uint32_t FeedReplyByte(uint8_t byte);
    uint32_t EvaluateStatusLine();
    static const uint32_t kReplyDone = 1;

    int m_replyState;
    bool m_statusGood;
    VString m_statusLine;
};

class VHttpBasicAuthProxySocket : public VHttpProxySocket {
public:
    VHttpBasicAuthProxySocket(IFirewallUI* settings, ISocket* lower);
    uint32_t PrepareRequest(const char* host, uint16_t port) override;

private:
    VString m_credentials;
};
