/*
 * Drives remote connection configurations through a small protocol class and a session that hands
 * out one shared host part. The tests write session and firewall files into a ConfigFolder, read
 * them back through profile keys, and check sharing, cloning, validation, firewall choice and the
 * encrypted pre-connect command. A configuration has no host part until its keys are read or a
 * clone is given one, so ReadKeys comes before the setters. The passphrase is state outside the
 * configurations, which is why the fixture clears it around each test.
 */
#include "config/model/connect_config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/profile_key.h"
#include "config_folder.h"

using twtest::ConfigFolder;

namespace {

// A protocol with a port of its own, as the protocol configurations are.
class PortConfig : public RemoteConnectConfig {
public:
    explicit PortConfig(ConnectConfigOwner* owner, uint16_t port = 22) : RemoteConnectConfig(owner), port(port) {}
    uint16_t GetPort() override { return port; }
    IConnectConfig* Clone(ConnectConfigOwner* owner) override
    {
        // The copy constructor carries the port over; GiveHostPartTo then settles which host part
        // the copy uses, since that depends on the new owner and not on the source.
        PortConfig* copy = new PortConfig(*this);
        GiveHostPartTo(*copy, owner);
        return copy;
    }
    uint16_t port;
};

// The session side: one host part for all its configurations.
class Session : public ConnectConfigOwner {
public:
    ~Session() override
    {
        host.Reset();
    }
    // The first request creates the host part and reads it from that request's key; later requests
    // get the same object and their key is ignored.
    IRemoteHostConfig* GetRemoteHostConfig(VProfileKey* key) override
    {
        requests++;
        if (!host) {
            host = new RemoteHostConfig();
            host->ReadKeys(key);
        }
        // The caller gets a reference of its own, beside the one the session keeps in host.
        host->AddRef();
        return host;
    }
    VUnknownPointer<IRemoteHostConfig> host;
    int requests = 0;
};

class ConnectConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The holder is a single instance for the whole process, so a passphrase or an
        // "unavailable" mark left by another test would otherwise carry over. "cfg" is also the
        // old passphrase that the re-encryption test passes in.
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }
};

TEST_F(ConnectConfigTest, TwoConfigurationsOfASessionShareOneHostPart)
{
    ConfigFolder folder;
    folder.Put("Sessions/work.ini", "S:\"Hostname\"=server.example\nS:\"Username\"=amy\n");
    auto key = folder.Session("work");
    // Declared before the configurations made for it, so it is destroyed after them and their
    // owner pointer stays valid.
    Session session;
    VUnknownPointer<PortConfig> sftp(new PortConfig(&session));
    VUnknownPointer<PortConfig> scp(new PortConfig(&session));
    sftp->ReadKeys(key.get());
    scp->ReadKeys(key.get());
    EXPECT_EQ(sftp->GetHostPart(), scp->GetHostPart());
    EXPECT_STREQ(scp->GetHostName().GetString(), "server.example");
    EXPECT_STREQ(scp->GetUserName().GetString(), "amy");
    // The session file holds no firewall name; the configuration reports that and falls back to
    // "None".
    EXPECT_TRUE(sftp->KeyLacksFirewallName());
    EXPECT_STREQ(sftp->GetFirewallName().GetString(), "None");

    // A change made through one configuration and seen through the other shows one object, not two
    // equal copies.
    sftp->SetHostName("other.example");
    EXPECT_STREQ(scp->GetHostName().GetString(), "other.example");
    EXPECT_STREQ(scp->FindMemberDeep("Hostname") ? "found" : "", "found");
    EXPECT_EQ(scp->FindMemberDeep("No Such Value"), nullptr);

    // A clone for another session gets that session's part; without an
    // owner it gets a copy of its own.
    Session second;
    VUnknownPointer<IConnectConfig> moved(sftp->Clone(&second));
    EXPECT_EQ(static_cast<PortConfig*>(moved.Get())->GetHostPart(), second.host);
    VUnknownPointer<IConnectConfig> alone(sftp->Clone(nullptr));
    // This pointer is borrowed from the clone, which has to stay alive while it is used.
    IRemoteHostConfig* copy = static_cast<PortConfig*>(alone.Get())->GetHostPart();
    ASSERT_NE(copy, nullptr);
    // The copy is a separate object but holds "other.example", the name set before cloning, not
    // the one in the file.
    EXPECT_NE(copy, sftp->GetHostPart());
    EXPECT_STREQ(copy->GetHostName().GetString(), "other.example");
}

TEST_F(ConnectConfigTest, ValidationNamesWhatIsMissing)
{
    // With both values missing the host is the reason given, so the host check takes precedence.
    // Port 0 counts as missing.
    const struct {
        const char* host;
        uint16_t port;
        bool ok;
        int reason;
    } cases[] = {
        {"server", 22, true, 0},
        {"", 22, false, kConnectConfigHostMissing},
        {"", 0, false, kConnectConfigHostMissing},
        {"server", 0, false, kConnectConfigPortMissing},
    };
    for (const auto& c : cases) {
        VUnknownPointer<PortConfig> config(new PortConfig(nullptr, c.port));
        // Even with no owner and no key this provides a host part, which SetHostName needs; the
        // bare configuration below skips the call.
        config->ReadKeys(nullptr);
        config->SetHostName(c.host);
        // Starts at -1 so that an expected 0 shows Validate writes the reason on success too.
        int reason = -1;
        EXPECT_EQ(config->Validate(reason), c.ok) << c.host << ":" << c.port;
        EXPECT_EQ(reason, c.reason) << c.host << ":" << c.port;
        EXPECT_EQ(config->CanConnect(), c.ok);
    }
    // Without a host part everything answers its neutral value.
    VUnknownPointer<PortConfig> bare(new PortConfig(nullptr));
    EXPECT_STREQ(bare->GetHostName().GetString(), "");
    EXPECT_STREQ(bare->GetFirewallName().GetString(), "None");
    // The name falls back to "None", which yields a real object of that type without a key to look
    // in.
    VUnknownPointer<FirewallConfig> none(bare->CreateFirewallConfig(nullptr));
    ASSERT_TRUE(none);
    EXPECT_STREQ(none->GetType().GetString(), "None");
    EXPECT_FALSE(bare->SetPreConnectCommand(0, "true"));
    NoneConfig neutral;
    EXPECT_TRUE(neutral.CanConnect());
    EXPECT_FALSE(neutral.SupportsProtocolNoop());
}

TEST_F(ConnectConfigTest, TheFirewallOfTheSession)
{
    ConfigFolder folder;
    // D: values are hexadecimal: 00000439 is 4*256 + 3*16 + 9 = 1081, the port expected below.
    folder.Put("Firewalls/socks.ini", "S:\"Firewall Type\"=SOCKSv5\nD:\"Firewall Port\"=00000439\n");
    folder.Put("Sessions/a.ini", "S:\"Hostname\"=h\nS:\"Firewall Name\"=socks\n");
    folder.Put("Sessions/b.ini", "S:\"Hostname\"=h\nS:\"Firewall Name\"=gone\n");
    VProfileKey& root = folder.Root();
    for (const char* name : {"a", "b"}) {
        auto key = folder.Session(name);
        VUnknownPointer<PortConfig> config(new PortConfig(nullptr));
        config->ReadKeys(key.get());
        EXPECT_FALSE(config->KeyLacksFirewallName());
        // A name with no stored entry gives a null result, unlike "None", which gives an object,
        // so callers can tell the two apart.
        VUnknownPointer<FirewallConfig> firewall(config->CreateFirewallConfig(&root));
        if (std::string(name) == "a") {
            ASSERT_TRUE(firewall);
            EXPECT_EQ(firewall->GetPort(), 1081);
            // An override for this run wins over the stored name.
            config->SetFirewallOverride("None");
            EXPECT_STREQ(config->GetFirewallName().GetString(), "None");
        } else {
            EXPECT_FALSE(firewall) << "a firewall that is not in the store";
        }
    }
}

TEST_F(ConnectConfigTest, PreConnectCommandIsStoredEncrypted)
{
    ConfigFolder folder;
    // The command starts as plain text under the older value name; the end of the test expects it
    // encrypted under the V2 name.
    folder.Put("Sessions/old.ini", "S:\"Hostname\"=h\nS:\"Local Shell Command Pre-connect\"=knock h 7000\n");
    {
        // While the passphrase is unavailable the command reads as empty and a new one is refused,
        // so the plain text in the file is not lost. The block ends before the file is read,
        // releasing the configuration and its key first.
        SetConfigPassphraseUnavailable(1);
        auto key = folder.Session("old");
        VUnknownPointer<PortConfig> config(new PortConfig(nullptr));
        config->ReadKeys(key.get());
        VString command;
        config->GetPreConnectCommand(0, command);
        EXPECT_STREQ(command.GetString(), "");
        EXPECT_FALSE(config->SetPreConnectCommand(0, "x"));
    }
    EXPECT_NE(folder.Read("Sessions/old.ini").find("=knock h 7000"), std::string::npos)
        << "kept while the passphrase is unavailable";

    // The mark is lifted only on purpose: a passphrase set later leaves it.
    SetConfigPassphraseUnavailable(0);
    SetConfigPassphrase(L"cfg");
    {
        auto key = folder.Session("old");
        VUnknownPointer<PortConfig> config(new PortConfig(nullptr));
        config->ReadKeys(key.get());
        VString command;
        config->GetPreConnectCommand(0, command);
        EXPECT_STREQ(command.GetString(), "knock h 7000");
        // command still holds the first text here, so an empty result shows that an index with
        // nothing stored clears the output.
        config->GetPreConnectCommand(1, command);
        EXPECT_STREQ(command.GetString(), "");

        // Takes the old and the new passphrase. The holder is switched only afterwards, and
        // reading the command then works with the new one.
        EXPECT_TRUE(config->ReencryptSecrets(L"cfg", L"next"));
        SetConfigPassphrase(L"next");
        config->GetPreConnectCommand(0, command);
        EXPECT_STREQ(command.GetString(), "knock h 7000");
        EXPECT_TRUE(config->ReencryptSecrets(L"cfg", L"next")) << "already under the new passphrase";
        // The stored secret opens with neither "wrong" nor "other", so the change is reported as
        // failed.
        EXPECT_FALSE(config->ReencryptSecrets(L"wrong", L"other"));
    }
    std::string file = folder.Read("Sessions/old.ini");
    EXPECT_EQ(file.find("knock"), std::string::npos) << file;
    EXPECT_NE(file.find("S:\"Local Shell Command Pre-connect V2\"=02:"), std::string::npos) << file;
}

}  // namespace
