// Real servers on loopback for integration tests.
//
// A Peer runs one server binary from Debian on a free loopback port with a
// throwaway configuration in a temporary folder, waits until it accepts
// connections, and stops it (removing the folder) when the Peer goes away,
// also when the test fails. A test whose peer cannot start skips, or fails
// with the reason when TW_REQUIRE_PEERS=1 (as CI runs), so a machine without
// the servers cannot pass by skipping:
//
//     twtest::SshdPeer sshd;
//     TW_START_PEER_OR_SKIP(sshd);
//     Connect(sshd.host(), sshd.port(), sshd.user(), sshd.password());
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace twtest {

// True when TW_REQUIRE_PEERS=1: a missing peer fails the test instead of
// skipping it.
bool PeersRequired();

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort();
// A UDP port on every IPv4 address that nothing holds right now.
int FreeUdpPort();

// Polls until a TCP connection to host:port succeeds, the process `watch`
// exits (when > 0) or `timeoutMs` passes. With `watch`, the listener must
// belong to watch's process group: a port found free may be taken by another
// test's server first, and connecting to that one proves nothing.
bool WaitForPort(const std::string& host, int port, int timeoutMs, pid_t watch = -1);

// True when a process of group `pgid` holds a socket listening on TCP `port`.
bool PortListenedOnByGroup(int port, pid_t pgid);
// True when a process of another group listens on TCP `port` too: servers
// that bind with SO_REUSEPORT share a port, and the kernel deals the
// connections out between them.
bool PortListenedOnByOtherGroup(int port, pid_t pgid);

// Opens a blocking TCP connection; -1 on failure.
int ConnectTcp(const std::string& host, int port);

class Peer {
public:
    explicit Peer(const std::string& name);
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Starts the server; on failure returns false with why() set.
    bool Start();
    void Stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    const std::string& name() const { return name_; }
    const std::string& why() const { return why_; }
    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    const TempDir& dir() const { return *dir_; }

    // The server's own log, as far as it has been written.
    std::string Log() const;
    const std::string& logPath() const { return logPath_; }

protected:
    struct Launch {
        std::vector<std::string> argv;
        std::map<std::string, std::string> env;
    };
    // Writes the configuration for `port` into dir() and says how to run the
    // server. Returns false with why() set when the peer cannot exist here.
    virtual bool Prepare(int port, Launch& launch) = 0;
    // Waits until the started server `pid` serves; by default, until it
    // accepts TCP connections on `port`.
    virtual bool WaitReady(int port, pid_t pid);
    void SetWhy(const std::string& why) { why_ = why; }

private:
    std::string name_;
    std::unique_ptr<TempDir> dir_;
    std::string logPath_;
    std::string why_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace twtest

// Ends the test for want of a peer (a server, a tool it needs, the test
// account): skipped locally, failed with the reason under TW_REQUIRE_PEERS=1.
#define TW_SKIP_WITHOUT_PEER(reason)                   \
    do {                                               \
        if (twtest::PeersRequired())                   \
            GTEST_FAIL() << "peer required: " << reason; \
        else                                           \
            GTEST_SKIP() << reason;                    \
    } while (0)

#define TW_START_PEER_OR_SKIP(peer)                                                      \
    do {                                                                                 \
        if (!(peer).Start())                                                             \
            TW_SKIP_WITHOUT_PEER((peer).name() << " could not start: " << (peer).why()); \
    } while (0)
