// Every forward of one connection through the port-forward manager, with
// the server and the local programs played from the input: local and
// dynamic forwards whose listeners accept scripted connections, remote
// forwards the server answers and then opens channels for, and agent
// channels. Every socket the manager makes is scripted (SetSocketMaker).
// The input is messages (fuzz::Messages): the first sets the session's
// options (bit 0 any client may use a local forward, bit 1 any originator
// a remote one, bits 2-3 the window and packet size); the rest each a kind
// byte and its bytes:
//   0 an SSH message to the connection service;
//   1 a local program connects to listener b[1] from address b[2];
//   2 bytes from local socket b[1] (every socket made or accepted, in
//     order), 3 the end of its stream;
//   4 the server opens "forwarded-tcpip" to b[1]'s remote forward (or a
//     port of its own from b[2..3]) from originator b[4], 5 an agent channel;
//   6 channel data b[2..] from the server for channel b[1];
//   7 the user: b[1] chooses sync, stop, start, cancel, add or remove.
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/forwarding/port_forward_manager.h"

namespace {

void RunDeferred() { DispatchDeferredProcedures(GetDeferredProcedureDispatcher()); }

// Knows the address it was bound to, so that the manager finds its running
// listeners again.
using LocalSocket = nettest::BoundSocket;

std::vector<VUnknownPointer<LocalSocket>>* g_sockets = nullptr;   // this run's

ISocket* MakeSocket()
{
    VUnknownPointer<LocalSocket> socket(new LocalSocket);
    socket->peerAddress = "127.0.0.1";
    if (g_sockets)
        g_sockets->push_back(socket);
    return socket.Detach();
}

SSH2::PortForwardItem Item(const char* name, const char* bind, uint16_t port, const char* destHost, uint16_t destPort,
                           bool dynamic)
{
    SSH2::PortForwardItem item;
    item.name = name;
    item.bindAddress = bind;
    item.listenPort = port;
    item.listenPortText = std::to_string(port).c_str();
    item.autoPort = port == 0;
    item.useDestHost = 1;
    item.destHost = destHost;
    item.destPort = destPort;
    item.destPortText = std::to_string(destPort).c_str();
    item.dynamic = dynamic;
    return item;
}

bool IsLoopback(const char* host)
{
    VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(host, 0));
    return address && address->IsLoopback();
}

class Config : public VUnknown<SSH2::IForwardingConfig> {
public:
    bool IsRemoteForwardClientAllowed(const char* host, uint16_t) override { return anyRemote || IsLoopback(host); }
    bool IsLocalForwardClientAllowed(const char* host, uint16_t) override { return anyLocal || IsLoopback(host); }
    bool GetRemoteForward(uint32_t index, SSH2::PortForwardItem& item) override { return Get(remote, index, item); }
    bool GetLocalForward(uint32_t index, SSH2::PortForwardItem& item) override { return Get(local, index, item); }
    bool RemoteForwardsLoopbackOnly() override { return !anyRemote; }
    bool LocalForwardsLoopbackOnly() override { return !anyLocal; }
    uint32_t GetReceiveWindow() override { return window; }
    uint32_t GetMaxPacket() override { return maxPacket; }
    uint32_t GetBufferCount() override { return 0; }
    uint32_t GetBufferSize() override { return 0; }
    VReportMessageParams LaunchApplication(const SSH2::PortForwardItem&) override { return VReportMessageParams(0); }

    static bool Get(const std::vector<SSH2::PortForwardItem>& table, uint32_t index, SSH2::PortForwardItem& item)
    {
        if (index >= table.size())
            return false;
        item = table[index];
        return true;
    }

    std::vector<SSH2::PortForwardItem> local, remote;
    bool anyLocal = false, anyRemote = false;
    uint32_t window = 0, maxPacket = 0;
};

class Client : public VUnknown<SSH2::IPortForwardManagerClient> {
public:
    void ReportError(const VReportMessageParams&) override {}
    void ReportInfo(const VReportMessageParams&) override {}
};

class ResultSink : public VUnknown<SSH2::IRemoteForwardSink> {
public:
    void OnRemoteForwardResult(const VString&, uint16_t, const VReportMessageParams&) override {}
};

// The connection object: the transport's sink that hands the channel-type
// factories this connection's manager.
class Connection : public VUnknown<SSH2::ITransportSink>, public VUnknown<SSH2::IPortForwardManagerSource> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IPortForwardManagerSource)
            return AnswerQueryInterface(this, static_cast<SSH2::IPortForwardManagerSource*>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return VUnknown<SSH2::ITransportSink>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::ITransportSink>::Release(); }

    void OnConnected() override {}
    void OnDisconnected(IReportMessageParams*, int) override {}
    void OnMessage(IReportMessageParams*, int) override {}
    void OnStateChange(int) override {}

    SSH2::IPortForwardManager* GetPortForwardManager() override
    {
        if (manager)
            manager->AddRef();
        return manager;
    }
    bool IsAgentForwardingOn() override { return true; }
    SSH2::IX11Config* GetX11Config() override { return nullptr; }

    SSH2::PortForwardManager* manager = nullptr;   // not held
};

const char* const kAddresses[] = {"127.0.0.1", "10.1.2.3", "::1", "0.0.0.0", "192.0.2.7", "localhost"};
const size_t kAddressCount = sizeof kAddresses / sizeof kAddresses[0];

// The forwards the session holds; the server's side of a remote forward
// listens on the port named here (0: one the server chooses).
void Configure(Config& config, uint8_t options)
{
    config.anyLocal = options & 1;
    config.anyRemote = options & 2;
    config.window = (options >> 2 & 3) * 16384;
    config.maxPacket = (options >> 2 & 3) == 3 ? 0x10000 : (options >> 2 & 3) * 8192;
    config.local = {Item("web", "", 8080, "www.example", 80, false), Item("socks", "127.0.0.1", 1080, "", 0, true),
                    Item("auto", "::1", 0, "db.example", 5432, false)};
    config.remote = {Item("ssh", "", 2222, "127.0.0.1", 22, false), Item("any", "0.0.0.0", 0, "", 8000, false),
                     Item("six", "::1", 2223, "::1", 25, false)};
}

void OpenFromServer(fuzz::SessionPump& pump, const char* type, uint32_t sender, const char* connected, uint32_t port,
                    const char* originator, uint32_t originatorPort)
{
    VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(128, false));
    packet->PutByte(SSH2::SSH_MSG_CHANNEL_OPEN);
    packet->PutString(type);
    packet->PutUInt32(sender);
    packet->PutUInt32(1 << 20);
    packet->PutUInt32(32768);
    if (connected) {
        packet->PutString(connected);
        packet->PutUInt32(port);
        packet->PutString(originator);
        packet->PutUInt32(originatorPort);
    }
    packet->SetReadPosition(0);
    pump.Deliver(packet);
}

void User(SSH2::PortForwardManager& manager, Config& config, const uint8_t* bytes, size_t length)
{
    const uint8_t which = length > 1 ? bytes[1] : 0;
    const char* names[] = {"web", "socks", "auto", "ssh", "any", "six", "none"};
    const char* name = names[which / 8 % 7];
    VUnknownPointer<ResultSink> sink(which & 0x80 ? nullptr : new ResultSink);
    switch (which % 8) {
    case 0: manager.SyncLocalForwards(); break;
    case 1: manager.StopLocalForwards(); break;
    case 2: manager.StartRemoteForwards(); break;
    case 3: manager.CancelRemoteForwards(); break;
    case 4: manager.RemoveRemoteForward(name, sink); break;
    case 5: manager.RemoveLocalForward(name); break;
    case 6:
        // The first table's entry moves to another port, or goes.
        if (!config.local.empty() && length > 2)
            config.local[0].listenPort = bytes[2];
        else if (!config.local.empty())
            config.local.erase(config.local.begin());
        break;
    default:
        manager.AddRemoteForward(Item(name, length > 2 ? kAddresses[bytes[2] % kAddressCount] : "", which, "", 7,
                                      false),
                                 sink);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartTransportRuntime();
    static bool once = [] {
        setenv("SSH_AUTH_SOCK", "/nonexistent/agent.sock", 1);
        SSH2::PortForwardManager::SetSocketMaker(MakeSocket);
        return true;
    }();
    (void)once;
    std::vector<VUnknownPointer<LocalSocket>> sockets;
    g_sockets = &sockets;
    VUnknownPointer<Connection> connection(new Connection);
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    pump->transportSink = connection;
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::CreateConnectionService(pump));
    pump->SetService(service);
    service->RegisterChannelType("forwarded-tcpip", SSH2::CreateForwardedTcpipChannel);
    service->RegisterChannelType(SSH2::kAgentChannelType, SSH2::CreateAgentChannel);
    service->NoteForwardingRequest(SSH2::ConnectionService::kRequestedAgent);
    VUnknownPointer<Config> config(new Config);
    VUnknownPointer<Client> client(new Client);
    VUnknownPointer<SSH2::PortForwardManager> manager(new SSH2::PortForwardManager(pump, config, client));
    connection->manager = manager;

    bool first = true;
    uint32_t opens = 0, actions = 0;
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        if (first) {
            first = false;
            Configure(*config, length > 0 ? bytes[0] : 0);
            manager->SyncLocalForwards();
            manager->StartRemoteForwards();
            RunDeferred();
            return;
        }
        if (length == 0 || pump->disconnected)
            return;
        const uint8_t b1 = length > 1 ? bytes[1] : 0, b2 = length > 2 ? bytes[2] : 0;
        switch (bytes[0]) {
        case 0: pump->Deliver(bytes + 1, length - 1); break;
        case 1: {
            if (sockets.size() >= 64)
                break;
            VUnknownPointer<LocalSocket> accepted(static_cast<LocalSocket*>(MakeSocket()));
            VUnknownPointer<IInternetAddress> local(CreateAddressFromNumericHost("127.0.0.1", 8080));
            VUnknownPointer<IInternetAddress> peer(
                CreateAddressFromNumericHost(kAddresses[b2 % kAddressCount], uint16_t(40000 + sockets.size())));
            manager->OnAccept(b1 % 4, 0, accepted, local, peer);
            break;
        }
        case 2:
        case 3:
            if (!sockets.empty())
                sockets[b1 % sockets.size()]->Feed(
                    bytes[0] == 2 ? std::string(reinterpret_cast<const char*>(bytes + 2), length > 2 ? length - 2 : 0)
                                  : std::string());
            break;
        case 4: {
            if (opens >= 16)
                break;
            SSH2::PortForwardItem item;
            uint32_t port = length > 3 ? uint32_t(bytes[2]) << 8 | bytes[3] : 0;
            VString connected = "127.0.0.1";
            if (config->GetRemoteForward(b1 % 4, item)) {
                port = item.listenPort ? item.listenPort : port;
                connected = item.bindAddress.IsEmpty() ? VString("127.0.0.1") : item.bindAddress;
            }
            const uint8_t from = length > 4 ? bytes[4] : 0;
            OpenFromServer(*pump, "forwarded-tcpip", 100 + opens++, connected.GetString(), port,
                           kAddresses[from % kAddressCount], 50000 + from);
            break;
        }
        case 5:
            if (opens < 16)
                OpenFromServer(*pump, SSH2::kAgentChannelType, 100 + opens++, nullptr, 0, nullptr, 0);
            break;
        case 6: {
            VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(length) + 16, false));
            packet->PutByte(SSH2::SSH_MSG_CHANNEL_DATA);
            packet->PutUInt32(b1);
            packet->PutStringBytes(length > 2 ? bytes + 2 : bytes, int32_t(length > 2 ? length - 2 : 0));
            packet->SetReadPosition(0);
            pump->Deliver(packet);
            break;
        }
        case 7:
            if (actions++ < 16)
                User(*manager, *config, bytes, length);
            break;
        default: break;
        }
        RunDeferred();
    });
    pump->Shut();
    RunDeferred();
    manager->StopLocalForwards();
    for (const VUnknownPointer<LocalSocket>& socket : sockets)
        socket->SetSink(nullptr);
    connection->manager = nullptr;
    manager.Reset();
    service.Reset();
    pump.Reset();
    sockets.clear();
    g_sockets = nullptr;
    RunDeferred();
    return 0;
}
