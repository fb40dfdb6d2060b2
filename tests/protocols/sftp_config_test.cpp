// The SFTP and SCP configuration over a real configuration folder: its
// defaults, what it saves, its interfaces and the rules behind them.
#include <gtest/gtest.h>

#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_from_command_line.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "../config/model/config_folder.h"
#include "protocol_test_support.h"

namespace {

using twtest::ConfigFolder;

class SftpConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    // The transfer configuration of the session file, loaded afresh.
    VUnknownPointer<SFTPConfig> Load(const char* name)
    {
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Load(key.get());
        SFTPConfig* config = dynamic_cast<SFTPConfig*>(session_->GetTransferConnectConfig());
        EXPECT_NE(config, nullptr) << "a session's transfer protocol is SFTP by default";
        if (config)
            config->AddRef();
        return VUnknownPointer<SFTPConfig>(config);
    }
    void Save(SFTPConfig* config, const char* name)
    {
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        config->Save(key.get(), false);
    }

    ConfigFolder folder_;
    VUnknownPointer<SessionConfig> session_;
};

TEST_F(SftpConfigTest, ASessionWithOnlyAHostNameGetsTheDefaultsAndSavesWhatLoadingMarked)
{
    folder_.Put("Sessions/a.ini", "S:\"Hostname\"=server.example\n");
    VUnknownPointer<SFTPConfig> config = Load("a");
    EXPECT_EQ(std::string(config->GetHostName().GetString()), "server.example");
    EXPECT_EQ(config->GetPort(), 22);
    EXPECT_EQ(std::string(config->GetCompressionList().GetString()), "none");
    EXPECT_EQ(config->GetCompressionLevel(), 5);
    uint32_t minimum = 0, preferred = 0;
    config->GetSizes(&minimum, &preferred);
    EXPECT_EQ(minimum, 2048u);
    EXPECT_EQ(preferred, 2048u);
    EXPECT_EQ(config->GetAgentForwarding(), 2);
    EXPECT_EQ(std::string(config->GetGssapiMethod().GetString()), "auto-detect");
    EXPECT_EQ(config->GetDelegationMode(), 2);
    VString spn;
    EXPECT_TRUE(config->GetServicePrincipalName(&spn));
    EXPECT_EQ(std::string(spn.GetString()), "host@$(HOST)");
    EXPECT_EQ(std::string(config->GetFirewallName().GetString()), "None");
    EXPECT_TRUE(config->GetInitialDirectory().IsEmpty());
    EXPECT_TRUE(config->FindMember("initial directory")->IsModified());
    EXPECT_FALSE(config->IsHostNameUnset());
    EXPECT_TRUE(config->IsModified());

    Save(config.Get(), "a");
    std::string text = folder_.Read("Sessions/a.ini");
    EXPECT_NE(text.find("\"Initial Directory\"="), std::string::npos) << text;
    EXPECT_NE(text.find("\"[SSH2] Port\"="), std::string::npos) << text;

    VUnknownPointer<SFTPConfig> reloaded = Load("a");
    EXPECT_FALSE(reloaded->IsModified()) << "everything the first load made up is now stored";
    EXPECT_EQ(reloaded->GetPort(), 22);
}

TEST_F(SftpConfigTest, ItAnswersThroughItsInterfacesAndRefusesOthers)
{
    VUnknownPointer<SFTPConfig> config(new SFTPConfig(nullptr, nullptr));
    struct Case {
        const char* name;
        const IID* iid;
        void* expected;
    };
    const Case cases[] = {
        {"group exchange", &SSH2::IID_IDiffieHellmanGroupExchange,
         static_cast<SSH2::IDiffieHellmanGroupExchange*>(config.Get())},
        {"gssapi control", &SSH2::IID_IGssapiControl, static_cast<SSH2::IGssapiControl*>(config.Get())},
        {"authentication", &IID_IAuthenticationConfig, static_cast<IAuthenticationConfig*>(config.Get())},
        {"gssapi authentication", &IID_IAuthenticationConfigGssapi,
         static_cast<IAuthenticationConfigGssapi*>(config.Get())},
        {"transport", &SSH2::IID_ITransport, nullptr},
        {"packet pump", &SSH2::IID_IPacketPump, nullptr},
    };
    // Asked through another of its parts, the answer is the same object's.
    IUnknown* asked = static_cast<SSH2::ITransportConfig*>(config.Get());
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(0x1);
        uint32_t result = asked->QueryInterface(*c.iid, &out);
        EXPECT_EQ(result, c.expected ? 0u : E_NOINTERFACE) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        if (out)
            static_cast<IUnknown*>(static_cast<ConnectConfig*>(config.Get()))->Release();
    }
}

TEST_F(SftpConfigTest, WithoutSshSettingsEveryValueFallsBack)
{
    VUnknownPointer<SFTPConfig> config(new SFTPConfig(nullptr, nullptr));
    config->SetPort(2222);
    EXPECT_EQ(config->GetPort(), 22);
    int level = 0;
    config->GetCompressionAlgorithms(nullptr, nullptr, &level);
    EXPECT_EQ(level, 5);
    uint32_t minimum = 1, preferred = 1;
    config->GetSizes(&minimum, &preferred);
    EXPECT_EQ(minimum + preferred, 0u);
    EXPECT_TRUE(config->PreferKnownHostKeys());
    EXPECT_EQ(config->GetDelegationMode(), 0);
    VString spn("kept");
    EXPECT_FALSE(config->GetServicePrincipalName(&spn));
    EXPECT_EQ(std::string(spn.GetString()), "kept");
    ISSH2CommonSessionConfig* common = reinterpret_cast<ISSH2CommonSessionConfig*>(0x1);
    EXPECT_FALSE(config->GetSshConfig(&common));
    EXPECT_EQ(common, nullptr);
    uint16_t port = 0;
    config->GetHostAndPort(nullptr, &port);
    EXPECT_EQ(port, 22) << "a null host pointer still fills the port";
    EXPECT_TRUE(config->GetIdentityFile().IsEmpty());
}

TEST_F(SftpConfigTest, AUrlPasswordIsForTheNextConnectionOnlyAndNeverSaved)
{
    folder_.Put("Sessions/url.ini", "S:\"Hostname\"=old.example\n");
    {
        VUnknownPointer<SFTPConfig> config = Load("url");
        config->SetPassword("stored-secret");
        Save(config.Get(), "url");
    }
    VUnknownPointer<SFTPConfig> config = Load("url");
    config->ParseUrl("10.0.0.1");
    EXPECT_EQ(std::string(config->GetHostName().GetString()), "old.example") << "a numeric address is no URL";
    config->ParseUrl("sftp://bob:url-secret@127.0.0.1:2222/tmp");
    EXPECT_EQ(std::string(config->GetHostName().GetString()), "127.0.0.1");
    EXPECT_EQ(config->GetPort(), 2222);
    EXPECT_EQ(std::string(config->GetUserName(false).GetString()), "bob");
    EXPECT_EQ(std::string(config->GetInitialDirectory().GetString()), "tmp");
    EXPECT_EQ(std::string(config->GetPassword().GetString()), "url-secret");
    EXPECT_TRUE(config->HasSavedPassword());
    Save(config.Get(), "url");

    VUnknownPointer<SFTPConfig> reloaded = Load("url");
    EXPECT_EQ(std::string(reloaded->GetPassword().GetString()), "stored-secret");
    EXPECT_EQ(reloaded->GetPort(), 2222);
}

TEST_F(SftpConfigTest, UserNamesForOneConnectionLeaveTheStoredOneAlone)
{
    folder_.Put("Sessions/names.ini", "S:\"Hostname\"=h\nS:\"Username\"=amy\n");
    VUnknownPointer<SFTPConfig> config = Load("names");
    EXPECT_TRUE(config->IsUserNamePersistent());
    config->SetUserName("bob", false);
    EXPECT_EQ(std::string(config->GetUserName(true).GetString()), "bob");
    EXPECT_EQ(std::string(config->GetHostPart()->GetUserName().GetString()), "amy");
    EXPECT_FALSE(config->IsUserNamePersistent());
    config->ClearUserName();
    EXPECT_TRUE(config->GetUserName(true).IsEmpty());
    EXPECT_TRUE(config->GetHostPart()->GetUserName().IsEmpty());
}

TEST_F(SftpConfigTest, IdentityFileAndMethodRules)
{
    VUnknownPointer<SFTPConfig> config = Load("k");
    ISSH2CommonSessionConfig* common = config->GetCommonConfig();
    ASSERT_NE(common, nullptr);
    common->SetUseGlobalPublicKey(false);
    struct KeyCase {
        const char* name;
        int type, store;
        const char *serial, *issuer, *provider, *expected;
    };
    const KeyCase keys[] = {
        {"file", 0, 0, "", "", "", "/home/u/.ssh/id"},
        {"capi with serial and issuer", 1, 0, "01", "CN=ca", "", "capi::SN=01::Issuer=CN=ca::my"},
        {"capi without issuer", 1, 0, "01", "", "", "capi::my"},
        {"pkcs11 without serial", 1, 1, "", "", "p11.so", "pkcs11::prov=p11.so"},
        {"pkcs11 with serial", 1, 1, "7", "", "p11.so", "pkcs11::prov=p11.so::SN=7"},
    };
    common->SetIdentityFilename("/home/u/.ssh/id");
    for (const KeyCase& c : keys) {
        common->SetPublicKeyType(c.type);
        common->SetCertificateStore(c.store);
        common->SetCertificateSerialNumber(c.serial);
        common->SetCertificateIssuer(c.issuer);
        common->SetPkcs11Provider(c.provider);
        EXPECT_EQ(std::string(config->GetIdentityFile().GetString()), c.expected) << c.name;
    }

    struct MethodCase {
        const char* list;
        bool afterPassword;
    };
    const MethodCase methods[] = {{"publickey,password", false}, {"password,publickey", true}, {"password", false}};
    for (const MethodCase& c : methods) {
        common->SetAuthenticationList(c.list);
        EXPECT_EQ(config->HasMethodsAfter("PASSWORD"), c.afterPassword) << c.list;
    }
    common->SetAuthenticationList("password,publickey");
    config->SetIdentityFileOverride("/tmp/once");
    EXPECT_EQ(std::string(config->GetAuthenticationMethods().GetString()), "publickey,password,publickey");
    EXPECT_EQ(std::string(config->GetIdentityFile().GetString()), "/tmp/once");
}

TEST_F(SftpConfigTest, TheGlobalPublicKeyIsTheProcessWideOneWhenTheSessionUsesIt)
{
    VUnknownPointer<SFTPConfig> config = Load("g");
    ISSH2ConnectConfig* ssh = config.Get();
    ssh->SetUsesGlobalPublicKey(true);
    ssh->SetGlobalPublicKeyType(0);
    ssh->SetGlobalIdentityFilename("/global/id_ed25519");
    ssh->SetIdentityFilename("/session/id_rsa");
    EXPECT_EQ(std::string(config->GetIdentityFile().GetString()), "/global/id_ed25519");
    config->SetIdentityFile("/global/other");
    EXPECT_EQ(std::string(ssh->GetGlobalIdentityFilename().GetString()), "/global/other");
    EXPECT_EQ(std::string(ssh->GetIdentityFilename().GetString()), "/session/id_rsa") << "the session's is kept";
    ssh->SetUsesGlobalPublicKey(false);
    EXPECT_EQ(std::string(config->GetIdentityFile().GetString()), "/session/id_rsa");

    SSH::IAlgorithmSupport* out = nullptr;
    VUnknownPointer<SSH::IAlgorithmSupport> support(ssh->CreateAlgorithmSupport(&out));
    ASSERT_NE(support.Get(), nullptr);
    EXPECT_EQ(out, support.Get());
    EXPECT_EQ(support->GetProtocolVersion(), 2);
}

TEST_F(SftpConfigTest, DelegationGroupSizesAndHostKeyFolders)
{
    VUnknownPointer<SFTPConfig> config = Load("d");
    ISSH2CommonSessionConfig* common = config->GetCommonConfig();
    struct Case {
        const char* text;
        int level;
    };
    for (const Case& c : {Case{"none", 0}, Case{"LIMITED", 1}, Case{"Full", 2}, Case{"partial", 0}}) {
        common->SetGssapiDelegation(c.text);
        EXPECT_EQ(config->GetDelegationMode(), c.level) << c.text;
    }
    common->SetGexMinimumSize(4096);
    common->SetGexPreferredSize(2048);
    uint32_t minimum = 0, preferred = 0;
    config->GetSizes(&minimum, &preferred);
    EXPECT_EQ(minimum, 4096u);
    EXPECT_EQ(preferred, 4096u);

    VString folders;
    config->GetHostKeyDatabaseLocations(&folders);
    std::string text = folders.GetString();
    EXPECT_EQ(text.rfind("/etc/Tarnwick/Known Hosts/;", 0), 0u) << text;
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
}

TEST_F(SftpConfigTest, CopiesKeepThePersistentFlagAndShareTheOwnersParts)
{
    folder_.Put("Sessions/c.ini", "S:\"Hostname\"=h\nD:\"[SSH2] Port\"=00000d3d\n");
    VUnknownPointer<SFTPConfig> config = Load("c");
    config->SetPersistent(false);
    config->SetPassphraseOverride("pass");

    VUnknownPointer<IConnectConfig> bare(config->Clone(nullptr));
    SFTPConfig* copy = dynamic_cast<SFTPConfig*>(bare.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsPersistent());
    EXPECT_TRUE(copy->GetHostName().IsEmpty());
    EXPECT_EQ(copy->GetPort(), 22);
    EXPECT_TRUE(copy->GetPassphraseOverride().IsEmpty());

    VUnknownPointer<IConnectConfig> owned(config->Clone(session_.Get()));
    SFTPConfig* shared = dynamic_cast<SFTPConfig*>(owned.Get());
    EXPECT_EQ(std::string(shared->GetHostName().GetString()), "h");
    EXPECT_EQ(shared->GetPort(), 3389);
    EXPECT_EQ(shared->GetCommonConfig(), config->GetCommonConfig());

    VUnknownPointer<ScpConfig> scp(new ScpConfig(nullptr, nullptr));
    VUnknownPointer<IConnectConfig> scpCopy(scp->Clone(nullptr));
    EXPECT_NE(dynamic_cast<ScpConfig*>(scpCopy.Get()), nullptr);
}

TEST_F(SftpConfigTest, ApplyingAnEditToAnotherSessionTakesOnlyTheEditedConnectValues)
{
    folder_.Put("Sessions/target.ini", "S:\"Hostname\"=target.example\nS:\"Username\"=tom\n"
                                       "D:\"[SSH2] Port\"=000008ae\nD:\"Compression Level\"=00000009\n"
                                       "S:\"Initial Directory\"=/t\n");
    folder_.Put("Sessions/edited.ini", "S:\"Hostname\"=edited.example\n");
    VUnknownPointer<SFTPConfig> target = Load("target");
    VUnknownPointer<SessionConfig> targetSession = session_;
    VUnknownPointer<SFTPConfig> edited = Load("edited");
    // Loading took defaults (marked modified); only the edit after the
    // commit counts.
    session_->Commit();
    edited->SetInitialDirectory("/srv/new");
    edited->SetPort(2200);
    edited->SetUserName("ann", true);

    targetSession->ApplyModifiedFrom(*session_);
    EXPECT_EQ(std::string(target->GetInitialDirectory().GetString()), "/srv/new");
    EXPECT_EQ(target->GetPort(), 2200) << "the SSH settings";
    EXPECT_EQ(std::string(target->GetUserName().GetString()), "ann") << "the host part";
    EXPECT_EQ(std::string(target->GetHostName().GetString()), "target.example");
    EXPECT_EQ(target->GetCompressionLevel(), 9);

    // A session of another transfer protocol keeps its own configuration.
    VUnknownPointer<SessionConfig> ftp(new SessionConfig());
    ftp->SetTransferProtocolName("FTP");
    ftp->Commit();
    ftp->ApplyModifiedFrom(*session_);
    EXPECT_EQ(ftp->GetTransferConnectConfig()->GetPort(), 21);
}

}  // namespace

namespace {

// A session made from a URL has no stored SSH settings: it still offers
// the default authentication methods and algorithms.
TEST_F(SftpConfigTest, ASessionFromAUrlTakesTheDefaultMethodsAndAlgorithms)
{
    SetStoredProductId(kProductFileClient);
    for (const char* url : {"sftp://amy@127.0.0.1:2222/data", "scp://amy@127.0.0.1/data"}) {
        SCOPED_TRACE(url);
        VReportMessageParams error;
        VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(folder_.Root(), url, error));
        ASSERT_TRUE(session) << error.GetText();
        SFTPConfig* config = dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig());
        ASSERT_TRUE(config);
        const std::string methods = config->GetAuthenticationMethods().GetString();
        EXPECT_NE(methods.find("password"), std::string::npos) << methods;
        EXPECT_NE(methods.find("publickey"), std::string::npos) << methods;
    }
    SetStoredProductId(-1);
}

}  // namespace
