// Python's HTTP server on a loopback port, serving the files written into
// its folder.
#pragma once

#include <string>

#include "support/peer.h"

namespace twtest {

class HttpPeer : public Peer {
public:
    HttpPeer();
    // Writes a file the server then serves as "/name".
    void AddFile(const std::string& name, const std::string& content) const;

protected:
    bool Prepare(int port, Launch& launch) override;
};

}  // namespace twtest
