/*
 * Runs programs for tests and inspects processes through /proc. RunProcess does its work in one
 * call over pipes, while SpawnProcess leaves a child running in a group of its own, for
 * ProcessRunning, WaitForExit or StopProcessGroup to reap. Whichever of these sees the exit first
 * consumes the status, so a later call cannot get it again. Stopping also follows descendants that
 * left the group and pairs each pid with its start time, so a reused number is not taken for the
 * same process. The scans of /proc are snapshots: a process may come or go while one is made.
 */
#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace twtest {
namespace {

// The pointers lead into the caller's strings, so `argv` must outlive the result. execvp needs the
// closing null.
std::vector<char*> MakeArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Called in the forked child, so the test's own environment stays as it is. Variables not named in
// `env` are inherited; named ones are replaced.
void ApplyEnv(const std::map<std::string, std::string>& env) {
    for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
}

}  // namespace

bool HaveProgram(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/') return access(name.c_str(), X_OK) == 0;
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/sbin:/sbin";
    size_t start = 0;
    // For dirs "/a:/b", of length 5, start takes the values 0 and 3 and then 6, which ends the
    // loop after the last folder.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& env) {
    ProcessResult result;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the started program; the copies dup2
    // makes on 0, 1 and 2 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) { close(in[0]); close(in[1]); return result; }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        return result;
    }
    std::vector<char*> args = MakeArgv(argv);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        ApplyEnv(env);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and the buffered output that fork copied from the test.
        _exit(127);
    }
    // The parent lets go of the child's ends: while it held a write end of out or err itself,
    // reading would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]); close(out[0]); close(err[0]);
        return result;
    }
    // A program that exits without reading its input would otherwise end the test by signal; now
    // the write fails with EPIPE instead. The setting outlasts this call.
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    // With no input the pipe closes at once, so a program that reads standard input sees end of
    // file.
    if (input.empty()) { close(in[1]); in[1] = -1; }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);
    bool outOpen = true, errOpen = true;
    char buf[65536];
    // The three pipes are served together. Writing all the input first could block for good, with
    // the program itself blocked on a full output pipe.
    while (outOpen || errOpen || in[1] >= 0) {
        pollfd fds[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) { fds[n] = {out[0], POLLIN, 0}; iOut = n++; }
        if (errOpen) { fds[n] = {err[0], POLLIN, 0}; iErr = n++; }
        if (in[1] >= 0) { fds[n] = {in[1], POLLOUT, 0}; iIn = n++; }
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // An index of -1 marks a pipe left out of this round. A hangup also leads to a read, since
        // bytes may still be waiting; the stream counts as closed only when read returns 0 or a
        // lasting error.
        auto drain = [&](int idx, int fd, std::string& into, bool& open) {
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) into.append(buf, static_cast<size_t>(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR)) open = false;
        };
        drain(iOut, out[0], result.output, outOpen);
        drain(iErr, err[0], result.errors, errOpen);
        if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in[1], input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // A lasting error such as EPIPE counts as everything written: the program takes no
            // more, and the next line closes the pipe.
            if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written >= input.size()) { close(in[1]); in[1] = -1; }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    struct rusage usage = {};
    // wait4 reaps the child as waitpid does and also fills in its resource usage.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& logFile,
                   const std::map<std::string, std::string>& env) {
    std::vector<char*> args = MakeArgv(argv);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        int log = logFile.empty() ? devnull
                                  : open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (devnull >= 0) dup2(devnull, 0);
        // When the log cannot be opened, output keeps going where the test's own goes.
        if (log >= 0) { dup2(log, 1); dup2(log, 2); }
        ApplyEnv(env);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // both sides, so the group exists before we signal it
    return pid;
}

bool ProcessRunning(pid_t pid) {
    if (pid <= 0) return false;
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // 0 means the child still runs. Its own pid means it ended and is reaped by this call; -1, as
    // for one reaped earlier, also counts as not running.
    return r == 0;
}

int WaitForExit(pid_t pid, int timeoutMs, int* signal) {
    if (signal) *signal = 0;
    if (pid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status;
    // The time is checked after the poll, so a timeout of 0 still looks once.
    do {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (signal) *signal = WTERMSIG(status);
            // SIGKILL is 9 and gives 137.
            return 128 + WTERMSIG(status);
        }
        usleep(20000);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

namespace {

// Field `number` (4 the parent, 22 the start time in clock ticks after
// boot) of /proc/<pid>/stat; 0 when it is gone.
unsigned long long StatField(pid_t pid, int number) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // The text now begins at field 3, the state. For 4 the loop skips one field and the parent is
    // read next; for 22 it skips 19.
    for (int i = 3; i < number && fields >> field; ++i) {}
    unsigned long long value = 0;
    fields >> value;
    return value;
}

// With the pid it names one process, whatever reuses the number later.
unsigned long long StartTime(pid_t pid) { return StatField(pid, 22); }

// Both values must still match before a process found earlier is signalled on its own.
struct Started {
    pid_t pid;
    unsigned long long start;
};

// Every process under `root`, of any of its threads. A server's sessions may
// leave its group (a new session of their own), so the group alone does not
// reach them.
void AddDescendants(pid_t root, std::vector<Started>& found) {
    // The kernel lists children under the thread that forked them, so every task of `root` is
    // read.
    DIR* tasks = opendir(("/proc/" + std::to_string(root) + "/task").c_str());
    if (!tasks) return;
    std::vector<pid_t> children;
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream list("/proc/" + std::to_string(root) + "/task/" + task->d_name + "/children");
        long child = 0;
        while (list >> child) children.push_back(pid_t(child));
    }
    closedir(tasks);
    for (pid_t child : children) {
        bool known = false;
        for (const Started& seen : found) known = known || seen.pid == child;
        unsigned long long start = StartTime(child);
        // StopProcessGroup passes the same list in repeatedly, so processes already held are not
        // added twice. A start time of 0 means the child went between the listing and this read.
        if (known || start == 0) continue;
        found.push_back({child, start});
        AddDescendants(child, found);
    }
}

// Gone, another's process at its number now, or a zombie left to reap.
bool Ended(const Started& process) {
    std::ifstream stat("/proc/" + std::to_string(process.pid) + "/stat");
    std::string line;
    // A different start time means the number now belongs to another process, so the one looked
    // for is gone.
    if (!std::getline(stat, line) || StartTime(process.pid) != process.start) return true;
    size_t close = line.rfind(')');
    // The state letter stands two characters after the last parenthesis: in "12 (sshd) Z 1" it is
    // Z.
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

void SignalAll(pid_t group, const std::vector<Started>& others, int signal) {
    // A negative pid addresses the whole group. The others are signalled one by one; a descendant
    // still in the group gets the signal twice.
    kill(-group, signal);
    for (const Started& other : others)
        if (StartTime(other.pid) == other.start) kill(other.pid, signal);
}

}  // namespace

void StopProcessGroup(pid_t pid, int graceMs) {
    if (pid <= 0) return;
    // The descendants as they are now: the leader's end orphans them.
    std::vector<Started> descendants;
    // Only while it is still ours: a number reaped already may name another's process.
    const bool ours = StatField(pid, 4) == (unsigned long long)getpid();
    if (ours) AddDescendants(pid, descendants);
    SignalAll(pid, descendants, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    int status;
    bool reaped = false;
    while (!reaped && std::chrono::steady_clock::now() < deadline) {
        // A server may fork more sessions while it shuts down, so the tree is walked again each
        // round.
        if (ours) AddDescendants(pid, descendants);
        pid_t r = waitpid(pid, &status, WNOHANG);
        // ECHILD means the leader was reaped before, for instance by ProcessRunning, and there is
        // no status left to wait for.
        reaped = r == pid || (r < 0 && errno == ECHILD);
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stragglers of the group and of the tree, such as sshd's session
    // children and vsftpd's sessions waiting in a passive accept.
    SignalAll(pid, descendants, SIGKILL);
    if (!reaped)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A killed process runs on until the scheduler lets it die: the stop is
    // over once every one has.
    auto killed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Descendants are not direct children, so waitpid cannot wait for them and /proc is polled
    // instead. The ten seconds are shared by all of them.
    for (const Started& other : descendants)
        while (!Ended(other) && std::chrono::steady_clock::now() < killed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Empty when the parent is gone, since its list then cannot be opened.
std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    std::string path = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    std::ifstream list(path);
    long pid = 0;
    while (list >> pid)
        children.push_back(pid_t(pid));
    return children;
}

namespace {

// The name and parent in /proc/<pid>/stat; false when it is gone.
bool ReadStat(pid_t pid, std::string& name, pid_t& parent) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return false;
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) return false;
    name = stat.substr(open + 1, close - open - 1);
    // close + 4 steps over the parenthesis, a space, the state and another space: in "12 (vi) S 7
    // 12" atol reads 7.
    parent = pid_t(atol(stat.c_str() + close + 4));  // ") S <ppid>"
    return true;
}

}  // namespace

bool ShellProgramIsRaw(const std::string& program) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return false;
    bool raw = false;
    while (struct dirent* entry = readdir(processes)) {
        if (raw || entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        pid_t pid = pid_t(atol(entry->d_name)), shell = 0, owner = 0;
        std::string name, shellName;
        // The chain must be exactly this process, its child the shell, and the shell's child the
        // program.
        if (!ReadStat(pid, name, shell) || name != program || !ReadStat(shell, shellName, owner) ||
            owner != getpid())
            continue;
        // O_NOCTTY keeps the opened terminal from becoming the test's controlling one, and
        // O_NONBLOCK keeps the open from waiting.
        int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) continue;
        struct termios modes;
        // Both flags must be off: a password prompt that only turns echo off does not count. When
        // descriptor 0 is no terminal, tcgetattr fails and the answer stays false.
        raw = tcgetattr(fd, &modes) == 0 && (modes.c_lflag & (ICANON | ECHO)) == 0;
        close(fd);
    }
    closedir(processes);
    return raw;
}

// SIGSTOP cannot be caught or ignored. The kernel keeps the sockets open meanwhile, so clients
// meet silence and not a closed connection.
StoppedProcesses::StoppedProcesses(std::vector<pid_t> pids) : pids_(std::move(pids)) {
    for (pid_t pid : pids_) kill(pid, SIGSTOP);
}

StoppedProcesses::~StoppedProcesses() {
    for (pid_t pid : pids_) kill(pid, SIGCONT);
}

int CountOpenFilesUnder(const std::string& folder) {
    // The closing slash keeps files under /tmp/ab from counting for the folder /tmp/a.
    std::string prefix = folder + "/";
    int count = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return 0;
    while (struct dirent* process = readdir(processes)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* list = opendir(fds.c_str());
        if (list == nullptr)
            continue;
        while (struct dirent* fd = readdir(list)) {
            char target[4096];
            ssize_t n = readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            // The length n is used because the target has no terminator. A descriptor on the
            // folder itself is not counted, while a file opened twice counts as two.
            if (n > 0 && size_t(n) > prefix.size() && std::string(target, size_t(n)).compare(0, prefix.size(), prefix) == 0)
                ++count;
        }
        closedir(list);
    }
    closedir(processes);
    return count;
}

// The thread starts in the body, when every member it uses is ready. It scans without a pause, yet
// a file opened and closed between two looks can go unseen. Only this thread writes the counters,
// so comparing and then storing most_ loses no update.
OpenFilesWatch::OpenFilesWatch(std::string folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] {
        while (!stop_) {
            int now = CountOpenFilesUnder(folder_);
            if (now > 0)
                ++busy_;
            if (now > most_)
                most_ = now;
        }
    });
}

// A test may call this early and the destructor again; the second call finds nothing to join.
// After the join the counters no longer change.
void OpenFilesWatch::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace twtest
