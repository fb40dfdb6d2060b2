#include "net/socks_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/base/small_utils.h"
#include "net/net_status.h"
#include "net/socket_dpc.h"

namespace {

const uint32_t kHandshakeReadSize = 1024;
const uint32_t kNamedTarget = 0xFFFFFFFFu;
const uint32_t kNoAddressForName = 0xE1040011;  // "no IP address associated with hostname"

IInternetAddress* IPv4Address(uint32_t networkAddress, uint16_t networkPort)
{
    sockaddr_in sin;
    memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = networkAddress;
    sin.sin_port = networkPort;
    return CreateAddressForFamily(reinterpret_cast<sockaddr*>(&sin), sizeof sin);
}

}  // namespace

VSocksSocket::VSocksSocket(IFirewallUI* settings, ISocket* lower)
    : m_lock(new VCriticalSection()), m_bindSink(nullptr), m_bindSinkOwner(nullptr), m_lower(AddRefPointer(lower)),
      m_mode(kModeUnset), m_state(kStateIdle), m_command(kCommandUnset),
      m_replyCount(0), m_targetAddress(kNamedTarget), m_targetPort(0), m_status(0), m_proxyPort(0),
      m_user("", kStringSecure), m_password("", kStringSecure), m_leftoverOffset(0), m_acceptFlags(0),
      m_acceptResult(0), m_acceptCookie(0), m_cookie(0), m_pendingReads(0), m_pendingWrites(0)
{
    memset(m_reply, 0, sizeof m_reply);
    if (m_lower)
        m_lower->SetSink(this);
    if (!settings)
        return;
    VUnknownPointer<IFirewallUI> held = AddRefPointer(settings);
    m_proxyHost = settings->GetHost();
    m_proxyPort = settings->GetPort();
    VString type = settings->GetType();
    if (type.CompareNoCase("SOCKSv4") == 0)
        m_mode = kModeSocks4;
    else if (type.CompareNoCase("SOCKSv5") == 0)
        m_mode = kModeSocks5;
    else if (type.CompareNoCase("SOCKSv5_USERPASS") == 0)
        m_mode = kModeSocks5UserPass;
    if (m_mode == kModeSocks5UserPass) {
        if (!settings->GetUserName(m_user) || !settings->GetPassword(m_password))
            m_status = kStatusFirewallCancelled;
        else if (m_user.IsEmpty() || m_password.IsEmpty())
            m_status = kStatusSocksCredentials;
        // A length byte cannot carry more; sending the value cut short
        // would fail the login in a misleading way.
        else if (m_user.GetLength() > kMaxFieldLength || m_password.GetLength() > kMaxFieldLength)
            m_status = kStatusSocksCredentials;
        m_user.MakeSecure();
        m_password.MakeSecure();
    }
}

VSocksSocket::~VSocksSocket() = default;

VUnknownPointer<ISocket> VSocksSocket::TakeLower() { return CopyUnderLock(m_lock, m_lower); }

VUnknownPointer<ISocketSink> VSocksSocket::TakeSink() { return CopyUnderLock(m_lock, m_sink); }

void VSocksSocket::UpdateBindSink()
{
    if (m_bindSink)
        return;
    if (IBindSocketSink* b = AsBindSink(m_sink)) {
        m_bindSink = b;
        m_bindSinkOwner = m_sink.Get();
    } else if (IBindSocketSink* l = AsBindSink(m_listenSink)) {
        m_bindSink = l;
        m_bindSinkOwner = m_listenSink.Get();
    }
}

void VSocksSocket::SetSink(ISocketSink* sink)
{
    // The old sink comes back in `held` and is released after the lock.
    VUnknownPointer<ISocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    if (m_sink && m_bindSinkOwner == static_cast<IUnknown*>(m_sink.Get())) {
        m_bindSink = nullptr;
        m_bindSinkOwner = nullptr;
    }
    std::swap(m_sink, held);
    UpdateBindSink();
    lock.Unlock();
}

void VSocksSocket::SetListenSink(IListenSocketSink* sink)
{
    VUnknownPointer<IListenSocketSink> held = AddRefPointer(sink);
    ScopedLock lock(m_lock);
    if (m_listenSink && m_bindSinkOwner == static_cast<IUnknown*>(m_listenSink.Get())) {
        m_bindSink = nullptr;
        m_bindSinkOwner = nullptr;
    }
    std::swap(m_listenSink, held);
    UpdateBindSink();
    lock.Unlock();
}

void VSocksSocket::Read(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (ExchangeRunning() || !m_lower) {
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnRead(sink, cookie, kStatusNotConnectedText, buffer);
        return;
    }
    if (m_leftover) {
        uint32_t remaining = m_leftover->GetDataLength() - m_leftoverOffset;
        uint32_t n = buffer->GetCapacity() < remaining ? buffer->GetCapacity() : remaining;
        memcpy(buffer->GetData(), m_leftover->GetData() + m_leftoverOffset, n);
        buffer->SetDataLength(n);
        m_leftoverOffset += n;
        if (m_leftoverOffset >= m_leftover->GetDataLength()) {
            m_leftover.Reset();
            m_leftoverOffset = 0;
        }
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnRead(sink, cookie, 0, buffer);
        return;
    }
    VUnknownPointer<ISocket> lower = m_lower;
    lock.Unlock();
    lower->Read(cookie, buffer);
}

void VSocksSocket::Write(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (ExchangeRunning() || !m_lower) {
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnWrite(sink, cookie, kStatusNotConnectedText, buffer, 0);
        return;
    }
    VUnknownPointer<ISocket> lower = m_lower;
    lock.Unlock();
    lower->Write(cookie, buffer);
}

void VSocksSocket::ReadOob(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (ExchangeRunning() || !m_lower) {
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnReadOob(sink, cookie, kStatusNotConnectedText, buffer);
        return;
    }
    VUnknownPointer<ISocket> lower = m_lower;
    lock.Unlock();
    lower->ReadOob(cookie, buffer);
}

void VSocksSocket::WriteOob(uint32_t cookie, IBuffer* buffer)
{
    ScopedLock lock(m_lock);
    if (ExchangeRunning() || !m_lower) {
        ISocketSink* sink = m_sink;
        lock.Unlock();
        PostOnWriteOob(sink, cookie, kStatusNotConnectedText, buffer, 0);
        return;
    }
    VUnknownPointer<ISocket> lower = m_lower;
    lock.Unlock();
    lower->WriteOob(cookie, buffer);
}

void VSocksSocket::WriteTo(uint32_t cookie, IInternetAddress*, IBuffer* buffer)
{
    PostOnWrite(m_sink, cookie, kStatusNotSupported, buffer, 0);
}

void VSocksSocket::ReadFrom(uint32_t cookie, IBuffer* buffer)
{
    PostOnReadFrom(m_sink, cookie, kStatusNotSupported, buffer);
}

void VSocksSocket::Close()
{
    ScopedLock lock(m_lock);
    VUnknownPointer<ISocket> lower = std::move(m_lower);
    uint32_t status = m_status;
    lock.Unlock();
    if (lower && status == 0)
        lower->Close();
}

uint32_t VSocksSocket::Create(IInternetAddress*)
{
    return m_status;
}

uint32_t VSocksSocket::Listen(int)
{
    return 0;
}

void VSocksSocket::SetTarget(const char* host, uint16_t port)
{
    in_addr numeric;
    VString text(host ? host : "");
    if (IsNumericAddress(text.GetString()) && inet_pton(AF_INET, text.GetString(), &numeric) == 1) {
        m_targetAddress = numeric.s_addr;
        m_targetHost.Empty();
    } else {
        m_targetAddress = kNamedTarget;
        m_targetHost = text;
    }
    m_targetPort = htons(port);
}

void VSocksSocket::SetTarget(IInternetAddress* address)
{
    m_targetHost.Empty();
    m_targetAddress = 0;
    m_targetPort = 0;
    const void* bytes;
    int length;
    if (address && address->GetFamily() == AF_INET && address->GetRawAddress(&bytes, &length) && length == 4) {
        memcpy(&m_targetAddress, bytes, 4);
        m_targetPort = htons(address->GetPort());
    }
}

uint32_t VSocksSocket::Bind(uint32_t cookie, IInternetAddress* address)
{
    m_cookie = cookie;
    SetTarget(address);
    StartExchange(kCommandBind);
    return kStatusIoPending;
}

uint32_t VSocksSocket::BindByName(uint32_t cookie, const char* host, uint16_t port)
{
    m_cookie = cookie;
    m_targetHost = host ? host : "";
    m_targetAddress = kNamedTarget;
    m_targetPort = htons(port);
    StartExchange(kCommandBind);
    return kStatusIoPending;
}

void VSocksSocket::Accept(uint32_t cookie)
{
    ScopedLock lock(m_lock);
    m_acceptCookie = cookie;
    m_acceptFlags |= kAcceptRequested;
    bool ready = (m_acceptFlags & kSecondReplyArrived) && !(m_acceptFlags & kAcceptDelivered);
    lock.Unlock();
    if (ready)
        DeliverAccept();
}

void VSocksSocket::Connect(uint32_t cookie, IInternetAddress* address)
{
    m_cookie = cookie;
    SetTarget(address);
    StartExchange(kCommandConnect);
}

void VSocksSocket::ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink*)
{
    m_cookie = cookie;
    SetTarget(host, port);
    StartExchange(kCommandConnect);
}

void VSocksSocket::ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer)
{
    if (m_status != 0) {
        PostOnConnect(m_sink, cookie, m_status);
        return;
    }
    ConnectToHost(cookie, host, port, observer);
}

void VSocksSocket::StartExchange(Command command)
{
    m_command = command;
    uint32_t refusal = m_status;
    // A name the proxy is sent after one length byte.
    if (refusal == 0 && m_targetAddress == kNamedTarget && m_mode != kModeSocks4 &&
        m_targetHost.GetLength() > kMaxFieldLength)
        refusal = kStatusInvalidString;
    if (refusal != 0) {
        // Never reach the proxy with settings that cannot work.
        m_state = kStateFailed;
        if (command == kCommandConnect) {
            PostOnConnect(m_sink, m_cookie, refusal);
        } else {
            ReportBindResult(refusal);
        }
        return;
    }
    m_state = kStateIdle;
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        Fail(kStatusNotConnectedText);
        return;
    }
    lower->ConnectByName(m_cookie, m_proxyHost.GetString(), m_proxyPort, nullptr);
}

void VSocksSocket::OnConnect(uint32_t, uint32_t status)
{
    if (status != 0) {
        m_state = kStateFailed;
        if (VUnknownPointer<ISocketSink> sink = TakeSink())
            sink->OnConnect(m_cookie, status);
        return;
    }
    SendFirstMessage();
}

void VSocksSocket::SendFirstMessage()
{
    if (m_mode != kModeSocks4) {
        SendGreeting();
        return;
    }
    if (m_targetAddress != kNamedTarget) {
        SendSocks4Request();
        return;
    }
    // SOCKS 4 carries only an address: look the name up here, on the
    // resolver thread, so the event loop keeps running meanwhile.
    VUnknownPointer<QtHostnameResolver> resolver = GetProcessResolver();
    if (!resolver) {
        Fail(kNoAddressForName);
        return;
    }
    m_state = m_command == kCommandBind ? kStateFirstBindReply : kStateConnectReply;
    AddRef();  // until the answer
    resolver->ResolveName(this, 0, m_targetHost.GetString(), ntohs(m_targetPort), 0, IPPROTO_TCP);
}

void VSocksSocket::OnResolved(intptr_t, IReportMessageParams* status, const ResolvedHost* result)
{
    uint32_t code = status ? status->GetCode() : 0;
    bool found = false;
    if (code == 0 && result) {
        for (uint32_t i = 0; i < uint32_t(result->addresses.GetCount()) && !found; i++) {
            IInternetAddress* a = result->addresses[i].Get();
            const void* bytes;
            int length;
            if (a && a->GetFamily() == AF_INET && a->GetRawAddress(&bytes, &length) && length == 4) {
                memcpy(&m_targetAddress, bytes, 4);
                found = true;
            }
        }
    }
    if (found)
        SendSocks4Request();
    else
        Fail(code != 0 ? ToSocketErrorCode(*status) : kNoAddressForName);
    Release();
}

void VSocksSocket::SendMessage(const uint8_t* bytes, uint32_t length, State next)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    if (!lower) {
        Fail(kStatusNotConnectedText);
        return;
    }
    VUnknownPointer<IBuffer> reply(new VBasicBuffer(kHandshakeReadSize));
    AtomicIncrement(&m_pendingReads);
    lower->Read(0, reply);
    reply.Reset();
    VUnknownPointer<IBuffer> message(new VBasicBuffer(bytes, length, true));
    m_replyCount = 0;
    m_state = next;
    AtomicIncrement(&m_pendingWrites);
    lower->Write(0, message);
}

void VSocksSocket::SendSocks4Request()
{
    uint8_t request[9];
    request[0] = 4;
    request[1] = m_command == kCommandBind ? 2 : 1;
    memcpy(request + 2, &m_targetPort, 2);
    memcpy(request + 4, &m_targetAddress, 4);
    request[8] = 0;
    SendMessage(request, sizeof request, m_command == kCommandBind ? kStateFirstBindReply : kStateConnectReply);
}

void VSocksSocket::SendGreeting()
{
    static const uint8_t plain[] = {5, 1, 0};
    static const uint8_t withPassword[] = {5, 2, 0, 2};
    if (m_mode == kModeSocks5UserPass)
        SendMessage(withPassword, sizeof withPassword, kStateMethodReply);
    else
        SendMessage(plain, sizeof plain, kStateMethodReply);
}

void VSocksSocket::SendAuthentication()
{
    VString message("", kStringSecure);
    message += char(1);
    message += char(m_user.GetLength());
    message += m_user;
    message += char(m_password.GetLength());
    message += m_password;
    SendMessage(reinterpret_cast<const uint8_t*>(message.GetString()), uint32_t(message.GetLength()),
                kStateAuthReply);
}

void VSocksSocket::SendSocks5Request()
{
    uint8_t request[4 + 1 + 255 + 2];
    uint32_t n = 0;
    request[n++] = 5;
    request[n++] = m_command == kCommandBind ? 2 : 1;
    request[n++] = 0;
    if (m_targetAddress != kNamedTarget) {
        request[n++] = 1;
        memcpy(request + n, &m_targetAddress, 4);
        n += 4;
    } else {
        request[n++] = 3;
        request[n++] = uint8_t(m_targetHost.GetLength());
        memcpy(request + n, m_targetHost.GetString(), m_targetHost.GetLength());
        n += uint32_t(m_targetHost.GetLength());
    }
    memcpy(request + n, &m_targetPort, 2);
    n += 2;
    SendMessage(request, n, m_command == kCommandBind ? kStateFirstBindReply : kStateConnectReply);
}

uint32_t VSocksSocket::ExpectedReplyLength() const
{
    if (m_mode == kModeSocks4)
        return 8;
    if (m_state == kStateMethodReply || m_state == kStateAuthReply)
        return 2;
    if (m_replyCount < 4)
        return 4;
    switch (m_reply[3]) {
    case 1: return 10;
    case 4: return 22;
    }
    if (m_replyCount < 5)
        return 5;
    return 7 + uint32_t(m_reply[4]);
}

bool VSocksSocket::Assemble(IBuffer* buffer, uint32_t* offset)
{
    uint32_t length = buffer->GetDataLength();
    const uint8_t* data = buffer->GetData();
    for (;;) {
        uint32_t need = ExpectedReplyLength();
        if (m_replyCount >= need)
            return true;
        if (*offset >= length)
            return false;
        uint32_t n = length - *offset;
        if (n > need - m_replyCount)
            n = need - m_replyCount;
        memcpy(m_reply + m_replyCount, data + *offset, n);
        m_replyCount += n;
        *offset += n;
    }
}

void VSocksSocket::ContinueWith(IBuffer* buffer, uint32_t offset)
{
    if (!Assemble(buffer, &offset)) {
        VUnknownPointer<ISocket> lower = TakeLower();
        if (!lower) {
            Fail(kStatusConnectionAbortedText);
            return;
        }
        AtomicIncrement(&m_pendingReads);
        buffer->SetDataLength(0);
        lower->Read(0, buffer);
        return;
    }
    if (offset < buffer->GetDataLength()) {
        ScopedLock lock(m_lock);
        m_leftover = AddRefPointer(buffer);
        m_leftoverOffset = offset;
    }
    HandleReply();
}

void VSocksSocket::OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer)
{
    if (m_pendingReads <= 0) {
        if (VUnknownPointer<ISocketSink> sink = TakeSink())
            sink->OnRead(cookie, status, buffer);
        return;
    }
    AtomicDecrement(&m_pendingReads);
    if (status != 0) {
        Fail(status);
        return;
    }
    if (!buffer || buffer->GetDataLength() == 0) {
        Fail(kStatusFirewallFailed);
        return;
    }
    ContinueWith(buffer, 0);
}

void VSocksSocket::OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (m_pendingWrites <= 0) {
        if (VUnknownPointer<ISocketSink> sink = TakeSink())
            sink->OnWrite(cookie, status, buffer, written);
        return;
    }
    AtomicDecrement(&m_pendingWrites);
    if (status != 0)
        ReportConnectResult(status);
}

void VSocksSocket::OnReadOob(uint32_t, uint32_t, IBuffer*)
{
}

void VSocksSocket::OnWriteOob(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written)
{
    if (VUnknownPointer<ISocketSink> sink = TakeSink())
        sink->OnWriteOob(cookie, status, buffer, written);
}

void VSocksSocket::ReportConnectResult(uint32_t status)
{
    if (VUnknownPointer<ISocketSink> sink = TakeSink())
        sink->OnConnect(m_cookie, status);
}

void VSocksSocket::ReportBindResult(uint32_t status)
{
    ScopedLock lock(m_lock);
    IBindSocketSink* sink = m_bindSink;
    if (!sink)
        return;
    VUnknownPointer<IUnknown> owner = AddRefPointer(m_bindSinkOwner);
    lock.Unlock();
    sink->OnBind(m_cookie, status);
}

void VSocksSocket::Fail(uint32_t status)
{
    if (status == 0)
        status = kStatusSocksFailed;
    int state = m_state;
    m_state = kStateFailed;
    if (m_command != kCommandBind) {
        ReportConnectResult(status);
    } else if (state == kStateSecondBindReply) {
        m_acceptResult = status;
        DeliverAccept();
    } else {
        ReportBindResult(status);
    }
}

void VSocksSocket::DeliverAccept()
{
    ScopedLock lock(m_lock);
    m_acceptFlags |= kAcceptDelivered;
    if (!m_listenSink)
        return;
    VUnknownPointer<IListenSocketSink> sink = m_listenSink;
    uint32_t result = m_acceptResult;
    uint32_t cookie = m_acceptCookie;
    VUnknownPointer<ISocket> self = AddRefPointer<ISocket>(this);
    VUnknownPointer<IInternetAddress> bound = m_boundAddress;
    VUnknownPointer<IInternetAddress> peer = m_peerAddress;
    lock.Unlock();
    if (result != 0)
        sink->OnAccept(cookie, result, nullptr, nullptr, nullptr);
    else
        sink->OnAccept(cookie, 0, this, bound, peer);
    bound.Reset();
    peer.Reset();
    sink.Reset();
}

IInternetAddress* VSocksSocket::ReplyAddress(uint32_t* status)
{
    uint32_t address = 0;
    uint16_t port = 0;
    if (m_mode == kModeSocks4) {
        memcpy(&port, m_reply + 2, 2);
        memcpy(&address, m_reply + 4, 4);
    } else if (m_reply[3] == 1) {
        memcpy(&address, m_reply + 4, 4);
        memcpy(&port, m_reply + 8, 2);
    } else if (m_reply[3] != 3) {
        *status = kStatusSocksAddressFormat;
        return nullptr;
    }
    *status = 0;
    return IPv4Address(address, port);
}

void VSocksSocket::HandleReply()
{
    uint32_t result = 0;
    if (m_mode == kModeSocks4) {
        if (m_reply[0] != 0 && m_reply[0] != 4) {
            Fail(kStatusSocksVersion);
            return;
        }
        switch (m_reply[1]) {
        case 90: break;
        case 91: result = kStatusSocks4Failure; break;
        case 92: result = kStatusSocks4Identd; break;
        case 93: result = kStatusSocks4UserId; break;
        default: result = kStatusSocksFailed; break;
        }
    } else if (m_state == kStateMethodReply) {
        if (m_reply[0] != 5) {
            Fail(kStatusSocksVersion);
            return;
        }
        if (m_reply[1] == 0)
            SendSocks5Request();
        else if (m_reply[1] == 2)
            SendAuthentication();
        else
            Fail(kStatusSocksMethod);
        return;
    } else if (m_state == kStateAuthReply) {
        if (m_reply[1] == 0)
            SendSocks5Request();
        else
            Fail(kStatusSocksCredentials);
        return;
    } else {
        if (m_reply[0] != 5) {
            Fail(kStatusSocksVersion);
            return;
        }
        uint8_t code = m_reply[1];
        if (code >= 1 && code <= 8)
            result = kStatusSocks5GeneralFailure + code - 1;
        else if (code > 8)
            result = kStatusSocksFailed;
    }
    if (result != 0) {
        Fail(result);
        return;
    }
    uint32_t addressStatus = 0;
    VUnknownPointer<IInternetAddress> address(ReplyAddress(&addressStatus));
    if (addressStatus != 0 || !address) {
        Fail(addressStatus);
        return;
    }
    switch (m_state) {
    case kStateConnectReply: {
        ScopedLock lock(m_lock);
        m_boundAddress = std::move(address);
        if (m_targetHost.IsEmpty())
            m_peerAddress = IPv4Address(m_targetAddress, m_targetPort);
        m_state = kStateEstablished;
        lock.Unlock();
        ReportConnectResult(0);
        return;
    }
    case kStateFirstBindReply: {
        {
            ScopedLock lock(m_lock);
            m_boundAddress = std::move(address);
        }
        m_state = kStateSecondBindReply;
        m_replyCount = 0;
        VUnknownPointer<IBuffer> early;
        uint32_t earlyOffset = 0;
        {
            ScopedLock lock(m_lock);
            // The second reply may have come in the same block as the first.
            early = std::move(m_leftover);
            earlyOffset = m_leftoverOffset;
            m_leftoverOffset = 0;
        }
        ReportBindResult(0);
        if (early) {
            if (m_state == kStateSecondBindReply)
                ContinueWith(early, earlyOffset);
            return;
        }
        VUnknownPointer<ISocket> lower = TakeLower();
        if (!lower) {
            Fail(kStatusConnectionAbortedText);
            return;
        }
        VUnknownPointer<IBuffer> next(new VBasicBuffer(kHandshakeReadSize));
        AtomicIncrement(&m_pendingReads);
        lower->Read(0, next);
        return;
    }
    case kStateSecondBindReply: {
        ScopedLock lock(m_lock);
        m_peerAddress = std::move(address);
        m_state = kStateEstablished;
        m_acceptResult = 0;
        m_acceptFlags |= kSecondReplyArrived;
        bool deliver = (m_acceptFlags & kAcceptRequested) && !(m_acceptFlags & kAcceptDelivered);
        lock.Unlock();
        if (deliver)
            DeliverAccept();
        return;
    }
    }
}

uint32_t VSocksSocket::Shutdown(int how)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->Shutdown(how) : kStatusNotConnectedText;
    return status;
}

uint32_t VSocksSocket::SetInheritable(bool inherit)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->SetInheritable(inherit) : kStatusNotConnectedText;
    return status;
}

uint32_t VSocksSocket::SetOption(int option, const void* value, socklen_t length, int level)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->SetOption(option, value, length, level) : kStatusNotConnectedText;
    return status;
}

uint32_t VSocksSocket::GetOption(int option, void* value, socklen_t* length, int level)
{
    VUnknownPointer<ISocket> lower = TakeLower();
    uint32_t status = lower ? lower->GetOption(option, value, length, level) : kStatusNotConnectedText;
    return status;
}

uint32_t VSocksSocket::GetPeerAddress(IInternetAddress** address)
{
    ScopedLock lock(m_lock);
    *address = AddRefPointer(m_peerAddress.Get()).Detach();
    return *address ? 0 : kStatusNoPeerThroughFirewall;
}

uint32_t VSocksSocket::GetLocalAddress(IInternetAddress** address)
{
    ScopedLock lock(m_lock);
    *address = AddRefPointer(m_boundAddress.Get()).Detach();
    return *address ? 0 : kStatusNotConnected;
}
