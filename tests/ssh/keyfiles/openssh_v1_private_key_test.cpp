#include "ssh/keyfiles/openssh_v1_private_key.h"

#include <gtest/gtest.h>

#include <memory>

#include "private_key_files.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/library_settings.h"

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
        VString base64(text.substr(start, end - start).c_str());
        std::string out(base64.GetLength(), '\0');
        unsigned length = unsigned(out.size());
        Base64Decode(reinterpret_cast<unsigned char*>(&out[0]), &length, base64);
        out.resize(length);
        return out;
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
        auto* v1 = dynamic_cast<SSH2::OpenSSHPrivateKeyFileV1*>(store.store);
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

TEST_F(OpenSSHv1PrivateKey, RoundsAboveTheLimitAreRefusedBeforeAnyWork)
{
    // A file may ask for 2^32 bcrypt rounds, hours of work; the fuzz target
    // met that at once. The limit is a library setting.
    EXPECT_EQ(SSH2::kDefaultMaxKdfRounds, SSH2::GetMaxKdfRounds());
    const std::string path = dir.File("rounds");
    Generate(path, "ed25519", "pw", {"-a", "20"});
    SSH2::SetMaxKdfRounds(19);
    {
        StoreRef store(Open(path));
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetPrivateKey(L"pw"), nullptr);
        EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrKdfRoundsRefused);
        EXPECT_NE(std::string(store->GetError()->GetText()).find("asks for 20 rounds"), std::string::npos)
            << store->GetError()->GetText();
    }
    SSH2::SetMaxKdfRounds(20);
    {
        StoreRef store(Open(path));
        ASSERT_TRUE(store);
        EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(store->GetPrivateKey(L"pw")));
    }
    SSH2::SetMaxKdfRounds(SSH2::kDefaultMaxKdfRounds);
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
        VString base64;
        Base64Encode(base64, reinterpret_cast<const unsigned char*>(c.body.data()), unsigned(c.body.size()));
        const std::string file = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(base64.GetString()) +
                                 "\n-----END OPENSSH PRIVATE KEY-----\n";
        std::string damaged = dir.Write(std::string("d-") + c.what, file);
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

}  // namespace
