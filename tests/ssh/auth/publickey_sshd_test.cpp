// Public-key logins against a real sshd: keys held by a real ssh-agent,
// encrypted key files, key folders, and the agent's own wire protocol.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "foundation/runtime/debug_output.h"
#include "ssh/agent/agent_client.h"
#include "ssh/agent/agent_key_store.h"
#include "ssh/keys/key_model.h"
#include "ssh/transport/ssh_packet.h"
#include "sshd_login.h"
#include "support/agent_peer.h"
#include "support/process.h"

using namespace SSH2;
using sshtest::AuthScript;
using sshtest::Connection;
using sshtest::Wide;

namespace {

// A key pair made by ssh-keygen in `dir`.
std::string MakeKey(const twtest::TempDir& dir, const std::string& name, const std::string& type,
                    const std::string& passphrase = "")
{
    std::string path = dir.File(name);
    twtest::RunProcess({"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", name, "-f", path});
    return path;
}

std::string Sha256Fingerprint(const std::string& publicPath)
{
    // "256 SHA256:xxxx comment (TYPE)"
    std::string out = twtest::RunProcess({"ssh-keygen", "-lf", publicPath}).output;
    size_t start = out.find(' ');
    return out.substr(start + 1, out.find(' ', start + 1) - start - 1);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Restores SSH_AUTH_SOCK when the test ends.
class AgentEnvironment {
public:
    AgentEnvironment()
    {
        const char* old = getenv("SSH_AUTH_SOCK");
        had_ = old != nullptr;
        if (old)
            old_ = old;
    }
    ~AgentEnvironment()
    {
        if (had_)
            setenv("SSH_AUTH_SOCK", old_.c_str(), 1);
        else
            unsetenv("SSH_AUTH_SOCK");
    }

private:
    bool had_ = false;
    std::string old_;
};

class PublicKeyLogin : public ::testing::Test {
protected:
    // The server takes SHA-1 RSA signatures too, unless a test needs its
    // default settings.
    virtual std::vector<std::string> ConfigLines()
    {
        return {"PubkeyAcceptedAlgorithms +ssh-rsa", "MaxAuthTries 10"};
    }
    void SetUp() override
    {
        twtest::SshdOptions options;
        options.configLines = ConfigLines();
        sshd.reset(new twtest::SshdPeer(options));
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no test user (not running as root)");
        unsetenv("SSH_AUTH_SOCK");
        script.user = Wide(sshd->user());
        script.methods = "publickey";
    }
    bool StartAgent()
    {
        if (!agent.Start())
            return false;
        agent.ExportEnvironment();
        return true;
    }
    void Authorize(const std::string& publicKeys) { sshd->dir().Write("authorized_keys", publicKeys, 0644); }
    std::string Pub(const std::string& path) { return twtest::ReadFileContents(path + ".pub"); }

    AgentEnvironment environment;
    std::unique_ptr<twtest::SshdPeer> sshd;
    twtest::AgentPeer agent;
    twtest::TempDir keys{"tw-keys"};
    AuthScript script;
};

TEST_F(PublicKeyLogin, Ed25519KeyInTheAgentLogsIn)
{
    if (!StartAgent())
        TW_SKIP_WITHOUT_PEER("ssh-agent could not start: " << agent.why());
    ASSERT_TRUE(agent.Add(sshd->clientKeyPath()));
    script.useAgent = true;
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    std::string fingerprint = Sha256Fingerprint(sshd->clientKeyPath() + ".pub");
    EXPECT_TRUE(c.sink->HasLine("SENT : USERAUTH_REQUEST [publickey (ssh-ed25519) - unsigned,agent,"
                                "fingerprint (SHA-2 hash): " +
                                fingerprint.substr(7)) ||
                c.Lines().find("unsigned,agent,fingerprint (SHA-2 hash)") != std::string::npos)
        << c.Lines();
    EXPECT_TRUE(c.sink->HasLine("SENT : USERAUTH_REQUEST [publickey (ssh-ed25519) - signed,agent,May 2000 Standard]"))
        << c.Lines();
    EXPECT_TRUE(sshd->LogContains("Accepted publickey")) << sshd->Log();
    EXPECT_EQ(script.keysAccepted, 1);
    EXPECT_TRUE(script.identityStatuses.empty());
}

// OpenSSH 8.8 and later refuse "ssh-rsa" (SHA-1) signatures by default:
// an RSA key signs with the first SHA-2 form the server's server-sig-algs
// lists, from its file and through the agent alike.
class DefaultServerRsaLogin : public PublicKeyLogin, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> ConfigLines() override { return {"MaxAuthTries 10"}; }
};

TEST_P(DefaultServerRsaLogin, RsaKeySignsWithSha512)
{
    const bool viaAgent = GetParam();
    std::string key = MakeKey(keys, "id_rsa", "rsa");
    Authorize(Pub(key));
    if (viaAgent) {
        if (!StartAgent())
            TW_SKIP_WITHOUT_PEER("ssh-agent could not start: " << agent.why());
        ASSERT_TRUE(agent.Add(key));
        script.useAgent = true;
    } else {
        script.identities = {key};
        script.hasIdentityFile = true;
    }
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    EXPECT_TRUE(c.sink->HasLine(std::string("SENT : USERAUTH_REQUEST [publickey (rsa-sha2-512) - signed,") +
                                (viaAgent ? "agent," : "") + "May 2000 Standard]"))
        << c.Lines();
    EXPECT_NE(c.Lines().find("server-sig-algs=<"), std::string::npos) << c.Lines();
    EXPECT_TRUE(sshd->LogContains("Accepted publickey for " + sshd->user() + " from 127.0.0.1")) << sshd->Log();
    EXPECT_TRUE(sshd->LogContains("pkalg rsa-sha2-512")) << sshd->Log();
    EXPECT_EQ(script.keysAccepted, 1);
}

INSTANTIATE_TEST_SUITE_P(KeySources, DefaultServerRsaLogin, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "agent" : "key_file");
                         });

// A refused key's message names the signature algorithm that was offered.
TEST_F(DefaultServerRsaLogin, RefusalNamesTheSignatureAlgorithmTried)
{
    std::string key = MakeKey(keys, "stranger_rsa", "rsa");
    script.identities = {key};
    script.hasIdentityFile = true;
    Connection c(*sshd, script);
    ASSERT_TRUE(twtest::PumpUntil([&] { return script.identityStatuses.size() >= 2; }, 30000)) << c.Lines();
    EXPECT_EQ(script.identityStatuses.back(), 0xE110010Bu);
    EXPECT_NE(script.identityTexts.back().find("signature algorithms tried: rsa-sha2-512"), std::string::npos)
        << script.identityTexts.back();
}

TEST_F(PublicKeyLogin, RefusedAgentKeysAreOfferedOnceThenThePasswordIsTried)
{
    if (!StartAgent())
        TW_SKIP_WITHOUT_PEER("ssh-agent could not start: " << agent.why());
    std::string a = MakeKey(keys, "stranger_a", "ed25519");
    std::string b = MakeKey(keys, "stranger_b", "ecdsa");
    ASSERT_TRUE(agent.Add(a));
    ASSERT_TRUE(agent.Add(b));
    script.methods = "publickey,password";
    script.useAgent = true;
    script.passwords = {Wide(sshd->password())};
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    // The agent is walked twice, but a refused key is not offered again.
    EXPECT_EQ(Count(c.Lines(), "- unsigned,agent,fingerprint (SHA-2 hash)"), 2u) << c.Lines();
    EXPECT_TRUE(c.sink->HasLine("SENT : USERAUTH_REQUEST [password]")) << c.Lines();
    EXPECT_EQ(script.keysAccepted, 0);
}

TEST_F(PublicKeyLogin, EncryptedEcdsaFileReasksAfterAWrongPassphraseAndIsAddedToTheAgent)
{
    if (!StartAgent())
        TW_SKIP_WITHOUT_PEER("ssh-agent could not start: " << agent.why());
    std::string key = MakeKey(keys, "id_ecdsa", "ecdsa", "right passphrase");
    Authorize(Pub(key));
    script.identities = {key};
    script.hasIdentityFile = true;
    script.passphrases = {L"wrong passphrase", L"right passphrase"};
    script.addToAgent = true;
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    EXPECT_EQ(script.passphraseStatuses, (std::vector<uint32_t>{0, 0xE1100023}));
    EXPECT_TRUE(sshd->LogContains("Accepted publickey")) << sshd->Log();
    EXPECT_FALSE(c.sink->HasLine("right passphrase")) << c.Lines();
    std::string fingerprint = Sha256Fingerprint(key + ".pub");
    ASSERT_TRUE(twtest::PumpUntil([&] { return agent.List().find(fingerprint) != std::string::npos; }, 10000))
        << agent.List() << c.Lines();
}

TEST_F(PublicKeyLogin, KeyFolderTriesOnlyPrivateKeyFiles)
{
    twtest::TempDir folder("tw-key-folder");
    std::string good = MakeKey(folder, "id_good", "ed25519");
    std::string bad = MakeKey(folder, "id_bad", "ed25519");
    std::string listed = MakeKey(keys, "listed", "ed25519");
    Authorize(Pub(good));
    // Public keys under names that are skipped: trying them would show
    // as queries of their fingerprints.
    folder.Write("authorized_keys", Pub(listed));
    folder.Write("authorized_keys2", Pub(listed));
    folder.Write("listed.pub", Pub(listed));
    mkdir(folder.File("sub").c_str(), 0700);
    folder.Write("notes.txt", "not a key\n");
    script.identities = {folder.path()};
    script.hasIdentityFile = true;
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    std::string lines = c.Lines();
    EXPECT_EQ(lines.find(Sha256Fingerprint(listed + ".pub").substr(7)), std::string::npos) << lines;
    EXPECT_LE(Count(lines, "- unsigned,fingerprint (SHA-2 hash)"), 2u) << lines;
    EXPECT_TRUE(sshd->LogContains("Accepted publickey")) << sshd->Log();
}

TEST_F(PublicKeyLogin, AgentSocketPointingNowhereIsReportedAndTheKeyFileStillLogsIn)
{
    setenv("SSH_AUTH_SOCK", keys.File("no-agent-here").c_str(), 1);
    script.useAgent = true;
    script.identities = {sshd->clientKeyPath()};
    script.hasIdentityFile = true;
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    ASSERT_FALSE(script.identityStatuses.empty());
    EXPECT_EQ(script.identityStatuses[0], 0xE11000A4u);
    EXPECT_TRUE(c.sink->HasLine("[Agent] : Failed to connect to agent")) << c.Lines();
}

TEST_F(PublicKeyLogin, CorruptKeyFileIsReportedAndTheNextMethodRuns)
{
    std::string corrupt = keys.Write("id_corrupt", "-----BEGIN OPENSSH PRIVATE KEY-----\n"
                                                   "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ==\n"
                                                   "-----END OPENSSH PRIVATE KEY-----\n");
    script.methods = "publickey,password";
    script.identities = {corrupt};
    script.hasIdentityFile = true;
    script.passwords = {Wide(sshd->password())};
    Connection c(*sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd->Log();
    ASSERT_EQ(script.identityStatuses.size(), 2u);
    EXPECT_NE(script.identityStatuses[1], 0u);
    EXPECT_TRUE(c.sink->HasLine("SENT : USERAUTH_REQUEST [password]")) << c.Lines();
}

// ---- The agent client against the real agent and a scripted one

class RecordingAgentSink : public VUnknown<AgentSinkDefaults> {
public:
    void OnConnected(uint32_t status) override { events.push_back("connected " + Hex(status)); }
    void OnIdentityAdded(uint32_t status) override { events.push_back("added " + Hex(status)); }
    void OnIdentityRemoved(uint32_t status) override { events.push_back("removed " + Hex(status)); }
    void OnIdentity(uint32_t status, PublicKey* key) override
    {
        events.push_back("identity " + Hex(status) + (key ? std::string(" ") + key->GetTypeName() : ""));
    }
    void OnSignature(uint32_t status, SSHPacket* reply) override
    {
        events.push_back("signature " + Hex(status));
        signatureBytes = reply ? reply->GetLength() : 0;
    }
    static std::string Hex(uint32_t v)
    {
        char text[16];
        snprintf(text, sizeof text, "%X", v);
        return text;
    }
    std::vector<std::string> events;
    int32_t signatureBytes = 0;
};

// A one-connection agent on a Unix socket that answers each request with
// the next scripted reply (raw bytes, split where a reply holds '|').
class ScriptedAgent {
public:
    ScriptedAgent(const std::string& path, std::vector<std::string> replies) : path_(path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        unlink(path.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        thread_ = std::thread([this, replies] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            for (const std::string& reply : replies) {
                char request[4096];
                if (read(c, request, sizeof request) <= 0)
                    break;
                size_t start = 0;
                for (size_t cut; (cut = reply.find('|', start)) != std::string::npos; start = cut + 1) {
                    (void)!write(c, reply.data() + start, cut - start);
                    usleep(50000);
                }
                (void)!write(c, reply.data() + start, reply.size() - start);
            }
            char rest[256];
            while (read(c, rest, sizeof rest) > 0) {
            }
            close(c);
        });
    }
    ~ScriptedAgent()
    {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        unlink(path_.c_str());
    }

private:
    std::string path_;
    int fd_;
    std::thread thread_;
};

std::string Frame(const std::string& body)
{
    uint32_t n = (uint32_t)body.size();
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

struct AgentRun {
    AgentRun() : output(new VRecordingDebugOutput(9)), sink(new RecordingAgentSink), client(new AgentClient(output))
    {
        sshtest::StartTransportRuntime();
        client->SetSink(sink);
    }
    ~AgentRun()
    {
        client->Disconnect();
        client.Reset();
        sink.Reset();
        output.Reset();
    }
    bool WaitFor(size_t events) { return twtest::PumpUntil([&] { return sink->events.size() >= events; }, 10000); }
    bool Logged(const std::string& text)
    {
        for (const VString& line : output->GetLines())
            if (std::string(line.GetString()).find(text) != std::string::npos)
                return true;
        return false;
    }
    VUnknownPointer<VRecordingDebugOutput> output;
    VUnknownPointer<RecordingAgentSink> sink;
    VUnknownPointer<AgentClient> client;
};

TEST(AgentClient, UnsetSocketVariableFailsWithItsName)
{
    AgentEnvironment environment;
    unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(CreateAgentClient(nullptr), nullptr);
    AgentRun run;
    run.client->Connect();
    EXPECT_EQ(run.sink->events, std::vector<std::string>{"connected E11000A1"});
    EXPECT_TRUE(run.Logged("[Agent] : Failed: SSH_AUTH_SOCK environment variable not set."));
    // Requests without a connection fail at once.
    run.client->RequestIdentities(false);
    EXPECT_EQ(run.sink->events.back(), "identity E11000A1");
}

TEST(AgentClient, RealAgentListsSignsAndAddsThroughOneConnection)
{
    AgentEnvironment environment;
    twtest::AgentPeer agent;
    TW_START_PEER_OR_SKIP(agent);
    agent.ExportEnvironment();
    twtest::TempDir dir("tw-agent-keys");
    std::string key = MakeKey(dir, "id_ed25519", "ed25519");
    ASSERT_TRUE(agent.Add(key));

    AgentRun run;
    run.client->Connect();
    ASSERT_TRUE(run.WaitFor(1));
    EXPECT_EQ(run.sink->events[0], "connected 0");
    run.client->RequestIdentities(false);
    ASSERT_TRUE(run.WaitFor(3));
    EXPECT_EQ(run.sink->events[1], "identity 0 ssh-ed25519");
    EXPECT_EQ(run.sink->events[2], "identity E10C0002");

    // A key the agent does not hold: the sign fails as "not found".
    std::unique_ptr<PublicKey> stranger(CreatePublicKey("ssh-ed25519"));
    std::string blob = Frame("ssh-ed25519") + Frame(std::string(32, 'k'));
    SSHPacket reader(blob.data(), (int32_t)blob.size());
    ASSERT_TRUE(stranger->LoadBlob(reader));
    VUnknownPointer<SSHPacket> reply(new SSHPacket(64, false));
    run.client->Sign(stranger.get(), reinterpret_cast<const unsigned char*>("data"), 4, reply);
    reply.Reset();
    ASSERT_TRUE(run.WaitFor(4));
    EXPECT_EQ(run.sink->events[3], "signature E11000A2");
    EXPECT_TRUE(run.Logged("[Agent] : Received SSH_AGENT_FAILURE"));

    // This agent no longer keeps SSH1 identities.
    run.client->RequestIdentities(true);
    ASSERT_TRUE(run.WaitFor(5));
    EXPECT_EQ(run.sink->events[4], "identity E11000A1");
}

TEST(AgentKeyStore, WalksTheAgentsKeysWaitingOnlyForTheFirst)
{
    AgentEnvironment environment;
    twtest::AgentPeer agent;
    TW_START_PEER_OR_SKIP(agent);
    agent.ExportEnvironment();
    twtest::TempDir dir("tw-agent-store");
    for (int keys : {0, 3}) {
        SCOPED_TRACE(keys);
        for (int i = 0; i < keys; i++)
            ASSERT_TRUE(agent.Add(MakeKey(dir, "key" + std::to_string(i), i == 1 ? "ecdsa" : "ed25519")));
        sshtest::StartTransportRuntime();
        VUnknownPointer<RecordingAgentSink> sink(new RecordingAgentSink);
        VUnknownPointer<AgentClient> client(new AgentClient(nullptr));
        VUnknownPointer<AgentKeyStore> store(new AgentKeyStore(client, false));
        store->SetSink(sink);
        EXPECT_FALSE(store->MoveNext());
        EXPECT_EQ(store->GetError()->GetCode(), 0xE10C000Au);
        ASSERT_TRUE(twtest::PumpUntil([&] { return !sink->events.empty(); }, 10000));
        std::unique_ptr<PublicKey> first(store->GetPublicKey());
        if (keys == 0) {
            EXPECT_EQ(sink->events, std::vector<std::string>{"identity E10C0002"});
            EXPECT_FALSE(first);
        } else {
            EXPECT_EQ(sink->events, std::vector<std::string>{"identity 0 ssh-ed25519"});
            ASSERT_TRUE(first);
            twtest::PumpUntil([&] { return false; }, 300);
            EXPECT_TRUE(store->MoveNext());
            EXPECT_TRUE(store->MoveNext());
            std::unique_ptr<PublicKey> third(store->GetPublicKey());
            ASSERT_TRUE(third);
            EXPECT_FALSE(store->MoveNext());
            EXPECT_EQ(store->GetError()->GetCode(), 0xE10C0001u);
            // Keys that arrived while nobody waited were queued silently.
            EXPECT_EQ(sink->events.size(), 1u);
        }
        store->Detach();
    }
}

TEST(AgentClient, ScriptedRepliesSplitJoinedGarbledAndAbsurd)
{
    AgentEnvironment environment;
    twtest::TempDir dir("tw-agent-script");
    std::string path = dir.File("agent.sock");
    setenv("SSH_AUTH_SOCK", path.c_str(), 1);
    std::string empty = Frame(std::string("\x0c\0\0\0\0", 5));
    std::string success = Frame("\x06");
    std::string absurd("\x00\xff\xff\xff\x0c", 5);
    // 1: an empty list split over reads; 2: garbage, then success and an
    // unasked failure in one read; 3: a reply whose length no agent sends.
    ScriptedAgent agent(path, {empty.substr(0, 3) + "|" + empty.substr(3), "\x41\x42" + success + Frame("\x05"),
                               absurd});
    AgentRun run;
    run.client->Connect();
    ASSERT_TRUE(run.WaitFor(1));
    ASSERT_EQ(run.sink->events[0], "connected 0");
    run.client->RequestIdentities(false);
    ASSERT_TRUE(run.WaitFor(2));
    EXPECT_EQ(run.sink->events[1], "identity E10C0002");
    run.client->RemoveIdentity(nullptr, false);  // no key: fails at once
    EXPECT_EQ(run.sink->events[2], "removed E11000A1");
    std::unique_ptr<PublicKey> key(CreatePublicKey("ssh-ed25519"));
    std::string blob = Frame("ssh-ed25519") + Frame(std::string(32, 'k'));
    SSHPacket reader(blob.data(), (int32_t)blob.size());
    ASSERT_TRUE(key->LoadBlob(reader));
    run.client->RemoveIdentity(key.get(), false);
    ASSERT_TRUE(run.WaitFor(4));
    EXPECT_EQ(run.sink->events[3], "removed 0");
    run.client->RequestIdentities(false);
    ASSERT_TRUE(run.WaitFor(5));
    EXPECT_EQ(run.sink->events[4], "identity E11000A1");
    EXPECT_TRUE(run.Logged("[Agent] : Failed: Invalid packet, packet length: 0x00ffffff"));
    // The connection is given up: later requests fail at once.
    run.client->RequestIdentities(false);
    ASSERT_EQ(run.sink->events.size(), 6u);
    EXPECT_EQ(run.sink->events[5], "identity E11000A1");
}

}  // namespace
