/*
 * Sends SSH1 packets from a writer to a reader and checks the framing, the ciphers, the integrity
 * check, compression and the size limits. Writer output is appended to a byte buffer; Feed turns
 * such bytes into finished packets, or returns false and leaves an error code. Cipher and
 * compression state runs on from packet to packet, so both ends must handle the same bytes in the
 * same order. The cipher objects come from a registry that a global test environment fills before
 * the tests run.
 */
#include "ssh/ssh1/packet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssh1/cipher_registry.h"
#include "support/case_names.h"
#include "ssh/crypto/crc32.h"
#include "ssh/ssh1/ssh1_errors.h"
#include "ssh_test_helpers.h"

namespace {

// googletest owns the environment and calls its SetUp from RUN_ALL_TESTS; the constant exists so
// that the registration happens during static initialization.
const ::testing::Environment* const kRegistry = ::testing::AddGlobalTestEnvironment(new ssh1test::CipherRegistry);

// Every byte differs, so an end keyed from the wrong offset would not decrypt what the other end
// sent.
const unsigned char kSessionKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

SSH1::Bytes B(const std::string& s) { return SSH1::Bytes(s.begin(), s.end()); }

struct CipherCase {
    const char* name;
    unsigned char number;
};

// googletest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the raw bytes of the case.
void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

// A client writer against a server-side reader: the client sends with
// key bytes 16.. for arcfour, so the server must receive with the same.
struct Link {
    SSH1::PacketWriter writer;
    SSH1::PacketReader reader;

    explicit Link(unsigned char number)
    {
        VReportMessageParams error;
        if (number == SSH1::kCipherNotChosen)
            return;
        // The writer's cipher comes from the code under test, while the reader's is keyed by hand
        // below. A wrong key offset or IV in MakeSessionCipher would therefore show up as a failed
        // read instead of cancelling out.
        writer.SetCipher(SSH1::MakeSessionCipher(number, kSessionKey, true, error));
        std::unique_ptr<SSH2::Cipher> in(SSH2::CreateCipherBySSH1Number(number));
        const unsigned char iv[24] = {};
        in->InitDecrypt(iv, number == SSH1::kCipherArcfour ? kSessionKey + 16 : kSessionKey);
        reader.SetCipher(std::move(in), number);
    }
};

class Ssh1Ciphers : public ::testing::TestWithParam<CipherCase> {};

TEST_P(Ssh1Ciphers, PacketsSurviveAnySplitAndAFlippedByteIsCaught)
{
    Link link(GetParam().number);
    SSH1::Bytes wire;
    // With type and CRC these make 5, 7, 105 and 5005 bytes, which padding brings to 8, 8, 112 and
    // 5008, so different padding lengths are covered.
    const std::string payloads[] = {"", "hi", std::string(100, 'x'), sshtest::Bytes(5000, 9)};
    for (const std::string& p : payloads)
        ASSERT_TRUE(link.writer.Write(16, reinterpret_cast<const unsigned char*>(p.data()), p.size(), wire));

    // Fed one byte at a time: headers and bodies split across reads.
    std::vector<SSH1::Packet> packets;
    for (unsigned char byte : wire)
        ASSERT_TRUE(link.reader.Feed(&byte, 1, packets));
    ASSERT_EQ(packets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].type, 16);
        EXPECT_EQ(packets[i].data, B(payloads[i])) << i;
    }

    // Flipping one byte of a packet body makes the integrity check fail.
    Link tampered(GetParam().number);
    SSH1::Bytes second;
    const std::string text = "echo hi; exit 7";
    ASSERT_TRUE(tampered.writer.Write(16, reinterpret_cast<const unsigned char*>(text.data()), text.size(), second));
    // The body is 1 type byte, 15 of text and 4 of CRC, padded from 20 to 24, behind a 4-byte
    // length: 28 bytes in all. Index 19 is then body byte 15, the last byte of the second 8-byte
    // block, so the length field stays intact and the failure comes from the CRC.
    second[second.size() - 9] ^= 0x01;
    packets.clear();
    EXPECT_FALSE(tampered.reader.Feed(second.data(), second.size(), packets));
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(tampered.reader.Error().GetCode(), SSH1::kErrCrcNotVerified);
}

INSTANTIATE_TEST_SUITE_P(Numbers, Ssh1Ciphers,
                         ::testing::Values(CipherCase{"none", SSH1::kCipherNone},
                                           CipherCase{"des_cbc", SSH1::kCipherDes},
                                           CipherCase{"3des_cbc", SSH1::kCipher3Des},
                                           CipherCase{"arcfour", SSH1::kCipherArcfour},
                                           CipherCase{"blowfish_cbc", SSH1::kCipherBlowfish}),
                         twtest::NameOfCase());

// The wire form in the clear: length counts type, data and CRC; padding
// brings the body to a multiple of 8; the CRC is not inverted.
TEST(Ssh1PacketLayout, TypeOnlyPacket)
{
    SSH1::PacketWriter writer;
    SSH1::Bytes wire;
    ASSERT_TRUE(writer.Write(14, nullptr, 0, wire));
    // Type and CRC give the length 1 + 4 = 5. The 3 padding bytes come first in the body, which
    // puts the type at body offset 3.
    ASSERT_EQ(wire.size(), 4u + 8u);
    EXPECT_EQ(SSH1::Bytes(wire.begin(), wire.begin() + 4), SSH1::Bytes({0, 0, 0, 5}));
    EXPECT_EQ(wire[4 + 3], 14);
    // The CRC starts from 0, covers the padding as well as the type, and is sent with its highest
    // byte first.
    const uint32_t crc = SSH1::Crc32Update(wire.data() + 4, 4, 0);
    EXPECT_EQ(SSH1::Bytes(wire.begin() + 8, wire.end()),
              SSH1::Bytes({uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}));

    // A reader given no cipher yet, as for the server's key message, reads
    // the clear form.
    SSH1::PacketReader reader;
    std::vector<SSH1::Packet> packets;
    ASSERT_TRUE(reader.Feed(wire.data(), wire.size(), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, 14);
    EXPECT_TRUE(packets[0].data.empty());
}

TEST(Ssh1PacketLayout, HeaderLimit)
{
    // Just the header is fed. A good length returns true and waits for the body, and a bad one
    // fails before any body byte arrives. 4 is too short because type and CRC alone need 5.
    const struct {
        const char* name;
        uint32_t length;
        bool accepted;
    } cases[] = {{"largest", 0x3FFFF, true}, {"one_over", 0x40000, false}, {"below_minimum", 4, false}};
    for (const auto& c : cases) {
        SSH1::PacketReader reader;
        const unsigned char header[4] = {uint8_t(c.length >> 24), uint8_t(c.length >> 16), uint8_t(c.length >> 8),
                                         uint8_t(c.length)};
        std::vector<SSH1::Packet> packets;
        EXPECT_EQ(reader.Feed(header, 4, packets), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(reader.Error().GetCode(), 0xE110004Au) << c.name;
        }
    }
}

TEST(Ssh1Compression, FiveMegabytesAcrossPacketsAndInflationBounded)
{
    Link link(SSH1::kCipher3Des);
    // Both ends must switch at the same packet boundary, because one compressed stream then runs
    // through all later packets.
    ASSERT_TRUE(link.writer.StartCompression(6));
    ASSERT_TRUE(link.reader.StartCompression());
    const std::string data = sshtest::Bytes(5 * 1024 * 1024, 17);
    std::string received;
    // 5 MB in pieces of 16384 bytes makes 320 packets, enough to show that the stream state holds
    // across packets.
    for (size_t at = 0; at < data.size(); at += 16384) {
        SSH1::Bytes wire;
        const size_t n = std::min<size_t>(16384, data.size() - at);
        ASSERT_TRUE(link.writer.Write(16, reinterpret_cast<const unsigned char*>(data.data()) + at, n, wire));
        std::vector<SSH1::Packet> packets;
        ASSERT_TRUE(link.reader.Feed(wire.data(), wire.size(), packets));
        ASSERT_EQ(packets.size(), 1u);
        received.append(packets[0].data.begin(), packets[0].data.end());
    }
    EXPECT_EQ(received, data);

    // A small packet that inflates beyond the largest packet is refused.
    SSH1::PacketWriter bomb;
    ASSERT_TRUE(bomb.StartCompression(9));
    SSH1::PacketReader victim;
    ASSERT_TRUE(victim.StartCompression());
    const std::string zeros(0x40000 + 1, '\0');
    SSH1::Bytes wire;
    ASSERT_TRUE(bomb.Write(16, reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size(), wire));
    // The packet itself is small, so a refusal must come from the size it inflates to and not from
    // the limit on its header.
    ASSERT_LT(wire.size(), 2048u);
    std::vector<SSH1::Packet> packets;
    EXPECT_FALSE(victim.Feed(wire.data(), wire.size(), packets));
    EXPECT_EQ(victim.Error().GetCode(), 0xE1100006u);
}

TEST(Ssh1CipherTable, NamesAndNumbers)
{
    EXPECT_EQ(SSH1::CipherNumberOf("blowfish-cbc"), 6);
    // An unknown name gives 255 and a number without a listed cipher gives an empty string, so
    // neither lookup needs an error path.
    EXPECT_EQ(SSH1::CipherNumberOf("aes128-ctr"), 255);
    EXPECT_STREQ(SSH1::CipherNameOf(3), "3des-cbc");
    EXPECT_STREQ(SSH1::CipherNameOf(4), "");
    VReportMessageParams error;
    // IDEA has a number but no cipher behind it: the result is null and the reason is in error.
    EXPECT_EQ(SSH1::MakeSessionCipher(SSH1::kCipherIdea, kSessionKey, true, error), nullptr);
    EXPECT_EQ(error.GetCode(), 0xE1100064u);
}

}  // namespace

namespace {

// SSH1 Blowfish against an independent implementation: OpenSSL's
// BF_cbc_encrypt with a 32-byte key, zero IV and every 32-bit word
// byte-swapped before and after, as the historical SSH1 code runs it.
TEST(Ssh1Blowfish, KnownAnswer)
{
    unsigned char key[32], plain[32], out[32];
    for (int i = 0; i < 32; ++i) {
        // i * 7 + 1 runs from 1 to 218 without overflow, so all 32 key bytes differ.
        key[i] = static_cast<unsigned char>(i * 7 + 1);
        plain[i] = static_cast<unsigned char>(i);
    }
    const unsigned char iv[8] = {};
    std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(SSH1::kCipherBlowfish));
    ASSERT_TRUE(cipher && cipher->InitEncrypt(iv, key));
    // 32 bytes are four 8-byte blocks, so the expected text covers the chaining between blocks as
    // well as the first block.
    const SSH2::CipherResult r = cipher->Encrypt(out, sizeof out, plain, sizeof plain);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(sshtest::Hex(std::string(reinterpret_cast<char*>(out), 32)),
              "1c37753d35a9e49495ce8c79d27d81af5d33b55375b17dbcf899a364cc6d5223");
}

}  // namespace
