// The key-file readers as library start-up orders them: which formats
// look past a UTF-8 byte-order mark, and what a file that no reader takes
// answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "private_key_files.h"
#include "support/temp_dir.h"

namespace {

using keytest::StoreRef;

std::string ReadAll(const std::string& path)
{
    return twtest::ReadFileContents(path);
}

TEST(KeyFileReaders, OnlyTheTextPublicFormatsAndTheOwnFormatSkipAByteOrderMark)
{
    keytest::RegisterKeyFiles();
    twtest::TempDir dir("readers");
    // One RSA key is written in all five formats, so the check at the end can compare each file
    // that is read back with the same public key.
    std::unique_ptr<SSH2::PrivateKey> key(SSH2::CreatePrivateKey("ssh-rsa"));
    ASSERT_TRUE(key->Generate(1024, nullptr));

    const struct {
        const char* name;
        GUID format;
        bool privateKey;
        bool readsPastMark;
    } cases[] = {
        {"rfc4716.pub", SSH2::kFormatRfc4716PublicKey, false, true},
        {"openssh.pub", SSH2::kFormatOpenSSHPublicKey, false, true},
        {"own.key", SSH2::kFormatOwnPrivateKey, true, true},
        {"pem.key", SSH2::kFormatOpenSSHPemPrivateKey, true, false},
        {"v1.key", SSH2::kFormatOpenSSHv1PrivateKey, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        {
            // The inner block releases the writer before the file is opened again or copied.
            StoreRef out(SSH2::CreateKeyFileForFormat(c.format, path.c_str()));
            ASSERT_TRUE(out);
            ASSERT_TRUE(c.privateKey ? out->SavePrivateKey(key.get(), nullptr, nullptr)
                                     : out->SavePublicKey(key->GetPublicKey()));
        }
        // Without the mark every format opens; with it only some do.
        EXPECT_EQ(0u, keytest::OpenFailure(path));
        const std::string marked = dir.Write(std::string("marked-") + c.name, "\xEF\xBB\xBF" + ReadAll(path), 0600);
        if (!c.readsPastMark) {
            // The mark hides the opening line from these formats' readers, and no other reader
            // claims the file, so the answer is an unknown format and not a damaged file.
            EXPECT_EQ(SSH2::kErrUnknownFileFormat, keytest::OpenFailure(marked));
            continue;
        }
        StoreRef in(keytest::Open(marked));
        ASSERT_TRUE(in);
        // The own private-key format takes this path too: its store hands out the public half
        // without a call to MoveNext.
        std::unique_ptr<SSH2::PublicKey> publicKey(in->GetPublicKey());
        ASSERT_TRUE(publicKey);
        EXPECT_TRUE(publicKey->Equals(key->GetPublicKey()));
    }
}

}  // namespace
