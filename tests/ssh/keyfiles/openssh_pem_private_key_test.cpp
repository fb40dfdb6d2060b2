#include "ssh/keyfiles/openssh_pem_private_key.h"

#include <gtest/gtest.h>

#include <memory>

#include "private_key_files.h"
#include "ssh/keyfiles/private_key_errors.h"

using namespace keytest;

namespace {

class PemPrivateKey : public ::testing::Test {
protected:
    void SetUp() override { RegisterKeyFiles(); }

    // ssh-keygen -m PEM; returns the key's public line.
    std::string Generate(const std::string& path, const std::string& type, const std::string& bits,
                         const std::string& passphrase)
    {
        twtest::ProcessResult r = RunTool({"ssh-keygen", "-q", "-m", "PEM", "-t", type, "-b", bits, "-N", passphrase,
                                       "-C", "pem test key", "-f", path});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return TypeAndBlob(twtest::ReadFileContents(path + ".pub"));
    }

    twtest::TempDir dir{"pem"};
};

struct KeyKind {
    const char* type;
    const char* bits;
};
const KeyKind kKinds[] = {{"rsa", "2048"}, {"dsa", "1024"}, {"ecdsa", "256"}, {"ecdsa", "384"}, {"ecdsa", "521"}};

TEST_F(PemPrivateKey, KeygenFilesLoadWithTheirPassphrase)
{
    for (const KeyKind& kind : kKinds)
        for (const char* passphrase : {"", "correct horse"})
            for (bool companion : {true, false}) {
                std::string label = std::string(kind.type) + kind.bits + (*passphrase ? " encrypted" : " plain") +
                                    (companion ? " with .pub" : " alone");
                std::string path = dir.File(std::string(kind.type) + kind.bits + (*passphrase ? "e" : "p") +
                                            (companion ? "c" : "a"));
                std::string expected = Generate(path, kind.type, kind.bits, passphrase);
                if (!companion)
                    unlink((path + ".pub").c_str());

                StoreRef store(Open(path));
                ASSERT_TRUE(store) << label;
                const bool encrypted = *passphrase != 0;
                EXPECT_EQ(store->IsEncrypted(), encrypted) << label;
                EXPECT_EQ(store->PublicKeyNeedsPassphrase(), encrypted && !companion) << label;
                std::unique_ptr<SSH2::PublicKey> before(store->GetPublicKey());
                if (encrypted && !companion)
                    EXPECT_FALSE(before) << label;
                else
                    EXPECT_EQ(OpenSSHLine(before.get()), expected) << label;

                if (encrypted) {
                    for (const wchar_t* wrong : {L"correct horsE", L""}) {
                        EXPECT_EQ(store->GetPrivateKey(wrong), nullptr) << label;
                        EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrWrongPassphrase) << label;
                        EXPECT_TRUE(store->IsEncrypted()) << label;
                    }
                }
                std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(Wide(passphrase).c_str()));
                ASSERT_TRUE(key) << label << ": " << std::hex << store->GetError()->GetCode();
                EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected) << label;
                EXPECT_FALSE(store->IsEncrypted()) << label;

                // The first decryption writes a missing companion; a plain
                // file gave its public key without one.
                EXPECT_EQ(TypeAndBlob(twtest::ReadFileContents(path + ".pub")),
                          companion || encrypted ? expected : "")
                    << label;
                if (encrypted && !companion) {
                    StoreRef reopened(Open(path));
                    EXPECT_FALSE(reopened->PublicKeyNeedsPassphrase()) << label;
                    EXPECT_EQ(OpenSSHLine(std::unique_ptr<SSH2::PublicKey>(reopened->GetPublicKey()).get()),
                              expected)
                        << label;
                }
            }
}

TEST_F(PemPrivateKey, WrittenFilesReadByOpenSSHAndPuttygen)
{
    std::string source = dir.File("source");
    Generate(source, "rsa", "2048", "");
    StoreRef in(Open(source));
    std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);
    const std::string expected = OpenSSHLine(key->GetPublicKey());

    struct Case {
        const char* cipher;
        const char* passphrase;
        const char* dekName;  // null: no headers
    } cases[] = {
        {"aes128-cbc", "pass phrase", "AES-128-CBC"},
        {"3des-cbc", "pass phrase", "DES-EDE3-CBC"},
        {nullptr, "pass phrase", "AES-128-CBC"},
        {"aes128-cbc", "", nullptr},
    };
    for (const Case& c : cases) {
        // An existing world-readable file is replaced with a private one.
        std::string out = dir.Write(std::string("written-") + (c.cipher ? c.cipher : "default") +
                                        (*c.passphrase ? "e" : "p"),
                                    "old", 0644);
        StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOpenSSHPemPrivateKey, out.c_str()));
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->SavePrivateKey(key.get(), Wide(c.passphrase).c_str(), c.cipher)) << out;
        EXPECT_EQ(FileMode(out), 0600);

        std::string text = twtest::ReadFileContents(out);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        std::vector<std::string> lines;
        for (size_t at = 0, next; at < text.size(); at = next + 1) {
            next = text.find('\n', at);
            lines.push_back(text.substr(at, next - at));
        }
        EXPECT_EQ(lines.front(), "-----BEGIN RSA PRIVATE KEY-----");
        EXPECT_EQ(lines.back(), "-----END RSA PRIVATE KEY-----");
        if (c.dekName) {
            EXPECT_EQ(lines[1], "Proc-Type: 4,ENCRYPTED");
            std::string prefix = std::string("DEK-Info: ") + c.dekName + ",";
            ASSERT_EQ(lines[2].compare(0, prefix.size(), prefix), 0) << lines[2];
            std::string iv = lines[2].substr(prefix.size());
            EXPECT_EQ(iv.size(), std::string(c.dekName) == "AES-128-CBC" ? 32u : 16u);
            EXPECT_EQ(iv.find_first_not_of("0123456789ABCDEF"), std::string::npos) << iv;
            EXPECT_EQ(lines[3], "");
        } else {
            EXPECT_EQ(lines[1].find(':'), std::string::npos) << "no header lines expected";
        }
        for (size_t i = 1; i + 1 < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), 64u);

        EXPECT_EQ(KeygenPublic(out, c.passphrase), expected) << out;
        EXPECT_EQ(PuttygenPublic(out, c.passphrase, dir.path()), expected) << out;

        StoreRef back(Open(out));
        std::unique_ptr<SSH2::PrivateKey> again(back->GetPrivateKey(Wide(c.passphrase).c_str()));
        ASSERT_TRUE(again) << out;
        EXPECT_EQ(OpenSSHLine(again->GetPublicKey()), expected);
    }
}

// openssl checks the PKCS#7 padding when it decrypts.
TEST_F(PemPrivateKey, PaddingAcceptedByOpenssl)
{
    std::string source = dir.File("pad");
    Generate(source, "ecdsa", "256", "");
    StoreRef in(Open(source));
    std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);

    std::string out = dir.File("pad-out");
    StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOpenSSHPemPrivateKey, out.c_str()));
    ASSERT_TRUE(store->SavePrivateKey(key.get(), L"pw", "aes128-cbc"));
    twtest::ProcessResult r = RunTool({"openssl", "ec", "-in", out, "-passin", "pass:pw", "-noout"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    StoreRef back(Open(out));
    EXPECT_TRUE(std::unique_ptr<SSH2::PrivateKey>(back->GetPrivateKey(L"pw")));
}

TEST_F(PemPrivateKey, RefusedHeaders)
{
    std::string source = dir.File("hdr");
    Generate(source, "rsa", "1024", "secret");
    unlink((source + ".pub").c_str());
    const std::string text = twtest::ReadFileContents(source);
    const size_t dek = text.find("DEK-Info: ");
    ASSERT_NE(dek, std::string::npos);
    const size_t end = text.find('\n', dek);
    const std::string iv = text.substr(text.find(',', dek) + 1, end - text.find(',', dek) - 1);

    struct Case {
        const char* what;
        std::string header;
        bool atOpen;
        uint32_t code;
        const char* insert;
    } cases[] = {
        {"AES-256", "DEK-Info: AES-256-CBC," + iv + iv, true, SSH2::kErrCipherUnsupported, "AES-256-CBC"},
        {"short IV", "DEK-Info: " + text.substr(dek + 10, end - dek - 11), false, SSH2::kErrKeyDataCorrupt, nullptr},
        {"non-hex IV", "DEK-Info: " + text.substr(dek + 10, end - dek - 11) + "g", false, SSH2::kErrKeyDataCorrupt,
         nullptr},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write(std::string("bad-") + c.what, text.substr(0, dek) + c.header + text.substr(end));
        if (c.atOpen) {
            VReportMessageParams error;
            EXPECT_EQ(SSH2::OpenKeyFile(path.c_str(), error, false), nullptr) << c.what;
            EXPECT_EQ(error.GetCode(), c.code) << c.what;
            continue;
        }
        StoreRef store(Open(path));
        ASSERT_TRUE(store) << c.what;
        EXPECT_EQ(store->GetPrivateKey(L"secret"), nullptr) << c.what;
        EXPECT_EQ(store->GetError()->GetCode(), c.code) << c.what;
    }
}

TEST_F(PemPrivateKey, NotThisFormat)
{
    std::string pkcs8 = dir.File("pkcs8");
    ASSERT_EQ(RunTool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", pkcs8})
                  .exitCode,
              0);
    EXPECT_EQ(OpenFailure(pkcs8), 0xE1100061u);

    std::string truncated = dir.File("cut");
    Generate(truncated, "rsa", "1024", "");
    std::string text = twtest::ReadFileContents(truncated);
    dir.Write("cut", text.substr(0, text.find("-----END")));
    EXPECT_EQ(OpenFailure(truncated), SSH2::kErrFileFormatIncorrect);
}

// A ".pub" of another key is no longer taken for the key's own: one of
// another type is ignored at open (and cannot make the right passphrase
// look wrong); one of the same type is replaced as soon as the key is
// known, and is never overwritten.
TEST_F(PemPrivateKey, CompanionOfAnotherKeyIsIgnored)
{
    struct Case {
        const char* what;
        const char* otherType;
        const char* passphrase;
        bool trustedUntilDecrypted;  // an encrypted file cannot tell sooner
    } cases[] = {
        {"other type, encrypted", "ed25519", "pass phrase", false},
        {"other curve, encrypted", "ecdsa", "pass phrase", true},
        {"same type, encrypted", "rsa", "pass phrase", true},
        {"same type, plain", "rsa", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const bool ecdsa = std::string(c.otherType) == "ecdsa";
        const std::string path = dir.File("mine" + std::to_string(n));
        const std::string other = dir.File("theirs" + std::to_string(n++));
        const std::string expected = Generate(path, ecdsa ? "ecdsa" : "rsa", ecdsa ? "384" : "1024", c.passphrase);
        ASSERT_EQ(RunTool({"ssh-keygen", "-q", "-t", c.otherType, "-b", ecdsa ? "256" : "1024", "-N", "", "-f",
                           other})
                      .exitCode,
                  0);
        const std::string foreign = twtest::ReadFileContents(other + ".pub");
        dir.Write(path.substr(path.rfind('/') + 1) + ".pub", foreign);

        WarningCapture warnings;
        StoreRef store(Open(path));
        ASSERT_TRUE(store) << c.what;
        std::unique_ptr<SSH2::PublicKey> before(store->GetPublicKey());
        if (c.trustedUntilDecrypted)
            EXPECT_EQ(OpenSSHLine(before.get()), TypeAndBlob(foreign)) << c.what;
        else if (*c.passphrase)
            EXPECT_FALSE(before) << c.what;
        else
            EXPECT_EQ(OpenSSHLine(before.get()), expected) << c.what;

        std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(Wide(c.passphrase).c_str()));
        ASSERT_TRUE(key) << c.what << ": " << std::hex << store->GetError()->GetCode();
        EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected) << c.what;
        EXPECT_EQ(OpenSSHLine(std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey()).get()), expected) << c.what;
        EXPECT_EQ(warnings.codes(), std::vector<uint32_t>{SSH2::kWarnCompanionIgnored}) << c.what;
        EXPECT_EQ(twtest::ReadFileContents(path + ".pub"), foreign) << c.what;
    }
}

// Ed25519 has no PEM form: the writer says so instead of failing silently.
TEST_F(PemPrivateKey, Ed25519HasNoPemForm)
{
    const std::string source = dir.File("ed");
    ASSERT_EQ(RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", source}).exitCode, 0);
    StoreRef in(Open(source));
    std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);
    const std::string out = dir.File("ed-pem");
    StoreRef store(SSH2::CreateKeyFileForFormat(SSH2::kFormatOpenSSHPemPrivateKey, out.c_str()));
    EXPECT_FALSE(store->SavePrivateKey(key.get(), L"", nullptr));
    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrKeyTypeUnsupported);
    EXPECT_NE(std::string(store->GetError()->GetText()).find("ssh-ed25519"), std::string::npos)
        << store->GetError()->GetText();
    EXPECT_EQ(access(out.c_str(), F_OK), -1);
}

}  // namespace
