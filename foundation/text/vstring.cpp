/*
 * Implements the narrow string as a thin layer over character operations that work on its single
 * pointer and may put another block behind it. Wide text takes its own path: the locale bytes are
 * counted, room is made, the text is converted straight into the block, and the number written is
 * recorded last. Substring calls return raw blocks that a fresh object takes over. The relational
 * operators all reduce to the sign of Compare, and stream output and formatting build on the same
 * pieces.
 */
#include "foundation/text/vstring.h"

#include <ostream>

#include "foundation/text/charset_conversion.h"
#include "foundation/text/message_format.h"
#include "foundation/text/string_impl.h"
#include "foundation/text/vunicode_string.h"

namespace {

typedef string_impl::Ops<char> Ops;
typedef VStringRep Rep;

// Negative lengths become 0; a plain cast would turn -1 into 4294967295.
uint32_t Count(int n) { return n < 0 ? 0 : uint32_t(n); }

// Returns characters whose block the new string will own. Null text, a zero count, or text that
// counts as no bytes gives the empty block of the requested kind, so the kind is kept even without
// text.
char* MakeFromWide(const wchar_t* text, size_t count, int kind)
{
    if (!text || count == 0)
        return Rep::GetEmpty(kind)->data;
    const size_t bytes = CountLocaleBytes(text, count);
    if (bytes == 0)
        return Rep::GetEmpty(kind)->data;
    // The block takes a 32-bit size while the conversion is given the full size_t. Without this
    // test, 4294967301 bytes would allocate room for 5 and still be converted as if all of it
    // fitted.
    if (bytes >= UINT32_MAX)
        throw std::bad_alloc();
    Rep* rep = Rep::Allocate(uint32_t(bytes), kind);
    size_t written = 0;
    try {
        written = VConvertToLocale(rep->data, bytes, text, count);
    } catch (const std::overflow_error&) {
        // A conversion that raises overflow_error gives an empty string: the block is kept and its
        // count becomes 0.
        written = 0;
    }
    rep->SetCount(uint32_t(written));
    return rep->data;
}

// Appends converted text behind the existing bytes. The pointer is passed by reference because
// reserving can replace the block, so it must be read again afterwards.
void AppendWide(char*& p, const wchar_t* text, size_t count)
{
    if (!text || count == 0)
        return;
    const size_t bytes = CountLocaleBytes(text, count);
    if (bytes == 0)
        return;
    const uint32_t len = Ops::Len(p);
    // The sum is formed in 64 bits, since in 32 bits a length of 4294967290 plus 10 would wrap to
    // 4 and pass the test.
    if (uint64_t(len) + bytes >= UINT32_MAX)
        throw std::bad_alloc();
    Ops::Reserve(p, len + uint32_t(bytes));
    try {
        // The count is raised only once the conversion has returned, and by what it wrote, not by
        // what was counted.
        size_t written = VConvertToLocale(p + len, bytes, text, count);
        Rep::Of(p)->SetCount(len + uint32_t(written));
    } catch (const std::overflow_error&) {
        // Back to the old length, so bytes written before the failure do not become part of the
        // string.
        Rep::Of(p)->SetCount(len);
    }
}

}  // namespace

// Even an empty string points at a block, which lets the accessors read the header without testing
// for null.
VString::VString() : m_pchData(Rep::GetEmpty(0)->data) {}

VString::VString(const VString& other) : m_pchData(Ops::Share(other.m_pchData)) {}

// Null text is taken as length 0, because strlen must not be given a null pointer.
VString::VString(const char* text, int kind)
    : m_pchData(Ops::Make(text, text ? uint32_t(strlen(text)) : 0, kind))
{
}

VString::VString(const char* text, int length, int kind) : m_pchData(Ops::Make(text, Count(length), kind)) {}

VString::VString(char c, int kind) : m_pchData(Ops::Make(&c, 1, kind)) {}

VString::VString(const wchar_t* text, int kind)
    : m_pchData(MakeFromWide(text, text ? wcslen(text) : 0, kind))
{
}

VString::VString(const wchar_t* text, int count, int kind) : m_pchData(MakeFromWide(text, Count(count), kind)) {}

VString::VString(wchar_t c, int kind) : m_pchData(MakeFromWide(&c, 1, kind)) {}

VString::VString(const VUnicodeString& other)
    : m_pchData(MakeFromWide(other.GetString(), size_t(other.GetLength()), other.GetKind()))
{
}

// Gives up this string's hold on the block; copies that share it keep theirs.
VString::~VString() { Ops::Release(m_pchData); }

int VString::GetLength() const { return int(Ops::Len(m_pchData)); }
int VString::GetCapacity() const { return int(Rep::Of(m_pchData)->Room()); }
int VString::GetKind() const { return Rep::Of(m_pchData)->kind; }

void VString::Reserve(int n) { Ops::Reserve(m_pchData, Count(n)); }

char* VString::GetBuffer()
{
    // Asking for the current length adds no room. The call is there to make the block private, so
    // that writes through the pointer do not show up in copies.
    Ops::Reserve(m_pchData, Ops::Len(m_pchData));
    return m_pchData;
}

// The pointer is good only until a later change replaces the block.
char* VString::GetBuffer(int n)
{
    Ops::Reserve(m_pchData, Count(n));
    return m_pchData;
}

// Calling this on a non-const string makes its block private even if the caller only reads. The
// index is used as given and must lie inside the string.
char& VString::operator[](int index)
{
    Ops::Reserve(m_pchData, Ops::Len(m_pchData));
    return m_pchData[index];
}

void VString::SetLength(int n) { Ops::SetLength(m_pchData, Count(n)); }
void VString::Reallocate(int n) { Ops::Reallocate(m_pchData, Count(n)); }
void VString::Grow(int additional, int factor) { Ops::Grow(m_pchData, Count(additional), Count(factor)); }

void VString::SetKind(int kind) { Ops::SetKind(m_pchData, kind); }
void VString::MakeSecure() { Ops::MakeSecure(m_pchData); }

VString& VString::operator=(const VString& other)
{
    if (this != &other)
        Ops::Assign(m_pchData, other.m_pchData);
    return *this;
}

VString& VString::operator=(const char* text)
{
    Ops::AssignText(m_pchData, text);
    return *this;
}

VString& VString::operator=(const wchar_t* text)
{
    // Emptying first and then appending keeps the string's kind. It also means that null text or a
    // failed conversion leaves an empty string, not the old text.
    Ops::SetLength(m_pchData, 0);
    if (text)
        AppendWide(m_pchData, text, wcslen(text));
    return *this;
}

VString& VString::operator+=(const VString& other)
{
    Ops::AppendString(m_pchData, other.m_pchData);
    return *this;
}

VString& VString::operator+=(char c)
{
    Ops::Append(m_pchData, &c, 1);
    return *this;
}

// One wide character can add several bytes: in a UTF-8 locale, U+00E9 adds two.
VString& VString::operator+=(wchar_t c)
{
    AppendWide(m_pchData, &c, 1);
    return *this;
}

void VString::AppendChar(char c) { Ops::Append(m_pchData, &c, 1); }
void VString::Append(char c) { Ops::Append(m_pchData, &c, 1); }
void VString::Append(const char* text, int length) { Ops::Append(m_pchData, text, Count(length)); }
void VString::Append(const wchar_t* text, int count) { AppendWide(m_pchData, text, Count(count)); }

void VString::Insert(int index, const char* text, int length) { Ops::Insert(m_pchData, index, text, Count(length)); }
void VString::Insert(int index, char c) { Ops::Insert(m_pchData, index, &c, 1); }

void VString::Insert(int index, const wchar_t* text, int count)
{
    // Tested before the early return, so a bad position raises even when there is nothing to
    // insert.
    if (index < 0 || index > GetLength())
        Ops::OutOfRange();
    if (!text || count <= 0)
        return;
    // The text is converted into a temporary first, because the insertion needs the byte count,
    // which can differ from the wide count. The temporary has this string's kind, so text going
    // into a secure string is also wiped from the temporary's block.
    VString converted(text, count, GetKind());
    Ops::Insert(m_pchData, index, converted.m_pchData, Ops::Len(converted.m_pchData));
}

void VString::Empty() { Ops::Empty(m_pchData); }

void VString::Delete(int index, int count) { Ops::Delete(m_pchData, index, count); }
void VString::erase(int index, int count) { Ops::Erase(m_pchData, index, count); }
void VString::SetAt(int index, char c) { Ops::SetAt(m_pchData, index, c); }
int VString::Replace(char from, char to) { return Ops::ReplaceChar(m_pchData, from, to); }
int VString::Remove(char c) { return Ops::RemoveChar(m_pchData, c); }
int VString::Replace(const char* from, const char* to) { return Ops::ReplaceText(m_pchData, from, to); }
void VString::MakeUpper() { Ops::MakeUpper(m_pchData); }
void VString::MakeLower() { Ops::MakeLower(m_pchData); }
void VString::TrimRight() { Ops::TrimRight(m_pchData); }
void VString::TrimLeft() { Ops::TrimLeft(m_pchData); }
void VString::TrimRight(char c) { Ops::TrimRightChar(m_pchData, c); }

// The substring helpers hand back a block with its reference already taken.
#define ADOPT(expr) \
    VString result; \
    Ops::Release(result.m_pchData); \
    result.m_pchData = (expr); \
    return result

// In these substring calls the new string first releases the empty block it was built with, then
// takes the returned pointer as its own. Sharing that pointer again would leave one reference too
// many.
VString VString::Left(int n) const { ADOPT(Ops::Left(m_pchData, n)); }
VString VString::Right(int n) const { ADOPT(Ops::Right(m_pchData, n)); }
VString VString::Mid(int start, int count) const { ADOPT(Ops::Mid(m_pchData, start, count)); }
// Passes the whole length as an upper bound: with 10 bytes and start 4 it asks for 10, though only
// 6 remain.
VString VString::Mid(int start) const { ADOPT(Ops::Mid(m_pchData, start, GetLength())); }
VString VString::SpanIncluding(const char* set) const { ADOPT(Ops::SpanIncluding(m_pchData, set)); }
VString VString::SpanExcluding(const char* set) const { ADOPT(Ops::SpanExcluding(m_pchData, set)); }

VString VString::CommonPrefix(const VString& other, bool caseSensitive) const
{
    ADOPT(Ops::CommonPrefix(m_pchData, other.m_pchData, caseSensitive));
}

#undef ADOPT

int VString::Find(const VString& text, int start) const { return Ops::Find(m_pchData, text.m_pchData, start); }

int VString::Find(char c, int start) const
{
    // The character is made into a terminated text so that the ordinary text search can be used.
    const char one[2] = {c, 0};
    return Ops::Find(m_pchData, one, start);
}

int VString::FindOneOf(const char* set) const { return Ops::FindOneOf(m_pchData, set); }
int VString::ReverseFind(char c) const { return Ops::ReverseFind(m_pchData, c); }

int VString::Compare(const char* text) const { return Ops::Compare(m_pchData, text); }
int VString::Compare(const VString& other) const
{
    // The other string's length comes from its header, so no strlen is needed.
    return Rep::Of(m_pchData)->Compare(other.m_pchData, Ops::Len(other.m_pchData));
}

int VString::CompareNoCase(const char* text) const
{
    // A null pointer compares like the empty string.
    if (!text)
        text = "";
    return Ops::CompareNoCase(m_pchData, Ops::Len(m_pchData), text, uint32_t(strlen(text)));
}

int VString::CompareNoCase(const VString& other) const
{
    return Ops::CompareNoCase(m_pchData, Ops::Len(m_pchData), other.m_pchData, Ops::Len(other.m_pchData));
}

int VString::CompareLogical(const char* text) const
{
    if (!text)
        text = "";
    return Ops::CompareLogical(m_pchData, Ops::Len(m_pchData), text, uint32_t(strlen(text)));
}

int VString::CompareLogical(const VString& other) const
{
    return Ops::CompareLogical(m_pchData, Ops::Len(m_pchData), other.m_pchData, Ops::Len(other.m_pchData));
}

// The arguments go through C varargs unchecked: a string must be passed as GetString(), not as an
// object, and each number must match the type its insert names.
void VString::FormatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatMessageV(format, args);
    va_end(args);
}

void VString::FormatMessageV(const char* format, va_list args)
{
    // The formatter is handed over as a function, which lets the wide string use the same
    // operation with its own formatter.
    Ops::FormatInto(m_pchData, FormatMessageFromString, format, args);
}

bool operator==(const VString& a, const VString& b) { return a.Compare(b) == 0; }
bool operator!=(const VString& a, const VString& b) { return a.Compare(b) != 0; }
bool operator<(const VString& a, const VString& b) { return a.Compare(b) < 0; }
bool operator<=(const VString& a, const VString& b) { return a.Compare(b) <= 0; }
bool operator>(const VString& a, const VString& b) { return a.Compare(b) > 0; }
bool operator>=(const VString& a, const VString& b) { return a.Compare(b) >= 0; }
bool operator==(const VString& a, const char* b) { return a.Compare(b) == 0; }
bool operator!=(const VString& a, const char* b) { return a.Compare(b) != 0; }
bool operator<(const VString& a, const char* b) { return a.Compare(b) < 0; }
bool operator<=(const VString& a, const char* b) { return a.Compare(b) <= 0; }
bool operator>(const VString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>=(const VString& a, const char* b) { return a.Compare(b) >= 0; }
bool operator==(const char* a, const VString& b) { return b.Compare(a) == 0; }
bool operator!=(const char* a, const VString& b) { return b.Compare(a) != 0; }
// The string has to be the object that compares, so the operands are swapped and the sign is
// reversed. For a = "abc" and b = "abd", b.Compare(a) is positive, hence a < b.
bool operator<(const char* a, const VString& b) { return b.Compare(a) > 0; }
bool operator<=(const char* a, const VString& b) { return b.Compare(a) >= 0; }
bool operator>(const char* a, const VString& b) { return b.Compare(a) < 0; }
bool operator>=(const char* a, const VString& b) { return b.Compare(a) <= 0; }

VString operator+(const VString& a, const VString& b)
{
    // The copy shares a's block until the append makes it private, so a is not changed.
    VString result(a);
    result += b;
    return result;
}

std::ostream& operator<<(std::ostream& out, const VString& s)
{
    // Writes by length, so embedded NULs go out too, and being an unformatted write it ignores
    // width and fill.
    return out.write(s.GetString(), s.GetLength());
}

std::wostream& operator<<(std::wostream& out, const VString& s)
{
    // Text that is not valid in the locale encoding converts to the empty string, so nothing is
    // written for it.
    VUnicodeString wide(s);
    return out.write(wide.GetString(), wide.GetLength());
}
