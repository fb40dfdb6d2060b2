// The file client's command line for each kind of active session, a real
// start of a recorder installed as the file client, and the link opener's
// refusals and argument.
#include "halyard/mainframe/external_programs.h"

#include <gtest/gtest.h>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_config.h"
#include "halyard/session/term_session_qt.h"
#include "tests/protocols/protocol_test_support.h"
#include "tests/options/sibling_support.h"

namespace {

struct ArgumentCase {
    const char* name;
    Halyard::FileClientTarget target;
    QStringList expected;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class FileClientArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(FileClientArguments, EachValueIsOneArgument)
{
    EXPECT_EQ(Halyard::FileClientArguments("/home/u/my cfg", GetParam().target), GetParam().expected);
}

Halyard::FileClientTarget Target(const char* saved, const char* firewall, const char* protocol, int port,
                                 const char* identityFile = "")
{
    Halyard::FileClientTarget target;
    target.session = true;
    target.savedPath = saved;
    target.firewall = firewall;
    target.protocol = protocol;
    target.user = "ann";
    target.host = "127.0.0.1";
    target.port = port;
    target.identityFile = identityFile;
    return target;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FileClientArguments,
    testing::Values(
        ArgumentCase{"NoSession", Halyard::FileClientTarget(), {"/F", "/home/u/my cfg"}},
        ArgumentCase{"Saved", Target("Lab/router \"a\"", "", "SSH2", 22),
                     {"/F", "/home/u/my cfg", "/S", "Lab/router \"a\""}},
        ArgumentCase{"QuickConnectSsh2", Target("", "", "SSH2", 2222),
                     {"/F", "/home/u/my cfg", "sftp://ann@127.0.0.1:2222"}},
        ArgumentCase{"QuickConnectTelnetHasNoPort", Target("", "", "Telnet", 23),
                     {"/F", "/home/u/my cfg", "sftp://ann@127.0.0.1"}},
        ArgumentCase{"Firewall", Target("", "corp proxy", "SSH2", 22),
                     {"/F", "/home/u/my cfg", "/Firewall=corp proxy", "sftp://ann@127.0.0.1:22"}},
        ArgumentCase{"KeyFile", Target("", "", "SSH2", 22, "/home/u/.ssh/my key"),
                     {"/F", "/home/u/my cfg", "/I", "/home/u/.ssh/my key", "sftp://ann@127.0.0.1:22"}},
        ArgumentCase{"SavedSessionCarriesItsOwnKey", Target("Lab/router", "", "SSH2", 22, "/home/u/.ssh/id"),
                     {"/F", "/home/u/my cfg", "/S", "Lab/router"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

TEST(FileClientLaunch, AQuickConnectSessionStartsTheClientWithItsLinkAndNoPassword)
{
    twtest::Pair pair("Halyard", "bin/halyard", "bin/portage");
    GetGlobalConfig(kProductTerminalClient);
    twtest::RegisterTerminalSshModules();
    VUnknownPointer<SessionConfig> config(new SessionConfig());
    config->SetTerminalProtocolName("SSH2");
    IConnectConfig* connect = config->GetTerminalConnectConfig();
    ASSERT_NE(connect, nullptr);
    connect->SetHostName("127.0.0.1");
    connect->SetPort(2022);
    VUnknownPointer<IRemoteHostConfig> host(config->GetRemoteHostConfig(nullptr));
    host->SetUserName("ann");
    config->SetTemporaryPassword("s3cret pass");
    auto* session = new Halyard::TermSessionQt(nullptr, config.Get(), 24, 80);
    Halyard::SetFileClientConfigFolder("/tmp/my cfg");
    ASSERT_TRUE(Halyard::LaunchFileClientFor(nullptr, session));
    pid_t pid = 0;
    std::string recorded = pair.Recorded(pid);
    EXPECT_EQ(recorded, "/F\n/tmp/my cfg\nsftp://ann@127.0.0.1:2022\n");
    EXPECT_EQ(recorded.find("s3cret"), std::string::npos);
    session->Release();
}

TEST(LinkOpener, TheBrowserGetsTheLinkAsItsOneArgument)
{
    struct Case {
        const char* setting;
        const char* url;
        bool started;
        const char* program;
    };
    const Case cases[] = {
        {"/usr/bin/firefox", "http://a.example/x y;rm -rf ~", true, "/usr/bin/firefox"},
        {"\"/opt/my browser/run\" --new-tab", "https://a.example/$(id)", true, "/opt/my browser/run"},
        {"/usr/bin/firefox", "-remote-debugging-port=9", false, ""},
        {"/usr/bin/firefox", "  --profile /tmp", false, ""},
        {"", "http://a.example/", false, ""},
    };
    for (const Case& c : cases) {
        QString program;
        QStringList arguments;
        bool started = Halyard::BrowserCommand(c.setting, c.url, &program, &arguments);
        EXPECT_EQ(started, c.started) << c.url;
        if (!started)
            continue;
        EXPECT_EQ(program.toStdString(), c.program);
        EXPECT_EQ(arguments, QStringList{QString(c.url).trimmed()});
    }
    EXPECT_EQ(Halyard::WithDefaultScheme("a.example/x").toStdString(), "http://a.example/x");
    EXPECT_EQ(Halyard::WithDefaultScheme("mailto:x@a.example").toStdString(), "mailto:x@a.example");
}

TEST(LinkOpener, ARefusedLinkStartsNothing)
{
    twtest::App();
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    global->SetFlag("HTTP Use Registry Entry", false);
    global->SetText("HTTP Browser Application", "/bin/true");
    EXPECT_FALSE(Halyard::OpenUrlFromOptions("-x"));
    EXPECT_TRUE(Halyard::OpenUrlFromOptions("http://a.example/"));
}

}  // namespace
