// Group exchange driven directly, without a connection: the request form
// each server gets, the sizes of a received prime, and the bounds the server
// side chooses a group within.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_kex_transport.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/library_startup.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/transport/remote_capabilities.h"
#include "transport_test_doubles.h"

namespace {

using sshtest::Deliver;
using sshtest::RecordingKexTransport;
using sshtest::Sent;

const char kSha256[] = "diffie-hellman-group-exchange-sha256";

// `bytes` bytes of a stand-in prime beginning with `first` (odd, all ones after).
std::string PrimeBytes(size_t bytes, unsigned char first = 0xC7)
{
    // The default first byte has its top bit set, so the number has exactly bytes * 8 bits: 256
    // bytes give 2048. A first byte of 0x01 adds a single bit, so 1025 bytes give 1024 * 8 + 1 =
    // 8193. `bytes` must be at least 1, as bytes - 1 is unsigned.
    return std::string(1, (char)first) + std::string(bytes - 1, '\xff');
}

// Encodes an SSH string: a four-byte big-endian length, then the bytes. Str("\x02") yields 00 00
// 00 01 02, which also reads as the mpint 2.
std::string Str(const std::string& s)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)(s.size() >> shift);
    return out + s;
}

std::string U32(uint32_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)(v >> shift);
    return out;
}

// The library is started once for the suite. A test builds a method on a recording end with Make,
// calls Start, feeds it messages with Deliver, then looks at what the end recorded as sent or as a
// disconnect.
class GroupExchange : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VReportMessageParams result;
        SSH2::Initialize(&result);
    }
    static void TearDownTestSuite() { SSH2::Uninitialize(); }
    void TearDown() override
    {
        // Methods go first, because each was handed plain pointers to its end and its
        // configuration and may still use them while it is destroyed.
        m_methods.clear();
        m_ends.clear();
        m_configs.clear();
    }

    // Returns a borrowed pointer; the fixture's vectors hold the method, its end and its
    // configuration until TearDown. `*endOut` is written on success alone, so callers check the
    // result before they touch the end.
    SSH2::IKexMethod* Make(bool server, uint32_t capabilities, const sshtest::TransportSettings& settings,
                           RecordingKexTransport** endOut)
    {
        RecordingKexTransport* end = new RecordingKexTransport(server);
        end->capabilities = capabilities;
        m_ends.emplace_back(end);
        SSH2::IKexMethod* method = SSH2::CreateKexMethod(kSha256, end);
        EXPECT_NE(nullptr, method);
        if (!method)
            return nullptr;
        m_methods.emplace_back(method);
        sshtest::PlainTransportConfig* config = new sshtest::PlainTransportConfig(settings);
        m_configs.emplace_back(config);
        EXPECT_TRUE(method->SetConfiguration(config));
        method->SetClientVersion("SSH-2.0-TestClient");
        method->SetServerVersion("SSH-2.0-TestServer");
        method->SetHostKeyAlgorithm("ssh-ed25519");
        *endOut = end;
        return method;
    }

    std::vector<VUnknownPointer<SSH2::IKexMethod>> m_methods;
    std::vector<VUnknownPointer<RecordingKexTransport>> m_ends;
    std::vector<VUnknownPointer<sshtest::PlainTransportConfig>> m_configs;
};

TEST_F(GroupExchange, RequestFormFollowsTheServersCapability)
{
    struct Case {
        uint32_t capabilities;
        // 0x22 is the request with three numbers (minimum, preferred, maximum) and 0x1e the old
        // one, which carries the preferred size alone. The test sets no maximum, so the 8192 is
        // the client's own.
        std::string request;
    } cases[] = {
        {SSH2::kCapNewGexMessages, "\x22" + U32(1024) + U32(3072) + U32(8192)},
        {0, "\x1e" + U32(3072)},
    };
    sshtest::TransportSettings settings;
    settings.gexMinimum = 1024;
    settings.gexPreferred = 3072;
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        SSH2::IKexMethod* method = Make(false, c.capabilities, settings, &end);
        ASSERT_NE(nullptr, method);
        method->Start();
        ASSERT_EQ(1u, end->sent.size());
        EXPECT_EQ(c.request, end->sent[0].bytes) << c.capabilities;
        EXPECT_TRUE(end->disconnects.empty());
    }
}

// The client takes any prime up to 8192 bits, counted from its first
// non-zero byte, and none below the minimum it asked for.
TEST_F(GroupExchange, ReceivedPrimeIsJudgedByItsSize)
{
    // A prime that is too large ends with reason 11, one that is too small with reason 3. The
    // all-zero body has no non-zero byte to count from, so it falls below the minimum just as the
    // 128-byte (1024-bit) prime does.
    struct Case {
        const char* name;
        std::string p;  // mpint body as sent
        uint32_t reason;  // 0: taken, the client sends its e
        uint32_t code;
    } cases[] = {
        {"8192 bits", std::string(1, '\0') + PrimeBytes(1024), 0, 0},
        {"8193 bits", PrimeBytes(1025, 0x01), 11, 0xE110005D},
        {"2048 bits after extra zeros", std::string(3, '\0') + PrimeBytes(256), 0, 0},
        {"below the asked minimum", std::string(1, '\0') + PrimeBytes(128), 3, 0xE110003F},
        {"zero", std::string(4, '\0'), 3, 0xE110003F},
    };
    sshtest::TransportSettings settings;  // minimum 2048
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        SSH2::IKexMethod* method = Make(false, SSH2::kCapNewGexMessages, settings, &end);
        ASSERT_NE(nullptr, method);
        method->Start();
        // Drops the request that Start sent, so that `sent` below holds nothing but the answer to
        // the group.
        end->Take();
        // Message 31 carries p, then the generator 2. Deliver reports true for a refused prime as
        // well: the message was taken, and the refusal shows as a disconnect.
        EXPECT_TRUE(Deliver(method, "\x1f" + Str(c.p) + Str("\x02"))) << c.name;
        if (!c.reason) {
            EXPECT_TRUE(end->disconnects.empty()) << c.name << ": " << end->disconnects[0].text;
            ASSERT_EQ(1u, end->sent.size()) << c.name;
            Sent init = end->sent[0];
            EXPECT_EQ(32, init.Type()) << c.name;
            // e below p, hardly ever more than a few bytes shorter.
            size_t pLength = c.p.size() - c.p.find_first_not_of('\0');
            // For a p of 1024 bytes, e may take 1020 to 1025: up to four fewer when its leading
            // bytes happen to be zero, one more when its top bit is set and the mpint needs a zero
            // in front.
            std::string e = init.Str();
            EXPECT_LE(e.size(), pLength + 1) << c.name;
            EXPECT_GE(e.size() + 4, pLength) << c.name;
            continue;
        }
        ASSERT_EQ(1u, end->disconnects.size()) << c.name;
        EXPECT_EQ(c.reason, end->disconnects[0].reason) << c.name;
        EXPECT_EQ(c.code, end->disconnects[0].code) << c.name << ": " << end->disconnects[0].text;
        EXPECT_TRUE(end->sent.empty()) << c.name;
    }
    RecordingKexTransport* end;
    SSH2::IKexMethod* method = Make(false, SSH2::kCapNewGexMessages, settings, &end);
    method->Start();
    Deliver(method, "\x1f" + Str(std::string(3, '\0') + PrimeBytes(256)) + Str("\x02"));
    EXPECT_TRUE(end->HasLine("RECV : DH Prime is 2048 bits"));
}

// The server widens an old request to 511..8192, caps the maximum at 8192,
// and refuses bounds that do not hold the preferred size.
TEST_F(GroupExchange, ServerChoosesWithinTheAdjustedBounds)
{
    SSH2::DHGexPrimeManager& primes = SSH2::GetGexPrimeManager();
    // Two hex digits make a byte: 128 bytes give 256 digits, a 1024-bit number. It need not be
    // prime, since each case stops at the group message and no exchange is computed with it.
    for (size_t bytes : {128, 256, 512})
        ASSERT_TRUE(primes.AddPrime((unsigned)bytes * 8, "02", VString(std::string(bytes * 2, 'F').c_str()),
                                    nullptr));
    // With sizes 1024, 2048 and 4096 loaded, an old request for 512 gets 1024, the smallest, and
    // one for 10000 gets 4096, the largest. The range 3072 to 3072 holds none of the three.
    struct Case {
        const char* name;
        std::string request;
        unsigned bits;  // of the group sent; 0: refused
        uint32_t code;
        const char* text;
    } cases[] = {
        {"old, 2048", "\x1e" + U32(2048), 2048, 0, ""},
        {"old, 512", "\x1e" + U32(512), 1024, 0, ""},
        {"old, 10000", "\x1e" + U32(10000), 4096, 0, ""},
        {"new, max above 8192", "\x22" + U32(1024) + U32(2048) + U32(10000), 2048, 0, ""},
        {"new, min above n", "\x22" + U32(4096) + U32(2048) + U32(8192), 0, 0xE11000E2,
         "min=4096, preferred=2048, max=8192"},
        {"new, no such size", "\x22" + U32(3072) + U32(3072) + U32(3072), 0, 0xE1100089,
         "No appropriate prime between 3072 and 3072 is available."},
    };
    for (const Case& c : cases) {
        RecordingKexTransport* end;
        // The capability for new messages is set in all cases, including those that deliver the
        // old request: the server goes by the message number it receives.
        SSH2::IKexMethod* method = Make(true, SSH2::kCapNewGexMessages, sshtest::TransportSettings(), &end);
        ASSERT_NE(nullptr, method);
        method->Start();
        EXPECT_TRUE(Deliver(method, c.request)) << c.name;
        if (c.bits) {
            ASSERT_TRUE(end->disconnects.empty()) << c.name << ": " << end->disconnects[0].text;
            ASSERT_EQ(1u, end->sent.size()) << c.name;
            Sent group = end->sent[0];
            EXPECT_EQ(31, group.Type()) << c.name;
            std::string p = group.Str();
            EXPECT_EQ(c.bits / 8 + 1, p.size()) << c.name;  // a zero ahead of the top bit
            continue;
        }
        ASSERT_EQ(1u, end->disconnects.size()) << c.name;
        EXPECT_EQ(11u, end->disconnects[0].reason) << c.name;
        EXPECT_EQ(c.code, end->disconnects[0].code) << c.name;
        EXPECT_NE(std::string::npos, end->disconnects[0].text.find(c.text)) << end->disconnects[0].text;
        EXPECT_TRUE(end->sent.empty()) << c.name;
    }
    primes.Load(nullptr, nullptr);
}

}  // namespace
