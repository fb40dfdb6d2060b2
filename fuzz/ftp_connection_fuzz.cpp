// The engine's FTP connection above a server the fuzzer plays: connect and
// login with the post-login steps (a one-time-password challenge answered
// when the server's reply holds one), then what connection_dialogue.h asks
// of a site, each through the Connection calls and completions the transfer
// code uses. The first byte picks options: bit 0 turns machine listings
// off, bit 1 lets the connection prompt again after a refused login, bits
// 2-4 log in through a saved FTP proxy of each login style (1 OPEN, 2 USER
// user@host:port, 3 USER user@host port, 4 the same with the proxy's login,
// 5 USER user@host with the proxy's login as account), bit 5 makes the data
// connections active. The rest is messages as ftp_script.h cuts them.
#include <sys/stat.h>

#include <string>

#include "config/ini_backend.h"
#include "config/model/firewall_config.h"
#include "config/model/session_config.h"
#include "config/profile_store.h"
#include "config/model/test_protocols.h"
#include "connection_dialogue.h"
#include "engine/engine_test_app.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session.h"
#include "ftp_script.h"
#include "fuzz_support.h"

namespace {

const char* const kProxies[] = {nullptr,
                                "OPEN host",
                                "USER user@host:port",
                                "USER user@host port",
                                "USER user@host port (with login)",
                                "USER user@host login"};

// The saved proxies, one per login style, in a configuration folder kept
// for the process.
void SaveProxies()
{
    std::string folder = fuzz::ScratchFolder() + "/cfg";
    mkdir(folder.c_str(), 0700);
    static VIniFileStoreFactory* factory = new VIniFileStoreFactory(VString(folder.c_str()), VString(""));
    SetIniFileStoreFactory(factory);
    VProfileStore store(factory);
    VProfileKey root(store);
    for (size_t i = 1; i < sizeof kProxies / sizeof kProxies[0]; i++) {
        FirewallConfig proxy(("proxy" + std::to_string(i)).c_str());
        proxy.SetType(kProxies[i]);
        proxy.SetHost("proxy.example");
        proxy.SetPort(2121);
        proxy.SetStoredUserName("fwuser");
        proxy.SetStoredPassword("fwsecret");
        if (!SaveFirewall(root, proxy, true))
            abort();
    }
}

twtest::EngineAppScope& Runtime()
{
    static twtest::EngineAppScope* scope = [] {
        fuzz::StartTransportRuntime();
        SaveProxies();
        auto* made = new twtest::EngineAppScope;
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        made->Global().SetFlag("Auto Save Options", false);
        made->Global().SetRetryAttempts(0);
        return made;
    }();
    return *scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    twtest::EngineAppScope& runtime = Runtime();
    runtime.App().canPrompt = (data[0] & 2) != 0;
    runtime.App().answers.clear();
    if (data[0] & 2)
        runtime.App().answers.push_back({true, "again", false});

    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetTransferProtocolName("FTP");
    config->m_disableMlsx = (data[0] & 1) != 0;
    IConnectConfig* connect = config->GetTransferConnectConfig();
    connect->SetHostName("ftp.example");
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName("user");
    const unsigned proxy = (data[0] >> 2 & 7) % (sizeof kProxies / sizeof kProxies[0]);
    if (proxy)
        connect->SetFirewallName(("proxy" + std::to_string(proxy)).c_str());
    runtime.Global().SetNumber("Data Connection Type", data[0] & 0x20 ? kFtpActive : kFtpPassive);
    VUnknownPointer<Session> session(new Session(config, 1));
    session->SetPassword("secret");

    fuzz::FtpScript script(data + 1, size - 1);
    fuzz::ConnectionDialogue d([&] { return script.Next(); });
    VUnknownPointer<FtpConnection> connection(new FtpConnection);
    connection->SetSocketProvider(script.sockets);
    d.Run(*connection, session);
    return 0;
}
