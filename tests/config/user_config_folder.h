// A temporary folder standing in for the user configuration folder while a
// test runs.
#pragma once

#include <string>

#include "foundation/base/platform_utils.h"
#include "support/temp_dir.h"

namespace twtest {

class UserConfigFolder {
public:
    explicit UserConfigFolder(const char* tag) : dir_(tag)
    {
        GetUserConfigFolder(saved_);
        SetUserConfigFolder(VString(dir_.path().c_str()));
    }
    ~UserConfigFolder() { SetUserConfigFolder(saved_); }
    UserConfigFolder(const UserConfigFolder&) = delete;
    UserConfigFolder& operator=(const UserConfigFolder&) = delete;

    std::string Write(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    VString saved_;
};

}  // namespace twtest
