// A firewall or proxy entry with settings the caller sets, free of the test
// framework for the fuzz targets too.
#pragma once

#include <cstdint>
#include <string>

#include "net/firewall_ui.h"

namespace nettest {

class FakeFirewall : public VUnknown<IFirewallUI> {
public:
    FakeFirewall(const char* type, const std::string& host, uint16_t port) : type(type), host(host), port(port) {}
    VString GetType() override { return VString(type.c_str()); }
    VString GetHost() override { return VString(host.c_str()); }
    uint16_t GetPort() override { return port; }
    bool GetUserName(VString& name) override
    {
        name = user.c_str();
        return !cancelUser;
    }
    bool GetPassword(VString& text) override
    {
        text = password.c_str();
        return !cancelPassword;
    }
    VString GetPrompt() override { return VString(prompt.c_str()); }
    VString GetCommand() override { return VString(command.c_str()); }

    std::string type, host;
    uint16_t port;
    std::string user, password, prompt, command;
    bool cancelUser = false;
    bool cancelPassword = false;
};

}  // namespace nettest
