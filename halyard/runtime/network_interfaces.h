// The local network interfaces with their addresses and hardware addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/vstring.h"

namespace Halyard {

struct NetworkInterface {
    VString name;
    int family = 0;             // 2 IPv4, 10 IPv6
    VString address;            // numeric text
    std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
};

// Every address of the given family (0 = IPv4 and IPv6) of every interface,
// in the system's order; false with errno set when the list cannot be read.
bool EnumerateLocalInterfaces(int family, std::vector<NetworkInterface>& out);

// "00-1A-2B-3C-4D-5E"; empty for an empty address.
VString FormatHardwareAddress(const std::vector<uint8_t>& address);

// The first local address of the family, or empty when there is none.
VString GetFirstInterfaceAddress(int family);

}  // namespace Halyard
