// The engine's test application on a live sshd, for the benchmarks that
// run the engine in-process: SFTP registered, every login answered with the
// account's password, and SFTP session configurations of the server.
#pragma once

#include <string>

#include "../engine/engine_test_app.h"
#include "../engine/scripted_ssh_login.h"
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "engine/sftp/sftp_connection.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/sshd_login.h"
#include "support/sshd_peer.h"

namespace bench {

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
