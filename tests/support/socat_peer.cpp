#include "support/socat_peer.h"

namespace twtest {

SocatPeer::SocatPeer(Mode mode, int forwardPort) : Peer("socat"), mode_(mode), forwardPort_(forwardPort) {}

std::string SocatPeer::received() const { return ReadFileContents(receivedPath()); }

bool SocatPeer::Prepare(int port, Launch& launch) {
    std::string listen = "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
    if (mode_ == Mode::Echo)
        launch.argv = {"socat", "-d", "-d", listen, "PIPE"};
    else if (mode_ == Mode::Forward)
        launch.argv = {"socat", "-d", "-d", listen, "TCP4:127.0.0.1:" + std::to_string(forwardPort_)};
    else
        launch.argv = {"socat", "-d", "-d", "-u", listen,
                       "OPEN:" + receivedPath() + ",creat,append,wronly"};
    return true;
}

}  // namespace twtest
