#include "foundation/addresses/address_factory.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <cwchar>

#include "foundation/addresses/address_family.h"
#include "foundation/text/number_parse.h"

bool IsIPv6Available()
{
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int SocketTypeForProtocol(int protocol)
{
    if (protocol == IPPROTO_TCP)
        return SOCK_STREAM;
    if (protocol == IPPROTO_UDP)
        return SOCK_DGRAM;
    return 0;
}

IInternetAddress* CreateAddressFromAddrinfo(const addrinfo* entry)
{
    if (!entry)
        return nullptr;
    VUnknownPointer<VInternetAddress> address(VInternetAddress::NewOfFamily(entry->ai_family));
    if (!address || !address->SetSockAddr(entry->ai_addr, entry->ai_addrlen))
        return nullptr;
    address->SetSocketType(entry->ai_socktype);
    address->SetProtocol(entry->ai_protocol);
    return address.Detach();
}

IInternetAddress* CreateAddressFromHostent(const hostent* entry, int index, uint16_t port)
{
    if (!entry || index < 0 || !entry->h_addr_list)
        return nullptr;
    for (int i = 0; i < index; i++)
        if (!entry->h_addr_list[i])
            return nullptr;
    const char* bytes = entry->h_addr_list[index];
    if (!bytes)
        return nullptr;
    if (entry->h_addrtype == AF_INET) {
        VUnknownPointer<VAddressIPv4> address(new VAddressIPv4());
        if (address->SetAddressBytes(bytes, entry->h_length)) {
            address->SetPort(port);
            return address.Detach();
        }
    } else if (entry->h_addrtype == AF_INET6) {
        VUnknownPointer<VAddressIPv6> address(new VAddressIPv6());
        if (address->SetAddressBytes(bytes, entry->h_length)) {
            address->SetPort(port);
            return address.Detach();
        }
    }
    return nullptr;
}

namespace {

// getaddrinfo also takes "10.1" and hexadecimal parts; a numeric IPv4 host
// here is exactly four dot-separated decimal parts.
bool HasFourDecimalParts(const char* host)
{
    if (!isdigit((unsigned char)host[0]))
        return false;
    int dots = 0;
    const char* p = host;
    for (; *p; p++) {
        if (*p != '.' && !isdigit((unsigned char)*p))
            return false;
        if (*p == '.') {
            if (!isdigit((unsigned char)p[1]))
                return false;
            if (++dots == 3)
                break;
        }
    }
    if (dots != 3)
        return false;
    for (p++; *p; p++)
        if (!isdigit((unsigned char)*p))
            return false;
    return true;
}

// Digits first: the number parser would also take a sign.
bool ParsePort(const char* text, uint16_t* port)
{
    return isdigit((unsigned char)text[0]) && StringToUInt16(text, port);
}

}  // namespace

bool ParseNumericAddress(const char* host, uint16_t port, sockaddr* storage, socklen_t* length)
{
    if (!host)
        return false;
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    addrinfo* result = nullptr;
    if (!*host) {
        hints.ai_flags = AI_PASSIVE;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(nullptr, "0", &hints, &result) != 0 || !result)
            return false;
    } else {
        hints.ai_flags = AI_NUMERICHOST;
        if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
            return false;
        if (result->ai_family == AF_INET && !HasFourDecimalParts(host)) {
            freeaddrinfo(result);
            return false;
        }
    }
    bool ok = true;
    if (storage && length) {
        if (*length < result->ai_addrlen) {
            ok = false;
        } else {
            memcpy(storage, result->ai_addr, result->ai_addrlen);
            *length = result->ai_addrlen;
            if (result->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(storage)->sin_port = htons(port);
            else if (result->ai_family == AF_INET6)
                reinterpret_cast<sockaddr_in6*>(storage)->sin6_port = htons(port);
        }
    }
    freeaddrinfo(result);
    return ok;
}

bool IsNumericAddress(const char* host)
{
    return host && *host && ParseNumericAddress(host, 0, nullptr, nullptr);
}

bool IsNumericAddressW(const wchar_t* host)
{
    return host && IsNumericAddress(VString(host).GetString());
}

bool NumericAddressesEqual(const char* a, const char* b)
{
    VUnknownPointer<IInternetAddress> x(IsNumericAddress(a) ? CreateAddressFromNumericHost(a, 0) : nullptr);
    VUnknownPointer<IInternetAddress> y(IsNumericAddress(b) ? CreateAddressFromNumericHost(b, 0) : nullptr);
    return x && y && x->Equals(y);
}

bool HostPortTextsEqual(const wchar_t* a, const wchar_t* b)
{
    VUnknownPointer<IInternetAddress> x(CreateAddressFromHostPortW(a));
    VUnknownPointer<IInternetAddress> y(CreateAddressFromHostPortW(b));
    return x && y && x->Equals(y);
}

bool SplitHostPort(const char* text, VString& host, uint16_t* port, bool* hasPort)
{
    if (!text)
        return false;
    VString s(text);
    *port = 0;
    *hasPort = false;
    int first = s.Find(':');
    int last = s.ReverseFind(':');
    if (first < 0) {
        host = s;
        return true;
    }
    if (first == last) {
        uint16_t value;
        if (!ParsePort(s.Mid(last + 1).GetString(), &value))
            return false;
        host = s.Left(first);
        *port = value;
        *hasPort = true;
        return true;
    }
    int open = s.Find('[');
    int close = s.ReverseFind(']');
    if (open < 0 && close < 0) {
        host = s;
        return true;
    }
    if (open != 0 || close < 0 || close < open)
        return false;
    host = s.Mid(open + 1, close - open - 1);
    if (last < close)
        return true;
    uint16_t value;
    if (!ParsePort(s.Mid(last + 1).GetString(), &value))
        return false;
    *port = value;
    *hasPort = true;
    return true;
}

bool SplitHostPortW(const wchar_t* text, VUnicodeString& host, uint16_t* port, bool* hasPort)
{
    if (!text)
        return false;
    VString narrowHost;
    if (!SplitHostPort(VString(text).GetString(), narrowHost, port, hasPort))
        return false;
    host = VUnicodeString(narrowHost);
    return true;
}

VUnicodeString FormatHostPortW(const wchar_t* host, const wchar_t* port)
{
    VUnicodeString h(host ? host : L"");
    VUnicodeString text;
    if (h.IsEmpty())
        text = L"[]";
    else if (wcschr(h.GetString(), L':'))
        text.FormatMessage(L"[%1]", h.GetString());
    else
        text = h;
    if (port && *port) {
        text += L":";
        text += port;
    }
    return text;
}

VString FormatHostPort(const char* host, const char* port)
{
    return VString(FormatHostPortW(VUnicodeString(host ? host : "").GetString(),
                                   VUnicodeString(port ? port : "").GetString()));
}

VUnicodeString FormatHostPortNumberW(const wchar_t* host, uint16_t port)
{
    VUnicodeString number;
    number.FormatMessage(L"%1!hu!", uintptr_t(port));
    return FormatHostPortW(host, number.GetString());
}

VString FormatHostPortNumber(const char* host, uint16_t port)
{
    return VString(FormatHostPortNumberW(VUnicodeString(host ? host : "").GetString(), port));
}

std::string NoAnswerReason(const char* host, uint16_t port, unsigned seconds, const std::string& stage)
{
    return "No answer from " + std::string(FormatHostPortNumber(host, port).GetString()) + " within " +
           std::to_string(seconds) + " seconds " + stage + ".";
}

VUnicodeString HostToFileName(const wchar_t* host, wchar_t replacement)
{
    VUnicodeString text(host ? host : L"");
    text.MakeLower();
    VString narrow(text);
    if (IsNumericAddress(narrow.GetString())) {
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost(narrow.GetString(), 0));
        if (address)
            text = address->ToTextW(false);
    }
    for (const wchar_t c : {L':', L'\\', L'/'})
        text.Replace(c, replacement);
    return text;
}

int NetmaskTextToPrefixLength(const char* text, bool* ok)
{
    *ok = false;
    if (!text)
        return 0;
    in_addr_t value = inet_addr(text);
    if (value == INADDR_NONE)
        return 0;
    uint32_t mask = ntohl(value);
    int shifts = 0;
    while (mask != 0 && shifts < 32) {
        mask <<= 1;
        shifts++;
    }
    *ok = true;
    return shifts;
}

VString PrefixLengthToNetmaskText(int bits, bool* ok)
{
    *ok = bits >= 0 && bits <= 32;
    if (!*ok)
        return VString();
    uint32_t mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
    in_addr a;
    a.s_addr = htonl(mask);
    return VString(inet_ntoa(a));
}

int ParsePrefixLength(IInternetAddress* address, const char* text, bool* ok)
{
    *ok = false;
    if (!address || !text)
        return 0;
    if (address->GetFamily() == AF_INET)
        return NetmaskTextToPrefixLength(text, ok);
    uint32_t bits;
    if (!StringToUInt32(text, &bits) || bits > 128)
        return 0;
    *ok = true;
    return int(bits);
}

IInternetAddress* CreateAddress(int family)
{
    sockaddr_in v4;
    sockaddr_in6 v6;
    switch (family) {
    case AF_INET: {
        memset(&v4, 0, sizeof v4);
        v4.sin_family = AF_INET;
        return CreateAddressForFamily(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    }
    case AF_INET6: {
        memset(&v6, 0, sizeof v6);
        v6.sin6_family = AF_INET6;
        return CreateAddressForFamily(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    }
    case AF_UNIX:
        return new VAddressUnix();
    }
    return nullptr;
}

IInternetAddress* CreateAddressFromNumericHost(const char* host, uint16_t port)
{
    sockaddr_storage storage;
    socklen_t length = sizeof storage;
    if (!ParseNumericAddress(host, port, reinterpret_cast<sockaddr*>(&storage), &length))
        return nullptr;
    IInternetAddress* address = CreateAddressForFamily(reinterpret_cast<sockaddr*>(&storage), length);
    if (address) {
        address->SetSocketType(SOCK_STREAM);
        address->SetProtocol(IPPROTO_TCP);
    }
    return address;
}

IInternetAddress* CreateAddressFromHostPort(const char* text)
{
    VString host;
    uint16_t port = 0;
    bool hasPort = false;
    if (!SplitHostPort(text, host, &port, &hasPort))
        return nullptr;
    return CreateAddressFromNumericHost(host.GetString(), port);
}

IInternetAddress* CreateAddressFromHostPortW(const wchar_t* text)
{
    if (!text)
        return nullptr;
    return CreateAddressFromHostPort(VString(text).GetString());
}
