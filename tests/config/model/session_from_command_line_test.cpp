/*
 * Turns command-line texts into sessions and checks either the reported error or the resulting
 * protocol, host, port, user and directory. A table drives the parameterized test, while the
 * remaining tests use the same fixture for passwords and for a protocol that has no module. SetUp
 * writes a Default session and one saved session, from which the expected values of several rows
 * follow. The passphrase holder and the registered protocols live outside the fixture, so TearDown
 * has to undo both.
 */
#include "config/model/session_from_command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "config/model/anonymous_password.h"
#include "config/model/config_passphrase.h"
#include "foundation/base/platform_utils.h"
#include "config/model/model_messages.h"
#include "config/model/session_database.h"
#include "config_folder.h"
#include "foundation/addresses/connection_url.h"
#include "test_protocols.h"

using twtest::ConfigFolder;

namespace {

// A row describes either a failure or a session. With a nonzero error the test returns before it
// looks at protocol, host, port, user and directory, so those stay null or 0.
struct Case {
    const char* name;
    const char* text;
    uint32_t error;         // 0: a session
    // Null skips the check of the text; the code is compared in either case.
    const char* insert;     // the error's text holds it
    const char* protocol;
    const char* host;
    uint16_t port;
    const char* user;
    const char* directory;
};

// Expected values come from the text first, then from what SetUp stored. "bare.example:2100" takes
// its port from the text, and FTP and amy from Default. The ftp URL without a user expects
// "anonymous", not amy. "a/b" fails as a host name, yet "Work/host" has the same shape and
// succeeds, because a session is saved under that path.
const Case kCases[] = {
    {"Empty", "", kErrorNotUrl, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    {"Blank", "   ", kErrorNotUrl, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    {"Http", "http://x", kMsgUrlProtocolNotSupported, "'http'", nullptr, nullptr, 0, nullptr, nullptr},
    {"TerminalScheme", "telnet://x", kMsgUrlProtocolNotSupported, "'telnet'", nullptr, nullptr, 0, nullptr, nullptr},
    {"Semicolon", "a;b", kMsgInvalidUrlOrHost, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    {"Blank inside", "a b", kMsgInvalidUrlOrHost, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    {"Slash", "a/b", kMsgInvalidUrlOrHost, nullptr, nullptr, nullptr, 0, nullptr, nullptr},
    {"SftpUrl", "sftp://u:p@h:2222/dir", 0, nullptr, "SFTP", "h", 2222, "u", "/dir"},
    {"FtpUrlDefaultPort", "ftp://files.example", 0, nullptr, "FTP", "files.example", 21, "anonymous", ""},
    // "/" is the server's root, and "%2F" first changes nothing.
    {"SftpRoot", "sftp://u@h/", 0, nullptr, "SFTP", "h", 22, "u", "/"},
    {"FtpEscapedRoot", "ftp://u@h/%2Fpub", 0, nullptr, "FTP", "h", 21, "u", "/pub"},
    {"BareHost", "bare.example", 0, nullptr, "FTP", "bare.example", 21, "amy", ""},
    {"BareHostPort", "bare.example:2100", 0, nullptr, "FTP", "bare.example", 2100, "amy", ""},
    {"SavedName", "Work/host", 0, nullptr, "SFTP", "saved.example", 22, "bob", ""},
};

// gtest finds this by argument lookup and prints the row's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommandLineSession : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        twtest::RegisterFileClientProtocols();
        // "Default" sets the protocol of bare hosts and the user of URLs without one.
        folder.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=FTP\nS:\"Username\"=amy\n");
        // No port is stored, so the SavedName row expects 22, the same as the SFTP URL that gives
        // none.
        folder.Put("Sessions/Work/host.ini",
                   "S:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=saved.example\nS:\"Username\"=bob\n");
    }
    void TearDown() override
    {
        twtest::UnregisterProtocols();
        ConfigPassphraseHolder::Instance().Reset();
    }
    ConfigFolder folder;
};

// Runs one row. Both outcomes check the pointer and the error together: a failure gives no session
// and a code, a success gives a session and code 0.
TEST_P(CommandLineSession, Gives)
{
    const Case& c = GetParam();
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(folder.Open(), c.text, error));
    if (c.error) {
        EXPECT_FALSE(session);
        EXPECT_EQ(error.GetCode(), c.error);
        if (c.insert) {
            EXPECT_NE(std::string(error.GetText()).find(c.insert), std::string::npos) << error.GetText();
        }
        // The session is null here, so the checks below must not be reached.
        return;
    }
    ASSERT_TRUE(session) << error.GetText();
    EXPECT_EQ(error.GetCode(), 0u);
    EXPECT_STREQ(session->GetTransferProtocolName().GetString(), c.protocol);
    IConnectConfig* config = session->GetActiveConnectConfig();
    ASSERT_TRUE(config);
    EXPECT_STREQ(config->GetHostName().GetString(), c.host);
    EXPECT_EQ(config->GetPort(), c.port);
    EXPECT_STREQ(config->GetUserName().GetString(), c.user);
    EXPECT_STREQ(session->GetInitialRemoteDirectory().GetString(), c.directory);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest accepts only letters, digits and underscores in a generated
                             // test name, and the names must be unique. "Blank inside" becomes
                             // "Blank_inside", which stays distinct from "Blank".
                             std::string name = info.param.name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             for (char& ch : name)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return name;
                         });

// Declared with TEST_F, so it runs once and must not call GetParam, which has no value outside a
// TEST_P.
TEST_F(CommandLineSession, UrlPasswordIsForThisRunOnly)
{
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> session(
        LoadSessionFromCommandLine(folder.Open(), "sftp://u:s3cret@h/", error));
    ASSERT_TRUE(session);
    // The password of the URL ends up as the temporary password, held in a string that reports
    // itself as secure.
    EXPECT_STREQ(session->GetTemporaryPassword().GetString(), "s3cret");
    EXPECT_TRUE(session->GetTemporaryPassword().IsSecure());
    EXPECT_TRUE(session->IsQuickConnect());
    EXPECT_FALSE(session->IsSaved());
    // An ad-hoc session has no path: it cannot be written by mistake.
    EXPECT_FALSE(SessionDatabase(folder.Root()).SaveSession(*session));
}

VString ConfiguredAnonymousPassword() { return VString("ftp@example.invalid"); }

TEST_F(CommandLineSession, AnonymousLoginUsesTheAnonymousPassword)
{
    VReportMessageParams error;
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(folder.Open(), "ftp://files.example", error));
    ASSERT_TRUE(session);
    VString user = GetCurrentUserName();
    // Without a configured source the password is the login name followed by "@", or "guest@" when
    // the system gives no name. The expected text is built at run time, so the test does not
    // depend on the account it runs under.
    EXPECT_EQ(std::string(session->GetTemporaryPassword().GetString()),
              std::string(user.IsEmpty() ? "guest" : user.GetString()) + "@");
    SetAnonymousPasswordSource(ConfiguredAnonymousPassword);
    session = LoadSessionFromCommandLine(folder.Root(), "ftp://files.example", error);
    // The source is set through a free function and outlives this fixture. It is taken back before
    // the next ASSERT, which could leave the test early and pass the source on to later tests.
    SetAnonymousPasswordSource(nullptr);
    ASSERT_TRUE(session);
    EXPECT_STREQ(session->GetTemporaryPassword().GetString(), "ftp@example.invalid");
}

TEST_F(CommandLineSession, DefaultWithoutModuleReportsTheProtocol)
{
    // Replaces the FTP default from SetUp. A bare host takes its protocol from Default, so the
    // error has to name Gopher; its code differs from the one for a URL with an unsupported
    // scheme.
    folder.Put("Sessions/Default.ini", "S:\"Transfer Protocol Name\"=Gopher\n");
    VReportMessageParams error;
    EXPECT_FALSE(LoadSessionFromCommandLine(folder.Open(), "bare.example", error));
    EXPECT_EQ(error.GetCode(), kMsgProtocolNotSupported);
    EXPECT_NE(std::string(error.GetText()).find("Gopher"), std::string::npos) << error.GetText();
}

}  // namespace
