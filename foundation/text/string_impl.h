// The operations shared by VString and VUnicodeString, written once over the
// character type. Each works on the string object's one pointer (`p`), which
// always points at the characters of a VStringRepT<C>. Private to the two
// string sources.
#pragma once

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <stdexcept>
#include <strings.h>

#include "foundation/text/message_format.h"
#include "foundation/text/number_parse.h"
#include "foundation/text/string_rep.h"

namespace string_impl {

// The character-type layer: Ops names only these functions, so the same algorithm compiles for
// char and wchar_t. The searching and measuring ones stop at the first 0 character, whatever
// length the block records.
template <class C> struct Traits;

template <> struct Traits<char> {
    static size_t Length(const char* s) { return strlen(s); }
    static const char* Search(const char* s, const char* what) { return strstr(s, what); }
    static const char* Last(const char* s, char c) { return strrchr(s, c); }
    static const char* AnyOf(const char* s, const char* set) { return strpbrk(s, set); }
    static size_t SpanIn(const char* s, const char* set) { return strspn(s, set); }
    static size_t SpanOut(const char* s, const char* set) { return strcspn(s, set); }
    // The cast keeps bytes of 0x80 and up non-negative. Where char is signed they would otherwise
    // reach isspace as negative values, which is undefined; toupper and tolower below need the
    // same.
    static bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
    static char Upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }
    static char Lower(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }
    static int CompareNoCaseN(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
    // One character of the natural order: strncasecmp folds to lower case.
    static int CompareLogicalChar(const char* a, const char* b) { return strncasecmp(a, b, 1); }
    static bool ReadNumber(const char* s, uint32_t* value) { size_t used; return ParseULong(s, value, &used, 10); }
};

template <> struct Traits<wchar_t> {
    static size_t Length(const wchar_t* s) { return wcslen(s); }
    static const wchar_t* Search(const wchar_t* s, const wchar_t* what) { return wcsstr(s, what); }
    static const wchar_t* Last(const wchar_t* s, wchar_t c) { return wcsrchr(s, c); }
    static const wchar_t* AnyOf(const wchar_t* s, const wchar_t* set) { return wcspbrk(s, set); }
    static size_t SpanIn(const wchar_t* s, const wchar_t* set) { return wcsspn(s, set); }
    static size_t SpanOut(const wchar_t* s, const wchar_t* set) { return wcscspn(s, set); }
    static bool IsSpace(wchar_t c) { return iswspace(c) != 0; }
    static wchar_t Upper(wchar_t c) { return static_cast<wchar_t>(towupper(c)); }
    static wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(towlower(c)); }
    // towupper per character; two 0 characters end the comparison.
    static int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            wchar_t x = Upper(a[i]), y = Upper(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
            // Both characters are equal here, so one 0 means both strings have ended. Without this
            // stop the loop would read past the terminators when n is larger than the text.
            if (x == 0)
                return 0;
        }
        return 0;
    }
    // One character of the natural order: towupper folds to upper case.
    static int CompareLogicalChar(const wchar_t* a, const wchar_t* b)
    {
        // The folding direction decides where the characters between 'Z' and 'a' sort. '_' (0x5F)
        // is greater than 'A' (0x41), so here it follows the letters, while the char version
        // compares it with 'a' (0x61) and puts it before them.
        wchar_t x = Upper(*a), y = Upper(*b);
        if (x == y)
            return 0;
        return x < y ? -1 : 1;
    }
    static bool ReadNumber(const wchar_t* s, uint32_t* value) { size_t used; return ParseULong(s, value, &used, 10); }
};

// Ownership rule for the whole class: each C* returned here carries one reference that the caller
// must give back with Release. A function taking C*& may replace the block and release the old
// one, so other raw pointers into the old text may be stale afterwards. Functions that write
// characters make the block unshared first, since other strings may be pointing at it.
template <class C>
class Ops {
public:
    typedef VStringRepT<C> Rep;
    typedef Traits<C> T;

    static Rep* RepOf(const C* p) { return Rep::Of(p); }
    static uint32_t Len(const C* p) { return RepOf(p)->Count(); }

    [[noreturn]] static void OutOfRange() { throw std::out_of_range("VString"); }

    // n characters of `text` (a null or empty source gives the shared empty).
    static C* Make(const C* text, uint32_t n, int kind)
    {
        // The result is still a counted reference, so callers release it like any other and need
        // no special case for empty text.
        if (!text || n == 0)
            return Rep::GetEmpty(kind)->data;
        Rep* rep = Rep::Allocate(n, kind);
        memcpy(rep->data, text, n * sizeof(C));
        // `text` need not be terminated: exactly n characters are copied, embedded 0 characters
        // included, and SetCount writes the terminator.
        rep->SetCount(n);
        return rep->data;
    }
    static C* Share(const C* p)
    {
        // The const_cast does not license writing: the block now has at least two owners, and
        // Reserve gives a writer its own copy.
        RepOf(p)->AddRef();
        return const_cast<C*>(p);
    }
    static void Release(C* p) { RepOf(p)->Release(); }

    // True when `text` lies inside the block of p (so changing p could move
    // or overwrite it).
    static bool Inside(const C* p, const C* text)
    {
        const Rep* rep = RepOf(p);
        const char* start = reinterpret_cast<const char*>(rep->data);
        const char* at = reinterpret_cast<const char*>(text);
        // The shared empty block has capacity 0 but still owns its terminator, so it counts as one
        // character wide. A pointer to an empty string's own text is therefore recognised as
        // inside.
        return at >= start && at < start + (rep->capacity ? rep->capacity : sizeof(C));
    }

    // Makes p the sole owner of a block with room for n characters; called before characters are
    // written. It may move p, so addresses must be computed from p afterwards. With n below the
    // current length a newly made block holds only the first n characters, which is why in-place
    // edits pass the full length. If allocation throws, p still points at its old block.
    static void Reserve(C*& p, uint32_t n) { p = RepOf(p)->MakeUnique(n, true)->data; }
    // Formats `format` into p. A malformed insert makes the format text
    // itself the value; any other failure leaves p unchanged.
    typedef unsigned int (*FormatFunction)(unsigned int, const C*, C**, va_list*);
    static void FormatInto(C*& p, FormatFunction formatter, const C* format, va_list args)
    {
        C* output = nullptr;
        unsigned int length = 0;
        bool malformed = false;
        va_list copy;
        // The formatter consumes the list it is given, so it works on a copy and the caller's
        // `args` stays usable. Both ways out of the first attempt must end that copy.
        va_copy(copy, args);
        try {
            length = formatter(0, format, &output, &copy);
        } catch (const InvalidParameter&) {
            malformed = true;
        } catch (const std::exception&) {
            va_end(copy);
            return;
        }
        va_end(copy);
        if (malformed) {
            try {
                // Second attempt with inserts ignored: the format is taken literally, so no
                // argument list is needed.
                length = formatter(FORMAT_MESSAGE_IGNORE_INSERTS, format, &output, nullptr);
            } catch (const std::exception&) {
                return;
            }
        }
        // p is touched only after formatting has finished, so the format and its arguments may
        // point into p's own text. SetLength keeps the kind, so a secure string stays secure.
        // Without an output the string ends up empty.
        SetLength(p, 0);
        if (output) {
            Append(p, output, length);
            // The formatter's buffer is ordinary heap memory holding the same text as the secure
            // string, so it is wiped before it is deleted.
            if (RepOf(p)->kind == 1)
                explicit_bzero(output, length * sizeof(C));
            delete[] output;
        }
    }
    // When n is beyond the current length, the added characters are not initialised; the caller
    // has to fill them. Only the terminator at n is written.
    static void SetLength(C*& p, uint32_t n)
    {
        Reserve(p, n);
        RepOf(p)->SetCount(n);
    }
    // Moves the text to a new block for exactly n characters, even when the old one is unshared
    // and large enough. Text longer than n is cut to n. The old block is released after the copy,
    // because it may be freed at that point.
    static void Reallocate(C*& p, uint32_t n)
    {
        Rep* old = RepOf(p);
        Rep* rep = Rep::Allocate(n, old->kind);
        uint32_t kept = old->Count() < n ? old->Count() : n;
        memcpy(rep->data, old->data, kept * sizeof(C));
        rep->SetCount(kept);
        old->Release();
        p = rep->data;
    }
    // Makes room ahead of appends without changing the text. With 10 characters, 5 additional and
    // factor 2, need is 15; if the block has no room for 16 characters including the terminator, a
    // new one for 30 is made. A block that is large enough is left as it is, even when shared.
    static void Grow(C*& p, uint32_t additional, uint32_t factor)
    {
        Rep* rep = RepOf(p);
        // 64-bit arithmetic, so the sum cannot wrap before it is compared with the 32-bit limit.
        uint64_t need = uint64_t(rep->Count()) + additional;
        if (uint64_t(rep->capacity) < (need + 1) * sizeof(C)) {
            // A factor below 1 would cut the text short.
            uint64_t n = need * (factor < 1 ? 1 : factor);
            if (n > UINT32_MAX)
                throw std::bad_alloc();
            Reallocate(p, uint32_t(n));
        }
    }

    static void SetKind(C*& p, int kind)
    {
        kind = kind == 1 ? 1 : 0;
        Rep* rep = RepOf(p);
        if (rep->kind == kind)
            return;
        // The kind belongs to the block, not to the string object, so the block must be unshared
        // first; otherwise other strings would change kind too. This also protects the static
        // empties: they count as shared, so a private block replaces them before the kind is
        // written.
        Reserve(p, rep->Count());
        rep = RepOf(p);
        if (rep->kind == 1) {
            // The caller declares the text normal; what lies beyond it in the
            // block (earlier contents) must not outlive the block unwiped.
            const uint32_t used = rep->length + sizeof(C);
            explicit_bzero(reinterpret_cast<char*>(rep->data) + used, rep->capacity - used);
        }
        rep->kind = kind;
    }
    static void MakeSecure(C*& p)
    {
        if (RepOf(p)->kind == 1)
            return;
        Reserve(p, Len(p));
        RepOf(p)->kind = 1;
    }

    static void Assign(C*& p, const C* source)
    {
        // The same characters mean the same block, so there is nothing to exchange.
        if (p == source)
            return;
        Rep* old = RepOf(p);
        Rep* from = RepOf(source);
        if (old->kind == 1 && from->kind != 1) {
            // A secure target stays secure: it takes a secure copy.
            p = Make(from->data, from->Count(), 1);
        } else {
            // The new reference is taken before the old one is dropped. A normal target given a
            // secure source comes here too and becomes secure by sharing the secure block.
            from->AddRef();
            p = from->data;
        }
        old->Release();
    }

    static void Append(C*& p, const C* text, uint32_t n)
    {
        if (!text || n == 0)
            return;
        // Reserve may free the block that `text` points into, so the piece is copied first. The
        // copy has the string's own kind, which keeps secure text out of a normal block. The
        // nested call sees text in another block and cannot recurse again.
        if (Inside(p, text)) {
            C* copy = Make(text, n, RepOf(p)->kind);
            Append(p, copy, n);
            Release(copy);
            return;
        }
        const uint32_t len = Len(p);
        Reserve(p, len + n);
        memcpy(p + len, text, n * sizeof(C));
        RepOf(p)->SetCount(len + n);
    }
    static void AppendString(C*& p, const C* other)
    {
        C* keep = Share(other);  // survives p's block being replaced
        Append(p, keep, Len(keep));
        // Secrecy spreads: appending a secure string, even an empty one, makes the whole result
        // secure.
        if (RepOf(keep)->kind == 1)
            MakeSecure(p);
        Release(keep);
    }
    static void AssignText(C*& p, const C* text)
    {
        const uint32_t n = text ? uint32_t(T::Length(text)) : 0;
        // Empty text is never read, and a copy of it would share the empty
        // block again.
        if (n && Inside(p, text)) {
            C* copy = Make(text, n, RepOf(p)->kind);
            AssignText(p, copy);
            Release(copy);
            return;
        }
        // Same result as emptying and appending, without the interim block.
        p = RepOf(p)->MakeUnique(n, false)->data;
        if (n)
            memcpy(p, text, n * sizeof(C));
        RepOf(p)->SetCount(n);
    }

    static void Insert(C*& p, int index, const C* text, uint32_t n)
    {
        const uint32_t len = Len(p);
        // An index equal to the length is valid and appends.
        if (index < 0 || uint32_t(index) > len)
            OutOfRange();
        if (!text || n == 0)
            return;
        if (Inside(p, text)) {
            C* copy = Make(text, n, RepOf(p)->kind);
            Insert(p, index, copy, n);
            Release(copy);
            return;
        }
        Reserve(p, len + n);
        // The tail moves up before the gap is filled; source and target can overlap, hence
        // memmove. Inserting "cd" at 2 in "abef" first moves "ef" from 2 to 4, then writes "cd" at
        // 2. The terminator is not moved, SetCount writes a new one.
        memmove(p + index + n, p + index, (len - index) * sizeof(C));
        memcpy(p + index, text, n * sizeof(C));
        RepOf(p)->SetCount(len + n);
    }

    static void Empty(C*& p)
    {
        Rep* old = RepOf(p);
        // The empty block is chosen by the old kind, so emptying a secure string does not make it
        // normal.
        p = Rep::GetEmpty(old->kind)->data;
        old->Release();
    }

    // The caller guarantees index + count <= length; the unsigned subtraction below would wrap
    // otherwise. Delete and Erase both establish this before calling.
    static void Remove(C*& p, uint32_t index, uint32_t count)
    {
        if (count == 0)
            return;
        const uint32_t len = Len(p);
        Reserve(p, len);
        memmove(p + index, p + index + count, (len - index - count) * sizeof(C));
        RepOf(p)->SetCount(len - count);
    }
    static void Delete(C*& p, int index, int count)
    {
        // Strict variant: a range reaching past the end throws and leaves the string untouched.
        // Erase cuts such a range instead. The sum is 64-bit so that two large ints cannot wrap.
        if (index < 0 || count < 0 || uint64_t(index) + uint64_t(count) > Len(p))
            OutOfRange();
        Remove(p, uint32_t(index), uint32_t(count));
    }
    static void Erase(C*& p, int index, int count)
    {
        const uint32_t len = Len(p);
        if (index < 0 || uint32_t(index) > len)
            throw std::out_of_range("VString::erase(pos) out of range");
        // Erase at 3 with count 10 on "hello" leaves n = 2 and gives "hel". A negative count
        // removes nothing.
        uint32_t n = count < 0 ? 0 : uint32_t(count);
        if (n > len - index)
            n = len - index;
        Remove(p, uint32_t(index), n);
    }
    static void SetAt(C*& p, int index, C c)
    {
        if (index < 0 || uint32_t(index) >= Len(p))
            OutOfRange();
        Reserve(p, Len(p));
        p[index] = c;
    }

    static int ReplaceChar(C*& p, C from, C to)
    {
        const uint32_t len = Len(p);
        int count = 0;
        for (uint32_t i = 0; i < len; ++i) {
            if (p[i] != from)
                continue;
            // The block is made private at the first hit only, so a string without the character
            // keeps sharing its block. The indexes stay valid because Reserve copies the full
            // length.
            if (count == 0)
                Reserve(p, len);
            p[i] = to;
            ++count;
        }
        return count;
    }
    static int RemoveChar(C*& p, C c)
    {
        const uint32_t len = Len(p);
        uint32_t first = 0;
        // Looks for the first hit before writing, so a string without the character is neither
        // copied nor changed.
        while (first < len && p[first] != c)
            ++first;
        if (first == len)
            return 0;
        Reserve(p, len);
        // Compacts in place: `out` never passes i, so no unread character is overwritten. For
        // "a-b-c" without '-', out ends at 3 and the result is 2 removed characters.
        uint32_t out = first;
        for (uint32_t i = first; i < len; ++i)
            if (p[i] != c)
                p[out++] = p[i];
        p[out] = 0;
        // The length is measured again up to the first 0 character, so an embedded 0 ends the text
        // here. The 0 written at `out` must come first, as it is what stops the measuring at the
        // new end.
        RepOf(p)->SetCount(uint32_t(T::Length(p)));
        return int(len - out);
    }
    static int ReplaceText(C*& p, const C* from, const C* to)
    {
        // An empty search text would never advance: nothing to replace.
        if (!from || !*from)
            return 0;
        const uint32_t len = Len(p);
        const uint32_t fromLen = uint32_t(T::Length(from));
        const uint32_t toLen = to ? uint32_t(T::Length(to)) : 0;
        // Built in the string's own kind, so a secure text never passes
        // through a normal block.
        C* built = Rep::GetEmpty(RepOf(p)->kind)->data;
        int count = 0;
        uint32_t pos = 0;
        // Searches the original text while the result grows in `built`, so replaced text is not
        // searched again and `from` or `to` may point into p. Replacing "X" by "--" in "aXbX"
        // appends "a", "--", "b", "--" and returns 2.
        while (pos < len) {
            const C* hit = T::Search(p + pos, from);
            if (!hit) {
                if (count == 0)
                    break;
                // No further hit: the rest is copied by length, including what lies behind an
                // embedded 0 where the search stopped.
                Append(built, p + pos, len - pos);
                break;
            }
            const uint32_t at = uint32_t(hit - p);
            Append(built, p + pos, at - pos);
            Append(built, to, toLen);
            ++count;
            pos = at + fromLen;
        }
        // p shares the block of `built`, and releasing `built` then leaves p its only owner.
        // Without a hit p keeps its block.
        if (count)
            Assign(p, built);
        Release(built);
        return count;
    }

    static void MakeUpper(C*& p)
    {
        const uint32_t len = Len(p);
        Reserve(p, len);
        for (uint32_t i = 0; i < len; ++i)
            p[i] = T::Upper(p[i]);
    }
    static void MakeLower(C*& p)
    {
        const uint32_t len = Len(p);
        Reserve(p, len);
        for (uint32_t i = 0; i < len; ++i)
            p[i] = T::Lower(p[i]);
    }

    // n must not exceed the length. An unchanged length returns early, so a trim that finds
    // nothing does not copy a shared block.
    static void Truncate(C*& p, uint32_t n)
    {
        if (n == Len(p))
            return;
        Reserve(p, Len(p));
        RepOf(p)->SetCount(n);
    }
    static void TrimRight(C*& p)
    {
        // Measured to the first 0 character, so an embedded 0 and everything after it are dropped
        // even when there is no white space to trim.
        uint32_t end = uint32_t(T::Length(p));
        while (end > 0 && T::IsSpace(p[end - 1]))
            --end;
        Truncate(p, end);
    }
    static void TrimLeft(C*& p)
    {
        const uint32_t textLen = uint32_t(T::Length(p));
        uint32_t lead = 0;
        while (lead < textLen && T::IsSpace(p[lead]))
            ++lead;
        // Both conditions are needed: without leading space there can still be text behind an
        // embedded 0 to cut off.
        if (lead == 0 && textLen == Len(p))
            return;
        Reserve(p, Len(p));
        memmove(p, p + lead, (textLen - lead) * sizeof(C));
        RepOf(p)->SetCount(textLen - lead);
    }
    static void TrimRightChar(C*& p, C c)
    {
        uint32_t end = uint32_t(T::Length(p));
        while (end > 0 && p[end - 1] == c)
            --end;
        if (end == 0) {
            Empty(p);
            return;
        }
        Truncate(p, end);
    }

    // Substrings: the whole string shares the block; anything shorter is a
    // new normal block.
    static C* Sub(const C* p, uint32_t start, uint32_t count)
    {
        if (start == 0 && count >= Len(p))
            return Share(p);
        return Make(p + start, count, 0);
    }
    static C* Left(const C* p, int n) { return Sub(p, 0, n < 0 ? 0 : uint32_t(n)); }
    static C* Right(const C* p, int n)
    {
        const uint32_t len = Len(p);
        uint32_t k = n < 0 ? 0 : uint32_t(n);
        if (k >= len)
            return Share(p);
        return Make(p + len - k, k, 0);
    }
    static C* Mid(const C* p, int start, int count)
    {
        const uint32_t len = Len(p);
        uint32_t s = start < 0 ? 0 : uint32_t(start);
        if (s >= len)
            return Rep::GetEmpty(0)->data;
        uint32_t n = count < 0 ? 0 : uint32_t(count);
        // Cuts the count to what is left: start 3 and count 10 on "hello" give n = 2 and "lo". A
        // start at or past the end has already returned the normal empty.
        if (n > len - s)
            n = len - s;
        return Sub(p, s, n);
    }
    static C* SpanIncluding(const C* p, const C* set)
    {
        if (!set || !*set)
            return Rep::GetEmpty(0)->data;
        return Sub(p, 0, uint32_t(T::SpanIn(p, set)));
    }
    static C* SpanExcluding(const C* p, const C* set)
    {
        // A null set excludes nothing, so the span runs to the first 0 character; without an
        // embedded 0 that is the whole string, returned shared.
        static const C none[1] = {0};
        return Sub(p, 0, uint32_t(T::SpanOut(p, set ? set : none)));
    }
    static C* CommonPrefix(const C* p, const C* q, bool caseSensitive)
    {
        const uint32_t a = Len(p), b = Len(q);
        uint32_t n = 0;
        while (n < a && n < b && (caseSensitive ? p[n] == q[n] : T::Upper(p[n]) == T::Upper(q[n])))
            ++n;
        // The result is spelled as in p, so "ABc" and "abd" compared without case give "AB".
        return Sub(p, 0, n);
    }

    static int Find(const C* p, const C* what, int start)
    {
        // A start equal to the length is allowed: it points at the terminator, where an empty
        // search text is found.
        if (start < 0 || uint32_t(start) > Len(p))
            OutOfRange();
        const C* hit = T::Search(p + start, what);
        return hit ? int(hit - p) : -1;
    }
    static int FindOneOf(const C* p, const C* set)
    {
        if (!set)
            return -1;
        const C* hit = T::AnyOf(p, set);
        return hit ? int(hit - p) : -1;
    }
    static int ReverseFind(const C* p, C c)
    {
        // The terminator counts as part of the text for this search, so looking for 0 gives the
        // position of the first 0 character instead of -1.
        const C* hit = T::Last(p, c);
        return hit ? int(hit - p) : -1;
    }

    static int Compare(const C* p, const C* text)
    {
        static const C none[1] = {0};
        if (!text)
            text = none;
        return RepOf(p)->Compare(text, uint32_t(T::Length(text)));
    }
    static int CompareNoCase(const C* p, uint32_t a, const C* q, uint32_t b)
    {
        // Compares the common length, then the shorter is smaller: "abc" against "ABCD" is equal
        // over 3 characters and gives -1.
        int result = T::CompareNoCaseN(p, q, a < b ? a : b);
        if (result != 0 || a == b)
            return result;
        return a < b ? -1 : 1;
    }
    // Natural order, in which digits compare by value: "file10" against "file9" matches up to
    // index 4, where 10 and 9 are read and the result is 1, although '1' sorts before '9'.
    static int CompareLogical(const C* p, uint32_t a, const C* q, uint32_t b)
    {
        if (CompareNoCase(p, a, q, b) == 0)
            return 0;
        uint32_t i = 0;
        for (; i < a && i < b; ++i) {
            uint32_t x, y;
            // Equal values do not decide and fall through to the characters, so "a01" and "a1"
            // still differ: both read 1, then '0' sorts before '1'.
            if (T::ReadNumber(p + i, &x) && T::ReadNumber(q + i, &y) && x != y)
                return x < y ? -1 : 1;
            int c = T::CompareLogicalChar(p + i, q + i);
            if (c != 0)
                return c;
        }
        const uint32_t restA = a - i, restB = b - i;
        if (restA == restB)
            return 0;
        return restA < restB ? -1 : 1;
    }
};

}  // namespace string_impl
