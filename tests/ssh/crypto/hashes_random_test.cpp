/*
 * Checks the SSH2 hashers against the openssl command line, and the shared random source for fresh
 * output, failed seeding and what goes into its pool. A global environment fills the hasher
 * registry before the first test and releases the registry and the random source after the last.
 * The random source tests swap the process-wide seed reader and put the old one back, so later
 * tests seed normally. Hashers and sources are held by raw pointer here and released by hand.
 */
#include <gtest/gtest.h>

#include <crypto++/osrng.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "ssh/crypto/hashes.h"
#include "ssh/crypto/random_source.h"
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
        SSH2::ReleaseRandomSource();
    }
};

// The initialiser runs before main, so the environment is known by the time the tests start.
// googletest owns the object and deletes it.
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
        SSH2::IHasher* hasher = SSH2::CreateHasher(row.name, &error);
        ASSERT_TRUE(hasher) << row.name;
        EXPECT_EQ(hasher->GetDigestSize(), row.size);
        size_t at = 0;
        // The pieces add up to 1000. 1 + 63 fills a 64-byte block exactly, 64 is a whole block, 65
        // runs one byte over, and 807 leaves several blocks plus a remainder.
        for (unsigned piece : {1u, 63u, 64u, 65u, 807u}) {
            ASSERT_TRUE(hasher->Update(data.data() + at, piece, &error));
            at += piece;
        }
        // Room for the longest digest in the table, the 64 bytes of sha512.
        unsigned char digest[64];
        ASSERT_EQ(hasher->Final(digest, sizeof digest, &error), row.size);
        // With -r openssl prints the hex digest first and the input name after it, so the first
        // two characters per digest byte are the value: 32 for md5, 128 for sha512.
        std::string out = Openssl({"dgst", std::string("-") + row.name, "-r"}, data);
        EXPECT_EQ(Hex(std::string((char*)digest, row.size)), out.substr(0, 2 * row.size)) << row.name;

        // Final starts over: the next digest is of the next message alone.
        hasher->Update("abc", 3, &error);
        hasher->Final(digest, sizeof digest, &error);
        out = Openssl({"dgst", std::string("-") + row.name, "-r"}, "abc");
        EXPECT_EQ(Hex(std::string((char*)digest, row.size)), out.substr(0, 2 * row.size)) << row.name;
        hasher->Release();
    }
}

TEST(Hashes, NamesAreCaseSensitiveAndOutputRoomIsChecked)
{
    for (const char* name : {"SHA1", "sha-1", "crc32", "md4", ""}) {
        VReportMessageParams error;
        EXPECT_FALSE(SSH2::CreateHasher(name, &error)) << name;
        EXPECT_EQ(error.GetCode(), SSH2::kErrAlgorithmNotSupported) << name;
        // The rejected name travels as the error's only argument, even when it is empty.
        ASSERT_EQ(error.GetArguments().GetCount(), 1u);
        EXPECT_STREQ(error.GetArguments()[0].GetString(), name);
        EXPECT_EQ(SSH2::CanCreateHasher(name), false) << name;
    }
    EXPECT_TRUE(SSH2::CanCreateHasher("sha512"));

    VReportMessageParams error;
    SSH2::IHasher* sha1 = SSH2::CreateHasher("sha1", &error);
    unsigned char digest[20];
    // The fill pattern shows whether the refused Final wrote anything: 16 bytes of room are too
    // few for the 20 of SHA-1, so the call must return 0 and leave the buffer alone.
    memset(digest, 0xAA, sizeof digest);
    EXPECT_EQ(sha1->Final(digest, 16, &error), 0u);
    EXPECT_EQ(error.GetCode(), SSH2::kErrDataAreaTooSmall);
    EXPECT_EQ(digest[0], 0xAA);
    // Still usable afterwards.
    EXPECT_EQ(sha1->Final(digest, 20, &error), 20u);
    sha1->Release();
}

TEST(RandomSource, SharedSourceGivesFreshBytes)
{
    IRandomSource* a = SSH2::GetRandomSource();
    IRandomSource* b = SSH2::GetRandomSource();
    ASSERT_TRUE(a);
    // Both calls give the same object, yet each adds a reference, hence the two Release calls at
    // the end.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(SSH2::GetCryptoRandomGenerator(a));

    // A repeated 16-byte block would collapse in the set and leave fewer than 50 entries.
    std::set<std::string> seen;
    for (int i = 0; i < 50; i++) {
        unsigned char block[16];
        ASSERT_TRUE(a->GetBytes(block, sizeof block));
        seen.insert(std::string((char*)block, sizeof block));
    }
    EXPECT_EQ(seen.size(), 50u);

    // Over 4096 bytes a zero byte is all but certain in plain output.
    std::string nonZero(4096, '\0');
    ASSERT_TRUE(a->GetNonZeroBytes(reinterpret_cast<uint8_t*>(&nonZero[0]), (uint32_t)nonZero.size()));
    EXPECT_EQ(nonZero.find('\0'), std::string::npos);
    a->Release();
    b->Release();
}

// A seed reader that delivers nothing; the negative result reports the failure.
long NoSystemSource(void*, unsigned)
{
    return -1;
}

// Without getrandom and /dev/urandom there is no source at all, rather
// than one seeded from the process id and the clock.
TEST(RandomSource, NoSystemSourceMeansNoRandomSource)
{
    // The shared source from earlier tests has to go first, or GetRandomSource would hand it out
    // without seeding.
    SSH2::ReleaseRandomSource();
    SSH2::SeedReader old = SSH2::SetSeedReader(NoSystemSource);
    EXPECT_EQ(SSH2::GetRandomSource(), nullptr);
    // Asked twice, because a failed first attempt must not leave a half-made source behind for the
    // second call.
    EXPECT_EQ(SSH2::GetRandomSource(), nullptr);

    SSH2::RandomSource* own = new SSH2::RandomSource();
    // A source made directly keeps its seeding failure for GetFailure and then refuses to give
    // even one byte.
    own->Seed(24);
    EXPECT_EQ(own->GetFailure().GetCode(), SSH2::kErrRandomSourceFailed);
    unsigned char byte;
    EXPECT_FALSE(own->GetBytes(&byte, 1));
    own->Release();

    // Once the system source is back, the next call seeds a new one.
    SSH2::SetSeedReader(old);
    IRandomSource* source = SSH2::GetRandomSource();
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->GetBytes(&byte, 1));
    source->Release();
}

// Fills the whole request with a known byte and reports full length, so the seed can be recognised
// in the pool input.
long FixedSeed(void* out, unsigned length)
{
    memset(out, 0x5A, length);
    return long(length);
}

// Records what Seed mixes into the pool.
class RecordingSource : public SSH2::RandomSource {
public:
    void AddEntropy(const void* data, uint32_t length) override
    {
        // Copied before forwarding, since the caller's buffer is only borrowed for the call.
        mixed.emplace_back(static_cast<const char*>(data), length);
        SSH2::RandomSource::AddEntropy(data, length);
    }
    std::vector<std::string> mixed;
};

// The seed, then the process id and the time: every byte mixed in is one
// of theirs, none is uninitialised padding.
TEST(RandomSource, SeedMixesOnlyDefinedBytes)
{
    SSH2::SeedReader old = SSH2::SetSeedReader(FixedSeed);
    RecordingSource* source = new RecordingSource();
    const time_t before = time(nullptr);
    source->Seed(24);
    const time_t after = time(nullptr);
    // Restored before the first ASSERT, which would leave the test early and keep the fixed seed
    // for the tests that follow.
    SSH2::SetSeedReader(old);

    ASSERT_EQ(source->mixed.size(), 2u);
    EXPECT_EQ(source->mixed[0], std::string(24, '\x5A'));
    const std::string& extra = source->mixed[1];
    // The two values are packed back to back. With a 4-byte pid_t and an 8-byte time_t that is 12
    // bytes, where a struct of both would have 16, four of them padding.
    ASSERT_EQ(extra.size(), sizeof(pid_t) + sizeof(time_t));
    pid_t pid;
    time_t now;
    // memcpy because the time starts at an offset that need not be aligned for a time_t.
    memcpy(&pid, extra.data(), sizeof pid);
    memcpy(&now, extra.data() + sizeof pid, sizeof now);
    EXPECT_EQ(pid, getpid());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    source->Release();
}

}  // namespace
