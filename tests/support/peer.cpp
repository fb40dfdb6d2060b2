/*
 * Picks free ports, tells which process group holds a listening socket, and on top of that starts
 * and stops one server process. Start takes a port, lets the subclass's Prepare describe the
 * launch, spawns the program and calls WaitReady, which by default polls through WaitForPort. The
 * ownership check collects socket inodes from the kernel's TCP tables and then looks for them
 * among the open descriptors of each process. pid_ receives a pid only after WaitReady succeeds,
 * so a server that never became ready is not counted as running.
 */
#include "support/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "support/process.h"

namespace twtest {

// Only the exact value 1 counts: with the variable unset, empty or "true", a missing peer still
// skips.
bool PeersRequired() {
    const char* value = getenv("TW_REQUIRE_PEERS");
    return value && strcmp(value, "1") == 0;
}

namespace {

// Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which one.
// The socket is closed before returning, so the number is a hint and no reservation. `address` is
// in host byte order; any failing step gives -1.
int FreePort(int type, uint32_t address) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = 0;
    int port = -1;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

}  // namespace

int FreeLoopbackPort() { return FreePort(SOCK_STREAM, INADDR_LOOPBACK); }

int FreeUdpPort() { return FreePort(SOCK_DGRAM, INADDR_ANY); }

// `host` must be a dotted IPv4 address: inet_pton resolves no names, so "localhost" gives -1. The
// caller owns the returned descriptor.
int ConnectTcp(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Socket inodes listening on `port`, from /proc/net/tcp and tcp6.
std::set<std::string> ListeningInodes(int port) {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            size_t colon = local.rfind(':');
            // State 0A is a listening socket; established connections on the same port are passed
            // over.
            if (state != "0A" || colon == std::string::npos) continue;
            // The port is hexadecimal after the last colon: 0100007F:1F90 gives 1F90, which is
            // 8080.
            if (strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
        }
    }
    return inodes;
}

pid_t ProcessGroupOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one: state, parent, group.
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream rest(stat.substr(end + 1));
    std::string state;
    long ppid = 0, pgrp = -1;
    rest >> state >> ppid >> pgrp;
    return static_cast<pid_t>(pgrp);
}

}  // namespace

namespace {

// True when a process whose group `wanted` accepts holds a socket listening
// on TCP `port`.
bool PortListenedOnBy(int port, const std::function<bool(pid_t)>& wanted) {
    std::set<std::string> inodes = ListeningInodes(port);
    if (inodes.empty()) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || !wanted(ProcessGroupOf(pid))) continue;
        std::string fdDir = "/proc/" + pid + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        // Another user's descriptors usually cannot be listed, and a process may end during the
        // scan; both are passed over.
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            char target[64];
            ssize_t n = readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            // readlink adds no terminator; the buffer keeps one byte free for it.
            target[n] = 0;
            // "socket:[12345]"
            if (strncmp(target, "socket:[", 8) == 0 &&
                inodes.count(std::string(target + 8, strlen(target + 8) - 1))) {
                found = true;
                break;
            }
        }
        closedir(fds);
        if (found) break;
    }
    closedir(proc);
    return found;
}

}  // namespace

bool PortListenedOnByGroup(int port, pid_t pgid) {
    return PortListenedOnBy(port, [pgid](pid_t group) { return group == pgid; });
}

bool PortListenedOnByOtherGroup(int port, pid_t pgid) {
    // A process that ended during the scan has group -1, which `group > 0` keeps from counting as
    // another group.
    return PortListenedOnBy(port, [pgid](pid_t group) { return group > 0 && group != pgid; });
}

bool WaitForPort(const std::string& host, int port, int timeoutMs, pid_t watch) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ConnectTcp(host, port);
        if (fd >= 0) {
            close(fd);
            // A spawned server leads its own group, so its pid serves as the group id here.
            if (watch <= 0 || PortListenedOnByGroup(port, watch)) return true;
        }
        // A server that has exited will never listen, so the rest of the timeout is not spent on
        // it.
        if (watch > 0 && !ProcessRunning(watch)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Peer::Peer(const std::string& name) : name_(name), dir_(new TempDir("tw-" + name)) {
    logPath_ = dir_->File(name + ".log");
}

// The body runs before dir_ is destroyed, so the server has ended when its folder goes.
Peer::~Peer() { Stop(); }

bool Peer::Start() {
    if (running()) return true;
    // A port found free can be taken by someone else before the server binds
    // it, so try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int port = FreeLoopbackPort();
        if (port <= 0) {
            SetWhy("no free loopback port");
            return false;
        }
        Launch launch;
        // A refusal here or a missing program ends Start at once; only a server that does not
        // become ready leads to another attempt with a new port.
        if (!Prepare(port, launch)) return false;
        if (launch.argv.empty() || !HaveProgram(launch.argv[0])) {
            SetWhy((launch.argv.empty() ? std::string("(nothing)") : launch.argv[0]) +
                   " is not installed (scripts/setup installs it)");
            return false;
        }
        pid_t pid = SpawnProcess(launch.argv, logPath_, launch.env);
        if (pid < 0) {
            SetWhy("cannot start " + launch.argv[0]);
            return false;
        }
        if (WaitReady(port, pid)) {
            pid_ = pid;
            port_ = port;
            return true;
        }
        // pid_ is not set yet, so Stop would not reach this process.
        StopProcessGroup(pid, 500);
        std::string log = Log();
        // Keeps the last 2000 bytes of the log: one of 5000 bytes is cut at 3000.
        SetWhy(launch.argv[0] + " did not accept connections on port " + std::to_string(port) +
               (log.empty() ? std::string() : "; its log ends:\n" + log.substr(log.size() > 2000 ? log.size() - 2000 : 0)));
    }
    return false;
}

bool Peer::WaitReady(int port, pid_t pid) { return WaitForPort(host(), port, 10000, pid); }

void Peer::Stop() {
    if (pid_ > 0) {
        StopProcessGroup(pid_);
        pid_ = -1;
    }
}

std::string Peer::Log() const { return ReadFileContents(logPath_); }

}  // namespace twtest
