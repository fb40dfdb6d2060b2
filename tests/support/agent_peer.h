// OpenSSH's ssh-agent on a Unix socket of its own in dir(); the test points
// SSH_AUTH_SOCK at it (ExportEnvironment) and loads keys with ssh-add.
#pragma once

#include <map>
#include <string>

#include "support/peer.h"

namespace twtest {

class AgentPeer : public Peer {
public:
    AgentPeer();

    std::string socketPath() const { return dir().File("agent.sock"); }
    // SSH_AUTH_SOCK for child processes.
    std::map<std::string, std::string> env() const { return {{"SSH_AUTH_SOCK", socketPath()}}; }
    // Sets SSH_AUTH_SOCK in this process.
    void ExportEnvironment() const;

    // ssh-add of a key file without a passphrase.
    bool Add(const std::string& keyPath) const;
    // ssh-add -l: one line per key, "The agent has no identities." when none.
    std::string List() const;

protected:
    bool Prepare(int port, Launch& launch) override;
    bool WaitReady(int port, pid_t pid) override;
};

}  // namespace twtest
