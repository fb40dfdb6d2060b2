// Escape sequences in, screen text, cursor and replies out, per emulation.
#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

#include "fuzz/emulator_input.h"
#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

using namespace Halyard;
using twtest::RowsText;
using twtest::Terminal;

namespace {

// Input runs on a fresh terminal and is judged by three results: text, cursor row and cursor
// column. Trailing blanks are left out of the expected rows, so "ab|cd||||" is two short rows and
// four empty ones, and five bars are needed even when the screen stays blank.
struct ScreenCase {
    const char* name;
    const char* emulation;
    // Bytes go in exactly as written. A hex escape swallows every hex digit after it, so "\x9b"
    // "1;1Hx" is split in two literals; joined, the 1 would become part of the escape.
    std::string input;
    const char* rows;   // rows 0-5 of a 6x20 screen joined by '|'
    // Both count from 0, while the escape sequences count from 1. Column 20 on a 20-column screen
    // is legal: it means the last cell was just written and the wrap is still pending.
    int cursorRow, cursorColumn;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure; without it the struct would be shown as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class EmulatorScreen : public ::testing::TestWithParam<ScreenCase> {};

// Joins row and column into one string such as "1,2", so a single comparison covers both and a
// failure shows the whole position.
std::string Cursor(Terminal& t)
{
    return std::to_string(t.screen.GetCursorRow()) + "," + std::to_string(t.screen.GetCursorColumn());
}

}  // namespace

// The text alone would miss a cursor left in the wrong place, so both are compared. EXPECT rather
// than ASSERT lets a wrong text still report its cursor.
TEST_P(EmulatorScreen, Draws)
{
    const ScreenCase& c = GetParam();
    Terminal t(c.emulation);
    t.emulator.ProcessData(c.input);
    EXPECT_EQ(RowsText(t.screen, 0, 5), c.rows);
    EXPECT_EQ(Cursor(t), std::to_string(c.cursorRow) + "," + std::to_string(c.cursorColumn));
}

// Two cases traced. "tabs": b lands on the default stop at column 8, 3g clears all stops, ESC H
// sets one at column 3, and after the return the next tab puts c there, leaving the cursor at 4.
// "scroll region feeds lines": bare line feeds keep the column, so 1, 2 and 3 step right while
// rows 1 to 3 scroll and "top" stays. In "cub from pending wrap" the move counts from column 19,
// so x lands in 18.
INSTANTIATE_TEST_SUITE_P(
    Vt, EmulatorScreen,
    ::testing::Values(
        ScreenCase{"text and crlf", "VT100", "ab\r\ncd", "ab|cd||||", 1, 2},
        ScreenCase{"cup and ed", "VT100", "xxxx\033[1;3Hy\033[J", "xxy|||||", 0, 3},
        ScreenCase{"cup clamps", "VT100", "\033[99;99Hz", "|||||                   z", 5, 20},
        ScreenCase{"el modes", "VT220", "abcdef\033[1;3H\033[1K", "   def|||||", 0, 2},
        ScreenCase{"ich dch", "VT220", "abcdef\033[1;2H\033[2@\033[3P", "acdef|||||", 0, 1},
        ScreenCase{"il dl", "VT220", "1\r\n2\r\n3\033[2;1H\033[L", "1||2|3||", 1, 0},
        ScreenCase{"ech", "VT220", "abcdef\033[1;2H\033[3X", "a   ef|||||", 0, 1},
        ScreenCase{"cursor moves", "VT100", "\033[3;5H\033[2A\033[3C\033[1B\033[4Dq", "|   q||||", 1, 4},
        ScreenCase{"cub from pending wrap", "VT100", "01234567890123456789\033[Dx", "012345678901234567x9|||||", 0, 19},
        ScreenCase{"wrap at last column", "VT100", "01234567890123456789AB", "01234567890123456789|AB||||", 1, 2},
        ScreenCase{"full line then crlf", "VT100", "01234567890123456789\r\nx", "01234567890123456789|x||||", 1, 1},
        ScreenCase{"no autowrap overwrites", "VT100", "\033[?7l01234567890123456789AB", "0123456789012345678B|||||", 0, 20},
        ScreenCase{"bs onto wrapped row", "VT100", "01234567890123456789A\r\bZ", "0123456789012345678Z|A||||", 0, 20},
        ScreenCase{"tabs", "VT100", "a\tb\033[3g\033[1;4H\033H\r\tc", "a  c    b|||||", 0, 4},
        ScreenCase{"scroll region feeds lines", "VT100", "top\033[2;4r\033[4;1H1\n2\n3", "top|1| 2|  3||", 3, 3},
        ScreenCase{"stbm homes cursor", "VT100", "\033[3;5H\033[2;4r", "|||||", 0, 0},
        ScreenCase{"origin mode", "VT100", "\033[2;4r\033[?6h\033[1;1Hx", "|x||||", 1, 1},
        ScreenCase{"reverse index scrolls down", "VT100", "a\r\nb\033[1;1H\033M", "|a|b|||", 0, 0},
        ScreenCase{"special graphics", "VT100", "\033(0qx\033(Bq", "-|q|||||", 0, 3},
        ScreenCase{"shift out to g1", "VT100", "\016q\017q", "-q|||||", 0, 2},
        ScreenCase{"uk set", "VT100", "\033(A#", "\u00a3|||||", 0, 1},
        ScreenCase{"german needs vt2", "VT220", "\033(K{", "\u00e4|||||", 0, 1},
        ScreenCase{"german ignored in vt102", "VT100", "\033(K{", "{|||||", 0, 1},
        ScreenCase{"single shift g2", "VT220", "\033*A\033N##", "\u00a3#|||||", 0, 2},
        ScreenCase{"vt220 a in g2 is latin-1", "VT220", "\033*A\033n !#", "\u00a0\u00a1\u00a3|||||", 0, 3},
        ScreenCase{"vt220 a in g1 to gr", "Xterm", "\033)A\033~\xa1\xbf\xff", "\u00a1\u00bf\u00ff|||||", 0, 3},
        ScreenCase{"vt220 96-set designation", "VT220", "\033-A\016!\177", "\u00a1\u00ff|||||", 0, 2},
        ScreenCase{"vt220 nrc mode makes a british", "VT220", "\033[?42h\033)A\016#!\033[?42l", "\u00a3!|||||", 0, 2},
        ScreenCase{"vt102 g2 and g3 print nothing", "VT100", "\033*B\033+Bx", "x|||||", 0, 1},
        ScreenCase{"vt102 secondary da prints nothing", "VT100", "\033[>cx\033[>0cy", "xy|||||", 0, 2},
        ScreenCase{"utf8 wide and combining", "Xterm", "\xe4\xb8\xad" "e\xcc\x81!", "\u4e2de\u0301!|||||", 0, 4},
        ScreenCase{"utf8 continuation 0x9b prints", "VT220", "\xc3\x9b", "\u00db|||||", 0, 1},
        ScreenCase{"8-bit csi", "VT220", "ab\x9b" "1;1Hx", "xb|||||", 0, 1},
        ScreenCase{"esc ends broken utf8", "Xterm", "\xe4\xb8\033[2;1Hx", "|x||||", 1, 1},
        ScreenCase{"cr inside csi acts", "VT100", "abc\033[\r2Cx", "abx|||||", 0, 3},
        ScreenCase{"high byte inside csi ignored", "VT220", "\033[2\xff;3Hx", "|  x||||", 1, 3},
        ScreenCase{"xterm scroll up", "Xterm", "a\r\nb\033[S", "b|||||", 1, 1},
        ScreenCase{"csi S ignored outside xterm", "VT220", "a\r\nb\033[S", "a|b||||", 1, 1},
        ScreenCase{"decaln", "VT100", "\033#8", "EEEEEEEEEEEEEEEEEEEE|EEEEEEEEEEEEEEEEEEEE|EEEEEEEEEEEEEEEEEEEE|"
                                           "EEEEEEEEEEEEEEEEEEEE|EEEEEEEEEEEEEEEEEEEE|EEEEEEEEEEEEEEEEEEEE", 0, 0},
        ScreenCase{"selective erase keeps protected", "VT220", "a\033[1\"qb\033[0\"qc\033[1;1H\033[?K", " b|||||", 0, 0},
        ScreenCase{"alternate screen", "Xterm", "main\033[?1049h\033[Halt\033[?1049l", "main|||||", 0, 4},
        ScreenCase{"vt52 mode", "VT100", "\033[?2l\033Y\"%x\033H\033<\033[4;1Hy", "||     x|y||", 3, 1},
        ScreenCase{"osc title skipped", "Xterm", "\033]0;title\007ok", "ok|||||", 0, 2},
        ScreenCase{"too many parameters", "VT100", "\033[1;2;3;4;5;6;7;8;9;10;11;12Hx", " x|||||", 0, 2},
        ScreenCase{"huge number saturates", "VT100", "\033[99999999999999999999;2Hx", "||||| x", 5, 2}),
    twtest::NameOfCase());

// An empty reply is an expectation too: that emulation must stay silent for the request, as "da2
// vt102 ends" does where the VT220 and Xterm cases answer.
struct ReplyCase {
    const char* name;
    const char* emulation;
    std::string input;
    std::string reply;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class EmulatorReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(EmulatorReply, AnswersTheHost)
{
    const ReplyCase& c = GetParam();
    Terminal t(c.emulation);
    t.emulator.ProcessData(c.input);
    EXPECT_EQ(t.session.replies, c.reply);
}

// Position reports count from 1: after 3;7H the answer is 3;7R, and a pending wrap at internal
// column 20 is reported as 21. With origin mode on, rows count from the top margin: region 3 to 5
// and 2;4H put the cursor on screen row 4, yet the answer is 2;4R. Requests for 8-bit replies turn
// ESC [ into the single byte 0x9b on VT220, while the VT100 case keeps the 7-bit form.
INSTANTIATE_TEST_SUITE_P(
    Vt, EmulatorReply,
    ::testing::Values(
        ReplyCase{"da vt102", "VT100", "\033[c", "\033[?1;2c"},
        ReplyCase{"da vt220", "VT220", "\033[0c", "\033[?62;1;2;6;7;8;9c"},
        ReplyCase{"da with parameter", "VT220", "\033[1c", ""},
        ReplyCase{"esc z", "VT220", "\033Z", "\033[?62;1;2;6;7;8;9c"},
        ReplyCase{"da2 xterm", "Xterm", "\033[>c", "\033[>1;136;0c"},
        ReplyCase{"da2 xterm digits", "Xterm", "\033[>0c", "\033[>1;136;0c"},
        ReplyCase{"da2 vt220", "VT220", "\033[>c", "\033[>1;10;0c"},
        ReplyCase{"da2 vt102 ends", "VT100", "\033[>c", ""},
        ReplyCase{"dsr ok", "VT100", "\033[5n", "\033[0n"},
        ReplyCase{"dsr position", "VT100", "\033[3;7H\033[6n", "\033[3;7R"},
        ReplyCase{"dsr pending wrap", "VT100", "01234567890123456789\033[6n", "\033[1;21R"},
        ReplyCase{"dsr origin mode", "VT100", "\033[3;5r\033[?6h\033[2;4H\033[6n", "\033[2;4R"},
        ReplyCase{"dsr origin mode xterm", "Xterm", "\033[2;5r\033[?6h\033[3;1H\033[6n\033[?6n",
                  "\033[3;1R\033[3;1R"},
        ReplyCase{"dsr origin mode off", "Xterm", "\033[2;5r\033[3;1H\033[6n", "\033[3;1R"},
        ReplyCase{"private dsr printer", "VT220", "\033[?15n", "\033[?10n"},
        ReplyCase{"private dsr udk", "VT220", "\033[?25n", "\033[?21n"},
        ReplyCase{"private dsr keyboard", "VT220", "\033[?26n", "\033[?27;1;0;0n"},
        ReplyCase{"vt102 printer", "VT100", "\033[?15n", "\033[?13n"},
        ReplyCase{"decreqtparm 0", "VT100", "\033[x", "\033[2;1;1;120;120;1;0x"},
        ReplyCase{"decreqtparm 1", "VT100", "\033[1x", "\033[3;1;1;120;120;1;0x"},
        ReplyCase{"eight bit replies", "VT220", "\033 G\033[c", "\x9b?62;1;2;6;7;8;9c"},
        ReplyCase{"decscl eight bit", "VT220", "\033[62;2\"p\033[5n", "\x9b" "0n"},
        ReplyCase{"vt102 da stays 7-bit", "VT100", "\033 G\033[c", "\033[?1;2c"},
        ReplyCase{"enq without answerback", "VT100", "\005", ""}),
    twtest::NameOfCase());

// The host's bytes arrive in blocks of arbitrary size, so parser state, half-read characters and
// parameters must survive from one ProcessData call to the next. A single call with the whole
// stream gives the reference.
TEST(TerminalEmulator, SameScreenForAnyChunking)
{
    // Each turn mixes a cursor move, a colour, a wide and a combined character, an overlong line
    // without autowrap, and a scroll region set and removed. The row runs from 1 to 7, so i = 6
    // asks for row 7 of a six-row screen and exercises the clamp as well.
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += "\033[" + std::to_string(i % 7 + 1) + ";" + std::to_string(i % 13 + 1) + "H\033[1;3" +
                  std::to_string(i % 8) + "m\xe4\xb8\xad" "e\xcc\x81\033[0m line " + std::to_string(i) +
                  "\r\n\033[?7l" + std::string(30, 'x') + "\033[?7h\033[2;5r\033M\033[r";
    Terminal whole("Xterm");
    whole.emulator.ProcessData(stream);
    // GetFirstRow takes in the scrollback, so lines that have already left the screen are compared
    // too.
    std::string expected = RowsText(whole.screen, whole.screen.GetFirstRow(), 5);

    // A fixed seed repeats the same cuts on each run with the same standard library, so a failing
    // round can be reproduced.
    std::mt19937 random(81);
    for (int round = 0; round < 20; ++round) {
        Terminal cut("Xterm");
        size_t at = 0;
        while (at < stream.size()) {
            // The first ten rounds take 1 to 3 bytes, which splits nearly every sequence and the
            // three-byte characters; the other ten take up to 64, so several sequences arrive
            // together. The lower bound of 1 is what makes the loop end.
            size_t n = std::uniform_int_distribution<size_t>(1, round < 10 ? 3 : 64)(random);
            // The last draw may exceed what is left; without this limit the call would read past
            // the end of the stream.
            n = std::min(n, stream.size() - at);
            cut.emulator.ProcessData(reinterpret_cast<const uint8_t*>(stream.data()) + at, n);
            at += n;
        }
        // Stops at the first differing round and prints its number, since later rounds would
        // mostly repeat the same failure.
        ASSERT_EQ(RowsText(cut.screen, cut.screen.GetFirstRow(), 5), expected) << round;
        ASSERT_EQ(Cursor(cut), Cursor(whole)) << round;
    }
}

TEST(TerminalEmulator, SgrColoursAndAttributes)
{
    Terminal t("Xterm");
    // One character is printed after each change, because colours can be read back only from
    // written cells. The last sequence follows d, so it must not alter the cells already drawn.
    t.emulator.ProcessData("\033[1;4;31;42ma\033[38;5;196mb\033[38mc\033[0;7md\033[22;39;49m");
    const ITerminalRow* row = t.screen.GetRow(0);
    EXPECT_EQ(row->GetCellAttributes(0), kAttrBold | kAttrUnderline);
    EXPECT_EQ(row->GetForeColor(0), 1);
    EXPECT_EQ(row->GetBackColor(0), 2);
    EXPECT_EQ(row->GetForeColor(1), 196);
    // A 38 with no colour form after it does not keep 196: the foreground becomes 0.
    EXPECT_EQ(row->GetForeColor(2), 0);
    EXPECT_EQ(row->GetCellAttributes(3), kAttrReverse);
    // The 0 in "0;7" brings back the default foreground, 7, and clears bold and underline before
    // reverse is set. Reverse is kept as an attribute; the stored colours are not swapped.
    EXPECT_EQ(row->GetForeColor(3), 7);
}

// A 24-bit colour takes the nearest level of the 256-colour cube in each
// channel, the lower one halfway between two; a grey nearer than every cube
// entry takes the grey ramp.
TEST(TerminalEmulator, TrueColourTakesTheNearestPaletteEntry)
{
    struct Case {
        int red, green, blue, index;
    };
    // Cube levels are 0, 95, 135, 175, 215 and 255, and the index is 16 + 36r + 6g + b. Red 47 is
    // nearer 0, giving 16 + 30 = 46; red 48 is nearer 95, giving 16 + 36 + 30 = 82; 115 is halfway
    // between 95 and 135 and stays at 82. For 47,0,0 the grey 18 has squared distance 29² + 18² +
    // 18² = 1489, less than black's 2209, hence 233. Values above 255 count as 255.
    const Case cases[] = {
        {47, 255, 0, 46},   {48, 255, 0, 82},    {115, 255, 0, 82},  {116, 255, 0, 118}, {155, 255, 0, 118},
        {156, 255, 0, 154}, {195, 255, 0, 154},  {196, 255, 0, 190}, {235, 255, 0, 190}, {236, 255, 0, 226},
        {0, 47, 255, 21},   {0, 48, 255, 27},    {255, 0, 115, 197}, {255, 0, 116, 198}, {0, 0, 0, 16},
        {255, 255, 255, 231}, {128, 128, 128, 244}, {47, 0, 0, 233},  {300, 999, 0, 226},
    };
    for (const Case& c : cases) {
        // A new terminal for each case keeps the colour of the previous one from hiding a sequence
        // that had no effect.
        Terminal t("Xterm");
        t.emulator.ProcessData("\033[38;2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" +
                               std::to_string(c.blue) + "mx");
        EXPECT_EQ(t.screen.GetRow(0)->GetForeColor(0), c.index) << c.red << "," << c.green << "," << c.blue;
    }
}

// 24-bit and colon forms are read whole: none of their numbers becomes an
// attribute or a colour of its own, and nothing of them is printed.
TEST(TerminalEmulator, SgrExtendedColourFormsAreReadWhole)
{
    Terminal t("Xterm");
    // The sequences cover semicolon form, colon form with an empty field after the 2, and colon
    // form without that field. The bars are printed after a reset, so they also fix the columns:
    // TRUE starts at 0, BG at 5, COLON at 8.
    t.emulator.ProcessData("\033[38;2;10;200;30mTRUE\033[0m|\033[48;2;200;0;0mBG\033[0m|"
                           "\033[38:2::10:200:30mCOLON\033[0m|end\r\n"
                           "\033[38:5:196ma\033[38:2:255:255:255mb\033[1;38;2;128;128;128;48;5;21;4mc"
                           "\033[38;5;33md\033[0m");
    EXPECT_EQ(twtest::RowText(t.screen, 0), "TRUE|BG|COLON|end");
    EXPECT_EQ(twtest::RowText(t.screen, 1), "abcd");
    const ITerminalRow* row = t.screen.GetRow(0);
    // Green 200 is nearer 215, level 4, than 175, while 10 and 30 both round down to level 0, so
    // the index is 40.
    const int green = 16 + 6 * 4;   // nearest cube entry to 10,200,30
    EXPECT_EQ(row->GetForeColor(0), green);
    EXPECT_EQ(row->GetCellAttributes(0), 0);
    EXPECT_EQ(row->GetBackColor(5), 16 + 36 * 4);   // 200,0,0
    EXPECT_EQ(row->GetForeColor(8), green);
    EXPECT_EQ(row->GetCellAttributes(8), 0);
    row = t.screen.GetRow(1);
    EXPECT_EQ(row->GetForeColor(0), 196);
    EXPECT_EQ(row->GetForeColor(1), 231);
    EXPECT_EQ(row->GetForeColor(2), 244);   // the grey ramp's 128
    EXPECT_EQ(row->GetBackColor(2), 21);
    // Bold stands before the two extended colours and underline after them. Both being set, and
    // nothing else, shows that the parser skipped exactly the colours' own numbers and went on
    // reading the list.
    EXPECT_EQ(row->GetCellAttributes(2), kAttrBold | kAttrUnderline);
    EXPECT_EQ(row->GetForeColor(3), 33);
}

TEST(TerminalEmulator, ResetKeepsTheScreenAndRestoresTabs)
{
    Terminal t("VT220");
    // Puts four states away from their defaults: no tab stops, no autowrap, insert mode on and
    // bold on. The text written first shows what the reset must leave alone.
    t.emulator.ProcessData("keep\033[3g\033[?7l\033[4h\033[1m");
    t.emulator.Reset();
    EXPECT_FALSE(t.emulator.IsInsertMode());
    EXPECT_EQ(t.emulator.GetAttributes(), 0);
    EXPECT_EQ(twtest::RowText(t.screen, 0), "keep");
    // The exclamation mark reaches column 8 only if the default stops are back, since 3g had
    // removed them all.
    t.emulator.ProcessData("\t!");
    EXPECT_EQ(twtest::RowText(t.screen, 0), "keep    !");
}

TEST(TerminalEmulator, MouseModes)
{
    Terminal t("Xterm");
    t.emulator.ProcessData("\033[?9h");
    EXPECT_EQ(t.emulator.GetMouseMode(), 9);
    // Mode 9 was set, yet resetting 1000 turns it off: the modes share one current value, and a
    // reset need not name the mode that is active.
    t.emulator.ProcessData("\033[?1000l");
    EXPECT_EQ(t.emulator.GetMouseMode(), 0);
    t.emulator.ProcessData("\033[?1003h");   // not offered
    EXPECT_EQ(t.emulator.GetMouseMode(), 0);
}

TEST(TerminalEmulator, InputCutAtEveryBytePosition)
{
    // Holds sequences of different kinds: colours, character sets, a title, a raw 0x9b introducer,
    // margins in the wrong order and requests that answer. The closing 6n puts the cursor position
    // into the replies as well.
    const std::string stream = "a\033[1;31mb\xe4\xb8\xad\033(0q\033(B\033[2;3H\033[?25l\033 G\033[>c\033[62;1\"p"
                               "\033]0;t\007e\xcc\x81\033#6\033[5;1r\033M\x9b" "3Cz\033[6n";
    Terminal whole("Xterm");
    whole.emulator.ProcessData(stream);
    // Runs from 1 to size - 1, so neither half is empty and each inner byte boundary is tried
    // once. This complements the random chunks, which may miss a particular boundary.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        Terminal t("Xterm");
        t.emulator.ProcessData(stream.substr(0, cut));
        t.emulator.ProcessData(stream.substr(cut));
        ASSERT_EQ(RowsText(t.screen, 0, 5), RowsText(whole.screen, 0, 5)) << cut;
        ASSERT_EQ(Cursor(t), Cursor(whole)) << cut;
        ASSERT_EQ(t.session.replies, whole.session.replies) << cut;
    }
}

// The limit counts within one ProcessData call. Four bells in a block ring three times and the
// fourth is dropped, not saved: the next block's single bell brings the total to 4, not 5.
TEST(TerminalEmulator, AtMostThreeBellsPerBlock)
{
    Terminal t("VT100");
    t.emulator.ProcessData("\a\a\a\a");
    EXPECT_EQ(t.session.bells, 3);
    t.emulator.ProcessData("\a");
    EXPECT_EQ(t.session.bells, 4);
}

namespace {

// Overrides just the two callbacks the scrolling test needs; NullDisplay supplies the rest.
class ScrollCounter : public Halyard::NullDisplay {
public:
    void OnLinesScrolledOff(int count, int) override { calls.push_back(count); }
    void OnCellsChanged(int, int, int) override { ++repaints; }
    // One entry per callback, in order, so a single scroll by three lines can be told from three
    // scrolls by one.
    std::vector<int> calls;
    // Counts calls, not cells: a repaint of a whole row adds one, the same as a single cell.
    int repaints = 0;
};

}  // namespace

TEST(TerminalEmulator, JumpScrollScrollsByTheLineFeedsAhead)
{
    Halyard::EmulatorOptions options = Terminal::Options("Xterm");
    options.jumpScroll = true;
    Terminal t(options, 4, 20);
    ScrollCounter display;
    t.screen.SetDisplay(&display);
    t.emulator.ProcessData("\033[4;1Hbottom\r\n1\r\n2\033[1m\r\n3\r\n4\033[H\r\n5");
    // At the bottom the first line feed sees three more (past the colour change, up to the
    // cursor move) and scrolls by them at once; the fourth scrolls as usual.
    EXPECT_EQ(display.calls, (std::vector<int>{3, 1}));
    // Four scrolls leave 1, 2, 3, 4 on the screen. The cursor then goes home, so the fifth line
    // feed merely moves down to row 1, where 5 overwrites 2 and nothing scrolls.
    EXPECT_EQ(twtest::RowsText(t.screen, 0, 3), "1|5|3|4");
    // Row -1 is the newest line of the scrollback. It shows that the jump by three and the single
    // scroll together kept the lines in order.
    EXPECT_EQ(t.screen.GetRow(-1)->GetText(6), U"bottom");

    // With drawing minimized, the rows written while more than a screenful is ahead are not repainted one by one.
    options.minimizeDrawing = true;
    // These options still have jumpScroll on, so both settings act together here.
    Terminal quiet(options, 4, 20);
    ScrollCounter few;
    quiet.screen.SetDisplay(&few);
    std::string many = "\033[4;1H";
    for (int i = 0; i < 12; ++i)
        many += "line\n";
    quiet.emulator.ProcessData(many);
    // A loose upper bound: fewer repaints than the twelve lines written. The exact number may
    // change with the drawing strategy without breaking the test.
    EXPECT_LT(few.repaints, 12);
}

TEST(TerminalEmulator, DisplayTabPrintsItsString)
{
    Halyard::EmulatorOptions options = Terminal::Options("VT220");
    options.displayTab = true;
    options.displayTabString = "->";
    Terminal t(options);
    // With the option on, the tab prints its two characters and does not move to a stop; otherwise
    // b would stand in column 8.
    t.emulator.ProcessData("a\tb");
    EXPECT_EQ(twtest::RowText(t.screen, 0), "a->b");
}

TEST(TerminalEmulator, ColumnModeClearsAndSwitchesOnlyWhenAllowed)
{
    // With the default options the request is ignored altogether: the text stays and the session
    // hears nothing.
    Terminal off("VT220");
    off.emulator.ProcessData("ab\033[2;3r\033[?3h");
    EXPECT_EQ(twtest::RowText(off.screen, 0), "ab");
    EXPECT_EQ(off.session.log, "");

    Halyard::EmulatorOptions options = Terminal::Options("VT220");
    options.enableColumnSwitching = true;
    Terminal on(options);
    // Margins and cursor are moved away from their defaults first, so the checks below prove that
    // the switch resets them. The x printed between the two switches shows that the second one
    // clears too.
    on.emulator.ProcessData("ab\033[2;3r\033[3;4H\033[?3hx\033[?3l");
    EXPECT_EQ(twtest::RowText(on.screen, 0), "");   // cleared by the second switch
    EXPECT_EQ(on.screen.GetScrollBottom(), on.screen.GetRows() - 1);
    EXPECT_EQ(on.screen.GetCursorRow(), 0);
    EXPECT_EQ(on.session.log, "columns-132 columns-80 ");
}

TEST(TerminalEmulator, ControlFontShowsControlsFromTheUpperHalf)
{
    Terminal t("Linux");   // the Linux table prints 0x01-0x04
    // Release has to come before the assignment, which overwrites the session's pointer to the old
    // transformer. ISO-8859-1 maps each byte to the code point of the same value, so the expected
    // text can be written as plain numbers.
    t.session.transformer->Release();
    t.session.transformer = new Halyard::TextTransformer("ISO-8859-1");
    // The same byte is sent three times. SGR 11 adds 0x80, turning 0x01 into 0x81, and SGR 10
    // returns to the normal font.
    t.emulator.ProcessData("\001\033[11m\001\033[10m\001");
    std::u32string text = t.screen.GetRow(0)->GetText(3);
    EXPECT_EQ(text, (std::u32string{0x01, 0x81, 0x01}));
}

// The fuzzer's input: on a one-column screen a double-width line once put
// the cursor at column -1, and ESC H wrote before the tab-stop array.
TEST(TerminalEmulator, RegressionDoubleWidthLineOnOneColumn)
{
    const std::string input =
        twtest::FuzzRegressionInput("terminal_emulator", "tab-stop-before-one-column-double-width");
    // Guards against a missing or altered input file: an empty input would run through the
    // emulator and pass without testing anything.
    ASSERT_EQ(input.size(), 13u);
    // There is no expectation on the result; this step fails by crashing or by a sanitizer report.
    // The short sequence below repeats the situation with a cursor that can be checked.
    RunEmulatorInput(emulator_fuzz::kVtFamily, emulator_fuzz::kVtFamilyCount, reinterpret_cast<const uint8_t*>(input.data()), input.size());

    Terminal t("VT100", 2, 1);
    t.emulator.ProcessData("\033#6\r\033H");
    EXPECT_EQ(t.screen.GetCursorColumn(), 0);
}

namespace {

struct NarrowCase {
    const char* name;
    std::string sequence;   // after the line attribute, before the mark is printed
};

// Each entry is the character that follows ESC #, and the test appends it to the sequence
// unchanged.
const char* const kLineAttributes[] = {"6", "3", "4"};   // double width, double height top and bottom

// The result becomes part of a test name, so it must consist of letters, digits and underscores.
// Whatever is neither 6 nor 3 is named as the bottom half, so a new entry in the array needs a
// branch here.
std::string LineAttributeName(const char* attribute)
{
    return attribute[0] == '6' ? "double_width" : attribute[0] == '3' ? "double_height_top" : "double_height_bottom";
}

void PrintTo(const std::tuple<const char*, int, NarrowCase>& p, std::ostream* os)
{
    *os << LineAttributeName(std::get<0>(p)) << ", " << std::get<1>(p) << " columns, " << std::get<2>(p).name;
}

class NarrowDoubleLine : public ::testing::TestWithParam<std::tuple<const char*, int, NarrowCase>> {};

}  // namespace

// Every cursor movement and tab-stop change on a double-size line of a
// screen one, two or three columns wide: the cursor stays on the line's
// cells, and the mark printed after it lands in the first cell (ASan sees
// every array write).
TEST_P(NarrowDoubleLine, CursorStaysOnTheLine)
{
    const char* attribute = std::get<0>(GetParam());
    int width = std::get<1>(GetParam());
    const NarrowCase& c = std::get<2>(GetParam());
    Terminal t("VT220", 3, width);
    // Starts on the second row, so that a stray move up or down shows as a changed row. The return
    // comes after the attribute, so each sequence begins at the first cell.
    t.emulator.ProcessData(std::string("\033[2;1H\033#") + attribute + "\r" + c.sequence);
    // Double-size cells take two columns, so the line has width / 2 of them, but at least one.
    // Widths 1, 2 and 3 give 0, 1 and 1 before the maximum, and so a limit of 1 each time: the
    // cursor must stay in column 0.
    int limit = std::max(width / 2, 1);
    EXPECT_GE(t.screen.GetCursorColumn(), 0);
    EXPECT_LT(t.screen.GetCursorColumn(), limit);
    EXPECT_EQ(t.screen.GetCursorRow(), 1);
    t.emulator.ProcessData("\rx");
    EXPECT_EQ(twtest::RowText(t.screen, 1), "x");
}

// Three attributes, three widths and ten sequences make 90 tests. In "\0337" the octal escape ends
// after three digits, so it is ESC followed by the character 7.
INSTANTIATE_TEST_SUITE_P(
    Widths, NarrowDoubleLine,
    ::testing::Combine(::testing::ValuesIn(kLineAttributes), ::testing::Values(1, 2, 3),
                       ::testing::Values(NarrowCase{"hts", "\033H"}, NarrowCase{"tbc", "\033[g"},
                                         NarrowCase{"tbc_all", "\033[3g"}, NarrowCase{"hts_then_tab", "\033H\t\t"},
                                         NarrowCase{"back_tab", "\033[Z\033[3Z"},
                                         NarrowCase{"forward", "\033[5C\033H\033[g"},
                                         NarrowCase{"back", "\033[9D\b\b\033H"},
                                         NarrowCase{"column_absolute", "\033[40G\033H\033[1G\033[g"},
                                         NarrowCase{"position", "\033[2;99H\033H\033[2;0H\033[g"},
                                         NarrowCase{"restore", "\033[2;9H\0337\033[2;1H\0338\033H"})),
    [](const ::testing::TestParamInfo<NarrowDoubleLine::ParamType>& info) {
        // Builds names such as double_width_1_hts. GoogleTest requires them to be unique and free
        // of spaces, which is why the sequences are named with underscores here.
        return LineAttributeName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param)) + "_" +
               std::get<2>(info.param).name;
    });

namespace {

// There is no expected screen: the same input is fed in two ways and the results are compared, so
// a case can use any bytes, even broken ones, without spelling out what they draw.
struct FastPathCase {
    const char* name;
    const char* emulation;
    std::string input;
};
void PrintTo(const FastPathCase& c, std::ostream* os) { *os << c.name; }

class EmulatorFastPaths : public ::testing::TestWithParam<FastPathCase> {};

}  // namespace

// Whole UTF-8 characters and colour changes are taken at once when the block
// holds them whole; one byte per call takes them through the parser and the
// transformer. Both must leave the same cells, colours, cursor and replies.
TEST_P(EmulatorFastPaths, DrawWhatTheParserDraws)
{
    const FastPathCase& c = GetParam();
    Terminal whole(c.emulation);
    whole.emulator.ProcessData(c.input);
    Terminal bytes(c.emulation);
    // With a single byte per call no block ever holds a whole multi-byte character or escape
    // sequence, so the shortcuts cannot apply to them.
    for (char b : c.input)
        bytes.emulator.ProcessData(std::string(1, b));
    EXPECT_EQ(twtest::FullDump(whole.screen), twtest::FullDump(bytes.screen));
    EXPECT_EQ(whole.session.replies, bytes.session.replies);
    // Attributes still in force after the last character leave no trace in the cells, so they are
    // compared separately.
    EXPECT_EQ(whole.emulator.GetAttributes(), bytes.emulator.GetAttributes());
}

// Everything the emulator leaves: the screen and its scrollback, the cursor,
// the attributes it goes on with, the replies and the session's calls.
std::string Everything(Terminal& t)
{
    std::string out = twtest::FullDump(t.screen);
    // Scrollback rows have negative numbers, from GetFirstRow up to -1; with no history the loop
    // does not run.
    for (int r = t.screen.GetFirstRow(); r < 0; ++r) {
        const ITerminalRow* row = t.screen.GetRow(r);
        // The wrapped flag tells a line that ran over the margin from one ended by a line feed,
        // even where both hold the same text.
        out += "history " + twtest::Utf8(row->GetText(row->GetUsedLength())) + (row->IsWrapped() ? " wrapped" : "");
        for (int c = 0; c < row->GetUsedLength(); ++c)
            out += " " + std::to_string(row->GetForeColor(c)) + "/" + std::to_string(row->GetBackColor(c));
        out += "\n";
    }
    return out + "attributes " + std::to_string(t.emulator.GetAttributes()) + "\nreplies " + t.session.replies +
           "\nlog " + t.session.log + "\n";
}

// The host's bytes cut in two at every place, as receive passes may cut
// them: sequences and characters resume in the next pass.
TEST_P(EmulatorFastPaths, CutAnywhereDrawsTheSame)
{
    const FastPathCase& c = GetParam();
    Terminal whole(c.emulation);
    whole.emulator.ProcessData(c.input);
    // Computed once from the uncut input and compared as one string, so the failure output shows
    // which part differs.
    const std::string expected = Everything(whole);
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        Terminal parts(c.emulation);
        parts.emulator.ProcessData(c.input.substr(0, cut));
        parts.emulator.ProcessData(c.input.substr(cut));
        ASSERT_EQ(Everything(parts), expected) << "cut after byte " << cut;
    }
}

// The broken inputs include overlong forms, an encoded surrogate, values above U+10FFFF, stray
// continuation bytes and characters cut off by the next one or by the end. Some inputs end inside
// a sequence or character on purpose, so the unfinished state must cause no difference either.
INSTANTIATE_TEST_SUITE_P(
    Text, EmulatorFastPaths,
    ::testing::Values(
        FastPathCase{"mixed colours and scripts", "Xterm",
                     "\033[31mplain \033[38;5;196mcaf\xc3\xa9 \033[38;2;10;245;128m\xce\xb1\xce\xb2 "
                     "\033[0m\xd0\xbf\xd1\x80\xd0\xb8 \xe4\xb8\xad\xe6\x96\x87 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\r\n"
                     "\033[1;4;7;42m\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8"
                     "\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\033[m\r\n"},
        FastPathCase{"wide character at the last column wraps", "Xterm",
                     "0123456789012345678\xe4\xb8\xad" "e\xcc\x81\r\n0123456789012345678\xc3\xa9x"},
        FastPathCase{"no autowrap and insert mode", "VT220",
                     "\033[?7l01234567890123456789\xce\xb1\xce\xb2\033[?7h\r\n\033[4hab\033[1;1H\xd0\xbf\033[32mc\033[0md\033[4l"},
        FastPathCase{"broken utf8", "Xterm",
                     "a\xc0\x80" "b\x80" "c\xed\xa0\x80" "d\xf5\x80" "e\xe4\xb8" "f\xf0\x9f\x98\x80" "g\xf4\x90\x80\x80"
                     "h\xe4\xb8\r\n\xc3"},
        FastPathCase{"sgr parameters past the limit and saturating", "Xterm",
                     "\033[1;2;3;4;5;7;8;9;21;22;23;24;25;27;28;29;31;41mx\033[99999999999999mx\033[;;1mx\033[mx"
                     "\033[38;5;300mx\033[38;2;1;2mx\033[48;5mx\033[0;38:2::10:20:30mx"},
        FastPathCase{"sgr cut by controls and other finals", "Xterm",
                     "\033[3\r1mx\033[1;3\n2mx\033[2Jy\033[32;1Hz\033[?25l\033[>1m\033[31 mq\033[31"},
        FastPathCase{"charset shifts around utf8", "VT220",
                     "\033)0\016qx\017\xc3\xa9\033*A\033N\xc3\xa9\033n\xc3\xa9\033~\xc3\xa9\033(0q\033(B\xc3\xa9"},
        FastPathCase{"utf8 in a title and a dcs", "Xterm",
                     "\033]0;caf\xc3\xa9\007\xc3\xa9\033P1$r\xc3\xa9\033\\\xe4\xb8\xad\033[6n"},
        FastPathCase{"linux colours", "Linux", "\033[1;31m\xe2\x94\x80\033[10;11m\xc3\xa9\033[12m\xc3\xa9\033[10m\033[0m"},
        FastPathCase{"sco ansi colours", "SCOANSI", "\033[1;31;44m\xc3\xa9x\033[=1F\033[0m\xe4\xb8\xad"},
        FastPathCase{"wyse sequences", "WYSE60", "\033[31m\xc3\xa9\033G4x\xe4\xb8\xad"},
        FastPathCase{"vt52 mode", "VT100", "\033[?2l\033[31m\033Y%%\xc3\xa9\033<\033[32m\xc3\xa9"},
        FastPathCase{"wide characters across the margin", "Xterm",
                     "a\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad"
                     "\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xc3\xa9\r\n\033[?7l0123456789012345678"
                     "\xe4\xb8\xad\xe6\x96\x87\xce\xb1\033[?7h\r\n01234567890123456789\xe4\xb8\xad\r\n"},
        FastPathCase{"combining marks inside runs", "Xterm",
                     "ae\xcc\x81\xcc\x88" "b\xe4\xb8\xad\xcc\x81\xd0\xb8\xcc\x86x\r\n0123456789012345678e\xcc\x81"
                     "\xe4\xb8\xad\xe2\x80\x8b\xe2\x94\x80"},
        FastPathCase{"c1 controls as utf8 inside runs", "Xterm", "a\xc2\x85\xc3\xa9\xc2\x9b" "31m\xce\xb1\xc2\x80z"},
        FastPathCase{"invalid utf8 inside runs", "Xterm",
                     "\xc3\xa9\x80\xc3\xa9\xc3\xc3\xa9\xe0\x80\x80\xce\xb1\xed\xa0\x80\xd0\xbf\xfe\xe4\xb8\xad"
                     "\xf0\x9f\x98\x80\xe2\x94"},
        FastPathCase{"insert mode with wide text", "Xterm",
                     "0123456789abcdefghij\r\033[4h\xe4\xb8\xad\xc3\xa9x\xe6\x96\x87\033[1;19H\xe4\xb8\xad\xe6\x96\x87"
                     "\033[4l\033[1;2H\xce\xb1\xce\xb2"},
        FastPathCase{"wide halves overwritten", "Xterm",
                     "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\033[1;2Ha\xe4\xb8\xad\033[1;1H\xe6\x96\x87"
                     "\033[1;4Hxy\033[1\"q\xe4\xb8\xad\xe4\xb8\xad\033[0\"q\033[1;12Hab\033[1;11H\xe6\x96\x87z"},
        FastPathCase{"sco ansi wraps at once", "SCOANSI",
                     "0123456789012345678\xe4\xb8\xad\xc3\xa9\r\n01234567890123456789\xc3\xa9\r\n"
                     "012345678901234567\xe4\xb8\xad\xce\xb1"},
        FastPathCase{"line drawing sets inside runs", "VT220",
                     "ab\033(0lqqk\033(B\xe2\x94\x80" "cd\016qx\017\xc3\xa9\033)B\016qx\017\033*0\033n"
                     "qx\xc3\xa9\033(B"},
        FastPathCase{"runs past the room", "Xterm",
                     std::string(300, 'x') + [] {
                         std::string s;
                         // Every third character is wide, so each group of three fills 4 columns
                         // and the 150 fill 200. On 20 columns that is ten full rows after the 15
                         // rows of x, so the run crosses the margin many times and scrolls.
                         for (int i = 0; i < 150; ++i)
                             s += i % 3 ? "\xc3\xa9" : "\xe4\xb8\xad";
                         return s;
                     }() + "\r\n"},
        FastPathCase{"scrolling text with colours", "VT100",
                     [] {
                         std::string s;
                         // Twelve line feeds on a six-row screen push at least seven rows into the
                         // scrollback, which gives the history loop of Everything coloured rows to
                         // compare.
                         for (int i = 0; i < 12; ++i)
                             s += "\033[3" + std::to_string(i % 8) + "mline \033[38;5;" + std::to_string(i * 20) +
                                  "m\xd0\xbf\xd1\x80\xd0\xb8 \033[38;2;" + std::to_string(i * 20) +
                                  ";9;200m\xe4\xb8\xad\xe6\x96\x87 \033[0m\xe2\x94\x8c\xe2\x94\x80\r\n";
                         return s;
                     }()}),
    twtest::NameOfCase());
