#include "support/xvfb_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/process.h"

namespace twtest {

XvfbServer::XvfbServer() : dir_(new TempDir("xvfb")) { authority_ = dir_->File("Xauthority"); }

XvfbServer::~XvfbServer()
{
    if (pid_ > 0)
        StopProcessGroup(pid_);
}

bool XvfbServer::Start()
{
    if (!HaveProgram("Xvfb") || !HaveProgram("xauth")) {
        why_ = "Xvfb or xauth is not installed";
        return false;
    }
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", (unsigned)(random() & 0xFF));
        cookie += hex;
    }
    // Two tests may pick the same free number at once; only the server that
    // won its lock file writes our ready file, and a loser moves on.
    struct stat info;
    number_ = 40 + (int)(getpid() % 200);
    for (int attempt = 0; attempt < 20; ++attempt, ++number_) {
        const std::string n = std::to_string(number_);
        const std::string socket = "/tmp/.X11-unix/X" + n, lock = "/tmp/.X" + n + "-lock";
        if (stat(socket.c_str(), &info) == 0 || stat(lock.c_str(), &info) == 0)
            continue;
        ProcessResult added = RunProcess({"xauth", "-f", authority_, "add", display(), "MIT-MAGIC-COOKIE-1", cookie});
        if (added.exitCode != 0) {
            why_ = "xauth failed: " + added.errors;
            return false;
        }
        // The server names its display on -displayfd once it accepts clients,
        // which the socket's existence does not say on a busy machine; without
        // -noreset every last client's leaving resets it under the next one.
        const std::string ready = dir_->File("ready." + n);
        pid_ = SpawnProcess({"sh", "-c", "exec Xvfb \"$1\" -auth \"$2\" -nolisten tcp -noreset -displayfd 3 3>\"$3\"",
                             "sh", display(), authority_, ready},
                            dir_->File("xvfb.log"));
        bool ours = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ours && ProcessRunning(pid_) && std::chrono::steady_clock::now() < deadline) {
            const std::string named = ReadFileContents(ready);
            ours = !named.empty() && named.back() == '\n' && atoi(named.c_str()) == number_;
            if (!ours)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ours && ProcessRunning(pid_))
            return true;
        StopProcessGroup(pid_);
        pid_ = -1;
    }
    why_ = "Xvfb did not start";
    return false;
}

}  // namespace twtest
