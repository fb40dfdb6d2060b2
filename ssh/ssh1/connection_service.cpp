#include "ssh/ssh1/connection_service.h"

#include <cstdarg>
#include <ctime>
#include <sstream>
#include <string>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "ssh/library_settings.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh1/transport.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport.h"
#include "ssh/transport/transport_errors.h"

namespace SSH1 {

const IID IID_SSH1ConnectionService = {0x7c1e2a51, 0x3d4f, 0x4b8a, {0x91, 0x0e, 0x52, 0x6d, 0x1a, 0x33, 0x08, 0x04}};

namespace {

// Message number, channel and string length, with room for the header.
const uint32_t kDataOverhead = 17;

bool Listed(const std::string& list, const char* name)
{
    std::istringstream names(list);
    std::string item;
    while (std::getline(names, item, ','))
        if (item == name)
            return true;
    return false;
}

}  // namespace

// ---- Connection service

ConnectionService::ConnectionService(SSH2::IPacketPump* pump) : SSH2::ConnectionService(pump) {}

void ConnectionService::LogLine(const char* format, ...)
{
    if (SSH2::IDebugOutput* output = QueryHeldInterface<SSH2::IDebugOutput>(m_pump, SSH2::IID_IDebugOutput)) {
        va_list args;
        va_start(args, format);
        output->PrintV(1, format, args);
        va_end(args);
    }
}

void ConnectionService::Fail(uint32_t reason, uint32_t code)
{
    VReportMessageParams status = SSH2::MakeSshError(code);
    m_pump->Disconnect(reason, &status, nullptr, false);
}

void ConnectionService::Start()
{
    Reserve(0);
    const uint32_t size = GetMaxPacketSize(m_pump->GetConfig());
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(8, false);
    packet->PutMessageType(SSH_CMSG_MAX_PACKET_SIZE);
    packet->PutUInt32(size);
    m_negotiation = kPacketSizeSent;
    m_pump->SendPacket(packet);
    LogLine("SEND: SSH_MSG_MAX_PACKET_SIZE[%1!d!]", size);
}

void ConnectionService::ChooseCompression()
{
    VString first, second;
    int level = 6;
    if (SSH2::ITransportConfig* config = m_pump->GetConfig())
        config->GetCompressionAlgorithms(&first, &second, &level);
    if (first != second) {
        LogLine("Server to Client Compressions: %1!hs!", first.GetString());
        LogLine("Client to Server Compressions: %1!hs!", second.GetString());
        LogLine("SSH1 does not support differing compression algorithms; ignoring Server to Client Compressions");
    }
    const std::string list = second.GetString();
    if (Listed(list, "zlib")) {
        m_negotiation = Listed(list, "none") ? kCompressionOptional : kCompressionRequired;
        SSH2::SSHPacket* packet = new SSH2::SSHPacket(8, false);
        packet->PutMessageType(SSH_CMSG_REQUEST_COMPRESSION);
        packet->PutUInt32(uint32_t(level));
        m_pump->SendPacket(packet);
        LogLine("SEND: SSH_MSG_REQUEST_COMPRESSION[%1!d!]", level);
    } else if (Listed(list, "none")) {
        Ready();
    } else {
        Fail(3, kErrNoCompression);
    }
}

void ConnectionService::Ready()
{
    m_negotiation = kReady;
    if (SSH2::ITransportSink* sink = m_pump->GetTransportSink()) {
        VUnknownPointer<SSH2::ITransportSink> held = AddRefPointer(sink);
        held->OnStateChange(SSH2::ITransportSink::kStateReady);
        held->OnConnected();
    }
}

bool ConnectionService::ForSession(SSH2::SSHPacket* packet)
{
    VUnknownPointer<SSH2::IChannelProcessor> session;
    bool retired = false;
    {
        ScopedLock lock(m_lock);
        if (m_channels.GetCount()) {
            session = AddRefPointer(m_channels[0].processor);
            retired = (m_channels[0].flags & kRetired) != 0;
        }
    }
    if (!session) {
        if (retired) {
            // Late output of a session already closed here.
            packet->SkipToEnd();
            return true;
        }
        Fail(2, SSH2::kErrInvalidPacketStructure);
        return true;
    }
    return session->ProcessMessage(packet);
}

bool ConnectionService::HandleMessage(SSH2::SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    switch (type) {
    case SSH_SMSG_SUCCESS:
    case SSH_SMSG_FAILURE: {
        const bool success = type == SSH_SMSG_SUCCESS;
        switch (m_negotiation) {
        case kPacketSizeSent:
            LogLine(success ? "RECV: SSH_MSG_MAX_PACKET_SIZE[success]"
                            : "RECV: SSH_MSG_MAX_PACKET_SIZE[failure]-- continuing anyway.");
            ChooseCompression();
            return true;
        case kCompressionOptional:
        case kCompressionRequired:
            if (success) {
                LogLine("RECV: SSH_MSG_REQUEST_COMPRESSION[success]");
                if (auto* control = QueryHeldInterface<ICompressionControl>(m_pump, IID_ICompressionControl))
                    control->StartCompression();
                Ready();
            } else if (m_negotiation == kCompressionOptional) {
                LogLine("RECV: SSH_MSG_REQUEST_COMPRESSION[failure]-- continuing anyway");
                Ready();
            } else {
                LogLine("RECV: SSH_MSG_REQUEST_COMPRESSION[failure]; disconnecting because config required "
                        "compression.");
                Fail(3, kErrNoCompression);
            }
            return true;
        case kReady: {
            bool forward = false;
            {
                ScopedLock lock(m_lock);
                if (!m_answerOrder.empty()) {
                    forward = m_answerOrder.front();
                    m_answerOrder.pop_front();
                }
            }
            if (forward) {
                HandleGlobalReply(packet, success);
                return true;
            }
            return ForSession(packet);
        }
        default:
            return true;
        }
    }
    case SSH_SMSG_STDOUT_DATA:
    case SSH_SMSG_STDERR_DATA:
    case SSH_CMSG_EOF:
    case SSH_SMSG_EXITSTATUS:
        return ForSession(packet);
    case SSH_SMSG_X11_OPEN:
    case SSH_MSG_PORT_OPEN:
    case SSH_SMSG_AGENT_OPEN: {
        const char* name = type == SSH_SMSG_X11_OPEN   ? "x11"
                           : type == SSH_MSG_PORT_OPEN ? "forwarded-tcpip"
                                                       : "auth-agent@openssh.com";
        LogLine("RECV: CHANNEL_OPEN[%1!hs!]", name);
        VUnknownPointer<ChannelProcessor> processor(new ChannelProcessor(m_pump));
        return OpenIncoming(processor, name, packet);
    }
    default:
        return RouteChannelMessage(packet);
    }
}

void ConnectionService::SendGlobalRequest(SSH2::SSHPacket* packet, SSH2::IGlobalResponseSink* requester,
                                          uint32_t context)
{
    if (requester) {
        ScopedLock lock(m_lock);
        m_answerOrder.push_back(true);
    }
    SSH2::ConnectionService::SendGlobalRequest(packet, requester, context);
}

uint32_t ConnectionService::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_SSH1ConnectionService)
        return AnswerQueryInterface(this, this, out);
    return SSH2::ConnectionService::QueryInterface(iid, out);
}

void ConnectionService::ExpectSessionAnswer()
{
    ScopedLock lock(m_lock);
    m_answerOrder.push_back(false);
}

// ---- Channel processor

SSH2::IChannelProcessor* CreateChannelProcessor(SSH2::IPacketPump* pump)
{
    return new ChannelProcessor(pump);
}

ChannelProcessor::ChannelProcessor(SSH2::IPacketPump* pump)
    : m_pump(AddRefPointer(pump)), m_service(SSH2::GetConnectionService(pump)),
      m_maxPayload(GetMaxPacketSize(pump->GetConfig()) - kDataOverhead), m_openTime(SSH2::CurrentFileTime())
{
    ISynchObject* lock = nullptr;
    pump->GetLock(&lock);
    m_lock = lock;
}

ChannelProcessor::~ChannelProcessor() = default;

int ChannelProcessor::GetState()
{
    ScopedLock guard(m_lock);
    return m_state;
}

bool ChannelProcessor::IsOpen() { return GetState() == kOpen; }

bool ChannelProcessor::IsClosing()
{
    const int state = GetState();
    return state == kClosing || state == kPeerConfirmed || state == kClosed;
}

uint64_t ChannelProcessor::GetOpenTime()
{
    ScopedLock guard(m_lock);
    return m_openTime;
}

uint64_t ChannelProcessor::GetBytesSent()
{
    ScopedLock guard(m_lock);
    return m_bytesSent;
}

uint64_t ChannelProcessor::GetBytesReceived()
{
    ScopedLock guard(m_lock);
    return m_bytesReceived;
}

void ChannelProcessor::ConsumeRemoteWindow(uint32_t n)
{
    ScopedLock guard(m_lock);
    m_allowance = n > m_allowance ? 0 : m_allowance - n;
    m_bytesSent += n;
}

uint32_t ChannelProcessor::GetLocalWindow()
{
    ScopedLock guard(m_lock);
    return m_localWindow;
}

uint32_t ChannelProcessor::GetRemoteWindow()
{
    ScopedLock guard(m_lock);
    return m_allowance;
}

uint32_t ChannelProcessor::GetLocalMaxPayload() { return m_maxPayload; }
uint32_t ChannelProcessor::GetRemoteMaxPayload() { return m_maxPayload; }

uint32_t ChannelProcessor::GetLocalChannelId()
{
    ScopedLock guard(m_lock);
    return m_localId;
}

uint32_t ChannelProcessor::GetRemoteChannelId()
{
    ScopedLock guard(m_lock);
    return m_remoteId;
}

void ChannelProcessor::SetSink(SSH2::IChannelSink* sink)
{
    ScopedLock guard(m_lock);
    m_sink = AddRefPointer(sink);
}

SSH2::IChannelSink* ChannelProcessor::GetSink()
{
    ScopedLock guard(m_lock);
    return m_sink;
}

void ChannelProcessor::Send(SSH2::SSHPacket* packet)
{
    VUnknownPointer<SSH2::SSHPacket> owned(packet);  // the caller's, dropped when there is no pump
    VUnknownPointer<SSH2::IPacketPump> pump = CopyUnderLock(m_lock, m_pump);
    if (pump)
        pump->SendPacket(owned.Detach());
}

void ChannelProcessor::SendPacket(SSH2::SSHPacket* packet)
{
    // The session's pty, X11 and agent requests are answered with SUCCESS
    // or FAILURE, which must reach the session and not a port forward.
    const SSH2::SSHPacket::Span span = packet->GetSpan();
    if (span.length > 0 && (span.data[0] == SSH_CMSG_REQUEST_PTY || span.data[0] == SSH_CMSG_X11_REQUEST_FORWARDING ||
                            span.data[0] == SSH_CMSG_AGENT_REQUEST_FORWARDING)) {
        VUnknownPointer<SSH2::ConnectionService> service = CopyUnderLock(m_lock, m_service);
        if (auto* ssh1 = QueryHeldInterface<ConnectionService>(static_cast<SSH2::Service*>(service.Get()),
                                                            IID_SSH1ConnectionService))
            ssh1->ExpectSessionAnswer();
    }
    Send(packet);
}

SSH2::SSHPacket* ChannelProcessor::NewMessage(unsigned char type, bool withRemote)
{
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(16, false);
    packet->PutMessageType(type);
    if (withRemote)
        packet->PutUInt32(GetRemoteChannelId());
    return packet;
}

void ChannelProcessor::QueueProcedure(uintptr_t argument)
{
    IDeferredProcedureDispatcher* dispatcher = SSH2::GetDispatcher();
    if (!dispatcher)
        dispatcher = GetDeferredProcedureDispatcher();
    if (dispatcher)
        dispatcher->Queue(this, argument);
}

// ---- Opening

SSH2::SSHPacket* ChannelProcessor::Open(const char* type, uint32_t window, uint32_t)
{
    const std::string name = type ? type : "";
    VUnknownPointer<SSH2::ConnectionService> service = CopyUnderLock(m_lock, m_service);
    {
        ScopedLock guard(m_lock);
        m_localWindow = window;
    }
    if (!service)
        return nullptr;
    if (name == "session") {
        if (service->IsReserved(0) && !service->HasChannel(0)) {
            {
                ScopedLock guard(m_lock);
                m_localId = 0;
                m_isSession = true;
                m_state = kOpen;
                m_openTime = SSH2::CurrentFileTime();
            }
            service->PutAt(this);
            if (VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink))
                sink->OnOpenConfirmation();
        } else {
            if (VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink)) {
                sink->OnOpenFailure(SSH2::kErrOpenResourceShortage, L"SSH1 Only supports one session channel", "en");
            }
            Detach();
        }
        return nullptr;
    }
    if (name == "direct-tcpip") {
        const uint32_t id = service->AllocateId(this);
        SSH2::SSHPacket* packet = new SSH2::SSHPacket(128, false);
        packet->PutMessageType(SSH_MSG_PORT_OPEN);
        packet->PutUInt32(id);
        ScopedLock guard(m_lock);
        m_localId = id;
        m_state = kOpening;
        return packet;
    }
    return nullptr;
}

void ChannelProcessor::SendOpenConfirmation(uint32_t window, uint32_t)
{
    VUnknownPointer<SSH2::ConnectionService> service = CopyUnderLock(m_lock, m_service);
    if (!service)
        return;
    const uint32_t id = service->AllocateId(this);
    int was;
    {
        ScopedLock guard(m_lock);
        m_localId = id;
        m_localWindow = window;
        was = m_state;
        m_state = kOpen;
        m_openTime = SSH2::CurrentFileTime();
    }
    SSH2::SSHPacket* packet = NewMessage(SSH_MSG_CHANNEL_OPEN_CONFIRMATION, true);
    packet->PutUInt32(id);
    Send(packet);
    if (was == kCloseWhileIncoming)
        StartClose();
}

void ChannelProcessor::SendOpenFailure(uint32_t, IReportMessageParams*)
{
    // The server waits for an answer to its open, with its own number.
    int state = GetState();
    if (state == kIncoming || state == kCloseWhileIncoming)
        Send(NewMessage(SSH_MSG_CHANNEL_OPEN_FAILURE, true));
    Detach();
}

// ---- Sending

SSH2::SSHPacket* ChannelProcessor::NewDataPacket(uint32_t& length, bool, uint32_t)
{
    bool session;
    uint32_t remote;
    {
        ScopedLock guard(m_lock);
        if (length > m_allowance)
            length = m_allowance;
        if (length > m_maxPayload)
            length = m_maxPayload;
        if (length == 0)
            return nullptr;
        m_allowance -= length;
        session = IsSession();
        remote = m_remoteId;
    }
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(length + kDataOverhead), false);
    if (session) {
        packet->PutMessageType(SSH_CMSG_STDIN_DATA);
    } else {
        packet->PutMessageType(SSH_MSG_CHANNEL_DATA);
        packet->PutUInt32(remote);
    }
    packet->SetCompletionSink(this, length);
    return packet;
}

uint32_t ChannelProcessor::SendData(const void* data, uint32_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t sent = 0;
    while (sent < length) {
        uint32_t n = length - sent;
        SSH2::SSHPacket* packet = NewDataPacket(n, false, 0);
        if (!packet)
            break;
        packet->PutStringBytes(bytes + sent, int32_t(n));
        sent += n;
        {
            ScopedLock guard(m_lock);
            m_bytesSent += n;
        }
        Send(packet);
    }
    return sent;
}

uint32_t ChannelProcessor::SendExtendedData(uint32_t, const void* data, uint32_t length)
{
    return SendData(data, length);
}

void ChannelProcessor::OnPacketSent(SSH2::ISSHPacket*, uint32_t length) { AcknowledgeData(length); }

void ChannelProcessor::AcknowledgeData(uint32_t n)
{
    bool grant = false;
    {
        ScopedLock guard(m_lock);
        m_transmitted += n;
        if (m_transmitted > kAcknowledgeStep) {
            m_allowance += m_transmitted;
            m_transmitted = 0;
            grant = true;
        }
    }
    if (grant)
        QueueProcedure(0);
}

// The session's end of input is SSH_CMSG_EOF; a numbered channel's is its
// SSH_MSG_CHANNEL_CLOSE (the protocol's input EOF), without which a
// forwarded connection's half-close would never reach the server.
void ChannelProcessor::SendEof()
{
    bool session;
    {
        ScopedLock guard(m_lock);
        if (m_eofSent || (m_state != kOpen && !IsSession()))
            return;
        m_eofSent = true;
        m_state = kClosing;
        session = IsSession();
    }
    Send(session ? NewMessage(SSH_CMSG_EOF, false) : NewMessage(SSH_MSG_CHANNEL_CLOSE, true));
}

// ---- Receiving

void ChannelProcessor::AdjustWindow(uint32_t n)
{
    {
        ScopedLock guard(m_lock);
        m_localWindow += n;
    }
    QueueProcedure(1);
}

void ChannelProcessor::Execute(uintptr_t argument)
{
    if (argument == 0) {
        if (VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink))
            sink->OnWindowAdjust();
    } else if (argument == 1) {
        Deliver();
    }
}

// Hands queued data to the sink as far as the window allows; receiving
// stops while data waits and resumes once the queue is empty.
void ChannelProcessor::Deliver()
{
    for (;;) {
        VUnknownPointer<SSH2::IChannelSink> sink;
        VUnknownPointer<SSH2::SSHPacket> packet;
        const unsigned char* data = nullptr;
        uint32_t part = 0;
        unsigned char type = 0;
        bool resume = false, suspend = false, peerEnded = false;
        VUnknownPointer<SSH2::IPacketPump> pump;
        {
            ScopedLock guard(m_lock);
            if (m_queue.empty()) {
                resume = m_suspended;
                m_suspended = false;
                pump = m_pump;
                peerEnded = m_peerEndPending;
                m_peerEndPending = false;
            } else {
                Queued& head = m_queue.front();
                const uint32_t rest = head.length - m_delivered;
                if (m_state != kOpen && m_state != kClosing && m_state != kPeerConfirmed) {
                    m_queue.pop_front();
                    m_delivered = 0;
                    continue;
                }
                part = rest < m_localWindow ? rest : m_localWindow;
                if (part == 0) {
                    suspend = !m_suspended;
                    m_suspended = true;
                    pump = m_pump;
                } else {
                    data = head.data + m_delivered;
                    packet = head.packet;
                    type = head.type;
                    m_delivered += part;
                    if (m_state == kOpen)
                        m_localWindow -= part;
                    else
                        m_localWindow = kInitialAllowance;
                    if (m_delivered == head.length) {
                        m_queue.pop_front();
                        m_delivered = 0;
                    }
                    sink = m_sink;
                }
            }
        }
        if (resume || suspend) {
            if (auto* flow = QueryHeldInterface<IPacketFlowControl>(pump.Get(), IID_IPacketFlowControl)) {
                if (suspend)
                    flow->SuspendReceive();
                else
                    flow->ResumeReceive();
            }
        }
        if (peerEnded)
            PeerEnded();
        if (!part)
            return;
        if (sink) {
            if (type == SSH_SMSG_STDERR_DATA)
                sink->OnExtendedData(1, data, part, packet);
            else
                sink->OnData(data, part, packet);
        }
    }
}

bool ChannelProcessor::ProcessMessage(SSH2::SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink);
    VUnknownPointer<SSH2::IChannelProcessor> self = AddRefPointer(static_cast<SSH2::IChannelProcessor*>(this));
    switch (type) {
    case SSH_SMSG_SUCCESS:
        if (sink)
            sink->OnRequestSuccess();
        return true;
    case SSH_SMSG_FAILURE:
        if (sink)
            sink->OnRequestFailure();
        return true;
    case SSH_SMSG_STDOUT_DATA:
    case SSH_SMSG_STDERR_DATA:
    case SSH_MSG_CHANNEL_DATA: {
        uint32_t length = 0;
        const char* data = nullptr;
        SSH2::SSHPacketNoThrowGuard guard(*packet);
        if (!packet->GetUInt32(length) || !packet->GetBytesPointer(data, int32_t(length)))
            return false;
        {
            ScopedLock lock(m_lock);
            m_bytesReceived += length;
            if (length)
                m_queue.push_back(Queued{AddRefPointer(packet), reinterpret_cast<const unsigned char*>(data), length,
                                         type});
        }
        Deliver();
        return true;
    }
    case SSH_CMSG_EOF:
        if (sink)
            sink->OnEof();
        return true;
    case SSH_SMSG_EXITSTATUS: {
        int state = GetState();
        if (sink)
            sink->OnRequest("exit-status", false, packet);
        packet->SkipToEnd();
        // The server waits for the confirmation, also after our end of input.
        if (state == kOpen || state == kClosing)
            Send(NewMessage(SSH_CMSG_EXIT_CONFIRMATION, false));
        {
            ScopedLock lock(m_lock);
            m_state = kClosed;
        }
        if (sink)
            sink->OnClose(nullptr);
        VUnknownPointer<SSH2::IPacketPump> pump = CopyUnderLock(m_lock, m_pump);
        Detach();
        // An SSH1 connection ends with its session.
        if (pump)
            pump->ServiceStopped();
        return true;
    }
    case SSH_MSG_CHANNEL_OPEN_CONFIRMATION: {
        uint32_t remote = 0;
        if (!packet->GetUInt32(remote))
            return false;
        int was;
        {
            ScopedLock lock(m_lock);
            m_remoteId = remote;
            was = m_state;
            m_state = kOpen;
            m_openTime = SSH2::CurrentFileTime();
        }
        if (sink)
            sink->OnOpenConfirmation();
        if (was == kCloseWhileOpening)
            StartClose();
        return true;
    }
    case SSH_MSG_CHANNEL_OPEN_FAILURE:
        {
            ScopedLock lock(m_lock);
            m_state = kClosed;
        }
        packet->SkipToEnd();
        if (sink) {
            sink->OnOpenFailure(SSH2::kErrOpenConnectFailed, L"No server detail available", "en");
        }
        Detach();
        return true;
    case SSH_MSG_CHANNEL_CLOSE: {
        {
            ScopedLock lock(m_lock);
            m_closeConfirmation = 1;
        }
        Send(NewMessage(SSH_MSG_CHANNEL_CLOSE_CONFIRMATION, true));
        bool waiting;
        {
            ScopedLock lock(m_lock);
            m_closeConfirmation = 2;
            // Data still queued goes to the sink before the end does.
            waiting = !m_queue.empty();
            m_peerEndPending = waiting;
        }
        if (!waiting)
            PeerEnded();
        return true;
    }
    case SSH_MSG_CHANNEL_CLOSE_CONFIRMATION: {
        bool done;
        {
            ScopedLock lock(m_lock);
            m_state = kPeerConfirmed;
            done = m_closeConfirmation == 2;
            if (done)
                m_state = kClosed;
        }
        if (done)
            Detach();
        return true;
    }
    case SSH_SMSG_X11_OPEN:
    case SSH_MSG_PORT_OPEN:
    case SSH_SMSG_AGENT_OPEN: {
        uint32_t remote = 0;
        if (!packet->GetUInt32(remote))
            return false;
        {
            ScopedLock lock(m_lock);
            m_remoteId = remote;
            m_state = kIncoming;
            m_openTime = SSH2::CurrentFileTime();
        }
        if (sink)
            sink->OnChannelOpen(packet);
        else
            packet->SkipToEnd();
        return true;
    }
    default:
        return false;
    }
}

// ---- Closing

// The server's end of the channel, once its data has been delivered.
void ChannelProcessor::PeerEnded()
{
    VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink);
    if (sink) {
        if (GetState() == kOpen)
            sink->OnEof();
        sink->OnClose(nullptr);
    }
    bool done;
    {
        ScopedLock lock(m_lock);
        done = m_state == kPeerConfirmed;
        if (done)
            m_state = kClosed;
    }
    if (done)
        Detach();
}

void ChannelProcessor::Close(bool release)
{
    bool start = false;
    {
        ScopedLock guard(m_lock);
        if (m_state == kOpening)
            m_state = kCloseWhileOpening;
        else if (m_state == kIncoming)
            m_state = kCloseWhileIncoming;
        else if (m_state == kOpen)
            start = true;
    }
    if (start)
        StartClose();
    if (release)
        Detach();
}

void ChannelProcessor::StartClose()
{
    if (!IsSession()) {
        bool send;
        {
            ScopedLock guard(m_lock);
            send = !m_eofSent;
            m_eofSent = true;
            m_state = kClosing;
        }
        if (send)
            Send(NewMessage(SSH_MSG_CHANNEL_CLOSE, true));
        return;
    }
    bool sendEof;
    {
        ScopedLock guard(m_lock);
        sendEof = !m_eofSent;
        m_eofSent = true;
        m_state = kClosed;
    }
    if (sendEof)
        Send(NewMessage(SSH_CMSG_EOF, false));
    if (VUnknownPointer<SSH2::IChannelSink> sink = CopyUnderLock(m_lock, m_sink))
        sink->OnClose(nullptr);
    Detach();
}

void ChannelProcessor::Detach()
{
    VUnknownPointer<SSH2::IChannelSink> sink;
    VUnknownPointer<SSH2::IPacketPump> pump;
    VUnknownPointer<SSH2::ConnectionService> service;
    std::deque<Queued> queue;
    int was;
    bool resume;
    {
        ScopedLock guard(m_lock);
        if (m_state == kReleased)
            return;
        was = m_state;
        m_state = kReleased;
        sink = std::move(m_sink);
        pump = std::move(m_pump);
        service = std::move(m_service);
        queue.swap(m_queue);
        resume = m_suspended;
        m_suspended = false;
    }
    VUnknownPointer<SSH2::IChannelProcessor> self = AddRefPointer(static_cast<SSH2::IChannelProcessor*>(this));
    queue.clear();
    if (resume)
        if (auto* flow = QueryHeldInterface<IPacketFlowControl>(pump.Get(), IID_IPacketFlowControl))
            flow->ResumeReceive();
    // Late messages for an open channel (and for the session) are dropped.
    const bool retire = was == kOpen || was == kCloseWhileOpening || was == kClosing || m_isSession;
    if (service)
        service->Remove(this, retire);
}

void ChannelProcessor::OnTransportClosed(IReportMessageParams* reason)
{
    VUnknownPointer<SSH2::IChannelSink> sink;
    int state;
    {
        ScopedLock guard(m_lock);
        sink = m_sink;
        state = m_state;
        if (sink && state != kNew && state != kClosed && state != kOpening)
            m_state = kClosed;
    }
    if (sink && state != kNew && state != kClosed && state != kReleased) {
        if (state == kOpening) {
            VString text = reason ? reason->GetTextNoNewline() : "";
            sink->OnOpenFailure(SSH2::kErrOpenConnectFailed, VUnicodeString(text).GetString(), "en");
        } else {
            const bool normal = state == kClosing || state == kPeerConfirmed;
            sink->OnClose(normal ? nullptr : reason);
        }
    }
    Detach();
}

}  // namespace SSH1
