// Recorded program output (vim, less, top, htop, man under TERM=xterm and vt220,
// and a UTF-8 file with wide and combining characters; made by
// captures/make_captures.py) replayed through the emulator: its final text
// equals what libvterm and pyte make of the same bytes, and feeding the bytes
// in random chunk sizes gives the same dump.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screen_dump.h"
#include "session_stand_in.h"

using twtest::Terminal;

namespace {

const int kRows = 24;
const int kColumns = 80;

struct Capture {
    const char* name;
    const char* emulation;
    // Where the emulator follows its own rules against the references: what it shows on
    // one row of the libvterm screen and of the pyte screen (alternate screen off).
    const char* deviation = "";
    int vtermRow = -1;
    int pyteRow = -1;
};
void PrintTo(const Capture& c, std::ostream* os) { *os << c.name; }

std::string CapturePath(const Capture& capture)
{
    return std::string(TW_CAPTURE_DIR "/") + capture.name + ".bin";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Replay(const Capture& capture, const std::string& bytes, bool alternateScreen = true)
{
    Terminal t(capture.emulation, kRows, kColumns, 100, alternateScreen);
    t.emulator.ProcessData(bytes);
    return twtest::ScreenLines(t.screen);
}

std::vector<std::string> WithDeviation(int row, const char* text, std::vector<std::string> reference)
{
    if (row >= 0)
        reference[row] = text;
    return reference;
}

std::vector<std::string> VtermScreen(const std::string& bytes)
{
    VTerm* vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r) {
        std::u32string text;
        for (int c = 0; c < kColumns;) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0)
                text += U' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                text += (char32_t)cell.chars[i];
            c += cell.width > 0 ? cell.width : 1;
        }
        rows.push_back(twtest::TrimmedUtf8(text));
    }
    vterm_free(vt);
    return rows;
}

std::vector<std::string> PyteScreen(const Capture& capture)
{
    std::string command = std::string("/usr/bin/python3 " TW_CAPTURE_DIR "/pyte_screen.py ") + CapturePath(capture) + " " +
                          std::to_string(kRows) + " " + std::to_string(kColumns);
    std::vector<std::string> rows;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return rows;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(out.substr(start, end - start));
    return rows;
}

class Captures : public ::testing::TestWithParam<Capture> {};

TEST_P(Captures, FinalTextEqualsLibvterm)
{
    std::string bytes = ReadFile(CapturePath(GetParam()));
    ASSERT_FALSE(bytes.empty()) << CapturePath(GetParam());
    EXPECT_EQ(Replay(GetParam(), bytes), WithDeviation(GetParam().vtermRow, GetParam().deviation, VtermScreen(bytes)));
}

TEST_P(Captures, FinalTextEqualsPyte)
{
    std::string bytes = ReadFile(CapturePath(GetParam()));
    std::vector<std::string> pyte = PyteScreen(GetParam());
    ASSERT_EQ(pyte.size(), (size_t)kRows) << "python3-pyte is missing (scripts/setup installs it)";
    // pyte keeps no alternate screen: compare with alternate-screen switching off.
    EXPECT_EQ(Replay(GetParam(), bytes, false), WithDeviation(GetParam().pyteRow, GetParam().deviation, pyte));
}

TEST_P(Captures, RandomChunksGiveTheSameDump)
{
    std::string bytes = ReadFile(CapturePath(GetParam()));
    Terminal whole(GetParam().emulation, kRows, kColumns, 100);
    whole.emulator.ProcessData(bytes);
    std::string expected = twtest::FullDump(whole.screen);
    std::mt19937 random(81);
    for (int round = 0; round < 3; ++round) {
        Terminal t(GetParam().emulation, kRows, kColumns, 100);
        std::uniform_int_distribution<size_t> size(1, round == 0 ? 16 : 4096);
        for (size_t at = 0; at < bytes.size();) {
            size_t n = std::min(size(random), bytes.size() - at);
            t.emulator.ProcessData(bytes.substr(at, n));
            at += n;
        }
        EXPECT_EQ(twtest::FullDump(t.screen), expected) << "round " << round;
        EXPECT_EQ(t.session.replies, whole.session.replies) << "round " << round;
    }
}

// Screen and scrollback text, oldest scrollback line first.
std::vector<std::string> AllLines(Halyard::TermScreen& screen)
{
    std::vector<std::string> lines;
    for (int r = screen.GetFirstRow(); r < 0; ++r) {
        std::u32string text;
        screen.GetRow(r)->AppendText(text, 0, screen.GetColumns(), 0);
        lines.push_back(twtest::TrimmedUtf8(text));
    }
    for (const std::string& line : twtest::ScreenLines(screen))
        lines.push_back(line);
    return lines;
}

TEST_P(Captures, JumpScrollGivesTheSameScreenAndScrollback)
{
    std::string bytes = ReadFile(CapturePath(GetParam()));
    bytes += bytes;   // more than a screenful of line feeds in places
    Halyard::EmulatorOptions options = Terminal::Options(GetParam().emulation);
    Terminal plain(options, kRows, kColumns);
    options.jumpScroll = true;
    options.minimizeDrawing = true;
    Terminal jumping(options, kRows, kColumns);
    std::mt19937 random(18);
    std::uniform_int_distribution<size_t> size(1, 4096);
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(size(random), bytes.size() - at);
        plain.emulator.ProcessData(bytes.substr(at, n));
        jumping.emulator.ProcessData(bytes.substr(at, n));
        at += n;
    }
    EXPECT_EQ(AllLines(jumping.screen), AllLines(plain.screen));
    EXPECT_EQ(twtest::FullDump(jumping.screen), twtest::FullDump(plain.screen));
}

INSTANTIATE_TEST_SUITE_P(Programs, Captures,
                         ::testing::Values(Capture{"vim_xterm", "Xterm", "m", 0, 23}, Capture{"vim_vt220", "VT220"},
                                           Capture{"less_xterm", "Xterm"}, Capture{"less_vt220", "VT220"},
                                           Capture{"top_xterm", "Xterm"}, Capture{"htop_xterm", "Xterm"},
                                           Capture{"man_xterm", "Xterm"}, Capture{"mc_xterm", "Xterm"},
                                           Capture{"utf8_wide_combining", "Xterm"}),
                         [](const ::testing::TestParamInfo<Capture>& info) { return std::string(info.param.name); });

}  // namespace
