// The screen buffer: scrollback filling and dropping, resizing against the
// scrollback, pages, cursor clamps and colours.
#include <gtest/gtest.h>

#include <string>

#include "halyard/screen/term_screen.h"
#include "screen_dump.h"

using namespace Halyard;
using twtest::RowText;
using twtest::RowsText;

namespace {

// Drives a whole TermScreen and checks which text ends up on which row. Live rows count from 0 and
// scrollback rows downwards from -1, the newest line, so GetFirstRow is minus the number of stored
// lines. Most tests fill the screen with numbered lines through WriteLines and then scroll,
// resize, erase or switch pages. Two display classes take part: one totals the lines reported as
// scrolled off and dropped, the other supplies a view offset. U32 widens byte by byte, so it is
// meant for ASCII only.
std::u32string U32(const std::string& text) { return std::u32string(text.begin(), text.end()); }

// Writes "L<first>" .. "L<last>" each on its own line, the cursor ending
// below the last one.
void WriteLines(TermScreen& screen, int first, int last)
{
    // The line feed after the last line counts too: on a screen of n rows only n - 1 of the lines
    // stay visible, above a blank cursor row.
    for (int i = first; i <= last; ++i)
        screen.WriteText(U32("L" + std::to_string(i) + "\r\n"));
}

class CountingDisplay : public NullDisplay {
public:
    void OnLinesScrolledOff(int count, int dropped) override
    {
        scrolled += count;
        // The parameter hides the member of the same name. Without this-> the parameter would be
        // added to itself and the total would stay 0.
        this->dropped += dropped;
    }
    int scrolled = 0;
    int dropped = 0;
};

}  // namespace

// The 1023 lines and the blank cursor row need 1024 rows. With 24 on the screen, 1000 lines scroll
// off; 500 fit and the oldest 500 are dropped, leaving L501 to L1000. One more line drops L501,
// which makes the oldest L502.
TEST(TermScreen, ScrollbackKeepsTheNewestLinesAndCountsDrops)
{
    TermScreen screen(24, 80, 132, 500, false, true, false);
    CountingDisplay display;
    screen.SetDisplay(&display);
    WriteLines(screen, 1, 1000 + 23);   // the last 23 lines and a blank cursor row stay on the screen
    EXPECT_EQ(screen.GetFirstRow(), -500);
    EXPECT_EQ(RowText(screen, -1), "L1000");
    EXPECT_EQ(RowText(screen, -500), "L501");
    EXPECT_EQ(RowText(screen, 0), "L1001");
    EXPECT_EQ(display.dropped, 500);
    WriteLines(screen, 1024, 1024);
    EXPECT_EQ(display.dropped, 501);
    EXPECT_EQ(RowText(screen, -500), "L502");
    // display is declared after screen and destroyed first, so it is detached before it goes.
    screen.SetDisplay(nullptr);
}

// With capacity 0 the first row stays 0 however much scrolls off. The trailing '|' in the expected
// text is the empty fifth row.
TEST(TermScreen, NoScrollbackStoresNothing)
{
    TermScreen screen(5, 80, 80, 0, false, false, false);
    WriteLines(screen, 1, 20);
    EXPECT_EQ(screen.GetFirstRow(), 0);
    EXPECT_EQ(RowsText(screen, 0, 4), "L17|L18|L19|L20|");
}

TEST(TermScreen, ScrollRegionFeedsTheScrollback)
{
    TermScreen screen(12, 80, 80, 100, false, true, false);
    // The rows are addressed directly and no line feed is written, so the scrollback is still
    // empty when ScrollUp runs.
    for (int r = 0; r < 12; ++r) {
        screen.SetCursorRow(r);
        screen.SetCursorColumn(0, true);
        screen.WriteText(U32("R" + std::to_string(r)));
    }
    screen.SetScrollRegion(5, 10);
    // Lines leaving the region go to the scrollback although its top is row 5 and not row 0. R8 to
    // R10 move up to rows 5-7, rows 8-10 become blank, and R11 below the region doesn't move.
    screen.ScrollUp(3);
    EXPECT_EQ(RowsText(screen, -3, -1), "R5|R6|R7");
    EXPECT_EQ(RowsText(screen, 0, 11), "R0|R1|R2|R3|R4|R8|R9|R10||||R11");
}

TEST(TermScreen, GrowingPullsLinesBackFromTheScrollback)
{
    TermScreen screen(24, 80, 80, 100, false, true, false);
    WriteLines(screen, 1, 26);   // L1-L3 scroll off; cursor on the last row
    ASSERT_EQ(screen.GetFirstRow(), -3);
    ASSERT_EQ(screen.GetCursorRow(), 23);
    // Six rows are added. Three are filled by L1 to L3 from the scrollback, which shifts the text
    // and the cursor down by 3, from row 23 to 26. The other three become blank rows at the
    // bottom, and the scroll region's end follows to row 29.
    screen.Resize(30, 80, 100);
    EXPECT_EQ(screen.GetFirstRow(), 0);
    EXPECT_EQ(RowsText(screen, 0, 3), "L1|L2|L3|L4");
    EXPECT_EQ(RowText(screen, 26), "");
    EXPECT_EQ(RowText(screen, 25), "L26");
    EXPECT_EQ(RowsText(screen, 27, 29), "||");
    EXPECT_EQ(screen.GetCursorRow(), 26);
    EXPECT_EQ(screen.GetScrollBottom(), 29);
}

TEST(TermScreen, ShrinkingDropsEmptyRowsBelowTheCursorFirst)
{
    TermScreen screen(30, 80, 80, 100, false, true, false);
    WriteLines(screen, 0, 9);   // rows 0-9 written, cursor on row 10
    // Rows 11-29 below the cursor are empty, so the six surplus rows are taken there. Nothing
    // enters the scrollback and the cursor stays on row 10.
    screen.Resize(24, 80, 100);
    EXPECT_EQ(screen.GetFirstRow(), 0);
    EXPECT_EQ(RowText(screen, 0), "L0");
    EXPECT_EQ(screen.GetCursorRow(), 10);
}

TEST(TermScreen, ShrinkingWithTheCursorAtTheBottomPushesTheTop)
{
    TermScreen screen(30, 80, 80, 100, false, true, false);
    WriteLines(screen, 0, 28);
    screen.WriteText(U"last");
    ASSERT_EQ(screen.GetCursorRow(), 29);
    // With the cursor on the last row there is nothing below it to drop. The six surplus rows come
    // off the top into the scrollback, and the cursor moves with its text from 29 to 23.
    screen.Resize(24, 80, 100);
    EXPECT_EQ(screen.GetFirstRow(), -6);
    EXPECT_EQ(RowsText(screen, -6, -1), "L0|L1|L2|L3|L4|L5");
    EXPECT_EQ(RowText(screen, 0), "L6");
    EXPECT_EQ(RowText(screen, 23), "last");
    EXPECT_EQ(screen.GetCursorRow(), 23);
}

TEST(TermScreen, ScrollbackCapacityChanges)
{
    TermScreen screen(4, 80, 80, 500, false, false, false);
    WriteLines(screen, 1, 503);   // 500 in the scrollback, L501-L503 on screen
    ASSERT_EQ(screen.GetFirstRow(), -500);
    // Shrinking keeps the newest lines: 100 of the 500 remain, L401 to L500.
    screen.SetHistoryCapacity(100);
    EXPECT_EQ(screen.GetFirstRow(), -100);
    EXPECT_EQ(RowText(screen, -1), "L500");
    EXPECT_EQ(RowText(screen, -100), "L401");
    // Growing brings no dropped line back. The next line is added beside the kept ones, giving
    // 101, where the old limit would have pushed L401 out.
    screen.SetHistoryCapacity(300);
    EXPECT_EQ(screen.GetFirstRow(), -100);
    EXPECT_EQ(RowText(screen, -100), "L401");
    WriteLines(screen, 504, 504);
    EXPECT_EQ(screen.GetFirstRow(), -101);
    EXPECT_EQ(RowText(screen, -1), "L501");
    EXPECT_EQ(RowText(screen, -101), "L401");
}

TEST(TermScreen, ClearToScrollbackMovesTheUsedLinesUp)
{
    TermScreen screen(10, 80, 80, 100, true, true, false);
    WriteLines(screen, 1, 3);
    screen.SetCursorRow(0);
    screen.SetCursorColumn(0, true);
    // Mode 0 erases from the cursor on, so the cursor has to be at the top left for the whole
    // screen to count. Only the three used lines are saved, not the seven blank rows below them.
    screen.EraseInDisplay(0, true);
    EXPECT_EQ(screen.GetFirstRow(), -3);
    EXPECT_EQ(RowsText(screen, -3, -1), "L1|L2|L3");
    EXPECT_EQ(RowsText(screen, 0, 2), "||");

    // With a region smaller than the screen it only clears.
    TermScreen region(10, 80, 80, 100, true, true, false);
    WriteLines(region, 1, 3);
    region.SetScrollRegion(0, 5);
    region.ClearScreen();
    EXPECT_EQ(region.GetFirstRow(), 0);
    EXPECT_EQ(RowText(region, 0), "");

    // Mode 3 empties the scrollback, not the screen.
    WriteLines(screen, 4, 20);
    screen.EraseInDisplay(3, true);
    EXPECT_EQ(screen.GetFirstRow(), 0);
    // The earlier erase left the cursor on row 0. Seventeen more lines plus the blank cursor row
    // overflow the ten rows, so L20 stands on row 8, and mode 3 leaves it there.
    EXPECT_EQ(RowText(screen, 8), "L20");
}

TEST(TermScreen, WideMaximumColumnsCostsOnlyWhatIsWritten)
{
    TermScreen screen(24, 80, 32000, 100, false, true, false);
    screen.WriteText(U"hello");
    const TermRow* row = screen.GetWritableRow(0);
    // The row's width is the maximum of 32000 and not the 80 columns in use, while the cells
    // stored follow what was written.
    EXPECT_EQ(row->GetWidth(), 32000);
    EXPECT_LT(row->StoredCells(), 100);
    screen.SetColumns(32000);
    // Columns 31998 and 31999 are the last two, so the text must fit exactly without wrapping.
    screen.SetCursorColumn(31998, true);
    screen.WriteText(U"ab");
    EXPECT_EQ(screen.GetRow(0)->GetTextAt(31998, 2), U"ab");
}

TEST(TermScreen, CursorColumnClampHalvesOnWideLines)
{
    TermScreen screen(24, 80, 80, 0, false, false, false);
    // Line size 1 halves the usable columns: 80 / 2 leaves 0-39, so 79 is clamped to 39. Rows
    // aren't affected and clamp to 23.
    screen.SetCursorLineSize(1);
    screen.SetCursorColumn(79, true);
    EXPECT_EQ(screen.GetCursorColumn(), 39);
    screen.SetCursorColumn(-3, true);
    EXPECT_EQ(screen.GetCursorColumn(), 0);
    screen.SetCursorRow(99);
    EXPECT_EQ(screen.GetCursorRow(), 23);
}

TEST(TermScreen, PagesKeepTheirRowsAndCursors)
{
    TermScreen screen(5, 20, 20, 0, false, true, false);
    screen.WriteText(U"page zero\r\nsecond");
    screen.SetCursorRow(1);
    // Writing "second" ended at column 6. Moving to 3 makes the check after the page switch
    // meaningful, since neither page's text ends there.
    screen.SetCursorColumn(3, true);
    screen.SaveCursor();
    screen.SelectPage(1, false);
    EXPECT_EQ(RowText(screen, 0), "");
    screen.WriteText(U"page one");
    screen.SelectPage(0, false);
    EXPECT_EQ(RowsText(screen, 0, 1), "page zero|second");
    EXPECT_EQ(screen.GetCursorRow(), 1);
    EXPECT_EQ(screen.GetCursorColumn(), 3);
    screen.SelectPage(1, false);
    EXPECT_EQ(RowText(screen, 0), "page one");
    screen.SelectPage(0, false);

    // The alternate screen leaves the cursor where it is.
    screen.SetCursorRow(4);
    screen.EnterAlternateScreen();
    EXPECT_TRUE(screen.IsAlternateScreen());
    EXPECT_EQ(screen.GetCursorRow(), 4);
    screen.LeaveAlternateScreen();
    EXPECT_EQ(RowText(screen, 0), "page zero");
}

TEST(TermScreen, DefaultColourIsKeptOnlyWhenAsked)
{
    // The two screens differ only in the last argument. When it is true the default foreground is
    // reported as -1; otherwise it is resolved to colour 7.
    TermScreen keep(2, 10, 10, 0, false, true, true);
    TermScreen plain(2, 10, 10, 0, false, true, false);
    EXPECT_EQ(keep.GetForeground(), -1);
    EXPECT_EQ(plain.GetForeground(), 7);
    EXPECT_EQ(plain.GetBackground(), 0);
}

namespace {

class OffsetDisplay : public NullDisplay {
public:
    int GetScrollOffset() override { return offset; }
    int offset = 0;
};

}  // namespace

TEST(TermScreen, ScrollPositionStaysWithinTheScrollback)
{
    TermScreen screen(3, 10, 10, 20, false, false, false);
    WriteLines(screen, 1, 7);   // 5 lines scroll off
    ASSERT_EQ(screen.GetFirstRow(), -5);
    OffsetDisplay display;
    screen.SetDisplay(&display);
    int position = 4;
    // The result doesn't say whether the value was clamped: 4 is changed to 0 and the call still
    // returns false.
    EXPECT_FALSE(screen.ClampScrollPosition(&position));   // above the live screen: 0, unchanged
    EXPECT_EQ(position, 0);
    position = -9;
    EXPECT_TRUE(screen.ClampScrollPosition(&position));
    EXPECT_EQ(position, -5);
    display.offset = 2;   // the view shows two rows less
    position = -9;
    EXPECT_TRUE(screen.ClampScrollPosition(&position));
    // The lower limit is the first row minus the display's offset: -5 - 2 = -7, so -9 is cut to -7
    // instead of -5.
    EXPECT_EQ(position, -7);
    screen.ClearHistory();
    screen.EnsureScrollPositionValid();
    EXPECT_EQ(screen.GetScrollPosition(), 0);
}
