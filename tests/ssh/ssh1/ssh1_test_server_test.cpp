// The SSH1 test server against Debian's real SSH1 client, so that the
// server (and the packet code it shares with our client) cannot merely
// agree with our own mistakes.
#include <gtest/gtest.h>

#include <string>

#include "forwarding/forwarding_test_support.h"
#include "ssh1/ssh1_test_agent.h"
#include "support/xvfb_server.h"
#include "support/socat_peer.h"
#include "ssh1/ssh1_test_server.h"
#include "ssh1/cipher_registry.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "ssh_test_helpers.h"

namespace {

const ::testing::Environment* const kRegistry = ::testing::AddGlobalTestEnvironment(new ssh1test::CipherRegistry);

bool HaveRealClient(std::string& reason)
{
    if (!twtest::HaveProgram("ssh1") || !twtest::HaveProgram("sshpass")) {
        reason = "ssh1 (openssh-client-ssh1) or sshpass is not installed";
        return false;
    }
    return true;
}

#define SKIP_WITHOUT_REAL_CLIENT()                                    \
    do {                                                              \
        std::string reason;                                           \
        if (!HaveRealClient(reason))                                  \
            TW_SKIP_WITHOUT_PEER(reason);                             \
    } while (0)

// `prompt` is what sshpass answers with `password`; the first value given
// for an option wins, so `options` come before the defaults.
twtest::ProcessResult RunClient(int port, const std::vector<std::string>& options, const std::string& command,
                                const std::string& password = "secret", const std::string& prompt = "assword",
                                const std::string& agentSocket = "")
{
    // The client runs in the terminal session sshpass makes, out of reach
    // of the outer timeout's signal: a second one inside ends it, so that a
    // client left waiting fails the test instead of holding it.
    std::vector<std::string> argv = {"timeout", "60", "sshpass", "-P", prompt, "-p", password,
                                     "timeout", "--foreground", "50", "ssh1", "-1"};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::vector<std::string> defaults = {"-p",
                                     std::to_string(port), "-o", "StrictHostKeyChecking=no", "-o",
                                     "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-F", "/dev/null",
                                     "-o", "ChallengeResponseAuthentication=no", "-o", "IdentityFile=/dev/null"};
    argv.insert(argv.end(), defaults.begin(), defaults.end());
    argv.push_back("twtest@127.0.0.1");
    argv.push_back(command);
    // OpenSSL 3 keeps DES, Blowfish and RC4 in its legacy provider, which
    // the real client needs loaded for the SSH1 ciphers.
    twtest::TempDir dir("ssh1client");
    const std::string conf = dir.Write("openssl.cnf",
                                       "openssl_conf = openssl_init\n[openssl_init]\nproviders = provider_sect\n"
                                       "[provider_sect]\ndefault = default_sect\nlegacy = legacy_sect\n"
                                       "[default_sect]\nactivate = 1\n[legacy_sect]\nactivate = 1\n");
    std::map<std::string, std::string> env = {{"OPENSSL_CONF", conf}};
    if (!agentSocket.empty())
        env["SSH_AUTH_SOCK"] = agentSocket;
    return twtest::RunProcess(argv, "", env);
}

struct CipherCase {
    const char* name;  // the real client's name for it
    int number;
};

void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

class RealClientCipher : public ::testing::TestWithParam<CipherCase> {};

TEST_P(RealClientCipher, CommandOutputAndExitStatus)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::Ssh1TestServer server;
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r = RunClient(port, {"-c", GetParam().name}, "echo hi; exit 7");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "hi\n") << r.errors;
    EXPECT_EQ(r.exitCode, 7) << r.errors;
    EXPECT_EQ(log.cipher, GetParam().number);
    EXPECT_EQ(log.user, "twtest");
    EXPECT_EQ(log.command, "echo hi; exit 7");
    EXPECT_TRUE(log.exitConfirmed);
}

// Not Blowfish: the real client (7.5 on OpenSSL 3) dies of a null cipher
// function right after sending the session key, before it reads a byte;
// our Blowfish is checked by a known answer from OpenSSL's own BF code.
INSTANTIATE_TEST_SUITE_P(Ssh1, RealClientCipher,
                         ::testing::Values(CipherCase{"3des", 3}, CipherCase{"des", 2}),
                         twtest::NameOfCase());

TEST(RealClient, CompressionCarriesFiveMegabytes)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::Ssh1TestServer server;
    const int port = server.Start();
    ASSERT_NE(port, 0);
    // Compressible but not trivial: 5 MB of numbered lines, checked by digest.
    const twtest::ProcessResult r =
        RunClient(port, {"-C", "-c", "3des"}, "seq 1 700000 | head -c 5242880 | md5sum");
    const twtest::ProcessResult local =
        twtest::RunProcess({"sh", "-c", "seq 1 700000 | head -c 5242880 | md5sum"});
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, local.output) << r.errors;
    EXPECT_GT(log.compressionLevel, 0);
}

TEST(RealClient, WrongPasswordRefused)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::ServerOptions options;
    options.authMask = 1u << 3;
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r =
        RunClient(port, {"-o", "NumberOfPasswordPrompts=1"}, "echo hi", "wrong");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
    ASSERT_FALSE(log.authMethods.empty());
    EXPECT_EQ(log.authMethods[0], "password");
    EXPECT_EQ(log.command, "");
}

TEST(RealClient, TisChallengeAnswered)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::ServerOptions options;
    options.authMask = 1u << 5;
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r =
        RunClient(port, {"-o", "ChallengeResponseAuthentication=yes"}, "echo tis", "4321", "Challenge");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "tis\n") << r.errors;
    EXPECT_EQ(log.authMethods, std::vector<std::string>({"tis"}));
}

// A key pair from the real ssh-keygen1, in a folder of its own.
struct Ssh1KeyPair {
    explicit Ssh1KeyPair(const std::string& passphrase = "") : dir("ssh1key")
    {
        path = dir.File("identity");
        const twtest::ProcessResult r =
            twtest::RunProcess({"ssh-keygen1", "-t", "rsa1", "-b", "1024", "-q", "-N", passphrase, "-C", "test key",
                                "-f", path});
        ok = r.exitCode == 0 && ssh1test::ReadSsh1PublicKeyFile(path + ".pub", key);
    }
    twtest::TempDir dir;
    std::string path;
    ssh1test::AuthorizedKey key;
    bool ok = false;
};

TEST(RealClient, RsaKeyFileLogin)
{
    SKIP_WITHOUT_REAL_CLIENT();
    Ssh1KeyPair pair;
    ASSERT_TRUE(pair.ok);
    ssh1test::ServerOptions options;
    options.authMask = 1u << 2;
    options.authorizedKeys = {pair.key};
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r = RunClient(port, {"-i", pair.path}, "echo rsa");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "rsa\n") << r.errors;
    EXPECT_EQ(log.authMethods, std::vector<std::string>({"rsa"}));
}

// The scripted SSH1 agent proven against the real client as well.
TEST(RealClient, RsaThroughScriptedAgent)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::Ssh1TestAgent agent;
    ASSERT_TRUE(agent.Start());
    ssh1test::ServerOptions options;
    options.authMask = 1u << 2;
    options.authorizedKeys = {agent.PublicKey()};
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r = RunClient(port, {}, "echo agent", "secret", "assword", agent.path());
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "agent\n") << r.errors;
    EXPECT_EQ(agent.Challenges(), 1);
}

// Agent forwarding: the server opens the agent channel and asks the
// client's agent for its SSH1 identities through it.
TEST(RealClient, AgentForwardingChannel)
{
    SKIP_WITHOUT_REAL_CLIENT();
    ssh1test::Ssh1TestAgent agent;
    ASSERT_TRUE(agent.Start());
    ssh1test::ServerOptions options;
    options.openChannel = ssh1test::kAgentOpen;
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r = RunClient(port, {"-A"}, "sleep 1; echo done", "secret", "assword", agent.path());
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "done\n") << r.errors;
    EXPECT_TRUE(log.agentForwarding);
    ASSERT_EQ(log.openAnswers.size(), 1u) << r.errors;
    EXPECT_EQ(log.openAnswers[0], (std::pair<int, uint32_t>(ssh1test::kOpenConfirmation, 42)));
    ASSERT_GE(log.agentReply.size(), 5u) << r.errors;
    EXPECT_EQ(log.agentReply[4], 2);  // SSH1_AGENT_RSA_IDENTITIES_ANSWER
    EXPECT_EQ(agent.Listings(), 1);
}

// X11 forwarding (-Y): the server's X11 open carries the setup with the
// fake cookie the client sent, which the client replaces with Xvfb's.
TEST(RealClient, X11ForwardingReachesXvfb)
{
    SKIP_WITHOUT_REAL_CLIENT();
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    ssh1test::ServerOptions options;
    options.openChannel = ssh1test::kX11Open;
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("XAUTHORITY", xvfb.authorityFile().c_str(), 1);
    const twtest::ProcessResult r = RunClient(port, {"-Y"}, "sleep 1; echo done");
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "done\n") << r.errors;
    EXPECT_EQ(log.x11Protocol, "MIT-MAGIC-COOKIE-1");
    EXPECT_EQ(log.x11Cookie.size(), 16u);
    ASSERT_EQ(log.openAnswers.size(), 1u) << r.errors;
    EXPECT_EQ(log.openAnswers[0], (std::pair<int, uint32_t>(ssh1test::kOpenConfirmation, 42)));
    ASSERT_GE(log.agentReply.size(), 8u) << r.errors;
    EXPECT_EQ(log.agentReply[0], 1) << r.errors;  // the X server accepted the setup
}

// A local forward (-L) through the server to an echo peer.
TEST(RealClient, LocalForwardEchoes)
{
    SKIP_WITHOUT_REAL_CLIENT();
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    ssh1test::Ssh1TestServer server;
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const int local = twtest::FreeLoopbackPort();
    twtest::ProcessResult r;
    std::thread client([&] {
        r = RunClient(port, {"-L", std::to_string(local) + ":127.0.0.1:" + std::to_string(echo.port())}, "sleep 4");
    });
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        fd = sshtest::ConnectLoopback("127.0.0.1", local);
        if (fd < 0)
            usleep(50000);
    }
    if (fd >= 0)
        close(fd);  // the listener is up; this first connection only probes it
    const std::string data = sshtest::Bytes(200000, 9);
    sshtest::TcpClientRun run("127.0.0.1", local, data);
    for (int i = 0; i < 400 && !run.done; ++i)
        usleep(50000);
    client.join();
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_TRUE(run.output == data) << run.output.size() << " bytes back; " << r.errors;
    ASSERT_GE(log.portOpens.size(), 1u);
    EXPECT_EQ(log.portOpens.back(), "127.0.0.1:" + std::to_string(echo.port()));
}

// A remote forward (-R): the request before the command, then the
// server's port open naming the destination, through which the probe
// comes back from the echo peer.
TEST(RealClient, RemoteForwardEchoes)
{
    SKIP_WITHOUT_REAL_CLIENT();
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    ssh1test::ServerOptions options;
    options.openChannel = ssh1test::kPortOpen;
    options.portProbe = sshtest::Bytes(5000, 5);
    ssh1test::Ssh1TestServer server(options);
    const int port = server.Start();
    ASSERT_NE(port, 0);
    const twtest::ProcessResult r =
        RunClient(port, {"-R", "6000:127.0.0.1:" + std::to_string(echo.port())}, "sleep 1; echo done");
    const ssh1test::ServerLog log = server.Log();
    EXPECT_EQ(log.error, "");
    EXPECT_EQ(r.output, "done\n") << r.errors;
    EXPECT_EQ(log.remoteForwards, std::vector<std::string>({"6000:127.0.0.1:" + std::to_string(echo.port())}));
    EXPECT_EQ(log.clientFlags & ssh1test::kHostInForwardOpen, ssh1test::kHostInForwardOpen);
    ASSERT_EQ(log.openAnswers.size(), 1u) << r.errors;
    EXPECT_EQ(log.openAnswers[0], (std::pair<int, uint32_t>(ssh1test::kOpenConfirmation, 42)));
    EXPECT_TRUE(log.agentReply == options.portProbe) << log.agentReply.size() << " bytes back; " << r.errors;
}

}  // namespace
