// The wide string and the width-neutral string interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/text/istring.h"
#include "foundation/text/vunicode_string.h"
#include "locale_scope.h"
#include "string_probe.h"

namespace {

// Checks the reference-counted wide string and the interface shared by the narrow and wide
// strings, mostly by looking at what a caller can observe. A few tests go lower: RepOf and CountOf
// read the block header behind a string, and FreeProbe records blocks as they are freed. Kind 1
// marks a secure string and kind 0 a normal one, and several tests follow that mark through
// copies, assignments and width changes. Tests that convert between widths, or fold the case of
// accented letters, first open a LocaleScope for UTF-8. The Text helpers copy by length, so an
// embedded 0 would not cut a comparison short.
std::wstring Text(const VUnicodeString& s) { return std::wstring(s.GetString(), s.GetLength()); }
std::string Text(const VString& s) { return std::string(s.GetString(), s.GetLength()); }

}  // namespace

TEST(VUnicodeString, HeaderCountsBytes)
{
    // The header counts bytes while the public methods count characters. With a four-byte wchar_t,
    // ten characters give length 40, and the capacity of 44 adds room for the terminator.
    VUnicodeString s(L"0123456789");
    EXPECT_EQ(s.GetLength(), 10);
    EXPECT_EQ(RepOf(s)->length, 40u);
    EXPECT_EQ(RepOf(s)->capacity, 44u);
    EXPECT_EQ(s.GetCapacity(), 10);
    EXPECT_EQ(s.GetString()[10], L'\0');

    // Room for 20 characters and the terminator is 21 * 4 = 84 bytes.
    s.Reserve(20);
    EXPECT_EQ(RepOf(s)->capacity, 84u);
    // Empty strings share one block of capacity 0, so two unrelated empty strings return the same
    // pointer.
    VUnicodeString empty;
    EXPECT_EQ(RepOf(empty)->capacity, 0u);
    EXPECT_EQ(empty.GetString(), VUnicodeString(L"").GetString());
}

TEST(VUnicodeString, CopyOnWriteAndKinds)
{
    VUnicodeString first(L"text");
    // Copying only raises the count to 2. The append must detach the copy first, which leaves the
    // original text unchanged and its count back at 1.
    VUnicodeString copy(first);
    EXPECT_EQ(CountOf(first), 2);
    copy += L'!';
    EXPECT_EQ(Text(first), L"text");
    EXPECT_EQ(Text(copy), L"text!");
    EXPECT_EQ(CountOf(first), 1);

    // Assigning a string object brings its kind along, whereas assigning plain characters keeps
    // the kind of the target.
    VUnicodeString secure(L"secret", 1);
    VUnicodeString target(L"plain");
    target = secure;
    EXPECT_TRUE(target.IsSecure());
    VUnicodeString keeps(L"x", 1);
    keeps = L"normal";
    EXPECT_TRUE(keeps.IsSecure());
    // A true part becomes a normal string, but Left(6) covers all six characters of "secret" and
    // stays secure.
    EXPECT_FALSE(secure.Left(2).IsSecure());
    EXPECT_TRUE(secure.Left(6).IsSecure());
    secure.Empty();
    EXPECT_TRUE(secure.IsSecure());
}

TEST(VUnicodeString, SecureBlocksAreWipedBeforeFree)
{
    // The record is shared between probes, so blocks left from earlier use are dropped before
    // counting.
    FreeProbe::Blocks().clear();
    {
        // The probe is declared before the strings and therefore destroyed after them, so it still
        // sees the blocks they free at the end of this scope.
        FreeProbe probe;
        VUnicodeString pw(L"hunter2-wide", 1);
        VUnicodeString grown(pw);
        grown += L" and more";
        VUnicodeString replaced(pw);
        replaced.Replace(L"wide", L"W");
        VStringI narrowed(pw);
        VUnicodeStringI target;
        narrowed.CopyTo(&target);
    }
    int secure = 0;
    for (const FreedBlock& b : FreeProbe::Blocks()) {
        if (b.kind != 1)
            continue;
        // Counting the secure blocks keeps the test from passing when none was recorded and the
        // check below never ran.
        ++secure;
        EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](uint8_t c) { return c == 0; }));
    }
    EXPECT_GE(secure, 5);
}

TEST(VUnicodeString, NarrowTextFromTheLocale)
{
    LocaleScope locale("C.UTF-8");
    VUnicodeString s(L"ab");
    // Two UTF-8 bytes become one wide character; the length argument counts bytes of the narrow
    // text.
    s.Append("\xc3\xa9", 2);
    EXPECT_EQ(Text(s), L"ab\u00e9");
    // The last byte begins an incomplete sequence: nothing is appended.
    s.Append("xy\xc3", 3);
    EXPECT_EQ(Text(s), L"ab\u00e9");
    EXPECT_TRUE(VUnicodeString("xy\xc3").IsEmpty());
    s.Insert(1, "\xe2\x82\xac", 3);
    EXPECT_EQ(Text(s), L"a\u20acb\u00e9");
    // The byte 0xff can't occur in UTF-8, so the insertion is dropped as a whole and the text
    // stays as it was.
    s.Insert(0, "\xff", 1);
    EXPECT_EQ(Text(s), L"a\u20acb\u00e9");
    s = "new";
    EXPECT_EQ(Text(s), L"new");

    VUnicodeString fromSecure(VString("pw", 1));
    EXPECT_TRUE(fromSecure.IsSecure());

    std::ostringstream narrow;
    // A narrow stream receives the text converted to the locale's multibyte form, here two bytes
    // for the accented letter.
    narrow << VUnicodeString(L"caf\u00e9");
    EXPECT_EQ(narrow.str(), "caf\xc3\xa9");
}

TEST(VUnicodeString, ComparingIgnoringCase)
{
    LocaleScope locale("C.UTF-8");
    EXPECT_EQ(VUnicodeString(L"\u00c9t\u00c9").CompareNoCase(L"\u00e9t\u00e9"), 0);
    EXPECT_LT(VUnicodeString(L"ab").CompareNoCase(L"ABC"), 0);
    // Both strings differ only after an embedded 0: the lengths decide.
    const wchar_t a[] = {L'a', 0, L'x'};
    const wchar_t b[] = {L'a', 0, L'y', L'z'};
    const wchar_t c[] = {L'a', 0, L'q'};
    EXPECT_LT(VUnicodeString(a, 3, 0).CompareNoCase(VUnicodeString(b, 4, 0)), 0);
    EXPECT_GT(VUnicodeString(b, 4, 0).CompareNoCase(VUnicodeString(a, 3, 0)), 0);
    // Equal lengths give 0 although 'x' and 'q' differ, so characters behind the embedded 0 are
    // not compared.
    EXPECT_EQ(VUnicodeString(a, 3, 0).CompareNoCase(VUnicodeString(c, 3, 0)), 0);
    // A 0 on one side only is smaller.
    const wchar_t d[] = {L'a', L'b'};
    // The first string is longer, yet its 0 at index 1 meets 'b' and makes it the smaller one.
    // Length counts only when both reach a 0 together.
    EXPECT_LT(VUnicodeString(a, 3, 0).CompareNoCase(VUnicodeString(d, 2, 0)), 0);
}

TEST(VUnicodeString, CompareLogical)
{
    // Runs of digits compare by value, so 9 comes before 10, and 3000000000 must not turn negative
    // although it exceeds a signed 32-bit integer. In the '_' case, 0x5F lies above 'A' (0x41) but
    // below 'a' (0x61), which is why the folding direction decides the result.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int result;
    } cases[] = {
        {L"file9", L"file10", -1},
        {L"File10", L"file10", 0},
        {L"a_b", L"aab", 1},  // folded to upper case, '_' sorts after the letters
        {L"x0", L"x3000000000", -1},
        {L"abc", L"ab", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VUnicodeString(c.a).CompareLogical(c.b), c.result) << c.a << L" vs " << c.b;
    }
    // The narrow form orders the same pair the other way.
    EXPECT_LT(VString("a_b").CompareLogical("aab"), 0);
}

TEST(VUnicodeString, SameOperationsAsTheNarrowTwin)
{
    LocaleScope locale("C.UTF-8");
    VUnicodeString s(L"abcab");
    EXPECT_EQ(s.Replace(L"ab", L"x"), 2);
    EXPECT_EQ(Text(s), L"xcx");
    // An empty search text matches nowhere; the count is 0 and the text stays the same.
    EXPECT_EQ(s.Replace(L"", L"y"), 0);
    EXPECT_EQ(s.Find(L"cx"), 1);
    EXPECT_EQ(s.Find(L'x', 3), -1);
    try {
        // The text has three characters, so position 4 lies past the end.
        s.erase(4, 1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "VString::erase(pos) out of range");
    }
    try {
        // The start is valid here, but 1 + 3 = 4 runs past the three characters. The range is
        // refused instead of being shortened.
        s.Delete(1, 3);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "VString");
    }
    VUnicodeString t(L"  \u00e9t\u00e9\t");
    t.TrimLeft();
    t.TrimRight();
    t.MakeUpper();
    EXPECT_EQ(Text(t), L"\u00c9T\u00c9");
    EXPECT_EQ(Text(VUnicodeString(L"path//").Mid(0, 4)), L"path");

    VUnicodeString f;
    // The width 4 in the second insert includes the sign, so -42 is padded to "-042".
    f.FormatMessage(L"%1!s!=%2!04d!", L"n", -42);
    EXPECT_EQ(Text(f), L"n=-042");
    f.FormatMessage(L"%r");
    EXPECT_EQ(Text(f), L"%r");
}

TEST(IString, CopyCarriesTheKindAcrossWidths)
{
    LocaleScope locale("C.UTF-8");
    VStringI secureNarrow(VString("p\xc3\xa4ss", 1));
    VUnicodeStringI wide;
    secureNarrow.CopyTo(&wide);
    EXPECT_TRUE(wide.IsSecure());
    EXPECT_EQ(Text(wide), L"p\u00e4ss");

    VStringI back;
    wide.CopyTo(&back);
    EXPECT_TRUE(back.IsSecure());
    EXPECT_EQ(Text(back), "p\xc3\xa4ss");

    // Assigning with kind 0 makes a secure string normal.
    VStringI target(VString("old secret", 1));
    target.AssignWide(L"x", 0);
    EXPECT_FALSE(target.IsSecure());
    EXPECT_EQ(Text(target), "x");

    // Copying a string onto itself must not release the text before it has been read.
    secureNarrow.CopyTo(&secureNarrow);
    EXPECT_EQ(Text(secureNarrow), "p\xc3\xa4ss");
}

TEST(IString, AssignAndAppend)
{
    LocaleScope locale("C.UTF-8");
    // Each action runs through the interface on both widths, so one entry checks the direct path
    // for one width and the converting path for the other. The lambdas capture nothing, which lets
    // them convert to plain function pointers.
    struct Case {
        const char* name;
        void (*apply)(IString*);
        const char* narrow;
        const wchar_t* wide;
    } cases[] = {
        {"AssignNarrow", [](IString* s) { s->AssignNarrow("\xc3\xa9t\xc3\xa9", 0); }, "\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9"},
        {"AssignWide", [](IString* s) { s->AssignWide(L"\u00e9", 0); }, "\xc3\xa9", L"\u00e9"},
        {"AssignNarrowN", [](IString* s) { s->AssignNarrowN("abcdef", 3, 0); }, "abc", L"abc"},
        {"AssignWideN", [](IString* s) { s->AssignWideN(L"abcdef", 2, 0); }, "ab", L"ab"},
        {"AppendNarrow", [](IString* s) { s->AppendNarrow("+n"); }, "start+n", L"start+n"},
        {"AppendWide", [](IString* s) { s->AppendWide(L"+\u20ac"); }, "start+\xe2\x82\xac", L"start+\u20ac"},
        {"AppendNarrowN", [](IString* s) { s->AppendNarrowN("xyz", 1); }, "startx", L"startx"},
        {"AppendWideN", [](IString* s) { s->AppendWideN(L"xyz", 2); }, "startxy", L"startxy"},
        {"null appends nothing", [](IString* s) { s->AppendNarrow(nullptr); s->AppendWide(nullptr); }, "start", L"start"},
        {"null assigns empty", [](IString* s) { s->AssignNarrow(nullptr, 0); }, "", L""},
    };
    for (const Case& c : cases) {
        // Fresh strings for each entry keep the appended results independent of the entries
        // before.
        VStringI n("start");
        VUnicodeStringI w(L"start");
        c.apply(&n);
        c.apply(&w);
        EXPECT_EQ(Text(n), c.narrow) << c.name;
        EXPECT_EQ(Text(w), c.wide) << c.name;
        EXPECT_EQ(n.IsEmpty(), *c.narrow == 0) << c.name;
    }

    // An assignment keeps a private block in use.
    VStringI kept;
    kept.Reserve(50);
    // The pointer is taken after Reserve, which may itself move the text to a new block.
    const char* block = kept.GetString();
    kept.AssignNarrow("short", 0);
    EXPECT_EQ(kept.GetString(), block);
}

TEST(IString, EmptyIntoEmptyOfTheSameWidth)
{
    // Source and target both share the one empty block: this used to recurse.
    VStringI narrow;
    VUnicodeStringI wide;
    VStringI otherNarrow;
    VUnicodeStringI otherWide;
    otherNarrow.CopyTo(&narrow);
    otherWide.CopyTo(&wide);
    // A length of 0 with kind 1 still has to make the target secure, so the call can't return
    // early just because there is nothing to copy.
    narrow.AssignNarrowN(otherNarrow.GetString(), 0, 1);
    wide.AssignWideN(otherWide.GetString(), 0, 1);
    EXPECT_TRUE(narrow.IsEmpty());
    EXPECT_TRUE(wide.IsEmpty());
    EXPECT_TRUE(narrow.IsSecure());
    EXPECT_TRUE(wide.IsSecure());
}
