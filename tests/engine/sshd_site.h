// A live sshd and the engine's site sessions on it, for the engine tests
// that run the user's operations against a real server: "SFTP" and "SCP"
// registered, every transport the engine makes logged in by the test
// account's password with the host key accepted (or answered as the test
// says), host keys kept in a folder of the site's own, and the sessions let
// go when the site goes.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../config/model/test_protocols.h"
#include "config/model/session_config.h"
#include "engine/session/session_cache.h"
#include "engine/sftp/sftp_connection.h"
#include "engine_test_app.h"
#include "protocols/sftp/sftp_config.h"
#include "scripted_ssh_login.h"
#include "ssh/settings/ssh2_global_config.h"
#include "ssh/sshd_login.h"
#include "support/peer.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace twtest {

class SshdSite {
public:
    explicit SshdSite(EngineAppScope& scope) : scope_(scope)
    {
        RegisterFileClientSshProtocols(NewSftp);
        RegisterSftpConnections();
        scope_.Global().SetFlag("Auto Save Options", false);
        scope_.Global().SetRetryAttempts(0);
        scope_.Global().SetRetryDelay(0);
        // Keys of loopback servers stay out of the account's own folder. Set
        // before the SSH library starts, as a program may read the global
        // settings before it does: their host-key list is the library's then.
        savedHostKeys_ = GetSSH2GlobalConfig()->m_hostKeyDatabase;
        GetSSH2GlobalConfig()->m_hostKeyDatabase.SetValue(hostKeys_.path().c_str());
        sshtest::StartTransportRuntime();
        scope_.App().transportSetup = ScriptedSshLoginSetup(login_);
    }
    ~SshdSite()
    {
        // Late completions of closing connections run before the sessions go.
        PumpUntil([] { return false; }, 200);
        for (uint32_t id : ids_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        scope_.App().transportSetup = nullptr;
        UnregisterProtocols();
        GetSSH2GlobalConfig()->m_hostKeyDatabase.SetValue(savedHostKeys_.GetString());
    }
    SshdSite(const SshdSite&) = delete;
    SshdSite& operator=(const SshdSite&) = delete;

    // Starts the server; false with why() when it cannot run here (no sshd,
    // not root for the password account).
    bool Start(const SshdOptions& options = SshdOptions())
    {
        sshd_.reset(new SshdPeer(options));
        if (!sshd_->Start()) {
            why_ = "sshd could not start: " + sshd_->why();
            return false;
        }
        if (sshd_->password().empty()) {
            why_ = "no password user (not running as root)";
            return false;
        }
        login_.script.user = sshtest::Wide(sshd_->user());
        login_.script.passwords = {sshtest::Wide(sshd_->password())};
        return true;
    }
    const std::string& why() const { return why_; }
    SshdPeer& peer() { return *sshd_; }
    // The most session channels open at once by the server's log past its
    // first `seen` bytes; `seen` moves on to the log's end.
    int MostChannelsAtOnce(size_t& seen)
    {
        const std::string all = sshd_->Log();
        std::istringstream log(all.substr(std::min(seen, all.size())));
        seen = all.size();
        int open = 0, most = 0;
        for (std::string line; std::getline(log, line);) {
            if (line.find("server_input_channel_open: ctype session") != std::string::npos)
                most = std::max(most, ++open);
            else if (line.find(": free: server-session") != std::string::npos)
                --open;
        }
        return most;
    }
    // What the logins answer (a test may change it) and the host-key
    // prompts they made.
    ScriptedSshLogin& login() { return login_; }

    // A session configuration of `protocol` ("SFTP" or "SCP") for the
    // server and its login account.
    VUnknownPointer<SessionConfig> NewSessionConfig(const char* protocol) const
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath((std::string("Work/sshd-") + protocol).c_str());
        config->SetTransferProtocolName(protocol);
        auto* sftp = dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig());
        EXPECT_NE(sftp, nullptr) << protocol;
        if (sftp) {
            sftp->SetHostName(sshd_->host().c_str());
            sftp->SetPort(uint16_t(sshd_->port()));
            sftp->SetUserName(sshd_->user().c_str(), true);
        }
        return config;
    }
    // A new session of `protocol` (or of a configuration from
    // NewSessionConfig the test changed) in the session cache, held until
    // the site goes; 0 with a test failure when it cannot be made.
    uint32_t AddSession(const char* protocol) { return AddSession(NewSessionConfig(protocol).Get()); }
    uint32_t AddSession(SessionConfig* config)
    {
        uint32_t id = 0;
        VReportMessageParams errors;
        EXPECT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
        if (id)
            ids_.push_back(id);
        return id;
    }

    // Gives the path to the login account, as if it had made it.
    void Own(const std::string& path) const
    {
        if (struct passwd* pw = getpwnam(sshd_->user().c_str())) {
            EXPECT_EQ(lchown(path.c_str(), pw->pw_uid, pw->pw_gid), 0) << path;
        }
    }

    // How many logins the server accepted so far.
    size_t Logins() const
    {
        std::string log = sshd_->Log();
        size_t n = 0;
        for (size_t at = log.find("Accepted password"); at != std::string::npos;
             at = log.find("Accepted password", at + 1))
            n++;
        return n;
    }

private:
    static IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner)
    {
        return new SFTPConfig(key, owner);
    }

    EngineAppScope& scope_;
    TempDir hostKeys_{"sshd-site-hostkeys"};
    std::unique_ptr<SshdPeer> sshd_;
    std::string why_;
    ScriptedSshLogin login_;
    VString savedHostKeys_;
    std::vector<uint32_t> ids_;
};

}  // namespace twtest
