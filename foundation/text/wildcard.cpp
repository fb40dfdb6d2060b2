/*
 * Two separate matchers work here. The wide one turns down names with an unmatched leading dot,
 * upper-cases copies when case is ignored, then walks pattern and name together, recursing at a
 * star to try later positions. The narrow one lower-cases copies, splits them into base and
 * extension and matches each part in a single forward pass. Both treat a null text as no match.
 * The other functions find or remove wildcard characters and locate an extension.
 */
#include "foundation/text/wildcard.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// Matches a "[...]" set at p against c. Returns the position after the "]"
// or null when the pattern is malformed; *matched tells the outcome.
const wchar_t* MatchSet(const wchar_t* p, wchar_t c, bool* matched)
{
    ++p;   // "["
    bool negate = false;
    if (*p == L'!' || *p == L'^') {
        negate = true;
        ++p;
    }
    // Parsing goes on after a hit, since the caller needs the position of the "]" and a later
    // error must still reject the set.
    bool found = false;
    bool first = true;
    for (;;) {
        wchar_t m = *p;
        if (m == L'\0')
            return nullptr;   // no closing "]"
        if (m == L']')
            break;
        // A hyphen is literal only in first place, after any negation sign: "[-a]" accepts "-" or
        // "a", while "[a-]" is malformed.
        if (m == L'-' && first) {
            found = found || c == L'-';
            ++p;
        } else if (m == L'-' && p[1] == L']') {
            return nullptr;   // a hyphen just before the closing "]"
        } else if (p[1] == L'-' && p[2] != L'\0') {
            if (p[2] == L']')
                return nullptr;
            wchar_t low = m, high = p[2];
            if (high < low)
                return nullptr;
            found = found || (c >= low && c <= high);
            p += 3;
        } else {
            found = found || c == m;
            ++p;
        }
        first = false;
    }
    *matched = found != negate;
    return p + 1;
}

bool MatchFrom(const wchar_t* p, const wchar_t* n)
{
    for (;;) {
        if (*p == L'\0')
            return *n == L'\0';
        // Pattern text equal to the rest of the name matches literally, so "[a]" matches the name
        // "[a]" although the set itself accepts just "a".
        if (wcscmp(p, n) == 0)
            return true;
        switch (*p) {
        case L'\\':
            // The end of the name needs no test of its own: p[1] is not null here, so a null *n
            // differs from it.
            if (p[1] == L'\0' || *n != p[1])
                return false;
            p += 2;
            ++n;
            break;
        case L'*':
            while (*p == L'*')
                ++p;
            if (*p == L'\0')
                return true;
            // What follows the star begins with an element that consumes a character, so the empty
            // rest of the name need not be tried.
            for (; *n != L'\0'; ++n)
                if (MatchFrom(p, n))
                    return true;
            return false;
        case L'?':
            if (*n == L'\0')
                return false;
            ++p;
            ++n;
            break;
        case L'[': {
            if (*n == L'\0')
                return false;
            bool matched = false;
            const wchar_t* next = MatchSet(p, *n, &matched);
            if (next == nullptr || !matched)
                return false;
            p = next;
            ++n;
            break;
        }
        default:
            if (*p != *n)
                return false;
            ++p;
            ++n;
            break;
        }
    }
}

VUnicodeString UpperCopy(const wchar_t* text)
{
    VUnicodeString out(text);
    int length = out.GetLength();
    // GetBuffer makes the block private, so the case change cannot reach another string that
    // shares it.
    wchar_t* buffer = out.GetBuffer();
    for (int i = 0; i < length; ++i)
        buffer[i] = wchar_t(towupper(wint_t(buffer[i])));
    return out;
}

VString LowerCopy(const char* text)
{
    VString out(text);
    int length = out.GetLength();
    char* buffer = out.GetBuffer();
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char above 127 would give.
    for (int i = 0; i < length; ++i)
        buffer[i] = char(tolower(static_cast<unsigned char>(buffer[i])));
    return out;
}

}  // namespace

bool MatchWildcard(const wchar_t* pattern, const wchar_t* name, bool caseSensitive)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    // Tested on the raw first characters, so neither "*" nor "[.]x" can match a name with a
    // leading dot.
    if (name[0] == L'.' && pattern[0] != L'.')
        return false;
    if (caseSensitive)
        return MatchFrom(pattern, name);
    VUnicodeString upperPattern = UpperCopy(pattern);
    VUnicodeString upperName = UpperCopy(name);
    return MatchFrom(upperPattern.GetString(), upperName.GetString());
}

int FindUnescapedWildcard(const wchar_t* text)
{
    if (text == nullptr)
        return -1;
    size_t length = wcslen(text);
    for (size_t i = 0; i < length;) {
        wchar_t c = text[i];
        if (c == L'\\') {
            // The step covers the backslash and the character it escapes; in "a\*b?" the result is
            // 4. A final backslash moves i past length, which the loop test allows.
            i += 2;
            continue;
        }
        if (c == L'?' || c == L'*' || c == L'[')
            return int(i);
        ++i;
    }
    return -1;
}

void UnescapeWildcardText(VUnicodeString& text)
{
    int length = text.GetLength();
    if (text.Find(L'\\') < 0)
        return;
    VUnicodeString out;
    out.Reserve(length);
    for (int i = 0; i < length; ++i) {
        // Skipping to the next character copies it unexamined, so a doubled backslash leaves one.
        if (text[i] == L'\\' && i + 1 < length)
            ++i;
        out.AppendChar(text[i]);
    }
    text = out;
}

void SplitBaseAndExtension(const char* text, VString& base, VString& extension)
{
    base = text != nullptr ? text : "";
    extension.Empty();
    int dot = base.ReverseFind('.');
    int star = base.ReverseFind('*');
    // "a.*" has its star right after the dot and is split; "a.b*" stays whole in base with an
    // empty extension.
    if (dot < 0 || star > dot + 1)
        return;
    int length = base.GetLength();
    if (dot == 0) {
        extension = base.Mid(1);
        base.Empty();
    } else if (dot == length - 1) {
        base = base.Left(dot);
    } else {
        // The extension is taken first because the next line cuts it off base.
        extension = base.Mid(dot + 1);
        base = base.Left(dot);
    }
}

bool MatchDosPattern(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    if (*pattern == '\0')
        return *name == '\0';
    const char* p = pattern;
    const char* n = name;
    // While set, the text still to be matched may start anywhere from n onward. A literal run
    // found later clears it.
    bool afterStar = false;
    while (*p != '\0') {
        if (*p == '*') {
            afterStar = true;
            ++p;
        } else if (*p == '?') {
            if (afterStar) {
                if (*n == '\0')
                    return false;
                ++n;
            } else if (*n != '\0') {
                ++n;
            }
            ++p;
        } else if (!afterStar) {
            if (*p != *n)
                return false;
            ++p;
            ++n;
        } else {
            size_t runLength = strcspn(p, "*?");
            if (p[runLength] == '\0') {
                size_t left = strlen(n);
                // The last run must end the name. Measuring from n keeps it off characters already
                // consumed: "ab*b" does not match "ab".
                return left >= runLength && memcmp(n + left - runLength, p, runLength) == 0;
            }
            const char* found = nullptr;
            // The length test keeps memcmp inside the name and ends the search.
            for (const char* s = n; strlen(s) >= runLength; ++s) {
                if (memcmp(s, p, runLength) == 0) {
                    found = s;
                    break;
                }
            }
            if (found == nullptr)
                return false;
            n = found + runLength;
            p += runLength;
            afterStar = false;
        }
    }
    return *n == '\0' || afterStar;
}

bool MatchFileNameWildcard(const char* pattern, const char* name, bool caseSensitive)
{
    if (pattern == nullptr || name == nullptr || *pattern == '\0' || *name == '\0')
        return false;
    VString pat = caseSensitive ? VString(pattern) : LowerCopy(pattern);
    VString nam = caseSensitive ? VString(name) : LowerCopy(name);
    VString patBase, patExtension;
    SplitBaseAndExtension(pat.GetString(), patBase, patExtension);
    // Without an extension part the pattern faces the whole name, so "*" matches "a.txt". A final
    // dot, as in "*.", instead demands an empty extension.
    if (patExtension.IsEmpty() && pat[pat.GetLength() - 1] != '.')
        return MatchDosPattern(patBase.GetString(), nam.GetString());
    VString nameBase, nameExtension;
    SplitBaseAndExtension(nam.GetString(), nameBase, nameExtension);
    return MatchDosPattern(patBase.GetString(), nameBase.GetString()) &&
           MatchDosPattern(patExtension.GetString(), nameExtension.GetString());
}

// The result points into the caller's text and lives only as long as that does.
const char* GetFileExtension(const char* text)
{
    if (text == nullptr)
        return "";
    const char* dot = strrchr(text, '.');
    return dot != nullptr ? dot + 1 : text + strlen(text);
}

// "[" is left out because the DOS-style matcher takes it literally.
bool ContainsWildcard(const char* text)
{
    return text != nullptr && strpbrk(text, "*?") != nullptr;
}
