// Hash and cipher utilities and the "02:" encrypted strings, against the
// openssl command line.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>

#include "config/crypto/encrypted_string.h"
#include "config/crypto/hash_utils.h"
#include "config/crypto/random_source.h"
#include "foundation/containers/buffer.h"
#include "support/process.h"
#include "support/peer.h"

namespace {

// Checks hashing, passphrase keys, ciphers, random sources and encrypted strings, mostly by having
// openssl compute the same result from the same bytes. A stored text is "02:" and the hex of an
// AES-256-CBC ciphertext under a zero IV, keyed with the SHA-256 of the passphrase in UTF-8. Its
// plaintext is a 4-byte length, the text, the text's SHA-256 and random padding. PlainBlock builds
// that layout by hand and FixedRandom makes the padding predictable, so whole stored texts can be
// compared; other tests damage the layout and expect a refusal that leaves the output alone.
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

// Reads two digits at a time and drops an odd last one. A pair that does not start with a hex
// digit makes std::stoi throw.
std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// HashUtils and EncryptedString are aliases of this fixture: their tests appear under separate
// suite names but share the check for openssl and both helpers.
class OpensslTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!twtest::HaveProgram("openssl"))
            TW_SKIP_WITHOUT_PEER("openssl not installed");
    }
    // The raw digest of data.
    static std::string Digest(const std::string& name, const std::string& data)
    {
        twtest::ProcessResult r = twtest::RunProcess({"openssl", "dgst", "-" + name, "-binary"}, data);
        // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // here and the caller goes on with whatever was printed.
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return r.output;
    }
    // AES-CBC with a zero IV and no padding.
    static std::string Aes(bool encrypt, const std::string& key, const std::string& data)
    {
        // The key's length selects the cipher: 16 bytes give -aes-128-cbc, 32 give -aes-256-cbc.
        const std::string cipher = "-aes-" + std::to_string(key.size() * 8) + "-cbc";
        // The 32 zero digits are a 16-byte IV. With -nopad the data has to be a multiple of 16
        // bytes, or openssl exits with an error.
        twtest::ProcessResult r = twtest::RunProcess(
            {"openssl", "enc", encrypt ? "-e" : "-d", cipher, "-nopad", "-K", Hex(key), "-iv", std::string(32, '0')},
            data);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return r.output;
    }
};

// Padding bytes from a fixed pattern, so that whole stored texts can be
// compared.
class FixedRandom : public VUnknown<IRandomSource> {
public:
    // The pattern restarts at 0xA0 on each call, so padding fetched in one call equals what
    // PlainBlock appends.
    bool GetBytes(uint8_t* buffer, uint32_t length) override
    {
        for (uint32_t i = 0; i < length; ++i)
            buffer[i] = uint8_t(0xA0 + i);
        return true;
    }
    // The pattern holds no zero for the first 96 bytes; at index 96 it would wrap from 0xFF to 0.
    // The paddings used here are at most 22 bytes.
    bool GetNonZeroBytes(uint8_t* buffer, uint32_t length) override { return GetBytes(buffer, length); }
    void Seed(uint32_t) override {}
    void AddEntropy(const void*, uint32_t) override {}
};

using HashUtils = OpensslTest;

TEST_F(HashUtils, NamesAreExact)
{
    struct Case {
        const char* name;
        uint32_t size;
    };
    const Case known[] = {{"md5", 16}, {"sha1", 20}, {"sha224", 28}, {"sha256", 32}, {"sha384", 48}, {"sha512", 64}};
    const std::string data = "The quick brown fox\x00\xff", dataLen = data;
    for (const auto& c : known) {
        uint8_t out[64];
        uint32_t len = sizeof out;
        ASSERT_TRUE(HashBuffer(data.data(), uint32_t(data.size()), c.name, out, &len)) << c.name;
        EXPECT_EQ(len, c.size);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), len)), Hex(Digest(c.name, data))) << c.name;
    }
    // The lookup ignores neither case, hyphens nor a trailing space. An unknown name sets the
    // length to 0.
    for (const char* name : {"SHA256", "sha-256", "Sha1", "sha256 ", "md4", ""}) {
        uint8_t out[64];
        uint32_t len = sizeof out;
        EXPECT_FALSE(HashBuffer("x", 1, name, out, &len)) << name;
        EXPECT_EQ(len, 0u);
        // Constructing a Hasher with a bad name does not fail by itself; IsValid is where the
        // error shows.
        VUnknownPointer<CryptUtils::Hasher> h(new CryptUtils::Hasher(name));
        VReportMessageParams error;
        EXPECT_FALSE(h->IsValid(error));
        EXPECT_EQ(error.GetCode(), 22u);
    }
}

TEST_F(HashUtils, OutputRoom)
{
    uint8_t out[64];
    // len is the room on entry and the digest size on return. At 31 the call fails but reports 32,
    // so the caller can retry with the right size.
    uint32_t len = 31;
    EXPECT_FALSE(HashBuffer("abc", 3, "sha256", out, &len));
    EXPECT_EQ(len, 32u) << "the size needed";
    len = 32;
    EXPECT_TRUE(HashBuffer("abc", 3, "sha256", out, &len));
    EXPECT_EQ(len, 32u);
    // A null output asks only for the size, which succeeds even with a room of 0.
    len = 0;
    EXPECT_TRUE(HashBuffer("abc", 3, "sha256", nullptr, &len));
    EXPECT_EQ(len, 32u);
    len = 64;
    // Null data is refused even at length 0. The length of 0 tells this failure from one for lack
    // of room, which reports the size needed.
    EXPECT_FALSE(HashBuffer(nullptr, 0, "sha256", out, &len));
    EXPECT_EQ(len, 0u);
}

TEST_F(HashUtils, KeysFromPassphrases)
{
    const wchar_t* passphrase = L"p\u00e4ssw\u00f6rd \u20ac";
    const std::string utf8 = "p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac";
    const std::string d1 = Digest("sha256", utf8);
    const std::string d2 = Digest("sha256", d1);
    struct Case {
        uint32_t capacity;
        std::string key;
    };
    // The buffer's capacity decides how much key is made. Up to 32 bytes it is the start of the
    // first digest; beyond that the digest of that digest follows, so 40 bytes take 32 from d1 and
    // 8 from d2.
    const Case cases[] = {{16, d1.substr(0, 16)}, {24, d1.substr(0, 24)}, {32, d1}, {40, d1 + d2.substr(0, 8)}};
    for (const auto& c : cases) {
        VUnknownPointer<VBasicBuffer> key(new VBasicBuffer(c.capacity, true));
        ASSERT_TRUE(DeriveKeyFromPassphrase(passphrase, key));
        EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(key->GetData()), key->GetDataLength())), Hex(c.key));
    }
    VUnknownPointer<VBasicBuffer> key(new VBasicBuffer(32u, true));
    // An empty passphrase is valid and gives the digest of no bytes; a null one is refused.
    ASSERT_TRUE(DeriveKeyFromPassphrase(L"", key));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(key->GetData()), 32)), Hex(Digest("sha256", "")));
    EXPECT_FALSE(DeriveKeyFromPassphrase(static_cast<const wchar_t*>(nullptr), key));
    // 0xD800 is the first half of a surrogate pair with no second half, so it has no UTF-8 form to
    // hash.
    const wchar_t lone[] = {L'a', 0xD800, 0};
    EXPECT_FALSE(DeriveKeyFromPassphrase(lone, key));
}

TEST_F(HashUtils, CipherTableAndBuffering)
{
    for (const char* name : {"aes256-ctr", "AES256-CBC", "aes256", "", "aes512-cbc"})
        EXPECT_EQ(CreateCipherByName(name), nullptr) << name;
    for (const char* name : {"aes128-cbc", "aes192-cbc", "aes256-cbc"}) {
        CryptUtils::Cipher* c = CreateCipherByName(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->GetBlockSize(), 16);
        EXPECT_EQ(c->GetIVLength(), 16u);
        // The caller owns the cipher that CreateCipherByName returns.
        delete c;
    }

    // Pieces of 20 and 12 bytes come out as two whole blocks.
    std::string plain(32, '\0');
    std::mt19937 gen(4);
    for (char& ch : plain)
        ch = char(gen());
    CryptUtils::Cipher* c = CreateCipherForPassphrase("aes128-cbc", L"secret", true);
    ASSERT_NE(c, nullptr);
    uint8_t out[64];
    // Room for 15 bytes cannot take even one block. The call fails without taking input, so the
    // same 20 bytes can be offered again to the same cipher.
    CryptUtils::CipherResult r = c->Encrypt(out, 15, reinterpret_cast<const uint8_t*>(plain.data()), 20);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.outputWritten, 0u);
    EXPECT_EQ(r.inputTaken, 0u);
    // Of the 20 bytes 16 come out and 4 stay inside the cipher, yet all 20 count as taken; the
    // next 12 complete the second block.
    r = c->Encrypt(out, sizeof out, reinterpret_cast<const uint8_t*>(plain.data()), 20);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.outputWritten, 16u);
    EXPECT_EQ(r.inputTaken, 20u);
    r = c->Encrypt(out + 16, sizeof out - 16, reinterpret_cast<const uint8_t*>(plain.data()) + 20, 12);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.outputWritten, 16u);
    EXPECT_EQ(r.inputTaken, 12u);
    delete c;
    // The cipher's key is the first 16 bytes of the passphrase's SHA-256. The match with Aes also
    // shows that it starts from a zero IV.
    const std::string key = Digest("sha256", "secret").substr(0, 16);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 32)), Hex(Aes(true, key, plain)));

    // Less room than input: whole blocks that fit, the rest untaken.
    c = CreateCipherForPassphrase("aes128-cbc", L"secret", true);
    r = c->Encrypt(out, 40, reinterpret_cast<const uint8_t*>(plain.data()), 32);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.outputWritten, 32u);
    std::string big(64, 'x');
    // 40 bytes of room hold two whole blocks, so 32 bytes are written and 8 stay unused. The
    // caller has to offer the other 32 input bytes again.
    r = c->Encrypt(out, 40, reinterpret_cast<const uint8_t*>(big.data()), 64);
    EXPECT_EQ(r.outputWritten, 32u);
    EXPECT_EQ(r.inputTaken, 32u);
    delete c;
}

TEST(RandomSources, WeakAndSystem)
{
    VUnknownPointer<VWeakRandomSource> weak(new VWeakRandomSource);
    uint8_t b[16];
    EXPECT_TRUE(weak->GetBytes(b, 0));
    // The weak source refuses to promise bytes without zeros, whereas a request for no bytes
    // succeeds.
    EXPECT_FALSE(weak->GetNonZeroBytes(b, 4));
    weak.Reset();

    IRandomSource* os = GetDefaultRandomSource();
    uint8_t x[32] = {0}, y[32] = {0};
    ASSERT_TRUE(os->GetBytes(x, sizeof x));
    ASSERT_TRUE(os->GetBytes(y, sizeof y));
    EXPECT_NE(memcmp(x, y, sizeof x), 0);
    ASSERT_TRUE(os->GetNonZeroBytes(x, sizeof x));
    // Plain random bytes would hold a zero in about one of eight draws of 32, so one passing run
    // is weak evidence by itself.
    for (uint8_t v : x)
        EXPECT_NE(v, 0);
}

using EncryptedString = OpensslTest;

// The block a stored text holds, laid out independently of the code.
std::string PlainBlock(const std::string& text, const std::string& digest, size_t padding)
{
    std::string block;
    uint32_t n = uint32_t(text.size());
    // The length is stored low byte first: 20 becomes 14 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        block += char(n >> (8 * i));
    block += text + digest;
    for (size_t i = 0; i < padding; ++i)
        block += char(0xA0 + i);
    return block;
}

TEST_F(EncryptedString, MatchesOpensslBothWays)
{
    const wchar_t* passphrase = L"config \u00fcber-secret";
    // The literal is split because b and e are hex digits and would otherwise be read as part of
    // the \xbc escape.
    const std::string key = Digest("sha256", "config \xc3\xbc" "ber-secret");
    struct Case {
        std::string text;
        size_t padding;
    };
    // Each padding fills the block to a multiple of 16 with at least 8 bytes. The last text has 22
    // bytes: 4 + 22 + 32 = 58 would need only 6 to reach 64, so it gets 22 and ends at 80.
    const Case cases[] = {{"", 12}, {"pw", 10}, {std::string(20, 'x'), 8}, {"n\xc3\xa4me \xf0\x9f\x98\x80 long enough", 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string block = PlainBlock(c.text, Digest("sha256", c.text), c.padding);
        ASSERT_EQ(block.size() % 16, 0u);
        const std::string stored = "02:" + Hex(Aes(true, key, block));

        // Ours with the same padding gives the same text.
        VEncryptedString mine;
        VUnknownPointer<FixedRandom> random(new FixedRandom);
        mine.SetRandomSource(random);
        ASSERT_TRUE(EncryptBlob(reinterpret_cast<const uint8_t*>(c.text.data()), uint32_t(c.text.size()),
                                "aes256-cbc", passphrase, random, mine));
        EXPECT_EQ(std::string(mine.GetString()), stored);

        // With real padding, openssl reads ours back.
        VString utf8;
        VEncryptedString fresh;
        ASSERT_TRUE(EncryptBlob(reinterpret_cast<const uint8_t*>(c.text.data()), uint32_t(c.text.size()),
                                "aes256-cbc", passphrase, nullptr, fresh));
        // The + 3 skips "02:", leaving only hex digits.
        const std::string decrypted = Aes(false, key, Unhex(std::string(fresh.GetString() + 3)));
        // Only the length, text and digest are compared, since the padding after them is random
        // here.
        EXPECT_EQ(Hex(decrypted.substr(0, 4 + c.text.size() + 32)), Hex(block.substr(0, 4 + c.text.size() + 32)));

        // And ours reads openssl's.
        VEncryptedString theirs;
        theirs.SetEncryptedText(stored.c_str());
        VString plain("", kStringSecure);
        ASSERT_TRUE(DecryptEncryptedStringBlob(theirs.GetString(), passphrase, plain));
        EXPECT_EQ(std::string(plain.GetString(), size_t(plain.GetLength())), c.text);
        EXPECT_TRUE(plain.IsSecure());

        VUnicodeString wrong;
        EXPECT_FALSE(theirs.DecryptTo(wrong, L"config uber-secret")) << "wrong passphrase";
        EXPECT_FALSE(theirs.DecryptTo(wrong, L""));
    }
}

TEST_F(EncryptedString, StoredLengths)
{
    struct Case {
        size_t length;
        size_t chars;
    };
    // The lengths lie on both sides of each step. With 4 characters 4 + 4 + 32 + 8 = 48 bytes, so
    // 3 + 96 = 99 characters; a fifth leaves less than 8 bytes of padding, which adds a block and
    // 32 digits.
    for (Case c : {Case{0, 99}, Case{4, 99}, Case{5, 131}, Case{20, 131}, Case{21, 163}, Case{36, 163}, Case{37, 195}}) {
        std::wstring text(c.length, L'a');
        VEncryptedString s;
        ASSERT_TRUE(s.EncryptWide(text.c_str(), L"k"));
        EXPECT_EQ(size_t(s.GetLength()), c.chars) << c.length;
        EXPECT_EQ(std::string(s.GetString()).find_first_not_of("0123456789abcdef", 3), std::string::npos);
        VUnicodeString back;
        ASSERT_TRUE(s.DecryptTo(back, L"k"));
        EXPECT_EQ(std::wstring(back.GetString(), size_t(back.GetLength())), text);
    }
}

TEST_F(EncryptedString, RoundTripsAndRefusals)
{
    // 0xD83D and 0xDE00 form one character as a surrogate pair. They have to come back as the same
    // two units, not joined into one wide character.
    const wchar_t text[] = {L'p', 0x00E9, 0xD83D, 0xDE00, L'!', 0};
    VEncryptedString s;
    ASSERT_TRUE(s.EncryptWide(text, L"pass"));
    VUnicodeString wide = s.DecryptWide(L"pass");
    EXPECT_TRUE(wide.IsSecure());
    EXPECT_EQ(std::wstring(wide.GetString(), size_t(wide.GetLength())), text);
    // DecryptWide reports failure as an empty string, which looks the same as an empty secret;
    // DecryptTo returns whether it worked.
    EXPECT_TRUE(s.DecryptWide(L"Pass").IsEmpty());

    // Upper-case digits read the same.
    VEncryptedString upper;
    upper.SetEncryptedText(("02:" + Upper(std::string(s.GetString() + 3))).c_str());
    EXPECT_EQ(std::wstring(upper.DecryptWide(L"pass").GetString()), text);

    // An empty stored text is an empty secret under any passphrase.
    VEncryptedString empty;
    VUnicodeString out(L"old");
    // Success replaces the old value, even with a null passphrase, because there is nothing to
    // decrypt.
    EXPECT_TRUE(empty.DecryptTo(out, nullptr));
    EXPECT_TRUE(out.IsEmpty());

    // Failures keep the stored text and the caller's output.
    const std::string before = s.GetString();
    EXPECT_FALSE(s.EncryptWide(text, nullptr));
    EXPECT_FALSE(s.EncryptWide(nullptr, L"pass"));
    const wchar_t lone[] = {L'a', 0xD800, 0};
    EXPECT_FALSE(s.EncryptWide(lone, L"pass"));
    EXPECT_EQ(std::string(s.GetString()), before);
    VString narrow("unchanged");
    EXPECT_FALSE(s.DecryptTo(narrow, L"other"));
    EXPECT_STREQ(narrow.GetString(), "unchanged");

    const std::string digits = before.substr(3);
    // In order: an odd number of digits, a pair that is not hex, another prefix number, no colon,
    // a prefix with nothing after it, and a text of only three characters.
    for (const std::string& bad : {"02:" + digits.substr(1), "02:" + digits.substr(0, digits.size() - 2) + "g0",
                                   "03:" + digits, "02" + digits, std::string("02:"), "02" + digits.substr(0, 1)}) {
        VEncryptedString t;
        t.SetEncryptedText(bad.c_str());
        VUnicodeString w(L"kept");
        EXPECT_FALSE(t.DecryptTo(w, L"pass")) << bad.substr(0, 8);
        EXPECT_EQ(std::wstring(w.GetString()), L"kept");
    }

    // The empty passphrase is a passphrase of its own.
    VEncryptedString e;
    ASSERT_TRUE(e.EncryptWide(L"x", L""));
    EXPECT_EQ(std::wstring(e.DecryptWide(L"").GetString()), L"x");
    EXPECT_TRUE(e.DecryptWide(L" ").IsEmpty());
}

TEST_F(EncryptedString, SameTextTwice)
{
    VEncryptedString a, b;
    ASSERT_TRUE(a.EncryptWide(L"abc", L"k"));
    ASSERT_TRUE(b.EncryptWide(L"abc", L"k"));
    // 4 + 3 + 32 = 39: the first padding byte is in the third block.
    const std::string x = a.GetString(), y = b.GetString();
    // Key and IV are the same both times, so CBC gives equal ciphertext for as long as the
    // plaintext is equal: two blocks, or 64 digits after the prefix.
    EXPECT_EQ(x.substr(0, 3 + 64), y.substr(0, 3 + 64));
    EXPECT_NE(x.substr(3 + 64), y.substr(3 + 64));
}

TEST_F(EncryptedString, DamagedBlocks)
{
    const std::string key = Digest("sha256", "k");
    struct Case {
        const char* name;
        std::string block;
    };
    std::string tooLong = PlainBlock("abc", Digest("sha256", "abc"), 9);
    // Byte 0 is the low byte of the length, so this claims 13 characters.
    tooLong[0] = 13;    // 48 - 36 = 12 is the most a 48-byte block holds
    // A 32-byte block cannot hold even an empty text, which needs 4 + 32 = 36 bytes. The last case
    // has a valid length and layout, so only comparing the digest can reject it.
    const Case cases[] = {
        {"length field past the block", tooLong},
        {"32-byte block", std::string(32, 'q')},
        {"digest mismatch", PlainBlock("abc", Digest("sha256", "abd"), 9)},
    };
    for (const auto& c : cases) {
        VString out("kept");
        const std::string stored = "02:" + Hex(Aes(true, key, c.block));
        EXPECT_FALSE(DecryptEncryptedStringBlob(stored.c_str(), L"k", out)) << c.name;
        EXPECT_STREQ(out.GetString(), "kept");
    }
    // 40 bytes are not a whole number of 16-byte blocks. DecryptBlob takes the raw ciphertext,
    // without prefix or hex digits.
    const std::string forty = Aes(true, key, PlainBlock("abc", Digest("sha256", "abc"), 9)).substr(0, 40);
    VString out;
    EXPECT_FALSE(DecryptBlob(reinterpret_cast<const uint8_t*>(forty.data()), 40, "aes256-cbc", L"k", out));

    // A zero byte ends the text.
    VEncryptedString z;
    // All five bytes go in, but decryption returns the two before the zero.
    ASSERT_TRUE(EncryptBlob(reinterpret_cast<const uint8_t*>("ab\0cd"), 5, "aes256-cbc", L"k", nullptr, z));
    VString plain;
    ASSERT_TRUE(DecryptEncryptedStringBlob(z.GetString(), L"k", plain));
    EXPECT_EQ(plain.GetLength(), 2);
    EXPECT_STREQ(plain.GetString(), "ab");
}

TEST_F(EncryptedString, NarrowTextInTheLocale)
{
    const char* old = setlocale(LC_CTYPE, nullptr);
    // The text setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    const std::string saved = old ? old : "C";
    if (!setlocale(LC_CTYPE, "en_US.UTF-8"))
        TW_SKIP_WITHOUT_PEER("en_US.UTF-8 is not generated (scripts/setup makes it)");
    VEncryptedString s;
    // The narrow form reads its bytes in the current LC_CTYPE, so \xc3\xa9 is one character only
    // under a UTF-8 locale.
    ASSERT_TRUE(s.Encrypt("caf\xc3\xa9", L"k"));
    VString back = s.Decrypt(L"k");
    EXPECT_TRUE(back.IsSecure());
    EXPECT_STREQ(back.GetString(), "caf\xc3\xa9");
    VEncryptedString copy(s);
    EXPECT_STREQ(copy.Decrypt(L"k").GetString(), "caf\xc3\xa9");
    // The locale belongs to the whole process, so later tests would otherwise run under this one.
    setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
