#include "halyard/monitor/monitor_server.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "foundation/addresses/address_factory.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/monitor/monitor_connection.h"
#include "halyard/runtime/threaded_selector.h"
#include "halyard/streams/term_stream.h"
#include "ssh/crypto/algorithm_registry.h"

namespace Halyard {

// Kept for the clients the server was made for; a modern client has to
// enable them itself.
const char* const MonitorServer::kDefaultKexAlgorithms = "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1";

MonitorServer::MonitorServer(TermStream* stream, IMonitorServerSink* sink)
    : m_kexAlgorithms(kDefaultKexAlgorithms),
      m_allowRemoteInput(false),
      m_traceLevel(0),
      m_maxAuthAttempts(kDefaultMaxAuthAttempts),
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
    m_kexAlgorithms = list && *list ? list : kDefaultKexAlgorithms;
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

// Every registered algorithm but "none": a watcher sees the whole session.
void MonitorServer::GetCipherAlgorithms(VString* first, VString* second)
{
    *first = *second = SSH2::BuildAlgorithmNameList(SSH::GetCipherProtocolName, false);
}

void MonitorServer::GetMacAlgorithms(VString* first, VString* second)
{
    *first = *second = SSH2::BuildAlgorithmNameList(SSH::GetMacProtocolName, false);
}

void MonitorServer::GetCompressionAlgorithms(VString* first, VString* second, int* level)
{
    *first = *second = SSH2::BuildAlgorithmNameList(SSH::GetCompressionProtocolName, true);
    *level = 5;
}

}  // namespace Halyard
