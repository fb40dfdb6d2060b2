#include "support/dante_peer.h"

#include <unistd.h>

#include "support/sshd_peer.h"

namespace twtest {

DantePeer::DantePeer() : DantePeer(Options()) {}

DantePeer::DantePeer(const Options& options) : Peer("danted"), options_(options) {}

bool DantePeer::Prepare(int port, Launch& launch) {
    if (options_.usernameAuth) {
        std::string why;
        if (geteuid() != 0 || !EnsureTestUser(user_, password_, why)) {
            SetWhy(why.empty() ? "user/password checks need a system account (run as root)" : why);
            return false;
        }
    }
    std::string conf;
    conf += "logoutput: " + logPath() + "\n";
    conf += "internal: 127.0.0.1 port = " + std::to_string(port) + "\n";
    conf += "external: 127.0.0.1\n";
    conf += std::string("socksmethod: ") + (options_.usernameAuth ? "username" : "none") + "\n";
    conf += "clientmethod: none\n";
    conf += "user.privileged: root\n";
    conf += "user.unprivileged: nobody\n";
    conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
    if (options_.blockedPort > 0)
        conf += "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = " + std::to_string(options_.blockedPort) +
                " }\n";
    conf += "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n command: connect bind bindreply\n log: connect\n}\n";
    std::string confPath = dir().Write("danted.conf", conf);
    // -N 1: one child process is plenty for a test.
    launch.argv = {"/usr/sbin/danted", "-f", confPath, "-p", dir().File("danted.pid"), "-N", "1"};
    return true;
}

}  // namespace twtest
