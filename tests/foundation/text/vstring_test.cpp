// The narrow copy-on-write string.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "locale_scope.h"
#include "string_probe.h"

namespace {

std::string Text(const VString& s) { return std::string(s.GetString(), s.GetLength()); }

template <class F>
std::string OutOfRangeText(F f)
{
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "(no exception)";
}

bool Contains(const std::vector<uint8_t>& block, const char* secret)
{
    const size_t n = strlen(secret);
    return std::search(block.begin(), block.end(), secret, secret + n) != block.end();
}

}  // namespace

TEST(VString, LayoutOfTheRepresentation)
{
    static_assert(sizeof(VString) == sizeof(void*), "one pointer");
    VString s("hello");
    const VStringRep* rep = RepOf(s);
    EXPECT_EQ(rep->capacity, 6u);
    EXPECT_EQ(rep->length, 5u);
    EXPECT_EQ(rep->data, s.GetString());
    EXPECT_EQ(reinterpret_cast<const char*>(rep + 1), s.GetString());
    EXPECT_EQ(rep->kind, 0);
    EXPECT_EQ(rep->refCount, 1);
    EXPECT_EQ(s.GetCapacity(), 5);
    EXPECT_EQ(s.GetString()[5], '\0');

    VString bytes("a\0b", 3, 0);
    EXPECT_EQ(bytes.GetLength(), 3);
    EXPECT_EQ(bytes.GetString()[2], 'b');
}

TEST(VString, EmptyStringsShareOneRepresentationPerKind)
{
    VString a, b(""), c(static_cast<const char*>(nullptr)), d("abc", 0, 0);
    VString s1("", 1), s2(static_cast<const char*>(nullptr), 1);
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(a.GetString(), c.GetString());
    EXPECT_EQ(a.GetString(), d.GetString());
    EXPECT_EQ(s1.GetString(), s2.GetString());
    EXPECT_NE(a.GetString(), s1.GetString());
    EXPECT_EQ(RepOf(a)->capacity, 0u);
    EXPECT_EQ(RepOf(s1)->kind, 1);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_GE(CountOf(a), 5);  // the static's own reference and four strings

    // Taking the secure kind makes a private block; other empties keep theirs.
    a.SetKind(1);
    EXPECT_TRUE(a.IsSecure());
    EXPECT_FALSE(b.IsSecure());
    EXPECT_FALSE(VString().IsSecure());
    EXPECT_NE(a.GetString(), b.GetString());

    // An empty string's own text assigned to another empty one (this used to
    // recurse until the stack ran out), narrow and wide.
    VString e, f;
    f = e.GetString();
    EXPECT_TRUE(f.IsEmpty());
    VUnicodeString we, wf;
    wf = we.GetString();
    EXPECT_TRUE(wf.IsEmpty());
}

TEST(VString, CopyOnWrite)
{
    VString first("original");
    VString copy(first);
    EXPECT_EQ(first.GetString(), copy.GetString());
    EXPECT_EQ(CountOf(first), 2);

    copy.SetAt(0, 'O');
    EXPECT_EQ(Text(first), "original");
    EXPECT_EQ(Text(copy), "Original");
    EXPECT_NE(first.GetString(), copy.GetString());
    EXPECT_EQ(CountOf(first), 1);
    EXPECT_EQ(CountOf(copy), 1);
    EXPECT_EQ(copy.GetCapacity(), 8);  // sized exactly

    // A private block that is large enough is kept across changes.
    const char* block = copy.GetString();
    copy.Delete(0, 4);
    copy += "xx";
    EXPECT_EQ(copy.GetString(), block);
    EXPECT_EQ(Text(copy), "inalxx");

    // Every kind of change unshares.
    struct Change {
        const char* name;
        void (*apply)(VString&);
    } changes[] = {
        {"operator[]", [](VString& s) { s[0] = 'X'; }},
        {"GetBuffer", [](VString& s) { s.GetBuffer()[0] = 'X'; }},
        {"Insert", [](VString& s) { s.Insert(0, 'X'); }},
        {"Delete", [](VString& s) { s.Delete(0, 1); }},
        {"MakeUpper", [](VString& s) { s.MakeUpper(); }},
        {"Replace", [](VString& s) { s.Replace('a', 'X'); }},
        {"Remove", [](VString& s) { s.Remove('a'); }},
        {"TrimLeft", [](VString& s) { s.TrimLeft(); }},
        {"SetLength", [](VString& s) { s.SetLength(2); }},
        {"append", [](VString& s) { s += 'X'; }},
    };
    for (const Change& c : changes) {
        VString source("  abcabc  ");
        VString target(source);
        c.apply(target);
        EXPECT_EQ(Text(source), "  abcabc  ") << c.name;
        EXPECT_EQ(CountOf(source), 1) << c.name;
        EXPECT_NE(Text(target), "  abcabc  ") << c.name;
    }
}

TEST(VString, CapacityRules)
{
    VString s("abcdef");
    VString shared(s);
    s.Reserve(3);  // a new block for exactly 3 keeps only the first 3
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.GetCapacity(), 3);
    EXPECT_EQ(Text(shared), "abcdef");

    s.Reserve(10);
    EXPECT_EQ(s.GetCapacity(), 10);
    s.Reserve(4);  // private and large enough: kept
    EXPECT_EQ(s.GetCapacity(), 10);

    s.Reallocate(20);  // always a new block
    EXPECT_EQ(s.GetCapacity(), 20);
    EXPECT_EQ(Text(s), "abc");

    VString g("12345");
    g.Grow(1, 2);  // 5 + 1 does not fit in 5: twice (5 + 1)
    EXPECT_EQ(g.GetCapacity(), 12);
    g.Grow(6, 2);  // 5 + 6 fits in 12
    EXPECT_EQ(g.GetCapacity(), 12);

    VString z("keep me");
    z.Grow(5, 0);  // a factor below 1 still leaves room for the text
    EXPECT_EQ(Text(z), "keep me");
    EXPECT_EQ(z.GetCapacity(), 12);

    VString assigned("shared");
    VString sharer(assigned);
    assigned = "longer text";
    EXPECT_EQ(assigned.GetCapacity(), 11);
    EXPECT_EQ(Text(sharer), "shared");
    assigned = assigned.GetString() + 7;  // text from its own block
    EXPECT_EQ(Text(assigned), "text");

    char* buffer = g.GetBuffer(30);
    strcpy(buffer, "filled in place");
    g.SetLength(int(strlen(buffer)));
    EXPECT_EQ(Text(g), "filled in place");
    EXPECT_EQ(g.GetCapacity(), 30);
}

TEST(VString, KindPropagation)
{
    VString secure("password", 1);

    VString target("old", 1);
    target = "new text";  // stays secure
    EXPECT_TRUE(target.IsSecure());
    target = VString("normal");
    EXPECT_TRUE(target.IsSecure());
    EXPECT_EQ(Text(target), "normal");

    VString normal("plain");
    normal = secure;  // shares the secure block
    EXPECT_TRUE(normal.IsSecure());
    EXPECT_EQ(normal.GetString(), secure.GetString());

    VString appended("user:");
    appended += secure;
    EXPECT_TRUE(appended.IsSecure());
    EXPECT_TRUE((VString("x") + secure).IsSecure());
    EXPECT_TRUE((secure + VString("x")).IsSecure());

    VString ten("0123456789", 1);
    EXPECT_FALSE(ten.Left(3).IsSecure());
    VString whole = ten.Left(20);
    EXPECT_EQ(whole.GetString(), ten.GetString());
    EXPECT_TRUE(whole.IsSecure());
    EXPECT_FALSE(ten.Mid(2, 3).IsSecure());
    EXPECT_TRUE(ten.Mid(0).IsSecure());

    ten.Empty();
    EXPECT_TRUE(ten.IsSecure());
    EXPECT_EQ(ten.GetString(), VString("", 1).GetString());

    VString made("abc");
    VString sharer(made);
    made.MakeSecure();
    EXPECT_TRUE(made.IsSecure());
    EXPECT_FALSE(sharer.IsSecure());
}

// Every block of kind 1 reads all zero when it is freed, and a secret handled
// as a secure string never turns up in a freed block of either kind.
TEST(VString, SecureBlocksAreWipedBeforeFree)
{
    FreeProbe::Blocks().clear();
    {
        FreeProbe probe;
        VString pw("hunter2-secret", 1);
        VString copy(pw);
        copy += "-more";            // unshares into a bigger secure block
        VString grown(pw);
        grown.Reserve(200);
        grown.Insert(3, "abc", 3);
        VString replaced(pw);
        replaced.Replace("secret", "X");
        VString upper(pw);
        upper.MakeUpper();
        VString target("normal text");
        target = pw;
        VString secureTarget("old", 1);
        secureTarget = VString("new");
        pw.Empty();
        copy.SetLength(0);
    }
    const auto& blocks = FreeProbe::Blocks();
    int secure = 0;
    for (const FreedBlock& b : blocks) {
        if (b.kind == 1) {
            ++secure;
            EXPECT_TRUE(std::all_of(b.bytes.begin(), b.bytes.end(), [](uint8_t c) { return c == 0; }));
        }
        EXPECT_FALSE(Contains(b.bytes, "hunter2")) << "kind " << b.kind;
    }
    EXPECT_GE(secure, 6);
}

TEST(VString, PositionsOutOfRange)
{
    VString s("abcdef");
    EXPECT_EQ(OutOfRangeText([&] { s.Insert(7, "x", 1); }), "VString");
    EXPECT_EQ(OutOfRangeText([&] { s.Delete(2, 5); }), "VString");
    EXPECT_EQ(OutOfRangeText([&] { s.SetAt(6, 'x'); }), "VString");
    EXPECT_EQ(OutOfRangeText([&] { s.Find("a", 7); }), "VString");
    EXPECT_EQ(OutOfRangeText([&] { s.erase(7, 1); }), "VString::erase(pos) out of range");
    EXPECT_EQ(Text(s), "abcdef");

    s.Insert(6, "gh", 2);  // at the length: appends
    EXPECT_EQ(Text(s), "abcdefgh");
    s.Insert(0, static_cast<const char*>(nullptr), 3);
    EXPECT_EQ(Text(s), "abcdefgh");

    VString e("abcdef");
    e.erase(2, 5);  // count cut to what remains
    EXPECT_EQ(Text(e), "ab");
    e.erase(2, 1);  // at the length: nothing
    EXPECT_EQ(Text(e), "ab");
}

TEST(VString, Searching)
{
    VString s("abcabc");
    struct Case {
        const char* what;
        int start;
        int found;
    } cases[] = {
        {"", 0, 0}, {"bc", 0, 1}, {"bc", 2, 4}, {"c", 6, -1}, {"x", 0, -1}, {"abcabc", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Find(c.what, c.start), c.found) << c.what << " from " << c.start;
    EXPECT_EQ(s.Find('c', 3), 5);
    EXPECT_EQ(s.Find('c', 6), -1);
    EXPECT_EQ(s.FindOneOf("xyc"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);

    // Searching stops at an embedded NUL.
    VString nul("ab\0cd", 5, 0);
    EXPECT_EQ(nul.Find("cd"), -1);
}

TEST(VString, ReplaceText)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int count;
        const char* result;
    } cases[] = {
        {"abcab", "ab", "x", 2, "xcx"},
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "b", 1, "ba"},
        {"abcab", "ab", nullptr, 2, "c"},
        {"abc", "abc", "", 1, ""},
        {"xabx", "ab", "abab", 1, "xababx"},
        {"zzz", "ab", "x", 0, "zzz"},
        {"zzz", "", "x", 0, "zzz"},   // an empty search text changes nothing
        {"zzz", nullptr, "x", 0, "zzz"},
    };
    for (const Case& c : cases) {
        VString s(c.text);
        const char* block = s.GetString();
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_EQ(Text(s), c.result) << c.text;
        if (c.count == 0) {
            EXPECT_EQ(s.GetString(), block) << "kept its block: " << c.text;
        }
    }

    VString chars("a.b.c");
    EXPECT_EQ(chars.Replace('.', '/'), 2);
    EXPECT_EQ(Text(chars), "a/b/c");
    VString removing("a\0b\0c", 5, 0);
    EXPECT_EQ(removing.Remove('b'), 1);
    EXPECT_EQ(removing.GetLength(), 1);  // recomputed as a C string
}

TEST(VString, TrimmingAndCase)
{
    VString s(" \t text \n");
    s.TrimRight();
    EXPECT_EQ(Text(s), " \t text");
    s.TrimLeft();
    EXPECT_EQ(Text(s), "text");

    VString slashes("path///");
    slashes.TrimRight('/');
    EXPECT_EQ(Text(slashes), "path");
    VString all("////", 1);
    all.TrimRight('/');
    EXPECT_TRUE(all.IsEmpty());
    EXPECT_TRUE(all.IsSecure());
    EXPECT_EQ(all.GetString(), VString("", 1).GetString());

    VString mixed("MiXeD 1");
    mixed.MakeUpper();
    EXPECT_EQ(Text(mixed), "MIXED 1");
    mixed.MakeLower();
    EXPECT_EQ(Text(mixed), "mixed 1");
}

TEST(VString, Substrings)
{
    VString s("abcdef");
    EXPECT_EQ(Text(s.Left(2)), "ab");
    EXPECT_EQ(Text(s.Right(2)), "ef");
    EXPECT_EQ(s.Right(6).GetString(), s.GetString());
    EXPECT_EQ(Text(s.Mid(2, 3)), "cde");
    EXPECT_EQ(Text(s.Mid(4, 10)), "ef");
    EXPECT_TRUE(s.Mid(6, 1).IsEmpty());
    EXPECT_EQ(s.Mid(0, 6).GetString(), s.GetString());
    EXPECT_EQ(Text(s.Mid(3)), "def");
    EXPECT_EQ(Text(s.SpanIncluding("cba")), "abc");
    EXPECT_TRUE(s.SpanIncluding("").IsEmpty());
    EXPECT_EQ(Text(s.SpanExcluding("dx")), "abc");
    EXPECT_EQ(Text(s.SpanExcluding("")), "abcdef");
    EXPECT_EQ(Text(s.CommonPrefix(VString("abCzz"), true)), "ab");
    EXPECT_EQ(Text(s.CommonPrefix(VString("abCzz"), false)), "abc");
}

TEST(VString, Comparing)
{
    EXPECT_TRUE(VString("abc") == "abc");
    EXPECT_TRUE(VString("ab") < VString("abc"));
    EXPECT_TRUE("abd" > VString("abc"));
    EXPECT_TRUE(VString("") < "a");
    EXPECT_EQ(VString("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(VString("ab").CompareNoCase("ABC"), 0);
    // Comparison stops at an embedded NUL, then lengths decide.
    EXPECT_EQ(VString("a\0x", 3, 0).Compare(VString("a\0y", 3, 0)), 0);
    EXPECT_LT(VString("a\0x", 3, 0).Compare(VString("a\0yz", 4, 0)), 0);
}

TEST(VString, CompareLogical)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"file9", "file10", -1},
        {"file10", "file9", 1},
        {"File10", "file10", 0},
        {"file10", "file10a", -1},
        {"a_b", "aab", -1},  // '_' folds below the lower-case letters
        {"x0", "x3000000000", -1},
        {"x3000000000", "x0", 1},
        {"abc", "abd", -1},
        {"b", "abc", 1},
        {"2", "10", -1},
    };
    for (const Case& c : cases) {
        int r = VString(c.a).CompareLogical(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(VString, FormatMessage)
{
    VString s("previous", 1);
    s.FormatMessage("%2!s! has %1!d! items", 3, "list");
    EXPECT_EQ(Text(s), "list has 3 items");
    EXPECT_TRUE(s.IsSecure());

    // A malformed insert: the format itself becomes the value.
    s.FormatMessage("bad %r insert %1", "x");
    EXPECT_EQ(Text(s), "bad %r insert %1");

    s.FormatMessage("");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(VString, WideTextAndStreams)
{
    LocaleScope locale("C.UTF-8");
    VString s(L"caf\u00e9");
    EXPECT_EQ(Text(s), "caf\xc3\xa9");
    s += wchar_t(0x20AC);
    EXPECT_EQ(Text(s), "caf\xc3\xa9\xe2\x82\xac");
    s.Insert(0, L"\u00e9", 1);
    EXPECT_EQ(Text(s), "\xc3\xa9" "caf\xc3\xa9\xe2\x82\xac");
    s = L"x";
    EXPECT_EQ(Text(s), "x");

    VString fromWide(VUnicodeString(L"pw", 1));
    EXPECT_TRUE(fromWide.IsSecure());
    EXPECT_EQ(Text(fromWide), "pw");

    std::ostringstream narrow;
    narrow << VString("a\0b", 3, 0);
    EXPECT_EQ(narrow.str(), std::string("a\0b", 3));
    std::wostringstream wide;
    wide << VString("caf\xc3\xa9");
    EXPECT_EQ(wide.str(), L"caf\u00e9");
}

// Strings sharing one block live on different threads: copies and changes of
// the copies never disturb the shared block.
TEST(VString, SharedBlocksAcrossThreads)
{
    const VString shared("shared across threads", 1);
    std::vector<std::thread> pool;
    std::vector<int> mismatches(16, 0);
    for (int t = 0; t < 16; ++t) {
        pool.emplace_back([&shared, &mismatches, t] {
            for (int i = 0; i < 2000; ++i) {
                VString copy(shared);
                VString other;
                other = copy;
                copy += 'x';
                if (copy.GetLength() != shared.GetLength() + 1 || other != shared)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& t : pool)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    EXPECT_EQ(CountOf(shared), 1);
    EXPECT_EQ(Text(shared), "shared across threads");
}
