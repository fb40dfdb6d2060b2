// Diffie-Hellman and ECDH states: both sides agree, and the peer values a
// state must refuse are refused with the right message.
#include "ssh/kex/dh_arithmetic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ssh/library_startup.h"
#include "ssh/ssh_test_helpers.h"

namespace {

using SSH2::DiffieHellmanImpl;
using SSH2::EllipticCurveDiffieHellmanImpl;

// Runs key agreements between pairs of in-process states and feeds single states values they have
// to refuse. Every test generates its keys first, passes the public value to Agree, and reads the
// result from the output length and the error code. The finite-field tests share the prime that
// Group14Prime computes through Python, while the curve test runs over three curve sizes. The
// library is initialised and released around each test, so no state object may outlive its test
// body.
class Arithmetic : public ::testing::Test {
protected:
    void SetUp() override
    {
        VReportMessageParams result;
        SSH2::Initialize(&result);
    }
    void TearDown() override { SSH2::Uninitialize(); }
};

// RFC 3526 group 14 computed by Python from its definition,
// 2^2048 - 2^1984 - 1 + 2^64 * (floor(2^1918 pi) + 124476), with pi from
// Machin's formula in integers.
std::vector<unsigned char> Group14Prime()
{
    // Pi is held as an integer scaled by 2^2000. Shifting right by 82 leaves floor(2^1918 pi), and
    // the dropped bits absorb the rounding errors of the integer divisions.
    const char* script =
        "def atan_inv(x, one):\n"
        "    total = term = one // x\n"
        "    n, sign = 1, 1\n"
        "    while term:\n"
        "        term //= x * x\n"
        "        n += 2\n"
        "        sign = -sign\n"
        "        total += sign * (term // n)\n"
        "    return total\n"
        "one = 1 << 2000\n"
        "pi = 16 * atan_inv(5, one) - 4 * atan_inv(239, one)\n"
        "p = 2**2048 - 2**1984 - 1 + 2**64 * ((pi >> (2000 - 1918)) + 124476)\n"
        "print(p.to_bytes(256, 'big').hex())\n";
    twtest::ProcessResult r = twtest::RunProcess({"/usr/bin/python3", "-c", script});
    // Only the first line is decoded, without its newline. If Python fails to run, the result is
    // not 256 bytes long, which the first test asserts.
    std::string bytes = sshtest::Unhex(r.output.substr(0, r.output.find('\n')));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TEST_F(Arithmetic, BothSidesAgreeOnTheSameValueOfTheLengthOfP)
{
    std::vector<unsigned char> p = Group14Prime();
    ASSERT_EQ(256u, p.size());
    unsigned char g = 2;
    DiffieHellmanImpl a(p.data(), 256, &g, 1), b(p.data(), 256, &g, 1);
    unsigned char ea[257], eb[257], ka[257], kb[257];
    unsigned na = 0, nb = 0, la = 0, lb = 0;
    VReportMessageParams error;
    ASSERT_TRUE(a.GenerateKeyPair(ea, &na, sizeof ea, &error));
    ASSERT_TRUE(b.GenerateKeyPair(eb, &nb, sizeof eb, &error));
    EXPECT_EQ(256u, na);
    ASSERT_TRUE(a.Agree(ka, &la, sizeof ka, eb, nb, &error));
    ASSERT_TRUE(b.Agree(kb, &lb, sizeof kb, ea, na, &error));
    // The secret has the full length of p, so one with a small value must come back with leading
    // zero bytes.
    ASSERT_EQ(256u, la);
    EXPECT_EQ(std::string((char*)ka, la), std::string((char*)kb, lb));
    // A peer value with its leading zero bytes stripped still agrees.
    unsigned skip = 0;
    // Only about one public value in 256 starts with a zero byte, so most runs pass it on
    // unchanged. The bound on nb keeps the scan inside the value.
    while (skip < nb && eb[skip] == 0)
        ++skip;
    ASSERT_TRUE(a.Agree(ka, &la, sizeof ka, eb + skip, nb - skip, &error));
}

TEST_F(Arithmetic, PeerValuesOutsideTheSafeRangeAreRefused)
{
    std::vector<unsigned char> p = Group14Prime();
    unsigned char g = 2;
    DiffieHellmanImpl dh(p.data(), 256, &g, 1);
    unsigned char e[256], out[256];
    unsigned n = 0;
    VReportMessageParams error;
    ASSERT_TRUE(dh.GenerateKeyPair(e, &n, sizeof e, &error));
    std::vector<unsigned char> pMinus1 = p, pPlus = p;
    // p is odd, so its last byte is not zero and the subtraction needs no borrow.
    pMinus1[255] -= 1;
    std::vector<unsigned char> longer(257, 0x01);
    struct Case {
        const char* what;
        std::vector<unsigned char> value;
    } cases[] = {
        {"0", {0}}, {"1", {1}}, {"p-1", pMinus1}, {"p", p}, {"one byte longer than p", longer},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that a refusal itself sets the length to 0.
        unsigned length = 99;
        EXPECT_FALSE(dh.Agree(out, &length, sizeof out, c.value.data(), (unsigned)c.value.size(), &error)) << c.what;
        EXPECT_EQ(0u, length) << c.what;
        EXPECT_EQ(0xE1100093u, error.GetCode()) << c.what;
        EXPECT_NE(std::string::npos, std::string(error.GetText()).find("cryptopp/DiffieHellmanImpl")) << c.what;
    }
    // 2 is the smallest value above the refused 0 and 1; accepting it shows that the range check
    // does not reach too far, and that the state still works after the refusals.
    unsigned char two = 2;
    EXPECT_TRUE(dh.Agree(out, &n, sizeof out, &two, 1, &error));
}

TEST_F(Arithmetic, ShortCapacitiesFailBeforeAnyWork)
{
    std::vector<unsigned char> p = Group14Prime();
    unsigned char g = 2, out[300];
    unsigned n = 7;
    VReportMessageParams error;
    DiffieHellmanImpl dh(p.data(), 256, &g, 1);
    // The array really has 300 bytes, so it is the stated capacity of 255, one below the length of
    // p, that causes the refusal.
    EXPECT_FALSE(dh.GenerateKeyPair(out, &n, 255, &error));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0xE1100092u, error.GetCode());
    for (int bits : {256, 384, 521}) {
        EllipticCurveDiffieHellmanImpl ecdh(bits);
        EXPECT_FALSE(ecdh.GenerateKeyPair(out, &n, ecdh.GetPublicKeyLength() - 1, &error)) << bits;
        EXPECT_EQ(0xE1100092u, error.GetCode());
    }
}

TEST_F(Arithmetic, CurvesAgreeAndRefuseForeignPoints)
{
    struct Case {
        int bits;
        // A point is one marker byte and two coordinates, and the secret is one coordinate. For
        // 521 bits a coordinate takes 66 bytes, so the point has 1 + 2 * 66 = 133.
        unsigned point, secret;
    } cases[] = {{256, 65, 32}, {384, 97, 48}, {521, 133, 66}};
    for (const Case& c : cases) {
        EllipticCurveDiffieHellmanImpl a(c.bits), b(c.bits);
        unsigned char qa[140], qb[140], ka[70], kb[70];
        unsigned na = 0, nb = 0, la = 0, lb = 0;
        VReportMessageParams error;
        ASSERT_TRUE(a.GenerateKeyPair(qa, &na, sizeof qa, &error));
        ASSERT_TRUE(b.GenerateKeyPair(qb, &nb, sizeof qb, &error));
        EXPECT_EQ(c.point, na);
        EXPECT_EQ(0x04, qa[0]);
        ASSERT_TRUE(a.Agree(ka, &la, sizeof ka, qb, nb, &error));
        ASSERT_TRUE(b.Agree(kb, &lb, sizeof kb, qa, na, &error));
        EXPECT_EQ(c.secret, la);
        EXPECT_EQ(std::string((char*)ka, la), std::string((char*)kb, lb));
        // Off the curve, compressed, and cut short.
        unsigned char bad[140];
        memcpy(bad, qb, nb);
        // Changing the lowest bit of Y while X stays moves the point off the curve.
        bad[nb - 1] ^= 1;
        EXPECT_FALSE(a.Agree(ka, &la, sizeof ka, bad, nb, &error)) << c.bits;
        // The second flip restores Y, so the next refusal comes from the marker alone: 0x02
        // announces a compressed point while the length is still that of a full one.
        bad[nb - 1] ^= 1;
        bad[0] = 0x02;
        EXPECT_FALSE(a.Agree(ka, &la, sizeof ka, bad, nb, &error)) << c.bits;
        EXPECT_FALSE(a.Agree(ka, &la, sizeof ka, qb, nb - 1, &error)) << c.bits;
        EXPECT_EQ(0u, la);
    }
}

}  // namespace
