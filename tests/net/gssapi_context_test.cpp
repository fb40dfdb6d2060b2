// GSSAPI contexts against a throwaway Kerberos realm: an initiator and an
// acceptor in this process exchange tokens until both are established,
// then sign and check messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/gssapi_context.h"
#include "support/kerberos_peer.h"
#include "support/mapped_library.h"
#include "support/peer.h"

namespace {

// The object identifier of the Kerberos 5 mechanism in dotted form, as SetMechanism and the
// availability check take it.
const char kKerberos[] = "1.2.840.113554.1.2.2";
// A host-based service name, service@host. The client names it as its target and the server
// acquires its credential under it, so both must use the same one.
const char kService[] = "host@localhost";

class GssapiContextTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The steps build on each other: the realm must run before kinit can get a ticket, and the
        // environment is exported last. An early return leaves its reason in why_, and a why_ that
        // is not empty makes SetUp skip each test.
        realm_ = new twtest::KerberosRealm;
        if (!realm_->Start()) {
            why_ = realm_->why();
            return;
        }
        if (!realm_->Kinit()) {
            why_ = "kinit failed";
            return;
        }
        realm_->ExportEnvironment();
    }
    static void TearDownTestSuite()
    {
        delete realm_;
        realm_ = nullptr;
    }
    void SetUp() override
    {
        if (!why_.empty())
            TW_SKIP_WITHOUT_PEER("Kerberos realm: " << why_);
    }

    // The constructor argument picks the role: false makes the initiator, true the acceptor.
    struct Pair {
        VUnknownPointer<VGssapiUserContext> client{new VGssapiUserContext(false)};
        VUnknownPointer<VGssapiUserContext> server{new VGssapiUserContext(true)};
    };

    static void Prepare(Pair& pair)
    {
        pair.client->SetMechanism(kKerberos);
        pair.server->SetMechanism(kKerberos);
        ASSERT_TRUE(pair.client->SetTargetName(kService)) << pair.client->GetLastError().GetText();
        // No name here, so the initiator uses the default credential from the ticket cache. The
        // acceptor below has to name its service.
        ASSERT_TRUE(pair.client->AcquireCredentials(nullptr, kCredentialInitiate));
        ASSERT_TRUE(pair.server->AcquireCredentials(kService, kCredentialAccept))
            << pair.server->GetLastError().GetText();
    }

    // Runs the exchange; the count of client steps.
    static int Converge(Pair& pair)
    {
        // Empty for the first step, since the initiator opens the exchange without having received
        // a token.
        std::vector<uint8_t> toClient;
        int steps = 0;
        while (!pair.client->IsComplete() || !pair.server->IsComplete()) {
            // The limit turns an exchange that never finishes into -1 instead of an endless loop.
            if (++steps > 5)
                return -1;
            const uint8_t* out = nullptr;
            // Set back to zero in each round, so that a client that is already complete sends
            // nothing to the server.
            uint32_t outLength = 0, consumed = 0;
            if (!pair.client->IsComplete()) {
                if (!pair.client->InitContext(toClient.data(), uint32_t(toClient.size()), &out, &outLength,
                                              &consumed)) {
                    ADD_FAILURE() << pair.client->GetLastError().GetText();
                    return -1;
                }
                EXPECT_EQ(consumed, toClient.size());
                if (steps == 1) {
                    // Mutual authentication needs the acceptor's answer.
                    EXPECT_FALSE(pair.client->IsComplete());
                    EXPECT_GT(outLength, 0u);
                }
            }
            // Nothing to send, so the loop condition decides. In a normal run, step 1 sends the
            // client's token and brings back the server's answer, and step 2 completes the client
            // without a further token, which gives a count of 2.
            if (outLength == 0)
                continue;
            // The token is copied before it is freed, because the memory belongs to the provider
            // and the same variables receive the server's answer next.
            std::vector<uint8_t> toServer(out, out + outLength);
            pair.client->FreeToken(outLength, out);
            if (!pair.server->AcceptContext(toServer.data(), uint32_t(toServer.size()), &out, &outLength,
                                            &consumed)) {
                ADD_FAILURE() << pair.server->GetLastError().GetText();
                return -1;
            }
            toClient.assign(out, out + outLength);
            pair.server->FreeToken(outLength, out);
        }
        return steps;
    }

    static twtest::KerberosRealm* realm_;
    static std::string why_;
};

twtest::KerberosRealm* GssapiContextTest::realm_ = nullptr;
std::string GssapiContextTest::why_;

// The provider's own file or the Kerberos library under it.
bool ProviderMapped()
{
    // Either library counts, so a provider that was unloaded while its Kerberos library stayed
    // behind is still reported as mapped.
    return twtest::LibraryMapped("libgssapi_krb5.so") || twtest::LibraryMapped("libkrb5.so");
}

TEST_F(GssapiContextTest, LibraryListsKerberos)
{
    VGssapiUserContext context(false);
    VStringArray mechanisms;
    ASSERT_TRUE(context.GetMechanisms(&mechanisms)) << context.GetLastError().GetText();
    EXPECT_GE(mechanisms.Find(kKerberos), 0);
    EXPECT_TRUE(IsGssapiMechanismAvailable(kKerberos));
    // A well-formed identifier that no mechanism has, then a string that is no identifier at all.
    // Both must answer false.
    EXPECT_FALSE(IsGssapiMechanismAvailable("1.2.3.4.5"));
    EXPECT_FALSE(IsGssapiMechanismAvailable("not an oid"));
}

TEST_F(GssapiContextTest, ContextsConvergeWithMutualAuthenticationAndIntegrity)
{
    Pair pair;
    Prepare(pair);
    EXPECT_FALSE(pair.client->HasContext());
    // Two client steps: mutual authentication needs the acceptor's token to come back before the
    // client is complete.
    ASSERT_EQ(Converge(pair), 2);

    for (VGssapiUserContext* side : {pair.client.Get(), pair.server.Get()}) {
        EXPECT_TRUE(side->HasContext());
        EXPECT_TRUE(side->IsMutualAuthenticated());
        EXPECT_TRUE(side->IsIntegrityAvailable());
        EXPECT_FALSE(side->IsDelegated());
        EXPECT_STREQ(side->GetMechanism().GetString(), kKerberos);
    }
    // The acceptor sees the initiator under its full principal name, user@REALM.
    std::string user = twtest::KerberosRealm::user() + "@" + twtest::KerberosRealm::realm();
    EXPECT_EQ(pair.server->GetSourceName().GetString(), user);
    EXPECT_STREQ(pair.server->GetCredentialName().GetString(), kService);
    // The initiator used its default credential: no name of its own.
    EXPECT_STREQ(pair.client->GetCredentialName().GetString(), "");
}

TEST_F(GssapiContextTest, MicsVerifyUntilTampered)
{
    Pair pair;
    Prepare(pair);
    ASSERT_GT(Converge(pair), 0);

    const std::string message = "exchange hash H";
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    ASSERT_TRUE(pair.client->GetMic(reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()),
                                    &mic, &micLength));
    // Copied so that the provider's memory can be freed at once and each case can start from an
    // intact token.
    std::vector<uint8_t> token(mic, mic + micLength);
    pair.client->FreeMic(micLength, mic);

    struct Case {
        const char* name;
        // Flipping the last byte leaves the front of the token as it was, so the failure comes
        // from the checksum and not from a token that cannot be parsed.
        int micByte;       // index to flip in the MIC, -1 none
        int messageByte;   // index to flip in the message, -1 none
        bool verifies;
    } cases[] = {
        {"intact", -1, -1, true},
        {"MIC checksum byte", int(token.size()) - 1, -1, false},
        {"message byte", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> t = token;
        std::string m = message;
        if (c.micByte >= 0)
            t[size_t(c.micByte)] ^= 0x01;
        if (c.messageByte >= 0)
            m[size_t(c.messageByte)] ^= 0x01;
        bool ok = pair.server->VerifyMic(reinterpret_cast<const uint8_t*>(m.data()), uint32_t(m.size()), t.data(),
                                         uint32_t(t.size()));
        EXPECT_EQ(ok, c.verifies);
        if (!c.verifies) {
            EXPECT_EQ(pair.server->GetLastError().GetCode(), kStatusGssapiFailure);
            std::string text = pair.server->GetLastError().GetText();
            // The status text starts with a fixed sentence and an empty line; the provider's own
            // text comes after it.
            EXPECT_EQ(text.rfind("The gssapi provider indicated a failure.\n\n", 0), 0u) << text;
        }
    }
}

TEST_F(GssapiContextTest, MicWithoutEstablishedContextFails)
{
    VGssapiUserContext context(false);
    const uint8_t data[] = {1, 2, 3};
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    EXPECT_FALSE(context.GetMic(data, sizeof data, &mic, &micLength));
    // Still null, so after a failed GetMic there is nothing to free.
    EXPECT_EQ(mic, nullptr);
    EXPECT_EQ(context.GetLastError().GetCode(), kStatusGssapiFailure);
    EXPECT_FALSE(context.VerifyMic(data, sizeof data, data, sizeof data));
}

TEST_F(GssapiContextTest, StatusTextsHaveMinorLinesOnlyWithMinorCode)
{
    GssapiFunctionTable* table = GetGssapiLibrary();
    // The GSSAPI structure takes the identifier in its encoded form with a length, unlike the
    // dotted string in kKerberos. The cast is needed because its elements pointer is not const.
    gss_OID_desc krb5 = {9, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02")};
    // KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN in MIT's error table.
    const uint32_t minor = 2529638918u;
    std::string majorOnly = FormatGssapiStatus(table, GSS_S_FAILURE, 0, &krb5).GetString();
    std::string withMinor = FormatGssapiStatus(table, GSS_S_FAILURE, minor, &krb5).GetString();
    EXPECT_FALSE(majorOnly.empty());
    EXPECT_EQ(majorOnly.find('\n'), std::string::npos) << majorOnly;
    // A minor code only adds to the text: the major line must stay the same and be followed by a
    // newline and at least one more character.
    ASSERT_EQ(withMinor.rfind(majorOnly + "\n", 0), 0u) << withMinor;
    EXPECT_GT(withMinor.size(), majorOnly.size() + 1);
}

TEST_F(GssapiContextTest, InitiatorWithoutTicketFails)
{
    std::string saved = getenv("KRB5CCNAME");
    // The cache file does not exist. Prepare is still expected to succeed, so the missing ticket
    // shows only when InitContext needs it.
    setenv("KRB5CCNAME", ("FILE:" + realm_->dir().File("no-such-cache")).c_str(), 1);
    Pair pair;
    Prepare(pair);
    const uint8_t* out = nullptr;
    uint32_t outLength = 0, consumed = 0;
    bool ok = pair.client->InitContext(nullptr, 0, &out, &outLength, &consumed);
    // Restored before the checks, because the variable belongs to the whole process and later
    // tests need the real ticket cache.
    setenv("KRB5CCNAME", saved.c_str(), 1);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(pair.client->IsComplete());
    EXPECT_EQ(pair.client->GetLastError().GetCode(), kStatusGssapiFailure);
    EXPECT_EQ(outLength, 0u);
}

TEST_F(GssapiContextTest, AcceptorRejectsDefectiveToken)
{
    Pair pair;
    Prepare(pair);
    const uint8_t garbage[] = {0x60, 0x05, 0x06, 0x03, 0x2a, 0x03, 0x04};
    const uint8_t* out = nullptr;
    uint32_t outLength = 0, consumed = 0;
    EXPECT_FALSE(pair.server->AcceptContext(garbage, sizeof garbage, &out, &outLength, &consumed));
    EXPECT_EQ(pair.server->GetLastError().GetCode(), kStatusGssapiFailure);
    EXPECT_FALSE(pair.server->IsComplete());
    // A rejected token yields no answer, so there is nothing to send or to free.
    EXPECT_EQ(out, nullptr);
}

TEST_F(GssapiContextTest, TheProviderIsMappedOnlyWhileSomethingHoldsIt)
{
    FreeGssapiLibrary();  // GetGssapiLibrary's hold of an earlier test
    ASSERT_FALSE(ProviderMapped());

    // A key exchange's check without a ticket: nothing to offer, and
    // nothing keeps the provider afterwards.
    std::string saved = getenv("KRB5CCNAME");
    setenv("KRB5CCNAME", ("FILE:" + realm_->dir().File("no-such-cache")).c_str(), 1);
    EXPECT_TRUE(IsGssapiMechanismAvailable(kKerberos));
    EXPECT_FALSE(ProviderMapped());
    {
        // The context holds the provider for as long as it lives, and the inner block ends that
        // hold.
        VGssapiUserContext client(false);
        client.SetMechanism(kKerberos);
        ASSERT_TRUE(client.SetTargetName(kService)) << client.GetLastError().GetText();
        EXPECT_TRUE(ProviderMapped());
        const uint8_t* out = nullptr;
        uint32_t outLength = 0, consumed = 0;
        EXPECT_FALSE(client.InitContext(nullptr, 0, &out, &outLength, &consumed));
        // GetGssapiLibrary takes a hold of its own that outlasts the client, so the provider stays
        // mapped after this block until FreeGssapiLibrary is called.
        EXPECT_FALSE(FormatGssapiStatus(GetGssapiLibrary(), GSS_S_FAILURE, 0, nullptr).IsEmpty());
    }
    EXPECT_TRUE(ProviderMapped());   // GetGssapiLibrary's hold
    FreeGssapiLibrary();
    EXPECT_FALSE(ProviderMapped());
    setenv("KRB5CCNAME", saved.c_str(), 1);

    // The next use loads it again and works against the KDC.
    {
        // The block destroys both contexts before the final check; while either is alive the
        // provider would still be mapped.
        Pair pair;
        Prepare(pair);
        EXPECT_TRUE(ProviderMapped());
        EXPECT_EQ(Converge(pair), 2);
    }
    EXPECT_FALSE(ProviderMapped());
}

TEST_F(GssapiContextTest, ChecksOnSeveralThreadsShareLoadsAndUnloads)
{
    // Drops a hold left by an earlier test, which would keep the provider mapped and make the last
    // check fail.
    FreeGssapiLibrary();
    std::atomic<int> found(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&found] {
            for (int i = 0; i < 25; ++i)
                found += IsGssapiMechanismAvailable(kKerberos) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 25 checks each make 100. A lower count means that a check failed while
    // another thread was loading or unloading the provider.
    EXPECT_EQ(found, 100);
    EXPECT_FALSE(ProviderMapped());
}

}  // namespace
