// inetutils telnetd on a loopback port behind socat: every connection gets
// its own telnetd, whose /bin/login asks for the machine's local test
// account (EnsureTestUser, root only).
#pragma once

#include <string>

#include "support/socat_peer.h"

namespace twtest {

class TelnetdPeer : public SocatPeer {
public:
    // `program` runs after the login, in place of the account's shell, when given.
    explicit TelnetdPeer(const std::string& program = std::string());

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    std::string user_;
    std::string password_;
};

}  // namespace twtest
