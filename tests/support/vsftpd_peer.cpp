#include "support/vsftpd_peer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"
#include "support/sshd_peer.h"

namespace twtest {

namespace {
const char kVsftpd[] = "/usr/sbin/vsftpd";
// vsftpd insists on this empty folder existing, whatever the configuration.
const char kSecureChroot[] = "/var/run/vsftpd/empty";
}  // namespace

VsftpdPeer::VsftpdPeer(FtpsMode mode)
    : Peer(mode == FtpsMode::kNone ? "vsftpd" : mode == FtpsMode::kExplicit ? "vsftpd (explicit TLS)"
                                                                             : "vsftpd (implicit TLS)"),
      mode_(mode) {}

std::string VsftpdPeer::home() const {
    struct passwd* entry = getpwnam(user_.c_str());
    return entry ? entry->pw_dir : "";
}

bool VsftpdPeer::MakeTrustedRoots(const std::string& folder, std::string& why) const {
    mkdir(folder.c_str(), 0700);
    // Named by port, so that one folder can trust several servers.
    ProcessResult copy = RunProcess({"cp", certPath(), folder + "/vsftpd-" + std::to_string(port()) + ".pem"});
    ProcessResult rehash = copy.exitCode == 0 ? RunProcess({"openssl", "rehash", folder}) : copy;
    if (rehash.exitCode != 0) {
        why = "could not make the trusted-root folder: " + rehash.errors;
        return false;
    }
    return true;
}

std::vector<pid_t> VsftpdPeer::SessionProcesses() const {
    std::vector<pid_t> sessions = ChildProcesses(pid());
    size_t connections = sessions.size();
    for (size_t i = 0; i < connections; ++i)
        for (pid_t child : ChildProcesses(sessions[i]))
            sessions.push_back(child);
    return sessions;
}

bool VsftpdPeer::KillSessions() const {
    std::vector<pid_t> sessions = SessionProcesses();
    for (pid_t session : sessions)
        kill(session, SIGKILL);
    return !sessions.empty();
}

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
    conf += passive_ ? "pasv_enable=YES\npasv_address=127.0.0.1\n" : "pasv_enable=NO\n";
    // Active mode from the test's own loopback listener.
    conf += "port_enable=YES\nconnect_from_port_20=NO\n";
    // A line per transfer, with the bytes it sent, in vsftpd.log.
    conf += "xferlog_enable=YES\nvsftpd_log_file=" + dir().File("vsftpd.log") + "\n";
    if (logProtocol_)
        conf += "log_ftp_protocol=YES\n";
    if (maxRate_ > 0)
        conf += "local_max_rate=" + std::to_string(maxRate_) + "\n";
    if (mode_ != FtpsMode::kNone) {
        if (certPath_.empty()) {
            ProcessResult made = RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                             dir().File("key.pem"), "-out", certPath(), "-days", "30", "-subj",
                                             "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
            if (made.exitCode != 0) {
                SetWhy("openssl could not make vsftpd's certificate: " + made.errors);
                return false;
            }
        }
        const std::string key = keyPath_.empty() ? dir().File("key.pem") : keyPath_;
        conf += "ssl_enable=YES\nrsa_cert_file=" + certPath() + "\nrsa_private_key_file=" + key + "\n";
        conf += "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\n";
        if (mode_ == FtpsMode::kImplicit)
            conf += "implicit_ssl=YES\n";
        if (!clientCa_.empty())
            conf += "require_cert=YES\nvalidate_cert=YES\nca_certs_file=" + clientCa_ + "\n";
    }
    std::string confPath = dir().Write("vsftpd.conf", conf);
    launch.argv = {kVsftpd, confPath};
    return true;
}

}  // namespace twtest
