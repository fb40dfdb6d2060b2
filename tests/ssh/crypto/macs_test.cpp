/*
 * Checks the SSH2 MACs by name: HMAC values against the openssl command line, and UMAC-64 against
 * known vectors and a DigestContext used directly. Make creates a MAC, the test gives it a key,
 * and a message then runs through UpdateSequence, Update and Final or Verify. Compute bundles that
 * path for whole values, while the tests for piecewise output and checking call the steps
 * themselves. A global environment fills the hasher and MAC registries before the first test.
 */
#include "ssh/crypto/macs.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#include "config/crypto/digest_context.h"
#include "ssh/crypto/hashes.h"
#include "ssh_test_helpers.h"

using namespace sshtest;

namespace {

class MacRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Hashers go in before the MACs, and TearDown clears the two registries in the reverse
        // order.
        SSH2::RegisterBuiltinHashers();
        SSH2::RegisterBuiltinMacs();
    }
    void TearDown() override
    {
        SSH2::ClearMacRegistry();
        SSH2::ClearHasherRegistry();
    }
};

const ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new MacRegistry);

// Takes ownership of the new MAC. An unknown name gives an empty pointer, which the last test
// relies on. A nonzero inbound makes a MAC for checking received packets.
std::unique_ptr<SSH2::Mac> Make(const char* name, int inbound = 0)
{
    return std::unique_ptr<SSH2::Mac>(SSH2::CreateMac(name, inbound));
}

// The sequence number as four big-endian bytes, the form in which it precedes the packet in the
// HMAC input: 0x01020304 becomes 01 02 03 04.
std::string Sequence(uint32_t n)
{
    return std::string{(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
}

// Runs one message through a MAC that already has its key. The sequence number has to come before
// the data, because an HMAC covers the bytes in that order. The 64-byte buffer holds the longest
// MAC here, hmac-sha2-512, so one Final must complete; the result is cut to the bytes it reports.
std::string Compute(SSH2::Mac& mac, uint32_t sequence, const std::string& data)
{
    mac.UpdateSequence(sequence);
    mac.Update(data.data(), (unsigned)data.size());
    unsigned char out[64];
    SSH2::MacResult r = mac.Final(out, sizeof out);
    EXPECT_EQ(r.status, SSH2::MacResult::kComplete);
    return std::string((char*)out, r.count);
}

// The HMAC of `input` by the openssl command line.
std::string OpensslHmac(const char* digest, const std::string& key, const std::string& input)
{
    // The key is passed as hex because it can contain any byte, including zero, which a command
    // line argument cannot carry.
    std::string out = Openssl({"dgst", std::string("-") + digest, "-mac", "HMAC", "-macopt",
                               "hexkey:" + Hex(key)},
                              input);
    // openssl prints a label, then "= " and the hex value. Only the value is kept, and the
    // trailing newline is trimmed so it compares equal to Hex output.
    size_t at = out.find("= ");
    EXPECT_NE(at, std::string::npos) << out;
    std::string hex = out.substr(at + 2);
    while (!hex.empty() && isspace((unsigned char)hex.back()))
        hex.pop_back();
    return hex;
}

// One row per HMAC name. The wire length can be shorter than the digest: hmac-sha1-96 sends the
// first 12 of SHA-1's 20 bytes. The key length is a separate column since it need not equal
// either: hmac-sha2-384 takes 64 key bytes for a 48-byte MAC.
struct HmacCase {
    const char* name;
    const char* digest;   // openssl digest
    unsigned length;      // bytes of the MAC on the wire
    unsigned keyLength;   // GetKeyLength
};

// googletest finds this by argument lookup and prints the name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const HmacCase& c, std::ostream* os) { *os << c.name; }

class HmacKnownAnswer : public ::testing::TestWithParam<HmacCase> {};

// Over the sequence number and the packet, with a key of the natural
// length, a block-sized one and one longer than the block (hashed first).
TEST_P(HmacKnownAnswer, MatchesOpenssl)
{
    const HmacCase& c = GetParam();
    auto probe = Make(c.name);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->GetMacLength(), c.length);
    EXPECT_EQ(probe->GetKeyLength(), c.keyLength);

    const std::string data = Bytes(300, 21);
    // The block is 64 bytes for MD5, SHA-1 and SHA-256 and 128 for SHA-384 and SHA-512, so 64 and
    // 128 cover both block sizes and 200 exceeds either.
    for (unsigned keyLength : {c.keyLength, 64u, 128u, 200u}) {
        const std::string key = Bytes(keyLength, 22 + keyLength);
        auto mac = Make(c.name);
        // SetKey takes no length, so keys of other sizes than GetKeyLength go in through this
        // call.
        mac->SetKeyWithLength(U(key), keyLength);
        std::string expected = OpensslHmac(c.digest, key, Sequence(0x01020304) + data);
        // openssl gives the full digest; a truncated MAC is compared with its first bytes, 24 hex
        // digits for the 12-byte kinds.
        EXPECT_EQ(Hex(Compute(*mac, 0x01020304, data)), expected.substr(0, 2 * c.length))
            << c.name << " key " << keyLength;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Macs, HmacKnownAnswer,
    ::testing::Values(HmacCase{"hmac-sha1", "sha1", 20, 20}, HmacCase{"hmac-sha1-96", "sha1", 12, 20},
                      HmacCase{"hmac-md5", "md5", 16, 16}, HmacCase{"hmac-md5-96", "md5", 12, 16},
                      HmacCase{"hmac-sha2-256", "sha256", 32, 32},
                      HmacCase{"hmac-sha2-384", "sha384", 48, 64},
                      HmacCase{"hmac-sha2-512", "sha512", 64, 64}),
    [](const ::testing::TestParamInfo<HmacCase>& info) {
        std::string name = info.param.name;
        // googletest accepts only letters, digits and underscores in test names, so hmac-sha1-96
        // becomes hmac_sha1_96.
        for (char& ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name;
    });

// The inner hash restarts after each Final: a second message on the same
// object gives what a fresh object gives.
TEST(Macs, ConsecutiveMessagesAreIndependent)
{
    for (const char* name : {"hmac-sha1", "hmac-sha2-512", "hmac-md5", "umac-64@openssh.com"}) {
        auto reused = Make(name);
        const std::string key = Bytes(reused->GetKeyLength(), 30);
        reused->SetKey(U(key));
        // The value is not needed. This message only leaves state in the object that could leak
        // into the next one; it differs from the second in length, content and sequence number.
        Compute(*reused, 3, Bytes(77, 31));
        std::string second = Compute(*reused, 4, Bytes(50, 32));

        auto fresh = Make(name);
        fresh->SetKey(U(key));
        EXPECT_EQ(Hex(second), Hex(Compute(*fresh, 4, Bytes(50, 32)))) << name;
    }
}

TEST(Macs, FinalHandsOutTheValueInPieces)
{
    auto mac = Make("hmac-md5");
    const std::string key = Bytes(16, 33);
    mac->SetKey(U(key));
    mac->UpdateSequence(9);
    mac->Update("abc", 3);
    unsigned char out[16];
    // The first call has room for 5 of the 16 bytes and reports kIncomplete. The next goes on
    // where it stopped and returns the remaining 11, and the joined pieces must equal the whole
    // HMAC.
    SSH2::MacResult r = mac->Final(out, 5);
    EXPECT_EQ(r.status, SSH2::MacResult::kIncomplete);
    EXPECT_EQ(r.count, 5u);
    r = mac->Final(out + 5, 16);
    EXPECT_EQ(r.status, SSH2::MacResult::kComplete);
    EXPECT_EQ(r.count, 11u);
    EXPECT_EQ(Hex(std::string((char*)out, 16)), OpensslHmac("md5", key, Sequence(9) + "abc"));
}

TEST(Macs, VerifyCollectsThenCompares)
{
    const std::string key = Bytes(20, 34), data = Bytes(40, 35);
    auto signer = Make("hmac-sha1");
    signer->SetKey(U(key));
    const std::string value = Compute(*signer, 11, data);

    auto checker = Make("hmac-sha1", 1);
    EXPECT_TRUE(checker->IsInbound());
    checker->SetKey(U(key));
    checker->UpdateSequence(11);
    checker->Update(data.data(), (unsigned)data.size());
    // Verify can be fed the received MAC as it arrives. count is what a call took in: 6 bytes,
    // then the missing 14 of 20. The verdict comes only with the last piece.
    SSH2::MacResult r = checker->Verify(U(value), 6);
    EXPECT_EQ(r.status, SSH2::MacResult::kIncomplete);
    EXPECT_EQ(r.count, 6u);
    r = checker->Verify(U(value) + 6, 14);
    EXPECT_EQ(r.status, SSH2::MacResult::kComplete);
    EXPECT_EQ(r.count, 14u);

    // Any changed byte, first or last, fails; the next packet verifies again.
    for (size_t at : {size_t(0), value.size() - 1}) {
        std::string forged = value;
        // Flipping one bit is enough to differ. The first byte and the last are tried because a
        // comparison that covers too little would miss one of them.
        forged[at] ^= 1;
        // Each attempt has to feed the packet again, since the previous Verify ended that message.
        checker->UpdateSequence(11);
        checker->Update(data.data(), (unsigned)data.size());
        EXPECT_EQ(checker->Verify(U(forged), 20).status, SSH2::MacResult::kFailed);
    }
    checker->UpdateSequence(11);
    checker->Update(data.data(), (unsigned)data.size());
    EXPECT_EQ(checker->Verify(U(value), 20).status, SSH2::MacResult::kComplete);
}

// Servers without "160 bit keys for SHA1 MAC" get 16-byte keys; the MAC is
// then the HMAC under those 16 bytes.
TEST(Macs, ShortSha1KeysForServersThatNeedThem)
{
    for (const char* name : {"hmac-sha1", "hmac-sha1-96"}) {
        auto full = Make(name);
        full->ApplyRemoteCapabilities(0x97FBFF);
        EXPECT_EQ(full->GetKeyLength(), 20u) << name;

        auto shortKeys = Make(name);
        // Bit 0x80 is set in 0x97FBFF, so the mask clears just that one and leaves the other
        // capabilities as they were for the full-length case.
        shortKeys->ApplyRemoteCapabilities(0x97FBFF & ~0x80u);
        EXPECT_EQ(shortKeys->GetKeyLength(), 16u) << name;
        // All 20 bytes are handed over, but the MAC must use only the first 16, as the expected
        // value does.
        const std::string key = Bytes(20, 36);
        shortKeys->SetKey(U(key));
        std::string expected = OpensslHmac("sha1", key.substr(0, 16), Sequence(1) + "x");
        EXPECT_EQ(Hex(Compute(*shortKeys, 1, "x")), expected.substr(0, 2 * shortKeys->GetMacLength()));
    }
    // Only SHA-1 cares.
    auto md5 = Make("hmac-md5");
    md5->ApplyRemoteCapabilities(0);
    EXPECT_EQ(md5->GetKeyLength(), 16u);
}

// Computes a UMAC-64 tag without the MAC class. The nonce is given only to Final and must be 8
// bytes long; the context is freed before the 8-byte tag is returned.
std::string UmacReference(const std::string& key, const std::string& nonce, const std::string& message)
{
    DigestContext* context = nullptr;
    EXPECT_EQ(DigestContext::Create(&context, DigestContext::kUmac64, U(key)), 0);
    DigestContext::Update(context, message.data(), message.size());
    uint8_t tag[8];
    unsigned length = 8;
    EXPECT_EQ(DigestContext::Final(context, tag, &length, U(nonce)), 0);
    DigestContext::Delete(context);
    return std::string((char*)tag, 8);
}

// RFC 4418's test vectors for UMAC-64 (key "abcdefghijklmnop", nonce
// "bcdefghi"), through the digest context the MAC is built on.
TEST(Macs, Umac64Rfc4418Vectors)
{
    struct Vector {
        std::string message;
        const char* tag;
    };
    const Vector vectors[] = {
        {"", "6e155fad26900be1"},
        {std::string(3, 'a'), "44b5cb542f220104"},
        {std::string(1 << 10, 'a'), "26bf2f5d60118bd9"},
        {std::string(1 << 15, 'a'), "27f8ef643b0d118d"},
        {"abc", "d4d7b9f6bd4fbfcf"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(Hex(UmacReference("abcdefghijklmnop", "bcdefghi", v.message)), v.tag)
            << v.message.size();
}

// The SSH nonce is four zero bytes and the sequence number, big-endian.
TEST(Macs, Umac64UsesTheSequenceNumberAsNonce)
{
    const std::string key = Bytes(16, 37), data = Bytes(100, 38);
    auto mac = Make("umac-64@openssh.com");
    EXPECT_EQ(mac->GetMacLength(), 8u);
    EXPECT_EQ(mac->GetKeyLength(), 16u);
    mac->SetKey(U(key));
    // One key serves all four messages. UMAC-64 uses the lowest nonce bit to choose a half of one
    // cipher block as its pad, so 7 and 6 share a block but need different halves. The last two
    // values fill all four sequence bytes.
    for (uint32_t sequence : {7u, 6u, 0x01020304u, 0xFFFFFFFFu}) {
        std::string nonce = std::string(4, '\0') + Sequence(sequence);
        EXPECT_EQ(Hex(Compute(*mac, sequence, data)), Hex(UmacReference(key, nonce, data))) << sequence;
    }
    // Unlike HMAC, this MAC does not hand out its value in pieces: 7 bytes of room for an 8-byte
    // tag is a failure.
    unsigned char small[7];
    EXPECT_EQ(mac->Final(small, sizeof small).status, SSH2::MacResult::kFailed);
}

TEST(Macs, NoneAndUnknownNames)
{
    auto none = Make("none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetMacLength(), 0u);
    unsigned char out[4];
    // With no MAC there is nothing to write or compare, so Final and Verify complete at once with
    // zero bytes.
    SSH2::MacResult r = none->Final(out, sizeof out);
    EXPECT_EQ(r.status, SSH2::MacResult::kComplete);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(none->Verify(out, 0).status, SSH2::MacResult::kComplete);

    // Names must match exactly, upper and lower case included.
    for (const char* name : {"HMAC-SHA1", "hmac-sha2-224", "umac-128@openssh.com", ""})
        EXPECT_FALSE(Make(name)) << name;
}

}  // namespace
