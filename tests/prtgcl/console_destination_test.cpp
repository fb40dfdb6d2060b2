// The console tool's report destination, with its streams put on a pipe or
// on a pseudo-terminal for the length of one test.
#include "prtgcl/app/console_destination.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QTimer>

#include <cstdio>
#include <string>

#include "../foundation/qt_test_loop.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/console_prompt.h"

namespace {

// Puts descriptor `fd` on a new pipe or terminal; Take() reads what was written.
class CapturedStream {
public:
    CapturedStream(int fd, bool terminal) : m_fd(fd)
    {
        fflush(nullptr);
        m_saved = dup(fd);
        if (terminal) {
            EXPECT_EQ(openpty(&m_read, &m_write, nullptr, nullptr, nullptr), 0);
        } else {
            int ends[2];
            EXPECT_EQ(pipe(ends), 0);
            m_read = ends[0];
            m_write = ends[1];
        }
        dup2(m_write, fd);
    }
    ~CapturedStream()
    {
        fflush(nullptr);
        dup2(m_saved, m_fd);
        close(m_saved);
        close(m_write);
        close(m_read);
    }
    int TerminalSide() const { return m_write; }
    std::string Take()
    {
        fflush(nullptr);
        std::string text;
        struct pollfd ready = {m_read, POLLIN, 0};
        char buffer[4096];
        while (poll(&ready, 1, 100) > 0) {
            ssize_t n = read(m_read, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
        return text;
    }

private:
    int m_fd;
    int m_saved = -1;
    int m_read = -1;
    int m_write = -1;
};

// A line of the program's own: what the destination itself makes of it.
void Report(VConsoleDestination& destination, int32_t topic, const char* text)
{
    VReportMessageParams message(0x61050046);
    message.AddTextArgument(text);
    message.SetTopic(topic);
    destination.Report(&message);
}

TEST(ConsoleDestination, WritesTheAcceptedTopicsUnchangedToTheChosenStream)
{
    VConsoleDestination destination;
    destination.AddTopic(100, "CRITICAL");
    destination.AddTopic(102, "INFORMATION");
    CapturedStream out(1, false);
    CapturedStream err(2, false);

    Report(destination, 100, "before the switch");
    destination.UseStandardOutput();
    Report(destination, 102, "100% of %1 done");
    Report(destination, 103, "log file only");
    Report(destination, 101, "topic never added");
    EXPECT_EQ(err.Take(), "before the switch\n");
    EXPECT_EQ(out.Take(), "100% of %1 done\n");
}

// A remote file name or server reply in a report line cannot drive the
// terminal: escape sequences (7-bit and C1) are shown, line breaks kept.
TEST(ConsoleDestination, ControlCharactersOfALineAreShownNotObeyed)
{
    VConsoleDestination destination;
    destination.AddTopic(102, "INFORMATION");
    destination.UseStandardOutput();
    CapturedStream out(1, false);
    Report(destination, 102, "-rw-r--r-- 1 u g 0 evil\x1b]2;owned\x07\xc2\x9b" "2J\r\nnext caf\xc3\xa9");
    EXPECT_EQ(out.Take(), "-rw-r--r-- 1 u g 0 evil\\x1b]2;owned\\x07\\x9b2J\r\nnext caf\xc3\xa9\n");
}

TEST(ConsoleDestination, ProgressOnlyOnATerminalAndErasedBeforeTheNextLine)
{
    struct Case {
        const char* name;
        bool terminal;
        bool enabled;
        std::string shown;
    };
    const Case cases[] = {
        {"terminal", true, true, "\r1 of 4 transferred (25%)\x1b[K\r\x1b[Kdone\r\n"},
        {"quiet", true, false, "done\r\n"},
        {"redirected", false, true, "done\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VConsoleDestination destination;
        destination.AddTopic(102, "INFORMATION");
        destination.UseStandardOutput();
        destination.EnableProgress(c.enabled);
        CapturedStream out(1, c.terminal);
        EXPECT_EQ(destination.ShowsProgress(), c.terminal && c.enabled);
        destination.ShowProgress("1 of 4 transferred (25%)");
        Report(destination, 102, "done");
        EXPECT_EQ(out.Take(), c.shown);
    }
}

TEST(ConsoleDestination, PutsTheTerminalsOutputModesBackAfterEachLine)
{
    VConsoleDestination destination;
    destination.AddTopic(100, "CRITICAL");
    CapturedStream err(2, true);
    // As a prompt may leave it: no output processing.
    struct termios modes;
    ASSERT_EQ(tcgetattr(err.TerminalSide(), &modes), 0);
    modes.c_oflag &= ~OPOST;
    ASSERT_EQ(tcsetattr(err.TerminalSide(), TCSANOW, &modes), 0);

    Report(destination, 100, "two\nlines");
    EXPECT_EQ(err.Take(), "two\r\nlines\r\n");
    struct termios after;
    ASSERT_EQ(tcgetattr(err.TerminalSide(), &after), 0);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
}

}  // namespace

// A run's per-file lines wait for the end of the event loop's pass and then
// leave together, in their order; a warning is written at once, after the
// lines that wait, and so is a prompt's text.
TEST(ConsoleDestination, LinesThatMayWaitLeaveWhenThePassEndsOrALineMayNot)
{
    twtest::QtApp();
    VConsoleDestination destination;
    destination.AddTopic(101, "WARNING");
    destination.AddTopic(102, "INFORMATION");
    destination.UseStandardOutput();
    destination.LetTopicWait(102);
    CapturedStream out(1, false);
    std::string waiting, atTheWarning, atThePrompt;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        Report(destination, 102, "first");
        Report(destination, 102, "second");
        waiting = out.Take();
        Report(destination, 101, "a warning");
        atTheWarning = out.Take();
        Report(destination, 102, "listed");
        ConsolePrintf("%1!s!", "Continue? ");
        atThePrompt = out.Take();
        Report(destination, 102, "last");
        ran = true;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran; })) << "the posted call never ran";
    twtest::UntilQueuedRan();
    EXPECT_EQ(waiting, "");
    EXPECT_EQ(atTheWarning, "first\nsecond\na warning\n");
    EXPECT_EQ(atThePrompt, "listed\nContinue? ");
    EXPECT_EQ(out.Take(), "last\n");
}

// Without a running loop (start-up, the end of the run) nothing waits.
TEST(ConsoleDestination, OutsideTheLoopEveryLineIsWrittenAtOnce)
{
    VConsoleDestination destination;
    destination.AddTopic(102, "INFORMATION");
    destination.UseStandardOutput();
    destination.LetTopicWait(102);
    CapturedStream out(1, false);
    Report(destination, 102, "summary");
    EXPECT_EQ(out.Take(), "summary\n");
}
