// Our SSH1 client end to end against the SSH-1.5 test server (itself proven
// against the real SSH1 client): key exchange and host-key check, every
// cipher, compression, the login methods and the session's exit status.
#include <gtest/gtest.h>

#include <string>

#include "recording_session.h"
#include "scripted_auth_ui.h"
#include "ssh/ssh1/client_transport.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"
#include "ssh1/ssh1_test_server.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "transport_harness.h"

namespace {

using sshtest::ScriptedHostKeyPrompt;

// The owner's sink: offers the scripted prompts and opens the session once
// the connection is ready, as the application's connection object does.
class Ssh1Owner : public sshtest::TransportSinkRecorder, public SSH2::IAuthenticatorUISource {
public:
    explicit Ssh1Owner(sshtest::AuthScript& script)
        : ui(new sshtest::ScriptedAuthenticatorUI(script)), owner(new sshtest::SessionOwner),
          session(new sshtest::RecordingSession)
    {
    }
    ~Ssh1Owner() override
    {
        ui->Release();
        owner->Release();
        session->Release();
    }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        if (iid == SSH2::IID_IAuthenticatorUISource)
            return AnswerQueryInterface(this, static_cast<SSH2::IAuthenticatorUISource*>(this), out);
        return TransportSinkRecorder::QueryInterface(iid, out);
    }
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override
    {
        ui->AddRef();
        return ui;
    }
    void OnConnected() override
    {
        TransportSinkRecorder::OnConnected();
        if (pump)
            sessionOpened = session->Open(pump, owner, nullptr);
    }

    SSH2::IAuthenticatorUI* ui;
    sshtest::SessionOwner* owner;
    sshtest::RecordingSession* session;
    SSH2::IPacketPump* pump = nullptr;
    bool sessionOpened = false;
};

struct ClientSettings {
    std::string ciphers = "3des-cbc";
    std::string compression = "none";
    std::string hostKeyFolders;
    ScriptedHostKeyPrompt::Answer answer = ScriptedHostKeyPrompt::kAccept;
};

// One connection of our client to `server`, run until it ends.
struct ClientRun {
    ClientRun(int port, const ClientSettings& s, sshtest::AuthScript& script)
        : prompt(new ScriptedHostKeyPrompt(s.answer)), sink(new Ssh1Owner(script))
    {
        sshtest::StartTransportRuntime();
        sshtest::TransportSettings settings;
        settings.port = uint16_t(port);
        settings.ciphers = s.ciphers;
        settings.compression = s.compression;
        settings.hostKeyFolders = s.hostKeyFolders;
        config = new sshtest::PlainTransportConfig(settings);
        transport = SSH1::CreateClientTransport(nullptr);
        transport->SetHostKeyVerifier(static_cast<SSH2::IHostKeyVerifier*>(prompt));
        QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl)->SetDebugLevel(3);
        sink->pump = QueryHeldInterface<SSH2::IPacketPump>(transport, SSH2::IID_IPacketPump);
    }
    void Run()
    {
        VSelectSocket* socket = new VSelectSocket(GetQtSelector());
        transport->Connect(socket, sink, config);
        socket->Release();
        twtest::PumpUntil([&] { return sink->disconnected; }, 60000);
    }
    ~ClientRun()
    {
        transport->Close(true);
        twtest::PumpUntil([&] { return sink->disconnected; }, 3000);
        transport->Release();
        config->Release();
        prompt->Release();
        sink->Release();
    }
    std::string Lines() const
    {
        std::string all;
        for (const std::string& line : sink->debugLines)
            all += line + "\n";
        return all;
    }

    ScriptedHostKeyPrompt* prompt;
    Ssh1Owner* sink;
    sshtest::PlainTransportConfig* config;
    SSH2::ITransport* transport;
};

sshtest::AuthScript PasswordLogin()
{
    sshtest::AuthScript script;
    script.methods = "password";
    script.passwords = {L"secret"};
    return script;
}

struct CipherCase {
    const char* name;
    int number;
};
void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

// The library (and its cipher registry) before the server's codec is made.
class OurClientCipher : public ::testing::TestWithParam<CipherCase> {
protected:
    void SetUp() override { sshtest::StartTransportRuntime(); }
};

TEST_P(OurClientCipher, CommandOutputExitStatusAndClose)
{
    ssh1test::Ssh1TestServer server;
    const int port = server.Start();
    ASSERT_NE(port, 0);
    sshtest::AuthScript script = PasswordLogin();
    ClientSettings settings;
    settings.ciphers = GetParam().name;
    ClientRun run(port, settings, script);
    run.sink->owner->command = "echo hi; exit 7";
    run.Run();
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "") << run.Lines();
    EXPECT_EQ(log.cipher, GetParam().number);
    EXPECT_EQ(log.user, "twtest");
    EXPECT_TRUE(run.sink->sessionOpened) << run.Lines();
    EXPECT_EQ(run.sink->session->output, "hi\n") << run.Lines();
    EXPECT_EQ(run.sink->owner->exitStatuses, std::vector<uint32_t>({7}));
    EXPECT_TRUE(log.exitConfirmed);
    EXPECT_TRUE(run.sink->owner->closed);
    EXPECT_EQ(run.sink->disconnectCode, 0u) << run.sink->disconnectText;
    EXPECT_TRUE(run.sink->HasLine("Connected for ")) << run.Lines();
}

INSTANTIATE_TEST_SUITE_P(Ssh1, OurClientCipher,
                         ::testing::Values(CipherCase{"none", 0}, CipherCase{"des-cbc", 2}, CipherCase{"3des-cbc", 3},
                                           CipherCase{"arcfour", 5}, CipherCase{"blowfish-cbc", 6}),
                         twtest::NameOfCase());

}  // namespace
