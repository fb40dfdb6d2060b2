// A session's logon script file: run once connected, after the
// expect/send list when there is one, in synchronous mode, with the
// session's own script arguments; a byte-exact peer is the host.
#include <gtest/gtest.h>

#include <fstream>

#include "config/model/config_passphrase.h"
#include "config/model/expect_send_list.h"
#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/terminal_config.h"
#include "config/path_variables.h"
#include "foundation/reports/message_box.h"
#include "halyard/scripting/logon_script.h"
#include "halyard/scripting/script_host.h"
#include "script_bed.h"
#include "support/case_names.h"
#include "support/hex_text.h"
#include "support/socat_peer.h"

namespace {

using twtest::ScriptBed;

// The window holds the one tab.
class OneTab : public Halyard::IScriptHost {
public:
    explicit OneTab(ScriptBed& bed) : bed_(bed) { Halyard::SetScriptHost(this); }
    ~OneTab() override { Halyard::SetScriptHost(nullptr); }
    int GetTabCount() override { return 1; }
    Halyard::TermSession* GetTab(int) override { return bed_.session; }
    int GetTabIndex(Halyard::TermSession* session) override { return session == bed_.session ? 0 : -1; }
    Halyard::TermSession* GetActiveTab() override { return bed_.session; }
    Halyard::ScriptSession* GetScriptSession(Halyard::TermSession* session) override
    {
        return session == bed_.session ? bed_.script.get() : nullptr;
    }
    void CloseTab(Halyard::TermSession*) override {}

private:
    ScriptBed& bed_;
};

// A Raw session to the peer on the loopback port.
SessionConfig* RawSession(int port)
{
    twtest::RegisterTerminalProtocols();
    SessionConfig* config = twtest::NewSessionConfig("Raw");
    IConnectConfig* raw = config->GetTerminalConnectConfig();
    raw->SetHostName("127.0.0.1");
    raw->SetPort(uint16_t(port));
    return config;
}

// The list ("Name?", "amy"), on or off.
bool SetLogonList(TerminalConfig& terminal, bool on, bool initialCr)
{
    terminal.m_useLoginScript.SetValue(on);
    terminal.m_sendInitialCr.SetValue(initialCr);
    ExpectSendPair pair;
    pair.expect = VString("Name?", kStringSecure);
    pair.send = VString("amy", kStringSecure);
    return terminal.m_loginScript.SetList({pair});
}

struct FileCase {
    const char* name;
    bool useList;         // ("Name?", "amy") first
    bool useFile;
    bool percentC;        // the file named "%C/logon.py"
    const char* scriptArguments;
    std::string result;   // what the file writes: count and arguments
    std::string answer;   // what the host receives
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LogonBed : public ::testing::Test {
protected:
    void SetUp() override
    {
        Halyard::InstallLogonScripts();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"logon file tests");
        VStringI folder;
        GetConfigPathVariable(&folder);
        configFolder_ = folder.GetString();
    }
    void TearDown() override
    {
        SetConfigPathVariable(VString(configFolder_.c_str()));
        Halyard::SetLogonScriptFactory(nullptr);
        Halyard::SetLogonFileRunner(nullptr);
        ConfigPassphraseHolder::Instance().Reset();
    }
    std::string configFolder_;
};

class LogonFile : public LogonBed, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LogonFile, RunsOnceConnectedAndSeesTheHeldPrompt)
{
    const FileCase& c = GetParam();
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    // The prompt comes at once: only a synchronous script still finds it
    // when its wait starts later.
    std::string steps = c.useList ? "send " + twtest::Hex("Name? ") + "\nexpect " + twtest::Hex("amy\r\n") + "\n" : "";
    host.SetScript(steps + "send " + twtest::Hex("Pass? ") + "\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(host);

    VUnknownPointer<SessionConfig> config(RawSession(host.port()));
    ScriptBed bed(config.Get());
    OneTab window(bed);
    bed.script->SetArguments({U"app"});
    std::string file = bed.Write("logon.py", twtest::ResultScript(bed, R"(
hly.Sleep(500)
out.write('%d %d:' % (hly.Screen.Synchronous, hly.Screen.WaitForString('Pass?', 10)))
args = hly.Arguments
out.write('|'.join([args.GetArg(i) for i in range(args.Count)]))
out.close()
hly.Screen.Send('pw\r')
)"));
    if (c.percentC)
        SetConfigPathVariable(VString(bed.Path("").c_str()));
    TerminalConfig& terminal = config->GetTerminalConfig();
    ASSERT_TRUE(SetLogonList(terminal, c.useList, false));
    terminal.m_useScriptFile.SetValue(c.useFile);
    terminal.m_scriptFilename.SetValue(VString(c.percentC ? "%C/logon.py" : file.c_str()));
    terminal.m_scriptArguments.SetValue(c.scriptArguments);

    ASSERT_TRUE(bed.Connect()) << bed.session->ScreenText();
    if (c.useFile) {
        ASSERT_TRUE(bed.WaitEnd(20000)) << bed.session->ScreenText();
        EXPECT_EQ(bed.report, "");
        EXPECT_EQ(twtest::ReadFileContents(bed.Path("result")), c.result);
    }
    EXPECT_TRUE(twtest::PumpUntil([&] { return host.received() == c.answer; }, 10000))
        << twtest::Hex(host.received());
    // What the script held back reaches the screen once it ends.
    EXPECT_TRUE(bed.session->WaitScreen("Pass?", 5000)) << bed.session->ScreenText();
    // Nothing more follows: a line typed now is the next thing the host sees.
    twtest::TypeText(bed.session, "#\r");
    EXPECT_TRUE(twtest::PumpUntil([&] { return host.received().size() >= c.answer.size() + 3; }, 10000))
        << "the typed line never reached the host: " << twtest::Hex(host.received());
    EXPECT_EQ(twtest::Hex(host.received()), twtest::Hex(c.answer + "#\r\n"));
    if (!c.useFile) {
        EXPECT_FALSE(bed.ended);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LogonFile,
    ::testing::Values(
        FileCase{"AfterTheExpectSendListWithTheSessionsArguments", true, true, false, "one \"two three\"",
                 "1 1:one|two three", "amy\r\npw\r\n"},
        FileCase{"AtTheConnectionWithoutAListAndTheApplicationsArguments", false, true, false, "", "1 1:app",
                 "pw\r\n"},
        FileCase{"NamedUnderTheConfigurationFolder", false, true, true, "x", "1 1:x", "pw\r\n"},
        FileCase{"NotRunWhenTheOptionIsOff", true, false, false, "", "", "amy\r\n"}),
    twtest::NameOfCase());

// With scripting disabled by the administrator neither the list nor the
// file runs; the user is asked whether to switch the option off.
struct DisabledCase {
    const char* name;
    bool list;     // the option is "Use Login Script", else "Use Script File"
    int answer;    // the message box's button
    bool optionAfter;
};
void PrintTo(const DisabledCase& c, std::ostream* os) { *os << c.name; }

std::string g_asked;
int g_answer = 0;
int AnswerBox(const char* text, unsigned, const char*)
{
    g_asked += text;
    return g_answer;
}

// Counts the logons the sessions start: a refused one starts in the step
// that asks, so the count is known once the question was put.
int g_started = 0;
Halyard::LogonScriptFactory g_factory = nullptr;
Halyard::LogonFileRunner g_runner = nullptr;
Halyard::ILogonScript* CountedScript(Halyard::TermSession* session)
{
    ++g_started;
    return g_factory(session);
}
void CountedFile(Halyard::TermSession* session, const std::string& path)
{
    ++g_started;
    g_runner(session, path);
}

class LogonDisabled : public LogonBed, public ::testing::WithParamInterface<DisabledCase> {
protected:
    void SetUp() override
    {
        LogonBed::SetUp();
        g_started = 0;
        g_factory = Halyard::GetLogonScriptFactory();
        g_runner = Halyard::GetLogonFileRunner();
        Halyard::SetLogonScriptFactory(&CountedScript);
        Halyard::SetLogonFileRunner(&CountedFile);
    }
};

TEST_P(LogonDisabled, AsksAndRunsNothing)
{
    const DisabledCase& c = GetParam();
    twtest::SocatPeer host(twtest::SocatPeer::Mode::Exec);
    host.SetScript("send " + twtest::Hex("Name? ") + "\nsleep 3000\n");
    TW_START_PEER_OR_SKIP(host);
    VUnknownPointer<SessionConfig> config(RawSession(host.port()));
    ScriptBed bed(config.Get());
    OneTab window(bed);
    std::string file = bed.Write("logon.py", twtest::ResultScript(bed, "out.close()\n"));
    TerminalConfig& terminal = config->GetTerminalConfig();
    ASSERT_TRUE(SetLogonList(terminal, c.list, true));
    terminal.m_useScriptFile.SetValue(!c.list);
    terminal.m_scriptFilename.SetValue(VString(file.c_str()));

    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Disable All Scripting", true);
    g_asked.clear();
    g_answer = c.answer;
    MessageBoxHandler previous = SetMessageBoxHandler(&AnswerBox);
    bool connected = bed.Connect();
    bool asked = twtest::PumpUntil([] { return !g_asked.empty(); }, 10000);
    SetMessageBoxHandler(previous);
    global->SetFlag("Disable All Scripting", false);

    ASSERT_TRUE(connected);
    ASSERT_TRUE(asked) << "the session never asked about its logon";
    EXPECT_EQ(g_started, 0) << "the refused logon was started";
    EXPECT_FALSE(bed.script->IsRunning());
    // Not even the initial return went: a line typed now is the first thing the host sees.
    twtest::TypeText(bed.session, "#\r");
    EXPECT_TRUE(twtest::PumpUntil([&] { return host.received().size() >= 3; }, 10000))
        << "the typed line never reached the host: " << twtest::Hex(host.received());
    EXPECT_EQ(g_asked, "Scripting has been administratively disabled.\n\nYour login script will not be run.\n\n"
                       "Do you want the session modified to turn off automated\nor scripted logons?\n");
    EXPECT_EQ(bool(c.list ? terminal.m_useLoginScript : terminal.m_useScriptFile), c.optionAfter);
    EXPECT_EQ(twtest::Hex(host.received()), twtest::Hex("#\r\n")) << "not even the initial return";
    EXPECT_FALSE(bed.ended);
    EXPECT_FALSE(std::ifstream(bed.Path("result")).good());
}

INSTANTIATE_TEST_SUITE_P(Options, LogonDisabled,
                         ::testing::Values(DisabledCase{"ListYesSwitchesItOff", true, kMessageBoxAnswerYes, false},
                                           DisabledCase{"ListNoKeepsIt", true, kMessageBoxAnswerNo, true},
                                           DisabledCase{"FileYesSwitchesItOff", false, kMessageBoxAnswerYes, false},
                                           DisabledCase{"FileNoKeepsIt", false, kMessageBoxAnswerNo, true}),
                         twtest::NameOfCase());

TEST(ArgumentText, SplitsAtBlanksAndKeepsQuotedParts)
{
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"  a\tb  ", {"a", "b"}},
        {"a \"b c\"\t'd' \"\"", {"a", "b c", "d", ""}},
        {"x\"y z\"w", {"xy zw"}},
        {"'it\"s'", {"it\"s"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Halyard::SplitArgumentText(c.text), c.arguments) << c.text;
}

}  // namespace
