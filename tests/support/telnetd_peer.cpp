#include "support/telnetd_peer.h"

#include <unistd.h>

#include "support/sshd_peer.h"

namespace twtest {

namespace {

const char kTelnetd[] = "/usr/sbin/telnetd";

}  // namespace

TelnetdPeer::TelnetdPeer(const std::string& program)
    : SocatPeer(Mode::Exec, 0, std::string(kTelnetd) + " -h" + (program.empty() ? "" : " -E " + program))
{
}

bool TelnetdPeer::Prepare(int port, Launch& launch)
{
    if (access(kTelnetd, X_OK) != 0) {
        SetWhy(std::string("no ") + kTelnetd + " (inetutils-telnetd)");
        return false;
    }
    std::string why;
    if (!EnsureTestUser(user_, password_, why)) {
        SetWhy("no password account: " + why);
        return false;
    }
    return SocatPeer::Prepare(port, launch);
}

}  // namespace twtest
