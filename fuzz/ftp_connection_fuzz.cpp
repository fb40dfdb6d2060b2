// The engine's FTP connection above a server the fuzzer plays: connect and
// login with the post-login steps, then what connection_dialogue.h asks of
// a site, each through the Connection calls and completions the transfer
// code uses. The first byte picks options (bit 0 turns machine listings
// off, bit 1 lets the connection prompt again after a refused login); the
// rest is messages as ftp_script.h cuts them.
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "connection_dialogue.h"
#include "engine/engine_test_app.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/session/session.h"
#include "ftp_script.h"
#include "fuzz_support.h"

namespace {

twtest::EngineAppScope& Runtime()
{
    static twtest::EngineAppScope* scope = [] {
        fuzz::StartTransportRuntime();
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
    VUnknownPointer<Session> session(new Session(config, 1));
    session->SetPassword("secret");

    fuzz::FtpScript script(data + 1, size - 1);
    fuzz::ConnectionDialogue d([&] { return script.Next(); });
    VUnknownPointer<FtpConnection> connection(new FtpConnection);
    connection->SetSocketProvider(script.sockets);
    d.Run(*connection, session);
    return 0;
}
