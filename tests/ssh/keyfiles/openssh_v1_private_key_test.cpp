#include "ssh/keyfiles/openssh_v1_private_key.h"

#include <gtest/gtest.h>

#include <crypto++/integer.h>
#include <crypto++/nbtheory.h>

#include <memory>

#include "private_key_files.h"
#include "ssh/keyfiles/private_key_errors.h"

using namespace keytest;

namespace {

class OpenSSHv1PrivateKey : public ::testing::Test {
protected:
    void SetUp() override { RegisterKeyFiles(); }

    std::string Generate(const std::string& path, const std::string& type, const std::string& passphrase,
                         std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "v1 comment",
                                         "-f", path};
        argv.insert(argv.end(), extra.begin(), extra.end());
        twtest::ProcessResult r = RunTool(argv);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return TypeAndBlob(twtest::ReadFileContents(path + ".pub"));
    }

    // The decoded body of an armoured file.
    static std::string Body(const std::string& path)
    {
        std::string text = twtest::ReadFileContents(path);
        size_t start = text.find('\n') + 1;
        size_t end = text.find("-----END");
        return Decoded(text.substr(start, end - start));
    }
    static std::string Decoded(const std::string& text)
    {
        VString base64(text.c_str());
        std::string out(base64.GetLength(), '\0');
        unsigned length = unsigned(out.size());
        Base64Decode(reinterpret_cast<unsigned char*>(&out[0]), &length, base64);
        out.resize(length);
        return out;
    }

    static std::string Armoured(const std::string& body)
    {
        VString base64;
        Base64Encode(base64, reinterpret_cast<const unsigned char*>(body.data()), unsigned(body.size()));
        return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(base64.GetString()) +
               "\n-----END OPENSSH PRIVATE KEY-----\n";
    }

    // A body cut where the tests change it: everything before the KDF
    // rounds, the rounds, up to the public key, the public key, the rest.
    struct Parts {
        std::string beforeRounds;
        uint32_t rounds = 0;
        std::string beforeBlob;
        std::string blob;
        std::string rest;
        std::string Join() const
        {
            return beforeRounds + BigEndian(rounds) + beforeBlob + BigEndian(uint32_t(blob.size())) + blob + rest;
        }
    };
    static std::string BigEndian(uint32_t value)
    {
        const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return std::string(bytes, 4);
    }
    static uint32_t ReadUInt32(const std::string& bytes, size_t at)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    }
    // Of an encrypted file (its options hold salt and rounds).
    static Parts Split(const std::string& body)
    {
        size_t at = 15;
        for (int field = 0; field < 2; ++field)  // cipher, KDF
            at += 4 + ReadUInt32(body, at);
        at += 4;                                // the options' length
        at += 4 + ReadUInt32(body, at);         // the salt
        Parts parts;
        parts.beforeRounds = body.substr(0, at);
        parts.rounds = ReadUInt32(body, at);
        at += 4;
        parts.beforeBlob = body.substr(at, 4);  // the key count
        at += 4;
        const uint32_t blobLength = ReadUInt32(body, at);
        parts.blob = body.substr(at + 4, blobLength);
        parts.rest = body.substr(at + 4 + blobLength);
        return parts;
    }

    twtest::TempDir dir{"v1"};
};

TEST_F(OpenSSHv1PrivateKey, KeygenFilesOfEveryTypeAndCipher)
{
    struct Case {
        const char* type;
        std::vector<std::string> extra;
        const char* cipher;
        uint32_t rounds;
    } cases[] = {
        {"rsa", {}, "aes256-ctr", 16},
        {"dsa", {}, "aes256-ctr", 16},
        {"ecdsa", {"-b", "384"}, "aes256-ctr", 16},
        {"ed25519", {}, "aes256-ctr", 16},
        {"ed25519", {"-Z", "aes256-cbc", "-a", "100"}, "aes256-cbc", 100},
        {"ecdsa", {"-Z", "aes128-ctr", "-a", "3"}, "aes128-ctr", 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.File("key" + std::to_string(n++));
        const std::string expected = Generate(path, c.type, "s3cret", c.extra);
        unlink((path + ".pub").c_str());  // the file alone tells its public key
        StoreRef store(Open(path));
        ASSERT_TRUE(store) << c.type;
        auto* v1 = dynamic_cast<SSH2::OpenSSHPrivateKeyFileV1*>(store.store.Get());
        ASSERT_TRUE(v1);
        EXPECT_EQ(v1->GetCipherName(), c.cipher);
        EXPECT_EQ(v1->GetKdfName(), "bcrypt");
        EXPECT_EQ(v1->GetKdfRounds(), c.rounds);
        EXPECT_TRUE(store->IsEncrypted());
        EXPECT_FALSE(store->PublicKeyNeedsPassphrase());
        EXPECT_EQ(OpenSSHLine(std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey()).get()), expected);

        for (const wchar_t* wrong : {L"s3creT", L""}) {
            if (c.rounds > 16)
                break;  // slow, and no different
            EXPECT_EQ(store->GetPrivateKey(wrong), nullptr) << c.type;
            EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrWrongPassphrase) << c.type;
            EXPECT_TRUE(store->IsEncrypted());
        }
        std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(L"s3cret"));
        ASSERT_TRUE(key) << c.type << std::hex << store->GetError()->GetCode();
        EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected);
        VStringI comment;
        EXPECT_TRUE(key->GetAttribute("Comment", &comment));
        EXPECT_EQ(comment, "v1 comment");
        EXPECT_FALSE(store->IsEncrypted());
        // Later calls need no passphrase.
        EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(store->GetPrivateKey(nullptr)));
    }
}

TEST_F(OpenSSHv1PrivateKey, UnencryptedKeygenFile)
{
    const std::string path = dir.File("plain");
    const std::string expected = Generate(path, "ed25519", "");
    StoreRef store(Open(path));
    EXPECT_FALSE(store->IsEncrypted());
    std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);
    EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected);
}

TEST_F(OpenSSHv1PrivateKey, UnsupportedCipherIsNamed)
{
    const std::string path = dir.File("chacha");
    Generate(path, "ed25519", "pw", {"-Z", "chacha20-poly1305@openssh.com"});
    StoreRef store(Open(path));
    ASSERT_TRUE(store);
    EXPECT_TRUE(std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey()));
    EXPECT_EQ(store->GetPrivateKey(L"pw"), nullptr);
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrCipherUnsupported);
    EXPECT_NE(std::string(store->GetError()->GetText()).find("chacha20-poly1305@openssh.com"),
              std::string::npos)
        << store->GetError()->GetText();
}

TEST_F(OpenSSHv1PrivateKey, WrittenFilesReadByOpenSSHAndPuttygen)
{
    struct Case {
        const char* type;
        const char* passphrase;
        const char* cipher;  // given to SavePrivateKey
        const char* written; // cipher name in the file
    } cases[] = {
        {"rsa", "pass phrase", nullptr, "aes256-cbc"},
        {"ecdsa", "pass phrase", "aes256-ctr", "aes256-ctr"},
        {"ed25519", "pass phrase", "aes128-ctr", "aes128-ctr"},
        {"dsa", "", "aes256-cbc", "none"},
        {"ed25519", "", nullptr, "none"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = dir.File("src" + std::to_string(n));
        Generate(source, c.type, "");
        StoreRef in(Open(source));
        std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
        ASSERT_TRUE(key) << c.type;
        const std::string expected = OpenSSHLine(key->GetPublicKey());

        const std::string out = dir.Write("out" + std::to_string(n++), "old", 0644);
        StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOpenSSHv1PrivateKey, out.c_str()));
        ASSERT_TRUE(store->SavePrivateKey(key.get(), Wide(c.passphrase).c_str(), c.cipher)) << c.type;
        EXPECT_EQ(FileMode(out), 0600);

        const std::string text = twtest::ReadFileContents(out);
        EXPECT_EQ(text.compare(0, 36, "-----BEGIN OPENSSH PRIVATE KEY-----\n"), 0);
        EXPECT_EQ(text.substr(text.size() - 34), "-----END OPENSSH PRIVATE KEY-----\n");
        EXPECT_EQ(text.find('\r'), std::string::npos);

        // Layout: magic, cipher, KDF, options, 1 key.
        const std::string bytes = Body(out);
        SSH2::SSHPacket packet(bytes.data(), int32_t(bytes.size()));
        VString cipher, kdf, salt;
        SSH2::SSHPacket options;
        uint32_t count = 0, rounds = 0;
        packet.SetReadPosition(15);
        ASSERT_TRUE(packet.GetString(cipher) && packet.GetString(kdf) && packet.GetStringAsPacket(options) &&
                    packet.GetUInt32(count));
        EXPECT_EQ(bytes.substr(0, 15), std::string("openssh-key-v1\0", 15));
        EXPECT_EQ(cipher, c.written);
        EXPECT_EQ(count, 1u);
        if (*c.passphrase) {
            EXPECT_EQ(kdf, "bcrypt");
            EXPECT_EQ(options.GetLength(), 24);
            ASSERT_TRUE(options.GetString(salt) && options.GetUInt32(rounds));
            EXPECT_EQ(salt.GetLength(), 16);
            EXPECT_EQ(rounds, 16u);
        } else {
            EXPECT_EQ(kdf, "none");
            EXPECT_EQ(options.GetLength(), 0);
            SSH2::SSHPacket blob, section;
            ASSERT_TRUE(packet.GetStringAsPacket(blob) && packet.GetStringAsPacket(section));
            EXPECT_EQ(section.GetLength() % 8, 0);
        }

        EXPECT_EQ(KeygenPublic(out, c.passphrase), expected) << c.type;
        if (cipher != "aes128-ctr") {  // puttygen knows only the AES-256 ones
            EXPECT_EQ(PuttygenPublic(out, c.passphrase, dir.path()), expected) << c.type;
        }
        StoreRef back(Open(out));
        EXPECT_EQ(back->IsEncrypted(), *c.passphrase != 0);
        EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(back->GetPrivateKey(Wide(c.passphrase).c_str())));
    }
}

TEST_F(OpenSSHv1PrivateKey, DamagedBodies)
{
    const std::string path = dir.File("damaged");
    Generate(path, "ed25519", "pw");
    unlink((path + ".pub").c_str());
    const std::string body = Body(path);

    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"wrong magic", "openssh-key-v2" + body.substr(14)},
        {"cut in the public key", body.substr(0, 70)},
        {"cut in the private section", body.substr(0, body.size() - 20)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        std::string damaged = dir.Write(std::string("d-") + c.what, Armoured(c.body));
        const uint32_t code = OpenFailure(damaged);
        if (code == 0) {
            // Whatever opened must still refuse to give a key.
            StoreRef store(Open(damaged));
            EXPECT_EQ(store->GetPrivateKey(L"pw"), nullptr) << c.what;
        } else {
            EXPECT_EQ(code, SSH2::kErrFileFormatIncorrect) << c.what;
        }
    }
}

// A flipped bit in the rounds (16 became 268,435,472) would hold the
// loader for days: such a count is refused at open, naming the value.
TEST_F(OpenSSHv1PrivateKey, KdfRoundsAboveTheLimitAreRefusedAtOpen)
{
    const std::string path = dir.File("rounds");
    Generate(path, "ed25519", "pw");
    unlink((path + ".pub").c_str());
    Parts parts = Split(Body(path));
    ASSERT_EQ(parts.rounds, 16u);
    parts.rounds = 268435472;
    const std::string flipped = dir.Write("flipped", Armoured(parts.Join()));

    EXPECT_EQ(SSH2::GetKeyFileRoundsLimit(), 1024u);
    VReportMessageParams error;
    EXPECT_EQ(SSH2::OpenKeyFile(flipped.c_str(), error, false), nullptr);
    EXPECT_EQ(error.GetCode(), SSH2::kErrKdfRoundsTooMany);
    const std::string text = error.GetText();
    EXPECT_NE(text.find("268435472"), std::string::npos) << text;
    EXPECT_NE(text.find("1024"), std::string::npos) << text;

    // The limit is a setting; ssh-keygen's own 16 rounds pass the default.
    SSH2::SetKeyFileRoundsLimit(8);
    EXPECT_EQ(OpenFailure(path), SSH2::kErrKdfRoundsTooMany);
    SSH2::SetKeyFileRoundsLimit(1024);
    StoreRef store(Open(path));
    EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(store->GetPrivateKey(L"pw")));
}

// The public key in clear must be the one inside the private section:
// otherwise the key reports a public half its signatures do not match.
TEST_F(OpenSSHv1PrivateKey, PublicKeyOutsideTheSectionMustMatchIt)
{
    struct Case {
        const char* type;
        std::vector<std::string> extra;
    } cases[] = {{"rsa", {"-b", "1024"}}, {"dsa", {}}, {"ecdsa", {}}, {"ed25519", {}}};
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string("own-") + c.type);
        const std::string other = dir.File(std::string("other-") + c.type);
        Generate(path, c.type, "pw", c.extra);
        const std::string otherLine = Generate(other, c.type, "", c.extra);
        unlink((path + ".pub").c_str());

        Parts parts = Split(Body(path));
        parts.blob = Decoded(otherLine.substr(otherLine.find(' ') + 1));
        const std::string tampered = dir.Write(std::string("tampered-") + c.type, Armoured(parts.Join()));
        EXPECT_NE(RunTool({"ssh-keygen", "-y", "-P", "pw", "-f", tampered}).exitCode, 0)
            << c.type << ": ssh-keygen refuses it too";

        StoreRef store(Open(tampered));
        ASSERT_TRUE(store) << c.type;
        EXPECT_EQ(store->GetPrivateKey(L"pw"), nullptr) << c.type;
        EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrKeyDataCorrupt) << c.type;
        // The untouched file still loads.
        StoreRef good(Open(path));
        EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(good->GetPrivateKey(L"pw"))) << c.type;
    }
}

// A ".pub" next to the file that holds another key, of the same type or
// not, changes nothing: the file's own public key and comment stand, and
// a warning names the companion.
TEST_F(OpenSSHv1PrivateKey, CompanionOfAnotherKeyIsIgnored)
{
    const std::string path = dir.File("mine");
    const std::string expected = Generate(path, "ed25519", "pw");
    for (const char* otherType : {"ed25519", "ecdsa"}) {
        const std::string other = dir.File(std::string("theirs-") + otherType);
        Generate(other, otherType, "");
        dir.Write("mine.pub", twtest::ReadFileContents(other + ".pub"));

        WarningCapture warnings;
        StoreRef store(Open(path));
        ASSERT_TRUE(store) << otherType;
        EXPECT_EQ(OpenSSHLine(std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey()).get()), expected)
            << otherType;
        ASSERT_EQ(warnings.codes().size(), 1u) << otherType;
        EXPECT_EQ(warnings.codes()[0], SSH2::kWarnCompanionIgnored);
        EXPECT_NE(warnings.texts()[0].find(path + ".pub"), std::string::npos) << warnings.texts()[0];
        std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(L"pw"));
        ASSERT_TRUE(key) << otherType << std::hex << store->GetError()->GetCode();
        EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected);
    }
}

// Where the file holds the numbers the public key comes from, they must
// give it: RSA's n = p q, DSA's y = g^x mod p. Here n and y are changed
// alike outside and inside the section of an unencrypted file.
TEST_F(OpenSSHv1PrivateKey, PrivateNumbersMustGiveThePublicKey)
{
    for (const char* type : {"rsa", "dsa"}) {
        const bool rsa = std::string(type) == "rsa";
        const std::string path = dir.File(std::string("numbers-") + type);
        Generate(path, type, "", rsa ? std::vector<std::string>{"-b", "1024"} : std::vector<std::string>{});
        unlink((path + ".pub").c_str());
        const std::string body = Body(path);

        SSH2::SSHPacket reader(body.data(), int32_t(body.size()));
        reader.SetReadPosition(15);
        VString cipher, kdf, options, name, comment;
        uint32_t count, check1, check2;
        SSH2::SSHPacket blob, section;
        ASSERT_TRUE(reader.GetString(cipher) && reader.GetString(kdf) && reader.GetString(options) &&
                    reader.GetUInt32(count) && reader.GetStringAsPacket(blob) && reader.GetStringAsPacket(section));
        ASSERT_EQ(cipher, "none");
        // RSA: n e d iqmp p q; DSA: p q g y x.
        std::vector<CryptoPP::Integer> numbers(rsa ? 6 : 5);
        ASSERT_TRUE(section.GetUInt32(check1) && section.GetUInt32(check2) && section.GetString(name));
        for (CryptoPP::Integer& number : numbers)
            ASSERT_TRUE(section.GetMpint(number));
        ASSERT_TRUE(section.GetString(comment));
        if (rsa)
            numbers[0] += 2;  // n
        else
            numbers[3] = a_times_b_mod_c(numbers[3], numbers[2], numbers[0]);  // y g, still in the group

        SSH2::SSHPacket publicBlob(4096, false), changed(4096, true), out(8192, true);
        publicBlob.PutString(name);
        if (rsa) {
            publicBlob.PutMpint(numbers[1]);
            publicBlob.PutMpint(numbers[0]);
        } else {
            for (int i = 0; i < 4; ++i)
                publicBlob.PutMpint(numbers[size_t(i)]);
        }
        changed.PutUInt32(check1);
        changed.PutUInt32(check2);
        changed.PutString(name);
        for (const CryptoPP::Integer& number : numbers)
            changed.PutMpint(number);
        changed.PutString(comment);
        for (unsigned char pad = 1; changed.GetLength() % 8 != 0; ++pad)
            changed.PutByte(pad);
        out.PutRawBytes(body.data(), 15);
        out.PutString(cipher);
        out.PutString(kdf);
        out.PutString(options);
        out.PutUInt32(count);
        out.PutPacketAsString(publicBlob);
        out.PutPacketAsString(changed);
        const std::string changedFile = dir.Write(std::string("changed-") + type,
                                                  Armoured(std::string(reinterpret_cast<const char*>(
                                                                           out.GetPointerAt(0)),
                                                                       size_t(out.GetLength()))));
        StoreRef store(Open(changedFile));
        ASSERT_TRUE(store) << type;
        EXPECT_EQ(store->GetPrivateKey(nullptr), nullptr) << type;
    }
}

}  // namespace
