#include "support/socat_peer.h"

#include "support/process.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <chrono>
#include <thread>

namespace twtest {

SocatPeer::SocatPeer(Mode mode, int forwardPort, const std::string& command)
    : Peer("socat"), mode_(mode), forwardPort_(forwardPort), command_(command)
{
}



std::string SocatPeer::received() const { return ReadFileContents(receivedPath()); }

std::vector<SocatPeer::TracedBlock> SocatPeer::TracedBlocks() const
{
    // "> 2026/12/28 10:20:04.000767417  length=4 from=0 to=3", then lines of hex
    // bytes; socat writes the microseconds in nine digits.
    std::vector<TracedBlock> blocks;
    std::istringstream log(Log());
    std::string line;
    while (std::getline(log, line)) {
        int hour, minute, second;
        long micro;
        if (line.size() > 2 && line[0] == '>' &&
            sscanf(line.c_str(), "> %*d/%*d/%*d %d:%d:%d.%ld", &hour, &minute, &second, &micro) == 4) {
            blocks.push_back(TracedBlock{hour * 3600.0 + minute * 60.0 + second + micro / 1e6, std::string()});
        } else if (!blocks.empty() && !line.empty() && line[0] == ' ') {
            std::istringstream hex(line);
            unsigned byte;
            while (hex >> std::hex >> byte)
                blocks.back().bytes += char(byte);
        }
    }
    return blocks;
}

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
        // socat writes into its own pipe with blocking writes and is its only
        // reader: a block larger than the one free page a readiness report
        // promises blocks it for good once a slow reader lets the pipe fill.
        // Blocks of a page always fit.
        launch.argv = {"socat", "-d", "-d", "-b", "4096", listen, "PIPE"};
    else if (mode_ == Mode::Exec) {
        if (!script_.empty()) {
            const char* source = getenv("TW_SOURCE_DIR");
            command_ = "python3 " + std::string(source ? source : ".") + "/tests/support/byte_script.py " +
                       dir().Write("scenario", script_) + " " + receivedPath();
        }
        // A terminal needs socat between it and the connection.
        launch.argv = {"socat", "-d", "-d", listen,
                       "EXEC:" + command_ + (pty_ ? ",pty,setsid,ctty,stderr,rawer" : ",nofork")};
    } else if (mode_ == Mode::Forward)
        launch.argv = {"socat", "-d", "-d", listen, "TCP4:127.0.0.1:" + std::to_string(forwardPort_)};
    else if (traced_)
        launch.argv = {"socat", "-d", "-d", "-x", "-u", listen,
                       "OPEN:" + receivedPath() + ",creat,append,wronly"};
    else
        launch.argv = {"socat", "-d", "-d", "-u", listen,
                       "OPEN:" + receivedPath() + ",creat,append,wronly"};
    return true;
}

}  // namespace twtest
