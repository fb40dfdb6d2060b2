// The client transport against the real sshd of the test bed: every key
// exchange, cipher and MAC sshd can be told to accept, host keys of every
// type, rekeying and delayed compression.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ssh/library_settings.h"
#include "ssh/transport/ssh_packet.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "transport_harness.h"
#include "support/case_names.h"
#include "support/peer.h"

namespace {

using sshtest::ClientRun;
using sshtest::ScriptedHostKeyPrompt;
using sshtest::TransportSettings;
using sshtest::WriteCountingSocket;

// A line of the transport's own that the user is always shown.
const int kShownLocalLine = SSH2::ITransportSink::kMessageDebug | SSH2::ITransportSink::kMessageDisplay;

// Only the address comes from the peer. Each list the test doesn't set afterwards keeps the
// default that TransportSettings gives it.
TransportSettings SettingsFor(const twtest::SshdPeer& sshd)
{
    TransportSettings settings;
    settings.host = sshd.host();
    settings.port = (uint16_t)sshd.port();
    return settings;
}

// Sends a global request sshd does not know and waits for its refusal
// (REQUEST_FAILURE) to be read back: the connection carried everything
// sent before it, both ways.
bool RoundTrip(ClientRun& run, const char* name = "no-such-request@tarnwick.example")
{
    // Bound by reference, so the predicate below sees message numbers added while the loop runs.
    // LastLogin() is null until a login has begun, so call this only after WaitForLogin() has
    // succeeded.
    std::vector<int>& others = sshtest::LastLogin()->others;
    // Refusals of earlier round trips stay in the list, so success means one more than now, not
    // just one. A second call on the same connection starts from 1 and waits for 2.
    size_t refusals = std::count(others.begin(), others.end(), 82);
    SSH2::SSHPacket* packet = new SSH2::SSHPacket(256, false);
    packet->BeginMessage(80);  // GLOBAL_REQUEST
    packet->PutCString(name);
    // This is the want-reply flag. With false the server would stay silent and the wait below
    // would run its full 20 seconds.
    packet->PutBoolean(true);
    QueryHeldInterface<SSH2::IPacketPump>(run.transport, SSH2::IID_IPacketPump)->SendPacket(packet);
    // A disconnect ends the wait early. The count is therefore taken again for the result, and a
    // lost connection or a timeout without a new refusal returns false.
    twtest::PumpUntil(
        [&] { return run.sink->disconnected || (size_t)std::count(others.begin(), others.end(), 82) > refusals; },
        20000);
    return (size_t)std::count(others.begin(), others.end(), 82) > refusals;
}

// One row forces one algorithm from both ends: sshd is told to accept it and our list for that
// kind holds nothing else. Rows within a table vary one kind and hold the other two fixed, so a
// failure points at the algorithm in sshdOption. The logged text is matched as a substring, so it
// must not also fit a longer algorithm name.
struct AlgorithmCase {
    const char* sshdOption;    // -o for sshd
    const char* kex;           // our lists
    const char* cipher;
    const char* mac;
    const char* logged;        // what the sshd log says it chose
    const char* warned;        // the weak algorithm the user is warned of, or ""
};

// Named after the algorithm the case forces on sshd.
std::string ForcedName(const AlgorithmCase& c)
{
    // Takes what follows the equals sign and drops a leading plus: "Ciphers=+aes128-cbc" gives
    // "+aes128-cbc", then "aes128-cbc". An option without an equals sign is used whole.
    const char* value = strchr(c.sshdOption, '=');
    value = value ? value + 1 : c.sshdOption;
    return twtest::CaseName(*value == '+' ? value + 1 : value);
}

// googletest finds this overload by argument type. Without it a failing case would be shown as the
// raw bytes of the struct.
void PrintTo(const AlgorithmCase& c, std::ostream* os) { *os << c.sshdOption; }

// The names must be unique within one instantiation, which holds because no table lists the same
// option value twice.
std::string ForcedCaseName(const ::testing::TestParamInfo<AlgorithmCase>& info) { return ForcedName(info.param); }

class ForcedAlgorithm : public ::testing::TestWithParam<AlgorithmCase> {};

// The login answer travels after NEWKEYS, so reading it back shows that both ends derived the same
// keys and that the forced cipher and MAC work. The sshd log then confirms the choice from the
// other side, and the warnings shown to the user are counted.
TEST_P(ForcedAlgorithm, NegotiatesItAndAnswersTheNoneLogin)
{
    const AlgorithmCase& c = GetParam();
    twtest::SshdOptions options;
    options.options.push_back(c.sshdOption);
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);

    TransportSettings settings = SettingsFor(sshd);
    settings.kex = c.kex;
    settings.ciphers = c.cipher;
    settings.macs = c.mac;
    // Set before Connect(), since the login runs as part of the connection. The password is left
    // empty, so the first answer expected is the refusal of the "none" method; the tests further
    // down that pass a real password expect 52 instead.
    sshtest::CurrentLogin() = {sshd.user(), ""};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    // This has to be an ASSERT: the next line goes through LastLogin(), which is null when no
    // login began.
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines() << sshd.Log();
    EXPECT_EQ(51, sshtest::LastLogin()->answers[0]);  // USERAUTH_FAILURE
    EXPECT_TRUE(sshd.LogContains(c.logged)) << c.logged << "\n" << sshd.Log();
    // A weak algorithm is kept for the server, with one warning naming it.
    std::vector<std::string> warnings;
    // peerMessages and peerFlags run in parallel, one flag word for each message. The comparison
    // is for equality, so a message carrying only one of the two bits, or further bits, is not
    // counted as a warning.
    for (size_t i = 0; i < run.sink->peerMessages.size(); ++i)
        if (run.sink->peerFlags[i] == kShownLocalLine)
            warnings.push_back(run.sink->peerMessages[i]);
    // An empty string has the terminating zero as its first character, so this is false for the
    // rows that expect no warning.
    if (*c.warned) {
        // Exactly one is required before warnings[0] is read. A second warning for the same
        // connection would fail here too.
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
        // The colon and the full stop fence the name in. A warning about hmac-md5-96 contains ":
        // hmac-md5-96." and so doesn't pass for the row that expects ": hmac-md5.".
        EXPECT_NE(warnings[0].find(std::string(": ") + c.warned + "."), std::string::npos) << warnings[0];
    } else {
        EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    }
}

// In sshd's options a leading plus adds the name to the default list, while a bare name replaces
// the list. Either way the outcome is forced, because our own list has a single entry. Every row
// uses aes128-ctr and hmac-sha1, neither of which brings a warning, so a warning seen here comes
// from the key exchange.
const AlgorithmCase kKex[] = {
    {"KexAlgorithms=+diffie-hellman-group1-sha1", "diffie-hellman-group1-sha1", "aes128-ctr", "hmac-sha1",
     "kex: algorithm: diffie-hellman-group1-sha1", "diffie-hellman-group1-sha1"},
    {"KexAlgorithms=+diffie-hellman-group14-sha1", "diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1",
     "kex: algorithm: diffie-hellman-group14-sha1", "diffie-hellman-group14-sha1"},
    {"KexAlgorithms=+diffie-hellman-group-exchange-sha1", "diffie-hellman-group-exchange-sha1", "aes128-ctr",
     "hmac-sha1", "kex: algorithm: diffie-hellman-group-exchange-sha1", "diffie-hellman-group-exchange-sha1"},
    {"KexAlgorithms=diffie-hellman-group-exchange-sha256", "diffie-hellman-group-exchange-sha256", "aes128-ctr",
     "hmac-sha1", "kex: algorithm: diffie-hellman-group-exchange-sha256", ""},
    {"KexAlgorithms=ecdh-sha2-nistp256", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha1",
     "kex: algorithm: ecdh-sha2-nistp256", ""},
    {"KexAlgorithms=ecdh-sha2-nistp384", "ecdh-sha2-nistp384", "aes128-ctr", "hmac-sha1",
     "kex: algorithm: ecdh-sha2-nistp384", ""},
    {"KexAlgorithms=ecdh-sha2-nistp521", "ecdh-sha2-nistp521", "aes128-ctr", "hmac-sha1",
     "kex: algorithm: ecdh-sha2-nistp521", ""},
};
// The suites share one test body. The prefix keeps the three instantiations apart in the test
// names.
INSTANTIATE_TEST_SUITE_P(Kex, ForcedAlgorithm, ::testing::ValuesIn(kKex), ForcedCaseName);

// The CTR rows replace sshd's list and expect no warning. The CBC rows, 3des-cbc included, add to
// the list and expect a warning naming the cipher. Key exchange and MAC stay at choices that are
// not warned about.
const AlgorithmCase kCiphers[] = {
    {"Ciphers=aes128-ctr", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha2-256", "cipher: aes128-ctr", ""},
    {"Ciphers=aes192-ctr", "ecdh-sha2-nistp256", "aes192-ctr", "hmac-sha2-256", "cipher: aes192-ctr", ""},
    {"Ciphers=aes256-ctr", "ecdh-sha2-nistp256", "aes256-ctr", "hmac-sha2-256", "cipher: aes256-ctr", ""},
    {"Ciphers=+aes128-cbc", "ecdh-sha2-nistp256", "aes128-cbc", "hmac-sha2-256", "cipher: aes128-cbc", "aes128-cbc"},
    {"Ciphers=+aes192-cbc", "ecdh-sha2-nistp256", "aes192-cbc", "hmac-sha2-256", "cipher: aes192-cbc", "aes192-cbc"},
    {"Ciphers=+aes256-cbc", "ecdh-sha2-nistp256", "aes256-cbc", "hmac-sha2-256", "cipher: aes256-cbc", "aes256-cbc"},
    {"Ciphers=+3des-cbc", "ecdh-sha2-nistp256", "3des-cbc", "hmac-sha2-256", "cipher: 3des-cbc", "3des-cbc"},
};
INSTANTIATE_TEST_SUITE_P(Ciphers, ForcedAlgorithm, ::testing::ValuesIn(kCiphers), ForcedCaseName);

// The trailing blank in some log texts matters: "MAC: hmac-sha1" alone would also match a log line
// for hmac-sha1-96. The cipher has to be one that needs a separate MAC, which aes128-ctr does; an
// authenticated cipher such as AES-GCM would leave the MAC list unused.
const AlgorithmCase kMacs[] = {
    {"MACs=hmac-sha1", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha1", "MAC: hmac-sha1 ", ""},
    {"MACs=+hmac-sha1-96", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha1-96", "MAC: hmac-sha1-96", "hmac-sha1-96"},
    {"MACs=+hmac-md5", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-md5", "MAC: hmac-md5 ", "hmac-md5"},
    {"MACs=+hmac-md5-96", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-md5-96", "MAC: hmac-md5-96", "hmac-md5-96"},
    {"MACs=hmac-sha2-256", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha2-256", "MAC: hmac-sha2-256 ", ""},
    {"MACs=hmac-sha2-512", "ecdh-sha2-nistp256", "aes128-ctr", "hmac-sha2-512", "MAC: hmac-sha2-512 ", ""},
    {"MACs=umac-64@openssh.com", "ecdh-sha2-nistp256", "aes128-ctr", "umac-64@openssh.com",
     "MAC: umac-64@openssh.com", ""},
};
INSTANTIATE_TEST_SUITE_P(Macs, ForcedAlgorithm, ::testing::ValuesIn(kMacs), ForcedCaseName);

}  // namespace

namespace {

// "MD5:aa:bb..." and "SHA256:base64" from ssh-keygen, as the colon-separated
// lower-case hex the transport logs.
std::string KeygenFingerprint(const std::string& publicKeyFile, const std::string& hash)
{
    // ssh-keygen computes the fingerprint independently of the library, so the tests don't compare
    // the transport's hash with itself.
    twtest::ProcessResult r = twtest::RunProcess({"ssh-keygen", "-l", "-E", hash, "-f", publicKeyFile});
    EXPECT_EQ(0, r.exitCode) << r.errors;
    // The output has the form "256 SHA256:abc... comment (ED25519)". Cutting at the first blank
    // and then at the next leaves "SHA256:abc...".
    std::string field = r.output.substr(r.output.find(' ') + 1);
    field = field.substr(0, field.find(' '));
    // Only the first colon is a separator here. "MD5:aa:bb" becomes "aa:bb", which already has the
    // logged form and is returned as it is.
    std::string value = field.substr(field.find(':') + 1);
    if (hash == "md5")
        return value;
    // ssh-keygen leaves out the base64 padding, which Python's decoder insists on. A SHA-256 value
    // has 43 characters, and -43 % 4 is 1, so one equals sign is added; the 32 decoded bytes are
    // printed as hex pairs.
    twtest::ProcessResult hex = twtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import base64,sys; s=sys.argv[1]; s+='='*(-len(s)%4); "
         "print(':'.join('%02x'%b for b in base64.b64decode(s)))",
         value});
    // Drops the newline that print() adds, which would keep the value from matching a log line.
    return hex.output.substr(0, hex.output.find('\n'));
}

// The algorithm asked for and the one negotiated are separate fields because RSA splits them: one
// RSA key can sign under several algorithm names, and a list holding only "ssh-rsa" can end in
// rsa-sha2-512.
struct HostKeyCase {
    const char* type;       // sshd host key
    const char* algorithm;  // our host-key list
    const char* sshdOption;
    const char* negotiated;
};

// Failure messages show the negotiated name, the same text the case is named after.
void PrintTo(const HostKeyCase& c, std::ostream* os) { *os << c.negotiated; }

class HostKeyType : public ::testing::TestWithParam<HostKeyCase> {};

// Connects twice to one server with one database folder. The first run must ask and save, the
// second must find the saved key, so the runs depend on their order and on sharing the folder.
TEST_P(HostKeyType, NewKeyPromptsAndIsSavedThenKnownWithoutPrompt)
{
    const HostKeyCase& c = GetParam();
    twtest::SshdOptions options;
    // sshd gets just this one type of host key, so no other key can be offered in its place.
    options.hostKeyTypes = {c.type};
    options.options.push_back(c.sshdOption);
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    twtest::TempDir database("tw-hostkeys");
    // Written for ssh-keygen to read. The file lies in the folder that the client searches, yet
    // the first run must still report the key as new.
    std::string publicKey = database.Write("host.pub", sshd.hostPublicKey(c.type), 0644);

    TransportSettings settings = SettingsFor(sshd);
    settings.hostKeys = c.algorithm;
    settings.hostKeyFolders = database.path();
    sshtest::CurrentLogin() = {sshd.user(), ""};
    {
        // The block destroys the first run before the second begins. The second then starts with a
        // new transport and can know the key only from what was saved.
        ClientRun run(settings, ScriptedHostKeyPrompt::kAcceptAndSave);
        run.Connect();
        ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines();
        // The vectors codes, saveOffered and texts are indexed below, so the test stops here if no
        // question was asked.
        ASSERT_EQ(1u, run.prompt->codes.size());
        EXPECT_EQ(0xA11000F4u, run.prompt->codes[0]);
        EXPECT_TRUE(run.prompt->saveOffered[0]);
        EXPECT_TRUE(run.sink->HasLine("RECV: Remote Hostkey (SHA-2 hash): " + KeygenFingerprint(publicKey, "sha256")))
            << run.Lines();
        EXPECT_TRUE(run.sink->HasLine("RECV: Remote Hostkey (MD5 hash): " + KeygenFingerprint(publicKey, "md5")))
            << run.Lines();
        // The user must see the same fingerprint that the log shows, or comparing it with the
        // server's would be pointless.
        EXPECT_NE(std::string::npos, run.prompt->texts[0].find(KeygenFingerprint(publicKey, "sha256")));
        VString chosen;
        EXPECT_TRUE(run.transport->GetNegotiatedHostKeyAlgorithm(&chosen));
        EXPECT_STREQ(c.negotiated, chosen.GetString());
        // SHA-1 and DSA host-key signatures are warned about.
        const bool weak = chosen == "ssh-rsa" || chosen == "ssh-dss";
        // Closed by the full stop, so the whole algorithm name must match and not just its
        // beginning.
        const std::string warning = std::string("weak host key algorithm: ") + c.negotiated + ".";
        // Counted for strong algorithms as well: their rows must reach 0, and the SHA-1 and DSA
        // rows exactly 1. Each comparison adds 0 or 1.
        int warned = 0;
        for (size_t i = 0; i < run.sink->peerMessages.size(); ++i)
            warned += run.sink->peerFlags[i] == kShownLocalLine &&
                      run.sink->peerMessages[i].find(warning) != std::string::npos;
        EXPECT_EQ(warned, weak ? 1 : 0) << ::testing::PrintToString(run.sink->peerMessages);
    }
    {
        // Saved: no prompt, and a prompt that would refuse is never asked.
        ClientRun run(settings, ScriptedHostKeyPrompt::kReject);
        run.Connect();
        ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines();
        EXPECT_TRUE(run.prompt->codes.empty());
        EXPECT_TRUE(run.sink->HasLine("SEARCH: hostkey was matched in database."));
    }
}

// The option field is handed to sshd in every row, so the rows that leave sshd's signature
// algorithms alone pass a log level there. The row with HostKeyAlgorithms=ssh-rsa has the same
// client list as the first RSA row, but sshd now accepts SHA-1 only, and the result falls back to
// ssh-rsa.
const HostKeyCase kHostKeys[] = {
    {"ed25519", "ssh-ed25519", "HostKeyAlgorithms=ssh-ed25519", "ssh-ed25519"},
    {"ecdsa", "ecdsa-sha2-nistp256", "HostKeyAlgorithms=ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
    // sshd's own settings take only SHA-2 RSA signatures; a list saved with
    // "ssh-rsa" alone asks for them first.
    {"rsa", "ssh-rsa", "LogLevel=DEBUG3", "rsa-sha2-512"},
    {"rsa", "rsa-sha2-256,ssh-rsa", "LogLevel=DEBUG3", "rsa-sha2-256"},
    // An older server's SHA-1 signature still verifies.
    {"rsa", "ssh-rsa", "HostKeyAlgorithms=ssh-rsa", "ssh-rsa"},
    {"dsa", "ssh-dss", "HostKeyAlgorithms=+ssh-dss", "ssh-dss"},
};
INSTANTIATE_TEST_SUITE_P(Types, HostKeyType, ::testing::ValuesIn(kHostKeys),
                         [](const ::testing::TestParamInfo<HostKeyCase>& info) {
                             // Neither the key type nor the client's list would do as a name:
                             // "rsa" and "ssh-rsa" both occur more than once, and googletest
                             // refuses duplicates. The negotiated names are all different.
                             return twtest::CaseName(info.param.negotiated);
                         });

// The server never changes its key. It holds two, and narrowing our list to the second makes it
// present a key other than the one saved for the same host, which is what a changed key looks like
// to the client.
TEST(HostKeyCheck, ChangedKeyPromptsWithChangedCodeAndRejectionDisconnects)
{
    twtest::SshdOptions options;
    options.hostKeyTypes = {"ed25519", "ecdsa"};
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    twtest::TempDir database("tw-hostkeys");
    TransportSettings settings = SettingsFor(sshd);
    settings.hostKeyFolders = database.path();
    sshtest::CurrentLogin() = {sshd.user(), ""};
    settings.hostKeys = "ssh-ed25519";
    {
        // Saves the ed25519 key. The block ends this run before the list is changed for the next
        // one.
        ClientRun run(settings, ScriptedHostKeyPrompt::kAcceptAndSave);
        run.Connect();
        ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    }
    settings.hostKeys = "ecdsa-sha2-nistp256";
    ClientRun run(settings, ScriptedHostKeyPrompt::kReject);
    run.Connect();
    // Waits for the end rather than for a login, because the refusal closes the connection during
    // the key exchange.
    ASSERT_TRUE(run.WaitForEnd());
    ASSERT_EQ(1u, run.prompt->codes.size());
    EXPECT_EQ(0xA11000F6u, run.prompt->codes[0]);
    EXPECT_EQ(0xE110001Du, run.sink->disconnectCode);
    // The disconnect has to come from our side, not be something the server sent.
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectSent, run.sink->disconnectKind);
    // The first run did log in, so null here means that the refused connection never reached a
    // login of its own.
    EXPECT_EQ(nullptr, sshtest::LastLogin());
    // The reason must also reach the server: sshd logs the text of our disconnect message.
    EXPECT_TRUE(sshd.LogContains("User rejected host key")) << sshd.Log();
}

// Folders are searched in order: a folder without entries for the host
// passes the search on, one with entries but no match stops it with the
// common-database message; known algorithms move to the front of our list.
TEST(HostKeyCheck, DatabaseFoldersAreSearchedInOrder)
{
    // Both key types are needed: each folder below is filled with one of them, and the cases
    // choose which one the server presents through our host-key list.
    twtest::SshdOptions options;
    options.hostKeyTypes = {"ed25519", "ecdsa"};
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    twtest::TempDir ecdsaOnly("tw-hostkeys-a"), ed25519Only("tw-hostkeys-b"), empty("tw-hostkeys-c");
    sshtest::CurrentLogin() = {sshd.user(), ""};
    const std::pair<std::string, const char*> saves[] = {{ecdsaOnly.path(), "ecdsa-sha2-nistp256"},
                                                         {ed25519Only.path(), "ssh-ed25519"}};
    // Makes one connection per folder, each limited to one algorithm, so that each folder ends up
    // with a single entry for this host. The third folder stays empty.
    for (const auto& save : saves) {
        TransportSettings settings = SettingsFor(sshd);
        settings.hostKeyFolders = save.first;
        settings.hostKeys = save.second;
        ClientRun run(settings, ScriptedHostKeyPrompt::kAcceptAndSave);
        run.Connect();
        ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    }
    // The same two saved keys give different results depending on folders and order. An ed25519
    // key not found beside a saved ecdsa key prompts with 0xA11000F6 and an offer to save when
    // that is the only folder, but with 0xA11000F9 and no such offer when another folder follows.
    // Without a folder there is nowhere to save, so the offer is absent there too. The last two
    // rows differ only in preferKnown, which turns a changed-key prompt into a silent match.
    struct Case {
        const char* name;
        std::string folders;
        const char* hostKeys;
        bool preferKnown;
        uint32_t prompted;  // 0: accepted without a prompt
        bool saveOffered;
        const char* chosen;
    } cases[] = {
        {"no folder", "", "ssh-ed25519", false, 0xA11000F4, false, "ssh-ed25519"},
        {"empty folder first", empty.path() + ";" + ed25519Only.path(), "ssh-ed25519", false, 0, false,
         "ssh-ed25519"},
        {"other key first", ecdsaOnly.path() + ";" + ed25519Only.path(), "ssh-ed25519", false, 0xA11000F9, false,
         "ssh-ed25519"},
        {"match in the first", ecdsaOnly.path() + ";" + ed25519Only.path(), "ecdsa-sha2-nistp256", false, 0, false,
         "ecdsa-sha2-nistp256"},
        {"changed key", ecdsaOnly.path(), "ssh-ed25519,ecdsa-sha2-nistp256", false, 0xA11000F6, true,
         "ssh-ed25519"},
        {"known key preferred", ecdsaOnly.path(), "ssh-ed25519,ecdsa-sha2-nistp256", true, 0, false,
         "ecdsa-sha2-nistp256"},
    };
    // The prompt accepts without saving, so the folders stay as they were filled and no row
    // influences a later one.
    for (const Case& c : cases) {
        TransportSettings settings = SettingsFor(sshd);
        settings.hostKeyFolders = c.folders;
        settings.hostKeys = c.hostKeys;
        settings.preferKnownHostKeys = c.preferKnown;
        ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
        run.Connect();
        // The rows run in a loop and not as separate tests, so each message carries the row's
        // name.
        ASSERT_TRUE(run.WaitForLogin()) << c.name << ": " << run.sink->disconnectText << "\n" << run.Lines();
        if (c.prompted) {
            ASSERT_EQ(1u, run.prompt->codes.size()) << c.name;
            EXPECT_EQ(c.prompted, run.prompt->codes[0]) << c.name;
            EXPECT_EQ(c.saveOffered, (bool)run.prompt->saveOffered[0]) << c.name;
        } else {
            EXPECT_TRUE(run.prompt->codes.empty()) << c.name;
        }
        // Checked for prompted and silent rows alike. With preferKnown the saved ecdsa key wins
        // although ed25519 stands first in our list.
        VString chosen;
        EXPECT_TRUE(run.transport->GetNegotiatedHostKeyAlgorithm(&chosen)) << c.name;
        EXPECT_STREQ(c.chosen, chosen.GetString()) << c.name;
    }
}

// The server's NEWKEYS may come before the user has answered: the keys of
// the receiving direction change at once, ours only after the answer.
TEST(HostKeyCheck, ServerNewKeysBeforeTheAnswerWaitsForIt)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), ""};
    // With kLater the question is recorded and left open until Give() is called, which gives the
    // server time to go on with its side.
    ClientRun run(settings, ScriptedHostKeyPrompt::kLater);
    run.Connect();
    // Either event ends the wait. A disconnect is included so that a failed key exchange shows up
    // at once and not after ten seconds.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !run.prompt->codes.empty() || run.sink->disconnected; }, 10000));
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return run.sink->HasLine("to STATE_NEWKEYS_RECEIVED") || run.sink->disconnected; }, 10000))
        << run.Lines();
    // Lets work that is already queued run first. Without this, a NEWKEYS sent too early but still
    // waiting in the queue would escape the check below.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(run.sink->HasLine("SEND : NEWKEYS"));
    EXPECT_EQ(nullptr, sshtest::LastLogin());
    run.prompt->Give(ScriptedHostKeyPrompt::kAccept);
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines();
    // The server's half is already done, so the answer must lead straight to the connection state
    // with no further wait for its NEWKEYS.
    EXPECT_TRUE(run.sink->HasLine("Changing state from STATE_NEWKEYS_RECEIVED to STATE_CONNECTION")) << run.Lines();
}

TEST(HostKeyCheck, WithoutAPromptTheKeyIsRefused)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), ""};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    // Must come before Connect(). The run was built with a prompt that accepts, so taking the
    // verifier away is the only reason the key can be refused.
    run.transport->SetHostKeyVerifier(nullptr);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd());
    // The same code as when the user says no: a missing prompt counts as a refusal, never as
    // consent.
    EXPECT_EQ(0xE110001Du, run.sink->disconnectCode);
    EXPECT_EQ(nullptr, sshtest::LastLogin());
}

// ---- Rekeying and compression

// sshd changes keys only after authentication, so both tests log in first.
TEST(Rekey, ServerRekeyLimitUnderFloodRekeysManyTimesWithoutADrop)
{
    twtest::SshdOptions options;
    // A limit this small is crossed within a single round of the flood below.
    options.options.push_back("RekeyLimit=32K");
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), sshd.password()};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    // Success is required, not just an answer: after a refused login sshd would start no rekey and
    // the flood would prove nothing.
    ASSERT_EQ(52, sshtest::LastLogin()->answers[0]);
    // IGNORE packets count against sshd's limit; a request answered after
    // the flood proves the connection survived every key change.
    for (int round = 0; round < 40 && run.sink->CountLines("RECV : NEWKEYS") < 7 && !run.sink->disconnected;
         ++round) {
        // 40 packets of 1000 bytes make 40,000 bytes, more than the 32,768 of the limit, so each
        // round gives sshd cause for a key change.
        for (int i = 0; i < 40; ++i)
            run.transport->SendIgnore(1000);
        // Until sshd has read them and finished the key change they bring.
        EXPECT_TRUE(RoundTrip(run)) << "round " << round << "'s request answered";
    }
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
    // The count includes the first key exchange, so 7 means at least six rekeys.
    EXPECT_GE(run.sink->CountLines("RECV : NEWKEYS"), 7) << run.Lines();
    EXPECT_TRUE(RoundTrip(run)) << "a request answered after the flood\n" << run.Lines();
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
}

TEST(Rekey, OwnByteLimitStartsRekeysFromTheClient)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), sshd.password()};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    // The limit belongs to the library and not to one transport, so it is set only after the login
    // and put back below. No ASSERT may stand in between, as leaving early would carry the small
    // limit into later tests.
    SSH2::SetRekeyLimitMiB(1);
    // 3,000,000 bytes cross a limit of 1,048,576 twice. With the first key exchange that makes the
    // three expected below.
    for (int i = 0; i < 3000; ++i)
        run.transport->SendIgnore(1000);
    twtest::PumpUntil([&] { return run.sink->CountLines("RECV : NEWKEYS") >= 3 || run.sink->disconnected; },
                      20000);
    SSH2::SetRekeyLimitMiB(1024);
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
    // Our own KEXINITs start them: sshd logs each one as received.
    EXPECT_GE(run.sink->CountLines("SEND : KEXINIT"), 3);
    EXPECT_GE(run.sink->CountLines("RECV : NEWKEYS"), 3) << run.Lines();
    EXPECT_TRUE(sshd.LogContains("SSH2_MSG_KEXINIT received")) << sshd.Log();
}

// A limit of 0 means no limit, and a rekey asked for while ours runs is
// the same exchange.
TEST(Rekey, NoLimitAndARepeatedRequestStartNoFurtherExchange)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), sshd.password()};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    // Also library-wide, and restored as soon as the flood has been answered.
    SSH2::SetRekeyLimitMiB(0);
    for (int i = 0; i < 3000; ++i)
        run.transport->SendIgnore(1000);
    // The payload alone is 3,000,000 bytes, and packet framing, padding and MACs push the total
    // above it, so the condition is reached once everything has been sent.
    twtest::PumpUntil([&] { return run.transport->GetBytesSent() > 3000000 || run.sink->disconnected; }, 20000);
    EXPECT_TRUE(RoundTrip(run)) << "a request answered after the 3 MB\n" << run.Lines();
    SSH2::SetRekeyLimitMiB(1024);
    EXPECT_GT(run.transport->GetBytesSent(), 3000000u);
    // The one KEXINIT is that of the first key exchange; the same amount of data starts rekeys in
    // the test with a limit of 1 MiB.
    EXPECT_EQ(1, run.sink->CountLines("SEND : KEXINIT")) << run.Lines();

    // Both calls come before the event loop runs again, so the second finds the exchange of the
    // first still open.
    run.transport->StartRekey();
    run.transport->StartRekey();
    twtest::PumpUntil([&] { return run.sink->CountLines("RECV : NEWKEYS") >= 2 || run.sink->disconnected; },
                      20000);
    // A key change started twice over would have begun again by its answer.
    EXPECT_TRUE(RoundTrip(run)) << "a request answered after the key change\n" << run.Lines();
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
    // Exact counts, unlike the lower bounds in the tests above: the first exchange plus one rekey,
    // although two were requested.
    EXPECT_EQ(2, run.sink->CountLines("SEND : KEXINIT")) << run.Lines();
    EXPECT_EQ(2, run.sink->CountLines("RECV : NEWKEYS")) << run.Lines();
}

TEST(DelayedCompression, StartsAfterLoginAndSurvivesARekey)
{
    twtest::SshdOptions options;
    // For sshd this means compression that starts only after the user is authenticated, which is
    // why the login must succeed here.
    options.options.push_back("Compression=yes");
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    TransportSettings settings = SettingsFor(sshd);
    settings.compression = "zlib@openssh.com";
    sshtest::CurrentLogin() = {sshd.user(), sshd.password()};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    ASSERT_EQ(52, sshtest::LastLogin()->answers[0]);  // USERAUTH_SUCCESS
    // New keys also mean that compression is set up again in both directions. If the two ends
    // disagreed about that, the next packets could not be unpacked.
    run.transport->StartRekey();
    twtest::PumpUntil([&] { return run.sink->CountLines("RECV : NEWKEYS") >= 2 || run.sink->disconnected; },
                      20000);
    // After the rekey, compressed traffic in both directions: sshd answers
    // the unknown channel request with a failure we can read.
    EXPECT_TRUE(RoundTrip(run)) << run.Lines();
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText << run.Lines();
    EXPECT_GE(run.sink->CountLines("RECV : NEWKEYS"), 2);
    EXPECT_TRUE(sshd.LogContains("compression: zlib@openssh.com")) << sshd.Log();
    // sshd can log the request's name only if it unpacked our compressed packet correctly. The
    // round trip shows the same for the other direction.
    EXPECT_TRUE(sshd.LogContains("no-such-request@tarnwick.example")) << sshd.Log();
}

}  // namespace

// ---- Writes

// The packets one pass of the event loop sends leave together in one write
// when the pass ends, before the loop waits for anything.
TEST(PacketsToSshd, APassSendsItsPacketsInOneWriteBeforeTheLoopWaits)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    TransportSettings settings = SettingsFor(sshd);
    sshtest::CurrentLogin() = {sshd.user(), sshd.password()};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    // Keeps a reference of its own, so the recorded write lengths can be read while the transport
    // uses the socket.
    VUnknownPointer<WriteCountingSocket> socket(new WriteCountingSocket);
    run.Connect(socket);
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText;
    // The number of writes so far is also the index of the first write that follows.
    const size_t before = socket->lengths.size();
    const int kPackets = 5;
    const uint32_t kIgnoreBytes = 200;
    size_t writesInThePass = 0;
    bool ran = false;
    // A zero timer runs the sends inside a pass of the event loop. Sent directly from the test
    // body, they would belong to no pass.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < kPackets; ++i)
            run.transport->SendIgnore(kIgnoreBytes);
        // Taken while the pass is still running, so it catches any packet written at once instead
        // of being held to the end.
        writesInThePass = socket->lengths.size() - before;
        ran = true;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran && socket->lengths.size() > before; }))
        << "the pass's packets never left";
    EXPECT_EQ(writesInThePass, 0u);
    // The first write after the login must hold all five packets: at least 5 * 200 = 1000 bytes,
    // with framing on top. A write for each packet would be far shorter.
    EXPECT_GE(socket->lengths[before], kPackets * kIgnoreBytes);
    EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
}
