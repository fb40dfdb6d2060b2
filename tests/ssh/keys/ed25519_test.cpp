// Ed25519: the RFC 8032 vectors, the checks on S, and the key forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "key_test_support.h"
#include "ssh/keys/ed25519_key.h"
#include "ssh/keys/key_errors.h"
#include "ssh_test_helpers.h"

namespace {

using sshtest::Hex;
using sshtest::Unhex;

class Ed25519Test : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests can use the key classes without
    // preparing the library themselves.
    static void SetUpTestSuite() { keytest::SetUpKeyLibrary(); }
};

// RFC 8032 section 7.1, tests 1 to 3.
const struct {
    // All fields are hex text. The empty message of the first vector therefore stands for a
    // message of zero bytes, which must sign and verify like the others.
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
} kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
};

// Ed25519 signatures have no random part, so the same seed and message must give exactly the
// published bytes and the result can be compared as a whole.
TEST_F(Ed25519Test, Rfc8032VectorsCreateSignAndVerify)
{
    for (const auto& v : kVectors) {
        std::string seed = Unhex(v.seed), message = Unhex(v.message);
        unsigned char publicKey[32], secret[64], signature[64];
        SSH2::Ed25519CreateKeyPair(publicKey, secret, sshtest::U(seed));
        EXPECT_EQ(Hex(keytest::Bytes(publicKey, 32)), v.publicKey);
        // The 64-byte secret is the seed followed by the public key, which is why signing below
        // needs no separate public key argument.
        EXPECT_EQ(Hex(keytest::Bytes(secret, 64)), std::string(v.seed) + v.publicKey);
        SSH2::Ed25519Sign(signature, sshtest::U(message), message.size(), secret);
        EXPECT_EQ(Hex(keytest::Bytes(signature, 64)), v.signature);
        EXPECT_EQ(SSH2::Ed25519Verify(signature, sshtest::U(message), message.size(), publicKey), 1);
        // One added byte must turn the result from 1 to 0; without this a verifier that accepts
        // everything would pass.
        std::string other = message + "x";
        EXPECT_EQ(SSH2::Ed25519Verify(signature, sshtest::U(other), other.size(), publicKey), 0);
    }
}

// Adds the group order L to the little-endian scalar.
std::string AddOrder(std::string s)
{
    // Least significant byte first, like S in a signature; the 0x10 at the end is the 2^252 part
    // of the order.
    static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                             0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0x10};
    unsigned carry = 0;
    for (int i = 0; i < 32; i++) {
        // The cast keeps bytes above 7F from being sign-extended. FF + ED, for example, is 1EC: EC
        // is stored and 1 is carried. For a reduced scalar the sum stays below 2^254, so no carry
        // leaves the last byte.
        unsigned sum = (unsigned char)s[i] + kOrder[i] + carry;
        s[i] = (char)(sum & 0xFF);
        carry = sum >> 8;
    }
    return s;
}

// Adding the group order to S leaves the curve equation true, so without a range check anyone
// could turn one valid signature into a second one for the same message.
TEST_F(Ed25519Test, SignaturesWithUnreducedSAreRefused)
{
    // The S of this vector ends in 00, and adding the order makes that byte 10. Its top three bits
    // stay clear, so a test of those bits alone would let the value through and only a full
    // comparison with the order refuses it. The last two cases set those top bits directly.
    const auto& v = kVectors[1];
    std::string publicKey = Unhex(v.publicKey), message = Unhex(v.message), signature = Unhex(v.signature);
    const struct {
        std::string signature;
        int expected;
    } cases[] = {
        {signature, 1},
        {signature.substr(0, 32) + AddOrder(signature.substr(32)), 0},   // S + L: same point, unreduced
        {signature.substr(0, 63) + "\x20", 0},                         // top bits of S
        {signature.substr(0, 63) + "\xE0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSH2::Ed25519Verify(sshtest::U(c.signature), sshtest::U(message), message.size(),
                                      sshtest::U(publicKey)),
                  c.expected);
}

TEST_F(Ed25519Test, BlobsAndSignatureBlobsHaveTheirExactSizes)
{
    // One byte less and one byte more than a real key, both correctly framed, so only the check on
    // the key length can refuse them.
    for (int size : {31, 32, 33}) {
        SSH2::SSHPacket blob(64, false);
        blob.PutCString("ssh-ed25519");
        blob.PutStringBytes(std::string(size, '\x11').data(), size);
        SSH2::EdDSAPublicKey key;
        EXPECT_EQ(key.LoadBlob(blob), size == 32) << size;
        if (size != 32) {
            EXPECT_EQ(key.GetLastError()->GetCode(), SSH2::kErrKeyCorrupt);
        }
        else
            EXPECT_EQ(key.GetBlob()->GetLength(), 51);
    }

    SSH2::EdDSAPrivateKey key;
    SSH2::PublicKey* publicKey = key.Generate(256, nullptr);
    ASSERT_TRUE(publicKey);
    const std::string data = "session";
    key.Update(data.data(), (uint32_t)data.size());
    SSH2::SSHPacket first(128, false), second(128, false);
    ASSERT_TRUE(key.Sign(first));
    // The same data is fed again after the first Sign. Equal signatures show that Sign starts over
    // afterwards; otherwise the second one would cover "sessionsession".
    key.Update(data.data(), (uint32_t)data.size());
    ASSERT_TRUE(key.Sign(second));
    EXPECT_EQ(keytest::BlobOf(&first), keytest::BlobOf(&second));
    // The name (4 + 11) and the signature (4 + 64) make 83 bytes, and the outer string adds its
    // own 4-byte length.
    EXPECT_EQ(first.GetLength(), 87);

    // Builds the framing that Sign produces, a string holding a name and a signature string, so a
    // refusal comes from the name or the size and not from broken framing.
    auto signatureBlob = [](const char* name, int size) {
        SSH2::SSHPacket body(128, false), outer(128, false);
        body.PutCString(name);
        body.PutStringBytes(std::string(size, '\0').data(), size);
        outer.PutPacketAsString(body);
        return keytest::BlobOf(&outer);
    };
    for (const std::string& bad : {signatureBlob("ssh-rsa", 64), signatureBlob("ssh-ed25519", 63)}) {
        SSH2::SSHPacket packet(bad.data(), (int32_t)bad.size());
        // A new verifier for every blob, so the error code read below belongs to this Verify
        // alone. The code matters: a malformed signature is reported as such, not just as one that
        // does not match.
        SSH2::EdDSAPublicKey verifier;
        const std::string bytes = keytest::BlobOf(publicKey->GetBlob());
        SSH2::SSHPacket blob(bytes.data(), (int32_t)bytes.size());
        ASSERT_TRUE(verifier.LoadBlob(blob));
        EXPECT_FALSE(verifier.Verify(packet));
        EXPECT_EQ(verifier.GetLastError()->GetCode(), SSH2::kErrSignatureMalformed);
    }
    const std::string signature = keytest::BlobOf(&first);
    SSH2::SSHPacket reader(signature.data(), (int32_t)signature.size());
    publicKey->Update(data.data(), (uint32_t)data.size());
    EXPECT_TRUE(publicKey->Verify(reader));
}

// Loads a key from its own saved form and saves it again. Both blobs must agree in the first 83
// bytes and differ in the last 32, so two saved copies of one key must not be compared as whole
// blobs.
TEST_F(Ed25519Test, OwnFormatCarriesFreshRandomTail)
{
    SSH2::EdDSAPrivateKey key;
    ASSERT_TRUE(key.Generate(256, nullptr));
    std::string first = keytest::BlobOf(key.GetOwnFormatBlob());
    std::string blob = keytest::BlobOf(key.GetPublicKey()->GetBlob());
    SSH2::SSHPacket own(first.data(), (int32_t)first.size()), publicBlob(blob.data(), (int32_t)blob.size());
    SSH2::EdDSAPrivateKey copy;
    ASSERT_TRUE(copy.LoadOwnFormat(own, publicBlob));
    std::string second = keytest::BlobOf(copy.GetOwnFormatBlob());
    ASSERT_EQ(first.size(), 115u);
    ASSERT_EQ(second.size(), 115u);
    EXPECT_EQ(first.substr(0, 83), second.substr(0, 83));
    EXPECT_NE(first.substr(83), second.substr(83));
}

TEST_F(Ed25519Test, OpenSSHSectionsWithWrongChecksOrKeysAreRefused)
{
    SSH2::EdDSAPrivateKey key, other;
    ASSERT_TRUE(key.Generate(256, nullptr));
    ASSERT_TRUE(other.Generate(256, nullptr));
    std::string blob = keytest::BlobOf(key.GetPrivateBlob());
    // Lays out the section by hand: a zero, the two check numbers, the private key fields and a
    // comment. The first check number is always 7, so only check2 decides whether the pair
    // matches.
    auto section = [&](uint32_t check2) {
        SSH2::SSHPacket packet(256, false);
        packet.PutUInt32(0);
        packet.PutUInt32(7);
        packet.PutUInt32(check2);
        packet.PutRawBytes(blob.data(), (int32_t)blob.size());
        packet.PutCString("host key");
        return keytest::BlobOf(&packet);
    };
    // OpenSSH writes the same check number twice so that a wrong passphrase shows as two different
    // numbers, here 7 and 8. In the third case the section itself is sound, but its private key
    // does not belong to the public key passed along with it.
    const struct {
        std::string section;
        SSH2::PublicKey* publicKey;
        bool ok;
    } cases[] = {
        {section(7), key.GetPublicKey(), true},
        {section(8), key.GetPublicKey(), false},
        {section(7), other.GetPublicKey(), false},
    };
    for (const auto& c : cases) {
        SSH2::SSHPacket packet(c.section.data(), (int32_t)c.section.size());
        SSH2::EdDSAPrivateKey loaded;
        EXPECT_EQ(loaded.LoadOpenSSHv1(packet, c.publicKey), c.ok);
        if (!c.ok) {
            EXPECT_EQ(loaded.GetLastError()->GetCode(), SSH2::kErrKeyCorrupt);
        }
    }
}

// The first device cannot be opened; /dev/null opens but returns no bytes, so a short read must
// fail as well. A null result is the only sign of failure, since the error code stays 0.
TEST_F(Ed25519Test, GenerationWithoutSeedDeviceFailsQuietly)
{
    // The setting is not tied to one key, so the old device is kept and put back. The checks in
    // between are EXPECT and not ASSERT, because an early return would leave the wrong device for
    // the tests that follow.
    const char* old = SSH2::SetEd25519SeedDevice("/nonexistent/urandom");
    SSH2::EdDSAPrivateKey key;
    EXPECT_EQ(key.Generate(256, nullptr), nullptr);
    EXPECT_EQ(key.GetLastError()->GetCode(), 0u);
    SSH2::SetEd25519SeedDevice("/dev/null");
    EXPECT_EQ(key.Generate(256, nullptr), nullptr);
    SSH2::SetEd25519SeedDevice(old);
    EXPECT_NE(key.Generate(256, nullptr), nullptr);
}

}  // namespace
