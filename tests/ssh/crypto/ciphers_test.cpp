/*
 * Checks ciphers, created by SSH2 name or by SSH1 number, against independent references: the
 * openssl command line, Crypto++ and published vectors. The reference tests create a cipher,
 * initialize it for one direction and send whole blocks through Crypt, which also checks that all
 * input was taken and returned. Other tests call Encrypt directly to pin down what happens with
 * partial blocks and little output room. The names come from a registry that a test environment
 * fills before any test body runs.
 */
#include "ssh/crypto/ciphers.h"

#include <gtest/gtest.h>

#include <ostream>

#include <crypto++/blowfish.h>
#include <crypto++/modes.h>

#include <memory>
#include <vector>

#include "ssh_test_helpers.h"

using namespace sshtest;

namespace {

// One registry serves all tests. None of them changes it, so it needs no rebuilding in between.
class CipherRegistry : public ::testing::Environment {
public:
    void SetUp() override { SSH2::RegisterBuiltinCiphers(); }
    void TearDown() override { SSH2::ClearCipherRegistry(); }
};

// Registered during static initialization but set up only inside RUN_ALL_TESTS, so ciphers may be
// created in test bodies and not in static initializers or in the parameter list below.
const ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new CipherRegistry);

// An unknown name gives an empty pointer, which SizesByName relies on for its negative cases.
std::unique_ptr<SSH2::Cipher> Make(const char* name)
{
    return std::unique_ptr<SSH2::Cipher>(SSH2::CreateCipher(name));
}

// Runs whole blocks through the buffered interface and checks that nothing
// is left waiting.
std::string Crypt(SSH2::Cipher& cipher, bool encrypt, const std::string& in)
{
    // The output is exactly as long as the input because no padding is added. Input that is not a
    // whole number of blocks would therefore fail the checks below.
    std::string out(in.size(), '\0');
    unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
    SSH2::CipherResult r = encrypt ? cipher.Encrypt(o, (unsigned)out.size(), U(in), (unsigned)in.size())
                                   : cipher.Decrypt(o, (unsigned)out.size(), U(in), (unsigned)in.size());
    // These do not stop the test, so the caller still gets to compare the bytes.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, in.size());
    EXPECT_EQ(r.produced, in.size());
    return out;
}

// ssh1Number is read only when name is null. The legacy flag goes to the openssl helper for
// algorithms such as Blowfish, RC4 and single DES, which OpenSSL 3 keeps in a separate provider.
struct KnownAnswer {
    const char* name;       // registry name, or null for an SSH1 number
    int ssh1Number;
    const char* openssl;    // openssl enc cipher
    bool legacy;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KnownAnswer. Without it a failing case would be printed as raw bytes.
void PrintTo(const KnownAnswer& c, std::ostream* os)
{
    if (c.name)
        *os << c.name;
    else
        *os << "SSH1 cipher " << c.ssh1Number;
}

class CipherKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(CipherKnownAnswer, MatchesOpensslBothWays)
{
    const KnownAnswer& c = GetParam();
    // Each direction gets a new object, because encrypting moves on the chaining value, counter or
    // key stream, and decryption has to start from the beginning.
    auto make = [&] {
        return std::unique_ptr<SSH2::Cipher>(c.name ? SSH2::CreateCipher(c.name)
                                                    : SSH2::CreateCipherBySSH1Number(c.ssh1Number));
    };
    auto encryptor = make();
    ASSERT_TRUE(encryptor);
    const std::string key = Bytes(encryptor->GetKeySize(), 1);
    const std::string iv = Bytes(encryptor->GetIVSize(), 2);
    // 96 bytes are six blocks of 16 or twelve of 8, so the same text fits each cipher without
    // padding.
    const std::string plain = Bytes(96, 3);

    std::vector<std::string> args = {"enc", std::string("-") + c.openssl, "-nopad", "-K", Hex(key)};
    // RC4 has no IV, and the option is then left out altogether.
    if (!iv.empty()) {
        args.push_back("-iv");
        args.push_back(Hex(iv));
    }
    const std::string expected = Openssl(args, plain, c.legacy);

    ASSERT_TRUE(encryptor->InitEncrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(Crypt(*encryptor, true, plain)), Hex(expected));

    auto decryptor = make();
    ASSERT_TRUE(decryptor->InitDecrypt(U(iv), U(key)));
    // Decryption starts from openssl's output and not from ours, so an encryption error cannot
    // cancel itself out here.
    EXPECT_EQ(Hex(Crypt(*decryptor, false, expected)), Hex(plain));
}

INSTANTIATE_TEST_SUITE_P(
    Ciphers, CipherKnownAnswer,
    ::testing::Values(KnownAnswer{"aes128-cbc", 0, "aes-128-cbc", false},
                      KnownAnswer{"aes192-cbc", 0, "aes-192-cbc", false},
                      KnownAnswer{"aes256-cbc", 0, "aes-256-cbc", false},
                      KnownAnswer{"aes128-ctr", 0, "aes-128-ctr", false},
                      KnownAnswer{"aes192-ctr", 0, "aes-192-ctr", false},
                      KnownAnswer{"aes256-ctr", 0, "aes-256-ctr", false},
                      KnownAnswer{"3des-cbc", 0, "des-ede3-cbc", false},
                      KnownAnswer{"blowfish-cbc", 0, "bf-cbc", true},
                      KnownAnswer{"arcfour", 0, "rc4", true},
                      KnownAnswer{nullptr, 2, "des-cbc", true},
                      KnownAnswer{nullptr, 5, "rc4", true}),
    [](const ::testing::TestParamInfo<KnownAnswer>& info) {
        // Test names may hold letters, digits and underscores, so "aes128-cbc" turns into
        // "aes128_cbc". They must also be unique: RC4 is listed twice but is named "arcfour" once
        // and "ssh1_5" once.
        std::string name = info.param.name ? info.param.name
                                           : "ssh1_" + std::to_string(info.param.ssh1Number);
        // The cast matters because isalnum is undefined for negative char values.
        for (char& ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name;
    });

// Ciphers without blocks of their own, arcfour and none, still report 8, since SSH pads packets to
// a multiple of at least 8 bytes.
TEST(Ciphers, SizesByName)
{
    struct Row {
        const char* name;
        unsigned block, iv, key;
    };
    const Row rows[] = {
        {"aes128-cbc", 16, 16, 16}, {"aes192-cbc", 16, 16, 24}, {"aes256-cbc", 16, 16, 32},
        {"aes128-ctr", 16, 16, 16}, {"aes192-ctr", 16, 16, 24}, {"aes256-ctr", 16, 16, 32},
        {"3des-cbc", 8, 8, 24},     {"twofish-cbc", 16, 16, 32}, {"blowfish-cbc", 8, 8, 16},
        {"arcfour", 8, 0, 16},      {"none", 8, 0, 0},
    };
    for (const Row& row : rows) {
        auto cipher = Make(row.name);
        ASSERT_TRUE(cipher) << row.name;
        EXPECT_EQ(cipher->GetBlockSize(), row.block) << row.name;
        EXPECT_EQ(cipher->GetIVSize(), row.iv) << row.name;
        EXPECT_EQ(cipher->GetKeySize(), row.key) << row.name;
    }
    // Names are exact; the SSH1-only ciphers have no SSH2 name.
    for (const char* name : {"AES128-CBC", "des-cbc", "idea-cbc", "serpent256-cbc", "aes128"})
        EXPECT_FALSE(Make(name)) << name;
}

TEST(Ciphers, SizesBySSH1Number)
{
    // The sizes are compared only where exists is true. The row 0x103 has the low byte 3 and so
    // must report the same sizes as number 3.
    struct Row {
        int number;
        bool exists;
        unsigned block, iv, key;
    };
    const Row rows[] = {
        {0, true, 8, 0, 0},  {1, false, 0, 0, 0}, {2, true, 8, 8, 8},   {3, true, 8, 24, 24},
        {4, false, 0, 0, 0}, {5, true, 8, 0, 16}, {6, true, 8, 8, 32},  {7, false, 0, 0, 0},
        // Only the low 8 bits of the number count.
        {0x103, true, 8, 24, 24},
    };
    for (const Row& row : rows) {
        std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(row.number));
        // Stops the test when a cipher is there but should not be, or the reverse; an expected
        // null is then skipped below.
        ASSERT_EQ(cipher != nullptr, row.exists) << row.number;
        if (!cipher)
            continue;
        EXPECT_EQ(cipher->GetBlockSize(), row.block) << row.number;
        EXPECT_EQ(cipher->GetIVSize(), row.iv) << row.number;
        EXPECT_EQ(cipher->GetKeySize(), row.key) << row.number;
    }
}

TEST(Ciphers, PartialBlocksWaitForTheNextCall)
{
    auto cipher = Make("aes128-cbc");
    const std::string key = Bytes(16, 4), iv = Bytes(16, 5), plain = Bytes(32, 6);
    ASSERT_TRUE(cipher->InitEncrypt(U(iv), U(key)));
    unsigned char out[64];

    // Of 20 bytes, 16 make a block and 4 wait inside the cipher. All 20 count as consumed, so the
    // caller must not pass the waiting ones again.
    SSH2::CipherResult r = cipher->Encrypt(out, 32, U(plain), 20);
    EXPECT_EQ(r.produced, 16u);
    EXPECT_EQ(r.consumed, 20u);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(cipher->GetBufferedCount(), 4u);

    // The 4 waiting bytes and these 12 make up the second block: 16 come out although only 12 went
    // in.
    r = cipher->Encrypt(out + 16, 32, U(plain) + 20, 12);
    EXPECT_EQ(r.produced, 16u);
    EXPECT_EQ(r.consumed, 12u);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(cipher->GetBufferedCount(), 0u);

    // The same text in a single call is the reference; equal output shows that the chaining value
    // also carried over between the two calls.
    auto whole = Make("aes128-cbc");
    ASSERT_TRUE(whole->InitEncrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(std::string((char*)out, 32)), Hex(Crypt(*whole, true, plain)));
}

TEST(Ciphers, OutputRoomLimitsWhatIsTaken)
{
    const std::string key = Bytes(16, 7), iv = Bytes(16, 8), plain = Bytes(48, 9);
    unsigned char out[64];

    auto small = Make("aes128-cbc");
    ASSERT_TRUE(small->InitEncrypt(U(iv), U(key)));
    // Room for 8 bytes cannot hold one block of 16. Nothing is taken or buffered, and ok is false
    // because the call made no progress.
    SSH2::CipherResult r = small->Encrypt(out, 8, U(plain), 48);
    EXPECT_EQ(r.produced, 0u);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_FALSE(r.ok);

    auto limited = Make("aes128-cbc");
    ASSERT_TRUE(limited->InitEncrypt(U(iv), U(key)));
    // Room for 40 rounds down to two blocks, so 32 bytes are taken and written. The other 16 are
    // left with the caller and not buffered, so they have to be passed again; ok is true because
    // there was progress.
    r = limited->Encrypt(out, 40, U(plain), 48);
    EXPECT_EQ(r.produced, 32u);
    EXPECT_EQ(r.consumed, 32u);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(limited->GetBufferedCount(), 0u);
}

// The counter is one 128-bit big-endian number: a carry out of the low
// bytes runs into the high ones, and pieces of any length join up.
TEST(Ciphers, CounterCarriesAcrossBytesAndCalls)
{
    const std::string key = Bytes(16, 10);
    // The first block uses this value as it is. Adding one for the second block turns the seven ff
    // bytes to 00 and carries into the byte before them, which goes from 8e to 8f.
    const std::string iv = Unhex("00112233445566778effffffffffffff");
    const std::string plain = Bytes(16 * 40, 11);
    const std::string expected = Openssl(
        {"enc", "-aes-128-ctr", "-nopad", "-K", Hex(key), "-iv", Hex(iv)}, plain);

    auto cipher = Make("aes128-ctr");
    ASSERT_TRUE(cipher->InitEncrypt(U(iv), U(key)));
    std::string out;
    // The pieces add up to 640 bytes, the 40 blocks of plain, and the largest fits the 512-byte
    // buffer. They start and end in the middle of blocks on purpose.
    const unsigned pieces[] = {1, 15, 17, 3, 64, 5, 31, 33, 100, 7, 16, 348};
    size_t at = 0;
    for (unsigned n : pieces) {
        unsigned char buffer[512];
        SSH2::CipherResult r = cipher->Encrypt(buffer, sizeof buffer, U(plain) + at, n);
        // Just the consumed count is fixed per piece; the output may lag behind while a block is
        // unfinished, so whatever was produced is appended.
        ASSERT_EQ(r.consumed, n);
        out.append((char*)buffer, r.produced);
        at += n;
    }
    ASSERT_EQ(at, plain.size());
    EXPECT_EQ(cipher->GetBufferedCount(), 0u);
    EXPECT_EQ(Hex(out), Hex(expected));
}

// Published Twofish vectors (256-bit keys); CBC with a zero IV makes the
// first block the plain block cipher.
TEST(Ciphers, TwofishPublishedVectors)
{
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "000102030405060708090a0b0c0d0e0f", "8ef0272c42db838bcf7b07af0ec30f38"},
    };
    const std::string zeroIv(16, '\0');
    // Each vector is one 16-byte block, so this covers the block cipher and key setup but no
    // chaining from block to block.
    for (const Vector& v : vectors) {
        auto cipher = Make("twofish-cbc");
        const std::string key = Unhex(v.key);
        ASSERT_TRUE(cipher->InitEncrypt(U(zeroIv), U(key)));
        EXPECT_EQ(Hex(Crypt(*cipher, true, Unhex(v.plain))), v.cipher);
        auto back = Make("twofish-cbc");
        ASSERT_TRUE(back->InitDecrypt(U(zeroIv), U(key)));
        EXPECT_EQ(Hex(Crypt(*back, false, Unhex(v.cipher))), v.plain);
    }
}

// Reverses the bytes in each group of four: "abcdefgh" becomes "dcbahgfe". It is its own inverse,
// so the same call converts in both directions; up to three bytes left over at the end stay as
// they are.
std::string SwapGroups(std::string s)
{
    for (size_t i = 0; i + 4 <= s.size(); i += 4) {
        std::swap(s[i], s[i + 3]);
        std::swap(s[i + 1], s[i + 2]);
    }
    return s;
}

// The SSH1 Blowfish is standard Blowfish-CBC on little-endian words. The
// openssl command line keys Blowfish with 16 bytes only, so the reference
// for the 32-byte SSH1 key is Crypto++'s own CBC mode.
std::string StandardBlowfish(const std::string& key, const std::string& iv, const std::string& in)
{
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption mode(U(key), key.size(), U(iv));
    std::string out(in.size(), '\0');
    mode.ProcessData(reinterpret_cast<CryptoPP::byte*>(&out[0]), U(in), in.size());
    return out;
}

TEST(Ciphers, SSH1BlowfishReversesEachWord)
{
    std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(6));
    const std::string key = Bytes(32, 12), iv = Bytes(8, 13), plain = Bytes(8 * 1100, 14);
    // The IV and the text are swapped on the way in and the result on the way out, while the key
    // goes in unchanged. The 8800 bytes also make the chaining run across chunk borders.
    const std::string expected = SwapGroups(StandardBlowfish(key, SwapGroups(iv), SwapGroups(plain)));
    ASSERT_TRUE(cipher->InitEncrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(Crypt(*cipher, true, plain)), Hex(expected));  // more than one 4096-byte chunk

    std::unique_ptr<SSH2::Cipher> back(SSH2::CreateCipherBySSH1Number(6));
    ASSERT_TRUE(back->InitDecrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(Crypt(*back, false, expected)), Hex(plain));
}

// Three DES-CBC passes, each with its own key and IV: E(k1) D(k2) E(k3).
TEST(Ciphers, SSH1TripleDesIsThreeChainedPasses)
{
    std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(3));
    const std::string key = Bytes(24, 15), iv = Bytes(24, 16), plain = Bytes(64, 17);
    // Pass i uses bytes 8i to 8i + 7 of key and IV, so pass 1 takes bytes 8 to 15. Padding has to
    // be off, since the middle pass decrypts data that never had any.
    auto pass = [&](const std::string& in, int i, bool decrypt) {
        std::vector<std::string> args = {"enc", "-des-cbc", "-nopad", "-K", Hex(key.substr(8 * i, 8)),
                                         "-iv", Hex(iv.substr(8 * i, 8))};
        if (decrypt)
            args.push_back("-d");
        return Openssl(args, in, true);
    };
    // Read from the inside out: encrypt, decrypt, encrypt. Each pass chains on its own, unlike
    // 3des-cbc, where one chain with a single 8-byte IV runs around all three DES steps.
    const std::string expected = pass(pass(pass(plain, 0, false), 1, true), 2, false);

    ASSERT_TRUE(cipher->InitEncrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(Crypt(*cipher, true, plain)), Hex(expected));
    std::unique_ptr<SSH2::Cipher> back(SSH2::CreateCipherBySSH1Number(3));
    ASSERT_TRUE(back->InitDecrypt(U(iv), U(key)));
    EXPECT_EQ(Hex(Crypt(*back, false, expected)), Hex(plain));
}

TEST(Ciphers, NoneCopies)
{
    auto cipher = Make("none");
    // Null is fine for both arguments here, as this cipher reports an IV and key size of 0.
    ASSERT_TRUE(cipher->InitEncrypt(nullptr, nullptr));
    const std::string plain = Bytes(24, 18);
    EXPECT_EQ(Crypt(*cipher, true, plain), plain);
}

// A block operation before any key is an error, not a crash or a copy of
// the plaintext.
TEST(Ciphers, UnkeyedCipherFails)
{
    // The list covers CBC, counter mode and a stream cipher. 16 bytes are whole blocks for all
    // four, so a wrong length cannot be the reason for the failure.
    for (const char* name : {"aes128-cbc", "aes128-ctr", "arcfour", "twofish-cbc"}) {
        auto cipher = Make(name);
        unsigned char out[16];
        const std::string plain = Bytes(16, 19);
        EXPECT_FALSE(cipher->EncryptBlocks(out, U(plain), 16)) << name;
    }
}

}  // namespace
