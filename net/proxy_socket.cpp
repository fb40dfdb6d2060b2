#include "net/proxy_socket.h"

#include <cstring>

#include "foundation/text/base64.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/base/small_utils.h"
#include "net/net_status.h"
#include "net/socket_dpc.h"
#include "net/socks_socket.h"

namespace {

const uint32_t kProxyReadSize = 1024;
const char kConnectRequest[] = "CONNECT %h:%p HTTP/1.0\\r\\n\\r\\n";
const char kConnectLine[] = "CONNECT %h:%p HTTP/1.0\\r\\n";

}  // namespace

ISocket* CreateFirewallSocket(IFirewallUI* settings, ISocket* lower)
{
    if (!settings)
        return nullptr;
    VString type = settings->GetType();
    if (type.CompareNoCase("Generic Proxy") == 0)
        return new VGenericProxySocket(settings, lower);
    if (type.CompareNoCase("SOCKSv4") == 0 || type.CompareNoCase("SOCKSv5") == 0 ||
        type.CompareNoCase("SOCKSv5_USERPASS") == 0)
        return new VSocksSocket(settings, lower);
    if (type.CompareNoCase("HTTP") == 0)
        return new VHttpProxySocket(settings, lower);
    if (type.CompareNoCase("HTTP_BASICAUTH") == 0)
        return new VHttpBasicAuthProxySocket(settings, lower);
    if (type.CompareNoCase("None") == 0)
        return nullptr;
    return AddRefPointer(lower).Detach();
}

bool HostHasControlCharacters(const char* host)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(host ? host : ""); *p; p++)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

VGenericProxySocket::VGenericProxySocket(IFirewallUI* settings, ISocket* lower)
    : m_proxyPort(0), m_status(0), m_position(0), m_lower(AddRefPointer(lower)), m_connectCookie(0),
      m_established(false), m_lock(new VCriticalSection()), m_listenSink(nullptr)
{
    if (settings) {
        m_prompt = settings->GetPrompt();
        m_command = UnescapeBackslashes(settings->GetCommand());
        m_proxyHost = settings->GetHost();
        m_proxyPort = settings->GetPort();
    }
    if (m_lower)
        m_lower->SetSink(this);
}

VGenericProxySocket::~VGenericProxySocket() = default;

VUnknownPointer<ISocketSink> VGenericProxySocket::TakeSink() { return CopyUnderLock(m_lock, m_sink); }

VUnknownPointer<ISocket> VGenericProxySocket::TakeLower() { return CopyUnderLock(m_lock, m_lower); }

uint32_t VGenericProxySocket::NotConnectedStatus()
{
    ScopedLock lock(m_lock);
    return m_lower ? kStatusNotConnectedText : kStatusNoSocket;
}

void VGenericProxySocket::ReportConnect(uint32_t status)
{
    if (VUnknownPointer<ISocketSink> sink = TakeSink())
        sink->OnConnect(m_connectCookie, status);
}

void VGenericProxySocket::ReadLower(IBuffer* buffer)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        ReportConnect(kStatusConnectionAbortedText);
        return;
    }
    buffer->SetDataLength(0);
    lower->Read(0, buffer);
}

void VGenericProxySocket::KeepLeftover(IBuffer* buffer, uint32_t position)
{
    ScopedLock lock(m_lock);
    if (position >= buffer->GetDataLength())
        return;
    m_leftover = AddRefPointer(buffer);
    m_position = position;
}

void VGenericProxySocket::SendRequest()
{
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        ReportConnect(kStatusConnectionAbortedText);
        return;
    }
    VUnknownPointer<IBuffer> request(new VBasicBuffer(m_command.GetString(), uint32_t(m_command.GetLength()), true));
    lower->Write(0, request);
}

void VGenericProxySocket::Read(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (!m_established) {
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnRead(sink, cookie, NotConnectedStatus(), buffer);
        return;
    }
    if (m_leftover) {
        uint32_t remaining = m_leftover->GetDataLength() - m_position;
        uint32_t n = buffer->GetCapacity() < remaining ? buffer->GetCapacity() : remaining;
        memcpy(buffer->GetData(), m_leftover->GetData() + m_position, n);
        buffer->SetDataLength(n);
        m_position += n;
        if (m_position >= m_leftover->GetDataLength()) {
            m_leftover.Reset();
            m_position = 0;
        }
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnRead(sink, cookie, 0, buffer);
        return;
    }
    lock.Unlock();
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        PostOnRead(m_sink, cookie, kStatusNoSocket, buffer);
        return;
    }
    lower->Read(cookie, buffer);
}

void VGenericProxySocket::Write(uint32_t cookie, IBuffer* buffer)
{
    VUnknownPointer<ISocket> lower = m_established ? TakeLower() : VUnknownPointer<ISocket>();
    if (!lower) {
        PostOnWrite(m_sink, cookie, NotConnectedStatus(), buffer, 0);
        return;
    }
    lower->Write(cookie, buffer);
}

void VGenericProxySocket::Close()
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocket> lower = std::move(m_lower);
    if (lower) {
        if (m_status == 0)
            lower->Close();
        lower.Reset();
    }
}

void VGenericProxySocket::SetSink(ISocketSink* sink)
{
    // The old sink comes back in `held` and is released after the lock.
    VUnknownPointer<ISocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    std::swap(m_sink, held);
    lock.Unlock();
}

void VGenericProxySocket::SetListenSink(IListenSocketSink* sink)
{
    m_listenSink = sink;
}

uint32_t VGenericProxySocket::Create(IInternetAddress*)
{
    CheckConfiguration();
    return m_status;
}

uint32_t VGenericProxySocket::Bind(uint32_t, IInternetAddress*)
{
    return kStatusNotSupported;
}

uint32_t VGenericProxySocket::Listen(int)
{
    return kStatusNotSupported;
}

void VGenericProxySocket::Accept(uint32_t cookie)
{
    if (m_listenSink)
        m_listenSink->OnAccept(cookie, kStatusNotSupported, nullptr, nullptr, nullptr);
}

void VGenericProxySocket::Connect(uint32_t cookie, IInternetAddress* address)
{
    VString host = address ? address->ToText(false) : VString();
    ConnectByName(cookie, host.GetString(), address ? address->GetPort() : 0, nullptr);
}

void VGenericProxySocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port,
                                        IHostnameResolverSink* observer)
{
    ConnectByName(cookie, host, port, observer);
}

void VGenericProxySocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink*)
{
    uint32_t status = Create(nullptr);
    if (status == 0)
        status = PrepareRequest(host, port);
    m_connectCookie = cookie;
    if (status != 0) {
        ReportConnect(status);
        return;
    }
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        ReportConnect(kStatusNoSocket);
        return;
    }
    lower->ConnectByName(cookie, m_proxyHost.GetString(), m_proxyPort, nullptr);
}

uint32_t VGenericProxySocket::Shutdown(int how)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->Shutdown(how) : kStatusNoSocket;
    return status;
}

uint32_t VGenericProxySocket::SetInheritable(bool inherit)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->SetInheritable(inherit) : kStatusNoSocket;
    return status;
}

uint32_t VGenericProxySocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->SetOption(option, value, length, level) : kStatusNoSocket;
    return status;
}

uint32_t VGenericProxySocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->GetOption(option, value, length, level) : kStatusNoSocket;
    return status;
}

uint32_t VGenericProxySocket::GetPeerAddress(IInternetAddress** address)
{
    *address = nullptr;
    return kStatusNoPeerThroughFirewall;
}

uint32_t VGenericProxySocket::GetLocalAddress(IInternetAddress** address)
{
    *address = nullptr;
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->GetLocalAddress(address) : kStatusNoSocket;
    return status;
}

void VGenericProxySocket::ReadOob(uint32_t cookie, IBuffer* buffer)
{
    VUnknownPointer<ISocket> lower = m_established ? TakeLower() : VUnknownPointer<ISocket>();
    if (!lower) {
        PostOnReadOob(m_sink, cookie, NotConnectedStatus(), buffer);
        return;
    }
    lower->ReadOob(cookie, buffer);
}

void VGenericProxySocket::WriteOob(uint32_t cookie, IBuffer* buffer)
{
    VUnknownPointer<ISocket> lower = m_established ? TakeLower() : VUnknownPointer<ISocket>();
    if (!lower) {
        PostOnWriteOob(m_sink, cookie, NotConnectedStatus(), buffer, 0);
        return;
    }
    lower->WriteOob(cookie, buffer);
}

void VGenericProxySocket::WriteTo(uint32_t cookie, IInternetAddress*, IBuffer* buffer)
{
    PostOnWrite(m_sink, cookie, kStatusNotSupported, buffer, 0);
}

void VGenericProxySocket::ReadFrom(uint32_t cookie, IBuffer* buffer)
{
    PostOnReadFrom(m_sink, cookie, kStatusNotSupported, buffer);
}

void VGenericProxySocket::CheckConfiguration()
{
    if (m_status != 0)
        return;
    if (m_proxyHost.IsEmpty() || m_proxyPort == 0 || m_command.IsEmpty())
        m_status = kStatusGenericProxyConfig;
}

uint32_t VGenericProxySocket::Substitute(VString& command, const char* host, uint16_t port)
{
    if (HostHasControlCharacters(host))
        return kStatusInvalidString;
    VString portText;
    portText.FormatMessage("%1!hu!", uintptr_t(port));
    VString hostText(host ? host : "");
    VString out;
    int length = command.GetLength();
    const char* text = command.GetString();
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c != '%' || i + 1 == length) {
            out += c;
            continue;
        }
        char next = text[++i];
        if (next == '%')
            out += '%';
        else if (next == 'h' || next == 'H')
            out += hostText;
        else if (next == 'p' || next == 'P')
            out += portText;
        else
            return kStatusProxyCommandPercent;
    }
    if (command.IsSecure())
        out.MakeSecure();
    command = out;
    return 0;
}

uint32_t VGenericProxySocket::PrepareRequest(const char* host, uint16_t port)
{
    return Substitute(m_command, host, port);
}

void VGenericProxySocket::OnConnect(uint32_t, uint32_t status)
{
    if (status != 0) {
        ReportConnect(status);
        return;
    }
    if (m_prompt.IsEmpty()) {
        SendRequest();
        return;
    }
    VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kProxyReadSize));
    ReadLower(buffer);
}

void VGenericProxySocket::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (m_established) {
        if (VUnknownPointer<ISocketSink> sink = TakeSink())
            sink->OnRead(cookie, status, buffer);
        return;
    }
    if (status != 0) {
        ReportConnect(status);
        return;
    }
    uint32_t length = buffer->GetDataLength();
    if (length == 0) {
        ReportConnect(kStatusFirewallFailed);
        return;
    }
    const uint8_t* data = buffer->GetData();
    uint32_t promptLength = uint32_t(m_prompt.GetLength());
    const char* prompt = m_prompt.GetString();
    uint32_t i = 0;
    while (i < length && m_position < promptLength) {
        if (char(data[i]) == prompt[m_position])
            m_position++;
        else
            m_position = char(data[i]) == prompt[0] ? 1 : 0;
        i++;
    }
    if (m_position < promptLength) {
        ReadLower(buffer);
        return;
    }
    m_position = 0;
    KeepLeftover(buffer, i);
    SendRequest();
}

void VGenericProxySocket::OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (m_established) {
        if (VUnknownPointer<ISocketSink> sink = TakeSink())
            sink->OnWrite(cookie, status, buffer, written);
        return;
    }
    if (status != 0) {
        ReportConnect(status);
        return;
    }
    m_established = true;
    ReportConnect(0);
}

void VGenericProxySocket::OnReadOob(uint32_t, uint32_t, IBuffer*)
{
}

void VGenericProxySocket::OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (VUnknownPointer<ISocketSink> sink = TakeSink())
        sink->OnWriteOob(cookie, status, buffer, written);
}

VHttpProxySocket::VHttpProxySocket(IFirewallUI* settings, ISocket* lower)
    : VGenericProxySocket(settings, lower), m_replyState(0), m_statusGood(false)
{
    m_prompt.Empty();
    m_command = UnescapeBackslashes(VString(kConnectRequest));
}

void VHttpProxySocket::CheckConfiguration()
{
    if (m_status != 0)
        return;
    if (m_proxyHost.IsEmpty() || m_proxyPort == 0)
        m_status = kStatusHttpProxyConfig;
}

void VHttpProxySocket::OnConnect(uint32_t, uint32_t status)
{
    if (status != 0) {
        // The lower socket's own status is not passed on.
        ReportConnect(kStatusFirewallFailed);
        return;
    }
    SendRequest();
}

void VHttpProxySocket::OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (m_established) {
        VGenericProxySocket::OnWrite(cookie, status, buffer, written);
        return;
    }
    if (status != 0) {
        ReportConnect(kStatusFirewallUnexpected);
        return;
    }
    VUnknownPointer<IBuffer> reply(new VBasicBuffer(kProxyReadSize));
    ReadLower(reply);
}

uint32_t VHttpProxySocket::EvaluateStatusLine()
{
    const VString& line = m_statusLine;
    int firstSpace = line.Find(' ');
    VString code;
    if (firstSpace >= 0) {
        int secondSpace = line.Find(' ', firstSpace + 1);
        // A status line without a reason phrase ends at the code.
        code = secondSpace < 0 ? line.Mid(firstSpace + 1) : line.Mid(firstSpace + 1, secondSpace - firstSpace - 1);
    }
    if (line.GetLength() > 5 && line.Left(5) == "HTTP/" && firstSpace > 5 && code == "200")
        return 0;
    // tinyproxy answers a wrong Basic password with 401 rather than 407.
    if (code == "407" || code == "401")
        return kStatusFirewallAuthFailed;
    if (code == "502")
        return kStatusFirewallPortDenied;
    return kStatusFirewallUnexpected;
}

uint32_t VHttpProxySocket::FeedReplyByte(uint8_t byte)
{
    const char c = char(byte);
    switch (m_replyState) {
    case 0:
        if (c == '\r') {
            m_replyState = 1;
        } else if (!m_statusGood) {
            // Header lines after a good status line are skipped, not kept.
            if (m_statusLine.GetLength() >= kMaxStatusLine)
                return kStatusFirewallUnexpected;
            m_statusLine += c;
        }
        return 0;
    case 1:
        if (c == '\n') {
            if (!m_statusGood) {
                uint32_t status = EvaluateStatusLine();
                if (status != 0)
                    return status;
                m_statusGood = true;
            }
            m_replyState = 2;
            return 0;
        }
        m_replyState = 0;
        return FeedReplyByte(byte);
    case 2:
        if (c == '\r')
            m_replyState = 3;
        else
            m_replyState = 0;
        return 0;
    case 3:
        if (c == '\n') {
            m_replyState = 4;
            return kReplyDone;
        }
        m_replyState = 0;
        return 0;
    }
    return kStatusFirewallUnexpected;
}

void VHttpProxySocket::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (m_established) {
        VGenericProxySocket::OnRead(cookie, status, buffer);
        return;
    }
    if (status != 0) {
        ReportConnect(status);
        return;
    }
    uint32_t length = buffer->GetDataLength();
    if (length == 0) {
        ReportConnect(kStatusFirewallFailed);
        return;
    }
    const uint8_t* data = buffer->GetData();
    for (uint32_t i = 0; i < length; i++) {
        uint32_t result = FeedReplyByte(data[i]);
        if (result == kReplyDone) {
            m_established = true;
            KeepLeftover(buffer, i + 1);
            ReportConnect(0);
            return;
        }
        if (result != 0) {
            ReportConnect(result);
            return;
        }
    }
    ReadLower(buffer);
}

VHttpBasicAuthProxySocket::VHttpBasicAuthProxySocket(IFirewallUI* settings, ISocket* lower)
    : VHttpProxySocket(settings, lower), m_credentials("", kStringSecure)
{
    VString user("", kStringSecure);
    VString password("", kStringSecure);
    if (!settings || !settings->GetUserName(user) || !settings->GetPassword(password)) {
        m_status = kStatusFirewallCancelled;
        return;
    }
    VString joined("", kStringSecure);
    joined += user;
    joined += ':';
    joined += password;
    VString encoded("", kStringSecure);
    Base64Encode(encoded, reinterpret_cast<const unsigned char*>(joined.GetString()), unsigned(joined.GetLength()));
    m_credentials = encoded;
}

uint32_t VHttpBasicAuthProxySocket::PrepareRequest(const char* host, uint16_t port)
{
    VString command = UnescapeBackslashes(VString(kConnectLine));
    command.MakeSecure();
    uint32_t status = Substitute(command, host, port);
    if (status != 0)
        return status;
    command += "Proxy-Authorization: Basic ";
    command += m_credentials;
    command += "\r\n\r\n";
    m_command = command;
    m_replyState = 0;
    m_statusGood = false;
    m_statusLine.Empty();
    return 0;
}
