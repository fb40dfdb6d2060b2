#include "support/socat_peer.h"

#include "support/process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <thread>

namespace twtest {

SocatPeer::SocatPeer(Mode mode, int forwardPort, const std::string& command)
    : Peer("socat"), mode_(mode), forwardPort_(forwardPort), command_(command)
{
}



std::string SocatPeer::received() const { return ReadFileContents(receivedPath()); }

std::string SocatPeer::ptyPath(int end) const
{
    char target[256] = {};
    ssize_t length = readlink(dir().File("pty" + std::to_string(end)).c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

bool SocatPeer::KillOneConnection() const
{
    // The listener forks a child for every connection.
    std::vector<pid_t> children = ChildProcesses(pid());
    return !children.empty() && kill(children.front(), SIGKILL) == 0;
}

bool SocatPeer::WaitReady(int port, pid_t pid)
{
    if (mode_ != Mode::PtyPair)
        return Peer::WaitReady(port, pid);
    for (int i = 0; i < 500; i++) {
        if (!ptyPath(0).empty() && !ptyPath(1).empty())
            return true;
        if (kill(pid, 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SetWhy("socat made no pty pair: " + Log());
    return false;
}

bool SocatPeer::Prepare(int port, Launch& launch) {
    if (mode_ == Mode::PtyPair) {
        launch.argv = {"socat", "-d", "-d", "pty,raw,echo=0,link=" + dir().File("pty0"),
                       "pty,raw,echo=0,link=" + dir().File("pty1")};
        return true;
    }
    std::string listen = "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
    if (mode_ == Mode::Echo)
        launch.argv = {"socat", "-d", "-d", listen, "PIPE"};
    else if (mode_ == Mode::Exec) {
        if (!script_.empty()) {
            const char* source = getenv("TW_SOURCE_DIR");
            command_ = "python3 " + std::string(source ? source : ".") + "/tests/support/byte_script.py " +
                       dir().Write("scenario", script_) + " " + receivedPath();
        }
        launch.argv = {"socat", "-d", "-d", listen, "EXEC:" + command_ + ",nofork"};
    } else if (mode_ == Mode::Forward)
        launch.argv = {"socat", "-d", "-d", listen, "TCP4:127.0.0.1:" + std::to_string(forwardPort_)};
    else
        launch.argv = {"socat", "-d", "-d", "-u", listen,
                       "OPEN:" + receivedPath() + ",creat,append,wronly"};
    return true;
}

}  // namespace twtest
