// The passphrase state the user's programs share: what a second program on
// the same segment sees, what the segment itself holds, and when it is not
// used at all.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/passphrase_segment.h"

namespace {

std::wstring Held(ConfigPassphraseHolder& holder)
{
    VUnicodeString passphrase;
    EXPECT_TRUE(holder.GetPassphrase(passphrase));
    return passphrase.GetString();
}

std::string UniqueName(const char* what)
{
    return std::string("{test-") + what + "-" + std::to_string(getpid()) + "}";
}

// The segment and key-file number of a name for this user.
uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name + "/" + std::to_string(getuid()))
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// Each test keeps its key files in a folder of its own: other programs
// starting in parallel sweep the shared folder and would remove or hold the
// files a test looks at.
class PassphraseSharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        if (old != nullptr)
            m_oldRuntime = old;
        char folder[] = "/tmp/passphrase-sharing-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_runtime = folder;
        setenv("XDG_RUNTIME_DIR", folder, 1);
    }

    void TearDown() override
    {
        ConfigPassphraseHolder::Instance().Release();
        ConfigPassphraseHolder::Instance().Reset();
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        if (!m_runtime.empty())
            std::system(("rm -rf '" + m_runtime + "'").c_str());
    }

    std::string m_runtime;
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
};

TEST_F(PassphraseSharing, ASecondProgramSeesThePassphraseButTheSegmentNeverHoldsItReadably)
{
    std::string name = UniqueName("shared");
    ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
    ASSERT_TRUE(holder.Init(1, name.c_str()));
    ASSERT_TRUE(holder.IsShared());
    EXPECT_FALSE(holder.IsResolved());
    ASSERT_TRUE(holder.SetPassphrase(L"s3cr3t-phrase"));
    EXPECT_TRUE(holder.IsResolved());

    // Another program of the user attaches to the same segment.
    PassphraseSegment other;
    ASSERT_TRUE(other.Open(name));
    PassphraseBuffer* buffer = other.Lock();
    ASSERT_NE(buffer, nullptr);
    std::string stored(buffer->text);
    EXPECT_EQ(buffer->format, 1u);
    other.Unlock();
    EXPECT_EQ(stored.find("s3cr3t"), std::string::npos);
    VEncryptedString text;
    text.SetEncryptedText(stored.c_str());
    VString plain;
    EXPECT_FALSE(text.DecryptTo(plain, L"")) << "the empty passphrase must not open the shared text";
    VUnicodeString opened;
    ASSERT_TRUE(text.DecryptTo(opened, other.Key().c_str()));
    EXPECT_EQ(std::wstring(opened.GetString()), L"s3cr3t-phrase");

    // The flags travel both ways; one asker at a time across programs.
    EXPECT_TRUE(holder.TryBeginEntry());
    buffer = other.Lock();
    EXPECT_EQ(buffer->entry, 1);
    buffer->unavailable = 1;
    other.Unlock();
    EXPECT_FALSE(holder.TryBeginEntry());
    EXPECT_TRUE(holder.IsUnavailable());
    holder.EndEntry();

    // Only the user may reach the segment; the last to leave removes it.
    key_t key = key_t(NameHash(name));
    int id = shmget(key, 0, 0);
    ASSERT_GE(id, 0);
    struct shmid_ds state;
    ASSERT_EQ(shmctl(id, IPC_STAT, &state), 0);
    EXPECT_EQ(state.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(state.shm_perm.uid, getuid());
    other.Close();
    holder.Release();
    EXPECT_LT(shmget(key, 0, 0), 0);
}

TEST_F(PassphraseSharing, AKeyFileOthersCanReadIsNotUsedAndTheStateStaysPrivate)
{
    std::string name = UniqueName("exposed");
    {
        PassphraseSegment first;
        ASSERT_TRUE(first.Open(name));
        char file[32];
        snprintf(file, sizeof file, "/%08x.key", NameHash(name));
        std::string path = PassphraseSegment::RuntimeFolder() + file;
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        PassphraseSegment second;
        EXPECT_FALSE(second.Open(name));
        EXPECT_FALSE(second.IsOpen());
        ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
        holder.Init(1, name.c_str());
        EXPECT_FALSE(holder.IsShared());
        ASSERT_TRUE(holder.SetPassphrase(L"private"));
        EXPECT_EQ(Held(holder), L"private");
        chmod(path.c_str(), 0600);
    }
    // Without the sharing bit nothing is attached either.
    ConfigPassphraseHolder::Instance().Init(0, name.c_str());
    EXPECT_FALSE(ConfigPassphraseHolder::Instance().IsShared());
}

TEST_F(PassphraseSharing, ASegmentLeftByAProgramThatDiedIsRemovedByTheNextStart)
{
    std::string name = UniqueName("abandoned");
    key_t key = key_t(NameHash(name));
    pid_t child = fork();
    if (child == 0) {
        // Ends without leaving the segment, as a killed program does.
        PassphraseSegment* leaked = new PassphraseSegment();
        _exit(leaked->Open(name) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(shmget(key, 0, 0), 0);

    PassphraseSegment next;
    ASSERT_TRUE(next.Open(UniqueName("next")));
    EXPECT_LT(shmget(key, 0, 0), 0);
}

}  // namespace

namespace {

// A program that has let go of the segment still ends with its own
// passphrase: what it saves then is not put under the empty one.
TEST_F(PassphraseSharing, AfterTheReleaseTheProcessKeepsItsPassphraseAndMark)
{
    ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
    for (bool unavailable : {false, true}) {
        SCOPED_TRACE(unavailable ? "unavailable" : "held");
        ASSERT_TRUE(holder.Init(1, UniqueName("release").c_str()));
        ASSERT_TRUE(holder.IsShared());
        ASSERT_TRUE(holder.SetPassphrase(L"spring"));
        ASSERT_TRUE(holder.TryBeginEntry());
        if (unavailable)
            holder.SetUnavailable(1);
        holder.Release();
        EXPECT_FALSE(holder.IsShared());
        EXPECT_EQ(Held(holder), L"spring");
        EXPECT_EQ(holder.IsUnavailable(), unavailable);
        EXPECT_TRUE(holder.TryBeginEntry()) << "the entry was the segment's";
        VEncryptedString saved;
        if (!unavailable) {
            ASSERT_TRUE(EncryptWithConfigPassphrase(saved, "login-secret"));
            VString plain;
            EXPECT_TRUE(saved.DecryptTo(plain, L"spring"));
            EXPECT_STREQ(plain.GetString(), "login-secret");
        } else {
            EXPECT_FALSE(EncryptWithConfigPassphrase(saved, "login-secret"));
        }
        holder.Reset();
    }
}

// The buffer's bytes at the layout's offsets, as another program reads them.
struct Layout {
    uint32_t format;
    std::string text;
    unsigned unavailable;
    unsigned entry;
};

Layout ReadLayout(ConfigPassphraseHolder& holder)
{
    PassphraseBuffer buffer;
    memset(&buffer, 0xAA, sizeof buffer);
    EXPECT_TRUE(holder.CopyBuffer(buffer));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&buffer);
    Layout layout;
    memcpy(&layout.format, bytes, 4);
    layout.text = std::string(reinterpret_cast<const char*>(bytes + 4), strnlen(reinterpret_cast<const char*>(bytes + 4), 2048));
    layout.unavailable = bytes[2052];
    layout.entry = bytes[2053];
    return layout;
}

// The holder's operations, the same on the shared segment, on the private
// buffer asked for, and on the private buffer of a segment that cannot be
// used (its key file readable by others).
TEST_F(PassphraseSharing, EveryOperationOnTheSegmentAndOnThePrivateState)
{
    enum Mode { kSegment, kPrivate, kUnusableSegment };
    for (Mode mode : {kSegment, kPrivate, kUnusableSegment}) {
        SCOPED_TRACE(mode == kSegment ? "segment" : mode == kPrivate ? "private" : "unusable segment");
        ConfigPassphraseHolder& holder = ConfigPassphraseHolder::Instance();
        const std::string name = UniqueName("operations");
        PassphraseSegment exposed;
        std::string keyFile;
        if (mode == kUnusableSegment) {
            ASSERT_TRUE(exposed.Open(name));
            char file[32];
            snprintf(file, sizeof file, "/%08x.key", NameHash(name));
            keyFile = PassphraseSegment::RuntimeFolder() + file;
            ASSERT_EQ(chmod(keyFile.c_str(), 0644), 0);
        }
        ASSERT_TRUE(holder.Init(mode == kPrivate ? 0 : 1, name.c_str()));
        ASSERT_EQ(holder.IsShared(), mode == kSegment);
        EXPECT_EQ(holder.IsResolved(), 0);
        EXPECT_EQ(Held(holder), L"");
        Layout fresh = ReadLayout(holder);
        EXPECT_EQ(fresh.format, 1u);
        EXPECT_EQ(fresh.text, "");
        EXPECT_EQ(fresh.unavailable, 0u);
        EXPECT_EQ(fresh.entry, 0u);

        ASSERT_TRUE(holder.SetPassphrase(L"pw"));
        EXPECT_EQ(holder.IsResolved(), 1);
        EXPECT_EQ(Held(holder), L"pw");
        // At offset 4, an encrypted-string text that the empty passphrase
        // does not open.
        std::string text = ReadLayout(holder).text;
        EXPECT_EQ(text.rfind("02:", 0), 0u) << text;
        VEncryptedString stored;
        stored.SetEncryptedText(text.c_str());
        VUnicodeString opened;
        EXPECT_FALSE(stored.DecryptTo(opened, L""));
        // Too long for the holder: refused, the passphrase kept.
        EXPECT_FALSE(holder.SetPassphrase(std::wstring(965, L'x').c_str()));
        EXPECT_EQ(Held(holder), L"pw");
        EXPECT_EQ(ReadLayout(holder).text, text);
        ASSERT_TRUE(holder.SetPassphrase(nullptr));
        EXPECT_EQ(holder.IsResolved(), 0);
        EXPECT_EQ(Held(holder), L"");
        EXPECT_EQ(ReadLayout(holder).text, "");
        // The empty passphrase is a passphrase held.
        ASSERT_TRUE(holder.SetPassphrase(L""));
        EXPECT_EQ(holder.IsResolved(), 1);

        ASSERT_TRUE(holder.SetUnavailable(1));
        unsigned char unavailable = 0;
        ASSERT_TRUE(holder.GetUnavailable(unavailable));
        EXPECT_EQ(unavailable, 1);
        EXPECT_EQ(ReadLayout(holder).unavailable, 1u);
        ASSERT_TRUE(holder.SetPassphrase(nullptr));
        EXPECT_EQ(holder.IsResolved(), 1) << "the unavailable mark stays";

        EXPECT_TRUE(holder.TryBeginEntry());
        EXPECT_EQ(ReadLayout(holder).entry, 1u);
        EXPECT_FALSE(holder.TryBeginEntry());
        EXPECT_EQ(holder.EndEntry(), 1);
        EXPECT_EQ(holder.EndEntry(), 0);
        EXPECT_EQ(ReadLayout(holder).entry, 0u);
        holder.Release();
        holder.Reset();
        if (!keyFile.empty())
            chmod(keyFile.c_str(), 0600);
    }
}

}  // namespace
