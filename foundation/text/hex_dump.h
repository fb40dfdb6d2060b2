// Bytes as hexadecimal text and back, and debug dumps of binary data.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

const unsigned kHexReverse = 1;   // last byte first
const unsigned kHexUpper = 2;     // "0A" rather than "0a"

// "0a:ff:3c"; empty for no bytes.
VString FormatHexBytes(const uint8_t* bytes, unsigned count, unsigned flags);

// 0-15 for a hexadecimal digit of either case, else -1.
int HexDigitValue(char c);

const int kHexDecodeStrict = 0;
const int kHexDecodeSkipSpace = 1;     // white space may stand before a pair
const int kHexDecodeSkipOther = 2;     // any non-hex character may
// Bytes decoded from `count` characters (counted only when out is null); 0
// for an incomplete or invalid pair or when capacity would be exceeded.
unsigned HexDecode(const char* text, unsigned count, uint8_t* out, unsigned capacity, int mode);

// Debug dump, lines of 16 bytes. Each line: "%1!08d! | " with the decimal
// offset (when withOffsets), then "%1!02x! " per byte, a blank, the bytes as
// characters (below 0x20, above 0x7E and '%' show as '.'), then lineEnd
// (null = "\n"). The last line is padded with three blanks per missing byte
// and the characters with blanks.
VString FormatHexDump(const void* bytes, unsigned length, bool withOffsets, const char* lineEnd = nullptr);
