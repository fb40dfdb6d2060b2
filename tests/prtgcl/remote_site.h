// A server the console tool talks to in its end-to-end tests: sshd for SFTP
// and SCP, vsftpd plain, with explicit or with implicit TLS for FTP, on a
// loopback port; the tool's configuration folder (/F) beside it, trusting
// vsftpd's certificate and holding a saved session of the server; and a
// folder of the test account's home that the test owns and removes again.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/peer.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "tool_runs.h"
#include "support/config_without_passphrase.h"

namespace prtgcltest {

struct SiteProtocol {
    const char* name;              // the URL scheme and the case name
    const char* sessionProtocol;   // "Transfer Protocol Name" of a saved session
    twtest::FtpsMode ftps;
    bool ssh;
};

inline void PrintTo(const SiteProtocol& protocol, std::ostream* out)
{
    *out << protocol.name;
}

// The case name of a row of a table over the protocols.
inline std::string ProtocolName(const ::testing::TestParamInfo<SiteProtocol>& info)
{
    return info.param.name;
}

const SiteProtocol kSftp = {"sftp", "SFTP", twtest::FtpsMode::kNone, true};
const SiteProtocol kScp = {"scp", "SCP", twtest::FtpsMode::kNone, true};
const SiteProtocol kFtp = {"ftp", "FTP", twtest::FtpsMode::kNone, false};
const SiteProtocol kFtpes = {"ftpes", "FTP/SSL (explicit)", twtest::FtpsMode::kExplicit, false};
const SiteProtocol kFtps = {"ftps", "FTP/SSL (implicit)", twtest::FtpsMode::kImplicit, false};

class RemoteSite {
public:
    // `options` serve sshd only.
    explicit RemoteSite(const SiteProtocol& protocol, const twtest::SshdOptions& options = twtest::SshdOptions())
        : protocol_(protocol)
    {
        if (protocol.ssh)
            sshd_ = std::make_unique<twtest::SshdPeer>(options);
        else
            vsftpd_ = std::make_unique<twtest::VsftpdPeer>(protocol.ftps);
    }
    ~RemoteSite()
    {
        if (!base_.empty())
            twtest::RunProcess({"rm", "-rf", base_});
    }
    RemoteSite(const RemoteSite&) = delete;
    RemoteSite& operator=(const RemoteSite&) = delete;

    twtest::Peer& peer() { return sshd_ ? static_cast<twtest::Peer&>(*sshd_) : *vsftpd_; }
    // Null for an FTP site.
    twtest::SshdPeer* sshd() { return sshd_.get(); }
    // Before the peer starts.
    twtest::VsftpdPeer* vsftpd() { return vsftpd_.get(); }

    // Once the peer runs: the configuration folder with its saved session
    // "Work/<name>", and the server-side folder. False with `why`.
    bool Prepare(std::string& why)
    {
        user_ = sshd_ ? sshd_->user() : vsftpd_->user();
        password_ = sshd_ ? sshd_->password() : vsftpd_->password();
        if (password_.empty()) {
            why = "the test account needs root";
            return false;
        }
        config_ = dir_.path() + "/cfg";
        mkdir(config_.c_str(), 0700);
        twtest::SettleWithoutPassphrase(config_);
        home_ = dir_.path() + "/home";
        mkdir(home_.c_str(), 0700);
        if (vsftpd_ && protocol_.ftps != twtest::FtpsMode::kNone &&
            !vsftpd_->MakeTrustedRoots(config_ + "/TrustedRootCertificates", why))
            return false;
        account_ = getpwnam(user_.c_str());
        if (account_ == nullptr) {
            why = "no account " + user_;
            return false;
        }
        // Runs killed before their clean-up leave their folders behind.
        twtest::RemoveStaleRunFolders(account_->pw_dir, "prtgcl-");
        std::string base = std::string(account_->pw_dir) + "/prtgcl-" + std::to_string(getpid()) + "-" +
                           protocol_.name;
        if (mkdir(base.c_str(), 0755) != 0) {
            why = "cannot make " + base;
            return false;
        }
        base_ = base;
        Own(base_);
        SaveSession(SessionName(), "127.0.0.1");
        return true;
    }

    // A saved session of this server without a password; `host` may be
    // empty.
    void SaveSession(const std::string& name, const std::string& host) const
    {
        std::string file = config_ + "/Sessions/" + name + ".ini";
        for (size_t slash = file.find('/', config_.size() + 1); slash != std::string::npos;
             slash = file.find('/', slash + 1))
            mkdir(file.substr(0, slash).c_str(), 0700);
        char port[16];
        snprintf(port, sizeof port, "%08x", Port());
        std::ofstream(file) << "S:\"Transfer Protocol Name\"=" << protocol_.sessionProtocol << "\n"
                            << "S:\"Hostname\"=" << host << "\n"
                            << "S:\"Username\"=" << user_ << "\n"
                            << "D:\"" << (protocol_.ssh ? "[SSH2] Port" : "Transfer Port") << "\"=" << port
                            << "\n";
    }

    std::string SessionName() const { return std::string("Work/") + protocol_.name; }
    std::string Url(const std::string& path, const std::string& password = std::string()) const
    {
        return std::string(protocol_.name) + "://" + user_ + (password.empty() ? "" : ":" + password) +
               "@127.0.0.1:" + std::to_string(Port()) + path;
    }
    // The options of every run: the folder, no reconnects, the password,
    // and for SSH the server's new host key accepted.
    std::vector<std::string> Login() const
    {
        std::vector<std::string> words = {"/F", config_, "/RetryCount", "0", "/Password", password_};
        if (protocol_.ssh)
            words.push_back("/AcceptHostKeys");
        return words;
    }

    // A home of the run's own: what the tool keeps per user (the host keys
    // it accepted) starts empty, as for a new user.
    std::map<std::string, std::string> Env() const { return {{"HOME", home_}}; }

    // A file or folder made by the test as the account's own.
    void Own(const std::string& path) const { chown(path.c_str(), account_->pw_uid, account_->pw_gid); }
    std::string MakeFile(const std::string& name, const std::string& data) const
    {
        std::string path = base_ + "/" + name;
        std::ofstream(path) << data;
        Own(path);
        return path;
    }

    const SiteProtocol& protocol() const { return protocol_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& config() const { return config_; }
    // The server-side folder.
    const std::string& base() const { return base_; }
    // A local folder of the test.
    twtest::TempDir& local() { return dir_; }

private:
    int Port() const { return sshd_ ? sshd_->port() : vsftpd_->port(); }

    SiteProtocol protocol_;
    std::unique_ptr<twtest::SshdPeer> sshd_;
    std::unique_ptr<twtest::VsftpdPeer> vsftpd_;
    twtest::TempDir dir_{"prtgcl"};
    std::string user_;
    std::string password_;
    std::string config_;
    std::string home_;
    std::string base_;
    struct passwd* account_ = nullptr;
};

// A test over the protocols: the row's site, started and prepared.
class SiteTest : public ::testing::TestWithParam<SiteProtocol> {
protected:
    SiteTest() : site(GetParam()) {}
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
    }
    // A run with the site's login options first, started in `folder` when
    // one is given.
    twtest::ProcessResult Run(const std::vector<std::string>& words, const std::string& folder = std::string())
    {
        std::vector<std::string> all = site.Login();
        all.insert(all.end(), words.begin(), words.end());
        return folder.empty() ? RunDetached(all, std::string(), site.Env()) : RunDetachedIn(folder, all, site.Env());
    }

    RemoteSite site;
};

}  // namespace prtgcltest
