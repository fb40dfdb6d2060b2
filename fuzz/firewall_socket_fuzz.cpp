// A session reached through another saved session used as its firewall:
// the firewall socket is made by the socket chain's hook for one of the
// saved targets below, opens or joins the shared connection to the
// firewall session and reaches the target through its forward with SOCKS 5.
// The shared connection's transport is played (Connection::SetTransportMaker)
// and every socket is scripted, so the fuzzer says when the firewall
// session is logged in or goes down and what the forward's SOCKS server and
// the target answer. The input is messages (fuzz::Messages): the first
// picks the target (low four bits), whether dependent chains are off (bit
// 4) and how the first socket connects (bits 5-6); the rest each a kind
// byte and its bytes, b[1] naming one of the run's sockets:
//   0 bytes b[2..] to socket b[1]'s lower socket (the oldest read);
//   1 the firewall session logs in, 2 it goes down with report b[1..4];
//   3 another socket for the same target, connected as b[1] says;
//   4 socket b[1]'s user closes it;
//   5 socket b[1]'s user calls b[2] (reads, writes, options, addresses...);
//   6 socket b[1] is connected again, as b[2] says;
//   7 an SSH message b[1..] to the firewall session's connection service;
//   8 a message of the firewall session's transport.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "connection/firewall/firewall_socket.h"
#include "connection/session/connection.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "played_transport.h"
#include "protocols/modules/module_table.h"
#include "protocols/modules/ssh_library_setup.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/forwarding/port_forward_manager.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

void Settle()
{
    for (int i = 0; i < 4; i++) {
        QCoreApplication::sendPostedEvents();
        DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    }
}

uint32_t Quiet(VReportMessageParams&) { return 0; }

// The forward's listener needs the address it was bound to.
using nettest::BoundSocket;

ISocket* MakeListener()
{
    return new BoundSocket;
}

// This run's shared-connection transports, newest last.
std::vector<VUnknownPointer<fuzz::PlayedTransport>>& Transports()
{
    static auto* made = new std::vector<VUnknownPointer<fuzz::PlayedTransport>>;
    return *made;
}

SSH2::ITransport* MakeTransport()
{
    VUnknownPointer<fuzz::PlayedTransport> transport(new fuzz::PlayedTransport(true));
    Transports().push_back(transport);
    return transport.Detach();
}

// The user of a socket: it reads once connected and after each read.
class User : public VUnknown<ISocketSink> {
public:
    void OnRead(uint32_t, uint32_t status, IBuffer*) override
    {
        if (status == 0)
            ReadMore();
    }
    void OnWrite(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override
    {
        connects++;
        if (status == 0)
            ReadMore();
    }
    void ReadMore()
    {
        if (socket && reads++ < 64)
            socket->Read(7, VUnknownPointer<IBuffer>(new VBasicBuffer(512)).Get());
    }
    ISocket* socket = nullptr;   // not held: the socket holds its user
    int connects = 0;
    int reads = 0;
};

class Log : public VUnknown<SSH2::IDebugOutput> {
public:
    void PrintV(int, const char* format, va_list args) override
    {
        VString line;
        line.FormatMessageV(format, args);
    }
};

struct Socket {
    VUnknownPointer<BoundSocket> lower;
    VUnknownPointer<ISocket> socket;   // the firewall socket
    VUnknownPointer<User> user;
};

const char* const kTargets[] = {"plain", "dynamic", "exact", "loop", "missing", "ftp",
                                "none", "dependent", "lost", "chained"};
const size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

// The saved sessions, written once: targets that name a firewall session
// (or are reached through one by the Dependent Session Table) and the
// firewall sessions they name.
void Save(VProfileKey& root, const char* name, const char* protocol, const char* host, const char* firewall,
          const std::vector<SSH2::PortForwardItem>& forwards = {})
{
    VUnknownPointer<SessionConfig> session(new SessionConfig);
    {
        VProfileKey key(root, (std::string("Sessions/") + name).c_str(), 0);
        key.SetString("Hostname", VString(host));
        key.SetString("Username", VString("user"));
        key.SetString("Transfer Protocol Name", VString(protocol));
        key.SetDword("[SSH2] Port", 22);
        if (firewall)
            key.SetString("Firewall Name", VString(firewall));
        session->Load(&key);
    }
    ISharedSessionPart* part = session->GetSharedPartIfAny(kSharedPartSSH2);
    if (auto* ssh = QueryHeldInterface<ISSH2CommonSessionConfig>(part, IID_ISSH2CommonSessionConfig))
        for (const SSH2::PortForwardItem& item : forwards)
            ssh->GetPortForwardTable().AddUnique(item);
    SessionDatabase(root).SaveSession(*session);
}

SSH2::PortForwardItem Forward(const char* bind, uint16_t port, bool dynamic)
{
    SSH2::PortForwardItem item;
    item.name = dynamic ? "socks" : "to target";
    item.bindAddress = bind;
    item.listenPort = port;
    item.listenPortText = std::to_string(port).c_str();
    item.useDestHost = 1;
    item.destHost = "10.0.0.5";
    item.destPort = 22;
    item.destPortText = "22";
    item.dynamic = dynamic;
    return item;
}

VProfileKey& Runtime()
{
    static VProfileKey* root = [] {
        fuzz::StartTransportRuntime();
        SetStoredProductId(kProductFileClient);
        VReportMessageParams error;
        if (LoadProtocolModules(GetProtocolModuleRegistry(), 6, 3, "/usr/lib/tarnwick", ResolveProtocolModule, Quiet,
                                error) <= 0)
            abort();
        Halyard::Connection::SetTransportMaker(MakeTransport);
        SSH2::PortForwardManager::SetSocketMaker(MakeListener);
        std::string folder = fuzz::ScratchFolder() + "/cfg";
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/Sessions").c_str(), 0700);
        // Kept for the process: the saved sessions are read from it.
        struct Folder {
            explicit Folder(const std::string& path) : factory(VString(path.c_str()), VString("")) {}
            VIniFileStoreFactory factory;
            VProfileStore store{&factory};
            VProfileKey root{store};
        };
        static Folder* kept = new Folder(folder);
        VProfileKey* key = &kept->root;
        ApplicationHookTable table;
        table.configRoot = key;
        SetApplicationHookTable(table);
        Save(*key, "gw", "SFTP", "192.0.2.1", nullptr);
        Save(*key, "gw-dynamic", "SFTP", "192.0.2.2", nullptr, {Forward("", 1080, true)});
        Save(*key, "gw-exact", "SFTP", "192.0.2.3", nullptr, {Forward("10.0.0.5", 22, false)});
        Save(*key, "loop-a", "SFTP", "192.0.2.4", "Session:loop-b");
        Save(*key, "loop-b", "SFTP", "192.0.2.5", "Session:loop-a");
        Save(*key, "gw-ftp", "FTP", "192.0.2.6", nullptr);
        Save(*key, "gw-next", "SFTP", "192.0.2.7", "Session:gw");
        Save(*key, "plain", "SFTP", "10.0.0.5", "Session:gw");
        Save(*key, "dynamic", "SFTP", "10.0.0.5", "Session:gw-dynamic");
        Save(*key, "exact", "SFTP", "10.0.0.5", "Session:gw-exact");
        Save(*key, "loop", "SFTP", "10.0.0.5", "Session:loop-a");
        Save(*key, "missing", "SFTP", "10.0.0.5", "Session:nowhere");
        Save(*key, "ftp", "SFTP", "10.0.0.5", "Session:gw-ftp");
        Save(*key, "none", "SFTP", "10.0.0.5", nullptr);
        Save(*key, "dependent", "SFTP", "dep.example", nullptr);
        Save(*key, "lost", "SFTP", "lost.example", "Session:gw");
        Save(*key, "chained", "SFTP", "10.0.0.5", "Session:gw-next");
        GetSSH2GlobalConfig()->m_dependentSessions.AddEntry("dep.example", "gw");
        GetSSH2GlobalConfig()->m_dependentSessions.AddEntry("lost.example", "gone");
        return key;
    }();
    return *root;
}

class Run {
public:
    Run(SessionConfig* target, IConnectConfig* connect) : m_target(AddRefPointer(target)), m_connect(connect) {}

    // A firewall socket for the target, connected as `how` says.
    void Open(uint8_t how)
    {
        if (m_sockets.size() >= 4)
            return;
        Socket made;
        made.lower = VUnknownPointer<BoundSocket>(new BoundSocket);
        ISocket* out = nullptr;
        VReportMessageParams report;
        if (!CreateSessionFirewallSocket(nullptr, m_connect->GetFirewallName().GetString(), made.lower.Get(),
                                         m_connect, m_log.Get(), &out, report) ||
            !out)
            return;
        made.socket = VUnknownPointer<ISocket>(out);
        made.user = VUnknownPointer<User>(new User);
        made.user->socket = out;
        out->SetSink(made.user.Get());
        m_sockets.push_back(made);
        ConnectAgain(m_sockets.size() - 1, how);
    }
    void ConnectAgain(size_t which, uint8_t how)
    {
        ISocket* socket = m_sockets[which].socket.Get();
        static const char* const kHosts[] = {"10.0.0.5", "target.example", "::1", ""};
        const char* host = kHosts[how >> 2 & 3];
        switch (how & 3) {
        case 0: socket->ConnectByName(1, host, 22, nullptr); break;
        case 1: socket->ConnectToHost(2, host, 2222, nullptr); break;
        default: {
            VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("10.0.0.5", 22));
            if (address)
                socket->Connect(3, address.Get());
            break;
        }
        }
    }
    void Call(size_t which, uint8_t call, const uint8_t* bytes, size_t length)
    {
        ISocket* socket = m_sockets[which].socket.Get();
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(reinterpret_cast<const char*>(bytes), uint32_t(length)));
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("127.0.0.1", 4000));
        VUnknownPointer<IInternetAddress> got;
        int option = 1;
        socklen_t size = sizeof option;
        void* face = nullptr;
        switch (call % 16) {
        case 0: socket->Write(9, buffer.Get()); break;
        case 1: m_sockets[which].user->ReadMore(); break;
        case 2: socket->Shutdown(call >> 4); break;
        case 3: socket->SetOption(1, &option, size, 1); break;
        case 4: socket->GetOption(1, &option, &size, 1); break;
        case 5: socket->GetPeerAddress(got.Receive()); break;
        case 6: socket->GetLocalAddress(got.Receive()); break;
        case 7: socket->ReadOob(4, buffer.Get()); break;
        case 8: socket->WriteOob(5, buffer.Get()); break;
        case 9: socket->WriteTo(6, address.Get(), buffer.Get()); break;
        case 10: socket->ReadFrom(8, buffer.Get()); break;
        case 11: socket->SetInheritable(call & 0x10); break;
        case 12: socket->Create(address.Get()); socket->Bind(10, address.Get()); break;
        case 13: socket->SetListenSink(nullptr); socket->Listen(4); socket->Accept(11); break;
        case 14:
            if (socket->QueryInterface(SSH2::IID_IDebugOutput, &face) == 0 && face) {
                static_cast<SSH2::IDebugOutput*>(face)->Print(1, "%1!hs!", "line");
                static_cast<IUnknown*>(face)->Release();
            }
            break;
        default: socket->SetSink(m_sockets[which].user.Get()); break;
        }
    }
    void Message(const uint8_t* bytes, size_t length)
    {
        if (length == 0)
            return;
        const uint8_t* rest = bytes + 1;
        size_t more = length - 1;
        size_t which = m_sockets.empty() ? 0 : (more ? rest[0] : 0) % m_sockets.size();
        fuzz::PlayedTransport* transport = Transports().empty() ? nullptr : Transports().back().Get();
        switch (bytes[0] % 9) {
        case 0:
            if (!m_sockets.empty() && more)
                m_sockets[which].lower->Feed(std::string(reinterpret_cast<const char*>(rest + 1), more - 1));
            break;
        case 1:
            if (transport)
                transport->LogIn();
            break;
        case 2:
            if (transport)
                transport->GoDown(rest, more);
            break;
        case 3: Open(more ? rest[0] : 0); break;
        case 4:
            if (!m_sockets.empty())
                m_sockets[which].socket->Close();
            break;
        case 5:
            if (!m_sockets.empty() && more > 1)
                Call(which, rest[1], rest + 2, more - 2);
            break;
        case 6:
            if (!m_sockets.empty() && more > 1)
                ConnectAgain(which, rest[1]);
            break;
        case 7:
            if (transport && transport->IsConnected()) {
                transport->pump->Deliver(rest, more);
                if (transport->pump->disconnected)
                    transport->GoDown(0);
            }
            break;
        default:
            if (transport && transport->GetSink()) {
                VReportMessageParams report(0x61120056);
                report.AddArgument(std::string(reinterpret_cast<const char*>(rest), more).c_str());
                transport->GetSink()->OnMessage(&report, 0);
            }
            break;
        }
    }
    // What the users do at the end: every socket closed.
    void End()
    {
        for (Socket& socket : m_sockets)
            socket.socket->Close();
        Settle();
        for (Socket& socket : m_sockets)
            socket.socket->SetSink(nullptr);
        m_sockets.clear();
        Settle();
    }

private:
    VUnknownPointer<SessionConfig> m_target;
    IConnectConfig* m_connect;   // the target's
    VUnknownPointer<Log> m_log{new Log};
    std::vector<Socket> m_sockets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VProfileKey& root = Runtime();
    std::vector<std::pair<const uint8_t*, size_t>> messages = fuzz::MessageList(data, size);
    if (messages.empty() || messages[0].second == 0)
        return 0;
    const uint8_t options = messages[0].first[0];
    GetSSH2GlobalConfig()->m_disableDependentChains.SetValue((options & 0x10) != 0);
    VUnknownPointer<SessionConfig> target(SessionDatabase(root).LoadSession(kTargets[(options & 15) % kTargetCount]));
    if (!target)
        abort();
    IConnectConfig* connect = target->GetTransferConnectConfig();
    {
        Run run(target.Get(), connect);
        run.Open(options >> 5 & 3);
        Settle();
        for (size_t i = 1; i < messages.size(); i++) {
            run.Message(messages[i].first, messages[i].second);
            Settle();
        }
        run.End();
    }
    // The last user's close ends the shared connection; one the harness
    // never logged in goes down here, as a server that hangs up would.
    for (auto& transport : Transports())
        transport->GoDown(0);
    Settle();
    Transports().clear();
    if (GetSharedFirewallConnectionCount() != 0)
        abort();
    return 0;
}
