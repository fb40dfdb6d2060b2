// Runs code in a child process whose controlling terminal is a fresh pty and
// types at it, for tests of prompts on "/dev/tty": what the terminal showed,
// what the child handed back and the terminal's modes once it has gone.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace twtest {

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

// "echo" or "noecho", then ",icanon" or ",raw", of a terminal descriptor.
std::string ModesOf(int fd);
// The same of the calling process's "/dev/tty".
std::string TerminalModesNow();

// The terminal's size, and what a terminal emulator answers to each block of
// output (written back to the child as if typed).
struct PtyOptions {
    int rows = 24;
    int columns = 80;
    std::function<std::string(const std::string& output)> answer;
};

// The child's returned text is the run's report; the run gives up after 20 s.
PtyRun RunOnTerminal(const std::function<std::string()>& child, const std::vector<Step>& steps);
PtyRun RunOnTerminal(const std::function<std::string()>& child, const std::vector<Step>& steps,
                     const PtyOptions& options);

}  // namespace twtest
