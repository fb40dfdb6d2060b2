// Our client against our own server end on loopback, for the algorithms
// sshd no longer has, and the server side of every key exchange.
#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "loopback_server_transport.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "ssh/kex/moduli_file.h"
#include "support/temp_dir.h"
#include "transport_harness.h"
#include "support/case_names.h"

namespace {

using sshtest::ClientRun;
using sshtest::ScriptedHostKeyPrompt;
using sshtest::TransportSettings;

// The server's host key and prime file, once.
void PrepareServerSide()
{
    sshtest::StartTransportRuntime();
    // The key cache outlives a single test, so the first test to get here generates the key and
    // later ones find it. Every test in the file names ssh-ed25519 as its only host key type, the
    // type cached here.
    if (!SSH2::FindCachedKey("ssh-ed25519")) {
        SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
        ASSERT_NE(nullptr, key);
        ASSERT_NE(nullptr, key->Generate(256, nullptr));
        SSH2::CachePrivateKey(key);
    }
    if (SSH2::GetGexPrimeManager().GetCount() == 0) {
        // Two of the system's 2048-bit groups ("size" there is bits - 1).
        static twtest::TempDir folder("tw-primes");
        std::ifstream moduli("/etc/ssh/moduli");
        std::string line, primes;
        int kept = 0;
        // Stops after two matches, or at end of file. A file that cannot be opened yields no
        // lines, and the count check below then fails with its message.
        while (kept < 2 && std::getline(moduli, line)) {
            std::istringstream fields(line);
            std::string time, type, tests, tries, size, generator, prime;
            // The type test comes last, once all seven fields have been read; a short or blank
            // line fails the extraction and is skipped. A heading such as "# Time Type Tests Tries
            // Size Generator Modulus" does parse, but "#" shifts the words by one, so size holds
            // "Tries" and the line is passed over.
            if (fields >> time >> type >> tests >> tries >> size >> generator >> prime && size == "2047") {
                // Each line is bits, generator, prime. The added 0 pads a one-digit generator to
                // two: generator 2 gives "2048 02 <prime>".
                primes += "2048 0" + generator + " " + prime + "\n";
                ++kept;
            }
        }
        ASSERT_EQ(2, kept) << "no 2048-bit groups in /etc/ssh/moduli";
        std::string path = folder.Write("primes.txt", primes);
        VReportMessageParams error;
        ASSERT_TRUE(SSH2::LoadGexPrimes(path.c_str(), &error));
        ASSERT_EQ(0u, error.GetCode()) << error.GetText();
        ASSERT_EQ(2u, SSH2::GetGexPrimeManager().GetCount());
    }
}

// Holds both ends of one TCP connection in a single process. The constructor opens the listener
// and tells the client its port, Start() joins the two ends, and the destructor takes them down in
// order. Nothing runs by itself in the background here: progress comes from pumping events, so a
// test has to wait through the pumping helpers rather than block.
class Loopback {
public:
    explicit Loopback(const TransportSettings& clientSettings, const TransportSettings& serverSettings)
        : serverConfig(new sshtest::PlainTransportConfig(serverSettings)),
          serverSink(new sshtest::TransportSinkRecorder())
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one. getsockname() below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr*)&address, sizeof address);
        listen(listener, 1);
        // accept() must return -1 at once when nobody has connected yet; a blocking call would
        // stop the event pump that the client needs to get its connection going.
        fcntl(listener, F_SETFL, O_NONBLOCK);
        socklen_t length = sizeof address;
        getsockname(listener, (sockaddr*)&address, &length);
        // A copy, because only the client needs the port; the server works on the accepted socket.
        TransportSettings settings = clientSettings;
        settings.port = ntohs(address.sin_port);
        client.reset(new ClientRun(settings, ScriptedHostKeyPrompt::kAccept));
        server = new sshtest::LoopbackServerTransport();
        server->SetDebugLevel(3);
    }
    ~Loopback()
    {
        // The client goes first, then the server is closed and events are pumped until its sink
        // has seen the disconnect, with 3000 as the limit. Only then are the server and the config
        // and sink it was given released.
        client.reset();
        server->Close(true);
        twtest::PumpUntil([&] { return serverSink->disconnected; }, 3000);
        server.Reset();
        serverConfig.Reset();
        serverSink.Reset();
        close(listener);
    }
    bool Start()
    {
        client->Connect();
        int fd = -1;
        twtest::PumpUntil(
            [&] {
                // Keeps the first accepted descriptor: a repeated call of the condition must not
                // accept again and overwrite it.
                if (fd < 0)
                    fd = accept(listener, nullptr, nullptr);
                return fd >= 0;
            },
            5000);
        if (fd < 0)
            return false;
        VUnknownPointer<VSelectSocket> socket(new VSelectSocket(GetQtSelector()));
        // The server starts its side only on an attached socket. Otherwise Start() returns false
        // and the caller's ASSERT_TRUE ends the test.
        bool attached = socket->Attach(fd);
        if (attached)
            server->Connect(socket, serverSink, serverConfig);
        socket.Reset();
        return attached;
    }

    int listener;
    VUnknownPointer<sshtest::PlainTransportConfig> serverConfig;
    VUnknownPointer<sshtest::TransportSinkRecorder> serverSink;
    std::unique_ptr<ClientRun> client;
    VUnknownPointer<sshtest::LoopbackServerTransport> server;
};

// One algorithm of each kind. The same names go to client and server, so negotiation has a single
// possible outcome and the test can compare against it.
struct LoopbackCase {
    const char* kex;
    const char* cipher;
    const char* mac;
    const char* compression;
};

std::string LoopbackLabel(const LoopbackCase& c)
{
    return std::string(c.kex) + " " + c.cipher + " " + c.mac + " " + c.compression;
}

// Lets gtest print the label in failure messages instead of the raw bytes of the struct.
void PrintTo(const LoopbackCase& c, std::ostream* os) { *os << LoopbackLabel(c); }

std::string LoopbackName(const ::testing::TestParamInfo<LoopbackCase>& info)
{
    // gtest accepts only letters, digits and underscores in a parameter name, while the label has
    // spaces and hyphens.
    return twtest::CaseName(LoopbackLabel(info.param));
}

class OwnServer : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(OwnServer, NegotiatesAndCarriesTheLogin)
{
    PrepareServerSide();
    const LoopbackCase& c = GetParam();
    TransportSettings settings;
    settings.kex = c.kex;
    settings.hostKeys = "ssh-ed25519";
    settings.ciphers = c.cipher;
    settings.macs = c.mac;
    settings.compression = c.compression;
    // Set before the connection starts, since the login follows the key exchange without further
    // action by the test.
    sshtest::CurrentLogin() = {"someone", ""};
    Loopback loopback(settings, settings);
    ASSERT_TRUE(loopback.Start());
    ASSERT_TRUE(loopback.client->WaitForLogin(1, 20000))
        << loopback.client->sink->disconnectText << "\n" << loopback.client->Lines();
    // 51 is SSH_MSG_USERAUTH_FAILURE. A refused login is enough here: request and answer have both
    // crossed the connection under the negotiated algorithms.
    EXPECT_EQ(51, sshtest::LastLogin()->answers[0]);
    VString sending, receiving;
    ASSERT_TRUE(loopback.client->transport->GetNegotiatedCiphers(&sending, &receiving));
    EXPECT_STREQ(c.cipher, sending.GetString());
    ASSERT_TRUE(loopback.client->transport->GetNegotiatedCompression(&sending, &receiving));
    EXPECT_STREQ(c.compression, receiving.GetString());
    // A rekey started by the server runs both sides' exchange again.
    loopback.server->StartRekey();
    // The first NEWKEYS belongs to the initial exchange, so the rekey is complete on the receiving
    // side when the count reaches 2.
    twtest::PumpUntil([&] { return loopback.client->sink->CountLines("RECV : NEWKEYS") >= 2; }, 10000);
    EXPECT_EQ(2, loopback.client->sink->CountLines("RECV : NEWKEYS")) << loopback.client->Lines();
    EXPECT_FALSE(loopback.client->sink->disconnected) << loopback.client->sink->disconnectText;
}

const LoopbackCase kOldAlgorithms[] = {
    {"ecdh-sha2-nistp256", "twofish-cbc", "hmac-sha1", "none"},
    {"ecdh-sha2-nistp256", "blowfish-cbc", "hmac-md5", "none"},
    {"ecdh-sha2-nistp256", "arcfour", "hmac-sha1", "none"},
    {"ecdh-sha2-nistp256", "none", "none", "none"},
    {"ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha1", "zlib"},
};
INSTANTIATE_TEST_SUITE_P(GoneFromSshd, OwnServer, ::testing::ValuesIn(kOldAlgorithms), LoopbackName);

// Only the key exchange varies. The two group-exchange rows need the primes loaded by
// PrepareServerSide().
const LoopbackCase kServerKex[] = {
    {"diffie-hellman-group1-sha1", "aes128-ctr", "hmac-sha1", "none"},
    {"diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1", "none"},
    {"diffie-hellman-group-exchange-sha1", "aes128-ctr", "hmac-sha1", "none"},
    {"diffie-hellman-group-exchange-sha256", "aes128-ctr", "hmac-sha1", "none"},
    {"ecdh-sha2-nistp384", "aes128-ctr", "hmac-sha1", "none"},
    {"ecdh-sha2-nistp521", "aes128-ctr", "hmac-sha1", "none"},
};
INSTANTIATE_TEST_SUITE_P(ServerKex, OwnServer, ::testing::ValuesIn(kServerKex), LoopbackName);

// A plain TEST can share the name OwnServer with the fixture because the parameterized suites are
// registered under prefixes, as GoneFromSshd/OwnServer and ServerKex/OwnServer.
TEST(OwnServer, NoGroupInTheAskedRangeEndsTheExchange)
{
    PrepareServerSide();
    TransportSettings settings;
    settings.kex = "diffie-hellman-group-exchange-sha256";
    settings.hostKeys = "ssh-ed25519";
    // The server only has 2048-bit groups; the client insists on 3072.
    settings.gexMinimum = 3072;
    settings.gexPreferred = 3072;
    Loopback loopback(settings, settings);
    ASSERT_TRUE(loopback.Start());
    ASSERT_TRUE(loopback.client->WaitForEnd(20000));
    // A received reason shows up as 0xE1100027 plus its number: 0x27 + 11 = 0x32.
    EXPECT_EQ(0xE1100032u, loopback.client->sink->disconnectCode);  // reason 11, from the server
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectReceived, loopback.client->sink->disconnectKind);
    EXPECT_NE(std::string::npos,
              loopback.client->sink->disconnectText.find("No appropriate prime between 3072 and 8192 is available."))
        << loopback.client->sink->disconnectText;
    EXPECT_FALSE(loopback.client->sink->HasLine("RECV : NEWKEYS"));
}

// A message type nobody handles is answered with UNIMPLEMENTED carrying its
// sequence number; the server that sent it then ends the connection.
TEST(OwnServer, UnknownMessageIsAnsweredWithItsSequenceNumber)
{
    PrepareServerSide();
    TransportSettings settings;
    settings.kex = "ecdh-sha2-nistp256";
    settings.hostKeys = "ssh-ed25519";
    sshtest::CurrentLogin() = {"someone", ""};
    Loopback loopback(settings, settings);
    ASSERT_TRUE(loopback.Start());
    // Waiting for the login answer fixes how many packets the server has sent before the next one.
    ASSERT_TRUE(loopback.client->WaitForLogin(1, 20000)) << loopback.client->Lines();
    // The server has sent KEXINIT, the ECDH reply, NEWKEYS, SERVICE_ACCEPT
    // and the login's failure: packets 0 to 4.
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(64, false);
    packet->BeginMessage(25);
    packet->PutUInt32(7);
    loopback.server->SendPacket(packet);
    ASSERT_TRUE(loopback.client->WaitForEnd(10000)) << loopback.client->Lines();
    twtest::PumpUntil([&] { return loopback.serverSink->disconnected; }, 3000);
    // Numbers start at 0, so after packets 0 to 4 the unknown message is #5. Any further packet
    // sent by the server before it would shift the number expected below.
    EXPECT_EQ(0xE110003Du, loopback.serverSink->disconnectCode) << loopback.serverSink->disconnectText;
    EXPECT_NE(std::string::npos, loopback.serverSink->disconnectText.find("(packet #5)"))
        << loopback.serverSink->disconnectText;
    EXPECT_EQ(0xE1100029u, loopback.client->sink->disconnectCode);  // reason 2, from the server
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectReceived, loopback.client->sink->disconnectKind);
}

// Inflated packets are held to the size the client accepts plainly: a
// packet that would grow past it ends the connection as a compression error.
TEST(OwnServer, InflatedPacketBeyondTheLimitIsACompressionError)
{
    PrepareServerSide();
    struct Case {
        // Zeros deflate to a tiny fraction of their size, so even the 4194304-byte case is small
        // on the wire and only its inflated size can break the limit.
        size_t ignored;  // bytes of zeros in an IGNORE from the server
        bool refused;
    } cases[] = {{200000, false}, {4u << 20, true}};
    for (const Case& c : cases) {
        TransportSettings settings;
        settings.kex = "ecdh-sha2-nistp256";
        settings.hostKeys = "ssh-ed25519";
        settings.compression = "zlib";
        sshtest::CurrentLogin() = {"someone", ""};
        // A new connection for each case, since the refused one ends its own.
        Loopback loopback(settings, settings);
        ASSERT_TRUE(loopback.Start());
        ASSERT_TRUE(loopback.client->WaitForLogin(1, 20000)) << loopback.client->Lines();
        // The extra 64 bytes leave room for the message type and the string's length field.
        SSH2::SSHPacket* packet = new SSH2::SSHPacket((int32_t)c.ignored + 64, false);
        packet->BeginMessage(2);
        packet->PutStringBytes(std::string(c.ignored, '\0').data(), (int32_t)c.ignored);
        loopback.server->SendPacket(packet);
        // Either outcome ends the wait, so neither case has to run into the time limit; the check
        // below tells which one happened.
        twtest::PumpUntil([&] { return loopback.client->sink->HasLine("RECV: SSH_MSG_IGNORE") ||
                                       loopback.client->sink->disconnected; },
                          10000);
        EXPECT_EQ(c.refused, loopback.client->sink->disconnected) << c.ignored;
        if (c.refused) {
            EXPECT_EQ(0xE1100006u, loopback.client->sink->disconnectCode) << loopback.client->sink->disconnectText;
        }
    }
}

// The cached host key lives as long as the library; give it back at exit.
class KeyCacheCleanup : public ::testing::Environment {
public:
    void TearDown() override { SSH2::ClearKeyCache(); }
};
// Registered during static initialization, before RUN_ALL_TESTS() as gtest requires. gtest takes
// ownership of the environment and deletes it, so the pointer must not be deleted here.
const ::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new KeyCacheCleanup);

}  // namespace
