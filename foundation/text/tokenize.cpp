// Tokenizing, joining, quoting and escaping over both string widths and
// over the standard strings the configuration store parses with.
#include "foundation/text/tokenize.h"

namespace {

// The few operations the algorithms need, per string and array type.
inline int Length(const VString& s) { return s.GetLength(); }
inline int Length(const VUnicodeString& s) { return s.GetLength(); }
inline int Length(const std::string& s) { return (int)s.size(); }
inline int Length(const std::wstring& s) { return (int)s.size(); }
// The pointer refers to the string's own storage, so it holds only while that string is not
// changed. The algorithms below read from unchanged inputs and append to a separate result.
inline const char* Chars(const VString& s) { return s.GetString(); }
inline const wchar_t* Chars(const VUnicodeString& s) { return s.GetString(); }
inline const char* Chars(const std::string& s) { return s.data(); }
inline const wchar_t* Chars(const std::wstring& s) { return s.data(); }
inline void AppendN(VString& s, const char* p, int n) { s.Append(p, n); }
inline void AppendN(VUnicodeString& s, const wchar_t* p, int n) { s.Append(p, n); }
inline void AppendN(std::string& s, const char* p, int n) { s.append(p, (size_t)n); }
inline void AppendN(std::wstring& s, const wchar_t* p, int n) { s.append(p, (size_t)n); }
// Emptied, keeping the kind.
inline void Clear(VString& s) { s.Empty(); }
inline void Clear(VUnicodeString& s) { s.Empty(); }
inline void Clear(std::string& s) { s.clear(); }
inline void Clear(std::wstring& s) { s.clear(); }
// A string of the text's kind, so tokens of a secure text stay secure.
inline VString Like(const VString& s) { return VString("", 0, s.GetKind()); }
inline VUnicodeString Like(const VUnicodeString& s) { return VUnicodeString(L"", 0, s.GetKind()); }
inline std::string Like(const std::string&) { return std::string(); }
inline std::wstring Like(const std::wstring&) { return std::wstring(); }

// Both array types report their size as unsigned int, so one loop form serves them both.
template <class S>
inline unsigned int Count(const VArray<S>& a) { return a.GetCount(); }
template <class S>
inline unsigned int Count(const std::vector<S>& a) { return (unsigned int)a.size(); }
template <class S>
inline void Clear(VArray<S>& a) { a.RemoveAll(); }
template <class S>
inline void Clear(std::vector<S>& a) { a.clear(); }
template <class S>
inline void Add(VArray<S>& a, const S& s) { a.Add(s); }
template <class S>
inline void Add(std::vector<S>& a, const S& s) { a.push_back(s); }

// Reads n characters from both sides without looking for an end; the caller checks first that both
// are long enough.
template <class C>
bool Equal(const C* a, const C* b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// One pass over the text that copies runs, not single characters: start marks the first character
// not yet copied, and current gathers the token's runs. With delimiter , and quote pair "" and
// stripQuotes, the text a,"b,c" gives a at index 1, moves start to 3 at the opening quote, copies
// b,c at the closing quote at index 6, and adds it as the second token after the loop.
template <class C, class S, class A>
bool TokenizeT(const S& text, A& tokens, const A& delimiters, const A& quotes, bool skipEmpty,
               bool stripQuotes)
{
    // Emptied before delimiters and quotes are read, so tokens must be a different array from
    // both.
    Clear(tokens);
    const int length = Length(text);
    // Empty text gives no token at all, even with skipEmpty false; without this exit the code
    // after the loop would add one empty token.
    if (length == 0)
        return true;
    const C* t = Chars(text);
    S current = Like(text);
    int start = 0;
    int open = -1;  // index of the open quote pair
    C closing = 0;
    bool dropEmpty = skipEmpty;
    int i = 0;
    while (i < length) {
        C c = t[i];
        // Inside quotes just the closing character matters; delimiters and the openers of other
        // pairs pass as ordinary text, so pairs do not nest.
        if (open >= 0) {
            if (c == closing) {
                // Stripping ends the run before the quote and restarts after it. Without
                // stripping, the quote stays part of the run and nothing needs copying yet.
                if (stripQuotes) {
                    AppendN(current, t + start, i - start);
                    start = i + 1;
                }
                open = -1;
            }
            i++;
            continue;
        }
        bool matched = false;
        // Quotes are tried before delimiters, so a character that opens a pair cannot also start a
        // delimiter. A quote may open in the middle of a token: with stripping, a"b"c becomes abc.
        for (unsigned int q = 0; q < Count(quotes); q++) {
            const S& pair = quotes[q];
            int n = Length(pair);
            if (n == 0 || Chars(pair)[0] != c)
                continue;
            if (stripQuotes) {
                AppendN(current, t + start, i - start);
                start = i + 1;
            }
            open = (int)q;
            // A pair of one character closes with the same character that opened it; characters
            // past the second are ignored.
            closing = Chars(pair)[n >= 2 ? 1 : 0];
            dropEmpty = false;  // a token that had quotes is never dropped
            matched = true;
            break;
        }
        if (matched) {
            i++;
            continue;
        }
        for (unsigned int d = 0; d < Count(delimiters); d++) {
            const S& delimiter = delimiters[d];
            int g = Length(delimiter);
            // An empty delimiter must be skipped: it would match everywhere and advance i by
            // nothing, so the loop would not end. The length test keeps Equal from reading past
            // the text.
            if (g == 0 || length - i < g || !Equal(t + i, Chars(delimiter), g))
                continue;
            AppendN(current, t + start, i - start);
            // Tested after the last run is in current, since until then the token may look empty
            // while its text is still uncopied.
            if (!(dropEmpty && Length(current) == 0))
                Add(tokens, current);
            Clear(current);
            start = i + g;
            // The exemption a quote pair earned covers one token, so the next one starts from the
            // caller's choice again.
            dropEmpty = skipEmpty;
            i += g;
            matched = true;
            break;
        }
        if (!matched)
            i++;
    }
    // The text after the last delimiter is a token too: a, split at the comma gives a and an empty
    // token, unless skipEmpty drops the latter.
    AppendN(current, t + start, length - start);
    if (!(dropEmpty && Length(current) == 0))
        Add(tokens, current);
    // On an unclosed quote the tokens are still filled in, the last one running to the end of the
    // text.
    return open < 0;
}

// Specials are a set of single characters, any of which triggers the quoting. With pair () and a
// space as the special, a b becomes (a b) while ab is returned as it is.
template <class C, class S>
S QuoteIfNeededT(const S& token, const S& quotePair, const S& specials)
{
    int pairLength = Length(quotePair);
    if (pairLength == 0)
        return token;
    // Empty specials mean quote regardless, which also skips the scan.
    bool quote = Length(specials) == 0;
    for (int i = 0; !quote && i < Length(token); i++) {
        for (int j = 0; j < Length(specials); j++) {
            if (Chars(token)[i] == Chars(specials)[j]) {
                quote = true;
                break;
            }
        }
    }
    if (!quote)
        return token;
    S result = Like(token);
    AppendN(result, Chars(quotePair), 1);
    AppendN(result, Chars(token), Length(token));
    // A pair of one character is used on both sides.
    AppendN(result, Chars(quotePair) + (pairLength >= 2 ? 1 : 0), 1);
    return result;
}

// For the tokens a, empty, b with separator , and quote ", where the specials match neither
// letter, mode 0 gives a,b, mode 1 gives a,"",b and mode 2 gives a,,b.
template <class C, class S>
S JoinTokensT(const VArray<S>& tokens, const S& separator, const S& quote, const S& specials,
              int mode)
{
    S result;
    if (tokens.GetCount() == 0)
        return result;
    S pair = quote;
    // Mode 1 writes the pair whole for an empty token, so a single quote character has to be
    // doubled here first.
    if (Length(quote) == 1)
        AppendN(pair, Chars(quote), 1);
    int size = 1;
    for (const S& token : tokens)
        size += Length(token) + Length(separator);
    result.Reallocate(size);  // quotes grow it further as needed
    for (const S& token : tokens) {
        if (Length(token) == 0 && mode != 1 && mode != 2)
            continue;
        // The separator goes in front of a token, and not before something has been written, so
        // the result does not begin with one of its own.
        if (Length(result) != 0)
            result += separator;
        // An empty token in mode 2 reaches this point and adds nothing, which leaves just the
        // separator written above.
        if (Length(token) != 0)
            result += QuoteIfNeededT<C>(token, pair, specials);
        else if (mode == 1)
            result += pair;
    }
    return result;
}

template <class C, class S>
S EscapeCharsT(const S& text, const S& special, const S& escape)
{
    S result = Like(text);
    const bool haveSpecial = Length(special) != 0;
    const bool haveEscape = Length(escape) != 0;
    for (int i = 0; i < Length(text); i++) {
        C c = Chars(text)[i];
        // Just the first characters are compared, but the whole escape string is inserted.
        // UnescapeCharsT drops single characters, so the round trip needs an escape of one
        // character.
        if ((haveEscape && c == Chars(escape)[0]) || (haveSpecial && c == Chars(special)[0]))
            AppendN(result, Chars(escape), Length(escape));
        AppendN(result, &c, 1);
    }
    return result;
}

// Turns a\,b\\c back into a,b\c when the escape is \. An escape character at the very end has
// nothing to protect and is dropped.
template <class C, class S>
S UnescapeCharsT(const S& text, const S& escape)
{
    if (Length(escape) == 0)
        return text;
    S result = Like(text);
    const C e = Chars(escape)[0];
    bool escaped = false;
    for (int i = 0; i < Length(text); i++) {
        C c = Chars(text)[i];
        // The second of two escape characters in a row fails this test, so it is copied and clears
        // the flag.
        if (c == e && !escaped) {
            escaped = true;
            continue;
        }
        AppendN(result, &c, 1);
        escaped = false;
    }
    return result;
}

}  // namespace

bool Tokenize(const VString& text, VArray<VString>& tokens, const VArray<VString>& delimiters,
              const VArray<VString>& quotes, bool skipEmpty, bool stripQuotes)
{
    return TokenizeT<char>(text, tokens, delimiters, quotes, skipEmpty, stripQuotes);
}

bool TokenizeW(const VUnicodeString& text, VArray<VUnicodeString>& tokens,
               const VArray<VUnicodeString>& delimiters, const VArray<VUnicodeString>& quotes,
               bool skipEmpty, bool stripQuotes)
{
    return TokenizeT<wchar_t>(text, tokens, delimiters, quotes, skipEmpty, stripQuotes);
}

bool Tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::vector<std::string>& delimiters, const std::vector<std::string>& quotes,
              bool skipEmpty, bool stripQuotes)
{
    return TokenizeT<char>(text, tokens, delimiters, quotes, skipEmpty, stripQuotes);
}

bool Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens,
              const std::vector<std::wstring>& delimiters, const std::vector<std::wstring>& quotes,
              bool skipEmpty, bool stripQuotes)
{
    return TokenizeT<wchar_t>(text, tokens, delimiters, quotes, skipEmpty, stripQuotes);
}

void SplitString(const char* text, VArray<VString>& tokens, char delimiter)
{
    VArray<VString> delimiters(1);
    delimiters.Add(VString(delimiter));
    // Without quote pairs nothing can stay open, so the result is true and can be ignored.
    Tokenize(VString(text), tokens, delimiters, VArray<VString>(), false, false);
}

void SplitStringW(const wchar_t* text, VArray<VUnicodeString>& tokens, wchar_t delimiter)
{
    VArray<VUnicodeString> delimiters(1);
    delimiters.Add(VUnicodeString(delimiter));
    TokenizeW(VUnicodeString(text), tokens, delimiters, VArray<VUnicodeString>(), false, false);
}

// With a comma as delimiter, x,"a,b" gives x and "a,b", the second with its quotes still on.
bool SplitQuotedString(const char* text, VArray<VString>& tokens, char delimiter)
{
    VArray<VString> delimiters(1);
    delimiters.Add(VString(delimiter));
    VArray<VString> quotes(1);
    quotes.Add(VString("\"\""));
    return Tokenize(VString(text), tokens, delimiters, quotes, false, false);
}

bool SplitQuotedStringW(const wchar_t* text, VArray<VUnicodeString>& tokens, wchar_t delimiter)
{
    VArray<VUnicodeString> delimiters(1);
    delimiters.Add(VUnicodeString(delimiter));
    VArray<VUnicodeString> quotes(1);
    quotes.Add(VUnicodeString(L"\"\""));
    return TokenizeW(VUnicodeString(text), tokens, delimiters, quotes, false, false);
}

VString JoinTokens(const VArray<VString>& tokens, const VString& separator, const VString& quote,
                   const VString& specials, int mode)
{
    return JoinTokensT<char>(tokens, separator, quote, specials, mode);
}

VUnicodeString JoinTokensW(const VArray<VUnicodeString>& tokens, const VUnicodeString& separator,
                           const VUnicodeString& quote, const VUnicodeString& specials, int mode)
{
    return JoinTokensT<wchar_t>(tokens, separator, quote, specials, mode);
}

VString QuoteIfNeeded(const VString& token, const VString& quotePair, const VString& specials)
{
    return QuoteIfNeededT<char>(token, quotePair, specials);
}

VUnicodeString QuoteIfNeededW(const VUnicodeString& token, const VUnicodeString& quotePair,
                              const VUnicodeString& specials)
{
    return QuoteIfNeededT<wchar_t>(token, quotePair, specials);
}

// Just one special character is handled per call: passing ,; as special escapes the commas and
// leaves the semicolons.
VString EscapeChars(const VString& text, const VString& special, const VString& escape)
{
    return EscapeCharsT<char>(text, special, escape);
}

VUnicodeString EscapeCharsW(const VUnicodeString& text, const VUnicodeString& special,
                            const VUnicodeString& escape)
{
    return EscapeCharsT<wchar_t>(text, special, escape);
}

VString UnescapeChars(const VString& text, const VString& escape)
{
    return UnescapeCharsT<char>(text, escape);
}

VUnicodeString UnescapeCharsW(const VUnicodeString& text, const VUnicodeString& escape)
{
    return UnescapeCharsT<wchar_t>(text, escape);
}
