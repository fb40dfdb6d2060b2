// Watchers of a monitor server: OpenSSH's ssh client logging in with a
// password from an askpass script, its output in a log file, and the
// known-hosts file it writes.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace twtest {

class MonitorWatchers {
public:
    explicit MonitorWatchers(TempDir& dir) : dir_(dir) {}
    ~MonitorWatchers() { StopAll(); }

    // `remote` is the command line after the destination, `typing` a shell
    // command whose output is typed after `delay` seconds; `options` go
    // before the destination. The client's own default algorithms.
    pid_t Watch(int port, const std::string& password, const std::string& remote = "",
                const std::string& typing = "true", int delay = 0, const std::string& options = "")
    {
        std::string n = std::to_string(pids.size());
        std::string askpass = dir_.Write("ap" + n + ".sh", "#!/bin/sh\necho '" + password + "'\n", 0700);
        std::string ssh = "ssh -tt -p " + std::to_string(port) +
                          " -o UserKnownHostsFile=" + KnownHosts() +
                          " -o StrictHostKeyChecking=accept-new -o PubkeyAuthentication=no"
                          " -o PreferredAuthentications=password -o NumberOfPasswordPrompts=10"
                          " -o ConnectTimeout=10 " + options + " mon@127.0.0.1 " + remote;
        std::string feed = "(sleep " + std::to_string(delay) + "; " + typing + "; sleep 30)";
        std::string log = dir_.File("mon" + n + ".out");
        pid_t pid = SpawnProcess({"sh", "-c", feed + " | " + ssh}, log,
                                 {{"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"}, {"DISPLAY", ":0"}});
        pids.push_back(pid);
        logs.push_back(log);
        return pid;
    }
    std::string Log(size_t i) const { return ReadFileContents(logs[i]); }
    std::string KnownHosts() const { return dir_.File("kh"); }
    void Stop(size_t i) { StopProcessGroup(pids[i], 500); }
    void StopAll()
    {
        for (pid_t pid : pids)
            StopProcessGroup(pid, 500);
        pids.clear();
    }

    std::vector<pid_t> pids;
    std::vector<std::string> logs;

private:
    TempDir& dir_;
};

}  // namespace twtest
