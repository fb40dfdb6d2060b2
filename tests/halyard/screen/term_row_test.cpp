// Cell writing, erasing, inserting and deleting in one row, and the
// round trip through the compact scrollback form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_row.h"
#include "screen_dump.h"
#include "support/case_names.h"

using namespace Halyard;

namespace {

// Exercises a single TermRow directly, then its conversion into a HistoryRow and back. Small
// helpers fill rows through PutCodePoint and turn them into trimmed text, and parameter tables
// cover erasing, shifting and compacting. The compaction tests build a row, store it with
// CompactFrom, restore it with ExpandFrom and compare cell by cell, including the blank cells
// after the text. The last test covers character widths, which depend on a process-wide switch.
std::string Text(const TermRow& row, int count = 20)
{
    std::u32string text = row.GetText(count);
    std::string out;
    for (char32_t c : text)
        out += c < 0x80 ? (char)c : '#';
    // For a row of blanks find_last_not_of returns npos; adding 1 wraps to 0, so the whole string
    // is erased and the result is empty.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The column advances by the width PutCodePoint returns, so a combining mark is written at the
// column after its base and leaves the position unchanged.
void Put(TermRow& row, int col, const std::u32string& text, uint8_t attr = 0) { twtest::PutText(row, col, text, attr); }

}  // namespace

// Reads of unwritten cells are answered with a blank of width 1 in colours 7 and 0, even at column
// 79, although the row holds no cells yet.
TEST(TermRow, FreshRowIsEmptyAndSingleSize)
{
    TermRow row(80, true);
    EXPECT_EQ(row.GetLastColumn(), -1);
    EXPECT_EQ(row.GetUsedLength(), 0);
    EXPECT_EQ(row.GetLineSize(), 0);
    EXPECT_EQ(row.CellAt(79).codePoint, 32u);
    EXPECT_EQ(row.CellAt(79).width, 1);
    EXPECT_EQ(row.GetForeColor(40), 7);
    EXPECT_EQ(row.GetBackColor(40), 0);
    EXPECT_EQ(row.StoredCells(), 0);   // nothing stored until written
}

TEST(TermRow, WideCellAndItsHalves)
{
    TermRow row(80, false);
    // The return value is the number of columns taken. The character fills 5 and 6, so the last
    // column is 6, and asking for the extent or the text from either half finds the same
    // character.
    EXPECT_EQ(row.PutCodePoint(5, U'\u4e2d'), 2);
    EXPECT_EQ(row.GetLastColumn(), 6);
    EXPECT_TRUE(row.IsContinuation(6));
    int first = 0, last = 0;
    row.GetCellExtent(6, &first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(5, 6));
    row.GetCellExtent(5, &first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(5, 6));
    EXPECT_EQ(row.GetCellText(6), U"\u4e2d");

    // A narrow character on the right half blanks the left half.
    row.PutCodePoint(6, 'x');
    EXPECT_EQ(Text(row), "      x");
    EXPECT_FALSE(row.IsContinuation(6));

    // A protected left half survives.
    TermRow guarded(80, false);
    guarded.PutCodePoint(5, U'\u4e2d');
    guarded.SetCellAttributes(5, kAttrProtected);
    // Writing on column 6 would normally blank column 5, as above. Protection on the left half
    // prevents that, so its code point stays.
    guarded.PutCodePoint(6, 'x');
    EXPECT_EQ(guarded.CellAt(5).codePoint, 0x4e2du);

    // Overwriting the left half blanks the old right half.
    TermRow left(80, false);
    // The wide character takes 5 and 6 and '!' lands on 7. After 'a' replaces the left half,
    // column 6 must read as a blank, or half a character would remain.
    Put(left, 5, U"\u4e2d!");
    left.PutCodePoint(5, 'a');
    EXPECT_EQ(Text(left), "     a !");
}

TEST(TermRow, CombiningMarksUpToFourJoinTheirBase)
{
    TermRow row(80, false);
    // Each mark is put at column 4 with width 0 and joins the base at 3, so the last column stays
    // 3 however many marks arrive.
    Put(row, 3, U"e\u0301\u0302\u0303\u0304\u0305");
    EXPECT_EQ(row.GetCellText(3), U"e\u0301\u0302\u0303\u0304");   // the fifth is dropped
    EXPECT_EQ(row.GetLastColumn(), 3);

    // On a wide character the mark joins the left half.
    TermRow wide(80, false);
    Put(wide, 2, U"\u4e2d\u0301");
    EXPECT_EQ(wide.GetCellText(2), U"\u4e2d\u0301");

    // A mark normally joins the cell to its left. At column 0 there is none, so it joins the
    // character in that very cell; both columns give the same text.
    for (int col : {0, 1}) {
        TermRow start(80, false);
        start.PutCodePoint(0, 'a');
        start.PutCodePoint(col, 0x301);
        EXPECT_EQ(start.GetCellText(0), U"a\u0301") << col;
    }
}

// The expected text has its trailing blanks trimmed, so lastColumn tells an emptied tail from
// blanks that still count as used.
struct EraseCase {
    const char* name;
    int first, last;
    bool eraseProtected;
    const char* text;
    int lastColumn;
    bool wrapped;
};
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class TermRowErase : public ::testing::TestWithParam<EraseCase> {};

// Column 2 ('c') is protected and the row starts out wrapped. An erase that takes effect clears
// the wrapped flag even when it stops short of the row end, as 1-4 does. A range reaching column
// 10 of this ten-column row, or a reversed one, is refused as a whole rather than clipped, and the
// flag stays.
TEST_P(TermRowErase, KeepsWhatItShould)
{
    const EraseCase& c = GetParam();
    TermRow row(10, true);
    Put(row, 0, U"abcdef");
    row.SetCellAttributes(2, kAttrProtected);
    row.SetWrapped(true);
    row.EraseCells(c.first, c.last, 3, 4, c.eraseProtected);
    EXPECT_EQ(Text(row), c.text);
    EXPECT_EQ(row.GetLastColumn(), c.lastColumn);
    EXPECT_EQ(row.IsWrapped(), c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, TermRowErase,
    ::testing::Values(EraseCase{"selective keeps protected", 1, 4, false, "a c  f", 5, false},
                      EraseCase{"full clears protected", 1, 4, true, "a    f", 5, false},
                      EraseCase{"to row end empties tail", 2, 9, true, "ab", 1, false},
                      EraseCase{"whole row", 0, 9, true, "", -1, false},
                      EraseCase{"past width does nothing", 0, 10, true, "abcdef", 5, true},
                      EraseCase{"reversed range does nothing", 4, 3, true, "abcdef", 5, true}),
    twtest::NameOfCase());

// The new colours reach cells that were never written: column 9 lies beyond "ab" and still reports
// background 4.
TEST(TermRow, FullEraseTakesColoursAndClearsBlink)
{
    TermRow row(10, true);
    Put(row, 0, U"ab");
    row.SetBlink(true);
    row.EraseCells(0, 9, 3, 4, true);
    EXPECT_FALSE(row.HasBlink());
    EXPECT_EQ(row.GetForeColor(0), 3);
    EXPECT_EQ(row.GetBackColor(9), 4);
}

struct ShiftCase {
    const char* name;
    bool insert;
    int first, last;
    const char* text;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class TermRowShift : public ::testing::TestWithParam<ShiftCase> {};

// The insert limit 9 is itself a usable column: inserting at 2-3 moves 'h' from 7 to 9 and keeps
// it. Inserting at 1-4 moves 'f' from 5 to 9, while 'g' and 'h' fall off. Ranges running beyond
// the limit, such as 9-20 or 5-40, are cut to the row rather than refused, unlike in EraseCells.
TEST_P(TermRowShift, MovesCells)
{
    const ShiftCase& c = GetParam();
    TermRow row(10, false);
    Put(row, 0, U"abcdefgh");
    if (c.insert)
        row.InsertCells(c.first, c.last, 9, 7, 0);
    else
        row.DeleteCells(c.first, c.last, 10, 7, 0);
    EXPECT_EQ(Text(row), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, TermRowShift,
    ::testing::Values(ShiftCase{"insert two", true, 2, 3, "ab  cdefgh"},
                      ShiftCase{"insert pushes off end", true, 1, 4, "a    bcdef"},
                      ShiftCase{"insert at limit beyond", true, 9, 20, "abcdefgh"},
                      ShiftCase{"insert from middle to limit", true, 3, 40, "abc"},
                      ShiftCase{"delete two", false, 2, 3, "abefgh"},
                      ShiftCase{"delete past end", false, 5, 40, "abcde"}),
    twtest::NameOfCase());

// The wide character occupies 1 and 2. Deleting only column 2 has to widen to both halves, so 'b'
// moves from 3 to 1.
TEST(TermRow, DeleteOnWideHalfTakesTheWholeCharacter)
{
    TermRow row(10, false);
    Put(row, 0, U"a\u4e2db");
    row.DeleteCells(2, 2, 10, 7, 0);   // the right half
    EXPECT_EQ(Text(row), "ab");
}

// A value of -1 in either column field leaves the line uniform; any other value makes that one
// cell differ from the rest.
struct CompactCase {
    const char* name;
    const char32_t* text;
    uint8_t attr;
    bool colors;
    int colouredColumn;   // -1: every cell in the screen's pair
    int boldColumn;       // -1: every cell in attr
};
void PrintTo(const CompactCase& c, std::ostream* os) { *os << c.name; }

class TermRowCompact : public ::testing::TestWithParam<CompactCase> {};

// The rows vary what a line needs stored: Latin-1 or wider code points, combining marks, colours
// or none, and one attribute or colour pair for the line against a single differing cell. In "wide
// with a coloured half" column 2 is the right half of a character at 1-2, so the two halves carry
// different colours.
const CompactCase kCompactCases[] = {
    {"plain text one attribute", U"plain words", kAttrUnderline, true, -1, -1},
    {"latin one", U"caf\u00e9 na\u00efve", 0, true, -1, -1},
    {"one cell's colour", U"plain words", 0, true, 4, -1},
    {"one cell's attribute", U"plain words", 0, true, -1, 6},
    {"without colours", U"plain words", kAttrReverse, false, -1, -1},
    {"without colours one cell's attribute", U"plain words", 0, false, -1, 0},
    {"wide and combining", U"a\u4e2de\u0301z", kAttrBold, true, -1, -1},
    {"wide with a coloured half", U"a\u4e2de\u0301z", 0, true, 2, -1},
    {"wide with an attribute", U"a\u4e2dez\u0416", 0, true, -1, 4},
    {"empty", U"", 0, true, -1, -1},
};

TermRow CompactSource(const CompactCase& c)
{
    TermRow row(20, c.colors);
    Put(row, 0, c.text, c.attr);
    // Colours are set only up to the last used column, so the blanks after it keep the row's own
    // pair. For the empty text the last column is -1 and the loop doesn't run.
    for (int col = 0; c.colors && col <= row.GetLastColumn(); ++col)
        row.SetCellColors(col, 3, 4);
    if (c.colouredColumn >= 0)
        row.SetCellColors(c.colouredColumn, 5, 6);
    if (c.boldColumn >= 0)
        row.SetCellAttributes(c.boldColumn, kAttrBold);
    // This mark is there to be lost: compaction doesn't carry character marks, and the round-trip
    // test expects 0 after expanding.
    row.SetCharMark(0, 0x01, true);
    row.SetWrapped(true);
    return row;
}

// A scrollback line as the screen reads it back.
std::string HistoryState(const HistoryRow& history)
{
    // The row starts without colours, so any it reports after ExpandFrom were brought in by the
    // history line. Flags, stored colours and the code point count are added to the text because
    // leftovers in a reused slot could differ there while the cells look the same.
    TermRow back(20, false);
    back.ExpandFrom(20, false, 7, 0, history);
    std::string out = twtest::Utf8(back.GetText(20)) + " last " + std::to_string(back.GetLastColumn()) + " flags " +
                      std::to_string(history.Flags()) + " colours " + std::to_string(history.HasStoredColors()) +
                      " points " + std::to_string(history.CodePointCount());
    for (int col = 0; col < 20; ++col)
        out += " " + std::to_string(back.IsContinuation(col)) + "/" + std::to_string(back.GetCellAttributes(col)) +
               "/" + std::to_string(back.GetForeColor(col)) + "/" + std::to_string(back.GetBackColor(col));
    for (const HighlightRange& r : history.GetExtras())
        out += " extra " + std::to_string(r.first) + "-" + std::to_string(r.last) + "=" + std::to_string(r.value);
    return out;
}

// Whatever form the scrollback keeps a line in, expanding it gives the row back.
TEST_P(TermRowCompact, ExpandGivesTheRowBack)
{
    const CompactCase& c = GetParam();
    TermRow row = CompactSource(c);
    HistoryRow history;
    history.CompactFrom(row);

    TermRow back(20, false);
    back.ExpandFrom(20, false, 7, 0, history);
    EXPECT_EQ(back.GetText(20), row.GetText(20));
    EXPECT_EQ(back.GetLastColumn(), row.GetLastColumn());
    EXPECT_TRUE(back.IsWrapped());
    EXPECT_EQ(back.HasColors(), c.colors);
    // Runs over all 20 columns, so the attributes and colours of blanks beyond the text must
    // survive as well.
    for (int col = 0; col < 20; ++col) {
        EXPECT_EQ(back.IsContinuation(col), row.IsContinuation(col)) << col;
        EXPECT_EQ(back.GetCellAttributes(col), row.GetCellAttributes(col)) << col;
        EXPECT_EQ(back.GetForeColor(col), row.GetForeColor(col)) << col;
        EXPECT_EQ(back.GetBackColor(col), row.GetBackColor(col)) << col;
    }
    EXPECT_EQ(back.GetCellMarks(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, TermRowCompact, ::testing::ValuesIn(kCompactCases), twtest::NameOfCase());

// A recycled scrollback slot holds each line as a fresh one would, whatever
// form its last line took, in either order.
TEST(TermRow, RecycledSlotCompactsAsAFreshOne)
{
    std::vector<TermRow> rows;
    for (const CompactCase& c : kCompactCases) {
        rows.push_back(CompactSource(c));
        // The size is taken after the push, so line sizes run 1, 2, 3, 0 and repeat, and the
        // first, third and later odd rows get a highlight range. Lines with and without extras
        // thus follow each other in the slot.
        rows.back().SetLineSize((int)(rows.size() % 4));
        if (rows.size() % 2)
            rows.back().Extras().push_back(HighlightRange{1, 3, (uint32_t)rows.size()});
    }
    // Running the list both ways gives the slot a different predecessor for each line, so data
    // left behind by a longer or richer form would show up against the fresh copy.
    for (bool reversed : {false, true}) {
        HistoryRow slot;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TermRow& row = rows[reversed ? rows.size() - 1 - i : i];
            HistoryRow fresh;
            fresh.CompactFrom(row);
            slot.CompactFrom(row);
            EXPECT_EQ(HistoryState(slot), HistoryState(fresh)) << i << (reversed ? " reversed" : "");
        }
    }
}

// A line of other scripts keeps four bytes a code point and no narrow copy.
TEST(TermRow, WideLineKeepsOnlyItsCodePoints)
{
    TermRow row(80, true);
    Put(row, 0, std::u32string(60, U'\u0416'));
    HistoryRow history;
    history.CompactFrom(row);
    EXPECT_EQ(history.CodePointCount(), 60u);
    // Sixty code points at four bytes make exactly 240. The equality also rules out per-cell
    // attributes or colours, since the line has one of each throughout.
    EXPECT_EQ(history.HeapBytes(), 60 * sizeof(uint32_t));
}

// The colour mode's change reaches every cell of a line kept with one colour pair.
TEST(TermRow, CompactLineTakesOneCellsNewColour)
{
    TermRow row(20, true);
    Put(row, 0, U"abcdef", kAttrBold);
    HistoryRow history;
    history.CompactFrom(row);
    // The line shares one pair among its cells, so changing column 2 must first give the cells
    // separate colours; otherwise column 3 would change too.
    history.SetCellColors(2, 9, 10);
    EXPECT_EQ(history.GetForeColor(2), 9);
    EXPECT_EQ(history.GetBackColor(2), 10);
    EXPECT_EQ(history.GetForeColor(3), row.GetForeColor(3));
    TermRow back(20, false);
    back.ExpandFrom(20, false, 7, 0, history);
    EXPECT_EQ(back.GetForeColor(2), 9);
    EXPECT_EQ(back.GetForeColor(5), row.GetForeColor(5));
    EXPECT_EQ(back.GetCellAttributes(5), kAttrBold);
    // Dropping the colours must leave the attributes alone. The same row is expanded again, so
    // ExpandFrom also has to remove the colours it held from the previous call.
    history.EnableColors(false);
    back.ExpandFrom(20, false, 7, 0, history);
    EXPECT_FALSE(back.HasColors());
    EXPECT_EQ(back.GetCellAttributes(5), kAttrBold);
}

TEST(TermRow, SpecialCellsAndLineDrawing)
{
    TermRow row(20, false);
    Put(row, 0, U"qxl", kAttrSpecialGraphics);
    EXPECT_TRUE(row.IsSpecialCell(0));
    std::u32string mapped;
    row.AppendText(mapped, 0, 3, 1);
    EXPECT_EQ(mapped, U"-|+");

    const bool expected[16] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0};
    // Entry i of the table belongs to code 0x40 | i, so 0x46 is expected to be special and 0x47 is
    // not. A new row for each code keeps the results independent.
    for (uint32_t low = 0; low < 16; ++low) {
        TermRow box(4, false);
        box.PutCodePoint(0, 0x40 | low);
        box.SetCellAttributes(0, kAttrBoxGraphics);
        EXPECT_EQ(box.IsSpecialCell(0), expected[low]) << low;
    }
}

TEST(CharWidth, ClassesAndAmbiguousSwitch)
{
    EXPECT_EQ(CharWidth('a'), 1);
    EXPECT_EQ(CharWidth(0x301), 0);
    EXPECT_EQ(CharWidth(0x4e2d), 2);
    EXPECT_EQ(CharWidth(0x20000), 2);   // above U+FFFF is kept and measured
    EXPECT_EQ(CharWidth(0x3B1), 1);
    SetCjkAmbiguousWide(true);
    EXPECT_EQ(CharWidth(0x3B1), 2);
    EXPECT_EQ(CharWidth(0xB0), 2);
    // The switch is shared by the whole process. Left on, it would make later tests measure
    // ambiguous characters as two columns. A failed EXPECT doesn't leave the test, so this reset
    // is still reached.
    SetCjkAmbiguousWide(false);
}
