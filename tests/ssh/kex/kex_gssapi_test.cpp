// GSSAPI key exchange: method names against Python's hashlib, the
// mechanism list, both sides of the exchange run against each other in
// this process over a throwaway Kerberos realm, protocol faults, and the
// client against Debian's sshd with GSSAPIKeyExchange.
#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_packet_pump.h"
#include "loopback_server_transport.h"
#include "recording_kex_transport.h"
#include "net/gssapi_context.h"
#include "ssh/kex/kex_gssapi.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/library_settings.h"
#include "support/kerberos_peer.h"
#include "support/mapped_library.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "gss_transport_config.h"
#include "transport_harness.h"
#include "support/peer.h"

namespace {

// A 16-byte MD5 digest takes 24 Base64 characters, the last two being padding. The name tests
// compare this fixed text with what GssapiKexMethodName builds for kGssapiKerberosOid; the other
// tests then ask for the Kerberos methods through the two constants below.
const char kKerberosSuffix[] = "toWM5Slw5Ew8Mqkay+al2g==";
const std::string kGroup1Kerberos = std::string("gss-group1-sha1-") + kKerberosSuffix;
const std::string kGexKerberos = std::string("gss-gex-sha1-") + kKerberosSuffix;

// ---- Names

// DER of the OID, MD5, base64: computed by Python from the dotted text.
std::string PythonMethodSuffix(const std::string& oid)
{
    // The first two arcs share one value, 40 * a + b, so 1.3 becomes 43. Larger values are cut
    // into groups of seven bits, lowest first, with the high bit set on all but the lowest, and
    // then reversed: 752 = 5 * 128 + 112 becomes 85 70. The tag 6 and a one-byte length go in
    // front, which suffices for bodies under 128 bytes.
    twtest::ProcessResult r = twtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys,hashlib,base64\n"
         "a=[int(x) for x in sys.argv[1].split('.')]\n"
         "body=bytearray()\n"
         "for v in [40*a[0]+a[1]]+a[2:]:\n"
         "    c=[v&0x7f]; v>>=7\n"
         "    while v: c.append(0x80|(v&0x7f)); v>>=7\n"
         "    body+=bytes(reversed(c))\n"
         "der=bytes([6,len(body)])+body\n"
         "print(base64.b64encode(hashlib.md5(der).digest()).decode())\n",
         oid});
    EXPECT_EQ(0, r.exitCode) << r.errors;
    // Cuts the newline that print adds. Output without one is returned whole, because find then
    // yields npos.
    return r.output.substr(0, r.output.find('\n'));
}

// Kerberos is held against the fixed constants, the other mechanisms against the suffix Python
// works out, so the library's encoder is never compared with itself.
TEST(GssapiKexNames, MethodNamesCarryTheDigestOfTheOidsDerEncoding)
{
    sshtest::StartTransportRuntime();
    EXPECT_EQ(kGroup1Kerberos, SSH2::GssapiKexMethodName(SSH2::kGssapiKerberosOid, false).GetString());
    EXPECT_EQ(kGexKerberos, SSH2::GssapiKexMethodName(SSH2::kGssapiKerberosOid, true).GetString());
    // Arcs above 127 take several bytes.
    for (const char* oid : {"1.3.6.1.5.2.5", "1.2.752.43.14.2", "1.3.6.1.4.1.311.2.2.10", "1.2.840.48018.1.2.2"}) {
        std::string suffix = PythonMethodSuffix(oid);
        // A failed Python run returns an empty suffix; stopping here keeps the comparisons below
        // from reporting a wrong name for what is a problem with the helper.
        ASSERT_FALSE(suffix.empty());
        EXPECT_EQ("gss-group1-sha1-" + suffix, SSH2::GssapiKexMethodName(oid, false).GetString()) << oid;
        EXPECT_EQ("gss-gex-sha1-" + suffix, SSH2::GssapiKexMethodName(oid, true).GetString()) << oid;
    }
}

TEST(GssapiKexNames, ListHasBothVariantsPerMechanismWithoutSpnegoOrRepeats)
{
    sshtest::StartTransportRuntime();
    // The first OID is SPNEGO, which must not be listed, and Kerberos is given twice. That leaves
    // two mechanisms with two variants each, so four entries, in the order the mechanisms were
    // given and with the fixed group ahead of group exchange.
    const char* oids[] = {"1.3.6.1.5.5.2", SSH2::kGssapiKerberosOid, "1.3.6.1.5.2.5", SSH2::kGssapiKerberosOid};
    VStringArray given(oids, 4);
    VArray<SSH2::GssapiMechanism> list;
    SSH2::AppendGssapiMechanisms(given, list);

    // A mechanism that is not `known` is displayed by its dotted OID, and the group exchange
    // variant adds its suffix to either kind of name.
    struct Expected {
        const char* oid;
        bool groupExchange;
        const char* display;
        bool known;
    } expected[] = {
        {SSH2::kGssapiKerberosOid, false, "Kerberos", true},
        {SSH2::kGssapiKerberosOid, true, "Kerberos (Group Exchange)", true},
        {"1.3.6.1.5.2.5", false, "1.3.6.1.5.2.5", false},
        {"1.3.6.1.5.2.5", true, "1.3.6.1.5.2.5 (Group Exchange)", false},
    };
    ASSERT_EQ(4u, list.GetCount());
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].oid, list[i].oid);
        EXPECT_EQ(expected[i].groupExchange, list[i].groupExchange);
        EXPECT_EQ(expected[i].display, list[i].displayName);
        EXPECT_EQ(expected[i].known, list[i].known);
        EXPECT_EQ(SSH2::GssapiKexMethodName(expected[i].oid, expected[i].groupExchange), list[i].methodName);
    }
}

TEST(GssapiKexNames, StartUpRegistersTheProvidersKerberosMethods)
{
    sshtest::StartTransportRuntime();
    if (!IsGssapiMechanismAvailable(SSH2::kGssapiKerberosOid))
        TW_SKIP_WITHOUT_PEER("the GSSAPI provider does not list Kerberos");
    for (const std::string& name : {kGroup1Kerberos, kGexKerberos}) {
        // No transport is needed here: the method is created and asked one question, but never
        // configured or started.
        VUnknownPointer<SSH2::IKexMethod> method(SSH2::CreateKexMethod(name.c_str(), nullptr));
        ASSERT_NE(nullptr, method) << name;
        // In these methods the GSSAPI MIC over the exchange hash authenticates the server, which
        // is why the "null" host key algorithm may be negotiated with them.
        EXPECT_TRUE(method->AllowsNullHostKey());
    }
    // A suffix of no listed mechanism creates nothing.
    EXPECT_EQ(nullptr, SSH2::CreateKexMethod("gss-group1-sha1-AAAAAAAAAAAAAAAAAAAAAA==", nullptr));
}

// ---- Both sides in this process

using sshtest::GssSettings;
using sshtest::GssTransportConfig;
using KexEnd = sshtest::RecordingKexTransport;
using sshtest::Deliver;
using sshtest::PacketOf;

// Copies what remains to be read in the buffer. Null gives an empty string, so two null buffers
// compare equal; a caller that needs a value to be there has to check the pointer first.
std::string Bytes(const SSH2::SSHBuffer* buffer)
{
    if (!buffer)
        return std::string();
    SSH2::SSHBuffer* b = const_cast<SSH2::SSHBuffer*>(buffer);
    return std::string((const char*)b->ReadPointer(), (size_t)b->Remaining());
}

// A host-name resolver that answers when the test says so.
class HeldResolver : public VUnknown<IHostnameResolver> {
public:
    void ResolveName(IHostnameResolverSink* sink, intptr_t, const char* host, uint16_t, int, int) override
    {
        // The reference taken here keeps the sink alive until Answer, possibly long after the
        // caller has returned. Answer gives it back.
        sink->AddRef();
        sinks.push_back(sink);
        hosts.push_back(host);
    }
    void Cancel() override {}
    void ResolveAddress(IHostnameResolverSink*, intptr_t, IInternetAddress*, int) override {}
    void Answer(const char* name, uint32_t status = 0)
    {
        std::vector<IHostnameResolverSink*> waiting;
        // The list is emptied before the first sink is called, because OnResolved may start
        // another look-up, which would append to `sinks` during the loop. A sink added that way
        // waits for the next Answer.
        waiting.swap(sinks);
        for (IHostnameResolverSink* sink : waiting) {
            VReportMessageParams code = MakeReportMessage(status);
            ResolvedHost result;
            result.name = name;
            sink->OnResolved(0, &code, &result);
            sink->Release();
        }
    }
    // Sinks still parked are told that the look-up failed and are released, so a test that never
    // answers leaves no reference behind.
    ~HeldResolver() override { Answer("", 0xE1040005u); }

    std::vector<IHostnameResolverSink*> sinks;
    std::vector<std::string> hosts;
};

// One Kerberos realm serves a whole suite, and each test starts with a fresh ticket. Make builds a
// method on a recording end; a test starts a client and a server method and lets Run carry their
// messages across until both fall quiet. Derived fixtures inherit the suite set-up, so each of
// their suites starts a realm of its own.
class GssapiKexPair : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sshtest::StartTransportRuntime();
        realm_ = new twtest::KerberosRealm;
        if (!realm_->Start()) {
            // The reason is kept in a static member because no test is running yet; SetUp reads it
            // and skips each test of the suite with that text.
            why_ = realm_->why();
            return;
        }
        // The GSSAPI library works inside this process and finds its Kerberos configuration
        // through the environment, so this has to come before the first question about mechanisms.
        realm_->ExportEnvironment();
        if (!IsGssapiMechanismAvailable(SSH2::kGssapiKerberosOid))
            why_ = "the GSSAPI provider does not list Kerberos";
        // Held loaded, the provider's own leaks (a refused acceptor name's
        // principal) keep the function names the suppressions match.
        GetGssapiLibrary();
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
        // Repeated for each test because some of them destroy the ticket or replace it with a
        // forwardable one.
        ASSERT_TRUE(realm_->Kinit());
    }
    void TearDown() override
    {
        // Methods are dropped before the ends and configurations they point to. One test also
        // calls this in its middle to let go of its methods; the later call by the framework then
        // works on whatever has been added since, or on empty vectors.
        methods_.clear();
        ends_.clear();
        configs_.clear();
    }

    // A method of `name` on a fresh end, configured like the transport does.
    SSH2::IKexMethod* Make(const std::string& name, bool server, const GssSettings& gss = GssSettings(),
                           KexEnd** endOut = nullptr, const char* hostKeyAlgorithm = "null")
    {
        KexEnd* end = new KexEnd(server);
        // Ownership passes to the fixture at once, so an early return or a failed assertion does
        // not leak the end. The same holds for the method and the configuration below; the pointer
        // returned to the caller is borrowed.
        ends_.emplace_back(end);
        SSH2::IKexMethod* method = SSH2::CreateKexMethod(name.c_str(), end);
        EXPECT_NE(nullptr, method) << name;
        if (!method)
            return nullptr;
        methods_.emplace_back(method);
        GssTransportConfig* config = new GssTransportConfig(sshtest::TransportSettings(), gss);
        configs_.emplace_back(config);
        // The configuration carries the service name template and the delegation mode. A refused
        // template makes this call return false, so the test for that case sets up its method by
        // hand.
        EXPECT_TRUE(method->SetConfiguration(config));
        method->SetClientVersion("SSH-2.0-TestClient");
        method->SetServerVersion("SSH-2.0-TestServer");
        method->SetHostKeyAlgorithm(hostKeyAlgorithm);
        // `endOut` is optional, for tests that look at the method alone. It is not written when
        // creation fails.
        if (endOut)
            *endOut = end;
        return method;
    }

    // Carries messages both ways until neither side sends; `tamper` may
    // change a payload on its way.
    void Run(SSH2::IKexMethod* client, KexEnd* clientEnd, SSH2::IKexMethod* server, KexEnd* serverEnd,
             std::function<void(bool toClient, std::string&)> tamper = nullptr)
    {
        for (int round = 0; round < 20; ++round) {
            // Both queues are taken before anything is delivered, so an answer produced in this
            // round travels in the next. Silence on both sides ends the loop, whether the exchange
            // has finished, has failed or is waiting for something outside it; callers check
            // which.
            std::vector<sshtest::Sent> up = clientEnd->Take();
            std::vector<sshtest::Sent> down = serverEnd->Take();
            if (up.empty() && down.empty())
                return;
            for (sshtest::Sent& s : up) {
                // The hook gets the payload by reference and runs before delivery, so the receiver
                // sees the changed bytes while the sender has already worked with the original
                // ones.
                if (tamper)
                    tamper(false, s.bytes);
                EXPECT_TRUE(Deliver(server, s.bytes)) << (int)s.Type();
            }
            for (sshtest::Sent& s : down) {
                if (tamper)
                    tamper(true, s.bytes);
                EXPECT_TRUE(Deliver(client, s.bytes)) << (int)s.Type();
            }
        }
        // Reached only after 20 rounds in which at least one side still had something to send, so
        // two ends that keep answering each other fail the test instead of hanging it.
        ADD_FAILURE() << "the exchange did not settle";
    }

    static void LoadPrimes()
    {
        // The prime manager is shared by the whole process, so a later test finds the primes
        // already there and skips the work.
        if (SSH2::GetGexPrimeManager().GetCount() > 0)
            return;
        static twtest::TempDir folder("tw-primes");
        // A moduli line has seven fields; the fifth is the size, written as one less than the bit
        // length, so 2047 marks a 2048-bit group. The output line holds the size, the generator
        // and the modulus. The 0 put before the generator turns "2" into "02", two hex digits for
        // one byte.
        twtest::ProcessResult r = twtest::RunProcess(
            {"/usr/bin/python3", "-c",
             "for l in open('/etc/ssh/moduli'):\n"
             "    f=l.split()\n"
             "    if len(f)==7 and f[4]=='2047': print('2048 0'+f[5]+' '+f[6]); break\n"});
        ASSERT_EQ(0, r.exitCode) << r.errors;
        ASSERT_FALSE(r.output.empty()) << "no 2048-bit group in /etc/ssh/moduli";
        std::string path = folder.Write("primes.txt", r.output);
        VReportMessageParams error;
        ASSERT_TRUE(SSH2::LoadGexPrimes(path.c_str(), &error)) << error.GetText();
    }

    static twtest::KerberosRealm* realm_;
    static std::string why_;
    std::vector<VUnknownPointer<SSH2::IKexMethod>> methods_;
    std::vector<VUnknownPointer<KexEnd>> ends_;
    std::vector<VUnknownPointer<GssTransportConfig>> configs_;
};

twtest::KerberosRealm* GssapiKexPair::realm_ = nullptr;
std::string GssapiKexPair::why_;

// Checks that both ends hold the same exchange hash and shared secret, and that keys derived from
// them match. Call it after an exchange has completed, since it starts by requiring the client's
// hash.
void ExpectSameKeys(SSH2::IKexMethod* client, SSH2::IKexMethod* server)
{
    ASSERT_NE(nullptr, client->GetExchangeHash());
    // SHA-1 yields 20 bytes, for the group exchange variant as well.
    EXPECT_EQ(20, (int)Bytes(client->GetExchangeHash()).size());
    EXPECT_EQ(Bytes(client->GetExchangeHash()), Bytes(server->GetExchangeHash()));
    // The shared secret and DeriveKey are reached through the Diffie-Hellman base class; a method
    // that did not derive from it would make the cast null and stop the check here.
    auto* c = dynamic_cast<SSH2::DiffieHellmanGroup1*>(client);
    auto* s = dynamic_cast<SSH2::DiffieHellmanGroup1*>(server);
    ASSERT_TRUE(c && s);
    EXPECT_EQ(Bytes(c->GetSharedSecret()), Bytes(s->GetSharedSecret()));
    SSH2::SSHPacket a(0, true), b(0, true);
    // 32 bytes are more than one 20-byte SHA-1 output, so the derivation has to run its extension
    // step too. Both sides use the same letter, since each letter gives a different key.
    ASSERT_TRUE(c->DeriveKey(a, 32, 'C', client->GetExchangeHash()));
    ASSERT_TRUE(s->DeriveKey(b, 32, 'C', server->GetExchangeHash()));
    EXPECT_EQ(std::string((const char*)a.GetPointerAt(0), 32), std::string((const char*)b.GetPointerAt(0), 32));
}

struct VariantCase {
    const char* label;
    bool groupExchange;
    bool serverHostKey;  // the server has a cached key for the algorithm
};

// Found by the test framework through argument lookup; without it a parameter would be printed as
// the raw bytes of the struct.
void PrintTo(const VariantCase& c, std::ostream* out)
{
    *out << c.label;
}

class GssapiKexVariants : public GssapiKexPair, public testing::WithParamInterface<VariantCase> {};

TEST_P(GssapiKexVariants, BothSidesAgreeAndTheMicStandsInForTheSignature)
{
    const VariantCase& c = GetParam();
    if (c.groupExchange)
        LoadPrimes();
    const char* hostKeyAlgorithm = "null";
    if (c.serverHostKey) {
        // The server method finds its host key in the process-wide cache by algorithm name. A key
        // already there is kept rather than replaced.
        if (!SSH2::FindCachedKey("ssh-ed25519")) {
            SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
            ASSERT_NE(nullptr, key);
            ASSERT_NE(nullptr, key->Generate(256, nullptr));
            SSH2::CachePrivateKey(key);
        }
        hostKeyAlgorithm = "ssh-ed25519";
    }
    const std::string name = c.groupExchange ? kGexKerberos : kGroup1Kerberos;
    KexEnd *clientEnd, *serverEnd;
    SSH2::IKexMethod* client = Make(name, false, GssSettings(), &clientEnd, hostKeyAlgorithm);
    SSH2::IKexMethod* server = Make(name, true, GssSettings(), &serverEnd, hostKeyAlgorithm);
    ASSERT_TRUE(client && server);
    // The server is started first, so it is ready for the message the client sends from its own
    // Start.
    server->Start();
    client->Start();
    // An error message from the server is read and changes nothing.
    EXPECT_TRUE(Deliver(client, std::string("\x22\0\0\0\0\0\0\0\0\0\0\0\x03" "bad\0\0\0\0", 20)));

    std::vector<unsigned char> types;
    // The hook changes nothing; it notes the type byte of each payload in the order of delivery,
    // for the comparison with `expected` below.
    Run(client, clientEnd, server, serverEnd, [&](bool, std::string& payload) { types.push_back(payload[0]); });

    EXPECT_TRUE(clientEnd->disconnects.empty()) << clientEnd->disconnects[0].text;
    EXPECT_TRUE(serverEnd->disconnects.empty()) << serverEnd->disconnects[0].text;
    EXPECT_EQ(1, clientEnd->kexComplete);
    EXPECT_EQ(1, clientEnd->newKeys);
    // The host key is not put up for checking even in the variant where the server sends one,
    // because the MIC has already vouched for the server.
    EXPECT_EQ(0, clientEnd->hostKeyChecks);
    EXPECT_EQ(1, serverEnd->kexComplete);
    EXPECT_EQ(1, serverEnd->newKeys);
    ExpectSameKeys(client, server);

    // Types 40 and 41 ask for and send the group, 30 is the client's INIT, 33 the host key and 32
    // COMPLETE. Group exchange therefore gives 40, 41, 30, 32, and the fixed group with a host key
    // gives 30, 33, 32.
    std::vector<unsigned char> expected;
    if (c.groupExchange)
        expected = {40, 41};
    expected.push_back(30);
    if (c.serverHostKey)
        expected.push_back(33);
    expected.push_back(32);  // Kerberos finishes in one round
    EXPECT_EQ(expected, types);

    VUnknownPointer<IUserContext> context(static_cast<IUserContext*>(client->GetUserContext()));
    ASSERT_NE(nullptr, context);
    EXPECT_TRUE(context->IsComplete());
    // Drops the test's own reference now, so that TearDown releases the last holders.
    context.Reset();
    EXPECT_TRUE(clientEnd->HasLine("GSS  : Not requesting any delegation"));
    EXPECT_TRUE(clientEnd->HasLine("GSS  : [" + std::string(c.groupExchange ? "Kerberos (Group Exchange)"
                                                                              : "Kerberos") +
                                   "] SPN : host@localhost"));
    EXPECT_TRUE(clientEnd->HasLine("GSS  : The delegation request failed; credentials will not be forwardable."));
    EXPECT_TRUE(serverEnd->HasLine("GSS  : The delegation request failed, credentials will not be forwardable."));
    // The cache outlives the test, so the key made above would otherwise be found by later ones.
    SSH2::ClearKeyCache();
}

const VariantCase kVariants[] = {
    {"FixedGroup", false, false},
    {"GroupExchange", true, false},
    {"FixedGroupWithHostKey", false, true},
};
// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kerberos, GssapiKexVariants, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.label; });

// Offset of the MIC's last byte in a KEXGSS_COMPLETE payload.
size_t MicEnd(const std::string& payload)
{
    // Str reads f and then the MIC, each behind a four-byte length and after the type byte. With
    // an f of 129 bytes and a MIC of 28, the last MIC byte is at 1 + 4 + 129 + 4 + 28 - 1 = 165.
    sshtest::Sent s(payload);
    std::string f = s.Str();
    std::string mic = s.Str();
    return 1 + 4 + f.size() + 4 + mic.size() - 1;
}

TEST_F(GssapiKexPair, TamperedMicOrHashEndsTheClientsExchange)
{
    // Offset 10 lies inside f: the type takes byte 0, the length bytes 1 to 4, and the value
    // starts at 5. Both changes leave the lengths intact, so the message still parses and the
    // failure comes from verifying the MIC.
    struct Case {
        const char* label;
        std::function<void(std::string&)> change;
    } cases[] = {
        {"MIC byte", [](std::string& p) { p[MicEnd(p)] ^= 1; }},
        // A changed f gives another K and H, so the MIC no longer covers it.
        {"f byte", [](std::string& p) { p[10] ^= 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KexEnd *clientEnd, *serverEnd;
        SSH2::IKexMethod* client = Make(kGroup1Kerberos, false, GssSettings(), &clientEnd);
        SSH2::IKexMethod* server = Make(kGroup1Kerberos, true, GssSettings(), &serverEnd);
        ASSERT_TRUE(client && server);
        server->Start();
        client->Start();
        Run(client, clientEnd, server, serverEnd, [&](bool toClient, std::string& payload) {
            // Only COMPLETE on its way to the client is altered; the INIT reaches the server as it
            // was sent.
            if (toClient && payload[0] == 32)
                c.change(payload);
        });
        ASSERT_EQ(1u, clientEnd->disconnects.size());
        EXPECT_EQ(11u, clientEnd->disconnects[0].reason);
        EXPECT_EQ(kStatusGssapiFailure, clientEnd->disconnects[0].code) << clientEnd->disconnects[0].text;
        // A client that cannot verify the MIC must neither report the exchange as complete nor
        // switch to the new keys.
        EXPECT_EQ(0, clientEnd->kexComplete);
        EXPECT_EQ(0, clientEnd->newKeys);
    }
}

TEST_F(GssapiKexPair, ServerInitBeforeItsFqdnIsKnownWaitsForTheName)
{
    // The resolver is a process-wide setting, so the earlier one is remembered and put back at the
    // end, before the local one goes out of scope.
    IHostnameResolver* previous = SSH2::GetHostnameResolver();
    VUnknownPointer<HeldResolver> resolver(new HeldResolver);
    SSH2::SetHostnameResolver(resolver);
    GssSettings serverGss;
    // The server's service name depends on its own host name here, so it cannot acquire its
    // credentials until the resolver has answered.
    serverGss.spn = "host@$(FQDN)";
    KexEnd *clientEnd, *serverEnd;
    SSH2::IKexMethod* client = Make(kGroup1Kerberos, false, GssSettings(), &clientEnd);
    SSH2::IKexMethod* server = Make(kGroup1Kerberos, true, serverGss, &serverEnd);
    ASSERT_TRUE(client && server);
    server->Start();
    client->Start();
    // Run returns although the exchange is unfinished: the server has taken the INIT but sends
    // nothing, which counts as silence.
    Run(client, clientEnd, server, serverEnd);
    // The INIT is parked: no answer yet.
    EXPECT_EQ(1u, resolver->sinks.size());
    EXPECT_EQ(0, serverEnd->kexComplete);
    EXPECT_TRUE(serverEnd->disconnects.empty());

    // The answer reaches the server within this call and lets it go on with the parked INIT. The
    // second Run then carries its reply to the client.
    resolver->Answer("localhost");
    Run(client, clientEnd, server, serverEnd);
    EXPECT_EQ("host@localhost", std::string(dynamic_cast<SSH2::GssapiDiffieHellmanGroup1*>(server)->GetSpn().GetString()));
    EXPECT_EQ(1, serverEnd->kexComplete);
    EXPECT_EQ(1, clientEnd->newKeys);
    EXPECT_TRUE(clientEnd->disconnects.empty());
    ExpectSameKeys(client, server);
    SSH2::SetHostnameResolver(previous);
}

TEST_F(GssapiKexPair, ServerAvailabilityWithFqdnIsPendingUntilTheLookUpEnds)
{
    IHostnameResolver* previous = SSH2::GetHostnameResolver();
    VUnknownPointer<HeldResolver> resolver(new HeldResolver);
    SSH2::SetHostnameResolver(resolver);
    GssSettings gss;
    gss.spn = "host@$(FQDN)";
    // `include` is the verdict the method has to pass to its transport once the look-up is over. A
    // failed look-up and a name without a key both leave the method out, and neither disconnects.
    struct Case {
        const char* answer;
        uint32_t status;
        bool include;
    } cases[] = {
        {"localhost", 0, true},
        {"", 0xE1040005u, false},         // look-up failed
        {"nosuch.tarnwick.example", 0, false},  // no key for that name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        KexEnd* end;
        SSH2::IKexMethod* server = Make(kGroup1Kerberos, true, gss, &end);
        ASSERT_NE(nullptr, server);
        EXPECT_EQ(SSH2::IKexMethod::kPending, server->CheckAvailability());
        // Exactly one look-up per case: Answer emptied the list in the round before.
        ASSERT_EQ(1u, resolver->sinks.size());
        resolver->Answer(c.answer, c.status);
        // A pending check has to be settled by exactly one filter call that names the method, or
        // the transport could not tell which method the verdict is for.
        ASSERT_EQ(1u, end->filters.size());
        EXPECT_EQ(kGroup1Kerberos, end->filters[0].first);
        EXPECT_EQ(c.include, end->filters[0].second);
        EXPECT_EQ(!c.include, end->HasLine("GSS  : [Kerberos] Disabling gss mechanism"));
        EXPECT_TRUE(end->disconnects.empty());
    }
    SSH2::SetHostnameResolver(previous);
}

// The provider's own file or the Kerberos library under it.
bool ProviderMapped()
{
    return twtest::LibraryMapped("libgssapi_krb5.so") || twtest::LibraryMapped("libkrb5.so");
}

TEST_F(GssapiKexPair, TheProviderIsMappedOnlyWhileAMethodOrItsContextNeedsIt)
{
    // SetUpTestSuite took a hold on the library. While that exists the provider stays mapped
    // whatever the methods do, so it is given up here and taken again on the last line.
    FreeGssapiLibrary();  // the suite's hold
    ASSERT_FALSE(ProviderMapped());

    // Without a ticket the check leaves the method out, and once the
    // transport drops the method nothing keeps the provider.
    ASSERT_TRUE(realm_->Kdestroy());
    KexEnd* end;
    SSH2::IKexMethod* check = Make(kGroup1Kerberos, false, GssSettings(), &end);
    ASSERT_NE(nullptr, check);
    EXPECT_EQ(SSH2::IKexMethod::kUnavailable, check->CheckAvailability());
    EXPECT_TRUE(end->HasLine("GSS  : [Kerberos] Disabling gss mechanism"));
    EXPECT_TRUE(ProviderMapped());
    // Stands in for the transport dropping its methods. The provider may be unmapped only after
    // the last of them has gone.
    TearDown();
    EXPECT_FALSE(ProviderMapped());

    // With a ticket the next check loads it again, and the exchange runs.
    ASSERT_TRUE(realm_->Kinit());
    check = Make(kGroup1Kerberos, false);
    ASSERT_NE(nullptr, check);
    EXPECT_EQ(SSH2::IKexMethod::kAvailable, check->CheckAvailability());
    KexEnd *clientEnd, *serverEnd;
    SSH2::IKexMethod* client = Make(kGroup1Kerberos, false, GssSettings(), &clientEnd);
    SSH2::IKexMethod* server = Make(kGroup1Kerberos, true, GssSettings(), &serverEnd);
    ASSERT_TRUE(client && server);
    server->Start();
    client->Start();
    Run(client, clientEnd, server, serverEnd);
    EXPECT_TRUE(clientEnd->disconnects.empty());
    EXPECT_EQ(1, clientEnd->newKeys);
    ExpectSameKeys(client, server);

    // The user authentication that follows keeps the exchange's context.
    VUnknownPointer<IUserContext> context(static_cast<IUserContext*>(client->GetUserContext()));
    ASSERT_NE(nullptr, context);
    // The methods, ends and configurations are gone after this, so `context` alone keeps the
    // provider mapped.
    TearDown();
    EXPECT_TRUE(ProviderMapped());
    const uint8_t data[] = {1, 2, 3};
    const uint8_t* mic = nullptr;
    uint32_t micLength = 0;
    // Calling into the provider shows that the context still works, not merely that the library is
    // still mapped. The MIC is handed back through the same context, so that has to happen before
    // the Reset below.
    EXPECT_TRUE(context->GetMic(data, sizeof data, &mic, &micLength)) << context->GetLastError().GetText();
    context->FreeMic(micLength, mic);
    context.Reset();
    EXPECT_FALSE(ProviderMapped());
    GetGssapiLibrary();
}

TEST_F(GssapiKexPair, AvailabilityFollowsTheMethodTextTicketAndCredentials)
{
    struct Case {
        const char* label;
        bool server;
        const char* method;
        const char* spn;
        bool ticket;
        // Compared with the result of CheckAvailability: 0 means the method may be offered, 1 that
        // it is left out, which also has to be logged.
        int expected;
    } cases[] = {
        {"client auto-detect", false, "auto-detect", "host@localhost", true, 0},
        {"client gssapi", false, "gssapi", "host@localhost", true, 0},
        {"client other text", false, "sspi", "host@localhost", true, 1},
        {"client empty text", false, "", "host@localhost", true, 1},
        {"client without ticket", false, "auto-detect", "host@localhost", false, 1},
        {"client unknown service", false, "auto-detect", "host@nosuch.tarnwick.example", true, 1},
        {"server with keytab entry", true, "auto-detect", "host@localhost", true, 0},
        {"server without keytab entry", true, "auto-detect", "host@nosuch.tarnwick.example", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set anew for each case, since the one before may have destroyed the ticket. The client
        // cases depend on it; the server cases turn on whether the keytab has an entry for the
        // service name.
        if (c.ticket)
            ASSERT_TRUE(realm_->Kinit());
        else
            ASSERT_TRUE(realm_->Kdestroy());
        GssSettings gss;
        gss.method = c.method;
        gss.spn = c.spn;
        KexEnd* end;
        SSH2::IKexMethod* method = Make(kGroup1Kerberos, c.server, gss, &end);
        ASSERT_NE(nullptr, method);
        EXPECT_EQ(c.expected, method->CheckAvailability());
        EXPECT_EQ(c.expected != 0, end->HasLine("GSS  : [Kerberos] Disabling gss mechanism"));
        EXPECT_TRUE(end->disconnects.empty());
    }
}

TEST_F(GssapiKexPair, DelegationModeDecidesWhetherAForwardableTicketIsPassedOn)
{
    // A forwardable ticket; the service is not marked ok-as-delegate, so
    // only an unconditional request delegates.
    twtest::ProcessResult r = twtest::RunProcess({"kinit", "-f", realm_->user()}, realm_->password() + "\n",
                                                 realm_->env());
    ASSERT_EQ(0, r.exitCode) << r.errors;
    struct Case {
        int mode;
        const char* requested;
        bool delegated;
    } cases[] = {
        {0, "GSS  : Not requesting any delegation", false},
        {1, "GSS  : Requesting limited delegation", false},
        {2, "GSS  : Requesting full delegation", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is given to the client alone. The server keeps the default settings and reports
        // what it received.
        GssSettings gss;
        gss.delegation = c.mode;
        KexEnd *clientEnd, *serverEnd;
        SSH2::IKexMethod* client = Make(kGroup1Kerberos, false, gss, &clientEnd);
        SSH2::IKexMethod* server = Make(kGroup1Kerberos, true, GssSettings(), &serverEnd);
        ASSERT_TRUE(client && server);
        {
#ifdef __SANITIZE_ADDRESS__
            // MIT krb5 keeps part of a delegated credential after its release.
            __lsan::ScopedDisabler keptByTheProvider;
#endif
            // The leak checker ignores what this thread allocates while the guard lives, so the
            // block covers the exchange and nothing after it.
            server->Start();
            client->Start();
            Run(client, clientEnd, server, serverEnd);
        }
        ASSERT_EQ(1, clientEnd->newKeys);
        EXPECT_TRUE(clientEnd->HasLine(c.requested));
        EXPECT_EQ(c.delegated, serverEnd->HasLine("GSS  : The delegation request succeeded."));
        VUnknownPointer<IUserContext> context(static_cast<IUserContext*>(server->GetUserContext()));
        ASSERT_NE(nullptr, context);
        // The server's context has to agree with the log: it holds a passed-on credential only for
        // mode 2.
        EXPECT_EQ(c.delegated, context->IsDelegated());
    }
}

TEST_F(GssapiKexPair, AutoDetectSkipsAMechanismTheProviderDoesNotListButGssapiTriesIt)
{
    SSH2::GssapiMechanism unlisted;
    unlisted.oid = "1.3.6.1.4.1.99999.7";
    unlisted.methodName = SSH2::GssapiKexMethodName(unlisted.oid.GetString(), false);
    unlisted.displayName = unlisted.oid;
    // The case depends on the provider not listing this OID; if it did, "auto-detect" would try it
    // too.
    ASSERT_FALSE(IsGssapiMechanismAvailable(unlisted.oid.GetString()));
    struct Case {
        const char* method;
        // Both settings end as unavailable, so the result alone cannot tell them apart. The
        // delegation line in the log does: it is written only when a context was really put to
        // work.
        bool tried;  // a context was asked for credentials or a token
    } cases[] = {{"auto-detect", false}, {"gssapi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        KexEnd* end = new KexEnd(false);
        ends_.emplace_back(end);
        // Built directly, because CreateKexMethod knows only registered mechanisms. The transport
        // therefore has to be set by hand before the configuration.
        auto* method = new SSH2::GssapiDiffieHellmanGroup1(unlisted);
        methods_.emplace_back(method);
        method->SetTransport(end);
        GssSettings gss;
        gss.method = c.method;
        GssTransportConfig* config = new GssTransportConfig(sshtest::TransportSettings(), gss);
        configs_.emplace_back(config);
        ASSERT_TRUE(method->SetConfiguration(config));
        EXPECT_EQ(SSH2::IKexMethod::kUnavailable, method->CheckAvailability());
        EXPECT_TRUE(end->HasLine("GSS  : [1.3.6.1.4.1.99999.7] Disabling gss mechanism"));
        EXPECT_EQ(c.tried, end->HasLine("GSS  : Not requesting any delegation"));
        // A failed attempt must not leave a half-made context behind for user authentication to
        // pick up.
        EXPECT_EQ(nullptr, method->GetUserContext());
    }
}

TEST_F(GssapiKexPair, ARefusedSpnTemplateFailsTheConfiguration)
{
    KexEnd* end = new KexEnd(false);
    ends_.emplace_back(end);
    // Make is not used here because it expects SetConfiguration to succeed.
    SSH2::IKexMethod* method = SSH2::CreateKexMethod(kGroup1Kerberos.c_str(), end);
    ASSERT_NE(nullptr, method);
    methods_.emplace_back(method);
    GssSettings gss;
    gss.refuseSpn = true;
    GssTransportConfig* config = new GssTransportConfig(sshtest::TransportSettings(), gss);
    configs_.emplace_back(config);
    EXPECT_FALSE(method->SetConfiguration(config));
}

TEST_F(GssapiKexPair, ClientSpnTakesTheSessionsHostAndPort)
{
    GssSettings gss;
    // The placeholders are already replaced when the configuration has been set; the method is
    // never started.
    gss.spn = "host/$(HOST):$(PORT)";
    SSH2::IKexMethod* method = Make(kGroup1Kerberos, false, gss);
    ASSERT_NE(nullptr, method);
    // TransportSettings' defaults: 127.0.0.1, port 22.
    EXPECT_EQ("host/127.0.0.1:22",
              std::string(dynamic_cast<SSH2::GssapiDiffieHellmanGroup1*>(method)->GetSpn().GetString()));
}

struct FaultCase {
    const char* label;
    bool groupExchange;
    bool server;
    std::string payload;
    uint32_t reason;
    uint32_t code;
    const char* named;  // the message named in the text, when any
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.label;
}

class GssapiKexFaults : public GssapiKexPair, public testing::WithParamInterface<FaultCase> {};

TEST_P(GssapiKexFaults, MessageOnTheWrongSideOrOutOfTurnDisconnects)
{
    const FaultCase& c = GetParam();
    KexEnd* end;
    SSH2::IKexMethod* method = Make(c.groupExchange ? kGexKerberos : kGroup1Kerberos, c.server, GssSettings(), &end);
    ASSERT_NE(nullptr, method);
    // Only a server is started. A client is left as it is, so no INIT has gone out and a COMPLETE
    // reaches it before its turn.
    if (c.server)
        method->Start();
    // True even though the message is refused: the method recognised it and dealt with it by
    // disconnecting.
    EXPECT_TRUE(Deliver(method, c.payload));
    ASSERT_EQ(1u, end->disconnects.size());
    EXPECT_EQ(c.reason, end->disconnects[0].reason);
    EXPECT_EQ(c.code, end->disconnects[0].code) << end->disconnects[0].text;
    if (c.named) {
        EXPECT_NE(std::string::npos, end->disconnects[0].text.find(c.named)) << end->disconnects[0].text;
    }
    EXPECT_EQ(0, end->kexComplete);
}

// Type 30, a one-byte token "x" and e = 5, which makes 1 + 4 + 1 + 4 + 1 = 11 bytes. The length is
// passed explicitly because the literal contains zero bytes. It is defined ahead of kFaults, whose
// initialiser copies it.
const std::string kInitPayload("\x1e\0\0\0\x01x\0\0\0\x01\x05", 11);
// Messages for the wrong side, or ahead of the step they belong to, end with reason 2 in most
// rows. The CONTINUE without a context ends with 11, and so does the last row, where the message
// is in order but GSSAPI rejects the token "x".
const FaultCase kFaults[] = {
    {"InitToClient", false, false, kInitPayload, 2, 0xE1100045, "SSH_MSG_KEXGSS_INIT"},
    {"CompleteToServer", false, true, std::string("\x20\0\0\0\x01\x05", 6), 2, 0xE1100045,
     "SSH_MSG_KEXGSS_COMPLETE"},
    {"CompleteBeforeClientInit", false, false, std::string("\x20\0\0\0\x01\x05\0\0\0\x01m\0", 12), 2,
     0xE1100045, "SSH_MSG_KEXGSS_COMPLETE"},
    {"GroupRequestToClient", true, false, std::string("\x28\0\0\x08\0\0\0\x08\0\0\0\x20\0", 13), 2, 0xE1100045,
     "SSH_MSG_KEXGSS_GROUPREQ"},
    {"ContinueBeforeServerContext", false, true, std::string("\x1f\0\0\0\x01x", 6), 11, 0xE11000A5, nullptr},
    {"InitBeforeGroup", true, true, kInitPayload, 2, 0xE1100046, "SSH_MSG_KEXGSS_INIT"},
    {"TokenThatIsNoToken", false, true, kInitPayload, 11, kStatusGssapiFailure, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Kerberos, GssapiKexFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// The server's KEXGSS_ERROR is read past and changes nothing: the client
// still waits for the exchange to go on.
TEST_F(GssapiKexPair, ErrorMessageFromTheServerChangesNothing)
{
    KexEnd* end;
    SSH2::IKexMethod* method = Make(kGroup1Kerberos, false, GssSettings(), &end);
    ASSERT_NE(nullptr, method);
    method->Start();
    // Start has already sent the INIT, so the count is compared with this value and not with zero.
    size_t sentBefore = end->sent.size();
    // Type 34 with major status 13 and minor status 7, then the text "oops" and the language tag
    // "en", each behind its length: 9 bytes here and 14 in the next line.
    std::string error("\x22\0\0\0\x0d\0\0\0\x07", 9);
    error += std::string("\0\0\0\x04oops\0\0\0\x02en", 14);
    EXPECT_TRUE(Deliver(method, error));
    EXPECT_TRUE(end->disconnects.empty());
    EXPECT_EQ(sentBefore, end->sent.size());
    EXPECT_EQ(0, end->kexComplete);
    EXPECT_TRUE(end->HasLine("RECV : KEXGSS_ERROR"));
}

// ---- Our own server transport

TEST_F(GssapiKexPair, OwnServerTransportCompletesBothVariantsAndRekeys)
{
    LoadPrimes();
    // The server transport signs nothing with this key in a GSSAPI exchange, but having it cached
    // makes the server send it, which the HOSTKEY line below relies on.
    SSH2::PrivateKey* key = SSH2::CreatePrivateKey("ssh-ed25519");
    ASSERT_NE(nullptr, key);
    ASSERT_NE(nullptr, key->Generate(256, nullptr));
    SSH2::CachePrivateKey(key);
    for (const std::string& kex : {kGroup1Kerberos, kGexKerberos}) {
        SCOPED_TRACE(kex);
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the system picks a free one; getsockname below reads it
        // back for the client's settings.
        ASSERT_EQ(0, bind(listener, (sockaddr*)&address, sizeof address));
        ASSERT_EQ(0, listen(listener, 1));
        // Client and server share this thread. A blocking accept would stop the event loop that
        // the client needs in order to connect.
        fcntl(listener, F_SETFL, O_NONBLOCK);
        socklen_t length = sizeof address;
        getsockname(listener, (sockaddr*)&address, &length);

        sshtest::TransportSettings settings;
        settings.port = ntohs(address.sin_port);
        settings.kex = kex;
        settings.hostKeys = "ssh-ed25519";
        VUnknownPointer<GssTransportConfig> serverConfig(new GssTransportConfig(settings, GssSettings()));
        VUnknownPointer<sshtest::TransportSinkRecorder> serverSink(new sshtest::TransportSinkRecorder());
        VUnknownPointer<sshtest::LoopbackServerTransport> server(new sshtest::LoopbackServerTransport());
        server->SetDebugLevel(3);
        {
            sshtest::CurrentLogin() = {"someone", ""};
            // The prompt is set to reject, so if the host key were ever put to the user the login
            // would fail.
            sshtest::ClientRun run(settings, sshtest::ScriptedHostKeyPrompt::kReject);
            GssTransportConfig* config = new GssTransportConfig(settings, GssSettings());
            // The replacement has to happen before Connect, which starts using the configuration.
            run.config = config;
            run.Connect();
            int fd = -1;
            twtest::PumpUntil(
                [&] {
                    // The condition is evaluated again and again while events are pumped; once a
                    // descriptor is there, accept is not called a second time.
                    if (fd < 0)
                        fd = accept(listener, nullptr, nullptr);
                    return fd >= 0;
                },
                5000);
            ASSERT_GE(fd, 0);
            VUnknownPointer<VSelectSocket> socket(new VSelectSocket(GetQtSelector()));
            ASSERT_TRUE(socket->Attach(fd));
            server->Connect(socket, serverSink, serverConfig);
            // Gives up the test's reference, leaving the socket to the server transport.
            socket.Reset();

            ASSERT_TRUE(run.WaitForLogin(1, 20000)) << run.sink->disconnectText << "\n" << run.Lines();
            EXPECT_TRUE(run.prompt->codes.empty());
            EXPECT_TRUE(run.sink->HasLine("RECV : KEXGSS_HOSTKEY")) << run.Lines();
            // A rekey from the server runs a second exchange on new objects.
            server->StartRekey();
            // The first NEWKEYS belongs to the login, the second to the rekey. Waiting for at
            // least two and then requiring exactly two also catches a rekey that repeats itself.
            twtest::PumpUntil([&] { return run.sink->CountLines("RECV : NEWKEYS") >= 2; }, 10000);
            EXPECT_EQ(2, run.sink->CountLines("RECV : NEWKEYS")) << run.Lines();
            EXPECT_EQ(2, run.sink->CountLines("RECV : KEXGSS_COMPLETE"));
            EXPECT_FALSE(run.sink->disconnected) << run.sink->disconnectText;
        }
        server->Close(true);
        // The client run has ended with the block above. The server's sink has to report the close
        // before the transport and then the objects it was given are released.
        twtest::PumpUntil([&] { return serverSink->disconnected; }, 3000);
        server.Reset();
        serverConfig.Reset();
        serverSink.Reset();
        close(listener);
    }
    SSH2::ClearKeyCache();
}

// ---- Against sshd

class GssapiKexSshd : public GssapiKexPair {
protected:
    // Turns on key exchange and user authentication by GSSAPI. The strict acceptor check is off so
    // that sshd takes any key in its keytab, as the realm's service is host@localhost whatever
    // this machine is called. The algorithm names end at the hyphen; sshd adds the mechanism's
    // suffix itself.
    twtest::SshdOptions Options(std::vector<std::string> hostKeyTypes)
    {
        twtest::SshdOptions options;
        options.hostKeyTypes = hostKeyTypes;
        options.configLines = {"GSSAPIAuthentication yes", "GSSAPIKeyExchange yes", "GSSAPIStrictAcceptorCheck no",
                               "GSSAPIKexAlgorithms gss-gex-sha1-,gss-group1-sha1-"};
        options.env = realm_->env();
        return options;
    }
    static sshtest::TransportSettings Settings(const twtest::SshdPeer& sshd, const std::string& kex)
    {
        sshtest::TransportSettings settings;
        settings.host = sshd.host();
        settings.port = (uint16_t)sshd.port();
        settings.kex = kex;
        // "null" comes first, so the client prefers to go without a host key where the server
        // offers that.
        settings.hostKeys = "null,ssh-ed25519";
        return settings;
    }
    // Swaps in a configuration with GSSAPI settings but the same transport settings. Call it
    // before Connect.
    static void UseGss(sshtest::ClientRun& run, const GssSettings& gss = GssSettings())
    {
        GssTransportConfig* config = new GssTransportConfig(run.config->settings, gss);
        run.config = config;
    }
};

TEST_F(GssapiKexSshd, BothMethodsCompleteWithoutAHostKeyPrompt)
{
    twtest::SshdPeer sshd(Options({"ed25519"}));
    TW_START_PEER_OR_SKIP(sshd);
    for (const std::string& kex : {kGroup1Kerberos, kGexKerberos}) {
        SCOPED_TRACE(kex);
        sshtest::CurrentLogin() = {sshd.user(), ""};
        sshtest::ClientRun run(Settings(sshd, kex), sshtest::ScriptedHostKeyPrompt::kReject);
        UseGss(run);
        run.Connect();
        ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines() << sshd.Log();
        // The probe is answered only once both directions are encrypted, so an answer of any kind
        // proves that the keys agree with sshd's.
        EXPECT_EQ(51, sshtest::LastLogin()->answers[0]);  // USERAUTH_FAILURE: keys are in use
        EXPECT_TRUE(run.prompt->codes.empty());
        VString negotiated;
        ASSERT_TRUE(run.transport->GetNegotiatedKex(&negotiated));
        EXPECT_EQ(kex, negotiated.GetString());
        EXPECT_TRUE(sshd.LogContains("kex: algorithm: " + kex)) << sshd.Log();
        EXPECT_TRUE(run.sink->HasLine("RECV : KEXGSS_COMPLETE")) << run.Lines();
        // The transport hands out the context of the finished exchange, ready for user
        // authentication.
        VUnknownPointer<IUserContext> context(static_cast<IUserContext*>(run.transport->GetKexUserContext()));
        ASSERT_NE(nullptr, context);
        EXPECT_TRUE(context->IsComplete());
    }
}

TEST_F(GssapiKexSshd, NullHostKeyWhenTheServerHasNone)
{
    // With GSSAPIKeyExchange, sshd runs without any host key and offers
    // only "null".
    twtest::SshdOptions options = Options({});
    // Naming a file that does not exist keeps sshd from falling back to the machine's default host
    // keys.
    options.configLines.push_back("HostKey /nonexistent/tw-no-host-key");
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    sshtest::CurrentLogin() = {sshd.user(), ""};
    sshtest::ClientRun run(Settings(sshd, kGroup1Kerberos), sshtest::ScriptedHostKeyPrompt::kReject);
    UseGss(run);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines() << sshd.Log();
    VString hostKey;
    ASSERT_TRUE(run.transport->GetNegotiatedHostKeyAlgorithm(&hostKey));
    EXPECT_STREQ("null", hostKey.GetString());
    EXPECT_TRUE(run.prompt->codes.empty());
}

TEST_F(GssapiKexSshd, WithoutATicketFallsBackToEcdhSilently)
{
    twtest::SshdPeer sshd(Options({"ed25519"}));
    TW_START_PEER_OR_SKIP(sshd);
    // Without a ticket both GSSAPI methods fail their availability check, so only the last name in
    // the list below is left to negotiate.
    ASSERT_TRUE(realm_->Kdestroy());
    sshtest::CurrentLogin() = {sshd.user(), ""};
    // This exchange proves the server by its host key, so unlike in the other tests the prompt has
    // to accept.
    sshtest::ClientRun run(Settings(sshd, kGroup1Kerberos + "," + kGexKerberos + ",ecdh-sha2-nistp256"),
                           sshtest::ScriptedHostKeyPrompt::kAccept);
    UseGss(run);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines() << sshd.Log();
    VString negotiated, hostKey;
    ASSERT_TRUE(run.transport->GetNegotiatedKex(&negotiated));
    EXPECT_STREQ("ecdh-sha2-nistp256", negotiated.GetString());
    ASSERT_TRUE(run.transport->GetNegotiatedHostKeyAlgorithm(&hostKey));
    EXPECT_STREQ("ssh-ed25519", hostKey.GetString());
    EXPECT_TRUE(run.sink->HasLine("GSS  : [Kerberos] Disabling gss mechanism")) << run.Lines();
    // The fallback may be logged, but must not reach the user as an error.
    EXPECT_TRUE(run.prompt->errors.empty());
    EXPECT_TRUE(sshd.LogContains("kex: algorithm: ecdh-sha2-nistp256")) << sshd.Log();
}

TEST_F(GssapiKexSshd, FqdnOfThePeerCompletesTheSpn)
{
    twtest::SshdPeer sshd(Options({"ed25519"}));
    TW_START_PEER_OR_SKIP(sshd);
    // 127.0.0.1 has to be "localhost" by reverse look-up for the keytab's
    // service principal to match.
    twtest::ProcessResult hosts = twtest::RunProcess({"getent", "hosts", "127.0.0.1"});
    if (hosts.output.find("localhost") == std::string::npos)
        TW_SKIP_WITHOUT_PEER("127.0.0.1 does not resolve to localhost here");
    GssSettings gss;
    gss.spn = "host@$(FQDN)";
    // The transport looks the peer up through the library's resolver.
    IHostnameResolver* previous = SSH2::GetHostnameResolver();
    // A real look-up is wanted here, in place of the held answers used in the tests without a
    // network.
    SSH2::SetHostnameResolver(GetProcessResolver());
    sshtest::CurrentLogin() = {sshd.user(), ""};
    sshtest::ClientRun run(Settings(sshd, kGroup1Kerberos), sshtest::ScriptedHostKeyPrompt::kReject);
    UseGss(run, gss);
    run.Connect();
    ASSERT_TRUE(run.WaitForLogin()) << run.sink->disconnectText << "\n" << run.Lines() << sshd.Log();
    EXPECT_TRUE(run.sink->HasLine("GSS  : SPN : host@localhost")) << run.Lines();
    // The method was held back as pending until the name arrived, and only then admitted to the
    // negotiation.
    EXPECT_TRUE(run.sink->HasLine("Kex filter " + kGroup1Kerberos + " completes: INCLUDE")) << run.Lines();
    SSH2::SetHostnameResolver(previous);
}

}  // namespace
