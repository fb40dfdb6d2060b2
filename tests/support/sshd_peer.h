// OpenSSH sshd on a loopback port, with host keys of every type, a password
// user, a client key in authorized_keys and LogLevel DEBUG3.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/peer.h"

namespace twtest {

struct SshdOptions {
    // Host key types to offer: any of "ed25519", "ecdsa", "rsa", "dsa".
    std::vector<std::string> hostKeyTypes{"ed25519", "ecdsa", "rsa", "dsa"};
    // Peers of one set share their host keys; a named set gives a server
    // keys other than the default set's (a second host, a changed key).
    std::string hostKeySet;
    // Extra "Key=Value" options passed as -o, e.g. "Ciphers=aes128-ctr".
    std::vector<std::string> options;
    // Extra lines appended to sshd_config.
    std::vector<std::string> configLines;
    // Shown before authentication (sshd's Banner), when not empty.
    std::string banner;
    // Executable files {name, content} written into the peer's folder, for
    // scripted servers; "{dir}" in the commands below names that folder.
    std::vector<std::pair<std::string, std::string>> scripts;
    // {name, command}; a "sftp" entry replaces the built-in SFTP server, and
    // one with an empty command leaves the server without any.
    std::vector<std::pair<std::string, std::string>> subsystems;
    // Run in place of whatever the client asks for, when not empty.
    std::string forceCommand;
    // Added to sshd's environment (e.g. KRB5_CONFIG, KRB5_KTNAME).
    std::map<std::string, std::string> env;
    // When not empty, the "auth" lines of the PAM stack sshd's logins go
    // through, in place of the system's: sshd then runs in a mount
    // namespace of its own, where /etc/pam.d is a folder of the peer's.
    std::vector<std::string> pamAuth;
};

// The test bed's scripted SFTP server (tests/filesystems/scripted_sftp_server.py)
// with `options`, as a Subsystem command.
std::string ScriptedSftpServerCommand(const std::string& options);

// Creates the machine's local test account once (root only) and gives its
// name and password; the account logs in by password through PAM.
bool EnsureTestUser(std::string& user, std::string& password, std::string& why);

class SshdPeer : public Peer {
public:
    explicit SshdPeer(SshdOptions options = SshdOptions());

    // A local account sshd authenticates by password and keyboard-interactive
    // (through PAM). Empty password when not running as root.
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

    // An Ed25519 client key pair whose public half is in authorized_keys
    // (for user() and root).
    const std::string& clientKeyPath() const { return clientKey_; }
    std::string clientPublicKey() const;

    // The host public key of one type, as an OpenSSH one-line key.
    std::string hostPublicKey(const std::string& type) const;

    // True once the log says the peer negotiated `text` (for example
    // "kex: client->server cipher: aes128-ctr").
    // Waits up to 10 seconds for the line before answering false.
    bool LogContains(const std::string& text) const;

    // The processes sshd forked for the logins so far ("sshd: user..."),
    // below the listening one; a process that ends meanwhile is left out.
    std::vector<pid_t> SessionProcesses() const;

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    SshdOptions options_;
    std::string user_;
    std::string password_;
    std::string clientKey_;
};

}  // namespace twtest
