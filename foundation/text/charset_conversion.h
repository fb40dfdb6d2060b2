// Character-set conversion on character buffers.
//
// UTF-8 <-> wide: an own codec over UTF-16 code units held in wchar_t
// (characters beyond U+FFFF as surrogate pairs).
// Locale <-> wide: the C library's restartable conversions under the process
// locale (LC_CTYPE); characters the locale cannot represent become "?".
//
// Both sides work in two passes: count to size the output, then write into it.
// The string forms that return VString / VUnicodeString are in utf8_strings.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

// Raised by the UTF-8 codec for input that cannot be converted.
class IllegalSequence : public std::exception {
};

// Decodes one UTF-8 character. Returns the bytes used (1 to 4), or 0 when
// nothing is available or the sequence is incomplete. A stray continuation
// byte decodes to the code point of the same value; overlong forms and encoded
// surrogates are accepted as they decode. Raises IllegalSequence.
size_t DecodeUTF8Char(uint32_t* codePoint, const unsigned char* input, size_t available);

// Decodes UTF-8 into UTF-16 units. With capacity 0 (output may be null) it
// only counts. Stops quietly at an incomplete tail, which stays unconsumed.
// Raises std::overflow_error("VDecodeUTF8") when the output fills before the
// input is used up, and IllegalSequence.
void VDecodeUTF8(wchar_t* output, size_t capacity, size_t* produced,
                 const char* input, size_t length, size_t* consumed);

// Encodes UTF-16 units as UTF-8. With capacity 0 it returns the bytes needed;
// otherwise it writes only whole sequences that fit and returns the bytes
// written, `consumed` showing where it stopped. A high surrogate not followed
// by a low one raises IllegalSequence; a lone low surrogate is written as a
// three-byte sequence.
size_t VEncodeUTF8(char* output, size_t capacity, const wchar_t* input, size_t length,
                   size_t* consumed);

// Encodes a wide C string into `output` (of `size` bytes, terminator
// included). Returns the bytes written, 0 on IllegalSequence.
size_t UnicodeToUtf8(char* output, size_t size, const wchar_t* text, size_t* consumed);

// Wide characters the locale bytes decode to; 0 when any sequence is invalid
// or incomplete.
size_t CountLocaleChars(const char* input, size_t length);

// True when the bytes decode in the locale and encode back to the very same
// bytes: text the locale's conversions keep whole, never shorten or alter.
bool IsLocaleText(const char* input, size_t length);

// True when every byte is ASCII, which every locale and UTF-8 read as itself.
bool IsAsciiText(const char* input, size_t length);
bool IsAsciiText(const wchar_t* input, size_t count);

// Bytes the wide characters encode to in the locale, an unconvertible
// character counting 1.
size_t CountLocaleBytes(const wchar_t* input, size_t count);

// Returns the characters written; 0 on an invalid or incomplete sequence.
// Raises std::overflow_error("VConvertFromLocale") when the output fills
// before the input is used up.
size_t VConvertFromLocale(wchar_t* output, size_t capacity, const char* input, size_t length);

// Returns the bytes written; an unrepresentable character is written as "?".
// Raises std::overflow_error("VConvertToLocale") when a converted character
// does not fit.
size_t VConvertToLocale(char* output, size_t capacity, const wchar_t* input, size_t count);
