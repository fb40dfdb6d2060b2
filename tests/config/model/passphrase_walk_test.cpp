/*
 * Runs ReencryptAllSecrets and EncryptAllSecrets over a configuration folder on disk, then loads
 * sessions and firewalls again to see which passphrase opens their secrets. The fixture fills the
 * folder under passphrase "A", and its tests ask for a move to "B" and compare the report, the raw
 * file text and the reloaded secrets. The passphrase in force is state of the whole process, held
 * by ConfigPassphraseHolder, so it is reset before and after a test, and the helpers may change it
 * on the way.
 */
#include "config/model/passphrase_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/crypto/legacy_password.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/session_database.h"
#include "config_folder.h"
#include "test_protocols.h"

using twtest::ConfigFolder;

namespace {

// Three sessions and two firewalls under "A" are the base for the counts in the tests: 3 and 2
// when all move, 2 and 2 when one session cannot, 5 when none does.
class PassphraseWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The holder outlives a single test, so a passphrase or an unavailable mark left by an
        // earlier one is dropped before "A" is set.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"A");
        twtest::RegisterFileClientProtocols();
        SessionDatabase database(folder.Open());
        // The paths lie no folder, one folder and two folders deep, so a walk that did not descend
        // would come up short in the session count.
        for (const char* path : {"top", "Work/one", "Work/Deep/two"}) {
            VUnknownPointer<SessionConfig> session(new SessionConfig());
            session->SetSessionPath(path);
            session->SetTransferProtocolName("FTP");
            ASSERT_TRUE(EncryptWithConfigPassphrase(session->m_scpShellPassword, "shell secret"));
            ASSERT_TRUE(EncryptWithConfigPassphrase(session->m_pgpUpload, "pgp --sign"));
            ASSERT_TRUE(database.SaveSession(*session));
        }
        for (const char* name : {"socks", "proxy"}) {
            VUnknownPointer<FirewallConfig> firewall(new FirewallConfig(name));
            firewall->SetType("SOCKSv4");
            firewall->SetHost("10.0.0.1");
            ASSERT_TRUE(firewall->SetStoredPassword("fw secret"));
            ASSERT_TRUE(SaveFirewall(folder.Root(), *firewall, true));
        }
        folder.Open();
    }
    void TearDown() override
    {
        twtest::UnregisterProtocols();
        ConfigPassphraseHolder::Instance().Reset();
    }

    // Whether every secret of the session opens with the passphrase.
    bool SessionOpensWith(const char* path, const wchar_t* passphrase)
    {
        // The session is read afresh from the folder and Decrypt is given the passphrase directly,
        // so the one held by the process plays no part here. A session that does not load counts
        // as not opening.
        VUnknownPointer<SessionConfig> session(SessionDatabase(folder.Open()).LoadSession(path));
        // Both secrets have to open. A false result alone means that at least one did not, which
        // is why the first test asks for "B" as well as for "A".
        return session && session->m_scpShellPassword.Decrypt(passphrase) == "shell secret" &&
               session->m_pgpUpload.Decrypt(passphrase) == "pgp --sign";
    }
    bool FirewallOpensWith(const char* name, const wchar_t* passphrase)
    {
        // GetStoredPassword takes no passphrase and goes by the one held, so that one is set
        // first. It stays set after the call: a later step finds the passphrase of the last
        // firewall asked about.
        SetConfigPassphrase(passphrase);
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall(folder.Open(), name));
        return firewall && firewall->GetStoredPassword() == "fw secret";
    }

    ConfigFolder folder;
};

TEST_F(PassphraseWalk, EverySecretMovesToTheNewPassphrase)
{
    ReencryptReport report;
    EXPECT_TRUE(ReencryptAllSecrets(folder.Root(), L"A", L"B", &report));
    EXPECT_EQ(3, report.sessions);
    EXPECT_EQ(2, report.firewalls);
    EXPECT_TRUE(report.notReencrypted.IsEmpty());
    for (const char* path : {"top", "Work/one", "Work/Deep/two"}) {
        EXPECT_TRUE(SessionOpensWith(path, L"B")) << path;
        EXPECT_FALSE(SessionOpensWith(path, L"A")) << path;
    }
    for (const char* name : {"socks", "proxy"}) {
        EXPECT_TRUE(FirewallOpensWith(name, L"B")) << name;
        EXPECT_FALSE(FirewallOpensWith(name, L"A")) << name;
    }
}

TEST_F(PassphraseWalk, AReadOnlySessionIsCountedAndLeftAsItWas)
{
    std::string before = folder.Read("Sessions/Work/one.ini");
    // Mode 0400 leaves the file readable but not writable, so the secrets open under "A" and only
    // the saving fails.
    ASSERT_EQ(0, chmod((folder.Path() + "/Sessions/Work/one.ini").c_str(), 0400));
    ReencryptReport report;
    EXPECT_FALSE(ReencryptAllSecrets(folder.Open(), L"A", L"B", &report));
    // One failure does not end the walk: the other two sessions and both firewalls still move,
    // while the return value turns false.
    EXPECT_EQ(2, report.sessions);
    EXPECT_EQ(2, report.firewalls);
    ASSERT_EQ(1, report.notReencrypted.GetSize());
    // The report names an entry by its path inside the folder, without the .ini ending.
    EXPECT_STREQ(report.notReencrypted[0].GetString(), "Sessions/Work/one");
    EXPECT_EQ(before, folder.Read("Sessions/Work/one.ini"));
    EXPECT_TRUE(SessionOpensWith("Work/one", L"A"));
    EXPECT_TRUE(SessionOpensWith("top", L"B"));
}

TEST_F(PassphraseWalk, ASessionUnderAnotherPassphraseStaysReadable)
{
    // The wrong old passphrase: nothing opens, so nothing is rewritten.
    std::string before = folder.Read("Sessions/top.ini");
    ReencryptReport report;
    // "A" is still the passphrase held, yet all 3 sessions and 2 firewalls are reported: the old
    // passphrase passed in decides, not the one held.
    EXPECT_FALSE(ReencryptAllSecrets(folder.Open(), L"wrong", L"B", &report));
    EXPECT_EQ(5, report.notReencrypted.GetSize());
    EXPECT_EQ(before, folder.Read("Sessions/top.ini"));
    EXPECT_TRUE(SessionOpensWith("top", L"A"));
    EXPECT_TRUE(FirewallOpensWith("socks", L"A"));
}

TEST_F(PassphraseWalk, NothingIsWrittenWhileThePassphraseIsUnavailable)
{
    std::string session = folder.Read("Sessions/top.ini");
    std::string firewall = folder.Read("Firewalls/socks.ini");
    // The old passphrase passed below is the right one, so the refusal comes from the mark alone.
    // The mark is taken off again before the files are compared.
    SetConfigPassphraseUnavailable(1);
    EXPECT_FALSE(ReencryptAllSecrets(folder.Open(), L"A", L"B"));
    SetConfigPassphraseUnavailable(0);
    EXPECT_EQ(session, folder.Read("Sessions/top.ini"));
    EXPECT_EQ(firewall, folder.Read("Firewalls/socks.ini"));
}

}  // namespace

// Secrets still in the older form, in nested folders and in more firewalls
// than a short name list holds, move under the passphrase held.
TEST(EncryptAllSecrets, MovesEveryOlderSecretIntoItsEncryptedForm)
{
    ConfigPassphraseHolder::Instance().Reset();
    SetConfigPassphrase(L"held");
    twtest::RegisterFileClientProtocols();
    ConfigFolder folder;
    uint8_t outer[32], inner[32];
    // The two arrays get different bytes. The cast keeps the low eight bits: for i = 20, 20 * 13 +
    // 5 = 265 becomes 9.
    for (int i = 0; i < 32; i++) {
        outer[i] = uint8_t(i * 7 + 2);
        inner[i] = uint8_t(i * 13 + 5);
    }
    // EncryptBlowfishString takes no key argument, so the keys have to be in place before the
    // older texts are made.
    SetLegacyPasswordKeys(outer, inner);
    const std::string old = EncryptBlowfishString("shell secret").GetString();
    // An empty text would leave the files without a secret to move, and the checks below would say
    // nothing.
    ASSERT_FALSE(old.empty());
    for (const char* file : {"Sessions/top.ini", "Sessions/Work/Deep/two.ini"})
        folder.Put(file, twtest::Dword("Is Session", 1) + twtest::Text("Protocol Name", "FTP") +
                             twtest::Text("SCP Shell Password", old.c_str()));
    // A folder's own data is no session, though it looks like one.
    folder.Put("Sessions/Work/__FolderData__.ini", twtest::Dword("Is Session", 1) +
                                                     twtest::Text("SCP Shell Password", old.c_str()));
    const std::string oldFirewall = EncryptBlowfishString("fw secret").GetString();
    for (int i = 0; i < 300; ++i)
        folder.Put("Firewalls/firewall-number-" + std::to_string(i) + ".ini",
                   twtest::Text("Firewall Type", "SOCKSv4") + twtest::Text("Firewall Password", oldFirewall.c_str()));
    // No passphrase is passed: the secrets go under "held", which was set at the start.
    EncryptAllSecrets(folder.Open());
    for (const char* path : {"top", "Work/Deep/two"}) {
        VUnknownPointer<SessionConfig> session(SessionDatabase(folder.Open()).LoadSession(path));
        ASSERT_TRUE(session) << path;
        EXPECT_EQ(session->m_scpShellPassword.Decrypt(L"held"), "shell secret") << path;
    }
    // The older text is still in the folder's own data file, so the walk passed it by.
    EXPECT_TRUE(twtest::Holds(folder.Read("Sessions/Work/__FolderData__.ini"), old));
    int moved = 0;
    for (int i = 0; i < 300; ++i) {
        std::string name = "firewall-number-" + std::to_string(i);
        // A password that reads back does not show that the file was rewritten, so the older text
        // must also be gone. A firewall adds 1 to the count only when both hold.
        bool cleared = !twtest::Holds(folder.Read("Firewalls/" + name + ".ini"), oldFirewall);
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall(folder.Open(), name.c_str()));
        moved += cleared && firewall && firewall->GetStoredPassword() == "fw secret";
    }
    EXPECT_EQ(moved, 300);
    twtest::UnregisterProtocols();
    ConfigPassphraseHolder::Instance().Reset();
}
