// The engine's test application on a live sshd, for the benchmarks that
// run the engine in-process: SFTP registered, every login answered with the
// account's password, and SFTP session configurations of the server.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "../engine/engine_test_app.h"
#include "../engine/scripted_ssh_login.h"
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "engine/session/session_cache.h"
#include "engine/sftp/sftp_connection.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/sshd_login.h"
#include "support/sshd_peer.h"

namespace bench {

// The test bed's sshd with its password user; false, said on standard
// error, without one.
inline bool StartSshdWithPassword(twtest::SshdPeer& sshd)
{
    if (sshd.Start() && !sshd.password().empty())
        return true;
    fprintf(stderr, "sshd with a password user is needed (run as root): %s\n", sshd.why().c_str());
    return false;
}

// A new folder `<name>-<pid>` in the account's home; empty without the
// account.
inline std::string AccountFolder(const twtest::SshdPeer& sshd, const std::string& name)
{
    struct passwd* account = getpwnam(sshd.user().c_str());
    if (account == nullptr)
        return std::string();
    std::string folder = std::string(account->pw_dir) + "/" + name + "-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    return folder;
}

class SshdBenchSite {
public:
    SshdBenchSite(twtest::EngineAppScope& scope, const twtest::SshdPeer& sshd, const std::string& configFolder)
        : m_scope(scope), m_sshd(sshd)
    {
        scope.App().configurationFolder = configFolder;
        scope.Global().SetFlag("Auto Save Options", false);
        twtest::RegisterFileClientProtocols(NewSftp);
        RegisterSftpConnections();
        sshtest::StartTransportRuntime();
        m_login.script.user = sshtest::Wide(sshd.user());
        m_login.script.passwords = {sshtest::Wide(sshd.password())};
        scope.App().transportSetup = twtest::ScriptedSshLoginSetup(m_login);
    }
    ~SshdBenchSite()
    {
        m_scope.App().transportSetup = nullptr;
        twtest::UnregisterProtocols();
    }
    SshdBenchSite(const SshdBenchSite&) = delete;
    SshdBenchSite& operator=(const SshdBenchSite&) = delete;

    // An SFTP session of the server at the session path, for the account.
    VUnknownPointer<SessionConfig> NewSession(const char* path) const
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig);
        session->SetSessionPath(path);
        session->SetTransferProtocolName("SFTP");
        SFTPConfig* sftp = Sftp(session.Get());
        sftp->SetHostName(m_sshd.host().c_str());
        sftp->SetPort(uint16_t(m_sshd.port()));
        sftp->SetUserName(m_sshd.user().c_str(), true);
        return session;
    }
    // A session of the server put in the session cache: its id, 0 (with
    // the reason printed) when the cache refuses it.
    uint32_t CacheSession(const char* path) const
    {
        VUnknownPointer<SessionConfig> session = NewSession(path);
        uint32_t id = 0;
        VReportMessageParams errors;
        if (GetSessionCache()->AddSession(session, &id, &errors))
            return id;
        fprintf(stderr, "no session: %s\n", errors.GetText());
        return 0;
    }
    static SFTPConfig* Sftp(SessionConfig* session)
    {
        return QueryHeldInterface<SFTPConfig>(session->GetTransferConnectConfig(), IID_SFTPConfig);
    }

private:
    static IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner)
    {
        return new SFTPConfig(key, owner);
    }

    twtest::EngineAppScope& m_scope;
    const twtest::SshdPeer& m_sshd;
    twtest::ScriptedSshLogin m_login;
};

}  // namespace bench
