#include "net/command_socket.h"

#include "net/net_status.h"

struct VCommandSocket::PendingConnect : public VThreadedCommand::CompletionInfo {
    enum Kind { kConnect = 1, kConnectToHost = 2, kConnectByName = 3 };
    PendingConnect(Kind kind, uint32_t cookie) : kind(kind), cookie(cookie), port(0) {}
    Kind kind;
    uint32_t cookie;
    VUnknownPointer<IInternetAddress> address;
    VString host;
    uint16_t port;
    VUnknownPointer<IHostnameResolverSink> observer;
};

VCommandSocket::VCommandSocket(ISocket* lower, IDeferredProcedureDispatcher* dispatcher, SSH2::IDebugOutput* log,
                               const char* command)
    : m_lower(AddRefPointer(lower)), m_command(command), m_runner(new VThreadedCommand(dispatcher, log))
{
}

uint32_t VCommandSocket::QueryInterface(const IID& iid, void** out)
{
    void* p = iid == IID_IShutdownSocketSink ? static_cast<IShutdownSocketSink*>(this) : nullptr;
    return AnswerQueryInterface(this, p, out);
}

VCommandSocket::~VCommandSocket()
{
    // The lower socket first, the runner last.
    m_lower.Reset();
    m_sink.Reset();
}

void VCommandSocket::SetSink(ISocketSink* sink)
{
    if (m_lower)
        m_lower->SetSink(sink ? static_cast<ISocketSink*>(this) : nullptr);
    m_sink = AddRefPointer(sink);
}

void VCommandSocket::Close()
{
    VUnknownPointer<ISocket> lower = std::move(m_lower);
    if (lower)
        lower->Close();
}

void VCommandSocket::Start(PendingConnect* pending)
{
    pending->sink = AddRefPointer<IThreadedCommandSink>(this);
    m_runner->Run(m_command.GetString(), pending);
}

void VCommandSocket::Connect(uint32_t cookie, IInternetAddress* address)
{
    PendingConnect* pending = new PendingConnect(PendingConnect::kConnect, cookie);
    pending->address = AddRefPointer(address);
    Start(pending);
}

void VCommandSocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    PendingConnect* pending = new PendingConnect(PendingConnect::kConnectToHost, cookie);
    pending->host = host;
    pending->port = port;
    pending->observer = AddRefPointer(observer);
    Start(pending);
}

void VCommandSocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    PendingConnect* pending = new PendingConnect(PendingConnect::kConnectByName, cookie);
    pending->host = host;
    pending->port = port;
    pending->observer = AddRefPointer(observer);
    Start(pending);
}

void VCommandSocket::OnCommandComplete(VThreadedCommand::CompletionInfo* info)
{
    PendingConnect* pending = static_cast<PendingConnect*>(info);
    uint32_t status = uint32_t(pending->status);
    VUnknownPointer<ISocket> lower = m_lower;
    if (status == 0 && !lower)
        status = kStatusOperationAborted;
    if (status == 0) {
        switch (pending->kind) {
        case PendingConnect::kConnect:
            lower->Connect(pending->cookie, pending->address);
            break;
        case PendingConnect::kConnectToHost:
            lower->ConnectToHost(pending->cookie, pending->host.GetString(), pending->port, pending->observer);
            break;
        case PendingConnect::kConnectByName:
            lower->ConnectByName(pending->cookie, pending->host.GetString(), pending->port, pending->observer);
            break;
        }
        lower.Reset();
    } else if (m_sink) {
        VUnknownPointer<ISocketSink> sink = m_sink;
        sink->OnConnect(kCommandSocketCookie, status);
    }
    delete pending;
}

void VCommandSocket::OnConnect(uint32_t, uint32_t status)
{
    if (m_sink)
        m_sink->OnConnect(kCommandSocketCookie, status);
}

void VCommandSocket::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (m_sink)
        m_sink->OnRead(cookie, status, buffer);
}

void VCommandSocket::OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (m_sink)
        m_sink->OnWrite(cookie, status, buffer, written);
}

void VCommandSocket::OnReadOob(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (m_sink)
        m_sink->OnReadOob(cookie, status, buffer);
}

void VCommandSocket::OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (m_sink)
        m_sink->OnWriteOob(cookie, status, buffer, written);
}

void VCommandSocket::OnShutdown(uint32_t status)
{
    if (IShutdownSocketSink* sink = AsShutdownSink(m_sink))
        sink->OnShutdown(status);
}

// Everything else is the lower socket's.

void VCommandSocket::Read(uint32_t cookie, IBuffer* buffer)
{
    if (m_lower)
        m_lower->Read(cookie, buffer);
}

void VCommandSocket::Write(uint32_t cookie, IBuffer* buffer)
{
    if (m_lower)
        m_lower->Write(cookie, buffer);
}

void VCommandSocket::SetListenSink(IListenSocketSink* sink)
{
    if (m_lower)
        m_lower->SetListenSink(sink);
}

uint32_t VCommandSocket::Create(IInternetAddress* templateAddress)
{
    return m_lower ? m_lower->Create(templateAddress) : kStatusNoSocket;
}

uint32_t VCommandSocket::Bind(uint32_t cookie, IInternetAddress* address)
{
    return m_lower ? m_lower->Bind(cookie, address) : kStatusNoSocket;
}

uint32_t VCommandSocket::Listen(int backlog)
{
    return m_lower ? m_lower->Listen(backlog) : kStatusNoSocket;
}

void VCommandSocket::Accept(uint32_t cookie)
{
    if (m_lower)
        m_lower->Accept(cookie);
}

uint32_t VCommandSocket::Shutdown(int how)
{
    return m_lower ? m_lower->Shutdown(how) : kStatusNoSocket;
}

uint32_t VCommandSocket::SetInheritable(bool inherit)
{
    return m_lower ? m_lower->SetInheritable(inherit) : kStatusNoSocket;
}

uint32_t VCommandSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    return m_lower ? m_lower->SetOption(option, value, length, level) : kStatusNoSocket;
}

uint32_t VCommandSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    return m_lower ? m_lower->GetOption(option, value, length, level) : kStatusNoSocket;
}

uint32_t VCommandSocket::GetPeerAddress(IInternetAddress** address)
{
    *address = nullptr;
    return m_lower ? m_lower->GetPeerAddress(address) : kStatusNoSocket;
}

uint32_t VCommandSocket::GetLocalAddress(IInternetAddress** address)
{
    *address = nullptr;
    return m_lower ? m_lower->GetLocalAddress(address) : kStatusNoSocket;
}

void VCommandSocket::ReadOob(uint32_t cookie, IBuffer* buffer)
{
    if (m_lower)
        m_lower->ReadOob(cookie, buffer);
}

void VCommandSocket::WriteOob(uint32_t cookie, IBuffer* buffer)
{
    if (m_lower)
        m_lower->WriteOob(cookie, buffer);
}

void VCommandSocket::WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer)
{
    if (m_lower)
        m_lower->WriteTo(cookie, destination, buffer);
}

void VCommandSocket::ReadFrom(uint32_t cookie, IBuffer* buffer)
{
    if (m_lower)
        m_lower->ReadFrom(cookie, buffer);
}
