// Writing, wrapping, line and character insertion and deletion, and the
// erase operations, with what they tell the display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/screen/char_width.h"
#include "halyard/screen/term_screen.h"
#include "screen_dump.h"
#include "support/case_names.h"

using namespace Halyard;
using twtest::RowText;
using twtest::RowsText;

namespace {

// Turns two of the display notifications into short strings, so that a test can compare their
// order and arguments in one go. The other notifications keep what NullDisplay does.
class RecordingDisplay : public NullDisplay {
public:
    void OnCellsChanged(int row, int first, int last) override
    {
        calls.push_back("cells " + std::to_string(row) + " " + std::to_string(first) + "-" + std::to_string(last));
    }
    void OnLinesInserted(int row, int count) override
    {
        calls.push_back("inserted " + std::to_string(row) + " " + std::to_string(count));
    }
    std::vector<std::string> calls;
};

// A screen with "row<N>" written on every row.
void Fill(TermScreen& screen)
{
    // Leaves the cursor on the last row, behind its text, so a test that needs another position
    // must set it afterwards.
    for (int r = 0; r < screen.GetRows(); ++r) {
        screen.SetCursorRow(r);
        screen.SetCursorColumn(0, true);
        std::string text = "row" + std::to_string(r);
        screen.WriteText(std::u32string(text.begin(), text.end()));
    }
}

}  // namespace

TEST(ScreenEditing, WritingIsPendingUntilFlushed)
{
    TermScreen screen(24, 80, 80, 0, false, true, false);
    RecordingDisplay display;
    screen.SetDisplay(&display);
    screen.SetCursorColumn(5, true);
    screen.PutChar('a', 0, false);
    screen.PutChar('b', 0, false);
    // The cursor column already counts the two pending characters (5 + 2 = 7), although the
    // display has heard nothing. The flush then reports both in one call and leaves the cursor
    // where it was.
    EXPECT_EQ(screen.GetCursorColumn(), 7);
    EXPECT_TRUE(display.calls.empty());
    screen.Flush(false, false);
    EXPECT_EQ(display.calls, std::vector<std::string>{"cells 0 5-6"});
    EXPECT_EQ(screen.GetCursorColumn(), 7);
    // The display is declared after the screen and so is destroyed first; detaching it keeps the
    // screen from holding a dead pointer.
    screen.SetDisplay(nullptr);
}

TEST(ScreenEditing, WideCharacterAtTheLastColumnWrapsFirst)
{
    TermScreen screen(24, 80, 80, 0, false, true, false);
    screen.SetCursorColumn(79, true);
    // The character needs columns 79 and 80, but 79 is the last. It moves whole to columns 0-1 of
    // the next row, the row it left is flagged as wrapped, and column 79 doesn't get half a
    // character.
    screen.PutCharWrapped(0x4e2d, 0, false);
    screen.Flush(false, false);
    EXPECT_TRUE(screen.GetRow(0)->IsWrapped());
    EXPECT_EQ(screen.GetCursorRow(), 1);
    EXPECT_EQ(screen.GetRow(1)->GetCellText(0), U"\u4e2d");
    EXPECT_EQ(screen.GetCursorColumn(), 2);
}

TEST(ScreenEditing, AttributeWordSetsCellBitsMarksAndBlink)
{
    TermScreen screen(2, 10, 10, 0, false, true, false);
    screen.SetForeground(3);
    // The word mixes two kinds of bits. The mark bits are stored shifted down by 11, so 0x0800
    // becomes 0x01 and 0x2000 becomes 0x04; blink and bold stay in the cell attributes. The exact
    // comparison below fails if a mark bit is left among the attributes.
    screen.PutChar('x', 0x0800 | 0x2000 | kAttrBlink | kAttrBold, false);
    screen.Flush(false, false);
    const ITerminalRow* row = screen.GetRow(0);
    EXPECT_EQ(row->GetCellAttributes(0), kAttrBlink | kAttrBold);
    EXPECT_EQ(row->GetCellMarks(0), 0x01 | 0x04);
    EXPECT_TRUE(row->HasBlink());
    EXPECT_EQ(row->GetForeColor(0), 3);
}

// Every cell's state, the row's used length, blink and dirty range.
std::string CellsOf(TermScreen& screen, int r)
{
    // Both screens go through this same function, so a difference in one field shows up as a
    // difference in the strings. Reading the dirty range also takes it, which makes this a
    // one-time reading of that part.
    TermRow* row = screen.GetWritableRow(r);
    std::string out;
    for (int c = 0; c < row->GetWidth(); ++c) {
        const Cell& cell = row->CellAt(c);
        out += std::to_string(cell.codePoint) + "/" + std::to_string(cell.width) + "/" +
               std::to_string(cell.attributes) + "/" + std::to_string(cell.marks) + "/" +
               std::to_string(row->GetForeColor(c)) + "/" + std::to_string(row->GetBackColor(c)) + " ";
    }
    int first = -1, last = -1;
    row->GetDirtyRange(&first, &last);
    return out + "last " + std::to_string(row->GetLastColumn()) + " blink " + std::to_string(row->HasBlink()) +
           " dirty " + std::to_string(first) + "-" + std::to_string(last);
}

// Describes the row before the run and the run itself. In the before text a '*' gets the protected
// attribute on top of beforeAttr. The erased flag has a default, so cases that don't use it can
// leave it out.
struct RunCase {
    const char* name;
    const char32_t* before;   // written from column 0 cell by cell, '*' protected, U+4E2D wide
    uint16_t beforeAttr;
    int column;
    const char32_t* text;
    uint16_t attr;
    bool insert;
    bool colours;
    // The row erased whole after the set-up, the run then put in two halves
    // in two colours: a reused row's cells made afresh past its stored end.
    bool erased = false;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ScreenTextRun : public ::testing::TestWithParam<RunCase> {};

// A run of text put in one step leaves the row as the same characters put one by one.
TEST_P(ScreenTextRun, EqualsCellByCell)
{
    const RunCase& c = GetParam();
    // Two screens built alike: one receives the run through PutText, the other the same characters
    // through PutChar.
    TermScreen one(2, 12, 12, 0, false, c.colours, false), each(2, 12, 12, 0, false, c.colours, false);
    std::u32string text = c.text;
    // PutText takes uint32_t pointers, and char32_t is a distinct type, so the characters are
    // copied over.
    std::vector<uint32_t> points(text.begin(), text.end());
    std::vector<uint8_t> widths;
    bool wide = false;
    for (char32_t ch : text) {
        // There is one width per code point, so both arrays can be advanced by the same index. A
        // control's -1 would turn into 255 here and count as wide, so the case texts have to be
        // printable.
        widths.push_back((uint8_t)CharWidth(ch));
        wide = wide || widths.back() > 1;
    }
    // The old cells get colours 2 on 5, the run foreground 3, and an erase background 6. With
    // different values at each stage, a cell that wrongly kept an earlier colour can be told
    // apart.
    for (TermScreen* screen : {&one, &each}) {
        screen->SetForeground(2);
        screen->SetBackground(5);
        for (const char32_t* p = c.before; *p; ++p)
            screen->PutChar(*p, *p == '*' ? (c.beforeAttr | kAttrProtected) : c.beforeAttr, false);
        screen->Flush(false, false);
        if (c.erased) {
            screen->SetBackground(6);
            // Mode 2 with true clears the whole line, protected cells included, so the run starts
            // on cells that once held marks, attributes and wide halves.
            screen->EraseInLine(2, true);
        }
        screen->SetForeground(3);
        screen->SetCursorColumn(c.column, true);
        // What the set-up made dirty is taken, so the run's own range is compared.
        int dirtyFirst = -1, dirtyLast = -1;
        screen->GetWritableRow(0)->GetDirtyRange(&dirtyFirst, &dirtyLast);
    }
    // Narrow text goes without its widths, as the emulator hands it over.
    size_t half = c.erased ? points.size() / 2 : points.size();
    one.PutText(points.data(), wide ? widths.data() : nullptr, (int)half, c.attr, c.insert);
    for (size_t i = 0; i < half; ++i)
        each.PutChar(text[i], c.attr, c.insert);
    if (half < points.size()) {
        one.SetForeground(4);
        each.SetForeground(4);
        // The second half starts behind cells the first has just written, with another colour and
        // the underline added, so state kept over from the first call would show.
        one.PutText(points.data() + half, wide ? widths.data() + half : nullptr, (int)(points.size() - half),
                    c.attr | kAttrUnderline, c.insert);
        for (size_t i = half; i < points.size(); ++i)
            each.PutChar(text[i], c.attr | kAttrUnderline, c.insert);
    }
    EXPECT_EQ(one.GetCursorColumn(), each.GetCursorColumn());
    // The rows are compared before either screen is flushed, so the stored cells and dirty range
    // have to match at that point, not just the text read after the flush.
    EXPECT_EQ(CellsOf(one, 0), CellsOf(each, 0));
    one.Flush(false, false);
    each.Flush(false, false);
    EXPECT_EQ(RowText(one, 0), RowText(each, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenTextRun,
    ::testing::Values(RunCase{"over blanks", U"", 0, 2, U"abc", kAttrBold, false, true},
                      RunCase{"over text without colours", U"0123456789", 0, 3, U"abc", 0, false, false},
                      RunCase{"to the row end", U"0123", 0, 4, U"abcdefgh", kAttrUnderline, false, true},
                      RunCase{"from a wide character's right half", U"中中中", 0, 3, U"ab", 0, false, true},
                      RunCase{"ending on a wide character's left half", U"中中中", 0, 0, U"abc", 0, false, true},
                      RunCase{"over wide characters inside", U"中中中中", 0, 0, U"abcd", 0, false, true},
                      RunCase{"beside a protected wide half", U"中*中", 0x0800, 1, U"ab", 0, false, true},
                      RunCase{"over marked cells", U"abcdef", 0x0800 | 0x2000, 1, U"xyz", 0, false, true},
                      RunCase{"with marks of its own", U"abcdef", 0, 1, U"xyz", 0x1000, false, true},
                      RunCase{"blinking", U"ab", 0, 1, U"xyz", kAttrBlink, false, true},
                      RunCase{"inserting", U"abcdef", 0, 1, U"xy", 0, true, true},
                      RunCase{"other scripts over blanks", U"", 0, 1, U"caf\u00e9 \u03b1\u0431\u2500", 0, false, true},
                      RunCase{"wide text over narrow", U"0123456789", 0, 1, U"a中文b", kAttrBold, false, true},
                      RunCase{"wide text over wide shifted by one", U"中中中中中", 0, 1, U"文文", 0, false, true},
                      RunCase{"wide text over wide in step", U"中中中中", 0, 2, U"文a文", 0, false, true},
                      RunCase{"wide text ending on a wide left half", U"a中中中", 0, 0, U"文b", 0, false, true},
                      RunCase{"wide text from a wide right half", U"中中中", 0, 1, U"文", 0, false, true},
                      RunCase{"wide text beside protected wide halves", U"中*中中", 0, 2, U"文文", 0, false, true},
                      RunCase{"wide text over marked wide cells", U"中中中", 0x0800, 0, U"文x文", 0, false, true},
                      RunCase{"wide text over marked narrow cells", U"abcdef", 0x1000, 1, U"x文", 0, false, true},
                      RunCase{"wide text with marks of its own", U"abcdef", 0, 0, U"文x", 0x2000, false, true},
                      RunCase{"wide text to the row end", U"0123456789", 0, 9, U"a文", kAttrBlink, false, true},
                      RunCase{"wide text without colours", U"中中中", 0, 1, U"文文", 0, false, false},
                      RunCase{"wide text inserting", U"a中bcdef", 0, 1, U"文x", 0, true, true},
                      RunCase{"at a fresh row's start", U"", 0, 0, U"abc", kAttrBold, false, true},
                      RunCase{"after an erase of marked wide text", U"中*中ab", 0x0800 | 0x2000 | kAttrBlink | kAttrBold,
                              0, U"xy文z", 0, false, true, true},
                      RunCase{"after an erase, wide halves", U"abcdefgh", kAttrReverse, 0, U"文文文文", 0x1000, false,
                              true, true},
                      RunCase{"after an erase, from inside", U"abcdefgh", kAttrReverse, 3, U"wxyz", 0, false, true,
                              true},
                      RunCase{"after an erase without colours", U"中*中ab", 0x0800 | kAttrBold, 0, U"wx中z", 0, false,
                              false, true}),
    twtest::NameOfCase());

// The rows text joins the six rows with '|', and an empty part is a blank row. The region's top
// and bottom are zero-based and both belong to it.
struct LineCase {
    const char* name;
    int top, bottom, cursor;
    bool insert;
    int count;
    const char* rows;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ScreenLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScreenLines, MoveWithinTheRegion)
{
    const LineCase& c = GetParam();
    TermScreen screen(6, 20, 20, 0, false, true, false);
    Fill(screen);
    screen.SetScrollRegion(c.top, c.bottom);
    // Has to come after Fill, which left the cursor on the last row; the cursor row decides where
    // lines are inserted or deleted.
    screen.SetCursorRow(c.cursor);
    if (c.insert)
        screen.InsertLines(c.count);
    else
        screen.DeleteLines(c.count);
    EXPECT_EQ(RowsText(screen, 0, 5), c.rows);
}

// Lines move between the cursor row and the region's bottom. Inserting 2 at row 1 in region 1-3
// pushes row1 down to 3 and loses row2 and row3, while row4 and row5 stay. A count that is too
// large blanks what is left of the region, and a cursor outside it changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Region, ScreenLines,
    ::testing::Values(LineCase{"insert one", 0, 5, 2, true, 1, "row0|row1||row2|row3|row4"},
                      LineCase{"insert in region", 1, 3, 1, true, 2, "row0|||row1|row4|row5"},
                      LineCase{"insert beyond bottom", 0, 5, 3, true, 100, "row0|row1|row2|||"},
                      LineCase{"insert outside region", 2, 4, 0, true, 1, "row0|row1|row2|row3|row4|row5"},
                      LineCase{"delete one", 0, 5, 2, false, 1, "row0|row1|row3|row4|row5|"},
                      LineCase{"delete in region", 1, 3, 1, false, 2, "row0|row3|||row4|row5"},
                      LineCase{"delete beyond bottom", 0, 5, 4, false, 50, "row0|row1|row2|row3||"}),
    twtest::NameOfCase());

TEST(ScreenEditing, InsertLinesReportsTheAskedCount)
{
    TermScreen screen(24, 20, 20, 0, false, true, false);
    RecordingDisplay display;
    screen.SetDisplay(&display);
    screen.SetCursorRow(3);
    // From row 3 only 21 of the 24 rows remain, yet the display is told 100. A display therefore
    // can't take the count as the number of rows that really moved.
    screen.InsertLines(100);
    EXPECT_EQ(display.calls, std::vector<std::string>{"inserted 3 100"});
    screen.SetDisplay(nullptr);
}

TEST(ScreenEditing, ReverseIndexAtTheTopScrollsDown)
{
    TermScreen screen(4, 20, 20, 0, false, true, false);
    Fill(screen);
    screen.SetScrollRegion(1, 3);
    screen.SetCursorRow(1);
    // At the region's top the cursor can't go up, so the region moves down instead: row1 and row2
    // shift by one, row3 drops out at the bottom, and row0 above the region stays put.
    screen.ReverseIndex();
    EXPECT_EQ(RowsText(screen, 0, 3), "row0||row1|row2");
    screen.SetCursorRow(0);
    screen.ReverseIndex();   // above the region: stays at 0 without scrolling
    EXPECT_EQ(screen.GetCursorRow(), 0);
    EXPECT_EQ(RowText(screen, 0), "row0");
}

// Expected rows are joined with '|' and have no trailing blanks, so an erased tail looks like a
// shorter row, while an erased start shows as spaces.
struct EraseCase {
    const char* name;
    int mode;
    bool inLine;
    bool eraseProtected;
    const char* rows;
};
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class ScreenErase : public ::testing::TestWithParam<EraseCase> {};

// Rows "abcdef" with a protected 'c', cursor at row 1 column 2.
TEST_P(ScreenErase, ErasesItsRange)
{
    const EraseCase& c = GetParam();
    TermScreen screen(3, 10, 10, 0, false, true, false);
    for (int r = 0; r < 3; ++r) {
        screen.SetCursorRow(r);
        screen.SetCursorColumn(0, true);
        screen.WriteText(U"ab");
        screen.PutChar('c', kAttrProtected, false);
        // PutChar leaves the protected 'c' pending; the flush stores it before the unprotected
        // rest follows.
        screen.Flush(false, false);
        screen.WriteText(U"def");
    }
    screen.SetCursorRow(1);
    screen.SetCursorColumn(2, true);
    if (c.inLine)
        screen.EraseInLine(c.mode, c.eraseProtected);
    else
        screen.EraseInDisplay(c.mode, c.eraseProtected);
    EXPECT_EQ(RowsText(screen, 0, 2), c.rows);
}

// Mode 0 erases from the cursor on, mode 1 up to and including the cursor cell, mode 2 all of it,
// and mode 7 changes nothing. With the cursor on 'c', line mode 0 leaves "ab", or "abc" when
// protected cells are spared, and line mode 1 leaves three blanks before "def".
INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenErase,
    ::testing::Values(EraseCase{"line to end", 0, true, true, "abcdef|ab|abcdef"},
                      EraseCase{"line to end selective", 0, true, false, "abcdef|abc|abcdef"},
                      EraseCase{"line from start", 1, true, true, "abcdef|   def|abcdef"},
                      EraseCase{"whole line", 2, true, true, "abcdef||abcdef"},
                      EraseCase{"display below", 0, false, true, "abcdef|ab|"},
                      EraseCase{"display below selective", 0, false, false, "abcdef|abc|  c"},
                      EraseCase{"display above", 1, false, true, "|   def|abcdef"},
                      EraseCase{"whole display selective", 2, false, false, "  c|  c|  c"},
                      EraseCase{"unknown mode", 7, false, true, "abcdef|abcdef|abcdef"}),
    twtest::NameOfCase());

TEST(ScreenEditing, CharactersInTheCursorRow)
{
    TermScreen screen(2, 10, 10, 0, false, true, false);
    screen.WriteText(U"abcdefgh");
    screen.SetCursorColumn(2, true);
    // The cursor stays at column 2 throughout. Three blanks push 'h' off the ten-cell row;
    // deleting four then takes those blanks and 'c' and pulls the rest left. Erasing two blanks
    // 'd' and 'e' in place, so "fg" doesn't move.
    screen.InsertChars(3);
    EXPECT_EQ(RowText(screen, 0), "ab   cdefg");
    screen.DeleteChars(4);
    EXPECT_EQ(RowText(screen, 0), "abdefg");
    screen.EraseChars(2, true);
    EXPECT_EQ(RowText(screen, 0), "ab  fg");
    screen.EraseChars(1000000, true);   // cut at the row's end
    EXPECT_EQ(RowText(screen, 0), "ab");
}

TEST(ScreenEditing, StatusLineIndicator)
{
    TermScreen screen(3, 20, 20, 0, false, true, false);
    // The status line is an extra row behind the three ordinary ones, which is why it is read as
    // row 3.
    screen.EnableStatusLine();
    std::string label = "VT320";
    screen.UpdateStatusLine(&label, nullptr);
    // The label and its brackets take 7 cells and "Ready" 5, so 8 blanks between them fill the 20
    // columns and keep the state at the right edge.
    EXPECT_EQ(twtest::Utf8(screen.GetRow(3)->GetText(20)), "(VT320)        Ready");
    EXPECT_EQ(screen.GetRow(3)->GetCellAttributes(0), kAttrReverse);
    EXPECT_EQ(screen.GetRow(3)->GetCellMarks(0), 0x08);

    // A host-writable status line takes the writes while active.
    screen.SetStatusLineHostWritable(true);
    // While this is on, WriteText goes to the status line, and the main screen's row 0 stays
    // empty. It is switched off again before the rows are read, and the old indicator text must be
    // gone.
    screen.SetActiveStatusDisplay(true);
    screen.WriteText(U"host");
    screen.SetActiveStatusDisplay(false);
    EXPECT_EQ(RowText(screen, 3), "host");
    EXPECT_EQ(RowText(screen, 0), "");
    screen.DisableStatusLine();
    EXPECT_FALSE(screen.IsStatusLineEnabled());
}

namespace {

// Every cell's text, attribute and colours, the cursor and its visibility.
std::string Snapshot(TermScreen& screen)
{
    // The last used column goes in next to the text, so a row that looks the same but grew by
    // blanks still compares as different.
    std::string out;
    for (int r = 0; r < screen.GetRows(); ++r) {
        const ITerminalRow* row = screen.GetRow(r);
        out += RowText(screen, r) + "/" + std::to_string(row->GetLastColumn()) + ":";
        for (int c = 0; c <= row->GetLastColumn(); ++c)
            out += std::to_string(row->GetCellAttributes(c)) + "," + std::to_string(row->GetForeColor(c)) + " ";
        out += "|";
    }
    return out + std::to_string(screen.GetCursorRow()) + "," + std::to_string(screen.GetCursorColumn()) +
           (screen.IsCursorVisible() ? " shown" : " hidden");
}

}  // namespace

TEST(Composition, EndLeavesTheScreenAsItWas)
{
    TermScreen screen(3, 10, 10, 10, false, true, false);
    Fill(screen);
    screen.SetForeground(3);
    screen.SetCursorRow(1);
    screen.SetCursorColumn(2, true);
    screen.SetCursorVisible(false);
    // Taken after the colour, position and hidden cursor are set, so the final comparison covers
    // them too.
    std::string before = Snapshot(screen);

    // Starting at column 2, the wide character takes 2-3 and "abcdef" fills 4-9, leaving "gh" for
    // the next row. The attribute list goes by code point, not by column: its second entry belongs
    // to 'a', which sits in column 4. The list may be shorter than the text.
    screen.ShowComposition(U"\u4e2dabcdefgh", {0x800, 0x1000});   // wraps onto row 2
    EXPECT_EQ(RowText(screen, 1), "ro\u4e2dabcdef");
    EXPECT_EQ(RowText(screen, 2), "ghrow2");   // inserted before the row's text
    EXPECT_EQ(screen.GetRow(1)->GetCellMarks(2), 0x01);
    EXPECT_EQ(screen.GetRow(1)->GetCellMarks(4), 0x02);
    // The first text had pushed "w1" off row 1. It is back here, so the rows must be restored from
    // a saved copy before the new text goes in.
    screen.ShowComposition(U"x", {});   // replaces the earlier text
    EXPECT_EQ(RowText(screen, 1), "roxw1");
    EXPECT_EQ(RowText(screen, 2), "row2");

    // One character past the start at column 2 gives column 3, and the last argument shows the
    // cursor that was hidden before. EndComposition has to undo both.
    screen.PlaceCompositionCursor(U"x", 1, true);
    EXPECT_EQ(screen.GetCursorColumn(), 3);
    EXPECT_TRUE(screen.IsCursorVisible());
    screen.EndComposition();
    EXPECT_FALSE(screen.HasComposition());
    EXPECT_EQ(Snapshot(screen), before);
}

TEST(Composition, CaretWrapsAndScrollsAtTheBottom)
{
    // The fourth argument is 10 here, while screens that never scroll pass 0; the row scrolled off
    // the top is afterwards counted as row -1.
    TermScreen screen(2, 4, 4, 10, false, false, false);
    screen.SetCursorRow(1);
    screen.SetCursorColumn(2, true);
    // From column 2: "ab" ends exactly at the row end (column 0 of the next row), which is past the last row.
    screen.PlaceCompositionCursor(U"abc", 2, false);
    EXPECT_EQ(screen.GetCursorRow(), 1);
    EXPECT_EQ(screen.GetCursorColumn(), 0);
    EXPECT_EQ(screen.GetFirstRow(), -1);   // the screen scrolled
    EXPECT_FALSE(screen.IsCursorVisible());
    screen.EndComposition();
    EXPECT_EQ(screen.GetCursorRow(), 0);   // the start moved up with the scroll
    EXPECT_EQ(screen.GetCursorColumn(), 2);
    EXPECT_TRUE(screen.IsCursorVisible());
}

TEST(ScreenWriting, PrintfFormatsNumberedInserts)
{
    TermScreen screen(3, 40, 40, 10, false, false, false);
    // An insert is chosen by its number, and "!d!" after it formats an integer; a bare "%1" takes
    // a string.
    screen.Printf("\r\nReconnecting in %1!d! seconds...", 5);
    // Printf adds no line end, so this goes on at column 28 behind the first message. Twelve more
    // characters fill the 40 columns, which splits "Stream" after "St" and carries the rest to the
    // next row.
    screen.Printf("[LOCAL] : Stream has closed [%1] : %2", "x", "why");
    EXPECT_EQ(RowText(screen, 1), "Reconnecting in 5 seconds...[LOCAL] : St");
    EXPECT_EQ(RowText(screen, 2), "ream has closed [x] : why");
}
