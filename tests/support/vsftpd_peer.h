// Debian's vsftpd on a loopback port with its own configuration: plain FTP,
// local logins of the test account (root only), passive mode on any port.
#pragma once

#include <string>

#include "support/peer.h"

namespace twtest {

class VsftpdPeer : public Peer {
public:
    VsftpdPeer();

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    std::string user_;
    std::string password_;
};

}  // namespace twtest
