#include "halyard/monitor/monitor_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/monitor/monitor_connection.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/streams/term_stream.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/kex/kex_negotiation.h"

namespace Halyard {

// A watcher sees the whole session: only exchanges the client side also
// takes as strong.
const char* const MonitorServer::kDefaultKexAlgorithms =
    "ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,diffie-hellman-group-exchange-sha256";

namespace {

const int kKindKex = 0;
const int kKindHostKey = 1;
const int kKindCipher = 2;
const int kKindMac = 3;

uint64_t NowMs()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MonitorServer::MonitorServer(TermStream* stream, IMonitorServerSink* sink)
    : m_kexAlgorithms(kDefaultKexAlgorithms),
      m_allowRemoteInput(false),
      m_traceLevel(0),
      m_maxAuthAttempts(kDefaultMaxAuthAttempts),
      m_firstDelayMs(kDefaultFirstDelayMs),
      m_stream(AddRefPointer(stream)),
      m_sink(AddRefPointer(sink))
{
}

MonitorServer::~MonitorServer()
{
    Stop();
}

void MonitorServer::SetUserName(const char* name)
{
    m_userName = name ? name : "";
}

void MonitorServer::SetPassword(const char* password)
{
    m_password = password ? password : "";
}

void MonitorServer::SetAllowRemoteInput(bool allow)
{
    m_allowRemoteInput = allow;
}

void MonitorServer::SetTraceLevel(int level)
{
    m_traceLevel = level;
}

void MonitorServer::SetMaxAuthAttempts(int attempts)
{
    m_maxAuthAttempts = attempts < 1 ? 1 : attempts;
}

void MonitorServer::SetKexAlgorithms(const char* list)
{
    // A configured weak exchange is left out, as the client side warns of it.
    VString strong = SSH2::StrongAlgorithmsOnly(kKindKex, VString(list ? list : ""));
    m_kexAlgorithms = strong.IsEmpty() ? VString(kDefaultKexAlgorithms) : strong;
}

void MonitorServer::SetFailedLoginDelay(uint32_t firstMs)
{
    m_firstDelayMs = firstMs;
}

uint32_t MonitorServer::TakeLoginTurn(const VString& host)
{
    ScopedLock guard(&m_lock);
    LoginTurns& turns = m_loginTurns[host.GetString()];
    uint64_t now = NowMs();
    if (turns.strikes && now > turns.nextMs + kForgetFailuresMs)
        turns = LoginTurns();
    uint64_t turn = std::max(now, turns.nextMs);
    // Taken as a failure until it is known: checks from one address never
    // run side by side, however many connections it opens.
    int shift = std::min(turns.strikes, kMaxDelayDoublings);
    turns.nextMs = turn + ((uint64_t)m_firstDelayMs << shift);
    ++turns.strikes;
    return (uint32_t)(turn - now);
}

void MonitorServer::OnLoginChecked(const VString& host, const VString& peer, const char* user, bool ok)
{
    uint64_t waitMs = 0;
    {
        ScopedLock guard(&m_lock);
        LoginTurns& turns = m_loginTurns[host.GetString()];
        if (ok) {
            m_loginTurns.erase(host.GetString());
        } else {
            uint64_t now = NowMs();
            waitMs = turns.nextMs > now ? turns.nextMs - now : 0;
        }
    }
    if (ok)
        return;
    std::string line = "Failed login as \"" + std::string(user ? user : "") + "\" from " + peer.GetString() +
                       "; the next login from there is checked after " +
                       std::to_string((waitMs + 999) / 1000) + " s.";
    ShowLine("[MONITOR] : %1!hs!", line.c_str());
}

void MonitorServer::ShowLine(const char* format, const char* insert)
{
    if (m_stream)
        m_stream->ShowLocalMessage(format, insert ? insert : "");
}

bool MonitorServer::Start(IInternetAddress* address)
{
    if (!address)
        return false;
    m_address = AddRefPointer(address);
    VString text = address->ToText(true);
    ShowLine("[MONITOR] : Monitor server starting on %1!hs!", text.GetString());
    VUnknownPointer<VListenSocket> listener(new VListenSocket(this, address, CreatePollThreadSocket));
    VUnknownPointer<VListenSocket> old;
    {
        ScopedLock guard(&m_lock);
        old = std::move(m_listener);
        m_listener = listener;
    }
    if (old)
        old->Close();
    StartListening();
    return true;
}

void MonitorServer::StartListening()
{
    VUnknownPointer<VListenSocket> listener = CopyUnderLock(&m_lock, m_listener);
    if (!listener)
        return;
    if (listener->Listen(128)) {
        // A port of 0 takes the one the system chose.
        VUnknownPointer<IInternetAddress> bound;
        if (m_address->GetPort() == 0 && listener->GetLocalAddress(bound.Receive()) && bound)
            m_address = bound;
        VString text = m_address->ToText(true);
        ShowLine("[MONITOR] : Monitor server listening on %1!hs!", text.GetString());
        m_sink->OnMonitorServerIdle();
        return;
    }
    int error = errno;
    ShowLine("[MONITOR] : Failed to start listening: %1!hs!", strerror(error));
    VReportMessageParams message((uint32_t)error);
    message.AddArgument(strerror(error));
    m_sink->OnMonitorServerError(&message, true);
}

void MonitorServer::StopListening()
{
    VUnknownPointer<VListenSocket> listener;
    {
        ScopedLock guard(&m_lock);
        listener = std::move(m_listener);
    }
    if (!listener)
        return;
    listener->Close();
    ShowLine("[MONITOR] : Monitor server stopped listening on %1!hs!",
             m_address ? m_address->ToText(true).GetString() : "");
}

void MonitorServer::Stop()
{
    StopListening();
    for (;;) {
        VUnknownPointer<MonitorConnection> connection;
        {
            ScopedLock guard(&m_lock);
            if (m_connections.empty())
                break;
            connection = std::move(m_connections.front());
            m_connections.erase(m_connections.begin());
        }
        connection->Disconnect();
    }
}

bool MonitorServer::IsListening()
{
    return CopyUnderLock(&m_lock, m_listener) != nullptr;
}

size_t MonitorServer::GetConnectionCount()
{
    ScopedLock guard(&m_lock);
    return m_connections.size();
}

bool MonitorServer::GetListenAddress(IInternetAddress** address)
{
    *address = nullptr;
    if (!m_address)
        return false;
    if (!m_address->IsAny()) {
        *address = VUnknownPointer<IInternetAddress>(m_address).Detach();
        return true;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry && !*address; entry = entry->ifa_next)
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
                char host[INET_ADDRSTRLEN] = {0};
                inet_ntop(AF_INET, &((sockaddr_in*)entry->ifa_addr)->sin_addr, host, sizeof host);
                *address = CreateAddressFromNumericHost(host, m_address->GetPort());
            }
        freeifaddrs(list);
    }
    if (!*address)
        *address = VUnknownPointer<IInternetAddress>(m_address).Detach();
    return true;
}

namespace {

// Constant time in the bytes compared.
bool SameText(const VString& given, const VString& expected)
{
    size_t n = (size_t)given.GetLength(), m = (size_t)expected.GetLength();
    const char* x = given.GetString();
    const char* y = expected.GetString();
    unsigned char diff = n == m ? 0 : 1;
    for (size_t i = 0; i < m; ++i)
        diff |= (unsigned char)((i < n ? x[i] : 0) ^ y[i]);
    return diff == 0;
}

}  // namespace

bool MonitorServer::CheckLogin(const char* name, const char* password)
{
    bool nameOk = SameText(VString(name ? name : ""), m_userName);
    bool passwordOk = SameText(VString(password ? password : ""), m_password);
    return !m_userName.IsEmpty() && !m_password.IsEmpty() && nameOk && passwordOk;
}

TermStream* MonitorServer::AttachMonitorStream(IMonitorStream* tap)
{
    m_sink->OnMonitorClientAttached();
    if (m_stream)
        m_stream->AddDataTap(tap);
    return m_stream;
}

void MonitorServer::DetachMonitorStream(IMonitorStream* tap)
{
    if (m_stream)
        m_stream->RemoveDataTap(tap);
}

void MonitorServer::WriteRemoteInput(const uint8_t* data, uint32_t length)
{
    if (!m_allowRemoteInput)
        return;
    VUnknownPointer<TermStream> stream = CopyUnderLock(&m_lock, m_stream);
    if (stream)
        stream->Write(data, (int)length);
}

void MonitorServer::OnConnectionClosed(MonitorConnection* connection, IReportMessageParams* reason)
{
    if (reason)
        m_sink->OnMonitorServerError(reason, false);
    VUnknownPointer<MonitorConnection> dropped;
    bool idle = false;
    {
        ScopedLock guard(&m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
            if (*it == connection) {
                dropped = std::move(*it);
                m_connections.erase(it);
                break;
            }
        idle = m_connections.empty() && m_listener;
    }
    if (dropped && idle)
        m_sink->OnMonitorServerIdle();
}

void MonitorServer::OnAccept(uint32_t, uint32_t status, ISocket* accepted, IInternetAddress*, IInternetAddress* peer)
{
    if (status == 0 && accepted) {
        ShowLine("[MONITOR] : Accepting connection from monitor client: %1!hs!",
                 peer ? peer->ToText(true).GetString() : "");
        VUnknownPointer<MonitorConnection> connection(new MonitorConnection(accepted, this));
        ScopedLock guard(&m_lock);
        m_connections.push_back(std::move(connection));
        return;
    }
    // The listening socket was closed.
    if (status == ECANCELED || status == EBADF || status == ESHUTDOWN)
        return;
    ShowLine("[MONITOR] : Failed to accept connection: %1!hs!", strerror((int)status));
    VReportMessageParams message(status);
    message.AddArgument(strerror((int)status));
    m_sink->OnMonitorServerError(&message, true);
    StopListening();
}

void MonitorServer::GetKexAlgorithms(VString* list)
{
    *list = m_kexAlgorithms;
}

void MonitorServer::GetHostKeyAlgorithms(VString* list)
{
    *list = SSH2::StrongAlgorithmsOnly(kKindHostKey, SSH2::BuildAlgorithmNameList(SSH::GetHostKeyProtocolName, false));
}

// The strong registered algorithms only: a watcher sees the whole session.
void MonitorServer::GetCipherAlgorithms(VString* first, VString* second)
{
    *first = *second = SSH2::StrongAlgorithmsOnly(kKindCipher, SSH2::BuildAlgorithmNameList(SSH::GetCipherProtocolName, false));
}

void MonitorServer::GetMacAlgorithms(VString* first, VString* second)
{
    *first = *second = SSH2::StrongAlgorithmsOnly(kKindMac, SSH2::BuildAlgorithmNameList(SSH::GetMacProtocolName, false));
}

void MonitorServer::GetCompressionAlgorithms(VString* first, VString* second, int* level)
{
    *first = *second = SSH2::BuildAlgorithmNameList(SSH::GetCompressionProtocolName, true);
    *level = 5;
}

}  // namespace Halyard
