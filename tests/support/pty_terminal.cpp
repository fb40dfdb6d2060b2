/*
 * Forks a child on a new pty, plays a list of steps at it and gathers the results. One loop in the
 * parent drives it: output read from the master grows the transcript, a step whose text has
 * appeared is typed or signalled, and when a read brings nothing the child's exit is polled. After
 * the exit or the 20-second deadline the remaining output is drained, then the terminal's modes
 * and the report, which travels over a separate pipe, are collected.
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace twtest {

namespace {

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

}  // namespace

// A descriptor that is negative or no terminal gives "noecho,raw", the same text as a terminal
// with both modes off.
std::string ModesOf(int fd)
{
    struct termios t;
    bool echo = fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO);
    bool canonical = fd >= 0 && tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON);
    return std::string(echo ? "echo" : "noecho") + (canonical ? ",icanon" : ",raw");
}

std::string TerminalModesNow()
{
    int fd = open("/dev/tty", O_RDONLY);
    std::string modes = ModesOf(fd);
    if (fd >= 0)
        close(fd);
    return modes;
}

PtyRun RunOnTerminal(const std::function<std::string()>& child, const std::vector<Step>& steps)
{
    return RunOnTerminal(child, steps, PtyOptions());
}

PtyRun RunOnTerminal(const std::function<std::string()>& child, const std::vector<Step>& steps,
                     const PtyOptions& options)
{
    PtyRun run;
    int reportPipe[2];
    if (pipe(reportPipe) != 0)
        return run;
    int master = -1;
    struct winsize size = {};
    size.ws_row = (unsigned short)options.rows;
    size.ws_col = (unsigned short)options.columns;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        close(reportPipe[0]);
        std::string report = child();
        WriteAll(reportPipe[1], report);
        // _exit skips the exit handlers and stdio buffers that the fork copied from the parent.
        _exit(0);
    }
    // The parent must drop its write end, or the loop that reads the report below would never see
    // end of file.
    close(reportPipe[1]);
    if (pid < 0)
        return run;
    // Held open so that the terminal's modes outlive the child.
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);

    // matchedUpTo is the transcript offset just past the last match, so two steps waiting for the
    // same prompt need it shown twice.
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
        if (options.answer)
            WriteAll(master, options.answer(std::string(buffer, size_t(n))));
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
    // Picks up what was still queued in the terminal when the loop ended.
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

}  // namespace twtest
