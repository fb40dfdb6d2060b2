// A script's connect text over a store of sessions: which session it
// names, what is refused, and which firewall the connection will use.
#include "halyard/runtime/connect_arguments.h"

#include <gtest/gtest.h>

#include "config/ini_backend.h"
#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "session/session_bed.h"
#include "support/temp_dir.h"

namespace {

// One connect text and its outcome: either the session's path, host and firewall, or, with a null
// path, only the code of the refusal.
struct TextCase {
    const char* name;
    const char* text;
    const char* path;      // of the session made; null when refused
    const char* host;
    const char* firewall;  // the name the connection will use
    uint32_t code;         // of the refusal
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ConnectTexts : public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override
    {
        twtest::RegisterTerminalProtocols();
        // The factory must be in place before the profile store is opened, so that the sessions
        // are saved under the temporary directory. ParseConnectText is handed no store and finds
        // them there.
        SetIniFileStoreFactory(new VIniFileStoreFactory(dir_.path().c_str(), dir_.path().c_str()));
        VProfileStore store(nullptr);
        ASSERT_NE(store.GetRootKey(), nullptr);
        SessionDatabase database(*store.GetRootKey());
        // The three sessions differ in their firewall: Default has "corp", lab/plain has none set
        // and lab/proxied has "own". The name is the part after the last slash, or the whole path
        // when there is none.
        for (const char* path : {"Default", "lab/plain", "lab/proxied"}) {
            VUnknownPointer<SessionConfig> session(twtest::NewSessionConfig("Telnet"));
            session->SetSessionName(strrchr(path, '/') ? strrchr(path, '/') + 1 : path);
            session->SetSessionPath(path);
            IConnectConfig* connect = session->GetTerminalConnectConfig();
            connect->SetHostName("stored.example");
            if (strcmp(path, "Default") == 0)
                connect->SetFirewallName("corp");
            if (strcmp(path, "lab/proxied") == 0)
                connect->SetFirewallName("own");
            ASSERT_TRUE(database.SaveSession(*session.Get()));
        }
    }
    // Setting a factory hands back the one set before, which is this test's own and is deleted
    // here.
    void TearDown() override { delete SetIniFileStoreFactory(nullptr); }

    twtest::TempDir dir_{"connecttext"};
};

TEST_P(ConnectTexts, NameTheSessionAndItsFirewall)
{
    const TextCase& c = GetParam();
    VReportMessageParams report;
    VUnknownPointer<SessionConfig> session(Halyard::ParseConnectText(c.text, report));
    if (!c.path) {
        EXPECT_FALSE(session);
        EXPECT_EQ(report.GetCode(), c.code) << report.GetText();
        // A refusal gives no session, so there is nothing further to compare.
        return;
    }
    ASSERT_TRUE(session) << report.GetText();
    EXPECT_EQ(std::string(session->GetSessionPath().GetString()), c.path);
    IConnectConfig* connect = session->GetTerminalConnectConfig();
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(std::string(connect->GetHostName().GetString()), c.host);
    EXPECT_EQ(std::string(connect->GetFirewallName().GetString()), c.firewall);
}

// A bare /FIREWALL or /PROXY fills in Default's "corp" only where the session has no firewall:
// lab/plain gets "corp", lab/proxied keeps "own", and /FIREWALL=gate replaces "own". Without the
// flag lab/plain reports "None". Default serves as the base when no session is named, yet naming
// it with /S is refused in any case of letters.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectTexts,
    ::testing::Values(
        TextCase{"named", "/S lab/plain", "lab/plain", "stored.example", "None", 0},
        TextCase{"quoted_with_host", "/S \"lab/plain\" /TELNET other.example 2323", "lab/plain", "other.example",
                 "None", 0},
        TextCase{"no_name_is_default", "/TELNET other.example", "Default", "other.example", "corp", 0},
        TextCase{"flag_takes_defaults_firewall", "/FIREWALL /S lab/plain", "lab/plain", "stored.example", "corp", 0},
        TextCase{"flag_keeps_own_firewall", "/PROXY /S lab/proxied", "lab/proxied", "stored.example", "own", 0},
        TextCase{"name_overrides", "/FIREWALL=gate /S lab/proxied", "lab/proxied", "stored.example", "gate", 0},
        TextCase{"default_refused", "/S DEFAULT", nullptr, nullptr, nullptr, Halyard::kMessageDefaultSessionRefused},
        TextCase{"unknown_refused", "/S lab/none", nullptr, nullptr, nullptr, Halyard::kMessageSessionNotFound}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
