#include "support/vsftpd_peer.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/sshd_peer.h"

namespace twtest {

namespace {
const char kVsftpd[] = "/usr/sbin/vsftpd";
// vsftpd insists on this empty folder existing, whatever the configuration.
const char kSecureChroot[] = "/var/run/vsftpd/empty";
}  // namespace

VsftpdPeer::VsftpdPeer() : Peer("vsftpd") {}

bool VsftpdPeer::Prepare(int port, Launch& launch) {
    if (access(kVsftpd, X_OK) != 0) {
        SetWhy("vsftpd is not installed (scripts/setup installs it)");
        return false;
    }
    std::string why;
    if (!EnsureTestUser(user_, password_, why)) {
        SetWhy("no local test account for FTP logins: " + why);
        return false;
    }
    mkdir("/var/run/vsftpd", 0755);
    mkdir(kSecureChroot, 0755);
    std::string conf;
    conf += "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n";
    conf += "listen_port=" + std::to_string(port) + "\n";
    // In the foreground, so the harness owns the process.
    conf += "background=NO\n";
    conf += "local_enable=YES\nwrite_enable=YES\nanonymous_enable=NO\n";
    conf += "pam_service_name=vsftpd\n";
    conf += std::string("secure_chroot_dir=") + kSecureChroot + "\n";
    conf += "seccomp_sandbox=NO\n";
    conf += "pasv_enable=YES\npasv_address=127.0.0.1\n";
    conf += "vsftpd_log_file=" + dir().File("vsftpd.log") + "\n";
    std::string confPath = dir().Write("vsftpd.conf", conf);
    launch.argv = {kVsftpd, confPath};
    return true;
}

}  // namespace twtest
