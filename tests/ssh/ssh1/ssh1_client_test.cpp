// Our SSH1 client end to end against the SSH-1.5 test server (itself proven
// against the real SSH1 client): key exchange and host-key check, every
// cipher, compression, the login methods and the session's exit status.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ssh/ssh1/client_transport.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"
#include "forwarding/forwarding_test_support.h"
#include "ssh/channels/connection_service.h"
#include "ssh/forwarding/port_forward_manager.h"
#include "ssh1/ssh1_owner.h"
#include "support/socat_peer.h"
#include "ssh1/ssh1_test_agent.h"
#include "ssh1/ssh1_test_server.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"
#include "transport_harness.h"

namespace {

using sshtest::ScriptedHostKeyPrompt;

// The client-side choices a test may vary. By default the host-key prompt is answered with
// kAccept, so tests about other things need no key database.
struct ClientSettings {
    std::string ciphers = "3des-cbc";
    std::string compression = "none";
    std::string hostKeyFolders;
    ScriptedHostKeyPrompt::Answer answer = ScriptedHostKeyPrompt::kAccept;
};

// One connection of our client to `server`, run until it ends.
struct ClientRun {
    // Builds the parts but does not connect, which gives a test time to set the command,
    // forwarding or callbacks on the sink before Run. This object holds one reference each to the
    // prompt, sink, config and transport and gives them up in the destructor. script is used by
    // reference and must outlive the run.
    ClientRun(int port, const ClientSettings& s, sshtest::AuthScript& script)
        : prompt(new ScriptedHostKeyPrompt(s.answer)), sink(new sshtest::Ssh1Owner(script))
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
        // HasLine and Lines work on the debug lines that the sink collects, so the level is set
        // before the connection starts.
        QueryHeldInterface<SSH2::IDebugControl>(transport, SSH2::IID_IDebugControl)->SetDebugLevel(3);
        // The pump is another interface of the same transport. No Release matches it here, so it
        // must not be used once the transport is gone.
        sink->pump = QueryHeldInterface<SSH2::IPacketPump>(transport, SSH2::IID_IPacketPump);
    }
    // `tick`, when given, runs between events.
    void Run(const std::function<void()>& tick = nullptr)
    {
        VSelectSocket* socket = new VSelectSocket(GetQtSelector());
        transport->Connect(socket, sink, config);
        // Gives up the reference from new; the socket must not be touched here afterwards.
        socket->Release();
        // Handles events until the sink hears of the disconnect or 60000 ms pass. tick runs inside
        // the condition, so it is called many times and has to tolerate that. The outcome of the
        // wait is not returned: a timeout shows up in the caller's expectations.
        twtest::PumpUntil(
            [&] {
                if (tick)
                    tick();
                return sink->disconnected;
            },
            60000);
    }
    ~ClientRun()
    {
        // The sink gets up to 3000 ms to hear of the close before the references go. If Run has
        // already seen the disconnect, the condition holds at once.
        transport->Close(true);
        twtest::PumpUntil([&] { return sink->disconnected; }, 3000);
        transport->Release();
        config->Release();
        prompt->Release();
        sink->Release();
    }
    std::string Lines() const
    {
        // Tests attach this text to failed expectations, and some search it for a phrase that must
        // or must not occur.
        std::string all;
        for (const std::string& line : sink->debugLines)
            all += line + "\n";
        return all;
    }

    ScriptedHostKeyPrompt* prompt;
    sshtest::Ssh1Owner* sink;
    sshtest::PlainTransportConfig* config;
    SSH2::ITransport* transport;
};

// A test server and one run of our client against it.
struct Connection {
    Connection(const ssh1test::ServerOptions& options, sshtest::AuthScript& script,
               const ClientSettings& settings = ClientSettings())
        : server(options), port(server.Start()), run(port, settings, script)
    {
    }
    // Runs `command` until the connection ends; what the server saw.
    ssh1test::ServerLog Run(const std::string& command, const std::function<void()>& tick = nullptr)
    {
        // The command is needed while the connection runs, so it is set before the client starts.
        // The log is read after the client has ended.
        run.sink->owner->command = command;
        run.Run(tick);
        return server.Log();
    }

    // Keep this order. Members are initialized as declared, so the server is running and its port
    // is known before the client is built with that port. Destruction goes the other way, and the
    // client ends before its server. A port of 0 means that the server did not start, which the
    // tests check first.
    ssh1test::Ssh1TestServer server;
    int port;
    ClientRun run;
};

// The login that tests use when authentication is not their subject: one method and one answer,
// which the test server accepts. A test that wants a failed or second attempt fills in the answers
// itself.
sshtest::AuthScript PasswordLogin()
{
    sshtest::AuthScript script;
    script.methods = "password";
    script.passwords = {L"secret"};
    return script;
}

// The library (and its cipher registry) before the server's codec is made.
template <class Case>
class RuntimeTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { sshtest::StartTransportRuntime(); }
};

// name serves twice, as the label of the case and as the whole cipher list given to the client.
// number is what the server must report as chosen, so the list names exactly one cipher.
struct CipherCase {
    const char* name;
    int number;
};
void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

class OurClientCipher : public RuntimeTest<CipherCase> {};

TEST_P(OurClientCipher, CommandOutputExitStatusAndClose)
{
    sshtest::AuthScript script = PasswordLogin();
    ClientSettings settings;
    settings.ciphers = GetParam().name;
    Connection c(ssh1test::ServerOptions(), script, settings);
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    // The status 7 is chosen over 0 so that a value that was merely left at its default cannot
    // pass.
    const ssh1test::ServerLog log = c.Run("echo hi; exit 7");
    EXPECT_EQ(log.error, "") << run.Lines();
    EXPECT_EQ(log.cipher, GetParam().number);
    EXPECT_EQ(log.user, "twtest");
    EXPECT_TRUE(run.sink->sessionOpened) << run.Lines();
    EXPECT_EQ(run.sink->session->output, "hi\n") << run.Lines();
    EXPECT_EQ(run.sink->owner->exitStatuses, std::vector<uint32_t>({7}));
    // In SSH1 the client answers the exit status with a confirmation message, and the server logs
    // that it arrived.
    EXPECT_TRUE(log.exitConfirmed);
    EXPECT_TRUE(run.sink->owner->closed);
    EXPECT_EQ(run.sink->disconnectCode, 0u) << run.sink->disconnectText;
    EXPECT_TRUE(run.sink->HasLine("Connected for ")) << run.Lines();
}

INSTANTIATE_TEST_SUITE_P(Ssh1, OurClientCipher,
                         ::testing::Values(CipherCase{"none", 0}, CipherCase{"des-cbc", 2}, CipherCase{"3des-cbc", 3},
                                           CipherCase{"arcfour", 5}, CipherCase{"blowfish-cbc", 6}),
                         twtest::NameOfCase());

class OurClient : public ::testing::Test {
protected:
    // The same start as in RuntimeTest, for tests without a parameter.
    void SetUp() override { sshtest::StartTransportRuntime(); }
};

TEST_F(OurClient, CompressionCarriesFiveMegabytes)
{
    sshtest::AuthScript script = PasswordLogin();
    ClientSettings settings;
    settings.compression = "zlib,none";
    Connection c(ssh1test::ServerOptions(), script, settings);
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    // The numbers up to 1000000 make 6888896 bytes, so head has enough for its 5242880. head then
    // closes the pipe, and the redirection hides any complaint from seq. The status of the
    // pipeline is that of head, hence the 0 below.
    const std::string command = "seq 1 1000000 2>/dev/null | head -c 5242880";
    const ssh1test::ServerLog log = c.Run(command);
    const twtest::ProcessResult local = twtest::RunProcess({"sh", "-c", command});
    EXPECT_EQ(log.error, "");
    // Without this check the test would also pass on a connection that never turned compression
    // on, since the output would be the same.
    EXPECT_GT(log.compressionLevel, 0);
    EXPECT_EQ(run.sink->session->output.size(), size_t(5242880));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both five-megabyte strings.
    EXPECT_TRUE(run.sink->session->output == local.output);
    EXPECT_EQ(run.sink->owner->exitStatuses, std::vector<uint32_t>({0}));
}

// Input larger than the send allowance goes out as the transport sends it,
// then the end of input ends the command.
TEST_F(OurClient, LargeInputThroughTheSendAllowance)
{
    sshtest::AuthScript script = PasswordLogin();
    Connection c(ssh1test::ServerOptions(), script);
    ASSERT_NE(c.port, 0);
    const std::string input = sshtest::Bytes(1 << 20, 3);
    c.run.sink->session->input = input;
    // md5sum prints nothing until its input ends. Its output therefore shows that all 1048576
    // bytes arrived unchanged and in order, and that the end of input came after them.
    c.run.sink->session->eofAfterInput = true;
    c.Run("md5sum");
    const twtest::ProcessResult local = twtest::RunProcess({"md5sum"}, input);
    EXPECT_EQ(c.run.sink->session->output, local.output) << c.run.Lines();
    EXPECT_EQ(c.run.sink->owner->exitStatuses, std::vector<uint32_t>({0}));
}

// A server that refuses compression: "zlib,none" goes on without it, "zlib"
// alone ends the connection.
TEST_F(OurClient, RefusedCompression)
{
    for (const char* list : {"zlib,none", "zlib"}) {
        SCOPED_TRACE(list);
        ssh1test::ServerOptions options;
        options.allowCompression = false;
        sshtest::AuthScript script = PasswordLogin();
        ClientSettings settings;
        settings.compression = list;
        Connection c(options, script, settings);
        ASSERT_NE(c.port, 0);
        ClientRun& run = c.run;
        c.Run("echo plain");
        if (std::string(list) == "zlib") {
            EXPECT_EQ(run.sink->disconnectCode, SSH1::kErrNoCompression);
            EXPECT_EQ(run.sink->session->output, "");
        } else {
            EXPECT_EQ(run.sink->session->output, "plain\n") << run.Lines();
            EXPECT_EQ(run.sink->disconnectCode, 0u);
        }
    }
}

TEST_F(OurClient, PasswordWithAndWithoutPadding)
{
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        sshtest::AuthScript script = PasswordLogin();
        script.padPasswords = pad;
        Connection c(ssh1test::ServerOptions(), script, ClientSettings());
        ASSERT_NE(c.port, 0);
        ClientRun& run = c.run;
        const ssh1test::ServerLog log = c.Run("true");
        ASSERT_EQ(log.passwordsSent.size(), 1u);
        // The server logs the password as it came. Padding adds a zero byte after the 6 letters
        // and then up to 31 bytes that are not zero, for 7 to 38 bytes in all. A server that reads
        // up to the first zero still gets "secret".
        const std::string& sent = log.passwordsSent[0];
        if (pad) {
            EXPECT_GE(sent.size(), 6u + 1);
            EXPECT_LE(sent.size(), 6u + 32);
            EXPECT_EQ(sent[6], '\0');
            EXPECT_EQ(sent.find('\0', 7), std::string::npos);
        } else {
            EXPECT_EQ(sent, "secret");
        }
        EXPECT_EQ(run.sink->owner->exitStatuses, std::vector<uint32_t>({0}));
    }
}

TEST_F(OurClient, WrongPasswordAsksAgainThenGivesUp)
{
    sshtest::AuthScript script;
    script.passwords = {L"wrong", L"secret"};
    Connection c(ssh1test::ServerOptions(), script, ClientSettings());
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    c.Run("echo in");
    // The first prompt carries status 0. The second carries the failure, so the user can be told
    // why the question comes again.
    EXPECT_EQ(script.passwordStatuses, std::vector<uint32_t>({0, SSH2::kErrPasswordFailed}));
    EXPECT_EQ(run.sink->session->output, "in\n");

    sshtest::AuthScript refused;
    // One wrong answer and no other to follow: the login runs out of methods, and the connection
    // ends with that code.
    refused.passwords = {L"wrong"};
    Connection failing(ssh1test::ServerOptions(), refused);
    failing.Run("");
    EXPECT_EQ(failing.run.sink->disconnectCode, SSH2::kErrNoAuthMethodLeft);
}

// TIS first against a server that offers only passwords: its failure moves
// on to the password; a TIS server gets the challenge answered.
TEST_F(OurClient, TisThenPassword)
{
    {
        ssh1test::ServerOptions options;
        // Bit n of the mask offers method n. Bit 3 is the password and bit 5, used further down,
        // is TIS.
        options.authMask = 1u << 3;
        sshtest::AuthScript script = PasswordLogin();
        script.methods = "tis-firewall,password";
        Connection c(options, script, ClientSettings());
        ASSERT_NE(c.port, 0);
        ClientRun& run = c.run;
        c.Run("echo pw");
        EXPECT_EQ(run.sink->session->output, "pw\n") << run.Lines();
        // The mask offers no TIS, yet the client sends the request: the configured order is
        // followed, and the server's failure answer moves it on.
        EXPECT_TRUE(run.sink->HasLine("SEND: SSH_MSG_AUTH_TIS"));
    }
    {
        ssh1test::ServerOptions options;
        options.authMask = 1u << 5;
        sshtest::AuthScript script;
        script.methods = "tis-firewall";
        script.answers = {L"4321"};
        Connection c(options, script, ClientSettings());
        ASSERT_NE(c.port, 0);
        ClientRun& run = c.run;
        const ssh1test::ServerLog log = c.Run("echo tis");
        EXPECT_EQ(log.authMethods, std::vector<std::string>({"tis"}));
        EXPECT_EQ(script.promptNames, std::vector<std::wstring>({L"TIS"}));
        EXPECT_EQ(script.promptTexts, std::vector<std::wstring>({L"Challenge: 1234\n"}));
        EXPECT_EQ(run.sink->session->output, "tis\n") << run.Lines();
    }
}

// Unknown host: prompt with the save option; saved: silent; a changed key
// prompts again; a rejected key ends the connection.
TEST_F(OurClient, HostKeyDatabase)
{
    twtest::TempDir dir("ssh1hostkeys");
    // One key for the whole test. Steps with sameKey set give it to the server, so the client
    // meets the same host key again.
    auto key = std::make_shared<CryptoPP::InvertibleRSAFunction>();
    CryptoPP::AutoSeededRandomPool rng;
    key->GenerateRandomWithKeySize(rng, 1024);
    int port = 0;
    struct Step {
        bool sameKey;
        ScriptedHostKeyPrompt::Answer answer;
        std::vector<uint32_t> codes;
        uint32_t end;
    };
    // Each step builds on the database that the step before left in dir. The second step would
    // reject any prompt, so its end code 0 shows that the saved key was found without asking. In
    // the third the server has a different key, and the rejection becomes the end code.
    const Step steps[] = {
        {true, ScriptedHostKeyPrompt::kAcceptAndSave, {SSH1::kWarnSsh1HostKeyNew}, 0},
        {true, ScriptedHostKeyPrompt::kReject, {}, 0},
        {false, ScriptedHostKeyPrompt::kReject, {SSH1::kWarnSsh1HostKeyChanged}, SSH2::kErrUserRejectedHostKey},
    };
    for (const Step& step : steps) {
        ssh1test::ServerOptions options;
        if (step.sameKey)
            options.hostKey = key;
        options.port = port;
        sshtest::AuthScript script = PasswordLogin();
        ClientSettings settings;
        settings.hostKeyFolders = dir.path();
        settings.answer = step.answer;
        Connection c(options, script, settings);
        ASSERT_NE(c.port, 0);
        // The first pass lets the server pick a port. Later passes ask for the same one, so that
        // the client sees the same host and port as in the saved entry.
        port = c.port;
        ClientRun& run = c.run;
        c.Run("true");
        EXPECT_EQ(run.prompt->codes, step.codes) << run.Lines();
        if (!step.codes.empty()) {
            // One element: exactly one prompt was shown, and it offered to save the key.
            EXPECT_EQ(run.prompt->saveOffered, std::vector<bool>({true}));
        }
        EXPECT_EQ(run.sink->disconnectCode, step.end) << run.sink->disconnectText;
    }
}

// A host key kept in the configuration by an older installation: the same
// key connects without a prompt or a database entry; another key is
// reported as changed, and saving it adds a database entry that the next
// connection finds.
TEST_F(OurClient, HostKeyKeptInTheConfiguration)
{
    twtest::TempDir dir("ssh1storedkeys");
    auto key = std::make_shared<CryptoPP::InvertibleRSAFunction>();
    CryptoPP::AutoSeededRandomPool rng;
    key->GenerateRandomWithKeySize(rng, 1024);
    // MinEncodedSize leaves out leading zero bytes, so a 1024-bit modulus gives 128 bytes.
    std::string modulus(key->GetModulus().MinEncodedSize(), '\0');
    key->GetModulus().Encode(reinterpret_cast<CryptoPP::byte*>(&modulus[0]), modulus.size());
    std::string otherModulus = modulus;
    // Flipping the lowest bit keeps the length and changes the value. The result only has to
    // differ in a comparison and need not be a usable key.
    otherModulus.back() ^= 1;
    struct Step {
        const char* name;
        std::string stored;
        ScriptedHostKeyPrompt::Answer answer;
        std::vector<uint32_t> codes;
    };
    // The steps share dir, and all of them must end with code 0. Where the answer is kReject, a
    // prompt would end the connection, so success means that none came. The last step still has
    // the other key in the configuration and connects because the entry saved by the second step
    // is found.
    const Step steps[] = {
        {"same key", modulus, ScriptedHostKeyPrompt::kReject, {}},
        {"other key saved", otherModulus, ScriptedHostKeyPrompt::kAcceptAndSave, {SSH1::kWarnSsh1HostKeyChanged}},
        {"saved entry found", otherModulus, ScriptedHostKeyPrompt::kReject, {}},
    };
    int port = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ssh1test::ServerOptions options;
        options.hostKey = key;
        options.port = port;
        sshtest::AuthScript script = PasswordLogin();
        script.ssh1StoredKeys["127.0.0.1"] = step.stored;
        ClientSettings settings;
        settings.hostKeyFolders = dir.path();
        settings.answer = step.answer;
        Connection c(options, script, settings);
        ASSERT_NE(c.port, 0);
        port = c.port;
        c.Run("true");
        EXPECT_EQ(c.run.prompt->codes, step.codes) << c.run.Lines();
        if (!step.codes.empty()) {
            EXPECT_EQ(c.run.prompt->saveOffered, std::vector<bool>({true}));
        }
        EXPECT_EQ(c.run.sink->disconnectCode, 0u) << c.run.sink->disconnectText;
        EXPECT_TRUE(c.run.sink->sessionOpened) << c.run.Lines();
    }
}

struct IdentificationCase {
    const char* name;
    const char* server;
    const char* answer;  // what the server hears, "" when refused
    uint32_t end;
};
void PrintTo(const IdentificationCase& c, std::ostream* os) { *os << c.name; }

// A key pair from a real tool, in a folder of its own: ssh-keygen1, or
// puttygen for a passphrase (ssh-keygen1 cannot encrypt on OpenSSL 3).
struct Ssh1KeyPair {
    // Failure is reported through ok, since googletest's ASSERT macros cannot be used in a
    // constructor. The test must check ok before it uses path or key.
    explicit Ssh1KeyPair(const std::string& passphrase = "") : dir("ssh1key")
    {
        path = dir.File("identity");
        twtest::ProcessResult r;
        if (passphrase.empty()) {
            r = twtest::RunProcess({"ssh-keygen1", "-t", "rsa1", "-b", "1024", "-q", "-N", "", "-C", "test key", "-f",
                                    path});
        } else {
            // The passphrase goes through a file because puttygen would otherwise ask for it on
            // the terminal.
            const std::string file = dir.Write("passphrase", passphrase + "\n");
            r = twtest::RunProcess({"puttygen", "-t", "rsa1", "-b", "1024", "-C", "test key", "-o", path,
                                    "--new-passphrase", file});
            // puttygen writes the private key alone, so a second run extracts the public half.
            // ssh-keygen1 writes both files itself.
            if (r.exitCode == 0)
                r = twtest::RunProcess({"puttygen", path, "-O", "public", "-o", path + ".pub", "--old-passphrase",
                                        file});
        }
        ok = r.exitCode == 0 && ssh1test::ReadSsh1PublicKeyFile(path + ".pub", key);
    }
    // The key files live in this folder, so path is meant for use while the pair exists.
    twtest::TempDir dir;
    std::string path;
    ssh1test::AuthorizedKey key;
    bool ok = false;
};

// A macro and not a function, so that the skip takes effect in the test body that uses it. The
// do-while makes it one statement that takes a semicolon.
#define SKIP_WITHOUT_KEYGEN()                                                      \
    do {                                                                           \
        if (!twtest::HaveProgram("ssh-keygen1") || !twtest::HaveProgram("puttygen"))     \
            TW_SKIP_WITHOUT_PEER("ssh-keygen1 (openssh-client-ssh1) or puttygen is not installed"); \
    } while (0)

// The status lists hold what came with each question in turn: 0 the first time, then the code of
// the failure that made the client ask again. A list with two entries thus means two questions.
struct RsaCase {
    const char* name;
    const char* passphrase;              // of the key file
    std::vector<std::wstring> answers;   // given to the passphrase prompt
    bool authorized;
    std::vector<uint32_t> passphraseStatuses;
    std::vector<uint32_t> identityStatuses;
    bool loggedIn;
};
void PrintTo(const RsaCase& c, std::ostream* os) { *os << c.name; }

class OurClientRsa : public ::testing::TestWithParam<RsaCase> {
protected:
    void SetUp() override
    {
        sshtest::StartTransportRuntime();
        // An agent from the user's own environment could offer other keys, so the variable is
        // removed and the key file is left as the source.
        unsetenv("SSH_AUTH_SOCK");
    }
};

TEST_P(OurClientRsa, KeyFile)
{
    SKIP_WITHOUT_KEYGEN();
    const RsaCase& k = GetParam();
    Ssh1KeyPair pair(k.passphrase);
    ASSERT_TRUE(pair.ok);
    ssh1test::ServerOptions options;
    // RSA is the one method offered, so a refused key cannot be covered up by a password login.
    options.authMask = 1u << 2;
    if (k.authorized)
        options.authorizedKeys = {pair.key};
    sshtest::AuthScript script;
    script.methods = "publickey";
    script.identities = {pair.path};
    script.passphrases = k.answers;
    Connection c(options, script, ClientSettings());
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    const ssh1test::ServerLog log = c.Run("echo key");
    // Exactly one attempt in each case, the refused one included. A wrong passphrase is settled on
    // the client's side and does not reach the server as another login.
    EXPECT_EQ(log.authMethods, std::vector<std::string>({"rsa"}));
    EXPECT_EQ(script.passphraseStatuses, k.passphraseStatuses);
    EXPECT_EQ(script.identityStatuses, k.identityStatuses);
    EXPECT_EQ(run.sink->session->output, k.loggedIn ? "key\n" : "") << run.Lines();
    EXPECT_EQ(script.keysAccepted, k.loggedIn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ssh1, OurClientRsa,
    ::testing::Values(RsaCase{"plain", "", {}, true, {}, {0}, true},
                      RsaCase{"passphrase", "pass phrase", {L"wrong", L"pass phrase"}, true,
                              {0, 0xE1100023}, {0}, true},
                      RsaCase{"refused", "", {}, false, {}, {0, 0xE110001A}, false}),
    twtest::NameOfCase());

TEST_F(OurClient, RsaThroughScriptedAgent)
{
    ssh1test::Ssh1TestAgent agent;
    ASSERT_TRUE(agent.Start());
    // Set before the client looks for an agent, and removed right after the run so that later
    // tests do not find this one.
    setenv("SSH_AUTH_SOCK", agent.path().c_str(), 1);
    ssh1test::ServerOptions options;
    options.authMask = 1u << 2;
    options.authorizedKeys = {agent.PublicKey()};
    sshtest::AuthScript script;
    script.methods = "publickey";
    script.useAgent = true;
    Connection c(options, script, ClientSettings());
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    const ssh1test::ServerLog log = c.Run("echo agent");
    unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(log.authMethods, std::vector<std::string>({"rsa"}));
    // No key file is named, so the login rests on the one challenge that the agent answered.
    EXPECT_EQ(agent.Challenges(), 1);
    EXPECT_EQ(run.sink->session->output, "agent\n") << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("SEND: RSA authentication response <agent>"));
}

// Opens from the server that nothing here accepts are refused with the
// server's own channel number, so that it does not wait for ever.
TEST_F(OurClient, RefusedServerOpensAnswerWithServerChannel)
{
    for (int kind : {ssh1test::kAgentOpen, ssh1test::kX11Open, ssh1test::kPortOpen}) {
        SCOPED_TRACE(kind);
        ssh1test::ServerOptions options;
        options.openChannel = kind;
        sshtest::AuthScript script = PasswordLogin();
        Connection c(options, script, ClientSettings());
        ASSERT_NE(c.port, 0);
        ClientRun& run = c.run;
        // The sleep keeps the session open while the server's request is refused, and the echo
        // shows that the session goes on afterwards.
        const ssh1test::ServerLog log = c.Run("sleep 1; echo after");
        // 42 is the server's number for the channel. The refusal must carry it, as the server has
        // no other way to tell which open was answered.
        EXPECT_EQ(log.openAnswers, (std::vector<std::pair<int, uint32_t>>{{ssh1test::kOpenFailure, 42}}));
        EXPECT_EQ(run.sink->session->output, "after\n") << run.Lines();
        EXPECT_EQ(run.sink->disconnectCode, 0u) << run.sink->disconnectText;
    }
}

// IGNORE, DEBUG (control characters and bytes above 126 dropped) and the
// server's DISCONNECT, after lines before the identification.
TEST_F(OurClient, TransportMessagesFromTheServer)
{
    ssh1test::ServerOptions options;
    options.preIdentification = "hello\r\nworld\n";
    // The literal is split because the c would otherwise be read as another digit of the hex
    // escape.
    const std::string debug = "a\tb\x7f" "c\xe9";
    // Each payload begins with a 32-bit length: 3 for "xyz", and 6 for a, tab, b, 0x7F, c and
    // 0xE9.
    SSH1::Bytes ignore = {0, 0, 0, 3, 'x', 'y', 'z'}, debugText = {0, 0, 0, 6};
    debugText.insert(debugText.end(), debug.begin(), debug.end());
    options.afterLogin = {{SSH1::SSH_MSG_IGNORE, ignore}, {SSH1::SSH_MSG_DEBUG, debugText}};
    options.disconnectText = "going down";
    sshtest::AuthScript script = PasswordLogin();
    Connection c(options, script, ClientSettings());
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    c.Run("true");
    EXPECT_TRUE(run.sink->HasLine("PRE-IDENT: hello")) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("PRE-IDENT: world"));
    // Dropping tab, 0x7F and 0xE9 leaves "abc", and a line end is added. The single entry also
    // shows that the IGNORE text was not passed on.
    EXPECT_EQ(run.sink->peerMessages, std::vector<std::string>({"abc\n"}));
    EXPECT_EQ(run.sink->disconnectCode, SSH1::kErrServerDisconnect);
    EXPECT_EQ(run.sink->disconnectText, "going down\n");
    EXPECT_EQ(run.sink->disconnectKind, SSH2::ITransportSink::kDisconnectReceived);
}

// The owner may close a transport it never connected.
TEST_F(OurClient, ClosingANeverConnectedTransport)
{
    SSH2::ITransport* transport = SSH1::CreateClientTransport(nullptr);
    // The two calls cover both values of the flag as well as closing twice. The state is then read
    // through the concrete class.
    transport->Close(false);
    transport->Close(true);
    EXPECT_EQ(dynamic_cast<SSH1::Transport*>(transport)->GetState(), SSH1::STATE_CLOSED);
    transport->Release();
}

// Agent forwarding: the server's agent channel reaches the local agent
// through the same agent channel as over SSH2.
TEST_F(OurClient, AgentForwardingChannel)
{
    ssh1test::Ssh1TestAgent agent;
    ASSERT_TRUE(agent.Start());
    setenv("SSH_AUTH_SOCK", agent.path().c_str(), 1);
    // RegisterChannelType returns the factory it replaces. That one is put back after the run, so
    // that other tests find the registry as it was.
    const SSH2::ChannelFactory old = SSH2::RegisterChannelType("auth-agent@openssh.com", SSH2::CreateAgentChannel);
    ssh1test::ServerOptions options;
    options.openChannel = ssh1test::kAgentOpen;
    sshtest::AuthScript script = PasswordLogin();
    Connection c(options, script);
    ASSERT_NE(c.port, 0);
    auto* source = new sshtest::ForwardingSource;
    source->agent = true;
    auto* config = new sshtest::TestForwardingConfig;
    auto* client = new sshtest::RecordingForwardClient;
    // The manager is built on the pump of this client's transport, so the connection object has to
    // exist first and outlast the manager's use of it.
    SSH2::IPortForwardManager* manager = SSH2::CreatePortForwardManager(c.run.sink->pump, config, client);
    source->manager = manager;
    c.run.sink->forwarding = source;
    c.run.sink->owner->agent = true;
    const ssh1test::ServerLog log = c.Run("sleep 1; echo done");
    SSH2::RegisterChannelType("auth-agent@openssh.com", old);
    unsetenv("SSH_AUTH_SOCK");
    EXPECT_TRUE(log.agentForwarding);
    ASSERT_EQ(log.openAnswers.size(), 1u) << c.run.Lines();
    EXPECT_EQ(log.openAnswers[0], (std::pair<int, uint32_t>(ssh1test::kOpenConfirmation, 42)));
    // An agent reply starts with a 4-byte length, so its type is byte 4 and 5 bytes are the least
    // that can be checked.
    ASSERT_GE(log.agentReply.size(), 5u) << c.run.Lines();
    EXPECT_EQ(log.agentReply[4], 2);  // SSH1_AGENT_RSA_IDENTITIES_ANSWER
    EXPECT_EQ(agent.Listings(), 1);
    EXPECT_EQ(c.run.sink->session->output, "done\n");
    // The source drops its pointer before the manager's reference is given up, so that it is not
    // left pointing at a released object.
    source->manager = nullptr;
    manager->Release();
    source->Release();
    config->Release();
    client->Release();
}

// X11 forwarding: the server's X11 open (which names no originator) reaches
// Xvfb through the same X11 channel as over SSH2, with the session cookie
// replaced by the real one; a wrong cookie gets the refusal reply.
TEST_F(OurClient, X11ForwardingReachesXvfbOnlyWithTheSessionCookie)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    const SSH2::ChannelFactory old = SSH2::RegisterChannelType("x11", SSH2::CreateX11Channel);
    struct Case {
        const char* name;
        bool rightCookie;
        char replyStatus;  // 1 success, 0 refused
    };
    for (const Case& k : {Case{"session cookie", true, 1}, Case{"wrong cookie", false, 0}}) {
        SCOPED_TRACE(k.name);
        VUnknownPointer<sshtest::TestX11Config> x11(new sshtest::TestX11Config);
        x11->authorityFile = xvfb.authorityFile();
        ssh1test::ServerOptions options;
        options.openChannel = ssh1test::kX11Open;
        // The right protocol name with a cookie of 16 x characters: the cookie is the one thing
        // wrong with this connection setup.
        if (!k.rightCookie)
            options.x11Setup = ssh1test::X11ConnectionSetup(x11->protocol, std::string(16, 'x'));
        sshtest::AuthScript script = PasswordLogin();
        Connection c(options, script);
        ASSERT_NE(c.port, 0);
        VUnknownPointer<sshtest::ForwardingSource> source(new sshtest::ForwardingSource);
        source->x11 = x11;
        c.run.sink->forwarding = source;
        c.run.sink->owner->x11 = true;
        c.run.sink->owner->x11Cookie = x11->cookie;
        const ssh1test::ServerLog log = c.Run("sleep 1; echo done");
        EXPECT_EQ(log.x11Protocol, "MIT-MAGIC-COOKIE-1");
        // What the server is told is the session cookie. The display's real one is kept in the
        // authority file and does not show up here.
        EXPECT_EQ(log.x11Cookie, x11->cookie);
        ASSERT_EQ(log.openAnswers.size(), 1u) << c.run.Lines();
        // Both cases expect a confirmed channel. The cookie arrives later, in the channel's first
        // data, so a wrong one shows in the X11 reply and not in the answer to the open.
        EXPECT_EQ(log.openAnswers[0], (std::pair<int, uint32_t>(ssh1test::kOpenConfirmation, 42)));
        // An X11 setup reply begins with 8 fixed bytes, and the first of them is the status.
        ASSERT_GE(log.agentReply.size(), 8u) << c.run.Lines();
        EXPECT_EQ(log.agentReply[0], k.replyStatus) << c.run.Lines();
        EXPECT_EQ(c.run.sink->session->output, "done\n");
        EXPECT_EQ(log.error, "");
        source->x11 = nullptr;
    }
    SSH2::RegisterChannelType("x11", old);
    unsetenv("DISPLAY");
}

// The SSH1 server answers the X11 request: the client waits for that answer
// before asking for agent forwarding, so each answer is taken as its own.
TEST_F(OurClient, X11AnswerIsNotTakenAsTheAgentRequestsAnswer)
{
    ssh1test::ServerOptions options;
    options.refuseX11 = true;
    sshtest::AuthScript script = PasswordLogin();
    Connection c(options, script);
    ASSERT_NE(c.port, 0);
    VUnknownPointer<sshtest::TestX11Config> x11(new sshtest::TestX11Config);
    c.run.sink->owner->x11 = true;
    c.run.sink->owner->x11Cookie = x11->cookie;
    c.run.sink->owner->agent = true;
    const ssh1test::ServerLog log = c.Run("echo done");
    EXPECT_TRUE(log.agentForwarding);
    const std::string lines = c.run.Lines();
    // Three checks that belong together: the refusal was credited to the X11 request, the success
    // to the agent request, and no answer was left without a request to match.
    EXPECT_NE(lines.find("x11 request failed"), std::string::npos) << lines;
    EXPECT_NE(lines.find("agent request succeeded"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("unknown request"), std::string::npos) << lines;
    EXPECT_EQ(c.run.sink->session->output, "done\n");
}

// A local forward through the SSH1 connection to an echo peer, with the
// same TCP channel as over SSH2.
TEST_F(OurClient, LocalForwardEchoes)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    sshtest::AuthScript script = PasswordLogin();
    Connection c(ssh1test::ServerOptions(), script);
    ASSERT_NE(c.port, 0);
    auto* config = new sshtest::TestForwardingConfig;
    auto* client = new sshtest::RecordingForwardClient;
    SSH2::IPortForwardManager* manager = SSH2::CreatePortForwardManager(c.run.sink->pump, config, client);
    const int local = twtest::FreeLoopbackPort();
    config->local = {sshtest::ForwardItem("echo", "", uint16_t(local), "127.0.0.1", uint16_t(echo.port()))};
    const std::string data = sshtest::Bytes(200000, 9);
    std::unique_ptr<sshtest::TcpClientRun> run;
    // The forward is opened once the client is connected. SyncLocalForwards comes first so that
    // the port is listening when the TCP client connects to it.
    c.run.sink->onConnected = [&] {
        manager->SyncLocalForwards();
        run.reset(new sshtest::TcpClientRun("127.0.0.1", local, data));
    };
    // The session lasts until the forwarded connection is done.
    bool eofSent = false;
    // cat reads until its input ends, which keeps the session open. The tick watches the TCP
    // client and sends the end of input when that is done; eofSent limits it to one, because the
    // tick keeps being called.
    const ssh1test::ServerLog log = c.Run("cat >/dev/null", [&] {
        if (run && run->done && !eofSent) {
            eofSent = true;
            c.run.sink->session->GetChannelProcessor()->SendEof();
        }
    });
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->done) << c.run.Lines();
    EXPECT_TRUE(run->output == data) << run->output.size() << " bytes back\n" << c.run.Lines();
    EXPECT_EQ(log.portOpens, std::vector<std::string>({"127.0.0.1:" + std::to_string(echo.port())}));
    ASSERT_EQ(log.portOpenOriginators.size(), 1u);
    // rfind with position 0 tests for a prefix. The originator's port is picked by the system and
    // is left open.
    EXPECT_EQ(log.portOpenOriginators[0].rfind("127.0.0.1 port ", 0), 0u) << log.portOpenOriginators[0];
    EXPECT_EQ(log.error, "");
    // The TCP client goes first, then the listeners, then the manager, and last the config and the
    // client object that the manager was given.
    run.reset();
    manager->StopLocalForwards();
    manager->Release();
    config->Release();
    client->Release();
}

// Remote forwards over SSH1: message 28 before the command, its answer
// told apart from the pty request's, and the server's port open naming the
// forward's destination reaching the echo peer; a refused request or a
// filter that refuses the originator keeps the open out.
TEST_F(OurClient, RemoteForwards)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    const SSH2::ChannelFactory old = SSH2::RegisterChannelType("forwarded-tcpip", SSH2::CreateForwardedTcpipChannel);
    struct Case {
        const char* name;
        bool serverRefuses;
        bool filterRefuses;
        int state;
        int openAnswer;
    };
    // In the last row the server accepted the forward, so its state stays kActive. The filter acts
    // later, on the single connection, and shows up only in the answer to the open.
    const Case cases[] = {
        {"accepted", false, false, SSH2::PortForwardManager::kActive, ssh1test::kOpenConfirmation},
        {"server refuses", true, false, SSH2::PortForwardManager::kRefused, ssh1test::kOpenFailure},
        {"filter refuses", false, true, SSH2::PortForwardManager::kActive, ssh1test::kOpenFailure},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ssh1test::ServerOptions options;
        options.openChannel = ssh1test::kPortOpen;
        options.portProbe = sshtest::Bytes(5000, 3);
        options.refuseRemoteForwards = k.serverRefuses;
        sshtest::AuthScript script = PasswordLogin();
        Connection c(options, script);
        ASSERT_NE(c.port, 0);
        VUnknownPointer<sshtest::TestForwardingConfig> config(new sshtest::TestForwardingConfig);
        config->remote = {sshtest::ForwardItem("back", "", 6000, "127.0.0.1", uint16_t(echo.port()))};
        std::string originator;
        // The originator is noted before the decision, so the row in which the filter refuses can
        // check it too. Where the server refused the forward the originator is not checked, hence
        // the condition further down.
        config->allowRemote = [&](const char* host, uint16_t port) {
            originator = std::string(host) + ":" + std::to_string(port);
            return !k.filterRefuses;
        };
        VUnknownPointer<sshtest::RecordingForwardClient> client(new sshtest::RecordingForwardClient);
        VUnknownPointer<SSH2::PortForwardManager> manager(static_cast<SSH2::PortForwardManager*>(
            SSH2::CreatePortForwardManager(c.run.sink->pump, config.Get(), client.Get())));
        VUnknownPointer<sshtest::ForwardingSource> source(new sshtest::ForwardingSource);
        source->manager = manager.Get();
        c.run.sink->forwarding = source.Get();
        c.run.sink->owner->pty = true;
        c.run.sink->beforeSession = [&] { manager->StartRemoteForwards(); };
        const ssh1test::ServerLog log = c.Run("sleep 1; echo done");
        EXPECT_EQ(log.error, "");
        EXPECT_EQ(log.remoteForwards, std::vector<std::string>({"6000:127.0.0.1:" + std::to_string(echo.port())}));
        // With this flag set the server's port open also names where the connection came from,
        // which is what the filter is asked about.
        EXPECT_EQ(log.clientFlags & ssh1test::kHostInForwardOpen, ssh1test::kHostInForwardOpen);
        EXPECT_TRUE(log.pty);
        EXPECT_EQ(manager->GetRemoteForwardState("back"), k.state) << c.run.Lines();
        ASSERT_EQ(log.openAnswers.size(), 1u) << c.run.Lines();
        EXPECT_EQ(log.openAnswers[0].first, k.openAnswer) << client->All();
        EXPECT_EQ(log.openAnswers[0].second, 42u);
        if (k.openAnswer == ssh1test::kOpenConfirmation) {
            // The bytes that came back through the channel must equal the 5000 sent as a probe, so
            // the forward worked in both directions.
            EXPECT_TRUE(log.agentReply == options.portProbe) << log.agentReply.size() << " bytes back";
        }
        if (!k.serverRefuses) {
            EXPECT_EQ(originator, "127.0.0.1:40000");
        }
        const std::string lines = c.run.Lines();
        // This phrase would mean that an answer arrived which was not matched to the pty request
        // or to the forward.
        EXPECT_EQ(lines.find("unknown request"), std::string::npos) << lines;
        EXPECT_EQ(c.run.sink->session->output, "done\n");
        // SSH1 has no cancel message: the forward ends here at once.
        manager->RemoveRemoteForward("back", nullptr);
        EXPECT_EQ(manager->GetRemoteForwardState("back"), SSH2::PortForwardManager::kCancelled);
        source->manager = nullptr;
    }
    SSH2::RegisterChannelType("forwarded-tcpip", old);
}

// A byte changed on the wire fails the packet's check and ends the
// connection, whichever cipher runs.
TEST_F(OurClient, FlippedByteEndsTheConnection)
{
    // "none" belongs in the list because it shows that the CRC catches the change by itself,
    // without a cipher garbling the block.
    for (const char* cipher : {"3des-cbc", "blowfish-cbc", "none"}) {
        SCOPED_TRACE(cipher);
        ssh1test::ServerOptions options;
        options.flipByte = true;
        sshtest::AuthScript script = PasswordLogin();
        ClientSettings settings;
        settings.ciphers = cipher;
        Connection c(options, script, settings);
        ASSERT_NE(c.port, 0);
        c.Run("true");
        EXPECT_EQ(c.run.sink->disconnectCode, SSH1::kErrCrcNotVerified) << c.run.Lines();
        // No exit status may be taken from a connection that ended on a damaged packet.
        EXPECT_TRUE(c.run.sink->owner->exitStatuses.empty());
    }
}

// The mask and the key size shape what the server offers, and ciphers is the client's own list.
// The combination must fail during key exchange with code.
struct KexFailureCase {
    const char* name;
    uint32_t cipherMask;
    unsigned serverKeyBits;
    const char* ciphers;
    uint32_t code;
};
void PrintTo(const KexFailureCase& c, std::ostream* os) { *os << c.name; }

class OurClientKexFailure : public RuntimeTest<KexFailureCase> {};

TEST_P(OurClientKexFailure, EndsWithItsCode)
{
    ssh1test::ServerOptions options;
    options.cipherMask = GetParam().cipherMask;
    options.serverKeyBits = GetParam().serverKeyBits;
    sshtest::AuthScript script = PasswordLogin();
    ClientSettings settings;
    settings.ciphers = GetParam().ciphers;
    Connection c(options, script, settings);
    ASSERT_NE(c.port, 0);
    c.Run("true");
    EXPECT_EQ(c.run.sink->disconnectCode, GetParam().code) << c.run.Lines();
    // The failure has to come before the user is asked about the host key, since no answer could
    // rescue the connection.
    EXPECT_TRUE(c.run.prompt->codes.empty());
}

// In the first row both sides name IDEA, but the client has no such cipher and the server offers
// nothing else. In the second the server offers no encryption alone, which the client does not
// accept unless its list says so. 504 bits are 63 bytes, too few for a server key, while the 768
// of the other rows get as far as the choice of cipher.
INSTANTIATE_TEST_SUITE_P(
    Ssh1, OurClientKexFailure,
    ::testing::Values(KexFailureCase{"idea_only", 1u << 1, 768, "idea-cfb,3des-cbc", SSH1::kErrNoConfiguredCipher},
                      KexFailureCase{"none_not_configured", 1u << 0, 768, "3des-cbc,aes128-ctr",
                                     SSH1::kErrNoConfiguredCipher},
                      KexFailureCase{"server_key_63_bytes", 1u << 3, 504, "3des-cbc", SSH1::kErrServerKeyTooSmall}),
    twtest::NameOfCase());

// Server and host keys of one length cannot nest the session key: the
// client says so and ends, rather than wait for an answer that cannot come.
TEST_F(OurClient, SessionKeyThatCannotBeEncryptedEndsTheConnection)
{
    ssh1test::ServerOptions options;
    // This makes the server key as long as the host key. The inner result then fills 128 bytes,
    // and the outer layer has no room for its padding.
    options.serverKeyBits = 1024;
    sshtest::AuthScript script = PasswordLogin();
    Connection c(options, script);
    ASSERT_NE(c.port, 0);
    c.Run("true");
    // Tells a real end from a run that merely reached its 60-second limit.
    EXPECT_TRUE(c.run.sink->disconnected);
    EXPECT_EQ(c.run.sink->disconnectCode, SSH2::kErrHostKeyUnusable) << c.run.Lines();
    EXPECT_FALSE(c.run.sink->HasLine("SEND : SSH_MSG_SESSION_KEY"));
}

// 8 + 300 makes 308 characters, more than the reader accepts in a line. The string has static
// lifetime because the case below keeps a bare pointer into it.
const std::string kLongLine = "SSH-1.5-" + std::string(300, 'x');

class OurClientIdentification : public RuntimeTest<IdentificationCase> {};

TEST_P(OurClientIdentification, AnsweredOrRefused)
{
    ssh1test::ServerOptions options;
    options.identification = GetParam().server;
    sshtest::AuthScript script = PasswordLogin();
    Connection c(options, script, ClientSettings());
    ASSERT_NE(c.port, 0);
    ClientRun& run = c.run;
    const ssh1test::ServerLog log = c.Run("true");
    // An empty answer means that the client hung up without sending an identification of its own.
    EXPECT_EQ(log.clientIdentification, GetParam().answer);
    EXPECT_EQ(run.sink->disconnectCode, GetParam().end) << run.Lines();
}

// A server of version 1.99 is answered with 1.5, and one of version 1.3 with 1.3. The other two
// rows are refused with different codes, one for the version and one for the shape of the line.
INSTANTIATE_TEST_SUITE_P(
    Ssh1, OurClientIdentification,
    ::testing::Values(IdentificationCase{"v1_99", "SSH-1.99-Server", "SSH-1.5-1.0", 0},
                      IdentificationCase{"v1_3", "SSH-1.3-Server", "SSH-1.3-1.0", 0},
                      IdentificationCase{"v2_0", "SSH-2.0-OpenSSH_9.2", "", SSH2::kErrProtocolVersionMismatch},
                      IdentificationCase{"too_long", kLongLine.c_str(), "", SSH2::kErrBadIdentification}),
    twtest::NameOfCase());

}  // namespace
