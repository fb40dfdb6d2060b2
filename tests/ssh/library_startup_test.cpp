// Start-up and shutdown of the SSH library counted per caller, and the
// cache of private host keys the server side of the key exchanges signs with.
#include "ssh/library_startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "key_test_support.h"
#include "ssh/crypto/hashes.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/keyfiles/own_ssh2_private_key.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const char* const kKexNames[] = {
    "diffie-hellman-group-exchange-sha256", "diffie-hellman-group-exchange-sha1", "diffie-hellman-group14-sha1",
    "diffie-hellman-group1-sha1",           "ecdh-sha2-nistp256",                 "ecdh-sha2-nistp384",
    "ecdh-sha2-nistp521",
};

// The method is created with a null second argument and released at once, so this shows only
// whether the name is registered, not that an exchange would run.
bool CanCreateKex(const char* name)
{
    VUnknownPointer<SSH2::IKexMethod> method(SSH2::CreateKexMethod(name, nullptr));
    if (!method)
        return false;
    method.Reset();
    return true;
}

// Through the hash registry; the error names the hash when it is missing.
bool CanCreateHash(const char* name, std::string* error = nullptr)
{
    VReportMessageParams failure;
    // On an unknown name the creator returns null and puts the reason in failure; the text is
    // copied out before failure goes out of scope.
    VUnknownPointer<SSH2::IHasher> hasher(SSH2::CreateHasher(name, &failure));
    if (error)
        *error = failure.GetText();
    if (!hasher)
        return false;
    hasher.Reset();
    return true;
}

// Initialize and Uninitialize work as a counter. Two starts make it 2, the first shutdown answers
// 1 and leaves methods, hashes and identity in place, and the second answers 0 and empties them.
TEST(LibraryStartup, NestedStartsKeepTheRegistriesUntilTheLastShutdown)
{
    VReportMessageParams result;
    ASSERT_TRUE(SSH2::Initialize(&result));
    EXPECT_EQ(0u, result.GetCode());
    for (const char* name : kKexNames)
        EXPECT_TRUE(CanCreateKex(name)) << name;
    EXPECT_TRUE(CanCreateHash("sha512"));
    SSH2::SetProductIdentity("Tarnwick", "4.1");

    VReportMessageParams again;
    EXPECT_TRUE(SSH2::Initialize(&again));
    EXPECT_EQ(0u, again.GetCode());

    EXPECT_EQ(1, SSH2::Uninitialize());
    EXPECT_TRUE(CanCreateKex("ecdh-sha2-nistp256"));
    EXPECT_TRUE(CanCreateHash("md5"));
    VString name, version, comment;
    SSH2::GetProductIdentity(&name, &version, &comment);
    EXPECT_STREQ("Tarnwick", name.GetString());

    EXPECT_EQ(0, SSH2::Uninitialize());
    for (const char* kex : kKexNames)
        EXPECT_FALSE(CanCreateKex(kex)) << kex;
    std::string error;
    EXPECT_FALSE(CanCreateHash("sha1", &error));
    EXPECT_NE(std::string::npos, error.find("The algorithm name 'sha1' is not supported.")) << error;
    // The identity set after the first start goes with the last shutdown, so a later start would
    // not inherit it.
    SSH2::GetProductIdentity(&name, &version, &comment);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(version.IsEmpty());
}

// Keeps code and text side by side, so the same index in both vectors belongs to one message.
// Trace lines are ignored and cannot disturb the counts a test checks.
class RecordingReportSink : public VUnknown<SSH2::IReportSink> {
public:
    void Trace(int, const char*, ...) override {}
    void Report(IReportMessageParams* message) override
    {
        codes.push_back(message->GetCode());
        texts.push_back(message->GetText());
    }
    std::vector<uint32_t> codes;
    std::vector<std::string> texts;
};

// Pairs one Initialize with one Uninitialize around each test, because key files can be read only
// while the library's registries are filled.
class KeyCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        VReportMessageParams result;
        ASSERT_TRUE(SSH2::Initialize(&result));
    }
    void TearDown() override { SSH2::Uninitialize(); }

    std::string PublicBlob(SSH2::PrivateKey* key) { return keytest::BlobOf(key->GetPublicKey()->GetBlob()); }
    // The base64 field of the ".pub" file ssh-keygen wrote beside the key.
    std::string PublicBase64(const std::string& path)
    {
        // The line reads "type base64 comment". For "ssh-rsa QUJD me" the first space is at 7, so
        // begin is 8; the next space is at 12, giving 4 characters, "QUJD". The comment field
        // matters: without a second space the result would run on to the end of the text, line
        // break included.
        std::string line = twtest::ReadFileContents(path + ".pub");
        size_t begin = line.find(' ') + 1;
        return line.substr(begin, line.find(' ', begin) - begin);
    }

    twtest::TempDir m_dir{"tw-keycache"};
};

// The cache holds one key per algorithm name: caching the second ed25519 key pushes out the first,
// while the RSA key stays beside it.
TEST_F(KeyCache, SameAlgorithmReplacesAndOnlyTheCachedKeyRemovesIt)
{
    std::string first = keytest::KeyGen(m_dir, "ed25519", "", "first");
    std::string second = keytest::KeyGen(m_dir, "ed25519", "", "second");
    std::string rsa = keytest::KeyGen(m_dir, "rsa", "2048", "rsa");

    EXPECT_FALSE(SSH2::IsKeyCached(first.c_str()));
    ASSERT_TRUE(SSH2::CacheKey(first.c_str()));
    ASSERT_TRUE(SSH2::CacheKey(rsa.c_str()));
    ASSERT_TRUE(SSH2::CacheKey(second.c_str()));

    SSH2::PrivateKey* found = SSH2::FindCachedKey("ssh-ed25519");
    ASSERT_NE(nullptr, found);
    // Comparing the public halves proves which of the two ed25519 keys is held, which the
    // algorithm name alone could not tell.
    EXPECT_EQ(PublicBase64(second), keytest::Base64(PublicBlob(found)));
    ASSERT_NE(nullptr, SSH2::FindCachedKey("ssh-rsa"));
    // Names must match in full; a trailing space is not trimmed away.
    EXPECT_EQ(nullptr, SSH2::FindCachedKey("ssh-ed25519 "));
    EXPECT_EQ(nullptr, SSH2::FindCachedKey("ecdsa-sha2-nistp256"));

    // Looked up by algorithm name: the replaced key still counts as cached,
    // but only the key in the cache removes it.
    EXPECT_TRUE(SSH2::IsKeyCached(first.c_str()));
    EXPECT_FALSE(SSH2::RemoveCachedKey(first.c_str()));
    EXPECT_TRUE(SSH2::RemoveCachedKey(second.c_str()));
    EXPECT_EQ(nullptr, SSH2::FindCachedKey("ssh-ed25519"));
    EXPECT_FALSE(SSH2::RemoveCachedKey(second.c_str()));

    // The RSA key is still cached here, so the clear has something to remove.
    SSH2::ClearKeyCache();
    EXPECT_FALSE(SSH2::HasCachedKeys());
}

TEST_F(KeyCache, FilesWithoutAPrivateKeyAreRefused)
{
    std::string key = keytest::KeyGen(m_dir, "ecdsa", "256", "host");
    // The program's own format, as the monitor server writes its host key.
    std::string own = m_dir.File("own");
    {
        std::unique_ptr<SSH2::PrivateKey> made(SSH2::CreatePrivateKey("ssh-ed25519"));
        ASSERT_NE(nullptr, made->Generate(256, nullptr));
        VUnknownPointer<SSH2::TarnwickPrivateKeyFile> file(new SSH2::TarnwickPrivateKeyFile);
        file->SetPath(own.c_str());
        // Saved with an empty passphrase and cipher "none", since CacheKey is given only a path
        // and no passphrase.
        ASSERT_TRUE(file->SavePrivateKey(made.get(), L"", "none"));
    }
    struct Case {
        std::string path;
        bool usable;
    } cases[] = {
        {key, true},
        {own, true},
        {key + ".pub", false},
        {m_dir.File("absent"), false},
        {m_dir.Write("garbage", "not a key\n"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.usable, SSH2::IsKeyFileUsable(c.path.c_str())) << c.path;
        EXPECT_EQ(c.usable, SSH2::CacheKey(c.path.c_str())) << c.path;
        EXPECT_EQ(c.usable, SSH2::IsKeyCached(c.path.c_str())) << c.path;
        // IsKeyCached goes by algorithm name, so a key left over from one case could answer for
        // the next. The ".pub" case has the same algorithm as the first one and must start from an
        // empty cache.
        SSH2::ClearKeyCache();
    }
}

TEST_F(KeyCache, PublicExponentOfThreeIsReportedToTheSink)
{
    std::string weak = m_dir.File("weak.pem");
    // The -3 option makes openssl choose 3 as the public exponent, and -traditional writes the
    // older RSA PEM form instead of PKCS#8.
    keytest::Tool({"openssl", "genrsa", "-traditional", "-3", "-out", weak, "1024"});
    std::string strong = keytest::KeyGen(m_dir, "rsa", "2048", "strong", true);

    // Without a sink the warning is dropped and the key still cached.
    ASSERT_TRUE(SSH2::CacheKey(weak.c_str()));

    VUnknownPointer<RecordingReportSink> sink(new RecordingReportSink());
    // Attached only after the first caching of the weak key, so that warning is not among the
    // recorded codes.
    SSH2::SetReportSink(sink);
    ASSERT_TRUE(SSH2::CacheKey(strong.c_str()));
    EXPECT_TRUE(sink->codes.empty());
    // The weak key replaces the strong one under "ssh-rsa". One message in total shows that the
    // strong key added none and that caching again repeats the warning.
    ASSERT_TRUE(SSH2::CacheKey(weak.c_str()));
    ASSERT_EQ(1u, sink->codes.size());
    EXPECT_EQ(0xA1100013u, sink->codes[0]);
    // The leading space and the line break pin the path as the last word of its line, so a longer
    // path that merely contains it would not match.
    EXPECT_NE(std::string::npos, sink->texts[0].find(" " + weak + "\n")) << sink->texts[0];
    EXPECT_NE(std::string::npos, sink->texts[0].find("VU#845620")) << sink->texts[0];
    EXPECT_NE(nullptr, SSH2::FindCachedKey("ssh-rsa"));
    // Detaches the sink so that the library drops its reference and later tests do not report into
    // this one.
    SSH2::SetReportSink(nullptr);
}

}  // namespace
