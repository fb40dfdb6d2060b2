/*
 * Checks the client's half of the SSH1 key exchange by playing the server. Keys made by the
 * openssl program go into a public key message; the client code parses it, derives the session id
 * and encrypts the session key, and openssl then decrypts the result. The order is fixed, since
 * the id needs the parsed keys and the encryption needs the id. Expected values come from openssl
 * and Python, so the client code is not measured against itself. The choice of cipher is tested on
 * its own from a preference list and a server mask.
 */
#include "ssh/ssh1/session_key.h"

#include <gtest/gtest.h>

#include <string>

#include "config/crypto/random_source.h"
#include "ssh1/cipher_registry.h"
#include "ssh_test_helpers.h"
#include "support/temp_dir.h"

namespace {

const ::testing::Environment* const kRegistry = ::testing::AddGlobalTestEnvironment(new ssh1test::CipherRegistry);

const unsigned char kSessionKey[32] = {0xA0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16,   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 0xFF};
// The string is built from a C literal, so none of its 8 bytes may be zero: a zero would cut it
// short.
const std::string kCookie = "\x01\x02\x03\x04\x05\x06\x07\x08";

struct OpensslKey {
    std::string pem;      // file
    std::string modulus;  // raw big-endian bytes
};

OpensslKey MakeKey(const twtest::TempDir& dir, const std::string& name, int bits)
{
    OpensslKey key;
    key.pem = dir.File(name + ".pem");
    sshtest::Openssl({"genrsa", "-out", key.pem, std::to_string(bits)}, "");
    std::string text = sshtest::Openssl({"rsa", "-in", key.pem, "-noout", "-modulus"}, "");
    // openssl prints a label, '=' and hex digits. What follows the '=' loses its line end and
    // becomes raw bytes, 96 of them for a 768-bit key.
    text = text.substr(text.find('=') + 1);
    text.erase(text.find_last_not_of("\r\n") + 1);
    key.modulus = sshtest::Unhex(text);
    return key;
}

void PutUInt32(std::string& out, uint32_t v)
{
    // The highest byte goes first. shift is signed so that the loop can end when it drops from 0
    // to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(v >> shift));
}

// An SSH1 integer is a 16-bit count of bits followed by the value's bytes. The caller must keep
// the two in step: 17 bits go with the 3 bytes 01 00 01, since (17 + 7) / 8 = 3.
void PutMpint(std::string& out, const std::string& value, uint16_t bits)
{
    out.push_back(char(bits >> 8));
    out.push_back(char(bits));
    out += value;
}

// SSH_SMSG_PUBLIC_KEY data as a server sends it.
SSH1::Bytes PublicKeyMessage(const OpensslKey& server, const OpensslKey& host)
{
    std::string m = kCookie;
    // The server key comes before the host key, each as size, exponent and modulus. The explicit
    // length 3 keeps the zero byte inside the exponent.
    for (const OpensslKey* k : {&server, &host}) {
        PutUInt32(m, uint32_t(k->modulus.size() * 8));
        PutMpint(m, std::string("\x01\x00\x01", 3), 17);
        PutMpint(m, k->modulus, uint16_t(k->modulus.size() * 8));
    }
    PutUInt32(m, 1);                       // protocol flags
    PutUInt32(m, (1u << 3) | (1u << 6));   // 3des, blowfish
    PutUInt32(m, (1u << 2) | (1u << 3));   // rsa, password
    return SSH1::Bytes(m.begin(), m.end());
}

std::string Md5(const std::string& data)
{
    // The data travels on standard input as raw bytes, so zero bytes in a modulus survive.
    twtest::ProcessResult r = twtest::RunProcess(
        {"/usr/bin/python3", "-c", "import sys,hashlib; sys.stdout.write(hashlib.md5(sys.stdin.buffer.read()).hexdigest())"},
        data);
    return sshtest::Unhex(r.output);
}

std::string Decrypt(const twtest::TempDir& dir, const std::string& pem, const std::string& data)
{
    // Each call reuses the file name, which works because openssl has finished with one input
    // before the next is written.
    const std::string in = dir.Write("in.bin", data);
    return sshtest::Openssl({"pkeyutl", "-decrypt", "-inkey", pem, "-in", in, "-pkeyopt", "rsa_padding_mode:pkcs1"}, "");
}

TEST(Ssh1SessionKey, ServerUndoesBothLayersWithItsKeys)
{
    twtest::TempDir dir("ssh1key");
    // The lengths must differ enough to nest: the inner result has 96 bytes, PKCS#1 padding needs
    // at least 11 more, and 107 fit into the outer key's 128.
    const OpensslKey server = MakeKey(dir, "server", 768);
    const OpensslKey host = MakeKey(dir, "host", 1024);

    SSH1::ServerKeys keys;
    ASSERT_TRUE(SSH1::ParseServerKeys(PublicKeyMessage(server, host), keys));
    EXPECT_EQ(keys.cipherMask, (1u << 3) | (1u << 6));
    EXPECT_EQ(keys.authMask, (1u << 2) | (1u << 3));

    unsigned char sessionId[16];
    ASSERT_TRUE(SSH1::MakeSessionId(keys, sessionId));
    // The digest takes the host modulus first, then the server modulus and the cookie, unlike the
    // message, where the server key comes first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sessionId), 16), Md5(host.modulus + server.modulus + kCookie));

    SSH1::Bytes encrypted;
    VReportMessageParams error;
    ASSERT_TRUE(SSH1::EncryptSessionKey(keys, kSessionKey, sessionId, *GetSharedRandomSource(), encrypted, error));
    ASSERT_EQ(encrypted.size(), 128u);

    // The longer (host) key is the outer layer.
    const std::string inner = Decrypt(dir, host.pem, std::string(encrypted.begin(), encrypted.end()));
    ASSERT_EQ(inner.size(), 96u);
    std::string value = Decrypt(dir, server.pem, inner);
    ASSERT_EQ(value.size(), 32u);
    // Before encryption the first 16 bytes were XORed with the session id; the same XOR restores
    // them. The other 16 are compared as decrypted.
    for (int i = 0; i < 16; ++i)
        value[i] = char(value[i] ^ sessionId[i]);
    EXPECT_EQ(value, std::string(reinterpret_cast<const char*>(kSessionKey), 32));

    const SSH1::Bytes message = SSH1::SessionKeyMessage(3, keys.cookie, encrypted);
    // The parts are the cipher number, the cookie, a bit count, the encrypted key and the protocol
    // flags. The cookie fills bytes 1 to 8, so the count 1024 sits in bytes 9 and 10.
    ASSERT_EQ(message.size(), 1u + 8 + 2 + 128 + 4);
    EXPECT_EQ(message[0], 3);
    EXPECT_EQ((message[9] << 8) | message[10], 1024);
    EXPECT_EQ(SSH1::Bytes(message.end() - 4, message.end()), SSH1::Bytes({0, 0, 0, 3}));
}

// Keys too close in length cannot nest the inner result inside the outer
// padding: an error, not a packet the server cannot read.
TEST(Ssh1SessionKey, KeysOfEqualLengthFailWithAnError)
{
    twtest::TempDir dir("ssh1key");
    const OpensslKey a = MakeKey(dir, "a", 1024);
    const OpensslKey b = MakeKey(dir, "b", 1024);
    SSH1::ServerKeys keys;
    ASSERT_TRUE(SSH1::ParseServerKeys(PublicKeyMessage(a, b), keys));
    unsigned char sessionId[16] = {};
    SSH1::Bytes encrypted;
    VReportMessageParams error;
    // The inner result already has 128 bytes, and with 11 bytes of padding it would need 139 where
    // the outer key takes 128.
    EXPECT_FALSE(SSH1::EncryptSessionKey(keys, kSessionKey, sessionId, *GetSharedRandomSource(), encrypted, error));
    EXPECT_EQ(error.GetCode(), 0xE1100043u);
}

TEST(Ssh1SessionKey, ShortMessageRefused)
{
    twtest::TempDir dir("ssh1key");
    const OpensslKey a = MakeKey(dir, "a", 768);
    SSH1::Bytes message = PublicKeyMessage(a, a);
    SSH1::ServerKeys keys;
    // 4 bytes end inside the cookie. 20 bytes end one byte into the server modulus, after 8 of
    // cookie, 4 of size, 5 of exponent and 2 of bit count. The last cut lacks a single byte of the
    // final mask.
    for (size_t cut : {size_t(4), size_t(20), message.size() - 1}) {
        SSH1::Bytes shortened(message.begin(), message.begin() + long(cut));
        EXPECT_FALSE(SSH1::ParseServerKeys(shortened, keys)) << cut;
    }
}

TEST(Ssh1CipherChoice, ClientOrderAmongOffered)
{
    // The client's list sets the order and the server's mask filters it; 255 means that nothing is
    // left. A name without an SSH1 number, such as aes128-ctr, is passed over.
    const struct {
        const char* list;
        uint32_t mask;
        unsigned char chosen;
    } cases[] = {
        {"blowfish-cbc,3des-cbc", (1u << 3) | (1u << 6), 6},
        {"blowfish-cbc,3des-cbc", 1u << 3, 3},
        {"blowfish-cbc,3des-cbc", 1u << 1, 255},
        {"aes128-ctr,3des-cbc", (1u << 3), 3},
        {"3des-cbc", 1u << 0, 255},  // "none" only when configured
        {"none,3des-cbc", 1u << 0, 0},
        {"idea-cfb,3des-cbc", (1u << 1) | (1u << 3), 3},  // no IDEA in this build
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSH1::ChooseCipher(c.list, c.mask), c.chosen) << c.list << " / " << c.mask;
}

}  // namespace
