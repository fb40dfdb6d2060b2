// ssh-agent on a Unix socket in a temporary folder, with keys added by
// ssh-add; stopped when the object goes away.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace twtest {

class SshAgent {
public:
    SshAgent();
    ~SshAgent();
    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;

    // False with why() set when the agent cannot run here.
    bool Start();
    bool AddKey(const std::string& privateKeyPath);
    const std::string& socketPath() const { return socket_; }
    const std::string& why() const { return why_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::string socket_;
    std::string why_;
    pid_t pid_ = -1;
};

}  // namespace twtest
