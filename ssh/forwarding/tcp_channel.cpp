#include "ssh/forwarding/tcp_channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstdarg>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

const uint32_t kStatusNetNameDeleted = 0xE10C0004;
const uint32_t kStatusAborted = 0xE10C0009;

std::atomic<size_t> g_queuedToSockets{0};

bool IsBenign(uint32_t status) { return status == 0 || status == kStatusNetNameDeleted || status == kStatusAborted; }

}  // namespace

const char kAgentChannelType[] = "auth-agent@openssh.com";

VString FormatHostPort(const VString& host, uint16_t port)
{
    VString text;
    if (host.Find(':') >= 0)
        text.FormatMessage("[%1!s!]:%2!u!", host.GetString(), (unsigned)port);
    else
        text.FormatMessage("%1!s!:%2!u!", host.GetString(), (unsigned)port);
    return text;
}

TcpChannel::TcpChannel(IPacketPump* pump, ITcpChannelSink* owner, IChannel* processor, const char* type)
    : m_lock(new VCriticalSection), m_pump(AddRefPointer(pump)), m_owner(AddRefPointer(owner)),
      m_processor(AddRefPointer(processor)), m_connectedPort(0), m_destPort(0), m_originatorPort(0), m_type(type), m_current(0),
      m_sending(false),
      m_serverEnded(false), m_socketEnded(false), m_closeSent(false), m_credit(0), m_pendingWrites(0),
      m_channelId(0), m_window(0x8000), m_maxPacket(8192), m_bufferCount(3), m_bufferSize(0)
{
    if (processor) {
        processor->SetSink(this);
        m_channelId = processor->GetLocalChannelId();
    }
}

TcpChannel::~TcpChannel()
{
    m_ring.clear();
    m_socket.Reset();
    m_processor.Reset();
    m_owner.Reset();
    m_pump.Reset();
}

void LogToPump(IPacketPump* pump, int level, const char* format, va_list args)
{
    if (IDebugOutput* output = QueryHeldInterface<IDebugOutput>(pump, IID_IDebugOutput))
        output->PrintV(level, format, args);
}

void TcpChannel::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogToPump(m_pump, level, format, args);
    va_end(args);
}

// Settings

void TcpChannel::SetWindowSize(uint32_t n)
{
    ScopedLock lock(m_lock);
    m_window = n == 0 ? 0x8000 : n <= 256 ? 256 : n > 0x8000000 ? 0x8000000 : n;
}

void TcpChannel::SetMaxPacket(uint16_t n)
{
    ScopedLock lock(m_lock);
    m_maxPacket = n == 0 ? 8192 : n < 256 ? 256 : n > 35000 ? 35000 : n;
}

void TcpChannel::SetBufferCount(uint32_t n)
{
    ScopedLock lock(m_lock);
    m_bufferCount = n == 0 ? 3 : n > 1024 ? 1024 : n;
}

void TcpChannel::SetBufferSize(uint32_t n)
{
    ScopedLock lock(m_lock);
    m_bufferSize = n == 0 ? 0 : n <= 256 ? 256 : n > 0x1000000 ? 0x1000000 : n;
}

size_t TcpChannel::GetQueuedToSockets() { return g_queuedToSockets; }

uint32_t TcpChannel::GetWindowSetting()
{
    ScopedLock lock(m_lock);
    return m_window;
}

uint32_t TcpChannel::GetBufferSizeSetting()
{
    ScopedLock lock(m_lock);
    return m_bufferSize;
}

// Names

const char* TcpChannel::GetDisplayName()
{
    ScopedLock lock(m_lock);
    return m_localText.GetString();
}

const char* TcpChannel::GetTargetName()
{
    ScopedLock lock(m_lock);
    return m_remoteText.GetString();
}

void TcpChannel::GetChannelType(IString* type)
{
    ScopedLock lock(m_lock);
    type->AssignNarrow(m_type.GetString(), 0);
}

VString TcpChannel::GetConnectedAddress(uint16_t* port)
{
    ScopedLock lock(m_lock);
    if (port)
        *port = m_connectedPort;
    return m_connectedHost;
}

VString TcpChannel::GetOriginator(uint16_t* port)
{
    ScopedLock lock(m_lock);
    if (port)
        *port = m_originatorPort;
    return m_originatorHost;
}

VString TcpChannel::GetDestination(uint16_t* port)
{
    ScopedLock lock(m_lock);
    if (port)
        *port = m_destPort;
    return m_destHost;
}

void TcpChannel::SetDestination(const char* host, uint16_t port)
{
    ScopedLock lock(m_lock);
    m_destHost = host;
    m_destPort = port;
    m_localText = FormatHostPort(m_destHost, port);
}

// Opening

void TcpChannel::AttachSocket(ISocket* socket)
{
    VUnknownPointer<ISocket> replaced = AddRefPointer(socket);   // let go after the lock
    {
        ScopedLock lock(m_lock);
        std::swap(m_socket, replaced);
    }
    replaced.Reset();
    socket->SetSink(this);
    int one = 1;
    socket->SetOption(TCP_NODELAY, &one, sizeof(one), IPPROTO_TCP);
}

void TcpChannel::OnChannelOpen(SSHPacket* packet)
{
    SSHPacketNoThrowGuard guard(*packet);
    VString connected, originator;
    uint32_t connectedPort = 0, originatorPort = 0;
    bool agent;
    {
        ScopedLock lock(m_lock);
        agent = m_type == kAgentChannelType;
    }
    // SSH1's port open names the destination asked for and, when the
    // server sends one, a free-form originator text.
    const bool ssh1 = m_pump->GetProtocolVersion() == 1;
    bool ok = agent || (packet->GetString(connected) && packet->GetUInt32(connectedPort) &&
                        (ssh1 ? (packet->GetRemaining() == 0 || packet->GetString(originator))
                              : (packet->GetString(originator) && packet->GetUInt32(originatorPort))));
    VUnknownPointer<ITcpChannelSink> owner;
    {
        ScopedLock lock(m_lock);
        if (agent) {
            m_connectedHost = m_type;
            m_destHost = m_type;
            m_localText = m_type;
            m_remoteText = m_type;
        } else if (ok) {
            m_connectedHost = connected;
            m_connectedPort = (uint16_t)connectedPort;
            m_originatorHost = originator;
            m_originatorPort = (uint16_t)originatorPort;
            m_remoteText = ssh1 ? originator : FormatHostPort(originator, (uint16_t)originatorPort);
            m_localText.Empty();
        }
        owner = m_owner;
    }
    if (!ok) {
        VReportMessageParams report(0xE110004C);
        Reject(&report, SSH_OPEN_CONNECT_FAILED);
    } else if (owner) {
        owner->OnChannelOpenRequest(this);
    }
}

void TcpChannel::OnConnect(uint32_t, uint32_t status)
{
    auto self = AddRefPointer(this);
    VUnknownPointer<IChannel> processor;
    VUnknownPointer<ITcpChannelSink> owner;
    uint32_t window;
    uint16_t maxPacket;
    {
        ScopedLock lock(m_lock);
        processor = m_processor;
        if (status == 0)
            owner = std::move(m_owner);
        else
            owner = m_owner;
        window = m_window;
        maxPacket = m_maxPacket;
    }
    if (!processor)
        return;
    if (status != 0) {
        VReportMessageParams report;
        if (owner)
            owner->OnConnectFailed(this, status, report);
        owner.Reset();
        processor->SendOpenFailure(status == 12 ? SSH_OPEN_RESOURCE_SHORTAGE : SSH_OPEN_CONNECT_FAILED, &report);
        processor.Reset();
        CloseSocket(false);
        Detach();
        return;
    }
    owner.Reset();
    processor->SendOpenConfirmation(window, maxPacket);
    {
        ScopedLock lock(m_lock);
        m_channelId = processor->GetLocalChannelId();
    }
    processor.Reset();
    StartReading();
}

bool TcpChannel::OpenDirectTcpip(const char* originatorHost, uint16_t originatorPort, const char* destHost,
                                 uint16_t destPort)
{
    VUnknownPointer<IChannelProcessor> processor(CreateChannelProcessor(m_pump));
    if (!processor)
        return false;
    uint32_t window;
    uint16_t maxPacket;
    VUnknownPointer<IChannel> replaced = AddRefPointer<IChannel>(processor);   // let go after the lock
    {
        ScopedLock lock(m_lock);
        std::swap(m_processor, replaced);
        m_connectedHost = originatorHost;
        m_connectedPort = originatorPort;
        m_destHost = destHost;
        m_destPort = destPort;
        m_localText = FormatHostPort(m_connectedHost, originatorPort);
        m_remoteText = FormatHostPort(m_destHost, destPort);
        m_type.Empty();
        window = m_window;
        maxPacket = m_maxPacket;
    }
    replaced.Reset();
    processor->SetSink(this);
    SSHPacket* packet = processor->Open("direct-tcpip", window, maxPacket);
    if (!packet) {
        processor->SetSink(nullptr);
        return false;
    }
    packet->PutString(VString(destHost));
    packet->PutUInt32(destPort);
    if (m_pump->GetProtocolVersion() != 1) {
        packet->PutString(VString(originatorHost));
        packet->PutUInt32(originatorPort);
    } else {
        // The client announces originators in port opens (its protocol
        // flags), so the server expects one here, in the form servers use.
        const std::string text = std::string(originatorHost ? originatorHost : "") + " port " +
                                 std::to_string(originatorPort);
        packet->PutString(VString(text.c_str()));
    }
    uint32_t id = processor->GetLocalChannelId();
    {
        ScopedLock lock(m_lock);
        m_channelId = id;
    }
    processor->SendPacket(packet);
    processor.Reset();
    Log(3, "SEND[%1!u!]: Send SSH_MSG_CHANNEL_OPEN(\"direct-tcpip\")", id);
    return true;
}

void TcpChannel::OnOpenConfirmation()
{
    VUnknownPointer<ITcpChannelSink> owner;
    bool hasProcessor;
    {
        ScopedLock lock(m_lock);
        owner = std::move(m_owner);
        hasProcessor = m_processor != nullptr;
    }
    owner.Reset();
    if (!hasProcessor) {
        Detach();
        return;
    }
    StartReading();
}

void TcpChannel::OnOpenFailure(uint32_t code, const wchar_t* description, const char* language)
{
    auto self = AddRefPointer(this);
    if (VUnknownPointer<ITcpChannelSink> owner = GetOwner())
        owner->OnOpenFailed(this, code, description, language);
    CloseSocket(false);
    Detach();
}

void TcpChannel::Reject(IReportMessageParams* report, uint32_t reason)
{
    auto self = AddRefPointer(this);
    if (VUnknownPointer<IChannel> processor = GetProcessor())
        processor->SendOpenFailure(reason, report);
    CloseSocket(false);
    Detach();
}

// From the socket to the server

void TcpChannel::StartReading()
{
    VUnknownPointer<ISocket> socket;
    std::vector<std::pair<uint32_t, VUnknownPointer<IBuffer>>> reads;
    {
        ScopedLock lock(m_lock);
        if (!m_ring.empty() || !m_processor)
            return;
        socket = m_socket;
        uint32_t size = m_bufferSize;
        if (size == 0) {
            uint32_t window = m_processor->GetRemoteWindow();
            size = window < 2048 ? 1024 : window < 8192 ? window / 2 : 4096;
        }
        m_ring.resize(m_bufferCount);
        for (uint32_t i = 0; i < m_bufferCount; ++i) {
            m_ring[i].buffer = new VBasicBuffer(size);
            reads.emplace_back(i, m_ring[i].buffer);
        }
    }
    for (auto& read : reads)
        if (socket)
            socket->Read(read.first, read.second);
    reads.clear();
    if (!socket) {
        // The local end is already gone.
        ScopedLock lock(m_lock);
        for (RecvBuffer& entry : m_ring)
            entry.state = kEnded;
    }
    bool gone = !socket;
    socket.Reset();
    if (gone)
        SendToServer();
}

void TcpChannel::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    auto self = AddRefPointer(this);
    {
        ScopedLock lock(m_lock);
        if (cookie >= m_ring.size())
            return;
        RecvBuffer& entry = m_ring[cookie];
        entry.status = status;
        entry.offset = 0;
        entry.state = buffer && buffer->GetDataLength() > 0 ? kReady : kEnded;
    }
    SendToServer();
}

void TcpChannel::SendToServer()
{
    auto self = AddRefPointer(this);
    ScopedLock lock(m_lock);
    if (m_sending)
        return;
    m_sending = true;
    for (;;) {
        if (!m_processor || m_ring.empty() || m_socketEnded)
            break;
        RecvBuffer& entry = m_ring[m_current];
        if (entry.state == kReady) {
            VUnknownPointer<IChannel> processor = m_processor;
            VUnknownPointer<IBuffer> buffer = entry.buffer;
            uint32_t offset = entry.offset;
            uint32_t length = buffer->GetDataLength();
            lock.Unlock();
            uint32_t sent = processor->SendData(buffer->GetData() + offset, length - offset);
            processor.Reset();
            lock.Lock();
            RecvBuffer& now = m_ring[m_current];
            now.offset += sent;
            if (now.offset < length)
                break;  // the server's window is full: OnWindowAdjust resumes
            now.offset = 0;
            now.state = kReading;
            uint32_t index = (uint32_t)m_current;
            m_current = (m_current + 1) % m_ring.size();
            VUnknownPointer<ISocket> socket = m_socket;
            lock.Unlock();
            bool gone = !socket;
            if (socket) {
                buffer->SetDataLength(0);
                socket->Read(index, buffer);
            }
            socket.Reset();
            buffer.Reset();
            lock.Lock();
            if (gone) {
                m_ring[index].state = kEnded;
                m_ring[index].status = kStatusNetNameDeleted;
            }
            continue;
        }
        if (entry.state == kEnded) {
            m_socketEnded = true;
            uint32_t status = entry.status;
            uint32_t id = m_channelId;
            VUnknownPointer<IChannel> processor = m_processor;
            lock.Unlock();
            if (!IsBenign(status)) {
                VReportMessageParams error(status);
                Log(1, "RECV[%1!u!]: error reading data: %2", id, error.GetOneLineText());
            }
            processor->SendEof();
            processor.Reset();
            lock.Lock();
        }
        break;
    }
    m_sending = false;
    lock.Unlock();
    MaybeFinish();
}

void TcpChannel::OnWindowAdjust() { SendToServer(); }

// From the server to the socket

void TcpChannel::OnData(const unsigned char* data, uint32_t length, SSHPacket*)
{
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock lock(m_lock);
        socket = m_socket;
        if (socket)
            ++m_pendingWrites;
    }
    if (!socket) {
        CreditWindow(length);
        return;
    }
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(data, length));
    g_queuedToSockets += length;
    socket->Write(0, buffer);
}

void TcpChannel::OnWrite(uint32_t, uint32_t status, IBuffer* buffer, uint32_t)
{
    auto self = AddRefPointer(this);
    uint32_t length = buffer ? buffer->GetDataLength() : 0;
    g_queuedToSockets -= length;
    bool shutdown = false;
    uint32_t id;
    {
        ScopedLock lock(m_lock);
        --m_pendingWrites;
        id = m_channelId;
        shutdown = status == 0 && m_serverEnded && m_pendingWrites == 0;
    }
    CreditWindow(length);
    if (status != 0) {
        if (!IsBenign(status)) {
            VReportMessageParams error(status);
            Log(1, "RECV[%1!u!]: error writing data: %2", id, error.GetOneLineText());
        }
        CloseSocket(false);
        Log(3, "RECV[%1!u!]: closing socket[OnWrite()].", id);
    } else if (shutdown) {
        VUnknownPointer<ISocket> socket;
        bool channelGone;
        {
            ScopedLock lock(m_lock);
            socket = m_socket;
            channelGone = m_processor == nullptr;
        }
        if (socket && !channelGone)
            socket->Shutdown(SHUT_WR);
        socket.Reset();
        if (channelGone) {
            CloseSocket(true);
            Detach();
            Log(3, "RECV[%1!u!]: closing socket[OnWrite()].", id);
            return;
        }
    }
    MaybeFinish();
}

void TcpChannel::CreditWindow(uint32_t n)
{
    VUnknownPointer<IChannel> processor;
    uint32_t amount;
    {
        ScopedLock lock(m_lock);
        if (!m_processor)
            return;
        m_credit += n;
        if (m_credit <= m_window / 2)
            return;
        amount = m_credit;
        m_credit = 0;
        processor = m_processor;
    }
    processor->AdjustWindow(amount);
}

void TcpChannel::OnEof()
{
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock lock(m_lock);
        m_serverEnded = true;
        if (m_pendingWrites == 0)
            socket = m_socket;
    }
    if (socket)
        socket->Shutdown(SHUT_WR);
    socket.Reset();
    MaybeFinish();
}

void TcpChannel::OnClose(IReportMessageParams*)
{
    auto self = AddRefPointer(this);
    VUnknownPointer<IChannel> processor;
    bool idle;
    uint32_t id;
    {
        ScopedLock lock(m_lock);
        m_serverEnded = true;
        processor = std::move(m_processor);
        m_closeSent = true;
        idle = m_pendingWrites == 0;
        id = m_channelId;
    }
    if (processor)
        processor->Close(false);
    processor.Reset();
    if (idle) {
        CloseSocket(true);
        Detach();
        Log(3, "RECV[%1!u!]: SSH_MSG_CHANNEL_CLOSE, closing socket.", id);
    }
}

void TcpChannel::OnRequest(const char*, bool wantReply, SSHPacket* packet)
{
    packet->SkipToEnd();
    if (VUnknownPointer<IChannel> processor = GetProcessor())
        processor->SendFailure(wantReply);
}

// For subclasses

VUnknownPointer<ITcpChannelSink> TcpChannel::GetOwner()
{
    ScopedLock lock(m_lock);
    return m_owner;
}

void TcpChannel::SetOwner(ITcpChannelSink* owner)
{
    VUnknownPointer<ITcpChannelSink> replaced = AddRefPointer(owner);   // let go after the lock
    ScopedLock lock(m_lock);
    std::swap(m_owner, replaced);
}

VUnknownPointer<IChannel> TcpChannel::GetProcessor()
{
    ScopedLock lock(m_lock);
    return m_processor;
}

void TcpChannel::SetEndTexts(const VString& local, const VString& remote)
{
    ScopedLock lock(m_lock);
    m_localText = local;
    m_remoteText = remote;
}

VUnknownPointer<ISocket> TcpChannel::GetSocket()
{
    ScopedLock lock(m_lock);
    return m_socket;
}

void TcpChannel::SendInitialData(IBuffer* data)
{
    VUnknownPointer<IChannel> processor = GetProcessor();
    if (processor && data)
        processor->SendData(data->GetData(), data->GetDataLength());
}

void TcpChannel::CloseAndDetach()
{
    auto self = AddRefPointer(this);
    CloseSocket(false);
    Detach();
}

// The ends

void TcpChannel::MaybeFinish()
{
    VUnknownPointer<IChannel> processor;
    {
        ScopedLock lock(m_lock);
        // Both directions are done, or the socket is gone and nothing more
        // can be delivered to it.
        bool done = m_socketEnded && ((m_serverEnded && m_pendingWrites == 0) || !m_socket);
        if (!done || m_closeSent || !m_processor)
            return;
        m_closeSent = true;
        processor = m_processor;
    }
    processor->Close(false);
}

void TcpChannel::CloseSocket(bool shutdownFirst)
{
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock lock(m_lock);
        socket = std::move(m_socket);
    }
    if (!socket)
        return;
    if (shutdownFirst)
        socket->Shutdown(SHUT_WR);
    socket->Close();
    socket->SetSink(nullptr);
    socket.Reset();
    // The reads that were queued end here; let the server hear of it.
    SendToServer();
}

void TcpChannel::Detach()
{
    auto self = AddRefPointer(this);
    VUnknownPointer<IChannel> processor;
    VUnknownPointer<ITcpChannelSink> owner;
    VUnknownPointer<ISocket> socket;
    {
        ScopedLock lock(m_lock);
        processor = std::move(m_processor);
        owner = std::move(m_owner);
        socket = std::move(m_socket);
    }
    if (processor)
        processor->SetSink(nullptr);
    processor.Reset();
    owner.Reset();
    if (socket)
        socket->SetSink(nullptr);
}

}  // namespace SSH2
