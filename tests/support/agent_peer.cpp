#include "support/agent_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/process.h"

namespace twtest {

namespace {

bool CanConnectUnix(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

}  // namespace

AgentPeer::AgentPeer() : Peer("ssh-agent") {}

bool AgentPeer::Prepare(int, Launch& launch) {
    unlink(socketPath().c_str());
    launch.argv = {"ssh-agent", "-D", "-a", socketPath()};
    return true;
}

bool AgentPeer::WaitReady(int, pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (CanConnectUnix(socketPath())) return true;
        if (!ProcessRunning(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void AgentPeer::ExportEnvironment() const { setenv("SSH_AUTH_SOCK", socketPath().c_str(), 1); }

bool AgentPeer::Add(const std::string& keyPath) const {
    return RunProcess({"ssh-add", keyPath}, "", env()).exitCode == 0;
}

std::string AgentPeer::List() const {
    ProcessResult result = RunProcess({"ssh-add", "-l"}, "", env());
    return result.output + result.errors;
}

}  // namespace twtest
