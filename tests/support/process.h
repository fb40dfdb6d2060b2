// Running reference tools and server binaries from tests.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace twtest {

struct ProcessResult {
    int exitCode = -1;      // -1 when the program could not be run or was killed
    std::string output;     // standard output
    std::string errors;     // standard error
    // What it and the children it waited for used: user plus system CPU,
    // and the largest resident size among them.
    double cpuSeconds = 0;
    long peakRssKiB = 0;
};

// Runs argv[0] (looked up on PATH) to completion, feeding it `input` on
// standard input.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::string& input = std::string(),
                         const std::map<std::string, std::string>& env = {});

// True when the program can be found on PATH or is an existing absolute path.
bool HaveProgram(const std::string& name);

// Starts argv in the background in a process group of its own, standard
// output and error appended to `logFile` (or discarded when empty).
// Returns the pid, or -1.
pid_t SpawnProcess(const std::vector<std::string>& argv,
                   const std::string& logFile,
                   const std::map<std::string, std::string>& env = {});

// Ends a process group started by SpawnProcess: SIGTERM, then SIGKILL after
// `graceMs`. Reaps the leader.
void StopProcessGroup(pid_t pid, int graceMs = 3000);

// True while the child `pid` has not exited (reaps it when it has).
bool ProcessRunning(pid_t pid);

// Waits up to `timeoutMs` for the child to exit and reaps it: its exit
// code, 128 plus the signal when a signal ended it (as a shell reports it),
// or -1 while it still runs. `signal`, when given, is set to the signal
// that ended it, or 0.
int WaitForExit(pid_t pid, int timeoutMs, int* signal = nullptr);

// The processes `parent` has started and not yet reaped (of its main
// thread, as single-threaded servers fork them).
std::vector<pid_t> ChildProcesses(pid_t parent);

// True while `program` runs under a shell this process started, with its
// terminal raw (no line editing, no echo): what the session sends from
// then on reaches the program as it is.
bool ShellProgramIsRaw(const std::string& program);

// Holds the processes stopped (SIGSTOP) for its life, as a server that
// stops answering; they go on (SIGCONT) when it goes, also when the test
// fails.
class StoppedProcesses {
public:
    explicit StoppedProcesses(std::vector<pid_t> pids);
    ~StoppedProcesses();
    StoppedProcesses(const StoppedProcesses&) = delete;
    StoppedProcesses& operator=(const StoppedProcesses&) = delete;

private:
    std::vector<pid_t> pids_;
};

// How many descriptors of all processes name a file under `folder`: what a
// server holds open there.
int CountOpenFilesUnder(const std::string& folder);

// Counts them over and over on a thread of its own for its life, keeping
// the most seen at once: the files a server held open together.
class OpenFilesWatch {
public:
    explicit OpenFilesWatch(std::string folder);
    ~OpenFilesWatch() { Stop(); }
    OpenFilesWatch(const OpenFilesWatch&) = delete;
    OpenFilesWatch& operator=(const OpenFilesWatch&) = delete;

    void Stop();
    int MostAtOnce() const { return most_; }
    // Counts that found at least one open file.
    int BusySamples() const { return busy_; }

private:
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0};
    std::atomic<int> busy_{0};
    std::thread thread_;
};

}  // namespace twtest
