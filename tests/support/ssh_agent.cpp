/*
 * Runs an ssh-agent whose socket lies in a temporary folder of its own. Start has to succeed
 * before AddKey, which reaches the agent through that socket path in SSH_AUTH_SOCK; either one
 * leaves its reason in why_ when it fails.
 */
#include "support/ssh_agent.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/process.h"

namespace twtest {

SshAgent::SshAgent() : dir_(new TempDir("ssh-agent")) { socket_ = dir_->File("agent.sock"); }

SshAgent::~SshAgent()
{
    if (pid_ > 0)
        StopProcessGroup(pid_);
}

bool SshAgent::Start()
{
    if (!HaveProgram("ssh-agent") || !HaveProgram("ssh-add")) {
        why_ = "ssh-agent or ssh-add is not installed";
        return false;
    }
    // With -D the agent does not fork, so pid_ stays the process the destructor must stop.
    pid_ = SpawnProcess({"ssh-agent", "-D", "-a", socket_}, dir_->File("agent.log"));
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
        struct stat info;
        if (stat(socket_.c_str(), &info) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "ssh-agent did not create its socket";
    return false;
}

bool SshAgent::AddKey(const std::string& privateKeyPath)
{
    ProcessResult result = RunProcess({"ssh-add", privateKeyPath}, "", {{"SSH_AUTH_SOCK", socket_}});
    if (result.exitCode != 0)
        why_ = "ssh-add failed: " + result.errors;
    return result.exitCode == 0;
}

}  // namespace twtest
