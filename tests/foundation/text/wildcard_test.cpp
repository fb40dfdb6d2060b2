/*
 * Checks two families of wildcard matching and the helpers that split or unescape their patterns.
 * The shell matcher is run against real bash: the same awkward names are created as files, bash
 * expands each pattern in that folder, and the two sets of names must be equal. Tables then cover
 * what that comparison leaves out, such as ignoring case, broken sets and empty text. The DOS
 * matcher has tables of its own, because it treats the base name and the extension as separate
 * parts.
 */
#include "foundation/text/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "foundation/text/utf8_strings.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

VUnicodeString Wide(const std::string& utf8)
{
    return Utf8ToUnicode(utf8.data(), utf8.size());
}

// Both wide temporaries live until the end of the full expression, so the pointers taken from them
// stay valid during the call.
bool Match(const std::string& pattern, const std::string& name, bool caseSensitive = true)
{
    return MatchWildcard(Wide(pattern).GetString(), Wide(name).GetString(), caseSensitive);
}

// Names that trip simple matchers: dots, blanks, wildcard characters, brackets,
// backslashes, non-ASCII letters.
const char* const kAwkwardNames[] = {
    "a.txt",   ".profile", "README",     "read me.md", "x*y",     "q?",      "[bracket]",
    "back\\slash", "-dash", "\xc3\xbc" "n" "\xc3\xaf" "code.txt", "a.b.c", "bx",     "cx",
    "Ax",      "no_ext",   "..dots",     "tail.",      "a-b",     "]close",  "!bang",
    "^caret",  "abc",      "aXc",        "a",          "ab",      "\xc3\xa9t\xc3\xa9",
    "star*",   ".hidden.txt", "x",      "*",          "z-",      "nul",
};

// Patterns whose meaning is the same in bash (nullglob, no dotglob) and in ours.
const char* const kBashPatterns[] = {
    "*",        "*.txt",     ".*",       "?",        "??",       "a*",      "*x",
    "[a-c]x",   "[!a-c]x",   "[^a-c]x",  "[abc]*",   "*[.]*",    "a?c",     "\\*",
    "x\\*y",    "q\\?",      "*\\\\*",   "[-]*",     "[-a]*",    "*-*",     "[!-]*",
    "*.*.*",    "???*",      "*e*",      "[x-z]*",   "*[*]*",    "\\[*",    "*]*",
    "\xc3\xbc*", "?t?",      "[\xc3\xa0-\xc3\xbf]*", "*.",        "..*",     "*[A-Z]*",
    "[[]*",     "a**",       "**",       "*\\.*",    "nu[l]",    "[!.]*",   "*a*b*",
};

// Returns the names bash expands the pattern to, as a set, so their order doesn't matter. With
// nullglob a pattern without a match gives no names instead of the pattern itself. A folder that
// can't be entered ends the script with code 2, which the exit code check reports.
std::set<std::string> BashGlob(const std::string& folder, const std::string& pattern)
{
    // The patterns are fixed texts of this file, placed unquoted so that bash globs them.
    std::string script = "shopt -s nullglob; cd \"$1\" || exit 2; for f in " + pattern +
                         "; do printf '%s\\0' \"$f\"; done";
    // The argument after the script becomes $0, so the folder arrives as $1 and needs no quoting
    // inside the script. The UTF-8 locale makes '?' and sets work on characters instead of bytes.
    twtest::ProcessResult r = twtest::RunProcess({"/bin/bash", "-c", script, "bash", folder},
                                                 std::string(), {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(0, r.exitCode) << r.errors;
    std::set<std::string> out;
    size_t start = 0;
    // A 0 byte ends each name, since it is the one separator that can't be part of a file name.
    // Blanks and backslashes in names therefore survive.
    for (size_t i = 0; i < r.output.size(); ++i) {
        if (r.output[i] == '\0') {
            out.insert(r.output.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

TEST(ShellWildcard, AgreesWithBashGlobbing)
{
    // The names have to exist as files because bash expands patterns against the folder's
    // contents.
    twtest::TempDir dir("glob");
    for (const char* name : kAwkwardNames)
        dir.Write(name, "");
    for (const char* pattern : kBashPatterns) {
        std::set<std::string> expected = BashGlob(dir.path(), pattern);
        std::set<std::string> ours;
        for (const char* name : kAwkwardNames)
            if (Match(pattern, name))
                ours.insert(name);
        EXPECT_EQ(expected, ours) << "pattern " << pattern;
    }
}

TEST(ShellWildcard, Cases)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool caseSensitive;
        bool matches;
    };
    // A match has to use up the whole name: "*a*a*a" finds its three letters in "aaab" but fails
    // on the 'b' left over. A malformed pattern matches only a name identical to it, so "[a"
    // accepts "[a" and refuses "a".
    const Case cases[] = {
        {"*.txt", "a.txt", true, true},
        {"*", ".profile", true, false},      // a leading dot must be matched explicitly
        {".*", ".profile", true, true},
        {"?profile", ".profile", true, false},
        {"read*", "README", false, true},
        {"read*", "README", true, false},
        {"[a-c]X", "bx", false, true},       // the set is upper-cased with the pattern
        {"\\*", "*", true, true},
        {"\\*", "a", true, false},
        {"[a-c]x", "bx", true, true},
        {"[!a-c]x", "bx", true, false},
        {"[c-a]x", "bx", true, false},       // reversed range
        {"[c-a]x", "ax", true, false},
        {"[a", "[a", true, true},            // unclosed set, but identical to the name
        {"[a", "a", true, false},
        {"[a-]", "a", true, false},          // hyphen just before the closing bracket
        {"[]a", "a", true, false},           // "]" first closes an empty set
        {"[!]a", "xa", true, true},          // negated empty set: any character
        {"[]", "", true, false},
        {"a\\", "a", true, false},           // trailing backslash matches nothing
        {"a\\", "a\\", true, true},          // unless the pattern is the name itself
        {"", "", true, true},
        {"", "a", true, false},
        {"*", "", true, true},
        {"?", "", true, false},
        {"a*", "a", true, true},
        {"*a", "bbba", true, true},
        {"*a*a*a", "aaab", true, false},
        {"*?*", "", true, false},
        {"[*]", "*", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, Match(c.pattern, c.name, c.caseSensitive))
            << "'" << c.pattern << "' against '" << c.name << "'";
}

TEST(ShellWildcard, EscapesAndSearch)
{
    struct Find {
        const wchar_t* text;
        int index;
    };
    // A backslash hides the character after it, including another backslash. In the text \\* the
    // first two characters form a pair, so the star at index 2 is active; in a\*b* the star at
    // index 2 is hidden and the one at index 4 is found.
    const Find finds[] = {
        {L"a\\*b*", 4}, {L"plain", -1}, {L"\\[x?", 3}, {L"[", 0}, {L"\\\\*", 2}, {L"abc\\", -1},
        {L"", -1},
    };
    for (const Find& f : finds)
        EXPECT_EQ(f.index, FindUnescapedWildcard(f.text)) << VString(f.text);

    struct Unescape {
        const wchar_t* in;
        const wchar_t* out;
    };
    // The backslash goes and the character after it stays, even an ordinary one: \a\b becomes ab.
    // A backslash at the very end has nothing to escape and is kept.
    const Unescape unescapes[] = {
        {L"a\\*b", L"a*b"}, {L"\\\\", L"\\"}, {L"end\\", L"end\\"}, {L"x", L"x"},
        {L"\\a\\b", L"ab"},
    };
    for (const Unescape& u : unescapes) {
        // The function changes its argument in place, so it gets a copy of the table's text.
        VUnicodeString text(u.in);
        UnescapeWildcardText(text);
        EXPECT_EQ(VUnicodeString(u.out), text) << VString(u.in);
    }
}

TEST(DosWildcard, FileNames)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool caseSensitive;
        bool matches;
    };
    // A question mark at the end may stand for no character, so "a?" accepts "a". The base and
    // extension must both match: "*.txt" refuses "notes.doc" on the extension alone.
    const Case cases[] = {
        {"*.txt", "notes.txt", true, true},
        {"*.txt", "notes.doc", true, false},
        {"*.*", "README", true, true},       // an empty extension matches a lone star
        {"*", "README", true, true},
        {"*", "a.b", true, true},
        {"a?", "a", true, true},
        {"?a", "b", true, false},
        {"*.TXT", "notes.txt", false, true},
        {"*.TXT", "notes.txt", true, false},
        {"notes.", "notes", true, true},     // a trailing dot asks for no extension
        {"notes.", "notes.txt", true, false},
        {"a*.t?t", "abc.txt", true, true},
        {"*.t*x", "a.tgz", true, false},     // kept whole: star too far after the dot
        {"", "a", true, false},
        {"a", "", true, false},
        {"*.c", ".c", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, MatchFileNameWildcard(c.pattern, c.name, c.caseSensitive))
            << "'" << c.pattern << "' against '" << c.name << "'";
    // A null pattern matches nothing and must not be read.
    EXPECT_FALSE(MatchFileNameWildcard(nullptr, "a", true));
}

TEST(DosWildcard, SplitAndOnePart)
{
    struct Split {
        const char* text;
        const char* base;
        const char* extension;
    };
    // The last dot divides the text, so "a.b.c" gives "a.b" and "c". A star directly after the dot
    // still allows the split, but "a.t*" stays whole with an empty extension.
    const Split splits[] = {
        {"name.txt", "name", "txt"}, {"noext", "noext", ""}, {".bashrc", "", "bashrc"},
        {".", "", ""},               {"trail.", "trail", ""}, {"a.b.c", "a.b", "c"},
        {"a*.txt", "a*", "txt"},     {"a.*", "a", "*"},       {"a.t*", "a.t*", ""},
    };
    for (const Split& s : splits) {
        // The outputs start with other text, which shows that an empty result is really written.
        VString base("x"), extension("y");
        SplitBaseAndExtension(s.text, base, extension);
        EXPECT_EQ(VString(s.base), base) << s.text;
        EXPECT_EQ(VString(s.extension), extension) << s.text;
    }

    struct Part {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Traced for "*a?c" against "aabc": the star stops at the first 'a', '?' takes the second, and
    // 'c' then meets 'b'. There is no second try from the later 'a', so the match fails.
    const Part parts[] = {
        {"*a?c", "aabc", false},   // the first "a" is taken and not revisited
        {"*a?c", "abc", true},     {"*bc", "abc", true},  {"*bc", "bc", true},
        {"*bcd", "bc", false},     {"a*", "a", true},     {"*?", "", false},
        {"", "", true},            {"", "a", false},      {"ab", "a", false},
        {"a", "ab", false},        {"*b*d", "abcd", true}, {"*x*", "abc", false},
    };
    for (const Part& p : parts)
        EXPECT_EQ(p.matches, MatchDosPattern(p.pattern, p.name))
            << "'" << p.pattern << "' against '" << p.name << "'";
}

TEST(FileExtension, LastDotOfTheWholeText)
{
    EXPECT_STREQ("", GetFileExtension("README"));
    EXPECT_STREQ("txt", GetFileExtension("notes.txt"));
    EXPECT_STREQ("gz", GetFileExtension("a.tar.gz"));
    // Folder separators get no special treatment: the last dot is the one in "x.d", so everything
    // behind it is returned, slash included.
    EXPECT_STREQ("d/file", GetFileExtension("/home/x.d/file"));
    EXPECT_STREQ("", GetFileExtension("trail."));
}

}  // namespace
