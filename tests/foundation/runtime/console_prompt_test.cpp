/*
 * Runs the console prompt functions in a child process on a pseudo-terminal and checks their
 * results, the terminal's transcript and the modes left behind. The lambda given to RunOnTerminal
 * is the child's body, and the string it returns comes back as run.report. Each Step names the
 * text to wait for, then what to type or which signal to send, so input arrives only once the
 * prompt is showing. Calls that fail before reading anything are made directly in the test
 * process.
 */
#include "foundation/runtime/console_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace {

using twtest::PtyRun;
using twtest::RunOnTerminal;
using twtest::Step;
using twtest::TerminalModesNow;

// The child hands back only a string, so the outcome is flattened into one: a plain "anna" gives
// "ok|anna|normal". The last field comes from the answer itself, which a no-echo prompt marks
// secure even when input ended.
std::string LineReport(bool ok, const VString& answer)
{
    return std::string(ok ? "ok" : "ended") + "|" + answer.GetString() + "|" +
           (answer.IsSecure() ? "secure" : "normal");
}

TEST(ConsolePrompt, PasswordIsTypedWithoutEchoAndEchoComesBack)
{
    PtyRun run = RunOnTerminal(
        [] {
            VString answer;
            bool ok = ConsolePromptLine("Password: ", &answer, kPromptNoEcho, '*', false);
            return LineReport(ok, answer) + "|" + TerminalModesNow();
        },
        {{"Password: ", "s3cr3t-Pa55\n"}});
    // The modes in the last two fields are read inside the child right after the call, so it is
    // the prompt that has put the echo back, not the end of the process.
    EXPECT_EQ(run.report, "ok|s3cr3t-Pa55|secure|echo,icanon");
    EXPECT_EQ(run.transcript.find("s3cr3t"), std::string::npos) << run.transcript;
    // The prompt writes the line feed the user's Enter did not echo.
    EXPECT_NE(run.transcript.find("Password: \r\n"), std::string::npos) << run.transcript;
}

// Ctrl-C, Ctrl-\, a kill, a timer or a hang-up during a secret prompt ends
// the program as the signal would, with the echo it found.
TEST(ConsolePrompt, SignalsDuringASecretPromptRestoreTheTerminal)
{
#if defined(__SANITIZE_THREAD__)
    // The prompt runs in a child forked from this multi-threaded process;
    // ThreadSanitizer switches its interceptors off in such a child, so the
    // signals it holds back for the handler are never delivered.
    GTEST_SKIP() << "signals are not delivered in a forked child under ThreadSanitizer";
#endif
    struct Case {
        const char* name;
        Step step;
        int signal;
    } cases[] = {
        {"Ctrl-C", {"Password: ", "\x03"}, SIGINT},
        {"SIGTERM", {"Password: ", "", SIGTERM}, SIGTERM},
        {"SIGHUP", {"Password: ", "", SIGHUP}, SIGHUP},
        {"Ctrl-\\", {"Password: ", "\x1c"}, SIGQUIT},
        {"SIGUSR1", {"Password: ", "", SIGUSR1}, SIGUSR1},
        {"SIGALRM", {"Password: ", "", SIGALRM}, SIGALRM},
        {"a real-time signal", {"Password: ", "", SIGRTMIN + 2}, SIGRTMIN + 2},
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [] {
                VString answer;
                ConsolePromptLine("Password: ", &answer, kPromptNoEcho, '*', false);
                // Reached only if the prompt outlives the signal; the empty report expected below
                // shows that the child died inside the call.
                return std::string("returned");
            },
            {c.step});
        // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the order. A child that caught
        // the signal and left through exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal)
            << c.name << " status " << run.status;
        EXPECT_EQ("", run.report) << c.name;
        // The child is dead and cannot report its modes, so they are taken from the terminal after
        // the run.
        EXPECT_EQ("echo,icanon", run.modesAfter) << c.name;
    }

    // A handler of the program's own still runs, after the modes are back.
    PtyRun handled = RunOnTerminal(
        [] {
            // Static because a lambda used as a signal handler cannot capture locals, and volatile
            // sig_atomic_t because that is a type a handler may write.
            static volatile sig_atomic_t seen = 0;
            signal(SIGTERM, [](int) {
                seen = 1;
                // write may be called from a signal handler, where printf may not. The text
                // doubles as the cue that the second step waits for.
                ssize_t n = write(1, "[handled]", 9);
                (void)n;
            });
            VString answer;
            bool ok = ConsolePromptLine("Password: ", &answer, kPromptNoEcho, '*', false);
            return LineReport(ok, answer) + "|" + (seen ? "handled" : "missed") + "|" +
                   TerminalModesNow();
        },
        {{"Password: ", "", SIGTERM}, {"[handled]", "late\n"}});
    // "late" is typed only after "[handled]" has appeared, so this answer shows that the prompt
    // goes on reading once the handler returns, still without echo and as a secure string.
    EXPECT_EQ("ok|late|secure|handled|echo,icanon", handled.report) << handled.transcript;
}

TEST(ConsolePrompt, LineAnswers)
{
    // Longer than the 255 characters an answer can hold. The letters cycle, so a cut one place off
    // changes the last letter: index 254 holds 'u' (254 % 26 = 20) and index 255 holds 'v'.
    std::string longLine(300, 'a');
    for (size_t i = 0; i < longLine.size(); ++i)
        longLine[i] = char('a' + i % 26);
    struct Case {
        const char* name;
        std::function<std::string()> child;
        std::vector<Step> steps;
        std::string report;
    } cases[] = {
        {"echoed answer",
         [] {
             VString answer;
             bool ok = ConsolePromptLine("Name: ", &answer, 0, 0, false);
             return LineReport(ok, answer);
         },
         {{"Name: ", "anna\n"}},
         "ok|anna|normal"},
        {"carriage return before the line feed stays",
         [] {
             VString answer;
             bool ok = ConsolePromptLine("Name: ", &answer, 0, 0, false);
             return LineReport(ok, answer);
         },
         {{"Name: ", "anna\x16\r\n"}},  // Ctrl-V: take the CR literally
         "ok|anna\r|normal"},
        {"long answer cut at 255, the rest dropped",
         [] {
             // Both prompts share one child, so any of the 45 surplus characters left unread would
             // turn up in the second answer.
             VString first, second;
             ConsolePromptLine("First: ", &first, 0, 0, false);
             ConsolePromptLine("Second: ", &second, 0, 0, false);
             return std::string(first.GetString()) + "|" + second.GetString();
         },
         {{"First: ", longLine + "\n"}, {"Second: ", "next\n"}},
         longLine.substr(0, 255) + "|next"},
        {"answer of exactly 255 keeps the next line",
         [] {
             // Here the answer fills the limit and only its line feed is left over. Dropping the
             // rest must stop at that line feed, or "next" would be lost with it.
             VString first, second;
             ConsolePromptLine("First: ", &first, 0, 0, false);
             ConsolePromptLine("Second: ", &second, 0, 0, false);
             return std::to_string(first.GetLength()) + "|" + second.GetString();
         },
         {{"First: ", longLine.substr(0, 255) + "\n"}, {"Second: ", "next\n"}},
         "255|next"},
        {"empty answer asked again",
         [] {
             VString answer;
             bool ok = ConsolePromptLine("Host: ", &answer, 0, 0, false);
             return LineReport(ok, answer);
         },
         {{"Host: ", "\n"}, {"Host: ", "\n"}, {"Host: ", "example\n"}},
         "ok|example|normal"},
        {"empty answer allowed",
         [] {
             // Filled beforehand to show that an accepted empty line replaces the old text instead
             // of leaving it.
             VString answer("old");
             bool ok = ConsolePromptLine("Host: ", &answer, 0, 0, true);
             return LineReport(ok, answer);
         },
         {{"Host: ", "\n"}},
         "ok||normal"},
        {"end of input",
         [] {
             // Ctrl-D on an empty line is end of input, not an empty answer: the call returns
             // false, the old text is gone and the echo is back.
             VString answer("old");
             bool ok = ConsolePromptLine("Password: ", &answer, kPromptNoEcho, 0, false);
             return LineReport(ok, answer) + "|" + TerminalModesNow();
         },
         {{"Password: ", "\x04"}},
         "ended||secure|echo,icanon"},
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(c.child, c.steps);
        EXPECT_EQ(run.report, c.report) << c.name << "\n" << run.transcript;
    }
}

TEST(ConsolePrompt, EmptyAnswersRepeatThePrompt)
{
    PtyRun run = RunOnTerminal(
        [] {
            VString answer;
            ConsolePromptLine("Host: ", &answer, 0, 0, false);
            return std::string(answer.GetString());
        },
        {{"Host: ", "\n"}, {"Host: ", "h\n"}});
    EXPECT_EQ(run.report, "h");
    size_t first = run.transcript.find("Host: ");
    // An assertion, not an expectation, because npos + 1 wraps to 0 and the search below would
    // then start from the beginning.
    ASSERT_NE(first, std::string::npos);
    // Starting one past the first match keeps the same prompt from being counted twice.
    EXPECT_NE(run.transcript.find("Host: ", first + 1), std::string::npos) << run.transcript;
}

TEST(ConsolePrompt, ChoosingAnOption)
{
    // The result is the option's position in this text, counted from 0: Y gives 0, N gives 1, and
    // Escape gives -1.
    const char* prompt = "  [Y]es, [N]o? ";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string report;
    } cases[] = {
        {"lower case picks the option", {{prompt, "n"}}, "1|echo,icanon"},
        {"upper case", {{prompt, "Y"}}, "0|echo,icanon"},
        {"other key asks again", {{prompt, "x"}, {prompt, "y"}}, "0|echo,icanon"},
        {"escape", {{prompt, "\x1b"}}, "-1|echo,icanon"},
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [prompt] { return std::to_string(ConsoleChooseOption(prompt)) + "|" + TerminalModesNow(); },
            c.steps);
        EXPECT_EQ(run.report, c.report) << c.name << "\n" << run.transcript;
    }
    // A rejected key is echoed by the prompt, and the prompt comes again on
    // a new line.
    PtyRun run = RunOnTerminal([prompt] { return std::to_string(ConsoleChooseOption(prompt)); },
                               {{prompt, "x"}, {prompt, "n"}});
    // The accepted key is echoed with a line break too, which is why the expected text ends in "n"
    // and a new line.
    EXPECT_NE(run.transcript.find(std::string(prompt) + "x\r\n" + prompt + "n\r\n"),
              std::string::npos)
        << run.transcript;
}

TEST(ConsolePrompt, KeysKeepTheCaseOfTheList)
{
    // The report is the character code returned. A match yields the character as spelled in keys,
    // so typing "Y" against "yn" gives 121 for 'y', not 89. Escape and Ctrl-C come back as 27 and
    // 3 although no list contains them.
    struct Case {
        const char* keys;
        std::string typed;
        std::string report;
    } cases[] = {
        {"yn", "Y", "121"},   // 'y'
        {"YN", "n", "78"},    // 'N'
        {"ab", "\x1b", "27"},
        {"ab", "\x03", "3"},  // a key, not SIGINT, while the prompt reads
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [&c] {
                return std::to_string(ConsolePromptKeyWithText("Host key changed.", "Accept? ",
                                                               c.keys));
            },
            {{"Accept? ", c.typed}});
        EXPECT_EQ(run.report, c.report) << c.keys << "\n" << run.transcript;
        EXPECT_NE(run.transcript.find("\r\nHost key changed.\r\nAccept? "), std::string::npos)
            << run.transcript;
    }
}

TEST(ConsolePrompt, OptionScanStopsAtTheFirstBracketThatIsNoOption)
{
    // These return before reading anything, so they run in this process.
    const char* none[] = {"[Save] [Y]es, [N]o? ", "No options here", "[Y", "x[Y", "ab", "",
                          nullptr};
    // Streaming a null char pointer is undefined, so the null case is given a name for the
    // message.
    for (const char* prompt : none)
        EXPECT_EQ(ConsoleChooseOption(prompt), -1) << (prompt ? prompt : "null");
    // An option may close the prompt; a "[" among the last two characters
    // ends the scan with the options found so far.
    PtyRun last = RunOnTerminal([] { return std::to_string(ConsoleChooseOption("[A] or [B]")); },
                                {{"[A] or [B]", "b"}});
    EXPECT_EQ(last.report, "1");
    // "[B" lacks its closing bracket, so A is the only option: 'b' is refused, the prompt comes
    // again and 'a' returns 0. In the prompt above, the "[" is third from the end and still
    // counts.
    PtyRun cut = RunOnTerminal([] { return std::to_string(ConsoleChooseOption("[A] or [B")); },
                               {{"[A] or [B", "b"}, {"[A] or [B", "a"}});
    EXPECT_EQ(cut.report, "0");
}

TEST(ConsolePrompt, StandardStreamsReadAFileWithoutTouchingTheTerminal)
{
    twtest::TempDir dir("prompt");
    // The last line has no line feed, so "rest" must be accepted as an answer that ends with the
    // file.
    std::string input = dir.Write("input.txt", "q\n\nsecret line\nrest");
    PtyRun run = RunOnTerminal(
        [&input] {
            std::string before = TerminalModesNow();
            // Only standard input moves to the file; standard output stays on the terminal, so the
            // transcript still records the prompts.
            freopen(input.c_str(), "r", stdin);
            SetUseStandardStreams(1);
            // The file holds a lower-case q and the list an upper-case one, so the result is 81,
            // the code of 'Q'.
            int key = ConsolePromptKey("Key? ", "Q");
            VString line;
            // The line feed after the key and the blank line are empty
            // answers, asked again.
            bool ok = ConsolePromptLine("Line: ", &line, kPromptNoEcho, 0, false);
            VString last;
            bool ok2 = ConsolePromptLine("Last: ", &last, 0, 0, false);
            VString none;
            // "rest" was the end of the file, so from here on each call meets end of input: the
            // line prompt returns false and the two key prompts return -1.
            bool ok3 = ConsolePromptLine("More: ", &none, 0, 0, false);
            int noKey = ConsolePromptKey("Key? ", "Q");
            int noOption = ConsoleChooseOption("[Y]es, [N]o? ");
            fflush(stdout);
            return std::to_string(key) + "|" + LineReport(ok, line) + "|" +
                   LineReport(ok2, last) + "|" + LineReport(ok3, none) + "|" +
                   std::to_string(noKey) + "|" + std::to_string(noOption) + "|" + before + "|" +
                   TerminalModesNow();
        },
        {});
    EXPECT_EQ(run.report,
              "81|ok|secret line|secure|ok|rest|normal|ended||normal|-1|-1|echo,icanon|echo,icanon");
    // Standard output is the terminal here: the prompts went there, and
    // no line feed for an echo that was never turned off.
    EXPECT_NE(run.transcript.find("\r\nKey? q\r\nLine: Line: Line: Last: More: "), std::string::npos)
        << run.transcript;
}

TEST(ConsolePrompt, PrintfFormsWriteTheirStreams)
{
    PtyRun run = RunOnTerminal(
        [] {
            int a = ConsolePrintf("%1!s! has %2!u! files%n", "dir", uintptr_t(12));
            int b = ConsoleErrorPrintf("error %1!08x!%n", uintptr_t(0xE1040004));
            int c = TerminalPrintf("%1!-6s!|", "ab");
            return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
        },
        {});
    // The counts take the line break as one character although the terminal shows two: "dir has 12
    // files" is 16 plus 1, "error e1040004" is 14 plus 1, and "ab" padded to 6 with the bar is 7.
    EXPECT_EQ(run.report, "17,15,7");
    EXPECT_NE(run.transcript.find("dir has 12 files\r\n"), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find("error e1040004\r\n"), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find("ab    |"), std::string::npos) << run.transcript;
}

}  // namespace
