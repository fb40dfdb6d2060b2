/*
 * Checks the SSH2 hashers against the openssl command line, and how they treat unknown names and
 * short output buffers. A global environment fills the hasher registry before the first test and
 * clears it after the last. Each hasher sits in a VUnknownPointer, which drops the reference at
 * the end of its scope, also when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <crypto++/osrng.h>

#include "ssh/crypto/hashes.h"
#include "ssh/ssh_errors.h"
#include "ssh_test_helpers.h"

using namespace sshtest;

namespace {

class HashRegistry : public ::testing::Environment {
public:
    void SetUp() override { SSH2::RegisterBuiltinHashers(); }
    void TearDown() override
    {
        SSH2::ClearHasherRegistry();
    }
};

// Registered during static initialisation, ahead of the test run; googletest takes ownership of
// the environment.
const ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new HashRegistry);

// Each hash against openssl dgst, fed in uneven pieces.
TEST(Hashes, MatchOpensslDgst)
{
    struct Row {
        const char* name;
        unsigned size;
    };
    const Row rows[] = {{"md5", 16},    {"sha1", 20},   {"sha224", 28},
                        {"sha256", 32}, {"sha384", 48}, {"sha512", 64}};
    const std::string data = Bytes(1000, 50);
    for (const Row& row : rows) {
        VReportMessageParams error;
        VUnknownPointer<SSH2::IHasher> hasher(SSH2::CreateHasher(row.name, &error));
        ASSERT_TRUE(hasher) << row.name;
        EXPECT_EQ(hasher->GetDigestSize(), row.size);
        size_t at = 0;
        // 1 + 63 + 64 + 65 + 807 = 1000, the whole input. The running totals 64 and 128 end
        // exactly on block boundaries, 193 just past one.
        for (unsigned piece : {1u, 63u, 64u, 65u, 807u}) {
            ASSERT_TRUE(hasher->Update(data.data() + at, piece, &error));
            at += piece;
        }
        unsigned char digest[64];
        ASSERT_EQ(hasher->Final(digest, sizeof digest, &error), row.size);
        // The -r format starts with the hex digest, so cutting at two characters per byte drops
        // the file name behind it.
        std::string out = Openssl({"dgst", std::string("-") + row.name, "-r"}, data);
        EXPECT_EQ(Hex(std::string((char*)digest, row.size)), out.substr(0, 2 * row.size)) << row.name;

        // Final starts over: the next digest is of the next message alone.
        hasher->Update("abc", 3, &error);
        hasher->Final(digest, sizeof digest, &error);
        out = Openssl({"dgst", std::string("-") + row.name, "-r"}, "abc");
        EXPECT_EQ(Hex(std::string((char*)digest, row.size)), out.substr(0, 2 * row.size)) << row.name;
    }
}

TEST(Hashes, NamesAreCaseSensitiveAndOutputRoomIsChecked)
{
    for (const char* name : {"SHA1", "sha-1", "crc32", "md4", ""}) {
        VReportMessageParams error;
        EXPECT_FALSE(SSH2::CreateHasher(name, &error)) << name;
        EXPECT_EQ(error.GetCode(), SSH2::kErrAlgorithmNotSupported) << name;
        ASSERT_EQ(error.GetArguments().GetCount(), 1u);
        EXPECT_STREQ(error.GetArguments()[0].GetString(), name);
        EXPECT_EQ(SSH2::CanCreateHasher(name), false) << name;
    }
    EXPECT_TRUE(SSH2::CanCreateHasher("sha512"));

    VReportMessageParams error;
    VUnknownPointer<SSH2::IHasher> sha1(SSH2::CreateHasher("sha1", &error));
    unsigned char digest[20];
    memset(digest, 0xAA, sizeof digest);
    // 16 is less than SHA-1's 20 bytes: nothing is written, which the 0xAA pattern shows, and the
    // hasher keeps its state for the retry below.
    EXPECT_EQ(sha1->Final(digest, 16, &error), 0u);
    EXPECT_EQ(error.GetCode(), SSH2::kErrDataAreaTooSmall);
    EXPECT_EQ(digest[0], 0xAA);
    // Still usable afterwards.
    EXPECT_EQ(sha1->Final(digest, 20, &error), 20u);
}

}  // namespace
