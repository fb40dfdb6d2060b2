// The system's own SSH2 and SSH1 private-key formats: round trips, tampering,
// and SSH1 files from puttygen.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/text/istring.h"
#include "private_key_files.h"
#include "ssh/crypto/crc32.h"
#include "ssh/keyfiles/private_key_errors.h"

using namespace keytest;

namespace {

// gtest builds a new fixture object for each test, so every test has its own dir member, and
// RegisterKeyFiles runs again before each body.
class OwnFormats : public ::testing::Test {
protected:
    void SetUp() override { RegisterKeyFiles(); }

    // A key made by ssh-keygen, read back through its PEM or v1 file.
    std::unique_ptr<SSH2::PrivateKey> KeygenKey(const std::string& type, const std::string& bits)
    {
        // The name depends only on type and size: "rsa" with "2048" gives gen-rsa2048, and a
        // second call with the same arguments gives the same path.
        std::string path = dir.File("gen-" + type + bits);
        // ssh-keygen asks before it overwrites a file, so both halves of an earlier key go first.
        // The results are ignored because normally there is nothing to remove.
        unlink(path.c_str());
        unlink((path + ".pub").c_str());
        std::vector<std::string> argv = {"ssh-keygen", "-q", "-t", type, "-N", "", "-f", path};
        // An empty size leaves the choice to ssh-keygen, as the dsa and ed25519 cases do.
        if (!bits.empty()) {
            argv.push_back("-b");
            argv.push_back(bits);
        }
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not
        // compile in a function that returns a pointer. A failed run shows up again as the null
        // key below.
        EXPECT_EQ(RunTool(argv).exitCode, 0);
        StoreRef store(Open(path));
        // The file was made with -N "", so a null passphrase opens it. A file that does not open
        // gives a null pointer, which the callers assert on.
        return std::unique_ptr<SSH2::PrivateKey>(store ? store->GetPrivateKey(nullptr) : nullptr);
    }

    twtest::TempDir dir{"own"};
};

// Shared by the round trip, which looks for it at the start of a saved file, and the tampering
// test, which puts it in front of a rebuilt body.
const char kOwnBegin[] = "---- BEGIN TARN WICK SSH2 PRIVATE KEY ----";

TEST_F(OwnFormats, SSH2RoundTripsWithAndWithoutPassphrase)
{
    // Each key type is paired with a cipher so that all three ciphers get used. The last row names
    // a cipher but has an empty passphrase, and its file must come out unencrypted.
    struct Case {
        const char* type;
        const char* bits;
        const wchar_t* passphrase;
        const char* cipher;
    } cases[] = {
        {"rsa", "2048", L"own pass", "aes128-cbc"},
        {"dsa", "", L"own pass", "aes256-cbc"},
        {"ecdsa", "521", L"own pass", "3des-cbc"},
        {"ed25519", "", L"own pass", "aes128-cbc"},
        {"ecdsa", "256", L"", "aes128-cbc"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::unique_ptr<SSH2::PrivateKey> key = KeygenKey(c.type, c.bits);
        ASSERT_TRUE(key) << c.type;
        const std::string expected = OpenSSHLine(key->GetPublicKey());
        // The target already exists with other contents and mode 0644. Saving has to replace the
        // text and also narrow the mode to 0600, which a plain overwrite of an existing file would
        // not do.
        const std::string path = dir.Write("own" + std::to_string(n++), "old", 0644);
        StoreRef out(SSH2::CreateKeyFileForFormat(SSH2::kFormatOwnPrivateKey, path.c_str()));
        out->SetAttribute("Subject", "tester");
        out->SetAttribute("Comment", "own format key");
        ASSERT_TRUE(out->SavePrivateKey(key.get(), c.passphrase, c.cipher)) << c.type;
        EXPECT_EQ(FileMode(path), 0600);

        const std::string text = twtest::ReadFileContents(path);
        // sizeof counts the terminating null, so the 42 characters of the line give 43, and adding
        // 1 gives 44: the line plus its CR LF.
        EXPECT_EQ(text.compare(0, sizeof kOwnBegin + 1, std::string(kOwnBegin) + "\r\n"), 0) << text;
        EXPECT_NE(text.find("\r\nSubject: tester\r\nComment: own format key\r\n"), std::string::npos);

        StoreRef in(Open(path));
        ASSERT_TRUE(in) << c.type;
        const bool encrypted = *c.passphrase != 0;
        EXPECT_EQ(in->IsEncrypted(), encrypted);
        // Read before any passphrase is given, so the public half has to be available from an
        // encrypted file too. The test frees what a store's GetPublicKey returns, but only borrows
        // what a key's GetPublicKey returns.
        std::unique_ptr<SSH2::PublicKey> publicKey(in->GetPublicKey());
        EXPECT_EQ(OpenSSHLine(publicKey.get()), expected);
        if (encrypted) {
            // Only the case of the last letter differs from the right passphrase. This try and the
            // null one must both fail and leave the store encrypted.
            EXPECT_EQ(in->GetPrivateKey(L"own pasS"), nullptr);
            EXPECT_EQ(in->GetError()->GetCode(), SSH2::kErrWrongPassphrase);
            EXPECT_EQ(in->GetPrivateKey(nullptr), nullptr);
            EXPECT_TRUE(in->IsEncrypted());
        } else {
            // A passphrase for a file that has none is a wrong one.
            EXPECT_EQ(in->GetPrivateKey(L"x"), nullptr);
            EXPECT_EQ(in->GetError()->GetCode(), SSH2::kErrWrongPassphrase);
        }
        // The same store is used after the failed tries, so a wrong passphrase must not spoil it
        // for a later right one.
        std::unique_ptr<SSH2::PrivateKey> back(in->GetPrivateKey(c.passphrase));
        ASSERT_TRUE(back) << c.type << std::hex << in->GetError()->GetCode();
        EXPECT_EQ(OpenSSHLine(back->GetPublicKey()), expected);
        // In this format the comment travels with the loaded key. For PuTTY files it stays on the
        // store alone.
        VStringI comment;
        EXPECT_TRUE(back->GetAttribute("Comment", &comment));
        EXPECT_EQ(comment, "own format key");
        // A successful GetPrivateKey turns IsEncrypted to false, even for a file that began
        // encrypted. Callers who need the file's original state have to ask before loading.
        EXPECT_FALSE(in->IsEncrypted());
    }
}

TEST_F(OwnFormats, SSH2DerivedKeyIsTheSha1Chain)
{
    // SHA-1("pw") and SHA-1 of that digest, from openssl.
    auto sha1 = [](const std::string& data) {
        twtest::ProcessResult r = twtest::RunProcess({"openssl", "dgst", "-sha1", "-binary"}, data);
        return r.output;
    };
    const std::string d1 = sha1("pw");
    const std::string d2 = sha1(d1);
    unsigned char key[24];
    ASSERT_TRUE(SSH2::TarnwickPrivateKeyFile::DeriveKey(L"pw", key, sizeof key));
    // One SHA-1 digest has 20 bytes, so a 24-byte key is the whole first digest and four bytes of
    // the second.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 24), d1 + d2.substr(0, 4));
    // 45 bytes need a third digest: 20 + 20 + 5. The third is taken over both earlier digests
    // together, not just the last one, a difference that a 24-byte key cannot show because the
    // second digest has only one before it.
    unsigned char longKey[45];
    ASSERT_TRUE(SSH2::TarnwickPrivateKeyFile::DeriveKey(L"pw", longKey, sizeof longKey));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(longKey), 45), d1 + d2 + sha1(d1 + d2).substr(0, 5));
}

TEST_F(OwnFormats, SSH2TamperedFilesAreRefused)
{
    std::unique_ptr<SSH2::PrivateKey> key = KeygenKey("rsa", "1024");
    ASSERT_TRUE(key);
    const std::string path = dir.File("tamper");
    StoreRef out(SSH2::CreateKeyFileForFormat(SSH2::kFormatOwnPrivateKey, path.c_str()));
    ASSERT_TRUE(out->SavePrivateKey(key.get(), L"pw", "aes128-cbc"));

    // The decoded body, and where its fields lie.
    const std::string text = twtest::ReadFileContents(path);
    // No attributes were set on this file, so everything between the BEGIN line and the END line
    // is taken as base64. A header line there would end up in the decoder's input.
    const size_t start = text.find("\r\n") + 2;
    const size_t end = text.find("---- END");
    VString b64(text.substr(start, end - start).c_str());
    std::string body(b64.GetLength(), '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes decoded. The base64
    // text is longer than what it encodes, so its length is room enough.
    unsigned length = unsigned(body.size());
    Base64Decode(reinterpret_cast<unsigned char*>(&body[0]), &length, b64);
    body.resize(length);
    SSH2::SSHPacket fields(body.data(), int32_t(body.size()));
    uint32_t version;
    SSH2::SSHPacket blob, cipher, part;
    // The fields must be read in file order: a four-byte version, then three strings, each behind
    // a four-byte length. The offsets below rely on the read position standing just after the
    // private part.
    ASSERT_TRUE(fields.GetUInt32(version) && fields.GetStringAsPacket(blob) && fields.GetStringAsPacket(cipher) &&
                fields.GetStringAsPacket(part));
    // The 8 skips the version and the length of the blob. For a blob of 151 bytes, at offsets 8 to
    // 158, this gives 8 + 75 + 10 = 93, well inside it.
    const size_t blobMiddle = 8 + size_t(blob.GetLength()) / 2 + 10;
    // The read position is the end of the private part, so going back half its length lands in its
    // middle.
    const size_t partMiddle = size_t(fields.GetReadPosition()) - size_t(part.GetLength()) / 2;
    const size_t signatureByte = body.size() - 3;

    // Damage to the blob, the private part or the signature is reported like a wrong passphrase.
    // Offset 3 is the low byte of the big-endian version, so a changed version is a format error
    // instead.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t code;
    } cases[] = {
        {"public blob", blobMiddle, SSH2::kErrWrongPassphrase},
        {"private part", partMiddle, SSH2::kErrWrongPassphrase},
        {"signature", signatureByte, SSH2::kErrWrongPassphrase},
        {"version", 3, SSH2::kErrFileFormatIncorrect},
    };
    for (const Case& c : cases) {
        std::string changed = body;
        // Flipping one bit keeps the body's length, and none of the chosen offsets lies in a
        // length field, so the fields still split at the same places.
        changed[c.offset] ^= 0x20;
        VString armoured;
        Base64Encode(armoured, reinterpret_cast<const unsigned char*>(changed.data()), unsigned(changed.size()));
        std::string file = std::string(kOwnBegin) + "\r\n" + armoured.GetString() +
                           "\r\n---- END TARN WICK SSH2 PRIVATE KEY ----\r\n";
        std::string damaged = dir.Write(std::string("t-") + c.what, file);
        VReportMessageParams error;
        SSH2::KeyStore* store = SSH2::OpenKeyFile(damaged.c_str(), error, false);
        // Refusal at opening is accepted for any of the cases, but then the code must be the
        // format error, whatever the table says.
        if (!store) {
            EXPECT_EQ(error.GetCode(), SSH2::kErrFileFormatIncorrect) << c.what;
            continue;
        }
        StoreRef ref(store);
        // A newly opened store stands before its first key, so MoveNext must come before any
        // request for a key.
        EXPECT_TRUE(store->MoveNext());
        EXPECT_EQ(store->GetPrivateKey(L"pw"), nullptr) << c.what;
        EXPECT_EQ(store->GetError()->GetCode(), c.code) << c.what;
    }

    // Before MoveNext the store is not positioned.
    VReportMessageParams error;
    // This is the undamaged file, so the error can only come from the skipped MoveNext.
    StoreRef fresh(SSH2::OpenKeyFile(path.c_str(), error, false));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetPublicKey(), nullptr);
    EXPECT_EQ(fresh->GetError()->GetCode(), SSH2::kErrKeyStoreState);
}

TEST_F(OwnFormats, SSH2CapiCipherGivesOnlyThePublicKey)
{
    std::unique_ptr<SSH2::PrivateKey> key = KeygenKey("rsa", "1024");
    ASSERT_TRUE(key);
    const std::string path = dir.File("plain-own");
    StoreRef out(SSH2::CreateKeyFileForFormat(SSH2::kFormatOwnPrivateKey, path.c_str()));
    // Neither passphrase nor cipher is needed for a plain file. The next call asks the same writer
    // for the cipher name "::capi" and must be refused with an error of its own.
    ASSERT_TRUE(out->SavePrivateKey(key.get(), nullptr, nullptr));
    EXPECT_FALSE(out->SavePrivateKey(key.get(), L"pw", "::capi"));
    EXPECT_EQ(out->GetError()->GetCode(), SSH2::kErrCipherUnsupported);
}

// ---- SSH1

std::string Ssh1PublicLine(const std::string& path)
{
    return twtest::ReadFileContents(path);
}

TEST_F(OwnFormats, SSH1PuttygenFilesLoad)
{
    struct Case {
        const char* bits;
        const char* passphrase;
    } cases[] = {
        {"1024", "rsa1 pass"},
        {"2048", ""},
        {"4096", "rsa1 pass"},  // private exponent beyond 2048 bits
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string("rsa1-") + c.bits + (*c.passphrase ? "e" : "p"));
        // puttygen takes the passphrase from a file; an empty one makes an unencrypted key.
        std::string passFile = dir.Write("pp", c.passphrase);
        std::vector<std::string> argv = {"puttygen", "-q", "-t", "rsa1", "-b", c.bits, "-C", "rsa1 comment",
                                         "-o", path};
        argv.insert(argv.end(), {"--new-passphrase", passFile});
        twtest::ProcessResult r = RunTool(argv);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        twtest::ProcessResult pub = RunTool({"puttygen", path, "-O", "public", "--old-passphrase", passFile,
                                             "-o", "/dev/stdout"});
        ASSERT_EQ(pub.exitCode, 0) << pub.errors;

        StoreRef store(Open(path));
        ASSERT_TRUE(store) << c.bits;
        EXPECT_EQ(store->IsEncrypted(), *c.passphrase != 0);
        VStringI bits, protocol, comment;
        // The size, protocol and comment are read before any passphrase is given, so they have to
        // be readable from encrypted files as well.
        EXPECT_TRUE(store->GetAttribute("ModBitSize", &bits));
        EXPECT_EQ(bits, c.bits);
        EXPECT_TRUE(store->GetAttribute("Protocol", &protocol));
        EXPECT_EQ(protocol, "SSH1");
        EXPECT_TRUE(store->GetAttribute("Comment", &comment));
        EXPECT_EQ(comment, "rsa1 comment");
        if (*c.passphrase) {
            EXPECT_EQ(store->GetPrivateKey(L"rsa1 pasS"), nullptr);
            EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrWrongPassphrase);
        }
        std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(Wide(c.passphrase).c_str()));
        ASSERT_TRUE(key) << c.bits << " " << std::hex << store->GetError()->GetCode();

        // Our .pub line names the same numbers as puttygen's: bits e n comment.
        const std::string pubPath = dir.File(std::string("mine-") + c.bits);
        StoreRef writer(SSH2::CreateKeyFileForFormat(SSH2::kFormatSSH1PublicKey, pubPath.c_str()));
        // The size at the start of the line is supplied as an attribute by the caller.
        writer->SetAttribute("ModBitSize", c.bits);
        writer->SetAttribute("Comment", "rsa1 comment");
        // 4096 bits are 512 bytes, over the limit of 256, while 2048 bits fill it exactly. With no
        // line written there is nothing to compare, so the round ends here.
        if (std::string(c.bits) == "4096") {
            EXPECT_FALSE(writer->SavePublicKey(key->GetPublicKey())) << "the line holds moduli up to 256 bytes";
            continue;
        }
        ASSERT_TRUE(writer->SavePublicKey(key->GetPublicKey()));
        // puttygen's output may end in a line break and the writer's line does not, so trailing CR
        // and LF are cut before comparing.
        std::string theirs = pub.output.substr(0, pub.output.find_last_not_of("\r\n") + 1);
        // The writer adds ".pub" to a path that lacks it: mine-1024 becomes mine-1024.pub.
        EXPECT_EQ(Ssh1PublicLine(pubPath + ".pub"), theirs);
    }
}

TEST_F(OwnFormats, SSH1OwnFilesRoundTripAndCarryTheirCheckSum)
{
    const std::string source = dir.File("rsa1-src");
    const std::string passFile = dir.Write("empty", "");
    ASSERT_EQ(RunTool({"puttygen", "-q", "-t", "rsa1", "-b", "1024", "-o", source, "--new-passphrase", passFile})
                  .exitCode,
              0);
    StoreRef in(Open(source));
    std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);
    const std::string expected = OpenSSHLine(key->GetPublicKey());

    for (const wchar_t* passphrase : {L"one pass", L""}) {
        const std::string path = dir.Write(std::string("own1") + (*passphrase ? "e" : "p"), "old", 0644);
        StoreRef out(SSH2::CreateKeyFileForFormat(SSH2::kFormatSSH1PrivateKey, path.c_str()));
        // Three saves go through one writer. The first lacks ModBitSize, the second names a cipher
        // this format refuses even with an empty passphrase, and the third must still succeed
        // after both refusals.
        EXPECT_FALSE(out->SavePrivateKey(key.get(), passphrase, "3des-cbc")) << "no ModBitSize";
        out->SetAttribute("ModBitSize", "1024");
        out->SetAttribute("Comment", "own one");
        EXPECT_FALSE(out->SavePrivateKey(key.get(), passphrase, "aes128-cbc"));
        ASSERT_TRUE(out->SavePrivateKey(key.get(), passphrase, "3des-cbc"));
        EXPECT_EQ(FileMode(path), 0600);

        const std::string bytes = twtest::ReadFileContents(path);
        EXPECT_EQ(bytes.compare(0, 41, "TARNWICK SSH PRIVATE KEY FILE FORMAT 1.1\n"), 0);
        // The check sum covers everything except its own four bytes at the end, starting from 0.
        const uint32_t crc = SSH1::Crc32Update(bytes.data(), bytes.size() - 4, 0);
        const std::string tail = bytes.substr(bytes.size() - 4);
        // The stored value is big-endian. Without the unsigned char casts, a byte such as 0x80
        // could be sign-extended and overwrite the higher bytes.
        EXPECT_EQ(uint32_t((unsigned char)tail[0]) << 24 | uint32_t((unsigned char)tail[1]) << 16 |
                      uint32_t((unsigned char)tail[2]) << 8 | (unsigned char)tail[3],
                  crc);

        StoreRef back(Open(path));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->IsEncrypted(), *passphrase != 0);
        if (*passphrase) {
            EXPECT_EQ(back->GetPrivateKey(L"one pasS"), nullptr);
            EXPECT_EQ(back->GetError()->GetCode(), SSH2::kErrWrongPassphrase);
        }
        std::unique_ptr<SSH2::PrivateKey> again(back->GetPrivateKey(passphrase));
        ASSERT_TRUE(again) << std::hex << back->GetError()->GetCode();
        EXPECT_EQ(OpenSSHLine(again->GetPublicKey()), expected);

        // One flipped bit after the identification text is caught by the
        // check sum.
        for (size_t at : {size_t(42), size_t(60), bytes.size() / 2, bytes.size() - 1}) {
            std::string changed = bytes;
            changed[at] ^= 0x01;
            EXPECT_EQ(OpenFailure(dir.Write("flip", changed)), SSH2::kErrFileFormatIncorrect) << at;
        }
    }
}

TEST_F(OwnFormats, SSH1PublicLineWithoutComment)
{
    const std::string source = dir.File("rsa1-pub");
    const std::string passFile = dir.Write("empty", "");
    ASSERT_EQ(RunTool({"puttygen", "-q", "-t", "rsa1", "-b", "1024", "-o", source, "--new-passphrase", passFile})
                  .exitCode,
              0);
    StoreRef in(Open(source));
    std::unique_ptr<SSH2::PublicKey> key(in->GetPublicKey());
    ASSERT_TRUE(key);
    const std::string path = dir.File("nocomment.pub");
    StoreRef writer(SSH2::CreateKeyFileForFormat(SSH2::kFormatSSH1PublicKey, path.c_str()));
    writer->SetAttribute("ModBitSize", "1024");
    ASSERT_TRUE(writer->SavePublicKey(key.get()));
    const std::string line = twtest::ReadFileContents(path);  // ".pub" not doubled
    // "1024 65537 " is 4 + 1 + 5 + 1 = 11 characters: the size, the public exponent and their
    // separators.
    EXPECT_EQ(line.compare(0, 11, "1024 65537 "), 0) << line;
    // The space that separates the modulus from the comment is written even when no comment
    // follows, and no line break comes after it.
    EXPECT_EQ(line.back(), ' ');
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(SSH1DeriveKey, IsMd5WithTheFirstHalfRepeated)
{
    RegisterKeyFiles();
    twtest::ProcessResult r = twtest::RunProcess({"openssl", "dgst", "-md5", "-binary"}, "pw");
    unsigned char key[24];
    ASSERT_TRUE(SSH2::TarnwickSSH1PrivateKeyFile::DeriveKey(L"pw", key, sizeof key));
    // MD5 gives 16 bytes, so the last 8 of the 24 repeat the first 8. Used for triple DES, the
    // third key part equals the first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 24), r.output + r.output.substr(0, 8));
}

}  // namespace

namespace {

// A key whose public exponent is not three bytes long still saves its
// private exponent, not its public one.
TEST_F(OwnFormats, SSH1SavesKeysWithShortPublicExponents)
{
    const std::string pem = dir.File("e3.pem");
    // -3 asks for the public exponent 3, which fits in one byte, where the usual 65537 takes
    // three.
    ASSERT_EQ(RunTool({"openssl", "genrsa", "-3", "-traditional", "-out", pem, "1024"}).exitCode, 0);
    StoreRef in(Open(pem));
    ASSERT_TRUE(in);
    std::unique_ptr<SSH2::PrivateKey> key(in->GetPrivateKey(nullptr));
    ASSERT_TRUE(key);

    const std::string path = dir.File("e3.own");
    StoreRef out(SSH2::CreateKeyFileForFormat(SSH2::kFormatSSH1PrivateKey, path.c_str()));
    out->SetAttribute("ModBitSize", "1024");
    ASSERT_TRUE(out->SavePrivateKey(key.get(), L"pw", "3des-cbc"));
    StoreRef back(Open(path));
    std::unique_ptr<SSH2::PrivateKey> again(back->GetPrivateKey(L"pw"));
    ASSERT_TRUE(again);
    // The loaded key signs what the original key verifies.
    SSH2::SSHPacket signature(512, false);
    ASSERT_TRUE(again->BeginSignature() && again->Update("data", 4) && again->Sign(signature));
    // The verifier comes from the key that never went through the file. A wrong private exponent
    // in the reloaded key would give a signature that fails here.
    SSH2::PublicKey* verifier = key->GetPublicKey();
    ASSERT_TRUE(verifier->BeginVerify() && verifier->Update("data", 4));
    EXPECT_TRUE(verifier->Verify(signature));
}

}  // namespace
