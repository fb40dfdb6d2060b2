/*
 * Carries a target's connection through an SSH connection to a firewall session, shared by all
 * sockets that use the same session path. CreateSessionFirewallSocket finds the session and makes
 * an SSHFirewallSocket, whose connect calls join or create the shared connection. Once that is up,
 * OnConnected queues StartInnerConnect, which reaches the target through a port forward, by SOCKS
 * or directly. Detach, run from Close or OnDisconnected, gives the user count back once. The
 * table's lock and a socket's lock are not held together.
 */
#include "connection/firewall/firewall_socket.h"

#include <map>

#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "connection/firewall/firewall_prompts.h"
#include "connection/prompts/authenticator_ui.h"
#include "connection/session/connection.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/dispatcher.h"
#include "net/select_socket.h"
#include "net/socket_dpc.h"
#include "net/socks_socket.h"
#include "ssh/library_settings.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

const uint32_t kMsgInitializingFirewall = 0x61120056;
const uint32_t kMsgFirewallProtocol = 0xE1120057;
const uint32_t kMsgFirewallLoop = 0xE1120058;
const uint32_t kMsgFirewallNotFound = 0xE112005A;
const uint32_t kMsgDependentNotFound = 0x6112005B;
// The value of ECONNREFUSED on Linux, given to the sink when a failure has no code of its own.
const uint32_t kConnectionRefused = 111;

// One connection per firewall session's path, shared by its users.
struct SharedConnection {
    VUnknownPointer<Halyard::Connection> connection;
    VUnknownPointer<SessionConfig> session;                // whose configuration owns the connection
    VUnknownPointer<ISSH2CommonSessionConfig> sshConfig;   // the one the connection was made with
    // Changed only under the table's lock; the socket that makes the entry counts as the first
    // user.
    int32_t users = 0;
};

struct SharedTable {
    VUnknownPointer<VCriticalSection> lock{new VCriticalSection};
    std::map<std::string, SharedConnection> entries;
};

SharedTable& Shared()
{
    static SharedTable* table = new SharedTable;   // outlives every socket
    return *table;
}

// A std::string must not be built from a null pointer, so a null text becomes an empty key.
std::string KeyText(const VString& text) { return text.GetString() ? text.GetString() : ""; }

// The firewall a SOCKS layer of the running forward uses.
class SocksForwardingFirewallUI : public VUnknown<IFirewallUI> {
public:
    SocksForwardingFirewallUI(const VString& host, uint16_t port) : m_host(host), m_port(port) {}
    VString GetType() override { return VString("SOCKSv5"); }
    VString GetHost() override { return m_host; }
    uint16_t GetPort() override { return m_port; }
    // The proxy is the forward's own listener, so there are no credentials, prompt or command to
    // give.
    bool GetUserName(VString&) override { return false; }
    bool GetPassword(VString&) override { return false; }
    VString GetPrompt() override { return VString(); }
    VString GetCommand() override { return VString(); }

private:
    VString m_host;
    uint16_t m_port;
};

// Holds a reference to the socket, which keeps it alive until the queued step has run, even if its
// user lets go of it meanwhile.
class StartInnerConnectProcedure : public VUnknown<IDeferredProcedure> {
public:
    explicit StartInnerConnectProcedure(SSHFirewallSocket* socket) : m_socket(AddRefPointer(socket)) {}
    void Execute(uintptr_t) override { m_socket->StartInnerConnect(); }

private:
    VUnknownPointer<SSHFirewallSocket> m_socket;
};

// Copies the report into the caller's and writes its text to the log.
void LogReport(VReportMessageParams& out, const VReportMessageParams& report, SSH2::IDebugOutput* log)
{
    out = report;
    // The text is an argument and not the format, so a percent sign in it is not read as an
    // insert.
    if (log)
        log->Print(1, "%1!hs!\r\n", out.GetText());
}

VString HostOf(IConnectConfig* config) { return config ? config->GetHostName() : VString(); }

// The firewall session a configuration names (Dependent Session Table
// first, then its "Session:" firewall), loaded with one reference; null
// with `named` false when it names none. Reports go to `report` only when
// `log` is set.
SessionConfig* FindFirewallSession(IConnectConfig* config, bool& named, bool& dependent, VString& path,
                                   VReportMessageParams* report, SSH2::IDebugOutput* log)
{
    named = false;
    dependent = false;
    auto* lookup = QueryHeldInterface<ISessionDatabaseLookup>(config, IID_ISessionDatabaseLookup);
    if (!lookup)
        return nullptr;
    VString host = HostOf(config);
    VString dependentPath;
    if (GetSSH2GlobalConfig()->FindDependentSession(host.GetString(), dependentPath)) {
        if (SessionConfig* found = lookup->FindSessionConfig(dependentPath.GetString())) {
            named = dependent = true;
            path = dependentPath;
            return found;
        }
        // A table entry whose session is not saved does not end the search: it is reported, and
        // the configuration's own firewall name is tried next.
        if (report) {
            VReportMessageParams missing(kMsgDependentNotFound);
            missing.AddArgument(dependentPath.GetString());
            LogReport(*report, missing, log);
        }
    }
    VString sessionPath;
    if (!SplitSessionFirewallName(config->GetFirewallName().GetString(), sessionPath))
        return nullptr;
    // Set before the look-up, so a name without a saved session gives null with named true, which
    // the caller can tell from no session firewall at all.
    named = true;
    path = sessionPath;
    SessionConfig* found = lookup->FindSessionConfig(sessionPath.GetString());
    if (!found && report) {
        VReportMessageParams missing(kMsgFirewallNotFound);
        missing.AddArgument(sessionPath.GetString());
        LogReport(*report, missing, log);
    }
    return found;
}

// For a firewall session that has no connect configuration: the report names the session and the
// protocol it has active.
VReportMessageParams ProtocolReport(SessionConfig* session)
{
    VReportMessageParams report(kMsgFirewallProtocol);
    report.AddArgument(SessionConfig::GetFirewallProtocolText().GetString());
    report.AddArgument(session->GetSessionName().GetString());
    report.AddArgument(session->GetActiveProtocolName().GetString());
    return report;
}

}  // namespace

// Follows the firewalls from hop to hop and returns 0 when the chain ends, or 1 with the report
// filled for a loop or an unsuitable protocol. If A:22 goes through B:22 and B:22 through A:22,
// visited grows to A:22, B:22, and the third call finds A:22 in it and returns 1.
int CheckFirewallChain(IConnectConfig* config, SessionConfig* session, const char* host, uint16_t port,
                       std::vector<std::string> visited, VReportMessageParams& report)
{
    if (!config) {
        report = ProtocolReport(session);
        return 1;
    }
    // A hop is known by host and port, not by session name, so two sessions for the same server
    // count as the same hop.
    std::string entry = KeyText(FormatHostPortNumber(host, port));
    for (const std::string& seen : visited)
        if (seen == entry) {
            report.Reset(kMsgFirewallLoop);
            report.AddArgument(host);
            report.AddFormattedArgument("%1!hu!", port);
            return 1;
        }
    visited.push_back(entry);
    bool named, dependent;
    VString path;
    // Asked without a report, so a session that cannot be found quietly ends the chain with 0.
    VUnknownPointer<SessionConfig> next(FindFirewallSession(config, named, dependent, path, nullptr, nullptr));
    if (!next)
        return 0;
    IConnectConfig* nextConfig = next->GetFirewallConnectConfig();
    VString nextHost = HostOf(nextConfig);
    // A null configuration is passed on with port 0; the next call's first test turns it into the
    // protocol report for this session.
    return CheckFirewallChain(nextConfig, next.Get(), nextHost.GetString(), nextConfig ? nextConfig->GetPort() : 0,
                              visited, report);
}

// False means the target names no session as its firewall. True means the name was dealt with
// here, even if *out stays null because the session is missing, has no usable configuration or is
// part of a loop.
bool CreateSessionFirewallSocket(void*, const char*, ISocket* base, IConnectConfig* target, SSH2::IDebugOutput* log,
                                 ISocket** out, VReportMessageParams& report)
{
    *out = nullptr;
    bool named, dependent;
    VString path;
    VUnknownPointer<SessionConfig> firewall(FindFirewallSession(target, named, dependent, path, &report, log));
    if (!named)
        return false;
    // A named session that is not saved: a direct connection, reported.
    if (!firewall)
        return true;
    IConnectConfig* firewallConnect = firewall->GetFirewallConnectConfig();
    bool direct = false;
    // With chains disabled, a dependent session's firewall is reached directly, so there is no
    // chain to check, only the protocol.
    if (dependent && GetSSH2GlobalConfig()->IsDependentSessionChainsDisabled()) {
        if (!firewallConnect) {
            LogReport(report, ProtocolReport(firewall.Get()), log);
            return true;
        }
        direct = true;
    } else {
        VReportMessageParams chain;
        // This check also fails when firewallConnect is null, as the second call gets it as its
        // configuration. Past this point both branches have made sure that it is not null.
        if (CheckFirewallChain(target, firewall.Get(), HostOf(target).GetString(), target->GetPort(), {}, chain) == 1) {
            LogReport(report, chain, log);
            return true;
        }
    }
    auto* owner = QueryHeldInterface<ICommonConnectionSink>(firewallConnect, IID_ICommonConnectionSink);
    if (!owner)
        return true;
    *out = new SSHFirewallSocket(firewall.Get(), firewallConnect, owner, base, log, target, direct);
    VReportMessageParams line(kMsgInitializingFirewall);
    // The joined text is a temporary that lives until the end of the full expression, so its
    // pointer is still valid inside AddArgument.
    line.AddArgument(dependent ? (VString("DSTable:") + path).GetString() : target->GetFirewallName().GetString());
    line.AddArgument(FormatHostPortNumber(firewallConnect->GetHostName().GetString(), firewallConnect->GetPort()).GetString());
    LogReport(report, line, log);
    return true;
}

size_t GetSharedFirewallConnectionCount()
{
    // An entry is added before its connection is up, so connections still being made are counted
    // too.
    ScopedLock lock(Shared().lock.Get());
    return Shared().entries.size();
}

int32_t GetSharedFirewallUserCount(const char* path)
{
    ScopedLock lock(Shared().lock.Get());
    auto found = Shared().entries.find(path ? path : "");
    return found == Shared().entries.end() ? 0 : found->second.users;
}

// SSHFirewallSocket

SSHFirewallSocket::SSHFirewallSocket(SessionConfig* firewall, IConnectConfig* firewallConnect,
                                     ICommonConnectionSink* owner, ISocket* base, SSH2::IDebugOutput* log,
                                     IConnectConfig* target, bool direct)
    : m_base(AddRefPointer(base)), m_firewall(AddRefPointer(firewall)), m_firewallConnect(firewallConnect),
      m_owner(AddRefPointer(owner)), m_log(AddRefPointer(log)), m_lock(new VCriticalSection),
      m_key(firewall->GetSessionPath()), m_listenHost("127.0.0.1"), m_listenPort(0), m_cookie(0), m_targetPort(0),
      m_useSocks(true), m_addForwarder(true), m_detached(false), m_innerStarted(false), m_forwardIndex(0),
      m_debugLevel(0), m_direct(direct)
{
    // Without a target the trace level stays 0.
    if (target)
        m_debugLevel = target->GetTraceLevel();
    VUnknownPointer<ISSH2CommonSessionConfig> ssh;
    if (!m_owner->GetSshConfig(ssh.Receive()) || !ssh)
        return;
    // A local forward that listens on the target itself is used as it is;
    // otherwise the last dynamic forward, or one added for this socket.
    VString targetHost = HostOf(target);
    uint16_t targetPort = target ? target->GetPort() : 0;
    const VArray<SSH2::PortForwardItem>& forwards = ssh->GetPortForwardTable().Entries();
    for (uint32_t i = 0; i < forwards.GetCount(); ++i) {
        const SSH2::PortForwardItem& item = forwards[i];
        bool exact = item.bindAddress.CompareNoCase(targetHost.GetString()) == 0 && item.listenPort == targetPort;
        if (!exact && !item.dynamic)
            continue;
        m_listenHost = item.bindAddress.IsEmpty() ? VString("127.0.0.1") : item.bindAddress;
        m_listenPort = item.listenPort;
        m_addForwarder = false;
        // The position in the table is what StartInnerConnect later uses to ask the connection for
        // the listener's address.
        m_forwardIndex = i;
        m_useSocks = item.dynamic != 0;
        if (exact)
            break;
    }
}

SSHFirewallSocket::~SSHFirewallSocket() {}

uint32_t SSHFirewallSocket::QueryInterface(const IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == SSH2::IID_IDebugOutput)
        face = static_cast<SSH2::IDebugOutput*>(this);
    return AnswerQueryInterface(static_cast<ISocket*>(this), face, out);
}

// Returns a counted copy taken under the lock, so the call made on it runs unlocked and the socket
// cannot vanish if m_socks is set meanwhile.
VUnknownPointer<ISocket> SSHFirewallSocket::Inner()
{
    ScopedLock lock(m_lock.Get());
    return m_socks ? m_socks : m_base;
}

void SSHFirewallSocket::Read(uint32_t cookie, IBuffer* buffer) { Inner()->Read(cookie, buffer); }
void SSHFirewallSocket::Write(uint32_t cookie, IBuffer* buffer) { Inner()->Write(cookie, buffer); }

void SSHFirewallSocket::Close()
{
    {
        ScopedLock lock(m_lock.Get());
        Detach(lock);
    }
    // Closed after the lock's scope has ended, so a callback from the inner socket does not meet a
    // lock held by this thread.
    Inner()->Close();
}

void SSHFirewallSocket::SetSink(ISocketSink* sink)
{
    VUnknownPointer<ISocket> inner;
    {
        ScopedLock lock(m_lock.Get());
        // Kept as well as passed on, because a SOCKS layer made later has to be given the same
        // sink.
        m_sink = AddRefPointer(sink);
        inner = m_socks ? m_socks : m_base;
    }
    inner->SetSink(sink);
}

void SSHFirewallSocket::SetListenSink(IListenSocketSink* sink) { Inner()->SetListenSink(sink); }
uint32_t SSHFirewallSocket::Create(IInternetAddress* address) { return Inner()->Create(address); }
uint32_t SSHFirewallSocket::Bind(uint32_t cookie, IInternetAddress* address) { return Inner()->Bind(cookie, address); }
uint32_t SSHFirewallSocket::Listen(int backlog) { return Inner()->Listen(backlog); }
void SSHFirewallSocket::Accept(uint32_t cookie) { Inner()->Accept(cookie); }

void SSHFirewallSocket::Connect(uint32_t cookie, IInternetAddress* address)
{
    // The address goes on as text, so addresses and names take the same path.
    ConnectThroughFirewall(cookie, address->ToText(false).GetString(), address->GetPort(), nullptr);
}

void SSHFirewallSocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    ConnectThroughFirewall(cookie, host, port, observer);
}

// The target's name goes to the far end of the forward; it is never
// resolved here.
void SSHFirewallSocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    ConnectThroughFirewall(cookie, host, port, observer);
}

uint32_t SSHFirewallSocket::Shutdown(int how) { return Inner()->Shutdown(how); }
uint32_t SSHFirewallSocket::SetInheritable(bool inherit) { return Inner()->SetInheritable(inherit); }
uint32_t SSHFirewallSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    return Inner()->SetOption(option, value, length, level);
}
uint32_t SSHFirewallSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    return Inner()->GetOption(option, value, length, level);
}
uint32_t SSHFirewallSocket::GetPeerAddress(IInternetAddress** address) { return Inner()->GetPeerAddress(address); }
uint32_t SSHFirewallSocket::GetLocalAddress(IInternetAddress** address) { return Inner()->GetLocalAddress(address); }
void SSHFirewallSocket::ReadOob(uint32_t cookie, IBuffer* buffer) { Inner()->ReadOob(cookie, buffer); }
void SSHFirewallSocket::WriteOob(uint32_t cookie, IBuffer* buffer) { Inner()->WriteOob(cookie, buffer); }
void SSHFirewallSocket::WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer)
{
    Inner()->WriteTo(cookie, destination, buffer);
}
void SSHFirewallSocket::ReadFrom(uint32_t cookie, IBuffer* buffer) { Inner()->ReadFrom(cookie, buffer); }

void SSHFirewallSocket::ConnectThroughFirewall(uint32_t cookie, const char* host, uint16_t port,
                                               IHostnameResolverSink* observer)
{
    {
        ScopedLock lock(m_lock.Get());
        // One connect per socket: a second, or one after Close, would
        // count a user that nothing gives back.
        if (m_detached || m_connection) {
            // The sink is copied before the lock is released, and the refusal is posted rather
            // than called from inside the connect.
            VUnknownPointer<ISocketSink> sink = m_sink;
            lock.Unlock();
            if (sink)
                (new VOnConnectSocketDpc(sink.Get(), cookie, kConnectionRefused))->Post();
            return;
        }
        // Kept for StartInnerConnect, which runs later, when the firewall connection is up.
        m_cookie = cookie;
        m_targetHost = host ? host : "";
        m_targetPort = port;
        m_observer = AddRefPointer(observer);
    }
    SharedTable& table = Shared();
    // Held from the look-up to the insertion, so two sockets with the same key cannot both find
    // nothing and make two connections.
    ScopedLock tableLock(table.lock.Get());
    VUnknownPointer<ISSH2CommonSessionConfig> ssh;
    m_owner->GetSshConfig(ssh.Receive());
    std::string key = KeyText(m_key);
    auto found = table.entries.find(key);
    if (m_addForwarder) {
        // Listens on loopback only, on a port the system picks.
        SSH2::PortForwardItem item;
        item.name = "Firewall SOCKS";
        item.bindAddress = m_listenHost;
        item.listenPort = m_listenPort;
        item.listenPortText.FormatMessage("%1!hu!", m_listenPort);
        item.dynamic = 1;
        item.autoPort = 1;
        // The forward has to go into the configuration the running connection was made with. For a
        // shared connection that is the first socket's, and an index into another table would
        // point to the wrong entry.
        ISSH2CommonSessionConfig* into = found != table.entries.end() ? found->second.sshConfig.Get() : ssh.Get();
        if (into)
            m_forwardIndex = into->GetPortForwardTable().AddUnique(item);
    }
    VUnknownPointer<Halyard::Connection> connection;
    if (found != table.entries.end()) {
        // Counted before the lock is released; otherwise the last user could detach in between and
        // erase the entry.
        found->second.users++;
        connection = found->second.connection;
        tableLock.Unlock();
        KeepConnection(connection);
        // The forward added above may be new to a connection that is already running.
        connection->RefreshForwards();
        connection->AddTransportSink(this);
        connection->AddUser();
        return;
    }
    connection = VUnknownPointer<Halyard::Connection>(
        new Halyard::Connection(m_owner.Get(), m_firewall->GetSessionName().GetString(), nullptr));
    // The entry is filled under the lock, but the connect runs after it is released, because a
    // failure can lead back through OnDisconnected to Detach, which takes the same lock.
    SharedConnection& entry = table.entries[key];
    entry.connection = connection;
    entry.session = m_firewall;
    entry.sshConfig = ssh;
    entry.users = 1;
    tableLock.Unlock();
    // Stored before anything can fail, so that Detach finds the connection whose user it has to
    // give back.
    KeepConnection(connection);
    connection->AddTransportSink(this);
    // Sockets that attach meanwhile wait with this one for the connection.
    VUnknownPointer<ISocket> socket;
    // A direct connection takes a plain socket from the SSH library's factory and so bypasses the
    // owner's CreateSocket. If no factory is set, the socket stays null and the connect is refused
    // below.
    if (m_direct) {
        SSH2::SocketFactory factory = SSH2::GetSocketFactory();
        if (factory)
            socket = VUnknownPointer<ISocket>(static_cast<ISocket*>(factory()));
    } else {
        socket = VUnknownPointer<ISocket>(
            m_owner->CreateSocket(m_firewallConnect, this));
    }
    if (!socket) {
        VReportMessageParams failed(kConnectionRefused);
        // Reported through the connection and not to m_sink, so that sockets which attached
        // meanwhile hear of it too.
        connection->OnDisconnected(&failed, SSH2::ITransportSink::kDisconnectError);
        return;
    }
    // The host key check and the login can follow as soon as Connect runs, so the prompts have to
    // be in place first.
    InstallPrompts(connection.Get());
    connection->Connect(socket.Get());
}

// Runs only for the socket that makes the connection. Sockets that join it keep m_prompts null,
// and ClearFirewallAuthentication then does nothing for them.
void SSHFirewallSocket::InstallPrompts(Halyard::Connection* connection)
{
    SSH2::ITransport* transport = connection->GetTransport();
    auto* authentication = QueryHeldInterface<IAuthenticationConfig>(m_firewallConnect, IID_IAuthenticationConfig);
    if (!transport || !authentication)
        return;
    VUnknownPointer<FirewallPromptRouter> prompts(new FirewallPromptRouter(authentication, m_log.Get()));
    {
        // ClearFirewallAuthentication copies this pointer under the same lock.
        ScopedLock lock(m_lock.Get());
        m_prompts = prompts;
    }
    prompts->SetFirewallContext(true);
    if (auto* control = QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl))
        control->SetDebugLevel(m_debugLevel);
    prompts->SetDebugOutput(QueryHeldInterface<SSH2::IDebugOutput>(transport, SSH2::IID_IDebugOutput));
    transport->SetHostKeyVerifier(static_cast<SSH2::IAuthenticatorUI*>(prompts.Get()));
}

void SSHFirewallSocket::ClearFirewallAuthentication()
{
    // A copy is used so that the prompts are called without the lock held.
    VUnknownPointer<FirewallPromptRouter> prompts = CopyUnderLock(m_lock.Get(), m_prompts);
    if (prompts)
        prompts->SetFirewallContext(false);
}

void SSHFirewallSocket::KeepConnection(const VUnknownPointer<Halyard::Connection>& connection)
{
    ScopedLock lock(m_lock.Get());
    m_connection = connection;
}

void SSHFirewallSocket::OnConnected()
{
    // Queued instead of run here, so that the inner connect does not call back into the connection
    // from inside its own notification.
    VUnknownPointer<IDeferredProcedure> start(new StartInnerConnectProcedure(this));
    GetDeferredProcedureDispatcher()->Queue(start.Get(), 0);
}

void SSHFirewallSocket::StartInnerConnect()
{
    // The firewall's login is over, so the context is taken back first, even if the socket was
    // closed meanwhile; the target's prompts then ask for the target again.
    ClearFirewallAuthentication();
    ScopedLock lock(m_lock.Get());
    // Closed meanwhile, or started already: nothing more to do.
    if (m_detached || m_innerStarted)
        return;
    m_innerStarted = true;
    // Everything needed below is copied under the lock, because the calls on sink, connection and
    // sockets are made without it.
    VUnknownPointer<ISocketSink> sink = m_sink;
    VUnknownPointer<IHostnameResolverSink> observer = m_observer;
    VUnknownPointer<Halyard::Connection> connection = m_connection;
    uint32_t cookie = m_cookie;
    VString host = m_targetHost;
    uint16_t port = m_targetPort;
    // The chosen forward listens on the target's own host and port, so a plain connect to that
    // address already enters the forward and needs no SOCKS layer.
    if (!m_useSocks) {
        VUnknownPointer<ISocket> base = m_base;
        lock.Unlock();
        base->ConnectToHost(cookie, host.GetString(), port, observer.Get());
        return;
    }
    uint32_t index = m_forwardIndex;
    lock.Unlock();
    VUnknownPointer<IInternetAddress> address;
    // The address comes from the connection and not from m_listenHost and m_listenPort, since an
    // added forward has port 0 there and the real port is known only once it listens. Without a
    // listener the sink is told that the connect was refused.
    if (!connection || !connection->GetForwardListenAddress(index, address.Receive()) || !address) {
        if (sink)
            sink->OnConnect(cookie, kConnectionRefused);
        return;
    }
    VUnknownPointer<SocksForwardingFirewallUI> proxy(
        new SocksForwardingFirewallUI(address->ToText(false), address->GetPort()));
    // The SOCKS layer runs over the base socket and gets the listener's address from the proxy
    // object.
    VUnknownPointer<ISocket> socks(new VSocksSocket(proxy.Get(), m_base.Get()));
    lock.Lock();
    // From here on Inner() returns the SOCKS layer, so reads, writes and Close go through it.
    m_socks = socks;
    lock.Unlock();
    // Set before the connect, so the result has somewhere to go.
    socks->SetSink(sink.Get());
    socks->ConnectToHost(cookie, host.GetString(), port, observer.Get());
}

// Entered and left with the lock held, but releases it in between; a caller must read members
// again afterwards and not rely on values from before.
void SSHFirewallSocket::Detach(ScopedLock& lock)
{
    if (m_detached)
        return;
    // Set before the lock is released, so a second caller returns at once and the user is given
    // back a single time.
    m_detached = true;
    std::string key = KeyText(m_key);
    // Moved out, so this reference keeps the connection alive through ReleaseUser even if the
    // table entry goes.
    VUnknownPointer<Halyard::Connection> mine = std::move(m_connection);
    lock.Unlock();
    SharedTable& table = Shared();
    ScopedLock tableLock(table.lock.Get());
    auto found = table.entries.find(key);
    // The key alone is not enough: the entry may by now belong to a newer connection for the same
    // path, whose count must not be lowered.
    if (found != table.entries.end() && mine && found->second.connection.Get() == mine.Get()) {
        // With two sockets attached, the first Detach takes the count from 2 to 1 and leaves the
        // entry, and the second takes it to 0 and erases it.
        int32_t users = --found->second.users;
        // ReleaseUser runs without the table's lock, as ending the connection can bring other
        // sockets into Detach, which needs it.
        tableLock.Unlock();
        mine->ReleaseUser(this, 0);
        if (users <= 0) {
            tableLock.Lock();
            // Looked up again, because the iterator may be stale after the unlocked stretch:
            // another thread can have erased or replaced the entry.
            auto again = table.entries.find(key);
            if (again != table.entries.end() && again->second.connection.Get() == mine.Get())
                table.entries.erase(again);
        }
    }
    tableLock.Unlock();
    // This may be the last reference, so it is dropped before the socket's lock is taken again.
    mine.Reset();
    lock.Lock();
}

void SSHFirewallSocket::OnDisconnected(IReportMessageParams* report, int)
{
    ScopedLock lock(m_lock.Get());
    // A socket its user closed already hears nothing more.
    bool tell = !m_detached && !m_innerStarted;
    // Has to follow the working out of tell, since Detach sets m_detached. Once the inner connect
    // has started, tell is false and the result of the connect is left to the inner socket.
    Detach(lock);
    VUnknownPointer<ISocketSink> sink = m_sink;
    uint32_t cookie = m_cookie;
    lock.Unlock();
    // Needed here as well, since a login that fails never reaches StartInnerConnect.
    ClearFirewallAuthentication();
    // A missing report or a code of 0 becomes 111, so the sink is never given 0 for a connect that
    // failed.
    if (tell && sink)
        sink->OnConnect(cookie, report && report->GetCode() ? report->GetCode() : kConnectionRefused);
}

void SSHFirewallSocket::OnMessage(IReportMessageParams* report, int flags)
{
    // A log that hears transport events shows them as the firewall's.
    if (auto* sink = QueryHeldInterface<SSH2::ITransportSink>(m_log.Get(), SSH2::IID_ITransportSink)) {
        sink->OnMessage(report, flags | 0x20);
        return;
    }
    // The fallback for a plain log: the message goes in as one line, at the target's trace level.
    if (m_log && report)
        m_log->Print(m_debugLevel, "FIREWALL : %1!hs!", report->GetText());
}

// Passes debug lines on to the target's log; without a log they are dropped.
void SSHFirewallSocket::PrintV(int level, const char* format, va_list args)
{
    if (m_log)
        m_log->PrintV(level, format, args);
}
