#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>

#include "filesystems/ftp/ftp.h"
#include "filesystems/ftp/ftp_socket_link.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/addresses/passive_reply.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "net/net_status.h"
#include "net/select_socket.h"

namespace {

ISocket* (*g_makeListenSocket)() = nullptr;

// PORT h1,h2,h3,h4,p1,p2 (RFC 959) or, for IPv6, EPRT |2|address|port| (RFC 2428).
std::string PortCommand(IInternetAddress* address)
{
    std::string host = address->ToText(false).GetString();
    uint16_t port = address->GetPort();
    if (address->GetFamily() == AF_INET6)
        return "EPRT |2|" + host + "|" + std::to_string(port) + "|";
    for (char& c : host)
        if (c == '.')
            c = ',';
    return "PORT " + host + "," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
}

bool SameHost(IInternetAddress* a, IInternetAddress* b)
{
    const void* x = nullptr;
    const void* y = nullptr;
    int lx = 0, ly = 0;
    return a && b && a->GetAddressBytes(&x, &lx) && b->GetAddressBytes(&y, &ly) && lx == ly &&
           memcmp(x, y, size_t(lx)) == 0;
}

// What the system gives a new socket. Setting less would fix the window below it and keep the
// kernel from growing it on a fast link, so a smaller configured size is left unset.
uint32_t SystemReceiveBuffer(ISocket* socket)
{
    int32_t size = 0;
    socklen_t length = sizeof size;
    if (socket->GetOption(SO_RCVBUF, &size, &length, SOL_SOCKET) != 0 || size < 0)
        return 0;
    return uint32_t(size);
}

// The size the kernel may grow a send buffer to by itself. Setting any size
// fixes the buffer there, so a configured size below this only holds an
// upload back when the server pauses, and is left unset. 0 when unknown.
uint32_t GrownSendBuffer()
{
    static const uint32_t most = [] {
        std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
        uint32_t least = 0, first = 0, largest = 0;
        return limits >> least >> first >> largest ? largest : 0u;
    }();
    return most;
}

}  // namespace

// Data connections -----------------------------------------------------------

void FTP::SendDataSetup()
{
    if (m_data.passive) {
        bool ipv6 = m_controlPeer && m_controlPeer->GetFamily() == AF_INET6;
        m_step = Step::Passive;
        Send(ipv6 ? "EPSV" : "PASV");
        return;
    }
    if (!OpenActive())
        DataSetupFailed(kFtpDataConnectionFailed);
}

bool FTP::OpenActive()
{
    IInternetAddress* local = nullptr;
    if (!m_control || m_control->GetLocalAddress(&local) != 0 || local == nullptr)
        return false;
    VUnknownPointer<IInternetAddress> localAddress(local);
    localAddress->SetSocketType(SOCK_STREAM);
    localAddress->SetProtocol(IPPROTO_TCP);
    bool listening = false;
    if (m_portMinimum == 0) {
        localAddress->SetPort(0);
        listening = ListenOn(localAddress);
    } else {
        // Each search starts past the port taken last: a port just used may
        // still be held by its closing connection.
        uint32_t count = uint32_t(m_portMaximum) - m_portMinimum + 1;
        for (uint32_t i = 0; i < count && !listening; ++i) {
            uint32_t offset = (m_nextPortOffset + i) % count;
            localAddress->SetPort(uint16_t(m_portMinimum + offset));
            if ((listening = ListenOn(localAddress)))
                m_nextPortOffset = (offset + 1) % count;
        }
    }
    IInternetAddress* bound = nullptr;
    if (!listening || !m_listener->GetLocalAddress(&bound) || bound == nullptr) {
        Log(kFtpLogEngine, "No listening socket for the data connection: " + std::string(strerror(errno)) + ".");
        if (m_listener) {
            m_listener->Close();
            m_listener.Reset();
            m_listenLink->Detach();
            m_listenLink.Reset();
        }
        return false;
    }
    VUnknownPointer<IInternetAddress> boundAddress(bound);
    m_step = Step::Port;
    Send(PortCommand(boundAddress));
    return true;
}

void FTP::SetListenSocketMaker(ISocket* (*maker)()) { g_makeListenSocket = maker; }

bool FTP::ListenOn(IInternetAddress* address)
{
    m_listenLink = VUnknownPointer<FtpSocketLink>(new FtpSocketLink(this, kFtpListenRole));
    m_listener = VUnknownPointer<VListenSocket>(
        new VListenSocket(m_listenLink, address, g_makeListenSocket ? g_makeListenSocket : &NewSelectSocketAsSocket));
    if (m_listener->Listen(1))
        return true;
    int error = errno;
    m_listener->Close();
    m_listener.Reset();
    m_listenLink->Detach();
    m_listenLink.Reset();
    errno = error;
    return false;
}

bool FTP::OpenPassive(const FtpReply& reply)
{
    std::string line = reply.lines.back();
    VUnicodeString wide(VString(line.c_str()));
    const wchar_t* w = wide.GetString();
    size_t n = wcslen(w);
    VUnknownPointer<IInternetAddress> address;
    if (reply.code == 229) {
        const wchar_t* open = n > 3 ? wcschr(w + 3, L'(') : nullptr;
        const wchar_t* close = open ? wcschr(open, L')') : nullptr;
        VUnicodeString host;
        uint16_t port = 0;
        if (close == nullptr || !m_controlPeer)
            return false;
        VUnicodeString inside(open + 1, int(close - open - 1), kStringNormal);
        if (!ParsePassiveReply(inside.GetString(), true, host, port))
            return false;
        address = VUnknownPointer<IInternetAddress>(
            CreateAddressFromNumericHostW(m_controlPeer->GetAddressText(false).GetString(), port));
    } else {
        for (size_t i = 3; i < n && !address; i++)
            if (w[i] >= L'0' && w[i] <= L'9')
                address = VUnknownPointer<IInternetAddress>(CreatePassiveAddress(w + i, false));
        if (!address || !m_controlPeer)
            return false;
        uint16_t port = address->GetPort();
        bool same = SameHost(address, m_controlPeer);
        if (!same || m_useControlAddress) {
            std::string named = address->ToText(false).GetString();
            address = VUnknownPointer<IInternetAddress>(
                CreateAddressFromNumericHostW(m_controlPeer->GetAddressText(false).GetString(), port));
            if (!same)
                Log(kFtpLogEngine, "The server named " + named + " for the data connection; connecting to " +
                                       std::string(m_controlPeer->ToText(false).GetString()) + " instead.");
        }
    }
    if (!address)
        return false;
    m_dataAddress = address;
    m_dataLink = VUnknownPointer<FtpSocketLink>(new FtpSocketLink(this, kFtpDataRole));
    m_dataSocket = VUnknownPointer<ISocket>(NewSocket(m_dataLink));
    if (!m_dataSocket || m_dataSocket->Create(address) != 0)
        return false;
    if (m_receiveBuffer && m_receiveBuffer > SystemReceiveBuffer(m_dataSocket))
        m_dataSocket->SetOption(SO_RCVBUF, &m_receiveBuffer, sizeof m_receiveBuffer, SOL_SOCKET);
    if (m_sendBuffer && m_sendBuffer > GrownSendBuffer())
        m_dataSocket->SetOption(SO_SNDBUF, &m_sendBuffer, sizeof m_sendBuffer, SOL_SOCKET);
    m_step = Step::Connecting;
    m_dataSocket->Connect(m_nextCookie++, address);
    return true;
}

void FTP::DataSetupFailed(uint32_t status)
{
    DropData();
    if (!m_data.retried) {
        bool toActive = m_data.passive;
        if (!toActive || (m_sink && m_sink->IsActiveModeAllowed())) {
            m_data.retried = true;
            m_data.passive = !toActive;
            Log(kFtpLogEngine, toActive ? "Retrying the data connection using the PORT command."
                                        : "Retrying the data connection using the PASV command.");
            SendDataSetup();
            return;
        }
    }
    FailData(status);
}

void FTP::SendTransferCommand()
{
    if (!m_data.rest.empty()) {
        m_step = Step::Rest;
        Send("REST " + m_data.rest);
        return;
    }
    m_step = Step::Transfer;
    Send(m_data.command);
}

void FTP::HandlePrepareReply(const FtpReply& reply)
{
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (m_step == Step::Type) {
        if (!reply.IsSuccess()) {
            m_op = Op::None;
            if (sink)
                sink->OnDataChannelReady(FtpReplyCode(reply.code), 0);
            return;
        }
        m_currentType = m_wantedType;
        if (m_prepareAddress) {
            m_step = Step::Port;
            Send(PortCommand(m_prepareAddress));
        } else {
            m_step = Step::Passive;
            Send("PASV");
        }
        return;
    }
    m_op = Op::None;
    uint32_t status = reply.IsSuccess() ? 0 : FtpReplyCode(reply.code);
    uint32_t word = 0;
    if (status == 0 && m_step == Step::Passive) {
        std::string line = reply.lines.back();
        VUnicodeString wide(VString(line.c_str()));
        const wchar_t* w = wide.GetString();
        VUnknownPointer<IInternetAddress> address;
        for (size_t i = 3; i < wcslen(w) && !address; i++)
            if (w[i] >= L'0' && w[i] <= L'9')
                address = VUnknownPointer<IInternetAddress>(CreatePassiveAddress(w + i, false));
        if (address)
            word = address->GetPort();
        else
            status = kFtpFailure;
    }
    if (sink)
        sink->OnDataChannelReady(status, word);
}

void FTP::HandleDataReply(const FtpReply& reply)
{
    switch (m_step) {
    case Step::Type:
        if (!reply.IsSuccess()) {
            FailData(FtpReplyCode(reply.code));
            return;
        }
        m_currentType = m_wantedType;
        SendDataSetup();
        return;
    case Step::Passive:
        if ((reply.code != 227 && reply.code != 229) || !OpenPassive(reply))
            DataSetupFailed(reply.IsSuccess() || reply.code == 227 || reply.code == 229 ? kFtpDataConnectionFailed
                                                                                        : FtpReplyCode(reply.code));
        return;
    case Step::Port:
        if (!reply.IsSuccess()) {
            DataSetupFailed(FtpReplyCode(reply.code));
            return;
        }
        SendTransferCommand();
        return;
    case Step::Rest:
        if (reply.code != 350 && !reply.IsSuccess()) {
            FailData(FtpReplyCode(reply.code));
            return;
        }
        m_step = Step::Transfer;
        Send(m_data.command);
        return;
    case Step::Transfer:
    case Step::Running:
        break;
    default:
        return;
    }
    if (reply.IsPreliminary()) {
        if (m_data.preliminary)
            return;
        m_data.preliminary = true;
        m_step = Step::Running;
        if (m_data.prepared) {
            m_data.opened = true;
            VUnknownPointer<IFtpSink> sink = m_sink;
            if (sink)
                sink->OnTransferOpened(0);
            return;
        }
        if (m_data.dataConnected)
            DataConnected();
        return;
    }
    if (!m_data.preliminary && !reply.IsSuccess()) {
        FailData(FtpReplyCode(reply.code));
        return;
    }
    if (reply.IsSuccess() && !m_data.prepared && !m_data.dataConnected && !m_data.refused.empty()) {
        // The server is done, and the only data connection was not its own.
        SetFailureReason(m_data.refused);
        FailData(kFtpDataConnectionFailed);
        return;
    }
    // The final reply; a 2xx without a 1xx also means the data came.
    m_data.finalReceived = true;
    m_data.finalStatus = reply.IsSuccess() ? 0 : FtpReplyCode(reply.code);
    if (m_data.finalStatus != 0 && !m_data.opened && !m_data.prepared) {
        // A refusal after the 1xx, before any data connection was ready.
        FailData(m_data.finalStatus);
        return;
    }
    if (!m_data.preliminary) {
        m_data.preliminary = true;
        m_step = Step::Running;
        if (m_data.dataConnected && !m_data.opened)
            DataConnected();
    }
    if (m_data.prepared)
        m_data.dataEnded = true;
    CheckDataDone();
}

void FTP::OnSocketAccept(uint32_t status, ISocket* accepted, IInternetAddress* peer)
{
    // The sink may let the engine go from inside its answer.
    VUnknownPointer<FTP> hold = AddRefPointer(this);
    if (m_op != Op::Data || !m_listener || status != 0 || accepted == nullptr)
        return;
    // Only the server we talk to may make the data connection.
    if (!SameHost(peer, m_controlPeer)) {
        m_data.refused = "A data connection from " + std::string(peer ? peer->ToText(false).GetString() : "?") +
                         " was refused: it is not the server's address.";
        Log(kFtpLogEngine, m_data.refused);
        accepted->Close();
        return;
    }
    m_listener->Close();
    m_listener.Reset();
    m_listenLink->Detach();
    m_listenLink.Reset();
    m_dataLink = VUnknownPointer<FtpSocketLink>(new FtpSocketLink(this, kFtpDataRole));
    m_dataSocket = AddRefPointer(accepted);
    m_dataSocket->SetSink(m_dataLink);
    m_data.dataConnected = true;
    if (m_data.preliminary)
        DataConnected();
}

void FTP::DataConnected()
{
    if (m_protectData)
        StartDataTls();
    else {
        m_data.tlsDone = true;
        CheckDataOpened();
    }
}

void FTP::StartDataTls()
{
    VSslSocket* tls = new VSslSocket(m_dataSocket, false, m_host.c_str(), m_clientCertificate,
                                     TlsFlags());
    tls->SetSink(m_dataLink);
    VUnknownPointer<ISocketCredentials> credentials;
    if (m_sessionCache && tls->QueryInterface(IID_ISocketCredentials, credentials.ReceiveVoid()) == 0)
        credentials->UseSessionCache(m_sessionCache);
    m_dataSocket = VUnknownPointer<ISocket>(tls);
    tls->StartHandshake(m_nextCookie++);
}

void FTP::CheckDataOpened()
{
    if (m_data.opened || !m_data.tlsDone || !m_data.preliminary)
        return;
    m_data.opened = true;
    ReportDataOpened(0);
    if (m_op == Op::Data && m_data.kind != DataKind::Transfer && m_dataSocket)
        ReadListing();
    CheckDataDone();
}

void FTP::ReadListing()
{
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kFtpReadSize));
    m_dataSocket->Read(m_nextCookie++, buffer);
}

void FTP::TakeListingBytes(const char* data, size_t length, bool end)
{
    std::string& partial = m_data.partialLine;
    auto finishLine = [&] {
        if (!partial.empty() && partial.back() == '\r')
            partial.pop_back();
        if (m_data.kind == DataKind::Stat)
            m_data.statLines.push_back(partial);
        else
            m_lines.push_back(partial);
        partial.clear();
    };
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\n')
            finishLine();
        else if (partial.size() < FtpReplyReader::kMaxLine)
            partial += data[i];
    }
    if (end && !partial.empty())
        finishLine();
}

void FTP::CheckDataDone()
{
    if (m_op != Op::Data || !m_data.finalReceived || !m_data.dataEnded)
        return;
    if (m_data.kind == DataKind::Transfer && !m_data.closeRequested)
        return;
    if (!m_data.opened && !m_data.prepared) {
        // The server answered without a data connection.
        if (m_data.finalStatus != 0 || !m_data.tlsDone) {
            FailData(m_data.finalStatus ? m_data.finalStatus : kFtpDataConnectionFailed);
            return;
        }
    }
    // A listing cut short by its data connection is no whole listing, even
    // when the server's final reply says it sent everything.
    ReportDataDone(m_data.finalStatus ? m_data.finalStatus : m_data.dataError ? m_data.dataError : m_data.tailError);
}

void FTP::FailData(uint32_t status)
{
    bool opened = m_data.opened;
    DropData();
    if (opened)
        ReportDataDone(status);
    else
        ReportDataOpened(status);
}

void FTP::ReportDataOpened(uint32_t status)
{
    if (status != 0)
        m_op = Op::None;
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (sink)
        TellDataSink(sink, m_data.kind, false, status);
}

void FTP::ReportDataDone(uint32_t status)
{
    m_op = Op::None;
    m_step = Step::None;
    DropData();
    VUnknownPointer<IFtpSink> sink = m_sink;
    if (!sink)
        return;
    std::string text;
    for (size_t i = 0; i < m_data.statLines.size(); ++i)
        text += (i ? "\r\n" : "") + m_data.statLines[i];
    TellDataSink(sink, m_data.kind, true, status, text.c_str());
}

void FTP::TellDataSink(IFtpSink* sink, DataKind kind, bool done, uint32_t status, const char* statText)
{
    switch (kind) {
    case DataKind::Transfer:
        done ? sink->OnTransferClosed(status) : sink->OnTransferOpened(status);
        break;
    case DataKind::Listing:
        done ? sink->OnListingComplete(status) : sink->OnListingOpened(status);
        break;
    case DataKind::Stat:
        // A stat's reply is its data: an open that worked has nothing to say.
        if (done || status != 0)
            sink->OnStatReply(statText, status, false, m_utf8InEffect);
        break;
    }
}

void FTP::DropData()
{
    m_pendingUserBuffers.clear();
    if (m_listener) {
        m_listener->Close();
        m_listener.Reset();
    }
    if (m_listenLink) {
        m_listenLink->Detach();
        m_listenLink.Reset();
    }
    DropSocket(m_dataLink, m_dataSocket);
}

void FTP::DropSocket(VUnknownPointer<FtpSocketLink>& link, VUnknownPointer<ISocket>& socket)
{
    // Both are taken out first: what they call back finds neither.
    VUnknownPointer<FtpSocketLink> gone = std::move(link);
    VUnknownPointer<ISocket> closed = std::move(socket);
    if (gone)
        gone->Detach();
    if (closed) {
        closed->Close();
        if (m_provider)
            m_provider->ReleaseSocket(closed);
    }
}
