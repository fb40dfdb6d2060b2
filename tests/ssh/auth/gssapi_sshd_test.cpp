// GSSAPI logins against a real sshd in a throwaway Kerberos realm.
#include <gtest/gtest.h>

#include "gss_transport_config.h"
#include "foundation/runtime/resolver.h"
#include "net/gssapi_context.h"
#include "ssh/library_settings.h"
#include "support/peer.h"
#include "support/process.h"
#include "sshd_login.h"
#include "support/kerberos_peer.h"

using sshtest::AuthScript;
using sshtest::Connection;
using sshtest::Wide;

namespace {

class GssapiLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        realm.localAccount = "twtest";
        if (!realm.Start())
            TW_SKIP_WITHOUT_PEER("the Kerberos realm could not start: " << realm.why());
        realm.ExportEnvironment();
        if (!IsGssapiMechanismAvailable("1.2.840.113554.1.2.2"))
            TW_SKIP_WITHOUT_PEER("the GSSAPI provider does not list Kerberos");
    }
    twtest::SshdOptions Options(bool keyExchange)
    {
        twtest::SshdOptions options;
        options.configLines = {"GSSAPIAuthentication yes", "GSSAPIStrictAcceptorCheck no"};
        if (keyExchange)
            options.configLines.push_back("GSSAPIKeyExchange yes");
        options.env = realm.env();
        return options;
    }
    twtest::KerberosRealm realm;
};

TEST_F(GssapiLogin, AfterAGssapiKeyExchangeTheExchangeVouchesForTheUser)
{
    twtest::SshdPeer sshd(Options(true));
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty() || sshd.user() != realm.localAccount)
        TW_SKIP_WITHOUT_PEER("no test user (not running as root)");
    ASSERT_TRUE(realm.Kinit());
    AuthScript script;
    script.user = Wide(sshd.user());
    script.methods = "password";
    sshtest::TransportSettings settings;
    settings.kex = "gss-gex-sha1-toWM5Slw5Ew8Mqkay+al2g==";
    settings.hostKeys = "null,ssh-ed25519";
    Connection c(sshd, script, 3, settings, false);
    sshtest::GssTransportConfig* config = new sshtest::GssTransportConfig(c.run->config->settings, {});
    c.run->config = config;
    c.run->Connect();
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
    EXPECT_TRUE(c.sink->HasLine("SENT : USERAUTH_REQUEST [gssapi-keyex]")) << c.Lines();
    EXPECT_TRUE(script.passwordStatuses.empty());
    EXPECT_TRUE(sshd.LogContains("Accepted gssapi-keyex")) << sshd.Log();
}

TEST_F(GssapiLogin, FqdnInThePrincipalTemplateWaitsForTheReverseLookup)
{
    twtest::SshdPeer sshd(Options(false));
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty() || sshd.user() != realm.localAccount)
        TW_SKIP_WITHOUT_PEER("no test user (not running as root)");
    ASSERT_TRUE(realm.Kinit());
    AuthScript script;
    script.user = Wide(sshd.user());
    script.methods = "gssapi";
    script.spnTemplate = "host@$(FQDN)";
    if (twtest::RunProcess({"getent", "hosts", "127.0.0.1"}).output.find("localhost") == std::string::npos)
        TW_SKIP_WITHOUT_PEER("127.0.0.1 does not resolve to localhost here");
    // The transport looks the peer up through the library's resolver.
    sshtest::StartTransportRuntime();
    IHostnameResolver* previous = SSH2::GetHostnameResolver();
    SSH2::SetHostnameResolver(GetProcessResolver());
    {
        Connection c(sshd, script);
        EXPECT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
        EXPECT_TRUE(c.sink->HasLine("GSS SPN : host@localhost")) << c.Lines();
    }
    SSH2::SetHostnameResolver(previous);
}

TEST_F(GssapiLogin, TicketLogsInWithAMicAndWithoutItThePasswordIsAsked)
{
    twtest::SshdPeer sshd(Options(false));
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty() || sshd.user() != realm.localAccount)
        TW_SKIP_WITHOUT_PEER("no test user (not running as root)");

    ASSERT_TRUE(realm.Kinit());
    {
        AuthScript script;
        script.user = Wide(sshd.user());
        script.methods = "gssapi,password";
        script.spnTemplate = "host@localhost";
        Connection c(sshd, script);
        ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
        for (const char* line : {"GSS SPN : host@localhost", "SENT : USERAUTH_REQUEST [gssapi-with-mic]",
                                 "GSS  : Not requesting any delegation", "SENT : SSH_MSG_USERAUTH_GSSAPI_MIC"})
            EXPECT_TRUE(c.sink->HasLine(line)) << line << "\n" << c.Lines();
        // SPNEGO is never probed nor offered.
        EXPECT_FALSE(c.sink->HasLine("1.3.6.1.5.5.2")) << c.Lines();
        EXPECT_TRUE(c.sink->HasLine("[GSS/1.2.840.113554.1.2.2] : This mechanism might work.")) << c.Lines();
        EXPECT_TRUE(script.passwordStatuses.empty());
        EXPECT_TRUE(script.gssapiFailures.empty());
        EXPECT_EQ(script.accepted, 1);
        EXPECT_TRUE(sshd.LogContains("Accepted gssapi-with-mic")) << sshd.Log();
    }

    ASSERT_TRUE(realm.Kdestroy());
    AuthScript script;
    script.user = Wide(sshd.user());
    script.methods = "gssapi,password";
    script.spnTemplate = "host@localhost";
    script.passwords = {Wide(sshd.password())};
    Connection c(sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
    EXPECT_EQ(script.gssapiFailures, std::vector<uint32_t>{0xE11000A9});
    EXPECT_TRUE(c.sink->HasLine("GSS : All available mechanisms failed.")) << c.Lines();
    EXPECT_FALSE(c.sink->HasLine("SENT : USERAUTH_REQUEST [gssapi-with-mic]")) << c.Lines();
    EXPECT_EQ(script.passwordStatuses, std::vector<uint32_t>{0});
}

}  // namespace
