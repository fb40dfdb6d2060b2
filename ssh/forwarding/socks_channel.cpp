#include "ssh/forwarding/socks_channel.h"

#include "foundation/containers/buffer.h"
#include "foundation/runtime/scoped_lock.h"

namespace SSH2 {

namespace {

// The negotiator's reply codes (RFC 1928).
enum : uint8_t {
    kReplyGeneralFailure = 1,
    kReplyNotAllowed = 2,
    kReplyHostUnreachable = 5,
    kReplyCommandNotSupported = 7,
};

const uint8_t kNoAuthentication[] = {0};

}  // namespace

// The negotiator's owner: hands its requests to the channel.
class SocksChannel::Control : public VUnknown<ISocksServerControl> {
public:
    explicit Control(SocksChannel* channel) : m_channel(channel) {}
    void Forget()
    {
        ScopedLock lock(m_channel->m_socksLock);
        m_channel = nullptr;
    }
    void ConnectRequest(const VString& host, uint16_t port) override
    {
        if (SocksChannel* channel = Channel())
            channel->OnConnectRequest(host, port);
    }
    void BindRequest(const VString&, uint16_t) override
    {
        if (SocksChannel* channel = Channel())
            channel->OnUnsupportedRequest();
    }
    void UdpAssociateRequest(const VString&, uint16_t) override
    {
        if (SocksChannel* channel = Channel())
            channel->OnUnsupportedRequest();
    }
    void GetAuthMethods(const uint8_t** methods, uint32_t* count) override
    {
        *methods = kNoAuthentication;
        *count = 1;
    }

private:
    SocksChannel* Channel() { return m_channel; }
    SocksChannel* m_channel;
};

SocksChannel::SocksChannel(IPacketPump* pump, ITcpChannelSink* owner)
    : TcpChannel(pump, owner, nullptr), m_socksLock(new VCriticalSection), m_closeAfterWrite(false),
      m_pendingReplies(0)
{
}

SocksChannel::~SocksChannel()
{
    EndExchange();
}

VUnknownPointer<VSocksServer> SocksChannel::Server()
{
    ScopedLock lock(m_socksLock);
    return m_server;
}

void SocksChannel::EndExchange()
{
    VUnknownPointer<VSocksServer> server;
    VUnknownPointer<Control> control;
    VUnknownPointer<IPortForwardManagerClient> client;
    VUnknownPointer<IInternetAddress> local;
    VUnknownPointer<IInternetAddress> peer;
    {
        ScopedLock lock(m_socksLock);
        server = std::move(m_server);
        control = std::move(m_control);
        client = std::move(m_client);
        local = std::move(m_local);
        peer = std::move(m_peer);
    }
    if (control)
        control->Forget();
    if (server)
        server->Close();
}

void SocksChannel::Start(IPortForwardManagerClient* client, IInternetAddress* local, IInternetAddress* peer)
{
    {
        ScopedLock lock(m_socksLock);
        m_server = new VSocksServer;
        m_control = new Control(this);
        m_server->SetOwner(m_control);
        m_client = AddRefPointer(client);
        m_local = AddRefPointer(local);
        m_peer = AddRefPointer(peer);
    }
    VUnknownPointer<ISocket> socket(GetSocket());
    if (!socket)
        return;
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
    socket->Read(kSocksCookie, buffer);
}

void SocksChannel::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (cookie != kSocksCookie) {
        TcpChannel::OnRead(cookie, status, buffer);
        return;
    }
    auto self = AddRefPointer(this);
    VUnknownPointer<VSocksServer> server;
    VUnknownPointer<IPortForwardManagerClient> client;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        client = m_client;
    }
    bool ended = !buffer || buffer->GetDataLength() == 0 || !server;
    bool ok = false, done = false;
    if (!ended)
        ok = server->ProcessInput(buffer, &done);
    if (ended || !ok) {
        if (!ended && client)
            client->ReportInfo(server->GetError());
        server.Reset();
        client.Reset();
        Flush(true);
        EndExchange();
        return;
    }
    bool negotiating = server->IsNegotiating();
    server.Reset();
    client.Reset();
    Flush(false);
    if (negotiating) {
        // More of the greeting or the request is to come.
        // The negotiator keeps the block it was given: read into a new one.
        VUnknownPointer<ISocket> socket(GetSocket());
        if (socket) {
            VUnknownPointer<IBuffer> next(new VBasicBuffer(4096));
            socket->Read(kSocksCookie, next);
        }
    }
}

void SocksChannel::OnConnectRequest(const VString& host, uint16_t port)
{
    VUnknownPointer<IPortForwardManagerClient> client;
    VUnknownPointer<IInternetAddress> local;
    VUnknownPointer<IInternetAddress> peer;
    {
        ScopedLock lock(m_socksLock);
        client = m_client;
        local = std::move(m_local);
        peer = std::move(m_peer);
    }
    VString peerHost = peer ? peer->ToText(false) : VString();
    uint16_t peerPort = peer ? peer->GetPort() : 0;
    if (client) {
        VReportMessageParams starting(0x6110009B);
        starting.AddArgument(peerHost.GetString());
        starting.AddArgument(local ? FormatHostPort(local->ToText(false), local->GetPort()).GetString() : "");
        starting.AddArgument(FormatHostPort(host, port).GetString());
        client->ReportInfo(starting);
        client.Reset();
    }
    local.Reset();
    peer.Reset();
    if (!OpenDirectTcpip(peerHost.GetString(), peerPort, host.GetString(), port)) {
        if (VUnknownPointer<VSocksServer> server = Server())
            server->SendReply(kReplyGeneralFailure, nullptr);
        Flush(true);
    }
}

void SocksChannel::OnUnsupportedRequest()
{
    if (VUnknownPointer<VSocksServer> server = Server())
        server->SendReply(kReplyCommandNotSupported, nullptr);
    Flush(true);
}

void SocksChannel::Flush(bool thenClose)
{
    VUnknownPointer<IBuffer> block;
    VUnknownPointer<ISocket> socket(GetSocket());
    {
        ScopedLock lock(m_socksLock);
        if (m_server)
            m_server->TakeOutput(block.Receive());
        if (thenClose)
            m_closeAfterWrite = true;
        if (block && socket)
            ++m_pendingReplies;
    }
    if (block && socket)
        socket->Write(kSocksCookie, block);
    block.Reset();
    socket.Reset();
    bool closeNow;
    {
        ScopedLock lock(m_socksLock);
        closeNow = m_closeAfterWrite && m_pendingReplies == 0;
    }
    if (closeNow)
        CloseAndDetach();
}

void SocksChannel::OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (cookie != kSocksCookie) {
        TcpChannel::OnWrite(cookie, status, buffer, written);
        return;
    }
    bool closeNow;
    {
        ScopedLock lock(m_socksLock);
        --m_pendingReplies;
        closeNow = (m_closeAfterWrite || status != 0) && m_pendingReplies == 0;
    }
    if (closeNow)
        CloseAndDetach();
}

void SocksChannel::OnOpenConfirmation()
{
    auto self = AddRefPointer(this);
    VUnknownPointer<VSocksServer> server = Server();
    VUnknownPointer<IBuffer> early;
    if (server) {
        server->SendReply(0, nullptr);
        Flush(false);
        server->TakeRemainingInput(early.Receive());
        server.Reset();
    }
    EndExchange();
    // Bytes the client sent behind its request go first.
    SendInitialData(early);
    early.Reset();
    TcpChannel::OnOpenConfirmation();
}

void SocksChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char* language)
{
    auto self = AddRefPointer(this);
    if (VUnknownPointer<VSocksServer> server = Server()) {
        uint8_t reply = code == 0xE110004B ? kReplyNotAllowed : code == 0xE110004C ? kReplyHostUnreachable
                                                                                    : kReplyGeneralFailure;
        server->SendReply(reply, nullptr);
    }
    VUnknownPointer<ITcpChannelSink> owner(GetOwner());
    if (owner)
        owner->OnOpenFailed(this, code, description, language);
    owner.Reset();
    // The reply reaches the client before its connection closes.
    Flush(true);
    EndExchange();
}

}  // namespace SSH2
