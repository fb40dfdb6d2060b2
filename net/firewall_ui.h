// The settings of one firewall or proxy entry, as the proxy sockets read them.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IFirewallUI : public IUnknown {
public:
    // "SOCKSv4", "SOCKSv5", "SOCKSv5_USERPASS", "HTTP", "HTTP_BASICAUTH",
    // "Generic Proxy" or "None".
    virtual VString GetType() = 0;
    virtual VString GetHost() = 0;
    virtual uint16_t GetPort() = 0;
    // May ask the user; false when the user cancels. The texts should be of
    // the secure kind.
    virtual bool GetUserName(VString& name) = 0;
    virtual bool GetPassword(VString& password) = 0;
    virtual VString GetPrompt() = 0;
    virtual VString GetCommand() = 0;
};
