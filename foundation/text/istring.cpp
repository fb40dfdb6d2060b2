#include "foundation/text/istring.h"

#include <cstring>
#include <cwchar>

namespace {

// Text handed to an assignment may live in the target's own block, which the
// assignment empties first: such text is copied out beforehand.
bool Overlaps(const void* text, const void* start, size_t bytes)
{
    const char* at = static_cast<const char*>(text);
    const char* from = static_cast<const char*>(start);
    return at >= from && at <= from + bytes;
}

}  // namespace

// VStringI

bool VStringI::IsEmpty() const { return GetLength() == 0; }

void VStringI::AssignNarrow(const char* text, int kind)
{
    AssignNarrowN(text, text ? int(strlen(text)) : 0, kind);
}

void VStringI::AssignWide(const wchar_t* text, int kind)
{
    AssignWideN(text, text ? int(wcslen(text)) : 0, kind);
}

void VStringI::AssignNarrowN(const char* text, int length, int kind)
{
    if (text && Overlaps(text, GetString(), size_t(GetLength()))) {
        // Not a recursive call: an empty copy shares the empty block again.
        VString copy(text, length, kind);
        SetLength(0);
        SetKind(kind);
        Append(copy.GetString(), copy.GetLength());
        return;
    }
    SetLength(0);
    SetKind(kind);
    Append(text, length);
}

void VStringI::AssignWideN(const wchar_t* text, int length, int kind)
{
    SetLength(0);
    SetKind(kind);
    Append(text, length);
}

void VStringI::CopyTo(IString* target) const
{
    if (target && target != this)
        target->AssignNarrowN(GetString(), GetLength(), GetKind());
}

void VStringI::AppendWide(const wchar_t* text)
{
    if (text)
        Append(text, int(wcslen(text)));
}

void VStringI::AppendNarrow(const char* text)
{
    if (text)
        Append(text, int(strlen(text)));
}

void VStringI::AppendWideN(const wchar_t* text, int length) { Append(text, length); }
void VStringI::AppendNarrowN(const char* text, int length) { Append(text, length); }

// VUnicodeStringI

bool VUnicodeStringI::IsEmpty() const { return GetLength() == 0; }

void VUnicodeStringI::AssignNarrow(const char* text, int kind)
{
    AssignNarrowN(text, text ? int(strlen(text)) : 0, kind);
}

void VUnicodeStringI::AssignWide(const wchar_t* text, int kind)
{
    AssignWideN(text, text ? int(wcslen(text)) : 0, kind);
}

void VUnicodeStringI::AssignNarrowN(const char* text, int length, int kind)
{
    SetLength(0);
    SetKind(kind);
    Append(text, length);
}

void VUnicodeStringI::AssignWideN(const wchar_t* text, int length, int kind)
{
    if (text && Overlaps(text, GetString(), size_t(GetLength()) * sizeof(wchar_t))) {
        VUnicodeString copy(text, length, kind);
        SetLength(0);
        SetKind(kind);
        Append(copy.GetString(), copy.GetLength());
        return;
    }
    SetLength(0);
    SetKind(kind);
    Append(text, length);
}

void VUnicodeStringI::CopyTo(IString* target) const
{
    if (target && target != this)
        target->AssignWideN(GetString(), GetLength(), GetKind());
}

void VUnicodeStringI::AppendWide(const wchar_t* text)
{
    if (text)
        Append(text, int(wcslen(text)));
}

void VUnicodeStringI::AppendNarrow(const char* text)
{
    if (text)
        Append(text, int(strlen(text)));
}

void VUnicodeStringI::AppendWideN(const wchar_t* text, int length) { Append(text, length); }
void VUnicodeStringI::AppendNarrowN(const char* text, int length) { Append(text, length); }
