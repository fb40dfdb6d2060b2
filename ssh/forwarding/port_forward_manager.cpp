#include "ssh/forwarding/port_forward_manager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/channels/connection_service.h"
#include "ssh/forwarding/socks_channel.h"
#include "ssh/forwarding/tcp_channel.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

const IID IID_IPortForwardManagerSource = {
    0x3b9e61d4, 0x27a0, 0x4c15, {0x9e, 0x83, 0x51, 0x0c, 0xd7, 0x2a, 0x6f, 0x48}};

namespace {

ISocket* (*g_makeSocket)() = nullptr;

SocketFactory SocketMaker() { return g_makeSocket ? g_makeSocket : NewSelectSocketAsSocket; }

// The session's channel settings, 0 each for the channel's own default. A
// stored packet size beyond 16 bits is the largest the channel takes, not
// its low half.
void ApplyChannelSettings(ITcpChannel& channel, IForwardingConfig& config)
{
    uint32_t maxPacket = config.GetMaxPacket();
    channel.SetWindowSize(config.GetReceiveWindow());
    channel.SetMaxPacket(uint16_t(maxPacket > 0xffff ? 0xffff : maxPacket));
    channel.SetBufferCount(config.GetBufferCount());
    channel.SetBufferSize(config.GetBufferSize());
}

bool Ipv6Available()
{
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The host part of an address, without brackets or port.
VString HostText(IInternetAddress* address)
{
    return address ? address->ToText(false) : VString();
}

bool PeerIsIpv4(IPacketPump* pump)
{
    ITransport* transport = QueryHeldInterface<ITransport>(pump, IID_ITransport);
    VUnknownPointer<IInternetAddress> peer;
    if (!transport || transport->GetPeerAddress(peer.Receive()) != 0 || !peer)
        return true;
    return peer->GetFamily() == AF_INET;
}

VUnknownPointer<IConnectionService> RunningConnectionService(IPacketPump* pump)
{
    return VUnknownPointer<IConnectionService>(GetConnectionService(pump));
}

// SSH1's remote forward request; the protocol has no cancel.
const unsigned char kSsh1PortForwardRequest = 28;

bool IsSsh1(IPacketPump* pump) { return pump->GetProtocolVersion() == 1; }

// The originator text of an SSH1 port open, as servers write it:
// "<address> port <n>", or the address alone.
VString Ssh1OriginatorHost(const VString& text, uint16_t& port)
{
    port = 0;
    const std::string all = text.GetString();
    const size_t blank = all.find(' ');
    if (blank == std::string::npos)
        return text;
    const std::string rest = all.substr(blank);
    unsigned value = 0;
    char extra = 0;
    if (sscanf(rest.c_str(), " port %u%c", &value, &extra) == 1 && value <= 65535)
        port = uint16_t(value);
    return VString(all.substr(0, blank).c_str());
}

}  // namespace

IPortForwardManager* CreatePortForwardManager(IPacketPump* pump, IForwardingConfig* config,
                                              IPortForwardManagerClient* client)
{
    return new PortForwardManager(pump, config, client);
}

PortForwardManager::PortForwardManager(IPacketPump* pump, IForwardingConfig* config,
                                       IPortForwardManagerClient* client)
    : m_pump(AddRefPointer(pump)),
      m_config(AddRefPointer(config)),
      m_client(AddRefPointer(client)),
      m_lock(new VCriticalSection)
{
    m_local.reserve(3);
}

void PortForwardManager::SetSocketMaker(ISocket* (*maker)()) { g_makeSocket = maker; }

PortForwardManager::~PortForwardManager()
{
    m_remote.clear();
    for (size_t i = 0; i < m_local.size(); ++i)
        CloseRecord(i);
}

void PortForwardManager::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogToPump(m_pump, level, format, args);
    va_end(args);
}

// Destination fix-up: without a destination of its own a forward goes to
// this side's (or the server's) loopback address.
PortForwardItem PortForwardManager::FixLocal(const PortForwardItem& item)
{
    PortForwardItem fixed = item;
    if (fixed.destHost.IsEmpty() || !fixed.useDestHost)
        fixed.destHost = PeerIsIpv4(m_pump) ? "127.0.0.1" : "::1";
    return fixed;
}

PortForwardItem PortForwardManager::FixRemote(const PortForwardItem& item)
{
    PortForwardItem fixed = item;
    if (fixed.destHost.IsEmpty() || !fixed.useDestHost)
        fixed.destHost = "127.0.0.1";
    return fixed;
}

std::vector<VString> PortForwardManager::DefaultBindAddresses(bool ipv6)
{
    bool loopback = m_config->LocalForwardsLoopbackOnly();
    std::vector<VString> list{VString(loopback ? "127.0.0.1" : "0.0.0.0")};
    if (ipv6)
        list.push_back(VString(loopback ? "::1" : "::"));
    return list;
}

// Local forwards

VReportMessageParams PortForwardManager::AddLocalForward(const PortForwardItem& item)
{
    if (!item.dynamic && item.destPort == 0) {
        VReportMessageParams result(0xE1100095);
        result.AddArgument(item.destPortText.GetString());
        return result;
    }
    if (item.listenPort == 0 && !item.autoPort) {
        VReportMessageParams result(0xE1100095);
        result.AddArgument(item.listenPortText.GetString());
        return result;
    }
    if (!item.bindAddress.IsEmpty())
        return StartListener(item, item.bindAddress, true);
    std::vector<VString> binds = DefaultBindAddresses(Ipv6Available());
    VReportMessageParams first = StartListener(item, binds[0], true);
    if (binds.size() > 1) {
        VReportMessageParams second = StartListener(item, binds[1], first.GetCode() != 0);
        if (first.GetCode() == 0)
            return second;
    }
    return first;
}

VReportMessageParams PortForwardManager::StartListener(const PortForwardItem& item, const VString& bind, bool launch)
{
    VString where = FormatHostPort(bind, item.listenPort);
    VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(bind.GetString(), item.listenPort));
    if (!address) {
        VReportMessageParams result(0xE1100097);
        result.AddArgument(where.GetString());
        VReportMessageParams why(0xE1040041);
        result.AddTextArgument(why.GetText());
        return result;
    }
    VUnknownPointer<VListenSocket> listener(new VListenSocket(this, address, SocketMaker()));
    address.Reset();
    size_t index;
    {
        ScopedLock lock(m_lock);
        for (index = 0; index < m_local.size() && m_local[index].listener; ++index) {
        }
        if (index == m_local.size())
            m_local.emplace_back();
        PortForward& record = m_local[index];
        record.name = item.name;
        record.destHost = item.destHost;
        record.destPort = item.destPort;
        record.dynamic = item.dynamic != 0;
        record.itemId = item.id;
        record.listener = listener;
    }
    listener->SetCookie((uint32_t)index);
    if (!listener->Listen(128)) {
        uint32_t error = (uint32_t)errno;
        {
            ScopedLock lock(m_lock);
            m_local[index].listener.Reset();
        }
        listener->Close();
        if (error == EADDRINUSE) {
            VReportMessageParams result(0xE1100096);
            result.AddArgument(where.GetString());
            Log(1, "Start port forward: %1", result.GetOneLineText());
            return result;
        }
        VReportMessageParams result(0xE1100097);
        result.AddArgument(where.GetString());
        VReportMessageParams why(error);
        result.AddTextArgument(why.GetText());
        return result;
    }
    listener->SetInheritable(false);
    if (!item.application.IsEmpty() && launch)
        m_config->LaunchApplication(item);
    VUnknownPointer<IInternetAddress> bound;
    if (listener->GetLocalAddress(bound.Receive()) && bound)
        where = FormatHostPort(bind, bound->GetPort());
    VReportMessageParams started(0x611000ED);
    started.AddArgument(where.GetString());
    started.AddArgument(item.name.GetString());
    Log(4, "Start port forward: %1", started.GetOneLineText());
    return VReportMessageParams(0);
}

void PortForwardManager::CloseRecord(size_t index)
{
    VUnknownPointer<VListenSocket> listener;
    {
        ScopedLock lock(m_lock);
        if (index >= m_local.size())
            return;
        listener = std::move(m_local[index].listener);
        m_local[index].itemId = -1;
    }
    if (listener)
        listener->Close();
}

VReportMessageParams PortForwardManager::RemoveLocalForward(const char* name)
{
    size_t index;
    {
        ScopedLock lock(m_lock);
        for (index = 0; index < m_local.size(); ++index)
            if (m_local[index].listener && m_local[index].name == name)
                break;
    }
    if (index == m_local.size()) {
        VReportMessageParams result(0xE11000E1);
        result.AddArgument(name);
        return result;
    }
    CloseRecord(index);
    return VReportMessageParams(0);
}

bool PortForwardManager::IsLocalForwardActive(const char* name)
{
    ScopedLock lock(m_lock);
    for (const PortForward& record : m_local)
        if (record.listener && record.name == name)
            return true;
    return false;
}

void PortForwardManager::SyncLocalForwards()
{
    {
        std::lock_guard<std::mutex> guard(m_idleMutex);
        if (m_localClosing || m_syncing)
            return;
        m_syncing = true;
        m_syncThread = std::this_thread::get_id();
    }
    auto closing = [this] {
        std::lock_guard<std::mutex> guard(m_idleMutex);
        return m_localClosing;
    };
    std::vector<VString> defaults = DefaultBindAddresses(Ipv6Available());
    std::vector<PortForwardItem> configured;
    PortForwardItem item;
    for (uint32_t i = 0; m_config->GetLocalForward(i, item); ++i)
        configured.push_back(FixLocal(item));
    auto bindList = [&](const PortForwardItem& forward) {
        return forward.bindAddress.IsEmpty() ? defaults : std::vector<VString>{forward.bindAddress};
    };
    // A record belongs to a forward by its listen port, or by its item id
    // for a forward whose port the system chose.
    struct Running {
        size_t index;
        VString host;
        uint16_t port;
        int64_t itemId;
    };
    auto running = [&] {
        std::vector<Running> list;
        std::vector<std::pair<size_t, VUnknownPointer<VListenSocket>>> listeners;
        {
            ScopedLock lock(m_lock);
            for (size_t i = 0; i < m_local.size(); ++i)
                if (m_local[i].listener)
                    listeners.emplace_back(i, m_local[i].listener);
        }
        for (auto& entry : listeners) {
            VUnknownPointer<IInternetAddress> address;
            if (entry.second->GetLocalAddress(address.Receive()) && address) {
                int64_t id;
                {
                    ScopedLock lock(m_lock);
                    id = m_local[entry.first].itemId;
                }
                list.push_back({entry.first, HostText(address), address->GetPort(), id});
            }
        }
        return list;
    };
    auto matches = [](const PortForwardItem& forward, const Running& record) {
        return forward.listenPort != 0 ? record.port == forward.listenPort : record.itemId == (int64_t)forward.id;
    };
    auto contains = [](const std::vector<VString>& list, const VString& host) {
        for (const VString& entry : list)
            if (entry == host)
                return true;
        return false;
    };

    for (const Running& record : running()) {
        if (closing())
            break;
        bool kept = false;
        for (const PortForwardItem& forward : configured)
            if (matches(forward, record) && contains(bindList(forward), record.host))
                kept = true;
        if (!kept)
            CloseRecord(record.index);
    }
    for (PortForwardItem& forward : configured) {
        if (closing())
            break;
        std::vector<VString> remaining = bindList(forward);
        for (const Running& record : running()) {
            if (!matches(forward, record))
                continue;
            for (size_t i = 0; i < remaining.size(); ++i) {
                if (remaining[i] != record.host)
                    continue;
                ScopedLock lock(m_lock);
                m_local[record.index].destHost = forward.destHost;
                m_local[record.index].destPort = forward.destPort;
                m_local[record.index].dynamic = forward.dynamic != 0;
                remaining.erase(remaining.begin() + (long)i);
                break;
            }
        }
        if (remaining.empty())
            continue;
        if (remaining.size() == 1)
            forward.bindAddress = remaining[0];
        VReportMessageParams result = AddLocalForward(forward);
        if (result.GetCode() != 0 && result.GetCode() != 0xE1100096)
            m_client->ReportError(result);
    }
    bool stopNow;
    {
        std::lock_guard<std::mutex> guard(m_idleMutex);
        m_syncing = false;
        stopNow = m_stopDeferred;
        m_stopDeferred = false;
    }
    m_idle.notify_all();
    if (stopNow)
        StopLocalForwards();
}

bool PortForwardManager::WaitUntilIdle(bool& stopping, const bool& busy, const std::thread::id& thread,
                                       bool& deferred)
{
    std::unique_lock<std::mutex> guard(m_idleMutex);
    stopping = true;
    if (busy && thread == std::this_thread::get_id()) {
        // Called from a callback of the running work: done when it ends,
        // instead of waiting for itself.
        deferred = true;
        return false;
    }
    m_idle.wait(guard, [&busy] { return !busy; });
    return true;
}

void PortForwardManager::StopLocalForwards()
{
    if (!WaitUntilIdle(m_localClosing, m_syncing, m_syncThread, m_stopDeferred))
        return;
    std::vector<VUnknownPointer<VListenSocket>> listeners;
    {
        ScopedLock lock(m_lock);
        for (PortForward& record : m_local)
            if (record.listener)
                listeners.push_back(std::move(record.listener));
        m_local.clear();
    }
    for (const VUnknownPointer<VListenSocket>& listener : listeners)
        listener->Close();
    std::lock_guard<std::mutex> guard(m_idleMutex);
    m_localClosing = false;
}

bool PortForwardManager::GetLocalForwardAddress(uint32_t index, IInternetAddress** address)
{
    *address = nullptr;
    PortForwardItem item;
    if (!m_config->GetLocalForward(index, item))
        return false;
    VUnknownPointer<VListenSocket> listener;
    {
        ScopedLock lock(m_lock);
        for (const PortForward& record : m_local)
            if (record.listener && record.itemId == (int64_t)item.id) {
                listener = record.listener;
                break;
            }
    }
    return listener && listener->GetLocalAddress(address) && *address;
}

void PortForwardManager::OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                                  IInternetAddress* peer)
{
    if (status != 0 || !accepted)
        return;
    auto self = AddRefPointer(this);
    if (!RunningConnectionService(m_pump)) {
        m_client->ReportError(VReportMessageParams(0xE1100098));
        accepted->Close();
        return;
    }
    PortForward record;
    {
        ScopedLock lock(m_lock);
        if (cookie < m_local.size()) {
            record.destHost = m_local[cookie].destHost;
            record.destPort = m_local[cookie].destPort;
            record.dynamic = m_local[cookie].dynamic;
            record.itemId = m_local[cookie].itemId;
        }
    }
    if (record.itemId < 0) {
        accepted->Close();
        return;
    }
    VString peerHost = HostText(peer);
    uint16_t peerPort = peer ? peer->GetPort() : 0;
    uint16_t localPort = local ? local->GetPort() : 0;
    VString destination = FormatHostPort(record.destHost, record.destPort);
    if (!m_config->IsLocalForwardClientAllowed(peerHost.GetString(), peerPort)) {
        VReportMessageParams refused(0xE110009A);
        VString from;
        from.FormatMessage("%1!s!:%2!u!", peerHost.GetString(), (unsigned)localPort);
        refused.AddArgument(from.GetString());
        refused.AddArgument(destination.GetString());
        m_client->ReportError(refused);
        accepted->Close();
        return;
    }
    SocksChannel* socks = record.dynamic ? new SocksChannel(m_pump, this) : nullptr;
    VUnknownPointer<TcpChannel> channel(socks ? socks : new TcpChannel(m_pump, this, nullptr));
    channel->AttachSocket(accepted);
    ApplyChannelSettings(*channel, *m_config);
    if (socks) {
        socks->Start(m_client, local, peer);
        return;
    }
    VReportMessageParams starting(0x6110009B);
    starting.AddArgument(peerHost.GetString());
    starting.AddArgument(FormatHostPort(HostText(local), localPort).GetString());
    starting.AddArgument(destination.GetString());
    m_client->ReportInfo(starting);
    if (!channel->OpenDirectTcpip(peerHost.GetString(), peerPort, record.destHost.GetString(), record.destPort)) {
        m_client->ReportError(VReportMessageParams(0xE1100098));
        channel->Reject(nullptr, SSH_OPEN_CONNECT_FAILED);
    }
}

// Reports of the channels

void PortForwardManager::OnConnectFailed(ITcpChannel* channel, uint32_t error, VReportMessageParams& report)
{
    report.Reset(error);
    VReportMessageParams message(0xE1100053);
    message.AddArgument(channel->GetTargetName());
    message.AddArgument(channel->GetDisplayName());
    message.AddTextArgument(report.GetOneLineText());
    m_client->ReportError(message);
}

void PortForwardManager::OnOpenFailed(ITcpChannel* channel, uint32_t code, const wchar_t* description,
                                      const char*)
{
    VReportMessageParams message(0xE1100016);
    message.AddArgument(channel->GetDisplayName());
    message.AddArgument(channel->GetTargetName());
    VReportMessageParams reason(code);
    message.AddTextArgument(reason.GetOneLineText());
    message.AddArgumentWide(description ? description : L"");
    m_client->ReportError(message);
}

// Remote forwards

void PortForwardManager::StartRemoteForwards()
{
    {
        std::lock_guard<std::mutex> guard(m_idleMutex);
        if (m_remoteCancelling || m_starting)
            return;
        m_starting = true;
        m_startThread = std::this_thread::get_id();
    }
    PortForwardItem item;
    for (uint32_t i = 0; m_config->GetRemoteForward(i, item); ++i) {
        {
            std::lock_guard<std::mutex> guard(m_idleMutex);
            if (m_remoteCancelling)
                break;
        }
        AddRemoteForward(FixRemote(item), nullptr);
    }
    bool cancelNow;
    {
        std::lock_guard<std::mutex> guard(m_idleMutex);
        m_starting = false;
        cancelNow = m_cancelDeferred;
        m_cancelDeferred = false;
        if (cancelNow)
            m_remoteCancelling = false;
    }
    m_idle.notify_all();
    if (cancelNow)
        CancelRemoteForwards();
}

void PortForwardManager::AddRemoteForward(const PortForwardItem& given, IRemoteForwardSink* sink)
{
    PortForwardItem item = FixRemote(given);
    RemoteListener listener;
    listener.name = item.name;
    listener.port = item.listenPort;
    listener.destHost = item.destHost;
    listener.destPort = item.destPort;
    if (!item.bindAddress.IsEmpty()) {
        listener.bindAddress = item.bindAddress;
    } else {
        bool v4 = PeerIsIpv4(m_pump);
        bool loopback = m_config->RemoteForwardsLoopbackOnly();
        listener.bindAddress = loopback ? (v4 ? "127.0.0.1" : "::1") : (v4 ? "0.0.0.0" : "::");
    }
    size_t index;
    {
        ScopedLock lock(m_lock);
        index = m_remote.size();
        m_remote.push_back(listener);
        m_remote.back().requestSink = AddRefPointer(sink);
    }
    if (!SendForwardRequest(index, false)) {
        VUnknownPointer<IRemoteForwardSink> request;
        {
            ScopedLock lock(m_lock);
            request = std::move(m_remote[index].requestSink);
            m_remote[index].state = kCancelled;
        }
        Finish(std::move(request), listener.name, 0, 0xE110008E);
    }
}

bool PortForwardManager::SendForwardRequest(size_t index, bool cancel)
{
    const bool ssh1 = IsSsh1(m_pump);
    if (ssh1 && cancel) {
        FinishSsh1Cancel(index);
        return true;
    }
    VUnknownPointer<IConnectionService> service = RunningConnectionService(m_pump);
    if (!service)
        return false;
    VString bind, destHost;
    uint16_t port, destPort;
    {
        ScopedLock lock(m_lock);
        bind = m_remote[index].bindAddress;
        port = m_remote[index].port;
        destHost = m_remote[index].destHost;
        destPort = m_remote[index].destPort;
    }
    const char* name = cancel ? "cancel-tcpip-forward" : "tcpip-forward";
    SSHPacket* packet = new SSHPacket(128, false);
    if (ssh1) {
        // The server port and where this side connects; SSH1 names no bind
        // address (the server's own settings decide).
        packet->PutMessageType(kSsh1PortForwardRequest);
        packet->PutUInt32(port);
        packet->PutString(destHost);
        packet->PutUInt32(destPort);
    } else {
        packet->BeginMessage(SSH_MSG_GLOBAL_REQUEST);
        packet->PutString(VString(name));
        packet->PutBoolean(true);
        packet->PutString(bind);
        packet->PutUInt32(port);
    }
    service->SendGlobalRequest(packet, this, (uint32_t)index);
    service.Reset();
    Log(1, "SEND : %1!hs! request: %2!hs!", name, FormatHostPort(bind, port).GetString());
    return true;
}

void PortForwardManager::FinishSsh1Cancel(size_t index)
{
    // Nothing to send: the forward just stops being honoured here. One whose
    // request is still unanswered finishes when the answer comes.
    VUnknownPointer<IRemoteForwardSink> cancel;
    VString name;
    {
        ScopedLock lock(m_lock);
        RemoteListener& listener = m_remote[index];
        if (listener.state != kCancelling)
            return;
        listener.state = kCancelled;
        cancel = std::move(listener.cancelSink);
        name = listener.name;
    }
    Finish(std::move(cancel), name, 0, 0);
}

void PortForwardManager::Finish(VUnknownPointer<IRemoteForwardSink> sink, const VString& name, uint16_t port,
                                uint32_t code)
{
    if (sink)
        sink->OnRemoteForwardResult(name, port, VReportMessageParams(code));
}

void PortForwardManager::OnSuccess(SSHPacket* packet, uint32_t context)
{
    VUnknownPointer<IRemoteForwardSink> sink;
    VString name, where;
    uint16_t port = 0;
    const char* line = nullptr;
    {
        ScopedLock lock(m_lock);
        if (context >= m_remote.size())
            return;
        RemoteListener& listener = m_remote[context];
        switch (listener.state) {
        case kRequested: {
            listener.state = kActive;
            uint32_t allocated = 0;
            if (listener.port == 0 && packet) {
                SSHPacketNoThrowGuard guard(*packet);
                if (packet->GetUInt32(allocated))
                    listener.port = (uint16_t)allocated;
            }
            sink = std::move(listener.requestSink);
            port = listener.port;
            line = "RECV : tcpip-forward request succeeded: %1!hs!";
            break;
        }
        case kCancelWhileRequested:
            line = "RECV : tcpip-forward request succeeded (cancel pending): %1!hs!";
            if (IsSsh1(m_pump)) {
                listener.state = kCancelled;
                sink = std::move(listener.cancelSink);
                break;
            }
            listener.state = kCancelling;
            break;
        case kCancelling:
            listener.state = kCancelled;
            sink = std::move(listener.cancelSink);
            line = "RECV : cancel-tcpip-forward succeeded: %1!hs!";
            break;
        default: return;
        }
        name = listener.name;
        where = FormatHostPort(listener.bindAddress, listener.port);
    }
    Log(1, line, where.GetString());
    Finish(std::move(sink), name, port, 0);
}

void PortForwardManager::OnFailure(SSHPacket*, uint32_t context)
{
    VUnknownPointer<IRemoteForwardSink> request;
    VUnknownPointer<IRemoteForwardSink> cancel;
    uint32_t requestCode = 0xE11000DF, cancelCode = 0;
    VString name, where;
    const char* line = nullptr;
    {
        ScopedLock lock(m_lock);
        if (context >= m_remote.size())
            return;
        RemoteListener& listener = m_remote[context];
        switch (listener.state) {
        case kRequested:
            listener.state = kRefused;
            request = std::move(listener.requestSink);
            line = "RECV : tcpip-forward request failed: %1!hs!";
            break;
        case kCancelWhileRequested:
            listener.state = kCancelled;
            request = std::move(listener.requestSink);
            cancel = std::move(listener.cancelSink);
            line = "RECV : tcpip-forward request failed (cancel pending): %1!hs!";
            break;
        case kCancelling:
            listener.state = kCancelled;
            cancel = std::move(listener.cancelSink);
            cancelCode = 0xE11000E0;
            line = "RECV : cancel-tcpip-forward failed: %1!hs!";
            break;
        case kCancelled:
            cancel = std::move(listener.cancelSink);
            break;
        default: return;
        }
        name = listener.name;
        where = FormatHostPort(listener.bindAddress, listener.port);
    }
    if (line)
        Log(1, line, where.GetString());
    Finish(std::move(request), name, 0, requestCode);
    Finish(std::move(cancel), name, 0, cancelCode);
}

void PortForwardManager::RemoveRemoteForward(const char* name, IRemoteForwardSink* sink)
{
    size_t index;
    bool send = false;
    VUnknownPointer<IRemoteForwardSink> replaced;   // let go after the lock
    {
        ScopedLock lock(m_lock);
        for (index = 0; index < m_remote.size(); ++index)
            if (m_remote[index].name == name)
                break;
        if (index < m_remote.size()) {
            RemoteListener& listener = m_remote[index];
            if (listener.state == kRequested || listener.state == kActive) {
                listener.state = listener.state == kRequested ? kCancelWhileRequested : kCancelling;
                send = true;
                replaced = std::move(listener.cancelSink);
                listener.cancelSink = AddRefPointer(sink);
            } else {
                listener.state = kCancelled;
            }
        }
    }
    if (index == m_remote.size()) {
        if (sink) {
            VReportMessageParams missing(0xE11000E1);
            missing.AddArgument(name);
            sink->OnRemoteForwardResult(VString(name), 0, missing);
        }
        return;
    }
    if (!send) {
        if (sink)
            sink->OnRemoteForwardResult(VString(name), 0, VReportMessageParams(0));
        return;
    }
    if (!SendForwardRequest(index, true)) {
        VUnknownPointer<IRemoteForwardSink> cancel;
        {
            ScopedLock lock(m_lock);
            cancel = std::move(m_remote[index].cancelSink);
        }
        Finish(std::move(cancel), VString(name), 0, 0xE110008E);
    }
}

void PortForwardManager::CancelRemoteForwards()
{
    if (!WaitUntilIdle(m_remoteCancelling, m_starting, m_startThread, m_cancelDeferred))
        return;
    if (!RunningConnectionService(m_pump))
        return;  // stays cancelling: nothing can be started any more
    std::vector<VString> names;
    {
        ScopedLock lock(m_lock);
        for (size_t i = 0; i < m_remote.size(); ++i)
            if (m_remote[i].state != kCancelled)
                names.push_back(m_remote[i].name);
    }
    for (const VString& name : names)
        RemoveRemoteForward(name.GetString(), nullptr);
    std::lock_guard<std::mutex> guard(m_idleMutex);
    m_remoteCancelling = false;
}

bool PortForwardManager::HasRemoteForward(const char* name)
{
    ScopedLock lock(m_lock);
    for (const RemoteListener& listener : m_remote)
        if (listener.name == name)
            return true;
    return false;
}

int PortForwardManager::GetRemoteForwardState(const char* name)
{
    ScopedLock lock(m_lock);
    for (const RemoteListener& listener : m_remote)
        if (listener.name == name)
            return listener.state;
    return 0;
}

// Channels the server opens

ITcpChannel* PortForwardManager::CreateTcpChannel(const char* type, IPacketPump* pump, IChannel* channel)
{
    TcpChannel* tcp = new TcpChannel(pump, this, channel, type);
    ApplyChannelSettings(*tcp, *m_config);
    return tcp;
}

void PortForwardManager::OnChannelOpenRequest(ITcpChannel* channel)
{
    VStringI type;
    channel->GetChannelType(&type);
    if (type == kAgentChannelType)
        AcceptAgent(channel);
    else
        AcceptForwarded(channel);
}

void PortForwardManager::Refuse(ITcpChannel* channel, VReportMessageParams& report, uint32_t reason)
{
    m_client->ReportError(report);
    channel->Reject(&report, reason);
}

void PortForwardManager::AcceptForwarded(ITcpChannel* channel)
{
    uint16_t connectedPort = 0, originatorPort = 0;
    VString connected = channel->GetConnectedAddress(&connectedPort);
    VString originator = channel->GetOriginator(&originatorPort);
    if (IsSsh1(m_pump)) {
        AcceptSsh1Forwarded(channel, connected, connectedPort, originator);
        return;
    }
    VUnknownPointer<IInternetAddress> connectedAddress(CreateAddressFromNumericHost(connected.GetString(), 0));
    if (!connectedAddress) {
        VReportMessageParams report(0xE1100054);
        report.AddArgument(FormatHostPort(originator, originatorPort).GetString());
        report.AddArgument(connected.GetString());
        Refuse(channel, report, SSH_OPEN_ADMINISTRATIVELY_PROHIBITED);
        return;
    }
    // Only a forward the server has accepted and that is not being
    // cancelled may open a connection here.
    VString destHost;
    uint16_t destPort = 0;
    bool found = false;
    {
        ScopedLock lock(m_lock);
        for (const RemoteListener& listener : m_remote) {
            if (listener.state != kActive || listener.port != connectedPort)
                continue;
            VUnknownPointer<IInternetAddress> bind(CreateAddressFromNumericHost(listener.bindAddress.GetString(), 0));
            if (!bind || !(bind->IsAny() || bind->Equals(connectedAddress)))
                continue;
            destHost = listener.destHost;
            destPort = listener.destPort;
            found = true;
            break;
        }
    }
    connectedAddress.Reset();
    ConnectIfAllowed(channel, found, destHost, destPort, originator, originatorPort);
}

// Connects a channel the server opened for a forward it found, when the
// reverse filter lets its originator in.
void PortForwardManager::ConnectIfAllowed(ITcpChannel* channel, bool found, const VString& destHost,
                                          uint16_t destPort, const VString& originator, uint16_t originatorPort)
{
    if (!found) {
        VReportMessageParams report(0xE1100051);
        report.AddArgument(channel->GetTargetName());
        Refuse(channel, report, SSH_OPEN_ADMINISTRATIVELY_PROHIBITED);
        return;
    }
    if (!m_config->IsRemoteForwardClientAllowed(originator.GetString(), originatorPort)) {
        VReportMessageParams report(0xE1100052);
        report.AddArgument(channel->GetTargetName());
        report.AddArgument(FormatHostPort(destHost, destPort).GetString());
        Refuse(channel, report, SSH_OPEN_ADMINISTRATIVELY_PROHIBITED);
        return;
    }
    channel->SetDestination(destHost.GetString(), destPort);
    VUnknownPointer<ISocket> socket(SocketMaker()());
    channel->AttachSocket(socket);
    socket->ConnectToHost(0, destHost.GetString(), destPort, nullptr);
}

// An SSH1 port open names the destination this side asked for, not the
// server's listening address: only an active forward to exactly that
// destination may connect.
void PortForwardManager::AcceptSsh1Forwarded(ITcpChannel* channel, const VString& destHost, uint16_t destPort,
                                             const VString& originator)
{
    bool found = false;
    {
        ScopedLock lock(m_lock);
        for (const RemoteListener& listener : m_remote)
            if (listener.state == kActive && listener.destHost == destHost && listener.destPort == destPort) {
                found = true;
                break;
            }
    }
    // Servers name the originator only when the client asked for it (the
    // session key's protocol flags); without one the filter refuses.
    uint16_t originatorPort = 0;
    const VString originatorHost = Ssh1OriginatorHost(originator, originatorPort);
    ConnectIfAllowed(channel, found, destHost, destPort, originatorHost, originatorPort);
}

void PortForwardManager::AcceptAgent(ITcpChannel* channel)
{
    const char* path = getenv("SSH_AUTH_SOCK");
    if (!path || !*path) {
        VReportMessageParams report(0xE11000A3);
        Refuse(channel, report, SSH_OPEN_CONNECT_FAILED);
        return;
    }
    VUnknownPointer<IInternetAddress> address(CreateAddress(AF_UNIX));
    if (!address || !address->SetFromText(path)) {
        VReportMessageParams report(0xE11000A3);
        Refuse(channel, report, SSH_OPEN_CONNECT_FAILED);
        return;
    }
    VUnknownPointer<ISocket> socket(SocketMaker()());
    uint32_t status = socket->Create(address);
    if (status != 0) {
        VReportMessageParams report;
        OnConnectFailed(channel, status, report);
        channel->Reject(&report, SSH_OPEN_CONNECT_FAILED);
    } else {
        channel->AttachSocket(socket);
        socket->Connect(0, address);
    }
}

// Channel-type factories

namespace {

IChannelSink* CreateThroughSource(const char* type, ITransportSink* sink, IPacketPump* pump, IChannel* channel)
{
    if (!sink)
        return nullptr;
    VUnknownPointer<IPortForwardManagerSource> source;
    if (sink->QueryInterface(IID_IPortForwardManagerSource, source.ReceiveVoid()) != S_OK || !source)
        return nullptr;
    // An agent channel only after this side asked for agent forwarding.
    if (type != std::string("forwarded-tcpip") &&
        (!source->IsAgentForwardingOn() || !WasForwardingRequested(pump, ConnectionService::kRequestedAgent)))
        return nullptr;
    VUnknownPointer<IPortForwardManager> manager(source->GetPortForwardManager());
    source.Reset();
    if (!manager)
        return nullptr;
    return manager->CreateTcpChannel(type, pump, channel);
}

}  // namespace

IChannelSink* CreateForwardedTcpipChannel(ITransportSink* sink, IPacketPump* pump, IChannel* channel)
{
    return CreateThroughSource("forwarded-tcpip", sink, pump, channel);
}

IChannelSink* CreateAgentChannel(ITransportSink* sink, IPacketPump* pump, IChannel* channel)
{
    return CreateThroughSource(kAgentChannelType, sink, pump, channel);
}

}  // namespace SSH2
