/*
 * Checks SSH1::Crc32Update against Python's zlib on short, binary and 1000-byte inputs, then
 * checks that the register passes unchanged through empty input and can be carried from one call
 * to the next.
 */
#include "ssh/crypto/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "ssh_test_helpers.h"

namespace {

// The non-inverted register is zlib's CRC started from all ones and not
// inverted at the end.
uint32_t ReferenceCrc(const std::string& data)
{
    // zlib inverts the start value on the way in and the register on the way out. Passing
    // 0xffffffff therefore starts the register at 0, the same start the test gives Crc32Update,
    // and the XOR undoes the last inversion. The data goes in on stdin, which can carry zero
    // bytes.
    twtest::ProcessResult r = twtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys,zlib; print(zlib.crc32(sys.stdin.buffer.read(), 0xffffffff) ^ 0xffffffff)"},
        data);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return uint32_t(std::stoul(r.output));
}

TEST(Crc32, MatchesZlibRegisterWithoutInversion)
{
    const std::string inputs[] = {
        std::string("\0", 1),
        "a",
        "TARNWICK SSH PRIVATE KEY FILE FORMAT 1.1\n",
        std::string(7, '\xFF'),
        sshtest::Bytes(1000, 3),
    };
    for (const std::string& data : inputs)
        EXPECT_EQ(SSH1::Crc32Update(data.data(), data.size(), 0), ReferenceCrc(data)) << sshtest::Hex(data.substr(0, 16));
}

TEST(Crc32, EmptyInputAndChaining)
{
    EXPECT_EQ(SSH1::Crc32Update("", 0, 0), 0u);
    EXPECT_EQ(SSH1::Crc32Update("", 0, 0x12345678), 0x12345678u);
    // Zero bytes leave a zero register unchanged: no inversion anywhere.
    EXPECT_EQ(SSH1::Crc32Update(std::string(5, '\0').data(), 5, 0), 0u);
    const std::string data = sshtest::Bytes(300, 9);
    // Bytes 0 to 122 first, then the other 177 of the 300.
    uint32_t split = SSH1::Crc32Update(data.data(), 123, 0);
    split = SSH1::Crc32Update(data.data() + 123, data.size() - 123, split);
    EXPECT_EQ(split, SSH1::Crc32Update(data.data(), data.size(), 0));
}

}  // namespace
