#include "foundation/addresses/address_family.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "foundation/text/vstring.h"

namespace {

VUnicodeString NumericText(int family, const void* bytes, bool withPort, uint16_t port)
{
    char host[INET6_ADDRSTRLEN] = {0};
    if (!inet_ntop(family, bytes, host, sizeof host))
        return VUnicodeString();
    if (!withPort)
        return VUnicodeString(host);
    VUnicodeString text;
    // The formatter reads every insert from a pointer-sized slot.
    text.FormatMessage(L"%1!hs!:%2!hu!", host, uintptr_t(port));
    return text;
}

}  // namespace

VInternetAddress* VInternetAddress::NewOfFamily(int family)
{
    switch (family) {
    case AF_INET: return new VAddressIPv4();
    case AF_INET6: return new VAddressIPv6();
    case AF_UNIX: return new VAddressUnix();
    }
    return nullptr;
}

VAddressIPv4::VAddressIPv4()
{
    memset(&m_address, 0, sizeof m_address);
    m_address.sin_family = AF_INET;
}

void VAddressIPv4::SetPort(uint16_t port)
{
    m_address.sin_port = htons(port);
}

VUnicodeString VAddressIPv4::GetAddressText(bool withPort)
{
    if (!m_valid)
        return VUnicodeString();
    return NumericText(AF_INET, &m_address.sin_addr, withPort, GetPort());
}

bool VAddressIPv4::GetAddressBytes(const void** address, int* length)
{
    if (!m_valid)
        return false;
    *address = &m_address.sin_addr;
    *length = 4;
    return true;
}

uint16_t VAddressIPv4::GetPort()
{
    return ntohs(m_address.sin_port);
}

bool VAddressIPv4::GetSockAddr(const sockaddr** address, socklen_t* length)
{
    if (!m_valid)
        return false;
    *address = reinterpret_cast<const sockaddr*>(&m_address);
    *length = sizeof m_address;
    return true;
}

bool VAddressIPv4::SetSockAddr(const sockaddr* address, socklen_t length)
{
    if (!address || address->sa_family != AF_INET || length != sizeof m_address)
        return false;
    memcpy(&m_address, address, sizeof m_address);
    m_valid = true;
    return true;
}

bool VAddressIPv4::SetAddressBytes(const void* bytes, int length)
{
    if (!bytes || length != 4)
        return false;
    memcpy(&m_address.sin_addr, bytes, 4);
    m_valid = true;
    return true;
}

VAddressIPv6::VAddressIPv6()
{
    memset(&m_address, 0, sizeof m_address);
    m_address.sin6_family = AF_INET6;
}

void VAddressIPv6::SetPort(uint16_t port)
{
    m_address.sin6_port = htons(port);
}

VUnicodeString VAddressIPv6::GetAddressText(bool withPort)
{
    if (!m_valid)
        return VUnicodeString();
    return NumericText(AF_INET6, &m_address.sin6_addr, withPort, GetPort());
}

bool VAddressIPv6::GetAddressBytes(const void** address, int* length)
{
    if (!m_valid)
        return false;
    *address = &m_address.sin6_addr;
    *length = 16;
    return true;
}

uint16_t VAddressIPv6::GetPort()
{
    return ntohs(m_address.sin6_port);
}

bool VAddressIPv6::GetSockAddr(const sockaddr** address, socklen_t* length)
{
    if (!m_valid)
        return false;
    *address = reinterpret_cast<const sockaddr*>(&m_address);
    *length = sizeof m_address;
    return true;
}

bool VAddressIPv6::SetSockAddr(const sockaddr* address, socklen_t length)
{
    if (!address || address->sa_family != AF_INET6 || length != sizeof m_address)
        return false;
    memcpy(&m_address, address, sizeof m_address);
    m_valid = true;
    return true;
}

bool VAddressIPv6::SetAddressBytes(const void* bytes, int length)
{
    if (!bytes || length != 16)
        return false;
    memcpy(&m_address.sin6_addr, bytes, 16);
    m_valid = true;
    return true;
}

VAddressUnix::VAddressUnix() : m_length(0)
{
    memset(&m_address, 0, sizeof m_address);
    m_address.sun_family = AF_UNIX;
}

VUnicodeString VAddressUnix::GetAddressText(bool)
{
    if (!m_valid)
        return VUnicodeString();
    return VUnicodeString(m_address.sun_path);
}

bool VAddressUnix::GetAddressBytes(const void** address, int* length)
{
    if (!m_valid)
        return false;
    *address = m_address.sun_path;
    *length = (int)strnlen(m_address.sun_path, sizeof m_address.sun_path);
    return true;
}

bool VAddressUnix::GetSockAddr(const sockaddr** address, socklen_t* length)
{
    if (!m_valid)
        return false;
    *address = reinterpret_cast<const sockaddr*>(&m_address);
    *length = m_length;
    return true;
}

bool VAddressUnix::SetSockAddr(const sockaddr* address, socklen_t length)
{
    const socklen_t pathOffset = offsetof(sockaddr_un, sun_path);
    if (!address || address->sa_family != AF_UNIX || length < pathOffset || length > sizeof m_address)
        return false;
    memset(&m_address, 0, sizeof m_address);
    memcpy(&m_address, address, length);
    m_length = length;
    m_valid = true;
    return true;
}

bool VAddressUnix::SetPath(const char* path)
{
    size_t n = path ? strlen(path) : 0;
    if (n >= sizeof m_address.sun_path)
        return false;
    memset(m_address.sun_path, 0, sizeof m_address.sun_path);
    memcpy(m_address.sun_path, path, n);
    m_length = sizeof m_address;
    m_valid = true;
    return true;
}

// The operations below follow the rules every family shares; the setters
// clear the address first so that a failure leaves it invalid.

bool VInternetAddress::SetFromTextW(const wchar_t* text)
{
    if (!text) {
        m_valid = false;
        return false;
    }
    return SetFromText(VString(text).GetString());
}

bool VInternetAddress::SetHostW(const wchar_t* host, uint16_t port)
{
    if (!host) {
        m_valid = false;
        return false;
    }
    return SetHost(VString(host).GetString(), port);
}

bool VInternetAddress::SetFromHostent(const hostent* entry, int index, uint16_t port)
{
    m_valid = false;
    if (GetFamily() != AF_INET || !entry || entry->h_addrtype != AF_INET || index < 0 || !entry->h_addr_list)
        return false;
    for (int i = 0; i <= index; i++)
        if (!entry->h_addr_list[i])
            return false;
    if (!SetRawAddress(entry->h_addr_list[index], entry->h_length))
        return false;
    SetPort(port);
    return true;
}

bool VInternetAddress::SetFromAddrinfo(const addrinfo* entry)
{
    m_valid = false;
    if (!entry || (GetFamily() != AF_INET && GetFamily() != AF_INET6) || entry->ai_family != GetFamily())
        return false;
    m_socketType = entry->ai_socktype;
    m_protocol = entry->ai_protocol;
    return SetFromSockaddr(entry->ai_addr, entry->ai_addrlen);
}

bool VInternetAddress::SetFromSockaddr(const sockaddr* address, socklen_t length)
{
    m_valid = false;
    return SetSockAddr(address, length);
}

VString VInternetAddress::ToText(bool withPort)
{
    return VString(ToTextW(withPort));
}

VUnicodeString VInternetAddress::ToTextW(bool withPort)
{
    return GetAddressText(withPort);
}

bool VInternetAddress::GetRawAddress(const void** address, int* length)
{
    return GetAddressBytes(address, length);
}

bool VInternetAddress::MatchesPrefix(IInternetAddress*, int)
{
    return false;
}

namespace {

// Both valid and of one family; the raw bytes of each.
bool ComparableBytes(IInternetAddress* self, IInternetAddress* other, const uint8_t** a, const uint8_t** b,
                     int* length)
{
    if (!self->IsValid() || !other || other->GetFamily() != self->GetFamily() || !other->IsValid())
        return false;
    int otherLength = 0;
    if (!self->GetRawAddress(reinterpret_cast<const void**>(a), length) ||
        !other->GetRawAddress(reinterpret_cast<const void**>(b), &otherLength) || otherLength != *length)
        return false;
    return true;
}

bool PortsMatch(IInternetAddress* self, IInternetAddress* other)
{
    uint16_t p = self->GetPort(), q = other->GetPort();
    return p == 0 || q == 0 || p == q;
}

bool PrefixEquals(const uint8_t* a, const uint8_t* b, int length, int bits)
{
    if (bits < 0)
        bits = 0;
    if (bits > length * 8)
        bits = length * 8;
    int whole = bits / 8;
    if (memcmp(a, b, whole) != 0)
        return false;
    int rest = bits % 8;
    if (rest == 0)
        return true;
    uint8_t mask = uint8_t(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

bool AddressEquals(IInternetAddress* self, IInternetAddress* other, int bits)
{
    const uint8_t* a;
    const uint8_t* b;
    int length;
    if (!ComparableBytes(self, other, &a, &b, &length) || !PortsMatch(self, other))
        return false;
    return PrefixEquals(a, b, length, bits);
}

}  // namespace

bool VAddressIPv4::Equals(IInternetAddress* other)
{
    return AddressEquals(this, other, 32);
}

bool VAddressIPv4::MatchesPrefix(IInternetAddress* other, int bits)
{
    return AddressEquals(this, other, bits);
}

bool VAddressIPv4::IsAny()
{
    return m_valid && m_address.sin_addr.s_addr == htonl(INADDR_ANY);
}

bool VAddressIPv4::IsLoopback()
{
    return m_valid && (ntohl(m_address.sin_addr.s_addr) >> 24) == 127;
}

bool VAddressIPv4::SetFromText(const char* text)
{
    m_valid = false;
    VString host;
    uint16_t port = 0;
    bool hasPort = false;
    if (!text || !SplitHostPort(text, host, &port, &hasPort))
        return false;
    return SetHost(host.GetString(), port);
}

bool VAddressIPv4::SetHost(const char* host, uint16_t port)
{
    m_valid = false;
    SetPort(port);
    if (!host)
        return false;
    in_addr_t value = inet_addr(host);
    // The error value is also 255.255.255.255, which is therefore refused.
    if (value == INADDR_NONE)
        return false;
    m_address.sin_addr.s_addr = value;
    m_valid = true;
    return true;
}

bool VAddressIPv4::SetRawAddress(const void* bytes, int length)
{
    return SetAddressBytes(bytes, length);
}

VUnicodeString VAddressIPv4::ToTextW(bool withPort)
{
    if (!m_valid)
        return VUnicodeString();
    VUnicodeString host(inet_ntoa(m_address.sin_addr));
    if (!withPort)
        return host;
    VUnicodeString text;
    text.FormatMessage(L"%1:%2!hu!", host.GetString(), uintptr_t(GetPort()));
    return text;
}

bool VAddressIPv4::Increment()
{
    uint32_t value = ntohl(m_address.sin_addr.s_addr);
    if (!m_valid || value == 0xFFFFFFFFu)
        return false;
    m_address.sin_addr.s_addr = htonl(value + 1);
    return true;
}

bool VAddressIPv4::LessThan(IInternetAddress* other)
{
    const uint8_t* a;
    const uint8_t* b;
    int length;
    if (!ComparableBytes(this, other, &a, &b, &length))
        return false;
    return memcmp(a, b, 4) < 0;  // network order compares like the host-order number
}

bool VAddressIPv6::Equals(IInternetAddress* other)
{
    return AddressEquals(this, other, 128);
}

bool VAddressIPv6::MatchesPrefix(IInternetAddress* other, int bits)
{
    return AddressEquals(this, other, bits);
}

bool VAddressIPv6::IsAny()
{
    return m_valid && IN6_IS_ADDR_UNSPECIFIED(&m_address.sin6_addr);
}

bool VAddressIPv6::IsLoopback()
{
    return m_valid && IN6_IS_ADDR_LOOPBACK(&m_address.sin6_addr);
}

bool VAddressIPv6::SetFromText(const char* text)
{
    m_valid = false;
    VString host;
    uint16_t port = 0;
    bool hasPort = false;
    if (!text || !SplitHostPort(text, host, &port, &hasPort))
        return false;
    return SetHost(host.GetString(), port);
}

bool VAddressIPv6::SetHost(const char* host, uint16_t port)
{
    m_valid = false;
    if (!host)
        return false;
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_INET6;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    bool ok = SetFromAddrinfo(result);
    freeaddrinfo(result);
    if (ok)
        SetPort(port);
    return ok;
}

bool VAddressIPv6::SetHostW(const wchar_t* host, uint16_t port)
{
    return VInternetAddress::SetHostW(host, port);
}

bool VAddressIPv6::SetRawAddress(const void* bytes, int length)
{
    return SetAddressBytes(bytes, length);
}

VUnicodeString VAddressIPv6::ToTextW(bool withPort)
{
    if (!m_valid)
        return VUnicodeString();
    char host[1025];
    char service[32];
    int flags = NI_NUMERICHOST | (withPort ? NI_NUMERICSERV : 0);
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address, host, sizeof host,
                    withPort ? service : nullptr, withPort ? sizeof service : 0, flags) != 0)
        return VUnicodeString();
    if (!withPort)
        return VUnicodeString(host);
    VUnicodeString text;
    text.FormatMessage(L"[%1!hs!]:%2!hu!", host, uintptr_t(GetPort()));
    return text;
}

bool VAddressIPv6::Increment()
{
    if (!m_valid)
        return false;
    uint8_t* bytes = m_address.sin6_addr.s6_addr;
    int i = 15;
    while (i >= 0 && bytes[i] == 0xFF)
        i--;
    if (i < 0)
        return false;
    bytes[i]++;
    for (int j = i + 1; j < 16; j++)
        bytes[j] = 0;
    return true;
}

bool VAddressIPv6::LessThan(IInternetAddress* other)
{
    const uint8_t* a;
    const uint8_t* b;
    int length;
    if (!ComparableBytes(this, other, &a, &b, &length))
        return false;
    return memcmp(a, b, 16) < 0;
}

bool VAddressUnix::Equals(IInternetAddress* other)
{
    if (!other || other->GetFamily() != AF_UNIX || !other->IsValid() || !m_valid)
        return false;
    const void* path;
    int length;
    if (!other->GetRawAddress(&path, &length))
        return false;
    return strncmp(m_address.sun_path, static_cast<const char*>(path), sizeof m_address.sun_path) == 0;
}

bool VAddressUnix::SetFromText(const char* text)
{
    m_valid = false;
    if (!text)
        return false;
    // At most the field's 108 bytes; a path of exactly that length has no NUL.
    memset(m_address.sun_path, 0, sizeof m_address.sun_path);
    memcpy(m_address.sun_path, text, strnlen(text, sizeof m_address.sun_path));
    m_length = sizeof m_address;
    m_valid = true;
    return true;
}

bool VAddressUnix::SetRawAddress(const void* bytes, int length)
{
    if (!bytes || length < 0 || length > int(sizeof m_address.sun_path))
        return false;
    memset(m_address.sun_path, 0, sizeof m_address.sun_path);
    memcpy(m_address.sun_path, bytes, length);
    m_length = sizeof m_address;
    m_valid = true;
    return true;
}

bool VAddressUnix::GetRawAddress(const void** address, int* length)
{
    if (!m_valid)
        return false;
    *address = m_address.sun_path;
    *length = sizeof m_address.sun_path;
    return true;
}
