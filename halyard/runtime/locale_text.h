// Multibyte conversion in the current locale behind the Windows-style
// interface the text transformer calls; the code page and flags are ignored.
#pragma once

#include <cstdint>

namespace Halyard {

// A length of -1 takes the text with its terminating NUL. With a count of 0
// the result is the room the conversion needs (0 for an invalid or cut-off
// sequence); a buffer too small sets 0xE10C0007 as the last error and gives 0.
int MultiByteToWide(uint32_t codePage, uint32_t flags, const char* bytes, int length, wchar_t* out, int count);
int WideToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* text, int length, char* out, int size);

// Code page -1: whether the byte alone starts an incomplete sequence of the
// current locale; otherwise the Shift-JIS lead-byte ranges.
bool IsLeadByte(int codePage, uint8_t byte);

}  // namespace Halyard
