// vttest's menus run through the emulator in a 24x80 pty (its replies typed
// back), screen by screen at each "Push <RETURN>", against the screens tmux
// shows for the same menu in the same run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "screen_dump.h"
#include "session_stand_in.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/pty_terminal.h"

using twtest::Terminal;

namespace {

const char kMenu[] = "Enter choice number (0 - ";
const char kPush[] = "Push <RETURN>";

using Screens = std::vector<std::vector<std::string>>;

std::string Joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& row : rows)
        out += row + "\n";
    return out;
}

bool Shows(const std::vector<std::string>& rows, const char* text)
{
    return Joined(rows).find(text) != std::string::npos;
}

bool HaveVttest() { return access("/usr/bin/vttest", X_OK) == 0; }

// Decides what to type for a screen the program has just drawn (screens
// repeat, so the caller says when one is new): the next of the choices at
// each menu, then 0 to back out; RETURN at each "Push <RETURN>" screen (kept).
class Driver {
public:
    explicit Driver(std::vector<std::string> choices) : choices_(std::move(choices)) {}
    std::string Next(const std::vector<std::string>& rows)
    {
        if (Shows(rows, kPush)) {
            screens.push_back(rows);
            return "\r";
        }
        if (Shows(rows, kMenu))
            return (next_ < choices_.size() ? choices_[next_++] : std::string("0")) + "\r";
        return "";
    }
    Screens screens;

private:
    std::vector<std::string> choices_;
    size_t next_ = 0;
};

Screens OurScreens(const std::vector<std::string>& choices, const std::string& emulation = "VT220")
{
    Terminal t(emulation, 24, 80, 0);
    Driver driver(choices);
    twtest::PtyOptions options;
    std::string since;   // output since the last keys typed
    options.answer = [&](const std::string& output) {
        t.emulator.ProcessData(output);
        since += output;
        std::string typed;
        typed.swap(t.session.replies);
        // A screen is new once the program has written its prompt again.
        if (since.find(kPush) != std::string::npos || since.find(kMenu) != std::string::npos) {
            std::string keys = driver.Next(twtest::ScreenLines(t.screen, false));
            if (!keys.empty()) {
                since.clear();
                typed += keys;
            }
        }
        return typed;
    };
    twtest::RunOnTerminal(
        []() {
            setenv("TERM", "vt220", 1);
            execl("/usr/bin/vttest", "vttest", (char*)nullptr);
            return std::string("exec failed");
        },
        {}, options);
    return driver.screens;
}

std::string Command(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The same menu in a detached tmux of 24x80, polled until a screen holds still.
Screens TmuxScreens(const std::vector<std::string>& choices)
{
    std::string tmux = "tmux -L hly-vttest-" + std::to_string(getpid()) + " -f /dev/null ";
    Command(tmux + "new-session -d -x 80 -y 24 /usr/bin/vttest");
    Driver driver(choices);
    std::vector<std::string> previous;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // vttest answers a key at once: a screen that holds still this long after it is new.
    auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    auto still = settled;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        std::string text = Command(tmux + "capture-pane -p 2>/dev/null");
        if (text.empty())
            break;   // vttest has ended and the session with it
        std::vector<std::string> rows;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            rows.push_back(text.substr(start, end - start));
        for (std::string& row : rows)
            row.erase(row.find_last_not_of(' ') + 1);
        if (rows != previous) {
            previous = rows;
            still = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            continue;   // still drawing
        }
        if (std::chrono::steady_clock::now() < still)
            continue;
        if (std::chrono::steady_clock::now() < settled)
            continue;
        std::string keys = driver.Next(rows);
        for (char c : keys)
            Command(tmux + "send-keys " + (c == '\r' ? std::string("Enter") : std::string(1, c)));
        if (!keys.empty())
            settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    Command(tmux + "kill-server 2>/dev/null");
    return driver.screens;
}

struct MenuCase {
    const char* name;
    const char* emulation;              // tmux answers DA as a VT100 does: menus that ask follow that
    std::vector<std::string> choices;   // at each menu in turn
    // Rows (screen, row) where the emulator and tmux part ways (see the cases); all others must match.
    std::vector<std::pair<size_t, size_t>> differing;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

const size_t kWholeScreen = ~size_t(0);

class Vttest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(Vttest, ScreensMatchTmux)
{
    if (!HaveVttest())
        TW_SKIP_WITHOUT_PEER("vttest is not installed (scripts/setup installs it)");
    Screens ours = OurScreens(GetParam().choices, GetParam().emulation);
    Screens golden = TmuxScreens(GetParam().choices);
    ASSERT_FALSE(golden.empty());
    if (const char* dump = getenv("TW_VTTEST_DUMP")) {   // for a look at both sides
        FILE* f = fopen(dump, "w");
        for (size_t i = 0; i < std::max(ours.size(), golden.size()); ++i)
            fprintf(f, "=== %zu ours\n%s=== %zu tmux\n%s", i, i < ours.size() ? Joined(ours[i]).c_str() : "",
                    i, i < golden.size() ? Joined(golden[i]).c_str() : "");
        fclose(f);
    }
    ASSERT_EQ(ours.size(), golden.size());
    const auto& differing = GetParam().differing;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i].size(), golden[i].size());
        if (std::find(differing.begin(), differing.end(), std::make_pair(i, kWholeScreen)) != differing.end()) {
            EXPECT_NE(ours[i], golden[i]) << "screen " << i << " matches now";
            continue;
        }
        for (size_t r = 0; r < ours[i].size(); ++r) {
            bool listed = std::find(differing.begin(), differing.end(), std::make_pair(i, r)) != differing.end();
            if (listed)
                EXPECT_NE(ours[i][r], golden[i][r]) << "screen " << i << " row " << r << " matches now";
            else
                EXPECT_EQ(ours[i][r], golden[i][r]) << "screen " << i << " row " << r;
        }
    }
}

// Where they part, each time as the emulation's rules have it:
// - cursor screens 1-3 are vttest's passes for 132 columns; with "Enable
//   80-132 Column Switching" off DECCOLM does nothing here, not even its
//   clear and home, where tmux clears: the border and the autowrap page differ.
// - screen features 10: the origin-mode line is on the bottom row here, as
//   the page asks, and on row 2 in tmux.
// - character sets: the British set shows "£" for "#" (row 7); tmux keeps "#".
// - VT220 features: the 8-bit control reply works here and fails in tmux
//   (screen 0 row 9); DECSTR homes the cursor here (the mode reset does), so
//   screen 2's prompt lands on the top row (rows 0 and 5).
// - VT220 screen display, screens 1 and 3: the protected areas (DECSCA) survive
//   the selective erases here and leave the solid box the page asks for;
//   tmux has no protection and erases or keeps the wrong cells.
// - VT102 editing, screens 9 and 10: text written in insert mode past the
//   last column keeps overwriting it here, tmux wraps it onto row 1.
// - VT100 on the VT220 pages: no ECH (screen 0) and no selective erase
//   (screen 3), which tmux does; the VT220 controls it lacks are read to their
//   end, so the 8-bit control, DECSTR and DECSCA pages match tmux's.
INSTANTIATE_TEST_SUITE_P(
    Menus, Vttest,
    ::testing::Values(MenuCase{"cursor", "VT220", {"1"}, {{1, kWholeScreen}, {2, kWholeScreen}, {3, kWholeScreen}}},
                      MenuCase{"screen", "VT220", {"2"}, {{10, 1}, {10, 23}}},
                      MenuCase{"character_sets", "VT102", {"3"}, {{0, 7}}},
                      MenuCase{"vt220", "VT220", {"11", "1", "3", "6"}, {{0, 9}, {2, 0}, {2, 5}}},
                      MenuCase{"vt102_editing", "VT220", {"8"}, {{9, 1}, {10, 1}}},
                      MenuCase{"vt220_display", "VT220", {"11", "1", "2", "3", "4"},
                               {{1, kWholeScreen}, {3, kWholeScreen}}},
                      MenuCase{"vt220_vt100", "VT100", {"11", "1", "3", "6"}, {}},
                      MenuCase{"vt220_xterm", "Xterm", {"11", "1", "3", "6"}, {{0, 9}, {2, 0}, {2, 5}}},
                      MenuCase{"vt220_display_vt100", "VT100", {"11", "1", "2", "3", "4"},
                               {{0, kWholeScreen}, {3, kWholeScreen}}},
                      MenuCase{"vt220_display_xterm", "Xterm", {"11", "1", "2", "3", "4"},
                               {{1, kWholeScreen}, {3, kWholeScreen}}}),
                         twtest::NameOfCase());

}  // namespace

namespace {

struct ReportCase {
    const char* name;
    const char* emulation;
    std::vector<std::string> choices;   // a menu, then its tests
    std::vector<std::string> shown;     // what vttest prints of the replies, or the texts its pages ask for
    std::vector<std::string> absent;    // texts a wrong terminal shows there
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class VttestReports : public ::testing::TestWithParam<ReportCase> {};

// The replies as vttest prints them, and pages checked against what vttest
// itself says they must show.
TEST_P(VttestReports, PagesShowWhatTheTestAsks)
{
    if (!HaveVttest())
        TW_SKIP_WITHOUT_PEER("vttest is not installed (scripts/setup installs it)");
    std::string all;
    for (const auto& screen : OurScreens(GetParam().choices, GetParam().emulation))
        all += Joined(screen) + "=====\n";
    for (const std::string& text : GetParam().shown)
        EXPECT_NE(all.find(text), std::string::npos) << text << "\nin\n" << all;
    for (const std::string& text : GetParam().absent)
        EXPECT_EQ(all.find(text), std::string::npos) << text << "\nin\n" << all;
}

// DSR, DA, secondary DA and (VT102 only: VT220 has no DECREQTPARM) the terminal parameters.
INSTANTIATE_TEST_SUITE_P(
    Menu6, VttestReports,
    ::testing::Values(ReportCase{"vt220", "VT220", {"6", "3", "4", "5"},
                                 {"<27> [ 0 n  -- means \"TERMINAL OK\"", "<27> [ 5 ; 1 R  -- OK",
                                  "<27> [ ? 6 2 ; 1 ; 2 ; 6 ; 7 ; 8 ; 9 c", "<27> [ > 1 ; 1 0 ; 0 c"},
                                 {}},
                      ReportCase{"xterm", "Xterm", {"6", "5"}, {"<27> [ > 1 ; 1 3 6 ; 0 c"}, {}},
                      ReportCase{"vt102", "VT102", {"6", "4", "7"},
                                 {"<27> [ ? 1 ; 2 c", "<27> [ 2 ; 1 ; 1 ; 1 2 0 ; 1 2 0 ; 1 ; 0 x",
                                  "<27> [ 3 ; 1 ; 1 ; 1 2 0 ; 1 2 0 ; 1 ; 0 x"},
                                 {}}),
    twtest::NameOfCase());

const char kLatin1Row[] = "\u00a0\u00a1\u00a2\u00a3\u00a4\u00a5\u00a6\u00a7\u00a8\u00a9\u00aa\u00ab\u00ac\u00ad"
                          "\u00ae\u00af\u00b0\u00b1\u00b2\u00b3\u00b4\u00b5\u00b6\u00b7\u00b8\u00b9\u00ba\u00bb"
                          "\u00bc\u00bd\u00be\u00bf";

// - cursor reports in origin mode count from the region's top (6.3);
// - the British set in G0 and G1 of a VT100, and nothing printed of the G2
//   and G3 designations it has no sets for (3);
// - ISO Latin-1 ("A" with NRC mode off) invoked by locking and single
//   shifts on a VT220 (locking shifts on an Xterm too): both halves of each
//   row show the same Latin-1 signs, and the single-shift table shows each
//   code's sign, DEL's too.
INSTANTIATE_TEST_SUITE_P(
    Pages, VttestReports,
    ::testing::Values(
        ReportCase{"origin_mode_report_vt100", "VT100", {"6", "3"}, {"<27> [ 5 ; 1 R  -- OK"}, {"Ignores origin mode"}},
        ReportCase{"origin_mode_report_xterm", "Xterm", {"6", "3"}, {"<27> [ 5 ; 1 R  -- OK"}, {"Ignores origin mode"}},
        ReportCase{"character_sets_vt100", "VT100", {"3"},
                  {"          !\"\u00a3$%&'()*+,-./0123456789:;<=>?       !\"\u00a3$%&'()*+,-./0123456789:;<=>?"},
                  {"BB"}},
        ReportCase{"locking_shifts_vt220", "VT220", {"3", "10"},
                  {std::string(" ") + kLatin1Row + "   " + kLatin1Row}, {"!\"\u00a3$"}},
        ReportCase{"locking_shifts_xterm", "Xterm", {"3", "10"},
                  {std::string(" ") + kLatin1Row + "   " + kLatin1Row}, {"!\"\u00a3$"}},
        ReportCase{"single_shifts_vt220", "VT220", {"3", "11"}, {"33: (\u00a1)", "63: (\u00bf)", "127: (\u00ff)"},
                  {"33: (!)"}}),
    twtest::NameOfCase());

}  // namespace
