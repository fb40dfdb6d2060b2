// Word boundaries for double-click selection (the delimiter table with its
// backslash escapes, and the character classes without one), and the hooks
// of a keyword highlighter.
#include <gtest/gtest.h>

#include <string>

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_screen.h"
#include "support/case_names.h"

using namespace Halyard;

namespace {

// Checks two features of TermScreen that work on row text: finding the ends of a word and keeping
// a keyword highlighter's ranges. The word cases write one fixed line into row 0 and look up a
// column, with either a delimiter table or, for a null table, the classes that CharacterClass
// returns. The highlighter tests attach PairHighlighter, which stores ranges on live or scrollback
// rows, while RowLog records the redraw reports as text. Characters have to be flushed before
// their row is inspected.
struct WordCase {
    const char* name;
    const char* delimiters;   // null: the character classes
    int column;
    int start, end;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

// Columns: "foo_bar1  ==x, a\tb 中文z" (the tab is written as a character cell).
const std::u32string kLine = U"foo_bar1  ==x, a\tb \u4e2d\u6587z";

class Words : public ::testing::TestWithParam<WordCase> {};

// Forty columns hold the 24 cells of the line without wrapping, so the case columns apply to row 0
// directly. Both ends are inclusive: column 2 in "foo_bar1" gives 0 and 7.
TEST_P(Words, StartAndEnd)
{
    const WordCase& c = GetParam();
    TermScreen screen(3, 40, 40, 10, false, false, false);
    for (char32_t ch : kLine)
        screen.PutChar(ch, 0, false);
    screen.Flush(false, true);
    // A std::string can't be built from a null pointer, so the null case gets a placeholder here;
    // the next statement then passes nullptr instead of its address.
    std::string delimiters = c.delimiters ? c.delimiters : "";
    screen.SetWordCharacters(c.delimiters ? &delimiters : nullptr);
    EXPECT_EQ(screen.FindWordStart(0, c.column), c.start);
    EXPECT_EQ(screen.FindWordEnd(0, c.column), c.end);
}

// The two wide letters fill columns 19-20 and 21-22, with 'z' at 23. Column 22 is therefore a
// right half, and the word found from it still runs from 19 to 23. The tab sits at 16, so the
// escaped tables cut 'a' at 15 and 'b' at 17 down to one-cell words.
INSTANTIATE_TEST_SUITE_P(
    Selection, Words,
    ::testing::Values(WordCase{"classes: underscore and digits join", nullptr, 2, 0, 7},
                      WordCase{"classes: spaces run together", nullptr, 8, 8, 9},
                      WordCase{"classes: only the same punctuation", nullptr, 10, 10, 11},
                      WordCase{"classes: wide letters are one word", nullptr, 22, 19, 23},
                      WordCase{"table: delimiters split at underscore", " _", 1, 0, 2},
                      WordCase{"table: a run of one delimiter", " =,", 11, 10, 11},
                      WordCase{"table: escaped tab splits", " \\t", 15, 15, 15},
                      WordCase{"table: octal escape for tab", " \\011", 17, 17, 17}),
    twtest::NameOfCase());

// With two rows, the first LineFeed only moves the cursor down and the second scrolls row 0 off,
// which leaves a scrollback row with no text. The search then has to answer -1 rather than a
// column.
TEST(Words, ScrollbackRowWithoutTextHasNoWord)
{
    TermScreen screen(2, 10, 10, 10, false, false, false);
    screen.LineFeed();
    screen.LineFeed();   // an empty row scrolls off
    ASSERT_EQ(screen.GetFirstRow(), -1);
    EXPECT_EQ(screen.FindWordBoundary(-1, -1, 3), -1);
}

// Word characters are 0, blanks 1, punctuation 2 and control codes -1. The ideographic space
// counts as a blank, and a CJK letter shares class 0 with 'a', which is why the wide letters and
// 'z' form one word above.
TEST(CharacterClass, Classes)
{
    EXPECT_EQ(CharacterClass('_'), 0);
    EXPECT_EQ(CharacterClass('a'), 0);
    EXPECT_EQ(CharacterClass(0x4e2d), 0);
    EXPECT_EQ(CharacterClass(' '), 1);
    EXPECT_EQ(CharacterClass(0x3000), 1);
    EXPECT_EQ(CharacterClass('.'), 2);
    EXPECT_EQ(CharacterClass(0x2014), 2);
    EXPECT_EQ(CharacterClass(0x07), -1);
    EXPECT_EQ(CharacterClass(0x85), -1);
}

// Marks every "ab" of a row and says the row below changed; a scrollback
// row is marked in a copy whose ranges the screen then stores.
class PairHighlighter : public IKeywordHighlighter {
public:
    int ProcessRow(TermScreen& screen, int row, int, int) override
    {
        ++calls;
        std::u32string text = screen.GetRow(row)->GetText(screen.GetColumns());
        TermRow copy(screen.GetColumns(), false);
        // A scrollback row isn't edited in place: its ranges are gathered in an otherwise blank
        // row, and only that row's extras are handed over afterwards. Live rows are changed
        // directly.
        TermRow* r = row < 0 ? &copy : screen.GetWritableRow(row);
        size_t cursor = 0;
        // The string index serves as the column, which holds for the one-cell characters these
        // tests write. Resuming at at + 2 steps past the pair just found, and last is inclusive,
        // so a match at 1 gives the range 1-2.
        for (size_t at = text.find(U"ab"); at != std::u32string::npos; at = text.find(U"ab", at + 2))
            r->MergeHighlight(HighlightRange{(int16_t)at, (int16_t)(at + 1), 9}, &cursor, false, 0);
        if (row < 0)
            screen.SetHistoryRowExtras(row, copy);
        return kHighlightRowAfter;
    }
    // Only counts, because the tests keep their highlighters on the stack and nothing may be freed
    // here.
    void Release() override { ++released; }
    int calls = 0;
    int released = 0;
};

// Both kinds of report go into one string, so a comparison checks their order as well as their
// ranges.
class RowLog : public NullDisplay {
public:
    void OnCellsChanged(int row, int first, int last) override
    {
        log += std::to_string(row) + ":" + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    void OnRowsChanged(int first, int last) override
    {
        log += "rows " + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    std::string log;
};

TEST(Highlighter, RunsOnFlushAndReportsTheNeighbour)
{
    TermScreen screen(3, 20, 20, 10, false, false, false);
    PairHighlighter first, second;
    RowLog display;
    screen.SetDisplay(&display);
    // Removing a highlighter when none is set changes nothing and returns false.
    EXPECT_FALSE(screen.SetHighlighter(nullptr));
    EXPECT_TRUE(screen.SetHighlighter(&first));
    for (char32_t ch : std::u32string(U"xab ab"))
        screen.PutChar(ch, 0, false);
    screen.Flush(false, false);
    // Six characters cost a single call, since the row is processed at the flush and not at each
    // PutChar. "xab ab" yields the ranges 1-2 and 4-5, so column 2 is marked and the blank at 3 is
    // not.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(screen.GetRow(0)->GetExtras().size(), 2u);
    EXPECT_TRUE(screen.GetRow(0)->IsHighlighted(2));
    EXPECT_FALSE(screen.GetRow(0)->IsHighlighted(3));
    EXPECT_EQ(display.log, "1:-1-0 0:0-5 ");   // the row below, then the written cells

    display.log.clear();
    screen.SetCursorColumn(0, true);
    screen.InsertChars(1);
    // The insertion is reported at once, without a flush, and the report takes in row 1 as well as
    // the changed row 0.
    EXPECT_EQ(display.log, "rows 0-1 ");

    // Replacing keeps the ranges; removing clears them and releases the last one.
    EXPECT_TRUE(screen.SetHighlighter(&second));
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(screen.GetRow(0)->GetExtras().size(), 2u);
    EXPECT_TRUE(screen.SetHighlighter(nullptr));
    EXPECT_EQ(second.released, 1);
    EXPECT_TRUE(screen.GetRow(0)->GetExtras().empty());
}

TEST(Highlighter, AllRowsAndScrollbackExtras)
{
    TermScreen screen(2, 10, 10, 10, false, false, false);
    // Each character is flushed before the next line feed can move its row. Three lines on two
    // rows push the first "ab" to row -1, all before a highlighter is attached, so the calls
    // counted later come from HighlightAll.
    for (char32_t ch : std::u32string(U"ab\r\nab\r\nab"))
        if (ch == '\r')
            screen.SetCursorColumn(0, true);
        else if (ch == '\n')
            screen.LineFeed();
        else
            screen.PutChar(ch, 0, false), screen.Flush(false, true);
    ASSERT_EQ(screen.GetFirstRow(), -1);
    PairHighlighter h;
    screen.SetHighlighter(&h);
    screen.HighlightAll();
    EXPECT_EQ(h.calls, 3);   // the scrollback line and both screen rows
    EXPECT_TRUE(screen.GetRow(-1)->IsHighlighted(1));
    EXPECT_TRUE(screen.GetRow(1)->IsHighlighted(0));
    // h is declared after screen and so destroyed before it; detaching it here keeps the screen
    // from holding a pointer to a dead object.
    screen.SetHighlighter(nullptr);
}

}  // namespace
