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

#include "support/temp_dir.h"

namespace {

// One exchange with the program: wait until the transcript shows `waitFor`
// (after what earlier steps matched), then type `type` and send it
// `signal` when not 0.
struct Step {
    std::string waitFor;
    std::string type;
    int signal = 0;
};

struct PtyRun {
    std::string transcript;  // everything the terminal showed
    std::string report;      // what the child handed back
    std::string modesAfter;  // the terminal's modes once the child has gone
    int status = -1;
};

void WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

std::string ModesOf(int fd)
{
    struct termios t;
    bool echo = fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO);
    bool canonical = fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON);
    return std::string(echo ? "echo" : "noecho") + (canonical ? ",icanon" : ",raw");
}

std::string EchoState()
{
    int fd = open("/dev/tty", O_RDONLY);
    std::string modes = ModesOf(fd);
    if (fd >= 0)
        close(fd);
    return modes;
}

// Runs `child` in a new process whose controlling terminal is a fresh pty,
// driving the terminal side with `steps`.
PtyRun RunOnTerminal(const std::function<std::string()>& child, const std::vector<Step>& steps)
{
    PtyRun run;
    int reportPipe[2];
    if (pipe(reportPipe) != 0)
        return run;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        close(reportPipe[0]);
        std::string report = child();
        WriteAll(reportPipe[1], report);
        _exit(0);
    }
    close(reportPipe[1]);
    if (pid < 0)
        return run;
    // Held open so that the terminal's modes outlive the child.
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);

    size_t step = 0, matchedUpTo = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool exited = false;
    auto readOutput = [&](int timeout) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, timeout) <= 0)
            return false;
        char buffer[1024];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        run.transcript.append(buffer, size_t(n));
        return true;
    };
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        while (step < steps.size()) {
            size_t at = run.transcript.find(steps[step].waitFor, matchedUpTo);
            if (at == std::string::npos)
                break;
            matchedUpTo = at + steps[step].waitFor.size();
            WriteAll(master, steps[step].type);
            if (steps[step].signal != 0)
                kill(pid, steps[step].signal);
            ++step;
        }
        // The terminal stays open here, so the child's end shows only as
        // its exit.
        if (!readOutput(100))
            exited = waitpid(pid, &run.status, WNOHANG) == pid;
    }
    while (readOutput(0)) {
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &run.status, 0);
    }
    run.modesAfter = ModesOf(terminal);
    if (terminal >= 0)
        close(terminal);
    char buffer[1024];
    ssize_t n;
    while ((n = read(reportPipe[0], buffer, sizeof buffer)) > 0)
        run.report.append(buffer, size_t(n));
    close(reportPipe[0]);
    close(master);
    return run;
}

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
            return LineReport(ok, answer) + "|" + EchoState();
        },
        {{"Password: ", "s3cr3t-Pa55\n"}});
    EXPECT_EQ(run.report, "ok|s3cr3t-Pa55|secure|echo,icanon");
    EXPECT_EQ(run.transcript.find("s3cr3t"), std::string::npos) << run.transcript;
    // The prompt writes the line feed the user's Enter did not echo.
    EXPECT_NE(run.transcript.find("Password: \r\n"), std::string::npos) << run.transcript;
}

// Ctrl-C, a kill or a hang-up during a secret prompt ends the program as
// the signal would, with the echo it found.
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
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [] {
                VString answer;
                ConsolePromptLine("Password: ", &answer, kPromptNoEcho, '*', false);
                return std::string("returned");
            },
            {c.step});
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal)
            << c.name << " status " << run.status;
        EXPECT_EQ("", run.report) << c.name;
        EXPECT_EQ("echo,icanon", run.modesAfter) << c.name;
    }

    // A handler of the program's own still runs, after the modes are back.
    PtyRun handled = RunOnTerminal(
        [] {
            static volatile sig_atomic_t seen = 0;
            signal(SIGTERM, [](int) {
                seen = 1;
                ssize_t n = write(1, "[handled]", 9);
                (void)n;
            });
            VString answer;
            bool ok = ConsolePromptLine("Password: ", &answer, kPromptNoEcho, '*', false);
            return LineReport(ok, answer) + "|" + (seen ? "handled" : "missed") + "|" +
                   EchoState();
        },
        {{"Password: ", "", SIGTERM}, {"[handled]", "late\n"}});
    EXPECT_EQ("ok|late|secure|handled|echo,icanon", handled.report) << handled.transcript;
}

TEST(ConsolePrompt, LineAnswers)
{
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
        {"long answer split at 255",
         [] {
             VString first, second;
             ConsolePromptLine("First: ", &first, 0, 0, false);
             ConsolePromptLine("Second: ", &second, 0, 0, false);
             return std::string(first.GetString()) + "|" + second.GetString();
         },
         {{"First: ", longLine + "\n"}},
         longLine.substr(0, 255) + "|" + longLine.substr(255)},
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
             VString answer("old");
             bool ok = ConsolePromptLine("Host: ", &answer, 0, 0, true);
             return LineReport(ok, answer);
         },
         {{"Host: ", "\n"}},
         "ok||normal"},
        {"end of input",
         [] {
             VString answer("old");
             bool ok = ConsolePromptLine("Password: ", &answer, kPromptNoEcho, 0, false);
             return LineReport(ok, answer) + "|" + EchoState();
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
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(run.transcript.find("Host: ", first + 1), std::string::npos) << run.transcript;
}

TEST(ConsolePrompt, ChoosingAnOption)
{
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
            [prompt] { return std::to_string(ConsoleChooseOption(prompt)) + "|" + EchoState(); },
            c.steps);
        EXPECT_EQ(run.report, c.report) << c.name << "\n" << run.transcript;
    }
    // A rejected key is echoed by the prompt, and the prompt comes again on
    // a new line.
    PtyRun run = RunOnTerminal([prompt] { return std::to_string(ConsoleChooseOption(prompt)); },
                               {{prompt, "x"}, {prompt, "n"}});
    EXPECT_NE(run.transcript.find(std::string(prompt) + "x\r\n" + prompt + "n\r\n"),
              std::string::npos)
        << run.transcript;
}

TEST(ConsolePrompt, KeysKeepTheCaseOfTheList)
{
    struct Case {
        const char* keys;
        std::string typed;
        std::string report;
    } cases[] = {
        {"yn", "Y", "121"},   // 'y'
        {"YN", "n", "78"},    // 'N'
        {"ab", "\x1b", "27"},
        {"ab", "\x03", "3"},  // arrives as a character: ISIG is left on, so use it raw
    };
    for (const Case& c : cases) {
        PtyRun run = RunOnTerminal(
            [&c] {
                if (c.typed == "\x03") {
                    // Ctrl-C reaches the program as a character only without signals.
                    struct termios t;
                    int fd = open("/dev/tty", O_RDWR);
                    tcgetattr(fd, &t);
                    t.c_lflag &= ~ISIG;
                    tcsetattr(fd, TCSANOW, &t);
                    close(fd);
                }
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
    for (const char* prompt : none)
        EXPECT_EQ(ConsoleChooseOption(prompt), -1) << (prompt ? prompt : "null");
    // An option may close the prompt; a "[" among the last two characters
    // ends the scan with the options found so far.
    PtyRun last = RunOnTerminal([] { return std::to_string(ConsoleChooseOption("[A] or [B]")); },
                                {{"[A] or [B]", "b"}});
    EXPECT_EQ(last.report, "1");
    PtyRun cut = RunOnTerminal([] { return std::to_string(ConsoleChooseOption("[A] or [B")); },
                               {{"[A] or [B", "b"}, {"[A] or [B", "a"}});
    EXPECT_EQ(cut.report, "0");
}

TEST(ConsolePrompt, StandardStreamsReadAFileWithoutTouchingTheTerminal)
{
    twtest::TempDir dir("prompt");
    std::string input = dir.Write("input.txt", "q\n\nsecret line\nrest");
    PtyRun run = RunOnTerminal(
        [&input] {
            std::string before = EchoState();
            freopen(input.c_str(), "r", stdin);
            SetUseStandardStreams(1);
            int key = ConsolePromptKey("Key? ", "Q");
            VString line;
            // The line feed after the key and the blank line are empty
            // answers, asked again.
            bool ok = ConsolePromptLine("Line: ", &line, kPromptNoEcho, 0, false);
            VString last;
            bool ok2 = ConsolePromptLine("Last: ", &last, 0, 0, false);
            VString none;
            bool ok3 = ConsolePromptLine("More: ", &none, 0, 0, false);
            int noKey = ConsolePromptKey("Key? ", "Q");
            int noOption = ConsoleChooseOption("[Y]es, [N]o? ");
            fflush(stdout);
            return std::to_string(key) + "|" + LineReport(ok, line) + "|" +
                   LineReport(ok2, last) + "|" + LineReport(ok3, none) + "|" +
                   std::to_string(noKey) + "|" + std::to_string(noOption) + "|" + before + "|" +
                   EchoState();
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
    EXPECT_EQ(run.report, "17,15,7");
    EXPECT_NE(run.transcript.find("dir has 12 files\r\n"), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find("error e1040004\r\n"), std::string::npos) << run.transcript;
    EXPECT_NE(run.transcript.find("ab    |"), std::string::npos) << run.transcript;
}

}  // namespace
