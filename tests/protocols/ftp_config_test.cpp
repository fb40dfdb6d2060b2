// The FTP and FTP-over-TLS configuration over a real configuration folder:
// its keys and defaults, the legacy account, the protocol switch, and the
// sessions that FTP URLs give.
#include <gtest/gtest.h>

#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "config/model/session_from_command_line.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/scramble.h"
#include "protocols/ftp/ftp_ssl_config.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "support/case_names.h"
#include "../config/model/config_folder.h"
#include "protocol_test_support.h"

namespace {

using twtest::ConfigFolder;

// Builds a number's line as the session file stores it, in eight hex digits: "Transfer Port" with
// 21 ends in =00000015. The line break is included, so a search matches the complete value.
std::string Dword(const char* name, uint32_t value)
{
    char line[128];
    snprintf(line, sizeof line, "D:\"%s\"=%08x\n", name, value);
    return line;
}

// The passphrase holder is shared by the whole process, so it is reset before and after each test.
// Otherwise one test's unavailable passphrase would carry over into the next.
class FtpConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
    }
    void TearDown() override { ConfigPassphraseHolder::Instance().Reset(); }

    // The transfer configuration of the session file, loaded afresh.
    FTPConfig* Load(const char* name)
    {
        // The returned configuration belongs to this session, and the next Load replaces it.
        // Callers take the new pointer each time instead of keeping the old one.
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Load(key.get());
        // Null when the file names a protocol whose configuration is not an FTPConfig. The check
        // here doesn't stop the test, so callers assert before they use the pointer.
        FTPConfig* config = dynamic_cast<FTPConfig*>(session_->GetTransferConnectConfig());
        EXPECT_NE(config, nullptr);
        return config;
    }
    // Writes the session of the last Load, so a Load has to come first.
    void Save(const char* name)
    {
        std::unique_ptr<VProfileKey> key = folder_.Session(name);
        session_->Save(key.get(), false);
    }

    ConfigFolder folder_;
    VUnknownPointer<SessionConfig> session_;
};

TEST_F(FtpConfigTest, AMissingPortReadsAsTheDefaultAndIsWrittenOnTheNextSave)
{
    folder_.Put("Sessions/a.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Hostname\"=files.example\n");
    FTPConfig* config = Load("a");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetPort(), 21);
    EXPECT_EQ(config->GetDataConnectionType(), 2);
    EXPECT_FALSE(config->UsesOwnDataConnectionType());
    EXPECT_EQ(config->GetListOptions(), 0u);
    // The file has no port key, and being marked as modified is what gets the default written by
    // the Save below.
    EXPECT_TRUE(config->IsModified());
    Save("a");
    std::string text = folder_.Read("Sessions/a.ini");
    EXPECT_NE(text.find(Dword("Transfer Port", 21)), std::string::npos) << text;

    config = Load("a");
    EXPECT_EQ(config->GetPort(), 21);
    // The member is found by a lower-case name although the key is written as "Transfer Port".
    EXPECT_FALSE(config->FindMember("transfer port")->IsModified()) << "now stored";

    folder_.Put("Sessions/big.ini", "S:\"Transfer Protocol Name\"=FTP\n" + Dword("Transfer Port", 70000));
    // 70000 - 65536 = 4464.
    EXPECT_EQ(Load("big")->GetPort(), 4464) << "the low 16 bits";
}

TEST_F(FtpConfigTest, OnlyTheExactAnonymousNamesLogInAnonymouslyByDefault)
{
    struct Case {
        const char* name;
        const char* keys;
        bool anonymous;
    };
    // The names must match in lower case, so "FTP" is not anonymous. The last case has a name that
    // would count, but the stored 0 decides.
    const Case cases[] = {
        {"ftp", "S:\"Username\"=ftp\n", true},
        {"anonymous", "S:\"Username\"=anonymous\n", true},
        {"capitals", "S:\"Username\"=FTP\n", false},
        {"named", "S:\"Username\"=amy\n", false},
        {"no user", "", false},
        {"stored key wins", "S:\"Username\"=ftp\nD:\"Is Anonymous Login\"=00000000\n", false},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, which works because Load builds a new session
        // every time.
        folder_.Put("Sessions/u.ini", std::string("S:\"Transfer Protocol Name\"=FTP\n") + c.keys);
        FTPConfig* config = Load("u");
        ASSERT_TRUE(config) << c.name;
        EXPECT_EQ(config->IsAnonymousLogin(), c.anonymous) << c.name;
    }
}

TEST_F(FtpConfigTest, TheLegacyAccountMovesOnlyWhenThePassphraseTakesIt)
{
    std::string plain = "acct-1";
    VBasicBuffer bytes(plain.data(), uint32_t(plain.size()));
    // The old "Account" key holds the text scrambled as hex, the form this test has to write to
    // the file for Load to find.
    std::string scrambled = ScrambleToHexString(bytes).GetString();
    std::string keys = "S:\"Transfer Protocol Name\"=FTP\nS:\"Account\"=" + scrambled + "\n";

    folder_.Put("Sessions/locked.ini", keys);
    // The account can't be encrypted now, so Load must leave the old key as it is. Emptying it
    // here would lose the account.
    SetConfigPassphraseUnavailable(1);
    FTPConfig* config = Load("locked");
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->GetAccount().IsEmpty());
    std::string text = folder_.Read("Sessions/locked.ini");
    EXPECT_NE(text.find("\"Account\"=" + scrambled), std::string::npos) << "kept for a later passphrase\n" << text;
    EXPECT_EQ(text.find("Account V2"), std::string::npos) << text;

    SetConfigPassphraseUnavailable(0);
    config = Load("locked");
    EXPECT_STREQ(config->GetAccount().GetString(), "acct-1");
    // There was no Save in between: Load itself moved the account and wrote the file.
    text = folder_.Read("Sessions/locked.ini");
    // The line break directly after the equals sign proves that the value is empty; without it the
    // scrambled value would match too.
    EXPECT_NE(text.find("S:\"Account\"=\n"), std::string::npos) << "emptied once moved\n" << text;
    EXPECT_NE(text.find("S:\"Account V2\"=02:"), std::string::npos) << text;

    // An existing "Account V2" is not overwritten; "Account" is still emptied.
    VEncryptedString other;
    // Encrypted under the fixture's passphrase, so that Load can read it back. Its text differs
    // from the old account, which shows which of the two won.
    ASSERT_TRUE(EncryptWithConfigPassphrase(other, "kept"));
    folder_.Put("Sessions/both.ini", keys + "S:\"Account V2\"=" + other.GetString() + "\n");
    config = Load("both");
    EXPECT_STREQ(config->GetAccount().GetString(), "kept");
    text = folder_.Read("Sessions/both.ini");
    EXPECT_NE(text.find("S:\"Account\"=\n"), std::string::npos) << text;
}

TEST_F(FtpConfigTest, SwitchingBetweenFtpAndTlsKeepsANonDefaultPortAndTheSettings)
{
    struct Case {
        const char* name;
        const char* from;
        uint16_t port;
        const char* to;
        uint16_t expected;
    };
    // The port changes only when it is the default of the protocol being left: 21 becomes 990 and
    // 990 becomes 21, but 2121 stays. Explicit TLS shares port 21 with plain FTP, so nothing moves
    // there.
    const Case cases[] = {
        {"default to implicit", "FTP", 21, "FTP/SSL (implicit)", 990},
        {"other port to implicit", "FTP", 2121, "FTP/SSL (implicit)", 2121},
        {"implicit default back", "FTP/SSL (implicit)", 990, "FTP", 21},
        {"default to explicit", "FTP", 21, "FTP/SSL (explicit)", 21},
    };
    for (const Case& c : cases) {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetTransferProtocolName(c.from);
        FTPConfig* from = dynamic_cast<FTPConfig*>(session->GetTransferConnectConfig());
        ASSERT_TRUE(from) << c.name;
        from->SetPort(c.port);
        // These values differ from the defaults, which are 0 for the list options, 2 for the
        // connection type and its own-type switch off, so a setting that is not carried over shows
        // up.
        from->SetListOptions(513);
        from->SetUseDataConnectionType(true);
        from->SetDataConnectionType(1);
        from->SetAccount("acct");
        session->SetTransferProtocolName(c.to);
        // Fetched again after the switch, because the session now has to answer with the
        // configuration of the new protocol.
        FTPConfig* to = dynamic_cast<FTPConfig*>(session->GetTransferConnectConfig());
        ASSERT_TRUE(to) << c.name;
        EXPECT_EQ(to->GetPort(), c.expected) << c.name;
        EXPECT_EQ(to->GetListOptions(), 513u) << c.name;
        EXPECT_TRUE(to->UsesOwnDataConnectionType()) << c.name;
        EXPECT_EQ(to->GetDataConnectionType(), 1) << c.name;
        EXPECT_STREQ(to->GetAccount().GetString(), "acct") << c.name;
    }
}

TEST_F(FtpConfigTest, ListOptionsRoundTrip)
{
    for (uint32_t options : {1537u, 513u}) {
        // Puts back a file without list options, so the second value can't be mistaken for what
        // the first round stored.
        folder_.Put("Sessions/l.ini", "S:\"Transfer Protocol Name\"=FTP\n");
        FTPConfig* config = Load("l");
        config->SetListOptions(int(options));
        Save("l");
        folder_.Read("Sessions/l.ini");
        EXPECT_EQ(Load("l")->GetListOptions(), options);
    }
}

TEST_F(FtpConfigTest, TlsSessionsAnswerTheirSwitchesAndPlainFtpDoesNot)
{
    folder_.Put("Sessions/t.ini", "S:\"Transfer Protocol Name\"=FTP/SSL (implicit)\nS:\"Hostname\"=h\n");
    FTPConfig* config = Load("t");
    ASSERT_TRUE(config);
    // The file has no port, so this is the default of implicit TLS, where plain FTP would give 21.
    EXPECT_EQ(config->GetPort(), 990);
    IFtpSslConfig* tls = QueryHeldInterface<IFtpSslConfig>(static_cast<ConnectConfig*>(config), IID_IFtpSslConfig);
    ASSERT_TRUE(tls);
    EXPECT_FALSE(tls->IsCertificateVerificationDisabled());
    EXPECT_TRUE(tls->UsesGlobalCertificate());
    EXPECT_FALSE(tls->UsesCccAfterAuthentication());
    EXPECT_FALSE(tls->UsesUnencryptedDataChannel());
    VStringI path;
    tls->GetCertificatePath(&path);
    EXPECT_TRUE(path.IsEmpty());

    // Each switch is set to the opposite of the default checked above. The global certificate is
    // on by default, so its changed value is the stored 0 tested separately below.
    FtpSslConfig* ssl = dynamic_cast<FtpSslConfig*>(config);
    ssl->SetDisableCertificateVerification(true);
    ssl->SetUseGlobalCertificate(false);
    ssl->SetUseCccAfterAuthentication(true);
    ssl->SetUseUnencryptedDataChannel(true);
    ssl->SetCertificatePath("/etc/client.p12");
    // Cloned after the setters and before Save, so the copy can have the new values only from the
    // session in memory.
    VUnknownPointer<SessionConfig> copy(session_->Clone());
    Save("t");
    std::string text = folder_.Read("Sessions/t.ini");
    for (const char* key : {"FTP Disable SSL Certificate Verification", "Use CCC After Authentication",
                            "Use Unencrypted Data Channel"})
        EXPECT_NE(text.find(Dword(key, 1)), std::string::npos) << key << "\n" << text;
    EXPECT_NE(text.find(Dword("FTP Use Global Certificate", 0)), std::string::npos) << text;
    EXPECT_NE(text.find("S:\"FTP Certificate Path\"=/etc/client.p12"), std::string::npos) << text;

    IFtpSslConfig* copied =
        QueryHeldInterface<IFtpSslConfig>(copy->GetTransferConnectConfig(), IID_IFtpSslConfig);
    ASSERT_TRUE(copied) << "a cloned session keeps its TLS configuration";
    EXPECT_TRUE(copied->UsesCccAfterAuthentication());

    folder_.Put("Sessions/p.ini", "S:\"Transfer Protocol Name\"=FTP\n");
    FTPConfig* plain = Load("p");
    // Starts as a non-null value so that the null check below proves that a refused QueryInterface
    // cleared it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plain->QueryInterface(IID_IFtpSslConfig, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Plain FTP refuses only the TLS interface; the credentials are still there to be asked for.
    EXPECT_TRUE(QueryHeldInterface<IConnectCredentials>(static_cast<ConnectConfig*>(plain), IID_IConnectCredentials));
}

TEST_F(FtpConfigTest, ValidateNeedsAHostAndPasswordsFollowThePassphrase)
{
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetTransferProtocolName("FTP");
    FTPConfig* config = dynamic_cast<FTPConfig*>(session->GetTransferConnectConfig());
    // Neither result tested here is -1, so the checks show that Validate wrote the reason both
    // times.
    int reason = -1;
    EXPECT_FALSE(config->Validate(reason));
    EXPECT_EQ(reason, kConnectConfigHostMissing);
    config->SetHostName("h");
    EXPECT_TRUE(config->Validate(reason));
    EXPECT_EQ(reason, 0);

    config->SetPassword("stored");
    EXPECT_TRUE(config->IsPasswordSaved());
    // A temporary password hides the stored one from GetPassword without replacing it, as the
    // common configuration still shows.
    config->SetTemporaryPassword("once");
    EXPECT_STREQ(config->GetPassword().GetString(), "once");
    EXPECT_STREQ(config->GetCommonConfig()->GetPassword().GetString(), "stored");
    // Emptied first, or the temporary password would keep answering in the checks that follow.
    config->SetTemporaryPassword("");
    config->SetStoredPassword("typed", false);
    EXPECT_FALSE(config->IsPasswordSaved());
    EXPECT_TRUE(config->GetPassword().IsEmpty()) << "an unsaved password is not kept";

    config->SetPassword("stored");
    // Without the passphrase the stored password can't be read, so it reads as empty and counts as
    // not saved.
    SetConfigPassphraseUnavailable(1);
    EXPECT_TRUE(config->GetPassword().IsEmpty());
    EXPECT_FALSE(config->IsPasswordSaved());
    // Set while there is nothing to encrypt it with. It must not be held back and appear once the
    // passphrase returns.
    config->SetAccount("a");
    SetConfigPassphraseUnavailable(0);
    EXPECT_TRUE(config->GetAccount().IsEmpty()) << "nothing stored without the passphrase";
}

// FTP URLs as the console tool and the quick-connect command line give them.
struct UrlCase {
    const char* name;
    const char* url;
    const char* protocol;
    const char* host;
    uint16_t port;
    const char* user;
    const char* directory;
    const char* password;
};
// Googletest finds this by the argument's type and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

// FtpConfigTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FtpUrlSession : public FtpConfigTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(FtpUrlSession, GivesAnFtpSessionWhosePasswordIsForThisRunOnly)
{
    const UrlCase& c = GetParam();
    SetStoredProductId(kProductFileClient);
    // The default session is SFTP, so an FTP result can only come from the URL's scheme.
    folder_.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=SFTP\n");
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(folder_.Root(), c.url, error));
    // The product id is process-wide. It is put back before the first assertion, which could
    // otherwise leave the test early with the id still set.
    SetStoredProductId(-1);
    ASSERT_TRUE(session) << error.GetText();
    EXPECT_STREQ(session->GetTransferProtocolName().GetString(), c.protocol);
    FTPConfig* config = dynamic_cast<FTPConfig*>(session->GetTransferConnectConfig());
    ASSERT_TRUE(config);
    // Only plain FTP may give a configuration without the TLS part, so the type is checked in both
    // directions.
    EXPECT_EQ(dynamic_cast<FtpSslConfig*>(config) != nullptr, std::string(c.protocol) != "FTP");
    EXPECT_STREQ(config->GetHostName().GetString(), c.host);
    EXPECT_EQ(config->GetPort(), c.port);
    EXPECT_STREQ(config->GetUserName().GetString(), c.user);
    EXPECT_STREQ(config->GetInitialDirectory().GetString(), c.directory);
    EXPECT_STREQ(config->GetPassword().GetString(), c.password);
    // The URL's password reaches GetPassword above, but the common configuration, which holds the
    // stored one, must stay empty.
    EXPECT_TRUE(config->GetCommonConfig()->GetPassword().IsEmpty()) << "never stored";
}

// The first URL names its port; the other two leave it out and get the scheme's default, 990 for
// ftps and 21 for ftpes.
INSTANTIATE_TEST_SUITE_P(Urls, FtpUrlSession,
                         ::testing::Values(UrlCase{"ftp", "ftp://u:pw@127.0.0.1:2121/pub", "FTP", "127.0.0.1", 2121,
                                                   "u", "/pub", "pw"},
                                           // "/" is the server's root; no path leaves the login folder.
                                           UrlCase{"ftps", "ftps://u:pw@h/", "FTP/SSL (implicit)", "h", 990, "u", "/",
                                                   "pw"},
                                           UrlCase{"ftpes", "ftpes://u:pw@h", "FTP/SSL (explicit)", "h", 21, "u",
                                                   "", "pw"}),
                         twtest::NameOfCase());

}  // namespace
