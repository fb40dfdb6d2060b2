// Socket addresses behind one reference-counted interface.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IInternetAddress : public IUnknown {
public:
    virtual void SetPort(uint16_t port) = 0;
    virtual void SetSocketType(int type) = 0;
    virtual void SetProtocol(int protocol) = 0;
    // The numeric host ("%1:%2!hu!" with the port); empty without an address.
    virtual VUnicodeString GetAddressText(bool withPort) = 0;
    // The raw address (4 bytes for IPv4); false without an address.
    virtual bool GetAddressBytes(const void** address, int* length) = 0;
    // Host byte order.
    virtual uint16_t GetPort() = 0;
    // The socket address (16 bytes for IPv4); false without an address.
    virtual bool GetSockAddr(const sockaddr** address, socklen_t* length) = 0;
    virtual int GetFamily() = 0;
    virtual int GetProtocol() = 0;

    virtual bool IsValid() = 0;
    // Same class and address; a port of 0 on either side matches any port.
    virtual bool Equals(IInternetAddress* other) = 0;
    // Equals on the first `bits` bits of both addresses.
    virtual bool MatchesPrefix(IInternetAddress* other, int bits) = 0;
    virtual bool IsAny() = 0;
    virtual bool IsLoopback() = 0;
    // The setters below clear the address first and leave it invalid on failure.
    // "host:port", "[v6]:port", a bare host, or a path for Unix addresses.
    virtual bool SetFromText(const char* text) = 0;
    virtual bool SetFromTextW(const wchar_t* text) = 0;
    // A numeric host of the class's family.
    virtual bool SetHost(const char* host, uint16_t port) = 0;
    virtual bool SetHostW(const wchar_t* host, uint16_t port) = 0;
    virtual bool SetFromHostent(const hostent* entry, int index, uint16_t port) = 0;
    virtual bool SetFromAddrinfo(const addrinfo* entry) = 0;
    virtual bool SetFromSockaddr(const sockaddr* address, socklen_t length) = 0;
    // 4 or 16 bytes, or a path; a wrong length leaves the address as it was.
    virtual bool SetRawAddress(const void* bytes, int length) = 0;
    // "1.2.3.4:22", "[::1]:22", or the path; empty when invalid.
    virtual VString ToText(bool withPort) = 0;
    virtual VUnicodeString ToTextW(bool withPort) = 0;
    // As GetAddressBytes, except that a Unix address gives its whole 108-byte
    // path field.
    virtual bool GetRawAddress(const void** address, int* length) = 0;
    virtual int GetSocketType() = 0;
    // The next address; false at the top of the range or without an address.
    virtual bool Increment() = 0;
    virtual bool LessThan(IInternetAddress* other) = 0;
};

// A new address (count 1) of the socket address's family, set from it; null
// when the family is not IPv4, IPv6 or Unix or the length does not fit.
// Defined with the other factories (address_factory.h).
IInternetAddress* CreateAddressForFamily(const sockaddr* address, socklen_t length);
