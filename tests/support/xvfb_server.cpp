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
    struct stat info;
    for (number_ = 40 + (int)(getpid() % 200);; ++number_) {
        std::string n = std::to_string(number_);
        if (stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0 && stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0)
            break;
    }
    ProcessResult added = RunProcess({"xauth", "-f", authority_, "add", display(), "MIT-MAGIC-COOKIE-1", cookie});
    if (added.exitCode != 0) {
        why_ = "xauth failed: " + added.errors;
        return false;
    }
    pid_ = SpawnProcess({"Xvfb", display(), "-auth", authority_, "-nolisten", "tcp"}, dir_->File("xvfb.log"));
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    for (int i = 0; i < 200 && pid_ > 0 && ProcessRunning(pid_); ++i) {
        if (stat(socket.c_str(), &info) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "Xvfb did not start";
    return false;
}

}  // namespace twtest
