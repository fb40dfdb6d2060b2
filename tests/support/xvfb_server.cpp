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
    // Two tests may pick the same free number at once; the lock file names
    // the server that won it, and a loser moves on to the next number.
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
        pid_ = SpawnProcess({"Xvfb", display(), "-auth", authority_, "-nolisten", "tcp"}, dir_->File("xvfb.log"));
        bool ours = false;
        for (int i = 0; i < 200 && ProcessRunning(pid_); ++i) {
            if (stat(socket.c_str(), &info) == 0) {
                ours = atoi(ReadFileContents(lock).c_str()) == pid_;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
