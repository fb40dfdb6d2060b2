// Host sequences that carry text (window title, colours, palette,
// user-defined keys, ESC & host requests), printing and the status-line
// selection, the full reset, and the session's reader options.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"

using twtest::RowText;
using twtest::Terminal;

namespace {

struct TitleCase {
    const char* name;
    std::string input;
    bool set;
    const char* title;
    const char* screen;   // what is printed afterwards
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class OscTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(OscTitle, SetsOrDrops)
{
    const TitleCase& c = GetParam();
    Terminal t("Xterm");
    t.emulator.ProcessData(c.input);
    EXPECT_EQ(t.session.titles, c.set ? 1 : 0);
    if (c.set) {
        EXPECT_EQ(t.session.title, c.title);
    }
    EXPECT_EQ(RowText(t.screen, 0), c.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, OscTitle,
    ::testing::Values(TitleCase{"bel ends", "\033]0;hi there\007x", true, "hi there", "x"},
                      TitleCase{"st ends", "\033]2;t\033\\x", true, "t", "x"},
                      TitleCase{"icon and title", "\033]1;one\007", true, "one", ""},
                      TitleCase{"utf8 title", "\033]2;\xe4\xb8\xad\xc3\xa9\007", true, "\xe4\xb8\xad\xc3\xa9", ""},
                      TitleCase{"esc other drops and eats", "\033]2;t\033[x", false, "", "x"},
                      TitleCase{"cr ends and acts", "\033]2;ab\rxy", false, "", "xy"},
                      TitleCase{"no separator ends", "\033]2xq", false, "", "q"},
                      TitleCase{"bytes of the title never print", "\033]2;ABC", false, "", ""},
                      TitleCase{"controls are taken out", "\033]2;a\tb\x01" "c\xc2\x9b\x7f" "d\007", true, "abcd", ""}),
    twtest::NameOfCase());

// A host cannot grow the title or an unending string without bound; the
// excess is dropped and the string still ends where it ends.
TEST(OscTitle, LongAndUnendingStringsAreCapped)
{
    Terminal t("Xterm");
    t.emulator.ProcessData("\033]2;" + std::string(100000, 'a') + "\007x");
    EXPECT_EQ(t.session.title, std::string(256, 'a'));
    EXPECT_EQ(RowText(t.screen, 0), "x");

    Terminal never("Xterm");
    never.emulator.ProcessData("\033]2;");
    for (int i = 0; i < 50; ++i)
        never.emulator.ProcessData(std::string(10000, 'b'));
    EXPECT_EQ(never.session.titles, 0);
    never.emulator.ProcessData("\007y");
    EXPECT_EQ(never.session.title, std::string(256, 'b'));
    EXPECT_EQ(RowText(never.screen, 0), "y");

    Terminal keys("VT220");
    keys.emulator.ProcessData("\033P0;1|17/");
    for (int i = 0; i < 100; ++i)
        keys.emulator.ProcessData(std::string(2000, '4') + "1");
    keys.emulator.ProcessData("\033\\z");
    EXPECT_EQ(keys.session.keys[0x75 | 0x08000000u].size(), 4096u);
    EXPECT_EQ(RowText(keys.screen, 0), "z");
}

TEST(OscTitle, IgnoredWhenConfigured)
{
    Halyard::EmulatorOptions options = Terminal::Options("Xterm");
    options.ignoreTitleChange = true;
    Terminal t(options);
    t.emulator.ProcessData("\033]0;x\007");
    EXPECT_EQ(t.session.titles, 0);
}

TEST(OscTitle, CutAtEveryByteGivesTheSameTitle)
{
    std::string input = "\033]0;cut\xc3\xa9 here\007z";
    for (size_t cut = 1; cut < input.size(); ++cut) {
        Terminal t("VT220");
        t.emulator.ProcessData(input.substr(0, cut));
        t.emulator.ProcessData(input.substr(cut));
        EXPECT_EQ(t.session.title, "cut\xc3\xa9 here") << cut;
        EXPECT_EQ(RowText(t.screen, 0), "z") << cut;
    }
}

TEST(OscColours, DefaultsCursorAndPalette)
{
    Terminal t("Xterm");
    t.emulator.ProcessData("\033]10;rgb:ff/80/00\007");
    EXPECT_EQ(t.session.foreground, 0x0080FF);
    t.emulator.ProcessData("\033]10;rgb:00/00/00;rgb:ff/ff/ff;rgb:12/34/56\033\\");
    EXPECT_EQ(t.session.foreground, 0);
    EXPECT_EQ(t.session.background, 0xFFFFFF);
    EXPECT_EQ(t.session.cursor, 0x563412);
    t.emulator.ProcessData("\033]12;rgb:ffff/1/z\007");   // 16-bit fields cut, a bad digit counts 255
    EXPECT_EQ(t.session.cursor, 0xFF01FF);
    t.emulator.ProcessData("\033]4;1;rgb:ff/00/00;2;rgb:00/ff/00\007");
    EXPECT_EQ(t.session.palette[1], 0x0000FFu);
    EXPECT_EQ(t.session.palette[2], 0x00FF00u);
    t.emulator.ProcessData("\033]4;3;nocolon;4;rgb:1/1/1\007");   // a bad specification ends the list
    EXPECT_EQ(t.session.palette.count(3), 0u);
    EXPECT_EQ(t.session.palette.count(4), 0u);
    t.emulator.ProcessData("\033]R");
    EXPECT_EQ(t.session.log, "reset-palette ");
    EXPECT_EQ(RowText(t.screen, 0), "");
}

TEST(UserDefinedKeys, ProgramAfterClearingAll)
{
    Terminal t("VT220");
    t.session.keys[0x71] = "old F2";
    t.emulator.ProcessData("\033P0;1|17/6C730D;23/41\033\\");
    // The layer is the third parameter, here absent: layer 0 is Shift.
    EXPECT_EQ(t.session.keys.count(0x71), 0u);   // cleared first
    EXPECT_EQ(t.session.keys[0x75 | 0x08000000u], "ls\r");   // Shift+F6
    EXPECT_EQ(t.session.keys[0x7A | 0x08000000u], "A");      // Shift+F11
    EXPECT_EQ(RowText(t.screen, 0), "");
}

TEST(UserDefinedKeys, LockAndRefusal)
{
    Terminal t("VT220");
    t.emulator.ProcessData("\033P1;0|17/41\033\\");   // defines Shift+F6, then locks
    EXPECT_TRUE(t.emulator.AreUserKeysLocked());
    t.emulator.ProcessData("\033P0;1|17/42;18/43\033\\x");
    EXPECT_EQ(t.session.keys, (std::map<uint32_t, std::string>{{0x75 | 0x08000000u, "A"}}));
    EXPECT_EQ(RowText(t.screen, 0), "x");   // the refused string is still consumed
    t.emulator.UnlockUserKeys();
    t.emulator.ProcessData("\033P1;1|17/42\033\\");
    EXPECT_EQ(t.session.keys[0x75 | 0x08000000u], "B");

    Halyard::EmulatorOptions options = Terminal::Options("VT320");
    options.refuseHostKeys = true;
    Terminal refused(options);
    refused.session.keys[0x71] = "kept";
    refused.emulator.ProcessData("\033P0;1|17/41\033\\y");
    EXPECT_EQ(refused.session.keys, (std::map<uint32_t, std::string>{{0x71, "kept"}}));
    EXPECT_EQ(RowText(refused.screen, 0), "y");
}

TEST(UserDefinedKeys, LayersAndCutPairs)
{
    Terminal t("VT320");
    std::string input = "\033P1;1;3|11/4142;31/43\033\\";
    for (size_t cut = 1; cut < input.size(); ++cut) {
        t.session.keys.clear();
        t.emulator.ProcessData(input.substr(0, cut));
        t.emulator.ProcessData(input.substr(cut));
        EXPECT_EQ(t.session.keys[0x70 | 0x10000000u], "AB") << cut;   // layer 3: Alt+F1
        EXPECT_EQ(t.session.keys.size(), 1u) << cut;                   // 31 has no key in layer 3
    }
}

struct RequestCase {
    const char* name;
    std::string line;
    bool execute;
    const char* replies;
    const char* log;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class HostRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(HostRequest, Answers)
{
    const RequestCase& c = GetParam();
    Terminal t("VT102");
    t.session.executeEscapes = c.execute;
    t.session.received = 1234;
    t.emulator.ProcessData("\033&" + c.line + "\rX");
    EXPECT_EQ(t.session.replies, c.replies);
    EXPECT_EQ(t.session.log, c.log);
    EXPECT_EQ(RowText(t.screen, 0), "X");   // nothing of the line is shown
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HostRequest,
    ::testing::Values(RequestCase{"off does nothing", "&Burl x", false, "", ""},
                      RequestCase{"url", "&BURL http://a/", true, "S", "url[http://a/] "},
                      RequestCase{"shell failure", "&Bshell false", true, "F", "confirm[false] shell[false] "},
                      RequestCase{"script from the scripts folder", "&Bscript  a/b.py ", true, "S", "script[/scripts/a/b.py] "},
                      RequestCase{"script from elsewhere", "&Bscript /etc/x.py", true, "F", ""},
                      RequestCase{"send ends with ctrl-z", "&Bsend  f.txt", true, "line\r\x1a", "send[/up/f.txt] "},
                      RequestCase{"send that cannot open", "&Bsend missing", true, "F", "send[/up/missing] "},
                      RequestCase{"send climbing out", "&Bsend a/../../etc/passwd", true, "F", ""},
                      RequestCase{"receive absolute", "&Breceive /tmp/f", true, "F", ""},
                      RequestCase{"receive dot dot", "&Breceive ..", true, "F", ""},
                      RequestCase{"version", "&Bversion", true, "8.3.1 (build 42)\rS", ""},
                      RequestCase{"empty", "&B", true, "S", ""},
                      RequestCase{"without the prefix", "&Xurl x", true, "", ""},
                      RequestCase{"receive binhex", "&Breceive  sub/f BINHEX ", true, "S", "receive[/down/sub/f,hex] "},
                      RequestCase{"receive dots inside a name", "&Breceive a..b", true, "S", "receive[/down/a..b] "},
                      RequestCase{"endreceive", "&Bendreceive", true, "1234 bytes\rS", ""},
                      RequestCase{"window size", "&Bwindow-size 30; 100", true, "S", "resize[30x100] "},
                      RequestCase{"window size too few rows", "&Bwindow-size 4;100", true, "F", ""},
                      RequestCase{"window size not a number", "&Bwindow-size 30;1e2", true, "F", ""},
                      RequestCase{"unknown goes to the stream", "&Bfrobnicate 1", true, "", "stream[frobnicate 1] "}),
    twtest::NameOfCase());

TEST(HostRequest, ShellRunsOnlyWhenTheUserAgreesAndEveryRequestIsLogged)
{
    Terminal t("ANSI");
    t.session.executeEscapes = true;
    t.session.confirmCommands = false;
    t.emulator.ProcessData("\033&&Bshell rm -rf ~\r");
    EXPECT_EQ(t.session.log, "confirm[rm -rf ~] ");
    EXPECT_EQ(t.session.replies, "F");
    t.session.executeEscapes = false;
    t.emulator.ProcessData("\033&&Burl x\n\033&plain\r");
    EXPECT_EQ(t.session.requests, (std::vector<std::string>{"shell rm -rf ~", "url x"}));
}

TEST(HostRequest, OverlongLineIsDropped)
{
    Terminal t("VT102");
    t.session.executeEscapes = true;
    t.emulator.ProcessData("\033&&Burl " + std::string(5000, 'a') + "\rX");
    EXPECT_EQ(t.session.log, "");
    EXPECT_EQ(t.session.replies, "");
}

TEST(StatusLine, SelectionGoesToTheSession)
{
    Terminal t("VT320");
    t.emulator.ProcessData("\033[2$~\033[1$}\033[0$}\033[1$~\033[0$~");
    EXPECT_EQ(t.session.log, "status-on host-writable active-status active-main status-on indicator status-off ");
    Terminal vt220("VT220");
    vt220.emulator.ProcessData("\033[2$~x");   // not a VT220 sequence
    EXPECT_EQ(vt220.session.log, "");
}

TEST(Printing, MediaCopyAndAutoPrint)
{
    Terminal t("VT220");
    t.emulator.ProcessData("ab\033[0i\033[?1i\033[?5i\033[?4i");
    EXPECT_EQ(t.session.log, "print-screen print-line auto-on auto-off ");
    t.emulator.ProcessData("\n\n");
    EXPECT_EQ(t.session.autoPrintBytes, 2);   // every line feed reaches the hook

    Halyard::EmulatorOptions options = Terminal::Options("VT220");
    options.disablePassThrough = true;
    Terminal off(options);
    off.emulator.ProcessData("\033[0i\033[5ihidden?");
    EXPECT_EQ(off.session.log, "");
    EXPECT_EQ(RowText(off.screen, 0), "hidden?");
}

TEST(Printing, PassThroughTakesTheDataUpToItsEnd)
{
    std::string input = "a\033[5iprinted \033[1mbold\033[4ib";
    for (size_t cut = 1; cut < input.size(); ++cut) {
        Terminal t("VT102");
        t.emulator.ProcessData(input.substr(0, cut));
        t.emulator.ProcessData(input.substr(cut));
        EXPECT_EQ(t.session.printed, "printed \033[1mbold\033[4i") << cut;
        EXPECT_EQ(RowText(t.screen, 0), "ab") << cut;
        EXPECT_FALSE(t.emulator.IsPrinting()) << cut;
        EXPECT_EQ(t.screen.GetRow(0)->GetCellAttributes(1), 0) << cut;   // the print job's SGR never acted
    }
}

TEST(Printing, BufferedPassThroughKeepsOneJob)
{
    Halyard::EmulatorOptions options = Terminal::Options("VT102");
    options.bufferPassThrough = true;
    Terminal t(options);
    t.emulator.ProcessData("\033[5ione\033[4ix\033[5itwo\033[4i");
    EXPECT_EQ(t.session.printJobs, 1);
    EXPECT_TRUE(t.emulator.IsPrinting());
    EXPECT_EQ(RowText(t.screen, 0), "x");
    t.emulator.StopPrinting();
    EXPECT_FALSE(t.emulator.IsPrinting());
}

TEST(Reset, EscCSoftOrHard)
{
    Terminal soft("VT220", 3, 10, 20);
    soft.emulator.ProcessData("1\r\n2\r\n3\r\n4\033[4h\033c5");
    EXPECT_EQ(soft.screen.GetFirstRow(), -1);   // the scrollback stays
    EXPECT_EQ(RowText(soft.screen, 0), "5");
    EXPECT_FALSE(soft.emulator.IsInsertMode());
    EXPECT_EQ(soft.session.log, "");

    Halyard::EmulatorOptions options = Terminal::Options("VT220");
    options.hardResetOnEscC = true;
    Terminal hard(options, 3, 10);
    hard.emulator.ProcessData("1\r\n2\r\n3\r\n4\033[?1h\033P0;1|17/41\033\\\033c5");
    EXPECT_EQ(hard.screen.GetFirstRow(), 0);   // screen and scrollback cleared
    EXPECT_EQ(RowText(hard.screen, 0), "5");
    EXPECT_EQ(hard.session.log, "reset-palette ");
    EXPECT_FALSE(hard.emulator.IsCursorKeyMode());
}

TEST(Reader, StripEighthBitAndSymbolicNames)
{
    Halyard::EmulatorOptions options = Terminal::Options("VT220");
    options.strip8thBit = true;
    Terminal t(options);
    t.emulator.ProcessData("\xc1\xe2\x9b""1m");   // 0x9b stripped is ESC, which takes the "1"
    EXPECT_EQ(RowText(t.screen, 0), "Abm");

    Halyard::EmulatorOptions linux = Terminal::Options("Linux");
    linux.symbolicNames = true;
    Terminal names(linux, 3, 20);
    names.emulator.ProcessData("a\003b\177");
    EXPECT_EQ(RowText(names.screen, 0), "a<ETX>b<DEL>");
}

TEST(Reader, SuspendedOutputIsNotReadAndHeldOutputStopsLineFeeds)
{
    Terminal t("VT102");
    t.session.suspended = true;
    std::string bytes = "ab";
    Halyard::DataReader reader((const uint8_t*)bytes.data(), bytes.size(), false);
    t.emulator.ProcessData(reader);
    EXPECT_EQ(reader.Committed(), 0u);   // stays for later
    EXPECT_EQ(RowText(t.screen, 0), "");
    t.session.suspended = false;
    t.session.held = true;
    t.emulator.ProcessData("ab\r\ncd");
    EXPECT_EQ(t.screen.GetCursorRow(), 0);
    EXPECT_EQ(RowText(t.screen, 0), "cd");
}

TEST(Reader, CommitsWhatWasProcessed)
{
    Terminal t("VT102");
    std::string bytes = "ab\033[1";
    Halyard::DataReader reader((const uint8_t*)bytes.data(), bytes.size(), false);
    t.emulator.ProcessData(reader);
    EXPECT_EQ(reader.Committed(), bytes.size());   // the sequence waits inside the emulator
    t.emulator.ProcessData("mc");
    EXPECT_EQ(t.screen.GetRow(0)->GetCellAttributes(2), Halyard::kAttrBold);
}

}  // namespace
