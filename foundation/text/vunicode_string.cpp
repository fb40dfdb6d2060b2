/*
 * Implements the wide string by passing its single character pointer to operations instantiated
 * for wchar_t, with lengths and positions in wide characters. Narrow input is the exception: it is
 * counted in the locale encoding, room is reserved, and it is converted directly into the block
 * before the new count is stored. Bad narrow text therefore yields nothing instead of a partial
 * result. Substrings come back as blocks that a new object adopts, and every relational operator
 * is a test on the sign of Compare.
 */
#include "foundation/text/vunicode_string.h"

#include <ostream>

#include "foundation/text/charset_conversion.h"
#include "foundation/text/message_format.h"
#include "foundation/text/string_impl.h"

namespace {

typedef string_impl::Ops<wchar_t> Ops;
typedef VUnicodeStringRep Rep;

// Treats a negative count as 0, so it cannot turn into a huge unsigned length.
uint32_t Count(int n) { return n < 0 ? 0 : uint32_t(n); }

// Narrow text with any invalid or incomplete sequence gives the empty string.
wchar_t* MakeFromNarrow(const char* text, size_t length, int kind)
{
    // The empty block is fetched for the requested kind, so a secure string without text is still
    // secure.
    if (!text || length == 0)
        return Rep::GetEmpty(kind)->data;
    // This pass fixes the exact number of wide characters; in a UTF-8 locale the three bytes of
    // "é!" count as two.
    const size_t chars = CountLocaleChars(text, length);
    if (chars == 0)
        return Rep::GetEmpty(kind)->data;
    // The limit is divided by the character size so that the size in bytes also fits 32 bits: with
    // 4-byte characters it is 1073741823, with 2-byte characters 2147483647.
    if (chars >= UINT32_MAX / sizeof(wchar_t))
        throw std::bad_alloc();
    Rep* rep = Rep::Allocate(uint32_t(chars), kind);
    size_t written = 0;
    try {
        // The room is given in characters, not bytes, and matches what was just allocated.
        written = VConvertFromLocale(rep->data, chars, text, length);
    } catch (const std::overflow_error&) {
        // An overflow_error is turned into an empty result; the allocated block is still returned,
        // with count 0.
        written = 0;
    }
    rep->SetCount(uint32_t(written));
    return rep->data;
}

// Narrow text with any invalid or incomplete sequence appends nothing.
void AppendNarrow(wchar_t*& p, const char* text, size_t length)
{
    if (!text || length == 0)
        return;
    const size_t chars = CountLocaleChars(text, length);
    if (chars == 0)
        return;
    // Read before reserving, because it marks where the new text starts and is the length to
    // return to on failure.
    const uint32_t len = Ops::Len(p);
    // Old and new characters are added in 64 bits, so the sum itself cannot wrap before it is
    // compared.
    if (uint64_t(len) + chars >= UINT32_MAX / sizeof(wchar_t))
        throw std::bad_alloc();
    // May put a different block behind p; addresses into the text are formed only after this.
    Ops::Reserve(p, len + uint32_t(chars));
    try {
        size_t written = VConvertFromLocale(p + len, chars, text, length);
        // Uses the number really written: 5 old characters and 3 converted ones give 8.
        Rep::Of(p)->SetCount(len + uint32_t(written));
    } catch (const std::overflow_error&) {
        // The old length is set again, which cuts off whatever the failed conversion had stored
        // behind it.
        Rep::Of(p)->SetCount(len);
    }
}

}  // namespace

// The pointer refers to an empty block from the start and not to null, so length and kind can be
// read at once.
VUnicodeString::VUnicodeString() : m_pchData(Rep::GetEmpty(0)->data) {}

// Copies no characters; both strings refer to one block until either is about to change.
VUnicodeString::VUnicodeString(const VUnicodeString& other) : m_pchData(Ops::Share(other.m_pchData)) {}

// The null test keeps wcslen from reading through a null pointer; null text has length 0.
VUnicodeString::VUnicodeString(const wchar_t* text, int kind)
    : m_pchData(Ops::Make(text, text ? uint32_t(wcslen(text)) : 0, kind))
{
}

VUnicodeString::VUnicodeString(const wchar_t* text, int count, int kind)
    : m_pchData(Ops::Make(text, Count(count), kind))
{
}

VUnicodeString::VUnicodeString(wchar_t c, int kind) : m_pchData(Ops::Make(&c, 1, kind)) {}

VUnicodeString::VUnicodeString(const char* text, int kind)
    : m_pchData(MakeFromNarrow(text, text ? strlen(text) : 0, kind))
{
}

// The length is in bytes, so it can be larger than the resulting number of characters.
VUnicodeString::VUnicodeString(const char* text, int length, int kind)
    : m_pchData(MakeFromNarrow(text, Count(length), kind))
{
}

// The byte is converted on its own. One that is only part of a multibyte sequence, such as 0xC3 in
// a UTF-8 locale, gives the empty string.
VUnicodeString::VUnicodeString(char c, int kind) : m_pchData(MakeFromNarrow(&c, 1, kind)) {}

// The source's kind is passed on, so the wide form of a secure string is secure as well.
VUnicodeString::VUnicodeString(const VString& other)
    : m_pchData(MakeFromNarrow(other.GetString(), size_t(other.GetLength()), other.GetKind()))
{
}

VUnicodeString::~VUnicodeString() { Ops::Release(m_pchData); }

// Counts wchar_t units, not bytes; the value is read from the block's header.
int VUnicodeString::GetLength() const { return int(Ops::Len(m_pchData)); }
int VUnicodeString::GetCapacity() const { return int(Rep::Of(m_pchData)->Room()); }
int VUnicodeString::GetKind() const { return Rep::Of(m_pchData)->kind; }

void VUnicodeString::Reserve(int n) { Ops::Reserve(m_pchData, Count(n)); }

wchar_t* VUnicodeString::GetBuffer()
{
    // Adds no room; it separates this string from its copies before a writable pointer is handed
    // out.
    Ops::Reserve(m_pchData, Ops::Len(m_pchData));
    return m_pchData;
}

// A negative n reserves nothing extra. The pointer must not be kept across a later change of the
// string, which can move the text.
wchar_t* VUnicodeString::GetBuffer(int n)
{
    Ops::Reserve(m_pchData, Count(n));
    return m_pchData;
}

// Hands out a writable reference, so the block is made private first, even when the caller only
// wants to read. There is no range test on the index.
wchar_t& VUnicodeString::operator[](int index)
{
    Ops::Reserve(m_pchData, Ops::Len(m_pchData));
    return m_pchData[index];
}

void VUnicodeString::SetLength(int n) { Ops::SetLength(m_pchData, Count(n)); }
void VUnicodeString::Reallocate(int n) { Ops::Reallocate(m_pchData, Count(n)); }
void VUnicodeString::Grow(int additional, int factor) { Ops::Grow(m_pchData, Count(additional), Count(factor)); }

void VUnicodeString::SetKind(int kind) { Ops::SetKind(m_pchData, kind); }
void VUnicodeString::MakeSecure() { Ops::MakeSecure(m_pchData); }

VUnicodeString& VUnicodeString::operator=(const VUnicodeString& other)
{
    // Self-assignment is skipped, so the block is not replaced by itself.
    if (this != &other)
        Ops::Assign(m_pchData, other.m_pchData);
    return *this;
}

VUnicodeString& VUnicodeString::operator=(const wchar_t* text)
{
    Ops::AssignText(m_pchData, text);
    return *this;
}

VUnicodeString& VUnicodeString::operator=(const char* text)
{
    // The old text goes first, and the append that follows keeps the kind. With null or invalid
    // narrow text the string ends up empty.
    Ops::SetLength(m_pchData, 0);
    if (text)
        AppendNarrow(m_pchData, text, strlen(text));
    return *this;
}

VUnicodeString& VUnicodeString::operator+=(const VUnicodeString& other)
{
    Ops::AppendString(m_pchData, other.m_pchData);
    return *this;
}

VUnicodeString& VUnicodeString::operator+=(wchar_t c)
{
    Ops::Append(m_pchData, &c, 1);
    return *this;
}

VUnicodeString& VUnicodeString::operator+=(char c)
{
    // Each call converts a single byte without memory of earlier ones, so a multibyte character
    // appended byte by byte adds nothing. Append with a length takes the whole sequence.
    AppendNarrow(m_pchData, &c, 1);
    return *this;
}

void VUnicodeString::AppendChar(wchar_t c) { Ops::Append(m_pchData, &c, 1); }
void VUnicodeString::Append(wchar_t c) { Ops::Append(m_pchData, &c, 1); }
void VUnicodeString::Append(const wchar_t* text, int count) { Ops::Append(m_pchData, text, Count(count)); }
void VUnicodeString::Append(const char* text, int length) { AppendNarrow(m_pchData, text, Count(length)); }

void VUnicodeString::Insert(int index, const wchar_t* text, int count)
{
    Ops::Insert(m_pchData, index, text, Count(count));
}

void VUnicodeString::Insert(int index, wchar_t c) { Ops::Insert(m_pchData, index, &c, 1); }

void VUnicodeString::Insert(int index, const char* text, int length)
{
    // Comes before the test for missing text, so the position is checked even if nothing would be
    // inserted.
    if (index < 0 || index > GetLength())
        Ops::OutOfRange();
    if (!text || length <= 0)
        return;
    // Converted apart from this string, as the insertion must know how many characters to make
    // room for. Using the same kind means that a secure string's new text does not pass through a
    // normal block.
    VUnicodeString converted(text, length, GetKind());
    // The length is that of the converted text: two bytes that form one character move the tail by
    // one position.
    Ops::Insert(m_pchData, index, converted.m_pchData, Ops::Len(converted.m_pchData));
}

void VUnicodeString::Empty() { Ops::Empty(m_pchData); }

void VUnicodeString::Delete(int index, int count) { Ops::Delete(m_pchData, index, count); }
void VUnicodeString::erase(int index, int count) { Ops::Erase(m_pchData, index, count); }
void VUnicodeString::SetAt(int index, wchar_t c) { Ops::SetAt(m_pchData, index, c); }
int VUnicodeString::Replace(wchar_t from, wchar_t to) { return Ops::ReplaceChar(m_pchData, from, to); }
int VUnicodeString::Remove(wchar_t c) { return Ops::RemoveChar(m_pchData, c); }
int VUnicodeString::Replace(const wchar_t* from, const wchar_t* to) { return Ops::ReplaceText(m_pchData, from, to); }
void VUnicodeString::MakeUpper() { Ops::MakeUpper(m_pchData); }
void VUnicodeString::MakeLower() { Ops::MakeLower(m_pchData); }
void VUnicodeString::TrimRight() { Ops::TrimRight(m_pchData); }
void VUnicodeString::TrimLeft() { Ops::TrimLeft(m_pchData); }
void VUnicodeString::TrimRight(wchar_t c) { Ops::TrimRightChar(m_pchData, c); }

// The substring helpers hand back a block with its reference already taken.
#define ADOPT(expr) \
    VUnicodeString result; \
    Ops::Release(result.m_pchData); \
    result.m_pchData = (expr); \
    return result

// The adopted block already carries a reference for the result. The default empty block must be
// released before its pointer is overwritten, or that reference would be lost.
VUnicodeString VUnicodeString::Left(int n) const { ADOPT(Ops::Left(m_pchData, n)); }
VUnicodeString VUnicodeString::Right(int n) const { ADOPT(Ops::Right(m_pchData, n)); }
VUnicodeString VUnicodeString::Mid(int start, int count) const { ADOPT(Ops::Mid(m_pchData, start, count)); }
// The count is the full length, which is enough for any start within the string: for 8 characters
// and start 3 it asks for 8 where 5 are left.
VUnicodeString VUnicodeString::Mid(int start) const { ADOPT(Ops::Mid(m_pchData, start, GetLength())); }
VUnicodeString VUnicodeString::SpanIncluding(const wchar_t* set) const { ADOPT(Ops::SpanIncluding(m_pchData, set)); }
VUnicodeString VUnicodeString::SpanExcluding(const wchar_t* set) const { ADOPT(Ops::SpanExcluding(m_pchData, set)); }

VUnicodeString VUnicodeString::CommonPrefix(const VUnicodeString& other, bool caseSensitive) const
{
    ADOPT(Ops::CommonPrefix(m_pchData, other.m_pchData, caseSensitive));
}

#undef ADOPT

int VUnicodeString::Find(const VUnicodeString& text, int start) const
{
    return Ops::Find(m_pchData, text.m_pchData, start);
}

int VUnicodeString::Find(wchar_t c, int start) const
{
    // Search takes terminated text, so the character gets a terminator in a local array that is
    // needed only during the call.
    const wchar_t one[2] = {c, 0};
    return Ops::Find(m_pchData, one, start);
}

int VUnicodeString::FindOneOf(const wchar_t* set) const { return Ops::FindOneOf(m_pchData, set); }
int VUnicodeString::ReverseFind(wchar_t c) const { return Ops::ReverseFind(m_pchData, c); }

int VUnicodeString::Compare(const wchar_t* text) const { return Ops::Compare(m_pchData, text); }
int VUnicodeString::Compare(const VUnicodeString& other) const
{
    // Both lengths are stored in the blocks, so the other text is not scanned for its end.
    return Rep::Of(m_pchData)->Compare(other.m_pchData, Ops::Len(other.m_pchData));
}

int VUnicodeString::CompareNoCase(const wchar_t* text) const
{
    // Null is replaced before wcslen sees it and so compares as empty text.
    if (!text)
        text = L"";
    return Ops::CompareNoCase(m_pchData, Ops::Len(m_pchData), text, uint32_t(wcslen(text)));
}

int VUnicodeString::CompareNoCase(const VUnicodeString& other) const
{
    return Ops::CompareNoCase(m_pchData, Ops::Len(m_pchData), other.m_pchData, Ops::Len(other.m_pchData));
}

int VUnicodeString::CompareLogical(const wchar_t* text) const
{
    if (!text)
        text = L"";
    return Ops::CompareLogical(m_pchData, Ops::Len(m_pchData), text, uint32_t(wcslen(text)));
}

int VUnicodeString::CompareLogical(const VUnicodeString& other) const
{
    return Ops::CompareLogical(m_pchData, Ops::Len(m_pchData), other.m_pchData, Ops::Len(other.m_pchData));
}

// Nothing checks the variable arguments against the inserts; pass strings as plain character
// pointers and numbers in the type the format names.
void VUnicodeString::FormatMessage(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageV(format, args);
    va_end(args);
}

void VUnicodeString::FormatMessageV(const wchar_t* format, va_list args)
{
    // Same operation as in the narrow string, here with the wide formatter.
    Ops::FormatInto(m_pchData, FormatMessageFromStringW, format, args);
}

bool operator==(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) == 0; }
bool operator!=(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) != 0; }
bool operator<(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) < 0; }
bool operator<=(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) <= 0; }
bool operator>(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) > 0; }
bool operator>=(const VUnicodeString& a, const VUnicodeString& b) { return a.Compare(b) >= 0; }
bool operator==(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) == 0; }
bool operator!=(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) != 0; }
bool operator<(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) < 0; }
bool operator<=(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) <= 0; }
bool operator>(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) > 0; }
bool operator>=(const VUnicodeString& a, const wchar_t* b) { return a.Compare(b) >= 0; }
bool operator==(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) == 0; }
bool operator!=(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) != 0; }
// With the raw text on the left the comparison runs from b's side, so less-than becomes
// greater-than: for a = L"a" and b = L"b", b.Compare(a) is positive and the result is true.
bool operator<(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) > 0; }
bool operator<=(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) >= 0; }
bool operator>(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) < 0; }
bool operator>=(const wchar_t* a, const VUnicodeString& b) { return b.Compare(a) <= 0; }

VUnicodeString operator+(const VUnicodeString& a, const VUnicodeString& b)
{
    // Starts as a shared copy of a; the append then gives the result a block of its own and leaves
    // a untouched.
    VUnicodeString result(a);
    result += b;
    return result;
}

std::wostream& operator<<(std::wostream& out, const VUnicodeString& s)
{
    // An unformatted write of the stored length, so NULs inside the text are written and the
    // stream's width has no effect.
    return out.write(s.GetString(), s.GetLength());
}

std::ostream& operator<<(std::ostream& out, const VUnicodeString& s)
{
    // A narrow stream gets locale bytes, with "?" for characters the encoding cannot hold. The
    // length written is that of the converted text, which may exceed the number of wide
    // characters.
    VString narrow(s);
    return out.write(narrow.GetString(), narrow.GetLength());
}
