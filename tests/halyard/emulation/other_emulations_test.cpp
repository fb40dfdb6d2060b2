// The ANSI, SCO ANSI, Wyse 50/60 and dumb-terminal control functions: each
// case feeds host bytes (also cut at every byte) and checks the screen,
// the cursor and what went back to the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"

using twtest::RowsText;
using twtest::RowText;
using twtest::Terminal;

namespace {

struct EmulationCase {
    const char* name;
    const char* emulation;
    std::string input;
    const char* rows;      // rows 0-3 joined by '|'
    int row, column;       // the cursor afterwards
    const char* replies;
};
void PrintTo(const EmulationCase& c, std::ostream* os) { *os << c.name; }

class Emulation : public ::testing::TestWithParam<EmulationCase> {};

// Every cut of the input between two blocks gives the same result: Wyse
// arguments are raw bytes read again when the sequence was cut off.
TEST_P(Emulation, SameScreenWhereverTheDataIsCut)
{
    const EmulationCase& c = GetParam();
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
        Terminal t(c.emulation, 6, 20);
        t.emulator.ProcessData(c.input.substr(0, cut));
        t.emulator.ProcessData(c.input.substr(cut));
        EXPECT_EQ(RowsText(t.screen, 0, 3), c.rows) << "cut " << cut;
        EXPECT_EQ(t.screen.GetCursorRow(), c.row) << "cut " << cut;
        EXPECT_EQ(t.screen.GetCursorColumn(), c.column) << "cut " << cut;
        EXPECT_EQ(t.session.replies, c.replies) << "cut " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, Emulation,
    ::testing::Values(
        EmulationCase{"wyse50 address", "WYSE50", "\033=%(x", "|||", 5, 9, ""},
        EmulationCase{"wyse60 address clamped", "WYSE60", "\033=\x7f\x7fz", "|||", 5, 0, ""},
        EmulationCase{"wyse decimal address", "WYSE60", "\033a3R12Cq", "||           q|", 2, 12, ""},
        EmulationCase{"wyse decimal address bad layout", "WYSE60", "\033a3X12Cq", "12Cq|||", 0, 4, ""},
        EmulationCase{"wyse vt wraps to the last row", "WYSE50", "ab\013c", "ab|||", 5, 3, ""},
        EmulationCase{"wyse ff moves right and never wraps", "WYSE50", "\033=\x20\x32\014\014x", "                   x|||", 1, 0, ""},
        EmulationCase{"wyse wraps at once", "WYSE50", "01234567890123456789", "01234567890123456789|||", 1, 0, ""},
        EmulationCase{"wyse read cursor", "WYSE60", "ab\r\nc\033?", "ab|c||", 1, 1, "!!\r"},
        EmulationCase{"wyse identify", "WYSE50", "\033 ", "|||", 0, 0, "50\r"},
        EmulationCase{"wyse60 identify", "WYSE60", "\033 ", "|||", 0, 0, "60\r"},
        EmulationCase{"wyse clear and home", "WYSE50", "abc\r\nde\032f\036g", "g|||", 0, 1, ""},
        EmulationCase{"wyse erase to end of line", "WYSE60", "abcd\010\010\033Tx", "abx|||", 0, 3, ""},
        EmulationCase{"wyse insert and delete", "WYSE60", "abc\r\033Qx\033Wy", "xyc|||", 0, 2, ""},
        EmulationCase{"wyse insert and delete lines", "WYSE60", "a\r\nb\033E1\033R2", "a|2||", 1, 1, ""},
        EmulationCase{"wyse tabs", "WYSE60", "\0330\033=\x20\x25\0331\r\tx\tz\033=\x20\x2a\033Iy", "     y             z|||", 0, 6, ""},
        EmulationCase{"wyse graphics character", "WYSE60", "\033H4\033H\x02" "5\033H\x03" "6", "456|||", 0, 3, ""},
        EmulationCase{"wyse graphics other byte is input", "WYSE60", "\033Hq", "q|||", 0, 1, ""},
        EmulationCase{"wyse label line is not shown", "WYSE60", "\033Flabel\rx", "x|||", 0, 1, ""},
        EmulationCase{"wyse host message is not shown", "WYSE60", "\033z(hello\rx", "x|||", 0, 1, ""},
        EmulationCase{"wyse escape e x", "WYSE60", "\033eXnot&B\rx\033eYz", "xz|||", 0, 2, ""},
        EmulationCase{"wyse skip one", "WYSE60", "\033~!\033Z~!\033Z9x", "x|||", 0, 1, ""},
        EmulationCase{"wyse box", "WYSE60", "\033=\x21\x21\033cG\x23\x24x", "| x::3| 6  6| 1::5", 1, 2, ""},
        EmulationCase{"wyse box clipped", "WYSE60", "\033=\x21\x22\033cG\x21~\x6f", "|  1::::::::::::::::||", 1, 2, ""},
        EmulationCase{"ansi colour and code", "ANSI", "\033[65gb", "Ab|||", 0, 2, ""},
        EmulationCase{"ansi ed 2 homes", "ANSI", "abc\r\ndef\033[2Jx", "x|||", 0, 1, ""},
        EmulationCase{"ansi save and restore", "ANSI", "ab\033[s\r\ncd\033[ux", "abx|cd||", 0, 3, ""},
        EmulationCase{"ansi scroll up and down", "ANSI", "1\r\n2\r\n3\033[S\033[2T", "||2|3", 2, 1, ""},
        EmulationCase{"ansi equals abandoned by esc", "ANSI", "\033[=4\033[1Fx", "[1Fx|||", 0, 4, ""},
        EmulationCase{"ansi esc m resets", "ANSI", "\033[7ma\033mb", "ab|||", 0, 2, ""},
        EmulationCase{"ansi nul can del ignored", "ANSI", std::string("a\0b\030c\177d", 8), "abcd|||", 0, 4, ""},
        EmulationCase{"ansi cursor position report", "ANSI", "\033[3;4H\033[6n", "|||", 2, 3, "\033[3;4R"},
        EmulationCase{"scoansi wraps at once", "SCOANSI", "01234567890123456789", "01234567890123456789|||", 1, 0, ""},
        EmulationCase{"ansi keeps the pending wrap", "ANSI", "01234567890123456789", "01234567890123456789|||", 0, 20, ""},
        EmulationCase{"dumb prints escapes", "Dumb", "\033[2J\r\nx\010y", "\x1b[2J|y||", 1, 1, ""}),
    twtest::NameOfCase());

TEST(Wyse, EmbeddedAttributeDiffersBetween50And60)
{
    Terminal w50("WYSE50", 3, 30);
    w50.emulator.ProcessData("\033=\x20\x2a" "\033G4ab");
    EXPECT_EQ(w50.screen.GetRow(0)->GetCellAttributes(10), 0);   // a space with the old attributes
    EXPECT_EQ(RowText(w50.screen, 0), "           ab");
    EXPECT_EQ(w50.screen.GetRow(0)->GetCellAttributes(11), Halyard::kAttrReverse);
    w50.emulator.ProcessData("\033G0c");
    EXPECT_EQ(w50.screen.GetRow(0)->GetCellAttributes(13), 0);   // the space now in the new attributes
    EXPECT_EQ(RowText(w50.screen, 0), "           ab c");

    Terminal w60("WYSE60", 3, 30);
    w60.emulator.ProcessData("\033=\x20\x2a" "\033G4ab\033G\x30" "c\033G\x7f" "d\033Gx");
    EXPECT_EQ(RowText(w60.screen, 0), "          abcd");   // nothing printed
    EXPECT_EQ(w60.screen.GetRow(0)->GetCellAttributes(10), Halyard::kAttrReverse);
    EXPECT_EQ(w60.screen.GetRow(0)->GetCellAttributes(12), 0);
    // 0x7f is outside both ranges: the attributes stay.
    EXPECT_EQ(w60.screen.GetRow(0)->GetCellAttributes(13), 0);
    w60.emulator.ProcessData("\033A0\x7b" "e");   // underline, dim, blink, invisible
    EXPECT_EQ(w60.screen.GetRow(0)->GetCellAttributes(14),
              Halyard::kAttrUnderline | Halyard::kAttrBold | Halyard::kAttrConcealed | Halyard::kAttrBlink);
}

TEST(Wyse, PagesKeepTheirTextAndAttributes)
{
    Terminal t("WYSE60", 3, 20);
    t.emulator.ProcessData("zero\033G4\033w1one\033wCtwo\033wB\033wB");
    EXPECT_EQ(t.emulator.GetWysePage(), 0);
    EXPECT_EQ(RowText(t.screen, 0), "zero");
    EXPECT_EQ(t.emulator.GetAttributes() & 0x1F, Halyard::kAttrReverse);   // page 0's word is back
    t.emulator.ProcessData("\033w7\033wC");
    EXPECT_EQ(t.emulator.GetWysePage(), 0);   // 7 wraps to 0
    t.emulator.ProcessData("\033w8\033w9\033-9!!");
    EXPECT_EQ(t.emulator.GetWysePage(), 0);   // pages 8 and 9 do not exist
    t.emulator.ProcessData("\033-2\x21\x23" "p");
    EXPECT_EQ(t.emulator.GetWysePage(), 2);
    EXPECT_EQ(RowText(t.screen, 1), "   p");
    t.emulator.ProcessData("\033w1");
    EXPECT_EQ(RowText(t.screen, 0), "one");
}

TEST(Wyse, ProtectModeKeepsProtectedCellsOnClear)
{
    Terminal t("WYSE50", 3, 20);
    t.emulator.ProcessData("a\033)P\033(b\033&\032");
    EXPECT_EQ(RowText(t.screen, 0), " P");
    EXPECT_EQ(t.screen.GetCursorColumn(), 0);
    EXPECT_TRUE(t.emulator.IsWyseProtectMode());
    t.emulator.ProcessData("\033'\033;");
    EXPECT_EQ(RowText(t.screen, 0), "");
    t.emulator.ProcessData("q\033)r\033*");   // clears everything and the attributes
    EXPECT_EQ(RowText(t.screen, 0), "");
    EXPECT_EQ(t.emulator.GetAttributes(), 0);
}

TEST(Wyse, KeyProgrammingAndHostMessage)
{
    Terminal t("WYSE60");
    t.session.keys[0x70 | 0x08000000u] = "old";
    t.emulator.ProcessData("\033z@ls\177\033z`\177\033Z1$go\r\177\033z(hi there\r");
    EXPECT_EQ(t.session.keys[0x70], "ls");                   // F1
    EXPECT_EQ(t.session.keys.count(0x70 | 0x08000000u), 0u); // Shift+F1 removed
    EXPECT_EQ(t.session.keys[0x0D], "go\r");                 // Enter: ESC Z ends at DEL only
    EXPECT_EQ(t.session.hostMessage, "hi there");

    Halyard::EmulatorOptions options = Terminal::Options("WYSE60");
    options.refuseHostKeys = true;
    Terminal refused(options);
    refused.emulator.ProcessData("\033z@ls\177x");
    EXPECT_TRUE(refused.session.keys.empty());
    EXPECT_EQ(RowText(refused.screen, 0), "x");

    // A text that never ends is dropped after 4096 bytes; what follows is shown.
    Terminal endless("WYSE60", 3, 20);
    endless.emulator.ProcessData("\033z@" + std::string(4096, 'k') + "shown");
    EXPECT_TRUE(endless.session.keys.empty());
    EXPECT_EQ(RowText(endless.screen, 0), "kshown");
}

TEST(Wyse, PrintControls)
{
    Terminal w50("WYSE50");
    w50.emulator.ProcessData("a\x18printed\033[4ib\x12\x14\033P");
    EXPECT_EQ(w50.session.printed, "printed\033[4i");   // the print job decides where it ends
    EXPECT_EQ(RowText(w50.screen, 0), "ab");
    EXPECT_EQ(w50.session.log, "auto-on auto-off print-screen ");

    Terminal w60("WYSE60");
    w60.emulator.ProcessData("a\x18" "b\033d#job\033[4ic");   // CAN is nothing to a Wyse 60
    EXPECT_EQ(w60.session.printed, "job\033[4i");
    EXPECT_EQ(RowText(w60.screen, 0), "abc");

    Halyard::EmulatorOptions options = Terminal::Options("WYSE50");
    options.disablePassThrough = true;
    Terminal off(options);
    off.emulator.ProcessData("\x18shown\x12\033P");
    EXPECT_EQ(off.session.printJobs, 0);
    EXPECT_EQ(off.session.log, "");
    EXPECT_EQ(RowText(off.screen, 0), "shown");
}

TEST(Wyse, HostLineAndCursorFeatures)
{
    Terminal t("WYSE60");
    t.session.executeEscapes = true;
    t.emulator.ProcessData("\033eX&Bversion\r\033`0");
    EXPECT_EQ(t.session.replies, "8.3.1 (build 42)\rS");
    EXPECT_FALSE(t.screen.IsCursorVisible());
    t.emulator.ProcessData("\033`3\033`2\033`7");
    EXPECT_TRUE(t.screen.IsCursorVisible());
    EXPECT_EQ(t.session.log, "cursor[blink,2] cursor[steady,0] ");
    EXPECT_EQ(t.emulator.GetAttributes() & Halyard::kAttrBold, Halyard::kAttrBold);
    t.emulator.ProcessData("\033`b");
    EXPECT_TRUE(t.screen.IsStatusLineEnabled());
    EXPECT_EQ(t.screen.GetStatusRow(), nullptr);   // only the flag
    t.emulator.ProcessData("\033`c\033`A");
    EXPECT_FALSE(t.screen.IsStatusLineEnabled());
    EXPECT_EQ(t.emulator.GetAttributes(), 0);
}

TEST(Ansi, FormFeedScrollsTheCursorLineToTheTop)
{
    Terminal t("ANSI", 12, 20, 50);
    t.emulator.ProcessData("top\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nten  \f*");
    EXPECT_EQ(t.screen.GetCursorRow(), 0);
    EXPECT_EQ(RowText(t.screen, 0), "ten  *");
    EXPECT_EQ(t.screen.GetFirstRow(), -10);   // ten lines went to the scrollback
}

TEST(Ansi, ScoColoursAndFonts)
{
    Terminal t("SCOANSI");
    t.emulator.ProcessData("\033[=4F\033[=1G");
    EXPECT_EQ(t.screen.GetForeground(), 1);   // red in ANSI order
    EXPECT_EQ(t.screen.GetBackground(), 4);
    t.emulator.ProcessData("\033[0m");
    EXPECT_EQ(t.screen.GetForeground(), 1);   // SCO ANSI keeps the colours
    Terminal ansi("ANSI");
    ansi.emulator.ProcessData("\033[0m");
    int plain = ansi.screen.GetForeground();
    ansi.emulator.ProcessData("\033[=4F\033[0m\033[38;5;3m");
    EXPECT_EQ(ansi.screen.GetForeground(), plain);   // 38 is not an ANSI colour selection

    Halyard::EmulatorOptions options = Terminal::Options("ANSI");
    Terminal font(options, 3, 20);
    font.session.transformer->Release();
    font.session.transformer = new Halyard::TextTransformer("ISO-8859-1");
    font.emulator.ProcessData("\033[11m\x01\033[12mA \033[10m\x01");
    const Halyard::ITerminalRow* row = font.screen.GetRow(0);
    std::u32string text;
    row->AppendText(text, 0, 3, 1);
    EXPECT_EQ(text.substr(0, 3), std::u32string(U"\u0081\u00c1 "));   // upper half, space stays
    EXPECT_EQ(font.screen.GetCursorColumn(), 4);
}

TEST(Dumb, SymbolicNamesAndCrlfOption)
{
    Halyard::EmulatorOptions options = Terminal::Options("Dumb");
    options.symbolicNames = true;
    Terminal names(options, 3, 40);
    names.emulator.ProcessData(std::string("\033[2J\007\0\177x", 8));
    EXPECT_EQ(RowText(names.screen, 0), "<ESC>[2J<BEL><NUL><DEL>x");

    options.dumbIgnoresCrlf = true;
    Terminal crlf(options, 3, 40);
    crlf.emulator.ProcessData("a\r\nb");
    EXPECT_EQ(RowText(crlf.screen, 0), "a<CR><LF>b");
}

}  // namespace
