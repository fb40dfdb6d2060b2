// The older Blowfish password form, with key areas generated per run and
// texts built independently with the openssl command line.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "config/crypto/legacy_password.h"
#include "support/peer.h"
#include "support/process.h"

namespace {

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Each 32-bit word byte-reversed: the little-endian variants' word order.
std::string SwapWords(std::string s)
{
    for (size_t i = 0; i + 3 < s.size(); i += 4) {
        std::swap(s[i], s[i + 3]);
        std::swap(s[i + 1], s[i + 2]);
    }
    return s;
}

std::string Str(const VString& s)
{
    return std::string(s.GetString(), size_t(s.GetLength()));
}

class LegacyPassword : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        for (auto& b : outer)
            b = uint8_t(rd());
        for (auto& b : inner)
            b = uint8_t(rd());
        SetLegacyPasswordKeys(outer, inner);
    }
    void TearDown() override { ClearLegacyPasswordKeys(); }

    bool HaveOpensslBlowfish()
    {
        if (!twtest::HaveProgram("openssl"))
            return false;
        return Blowfish(true, std::string(16, 'k'), std::string(8, 'p')).size() == 8;
    }
    // Blowfish-CBC, zero IV, 16-byte key, through openssl.
    static std::string Blowfish(bool encrypt, const std::string& key, const std::string& data)
    {
        twtest::ProcessResult r = twtest::RunProcess({"openssl", "enc", encrypt ? "-e" : "-d", "-bf-cbc", "-provider",
                                                      "legacy", "-provider", "default", "-nopad", "-K", Hex(key), "-iv",
                                                      std::string(16, '0')},
                                                     data);
        return r.exitCode == 0 ? r.output : std::string();
    }
    std::string OuterKey() const { return std::string(reinterpret_cast<const char*>(outer), 16); }
    std::string InnerKey() const { return std::string(reinterpret_cast<const char*>(inner), 16); }

    // A stored text made outside the code: the inner bytes (already
    // padded), wrapped and encrypted twice.
    std::string Build(const std::string& innerPlain, bool swapped)
    {
        auto bf = [&](const std::string& key, const std::string& data) {
            return swapped ? SwapWords(Blowfish(true, key, SwapWords(data))) : Blowfish(true, key, data);
        };
        const std::string outerPlain = "RND1" + bf(InnerKey(), innerPlain) + "RND2";
        return Hex(bf(OuterKey(), outerPlain));
    }

    uint8_t outer[32];
    uint8_t inner[32];
};

TEST_F(LegacyPassword, LengthsAndRoundTrips)
{
    struct Case {
        size_t length;
        size_t digits;
    };
    for (Case c : {Case{0, 32}, Case{6, 32}, Case{7, 48}, Case{14, 48}, Case{15, 64}, Case{22, 64}, Case{23, 80}}) {
        const std::string text(c.length, 'p');
        const VString a = EncryptBlowfishString(text.c_str());
        const VString b = EncryptBlowfishString(text.c_str());
        EXPECT_EQ(size_t(a.GetLength()), c.digits) << c.length;
        EXPECT_NE(Str(a), Str(b)) << "random bytes differ";
        EXPECT_EQ(Str(a).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(Str(DecryptBlowfishString(a.GetString(), 0)), text);
        EXPECT_EQ(Str(DecryptBlowfishString(b.GetString(), 0)), text);
        std::string upper = Str(a);
        for (char& ch : upper)
            ch = char(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Str(DecryptBlowfishString(upper.c_str(), 0)), text);
    }
    EXPECT_TRUE(DecryptBlowfishString(EncryptBlowfishString("pw").GetString(), 0).IsSecure());
}

TEST_F(LegacyPassword, MalformedTextsDecodeToNothing)
{
    const VString good = EncryptBlowfishString("hunter2");   // 48 digits
    const std::string digits = Str(good);
    const std::string shortText = Str(EncryptBlowfishString("abc"));
    ASSERT_EQ(shortText.size(), 32u);
    EXPECT_EQ(Str(DecryptBlowfishString((shortText + "a").c_str(), 0)), "abc") << "an odd trailing digit is ignored";
    for (const std::string& bad : {std::string(), digits.substr(0, 16), digits.substr(0, 40),
                                   digits.substr(0, 10) + "x" + digits.substr(11), "u" + digits.substr(0, 20) + "zz" +
                                   digits.substr(22)}) {
        EXPECT_TRUE(DecryptBlowfishString(bad.c_str(), 0).IsEmpty()) << bad;
    }
    // Another variant is no error, only garbage.
    for (int variant : {1, 2})
        EXPECT_NE(Str(DecryptBlowfishString(digits.c_str(), variant)), "hunter2") << variant;

    // Without key material nothing encodes or decodes.
    ClearLegacyPasswordKeys();
    EXPECT_TRUE(EncryptBlowfishString("x").IsEmpty());
    EXPECT_TRUE(DecryptBlowfishString(digits.c_str(), 0).IsEmpty());
}

TEST_F(LegacyPassword, ReadsTextsMadeByOpenssl)
{
    if (!HaveOpensslBlowfish())
        TW_SKIP_WITHOUT_PEER("openssl without Blowfish");
    struct Case {
        const char* name;
        std::string innerPlain;
        bool swapped;
        int variant;
        std::string letter;
        std::string expected;
    };
    const Case cases[] = {
        {"variant 0", std::string("pass\0xyz", 8), false, 0, "", "pass"},
        {"variant 2", std::string("password\0abcdefg", 16), true, 2, "", "password"},
        {"16-bit units", std::string("h\0i\0\0\0zz", 8), false, 0, "u", "hi"},
        {"32-bit units", std::string("o\0\0\0k\0\0\0\0\0\0\0qqqq", 16), false, 0, "l", "ok"},
        {"no zero byte", "ABCDEFGHIJKLMNOP", false, 0, "", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) {
        const std::string stored = c.letter + Build(c.innerPlain, c.swapped);
        EXPECT_EQ(Str(DecryptBlowfishString(stored.c_str(), c.variant)), c.expected) << c.name;
    }
}

TEST_F(LegacyPassword, OpensslReadsWhatIsWritten)
{
    if (!HaveOpensslBlowfish())
        TW_SKIP_WITHOUT_PEER("openssl without Blowfish");
    const std::string text = "correct horse";
    const std::string stored = Unhex(Str(EncryptBlowfishString(text.c_str())));
    ASSERT_EQ(stored.size(), 24u);
    const std::string outerPlain = Blowfish(false, OuterKey(), stored);
    const std::string innerPlain = Blowfish(false, InnerKey(), outerPlain.substr(4, 16));
    EXPECT_EQ(innerPlain.substr(0, text.size() + 1), text + std::string(1, '\0'));
}

// Variant 1 uses all 32 key bytes and no chaining.
TEST_F(LegacyPassword, VariantOneCipher)
{
    VCipherBlowfish a, b;
    for (VCipherBlowfish* c : {&a, &b}) {
        c->SetLittleEndian(true);
        c->SetCbc(false);
        c->SetKeyBits(256);
    }
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 3);
    const uint8_t iv[8] = {0};
    ASSERT_TRUE(a.InitEncrypt(iv, key));
    key[31] ^= 1;
    ASSERT_TRUE(b.InitEncrypt(iv, key));
    EXPECT_EQ(a.GetKeyLength(), 32u);
    const std::string plain = "samesamesamesame";
    uint8_t x[16], y[16];
    EXPECT_EQ(a.EncryptBlocks(x, 16, reinterpret_cast<const uint8_t*>(plain.data()), 16), 16u);
    EXPECT_EQ(b.EncryptBlocks(y, 16, reinterpret_cast<const uint8_t*>(plain.data()), 16), 16u);
    EXPECT_EQ(memcmp(x, x + 8, 8), 0) << "equal blocks, equal output";
    EXPECT_NE(memcmp(x, y, 8), 0) << "the last key byte counts";
    EXPECT_EQ(a.EncryptBlocks(x, 15, reinterpret_cast<const uint8_t*>(plain.data()), 16), 8u) << "whole blocks only";
}

}  // namespace
