/*
 * Checks the algorithm name tables and the key-exchange negotiation that works on lists of such
 * names. The table tests run rows of function pointers or lambdas against tables that a test
 * environment fills before the first test and clears after the last. The negotiation tests put the
 * peer's name lists into a packet, read them in wire order against our own lists, and then look at
 * the chosen names, the wrong-guess flag and the failure text. One of them takes the peer's lists
 * from a local sshd instead of from literals, so its result depends on the installed server.
 */
#include "ssh/crypto/algorithm_registry.h"

#include <gtest/gtest.h>

#include <map>

#include "ssh/crypto/hashes.h"
#include "ssh/kex/kex_negotiation.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh_debug_capture.h"
#include "support/process.h"
#include "support/sshd_peer.h"

namespace {

// The tables are state shared by the whole process, so they are built once around the run and not
// per test. A test that changes them has to rebuild them itself, as
// AddedKexComesFirstWithIndexZero does.
class Tables : public ::testing::Environment {
public:
    void SetUp() override { SSH2::InitAlgorithmTables(false); }
    void TearDown() override { SSH2::ClearAlgorithmTables(); }
};

// GoogleTest owns the environment once it is registered, so nothing here may delete it. The
// constant exists to force the call during static initialization, ahead of RUN_ALL_TESTS.
const ::testing::Environment* const kTables = ::testing::AddGlobalTestEnvironment(new Tables);

// Takes a comma-separated list and writes the translated list to the second argument; the result
// tells whether the names were all known.
typedef bool (*Translate)(const char*, IString*);

// With ok false, out still holds the names that did translate: "Serpent-256,3DES" gives "3des-cbc"
// and false.
struct Translation {
    Translate translate;
    const char* in;
    const char* out;
    bool ok;
};

// Translation to protocol names ignores case and takes either spelling, so "AES-128" and
// "aes256-CTR" can stand in one list. A display name shared by several algorithms maps to one of
// them: "ECDSA" becomes the nistp256 name, although three host key types show as ECDSA. An empty
// list is a success with empty output, and the KeepUnknown variants pass a strange name through
// and still succeed.
TEST(AlgorithmRegistry, Translations)
{
    const Translation rows[] = {
        {SSH::CipherNamesToProtocol, "AES-128,aes256-CTR", "aes128-cbc,aes256-ctr", true},
        {SSH::CipherNamesToProtocol, "Serpent-256,3DES", "3des-cbc", false},
        {SSH::CipherNamesToProtocol, "", "", true},
        {SSH::HostKeyNamesToProtocol, "ECDSA", "ecdsa-sha2-nistp256", true},
        {SSH::HostKeyNamesToProtocol, "ed25519,By Kex", "ssh-ed25519,null", true},
        {SSH::MacNamesToProtocol, "SHA1-96,umac-64", "hmac-sha1-96,umac-64@openssh.com", true},
        {SSH::AuthNamesToProtocol, "keyboard interactive,rhosts RSA", "keyboard-interactive", false},
        {SSH::HostKeyNamesToDisplay, "ecdsa-sha2-nistp384,pgp", "ECDSA", false},
        {SSH::HostKeyNamesToDisplay, "ssh-foo", "", false},
        {SSH::HostKeyNamesToDisplayKeepUnknown, "ssh-foo,ssh-rsa", "ssh-foo,RSA", true},
        {SSH::CipherNamesToDisplay, "AES128-CTR", "", false},  // display lookups are exact
        {SSH::KexNamesToDisplayKeepUnknown, "curve25519-sha256,diffie-hellman-group1-sha1",
         "curve25519-sha256,diffie-hellman", true},
        {SSH::CompressionNamesToDisplay, "zlib@openssh.com,none", "zlib@openssh.com,None", true},
    };
    // The input is printed with both checks, since a failure inside the loop would otherwise not
    // tell which row it came from.
    for (const Translation& row : rows) {
        VStringI out;
        EXPECT_EQ(row.translate(row.in, &out), row.ok) << row.in;
        EXPECT_STREQ(out.GetString(), row.out) << row.in;
    }
}

// Unlike the translations, the filters match case: "aes256-CTR" is dropped. They also keep
// duplicates, so arcfour comes out twice when it goes in twice.
TEST(AlgorithmRegistry, FiltersCompareExactlyAndKeepOrder)
{
    // The filters return nothing, so a refused name shows just by its absence from out.
    struct Row {
        void (*filter)(const char*, IString*);
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {SSH2::FilterImplementedCiphers, "aes256-CTR", ""},
        {SSH2::FilterImplementedCiphers, "serpent256-cbc,arcfour,aes128-ctr,arcfour", "arcfour,aes128-ctr,arcfour"},
        {SSH2::FilterImplementedMacs, "hmac-sha2-384,hmac-sha1", "hmac-sha1"},
        {SSH2::FilterImplementedHostKeys, "pgp,ssh-ed25519", "ssh-ed25519"},
        {SSH2::FilterImplementedCompression, "zlib@openssh.com,lz4", "zlib@openssh.com"},
        {SSH2::FilterImplementedKex, "curve25519-sha256,ecdh-sha2-nistp256", "ecdh-sha2-nistp256"},
    };
    for (const Row& row : rows) {
        VStringI out;
        row.filter(row.in, &out);
        EXPECT_STREQ(out.GetString(), row.out) << row.in;
    }
}

// The boolean does not mean the same in each call. For ciphers, MACs and compression, true adds
// "none" to the list; for GetKexList on version 2, true leaves out diffie-hellman-group1-sha1.
TEST(AlgorithmRegistry, DefaultListsPerVersion)
{
    // The lambdas in rows capture both pointers by reference, so these have to stay alive until
    // the loop is done.
    VUnknownPointer<SSH::IAlgorithmSupport> ssh2(SSH::CreateAlgorithmSupport(2));
    VUnknownPointer<SSH::IAlgorithmSupport> ssh1(SSH::CreateAlgorithmSupport(1));
    EXPECT_EQ(ssh2->GetProtocolVersion(), 2);
    EXPECT_EQ(ssh1->GetProtocolVersion(), 1);

    // A std::function is used because the rows capture an object and bind the boolean, which
    // GetKexDisplayList and the hash lists do not take.
    struct Row {
        std::function<void(IString*)> list;
        const char* text;
    };
    // Order matters as much as content, because negotiation takes the first name of the client's
    // list that the server also has. Display lists are not freed of duplicates: three ECDSA curves
    // give "ECDSA" three times.
    const Row rows[] = {
        {[&](IString* o) { ssh2->GetKexList(o, true); },
         "ecdh-sha2-nistp521,ecdh-sha2-nistp384,ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,"
         "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1"},
        {[&](IString* o) { ssh2->GetKexList(o, false); },
         "ecdh-sha2-nistp521,ecdh-sha2-nistp384,ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,"
         "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1"},
        {[&](IString* o) { ssh2->GetCipherList(o, false); },
         "aes256-ctr,aes192-ctr,aes128-ctr,aes256-cbc,aes192-cbc,aes128-cbc,twofish-cbc,blowfish-cbc,3des-cbc,arcfour"},
        {[&](IString* o) { ssh2->GetCipherList(o, true); },
         "aes256-ctr,aes192-ctr,aes128-ctr,aes256-cbc,aes192-cbc,aes128-cbc,twofish-cbc,blowfish-cbc,3des-cbc,arcfour,none"},
        {[&](IString* o) { ssh2->GetCipherDisplayList(o, false); },
         "AES-256-CTR,AES-192-CTR,AES-128-CTR,AES-256,AES-192,AES-128,Twofish,Blowfish,3DES,RC4"},
        {[&](IString* o) { ssh2->GetMacList(o, false); },
         "hmac-sha2-512,hmac-sha2-256,hmac-sha1,umac-64@openssh.com,hmac-sha1-96,hmac-md5,hmac-md5-96"},
        {[&](IString* o) { ssh2->GetAuthList(o, false); }, "password,publickey,keyboard-interactive,gssapi"},
        {[&](IString* o) { ssh2->GetHashList(o); }, "sha1,sha224,sha256,sha384,sha512,md5"},
        {[&](IString* o) { ssh1->GetCipherList(o, false); }, "blowfish-cbc,3des-cbc,arcfour,des-cbc"},
        {[&](IString* o) { ssh1->GetAuthList(o, false); }, "password,publickey,tis-firewall"},
        {[&](IString* o) { ssh1->GetMacDisplayList(o, false); }, "32-bit CRC"},
        // Display names, as the option pages show them.
        {[&](IString* o) { ssh2->GetKexDisplayList(o); },
         "ecdh-sha2-nistp521,ecdh-sha2-nistp384,ecdh-sha2-nistp256,"
         "diffie-hellman-group-exchange-sha256,diffie-hellman-group14,diffie-hellman-group,diffie-hellman"},
        {[&](IString* o) { ssh2->GetHostKeyDisplayList(o, false); }, "Ed25519,ECDSA,ECDSA,ECDSA,RSA (SHA-512),RSA (SHA-256),By Kex,RSA,DSA"},
        {[&](IString* o) { ssh2->GetMacDisplayList(o, true); },
         "SHA2-512,SHA2-256,SHA1,UMAC-64,SHA1-96,MD5,MD5-96,None"},
        {[&](IString* o) { ssh2->GetCompressionList(o, true); }, "zlib@openssh.com,zlib,none"},
        {[&](IString* o) { ssh2->GetAuthDisplayList(o, false); }, "Password,PublicKey,Keyboard Interactive,GSSAPI"},
        {[&](IString* o) { ssh2->GetHashDisplayList(o); }, "SHA-1,SHA-224,SHA-256,SHA-384,SHA-512,MD5"},
        {[&](IString* o) { ssh1->GetCipherDisplayList(o, true); }, "Blowfish,3DES,RC4,DES,None"},
        {[&](IString* o) { ssh1->GetAuthDisplayList(o, false); }, "Password,RSA,TIS"},
        {[&](IString* o) { ssh1->GetKexList(o, false); }, "rsa-ssh1"},
        {[&](IString* o) { ssh1->GetHostKeyDisplayList(o, false); }, "RSA"},
        {[&](IString* o) { ssh1->GetCompressionList(o, true); }, "none,zlib"},
    };
    for (const Row& row : rows) {
        VStringI out;
        row.list(&out);
        EXPECT_STREQ(out.GetString(), row.text);
    }
    // With false the "null" host key still appears; it is an entry of its own, shown as "By Kex"
    // above, and not the "none" that the flag controls.
    EXPECT_STREQ(SSH2::BuildAlgorithmNameList(SSH::GetHostKeyProtocolName, false).GetString(),
                 "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,"
                 "null,ssh-rsa,ssh-dss");
    EXPECT_STREQ(SSH2::BuildAlgorithmDisplayList(SSH::GetCompressionDisplayName, false).GetString(),
                 "zlib@openssh.com,zlib");
    // Seven real MACs come before "none", so counting from 0 puts it at index 7. Index 8 is past
    // the end and gives a null pointer, not an empty string.
    EXPECT_STREQ(SSH::GetMacProtocolName(7), "none");
    EXPECT_EQ(SSH::GetMacProtocolName(8), nullptr);
}

TEST(AlgorithmRegistry, AddedKexComesFirstWithIndexZero)
{
    // This changes the shared tables, so the extra method would show up in later tests if the
    // tables were not rebuilt at the end.
    SSH2::AddKexAlgorithm(0, "gss-group14-sha256-test", "GSS test");
    VStringI list;
    VUnknownPointer<SSH::IAlgorithmSupport> ssh2(SSH::CreateAlgorithmSupport(2));
    ssh2->GetKexList(&list, true);
    // Dropped before the tables are rebuilt below, so that no reader of them is alive at that
    // point.
    ssh2.Reset();
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    // The text includes the next name to prove that the built-in rows moved down by one and were
    // not replaced.
    EXPECT_EQ(std::string(list.GetString()).rfind("gss-group14-sha256-test,ecdh-sha2-nistp521,", 0), 0u);
    // The checks above are EXPECTs, so this line runs even when one fails; an ASSERT there could
    // leave the extra row behind for other tests.
    SSH2::InitAlgorithmTables(false);  // back to the built-in rows
}

// The second argument switches the check on. With false any text passes, even one that is no
// identifier at all; with true the dotted identifier has to be an accepted one.
TEST(AlgorithmRegistry, FipsSignatureAlgorithms)
{
    VReportMessageParams error;
    EXPECT_TRUE(SSH2::IsFipsSignatureAlgorithm("anything", false, &error));
    EXPECT_TRUE(SSH2::IsFipsSignatureAlgorithm("1.2.840.113549.1.1.11", true, &error));
    EXPECT_TRUE(SSH2::IsFipsSignatureAlgorithm("1.3.14.3.2.29", true, &error));
    EXPECT_FALSE(SSH2::IsFipsSignatureAlgorithm("1.2.840.113549.1.1.4", true, &error));
    // Read right after the first refusal, so the code belongs to that call and not to the null
    // case below.
    EXPECT_EQ(error.GetCode(), SSH2::kErrNotFipsAlgorithm);
    // A null identifier counts as refused when the check is on.
    EXPECT_FALSE(SSH2::IsFipsSignatureAlgorithm(nullptr, true, &error));
}

// ---- Negotiation

SSH2::SSHPacket* KexInit(const std::vector<std::string>& lists)
{
    // Holds the name lists and nothing ahead of them, so reading starts directly at the
    // key-exchange list. A real KEXINIT message has its message number and a cookie first.
    SSH2::SSHPacket* p = new SSH2::SSHPacket(512, false);
    for (const std::string& list : lists)
        p->PutCString(list.c_str());
    // The caller has to take ownership; both callers put the pointer into a VUnknownPointer at
    // once.
    return p;
}

// One cipher, MAC and compression list serves both directions here, while the peer sends a list
// for each direction.
struct Own {
    std::string kex, hostKey, cipher, mac, compression;
};

// The peer vector needs eight lists in wire order: key exchange, host key, then ciphers, MACs and
// compression, each client-to-server before server-to-client. Every read consumes the next list,
// so swapping two reads would match names against the wrong one. A true result means that the list
// was there, not that a common name was found; callers see that from the getters and IsComplete.
SSH2::KexNegotiation Negotiate(const std::vector<std::string>& peer, const Own& own, bool server = false,
                               bool allowNull = false)
{
    SSH2::KexNegotiation n;
    // The role decides which side's order wins, so it is set before the first list is read.
    n.SetServerRole(server);
    VUnknownPointer<SSH2::SSHPacket> p(KexInit(peer));
    EXPECT_TRUE(n.ReadKex(*p, own.kex.c_str()));
    EXPECT_TRUE(n.ReadHostKey(*p, own.hostKey.c_str(), allowNull));
    EXPECT_TRUE(n.ReadCipherClientToServer(*p, own.cipher.c_str()));
    EXPECT_TRUE(n.ReadCipherServerToClient(*p, own.cipher.c_str()));
    EXPECT_TRUE(n.ReadMacClientToServer(*p, own.mac.c_str()));
    EXPECT_TRUE(n.ReadMacServerToClient(*p, own.mac.c_str()));
    EXPECT_TRUE(n.ReadCompressionClientToServer(*p, own.compression.c_str()));
    EXPECT_TRUE(n.ReadCompressionServerToClient(*p, own.compression.c_str()));
    // The packet is released before the caller looks at the result, so the checks in the tests run
    // without it.
    p.Reset();
    return n;
}

// Our side as the defaults have it, without "none" as cipher or MAC. Each list is copied out of
// text before the next call fills it again.
Own DefaultOwn()
{
    Own own;
    VStringI text;
    VUnknownPointer<SSH::IAlgorithmSupport> ssh2(SSH::CreateAlgorithmSupport(2));
    // True leaves out diffie-hellman-group1-sha1, and the first row of FailureTexts needs that to
    // fail.
    ssh2->GetKexList(&text, true);
    own.kex = text.GetString();
    own.hostKey = SSH2::BuildAlgorithmNameList(SSH::GetHostKeyProtocolName, false).GetString();
    ssh2->GetCipherList(&text, false);
    own.cipher = text.GetString();
    ssh2->GetMacList(&text, false);
    own.mac = text.GetString();
    ssh2.Reset();
    own.compression = "none";
    return own;
}

TEST(KexNegotiation, ChoiceFollowsTheClientList)
{
    Own own{"a,b", "ssh-rsa", "c", "m", "none"};
    // As client our order leads: "a" is our first name and occurs in "b,a", so it wins although
    // the peer prefers "b". The guess is wrong all the same, because the two lists start with
    // different names.
    SSH2::KexNegotiation client = Negotiate({"b,a", "ssh-rsa", "c", "c", "m", "m", "none", "none"}, own);
    EXPECT_STREQ(client.GetKex().GetString(), "a");
    EXPECT_TRUE(client.IsGuessWrong());
    EXPECT_TRUE(client.IsComplete());

    // The server, given the same two lists, also picks the client's first.
    SSH2::KexNegotiation server = Negotiate({"a,b", "ssh-rsa", "c", "c", "m", "m", "none", "none"},
                                            Own{"b,a", "ssh-rsa", "c", "m", "none"}, true);
    EXPECT_STREQ(server.GetKex().GetString(), "a");
    EXPECT_TRUE(server.IsGuessWrong());

    // Only the first names count for the guess: "a" equals "a" and "ssh-rsa" equals "ssh-rsa", so
    // the differing tails x, b, y and z do not matter.
    SSH2::KexNegotiation same = Negotiate({"a,x", "ssh-rsa,y", "c", "c", "m", "m", "none", "none"},
                                          Own{"a,b", "ssh-rsa,z", "c", "m", "none"});
    EXPECT_FALSE(same.IsGuessWrong());

    // Lists are compared exactly.
    SSH2::KexNegotiation cased = Negotiate({"A", "ssh-rsa", "c", "c", "m", "m", "none", "none"}, own);
    // A list without a common name leaves its choice empty, and this one gap makes the whole
    // negotiation incomplete although the other lists matched.
    EXPECT_TRUE(cased.GetKex().IsEmpty());
    EXPECT_FALSE(cased.IsComplete());
}

TEST(KexNegotiation, NullHostKeyOnlyWhenAllowed)
{
    Own own{"k", "null,ssh-rsa", "c", "m", "none"};
    std::vector<std::string> peer = {"k", "null,ssh-rsa", "c", "c", "m", "m", "none", "none"};
    SSH2::KexNegotiation refused = Negotiate(peer, own, false, false);
    // There is no fallback to ssh-rsa, though both sides list it: "null" is the first common name,
    // and refusing it leaves the choice empty. It also makes the guess wrong, even with identical
    // lists.
    EXPECT_TRUE(refused.GetHostKey().IsEmpty());
    EXPECT_TRUE(refused.IsGuessWrong());
    SSH2::KexNegotiation allowed = Negotiate(peer, own, false, true);
    EXPECT_STREQ(allowed.GetHostKey().GetString(), "null");
    EXPECT_FALSE(allowed.IsGuessWrong());
}

TEST(KexNegotiation, MissingListIsReported)
{
    SSH2::KexNegotiation n;
    // Holds the key-exchange list alone, so the host key read runs off the end of the packet.
    VUnknownPointer<SSH2::SSHPacket> p(KexInit({"a"}));
    // With the guard held, the short read shows as a false result. It is declared after the packet
    // pointer and so is destroyed before it.
    SSH2::SSHPacketNoThrowGuard guard(*p);
    EXPECT_TRUE(n.ReadKex(*p, "a"));
    EXPECT_FALSE(n.ReadHostKey(*p, "ssh-rsa", false));
    EXPECT_TRUE(n.GetPeerHostKeyList().IsEmpty());
    guard.Release();
}

// Against the lists the local sshd prints with -T.
TEST(KexNegotiation, AgainstLocalSshdLists)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    // sshd -T prints the effective settings, one keyword and value per line, and exits. It gets
    // the peer's own configuration file, so the lists are those the peer would use.
    twtest::ProcessResult t = twtest::RunProcess({"/usr/sbin/sshd", "-T", "-f", sshd.dir().File("sshd_config")});
    ASSERT_EQ(t.exitCode, 0) << t.errors;
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < t.output.size()) {
        size_t end = t.output.find('\n', start);
        // On a last line without a newline, end is npos; the huge length is cut by substr to what
        // is left, and start then moves to the end of the output.
        std::string line = t.output.substr(start, end - start);
        size_t blank = line.find(' ');
        // The split is at the first blank, so values may contain more of them. A keyword that is
        // printed repeatedly keeps its last value.
        if (blank != std::string::npos)
            values[line.substr(0, blank)] = line.substr(blank + 1);
        start = end == std::string::npos ? t.output.size() : end + 1;
    }
    const std::string compression = values["compression"] == "no" ? "none" : "none,zlib@openssh.com";
    // sshd has one cipher and one MAC setting, while the packet has a list per direction, hence
    // the repeats.
    std::vector<std::string> peer = {values["kexalgorithms"], values["hostkeyalgorithms"], values["ciphers"],
                                     values["ciphers"], values["macs"], values["macs"], compression, compression};
    SSH2::KexNegotiation n = Negotiate(peer, DefaultOwn());
    ASSERT_TRUE(n.IsComplete());
    // Each expected name is the first of our own list that the server offers, so a changed default
    // on either side can change these.
    EXPECT_STREQ(n.GetKex().GetString(), "ecdh-sha2-nistp521");
    EXPECT_STREQ(n.GetHostKey().GetString(), "ssh-ed25519");  // 9.2 offers no ssh-rsa by default
    EXPECT_STREQ(n.GetCipherClientToServer().GetString(), "aes256-ctr");
    EXPECT_STREQ(n.GetMacServerToClient().GetString(), "hmac-sha2-512");
    EXPECT_STREQ(n.GetCompressionClientToServer().GetString(), "none");


    sshtest::CapturedDebugOutput out;
    n.LogChoices(&out);
    ASSERT_EQ(out.lines.size(), 16u);
    EXPECT_EQ(out.lines[1], "Selected Kex Method = ecdh-sha2-nistp521");
    EXPECT_EQ(out.lines[4], "Available Remote Send Ciphers = " + values["ciphers"]);
    EXPECT_EQ(out.lines[15], "Selected Decompressor = none");

    // Ciphers the server lacks: the failure text lists its ciphers by
    // display name, unknown ones as they are.
    Own old = DefaultOwn();
    old.cipher = "3des-cbc,blowfish-cbc";
    SSH2::KexNegotiation failed = Negotiate(peer, old);
    EXPECT_FALSE(failed.IsComplete());
    VReportMessageParams message = failed.BuildFailureMessage();
    EXPECT_EQ(message.GetCode(), SSH2::kErrKeyExchangeFailed);
    std::string text = message.GetText();
    EXPECT_NE(text.find("No compatible cipher. The server supports these ciphers: "), std::string::npos) << text;
    // The chacha20 name is not in our tables and stays as it is, while aes128-ctr turns into its
    // display name; the order is the server's.
    EXPECT_NE(text.find("chacha20-poly1305@openssh.com,AES-128-CTR"), std::string::npos) << text;
}

TEST(KexNegotiation, FailureTexts)
{
    Own own = DefaultOwn();
    // An empty expected text means that the row is not compared. The last row is such a one; its
    // peer lists are used again after the loop.
    struct Row {
        std::vector<std::string> peer;
        std::string expected;
    };
    // In the first row the method is known to the tables, hence its display name, but is missing
    // from our default list; this case adds the long explanation. In the second, the unknown
    // method keeps its own name, and the empty host key list gets a sentence of its own instead of
    // an empty list of methods.
    const Row rows[] = {
        {{"diffie-hellman-group1-sha1", "ssh-rsa", "aes128-ctr", "aes128-ctr", "hmac-sha1", "hmac-sha1", "none", "none"},
         "Key exchange failed.\nNo compatible key-exchange method. The server supports these methods: diffie-hellman\n\n"
         "The diffie-hellman key-exchange method is off by default to address the Logjam\n"
         "vulnerability. It can be turned on in the Sessions Options dialog in the\n"
         "Connection/SSH2 category in order to connect to servers that only support\n"
         "diffie-hellman.\n"},
        {{"curve25519-sha256", "", "aes128-ctr", "aes128-ctr", "hmac-sha1", "hmac-sha1", "none", "none"},
         "Key exchange failed.\nNo compatible key-exchange method. The server supports these methods: "
         "curve25519-sha256\nServer does not have a hostkey; contact server administrator.\n"},
        {{"ecdh-sha2-nistp256", "ecdsa-sha2-nistp384,rsa-sha2-512", "aes128-ctr", "aes128-ctr",
          "hmac-sha2-256-etm@openssh.com", "hmac-sha2-256-etm@openssh.com", "zlib", "zlib"},
         ""},
    };
    for (const Row& row : rows) {
        VReportMessageParams message = Negotiate(row.peer, own).BuildFailureMessage();
        std::string text = message.GetText();
        if (!row.expected.empty()) {
            EXPECT_EQ(text, row.expected);
        }
    }
    // Host key, MAC and compression in one text, in that order.
    Own strict = own;
    // The default host key list would match both of the peer's names, so it is narrowed to force
    // this complaint. The MAC needs no change, as the peer's only one is not in our list.
    strict.hostKey = "ssh-dss";
    strict.compression = "none";
    VReportMessageParams message =
        Negotiate(rows[2].peer, strict).BuildFailureMessage();
    // Key exchange and cipher do match and therefore have no line. The MAC fails in both
    // directions but is reported once.
    EXPECT_STREQ(message.GetText(),
                 "Key exchange failed.\n"
                 "No compatible hostkey. The server supports these methods: ECDSA,RSA (SHA-512)\n"
                 "No compatible MAC. The server supports these MACs: hmac-sha2-256-etm@openssh.com\n"
                 "No compatible compression. The server supports these compressions: zlib\n");
}

}  // namespace
