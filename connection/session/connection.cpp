#include "connection/session/connection.h"

#include <cstdarg>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "net/socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/ssh1/client_transport.h"
#include "ssh/transport/client_transport.h"
#include "ssh/transport/remote_capabilities.h"

namespace Halyard {

namespace {

const uint32_t kMsgUnsupportedChannel = 0x61120063;   // "Unsupported Channel Open Request: %1\n"

SSH2::ITransport* (*g_transportMaker)() = nullptr;

SSH2::IPacketPump* PumpOf(SSH2::ITransport* transport)
{
    return QueryHeldInterface<SSH2::IPacketPump>(transport, SSH2::IID_IPacketPump);
}

// Remote forwards are cancelled before the local listeners close.
void StopForwards(VUnknownPointer<SSH2::IPortForwardManager>& forwards)
{
    if (!forwards)
        return;
    forwards->CancelRemoteForwards();
    forwards->StopLocalForwards();
    forwards.Reset();
}

}  // namespace

Connection::Connection(ICommonConnectionSink* owner, const char* sessionName, const char* identification)
    : m_users(0), m_lock(new VCriticalSection), m_connected(false), m_owner(AddRefPointer(owner)),
      m_sessionName(sessionName ? sessionName : "")
{
    m_sinks.reserve(3);
    m_owner->GetSshConfig(m_sshConfig.Receive());
    if (g_transportMaker)
        m_transport = VUnknownPointer<SSH2::ITransport>(g_transportMaker());
    else
        m_transport = VUnknownPointer<SSH2::ITransport>(m_owner->IsSsh1() ? SSH1::CreateClientTransport(m_lock.Get())
                                                                           : SSH2::CreateClientTransport(m_lock.Get()));
    if (identification)
        m_transport->SetIdentificationString(identification);
    if (m_sshConfig) {
        m_transport->SetWriteBufferSize(m_sshConfig->GetTransportWriteBufferSize());
        m_transport->SetWriteBufferCount(m_sshConfig->GetTransportWriteBufferCount());
        m_transport->SetReceiveBufferSize(m_sshConfig->GetTransportReceiveBufferSize());
        m_transport->SetReceiveBufferCount(m_sshConfig->GetTransportReceiveBufferCount());
    }
    VUnknownPointer<SSH2::IForwardingConfig> forwarding;
    if (m_owner->GetForwardingConfig(forwarding.Receive()) && forwarding)
        m_forwards = VUnknownPointer<SSH2::IPortForwardManager>(
            SSH2::CreatePortForwardManager(PumpOf(m_transport.Get()), forwarding.Get(), this));
}

void Connection::SetTransportMaker(SSH2::ITransport* (*maker)()) { g_transportMaker = maker; }

Connection::~Connection()
{
    if (m_transport)
        m_transport->Close(false);
    StopForwards(m_forwards);
    m_sinks.clear();
}

uint32_t Connection::QueryInterface(const IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == SSH2::IID_IPortForwardManagerSource)
        face = static_cast<SSH2::IPortForwardManagerSource*>(this);
    else if (iid == SSH2::IID_IUnsupportedChannelSink)
        face = static_cast<SSH2::IUnsupportedChannelSink*>(this);
    else if (iid == SSH2::IID_IPublicKeyAssistantHandler)
        face = static_cast<SSH2::IPublicKeyAssistantHandler*>(this);
    return AnswerQueryInterface(static_cast<SSH2::ITransportSink*>(this), face, out);
}

void Connection::Connect(ISocket* socket)
{
    auto* config = QueryHeldInterface<SSH2::ITransportConfig>(m_owner.Get(), SSH2::IID_ITransportConfig);
    if (!config)
        return;
    ++m_users;
    VUnknownPointer<SSH2::ITransport> transport = CopyUnderLock(m_lock.Get(), m_transport);
    if (transport)
        transport->Connect(socket, this, config);
}

void Connection::AddTransportSink(SSH2::ITransportSink* sink)
{
    if (!sink)
        return;
    bool connected;
    {
        ScopedLock lock(m_lock.Get());
        bool stored = false;
        for (VUnknownPointer<SSH2::ITransportSink>& entry : m_sinks)
            if (!entry) {
                entry = AddRefPointer(sink);
                stored = true;
                break;
            }
        if (!stored)
            m_sinks.push_back(AddRefPointer(sink));
        connected = m_connected;
    }
    if (connected)
        sink->OnConnected();
}

void Connection::AddUser() { ++m_users; }

bool Connection::ReleaseUser(SSH2::ITransportSink* sink, unsigned char reason)
{
    ScopedLock lock(m_lock.Get());
    if (--m_users <= 0 && m_transport) {
        VUnknownPointer<SSH2::IPortForwardManager> forwards = std::move(m_forwards);
        VUnknownPointer<SSH2::ITransport> transport = m_transport;
        VUnknownPointer<SSH2::SftpChannel> sftp = m_sftp;
        lock.Unlock();
        StopForwards(forwards);
        // The channel's closing notification closes the transport.
        if (sftp)
            sftp->Close(false);
        else
            transport->Close(reason != 0);
        return false;
    }
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
        if (it->Get() == sink) {
            // Let go outside the lock: the last reference may end the sink.
            VUnknownPointer<SSH2::ITransportSink> gone = std::move(*it);
            m_sinks.erase(it);
            lock.Unlock();
            gone.Reset();
            break;
        }
    return true;
}

SSH2::ITransport* Connection::GetTransport()
{
    ScopedLock lock(m_lock.Get());
    return m_transport.Get();
}

void Connection::RefreshForwards()
{
    VUnknownPointer<SSH2::IPortForwardManager> forwards = CopyUnderLock(m_lock.Get(), m_forwards);
    VUnknownPointer<SSH2::ITransport> transport = CopyUnderLock(m_lock.Get(), m_transport);
    if (forwards) {
        forwards->SyncLocalForwards();
        forwards->StartRemoteForwards();
    }
    if (!transport || m_owner->IsSsh1() || !m_sshConfig || !m_sshConfig->AreTransportListsChanged())
        return;
    auto* capabilities = QueryHeldInterface<SSH2::IRemoteCapabilities>(transport.Get(), SSH2::IID_IRemoteCapabilities);
    if (capabilities && capabilities->CanRekey())
        transport->StartRekey();
}

bool Connection::GetForwardListenAddress(uint32_t index, IInternetAddress** address)
{
    *address = nullptr;
    VUnknownPointer<SSH2::IPortForwardManager> forwards = CopyUnderLock(m_lock.Get(), m_forwards);
    return forwards && forwards->GetLocalForwardAddress(index, address);
}

void Connection::OpenSftpChannel()
{
    ScopedLock lock(m_lock.Get());
    if (m_sftp || !m_transport)
        return;
    SSH2::IPacketPump* pump = PumpOf(m_transport.Get());
    auto* capabilities = QueryHeldInterface<SSH2::IRemoteCapabilities>(m_transport.Get(), SSH2::IID_IRemoteCapabilities);
    VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(capabilities, nullptr));
    m_sftp = channel;
    VUnknownPointer<SSH2::ITransport> hold = m_transport;
    lock.Unlock();
    channel->AddSink(this);
    bool plain = m_sshConfig && m_sshConfig->IsInitialSftpExtensionsDisabled();
    channel->SetFlags(SSH2::SftpChannel::kOptionOpenEx,
                      plain ? SSH2::SftpChannel::kOptionMultipleRoots | SSH2::SftpChannel::kOptionInitialRequests
                            : SSH2::SftpChannel::kOptionMultipleRoots);
    if (m_sshConfig) {
        channel->SetReceiveWindow(m_sshConfig->GetSftpReceiveWindow());
        channel->SetMaxPacketSize(uint16_t(m_sshConfig->GetSftpMaximumPacket()));
        VString version;
        if (m_sshConfig->GetPreferredSftpVersion(version) && !version.IsEmpty())
            channel->SetPreferredVersion(version.GetString());
    }
    channel->Open(pump);
}

bool Connection::GetSftpChannel(SSH2::SftpChannel** channel)
{
    OpenSftpChannel();
    ScopedLock lock(m_lock.Get());
    *channel = AddRefPointer(m_sftp.Get()).Detach();
    return *channel != nullptr;
}

int Connection::RunPublicKeyAssistant(QWidget* parent)
{
    // Held for the dialog's run: a disconnect meanwhile only ends the channel.
    VUnknownPointer<SSH2::ITransport> transport;
    {
        // Before the connection service runs a channel could not open.
        ScopedLock lock(m_lock.Get());
        if (m_connected)
            transport = m_transport;
    }
    if (!transport)
        return 2;
    VString user = m_owner->GetUserName();
    VString host = m_owner->GetHostName();
    return SSH2::RunPublicKeyAssistant(user.GetString(), host.GetString(), PumpOf(transport.Get()), parent);
}

void Connection::DebugPrint(int level, const char* format, ...)
{
    VUnknownPointer<SSH2::ITransport> transport = CopyUnderLock(m_lock.Get(), m_transport);
    auto* output = QueryHeldInterface<SSH2::IDebugOutput>(transport.Get(), SSH2::IID_IDebugOutput);
    if (!output)
        return;
    va_list args;
    va_start(args, format);
    output->PrintV(level, format, args);
    va_end(args);
}

template <class Call>
void Connection::ForEachSink(Call call)
{
    ScopedLock lock(m_lock.Get());
    // A called sink may add or remove sinks: the count is read anew each time.
    for (size_t i = 0; i < m_sinks.size(); ++i) {
        VUnknownPointer<SSH2::ITransportSink> sink = m_sinks[i];
        if (!sink)
            continue;
        lock.Unlock();
        call(sink.Get());
        sink.Reset();
        lock.Lock();
    }
}

void Connection::OnConnected()
{
    VUnknownPointer<SSH2::IPortForwardManager> forwards;
    {
        ScopedLock lock(m_lock.Get());
        // The transport also reports the start of user authentication;
        // the connection is up once the connection service runs.
        VUnknownPointer<SSH2::ConnectionService> service(SSH2::GetConnectionService(PumpOf(m_transport.Get())));
        if (!service || m_connected)
            return;
        m_connected = true;
        forwards = m_forwards;
    }
    if (forwards) {
        forwards->SyncLocalForwards();
        forwards->StartRemoteForwards();
    }
    ForEachSink([](SSH2::ITransportSink* sink) { sink->OnConnected(); });
}

void Connection::OnDisconnected(IReportMessageParams* report, int who)
{
    ScopedLock lock(m_lock.Get());
    VUnknownPointer<SSH2::IPortForwardManager> forwards = std::move(m_forwards);
    VUnknownPointer<SSH2::ITransport> transport = std::move(m_transport);
    lock.Unlock();
    StopForwards(forwards);
    lock.Lock();
    for (size_t i = 0; i < m_sinks.size(); ++i) {
        VUnknownPointer<SSH2::ITransportSink> sink = std::move(m_sinks[i]);
        if (!sink)
            continue;
        lock.Unlock();
        sink->OnDisconnected(report, who);
        sink.Reset();
        lock.Lock();
    }
    m_sinks.clear();
    m_sinks.shrink_to_fit();
    lock.Unlock();
    transport.Reset();
}

void Connection::OnMessage(IReportMessageParams* report, int flags)
{
    ForEachSink([&](SSH2::ITransportSink* sink) { sink->OnMessage(report, flags); });
}

void Connection::OnStateChange(int state)
{
    ForEachSink([&](SSH2::ITransportSink* sink) { sink->OnStateChange(state); });
}

void Connection::OnUnsupportedChannel(const char* type)
{
    VReportMessageParams report(kMsgUnsupportedChannel);
    report.AddArgument(type ? type : "");
    DebugPrint(1, "%1!hs!", report.GetText());
}

void Connection::ReportError(const VReportMessageParams& report)
{
    VReportMessageParams copy(report);
    DebugPrint(1, "%1!hs!", copy.GetText());
}

void Connection::ReportInfo(const VReportMessageParams& report)
{
    VReportMessageParams copy(report);
    DebugPrint(1, "%1!hs!", copy.GetText());
}

SSH2::IPortForwardManager* Connection::GetPortForwardManager()
{
    return CopyUnderLock(m_lock.Get(), m_forwards).Detach();
}

bool Connection::IsAgentForwardingOn() { return m_owner->IsAgentForwardingEnabled(); }

SSH2::IX11Config* Connection::GetX11Config()
{
    // Only a configuration that carries X11 settings can accept "x11" opens.
    void* x11 = nullptr;
    m_owner->QueryInterface(IID_IX11Config, &x11);
    return static_cast<SSH2::IX11Config*>(x11);
}

void Connection::OnError(IReportMessageParams*)
{
    ScopedLock lock(m_lock.Get());
    VUnknownPointer<SSH2::SftpChannel> gone = std::move(m_sftp);
    lock.Unlock();
}

void Connection::OnClosed(SSH2::SftpChannel*, IReportMessageParams*)
{
    ScopedLock lock(m_lock.Get());
    VUnknownPointer<SSH2::ITransport> transport = m_transport;
    VUnknownPointer<SSH2::SftpChannel> channel = std::move(m_sftp);
    lock.Unlock();
    if (channel)
        channel->RemoveSink(this);
    if (m_users.load() <= 0 && transport)
        transport->Close(false);
}

void RegisterConnectionChannelTypes()
{
    SSH2::RegisterChannelType("forwarded-tcpip", SSH2::CreateForwardedTcpipChannel);
    SSH2::RegisterChannelType(SSH2::kAgentChannelType, SSH2::CreateAgentChannel);
    SSH2::RegisterChannelType("x11", SSH2::CreateX11Channel);
}

void UnregisterConnectionChannelTypes()
{
    for (const char* type : {"forwarded-tcpip", SSH2::kAgentChannelType, "x11"})
        SSH2::RegisterChannelType(type, nullptr);
}

}  // namespace Halyard
