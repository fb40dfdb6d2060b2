#include "support/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/process.h"

namespace twtest {

bool PeersRequired() {
    const char* value = getenv("TW_REQUIRE_PEERS");
    return value && strcmp(value, "1") == 0;
}

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int port = -1;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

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

bool WaitForPort(const std::string& host, int port, int timeoutMs, pid_t watch) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ConnectTcp(host, port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (watch > 0 && !ProcessRunning(watch)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Peer::Peer(const std::string& name) : name_(name), dir_(new TempDir("tw-" + name)) {
    logPath_ = dir_->File(name + ".log");
}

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
        StopProcessGroup(pid, 500);
        std::string log = Log();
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
