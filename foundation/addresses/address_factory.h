// Making socket-address objects from what the platform's look-ups return.
#pragma once

#include <netdb.h>

#include <string>

#include "foundation/addresses/internet_address.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// True when an IPv6 stream socket can be created (it is closed at once).
bool IsIPv6Available();

// Stream sockets for 6 (TCP), datagram sockets for 17 (UDP), else 0.
int SocketTypeForProtocol(int protocol);

// A new address (count 1) of the entry's family with its socket address,
// socket type and protocol; null for a family without a class or an entry
// whose address does not fit.
IInternetAddress* CreateAddressFromAddrinfo(const addrinfo* entry);

// A new address of the entry's type holding its address at `index` and the
// port; null when the type is unsupported or the index has no address.
IInternetAddress* CreateAddressFromHostent(const hostent* entry, int index, uint16_t port);

// Numeric hosts and host:port texts.

// True when `host` is a numeric IPv4 address of four decimal parts or a
// numeric IPv6 address; an empty host is the passive any-address. With
// storage and *length given, the address and port (network order) are
// copied there and *length set; false when the storage is too small.
bool ParseNumericAddress(const char* host, uint16_t port, sockaddr* storage, socklen_t* length);
bool IsNumericAddress(const char* host);   // false for an empty host
bool IsNumericAddressW(const wchar_t* host);
bool NumericAddressesEqual(const char* a, const char* b);
bool HostPortTextsEqual(const wchar_t* a, const wchar_t* b);

// "example:22", "::1", "[::1]:2222" and "[::1]" split into host and port;
// false for a bad port, unbalanced brackets or a colon with nothing after it.
bool SplitHostPort(const char* text, VString& host, uint16_t* port, bool* hasPort);
bool SplitHostPortW(const wchar_t* text, VUnicodeString& host, uint16_t* port, bool* hasPort);

// "[]" for an empty host, "[host]" for one with a colon, then ":port" when
// the port text is not empty.
VUnicodeString FormatHostPortW(const wchar_t* host, const wchar_t* port);
VString FormatHostPort(const char* host, const char* port);
VUnicodeString FormatHostPortNumberW(const wchar_t* host, uint16_t port);
VString FormatHostPortNumber(const char* host, uint16_t port);
// "No answer from host:port within N seconds <stage>.", the reason given
// when a server stops answering; stage says what was awaited.
std::string NoAnswerReason(const char* host, uint16_t port, unsigned seconds, const std::string& stage);

// The host in lower case (a numeric one in its canonical form) with ':', '\'
// and '/' replaced by `replacement`.
VUnicodeString HostToFileName(const wchar_t* host, wchar_t replacement);

// Prefix lengths and netmasks.
int ParsePrefixLength(IInternetAddress* address, const char* text, bool* ok);
VString PrefixLengthToNetmaskText(int bits, bool* ok);
int NetmaskTextToPrefixLength(const char* text, bool* ok);

// New addresses, count 1, or null.
// A default address of the family: 0.0.0.0 or :: port 0 (valid), or an
// empty Unix address.
IInternetAddress* CreateAddress(int family);
IInternetAddress* CreateAddressFromNumericHost(const char* host, uint16_t port);
IInternetAddress* CreateAddressFromHostPort(const char* text);
IInternetAddress* CreateAddressFromHostPortW(const wchar_t* text);
