// Key algorithms against keys, fingerprints and signatures made by
// ssh-keygen and openssl.
#include <gtest/gtest.h>

#include <map>

#include <memory>
#include <set>
#include <string>

#include "key_test_support.h"
#include "ssh/keys/dsa_key.h"
#include "ssh/keys/ecdsa_key.h"
#include "ssh/keys/key_errors.h"
#include "ssh/library_settings.h"
#include "ssh/keys/rsa_key.h"

using keytest::Tool;

namespace {

// One algorithm in the two vocabularies the tests need: keygenType and bits are handed to KeyGen,
// while name is what GetTypeName and the key factories use. Ed25519 has a single size, so its bits
// stay empty and add nothing to names built from them.
struct KeyType {
    const char* keygenType;
    const char* bits;
    const char* name;
};

// The three ecdsa rows share a keygenType, so a file name built from the type alone would collide
// within one directory. The tests add bits or use name instead, giving for example "ecdsa256" and
// "ecdsa384".
const KeyType kKeyTypes[] = {
    {"rsa", "2048", "ssh-rsa"},
    {"dsa", "1024", "ssh-dss"},
    {"ecdsa", "256", "ecdsa-sha2-nistp256"},
    {"ecdsa", "384", "ecdsa-sha2-nistp384"},
    {"ecdsa", "521", "ecdsa-sha2-nistp521"},
    {"ed25519", "", "ssh-ed25519"},
};

class KeysTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so the library setup is
    // shared by the tests and whatever a test changes in it has to be put back.
    static void SetUpTestSuite() { keytest::SetUpKeyLibrary(); }
    // GoogleTest builds a new fixture object for each test, so file names have to be distinct only
    // within one test, not across the suite.
    twtest::TempDir dir{"keys"};
};

// "SHA256:<base64 without padding>" from our colon-separated hex text.
std::string OpenSSHSha256(const std::string& hex)
{
    std::string bytes;
    // Each byte takes three characters, two digits and a colon, and the last has no colon. "ab:cd"
    // has size 5, so i takes the values 0 and 3 and two bytes come out.
    for (size_t i = 0; i < hex.size(); i += 3)
        bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    std::string text = keytest::Base64(bytes);
    // A 32-byte digest encodes to 44 base64 characters, the last of them '='. ssh-keygen prints
    // the remaining 43, so the padding has to go before the texts can be equal.
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

// Returns what lies between the first two spaces, so "2048 MD5:ab:cd me (RSA)" gives "MD5:ab:cd".
// With a single space the result runs to the end of the line, and with none it is the whole line,
// because npos + 1 wraps to 0.
std::string SecondField(const std::string& line)
{
    size_t a = line.find(' ');
    size_t b = line.find(' ', a + 1);
    return line.substr(a + 1, b - a - 1);
}

// Takes ssh-keygen's output as the reference for both reading and writing: the .pub line is parsed
// into a key, its fingerprints are compared with what ssh-keygen prints, and the key is then
// formatted back into a line.
TEST_F(KeysTest, FingerprintsAndLinesMatchSshKeygen)
{
    for (const KeyType& type : kKeyTypes) {
        SCOPED_TRACE(type.name);
        std::string path = keytest::KeyGen(dir, type.keygenType, type.bits, type.keygenType + std::string(type.bits));
        std::string line = keytest::Trim(twtest::ReadFileContents(path + ".pub"));
        std::unique_ptr<SSH2::PublicKey> key(keytest::KeyFromLine(line));
        ASSERT_TRUE(key);
        EXPECT_STREQ(key->GetTypeName(), type.name);

        std::string md5 = SecondField(Tool({"ssh-keygen", "-l", "-E", "md5", "-f", path + ".pub"}));
        std::string sha256 = SecondField(Tool({"ssh-keygen", "-l", "-E", "sha256", "-f", path + ".pub"}));
        // Our fingerprint is bare hex, so the "MD5:" label that ssh-keygen prints is added here.
        // SHA-256 needs the conversion in OpenSSHSha256 as well, since ssh-keygen shows that
        // digest in base64.
        EXPECT_EQ("MD5:" + keytest::Fingerprint(key.get(), SSH2::kFingerprintMd5), md5);
        EXPECT_EQ(keytest::Fingerprint(key.get(), SSH2::kFingerprintDefault),
                  keytest::Fingerprint(key.get(), SSH2::kFingerprintMd5));
        EXPECT_EQ(OpenSSHSha256(keytest::Fingerprint(key.get(), SSH2::kFingerprintSha256)), sha256);
        // SHA-1 gives 20 bytes, each written as two digits and a colon except for the last colon,
        // which makes 59 characters.
        EXPECT_EQ(keytest::Fingerprint(key.get(), SSH2::kFingerprintSha1).size(), 20u * 3 - 1);
        // A fingerprint kind that is not supported yields an empty string rather than falling back
        // to the default kind.
        EXPECT_EQ(keytest::Fingerprint(key.get(), 5), "");

        SSH2::OpenSSHPublicKeyFile store;
        VString text;
        ASSERT_TRUE(store.FormatPublicKey(key.get(), text));
        // The whole line is compared, so the key's comment must survive parsing and formatting
        // along with the type name and the base64 blob.
        EXPECT_EQ(std::string(text.GetString()), line);
    }
}

TEST_F(KeysTest, Rfc4716FilesOfSshKeygenAndPuttygenLoadAndOursConvertBack)
{
    for (const KeyType& type : kKeyTypes) {
        SCOPED_TRACE(type.name);
        std::string path = keytest::KeyGen(dir, type.keygenType, type.bits, "k" + std::string(type.name));
        std::string line = keytest::Trim(twtest::ReadFileContents(path + ".pub"));
        std::unique_ptr<SSH2::PublicKey> key(keytest::KeyFromLine(line));
        ASSERT_TRUE(key);

        std::string exported = dir.Write("exported.txt", Tool({"ssh-keygen", "-e", "-m", "RFC4716", "-f", path + ".pub"}));
        // Unlike ssh-keygen -e above, puttygen is given the private key file and derives the
        // public half itself. The two writers lay out their headers differently, which is why both
        // files go through the same loader below.
        Tool({"puttygen", path, "-O", "public", "-o", dir.File("putty.txt")});
        for (const std::string& file : {exported, dir.File("putty.txt")}) {
            VReportMessageParams error;
            VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile(file.c_str(), error, false));
            ASSERT_TRUE(store) << file << ": " << error.GetText();
            // The store has to be moved onto its first entry before a key is taken from it.
            // GetPublicKey then hands over a key that the caller must delete, hence the
            // unique_ptr.
            ASSERT_TRUE(store->MoveNext());
            std::unique_ptr<SSH2::PublicKey> loaded(store->GetPublicKey());
            ASSERT_TRUE(loaded);
            EXPECT_TRUE(loaded->Equals(key.get()));
            VStringI comment;
            EXPECT_TRUE(loaded->GetAttribute("comment", &comment)) << file;
        }

        std::string ours = dir.File("ours.txt");
        VUnknownPointer<SSH2::KeyStore> writer(SSH2::CreateKeyFileForFormat(SSH2::kFormatRfc4716PublicKey, ours.c_str()));
        ASSERT_TRUE(writer);
        writer->SetAttribute("Comment", "made by the key tests");
        ASSERT_TRUE(writer->SavePublicKey(key.get()));
        // Letting go of the writer before ssh-keygen opens the file keeps the test from depending
        // on whether the store still holds the file open or has output pending.
        writer.Reset();
        std::string imported = keytest::Trim(Tool({"ssh-keygen", "-i", "-m", "RFC4716", "-f", ours}));
        // ssh-keygen -i prints the type and the base64 but no comment, so the expected line is cut
        // at its last space: "ssh-rsa AAAA me" becomes "ssh-rsa AAAA". This needs a comment
        // without spaces, or part of it would stay behind.
        EXPECT_EQ(imported, line.substr(0, line.rfind(' ')));
    }
}

// ---- Signatures

// The SSHSIG form (namespace "file", SHA-512) that ssh-keygen -Y reads and writes.
std::string SshsigSignedData(const std::string& message)
{
    SSH2::SSHPacket data(256, false);
    // The magic goes in as raw bytes because it has no length prefix, whereas the namespace, the
    // empty reserved field and the hash name that follow are length-prefixed strings.
    data.PutRawBytes("SSHSIG", 6);
    data.PutCString("file");
    data.PutCString("");
    data.PutCString("sha512");
    unsigned char digest[64];
    VReportMessageParams error;
    VUnknownPointer<SSH2::IHasher> hasher(SSH2::CreateHasher("sha512", &error));
    hasher->Update(message.data(), (unsigned)message.size(), &error);
    hasher->Final(digest, sizeof digest, &error);
    hasher.Reset();
    // The signature covers the digest, not the message, so the signed data has one size for every
    // message: 6 + 8 + 4 + 10 + 68 = 96 bytes.
    data.PutStringBytes(digest, 64);
    return keytest::BlobOf(&data);
}

// Wraps a signature in the file form that ssh-keygen reads. Namespace, reserved field and hash
// name must repeat those in SshsigSignedData, since the verifier rebuilds the signed data from
// them. signatureBlob must come without its outer length, because PutStringBytes adds one.
std::string ArmourSshsig(const std::string& publicBlob, const std::string& signatureBlob)
{
    SSH2::SSHPacket sig(1024, false);
    sig.PutRawBytes("SSHSIG", 6);
    sig.PutUInt32(1);
    sig.PutStringBytes(publicBlob.data(), (int32_t)publicBlob.size());
    sig.PutCString("file");
    sig.PutCString("");
    sig.PutCString("sha512");
    sig.PutStringBytes(signatureBlob.data(), (int32_t)signatureBlob.size());
    std::string body = keytest::Base64(keytest::BlobOf(&sig));
    std::string text = "-----BEGIN SSH SIGNATURE-----\n";
    // Splits the base64 into lines of 70 characters; substr shortens the last one by itself, so
    // 150 characters give lines of 70, 70 and 10.
    for (size_t i = 0; i < body.size(); i += 70)
        text += body.substr(i, 70) + "\n";
    return text + "-----END SSH SIGNATURE-----\n";
}

// The "string signature" field of an SSHSIG file, length included.
std::string SshsigSignatureField(const std::string& armoured)
{
    std::string bytes = keytest::PemBody(armoured);
    // Reading starts after the six magic bytes. Past the version come four strings, namely public
    // key, namespace, reserved field and hash name, so what remains is the signature with its
    // length, the shape that PublicKey::Verify takes.
    SSH2::SSHPacket packet(bytes.data() + 6, (int32_t)bytes.size() - 6);
    uint32_t version;
    VString skip;
    packet.GetUInt32(version);
    for (int i = 0; i < 4; i++)
        packet.GetString(skip);
    return keytest::Bytes(packet.GetReadPointer(), packet.GetRemaining());
}

// Checks both directions for the algorithms whose SSHSIG signatures work with the key's default
// settings here. RSA and DSA are skipped and are checked against openssl in a later test.
TEST_F(KeysTest, Ed25519AndEcdsaSignaturesInteroperateWithSshKeygen)
{
    const std::string message = "signed by one side, checked by the other\n";
    for (const KeyType& type : kKeyTypes) {
        if (std::string(type.keygenType) != "ecdsa" && std::string(type.keygenType) != "ed25519")
            continue;
        SCOPED_TRACE(type.name);
        std::string path = keytest::KeyGen(dir, type.keygenType, type.bits, "sig" + std::string(type.bits));
        std::unique_ptr<SSH2::PrivateKey> key(keytest::LoadOpenSSHPrivateKey(path));
        ASSERT_TRUE(key);
        VStringI comment;
        ASSERT_TRUE(key->GetAttribute("Comment", &comment));
        EXPECT_EQ(std::string(comment.GetString()), "sig" + std::string(type.bits) + "@tarnwick.example");
        // The public key belongs to the private key, so it is not wrapped for deletion and must
        // not be used after key is gone.
        SSH2::PublicKey* publicKey = key->GetPublicKey();
        std::string line = keytest::Trim(twtest::ReadFileContents(path + ".pub"));
        std::unique_ptr<SSH2::PublicKey> fromLine(keytest::KeyFromLine(line));
        ASSERT_TRUE(publicKey->Equals(fromLine.get()));

        // Ours, checked by ssh-keygen.
        std::string data = SshsigSignedData(message);
        // Signing is a fixed sequence: BeginSignature starts a new digest, Update feeds it, and
        // Sign finishes it and writes the result to the packet. Verification follows the same
        // pattern with BeginVerify, Update and Verify.
        ASSERT_TRUE(key->BeginSignature());
        ASSERT_TRUE(key->Update(data.data(), (uint32_t)data.size()));
        SSH2::SSHPacket signature(512, false);
        ASSERT_TRUE(key->Sign(signature));
        // Sign writes [outer length][name][signature]. The four length bytes are cut off because
        // ArmourSshsig writes its own; leaving them in would nest the signature one string too
        // deep.
        std::string blob = keytest::BlobOf(&signature).substr(4);
        std::string sigFile = dir.Write("ours.sig", ArmourSshsig(keytest::BlobOf(publicKey->GetBlob()), blob));
        // An allowed-signers line is a principal followed by a public key. "tester" must equal the
        // -I argument below, and -n must name the namespace that was signed, or ssh-keygen refuses
        // a signature that is otherwise right.
        std::string signers = dir.Write("signers", "tester " + line + "\n");
        twtest::ProcessResult verify = twtest::RunProcess(
            {"ssh-keygen", "-Y", "verify", "-f", signers, "-I", "tester", "-n", "file", "-s", sigFile}, message);
        EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;

        // ssh-keygen's, checked by ours; a changed message fails.
        std::string messageFile = dir.Write("message" + std::string(type.bits), message);
        Tool({"ssh-keygen", "-Y", "sign", "-f", path, "-n", "file", messageFile});
        std::string field = SshsigSignatureField(twtest::ReadFileContents(messageFile + ".sig"));
        for (bool intact : {true, false}) {
            std::string signedData = SshsigSignedData(intact ? message : message + "!");
            // Verify reads from the packet, so each pass builds a new one from the same field.
            // Only the signed data differs between the passes, which ties the refusal to the
            // message and not to the signature's form.
            SSH2::SSHPacket packet(field.data(), (int32_t)field.size());
            publicKey->BeginVerify();
            publicKey->Update(signedData.data(), (uint32_t)signedData.size());
            EXPECT_EQ(publicKey->Verify(packet), intact);
            if (!intact) {
                EXPECT_EQ(publicKey->GetLastError()->GetCode(), SSH2::kErrSignatureInvalid);
            }
        }
    }
}

// SSH carries a DSA signature as r and s of 20 bytes each, back to back, while openssl expects a
// DER sequence of two integers. This turns the first form into the second.
std::string DsaDerSignature(const std::string& raw)
{
    SSH2::DerStream der(128, false);
    der.WriteSequence("uint,uint", raw.data(), (uint32_t)20, raw.data() + 20, (uint32_t)20);
    return keytest::Bytes(der.GetData(), (int32_t)der.GetDataLength());
}

// The reverse of DsaDerSignature: takes r and s out of openssl's DER sequence and returns the
// fixed 40 bytes that SSH uses.
std::string DsaRawSignature(const std::string& derBytes)
{
    SSH2::DerStream der(derBytes.data(), (uint32_t)derBytes.size());
    SSH2::DerStream sequence;
    int tag;
    bool constructed;
    unsigned char tagClass;
    const unsigned char* r;
    const unsigned char* s;
    uint32_t rLength = 0, sLength = 0;
    EXPECT_TRUE(der.ReadElement(sequence, tag, constructed, tagClass));
    EXPECT_TRUE(sequence.ReadUnsignedInteger(r, rLength) && sequence.ReadUnsignedInteger(s, sLength));
    std::string raw(40, '\0');
    // DER drops leading zero bytes, so each number is aligned to the right end of its 20-byte half
    // and the zero fill supplies the rest. An r of 19 bytes is copied to raw[1] and leaves raw[0]
    // zero. Neither length may exceed 20, which holds for a 160-bit q as long as no DER sign byte
    // is counted.
    memcpy(&raw[20 - rLength], r, rLength);
    memcpy(&raw[40 - sLength], s, sLength);
    return raw;
}

TEST_F(KeysTest, RsaAndDsaSignaturesInteroperateWithOpenssl)
{
    const std::string message = "the data of a host-key signature";
    std::string messageFile = dir.Write("data", message);
    for (const char* type : {"rsa", "dsa"}) {
        SCOPED_TRACE(type);
        // The last argument asks for a PEM key file. Its decoded body is the plain DER structure
        // that LoadFromDer reads, so this test does not go through the OpenSSH private key format.
        std::string path = keytest::KeyGen(dir, type, type == std::string("rsa") ? "2048" : "1024",
                                           std::string("pem") + type, true);
        std::string der = keytest::PemBody(twtest::ReadFileContents(path));
        SSH2::DerStream stream(der.data(), (uint32_t)der.size());
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(type == std::string("rsa") ? "ssh-rsa" : "ssh-dss"));
        ASSERT_TRUE(key->LoadFromDer(stream)) << key->GetLastError()->GetText();
        std::unique_ptr<SSH2::PublicKey> fromLine(keytest::KeyFromLine(twtest::ReadFileContents(path + ".pub")));
        ASSERT_TRUE(key->GetPublicKey()->Equals(fromLine.get()));

        // Without this option Sign writes only [length][signature]. openssl knows nothing of SSH
        // algorithm names, so with the option on, the name would end up in the signature file and
        // verification would fail.
        key->SetOptions(key->GetOptions() & ~SSH2::kOptionNamedSignatures);
        ASSERT_TRUE(key->BeginSignature());
        key->Update(message.data(), (uint32_t)message.size());
        SSH2::SSHPacket signature(1024, false);
        ASSERT_TRUE(key->Sign(signature));
        std::string raw = keytest::BlobOf(&signature).substr(4);
        // An RSA signature is the same bytes in SSH and in openssl and passes through as it is;
        // only DSA needs its encoding changed, here and again for openssl's own signature below.
        std::string sigFile = dir.Write("sig", type == std::string("dsa") ? DsaDerSignature(raw) : raw);
        EXPECT_EQ(keytest::Trim(Tool({"openssl", "dgst", "-sha1", "-prverify", path, "-signature", sigFile, messageFile})),
                  "Verified OK");

        std::string theirs = Tool({"openssl", "dgst", "-sha1", "-sign", path, messageFile});
        if (type == std::string("dsa"))
            theirs = DsaRawSignature(theirs);
        SSH2::SSHPacket packet(1024, false);
        // openssl's signature goes in as one string without an algorithm name, so this also shows
        // that Verify accepts the unnamed form.
        packet.PutStringBytes(theirs.data(), (int32_t)theirs.size());
        SSH2::PublicKey* publicKey = key->GetPublicKey();
        ASSERT_TRUE(publicKey->BeginVerify());
        publicKey->Update(message.data(), (uint32_t)message.size());
        EXPECT_TRUE(publicKey->Verify(packet)) << publicKey->GetLastError()->GetText();
    }
}

// RSA signs and verifies with the digest its algorithm name picks (RFC
// 8332); a signature under another name does not stand in for it.
TEST_F(KeysTest, RsaSignatureAlgorithmsPickTheirDigestAndRefuseEachOther)
{
    const std::string message = "the data of a user-authentication request";
    std::string messageFile = dir.Write("data", message);
    std::string path = keytest::KeyGen(dir, "rsa", "2048", "pemrsa", true);
    std::string der = keytest::PemBody(twtest::ReadFileContents(path));
    SSH2::DerStream stream(der.data(), (uint32_t)der.size());
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    ASSERT_TRUE(key->LoadFromDer(stream)) << key->GetLastError()->GetText();
    const struct {
        const char* algorithm;
        const char* digest;
    } cases[] = {{"ssh-rsa", "-sha1"}, {"rsa-sha2-256", "-sha256"}, {"rsa-sha2-512", "-sha512"}};
    // Keeps each algorithm's complete signature packet so that the second loop can offer every one
    // of them to every verifier.
    std::map<std::string, std::string> named;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        // The choice stays on the key until it is changed, and one key serves all rounds, so this
        // has to come before BeginSignature in each round.
        ASSERT_TRUE(key->SetSignatureAlgorithm(c.algorithm));
        EXPECT_STREQ(key->GetSignatureAlgorithm(), c.algorithm);
        key->SetOptions(key->GetOptions() | SSH2::kOptionNamedSignatures);
        ASSERT_TRUE(key->BeginSignature());
        key->Update(message.data(), (uint32_t)message.size());
        SSH2::SSHPacket signature(1024, false);
        ASSERT_TRUE(key->Sign(signature));
        named[c.algorithm] = keytest::BlobOf(&signature);
        // [outer length][name][signature]
        SSH2::SSHPacket reader(signature.GetPointerAt(0), signature.GetLength());
        uint32_t outer;
        VString name, raw;
        ASSERT_TRUE(reader.GetUInt32(outer) && reader.GetString(name) && reader.GetString(raw));
        EXPECT_STREQ(name.GetString(), c.algorithm);
        // The length is passed explicitly because a signature is binary; building the string from
        // the pointer alone would stop at the first zero byte.
        std::string sigFile = dir.Write("sig", std::string(raw.GetString(), (size_t)raw.GetLength()));
        EXPECT_EQ(keytest::Trim(Tool({"openssl", "dgst", c.digest, "-prverify", path, "-signature", sigFile, messageFile})),
                  "Verified OK");
    }
    for (const auto& c : cases) {
        std::unique_ptr<SSH2::PublicKey> verifier(SSH2::CreatePublicKey(c.algorithm));
        ASSERT_TRUE(verifier) << c.algorithm;
        // The three names share one key format, so the type name stays "ssh-rsa" whichever name
        // the key was created under. The name given to CreatePublicKey decides which signatures
        // the key accepts.
        EXPECT_STREQ(verifier->GetTypeName(), "ssh-rsa");
        // The blob is read through a separate packet, so loading the verifier does not move the
        // read position of the packet that belongs to the key.
        SSH2::SSHPacket blob(key->GetPublicKey()->GetBlob()->GetPointerAt(0), key->GetPublicKey()->GetBlob()->GetLength());
        ASSERT_TRUE(verifier->LoadBlob(blob));
        for (const auto& other : cases) {
            const std::string& bytes = named[other.algorithm];
            SSH2::SSHPacket packet((const unsigned char*)bytes.data(), (int32_t)bytes.size());
            ASSERT_TRUE(verifier->BeginVerify());
            verifier->Update(message.data(), (uint32_t)message.size());
            // Of the nine pairings, only the three where both names agree may verify. The same
            // verifier runs through its row, so a refusal must not spoil the next attempt either.
            EXPECT_EQ(verifier->Verify(packet), c.algorithm == std::string(other.algorithm))
                << c.algorithm << " verifying " << other.algorithm;
        }
    }
    // A key refuses an algorithm that belongs to another key type instead of storing the name and
    // failing later when it signs.
    EXPECT_FALSE(key->SetSignatureAlgorithm("ssh-ed25519"));
}

TEST_F(KeysTest, DerKeysOfOpensslLoadAndOpensslAcceptsOurs)
{
    // One openssl key: generate is a complete command that writes the PEM file, toDer is the start
    // of a command to which the input and output arguments are appended, name creates our key, and
    // check is the openssl subcommand that must accept our DER.
    struct Case {
        std::vector<std::string> generate;
        std::vector<std::string> toDer;
        const char* name;
        const char* check;
    };
    std::string pem = dir.File("key.pem");
    std::string params = dir.File("params.pem");
    // SSH's DSA has a 160-bit q; OpenSSL 3 picks 224 bits for 1024-bit p unless told.
    Tool({"openssl", "genpkey", "-genparam", "-algorithm", "DSA", "-pkeyopt", "dsa_paramgen_bits:1024", "-pkeyopt",
          "dsa_paramgen_q_bits:160", "-out", params});
    const Case cases[] = {
        {{"openssl", "genrsa", "-traditional", "-out", pem, "2048"}, {"openssl", "rsa", "-traditional"}, "ssh-rsa", "rsa"},
        {{"openssl", "gendsa", "-out", pem, params}, {"openssl", "dsa"}, "ssh-dss", "dsa"},
        {{"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", pem}, {"openssl", "ec"},
         "ecdsa-sha2-nistp256", "ec"},
        {{"openssl", "ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out", pem}, {"openssl", "ec"},
         "ecdsa-sha2-nistp384", "ec"},
        {{"openssl", "ecparam", "-name", "secp521r1", "-genkey", "-noout", "-out", pem}, {"openssl", "ec"},
         "ecdsa-sha2-nistp521", "ec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tool(c.generate);
        // The cases are const and the arguments are appended in place, so the command is built on
        // a copy.
        std::vector<std::string> toDer = c.toDer;
        for (const char* arg : {"-in", pem.c_str(), "-outform", "DER", "-out"})
            toDer.push_back(arg);
        std::string theirsPath = dir.File("theirs.der");
        toDer.push_back(theirsPath);
        Tool(toDer);
        std::string theirs = twtest::ReadFileContents(theirsPath);
        SSH2::DerStream stream(theirs.data(), (uint32_t)theirs.size());
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(c.name));
        ASSERT_TRUE(key->LoadFromDer(stream)) << key->GetLastError()->GetText();

        SSH2::DerStream* ours = key->GetDer();
        ASSERT_TRUE(ours);
        std::string oursPath = dir.Write("ours.der", keytest::Bytes(ours->GetData(), (int32_t)ours->GetDataLength()));
        Tool({"openssl", c.check, "-inform", "DER", "-in", oursPath, "-noout"});
        // Compares the public halves that openssl derives from both files rather than the private
        // DER bytes, so the test asks for the same key and not for an identical encoding.
        EXPECT_EQ(Tool({"openssl", "pkey", "-inform", "DER", "-in", oursPath, "-pubout", "-outform", "DER"}),
                  Tool({"openssl", "pkey", "-inform", "DER", "-in", theirsPath, "-pubout", "-outform", "DER"}));
    }
}

// ---- The key model

TEST_F(KeysTest, PublicKeysAreMadeOnlyForExactNames)
{
    for (const KeyType& type : kKeyTypes) {
        std::unique_ptr<SSH2::PublicKey> key(SSH2::CreatePublicKey(type.name));
        ASSERT_TRUE(key) << type.name;
        EXPECT_STREQ(key->GetTypeName(), type.name);
        std::unique_ptr<SSH2::PrivateKey> privateKey(SSH2::CreatePrivateKey(type.name));
        ASSERT_TRUE(privateKey) << type.name;
        EXPECT_STREQ(privateKey->GetTypeName(), type.name);
    }
    // Near misses of real names: wrong case, a trailing space, an extra letter, an unsupported
    // curve, and a name that is valid inside a signature but not as a key type. The lookup must be
    // exact and return null for each.
    for (const char* name : {"", "SSH-RSA", "ssh-rsa ", "ssh-rsaa", "ecdsa-sha2-nistp192", "x509v3-sign-rsa"}) {
        EXPECT_EQ(SSH2::CreatePublicKey(name), nullptr) << name;
        EXPECT_EQ(SSH2::CreatePrivateKey(name), nullptr) << name;
    }
    SSH2::ClearPrivateKeyTypes();
    // The registry is shared by the whole process, so the built-in types are registered again
    // right after this check. EXPECT matters here: a failing ASSERT would return first and leave
    // later tests unable to create private keys.
    EXPECT_EQ(SSH2::CreatePrivateKey("ssh-rsa"), nullptr);
    SSH2::RegisterBuiltinPrivateKeyTypes();
}

// Setting compares names exactly, so "Comment" and "comment" become two entries, kept in the order
// they were added. Reading ignores case and returns the first match, which is why "COMMENT" finds
// "first".
TEST_F(KeysTest, AttributesAreSetExactlyAndReadIgnoringCase)
{
    SSH2::RSAPublicKey key;
    key.SetAttribute("Comment", "first");
    key.SetAttribute("comment", "second");
    key.SetAttribute("Subject", "s");
    VStringI name, value;
    ASSERT_TRUE(key.GetAttribute("COMMENT", &value));
    EXPECT_STREQ(value.GetString(), "first");
    ASSERT_TRUE(key.GetAttributeAt(1, &name, &value));
    EXPECT_STREQ(name.GetString(), "comment");
    // A null value removes the entry with exactly this spelling, and later entries move down:
    // "comment" goes from index 1 to 0 and "Subject" from 2 to 1, so index 2 no longer exists.
    key.SetAttribute("Comment", nullptr);
    ASSERT_TRUE(key.GetAttributeAt(0, &name, &value));
    EXPECT_STREQ(name.GetString(), "comment");
    EXPECT_STREQ(value.GetString(), "second");
    EXPECT_FALSE(key.GetAttributeAt(2, &name, &value));
    EXPECT_EQ(key.GetOptions(), SSH2::kDefaultKeyOptions);
}

// The sink is asked between prime candidates; its refusal ends an RSA
// generation with an error and no key, however long the key.
TEST_F(KeysTest, RsaGenerationAsksTheSinkAndStopsWhenRefused)
{
    struct Sink : SSH2::PrivateKey::GenerationProgressSink {
        bool OnProgress(int percent) override
        {
            seen.insert(percent);
            // Agrees to the first allowed calls and refuses from then on; with allowed at 0 the
            // very first call is refused. The field has no initial value, so it must be set before
            // the sink is used.
            return ++asked <= allowed;
        }
        int allowed;
        int asked = 0;
        std::set<int> seen;
    };
    Sink go;
    go.allowed = 1 << 30;
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    ASSERT_TRUE(key->Generate(1024, &go)) << key->GetLastError()->GetText();
    // Percent is 0 during the search for the first prime and 50 during the second. A set is used
    // because the number of candidates tried, and so the number of calls, is random.
    EXPECT_EQ(go.seen, (std::set<int>{0, 50})) << "asked while looking for each prime";

    Sink stop;
    stop.allowed = 0;
    std::unique_ptr<SSH2::PrivateKey> large(SSH2::CreatePrivateKey("ssh-rsa"));
    // Finding primes for 16384 bits would take very long, so the test stays quick only if the
    // refusal takes effect at once. The count of one below shows that the sink is not asked again
    // after refusing.
    EXPECT_EQ(large->Generate(16384, &stop), nullptr);
    EXPECT_EQ(stop.asked, 1);
    EXPECT_NE(large->GetLastError()->GetCode(), 0);
    EXPECT_EQ(large->GetPublicKey(), nullptr);
}

TEST_F(KeysTest, GeneratedKeysSignInBothEncodingsAndVerify)
{
    const std::string data = "exchange hash";
    // bits is the size requested. x509Name is the second name under which the key accepts its own
    // signatures; null means that only the normal named form is tried.
    const struct {
        const char* name;
        int bits;
        const char* x509Name;
    } cases[] = {
        {"ssh-rsa", 1024, "x509v3-sign-rsa"},
        {"ssh-dss", 1020, "x509v3-sign-dss"},
        {"ecdsa-sha2-nistp256", 256, nullptr},
        {"ecdsa-sha2-nistp521", 521, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(c.name));
        SSH2::PublicKey* publicKey = key->Generate(c.bits, nullptr);
        ASSERT_TRUE(publicKey) << key->GetLastError()->GetText();
        if (std::string(c.name) == "ssh-dss") {
            // 1020 bits round up to a 1024-bit p.
            std::string blob = keytest::BlobOf(publicKey->GetBlob());
            SSH2::SSHPacket reader(blob.data(), (int32_t)blob.size());
            VString skip;
            CryptoPP::Integer p;
            reader.GetString(skip);
            reader.GetMpint(p);
            EXPECT_EQ(p.BitCount(), 1024u);
        }

        ASSERT_TRUE(key->BeginSignature());
        key->Update(data.data(), (uint32_t)data.size());
        SSH2::SSHPacket named(1024, false);
        ASSERT_TRUE(key->Sign(named));
        std::string outer = keytest::BlobOf(&named);

        // The named form carries [name][signature] inside one string.
        SSH2::SSHPacket reader(outer.data(), (int32_t)outer.size());
        uint32_t length;
        VString name;
        reader.GetUInt32(length);
        reader.GetString(name);
        // The outer length counts everything after itself, so adding its own four bytes must give
        // the size of the whole packet.
        EXPECT_EQ(length + 4, outer.size());
        EXPECT_STREQ(name.GetString(), c.name);
        // What follows the name is the signature with its own length, which is the same layout as
        // an unnamed signature, so it can be offered to Verify unchanged.
        std::string inner = keytest::Bytes(reader.GetReadPointer(), reader.GetRemaining());

        std::vector<std::string> accepted = {outer};
        if (c.x509Name) {
            accepted.push_back(inner);  // unnamed
            SSH2::SSHPacket x509(1024, false), body(1024, false);
            body.PutCString(c.x509Name);
            // inner already starts with its length, so it is appended raw; putting it in as a
            // string would add a second length. PutPacketAsString then supplies the outer one.
            body.PutRawBytes(inner.data(), (int32_t)inner.size());
            x509.PutPacketAsString(body);
            accepted.push_back(keytest::BlobOf(&x509));
        }
        for (const std::string& form : accepted) {
            SSH2::SSHPacket packet(form.data(), (int32_t)form.size());
            ASSERT_TRUE(publicKey->BeginVerify());
            publicKey->Update(data.data(), (uint32_t)data.size());
            EXPECT_TRUE(publicKey->Verify(packet)) << publicKey->GetLastError()->GetText();
        }
        // A changed last byte is refused, and the key still verifies the
        // right signature afterwards.
        std::string tampered = outer;
        // Flipping one bit of the last byte changes the signature's value but none of its lengths
        // or its name, so the expected code is kErrSignatureInvalid and not the malformed one.
        tampered.back() ^= 0x01;
        for (const std::string* form : {&tampered, &outer}) {
            SSH2::SSHPacket packet(form->data(), (int32_t)form->size());
            ASSERT_TRUE(publicKey->BeginVerify());
            publicKey->Update(data.data(), (uint32_t)data.size());
            // The loop goes over pointers, so comparing addresses tells which form this is. The
            // tampered one comes first so that the second pass shows the key recovering from a
            // failure.
            const bool right = form == &outer;
            EXPECT_EQ(right, publicKey->Verify(packet));
            if (!right) {
                EXPECT_EQ(SSH2::kErrSignatureInvalid, publicKey->GetLastError()->GetCode());
            }
        }

        // With the options cleared, Sign writes the bare [length][signature]. GetLength still
        // reports the whole packet after the length has been read, hence the + 4 below.
        key->SetOptions(0);
        SSH2::SSHPacket bare(1024, false);
        ASSERT_TRUE(key->BeginSignature());
        key->Update(data.data(), (uint32_t)data.size());
        ASSERT_TRUE(key->Sign(bare));
        uint32_t bareLength;
        bare.GetUInt32(bareLength);
        EXPECT_EQ(bareLength + 4, (uint32_t)bare.GetLength());
        EXPECT_NE(keytest::BlobOf(&bare).find(c.name), 0u);
    }
}

TEST_F(KeysTest, MalformedSignaturesAreRefusedWithTheirCodes)
{
    std::unique_ptr<SSH2::PrivateKey> dsa(SSH2::CreatePrivateKey("ssh-dss"));
    SSH2::PublicKey* dsaPublic = dsa->Generate(1024, nullptr);
    ASSERT_TRUE(dsaPublic);
    std::unique_ptr<SSH2::PrivateKey> ecdsa(SSH2::CreatePrivateKey("ecdsa-sha2-nistp256"));
    SSH2::PublicKey* ecdsaPublic = ecdsa->Generate(256, nullptr);
    ASSERT_TRUE(ecdsaPublic);

    // Builds a well-formed [outer length][name][signature] around arbitrary bytes, so a case can
    // be wrong in just its name or its signature size.
    auto named = [](const char* name, const std::string& signature) {
        SSH2::SSHPacket body(256, false), outer(256, false);
        body.PutCString(name);
        body.PutStringBytes(signature.data(), (int32_t)signature.size());
        outer.PutPacketAsString(body);
        return keytest::BlobOf(&outer);
    };
    // Separates bad form from a bad value. A DSA signature must have 40 bytes: 39 and 41 are
    // malformed, while 40 wrong bytes are invalid. The 14-byte case ends after six of the name's
    // seven letters, and the last one announces 64 bytes and holds none. An ECDSA key given a
    // signature named "ssh-rsa" also calls it malformed.
    const struct {
        SSH2::PublicKey* key;
        std::string signature;
        uint32_t code;
    } cases[] = {
        {dsaPublic, named("ssh-dss", std::string(41, '\1')), SSH2::kErrSignatureMalformed},
        {dsaPublic, named("ssh-dss", std::string(39, '\1')), SSH2::kErrSignatureMalformed},
        {dsaPublic, named("ssh-dss", std::string(40, '\1')), SSH2::kErrSignatureInvalid},
        {dsaPublic, std::string("\0\0\0\x30\0\0\0\x07ssh-dss\0\0", 14), SSH2::kErrSignatureMalformed},
        {ecdsaPublic, named("ssh-rsa", std::string(72, '\1')), SSH2::kErrSignatureMalformed},
        {ecdsaPublic, std::string("\0\0\0\x40", 4), SSH2::kErrSignatureMalformed},
    };
    for (const auto& c : cases) {
        SSH2::SSHPacket packet(c.signature.data(), (int32_t)c.signature.size());
        c.key->BeginVerify();
        c.key->Update("x", 1);
        EXPECT_FALSE(c.key->Verify(packet));
        EXPECT_EQ(c.key->GetLastError()->GetCode(), c.code) << c.signature.size();
    }
}

TEST_F(KeysTest, ExponentThreeIsWeakAndWarned)
{
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    // Generate returns the base class, and the cast gives access to GetModulus. The object still
    // belongs to key, so strong must not be deleted.
    SSH2::RSAPublicKey* strong = dynamic_cast<SSH2::RSAPublicKey*>(key->Generate(1024, nullptr));
    ASSERT_TRUE(strong);
    SSH2::RSAPublicKey weak;
    // Reuses the strong key's modulus with exponent 3, so the exponent is the only thing that can
    // make IsWeakKey answer differently for the two.
    ASSERT_TRUE(weak.SetNumbers(strong->GetModulus(), CryptoPP::Integer(3)));
    EXPECT_FALSE(strong->IsWeakKey());
    EXPECT_TRUE(weak.IsWeakKey());

    VReportMessageParams warning(SSH2::kWarnExponentThree, SSH2::GetMessageModule());
    const std::string text = warning.GetText();
    EXPECT_NE(text.find("VU#845620"), std::string::npos);
    // Three starting texts for AppendWeakKeyWarning: an empty one becomes the warning alone, a
    // filled one gets a newline before and after the warning, and with a strong key the text is
    // left as it was.
    VString empty, before("host key changed"), unchanged("kept");
    weak.AppendWeakKeyWarning(empty);
    weak.AppendWeakKeyWarning(before);
    strong->AppendWeakKeyWarning(unchanged);
    EXPECT_EQ(std::string(empty.GetString()), text);
    EXPECT_EQ(std::string(before.GetString()), "host key changed\n" + text + "\n");
    EXPECT_STREQ(unchanged.GetString(), "kept");
}

TEST_F(KeysTest, PrivateFormsRoundTripThroughEachLoader)
{
    for (const char* name : {"ssh-rsa", "ssh-dss", "ecdsa-sha2-nistp384", "ssh-ed25519"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(name));
        // Ed25519 also ends up with 384 here; its size is fixed, so the number has no bearing on
        // the key that comes out.
        int bits = std::string(name) == "ssh-rsa" ? 1024 : std::string(name) == "ssh-dss" ? 1024 : 384;
        SSH2::PublicKey* publicKey = key->Generate(bits, nullptr);
        ASSERT_TRUE(publicKey);
        // Set before cloning, so the check below shows that a clone takes over the attributes as
        // well as the key numbers.
        key->SetAttribute("Comment", "cloned");

        std::unique_ptr<SSH2::PrivateKey> clone(SSH2::ClonePrivateKey(key.get()));
        ASSERT_TRUE(clone);
        EXPECT_TRUE(clone->GetPublicKey()->Equals(publicKey));
        VStringI comment;
        EXPECT_TRUE(clone->GetAttribute("Comment", &comment));

        SSH2::SSHPacket* privateBlob = key->GetPrivateBlob();
        ASSERT_TRUE(privateBlob);
        std::string blob = keytest::BlobOf(privateBlob);
        SSH2::SSHPacket reader(blob.data(), (int32_t)blob.size());
        std::unique_ptr<SSH2::PrivateKey> fromBlob(SSH2::CreatePrivateKey(name));
        ASSERT_TRUE(fromBlob->LoadPrivateBlob(reader)) << fromBlob->GetLastError()->GetText();
        EXPECT_TRUE(fromBlob->GetPublicKey()->Equals(publicKey));

        // A signature of the copy verifies with the original public key.
        const std::string data = "agent request";
        fromBlob->BeginSignature();
        fromBlob->Update(data.data(), (uint32_t)data.size());
        SSH2::SSHPacket signature(1024, false);
        ASSERT_TRUE(fromBlob->Sign(signature));
        publicKey->BeginVerify();
        publicKey->Update(data.data(), (uint32_t)data.size());
        EXPECT_TRUE(publicKey->Verify(signature));

        // NewPrivateBlob gives the caller a reference to release, hence the smart pointer, whereas
        // the packet from GetPrivateBlob above stays with the key.
        VUnknownPointer<SSH2::SSHPacket> agentBody(key->NewPrivateBlob());
        ASSERT_TRUE(agentBody);
    }
}

TEST_F(KeysTest, OpenSSHv1SectionsNeedMatchingCheckWordsAndAComment)
{
    // Each key type has three rows: one that loads, one whose check words differ, and one without
    // the comment. The last two must fail for every type, as the check belongs to the format and
    // not to one algorithm.
    const struct {
        const char* name;
        uint32_t check1, check2;
        bool comment;
        bool loads;
    } cases[] = {
        {"ssh-rsa", 7, 7, true, true},
        {"ssh-rsa", 7, 8, true, false},
        {"ssh-rsa", 7, 7, false, false},
        {"ssh-dss", 9, 9, true, true},
        {"ssh-dss", 9, 1, true, false},
        {"ssh-dss", 9, 9, false, false},
        {"ecdsa-sha2-nistp256", 3, 3, true, true},
        {"ecdsa-sha2-nistp256", 3, 4, true, false},
        {"ecdsa-sha2-nistp256", 3, 3, false, false},
        {"ssh-ed25519", 5, 5, true, true},
        {"ssh-ed25519", 5, 6, true, false},
        {"ssh-ed25519", 5, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.comment ? "" : " without comment") +
                     (c.check1 == c.check2 ? "" : " with differing checks"));
        std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey(c.name));
        ASSERT_TRUE(key->Generate(std::string(c.name) == "ssh-rsa" || std::string(c.name) == "ssh-dss" ? 1024 : 256,
                                  nullptr));
        SSH2::SSHPacket section(4096, true);
        section.PutUInt32(0);
        section.PutUInt32(c.check1);
        section.PutUInt32(c.check2);
        SSH2::SSHPacket* blob = key->GetPrivateBlob();
        ASSERT_TRUE(blob);
        // The key fields are appended raw because they run on in the section without an overall
        // length. The comment follows them directly, so a loader has to consume exactly the key's
        // fields to find it.
        section.PutRawBytes(blob->GetPointerAt(0), blob->GetLength());
        if (c.comment)
            section.PutCString("v1 comment");

        std::unique_ptr<SSH2::PrivateKey> loaded(SSH2::CreatePrivateKey(c.name));
        ASSERT_EQ(c.loads, loaded->LoadOpenSSHv1(section, key->GetPublicKey()));
        if (!c.loads) {
            // Differing check words and a missing comment are reported with the same code, so a
            // caller cannot tell them apart by it.
            EXPECT_EQ(SSH2::kErrKeyCorrupt, loaded->GetLastError()->GetCode());
            continue;
        }
        VStringI comment;
        ASSERT_TRUE(loaded->GetAttribute("Comment", &comment));
        EXPECT_STREQ("v1 comment", comment.GetString());
        EXPECT_TRUE(loaded->GetPublicKey()->Equals(key->GetPublicKey()));
    }
}

TEST_F(KeysTest, RsaShortOwnFormatDerivesThePrimes)
{
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    SSH2::RSAPublicKey* publicKey = dynamic_cast<SSH2::RSAPublicKey*>(key->Generate(1024, nullptr));
    ASSERT_TRUE(publicKey);
    std::string full = keytest::BlobOf(key->GetOwnFormatBlob());
    EXPECT_EQ((int)full.size(), key->GetBlobSizeHint() + 32);

    // Name, n and d only: e comes from the public blob.
    SSH2::SSHPacket fullReader(full.data(), (int32_t)full.size());
    VString name;
    CryptoPP::Integer n, e, d;
    fullReader.GetString(name);
    // The full form holds name, n, e and d in this order. e has to be read to reach d, although it
    // is then left out of the short form.
    fullReader.GetMpint(n);
    fullReader.GetMpint(e);
    fullReader.GetMpint(d);
    SSH2::SSHPacket shortForm(1024, true);
    shortForm.PutCString("ssh-rsa");
    shortForm.PutMpint(n);
    shortForm.PutMpint(d);
    std::string blob = keytest::BlobOf(publicKey->GetBlob());
    SSH2::SSHPacket publicBlob(blob.data(), (int32_t)blob.size());
    SSH2::RSAPrivateKey loaded;
    // n and d alone are not enough to recover the primes; the public blob supplies e, and from n,
    // e and d the factors can be computed.
    ASSERT_TRUE(loaded.LoadOwnFormat(shortForm, publicBlob)) << loaded.GetLastError()->GetText();
    SSH2::SSHPacket* own = loaded.GetOwnFormatBlob();
    SSH2::SSHPacket ownReader(own->GetPointerAt(0), own->GetLength());
    CryptoPP::Integer n2, d2;
    ownReader.GetString(name);
    ownReader.GetMpint(n2);
    ownReader.GetMpint(d2);
    EXPECT_EQ(n2, n);
    EXPECT_EQ(d2, d);
    // A key loaded from the short form writes the short form again: after name, n and d nothing
    // may be left, unlike the generated key, whose blob also carries e.
    EXPECT_EQ(ownReader.GetRemaining(), 0);
    // The derived primes make a DER key that carries the full numbers.
    ASSERT_TRUE(loaded.GetDer());
    // LoadFromDer reads from a copy of the stream object, not through the one that belongs to the
    // loaded key.
    SSH2::DerStream der = *loaded.GetDer();
    SSH2::RSAPrivateKey again;
    ASSERT_TRUE(again.LoadFromDer(der));
    EXPECT_TRUE(again.GetPublicKey()->Equals(publicKey));
}

TEST_F(KeysTest, BrokenBlobsLeaveTheKeyCorruptCode)
{
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    ASSERT_TRUE(key->Generate(1024, nullptr));
    std::string blob = keytest::BlobOf(key->GetPublicKey()->GetBlob());
    // 20 bytes cover the 11-byte name field and nine more, far too few for a 1024-bit modulus, so
    // loading fails after the name has matched. The read position must then be back at 0.
    SSH2::SSHPacket shortBlob(blob.data(), 20);
    SSH2::RSAPublicKey rsa;
    EXPECT_FALSE(rsa.LoadBlob(shortBlob));
    EXPECT_EQ(rsa.GetLastError()->GetCode(), SSH2::kErrKeyCorrupt);
    EXPECT_EQ(shortBlob.GetReadPosition(), 0);

    SSH2::SSHPacket rsaBlob(blob.data(), (int32_t)blob.size());
    SSH2::DSAPublicKey dsa;
    EXPECT_FALSE(dsa.LoadBlob(rsaBlob));
    EXPECT_EQ(dsa.GetLastError()->GetCode(), SSH2::kErrSignatureMalformed);
    // With a wrong type name the position stays behind the name, at 4 + 7 = 11, and the code is
    // kErrSignatureMalformed. Both differ from the truncated blob above, which rewinds and reports
    // a corrupt key.
    EXPECT_EQ(rsaBlob.GetReadPosition(), 11);

    SSH2::SSHPacket p192(256, false);
    p192.PutCString("ecdsa-sha2-nistp256");
    // The type name fits the key but the curve name inside contradicts it, so the blob must be
    // refused on the curve alone. Afterwards the key holds nothing: its size hint is 0 and its
    // blob is null.
    p192.PutCString("nistp192");
    p192.PutStringBytes("\x04", 1);
    SSH2::ECDSAPublicKey ecdsa(256);
    EXPECT_FALSE(ecdsa.LoadBlob(p192));
    EXPECT_EQ(ecdsa.GetLastError()->GetCode(), SSH2::kErrKeyCorrupt);
    EXPECT_EQ(ecdsa.GetBlobSizeHint(), 0);
    EXPECT_EQ(ecdsa.GetBlob(), nullptr);
}

}  // namespace
