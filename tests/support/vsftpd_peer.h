// Debian's vsftpd on a loopback port with its own configuration: local
// logins of the test account (root only), passive mode on any port, and
// for the TLS modes a self-signed certificate for localhost and 127.0.0.1
// with the server insisting on TLS for logins and data and on data
// connections that resume the control connection's session.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/peer.h"

namespace twtest {

enum class FtpsMode { kNone, kExplicit, kImplicit };

inline const char* FtpsModeName(FtpsMode mode)
{
    return mode == FtpsMode::kNone ? "plain" : mode == FtpsMode::kExplicit ? "explicit_tls" : "implicit_tls";
}
inline void PrintTo(FtpsMode mode, std::ostream* os) { *os << FtpsModeName(mode); }

class VsftpdPeer : public Peer {
public:
    explicit VsftpdPeer(FtpsMode mode = FtpsMode::kNone);

    // Before Start: refuse PASV (pasv_enable=NO), so data connections are active.
    void DisablePassive() { passive_ = false; }
    // Before Start: every command and reply goes into vsftpd.log too
    // (log_ftp_protocol), as "FTP command: Client ..., \"PORT ...\"".
    void LogProtocol() { logProtocol_ = true; }
    // Before Start, TLS modes: logins must present a client certificate
    // signed by the CA in `caPath` (PEM).
    void RequireClientCertificate(const std::string& caPath) { clientCa_ = caPath; }
    // Before Start: the most bytes per second a login's transfers move
    // (local_max_rate), so that a long transfer fits in a short test.
    void LimitRate(long bytesPerSecond) { maxRate_ = bytesPerSecond; }

    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    FtpsMode mode() const { return mode_; }
    // Before Start: serve this certificate and key (PEM) instead of the
    // self-signed one made for localhost.
    void UseCertificate(const std::string& certPath, const std::string& keyPath)
    {
        certPath_ = certPath;
        keyPath_ = keyPath;
    }
    // The server certificate (PEM), once started in a TLS mode.
    std::string certPath() const { return certPath_.empty() ? dir().File("cert.pem") : certPath_; }
    // A folder trusting that certificate under its hashed name, besides
    // what it trusted before.
    bool MakeTrustedRoots(const std::string& folder, std::string& why) const;
    // The account's home folder, where its files land.
    std::string home() const;
    // vsftpd's own log: a line per transfer, "OK DOWNLOAD: ..." or
    // "FAIL DOWNLOAD: ..." with the path and the bytes it sent.
    std::string transferLogPath() const { return dir().File("vsftpd.log"); }
    // The processes serving the logins now connected: each connection's
    // own, then those it started (the login's unprivileged one, which
    // moves the data).
    std::vector<pid_t> SessionProcesses() const;
    // Kills them all at once: every login's control and data connections
    // end together, as when the server goes down. False when there was none.
    bool KillSessions() const;

protected:
    bool Prepare(int port, Launch& launch) override;

private:
    FtpsMode mode_;
    bool passive_ = true;
    bool logProtocol_ = false;
    std::string clientCa_;
    long maxRate_ = 0;
    std::string certPath_;
    std::string keyPath_;
    std::string user_;
    std::string password_;
};

}  // namespace twtest
