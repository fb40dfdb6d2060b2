// The socket-address classes behind IInternetAddress: IPv4, IPv6 and Unix.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "foundation/addresses/internet_address.h"

// What every family keeps beside its socket address.
class VInternetAddress : public VUnknown<IInternetAddress> {
public:
    void SetSocketType(int type) override { m_socketType = type; }
    void SetProtocol(int protocol) override { m_protocol = protocol; }
    int GetProtocol() override { return m_protocol; }
    int GetSocketType() override { return m_socketType; }
    bool IsValid() override { return m_valid; }

    // Takes the socket address over; false when its family or length is not
    // this class's.
    virtual bool SetSockAddr(const sockaddr* address, socklen_t length) = 0;

    bool SetFromTextW(const wchar_t* text) override;
    bool SetHostW(const wchar_t* host, uint16_t port) override;
    bool SetFromHostent(const hostent* entry, int index, uint16_t port) override;
    bool SetFromAddrinfo(const addrinfo* entry) override;
    bool SetFromSockaddr(const sockaddr* address, socklen_t length) override;
    VString ToText(bool withPort) override;
    VUnicodeString ToTextW(bool withPort) override;
    bool GetRawAddress(const void** address, int* length) override;
    bool MatchesPrefix(IInternetAddress* other, int bits) override;
    bool Increment() override { return false; }
    bool LessThan(IInternetAddress*) override { return false; }

    // An empty address of the family (count 1), or null when it has no class.
    static VInternetAddress* NewOfFamily(int family);

protected:
    VInternetAddress() : m_socketType(0), m_protocol(0), m_valid(false) {}

    int m_socketType;
    int m_protocol;
    bool m_valid;
};

class VAddressIPv4 : public VInternetAddress {
public:
    VAddressIPv4();
    void SetPort(uint16_t port) override;
    VUnicodeString GetAddressText(bool withPort) override;
    bool GetAddressBytes(const void** address, int* length) override;
    uint16_t GetPort() override;
    bool GetSockAddr(const sockaddr** address, socklen_t* length) override;
    int GetFamily() override { return AF_INET; }
    bool SetSockAddr(const sockaddr* address, socklen_t length) override;
    // 4 bytes in network order.
    bool SetAddressBytes(const void* bytes, int length);

    bool Equals(IInternetAddress* other) override;
    bool MatchesPrefix(IInternetAddress* other, int bits) override;
    bool IsAny() override;
    bool IsLoopback() override;
    bool SetFromText(const char* text) override;
    bool SetHost(const char* host, uint16_t port) override;
    bool SetRawAddress(const void* bytes, int length) override;
    VUnicodeString ToTextW(bool withPort) override;
    bool Increment() override;
    bool LessThan(IInternetAddress* other) override;

private:
    sockaddr_in m_address;
};

class VAddressIPv6 : public VInternetAddress {
public:
    VAddressIPv6();
    void SetPort(uint16_t port) override;
    VUnicodeString GetAddressText(bool withPort) override;
    bool GetAddressBytes(const void** address, int* length) override;
    uint16_t GetPort() override;
    bool GetSockAddr(const sockaddr** address, socklen_t* length) override;
    int GetFamily() override { return AF_INET6; }
    bool SetSockAddr(const sockaddr* address, socklen_t length) override;
    // 16 bytes in network order.
    bool SetAddressBytes(const void* bytes, int length);

    bool Equals(IInternetAddress* other) override;
    bool MatchesPrefix(IInternetAddress* other, int bits) override;
    bool IsAny() override;
    bool IsLoopback() override;
    bool SetFromText(const char* text) override;
    bool SetHost(const char* host, uint16_t port) override;
    bool SetHostW(const wchar_t* host, uint16_t port) override;
    bool SetRawAddress(const void* bytes, int length) override;
    VUnicodeString ToTextW(bool withPort) override;
    bool Increment() override;
    bool LessThan(IInternetAddress* other) override;

private:
    sockaddr_in6 m_address;
};

// A path in the file system; it has no port.
class VAddressUnix : public VInternetAddress {
public:
    VAddressUnix();
    void SetPort(uint16_t) override {}
    VUnicodeString GetAddressText(bool withPort) override;
    bool GetAddressBytes(const void** address, int* length) override;
    uint16_t GetPort() override { return 0; }
    bool GetSockAddr(const sockaddr** address, socklen_t* length) override;
    int GetFamily() override { return AF_UNIX; }
    bool SetSockAddr(const sockaddr* address, socklen_t length) override;
    // False when the path does not fit the 108-byte path field.
    bool SetPath(const char* path);

    int GetSocketType() override { return SOCK_STREAM; }
    int GetProtocol() override { return 0; }
    bool Equals(IInternetAddress* other) override;
    bool MatchesPrefix(IInternetAddress*, int) override { return false; }
    bool IsAny() override { return false; }
    bool IsLoopback() override { return false; }
    bool SetFromText(const char* text) override;
    bool SetHost(const char*, uint16_t) override { return false; }
    bool SetHostW(const wchar_t*, uint16_t) override { return false; }
    bool SetRawAddress(const void* bytes, int length) override;
    bool GetRawAddress(const void** address, int* length) override;

private:
    sockaddr_un m_address;
    socklen_t m_length;
};
