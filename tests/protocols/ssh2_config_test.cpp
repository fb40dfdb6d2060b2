// The terminal's SSH2 and SSH1 configuration over a real configuration
// folder: its value table and first save, the command-line override and
// its switches, the command line written back, and the interfaces through
// which the SSH library reads a session.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "foundation/base/platform_utils.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/ssh2/ssh2_switches.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/temp_dir.h"
#include "../config/model/config_folder.h"
#include "protocol_test_support.h"

namespace {

using twtest::CommandLineReports;
using twtest::ConfigFolder;

std::string Str(const VString& text) { return text.GetString() ? text.GetString() : ""; }

VStringArray Words(const std::string& line)
{
    VStringArray words;
    size_t at = 0;
    while (at < line.size()) {
        size_t blank = line.find(' ', at);
        if (blank == std::string::npos)
            blank = line.size();
        words.Add(line.substr(at, blank - at).c_str());
        at = blank + 1;
    }
    return words;
}

std::string Sha256(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

class Ssh2ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileTransferModules();
        twtest::RegisterTerminalSshModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        ApplicationHookTable table;
        table.configRoot = &folder_.Root();
        SetApplicationHookTable(table);
    }
    void TearDown() override
    {
        session_.Reset();
        SetApplicationHookTable(ApplicationHookTable());
        ConfigPassphraseHolder::Instance().Reset();
        ReleaseSSH2GlobalConfig();
    }

    // The terminal configuration of the session file, loaded afresh.
    SSH2Config* Load(const char* name)
    {
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Load(key.get());
        return QueryHeldInterface<SSH2Config>(session_->GetTerminalConnectConfig(), IID_SSH2Config);
    }
    void Save(SSH2Config* config, const char* name)
    {
        {
            std::unique_ptr<VProfileKey> key = folder_.Session(name);
            config->Save(key.get(), false);
        }
        folder_.Open();
    }

    ConfigFolder folder_;
    VUnknownPointer<SessionConfig> session_;
};

TEST_F(Ssh2ConfigTest, OnlyAShellCommandLoadsTheDefaultsAndTheFirstSaveWritesTheWholeTable)
{
    folder_.Put("Sessions/a.ini", "S:\"Shell Command\"=top -b\n");
    SSH2Config* config = Load("a");
    ASSERT_NE(config, nullptr) << "the terminal protocol is SSH2 by default";
    EXPECT_TRUE(config->IsUseShellCommand()) << "a command without its switch runs";
    EXPECT_EQ(Str(config->GetEffectiveShellCommand()), "top -b");
    EXPECT_TRUE(config->IsModified());
    EXPECT_FALSE(config->IsSsh1());
    EXPECT_EQ(config->GetMaxPacketSize(), 4096u);
    VString xhost;
    EXPECT_EQ(config->GetXServer(xhost), 6000);
    EXPECT_EQ(Str(xhost), "127.0.0.1");
    EXPECT_TRUE(config->GetEnforceX11Authentication());
    EXPECT_TRUE(config->IsHostNameUnset());
    std::vector<std::string> order;
    for (int i = 0; i < 18; i++) {
        ASSERT_NE(config->GetMember(i), nullptr) << i;
        order.push_back(Str(config->GetMember(i)->GetName()));
    }
    EXPECT_EQ(config->GetMember(18), nullptr);
    EXPECT_EQ(order[0], "Request pty");
    EXPECT_EQ(order[14], "Sftp Tab Remote Directory");
    EXPECT_EQ(order[17], "Auth Prompts in Window");

    Save(config, "a");
    std::string saved = folder_.Read("Sessions/a.ini");
    std::string golden = twtest::ReadFileContents(std::string(TW_PROTOCOL_TEST_DATA) + "/ssh2_first_save.ini");
    VString home;
    GetUserDataFolder(home);
    for (size_t at = saved.find(Str(home)); !home.IsEmpty() && at != std::string::npos; at = saved.find(Str(home)))
        saved.replace(at, home.GetLength(), "{HOME}");
    EXPECT_EQ(saved, golden);

    SSH2Config* reloaded = Load("a");
    EXPECT_FALSE(reloaded->IsModified()) << "everything the first load made up is now stored";
}

TEST_F(Ssh2ConfigTest, StoredValuesAndTheSsh1PacketSizeLoadAsTheStoreHoldsThem)
{
    folder_.Put("SSH1.ini", twtest::Dword("Max Packet Size", 8192));
    folder_.Put("Sessions/one.ini", "S:\"Protocol Name\"=SSH1\n" + twtest::Dword("XServer Port", 70000));
    folder_.Put("Sessions/own.ini", "S:\"Protocol Name\"=SSH1\n" + twtest::Dword("Max Packet Size", 1024));
    folder_.Put("Sessions/two.ini", twtest::Dword("XServer Port", 6010));
    struct Case {
        const char* session;
        bool ssh1;
        uint32_t packet;
        uint16_t xport;
    } cases[] = {
        {"one", true, 8192, 4464},   // the root "SSH1" key; the port's low 16 bits
        {"own", true, 1024, 6000},
        {"two", false, 4096, 6010},
    };
    for (const Case& c : cases) {
        SSH2Config* config = Load(c.session);
        ASSERT_NE(config, nullptr) << c.session;
        EXPECT_EQ(config->IsSsh1(), c.ssh1) << c.session;
        EXPECT_EQ(config->GetMaxPacketSize(), c.packet) << c.session;
        VString host;
        EXPECT_EQ(config->GetXServer(host), c.xport) << c.session;
    }
}

TEST_F(Ssh2ConfigTest, SwitchesFillTheOverrideWhichIsNeverSavedAndAreWrittenBackAsACommandLine)
{
    folder_.Put("Sessions/s.ini", "S:\"Hostname\"=stored.example\nS:\"Username\"=alice\n");
    SSH2Config* config = Load("s");
    Save(config, "s");
    std::string before = Sha256(folder_.Read("Sessions/s.ini"));
    config = Load("s");

    VStringArray words = Words("/L bob /P 2222 /C aes128-ctr,AES256-CTR /auth publickey,password /I KEY 127.0.0.1");
    CommandLineReports reports;
    EXPECT_TRUE(config->ParseConnectString(words));
    EXPECT_TRUE(CommandLineReports::Seen().empty()) << CommandLineReports::Seen()[0];
    EXPECT_EQ(words.GetCount(), 0u);
    ASSERT_NE(config->GetOverride(), nullptr);
    EXPECT_EQ(Str(config->GetUserName(true)), "bob");
    EXPECT_FALSE(config->GetOverride()->IsUserNamePersistent()) << "a transient user name";
    EXPECT_EQ(config->GetPort(), 2222);
    EXPECT_EQ(Str(config->GetCipherList()), "aes128-ctr,aes256-ctr");
    EXPECT_EQ(Str(config->GetAuthenticationMethods()), "publickey,password");
    EXPECT_EQ(Str(config->GetIdentityFilename()), "KEY");
    EXPECT_EQ(Str(config->GetIdentityFile()), "KEY");
    EXPECT_EQ(Str(config->GetHostName()), "127.0.0.1");
    VString host;
    uint16_t port = 0;
    config->GetHostAndPort(&host, &port);
    EXPECT_EQ(Str(host) + ":" + std::to_string(port), "127.0.0.1:2222");
    EXPECT_EQ(Str(config->GetPassword()), "");

    VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(2));
    VStringI display;
    support->CipherNamesToDisplay("aes128-ctr,aes256-ctr", &display);
    EXPECT_EQ(Str(config->BuildTerminalCommandLine()),
              "/SSH2 /L bob /P 2222 /C " + Str(display) + " /auth publickey,password /I KEY 127.0.0.1");

    Save(config, "s");
    EXPECT_EQ(Sha256(folder_.Read("Sessions/s.ini")), before) << "the stored session is untouched";
    config = Load("s");
    EXPECT_EQ(Str(config->GetHostName()), "stored.example");
    EXPECT_EQ(Str(config->GetUserName(true)), "alice");
}

TEST_F(Ssh2ConfigTest, AnSshUrlAloneSetsUserHostAndPortAndItsPasswordIsNotUsed)
{
    SSH2Config* config = Load("u");
    struct Case {
        const char* url;
        const char* user;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"ssh2://bob:secret@127.0.0.1:2200", "bob", "127.0.0.1", 2200},
        {"ssh://carol@127.0.0.2", "carol", "127.0.0.2", 22},
    };
    for (const Case& c : cases) {
        VStringArray words = Words(std::string(c.url) + " /x");
        config->ParseConnectString(words);
        EXPECT_EQ(Str(config->GetUserName(true)), c.user) << c.url;
        EXPECT_EQ(Str(config->GetHostName()), c.host) << c.url;
        EXPECT_EQ(config->GetPort(), c.port) << c.url;
        EXPECT_EQ(Str(config->GetPassword()), "") << c.url;
        EXPECT_EQ(words.GetCount(), 1u) << "the rest stays for the program: " << c.url;
    }
}

TEST_F(Ssh2ConfigTest, SwitchErrorsShowTheirMessageAndEndTheParse)
{
    const std::string allCompressions = [] {
        VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(2));
        VStringI list;
        support->GetCompressionList(&list, true);
        return Str(list);
    }();
    struct Case {
        const char* name;
        const char* line;
        std::vector<std::string> reports;
        int level;               // -1: not checked
        const char* compressions;  // null: not checked
        const char* host;        // null: not checked
        uint16_t port;           // 0: not checked
        unsigned left;           // words left in the list
    };
    const Case cases[] = {
        {"bad cipher rejected whole", "/C aes128-ctr,rot13 h", {CommandLineReports::Of(kMsgInvalidCipher, "aes128-ctr,rot13")}, -1, nullptr, "", 0, 1},
        {"bad mac", "/M hmac-sha1,crc32 h", {CommandLineReports::Of(kMsgInvalidMac, "hmac-sha1,crc32")}, -1, nullptr, "", 0, 1},
        {"level above nine", "/Z 12 h", {CommandLineReports::Of(kMsgCompressionLevelRange, "5")}, 5, allCompressions.c_str(), "h", 0, 0},
        {"level three", "/Z 3", {}, 3, allCompressions.c_str(), nullptr, 0, 0},
        {"level zero with methods", "/Z 0 /COMPRESSIONS zlib", {CommandLineReports::Of(kMsgCompressionIgnored, "")}, -1, "none", nullptr, 0, 0},
        {"level zero alone", "/Z 0", {}, -1, "none", nullptr, 0, 0},
        {"port zero", "fred@h:0 more", {CommandLineReports::Of(kMsgInvalidPort, "")}, -1, nullptr, "", 0, 1},
        {"port switch not a number", "/P -5", {CommandLineReports::Of(kMsgInvalidPort, "")}, -1, nullptr, nullptr, 22, 0},
        {"port switch too big", "/P 65536", {CommandLineReports::Of(kMsgInvalidPort, "")}, -1, nullptr, nullptr, 22, 0},
        {"local forward of two fields", "/LOCAL 8080:h", {CommandLineReports::Of(kMsgLocalForwardSyntax, "")}, -1, nullptr, nullptr, 0, 0},
        {"remote forward bad port", "/REMOTE 0:h:80", {CommandLineReports::Of(kMsgRemoteForwardSyntax, "")}, -1, nullptr, nullptr, 0, 0},
        {"local forward ipv6 bind", "/LOCAL [::1]:8080:h:80 h2", {}, -1, nullptr, "h2", 0, 0},
        {"unknown switch", "/x h", {CommandLineReports::Of(kMsgInvalidSsh2Option, "/x")}, -1, nullptr, "", 0, 1},
        {"missing argument", "/L", {CommandLineReports::Of(kMsgUserNameRequired, "")}, -1, nullptr, nullptr, 0, 0},
        {"missing encrypted password", "/ENCRYPTEDPASSWORD", {CommandLineReports::Of(kMsgEncryptedPasswordRequired, "")}, -1, nullptr, nullptr, 0, 0},
        {"password dropped", "/PASSWORD hunter2 h3", {}, -1, nullptr, "h3", 0, 0},
        {"ipv6 in brackets with port", "[::1]:2200", {}, -1, nullptr, "::1", 2200, 0},
        {"ipv6 in brackets", "[fe80::1]", {}, -1, nullptr, "fe80::1", 22, 0},
        {"ipv6 bare", "::1", {}, -1, nullptr, "::1", 22, 0},
        {"user, host and port", "dave@h4:2022", {}, -1, nullptr, "h4", 2022, 0},
    };
    for (const Case& c : cases) {
        SSH2Config* config = Load(c.name);
        VStringArray words = Words(c.line);
        CommandLineReports reports;
        config->ParseConnectString(words);
        EXPECT_EQ(CommandLineReports::Seen(), c.reports) << c.name;
        if (c.level >= 0) {
            EXPECT_EQ(config->GetCompressionLevel(), c.level) << c.name;
        }
        if (c.compressions) {
            EXPECT_EQ(Str(config->GetCompressionList()), c.compressions) << c.name;
        }
        if (c.host) {
            EXPECT_EQ(Str(config->GetHostName()), c.host) << c.name;
        }
        if (c.port) {
            EXPECT_EQ(config->GetPort(), c.port) << c.name;
        }
        EXPECT_EQ(words.GetCount(), c.left) << c.name;
        EXPECT_EQ(Str(config->GetHostPart()->GetHostName()), "") << "the stored host stays: " << c.name;
    }
}

TEST_F(Ssh2ConfigTest, AuthAndIdentitySwitchesOrderTheMethodList)
{
    struct Case {
        const char* line;
        const char* methods;
    } cases[] = {
        {"/I k", "publickey,password"},
        {"/auth keyboard-interactive /I k", "keyboard-interactive"},
        {"/I k /auth password", "password"},
    };
    for (const Case& c : cases) {
        SSH2Config* config = Load("m");
        VStringArray words = Words(c.line);
        config->ParseConnectString(words);
        EXPECT_EQ(Str(config->GetAuthenticationMethods()), c.methods) << c.line;
        EXPECT_EQ(config->GetPublicKeyType(), 0) << c.line;
    }
}

TEST_F(Ssh2ConfigTest, ForwardSpecificationsParseIntoEntries)
{
    struct Case {
        const char* text;
        bool ok;
        const char* bind;
        uint16_t listen;
        const char* host;
        uint16_t dest;
        bool hostGiven;
    } cases[] = {
        {"8080:h:80", true, "", 8080, "h", 80, true},
        {" 8080: h: 80", true, "", 8080, "h", 80, true},
        {"[::1]:8080:[fe80::2]:80", true, "::1", 8080, "fe80::2", 80, true},
        {"127.0.0.1:8080::80", true, "127.0.0.1", 8080, "", 80, false},
        {"8080:h", false, "", 0, "", 0, false},
        {"[::1:8080:h:80", false, "", 0, "", 0, false},
        {"[::1]x:8080:h:80", false, "", 0, "", 0, false},
        {"8080:h:0", false, "", 0, "", 0, false},
        {"a:b:c:d:e", false, "", 0, "", 0, false},
    };
    for (const Case& c : cases) {
        SSH2::PortForwardItem item;
        ASSERT_EQ(ParseForwardSpecification(c.text, item), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(Str(item.bindAddress), c.bind) << c.text;
        EXPECT_EQ(item.listenPort, c.listen) << c.text;
        EXPECT_EQ(Str(item.destHost), c.host) << c.text;
        EXPECT_EQ(item.destPort, c.dest) << c.text;
        EXPECT_EQ(item.useDestHost != 0, c.hostGiven) << c.text;
    }
    SSH2Config* config = Load("f");
    VStringArray words = Words("/LOCAL 8080:h:80 /REMOTE 9090:localhost:22 h");
    config->ParseConnectString(words);
    ISSH2CommonSessionConfig* common = config->GetOverride()->GetCommonConfig();
    EXPECT_EQ(common->GetPortForwardTable().Entries().GetCount(), 1u);
    EXPECT_EQ(common->GetReverseForwardTable().Entries().GetCount(), 1u);
    EXPECT_EQ(config->GetCommonConfig()->GetPortForwardTable().Entries().GetCount(), 0u) << "the stored table is untouched";
}

TEST_F(Ssh2ConfigTest, AnEncryptedPasswordIsUsedOnlyWhenItOpens)
{
    VEncryptedString stored;
    ASSERT_TRUE(stored.Encrypt("s3cret", GetConfigPassphrase().GetString()));
    struct Case {
        const char* name;
        std::string value;
        const char* password;
    } cases[] = {
        {"the passphrase form", Str(stored), "s3cret"},
        {"neither form", "02:not-a-secret", ""},
        {"plain text", "hunter2", ""},
    };
    for (const Case& c : cases) {
        SSH2Config* config = Load(c.name);
        VStringArray words;
        words.Add("/ENCRYPTEDPASSWORD");
        words.Add(c.value.c_str());
        words.Add("h");
        CommandLineReports reports;
        config->ParseConnectString(words);
        EXPECT_TRUE(CommandLineReports::Seen().empty()) << c.name;
        EXPECT_EQ(Str(config->GetPassword()), c.password) << c.name;
        EXPECT_EQ(Str(config->GetHostName()), "h") << c.name;
        EXPECT_EQ(Str(config->BuildTerminalCommandLine()).find(c.value), std::string::npos) << c.name;
    }
}

TEST(Ssh2SecretSwitchesTest, PasswordsAndPassphrasesAreTakenOutWithTheirValues)
{
    VStringArray words = Words("/L bob /password a /EncryptedPassword 02:bb /PASSPHRASE c h /PASSWORD");
    RemoveSecretSwitches(words);
    std::string left;
    for (unsigned i = 0; i < words.GetCount(); i++)
        left += Str(words[i]) + " ";
    EXPECT_EQ(left, "/L bob h ");
}

TEST_F(Ssh2ConfigTest, AcceptHostKeysSetsTheFlagOfTheSessionItself)
{
    SSH2Config* config = Load("k");
    EXPECT_FALSE(config->GetAcceptHostKeys());
    VStringArray words = Words("/ACCEPTHOSTKEYS h");
    config->ParseConnectString(words);
    EXPECT_TRUE(config->GetAcceptHostKeys());
    EXPECT_FALSE(config->GetOverride()->GetAcceptHostKeys());
}

TEST_F(Ssh2ConfigTest, TheIdentityHandedToPublicKeyAuthenticationFollowsTypeAndStore)
{
    struct Case {
        const char* name;
        int type;
        int store;
        const char* serial;
        const char* issuer;
        const char* provider;
        const char* identity;
    } cases[] = {
        {"key file", 0, 0, "12", "CN=x", "/p.so", "/home/k"},
        {"capi with serial and issuer", 1, 0, "12", "CN=x", "", "capi::SN=12::Issuer=CN=x::my"},
        {"capi without issuer", 1, 0, "12", "", "", "capi::my"},
        {"pkcs11 without serial", 1, 1, "", "", "/p.so", "pkcs11::prov=/p.so"},
        {"pkcs11 with serial", 1, 1, "ab", "", "/p.so", "pkcs11::prov=/p.so::SN=ab"},
    };
    for (const Case& c : cases) {
        SSH2Config* config = Load(c.name);
        config->SetUsesGlobalPublicKey(false);
        config->SetPublicKeyType(c.type);
        config->SetCertificateStore(c.store);
        config->SetCertificateSerialNumber(c.serial);
        config->SetCertificateIssuer(c.issuer);
        config->SetPkcs11Provider(c.provider);
        config->SetIdentityFilename("/home/k");
        EXPECT_EQ(Str(config->GetIdentityFile()), c.identity) << c.name;
    }
    SSH2Config* config = Load("global");
    config->SetUsesGlobalPublicKey(true);
    GetSSH2GlobalConfig()->SetIdentityFilename("");
    config->SetIdentityFile("/picked");
    EXPECT_EQ(Str(GetSSH2GlobalConfig()->GetIdentityFilename()), "/picked") << "an empty global key takes the pick";
    config->SetIdentityFile("/second");
    EXPECT_EQ(Str(config->GetCommonConfig()->GetIdentityFilename()), "/second");
}

TEST_F(Ssh2ConfigTest, TheInterfacesAnswerTheRulesOfTheSession)
{
    SSH2Config* config = Load("i");
    struct Methods {
        const char* list;
        const char* method;
        bool notLast;
    } methods[] = {
        {"publickey", "publickey", false},
        {"publickey", "password", false},
        {"publickey,password", "publickey", true},
        {"publickey,password", "PASSWORD", false},
    };
    for (const Methods& m : methods) {
        config->SetAuthenticationMethods(m.list);
        EXPECT_EQ(config->HasMethodsAfter(m.method), m.notLast) << m.list << " " << m.method;
    }
    struct Delegation {
        const char* text;
        int level;
    } delegations[] = {{"none", 0}, {"Limited", 1}, {"Full", 2}, {"partial", 0}};
    for (const Delegation& d : delegations) {
        config->SetGssapiDelegation(d.text);
        EXPECT_EQ(config->GetDelegationMode(), d.level) << d.text;
    }
    config->GetCommonConfig()->SetGexMinimumSize(3072);
    config->GetCommonConfig()->SetGexPreferredSize(2048);
    uint32_t minimum = 0, preferred = 0;
    config->GetSizes(&minimum, &preferred);
    EXPECT_EQ(preferred, 3072u) << "a preferred size below the minimum is raised";

    VString protocol, again;
    std::string first, second;
    config->GetSessionCookie(protocol, first);
    config->GetSessionCookie(again, second);
    EXPECT_EQ(Str(protocol), "MIT-MAGIC-COOKIE-1");
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first, second);

    GetSSH2GlobalConfig()->m_hostKeyDatabase = "/srv/known/";
    VString folders;
    config->GetHostKeyDatabaseLocations(&folders);
    EXPECT_EQ(Str(folders), "/etc/tarnwick/KnownHosts/;/srv/known/");

    struct Query {
        const char* name;
        const IID* iid;
        void* expected;
    } queries[] = {
        {"authentication", &IID_IAuthenticationConfig, static_cast<IAuthenticationConfig*>(config)},
        {"gssapi authentication", &IID_IAuthenticationConfigGssapi, static_cast<IAuthenticationConfigGssapi*>(config)},
        {"group exchange", &SSH2::IID_IDiffieHellmanGroupExchange, static_cast<SSH2::IDiffieHellmanGroupExchange*>(config)},
        {"gssapi control", &SSH2::IID_IGssapiControl, static_cast<SSH2::IGssapiControl*>(config)},
        {"x11", &IID_IX11Config, static_cast<SSH2::IX11Config*>(config)},
        {"connection sink", &IID_ICommonConnectionSink, static_cast<ICommonConnectionSink*>(config)},
        {"sftp editors", &IID_SFTPConfig, nullptr},
        {"packet pump", &SSH2::IID_IPacketPump, nullptr},
    };
    IUnknown* asked = static_cast<SSH2::IX11Config*>(config);
    for (const Query& q : queries) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(asked->QueryInterface(*q.iid, &out), q.expected ? 0u : E_NOINTERFACE) << q.name;
        EXPECT_EQ(out, q.expected) << q.name << ": cleared on failure";
        if (out)
            config->Release();
    }
}

TEST_F(Ssh2ConfigTest, WithoutAnOwningSessionTheNeutralAnswersStand)
{
    VUnknownPointer<SSH2Config> config(new SSH2Config(nullptr, nullptr, false));
    EXPECT_EQ(config->GetCommonConfig(), nullptr);
    EXPECT_EQ(config->GetPort(), 22);
    EXPECT_EQ(config->GetCompressionLevel(), 5);
    EXPECT_EQ(config->GetAgentForwarding(), 2);
    EXPECT_TRUE(config->PreferKnownHostKeys());
    EXPECT_EQ(Str(config->GetCipherList()), "");
    EXPECT_EQ(Str(config->GetIdentityFile()), "");
    VString spn;
    EXPECT_FALSE(config->GetServicePrincipalName(&spn));
    config->SetPort(2222);
    EXPECT_EQ(config->GetPort(), 22) << "setters do nothing";
    int reason = 0;
    EXPECT_FALSE(config->Validate(reason));
    EXPECT_EQ(reason, 1);
}

}  // namespace
