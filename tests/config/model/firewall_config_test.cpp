/*
 * Checks firewall entries from their text form in a configuration folder to the values callers
 * receive: defaults, type lookup, passwords, prompts, saving and deletion. Stored passwords depend
 * on a process-wide passphrase, and missing credentials on process-wide prompt callbacks, so a
 * fixture sets up and clears both around each of its tests. Several tests then read the saved file
 * as text to prove that no password appears there in the clear. A separate table covers splitting
 * session names from firewall names.
 */
#include "config/model/firewall_config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"
#include "config/profile_key.h"
#include "support/case_names.h"
#include "config_folder.h"

using twtest::ConfigFolder;

namespace {

// The passphrase holder and the prompts outlive a single test, so both are put back here.
// Otherwise one test's passphrase or canned answers would leak into the next.
class FirewallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"config pass");
    }
    void TearDown() override
    {
        // An empty set of prompts replaces the callbacks installed by a test, which refer to that
        // test's own static answers.
        SetFirewallPrompts(FirewallPrompts());
        ConfigPassphraseHolder::Instance().Reset();
    }
};

TEST_F(FirewallTest, EntriesLoadWithTheirDefaults)
{
    ConfigFolder folder;
    // No port is given here, so the entry must come out with 1080. The http entry below stores its
    // port in hexadecimal: 00001f90 is 8080.
    folder.Put("Firewalls/socks.ini", "S:\"Firewall Type\"=SOCKSv5\nS:\"Firewall Address\"=proxy.example\n");
    folder.Put("Firewalls/http.ini",
               "S:\"Firewall Type\"=HTTP_BASICAUTH\nD:\"Firewall Port\"=00001f90\nS:\"Firewall User\"=amy\n");
    folder.Put("Firewalls/odd.ini", "S:\"Firewall Type\"=Carrier pigeon\n");
    folder.Put("Firewalls/typeless.ini", "S:\"Firewall Address\"=nowhere\n");
    VProfileKey& root = folder.Open();

    VUnknownPointer<FirewallConfig> socks(LoadFirewall(root, "socks"));
    ASSERT_TRUE(socks);
    EXPECT_STREQ(socks->GetName().GetString(), "socks");
    EXPECT_STREQ(socks->GetHost().GetString(), "proxy.example");
    EXPECT_EQ(socks->GetPort(), 1080);
    EXPECT_EQ(FirewallTypeCode(*socks), 3);
    EXPECT_STREQ(socks->GetTypeDisplayName().GetString(), "SOCKS version 5 (no authentication)");

    VUnknownPointer<FirewallConfig> http(LoadFirewall(root, "http"));
    ASSERT_TRUE(http);
    EXPECT_EQ(http->GetPort(), 8080);
    EXPECT_TRUE(http->NeedsCredentials());
    VString user;
    EXPECT_TRUE(http->GetUserName(user));
    EXPECT_STREQ(user.GetString(), "amy");

    // A name in no row is type 0 and has no display text.
    VUnknownPointer<FirewallConfig> odd(LoadFirewall(root, "odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(FirewallTypeCode(*odd), 0);
    EXPECT_STREQ(odd->GetTypeDisplayName().GetString(), "");

    // An entry without a type is treated like one that does not exist: loading gives null, even
    // though its file is there.
    EXPECT_FALSE(VUnknownPointer<FirewallConfig>(LoadFirewall(root, "typeless")));
    EXPECT_FALSE(VUnknownPointer<FirewallConfig>(LoadFirewall(root, "missing")));

    // "None" is built in, even without a key.
    VUnknownPointer<FirewallConfig> none(LoadFirewall(root, "None"));
    ASSERT_TRUE(none);
    EXPECT_STREQ(none->GetType().GetString(), "None");
    EXPECT_EQ(none->GetPort(), 1080);

    // Four names are expected: the built-in None plus socks, http and odd. The typeless entry is
    // left out, while the unknown type still counts.
    VStringArray names = ListFirewalls(root);
    ASSERT_EQ(names.GetCount(), 4u);
    EXPECT_STREQ(names[0].GetString(), "None");
    // Just the place of None is fixed. The other names are joined and searched, so the test does
    // not depend on their order.
    std::string rest;
    for (unsigned i = 1; i < names.GetCount(); i++)
        rest += std::string(names[i].GetString()) + ";";
    for (const char* name : {"socks;", "http;", "odd;"})
        EXPECT_NE(rest.find(name), std::string::npos) << rest;
}

TEST_F(FirewallTest, ALegacyPasswordMovesIntoItsV2Value)
{
    // Two different test keys are made by formula. The casts keep the low eight bits: for i = 31
    // the inner byte is 408, which becomes 152.
    uint8_t outer[32], inner[32];
    for (int i = 0; i < 32; i++) {
        outer[i] = (uint8_t)(i * 7 + 2);
        inner[i] = (uint8_t)(i * 13 + 5);
    }
    // The keys must be in place before the legacy text is made, and must stay until the later load
    // has decrypted it. They are cleared at the end of the test.
    SetLegacyPasswordKeys(outer, inner);
    VString legacy = EncryptBlowfishString("proxy secret");
    ASSERT_FALSE(legacy.IsEmpty());

    ConfigFolder folder;
    folder.Put("Firewalls/old.ini", std::string("S:\"Firewall Type\"=SOCKSv5_USERPASS\nS:\"Firewall Password\"=") +
                                        legacy.GetString() + "\n");
    // Without the passphrase the old value stays and the member is empty.
    SetConfigPassphraseUnavailable(1);
    {
        VUnknownPointer<FirewallConfig> entry(LoadFirewall(folder.Open(), "old"));
        ASSERT_TRUE(entry);
        EXPECT_STREQ(entry->GetStoredPassword().GetString(), "");
    }
    // The failed attempt must leave the file alone, since the legacy text is still the one copy of
    // the password.
    EXPECT_NE(folder.Read("Firewalls/old.ini").find(legacy.GetString()), std::string::npos);

    // The mark is lifted only on purpose: a passphrase set later leaves it.
    SetConfigPassphraseUnavailable(0);
    SetConfigPassphrase(L"config pass");
    {
        VUnknownPointer<FirewallConfig> entry(LoadFirewall(folder.Open(), "old"));
        ASSERT_TRUE(entry);
        EXPECT_STREQ(entry->GetStoredPassword().GetString(), "proxy secret");
        VString password;
        EXPECT_TRUE(entry->GetPassword(password));
        EXPECT_STREQ(password.GetString(), "proxy secret");
    }
    // No save is called in this test, so loading the entry is what replaced the legacy value with
    // the new one.
    std::string file = folder.Read("Firewalls/old.ini");
    EXPECT_EQ(file.find(legacy.GetString()), std::string::npos) << file;
    EXPECT_NE(file.find("S:\"Firewall Password V2\"=02:"), std::string::npos) << file;
    EXPECT_EQ(file.find("proxy secret"), std::string::npos) << file;
    ClearLegacyPasswordKeys();
}

TEST_F(FirewallTest, MissingCredentialsAreAskedAndKeptOrSaved)
{
    // The canned reply for both prompts: the text typed, whether to save it, and whether the user
    // confirmed. It is static, like the counter, so lambdas without captures can reach it.
    struct Answer {
        const char* text;
        bool save;
        bool ok;
    };
    static Answer answer;
    static int asked;
    FirewallPrompts prompts;
    prompts.askUserName = [](IParentable*, FirewallConfig&, VString& out, bool& save) {
        asked++;
        out = answer.text;
        save = answer.save;
        return answer.ok;
    };
    prompts.askPassword = [](IParentable*, FirewallConfig&, VString& out, bool& save, bool) {
        asked++;
        out = answer.text;
        save = answer.save;
        return answer.ok;
    };
    SetFirewallPrompts(prompts);

    ConfigFolder folder;
    folder.Put("Firewalls/ask.ini", "S:\"Firewall Type\"=SOCKSv5_USERPASS\n");
    {
        VProfileKey& root = folder.Open();
        VUnknownPointer<FirewallConfig> entry(LoadFirewall(root, "ask"));
        ASSERT_TRUE(entry);
        VString user;
        // A cancelled prompt must discard its text. The next call therefore asks again, and the
        // third uses the kept name, which makes two questions in total.
        answer = {"bob", false, false};
        asked = 0;
        EXPECT_FALSE(entry->GetUserName(user));   // cancelled
        answer = {"bob", false, true};
        EXPECT_TRUE(entry->GetUserName(user));
        EXPECT_STREQ(user.GetString(), "bob");
        EXPECT_TRUE(entry->GetUserName(user));   // kept: no second question
        EXPECT_EQ(asked, 2);

        VString password;
        // Here save is true, so the password must reach the file in encrypted form. The user name
        // was answered with save false and must stay in memory.
        answer = {"pw1", true, true};
        EXPECT_TRUE(entry->GetPassword(password));
        EXPECT_STREQ(password.GetString(), "pw1");
    }
    std::string file = folder.Read("Firewalls/ask.ini");
    EXPECT_EQ(file.find("bob"), std::string::npos) << "an unsaved answer was written: " << file;
    EXPECT_NE(file.find("Firewall Password V2\"=02:"), std::string::npos) << file;
    EXPECT_EQ(file.find("pw1"), std::string::npos) << file;

    // A type without credentials never asks.
    FirewallConfig plain("plain");
    // SOCKSv5 without user and password needs no credentials, so the call succeeds at once while
    // the prompts are still installed.
    plain.SetType("SOCKSv5");
    VString user;
    asked = 0;
    EXPECT_TRUE(plain.GetUserName(user));
    EXPECT_EQ(asked, 0);
}

TEST_F(FirewallTest, SaveReencryptAndDelete)
{
    ConfigFolder folder;
    folder.Put("Firewalls/keep.ini", "S:\"Firewall Type\"=HTTP\n");
    VProfileKey& root = folder.Open();
    FirewallConfig* made = new FirewallConfig("new one");
    VUnknownPointer<FirewallConfig> entry(made);
    entry->SetType("SOCKSv4");
    entry->SetHost("10.0.0.1");
    ASSERT_TRUE(entry->SetStoredPassword("pw"));
    ASSERT_TRUE(SaveFirewall(root, *entry, false));
    VUnknownPointer<FirewallConfig> back(LoadFirewall(root, "new one"));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->GetHost().GetString(), "10.0.0.1");
    EXPECT_STREQ(back->GetStoredPassword().GetString(), "pw");

    // The first argument must be the passphrase the password is encrypted with now. Afterwards the
    // process passphrase has to follow to the new one, or the stored password could not be read.
    EXPECT_TRUE(back->ReencryptPassword(L"config pass", L"next"));
    SetConfigPassphrase(L"next");
    EXPECT_STREQ(back->GetStoredPassword().GetString(), "pw");
    // A wrong old passphrase makes the call fail and must leave the encrypted value as it was,
    // still readable with the current passphrase.
    EXPECT_FALSE(back->ReencryptPassword(L"wrong", L"other"));
    EXPECT_STREQ(back->GetStoredPassword().GetString(), "pw");

    EXPECT_TRUE(DeleteFirewall(root, "new one"));
    EXPECT_FALSE(DeleteFirewall(root, "new one"));
    EXPECT_FALSE(VUnknownPointer<FirewallConfig>(LoadFirewall(root, "new one")));
    // Deleting one entry must not touch its neighbour in the same folder.
    EXPECT_TRUE(VUnknownPointer<FirewallConfig>(LoadFirewall(root, "keep")));
}

// Here name is the input text and label is the test's name. GoogleTest names allow no colon or
// slash, so the input cannot serve as both.
struct SplitCase {
    const char* name;
    const char* label;
    bool isSession;
    const char* rest;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitSessionFirewall : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSessionFirewall, OnlyANamedSessionCounts)
{
    VString rest;
    // When the name is no session, rest receives the whole input. That includes the bare prefix
    // "Session:", which has nothing after it and so names no session.
    EXPECT_EQ(SplitSessionFirewallName(GetParam().name, rest), GetParam().isSession);
    EXPECT_STREQ(rest.GetString(), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Names, SplitSessionFirewall,
                         ::testing::Values(SplitCase{"Session:", "PrefixAlone", false, "Session:"},
                                           SplitCase{"session:x", "AnyCase", true, "x"},
                                           SplitCase{"Session:a/b", "Path", true, "a/b"},
                                           SplitCase{"Sessionx", "NoColon", false, "Sessionx"},
                                           SplitCase{"socks", "Plain", false, "socks"}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.label; });

}  // namespace
