// Splitting text into tokens and joining tokens back, with quoting and
// escaping of special characters.
//
// Delimiters: any number of strings of any length, tried in array order at
// each position; the first that matches wins. Quotes: two-character strings,
// the first character opening and the second closing a stretch inside which
// delimiters are ordinary characters. The W forms are the wide twins.
#pragma once

#include <string>
#include <vector>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

// Replaces tokens with the pieces of text. skipEmpty drops empty tokens
// unless they held a quote pair; stripQuotes removes the quote characters.
// False when a quote was opened and never closed (it then runs to the end).
bool Tokenize(const VString& text, VArray<VString>& tokens, const VArray<VString>& delimiters,
              const VArray<VString>& quotes, bool skipEmpty, bool stripQuotes);
bool TokenizeW(const VUnicodeString& text, VArray<VUnicodeString>& tokens,
               const VArray<VUnicodeString>& delimiters, const VArray<VUnicodeString>& quotes,
               bool skipEmpty, bool stripQuotes);
bool Tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::vector<std::string>& delimiters, const std::vector<std::string>& quotes,
              bool skipEmpty, bool stripQuotes);
bool Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens,
              const std::vector<std::wstring>& delimiters, const std::vector<std::wstring>& quotes,
              bool skipEmpty, bool stripQuotes);

// One delimiter, no quotes, empty tokens kept: n delimiters give n + 1
// tokens, and the empty text none.
void SplitString(const char* text, VArray<VString>& tokens, char delimiter);
void SplitStringW(const wchar_t* text, VArray<VUnicodeString>& tokens, wchar_t delimiter);

// As SplitString, but double-quoted stretches hold delimiters; the quote
// characters stay in the tokens. False on an unclosed quote.
bool SplitQuotedString(const char* text, VArray<VString>& tokens, char delimiter);
bool SplitQuotedStringW(const wchar_t* text, VArray<VUnicodeString>& tokens, wchar_t delimiter);

// Joins tokens with the separator, quoting those that need it (a
// one-character quote is doubled into a pair). Empty tokens: mode 0 skips
// them, mode 1 writes an empty quote pair, mode 2 writes nothing between
// the separators (leading empty tokens vanish).
VString JoinTokens(const VArray<VString>& tokens, const VString& separator, const VString& quote,
                   const VString& specials, int mode);
VUnicodeString JoinTokensW(const VArray<VUnicodeString>& tokens, const VUnicodeString& separator,
                           const VUnicodeString& quote, const VUnicodeString& specials, int mode);

// The token unchanged when the pair is empty; quoted when the specials are
// empty or the token holds one of them. Nothing inside is escaped.
VString QuoteIfNeeded(const VString& token, const VString& quotePair, const VString& specials);
VUnicodeString QuoteIfNeededW(const VUnicodeString& token, const VUnicodeString& quotePair,
                              const VUnicodeString& specials);

// Puts the escape string before every occurrence of the special character
// (the first character of special) and of the escape's first character.
VString EscapeChars(const VString& text, const VString& special, const VString& escape);
VUnicodeString EscapeCharsW(const VUnicodeString& text, const VUnicodeString& special,
                            const VUnicodeString& escape);

// Drops each escape character (the first character of escape) and keeps the
// character after it as it is; an escaped escape stays once.
VString UnescapeChars(const VString& text, const VString& escape);
VUnicodeString UnescapeCharsW(const VUnicodeString& text, const VUnicodeString& escape);
