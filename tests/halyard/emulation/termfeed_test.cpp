// Real programs in a pty of a given size, their output through the emulator
// and the emulator's replies typed back: the screen they leave.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/pty_terminal.h"

using twtest::RowsText;
using twtest::Terminal;

namespace {

// Runs the shell script under TERM=xterm on a rows x columns pty.
twtest::PtyRun Feed(Terminal& t, const std::string& script, int rows, int columns)
{
    twtest::PtyOptions options;
    options.rows = rows;
    options.columns = columns;
    options.answer = [&t](const std::string& output) {
        t.emulator.ProcessData(output);
        std::string replies;
        replies.swap(t.session.replies);
        return replies;
    };
    return twtest::RunOnTerminal(
        [&script]() {
            setenv("TERM", "xterm", 1);
            execl("/bin/bash", "bash", "-c", script.c_str(), (char*)nullptr);
            return std::string("exec failed");
        },
        {}, options);
}

}  // namespace

TEST(Termfeed, TputPlacesTextWhereTerminfoSays)
{
    Terminal t("Xterm", 6, 20);
    twtest::PtyRun run = Feed(t,
                              "tput clear; tput cup 2 5; printf one; tput cup 4 0; printf 'abcdefgh';"
                              "tput cup 4 2; tput el; tput cup 0 0; tput smso; printf S; tput rmso; tput cup 5 19",
                              6, 20);
    ASSERT_EQ(run.report, "");
    EXPECT_EQ(RowsText(t.screen, 0, 5), "S||     one||ab|");
    EXPECT_EQ(t.screen.GetRow(0)->GetCellAttributes(0) & Halyard::kAttrReverse, Halyard::kAttrReverse);
    EXPECT_EQ(t.screen.GetCursorRow(), 5);
    EXPECT_EQ(t.screen.GetCursorColumn(), 19);
}

TEST(Termfeed, CursorReportReachesTheProgram)
{
    Terminal t("Xterm", 6, 20);
    // The program asks where the cursor is and prints the answer it read.
    twtest::PtyRun run = Feed(t,
                              "stty -echo -icanon; printf '\\033[3;7H\\033[6n'; IFS= read -r -d R reply;"
                              "stty echo icanon; printf '\\033[1;1H%s' \"${reply#??}\"",
                              6, 20);
    EXPECT_EQ(twtest::RowText(t.screen, 0), "3;7");
}

TEST(Termfeed, WindowSizeReachesTheProgram)
{
    Terminal t("VT220", 30, 100);
    Feed(t, "printf '%s %s' $(tput lines) $(tput cols)", 30, 100);
    EXPECT_EQ(twtest::RowText(t.screen, 0), "30 100");
}
