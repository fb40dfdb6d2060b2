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
    : TcpChannel(pump, owner, nullptr), m_socksLock(new VCriticalSection), m_server(nullptr),
      m_control(nullptr), m_client(nullptr), m_local(nullptr), m_peer(nullptr), m_closeAfterWrite(false),
      m_pendingReplies(0)
{
}

SocksChannel::~SocksChannel()
{
    EndExchange();
    m_socksLock->Release();
}

void SocksChannel::EndExchange()
{
    VSocksServer* server;
    Control* control;
    IPortForwardManagerClient* client;
    IInternetAddress* local;
    IInternetAddress* peer;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        control = m_control;
        client = m_client;
        local = m_local;
        peer = m_peer;
        m_server = nullptr;
        m_control = nullptr;
        m_client = nullptr;
        m_local = nullptr;
        m_peer = nullptr;
    }
    if (control) {
        control->Forget();
        control->Release();
    }
    if (server) {
        server->Close();
        server->Release();
    }
    for (IUnknown* held : {(IUnknown*)client, (IUnknown*)local, (IUnknown*)peer})
        if (held)
            held->Release();
}

void SocksChannel::Start(IPortForwardManagerClient* client, IInternetAddress* local, IInternetAddress* peer)
{
    {
        ScopedLock lock(m_socksLock);
        m_server = new VSocksServer;
        m_control = new Control(this);
        m_server->SetOwner(m_control);
        m_client = client;
        m_local = local;
        m_peer = peer;
        for (IUnknown* held : {(IUnknown*)client, (IUnknown*)local, (IUnknown*)peer})
            if (held)
                held->AddRef();
    }
    ISocket* socket = GetSocket();
    if (!socket)
        return;
    IBuffer* buffer = new VBasicBuffer(4096);
    socket->Read(kSocksCookie, buffer);
    buffer->Release();
    socket->Release();
}

void SocksChannel::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (cookie != kSocksCookie) {
        TcpChannel::OnRead(cookie, status, buffer);
        return;
    }
    auto self = AddRefPointer(this);
    VSocksServer* server;
    IPortForwardManagerClient* client;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        client = m_client;
        if (server)
            server->AddRef();
        if (client)
            client->AddRef();
    }
    bool ended = !buffer || buffer->GetDataLength() == 0 || !server;
    bool ok = false, done = false;
    if (!ended)
        ok = server->ProcessInput(buffer, &done);
    if (ended || !ok) {
        if (!ended && client)
            client->ReportInfo(server->GetError());
        if (server)
            server->Release();
        if (client)
            client->Release();
        Flush(true);
        EndExchange();
        return;
    }
    bool negotiating = server->IsNegotiating();
    server->Release();
    if (client)
        client->Release();
    Flush(false);
    if (negotiating) {
        // More of the greeting or the request is to come.
        // The negotiator keeps the block it was given: read into a new one.
        ISocket* socket = GetSocket();
        if (socket) {
            IBuffer* next = new VBasicBuffer(4096);
            socket->Read(kSocksCookie, next);
            next->Release();
            socket->Release();
        }
    }
}

void SocksChannel::OnConnectRequest(const VString& host, uint16_t port)
{
    IPortForwardManagerClient* client;
    IInternetAddress* local;
    IInternetAddress* peer;
    {
        ScopedLock lock(m_socksLock);
        client = m_client;
        local = m_local;
        peer = m_peer;
        m_local = nullptr;
        m_peer = nullptr;
        if (client)
            client->AddRef();
    }
    VString peerHost = peer ? peer->ToText(false) : VString();
    uint16_t peerPort = peer ? peer->GetPort() : 0;
    if (client) {
        VReportMessageParams starting(0x6110009B);
        starting.AddArgument(peerHost.GetString());
        starting.AddArgument(local ? FormatHostPort(local->ToText(false), local->GetPort()).GetString() : "");
        starting.AddArgument(FormatHostPort(host, port).GetString());
        client->ReportInfo(starting);
        client->Release();
    }
    if (local)
        local->Release();
    if (peer)
        peer->Release();
    if (!OpenDirectTcpip(peerHost.GetString(), peerPort, host.GetString(), port)) {
        VSocksServer* server;
        {
            ScopedLock lock(m_socksLock);
            server = m_server;
            if (server)
                server->AddRef();
        }
        if (server) {
            server->SendReply(kReplyGeneralFailure, nullptr);
            server->Release();
        }
        Flush(true);
    }
}

void SocksChannel::OnUnsupportedRequest()
{
    VSocksServer* server;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        if (server)
            server->AddRef();
    }
    if (server) {
        server->SendReply(kReplyCommandNotSupported, nullptr);
        server->Release();
    }
    Flush(true);
}

void SocksChannel::Flush(bool thenClose)
{
    IBuffer* block = nullptr;
    ISocket* socket = GetSocket();
    {
        ScopedLock lock(m_socksLock);
        if (m_server)
            m_server->TakeOutput(&block);
        if (thenClose)
            m_closeAfterWrite = true;
        if (block && socket)
            ++m_pendingReplies;
    }
    if (block && socket)
        socket->Write(kSocksCookie, block);
    if (block)
        block->Release();
    if (socket)
        socket->Release();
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
    VSocksServer* server;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        if (server)
            server->AddRef();
    }
    IBuffer* early = nullptr;
    if (server) {
        server->SendReply(0, nullptr);
        Flush(false);
        server->TakeRemainingInput(&early);
        server->Release();
    }
    EndExchange();
    // Bytes the client sent behind its request go first.
    SendInitialData(early);
    if (early)
        early->Release();
    TcpChannel::OnOpenConfirmation();
}

void SocksChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char* language)
{
    auto self = AddRefPointer(this);
    VSocksServer* server;
    {
        ScopedLock lock(m_socksLock);
        server = m_server;
        if (server)
            server->AddRef();
    }
    if (server) {
        uint8_t reply = code == 0xE110004B ? kReplyNotAllowed : code == 0xE110004C ? kReplyHostUnreachable
                                                                                    : kReplyGeneralFailure;
        server->SendReply(reply, nullptr);
        server->Release();
    }
    ITcpChannelSink* owner = GetOwner();
    if (owner) {
        owner->OnOpenFailed(this, code, description, language);
        owner->Release();
    }
    // The reply reaches the client before its connection closes.
    Flush(true);
    EndExchange();
}

}  // namespace SSH2
