// Debian's pure-ftpd on a loopback port, run from its unpacked packages
// (they conflict with vsftpd, which stays installed; scripts/setup keeps the
// packages in a cache folder), with one virtual user locked into a folder of
// its own: that user's "/" is its folder, and the login lands there.
#pragma once

#include <string>

#include "support/peer.h"

namespace twtest {

class PureFtpdPeer : public Peer {
public:
    PureFtpdPeer();

    // The virtual user and its password.
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // The folder the virtual user is locked into, owned by the test account
    // that its files belong to.
    std::string root() const { return dir().File("root"); }
    // Makes a file of the virtual user's under its folder.
    std::string MakeFile(const std::string& name, const std::string& data) const;

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    std::string user_ = "locked";
    std::string password_;
    std::string account_;
};

// Where scripts/setup keeps the packages of the peers that are run unpacked:
// $TW_PEER_PACKAGES, else /var/cache/tarnwick-peers.
std::string PeerPackageCache();

}  // namespace twtest
