/*
 * Checks small process-wide services of the configuration model: the passphrase holder and its
 * replaceable callbacks, the product identity, protocol display names, message texts and the
 * connection hooks. Much of this state is global and outlives a single test, so the passphrase
 * fixture resets it on both sides and the hook test removes what it installed. The checks usually
 * start from the state with nothing installed or set, then change it and look again, which makes
 * the order of the statements part of each such test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/connection_hooks.h"
#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_names.h"

namespace {

// The holder is one instance for the whole process, so a passphrase or mark left by one test would
// show in the next. TearDown also runs after a failed assertion, which is why the callbacks are
// removed there and not only at the end of the test that installs them.
class PassphraseTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigPassphraseHolder::Instance().Reset(); }
    void TearDown() override
    {
        SetConfigPassphraseCallbacks(nullptr, nullptr, nullptr, nullptr);
        ConfigPassphraseHolder::Instance().Reset();
    }
};

TEST_F(PassphraseTest, MembersEncryptAndDecryptOnlyWhileAvailable)
{
    ASSERT_TRUE(SetConfigPassphrase(L"hunter2"));
    EXPECT_TRUE(GetConfigPassphrase() == L"hunter2");
    EXPECT_TRUE(GetConfigPassphrase().IsSecure());

    VEncryptedString member;
    ASSERT_TRUE(EncryptWithConfigPassphrase(member, "secret"));
    EXPECT_EQ(member.GetString()[0], '0');
    EXPECT_STREQ("secret", DecryptWithConfigPassphrase(member).GetString());

    // Under the mark, decrypting has no error to return and gives an empty string, while
    // encrypting returns false and leaves the member's old text in place.
    ASSERT_TRUE(SetConfigPassphraseUnavailable(1));
    EXPECT_TRUE(IsConfigPassphraseUnavailable());
    EXPECT_STREQ("", DecryptWithConfigPassphrase(member).GetString());
    std::string before = member.GetString();
    EXPECT_FALSE(EncryptWithConfigPassphrase(member, "other"));
    EXPECT_EQ(before, member.GetString());

    // A passphrase given later leaves the mark (the flags are never cleared
    // on their own); lifting it makes the passphrase available again.
    SetConfigPassphrase(L"hunter2");
    EXPECT_TRUE(IsConfigPassphraseUnavailable());
    SetConfigPassphraseUnavailable(0);
    EXPECT_FALSE(IsConfigPassphraseUnavailable());
    EXPECT_STREQ("secret", DecryptWithConfigPassphrase(member).GetString());
}

// The caller's flag records who holds the entry: beginning writes 1 or 0 into it, and ending acts
// on that value, so a caller that was turned away cannot release another's entry.
TEST_F(PassphraseTest, OneEntryAtATime)
{
    // Both flags start at the opposite of the value expected, so a call that failed to write its
    // flag would be noticed.
    unsigned char first = 0, second = 1;
    EXPECT_TRUE(BeginConfigPassphraseEntry(first));
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(BeginConfigPassphraseEntry(second));
    EXPECT_EQ(second, 0);
    EndConfigPassphraseEntry(second);   // not begun: leaves the open entry alone
    EXPECT_FALSE(BeginConfigPassphraseEntry(second));
    EndConfigPassphraseEntry(first);
    EXPECT_TRUE(BeginConfigPassphraseEntry(second));
    EndConfigPassphraseEntry(second);
}

// At namespace scope the lambda can count without a capture, which keeps it convertible to a plain
// function pointer.
int g_decrypts = 0;

TEST_F(PassphraseTest, InstalledCallbacksReplaceTheHolder)
{
    SetConfigPassphrase(L"holder");
    SetConfigPassphraseCallbacks(
        [] { return true; }, [] { return VUnicodeString(L"from callback"); },
        [](VEncryptedString&, const char*) { return false; },
        [](const VEncryptedString&) {
            g_decrypts++;
            return VString("plain");
        });
    VEncryptedString member;
    // The holder has a passphrase and no mark, so the true here can only come from the callback.
    EXPECT_TRUE(IsConfigPassphraseUnavailable());
    EXPECT_TRUE(GetConfigPassphrase() == L"from callback");
    EXPECT_FALSE(EncryptWithConfigPassphrase(member, "x"));
    EXPECT_STREQ("plain", DecryptWithConfigPassphrase(member).GetString());
    EXPECT_EQ(g_decrypts, 1);

    // Four nulls bring the holder back, with the passphrase it was given before the callbacks were
    // installed.
    SetConfigPassphraseCallbacks(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(IsConfigPassphraseUnavailable());
    EXPECT_TRUE(GetConfigPassphrase() == L"holder");
}

TEST(ProductIdentity, FromTheApplicationName)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    // Qt keeps referring to argc and argv, so both are locals that outlive the application object.
    QCoreApplication app(argc, argv);
    const struct {
        const char* appName;
        int id;
        const wchar_t* productName;
    } cases[] = {
        {"Halyard", 3, L"Halyard"}, {"Portage", 6, L"Portage"}, {"Gangway", 8, L"Gangway"},
        {"BLRD", 9, L"BLRD"},       {"portage", -1, L""},       {"", -1, L""},
    };
    // The id follows the application name at each call, with no value kept from the previous
    // round. The match is case-sensitive: "Portage" gives 6, "portage" gives -1, and the name for
    // -1 is empty.
    for (const auto& c : cases) {
        QCoreApplication::setApplicationName(c.appName);
        EXPECT_EQ(GetProductId(), c.id) << c.appName;
        EXPECT_TRUE(GetProductName(c.id) == c.productName) << c.appName;
    }
    // The stored id is separate from the computed one: the lookups above have not set it, so it is
    // still -1 until stored explicitly.
    EXPECT_EQ(GetStoredProductId(), -1);
    SetStoredProductId(6);
    EXPECT_EQ(GetStoredProductId(), 6);
}

TEST(ProtocolNames, TlsVariantsShowTheirNewNames)
{
    const struct {
        const char* stored;
        const char* display;
    } cases[] = {
        {"Telnet/SSL", "Telnet/TLS"},
        {"FTP/SSL (implicit)", "FTP/TLS (implicit)"},
        {"FTP/SSL (explicit)", "FTP/TLS (explicit)"},
        {"SFTP", "SFTP"},
        {"ftp/ssl (implicit)", "ftp/ssl (implicit)"},
    };
    // Both directions are checked with the same row. Names that are not an exact match, such as
    // the lower-case one, pass through unchanged either way.
    for (const auto& c : cases) {
        EXPECT_STREQ(ProtocolDisplayName(c.stored).GetString(), c.display);
        EXPECT_STREQ(CanonicalProtocolName(c.display).GetString(), c.stored);
    }
}

TEST(ModelMessages, LabelsComeFromTheMessageTable)
{
    EXPECT_STREQ(LoadMessageString(kMsgMonochrome).GetString(), "Monochrome");
    EXPECT_STREQ(LoadMessageString(kMsgNoneItem).GetString(), "<None>");
    EXPECT_STREQ(LoadMessageString(kMsgUseCurrent).GetString(), "<use current>");
    EXPECT_STREQ(LoadMessageString(kMsgDefaultBar).GetString(), "Default");
    EXPECT_STREQ(LoadMessageString(0xE104008C).GetString(), "The file type name cannot be empty.");
}

}  // namespace

namespace {

// The fake pointers 0x1 and 0x2 are only compared, never dereferenced; they differ so that a
// mix-up of chain and configuration would show.
ISocket* g_fakeChain = reinterpret_cast<ISocket*>(0x1);
IConnectConfig* g_seenConfig = nullptr;

ISocket* FakeChainFactory(IConnectConfig* config)
{
    g_seenConfig = config;
    return g_fakeChain;
}

int FakeHostnamePrompt(void*, VString& hostName)
{
    hostName = "typed.example";
    return 1;
}

// The hooks a program installs are what the modules reach; without them the
// answers say "nothing installed" rather than crash.
TEST(ConnectionHooks, InstalledHooksAreCalledAndMissingOnesAnswerNothing)
{
    VString host;
    EXPECT_EQ(BuildConnectSocketChain(nullptr), nullptr);
    EXPECT_EQ(PromptForHostname(nullptr, host), 0);
    EXPECT_TRUE(host.IsEmpty());

    SetCommandSocketFactory(FakeChainFactory);
    SetHostnamePromptCallback(FakeHostnamePrompt);
    IConnectConfig* config = reinterpret_cast<IConnectConfig*>(0x2);
    EXPECT_EQ(BuildConnectSocketChain(config), g_fakeChain);
    EXPECT_EQ(g_seenConfig, config);
    EXPECT_EQ(PromptForHostname(nullptr, host), 1);
    EXPECT_STREQ(host.GetString(), "typed.example");
    EXPECT_EQ(GetConnectionHooks().socketChain, &FakeChainFactory);

    // The hooks are global to the process, so they are removed for whatever runs next.
    SetCommandSocketFactory(nullptr);
    SetHostnamePromptCallback(nullptr);
}

}  // namespace
