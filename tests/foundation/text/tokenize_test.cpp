#include "foundation/text/tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const VArray<VString>& tokens)
{
    std::vector<std::string> out;
    for (const VString& t : tokens)
        out.push_back(std::string(t.GetString(), t.GetLength()));
    return out;
}

std::vector<std::string> Narrow(const VArray<VUnicodeString>& tokens)
{
    std::vector<std::string> out;
    for (const VUnicodeString& t : tokens) {
        std::string s;
        for (int i = 0; i < t.GetLength(); i++)
            s += (char)t.GetString()[i];
        out.push_back(s);
    }
    return out;
}

VArray<VString> Array(std::initializer_list<const char*> items)
{
    VArray<VString> a(3);
    for (const char* s : items)
        a.Add(VString(s));
    return a;
}

std::vector<std::string> Vector(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

std::vector<std::wstring> WideVector(const std::vector<std::string>& items)
{
    std::vector<std::wstring> out;
    for (const std::string& s : items)
        out.push_back(std::wstring(s.begin(), s.end()));
    return out;
}

struct TokenizeCase {
    const char* text;
    std::vector<std::string> delimiters;
    std::vector<std::string> quotes;
    bool skipEmpty;
    bool stripQuotes;
    std::vector<std::string> expected;
    bool closed;
};

// Every form (narrow, wide, standard narrow, standard wide) must agree.
TEST(Tokenize, AllFormsFollowTheSameRules)
{
    const TokenizeCase cases[] = {
        {"a,,b", {","}, {}, false, false, {"a", "", "b"}, true},
        {"a,", {","}, {}, false, false, {"a", ""}, true},
        {",", {","}, {}, false, false, {"", ""}, true},
        {"", {","}, {}, false, false, {}, true},
        {"a,,b,", {","}, {}, true, false, {"a", "b"}, true},
        {"x, y,z", {", "}, {}, false, false, {"x", "y,z"}, true},
        {"a;b,c", {",", ";"}, {}, false, false, {"a", "b", "c"}, true},
        // First matching delimiter in array order wins.
        {"a--b", {"-", "--"}, {}, false, false, {"a", "", "b"}, true},
        {"a--b", {"--", "-"}, {}, false, false, {"a", "b"}, true},
        // A delimiter that does not fit in what remains does not match.
        {"ab-", {"--"}, {}, false, false, {"ab-"}, true},
        {"a,\"b,c\",d", {","}, {"\"\""}, false, false, {"a", "\"b,c\"", "d"}, true},
        {"a,\"b,c\",d", {","}, {"\"\""}, false, true, {"a", "b,c", "d"}, true},
        {"a,\"\",b", {","}, {"\"\""}, true, true, {"a", "", "b"}, true},
        {"a,,b", {","}, {"\"\""}, true, true, {"a", "b"}, true},
        {"x\"y\"z", {","}, {"\"\""}, false, true, {"xyz"}, true},
        {"a,\"b", {","}, {"\"\""}, false, false, {"a", "\"b"}, false},
        {"a,\"b,c", {","}, {"\"\""}, false, true, {"a", "b,c"}, false},
        // Distinct open and close characters, more than one pair.
        {"(a,b),[c,d],e", {","}, {"()", "[]"}, false, false, {"(a,b)", "[c,d]", "e"}, true},
        {"(a,[b),c", {","}, {"()", "[]"}, false, true, {"a,[b", "c"}, true},
        // An empty delimiter never matches.
        {"ab", {""}, {}, false, false, {"ab"}, true},
    };
    for (const TokenizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        VArray<VString> tokens = Array({"stale"});
        VArray<VString> delimiters(3), quotes(3);
        for (const std::string& d : c.delimiters)
            delimiters.Add(VString(d.c_str()));
        for (const std::string& q : c.quotes)
            quotes.Add(VString(q.c_str()));
        EXPECT_EQ(c.closed, Tokenize(VString(c.text), tokens, delimiters, quotes, c.skipEmpty,
                                     c.stripQuotes));
        EXPECT_EQ(c.expected, Texts(tokens));

        VArray<VUnicodeString> wideTokens, wideDelimiters, wideQuotes;
        for (const std::string& d : c.delimiters)
            wideDelimiters.Add(VUnicodeString(d.c_str()));
        for (const std::string& q : c.quotes)
            wideQuotes.Add(VUnicodeString(q.c_str()));
        EXPECT_EQ(c.closed, TokenizeW(VUnicodeString(c.text), wideTokens, wideDelimiters,
                                      wideQuotes, c.skipEmpty, c.stripQuotes));
        EXPECT_EQ(c.expected, Narrow(wideTokens));

        std::vector<std::string> stdTokens = {"stale"};
        EXPECT_EQ(c.closed, Tokenize(std::string(c.text), stdTokens, c.delimiters, c.quotes,
                                     c.skipEmpty, c.stripQuotes));
        EXPECT_EQ(c.expected, stdTokens);

        std::vector<std::wstring> stdWide;
        std::string text(c.text);
        EXPECT_EQ(c.closed, Tokenize(std::wstring(text.begin(), text.end()), stdWide,
                                     WideVector(c.delimiters), WideVector(c.quotes), c.skipEmpty,
                                     c.stripQuotes));
        EXPECT_EQ(WideVector(c.expected), stdWide);
    }
}

TEST(Tokenize, SplitStringAndSplitQuotedString)
{
    VArray<VString> tokens;
    SplitString("a,,b", tokens, ',');
    EXPECT_EQ(Vector({"a", "", "b"}), Texts(tokens));
    SplitString("", tokens, ',');
    EXPECT_EQ(0u, tokens.GetCount());
    SplitString(nullptr, tokens, ',');
    EXPECT_EQ(0u, tokens.GetCount());
    SplitString("\"a,b\"", tokens, ',');
    EXPECT_EQ(Vector({"\"a", "b\""}), Texts(tokens)) << "no quotes in SplitString";

    EXPECT_TRUE(SplitQuotedString("a,\"b,c\",d", tokens, ','));
    EXPECT_EQ(Vector({"a", "\"b,c\"", "d"}), Texts(tokens));
    EXPECT_FALSE(SplitQuotedString("a,\"b", tokens, ','));
    EXPECT_EQ(Vector({"a", "\"b"}), Texts(tokens));

    VArray<VUnicodeString> wide;
    SplitStringW(L"x y", wide, L' ');
    EXPECT_EQ(Vector({"x", "y"}), Narrow(wide));
    EXPECT_TRUE(SplitQuotedStringW(L"\"p q\" r", wide, L' '));
    EXPECT_EQ(Vector({"\"p q\"", "r"}), Narrow(wide));
}

TEST(Tokenize, TokensOfASecureTextStaySecure)
{
    VArray<VString> tokens, delimiters = Array({":"});
    Tokenize(VString("user:secret", kStringSecure), tokens, delimiters, VArray<VString>(), false,
             false);
    ASSERT_EQ(2u, tokens.GetCount());
    EXPECT_TRUE(tokens[1].IsSecure());
    // Embedded NUL bytes are text like any other.
    Tokenize(VString("a\0b:c", 5, kStringNormal), tokens, delimiters, VArray<VString>(), false,
             false);
    EXPECT_EQ((std::vector<std::string>{std::string("a\0b", 3), "c"}), Texts(tokens));
}

struct JoinCase {
    std::vector<const char*> tokens;
    const char* quote;
    const char* specials;
    int mode;
    const char* expected;
};

TEST(Tokenize, JoinTokensModesAndQuoting)
{
    const JoinCase cases[] = {
        {{"a", "", "b"}, "\"", "", 0, "\"a\",\"b\""},  // empty specials: always quoted
        {{"a", "", "b"}, "", " ", 0, "a,b"},
        {{"a", "", "b"}, "\"\"", ",", 1, "a,\"\",b"},
        {{"a", "", "b"}, "", ",", 2, "a,,b"},
        {{"", "a"}, "", ",", 2, "a"},
        {{"", "a"}, "\"", ",", 1, "\"\",a"},
        {{"a b", "ab"}, "\"", " ", 0, "\"a b\",ab"},
        {{"x,y"}, "[]", ",", 0, "[x,y]"},
        {{"q\"q"}, "\"", "\"", 0, "\"q\"q\""},  // nothing inside is escaped
        {{}, "\"", ",", 0, ""},
        {{"", ""}, "", ",", 0, ""},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.expected);
        VArray<VString> tokens;
        VArray<VUnicodeString> wideTokens;
        for (const char* t : c.tokens) {
            tokens.Add(VString(t));
            wideTokens.Add(VUnicodeString(t));
        }
        EXPECT_STREQ(c.expected, JoinTokens(tokens, ",", c.quote, c.specials, c.mode).GetString());
        EXPECT_EQ(VUnicodeString(c.expected),
                  JoinTokensW(wideTokens, L",", VUnicodeString(c.quote),
                              VUnicodeString(c.specials), c.mode));
    }
    VArray<VString> many = Array({"one", "two", "three"});
    EXPECT_STREQ("one, two, three", JoinTokens(many, ", ", "", "", 0).GetString());

    EXPECT_STREQ("abc", QuoteIfNeeded("abc", "", "").GetString());
    EXPECT_STREQ("'abc'", QuoteIfNeeded("abc", "''", "").GetString());
    EXPECT_STREQ("abc", QuoteIfNeeded("abc", "''", "xyz").GetString());
    EXPECT_EQ(VUnicodeString(L"<a z>"), QuoteIfNeededW(L"a z", L"<>", L" "));
}

TEST(Tokenize, EscapeAndUnescapeRoundTrip)
{
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a,b\\c", "a\\,b\\\\c"},
        {"", ""},
        {",,", "\\,\\,"},
        {"\\", "\\\\"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VString escaped = EscapeChars(c.text, ",", "\\");
        EXPECT_STREQ(c.escaped, escaped.GetString());
        EXPECT_STREQ(c.text, UnescapeChars(escaped, "\\").GetString());
        VUnicodeString wide = EscapeCharsW(VUnicodeString(c.text), L",", L"\\");
        EXPECT_EQ(VUnicodeString(c.escaped), wide);
        EXPECT_EQ(VUnicodeString(c.text), UnescapeCharsW(wide, L"\\"));
    }
    // A longer escape string is written whole; only its first character
    // counts as the escape character.
    EXPECT_STREQ("a%%,b%%%c", EscapeChars("a,b%c", ",", "%%").GetString());
    // Unescaping keeps what follows an escape, and drops a trailing escape.
    EXPECT_STREQ("a,bx", UnescapeChars("a\\,b\\x\\", "\\").GetString());
    EXPECT_STREQ("a\\b", UnescapeChars("a\\b", "").GetString());
}

}  // namespace
