/*
 * Checks the detector of repeated cipher blocks on packets built by DistinctBlocks, used as they
 * are or with one block copied over another. For a repeated block the expected verdict is not
 * fixed in the test: it comes from the CRC pass of a second detector. Each length gets fresh
 * detectors, so a table grown for one packet cannot affect the next.
 */
#include "ssh/ssh1/deattack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssh/crypto/crc32.h"
#include "ssh_test_helpers.h"

using sshtest::U;

namespace {

// Blocks that are all different: a counter in every block.
std::string DistinctBlocks(size_t count)
{
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        std::string block(8, '\x5A');
        // Bytes 0 and 1 hold the counter's low 16 bits, so up to 65536 blocks stay distinct; the
        // largest count used here is 32768.
        block[0] = char(i >> 8);
        block[1] = char(i);
        block[4] = char(i * 7);
        data += block;
    }
    return data;
}

TEST(Ssh1Deattack, CrcOfDigitsWithoutInversion)
{
    EXPECT_EQ(SSH1::Crc32Update("123456789", 9, 0), 0x2DFD2D88u);
}

TEST(Ssh1Deattack, DistinctBlocksPassAtEverySize)
{
    for (size_t blocks : {1u, 7u, 8u, 100u, 32768u}) {
        SSH1::Deattack d;
        const std::string data = DistinctBlocks(blocks);
        EXPECT_EQ(d.Detect(U(data), uint32_t(data.size()), nullptr), 0) << blocks << " blocks";
    }
}

// A repeated block is an attack only when the CRC pass over the packet
// cancels out; a block that occurs once never cancels.
TEST(Ssh1Deattack, RepeatedBlockGoesToTheCrcTest)
{
    for (size_t blocks : {4u, 7u, 8u, 64u}) {
        const std::string data = DistinctBlocks(blocks);
        SSH1::Deattack once;
        EXPECT_FALSE(once.CheckCrc(U(data) + 8, U(data), uint32_t(data.size()), nullptr)) << blocks;

        std::string repeated = data;
        // Block 1 (bytes 8 to 15) overwrites block 2 (bytes 16 to 23), so even the 4-block case
        // has room for the pair.
        repeated.replace(16, 8, data.substr(8, 8));
        SSH1::Deattack check, detect;
        const bool cancels = check.CheckCrc(U(repeated) + 8, U(repeated), uint32_t(repeated.size()), nullptr);
        EXPECT_EQ(detect.Detect(U(repeated), uint32_t(repeated.size()), nullptr), cancels ? 1 : 0) << blocks;
    }
}

TEST(Ssh1Deattack, TableGrowsWithPacketSize)
{
    const struct {
        uint32_t length;
        uint32_t size;
    } cases[] = {{64, 4096}, {21855, 4096}, {21856, 16384}, {0x40000, 65536}};
    for (const auto& c : cases) {
        const std::string data = DistinctBlocks(c.length / 8);
        SSH1::Deattack d;
        d.Detect(U(data), c.length, nullptr);
        EXPECT_EQ(d.TableSize(), c.size) << c.length;
    }
}

}  // namespace
