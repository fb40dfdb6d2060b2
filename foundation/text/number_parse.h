// Integer parsers with fixed rules for sign, base, range and trailing text.
//
// Prefix parsers accept a number at the start of the text and report how
// many characters it used; what follows is not looked at. Strict parsers
// (StringTo...) accept the text only when everything after the number is
// white space; when they fail for that reason the value has already been
// stored. Leading white space and a sign are accepted as strtoull does,
// but an unsigned parser fails on a '-' before the end of its number.
// On any other failure nothing is written. Wide forms count in wchar_t.
#pragma once

#include <stddef.h>
#include <stdint.h>

class VUnicodeString;

// Prefix parsers.
bool ParseUInt32(const char* text, uint32_t* value, size_t* consumed, int base = 10);
bool ParseUInt32(const wchar_t* text, uint32_t* value, size_t* consumed, int base = 10);
bool ParseULong(const char* text, uint32_t* value, size_t* consumed, int base = 10);
bool ParseULong(const wchar_t* text, uint32_t* value, size_t* consumed, int base = 10);
bool ParseUInt64(const char* text, uint64_t* value, size_t* consumed, int base = 10);
bool ParseUInt64(const wchar_t* text, uint64_t* value, size_t* consumed, int base = 10);
bool ParseInt32(const char* text, int32_t* value, size_t* consumed);
bool ParseInt32(const wchar_t* text, int32_t* value, size_t* consumed);
bool ParseInt32(const char* text, int32_t* value);     // ignores the rest
bool ParseInt32(const wchar_t* text, int32_t* value);  // ignores the rest
bool ParseUInt16(const char* text, uint16_t* value, size_t* consumed);
bool ParseUInt16(const wchar_t* text, uint16_t* value, size_t* consumed);
bool ParseOctalULong(const char* text, uint32_t* value, size_t* consumed);
bool ParseOctalULong(const wchar_t* text, uint32_t* value, size_t* consumed);
bool ParseHexUInt32(const char* text, uint32_t* value, size_t* consumed);
bool ParseHexUInt32(const wchar_t* text, uint32_t* value, size_t* consumed);

// Strict parsers.
bool StringToUInt32(const char* text, uint32_t* value);
bool StringToUInt32(const wchar_t* text, uint32_t* value);
bool StringToULong(const char* text, uint32_t* value);
bool StringToULong(const wchar_t* text, uint32_t* value);
bool StringToUInt64(const char* text, uint64_t* value);
bool StringToUInt64(const wchar_t* text, uint64_t* value);
bool StringToInt32(const char* text, int32_t* value);
bool StringToInt32(const wchar_t* text, int32_t* value);
bool StringToUInt16(const char* text, uint16_t* value);
bool StringToUInt16(const wchar_t* text, uint16_t* value);
bool OctalStringToULong(const char* text, uint32_t* value);
bool OctalStringToULong(const wchar_t* text, uint32_t* value);
bool OctalStringToUInt32(const char* text, uint32_t* value);
bool OctalStringToUInt32(const wchar_t* text, uint32_t* value);
bool HexStringToUInt64(const char* text, uint64_t* value);
bool HexStringToUInt64(const wchar_t* text, uint64_t* value);
// 0x prefix: hexadecimal; leading 0: octal; else decimal.
bool AnyBaseStringToULong(const char* text, uint32_t* value);
bool AnyBaseStringToULong(const wchar_t* text, uint32_t* value);
bool AnyBaseStringToUInt32(const char* text, uint32_t* value);
bool AnyBaseStringToUInt32(const wchar_t* text, uint32_t* value);

// Character tests.
bool IsSpaceChar(char c);      // isspace on the byte as unsigned char
bool IsSpaceCharW(wchar_t c);  // iswspace
bool IsDigitChar(char c);
bool IsDigitChar(wchar_t c);
// Every character from position to the end of the C string is white space.
bool IsBlankFrom(const char* text, size_t position);
bool IsBlankFrom(const wchar_t* text, size_t position);
// Optional white space, optional decimal digits, optional white space.
// False for a null or empty text; white space alone is true.
bool IsDecimalNumber(const char* text);
bool IsDecimalNumber(const wchar_t* text);

// One floating-point value through a wide printf-style format ("%.2f KB/s")
// into 256 characters; a result that does not fit gives an empty string.
VUnicodeString FormatDouble(const wchar_t* format, double value);
