#include "net/socks_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/address_family.h"
#include "foundation/containers/buffer.h"
#include "net/net_status.h"

namespace {

struct AuthMethod {
    const char* name;
    int nextState;
};

// Indexed by method number. Only "none" completes a negotiation: the
// sub-negotiations of the other two fail at once.
const AuthMethod kAuthMethods[] = {
    {"none", VSocksServer::kRequest},
    {"gssapi", VSocksServer::kSubNegotiation},
    {"password", VSocksServer::kSubNegotiation},
};

// Restores the read position unless told the step is complete.
class ReadPoint {
public:
    explicit ReadPoint(IPacket* packet) : m_packet(packet), m_state(packet->SaveState()) {}
    ~ReadPoint()
    {
        if (m_state)
            m_packet->RestoreState(m_state);
    }
    void Commit() { m_state.Reset(); }

private:
    IPacket* m_packet;
    VUnknownPointer<IPacketState> m_state;
};

VString DottedText(const uint8_t bytes[4])
{
    VAddressIPv4 address;
    address.SetRawAddress(bytes, 4);
    return address.ToText(false);
}

// Copies the bytes into a new block and drops them from the packet.
IBuffer* TakeReadable(VPacket* packet)
{
    uint32_t n = packet->GetReadableLength();
    if (n == 0)
        return nullptr;
    VBasicBuffer* block = new VBasicBuffer(n);
    packet->ReadDataToBuffer(block, LengthGiven, n);
    // The segments read are let go.
    while (VUnknownPointer<IBuffer>(packet->RemoveFirstSegment())) {
    }
    return block;
}

}  // namespace

VSocksServer::VSocksServer()
    : m_owner(nullptr), m_input(new VPacket()), m_output(new VPacket()), m_ipv6Enabled(IsIPv6Available()),
      m_state(kGreeting), m_version(0), m_method(255), m_command(0)
{
}

VSocksServer::~VSocksServer()
{
    Close();
}

void VSocksServer::SetOwner(ISocksServerControl* owner)
{
    m_owner = AddRefPointer(owner);
}

void VSocksServer::Close()
{
    SetOwner(nullptr);
    m_input.Reset();
    m_output.Reset();
}

void VSocksServer::ReleaseOwnerAndInput()
{
    SetOwner(nullptr);
    // Bytes behind the request stay for TakeRemainingInput.
}

void VSocksServer::SetError(uint32_t code)
{
    m_error = VReportMessageParams(code);
}

void VSocksServer::DiscardInput()
{
    if (m_input)
        m_input->Skip(m_input->GetReadableLength());
}

bool VSocksServer::ProcessInput(IBuffer* block, bool* done)
{
    m_error = VReportMessageParams();
    *done = false;
    if (m_state == kComplete) {
        *done = true;
        return true;
    }
    if (m_state >= kConnectRequested && m_state <= kUdpRequested) {
        SetError(kStatusSocksEarlyData);
        return false;
    }
    if (m_state > kComplete || !m_input)
        return false;
    if (block)
        m_input->AppendSegment(block);
    switch (m_state) {
    case kGreeting:
        return ParseGreeting();
    case kSubNegotiation:
        return SubNegotiate();
    case kRequest:
        return ParseSocks5Request();
    }
    return false;
}

bool VSocksServer::SubNegotiate()
{
    return false;
}

bool VSocksServer::ParseGreeting()
{
    ReadPoint point(m_input);
    uint8_t version;
    if (!m_input->ReadUInt8(&version))
        return true;
    if (version == 4) {
        // The request starts with the version byte too; it keeps its own
        // read point.
        point.Commit();
        return ParseSocks4Request();
    }
    if (version != 5) {
        point.Commit();
        DiscardInput();
        SetError(kStatusSocksVersion);
        return false;
    }
    uint8_t count;
    uint8_t offered[255];
    if (!m_input->ReadUInt8(&count) || (count > 0 && !m_input->ReadDataInto(offered, count, LengthGiven)))
        return true;
    point.Commit();
    m_version = version;
    const uint8_t* methods = nullptr;
    uint32_t methodCount = 0;
    if (m_owner)
        m_owner->GetAuthMethods(&methods, &methodCount);
    for (uint32_t i = 0; i < methodCount; i++) {
        uint8_t m = methods[i];
        if (m >= sizeof kAuthMethods / sizeof kAuthMethods[0] || !memchr(offered, m, count))
            continue;
        m_method = m;
        m_output->WriteUInt8(5);
        m_output->WriteUInt8(m);
        m_state = kAuthMethods[m].nextState;
        if (m_state == kRequest && m_input->GetReadableLength() > 0)
            return ParseSocks5Request();
        return true;
    }
    m_output->WriteUInt8(5);
    m_output->WriteUInt8(0xFF);
    SetError(kStatusSocksMethod);
    return false;
}

bool VSocksServer::ParseSocks4Request()
{
    m_input->Unread(1);
    ReadPoint point(m_input);
    uint8_t version, command;
    uint16_t port;
    uint8_t address[4];
    VString userId;
    if (!m_input->ReadUInt8(&version) || !m_input->ReadUInt8(&command) || !m_input->ReadUInt16(&port) ||
        !m_input->ReadDataInto(address, 4, LengthGiven) || !m_input->ReadString(userId, NulTerminated))
        return true;
    point.Commit();
    m_version = version;
    m_command = command;
    VString host = DottedText(address);
    if (command == 1) {
        m_state = kConnectRequested;
        if (m_owner)
            m_owner->ConnectRequest(host, port);
        return true;
    }
    if (command == 2) {
        m_state = kBindRequested;
        if (m_owner)
            m_owner->BindRequest(host, port);
        return true;
    }
    SetError(kStatusSocksCommand);
    return false;
}

bool VSocksServer::ParseSocks5Request()
{
    ReadPoint point(m_input);
    uint8_t version, command, reserved, type;
    if (!m_input->ReadUInt8(&version) || !m_input->ReadUInt8(&command) || !m_input->ReadUInt8(&reserved) ||
        !m_input->ReadUInt8(&type))
        return true;
    if (version != m_version) {
        point.Commit();
        DiscardInput();
        SetError(kStatusSocksVersion);
        return false;
    }
    if (command < 1 || command > 3) {
        point.Commit();
        DiscardInput();
        SetError(kStatusSocksCommand);
        return false;
    }
    VString host;
    uint8_t bytes[16];
    bool unsupportedType = false;
    switch (type) {
    case 1:
        if (!m_input->ReadDataInto(bytes, 4, LengthGiven))
            return true;
        host = DottedText(bytes);
        break;
    case 3:
        if (!m_input->ReadString(host, LengthUInt8))
            return true;
        break;
    case 4:
        if (!m_input->ReadDataInto(bytes, 16, LengthGiven))
            return true;
        if (m_ipv6Enabled) {
            VAddressIPv6 address;
            address.SetRawAddress(bytes, 16);
            host = address.ToText(false);
        } else {
            unsupportedType = true;
        }
        break;
    default:
        point.Commit();
        DiscardInput();
        SetError(kStatusSocksAddressFormat);
        return false;
    }
    uint16_t port;
    if (!m_input->ReadUInt16(&port))
        return true;
    point.Commit();
    if (unsupportedType) {
        SetError(kStatusSocksAddressType);
        WriteSocks5Reply(8, nullptr);
        return true;
    }
    m_command = command;
    if (command == 1) {
        m_state = kConnectRequested;
        if (m_owner)
            m_owner->ConnectRequest(host, port);
    } else if (command == 2) {
        m_state = kBindRequested;
        if (m_owner)
            m_owner->BindRequest(host, port);
    } else {
        m_state = kUdpRequested;
        if (m_owner)
            m_owner->UdpAssociateRequest(host, port);
    }
    return true;
}

void VSocksServer::WriteSocks5Reply(uint8_t code, IInternetAddress* bound)
{
    m_output->WriteUInt8(m_version);
    m_output->WriteUInt8(code);
    m_output->WriteUInt8(0);
    const void* raw = nullptr;
    int length = 0;
    int family = bound ? bound->GetFamily() : 0;
    if (!bound || !bound->GetRawAddress(&raw, &length)) {
        static const uint8_t zero[4] = {0, 0, 0, 0};
        m_output->WriteUInt8(1);
        m_output->WriteData(zero, 4, LengthGiven);
    } else if (family == AF_INET) {
        m_output->WriteUInt8(1);
        m_output->WriteData(raw, 4, LengthGiven);
    } else if (family == AF_INET6 && m_ipv6Enabled) {
        m_output->WriteUInt8(4);
        m_output->WriteData(raw, 16, LengthGiven);
    } else {
        m_output->WriteUInt8(3);
        m_output->WriteUtf8String(bound->ToTextW(false), LengthUInt8);
    }
    m_output->WriteUInt16(bound ? bound->GetPort() : 0);
}

void VSocksServer::SendReply(uint8_t code, IInternetAddress* bound)
{
    if (!m_output)
        return;
    if (m_version == 4) {
        m_output->WriteUInt8(0);
        m_output->WriteUInt8(code == 0 ? 90 : 91);
        const void* raw = nullptr;
        int length = 0;
        static const uint8_t zero[4] = {0, 0, 0, 0};
        bool v4 = bound && bound->GetFamily() == AF_INET && bound->GetRawAddress(&raw, &length);
        m_output->WriteUInt16(v4 ? bound->GetPort() : 0);
        m_output->WriteData(v4 ? raw : zero, 4, LengthGiven);
        if (code == 0)
            m_state = kComplete;
        ReleaseOwnerAndInput();
        return;
    }
    WriteSocks5Reply(code, bound);
    if (code == 0) {
        m_state = kComplete;
        ReleaseOwnerAndInput();
    }
}

bool VSocksServer::TakeOutput(IBuffer** block)
{
    *block = m_output ? TakeReadable(m_output) : nullptr;
    return *block != nullptr;
}

bool VSocksServer::TakeRemainingInput(IBuffer** block)
{
    *block = m_input ? TakeReadable(m_input) : nullptr;
    return *block != nullptr;
}
