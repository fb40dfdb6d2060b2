// Key display: the fingerprints of key files written by ssh-keygen, against
// digests of the key blob made by other tools, and the key lists' columns.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <cstdlib>

#include "connection/dialogs/key_display.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "../connection_test_support.h"

namespace {

// "ab:cd:..." of a hex digest as sha256sum prints it.
std::string Colons(const std::string& hex)
{
    // Pairs are taken up to the first character that is not a hex digit, which leaves off what a
    // digest tool prints after the digest. The `i + 1` bound also drops an odd last digit. For
    // "ab12\n" the loop takes "ab" and "12", then stops at the line break and gives "ab:12".
    std::string out;
    for (size_t i = 0; i + 1 < hex.size() && isxdigit((unsigned char)hex[i]); i += 2)
        out += (out.empty() ? "" : ":") + hex.substr(i, 2);
    return out;
}

std::string BlobDigest(const std::string& publicPath, const char* tool)
{
    // The second field of a public key file is the key blob in base64. Decoding it and hashing the
    // raw bytes with another program gives an expected value that owes nothing to the code under
    // test.
    twtest::ProcessResult run = twtest::RunProcess(
        {"sh", "-c", "cut -d' ' -f2 '" + publicPath + "' | base64 -d | " + tool});
    // The tool reads standard input and prints the digest, spaces and a "-", so the text before
    // the first space is the digest alone.
    return Colons(run.output.substr(0, run.output.find(' ')));
}

std::string Fingerprint(const std::string& path, int kind)
{
    // The text starts out filled, so a call that succeeds without writing its result shows up as
    // "stale", also where an empty fingerprint is expected.
    VString text("stale");
    EXPECT_TRUE(GetKeyFileFingerprint(path.c_str(), text, kind));
    // A null string becomes "", since std::string must not be built from a null pointer.
    return text.GetString() ? text.GetString() : "";
}

TEST(KeyDisplay, FingerprintsOfKeyFilesMatchDigestsOfTheirKeys)
{
    conntest::StartWidgetRuntime();
    if (!twtest::HaveProgram("ssh-keygen") || !twtest::HaveProgram("sha256sum"))
        TW_SKIP_WITHOUT_PEER("ssh-keygen and coreutils are needed");
    twtest::TempDir dir("key-display");
    const std::string key = dir.File("id_ecdsa");
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "ecdsa", "-N", "", "-C", "desk", "-f", key}).exitCode, 0);
    const std::string pub = key + ".pub";
    const std::string md5 = BlobDigest(pub, "md5sum");
    const std::string sha1 = BlobDigest(pub, "sha1sum");
    const std::string sha2 = BlobDigest(pub, "sha256sum");
    // SHA-256 has 32 bytes: 64 hex digits and 31 colons make 95. The assertion stops the test
    // before an empty or cut digest is used as the expected value.
    ASSERT_EQ(sha2.size(), 95u);
    // ssh-keygen's own MD5 form is the same hex.
    std::string listed = twtest::RunProcess({"ssh-keygen", "-l", "-E", "md5", "-f", pub}).output;
    EXPECT_NE(listed.find("MD5:" + md5), std::string::npos) << listed;

    EXPECT_EQ(Fingerprint(pub, SSH2::kFingerprintMd5), md5);
    EXPECT_EQ(Fingerprint(pub, SSH2::kFingerprintSha1), sha1);
    EXPECT_EQ(Fingerprint(pub, SSH2::kFingerprintSha256), sha2);
    EXPECT_EQ(Fingerprint(key, SSH2::kFingerprintSha256), sha2) << "a private key file shows its public key";
    // Path variables are expanded first.
    setenv("TW_KEY_FOLDER", dir.path().c_str(), 1);
    EXPECT_EQ(Fingerprint("%TW_KEY_FOLDER%/id_ecdsa.pub", SSH2::kFingerprintSha256), sha2);
    unsetenv("TW_KEY_FOLDER");

    // A missing file and a file without a key are no errors to the caller: Fingerprint still
    // expects true, with the text emptied.
    EXPECT_EQ(Fingerprint(dir.File("missing.pub"), SSH2::kFingerprintSha256), "");
    EXPECT_EQ(Fingerprint(dir.Write("notes.txt", "not a key\n"), SSH2::kFingerprintSha256), "");
}

TEST(KeyDisplay, HeaderColumnsAreLabelledAndSized)
{
    conntest::StartWidgetRuntime();
    QTreeWidget tree;
    tree.setColumnCount(2);
    QStringList labels;
    AddHeaderColumn(&tree, labels, 0, "Type", 80);
    // The "%1" takes the trailing argument, 3. The call only collects the label; the test hands
    // the whole list to the tree afterwards, and the widths set here must survive that.
    AddHeaderColumn(&tree, labels, 1, "Comment (%1 keys)", 210, 3);
    tree.setHeaderLabels(labels);
    EXPECT_EQ(labels, (QStringList{"Type", "Comment (3 keys)"}));
    EXPECT_EQ(tree.columnWidth(0), 80);
    EXPECT_EQ(tree.columnWidth(1), 210);
}

}  // namespace
