// The seeded pool the keys and key exchanges draw on.
#include "config/crypto/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class SharedSource : public ::testing::Environment {
public:
    void TearDown() override { ReleaseSharedRandomSource(); }
};

const ::testing::Environment* const kSharedSource = ::testing::AddGlobalTestEnvironment(new SharedSource);

TEST(RandomSource, SharedSourceGivesFreshBytes)
{
    IRandomSource* a = GetSharedRandomSource();
    IRandomSource* b = GetSharedRandomSource();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(GetCryptoRandomGenerator(a));
    // Only the pool has a Crypto++ generator inside.
    IRandomSource* system = new VSystemRandomSource;
    EXPECT_EQ(GetCryptoRandomGenerator(system), nullptr);
    system->Release();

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

    VPoolRandomSource* own = new VPoolRandomSource();
    own->Seed(24);
    EXPECT_TRUE(own->HasFailed());
    unsigned char byte;
    EXPECT_FALSE(own->GetBytes(&byte, 1));
    own->Release();

    // Once the system source is back, the next call seeds a new one.
    SetRandomSeedReader(old);
    IRandomSource* source = GetSharedRandomSource();
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->GetBytes(&byte, 1));
    source->Release();
}

}  // namespace
