// Keyword lists: parsing stored entries, the older forms, and their keys.
#include "config/model/keyword_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/model/session_database.h"
#include "support/case_names.h"
#include "config_folder.h"

using twtest::ConfigFolder;
using twtest::Dword;
using twtest::Holds;
using twtest::Text;

namespace {

// Builds a multi-string value in its stored form: the quoted name, the number of entries in eight
// hex digits, then one line per entry with a leading space. Two entries give "=00000002" and two
// lines. Entries go in unescaped, so a case can hold malformed text while the count stays right.
std::string List(const char* name, const std::vector<std::string>& entries)
{
    char head[16];
    snprintf(head, sizeof head, "%08zx", entries.size());
    std::string text = "Z:\"" + std::string(name) + "\"=" + head + "\n";
    for (const std::string& entry : entries)
        text += " " + entry + "\n";
    return text;
}

std::string V2(const std::vector<std::string>& entries) { return List("Keyword List V2", entries); }

// The keyword pointer is borrowed, so its text has to outlive the case; the table uses literals
// and the namespace-scope kExact.
struct Parsed {
    const char* keyword;
    uint32_t color;
};

struct EntryCase {
    const char* name;
    std::string stored;
    std::vector<Parsed> parsed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class KeywordEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(KeywordEntries, ParseInStoredOrder)
{
    ConfigFolder folder;
    folder.Put("Keywords/list.ini", GetParam().stored);
    SessionDatabase database(folder.Open());
    VUnknownPointer<HighlightConfig> list(database.LoadKeywordList("list"));
    ASSERT_NE(list.Get(), nullptr);
    std::vector<HighlightKeyword> keywords = list->GetKeywords();
    // This has to end the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(keywords.size(), GetParam().parsed.size());
    for (size_t i = 0; i < keywords.size(); i++) {
        EXPECT_STREQ(keywords[i].keyword.GetString(), GetParam().parsed[i].keyword);
        EXPECT_EQ(keywords[i].color, GetParam().parsed[i].color);
        EXPECT_EQ(keywords[i].flags, 0u) << "the flag is never read";
    }
}

// The two sides of the length limit, quotes not counted: 257 characters drop the entry, 256 keep
// it.
const std::string kLong(257, 'x');
const std::string kExact(256, 'y');

// A bad entry drops only itself: LongerThan256 still yields "ok". Commas and quotes inside the
// outer quotes belong to the keyword, so "say"hi"" reads as say"hi". The two-field form depends on
// its company: ThreeFields drops "b",000000ff beside the complete entry for c, while
// OlderTwoParts, with no complete entry, reads "beta",00ff0000. The oldest form splits on runs of
// blanks and tabs and gives each word the colour 0xff. Without a "Match Case" value keywords come
// back in lower case.
INSTANTIATE_TEST_SUITE_P(
    Stored, KeywordEntries,
    ::testing::Values(
        EntryCase{"Plain", V2({"\"error\",000000ff,00000001"}), {{"error", 0xff}}},
        EntryCase{"CommaInside", V2({"\"a,b\",0000ff00,00000000"}), {{"a,b", 0xff00}}},
        EntryCase{"QuoteInside", V2({"\"say\"hi\"\",00ff0000,00000000"}), {{"say\"hi\"", 0xff0000}}},
        EntryCase{"LongerThan256", V2({"\"" + kLong + "\",000000ff,00000000", "\"ok\",00000001,00000000"}),
                  {{"ok", 1}}},
        EntryCase{"Exactly256", V2({"\"" + kExact + "\",000000ff,00000000"}), {{kExact.c_str(), 0xff}}},
        EntryCase{"Blank", V2({"\"two words\",000000ff,00000000"}), {}},
        EntryCase{"NoLeadingQuote", V2({"error\",000000ff,00000000", "\"warn\",0000ffff,00000000"}),
                  {{"warn", 0xffff}}},
        EntryCase{"ThreeFields", V2({"\"a\",000000ff,0,1", "\"b\",000000ff", "\"c\",0000ff00,00000000"}),
                  {{"c", 0xff00}}},
        EntryCase{"OnlyAQuote", V2({"\"", "\"\",000000ff,00000000"}), {}},
        EntryCase{"OlderTwoParts", V2({"alpha,0000ff00", "\"beta\",00ff0000", "lonely"}),
                  {{"alpha", 0xff00}, {"beta", 0xff0000}}},
        EntryCase{"OlderWords", Text("Keyword List", "  Fail  ERROR\twarn "),
                  {{"fail", 0xff}, {"error", 0xff}, {"warn", 0xff}}},
        EntryCase{"MatchCaseOff", V2({"\"MiXed\",000000ff,00000000"}), {{"mixed", 0xff}}},
        EntryCase{"MatchCaseOn", V2({"\"MiXed\",000000ff,00000000"}) + Dword("Match Case", 1), {{"MiXed", 0xff}}}),
    twtest::NameOfCase());

TEST(KeywordLists, OlderFormsAreWrittenBackAsTheNewList)
{
    ConfigFolder folder;
    folder.Put("Keywords/old.ini", Text("Keyword List", "fail error"));
    {
        SessionDatabase database(folder.Open());
        VUnknownPointer<HighlightConfig> list(database.LoadKeywordList("old"));
        ASSERT_NE(list.Get(), nullptr);
        // Loading an older form is enough to mark the list as modified, so it gets written back
        // though nobody edited it.
        EXPECT_TRUE(list->IsModified());
        ASSERT_TRUE(database.SaveKeywordList(*list, false));
    }
    std::string written = folder.Read("Keywords/old.ini");
    // The two words become two separate entries, and the colour they were given on reading,
    // 000000ff, is now stored with each.
    EXPECT_TRUE(Holds(written, V2({"\"fail\",000000ff,00000000", "\"error\",000000ff,00000000"}))) << written;
}

TEST(KeywordLists, SetKeywordsRoundTripsAndSavesOnlyChanges)
{
    ConfigFolder folder;
    folder.Put("Keywords/new.ini", V2({"\"keep\",000000ff,00000000"}) + Dword("Match Case", 1));
    SessionDatabase database(folder.Open());
    VUnknownPointer<HighlightConfig> list(database.LoadKeywordList("new"));
    ASSERT_NE(list.Get(), nullptr);
    EXPECT_FALSE(list->IsModified());
    EXPECT_TRUE(list->GetMatchCase());
    // The first keyword carries flag 5 and the second has a comma and quotes in it, the characters
    // that also delimit a stored entry.
    std::vector<HighlightKeyword> keywords = {{"Alpha", 0x00ff00, 5}, {"a,\"b\"", 0x123456, 0}};
    list->SetKeywords(keywords);
    EXPECT_TRUE(list->IsModified());
    std::vector<HighlightKeyword> back = list->GetKeywords();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].keyword.GetString(), "Alpha");
    EXPECT_EQ(back[0].color, 0x00ff00u);
    EXPECT_STREQ(back[1].keyword.GetString(), "a,\"b\"");
    EXPECT_EQ(back[1].color, 0x123456u);
    // Turning case matching off changes what GetKeywords returns, not what is kept: it now gives
    // "alpha", while the file checked below still gets "Alpha".
    list->SetMatchCase(false);
    EXPECT_STREQ(list->GetKeywords()[0].keyword.GetString(), "alpha");
    ASSERT_TRUE(database.SaveKeywordList(*list, false));
    list.Reset();
    std::string written = folder.Read("Keywords/new.ini");
    // Inner quotes are written without escaping, so a,"b" is stored as "a,"b"" and has to be read
    // up to its last quote. The flag 5 reaches the file as 00000005.
    EXPECT_TRUE(Holds(written, V2({"\"Alpha\",0000ff00,00000005", "\"a,\"b\"\",00123456,00000000"}))) << written;
    EXPECT_TRUE(Holds(written, Dword("Match Case", 0))) << written;

    // A list made directly, not loaded, starts with no keywords and counts as unmodified.
    VUnknownPointer<HighlightConfig> empty(new HighlightConfig("fresh", nullptr));
    EXPECT_TRUE(empty->GetKeywords().empty());
    EXPECT_FALSE(empty->IsModified());
}

TEST(KeywordLists, Storage)
{
    ConfigFolder folder;
    folder.Put("Keywords/errors.ini", V2({"\"error\",000000ff,00000000"}));
    folder.Put("Keywords/words.ini", Text("Keyword List", "one two"));
    folder.Put("Keywords/nothing.ini", Dword("Match Case", 1));
    // This file exists and holds a valid list, so the null result below shows that the name itself
    // is refused.
    folder.Put("Keywords/<None>.ini", V2({"\"none\",000000ff,00000000"}));
    SessionDatabase database(folder.Open());

    EXPECT_EQ(database.LoadKeywordList("<None>"), nullptr);
    EXPECT_EQ(database.LoadKeywordList("nothing"), nullptr) << "a key without a list";
    EXPECT_EQ(database.LoadKeywordList("missing"), nullptr);
    EXPECT_EQ(database.LoadKeywordList("../errors"), nullptr);
    EXPECT_TRUE(database.KeywordListExists("words"));
    EXPECT_FALSE(database.KeywordListExists("nothing"));

    VStringArray names;
    // An entry put in beforehand shows that listing replaces the array's contents and does not
    // append to them.
    names.Add("stale");
    database.ListKeywordLists(names);
    std::vector<std::string> listed;
    for (const VString& name : names)
        listed.push_back(name.GetString());
    // "nothing" is left out because it stores no list, and "<None>" because of its name.
    EXPECT_EQ(listed, (std::vector<std::string>{"errors", "words"}));

    EXPECT_FALSE(database.DeleteKeywordList("missing"));
    EXPECT_TRUE(database.DeleteKeywordList("errors"));
    EXPECT_FALSE(database.KeywordListExists("errors"));

    // A new list's key is made, and the list written whole.
    VUnknownPointer<HighlightConfig> made(new HighlightConfig("made", nullptr));
    // A fresh list is unmodified, yet saving it has to write the list value too: as "nothing"
    // showed, a file without one does not count as existing.
    ASSERT_TRUE(database.SaveKeywordList(*made, false));
    EXPECT_TRUE(database.KeywordListExists("made"));

    ConfigFolder bare;
    SessionDatabase none(bare.Open());
    // The array still holds the names from the first folder, so a count of 0 means it is emptied
    // even when there is nothing to list.
    none.ListKeywordLists(names);
    EXPECT_EQ(names.GetCount(), 0u) << "no \"Keywords\" key";
}

}  // namespace
