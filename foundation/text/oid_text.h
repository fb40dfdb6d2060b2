// ASN.1 object identifiers (X.690 content octets, optionally with the DER
// tag and length) to and from their dotted text, as GSSAPI mechanisms use.
#pragma once

#include <cstddef>

#include "foundation/text/vstring.h"

// Empty when the bytes cannot be read.
VString OidToText(const unsigned char* bytes, size_t length, bool header);
// The bytes in a VString; empty when the text is not at least two
// non-empty dotted components.
VString TextToOid(const char* text, bool header);
