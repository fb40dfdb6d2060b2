// Xvfb on a free display number, reached by its Unix socket, with its own
// X authority file holding a random MIT-MAGIC-COOKIE-1; stopped when the
// object goes away.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace twtest {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False with why() set when Xvfb or xauth is missing or does not start.
    bool Start();
    // ":N"
    std::string display() const { return ":" + std::to_string(number_); }
    const std::string& authorityFile() const { return authority_; }
    const std::string& why() const { return why_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::string authority_;
    std::string why_;
    int number_ = 0;
    pid_t pid_ = -1;
};

}  // namespace twtest
