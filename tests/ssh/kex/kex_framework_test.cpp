// Key-exchange methods driven without a connection: messages that one side
// must never receive, availability on the server side, and the wait for a
// DSS host key's reply.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording_kex_transport.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/transport/remote_capabilities.h"
#include "transport_test_doubles.h"

namespace {

using sshtest::Deliver;
using sshtest::RecordingKexTransport;

// Drives key-exchange methods through recording transports that keep what a method sends and count
// its disconnects, completions and host key checks. A test gets a method and its end from Make,
// starts it, and hands it messages with Deliver, either handmade or carried over from a second
// method by Exchange. KexExchange adds a real host key and a 2048-bit group for complete
// exchanges. The key cache and the group table are shared by the whole process, so tests that fill
// them also empty them.
class KexMethods : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VReportMessageParams result;
        SSH2::Initialize(&result);
    }
    static void TearDownTestSuite() { SSH2::Uninitialize(); }
    void TearDown() override
    {
        // Methods go first because each was created with a bare pointer to its end; the ends and
        // the shared configuration follow once no method here can use them.
        m_methods.clear();
        m_ends.clear();
        m_config.Reset();
    }

    SSH2::IKexMethod* Make(const char* name, bool server, const char* hostKey, RecordingKexTransport** endOut)
    {
        // All methods of one test share this configuration; it is made on first use and dropped in
        // TearDown.
        if (!m_config)
            m_config = new sshtest::PlainTransportConfig(sshtest::TransportSettings());
        RecordingKexTransport* end = new RecordingKexTransport(server);
        // Every capability bit is on by default. A test that needs a particular set overwrites it
        // after Make and before Start.
        end->capabilities = 0xFFFFFFFF;
        m_ends.emplace_back(end);
        SSH2::IKexMethod* method = SSH2::CreateKexMethod(name, end);
        EXPECT_NE(nullptr, method) << name;
        // The expectation above records the failure but does not stop the test. On this path
        // endOut is not written, so a caller must check the method before touching its end.
        if (!method)
            return nullptr;
        m_methods.emplace_back(method);
        EXPECT_TRUE(method->SetConfiguration(m_config));
        method->SetHostKeyAlgorithm(hostKey);
        if (endOut)
            *endOut = end;
        return method;
    }

    std::vector<VUnknownPointer<SSH2::IKexMethod>> m_methods;
    // Keeps the ends alive until TearDown, which is what makes the bare pointers handed out by
    // Make usable for the whole test.
    std::vector<VUnknownPointer<RecordingKexTransport>> m_ends;
    VUnknownPointer<sshtest::PlainTransportConfig> m_config;
};

TEST_F(KexMethods, MessageForTheOtherSideDisconnectsNamingIt)
{
    struct Case {
        const char* method;
        bool server;
        // Starts with the message number, then the fields. The lengths are explicit because the
        // bytes contain zeros. In the first row 0x1e is message 30, followed by a number of length
        // 1 and value 5; the last row is message 34 asking for 1024, 2048 and 8192 bits.
        std::string payload;
        const char* named;
    } cases[] = {
        {"diffie-hellman-group1-sha1", false, std::string("\x1e\0\0\0\x01\x05", 6), "SSH_MSG_KEXDH_INIT"},
        {"diffie-hellman-group14-sha1", true, std::string("\x1f\0\0\0\0", 5), "SSH_MSG_KEXDH_REPLY"},
        {"ecdh-sha2-nistp256", false, std::string("\x1e\0\0\0\x01\x04", 6), "SSH_MSG_KEX_ECDH_INIT"},
        {"ecdh-sha2-nistp521", true, std::string("\x1f\0\0\0\0", 5), "SSH_MSG_KEX_ECDH_REPLY"},
        {"diffie-hellman-group-exchange-sha1", true, std::string("\x1f\0\0\0\x01\x05\0\0\0\x01\x02", 11),
         "SSH_MSG_KEXDH_GEX_GROUP"},
        {"diffie-hellman-group-exchange-sha256", false, std::string("\x22\0\0\x04\0\0\0\x08\0\0\0\x20\0", 13),
         "SSH_MSG_KEXDH_GEX_REQUEST"},
    };
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        SSH2::IKexMethod* method = Make(c.method, c.server, "ssh-ed25519", &end);
        ASSERT_NE(nullptr, method);
        // Only the server is started; a client gets the foreign message before its own Start.
        if (c.server)
            method->Start();
        // Discards whatever Start sent. Disconnects are recorded apart from it and are counted
        // from the delivery below.
        end->Take();
        // Deliver still returns true: the message counts as handled even though handling it means
        // disconnecting.
        EXPECT_TRUE(Deliver(method, c.payload)) << c.method;
        ASSERT_EQ(1u, end->disconnects.size()) << c.method << " " << c.named;
        EXPECT_EQ(2u, end->disconnects[0].reason) << c.named;
        EXPECT_EQ(0xE1100045u, end->disconnects[0].code) << c.named;
        // The word "packet" after the name makes sure the whole name ends there, so a longer name
        // with the same beginning would not pass.
        EXPECT_NE(std::string::npos, end->disconnects[0].text.find(std::string(c.named) + " packet"))
            << end->disconnects[0].text;
        EXPECT_EQ(0, end->kexComplete) << c.named;
    }
}

// Encodes an SSH string: a four-byte length, high byte first, then the bytes. "host key" becomes
// 00 00 00 08 and its eight characters.
std::string Str(const std::string& s)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)(s.size() >> shift);
    return out + s;
}

// The server's public value is checked before any agreement: outside 1..p-1
// (and the trivial 1 and p-1), or a point of the wrong size or off the
// curve, ends the exchange before the host key is looked at.
TEST_F(KexMethods, ClientRefusesUnusableServerValues)
{
    struct Case {
        const char* name;
        const char* method;
        // Zero is sent as an empty body. The long f has 257 bytes against the 256 of p and fails
        // with its own code and reason. A nistp256 point has 65 bytes, so 1 + 63 is one short and
        // 1 + 64 has the right length but no valid point; nistp521 takes 133, and 1 + 133 is one
        // too many.
        std::string value;  // f (mpint body) or Q_S
        uint32_t reason;
        uint32_t code;      // 0: not checked
    } cases[] = {
        {"f = 0", "diffie-hellman-group14-sha1", std::string(), 11, 0xE1100093},
        {"f = 1", "diffie-hellman-group14-sha1", "\x01", 11, 0xE1100093},
        {"f longer than p", "diffie-hellman-group14-sha1", "\x01" + std::string(256, '\x01'), 2, 0xE1100037},
        {"Q_S one byte short", "ecdh-sha2-nistp256", "\x04" + std::string(63, '\x01'), 11, 0},
        {"Q_S off the curve", "ecdh-sha2-nistp256", "\x04" + std::string(64, '\x01'), 11, 0},
        {"Q_S beyond the point capacity", "ecdh-sha2-nistp521", "\x04" + std::string(133, '\x01'), 11, 0},
    };
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        SSH2::IKexMethod* method = Make(c.method, false, "ssh-ed25519", &end);
        ASSERT_NE(nullptr, method);
        method->Start();
        end->Take();
        // Message 31 with host key, public value and signature. The key and signature are plain
        // words that could not be used, so the expected code has to come from the check of the
        // public value, which runs before them.
        Deliver(method, "\x1f" + Str("host key") + Str(c.value) + Str("signature"));
        ASSERT_EQ(1u, end->disconnects.size()) << c.name;
        EXPECT_EQ(c.reason, end->disconnects[0].reason) << c.name;
        if (c.code) {
            EXPECT_EQ(c.code, end->disconnects[0].code) << c.name << ": " << end->disconnects[0].text;
        }
        EXPECT_EQ(0, end->kexComplete) << c.name;
        // No host key check means the user would not be asked about a key from an exchange that
        // has already failed.
        EXPECT_EQ(0, end->hostKeyChecks) << c.name;
    }
}

// Carries messages between the two ends until neither sends; `tamper` may
// change what the server sends.
void Exchange(SSH2::IKexMethod* client, RecordingKexTransport* clientEnd, SSH2::IKexMethod* server,
         RecordingKexTransport* serverEnd, void (*tamper)(std::string&) = nullptr)
{
    // The cap ends the loop even if two methods keep answering each other. The callers notice an
    // unfinished exchange from their counters.
    for (int round = 0; round < 10; ++round) {
        std::vector<sshtest::Sent> up = clientEnd->Take();
        // Both queues are taken before anything is delivered, so an answer produced in this round
        // travels in the next one.
        std::vector<sshtest::Sent> down = serverEnd->Take();
        if (up.empty() && down.empty())
            return;
        for (sshtest::Sent& sent : up)
            EXPECT_TRUE(Deliver(server, sent.bytes));
        for (sshtest::Sent& sent : down) {
            // Applies to every message from the server, before the client sees it; the server's
            // own state keeps the unaltered bytes.
            if (tamper)
                tamper(sent.bytes);
            EXPECT_TRUE(Deliver(client, sent.bytes));
        }
    }
}

// Copies the hash so that it can be compared by value. A method without a hash gives an empty
// string, and two of those would be equal, so a comparison of both ends needs a check of the
// length as well.
std::string HashOf(SSH2::IKexMethod* method)
{
    SSH2::SSHBuffer* hash = const_cast<SSH2::SSHBuffer*>(method->GetExchangeHash());
    return hash ? std::string((const char*)hash->ReadPointer(), hash->Remaining()) : std::string();
}

class KexExchange : public KexMethods {
protected:
    void SetUp() override
    {
        if (!SSH2::FindCachedKey("ssh-ed25519")) {
            SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
            ASSERT_NE(nullptr, key);
            // A failed assertion in SetUp also keeps the test body from running, so no exchange
            // starts without a host key.
            ASSERT_NE(nullptr, key->Generate(256, nullptr));
            SSH2::CachePrivateKey(key);
        }
        if (SSH2::GetGexPrimeManager().GetCount() == 0) {
            // One of the system's 2048-bit groups ("size" there is bits - 1).
            std::ifstream moduli("/etc/ssh/moduli");
            std::string line;
            while (std::getline(moduli, line)) {
                std::istringstream fields(line);
                std::string time, type, tests, tries, size, generator, prime;
                // A line counts only if all seven fields are present, which passes over comments
                // and blank lines. The first group with size 2047 is taken and the search ends.
                if (fields >> time >> type >> tests >> tries >> size >> generator >> prime && size == "2047") {
                    // The leading zero turns a one-digit generator such as 2 into 02, a whole byte
                    // in hex.
                    ASSERT_TRUE(SSH2::GetGexPrimeManager().AddPrime(2048, ("0" + generator).c_str(),
                                                                     prime.c_str(), nullptr));
                    break;
                }
            }
            // A missing or unreadable file simply yields no lines, so it shows up here as a
            // failure and not as a skipped test.
            ASSERT_EQ(1u, SSH2::GetGexPrimeManager().GetCount()) << "no 2048-bit group in /etc/ssh/moduli";
        }
    }
    void TearDown() override
    {
        // The methods are released before the key cache and the groups they may have used are
        // emptied.
        KexMethods::TearDown();
        SSH2::ClearKeyCache();
        // Loading with null arguments empties the table, so the next SetUp finds a count of 0 and
        // adds its group again.
        SSH2::GetGexPrimeManager().Load(nullptr, nullptr);
    }
};

// Both ends of every method reach the same exchange hash, of the length of
// the method's hash.
TEST_F(KexExchange, BothEndsAgreeOnTheHashOfTheMethodsLength)
{
    struct Case {
        const char* method;
        // 20 bytes for SHA-1, 32 for SHA-256, 48 for SHA-384 and 64 for SHA-512; the curve methods
        // take a longer hash as the curve grows.
        size_t hashLength;
    } cases[] = {
        {"diffie-hellman-group1-sha1", 20},         {"diffie-hellman-group14-sha1", 20},
        {"diffie-hellman-group-exchange-sha1", 20}, {"diffie-hellman-group-exchange-sha256", 32},
        {"ecdh-sha2-nistp256", 32},                 {"ecdh-sha2-nistp384", 48},
        {"ecdh-sha2-nistp521", 64},
    };
    for (const Case& c : cases) {
        RecordingKexTransport *clientEnd, *serverEnd;
        SSH2::IKexMethod* client = Make(c.method, false, "ssh-ed25519", &clientEnd);
        SSH2::IKexMethod* server = Make(c.method, true, "ssh-ed25519", &serverEnd);
        ASSERT_TRUE(client && server);
        // Replaces the all-ones default from Make. Both ends get the same value, and before Start,
        // so that neither begins with a different view of its peer.
        clientEnd->capabilities = serverEnd->capabilities = SSH2::kCapNewGexMessages;
        server->Start();
        // What either Start sends waits in the recording ends until Exchange takes it, so both
        // methods are started before the first delivery.
        client->Start();
        Exchange(client, clientEnd, server, serverEnd);
        // The text after the check is evaluated only when the check fails, which is when
        // disconnects[0] exists.
        EXPECT_TRUE(clientEnd->disconnects.empty()) << c.method << ": " << clientEnd->disconnects[0].text;
        EXPECT_TRUE(serverEnd->disconnects.empty()) << c.method << ": " << serverEnd->disconnects[0].text;
        EXPECT_EQ(1, clientEnd->kexComplete) << c.method;
        EXPECT_EQ(1, clientEnd->hostKeyChecks) << c.method;
        EXPECT_EQ(1, serverEnd->newKeys) << c.method;
        // Also rules out the empty string that HashOf returns for a missing hash, so the equality
        // below compares real hashes.
        EXPECT_EQ(c.hashLength, HashOf(client).size()) << c.method;
        EXPECT_EQ(HashOf(client), HashOf(server)) << c.method;
    }
}

// A signature that does not verify is told apart from a host key that
// cannot be used at all.
TEST_F(KexExchange, BadSignatureAndUnusableHostKeyHaveTheirOwnMessages)
{
    struct Case {
        const char* name;
        // The host key row changes index 12: the type is at 0, the length of K_S at 1 to 4, the
        // length of the name at 5 to 8, and the name starts at 9. Index 12 is the hyphen of
        // ssh-ed25519, which becomes a comma, so the key type is unknown while all lengths still
        // fit.
        void (*tamper)(std::string&);
        uint32_t code;
    } cases[] = {
        // The reply ends with the signature's last byte.
        {"signature", [](std::string& reply) { reply.back() ^= 0x01; }, 0xE1100001},
        // K_S starts after the type and its length: break the key type's name.
        {"host key", [](std::string& reply) { reply[1 + 4 + 4 + 3] ^= 0x01; }, 0xE1100043},
    };
    for (const Case& c : cases) {
        RecordingKexTransport *clientEnd, *serverEnd;
        SSH2::IKexMethod* client = Make("ecdh-sha2-nistp256", false, "ssh-ed25519", &clientEnd);
        SSH2::IKexMethod* server = Make("ecdh-sha2-nistp256", true, "ssh-ed25519", &serverEnd);
        ASSERT_TRUE(client && server);
        server->Start();
        client->Start();
        Exchange(client, clientEnd, server, serverEnd, c.tamper);
        ASSERT_EQ(1u, clientEnd->disconnects.size()) << c.name;
        EXPECT_EQ(9u, clientEnd->disconnects[0].reason) << c.name;
        EXPECT_EQ(c.code, clientEnd->disconnects[0].code) << c.name << ": " << clientEnd->disconnects[0].text;
        // In both cases the client gives up before it asks for the host key to be checked.
        EXPECT_EQ(0, clientEnd->hostKeyChecks) << c.name;
    }
}

// A server offers a method only with a host key to sign with (and, for
// group exchange, a group to offer); a client always can.
TEST_F(KexMethods, ServerSideIsAvailableOnlyWithACachedHostKey)
{
    const char* const names[] = {"diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1",
                                 "ecdh-sha2-nistp384", "diffie-hellman-group-exchange-sha256"};
    // The cache may hold keys from elsewhere in the process, and the first half of the test needs
    // it empty.
    SSH2::ClearKeyCache();
    SSH2::DHGexPrimeManager& primes = SSH2::GetGexPrimeManager();
    // 512 hex digits of F make a 2048-bit number. No exchange runs, so it only has to fill the
    // table. With a group present, the missing host key is the one reason left for the server to
    // be unavailable.
    ASSERT_TRUE(primes.AddPrime(2048, "02", VString(std::string(512, 'F').c_str()), nullptr));
    for (const char* name : names) {
        EXPECT_EQ(SSH2::IKexMethod::kAvailable, Make(name, false, "ssh-ed25519", nullptr)->CheckAvailability())
            << name;
        EXPECT_EQ(SSH2::IKexMethod::kUnavailable, Make(name, true, "ssh-ed25519", nullptr)->CheckAvailability())
            << name;
    }
    SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
    ASSERT_NE(nullptr, key);
    ASSERT_NE(nullptr, key->Generate(256, nullptr));
    SSH2::CachePrivateKey(key);
    for (const char* name : names)
        EXPECT_EQ(SSH2::IKexMethod::kAvailable, Make(name, true, "ssh-ed25519", nullptr)->CheckAvailability())
            << name;
    // The host key stays cached, so only the missing group can make group exchange unavailable
    // now.
    primes.Load(nullptr, nullptr);
    EXPECT_EQ(SSH2::IKexMethod::kUnavailable,
              Make("diffie-hellman-group-exchange-sha1", true, "ssh-ed25519", nullptr)->CheckAvailability());
    SSH2::ClearKeyCache();
}

// Only a DSS host key, and only between the client's first message and the
// server's reply.
TEST_F(KexMethods, AwaitingDssReplyOnlyWhileADssExchangeWaits)
{
    struct Case {
        const char* method;
        // The second row writes the name in capitals, so the comparison with the DSS algorithm has
        // to ignore case.
        const char* hostKey;
        bool awaiting;
    } cases[] = {
        {"diffie-hellman-group14-sha1", "ssh-dss", true},
        {"ecdh-sha2-nistp256", "SSH-DSS", true},
        {"diffie-hellman-group14-sha1", "ssh-rsa", false},
        {"ecdh-sha2-nistp256", "ssh-ed25519", false},
    };
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        SSH2::IKexMethod* method = Make(c.method, false, c.hostKey, &end);
        ASSERT_NE(nullptr, method);
        // Choosing a DSS host key is not enough; the wait begins with Start.
        EXPECT_FALSE(method->IsAwaitingDssReply()) << c.method << " " << c.hostKey;
        method->Start();
        EXPECT_EQ(c.awaiting, method->IsAwaitingDssReply()) << c.method << " " << c.hostKey;
        // Message 31 with an empty first field cannot complete the exchange, yet its arrival alone
        // has to end the wait.
        Deliver(method, std::string("\x1f\0\0\0\0", 5));  // a reply, however broken
        EXPECT_FALSE(method->IsAwaitingDssReply()) << c.method << " " << c.hostKey;
    }
}

}  // namespace
