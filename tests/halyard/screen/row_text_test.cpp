// Reading rows as text: find (both directions, whole words, case), the
// rich-text cell walk, code-point widths for painting, and the keyword
// highlighter's merge of a row's ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/screen/term_row.h"
#include "screen_dump.h"
#include "support/case_names.h"

using namespace Halyard;

namespace {

void Put(TermRow& row, int col, const std::u32string& text, uint8_t attr = 0) { twtest::PutText(row, col, text, attr); }

// "Say hello, HELLO x中y e\u0301!" as cells: 中 at 17-18, e+mark at 21.
TermRow Sample()
{
    // The mark shares its base's cell and the wide character takes two, so x is in column 17,
    // U+4E2D in 18-19, y in 20, the marked e in 22 and the exclamation mark in 23.
    TermRow row(40, true);
    Put(row, 0, U"Say hello, HELLO x\u4e2dy e\u0301!");
    return row;
}

// A backward search takes its pattern already reversed and stores the higher column in first:
// "olleh" from column 39 gives first 15 and last 11.
struct FindCase {
    const char* name;
    std::u32string pattern;   // as the caller passes it: reversed clusters backward
    int flags;
    int start;
    bool found;
    int first, last;          // start and end as stored
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class RowFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(RowFind, FindsWhereItShould)
{
    const FindCase& c = GetParam();
    TermRow row = Sample();
    // FindText reads start as the column to search from and overwrites it with the match. The odd
    // value in end shows up if a successful search forgets to store it. After a miss neither is
    // checked.
    int start = c.start, end = -7;
    ASSERT_EQ(row.FindText(c.pattern, c.flags, &start, &end), c.found);
    if (c.found) {
        EXPECT_EQ(start, c.first);
        EXPECT_EQ(end, c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RowFind,
    ::testing::Values(FindCase{"forward exact", U"hello", kFindForward, 0, true, 4, 8},
                      FindCase{"forward exact skips other case", U"HELLO", kFindForward, 0, true, 11, 15},
                      FindCase{"forward no case finds first", U"HELLO", kFindForward | kFindNoCase, 0, true, 4, 8},
                      FindCase{"forward from after first", U"hello", kFindForward | kFindNoCase, 5, true, 11, 15},
                      FindCase{"backward reversed pattern", U"olleh", kFindNoCase, 39, true, 15, 11},
                      FindCase{"backward from inside match start", U"ya", 0, 2, true, 2, 1},
                      FindCase{"whole word rejects part", U"ell", kFindForward | kFindWholeWord, 0, false, 0, 0},
                      FindCase{"whole word accepts word", U"Say", kFindForward | kFindWholeWord, 0, true, 0, 2},
                      FindCase{"whole word rejects part after the first column", U"ay", kFindForward | kFindWholeWord, 0,
                               false, 0, 0},
                      FindCase{"across a wide character", U"x\u4e2dy", kFindForward, 0, true, 17, 20},
                      FindCase{"combining mark is part of the cluster", U"e\u0301!", kFindForward, 0, true, 22, 23},
                      FindCase{"base without its mark differs", U"e!", kFindForward, 0, false, 0, 0},
                      FindCase{"forward past the end fails", U"S", kFindForward, 30, false, 0, 0},
                      FindCase{"backward from negative fails", U"S", 0, -1, false, 0, 0}),
    twtest::NameOfCase());

// Keeps what RenderCells hands over, one entry per call. Indexes therefore count calls, not
// columns: after a wide character they fall one behind. Code points from 0x80 up are recorded as
// '#'.
class Recorder : public ICellWriter {
public:
    void AddCell(uint32_t codePoint, const Cell& cell, uint32_t color, bool highlighted) override
    {
        text += (char)(codePoint < 0x80 ? codePoint : '#');
        colors.push_back(color);
        flags += highlighted ? 'H' : '.';
        (void)cell;
    }
    void EndOfLine(bool endOfLine) override { ends.push_back(endOfLine); }
    std::string text, flags;
    std::vector<uint32_t> colors;
    std::vector<bool> ends;
};

TEST(RowRender, CellsCarryColourOrHighlightAndLineDrawing)
{
    TermRow row(10, true);
    Put(row, 0, U"ab");
    Put(row, 2, U"q", kAttrSpecialGraphics);
    Put(row, 3, U"\u4e2dc");
    row.SetCellColors(0, 3, 0);
    // Both ends are included, so columns 1 and 2 are highlighted, and there the range's colour
    // replaces the cell's own.
    row.Extras().push_back(HighlightRange{1, 2, 0x00FF00});
    Recorder writer;
    row.RenderCells(writer, 0, 6, 1, true);
    EXPECT_EQ(writer.text, "ab-#c");   // the wide character's right half is skipped
    EXPECT_EQ(writer.flags, ".HH..");
    EXPECT_EQ(writer.colors[0], 3u);
    EXPECT_EQ(writer.colors[1], 0x00FF00u);
    EXPECT_EQ(writer.ends, std::vector<bool>{true});
    Recorder plain;
    // The same 'q' cell came out as '-' above, where the fourth argument was 1; with 0 the stored
    // character is passed on. The last argument is what EndOfLine receives.
    row.RenderCells(plain, 2, 1, 0, false);
    EXPECT_EQ(plain.text, "q");
    EXPECT_EQ(plain.ends, std::vector<bool>{false});
}

TEST(RowWidths, OneEntryPerCodePointMarksFirst)
{
    TermRow row(20, false);
    Put(row, 0, U"a\u4e2de\u0301\u0302b");
    std::vector<uint8_t> widths;
    // Goes in as a number of cells and comes back as display columns. The marks are listed before
    // their base, so the widths add up as 1 + 2 + 0 + 0 + 1 + 1 = 5.
    int count = 5;   // cells 0-4: a, the wide pair, e with two marks, b
    EXPECT_EQ(row.GetCodePointWidths(widths, 0, &count), 6);
    EXPECT_EQ(widths, (std::vector<uint8_t>{1, 2, 0, 0, 1, 1}));
    EXPECT_EQ(count, 5);   // display columns
    EXPECT_EQ(widths.size(), row.GetText(5).size());   // one for one with the text
}

TEST(RowHighlight, MergeKeepsEqualInsertsNewAndDropsStale)
{
    TermRow row(40, false);
    // A reference into the row, so assigning to it replaces the row's own ranges.
    auto& list = row.Extras();
    list = {{2, 4, 1}, {6, 8, 1}, {20, 25, 1}};
    int first = -1, last = -1;
    row.GetDirtyRange(&first, &last);   // start clean

    // The cursor carries the merge position from call to call, so new ranges must arrive in
    // ascending column order.
    size_t cursor = 0;
    row.MergeHighlight({2, 4, 1}, &cursor, false, 0);   // equal: kept, nothing dirty
    EXPECT_EQ(cursor, 1u);
    row.MergeHighlight({10, 12, 2}, &cursor, false, 0);   // 6-8 is stale before 10-12
    row.MergeHighlight({30, 31, 3}, &cursor, false, 0);   // 20-25 stale, then appended
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].first, 10);
    EXPECT_EQ(list[2].first, 30);
    EXPECT_EQ(cursor, 3u);
    first = last = -1;
    row.GetDirtyRange(&first, &last);
    // The dirty range runs from the first dropped range (6-8) to the end of the last added one
    // (30-31). The kept range 2-4 adds nothing, or this would be 2.
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 31);

    // limitRemoval keeps a stale range that ends before minLast.
    list = {{0, 1, 1}, {5, 9, 1}};
    // The list was replaced, so the old position 3 would lie past its two entries. The range 0-1
    // ends before 3 and stays; 5-9 doesn't, so 6-7 takes its place.
    cursor = 0;
    row.MergeHighlight({6, 7, 4}, &cursor, true, 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].last, 1);
    EXPECT_EQ(list[1].first, 6);
}

}  // namespace
