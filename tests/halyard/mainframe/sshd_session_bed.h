// A saved SSH2 session named "router" to a real sshd the test starts, with
// the password filled in, for the main window's tests over SSH.
#pragma once

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/streams/stream_factories.h"
#include "protocols/ssh2/ssh2_config.h"
#include "support/sshd_peer.h"
#include "../connection/connection_test_support.h"

namespace twtest {

struct SshdSessionBed {
    explicit SshdSessionBed(SshdOptions options = SshdOptions()) : sshd(std::move(options)) {}

    // After sshd started: the session to it; false without an SSH2 configuration.
    bool Prepare()
    {
        Halyard::InstallStreamFactories();
        RegisterTerminalSshModules();
        saved.Load(sshd.port(), sshd.user(), "password",
                   [](VProfileKey& key) { key.SetString("Protocol Name", VString("SSH2")); });
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        SessionConfig* config = saved.Session();
        config->SetSessionName("router");
        auto* ssh = QueryHeldInterface<SSH2Config>(config->GetTerminalConnectConfig(), IID_SSH2Config);
        if (!ssh)
            return false;
        ssh->SetPassword(sshd.password().c_str());
        return true;
    }
    SessionConfig* Session() { return saved.Session(); }

    // The terminal client's options come first, as in the program.
    bool globals = GetGlobalConfig(kProductTerminalClient) != nullptr;
    SshdPeer sshd;
    conntest::SavedSession saved;
};

}  // namespace twtest

// Starts the bed's sshd and its session; skips the test where it cannot.
#define TW_START_SSHD_SESSION_OR_SKIP(bed)                                \
    do {                                                                  \
        TW_START_PEER_OR_SKIP((bed).sshd);                                \
        if ((bed).sshd.password().empty())                                \
            TW_SKIP_WITHOUT_PEER("the password account needs root");      \
        ASSERT_TRUE((bed).Prepare());                                     \
    } while (0)
