// VString: the narrow, copy-on-write byte string.
//
// The object is one pointer to the characters of a representation (string_rep.h):
// a malloc block whose header (capacity, length, characters, kind, count) sits
// just before the characters. Copies share the block; a string takes a private
// block only when it is about to change, sized exactly to what it needs.
//
// Kind 0 is normal, kind 1 secure: a secure block is zero-filled before it is
// freed, and the kind survives assignment and appending. Substrings shorter
// than the whole string are normal.
//
// Positions and lengths are in bytes. Searching, comparing and trimming treat
// the text as a C string (they stop at the first NUL). Bad positions raise
// std::out_of_range("VString").
#pragma once

#include <cstdarg>
#include <iosfwd>

class VUnicodeString;

const int kStringNormal = 0;
const int kStringSecure = 1;

class VString {
public:
    VString();
    VString(const VString& other);
    VString(const char* text, int kind = kStringNormal);
    VString(const char* text, int length, int kind);
    explicit VString(char c, int kind = kStringNormal);
    // From wide text, converted to the locale encoding ("?" for what it cannot hold).
    VString(const wchar_t* text, int kind = kStringNormal);
    VString(const wchar_t* text, int count, int kind);
    explicit VString(wchar_t c, int kind = kStringNormal);
    // Converted to the locale encoding; keeps the source's kind.
    VString(const VUnicodeString& other);
    ~VString();

    // Access.
    const char* GetString() const { return m_pchData; }
    int GetLength() const;
    int GetSize() const { return GetLength(); }
    int GetCapacity() const;
    bool IsEmpty() const { return GetLength() == 0; }
    int GetKind() const;
    bool IsSecure() const { return GetKind() == kStringSecure; }
    char operator[](int index) const { return m_pchData[index]; }

    // Preparing for change: after these the block is private.
    void Reserve(int n);
    char* GetBuffer();
    char* GetBuffer(int n);
    char& operator[](int index);
    void SetLength(int n);
    void Reallocate(int n);
    void Grow(int additional, int factor);

    // Kind.
    void SetKind(int kind);
    void MakeSecure();

    // Assignment and appending.
    VString& operator=(const VString& other);
    VString& operator=(const char* text);
    VString& operator=(const wchar_t* text);
    VString& operator+=(const VString& other);
    VString& operator+=(char c);
    VString& operator+=(wchar_t c);
    void AppendChar(char c);
    void Append(char c);
    void Append(const char* text, int length);
    void Append(const wchar_t* text, int count);
    void Insert(int index, const char* text, int length);
    void Insert(int index, char c);
    void Insert(int index, const wchar_t* text, int count);
    void Empty();

    // Removing and replacing.
    void Delete(int index, int count);
    void erase(int index, int count);
    void SetAt(int index, char c);
    int Replace(char from, char to);
    int Remove(char c);
    int Replace(const char* from, const char* to);
    void MakeUpper();
    void MakeLower();
    void TrimRight();
    void TrimLeft();
    void TrimRight(char c);

    // Substrings.
    VString Left(int n) const;
    VString Right(int n) const;
    VString Mid(int start, int count) const;
    VString Mid(int start) const;
    VString SpanIncluding(const char* set) const;
    VString SpanExcluding(const char* set) const;
    VString CommonPrefix(const VString& other, bool caseSensitive) const;

    // Searching: indices, -1 when not found.
    int Find(const VString& text, int start = 0) const;
    int Find(char c, int start = 0) const;
    int FindOneOf(const char* set) const;
    int ReverseFind(char c) const;

    // Comparing: negative, 0 or positive.
    int Compare(const char* text) const;
    int Compare(const VString& other) const;
    int CompareNoCase(const char* text) const;
    int CompareNoCase(const VString& other) const;
    // Natural order: file9 before file10.
    int CompareLogical(const char* text) const;
    int CompareLogical(const VString& other) const;

    // Replaces the contents with the formatter's output for a format with
    // numbered inserts ("%1!s!"); a malformed insert leaves the format text
    // itself as the value, any other failure leaves the string unchanged.
    void FormatMessage(const char* format, ...);
    void FormatMessageV(const char* format, va_list args);

private:
    char* m_pchData;
};

bool operator==(const VString& a, const VString& b);
bool operator!=(const VString& a, const VString& b);
bool operator<(const VString& a, const VString& b);
bool operator<=(const VString& a, const VString& b);
bool operator>(const VString& a, const VString& b);
bool operator>=(const VString& a, const VString& b);
bool operator==(const VString& a, const char* b);
bool operator!=(const VString& a, const char* b);
bool operator<(const VString& a, const char* b);
bool operator<=(const VString& a, const char* b);
bool operator>(const VString& a, const char* b);
bool operator>=(const VString& a, const char* b);
bool operator==(const char* a, const VString& b);
bool operator!=(const char* a, const VString& b);
bool operator<(const char* a, const VString& b);
bool operator<=(const char* a, const VString& b);
bool operator>(const char* a, const VString& b);
bool operator>=(const char* a, const VString& b);

VString operator+(const VString& a, const VString& b);

// Writes the bytes; a wide stream gets them converted from the locale encoding.
std::ostream& operator<<(std::ostream& out, const VString& s);
std::wostream& operator<<(std::wostream& out, const VString& s);
