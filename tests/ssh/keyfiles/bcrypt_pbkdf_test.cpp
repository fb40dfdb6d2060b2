#include "ssh/keyfiles/bcrypt_pbkdf.h"

#include <gtest/gtest.h>

#include <string>

#include "ssh_test_helpers.h"

using sshtest::Hex;

namespace {

struct Vector {
    std::string passphrase;
    std::string salt;
    unsigned rounds;
    std::string key;  // hex; its length gives the output length
};

// The regression vectors published with OpenBSD's bcrypt_pbkdf.
const Vector kVectors[] = {
    {"password", "salt", 4, "5bbf0cc293587f1c3635555c27796598d47e579071bf427e9d8fbe842aba34d9"},
    {"password", std::string("\0", 1), 4, "c12b566235eee04c212598970a579a67"},
    {std::string("\0", 1), "salt", 4, "6051be18c2f4f82cbf0efee5471b4bb9"},
    {std::string("password\0", 9), std::string("salt\0", 5), 4,
     "7410e44cf4fa07bfaac8a928b1727fac001375e7bf7384370f48efd121743050"},
};

TEST(BcryptPbkdf, PublishedVectors)
{
    for (const Vector& v : kVectors) {
        std::string out(v.key.size() / 2, '\0');
        ASSERT_TRUE(SSH2::BcryptPbkdf(v.passphrase.data(), v.passphrase.size(), v.salt.data(),
                                      v.salt.size(), v.rounds,
                                      reinterpret_cast<unsigned char*>(&out[0]), out.size()));
        EXPECT_EQ(Hex(out), v.key) << Hex(v.passphrase) << " / " << Hex(v.salt);
    }
}

// A shorter output is not a prefix of a longer one: bytes are spread across
// the blocks, so the first 16 of 48 bytes differ from a 16-byte output.
TEST(BcryptPbkdf, OutputIsInterleavedAcrossBlocks)
{
    unsigned char shortKey[16], longKey[48];
    ASSERT_TRUE(SSH2::BcryptPbkdf("pw", 2, "salt", 4, 2, shortKey, sizeof shortKey));
    ASSERT_TRUE(SSH2::BcryptPbkdf("pw", 2, "salt", 4, 2, longKey, sizeof longKey));
    // Output byte i*stride of the long key is block 1's byte i, as in the
    // short key (stride 2 for 48 bytes, 1 for 16).
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(longKey[2 * i], shortKey[i]) << i;
}

TEST(BcryptPbkdf, RefusesDegenerateInputs)
{
    unsigned char out[1025];
    struct Case {
        const char* what;
        size_t passLength, saltLength, outLength;
        unsigned rounds;
    } cases[] = {
        {"no rounds", 2, 4, 32, 0},
        {"empty passphrase", 0, 4, 32, 16},
        {"empty salt", 2, 0, 32, 16},
        {"no output", 2, 4, 0, 16},
        {"more than 32 blocks", 2, 4, 1025, 1},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(SSH2::BcryptPbkdf("pw", c.passLength, "salt", c.saltLength, c.rounds, out, c.outLength))
            << c.what;
}

TEST(BcryptPbkdf, BlowfishStateIsPi)
{
    const uint32_t* state = SSH2::BlowfishInitialState();
    EXPECT_EQ(state[0], 0x243F6A88u);         // P[0]
    EXPECT_EQ(state[17], 0x8979FB1Bu);        // P[17]
    EXPECT_EQ(state[18], 0xD1310BA6u);        // S0[0]
    EXPECT_EQ(state[18 + 1023], 0x3AC372E6u); // S3[255]
}

}  // namespace
