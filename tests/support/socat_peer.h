// socat on a loopback port: echoes what it receives, or records it to a file.
#pragma once

#include <string>
#include <vector>

#include "support/peer.h"

namespace twtest {

class SocatPeer : public Peer {
public:
    enum class Mode {
        Echo,    // every connection gets its own bytes back
        Record,  // bytes received on any connection are appended to received()
        Forward, // every connection is relayed to 127.0.0.1:forwardPort; stopping cuts them
        PtyPair, // two raw pseudo-terminals joined to each other, no port
        Exec,    // every connection is the standard input and output of `command`
    };
    explicit SocatPeer(Mode mode = Mode::Echo, int forwardPort = 0, const std::string& command = std::string());

    // Exec: every connection plays the scenario `steps` (lines of
    // byte_script.py) and records what it receives to received().
    void SetScript(const std::string& steps) { script_ = steps; }
    // Exec: the command runs on a raw pseudo-terminal of its own (its
    // controlling terminal) instead of the bare connection.
    void SetPty(bool pty) { pty_ = pty; }
    // Record: socat also traces every block it moves (-x), with its time.
    void SetTraced(bool traced) { traced_ = traced; }
    struct TracedBlock {
        double seconds;      // of the day, local time
        std::string bytes;
    };
    std::vector<TracedBlock> TracedBlocks() const;

    std::string receivedPath() const { return dir().File("received"); }
    std::string received() const;
    // PtyPair: the device path of end 0 or 1 (/dev/pts/N), once started.
    std::string ptyPath(int end) const;
    // Forward: kills the process of one forwarded connection (not the
    // listener), cutting that connection; false when there is none.
    bool KillOneConnection() const;

protected:
    bool Prepare(int port, Launch& launch) override;
    bool WaitReady(int port, pid_t pid) override;

private:
    Mode mode_;
    int forwardPort_;
    std::string command_;
    std::string script_;
    bool traced_ = false;
    bool pty_ = false;
};

}  // namespace twtest
