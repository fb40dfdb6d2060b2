/*
 * Reads PuTTY private-key files made by puttygen and compares the results with what puttygen and
 * openssl give for the same input. Generate writes a key file and returns its public line; the
 * tests then open that file with the reader and compare public keys, errors and signatures. Damage
 * is made by editing the text of a good file, and bad DSA keys by rebuilding a good public blob
 * with one number changed. RegisterKeyFiles runs before each test's work, through SetUp or, in the
 * test without a fixture, by a direct call.
 */
#include "ssh/keyfiles/putty_private_key.h"

#include <gtest/gtest.h>

#include <crypto++/integer.h>

#include <memory>

#include "foundation/text/istring.h"
#include "private_key_files.h"
#include "ssh/keyfiles/private_key_errors.h"

using namespace keytest;

namespace {

class PuttyPrivateKey : public ::testing::Test {
protected:
    void SetUp() override { RegisterKeyFiles(); }

    // A puttygen key file; returns the OpenSSH public line puttygen gives.
    std::string Generate(const std::string& path, const std::string& type, const std::string& bits,
                         const std::string& passphrase, const std::string& version = "2")
    {
        // The same file is rewritten on every call. An empty passphrase makes puttygen write an
        // unencrypted key.
        const std::string passFile = dir.Write("pass", passphrase);
        // The version is always stated, because newer releases of puttygen write version 3 unless
        // told otherwise.
        std::vector<std::string> argv = {"puttygen", "-q", "-t", type, "-C", "putty comment", "-o", path,
                                         "--new-passphrase", passFile, "--ppk-param", "version=" + version};
        if (!bits.empty())
            argv.insert(argv.end(), {"-b", bits});
        twtest::ProcessResult r = RunTool(argv);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return PuttygenPublic(path, passphrase, dir.path());
    }

    twtest::TempDir dir{"ppk"};
};

TEST_F(PuttyPrivateKey, Version2FilesOfEveryType)
{
    // Seven kinds with two passphrases each give fourteen files, k0.ppk to k13.ppk. The empty size
    // for ed25519 leaves out the -b option.
    struct Kind {
        const char* type;
        const char* bits;
    } kinds[] = {{"rsa", "2048"}, {"dsa", "1024"}, {"dsa", "2048"}, {"ecdsa", "256"}, {"ecdsa", "384"},
                 {"ecdsa", "521"}, {"ed25519", ""}};
    int n = 0;
    for (const Kind& kind : kinds)
        for (const char* passphrase : {"", "putty pass"}) {
            const std::string label = std::string(kind.type) + kind.bits + (*passphrase ? " encrypted" : " plain");
            const std::string path = dir.File("k" + std::to_string(n++) + ".ppk");
            const std::string expected = Generate(path, kind.type, kind.bits, passphrase);

            StoreRef store(Open(path));
            ASSERT_TRUE(store) << label;
            const bool encrypted = *passphrase != 0;
            EXPECT_EQ(store->IsEncrypted(), encrypted) << label;
            // The temporary unique_ptr lives until the end of the full expression, so the key is
            // still there while its line is made and is freed afterwards. The passphrase has not
            // been given yet.
            EXPECT_EQ(OpenSSHLine(std::unique_ptr<SSH2::PublicKey>(store->GetPublicKey()).get()), expected) << label;
            VStringI comment;
            EXPECT_TRUE(store->GetAttribute("Comment", &comment)) << label;
            EXPECT_EQ(comment, "putty comment");

            if (encrypted) {
                // The MAC, not the key's parser, tells the wrong passphrase.
                for (const wchar_t* wrong : {L"putty pasS", L"", static_cast<const wchar_t*>(nullptr)}) {
                    EXPECT_EQ(store->GetPrivateKey(wrong), nullptr) << label;
                    EXPECT_EQ(store->GetError()->GetCode(), SSH2::kErrWrongPassphrase) << label;
                    EXPECT_TRUE(store->IsEncrypted()) << label;
                }
            }
            // The same store must still load its key after the three failures above. A plain file
            // takes a null passphrase.
            std::unique_ptr<SSH2::PrivateKey> key(store->GetPrivateKey(encrypted ? L"putty pass" : nullptr));
            ASSERT_TRUE(key) << label << " " << std::hex << store->GetError()->GetCode();
            EXPECT_EQ(OpenSSHLine(key->GetPublicKey()), expected) << label;
            EXPECT_FALSE(key->GetAttribute("Comment", &comment)) << "store attributes stay on the store";
            EXPECT_FALSE(store->IsEncrypted());

            // The key works: it signs what its public half verifies.
            SSH2::SSHPacket signature(1024, false);
            ASSERT_TRUE(key->BeginSignature() && key->Update("abc", 3) && key->Sign(signature)) << label;
            SSH2::PublicKey* verifier = key->GetPublicKey();
            ASSERT_TRUE(verifier->BeginVerify() && verifier->Update("abc", 3));
            EXPECT_TRUE(verifier->Verify(signature)) << label;
        }
}

// A version this reader does not know is named as such, not as a file of
// no known format.
TEST_F(PuttyPrivateKey, Version3IsNamedAsUnsupported)
{
    const std::string path = dir.File("v3.ppk");
    Generate(path, "ed25519", "", "", "3");
    VReportMessageParams error;
    EXPECT_EQ(SSH2::OpenKeyFile(path.c_str(), error, false), nullptr);
    EXPECT_EQ(error.GetCode(), SSH2::kErrKeyFileVersionUnsupported);
    // The error carries the version found in the file as its one argument. The count is asserted
    // first because the next line indexes the list.
    ASSERT_EQ(error.GetArguments().GetCount(), 1u);
    EXPECT_EQ(std::string(error.GetArguments()[0].GetString()), "3");
}

TEST_F(PuttyPrivateKey, DamagedFilesAreCorrupt)
{
    const std::string path = dir.File("plain.ppk");
    // Without encryption the MAC can be checked when the file is opened, so damage is reported as
    // corruption there. For an encrypted file a failed MAC means a wrong passphrase instead.
    Generate(path, "rsa", "1024", "");
    const std::string text = twtest::ReadFileContents(path);
    const size_t privateLines = text.find("Private-Lines:");
    // The private data begins on the line after the "Private-Lines:" header.
    const size_t firstPrivate = text.find('\n', privateLines) + 1;
    const size_t publicLines = text.find("Public-Lines: ");
    // "Public-Lines: " is 14 characters long, so this is where the count's digits begin.
    const size_t publicCount = publicLines + 14;
    const size_t lineEnd = text.find('\n', publicLines);

    std::string flipped = text;
    // The character is replaced by another base64 letter, never by itself, so the line still
    // decodes to the same length but with different bits.
    flipped[firstPrivate + 10] = flipped[firstPrivate + 10] == 'A' ? 'B' : 'A';
    // Only the count changes, to 99, more lines than this small file has in all.
    std::string tooFewPublic = text.substr(0, publicCount) + "99" + text.substr(lineEnd);
    std::string noMac = text.substr(0, text.find("Private-MAC:"));

    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"changed private line", flipped},
        {"public count beyond the file", tooFewPublic},
        {"no MAC line", noMac},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenFailure(dir.Write(std::string("bad-") + c.what, c.text)), SSH2::kErrPuttyKeyCorrupt)
            << c.what;
}

TEST(PuttyDeriveKey, IsTwoCountedSha1Digests)
{
    RegisterKeyFiles();
    auto sha1 = [](const std::string& data) {
        return twtest::RunProcess({"openssl", "dgst", "-sha1", "-binary"}, data).output;
    };
    // Each digest is taken over a four-byte big-endian counter, 0 and then 1, followed by the
    // passphrase. The explicit length 6 is needed because the literals start with null bytes, at
    // which a string built without a length would stop.
    const std::string expected =
        sha1(std::string("\0\0\0\0pw", 6)) + sha1(std::string("\0\0\0\1pw", 6));
    unsigned char key[40];
    ASSERT_TRUE(SSH2::PuttyPrivateKeyFile::DeriveKey(L"pw", key, sizeof key));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 40), expected);
    // Two digests give 2 x 20 = 40 bytes and there is no third, so a request for 41 has to fail.
    EXPECT_FALSE(SSH2::PuttyPrivateKeyFile::DeriveKey(L"pw", key, 41));
}

// puttygen's larger DSA keys pair a 2048-bit p with a 160-bit q, outside
// the FIPS size pairs; OpenSSH reads them, and so must we. Keys whose
// numbers do not make a DSA group are still refused.
TEST_F(PuttyPrivateKey, DsaWith2048BitPAnd160BitQ)
{
    const std::string ppk = dir.File("dsa2048.ppk");
    const std::string expected = Generate(ppk, "dsa", "2048", "");
    const std::string line = dir.File("dsa2048.pub");
    ASSERT_EQ(RunTool({"puttygen", ppk, "-O", "public-openssh", "-o", line}).exitCode, 0);
    StoreRef publicFile(Open(line));
    ASSERT_TRUE(publicFile);
    std::unique_ptr<SSH2::PublicKey> key(publicFile->GetPublicKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(OpenSSHLine(key.get()), expected);
    const std::string converted = dir.File("dsa2048.openssh");
    ASSERT_EQ(RunTool({"puttygen", ppk, "-O", "private-openssh-new", "-o", converted}).exitCode, 0);
    EXPECT_EQ(KeygenPublic(converted, ""), expected);

    SSH2::SSHPacket reader(key->GetBlob()->GetPointerAt(0), key->GetBlob()->GetLength());
    VString name;
    CryptoPP::Integer p, q, g, y;
    // A DSA blob holds its name and then p, q, g and y in this order, the same order lineOf writes
    // below.
    ASSERT_TRUE(reader.GetString(name) && reader.GetMpint(p) && reader.GetMpint(q) && reader.GetMpint(g) &&
                reader.GetMpint(y));
    ASSERT_EQ(p.BitCount(), 2048u);
    ASSERT_EQ(q.BitCount(), 160u);
    auto lineOf = [](const CryptoPP::Integer& p, const CryptoPP::Integer& q, const CryptoPP::Integer& g,
                     const CryptoPP::Integer& y) {
        SSH2::SSHPacket packet(4096, false);
        packet.PutCString("ssh-dss");
        packet.PutMpint(p);
        packet.PutMpint(q);
        packet.PutMpint(g);
        packet.PutMpint(y);
        return "ssh-dss " + Base64Of(&packet) + "\n";
    };
    // The unchanged numbers must load, where 0 stands for no failure. Otherwise the refusals below
    // could come from a mistake in lineOf and not from the altered number.
    EXPECT_EQ(OpenFailure(dir.Write("rebuilt.pub", lineOf(p, q, g, y))), 0u) << "the test's own encoding";
    const CryptoPP::Integer one = CryptoPP::Integer::One();
    // In a DSA group q divides p - 1, and g and y lie strictly between 1 and p and give 1 when
    // raised to q modulo p. Adding one to g or y leaves the subgroup except by a negligible
    // chance, as it holds about 2^160 of some 2^2048 values. p is odd, so p + 1 is even, and 2^511
    // + 1 has 512 bits.
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"g of 1", lineOf(p, q, one, y)},
        {"g outside the subgroup", lineOf(p, q, g + one, y)},
        {"y of 1", lineOf(p, q, g, one)},
        {"y of p", lineOf(p, q, g, p)},
        {"y outside the subgroup", lineOf(p, q, g, y + one)},
        {"q not dividing p - 1", lineOf(p, q + 2, g, y)},
        {"even p", lineOf(p + one, q, g, y)},
        {"p of 512 bits", lineOf(CryptoPP::Integer::Power2(511) + one, q, g, y)},
    };
    // Any error code will do here; the cases only require that the key is refused.
    for (const Case& c : cases)
        EXPECT_NE(OpenFailure(dir.Write("bad.pub", c.line)), 0u) << c.what;
}

}  // namespace
