#include "halyard/session/keyword_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/model/keyword_lists.h"
#include "tests/support/case_names.h"

namespace {

using Halyard::Keyword;
using Halyard::KeywordHighlighter;
using Halyard::TermScreen;

std::u32string U32(const std::string& text) { return std::u32string(text.begin(), text.end()); }

// "row:first-last=value" for every span of the rows from `first` on.
std::string Spans(TermScreen& screen, int first = 0)
{
    std::string out;
    for (int r = first; r < screen.GetRows(); ++r)
        for (const Halyard::HighlightRange& span : screen.GetRow(r)->GetExtras())
            out += (out.empty() ? "" : " ") + std::to_string(r) + ":" + std::to_string(span.first) + "-" +
                   std::to_string(span.last) + "=" + std::to_string(span.value);
    return out;
}

std::vector<Keyword> Keywords(std::initializer_list<const char*> texts)
{
    std::vector<Keyword> list;
    uint32_t value = 1;
    for (const char* text : texts)
        list.push_back(Keyword{U32(text), value++});
    return list;
}

struct ScanCase {
    const char* name;
    std::string text;   // written at the top left of a 10-column screen, wrapping
    bool matchCase;
    const char* expected;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class KeywordScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(KeywordScanCases, MarksWhereTheWordRuleAllows)
{
    const ScanCase& c = GetParam();
    TermScreen screen(3, 10, 10, 0, false, true, false);
    screen.SetHighlighter(new KeywordHighlighter(Keywords({"error:", "error", "warn"}), c.matchCase));
    screen.WriteText(U32(c.text));
    EXPECT_EQ(Spans(screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeywordScanCases,
    ::testing::Values(ScanCase{"longer_word", "errors", false, ""},
                      ScanCase{"comma_follows", "error,x", false, "0:0-4=2"},
                      ScanCase{"space_follows", "x error y", false, "0:2-6=2"},
                      ScanCase{"row_end_without_wrap", "abcd error", false, "0:5-9=2"},
                      ScanCase{"punctuation_ended_keyword", "error:xyz", false, "0:0-5=1"},
                      ScanCase{"underscore_is_a_token", "my_error x", false, "0:3-7=2"},
                      ScanCase{"word_before_is_not_a_start", "myerror x", false, ""},
                      ScanCase{"two_on_a_row", "warn error", false, "0:0-3=3 0:5-9=2"},
                      ScanCase{"split_by_the_wrap", "12345 error x", false, "0:6-9=2 1:0-0=2"},
                      ScanCase{"wrapped_word_goes_on", "12345 errors", false, ""},
                      ScanCase{"starts_the_next_row", "123456789 warn", false, "1:0-3=3"},
                      ScanCase{"capitals_without_match_case", "ERROR x", false, "0:0-4=2"},
                      ScanCase{"capitals_with_match_case", "ERROR x", true, ""},
                      ScanCase{"wrapped_capitals_with_match_case", "12345 ErrOR x", true, ""},
                      ScanCase{"wrapped_capitals_without_match_case", "12345 ErrOR x", false,
                               "0:6-9=2 1:0-0=2"}),
    twtest::NameOfCase());

TEST(KeywordScan, SpansFollowChangesOnEitherRowOfAWrappedWord)
{
    TermScreen screen(3, 10, 10, 0, false, true, false);
    screen.SetHighlighter(new KeywordHighlighter(Keywords({"error"}), false));
    screen.WriteText(U32("12345 erro"));
    EXPECT_EQ(Spans(screen), "");   // the wrap is not known yet
    screen.WriteText(U32("r x"));
    EXPECT_EQ(Spans(screen), "0:6-9=1 1:0-0=1");

    // The continuation changes: both halves go.
    screen.SetCursorRow(1);
    screen.SetCursorColumn(0, true);
    screen.WriteText(U32("rs"));
    EXPECT_EQ(Spans(screen), "");
    screen.SetCursorColumn(0, true);
    screen.WriteText(U32("r "));
    EXPECT_EQ(Spans(screen), "0:6-9=1 1:0-0=1");

    // The first half changes.
    screen.SetCursorRow(0);
    screen.SetCursorColumn(6, true);
    screen.WriteText(U32("E"));
    EXPECT_EQ(Spans(screen), "0:6-9=1 1:0-0=1");
    screen.SetCursorRow(0);
    screen.SetCursorColumn(7, true);
    screen.WriteText(U32("x"));
    EXPECT_EQ(Spans(screen), "");
}

TEST(KeywordScan, ANewListRescansTheScreenAndTheScrollback)
{
    TermScreen screen(2, 10, 10, 10, false, true, false);
    screen.SetHighlighter(new KeywordHighlighter(Keywords({"error"}), false));
    screen.WriteText(U32("error\r\nwarn\r\nerror warn"));
    EXPECT_EQ(Spans(screen, screen.GetFirstRow()), "-1:0-4=1 1:0-4=1");

    screen.SetHighlighter(new KeywordHighlighter(Keywords({"warn"}), false));
    screen.HighlightAll();
    EXPECT_EQ(Spans(screen, screen.GetFirstRow()), "0:0-3=1 1:6-9=1");

    // Clearing the list clears every span.
    EXPECT_TRUE(screen.SetHighlighter(nullptr));
    EXPECT_EQ(Spans(screen), "");
}

TEST(KeywordScan, HighlighterFromTheKeywordList)
{
    HighlightConfig config("Errors", nullptr);
    EXPECT_EQ(KeywordHighlighter::Create(config), nullptr);
    config.SetKeywords({{"Fail", 0x0000FF, 0}, {"ok", 0x00FF00, 0}});
    KeywordHighlighter* highlighter = KeywordHighlighter::Create(config);
    ASSERT_NE(highlighter, nullptr);
    TermScreen screen(2, 20, 20, 0, false, true, false);
    screen.SetHighlighter(highlighter);
    screen.WriteText(U32("FAIL fail ok"));
    // Without "Match Case" the list is read in lower case.
    EXPECT_EQ(Spans(screen), "0:0-3=255 0:5-8=255 0:10-11=65280");
}

}  // namespace
