// Programs drawing through their terminfo entries: tput scripts, less and
// vim run in a 24x80 pty under TERM=wy50, wy60, scoansi, ansi and dumb, and
// the emulation of that name must show the screen the Xterm emulation shows
// for the same program under TERM=xterm.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

using twtest::Terminal;

namespace {

// The pty and the emulators that replay its output share this size; were they to differ, wrapped
// lines and cursor moves would land in other cells than the program meant.
const int kRows = 24;
const int kColumns = 80;

bool HaveEntry(const char* term)
{
    std::string command = std::string("infocmp ") + term + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

bool HaveProgram(const char* path) { return access(path, X_OK) == 0; }

// What the program writes on a terminal of that type up to (and including)
// `until`, or all of it when `until` is empty; the terminal's replies are
// typed back by an emulator of the same kind.
std::string Transcript(const std::string& script, const char* term, const char* emulation, const std::string& until,
                       const std::string& quit)
{
    // This emulator is here to answer the program's queries while it runs. Its own screen is not
    // read: Screen() replays the transcript on a fresh one. The callback holds it by reference, so
    // it has to live until RunOnTerminal returns.
    Terminal live(emulation, kRows, kColumns);
    twtest::PtyOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.answer = [&live](const std::string& output) {
        live.emulator.ProcessData(output);
        // The swap empties the session's buffer, so a reply is typed back once and not again with
        // the next output.
        std::string typed;
        typed.swap(live.session.replies);
        return typed;
    };
    std::vector<twtest::Step> steps;
    if (!until.empty())
        steps.push_back({until, quit, 0});
    twtest::PtyRun run = twtest::RunOnTerminal(
        [&] {
            // Settings from the caller's environment would change the picture: LESS and LESSOPEN
            // alter how less shows a file, COLUMNS and LINES can take precedence over the pty's
            // size.
            setenv("TERM", term, 1);
            setenv("LC_ALL", "C", 1);
            unsetenv("LESS");
            unsetenv("LESSOPEN");
            unsetenv("COLUMNS");
            unsetenv("LINES");
            execl("/bin/sh", "sh", "-c", script.c_str(), (char*)nullptr);
            return std::string("exec failed");
        },
        steps, options);
    if (until.empty())
        return run.transcript;
    // The cut drops what the program writes after `until`, such as less or vim clearing up on
    // quitting. If `until` never came the result is empty, which the test reports as an unfinished
    // screen.
    size_t at = run.transcript.find(until);
    return at == std::string::npos ? std::string() : run.transcript.substr(0, at + until.size());
}

std::vector<std::string> Screen(const std::string& transcript, const char* emulation)
{
    Terminal t(emulation, kRows, kColumns);
    t.emulator.ProcessData(transcript);
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r)
        rows.push_back(twtest::RowText(t.screen, r));
    return rows;
}

std::string Joined(const std::vector<std::string>& rows)
{
    // One string lets a failed comparison print the whole screen. The newline after each row keeps
    // a search from matching across two rows.
    std::string out;
    for (const std::string& row : rows)
        out += row + "\n";
    return out;
}

// `term` picks the terminfo entry the program reads and `emulation` the emulator that interprets
// its output, so the two must name the same terminal.
struct ScreenCase {
    const char* name;
    const char* term;
    const char* emulation;
    const char* program;   // "tput", "text", "less" or "vim"
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class TerminfoScreen : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<twtest::TempDir>();
        file_ = dir_->path() + "/f.txt";
        FILE* f = fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The fourth line has 90 characters, so on 80 columns its last ten, "o the next", wrap and
        // the file takes seven screen rows. The tabs and leading blanks check column positions.
        const char* text =
            "first line\n\tindented by a tab\nsecond\tcolumn\n"
            "a long line that runs past the eightieth column of the terminal and so wraps onto the next\n"
            "   three spaces\nlast line\n";
        fputs(text, f);
        bytes_ = std::string(text).size();
        fclose(f);
    }

    std::string Script(const std::string& program) const
    {
        // "edge-of-line" starts at column 70, so "edge-of-li" fills columns 70 to 79 and "ne"
        // wraps. On row 3 `el` from column 4 leaves just the "1" of 12345. `il1` on row 7 pushes
        // "seven" to row 8, where `dch1` at column 1 makes it "sven".
        if (program == "tput")
            return "tput clear; tput cup 5 8; printf A; tput cup 0 70; printf edge-of-line; tput cup 10 2; "
                   "tput bold; printf bold; tput sgr0; tput cup 12 0; printf 'x\\tY\\tZ'; tput cup 3 3; "
                   "printf 12345; tput cup 3 4; tput el; tput cup 7 0; printf seven; tput cup 7 0; tput il1; "
                   "tput cup 8 1; tput dch1; tput cup 20 5; printf end; tput home; printf H";
        if (program == "text")
            return "printf 'one\\r\\ntwo\\ttab\\r\\nback\\b\\bXY\\r\\n'; cat " + file_;
        if (program == "less")
            return "exec less " + file_;
        // The message is written once the whole screen is drawn, on every terminal.
        return "exec vim -u NONE -N -n -i NONE -X -c 'redraw | echo \"READY\"' " + file_;
    }

    // What the program writes last when its screen is complete.
    std::string Until(const std::string& program) const
    {
        // The file fits on one page, so less shows this prompt at once.
        if (program == "less")
            return "(END)";
        if (program == "vim")
            return "READY";
        return "";
    }

    std::unique_ptr<twtest::TempDir> dir_;
    std::string file_;
    size_t bytes_ = 0;
};

TEST_P(TerminfoScreen, MatchesTheXtermScreen)
{
    const ScreenCase& c = GetParam();
    if (!HaveEntry(c.term) || !HaveEntry("xterm") || !HaveProgram("/usr/bin/tput"))
        TW_SKIP_WITHOUT_PEER("no terminfo entry for " << c.term << " (package ncurses-term)");
    std::string program = c.program;
    if ((program == "less" && !HaveProgram("/usr/bin/less")) || (program == "vim" && !HaveProgram("/usr/bin/vim")))
        TW_SKIP_WITHOUT_PEER(program << " is not installed");
    // Escape first brings vim back to normal mode, where the command can be typed. For tput and
    // text Until() is empty and these keys are not used.
    std::string quit = program == "vim" ? "\033:qa!\r" : "q";
    // Both runs use the same script; the bytes differ with the terminfo entry, and the screens
    // they draw must not.
    std::string ours = Transcript(Script(program), c.term, c.emulation, Until(program), quit);
    std::string reference = Transcript(Script(program), "xterm", "Xterm", Until(program), quit);
    ASSERT_FALSE(ours.empty()) << "the program never finished its screen";
    ASSERT_FALSE(reference.empty());
    std::vector<std::string> expected = Screen(reference, "Xterm");
    // The reference drew what the program shows.
    ASSERT_NE(Joined(expected).find(program == "tput" ? "edge-of-li" : "last line"), std::string::npos);
    EXPECT_EQ(Joined(Screen(ours, c.emulation)), Joined(expected));
}

// The dumb entry has no cursor addressing, so it gets the "text" program, which needs no more than
// line ends, tabs and backspaces.
INSTANTIATE_TEST_SUITE_P(Programs, TerminfoScreen,
                         ::testing::Values(ScreenCase{"wy50 tput", "wy50", "WYSE50", "tput"},
                                           ScreenCase{"wy60 tput", "wy60", "WYSE60", "tput"},
                                           ScreenCase{"scoansi tput", "scoansi", "SCOANSI", "tput"},
                                           ScreenCase{"ansi tput", "ansi", "ANSI", "tput"},
                                           ScreenCase{"dumb text", "dumb", "Dumb", "text"},
                                           ScreenCase{"wy50 less", "wy50", "WYSE50", "less"},
                                           ScreenCase{"wy60 less", "wy60", "WYSE60", "less"},
                                           ScreenCase{"scoansi less", "scoansi", "SCOANSI", "less"},
                                           ScreenCase{"ansi less", "ansi", "ANSI", "less"},
                                           ScreenCase{"wy50 vim", "wy50", "WYSE50", "vim"},
                                           ScreenCase{"wy60 vim", "wy60", "WYSE60", "vim"},
                                           ScreenCase{"scoansi vim", "scoansi", "SCOANSI", "vim"},
                                           ScreenCase{"ansi vim", "ansi", "ANSI", "vim"}),
                         twtest::NameOfCase());

// The entry's own cursor address: row and column as raw bytes plus 32.
TEST(TerminfoScreen, Wy60CursorAddressIsRawBytes)
{
    if (!HaveEntry("wy60"))
        TW_SKIP_WITHOUT_PEER("no terminfo entry for wy60 (package ncurses-term)");
    std::string out = Transcript("tput cup 5 8", "wy60", "WYSE60", "", "");
    // After the lead-in ESC = come row 5 + 32 = 37, which is "%", and column 8 + 32 = 40, which is
    // "(".
    EXPECT_EQ(out, "\033=%(");
    Terminal t("WYSE60", kRows, kColumns);
    t.emulator.ProcessData(out);
    EXPECT_EQ(t.screen.GetCursorRow(), 5);
    EXPECT_EQ(t.screen.GetCursorColumn(), 8);
}

}  // namespace
