// VUnicodeString: the wide twin of VString over 32-bit wchar_t.
//
// Same copy-on-write representation and secure kind as VString; the header's
// capacity and length count bytes (four per character), so a block made for
// n characters records a capacity of 4n + 4. Positions, lengths and counts
// in the interface are in wchar_t units.
//
// Text decoded from UTF-8 holds UTF-16 code units (characters beyond U+FFFF
// as surrogate pairs); text from the locale conversion does too.
//
// Narrow text is converted from the locale encoding: narrow input with any
// invalid or incomplete sequence is dropped whole (nothing appended, or an
// empty string when constructing). Bad positions raise
// std::out_of_range("VString").
#pragma once

#include <cstdarg>
#include <iosfwd>

#include "foundation/text/vstring.h"

class VUnicodeString {
public:
    VUnicodeString();
    VUnicodeString(const VUnicodeString& other);
    VUnicodeString(const wchar_t* text, int kind = kStringNormal);
    VUnicodeString(const wchar_t* text, int count, int kind);
    explicit VUnicodeString(wchar_t c, int kind = kStringNormal);
    // From narrow text in the locale encoding.
    VUnicodeString(const char* text, int kind = kStringNormal);
    VUnicodeString(const char* text, int length, int kind);
    explicit VUnicodeString(char c, int kind = kStringNormal);
    // Converted from the locale encoding; keeps the source's kind.
    VUnicodeString(const VString& other);
    ~VUnicodeString();

    // Access.
    const wchar_t* GetString() const { return m_pchData; }
    int GetLength() const;
    int GetSize() const { return GetLength(); }
    int GetCapacity() const;
    bool IsEmpty() const { return GetLength() == 0; }
    int GetKind() const;
    bool IsSecure() const { return GetKind() == kStringSecure; }
    wchar_t operator[](int index) const { return m_pchData[index]; }

    // Preparing for change: after these the block is private.
    void Reserve(int n);
    wchar_t* GetBuffer();
    wchar_t* GetBuffer(int n);
    wchar_t& operator[](int index);
    void SetLength(int n);
    void Reallocate(int n);
    void Grow(int additional, int factor);

    // Kind.
    void SetKind(int kind);
    void MakeSecure();

    // Assignment and appending.
    VUnicodeString& operator=(const VUnicodeString& other);
    VUnicodeString& operator=(const wchar_t* text);
    VUnicodeString& operator=(const char* text);
    VUnicodeString& operator+=(const VUnicodeString& other);
    VUnicodeString& operator+=(wchar_t c);
    VUnicodeString& operator+=(char c);
    void AppendChar(wchar_t c);
    void Append(wchar_t c);
    void Append(const wchar_t* text, int count);
    void Append(const char* text, int length);
    void Insert(int index, const wchar_t* text, int count);
    void Insert(int index, wchar_t c);
    void Insert(int index, const char* text, int length);
    void Empty();

    // Removing and replacing.
    void Delete(int index, int count);
    void erase(int index, int count);
    void SetAt(int index, wchar_t c);
    int Replace(wchar_t from, wchar_t to);
    int Remove(wchar_t c);
    int Replace(const wchar_t* from, const wchar_t* to);
    void MakeUpper();
    void MakeLower();
    void TrimRight();
    void TrimLeft();
    void TrimRight(wchar_t c);

    // Substrings.
    VUnicodeString Left(int n) const;
    VUnicodeString Right(int n) const;
    VUnicodeString Mid(int start, int count) const;
    VUnicodeString Mid(int start) const;
    VUnicodeString SpanIncluding(const wchar_t* set) const;
    VUnicodeString SpanExcluding(const wchar_t* set) const;
    VUnicodeString CommonPrefix(const VUnicodeString& other, bool caseSensitive) const;

    // Searching: indices, -1 when not found.
    int Find(const VUnicodeString& text, int start = 0) const;
    int Find(wchar_t c, int start = 0) const;
    int FindOneOf(const wchar_t* set) const;
    int ReverseFind(wchar_t c) const;

    // Comparing: negative, 0 or positive.
    int Compare(const wchar_t* text) const;
    int Compare(const VUnicodeString& other) const;
    int CompareNoCase(const wchar_t* text) const;
    int CompareNoCase(const VUnicodeString& other) const;
    // Natural order: file9 before file10; returns -1, 0 or 1.
    int CompareLogical(const wchar_t* text) const;
    int CompareLogical(const VUnicodeString& other) const;

    // As VString::FormatMessage, with a wide format.
    void FormatMessage(const wchar_t* format, ...);
    void FormatMessageV(const wchar_t* format, va_list args);

private:
    wchar_t* m_pchData;
};

bool operator==(const VUnicodeString& a, const VUnicodeString& b);
bool operator!=(const VUnicodeString& a, const VUnicodeString& b);
bool operator<(const VUnicodeString& a, const VUnicodeString& b);
bool operator<=(const VUnicodeString& a, const VUnicodeString& b);
bool operator>(const VUnicodeString& a, const VUnicodeString& b);
bool operator>=(const VUnicodeString& a, const VUnicodeString& b);
bool operator==(const VUnicodeString& a, const wchar_t* b);
bool operator!=(const VUnicodeString& a, const wchar_t* b);
bool operator<(const VUnicodeString& a, const wchar_t* b);
bool operator<=(const VUnicodeString& a, const wchar_t* b);
bool operator>(const VUnicodeString& a, const wchar_t* b);
bool operator>=(const VUnicodeString& a, const wchar_t* b);
bool operator==(const wchar_t* a, const VUnicodeString& b);
bool operator!=(const wchar_t* a, const VUnicodeString& b);
bool operator<(const wchar_t* a, const VUnicodeString& b);
bool operator<=(const wchar_t* a, const VUnicodeString& b);
bool operator>(const wchar_t* a, const VUnicodeString& b);
bool operator>=(const wchar_t* a, const VUnicodeString& b);

VUnicodeString operator+(const VUnicodeString& a, const VUnicodeString& b);

// Writes the characters; a narrow stream gets them in the locale encoding.
std::wostream& operator<<(std::wostream& out, const VUnicodeString& s);
std::ostream& operator<<(std::ostream& out, const VUnicodeString& s);
