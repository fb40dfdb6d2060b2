// The seeded pool the keys and key exchanges draw on.
#include "config/crypto/random_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

class SharedSource : public ::testing::Environment {
public:
    void TearDown() override { ReleaseSharedRandomSource(); }
};

const ::testing::Environment* const kSharedSource = ::testing::AddGlobalTestEnvironment(new SharedSource);

TEST(RandomSource, SharedSourceGivesFreshBytes)
{
    VUnknownPointer<IRandomSource> a(GetSharedRandomSource());
    VUnknownPointer<IRandomSource> b(GetSharedRandomSource());
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(GetCryptoRandomGenerator(a));
    // Only the pool has a Crypto++ generator inside.
    VUnknownPointer<IRandomSource> system(new VSystemRandomSource);
    EXPECT_EQ(GetCryptoRandomGenerator(system), nullptr);
    system.Reset();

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
    a.Reset();
}

long NoSystemSource(void*, unsigned)
{
    return -1;
}

// Without getrandom and /dev/urandom there is no source at all, rather
// than one seeded from the process id and the clock.
TEST(RandomSource, NoSystemSourceMeansNoRandomSource)
{
    ReleaseSharedRandomSource();
    RandomSeedReader old = SetRandomSeedReader(NoSystemSource);
    EXPECT_EQ(GetSharedRandomSource(), nullptr);
    EXPECT_EQ(GetSharedRandomSource(), nullptr);

    VUnknownPointer<VPoolRandomSource> own(new VPoolRandomSource());
    own->Seed(24);
    EXPECT_TRUE(own->HasFailed());
    unsigned char byte;
    EXPECT_FALSE(own->GetBytes(&byte, 1));
    own.Reset();

    // Once the system source is back, the next call seeds a new one.
    SetRandomSeedReader(old);
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->GetBytes(&byte, 1));
}

long FixedSeed(void* out, unsigned length)
{
    memset(out, 0x5A, length);
    return long(length);
}

// Records what Seed mixes into the pool.
class RecordingSource : public VPoolRandomSource {
public:
    void AddEntropy(const void* data, uint32_t length) override
    {
        mixed.emplace_back(static_cast<const char*>(data), length);
        VPoolRandomSource::AddEntropy(data, length);
    }
    std::vector<std::string> mixed;
};

// The seed, then the process id and the time: every byte mixed in is one
// of theirs, none is uninitialised padding.
TEST(RandomSource, SeedMixesOnlyDefinedBytes)
{
    RandomSeedReader old = SetRandomSeedReader(FixedSeed);
    VUnknownPointer<RecordingSource> source(new RecordingSource());
    const time_t before = time(nullptr);
    source->Seed(24);
    const time_t after = time(nullptr);
    SetRandomSeedReader(old);

    ASSERT_EQ(source->mixed.size(), 2u);
    EXPECT_EQ(source->mixed[0], std::string(24, '\x5A'));
    const std::string& extra = source->mixed[1];
    ASSERT_EQ(extra.size(), sizeof(pid_t) + sizeof(time_t));
    pid_t pid;
    time_t now;
    memcpy(&pid, extra.data(), sizeof pid);
    memcpy(&now, extra.data() + sizeof pid, sizeof now);
    EXPECT_EQ(pid, getpid());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
