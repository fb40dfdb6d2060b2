// Protocol names as stored in sessions and as shown: the stored names of
// the TLS variants keep their older "SSL" spelling.
#pragma once

#include "foundation/text/vstring.h"

// "Telnet/SSL" -> "Telnet/TLS", "FTP/SSL (implicit)" -> "FTP/TLS (implicit)",
// "FTP/SSL (explicit)" -> "FTP/TLS (explicit)"; other names unchanged.
VString ProtocolDisplayName(const char* storedName);
// The inverse of ProtocolDisplayName.
VString CanonicalProtocolName(const char* displayName);
