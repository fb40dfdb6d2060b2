// ASN.1 object identifiers (X.690 content octets, optionally with the DER
// tag and length) to and from their dotted text, as GSSAPI mechanisms use.
#pragma once

#include <cstddef>

#include "foundation/text/vstring.h"

// Both refuse (answer empty) what does not follow X.690 rather than change
// it into another identifier: arcs are 32-bit numbers.
//
// Empty when the bytes cannot be read: no content, a subidentifier cut off
// or not in its shortest form, an arc past 32 bits.
VString OidToText(const unsigned char* bytes, size_t length, bool header);
// The bytes in a VString; empty unless the text is at least two dotted runs
// of decimal digits, the first 0 to 2 and, below 2, the second under 40.
VString TextToOid(const char* text, bool header);
