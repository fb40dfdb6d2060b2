// File-name wildcards: a shell-style matcher on wide texts and a DOS-style
// matcher on narrow texts, with their helpers.
#pragma once

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// "*", "?", "[set]" with "!" or "^" negation and ranges, "\" escapes. A name
// that begins with "." needs a pattern that begins with "." too.
bool MatchWildcard(const wchar_t* pattern, const wchar_t* name, bool caseSensitive);

// Index of the first "?", "*" or "[" not escaped by a backslash, or -1.
int FindUnescapedWildcard(const wchar_t* text);

// Removes the escaping backslashes; a backslash at the very end stays.
void UnescapeWildcardText(VUnicodeString& text);

// True when the text holds "*" or "?".
bool ContainsWildcard(const char* text);

// DOS-style: base name and extension are matched apart ("*.*" also matches a
// name without a dot).
bool MatchFileNameWildcard(const char* pattern, const char* name, bool caseSensitive);

// Splits at the last "." unless the last "*" stands more than one character
// after it.
void SplitBaseAndExtension(const char* text, VString& base, VString& extension);

// One part of a DOS-style pattern; a star takes the first occurrence of the
// text after it, without backtracking.
bool MatchDosPattern(const char* pattern, const char* name);

// Points just after the last "." of the whole text, or to an empty text.
const char* GetFileExtension(const char* text);
