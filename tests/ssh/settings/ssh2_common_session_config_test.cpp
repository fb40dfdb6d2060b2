/*
 * Checks how SSH session settings and the process-wide SSH settings are read from ini text, given
 * defaults, re-encrypted, cloned and written back. The narrow tests pass lines through LoadFrom
 * into a single settings object. The wider ones put a session file into the test's folder and load
 * it with SessionDatabase, which builds an SftpStandIn through the creator the fixture registers.
 * The passphrase, the registered protocols and the global settings are process state, so the
 * fixture sets them up before each test and drops them afterwards.
 */
#include "ssh/settings/ssh2_common_session_config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/profile_store.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_database.h"
#include "config/model/test_protocols.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/library_startup.h"
#include "ssh/settings/ssh2_global_config.h"
#include "foundation/base/platform_utils.h"
#include "support/case_names.h"

using twtest::ConfigFolder;

namespace {

// An SFTP configuration as the protocol library builds it: the session's
// host part and its SSH settings, which hold the port.
class SftpStandIn : public RemoteConnectConfig {
public:
    explicit SftpStandIn(ConnectConfigOwner* owner) : RemoteConnectConfig(owner) {}
    ~SftpStandIn() override
    {
        // Gives back the reference taken in ReadKeys or Clone; the pointer is still null if
        // neither ran.
        if (ssh)
            ssh->Release();
    }
    void ReadKeys(VProfileKey* key) override
    {
        RemoteConnectConfig::ReadKeys(key);
        // The settings belong to the owner and are asked for by kind, so the session and this
        // configuration work on the same object. The cast below relies on the creator passed here,
        // which decides the type behind this kind.
        ISharedSessionPart* part = GetOwner()->GetSharedPart(kSharedPartSSH2, key, CreateSSH2CommonSessionConfig);
        ssh = static_cast<SSH2CommonSessionConfig*>(part);
    }
    IConnectConfig* Clone(ConnectConfigOwner* owner) override
    {
        SftpStandIn* copy = new SftpStandIn(*this);
        // The memberwise copy carries the pointer but no reference of its own, so it is cleared
        // before anything can use or release it through the copy.
        copy->ssh = nullptr;
        GiveHostPartTo(*copy, owner);
        // Asked of the new owner, not copied from this object, so a port set on the clone does not
        // reach the original. The key is null because there is no file to read from.
        copy->ssh = static_cast<SSH2CommonSessionConfig*>(
            owner->GetSharedPart(kSharedPartSSH2, nullptr, CreateSSH2CommonSessionConfig));
        return copy;
    }
    // Reads as 0 until the SSH settings are there.
    uint16_t GetPort() override { return ssh ? ssh->GetPort() : 0; }
    void SetPort(uint16_t port) override
    {
        if (ssh)
            ssh->SetPort(port);
    }
    SSH2CommonSessionConfig* ssh = nullptr;   // one reference
};

// Reads the keys before returning, so a configuration made here already has its SSH settings when
// the session first uses it.
IConnectConfig* CreateSftpStandIn(VProfileKey* key, ConnectConfigOwner* owner)
{
    SftpStandIn* config = new SftpStandIn(owner);
    config->ReadKeys(key);
    return config;
}

class SSH2SettingsTest : public ::testing::Test {
protected:
    // The library has to run first because the expected algorithm lists depend on what it
    // registers. The parameterized suite below inherits this pair, so the library is started and
    // stopped once for each suite.
    static void SetUpTestSuite()
    {
        VReportMessageParams result;
        ASSERT_TRUE(SSH2::Initialize(&result));
    }
    static void TearDownTestSuite() { SSH2::Uninitialize(); }
    void SetUp() override
    {
        // Drops whatever passphrase an earlier test left, such as "new" or "next". "cfg" is the
        // one the tests encrypt their stored secrets under.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        twtest::RegisterFileClientProtocols(CreateSftpStandIn);
    }
    void TearDown() override
    {
        twtest::UnregisterProtocols();
        // The next GetSSH2GlobalConfig then makes a new object, which keeps one test's changes to
        // the global settings out of the next.
        ReleaseSSH2GlobalConfig();
        ConfigPassphraseHolder::Instance().Reset();
    }
    // Loads the settings from a session file holding the lines.
    VUnknownPointer<SSH2CommonSessionConfig> LoadFrom(const std::string& lines)
    {
        folder.Put("Sessions/s.ini", lines);
        // The key lives only for the load; the returned settings are used after it is gone.
        VProfileKey key(folder.Open(), "Sessions/s", 0);
        VUnknownPointer<SSH2CommonSessionConfig> config(new SSH2CommonSessionConfig());
        config->Load(&key);
        return config;
    }
    static std::string Encrypted(const char* plain, const wchar_t* passphrase)
    {
        VEncryptedString secret;
        // EXPECT and not ASSERT, as ASSERT works only in functions returning void.
        EXPECT_TRUE(secret.Encrypt(plain, passphrase));
        return secret.GetString();
    }
    ConfigFolder folder;
};

TEST_F(SSH2SettingsTest, EmptySessionGivesTheDefaults)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(LoadFrom(""));
    EXPECT_EQ(config->GetPort(), 22);
    EXPECT_STREQ(config->GetCompressionList().GetString(), "none");
    EXPECT_EQ(config->GetCompressionLevel(), 5);
    EXPECT_EQ(config->GetGexMinimumSize(), 2048u);
    EXPECT_EQ(config->GetGexPreferredSize(), 2048u);
    EXPECT_EQ(config->GetAgentForwardingMode(), 2);
    EXPECT_STREQ(config->GetGssapiMethod().GetString(), "auto-detect");
    EXPECT_STREQ(config->GetGssapiDelegation().GetString(), "full");
    EXPECT_STREQ(config->GetGssapiSpn().GetString(), "host@$(HOST)");
    EXPECT_TRUE(config->IsUseGlobalHostKeyAlgorithms());
    EXPECT_TRUE(config->IsUseGlobalPublicKey());
    EXPECT_EQ(config->GetPublicKeyType(), 0);
    // The GSSAPI key exchanges the library added follow; group 1 is left out.
    std::string kex = config->GetKexList().GetString();
    // Compares with position 0, so only the start of the list is fixed and what the library
    // appends may vary.
    EXPECT_EQ(kex.find("ecdh-sha2-nistp521,ecdh-sha2-nistp384,ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,"
                       "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1"),
              0u)
        << kex;
    EXPECT_EQ(kex.find("diffie-hellman-group1-sha1"), std::string::npos) << kex;
    EXPECT_STREQ(config->GetCipherList().GetString(),
                 "aes256-ctr,aes192-ctr,aes128-ctr,aes256-cbc,aes192-cbc,aes128-cbc,twofish-cbc,blowfish-cbc,"
                 "3des-cbc,arcfour");
    EXPECT_STREQ(config->GetMacList().GetString(),
                 "hmac-sha2-512,hmac-sha2-256,hmac-sha1,umac-64@openssh.com,hmac-sha1-96,hmac-md5,hmac-md5-96");
    EXPECT_STREQ(config->GetAuthenticationList().GetString(), "password,publickey,keyboard-interactive,gssapi");
    // Read from the field, since by default the global list is in use and GetHostKeyAlgorithms
    // would return that one.
    EXPECT_STREQ(config->m_hostKeys.GetString(),
                 "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,"
                 "null,ssh-rsa,ssh-dss");
    EXPECT_FALSE(config->IsPasswordSaved());
    VString version;
    EXPECT_FALSE(config->GetPreferredSftpVersion(version));
    EXPECT_TRUE(config->LocalForwardsLoopbackOnly());
    EXPECT_TRUE(config->RemoteForwardsLoopbackOnly());
    EXPECT_TRUE(config->IsLocalForwardClientAllowed("127.0.0.9", 80));
    EXPECT_FALSE(config->IsRemoteForwardClientAllowed("127.0.0.9", 80));
    EXPECT_TRUE(config->IsRemoteForwardClientAllowed("127.0.0.1", 80));
}

TEST_F(SSH2SettingsTest, StoredValuesOutsideTheirRangesReadAsTheDefaults)
{
    // The stored numbers are hexadecimal. Level 9 is kept, while 0 and 0xa (10) fall back to 5. A
    // preferred size of 0x7fe (2046) reads as 2048 and 0x1000 (4096) is kept; 0x400 (1024) beside
    // a minimum of 0xc00 (3072) reads as 3072, so the fallback follows the stored minimum and not
    // a fixed 2048.
    struct Case {
        const char* lines;
        int level;
        uint32_t preferred;
    } cases[] = {
        {"D:\"Compression Level\"=00000000\n", 5, 2048},
        {"D:\"Compression Level\"=0000000a\n", 5, 2048},
        {"D:\"Compression Level\"=00000009\n", 9, 2048},
        {"D:\"GEX Preferred Size\"=000007fe\n", 5, 2048},
        {"D:\"GEX Preferred Size\"=00000400\nD:\"GEX Minimum Size\"=00000c00\n", 5, 3072},
        {"D:\"GEX Preferred Size\"=00001000\n", 5, 4096},
    };
    for (const Case& c : cases) {
        VUnknownPointer<SSH2CommonSessionConfig> config(LoadFrom(c.lines));
        EXPECT_EQ(config->GetCompressionLevel(), c.level) << c.lines;
        EXPECT_EQ(config->GetGexPreferredSize(), c.preferred) << c.lines;
    }
}

TEST_F(SSH2SettingsTest, PasswordCountsAsSavedOnlyWhileThePassphraseIsAvailable)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(
        LoadFrom("S:\"Password V2\"=" + Encrypted("pw", L"cfg") + "\n"));
    EXPECT_TRUE(config->IsPasswordSaved());
    EXPECT_STREQ(config->GetPassword().GetString(), "pw");
    EXPECT_TRUE(config->GetPassword().IsSecure());
    // Only the access is taken away, not the stored secret: the password reads as empty now and as
    // "pw" again once the passphrase is back.
    SetConfigPassphraseUnavailable(1);
    EXPECT_FALSE(config->IsPasswordSaved());
    EXPECT_STREQ(config->GetPassword().GetString(), "");
    // Refused without touching the old value, which the read after the passphrase returns
    // confirms.
    EXPECT_FALSE(config->SetPassword("other"));
    SetConfigPassphraseUnavailable(0);
    EXPECT_STREQ(config->GetPassword().GetString(), "pw");

    // The password is stored and can be decrypted, but the separate flag set to 0 is enough for it
    // not to count as saved.
    VUnknownPointer<SSH2CommonSessionConfig> unsaved(LoadFrom(
        "S:\"Password V2\"=" + Encrypted("pw", L"cfg") + "\nD:\"Session Password Saved\"=00000000\n"));
    EXPECT_FALSE(unsaved->IsPasswordSaved());
}

TEST_F(SSH2SettingsTest, PasswordMovesToANewPassphrase)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(
        LoadFrom("S:\"Password V2\"=" + Encrypted("pw", L"cfg") + "\n"));
    // A wrong old passphrase must leave the secret as it was, still readable under "cfg".
    EXPECT_FALSE(config->ChangeConfigPassphrase(L"wrong", L"new"));
    EXPECT_STREQ(config->GetPassword().GetString(), "pw");
    EXPECT_TRUE(config->ChangeConfigPassphrase(L"cfg", L"new"));
    VString plain;
    // Decrypts the field directly because the process still holds "cfg", which no longer fits the
    // secret. GetPassword works again only after SetConfigPassphrase further down.
    EXPECT_TRUE(config->m_password.DecryptTo(plain, L"new"));
    EXPECT_STREQ(plain.GetString(), "pw");
    // Already under the new one: nothing to do, and still true.
    EXPECT_TRUE(config->ChangeConfigPassphrase(L"cfg", L"new"));
    // A session moves its own secrets and its parts'.
    SetConfigPassphrase(L"new");
    EXPECT_STREQ(config->GetPassword().GetString(), "pw");
}

TEST_F(SSH2SettingsTest, OlderSessionPasswordIsUpgraded)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(LoadFrom("S:\"Hostname\"=h\n"));
    // The file names no version, yet after loading the settings carry the current one.
    EXPECT_EQ(config->m_version.GetValue(), SSH2CommonSessionConfig::kCurrentVersion);
    // Display names of an older list become protocol names.
    VUnknownPointer<SSH2CommonSessionConfig> older(LoadFrom("S:\"Cipher List\"=AES-128-CTR,3DES\n"));
    // Without a version in the file, AES-128-CTR turns into aes128-ctr and 3DES into 3des-cbc, in
    // the same order.
    EXPECT_STREQ(older->GetCipherList().GetString(), "aes128-ctr,3des-cbc");
    VUnknownPointer<SSH2CommonSessionConfig> current(
        LoadFrom("S:\"Cipher List\"=aes128-ctr\nD:\"SSH2 Common Config Version\"=00000001\n"));
    EXPECT_STREQ(current->GetCipherList().GetString(), "aes128-ctr");
}

TEST_F(SSH2SettingsTest, HostKeyListIsTheGlobalOneOrTheSessionsWithinIt)
{
    GetSSH2GlobalConfig()->SetHostKeyAlgorithms("ssh-ed25519,ssh-dss,ssh-rsa");
    VUnknownPointer<SSH2CommonSessionConfig> config(
        LoadFrom("D:\"Use Global Host Key Algorithms\"=00000000\n"
                 "S:\"Host Key Algorithms\"=ssh-dss,ecdsa-sha2-nistp256,ssh-rsa,ssh-ed25519\n"));
    // The result keeps the session's order but only names the global list also has, so
    // ecdsa-sha2-nistp256 drops out.
    EXPECT_STREQ(config->GetHostKeyAlgorithms(kProductFileClient, "SFTP").GetString(), "ssh-dss,ssh-rsa,ssh-ed25519");
    config->MoveDssHostKeyLast();
    // The move works on the stored list, so ecdsa-sha2-nistp256, hidden by the global list, is
    // still there.
    EXPECT_STREQ(config->m_hostKeys.GetString(), "ecdsa-sha2-nistp256,ssh-rsa,ssh-ed25519,ssh-dss");
    EXPECT_STREQ(config->GetHostKeyAlgorithms(kProductFileClient, "SFTP").GetString(), "ssh-rsa,ssh-ed25519,ssh-dss");
    config->SetUseGlobalHostKeyAlgorithms(true);
    // Now the session's list plays no part and the global order comes back.
    EXPECT_STREQ(config->GetHostKeyAlgorithms(kProductFileClient, "SFTP").GetString(), "ssh-ed25519,ssh-dss,ssh-rsa");

    VUnknownPointer<SSH2CommonSessionConfig> noDss(
        LoadFrom("S:\"Host Key Algorithms\"=ssh-rsa,ssh-ed25519\n"));
    // A list without ssh-dss stays as it is; the name is not added.
    noDss->MoveDssHostKeyLast();
    EXPECT_STREQ(noDss->m_hostKeys.GetString(), "ssh-rsa,ssh-ed25519");
}

// Settings read before the library registered its algorithms hold no list;
// a connection must still offer the library's host-key algorithms.
TEST_F(SSH2SettingsTest, AnEmptyGlobalHostKeyListOffersTheLibrarysOwn)
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    VString kept = global->GetHostKeyAlgorithms();
    global->SetHostKeyAlgorithms("");
    // The empty list is replaced when it is read: the getter returns names although "" was just
    // set.
    std::string offered = global->GetHostKeyAlgorithms().GetString();
    EXPECT_NE(offered.find("ssh-ed25519"), std::string::npos) << offered;
    VUnknownPointer<SSH2CommonSessionConfig> config(LoadFrom(""));
    EXPECT_EQ(std::string(config->GetHostKeyAlgorithms(kProductFileClient, "SFTP").GetString()), offered);
    global->SetHostKeyAlgorithms(kept.GetString());
}

TEST_F(SSH2SettingsTest, IdentityFileIsCollectedWithItsPathVariable)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(new SSH2CommonSessionConfig());
    // The variable is set by hand so that the result does not depend on the home folder of whoever
    // runs the test.
    config->m_identity.Variables().Set(kPathVariableSsh, "/home/amy/.ssh");
    config->SetIdentityFilename("/home/amy/.ssh/id_ed25519");
    std::map<std::string, std::string> paths;
    config->CollectFilePaths(paths);
    ASSERT_EQ(paths.size(), 1u);
    // The map leads from the real path to its portable form, in which the folder is replaced by
    // the variable.
    EXPECT_EQ(paths["/home/amy/.ssh/id_ed25519"], "${TWK_SSH_DATA_PATH}/id_ed25519");

    // This path lies outside the variable's folder, so there is no portable form and nothing is
    // collected.
    config->SetIdentityFilename("/srv/keys/id");
    paths.clear();
    config->CollectFilePaths(paths);
    EXPECT_TRUE(paths.empty());
}

TEST_F(SSH2SettingsTest, ForwardTablesReadTheirLinesAndNameNewEntriesUniquely)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(
        LoadFrom("Z:\"Port Forward Table V2\"=00000001\n web|8080|1|intranet|80|||\n"
                 "S:\"Port Forward Filter\"=allow,10.0.0.0/255.0.0.0,0 deny,0.0.0.0/0.0.0.0,0\n"));
    SSH2::PortForwardItem item;
    ASSERT_TRUE(config->GetLocalForward(0, item));
    EXPECT_STREQ(item.name.GetString(), "web");
    EXPECT_EQ(item.listenPort, 8080);
    EXPECT_STREQ(item.destHost.GetString(), "intranet");
    EXPECT_FALSE(config->GetLocalForward(1, item));
    EXPECT_FALSE(config->GetRemoteForward(0, item));
    EXPECT_TRUE(config->IsLocalForwardClientAllowed("10.1.2.3", 8080));
    EXPECT_FALSE(config->IsLocalForwardClientAllowed("127.0.0.1", 8080));
    EXPECT_FALSE(config->LocalForwardsLoopbackOnly());

    ProfilePortForwardTable& table = config->GetPortForwardTable();
    SSH2::PortForwardItem again;
    again.name = "web";
    // "web" is taken, so the two additions become "web (1)" and "web (2)"; the value returned is
    // the number used in the name.
    EXPECT_EQ(table.AddUnique(again), 1u);
    EXPECT_EQ(table.AddUnique(again), 2u);
    ASSERT_EQ(table.Entries().GetCount(), 3u);
    // The added entries stand ahead of the loaded "web", so an entry's index can change when
    // others are added.
    EXPECT_STREQ(table.Entries()[0].name.GetString(), "web (1)");
    EXPECT_STREQ(table.Entries()[1].name.GetString(), "web (2)");
    EXPECT_STREQ(table.Entries()[2].name.GetString(), "web");
    SSH2::PortForwardItem missing;
    missing.name = "none";
    // Removing a name the table does not have changes nothing.
    table.RemoveByName(missing);
    EXPECT_EQ(table.Entries().GetCount(), 3u);
    table.RemoveByName(again);
    EXPECT_EQ(table.FindByName("web"), -1);
    EXPECT_TRUE(table.IsChanged());
    // Goes back to the single row that was loaded, undoing both the additions and the removal.
    table.Revert();
    EXPECT_EQ(table.Entries().GetCount(), 1u);
}

TEST_F(SSH2SettingsTest, OffersTheForwardingViewThroughQueryInterface)
{
    VUnknownPointer<SSH2CommonSessionConfig> config(new SSH2CommonSessionConfig());
    VUnknownPointer<SSH2::IForwardingConfig> forwarding;
    ASSERT_EQ(config->QueryInterface(IID_IForwardingConfig, forwarding.ReceiveVoid()), S_OK);
    // Nothing was loaded, so this also shows that a new object already holds the default filters.
    EXPECT_TRUE(forwarding->LocalForwardsLoopbackOnly());
    // An unknown interface must give the error and leave the pointer null.
    void* none = nullptr;
    const IID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(config->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(SSH2SettingsTest, SSH1SettingsUseTheirPrefix)
{
    // Both prefixes are present: 0x16 is 22 and belongs to SSH1, while 0x999 (2457) under [SSH2]
    // must not be picked up.
    folder.Put("Sessions/old.ini", "D:\"[SSH1] Port\"=00000016\nS:\"[SSH1] Cipher List\"=3des-cbc\n"
                                   "D:\"[SSH2] Port\"=00000999\n");
    VProfileKey key(folder.Open(), "Sessions/old", 0);
    // Passing true makes the object read the [SSH1] names.
    VUnknownPointer<SSH2CommonSessionConfig> config(new SSH2CommonSessionConfig(true));
    config->Load(&key);
    EXPECT_EQ(config->GetPort(), 22);
    EXPECT_STREQ(config->GetCipherList().GetString(), "3des-cbc");
    EXPECT_STREQ(config->GetAuthenticationList().GetString(), "password,publickey,tis-firewall");
    // A value is found by its name with the prefix and without it.
    EXPECT_TRUE(config->FindValue("[SSH1] Cipher List"));
    EXPECT_TRUE(config->FindValue("Cipher List"));
    EXPECT_FALSE(config->FindValue("Nothing"));
}

TEST_F(SSH2SettingsTest, SftpSessionLoadsItsFileAndRewritesItUnchanged)
{
    std::string password = Encrypted("secret", L"cfg");
    folder.Put("Sessions/Work/host.ini", "S:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=sftp.example\n"
                                         "S:\"Username\"=amy\nD:\"[SSH2] Port\"=00000922\nS:\"Password V2\"=" +
                                             password + "\nS:\"Emulation\"=Xterm\n");
    {
        // The block releases session and database before the file is read back, so the later
        // checks see only what was saved.
        SessionDatabase database(folder.Open());
        VUnknownPointer<SessionConfig> session(database.LoadSession("Work/host"));
        ASSERT_TRUE(session);
        auto* sftp = dynamic_cast<SftpStandIn*>(session->GetActiveConnectConfig());
        ASSERT_TRUE(sftp);
        EXPECT_STREQ(sftp->GetHostName().GetString(), "sftp.example");
        EXPECT_STREQ(sftp->GetUserName().GetString(), "amy");
        // 0x922 in the file is 2338.
        EXPECT_EQ(sftp->GetPort(), 2338);
        EXPECT_STREQ(sftp->ssh->GetPassword().GetString(), "secret");
        EXPECT_TRUE(sftp->ssh->IsPasswordSaved());
        // The session finds the SSH settings' keys too.
        EXPECT_EQ(session->FindOption("[SSH2] Port"), static_cast<VProfileData*>(&sftp->ssh->m_port));
        // The session is saved without any change, so every value loaded above has to come back
        // out.
        ASSERT_TRUE(database.SaveSession(*session));
    }
    std::string first = folder.Read("Sessions/Work/host.ini");
    for (const char* line : {"S:\"Hostname\"=sftp.example\n", "S:\"Username\"=amy\n", "D:\"[SSH2] Port\"=00000922\n",
                             "S:\"Emulation\"=Xterm\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line << first;
    // The encrypted text must be the very same string; an unchanged password is not encrypted
    // anew.
    EXPECT_NE(first.find("S:\"Password V2\"=" + password + "\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("secret"), std::string::npos);

    // Saving unchanged values writes the same bytes again.
    {
        SessionDatabase database(folder.Open());
        VUnknownPointer<SessionConfig> session(database.LoadSession("Work/host"));
        ASSERT_TRUE(session);
        ASSERT_TRUE(database.SaveSession(*session));
    }
    // Compared as a whole with the first rewrite, not with the text put in at the start, for which
    // only single lines were checked.
    EXPECT_EQ(folder.Read("Sessions/Work/host.ini"), first);
}

TEST_F(SSH2SettingsTest, SessionSecretsMoveToANewPassphrase)
{
    // Two secrets in different places: the password belongs to the shared SSH settings, the PGP
    // command to the session.
    folder.Put("Sessions/s.ini", "S:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=h\nS:\"Password V2\"=" +
                                     Encrypted("pw", L"cfg") + "\nS:\"PGP Upload Command V2\"=" +
                                     Encrypted("gpg -e", L"cfg") + "\n");
    SessionDatabase database(folder.Open());
    VUnknownPointer<SessionConfig> session(database.LoadSession("s"));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->HasPgpCommand());
    ASSERT_TRUE(session->ReencryptSecrets(L"cfg", L"next"));
    // Must follow the re-encryption: from here on the secrets are read under "next", so a secret
    // left under "cfg" would fail the checks below.
    SetConfigPassphrase(L"next");
    EXPECT_TRUE(session->HasPgpCommand());
    auto* sftp = dynamic_cast<SftpStandIn*>(session->GetActiveConnectConfig());
    ASSERT_TRUE(sftp);
    EXPECT_STREQ(sftp->ssh->GetPassword().GetString(), "pw");

    // A clone has its own SSH settings, shared by its own configuration.
    VUnknownPointer<SessionConfig> clone(session->Clone());
    auto* cloned = dynamic_cast<SftpStandIn*>(clone->GetActiveConnectConfig());
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned->ssh, sftp->ssh);
    // The clone's configuration and the clone itself must hold the same SSH settings object, or
    // changes made through one would not be seen by the other.
    EXPECT_EQ(static_cast<ISharedSessionPart*>(cloned->ssh), clone->GetSharedPartIfAny(kSharedPartSSH2));
    cloned->SetPort(2022);
    EXPECT_EQ(sftp->GetPort(), 22);
    EXPECT_STREQ(cloned->ssh->GetPassword().GetString(), "pw");
}

TEST_F(SSH2SettingsTest, GlobalSettingsDefaultsAndKnownHostsFolder)
{
    VString userFolder;
    ASSERT_TRUE(GetUserConfigFolder(userFolder));
    // The location is present but empty, which has to be treated like a missing one.
    folder.Put("SSH2.ini", "S:\"Host Key Database Location\"=\n");
    {
        VProfileKey key(folder.Open(), "SSH2", 0);
        SSH2GlobalConfig* global = GetSSH2GlobalConfig();
        global->Load(&key);
        EXPECT_FALSE(global->IsAgentForwardingEnabled());
        EXPECT_TRUE(global->IsAddPrivateKeysToAgent());
        EXPECT_TRUE(global->IsTryAllAgentKeys());
        EXPECT_TRUE(global->IsDeprecatedGssapiEnabled());
        EXPECT_FALSE(global->IsCacheSessionPassword());
        EXPECT_FALSE(global->IsSuppressFqdnWarning());
        EXPECT_FALSE(GetGlobalHostKeyConfig()->IsCheckCertificateRevocation());
        std::string location = GetGlobalHostKeyConfig()->GetHostKeyDatabaseLocation().GetString();
        // "Config/KnownHosts/" is 18 characters long, so a match at size - 18 means that the
        // location ends with it.
        EXPECT_EQ(location.rfind("Config/KnownHosts/"), location.size() - 18) << location;
        EXPECT_EQ(location.find(userFolder.GetString()), 0u) << location;
    }
    // The default is also written into the file, which is read only after the block has closed the
    // key.
    EXPECT_NE(folder.Read("SSH2.ini").find("Config/KnownHosts/"), std::string::npos);
    ReleaseSSH2GlobalConfig();
    EXPECT_TRUE(GetSSH2GlobalConfig()->GetHostKeyDatabaseLocation().IsEmpty() == false);
}

// The settings come from the "Global" key of the configuration folder in
// use; host keys go into that folder unless the settings name another.
struct StoredGlobalCase {
    const char* name;
    const char* globalIni;   // null: no Global.ini
    bool autoAccept;
    const char* location;    // "" for the folder's own "KnownHosts/"
};
// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const StoredGlobalCase& c, std::ostream* out) { *out << c.name; }

class SSH2GlobalFromStore : public SSH2SettingsTest, public ::testing::WithParamInterface<StoredGlobalCase> {};

TEST_P(SSH2GlobalFromStore, ReadsTheConfigurationFolderInUse)
{
    const StoredGlobalCase& c = GetParam();
    if (c.globalIni)
        folder.Put("Global.ini", c.globalIni);
    const std::string own = folder.Path() + "/KnownHosts/";
    // Tests the first character, so "" selects the folder's own path, which is known only at run
    // time and cannot stand in the table of cases.
    const std::string expected = *c.location ? c.location : own.c_str();
    // Made before the program settled its folder: the per-user default.
    ReleaseSSH2GlobalConfig();
    // With no factory set there is no folder to read from. The earlier factory is kept and put
    // back at the end, since it is process state the fixture does not restore.
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(nullptr);
    VString userFolder;
    ASSERT_TRUE(GetUserConfigFolder(userFolder));
    EXPECT_EQ(std::string(GetSSH2GlobalConfig()->GetHostKeyDatabaseLocation().GetString()),
              std::string(userFolder.GetString()) + "/Config/KnownHosts/");

    SetIniFileStoreFactory(&folder.Factory());
    // Loads into the object that already exists with the per-user default, which the folder's
    // settings must replace.
    LoadSSH2GlobalConfig();
    EXPECT_EQ(GetSSH2GlobalConfig()->IsAutoAcceptHostKeys(), c.autoAccept);
    EXPECT_EQ(GetSSH2GlobalConfig()->GetHostKeyDatabaseLocation().GetString(), expected);
    // The location in effect is written to Global.ini in every case, even when that file did not
    // exist before.
    EXPECT_NE(folder.Read("Global.ini").find("S:\"Host Key Database Location\"=" + expected), std::string::npos)
        << folder.Read("Global.ini");
    // A new object reads the same folder.
    ReleaseSSH2GlobalConfig();
    EXPECT_EQ(GetSSH2GlobalConfig()->GetHostKeyDatabaseLocation().GetString(), expected);
    EXPECT_EQ(GetSSH2GlobalConfig()->IsAutoAcceptHostKeys(), c.autoAccept);
    // Released while the test's factory is still set, so that no object read from this folder
    // lives on under the previous one.
    ReleaseSSH2GlobalConfig();
    SetIniFileStoreFactory(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SSH2GlobalFromStore,
    ::testing::Values(
        StoredGlobalCase{"no_global_ini", nullptr, false, ""},
        StoredGlobalCase{"empty_location", "S:\"Host Key Database Location\"=\nD:\"Automatically Accept Host Keys\"=00000001\n",
                         true, ""},
        StoredGlobalCase{"explicit_location", "S:\"Host Key Database Location\"=/srv/known hosts/\n", false,
                         "/srv/known hosts/"}),
    twtest::NameOfCase());

TEST_F(SSH2SettingsTest, DependentSessionTableMatchesHostPatterns)
{
    // Each row is a host pattern and a session path divided by a bar. The third row has no bar, so
    // it must be passed over without spoiling the other two.
    folder.Put("SSH2.ini", "Z:\"Dependent Session Table\"=00000003\n *.INTERNAL|Jump/bastion\n db?|Jump/db\n broken\n");
    VProfileKey key(folder.Open(), "SSH2", 0);
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    global->Load(&key);
    VString path;
    // Matches *.INTERNAL although the case differs.
    EXPECT_TRUE(global->FindDependentSession("web.internal", path));
    EXPECT_STREQ(path.GetString(), "Jump/bastion");
    EXPECT_TRUE(global->FindDependentSession("db1", path));
    EXPECT_STREQ(path.GetString(), "Jump/db");
    // A marker value, to show that a failed lookup leaves the output untouched. "db12" fails
    // because the question mark stands for exactly one character.
    path = "kept";
    EXPECT_FALSE(global->FindDependentSession("db12", path));
    EXPECT_FALSE(global->FindDependentSession("broken", path));
    EXPECT_STREQ(path.GetString(), "kept");
    EXPECT_FALSE(global->IsDependentSessionChainsDisabled());
}

TEST_F(SSH2SettingsTest, HostKeySettingsExportAndImport)
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    global->m_hostKeyDatabase = "/srv/known";
    global->m_checkRevocation = true;
    VProfileKey& root = folder.Open();
    {
        VProfileKey parent(root, "Export", kProfileKeyCreate);
        // The key has just been created and holds no settings yet, so the import must report
        // false.
        EXPECT_FALSE(global->ImportHostKeySettings(&parent));
        global->ExportHostKeySettings(&parent);
    }
    // Both values are changed after the export, so the expected ones can only come from the
    // import.
    global->m_hostKeyDatabase = "/elsewhere";
    global->m_checkRevocation = false;
    VProfileKey parent(folder.Open(), "Export", 0);
    EXPECT_TRUE(global->ImportHostKeySettings(&parent));
    EXPECT_STREQ(global->GetHostKeyDatabaseLocation().GetString(), "/srv/known");
    EXPECT_TRUE(global->IsCheckCertificateRevocation());
    // Makes the imported values the ones a revert returns to: the false set next is undone to
    // true, while the plain default would be false.
    global->CommitHostKeySettings();
    global->m_checkRevocation = false;
    global->RevertHostKeySettings();
    EXPECT_TRUE(global->IsCheckCertificateRevocation());
}

}  // namespace
