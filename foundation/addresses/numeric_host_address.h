// Socket addresses from numeric host texts.
#pragma once

#include <cstdint>

#include "foundation/addresses/internet_address.h"

// A new address (count 1) for a numeric IPv4 address of four decimal parts
// or a numeric IPv6 address, with the port; an empty host gives the
// unspecified IPv4 address. Null for any other text.
IInternetAddress* CreateAddressFromNumericHostW(const wchar_t* host, uint16_t port);
