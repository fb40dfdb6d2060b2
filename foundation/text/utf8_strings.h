// String forms of the UTF-8 conversions: they size the result with the
// codec's counting pass, write into the reserved room, and turn the codec's
// exceptions into results.
#pragma once

#include <cstddef>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// The longest correctly decoded prefix: an illegal sequence ends the text
// there, an incomplete tail is dropped.
VUnicodeString Utf8ToUnicode(const char* input, size_t length, size_t* consumed);
VUnicodeString Utf8ToUnicode(const char* input, size_t length);
// True on success; false on any error, `output` left as it was.
bool Utf8ToUnicode(const char* input, size_t length, VUnicodeString& output);

// Empty on a high surrogate without its low surrogate.
VString UnicodeToUtf8(const wchar_t* text, size_t length);
// True on success, false on a high surrogate without its low surrogate.
bool UnicodeToUtf8(const wchar_t* text, size_t length, VString& output);

// Locale text to UTF-8, through a VUnicodeString.
VString LocaleToUtf8(const char* text, size_t length);
