// Debug dumps of binary data: lines of 16 bytes as hexadecimal and as text.
#pragma once

#include "foundation/text/vstring.h"

// Each line: "%1!08d! | " with the decimal offset (when withOffsets), then
// "%1!02x! " per byte, a blank, the bytes as characters (below 0x20, above
// 0x7E and '%' show as '.'), then lineEnd (null = "\n"). The last line is
// padded with three blanks per missing byte and the characters with blanks.
VString FormatHexDump(const void* bytes, unsigned length, bool withOffsets,
                      const char* lineEnd = nullptr);
