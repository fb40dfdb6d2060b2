// The script object model over real sessions: tabs found, bound and
// closed, the application's errors and last error, the arguments and the
// clipboard, the window and command window, connections made from a
// script, and session configurations read, written, clamped and saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_database.h"
#include "config/model/terminal_config.h"
#include "config/profile_store.h"
#include "halyard/scripting/python_support.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_thread.h"
#include "halyard/session/session_services.h"
#include "script_bed.h"
#include "script_snippets.h"
#include "support/socat_peer.h"

namespace {

using twtest::ScriptBed;

// The window's tabs: each a session with its script end; a closed tab is
// kept until the test ends, as the window deletes it later.
class StandInTabs : public Halyard::IScriptHost {
public:
    StandInTabs() { Halyard::SetScriptHost(this); }
    ~StandInTabs() override
    {
        Halyard::SetScriptHost(nullptr);
        tabs.clear();
        closed.clear();
    }
    ScriptBed& Add(SessionConfig* config = nullptr)
    {
        tabs.emplace_back(new ScriptBed(config));
        return *tabs.back();
    }
    int GetTabCount() override { return int(tabs.size()); }
    Halyard::TermSession* GetTab(int index) override { return tabs[size_t(index)]->session; }
    int GetTabIndex(Halyard::TermSession* session) override
    {
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i]->session == session)
                return int(i);
        return -1;
    }
    Halyard::TermSession* GetActiveTab() override { return tabs[size_t(active)]->session; }
    Halyard::ScriptSession* GetScriptSession(Halyard::TermSession* session) override
    {
        int i = GetTabIndex(session);
        return i < 0 ? nullptr : tabs[size_t(i)]->script.get();
    }
    void ActivateTab(Halyard::TermSession* session) override { active = GetTabIndex(session); }
    void CloseTab(Halyard::TermSession* session) override
    {
        int i = GetTabIndex(session);
        closed.push_back(std::move(tabs[size_t(i)]));
        tabs.erase(tabs.begin() + i);
        if (reuseClosed) {
            // A new tab at once at the closed one's address, as the
            // allocator may hand out.
            std::unique_ptr<ScriptBed> bed = std::move(closed.back());
            closed.pop_back();
            bed->script.reset();
            bed->script.reset(new Halyard::ScriptSession(bed->session));
            tabs.push_back(std::move(bed));
        }
    }
    Halyard::TermSession* CloneTab(Halyard::TermSession* session, bool) override
    {
        ScriptBed& bed = Add(session->GetConfigPtr());
        return bed.StartConnect() ? bed.session : nullptr;
    }
    Halyard::TermSession* OpenTab(SessionConfig* config) override
    {
        ScriptBed& bed = Add(config);
        return bed.StartConnect() ? bed.session : nullptr;
    }
    // The user presses Yes, types a text, picks a file.
    int MessageBox(const std::u32string& text, const std::u32string& title, unsigned flags) override
    {
        boxes.push_back(std::string(text.begin(), text.end()) + "|" + std::string(title.begin(), title.end()) + "|" +
                        std::to_string(flags));
        return 6;
    }
    std::u32string Prompt(const std::u32string& text, const std::u32string&, const std::u32string& initial,
                          bool password) override
    {
        return text + U"=" + initial + (password ? U" hidden" : U" shown");
    }
    bool IsWindowActive() override { return true; }
    std::u32string GetWindowCaption() override { return caption; }
    void SetWindowCaption(const std::u32string& text) override { caption = text; }
    int GetWindowState() override { return state; }
    void ShowWindow(int show) override { state = show; }
    bool IsCommandWindowVisible() override { return commandVisible; }
    void ToggleCommandWindow() override
    {
        commandVisible = !commandVisible;
        ++toggles;
    }
    std::u32string GetClipboardText() override { return clipboard; }
    void SetClipboardText(const std::u32string& text) override { clipboard = text; }
    bool GetSendToAll() override { return sendToAll; }
    bool SetSendToAll(bool on) override
    {
        if (on && sendToAllForbidden)
            return false;
        sendToAll = on;
        return true;
    }

    std::vector<std::unique_ptr<ScriptBed>> tabs, closed;
    int active = 0;
    std::u32string caption = U"main";
    std::u32string clipboard;
    std::vector<std::string> boxes;
    int state = 1;
    bool commandVisible = false;
    int toggles = 0;
    bool sendToAll = false;
    bool sendToAllForbidden = true;
    bool reuseClosed = false;
};

std::string Lines(ScriptBed& bed) { return twtest::ReadFileContents(bed.Path("result")); }

std::string Script(ScriptBed& bed, const std::string& body) { return twtest::ResultScript(bed, body); }

// A telnetd tab beside the script's own local shell.
class ScriptObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_.reset(new twtest::TempDir("objmodel-store"));
        Halyard::InstallSessionServices();
        SetIniFileStoreFactory(new VIniFileStoreFactory(store_->path().c_str(), store_->path().c_str()));
    }
    void TearDown() override { delete SetIniFileStoreFactory(nullptr); }
    // A Telnet session to the peer (one reference).
    SessionConfig* TelnetConfig(twtest::SocatPeer& telnetd)
    {
        SessionConfig* config = twtest::NewSessionConfig("Telnet");
        IConnectConfig* telnet = config->GetTerminalConnectConfig();
        telnet->SetHostName("127.0.0.1");
        telnet->SetPort(uint16_t(telnetd.port()));
        return config;
    }

    std::unique_ptr<twtest::TempDir> store_;
};

// With telnetd running a shell on a loopback port.
class ScriptObjectsOnTelnet : public ScriptObjects {
protected:
    void SetUp() override
    {
        ScriptObjects::SetUp();
        if (access("/usr/sbin/telnetd", X_OK) != 0)
            TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
        TW_START_PEER_OR_SKIP(telnetd);
    }

    twtest::SocatPeer telnetd{twtest::SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/bash"};
};

TEST_F(ScriptObjectsOnTelnet, TabsErrorsArgumentsClipboardAndWindowsAnswerAsScriptsExpect)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    ASSERT_TRUE(own.Connect());
    VUnknownPointer<SessionConfig> telnetConfig(TelnetConfig(telnetd));
    ScriptBed& other = window.Add(telnetConfig.Get());
    ASSERT_TRUE(other.Connect()) << other.session->ScreenText();
    own.script->SetArguments(Halyard::ParseScriptArguments(U"/SCRIPT s.py /ARG a /ARG \"b c\""));
    // A tab is connected before its shell reads its terminal, and what is
    // typed in between may be flushed: a line is typed again until it shows.
    std::string body = twtest::kTypedUntilShown + std::string(R"(
n = hly.GetTabCount()
out.write('tabs %d\n' % n)
for bad in (0, n + 1):
    out.write('%s | %x\n' % (err(lambda: hly.GetTab(bad)), hly.GetLastError()))
hly.ClearLastError()
out.write('cleared %d [%s]\n' % (hly.GetLastError(), hly.GetLastErrorMessage()))
out.write('sleep %s\n' % err(lambda: hly.Sleep(0)))
args = hly.Arguments
out.write('args %d %d %s %s %s\n' % (args.Count, len(args), list(args), args[1], args.GetArg(0)))
out.write('arg %s\n' % err(lambda: args.GetArg(-1)))
clip = hly.Clipboard
out.write('format [%s]\n' % clip.Format)
clip.Format = 'TWK_TEXT'
out.write('lower %s\n' % err(lambda: setattr(clip, 'Format', 'cf_unicodetext')))
out.write('kept %s\n' % clip.Format)
try:
    clip.CF_TEXT
except AttributeError:
    out.write('no CF_TEXT\n')
clip.Text = 'copied \u00e9'
out.write('clip %s\n' % clip.Text)
tab = hly.GetTab(2)
out.write('index %d same %d own %d\n' % (tab.Index, tab.Screen is tab.Screen, tab.Screen is hly.Screen))
out.write('telnet %d own %d\n' % (echoed(tab.Screen, 'echo TEL$((40+2))\r', 'TEL42'), hly.GetScriptTab().Index))
tab.Caption = 'renamed'
out.write('caption %s\n' % tab.Caption)
hly.Window.Caption = 'from script'
out.write('window %s\n' % hly.Window.Caption)
out.write('sftp %s\n' % err(tab.ConnectSftp))
out.write('close own %s\n' % err(hly.GetScriptTab().Close))
out.write('unbound %s\n' % err(type(hly.GetScriptTab())().Close))
out.write('show4 %s\n' % err(lambda: hly.Window.Show(4)))
out.write('show-1 %s\n' % err(lambda: hly.Window.Show(-1)))
hly.Window.Show(3)
out.write('state %d\n' % hly.Window.State)
hly.CommandWindow.Visible = 5
hly.CommandWindow.Visible = 1
out.write('visible %d\n' % hly.CommandWindow.Visible)
hly.CommandWindow.SendToAllSessions = 0
out.write('all %s\n' % err(lambda: setattr(hly.CommandWindow, 'SendToAllSessions', 1)))
clone = tab.Clone()
out.write('clone %d of %d\n' % (clone.Index, hly.GetTabCount()))
out.write('clone screen %d\n' % echoed(clone.Screen, 'echo CLO$((1+1))NE\r', 'CLO2NE'))
opened = hly.Session.ConnectInTab()
out.write('opened %d %d\n' % (opened.Index, echoed(opened.Screen, 'echo OP$((3+4))EN\r', 'OP7EN')))
byConfig = tab.Session.Config.ConnectInTab()
out.write('by config %d %d\n' % (byConfig.Index, hly.GetTabCount()))
tab.Close()
out.write('closed index %d\n' % tab.Index)
out.write('gone %s\n' % err(lambda: tab.Screen.Send('x')))
d = hly.Dialog
out.write('box %d %d\n' % (d.MessageBox('Go?'), d.MessageBox('Sure?', 'Ask', 4 + 32 + 256)))
out.write('prompt %s|%s\n' % (d.Prompt('Pass', default='x', isPassword=True), d.Prompt('Name')))
out.write('no file [%s]\n' % d.FileOpenDialog())
saved = hly.Screen
hly.__Screen = None
out.write('none %d\n' % (hly.Screen is None))
try:
    hly.__Screen = hly.Session
except TypeError:
    out.write('not a screen\n')
hly.__Screen = saved
out.write('back %d\n' % (hly.Screen is saved))
out.close()
)");
    ASSERT_TRUE(own.Run(Script(own, body), 480000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own),
              "tabs 2\n"
              "e11d0010 GetTab: Tab index 0 out of range | e11d0010\n"
              "e11d0010 GetTab: Tab index 3 out of range | e11d0010\n"
              "cleared 0 []\n"
              "sleep e11d0001 HLY.Sleep: parameter must be at least 1 millisecond\n"
              "args 2 2 ['a', 'b c'] b c a\n"
              "arg e11d0001 Arguments.GetArg: invalid argument index: -1\n"
              "format []\n"
              "lower e11d002b The clipboard format \"cf_unicodetext\" is not valid. Valid Formats are: \"TWK_TEXT\", "
              "and \"CF_UNICODETEXT\"\n"
              "kept TWK_TEXT\n"
              "no CF_TEXT\n"
              "clip copied \u00e9\n"
              "index 2 same 1 own 0\n"
              "telnet 1 own 1\n"
              "caption renamed\n"
              "window from script\n"
              "sftp e11d002c ConnectSftp is only valid for SSH2 sessions.\n"
              "close own e11d0013 CloseTab: Closing the tab running the script is not allowed\n"
              "unbound e11d0030 Invalid tab object\n"
              "show4 e11d0001 Window.Show: invalid argument\n"
              "show-1 e11d0001 Window.Show: invalid argument\n"
              "state 3\n"
              "visible 1\n"
              "all e11d0031 Send to all sessions has been administratively disabled.\nYour script will not continue.\n"
              "clone 3 of 3\n"
              "clone screen 1\n"
              "opened 4 1\n"
              "by config 5 5\n"
              "closed index 0\n"
              "gone e11d000e SetCurrentTab: Invalid tab object\n"
              "box 6 6\n"
              "prompt Pass=x hidden|Name= shown\n"
              "no file []\n"
              "none 1\nnot a screen\nback 1\n");
    EXPECT_EQ(window.toggles, 1);
    // Only a prompt: OK with no icon under the program's name; the flags as
    // given otherwise.
    EXPECT_EQ(window.boxes, (std::vector<std::string>{"Go?|Halyard|" + std::to_string(0x10050),
                                                      "Sure?|Ask|" + std::to_string(0x10000 + 4 + 32 + 256)}));
    // The caption was the telnet tab's; the script's own tab took the window's.
    EXPECT_EQ(std::string(other.session->GetCaption().GetString()), "renamed");
    EXPECT_EQ(std::string(own.session->GetCaption().GetString()), "from script");
    // The script's Send went to the telnet tab, not to its own.
    EXPECT_NE(other.session->ScreenText().find("TEL42"), std::string::npos);
    EXPECT_EQ(own.session->ScreenText().find("TEL42"), std::string::npos);
}

}  // namespace

namespace {

// A port on which nothing listens: bound, then let go.
int ClosedPort()
{
    twtest::SocatPeer probe(twtest::SocatPeer::Mode::Echo);
    if (!probe.Start())
        return 1;
    int port = probe.port();
    probe.Stop();
    return port;
}

// Connect from a script: the session's own configuration, a command line
// to telnetd, and a refused port with and without failing silently.
TEST_F(ScriptObjectsOnTelnet, ConnectWaitsForTheConnectionAndAFailureIsSilentOnlyWhenAsked)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    int refused = ClosedPort();
    std::string body = R"(
s = hly.Session
out.write('before %d\n' % s.Connected)
s.Connect()
out.write('local %d\n' % s.Connected)
out.write('again %s\n' % err(s.Connect))
s.Disconnect()
out.write('after %d\n' % s.Connected)
s.Connect('/TELNET 127.0.0.1 TELNETPORT')
out.write('telnet %d %s\n' % (s.Connected, s.Path))
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send('echo TE$((2*3))L\r')
out.write('shell %d\n' % hly.Screen.WaitForString('TE6L', 60))
s.Disconnect()
out.write('silent %s %x\n' % (s.Connect('/TELNET 127.0.0.1 REFUSED', True, True), hly.GetLastError()))
out.write('loud %s\n' % err(lambda: s.Connect('/TELNET 127.0.0.1 REFUSED')))
out.write('bad %s\n' % err(lambda: s.Connect('/NOSUCH host')))
s.SetStatusText('from the script')
cfg = s.Config
cfg.SetOption('Log Filename', 'LOGPATH')
cfg.SetOption('Log Mode', 1)
s.Log(True, False, True)
out.write('logging %d %s\n' % (s.Logging, err(lambda: s.Log(1))))
s.Log(False)
out.write('stopped %d\n' % s.Logging)
cfg.SetOption('Log Filename', '/proc/no/such.log')
out.write('unopened %s\n' % err(s.LogUsingSessionOptions))
out.close()
)";
    auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at; (at = body.find(from)) != std::string::npos;)
            body.replace(at, from.size(), to);
    };
    replace("TELNETPORT", std::to_string(telnetd.port()));
    replace("REFUSED", std::to_string(refused));
    std::string logPath = own.Path("raw.log");
    replace("LOGPATH", logPath);
    ASSERT_TRUE(own.Run(Script(own, body), 120000)) << own.session->ScreenText();
    std::string reports;
    for (const std::string& r : own.session->reports)
        reports += r + "\n";
    EXPECT_EQ(own.report, "") << reports << own.session->ScreenText();
    EXPECT_EQ(Lines(own),
              "before 0\nlocal 1\nagain e11d0016 Session.Connect: already connected\nafter 0\ntelnet 1 Default\nshell 1\n"
              "silent None e11d0007\nloud e11d0007 Connection failed\n"
              "bad e11d0001 Session.Connect: The protocol is not supported in Halyard.\n"
              "logging 1 e11d0009 Logging already enabled\n"
              "stopped 0\n"
              "unopened e11d000a Failed to open log file\n");
    EXPECT_EQ(std::string(own.session->GetStatusText().GetString()), "from the script");
    // The log the script started was opened at the path it set.
    EXPECT_EQ(access(logPath.c_str(), F_OK), 0);
}

// A connect text naming a stored session with "/S": its own host and
// path; "Default" and an unknown name are refused with their messages.
TEST_F(ScriptObjectsOnTelnet, AConnectTextNamesAStoredSessionWithS)
{
    {
        VProfileStore store(nullptr);
        ASSERT_NE(store.GetRootKey(), nullptr);
        VUnknownPointer<SessionConfig> box(TelnetConfig(telnetd));
        box->SetSessionName("box one");
        box->SetSessionPath("lab/box one");
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*box.Get()));
    }
    StandInTabs window;
    ScriptBed& own = window.Add();
    std::string body = R"(
s = hly.Session
s.Connect('/S "lab/box one"')
out.write('named %d %s\n' % (s.Connected, s.Path))
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send('echo N$((6*7))S\r')
out.write('shell %d\n' % hly.Screen.WaitForString('N42S', 60))
s.Disconnect()
out.write('default %s\n' % err(lambda: s.Connect('/S default')))
out.write('unknown %s\n' % err(lambda: s.Connect('/S lab/none /TELNET 127.0.0.1 1')))
out.close()
)";
    ASSERT_TRUE(own.Run(Script(own, body), 120000)) << own.session->ScreenText();
    EXPECT_EQ(Lines(own), "named 1 lab/box one\nshell 1\n"
                          "default e11d0001 Session.Connect: The default session is not valid with the \"/S\" "
                          "command-line flag.\n"
                          "unknown e11d0001 Session.Connect: lab/none was not found in the session database.\n")
        << own.session->ScreenText();
}

// Options read and written by name on a stored and on a live
// configuration, with the alternate names, the limits and the saves.
TEST_F(ScriptObjects, ConfigurationsReadWriteClampAndSaveOptions)
{
    Halyard::SetScriptMaxColumns(200);
    {
        // A stored 3270 session, whose rows a script may not set.
        VProfileStore store(nullptr);
        ASSERT_NE(store.GetRootKey(), nullptr);
        SessionDatabase database(*store.GetRootKey());
        VUnknownPointer<SessionConfig> tn(twtest::NewSessionConfig("TN3270"));
        tn->SetSessionPath("Mainframe");
        ASSERT_TRUE(database.SaveSession(*tn.Get()));
    }
    StandInTabs window;
    ScriptBed& own = window.Add();
    ASSERT_TRUE(own.Connect());
    std::string body = R"(
d = hly.OpenSessionConfiguration()
out.write('default rows %d\n' % d.GetOption('Rows'))
out.write('missing %s\n' % err(lambda: hly.OpenSessionConfiguration('No/Such')))
d.SetOption('Log Filename', '/tmp/x.log')
out.write('alternate %s\n' % d.GetOption('Log Filename V2'))
out.write('agent %s\n' % err(lambda: d.GetOption('enable AGENT Forwarding')))
out.write('unknown %s\n' % err(lambda: d.GetOption('No Such Option')))
d.SetOption('cols', 99999)
out.write('clamped %d\n' % d.GetOption('Cols'))
hly.ClearLastError()
try:
    d.SetOption('Rows', 'many')
except TypeError:
    out.write('type error\n')
# Nothing is left pending for the next member to raise.
out.write('nothing pending %d %d\n' % (hly.GetTabCount(), hly.GetLastError()))
tn = hly.OpenSessionConfiguration('Mainframe')
out.write('tn3270 %s\n' % err(lambda: tn.SetOption('Rows', 30)))
for bad in ('/abs', 'a/../b', 'c:d', 'p|q'):
    out.write('path %s\n' % err(lambda: d.Save(bad)))
d.Save('Saved/Copy')
live = hly.Session.Config
out.write('new object %d\n' % (live is not hly.Session.Config))
live.SetOption(optionName='Rows', pyObject=30)
out.write('live rows %d own %d\n' % (hly.Screen.Rows, hly.GetScriptTab().Index))
out.write('unbound %s\n' % err(lambda: type(d)().GetOption('Rows')))
out.close()
)";
    ASSERT_TRUE(own.Run(Script(own, body), 60000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own),
              "default rows 24\n"
              "missing e11d0021 The specified session was not found: No/Such\n"
              "alternate /tmp/x.log\n"
              "agent e11d0024 The method does not currently support changing or retrieving \"Enable Agent "
              "Forwarding\".\n"
              "unknown e11d0022 The session option was not found: No Such Option\n"
              "clamped 200\n"
              "type error\n"
              "nothing pending 1 0\n"
              "tn3270 e11d0036 SessionConfiguration.SetOption: \nSetting the rows or columns of a TN3270 session "
              "through a script is prohibited.\n"
              "path e11d0023 The session path '/abs' was invalid. It contains invalid characters or the session "
              "path \nis not within the configuration database.\n"
              "path e11d0023 The session path 'a/../b' was invalid. It contains invalid characters or the session "
              "path \nis not within the configuration database.\n"
              "path e11d0023 The session path 'c:d' was invalid. It contains invalid characters or the session "
              "path \nis not within the configuration database.\n"
              "path e11d0023 The session path 'p|q' was invalid. It contains invalid characters or the session "
              "path \nis not within the configuration database.\n"
              "new object 1\n"
              "live rows 30 own 1\n"
              "unbound e11d0001 SessionConfiguration.GetOption: Invalid session.\n");
    // The save put the session into the Sessions tree under its folder.
    VProfileStore store(nullptr);
    SessionDatabase database(*store.GetRootKey());
    VUnknownPointer<SessionConfig> saved(database.LoadSession("Saved/Copy"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::string(saved->GetSessionName().GetString()), "Copy");
    EXPECT_EQ(saved->GetTerminalConfig().m_cols, 200);
    EXPECT_EQ(own.session->GetScreen()->GetRows(), 30);
    Halyard::SetScriptMaxColumns(1024);
}

}  // namespace

namespace {

// A tab's members act on that tab alone: one running a script of its own,
// or one closed, refuses them, and neither the script's own tab nor the
// busy one gets what was meant for it.
TEST_F(ScriptObjects, MembersOfABusyOrClosedTabRaiseSetCurrentTabErrors)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    ASSERT_TRUE(own.Connect());
    ScriptBed& busy = window.Add();
    ASSERT_TRUE(busy.Connect());
    ScriptBed& gone = window.Add();
    ASSERT_TRUE(gone.Connect());
    ASSERT_TRUE(busy.Start(Script(busy, "hly.Screen.WaitForString('NEVER-SEEN')\n")));
    ASSERT_TRUE(twtest::PumpUntil([&] { return busy.session->GetScriptCommand() != nullptr; }, 10000));
    std::string body = R"(
busy = hly.GetTab(2)
out.write('busy send %s\n' % err(lambda: busy.Screen.Send('echo BU$((1+1))SY\r')))
out.write('busy rows %s\n' % err(lambda: busy.Screen.Rows))
out.write('busy caption %s\n' % err(lambda: setattr(busy, 'Caption', 'taken')))
gone = hly.GetTab(3)
gone.Close()
out.write('gone send %s\n' % err(lambda: gone.Screen.Send('echo GO$((1+1))NE\r')))
out.write('gone session %s\n' % err(lambda: gone.Session.Connected))
out.write('own %d\n' % hly.GetScriptTab().Index)
out.close()
)";
    ASSERT_TRUE(own.Run(Script(own, body), 30000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "");
    const std::string isBusy = "e11d000f SetCurrentTab: Tab is busy running a different script\n";
    const std::string isGone = "e11d000e SetCurrentTab: Invalid tab object\n";
    EXPECT_EQ(Lines(own), "busy send " + isBusy + "busy rows " + isBusy + "busy caption " + isBusy +
                              "gone send " + isGone + "gone session " + isGone + "own 1\n");
    for (ScriptBed* bed : {&own, &busy})
        for (const char* sent : {"BU", "GO"})
            EXPECT_EQ(bed->session->ScreenText().find(std::string("echo ") + sent), std::string::npos)
                << bed->session->ScreenText();
    EXPECT_NE(std::string(busy.session->GetCaption().GetString()), "taken");
    EXPECT_FALSE(busy.ended) << "the busy tab's own script still runs";
}

// A closed tab's objects stay the closed tab's when a newer tab takes its
// address: they reach nothing, and the newer tab stays the script's to use
// through its own objects.
TEST_F(ScriptObjects, AClosedTabsObjectsDoNotReachANewerTabAtItsAddress)
{
    StandInTabs window;
    window.reuseClosed = true;
    ScriptBed& own = window.Add();
    ASSERT_TRUE(own.Connect());
    ScriptBed& gone = window.Add();
    ASSERT_TRUE(gone.Connect());
    std::string body = R"(
gone = hly.GetTab(2)
cfg = gone.Session.Config
gone.Close()
out.write('count %d\n' % hly.GetTabCount())
out.write('send %s\n' % err(lambda: gone.Screen.Send('echo RE$((1+1))USED\r')))
out.write('caption %s\n' % err(lambda: setattr(gone, 'Caption', 'taken')))
out.write('index %d\n' % gone.Index)
out.write('close %s\n' % err(lambda: gone.Close()))
cfg.SetOption('Rows', 40)
newer = hly.GetTab(2)
out.write('newer %s %d\n' % (err(lambda: newer.Screen.Send('echo NE$((1+1))WER\r')), newer.Index))
out.close()
)";
    int rows = gone.session->GetScreen()->GetRows();
    ASSERT_TRUE(own.Run(Script(own, body), 30000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own), "count 2\n"
                          "send e11d000e SetCurrentTab: Invalid tab object\n"
                          "caption e11d000e SetCurrentTab: Invalid tab object\n"
                          "index 0\n"
                          "close e11d0030 Invalid tab object\n"
                          "newer no error 2\n");
    ASSERT_EQ(window.GetTabIndex(gone.session), 1) << "the newer tab was closed";
    ASSERT_TRUE(twtest::PumpUntil([&] { return gone.session->ScreenText().find("NE2WER") != std::string::npos; },
                                  10000))
        << gone.session->ScreenText();
    EXPECT_EQ(gone.session->ScreenText().find("RE2USED"), std::string::npos) << gone.session->ScreenText();
    EXPECT_NE(std::string(gone.session->GetCaption().GetString()), "taken");
    EXPECT_EQ(gone.session->GetScreen()->GetRows(), rows);
}

// The module's test hooks: a tick is counted, a wait takes the answer or
// the error posted to the script as a member's wait would, and the result
// kept is read back by the program.
TEST_F(ScriptObjects, TestHooksCountTicksTakePostedAnswersAndKeepAResult)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    uint64_t ticks = Halyard::ScriptThread::GetTickCount();
    std::string body = R"(
import Halyard
Halyard.__HalyardPy_DoTick()
Halyard.__HalyardPy_DoTick(alternate=1)
def step(n):
    out.write('%d\n' % n)
    out.flush()
step(1)
answer = Halyard.__HalyardPy_WaitResponse()
step(2)
code = Halyard.__HalyardPy_WaitResponse(wantException=1)
step(3)
neither = Halyard.__HalyardPy_WaitResponse(1)
step(4)
text = Halyard.__HalyardPy_WaitResponse(0)
Halyard.__HalyardPy_SetResult((answer, code, neither, text))
out.write('%r %x %r %r %d\n' % (answer, code, neither, text, hasattr(Halyard, '__HalyardPy_ScriptResult')))
out.close()
)";
    ASSERT_TRUE(own.Start(Script(own, body)));
    auto post = [&](int step, Halyard::ScriptResult* answer, Halyard::ScriptException* error) {
        std::string lines;
        for (int n = 1; n <= step; ++n)
            lines += std::to_string(n) + "\n";
        ASSERT_TRUE(twtest::PumpUntil([&] { return Lines(own) == lines; }, 10000)) << Lines(own);
        if (answer)
            own.script->m_thread->PostAnswer(answer);
        else
            own.script->m_thread->PostError(error);
    };
    auto integer = [](int value) {
        auto* answer = new Halyard::ScriptResult;
        answer->kind = Halyard::kResultInteger;
        answer->integer = value;
        return answer;
    };
    post(1, integer(7), nullptr);
    post(2, nullptr, new Halyard::ScriptException(Halyard::kMsgSetTabBusy));
    post(3, integer(8), nullptr);
    auto* text = new Halyard::ScriptResult;
    text->kind = Halyard::kResultText;
    text->text = U"9";
    post(4, text, nullptr);
    ASSERT_TRUE(own.WaitEnd());
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own), "1\n2\n3\n4\n7 e11d000f None None 1\n");
    EXPECT_EQ(Halyard::ScriptThread::GetTickCount(), ticks + 2);
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* kept = Halyard::GetScriptResult();
    ASSERT_TRUE(kept && PyTuple_Check(kept) && PyTuple_Size(kept) == 4);
    EXPECT_EQ(PyLong_AsLong(PyTuple_GetItem(kept, 0)), 7);
    EXPECT_EQ(PyLong_AsUnsignedLong(PyTuple_GetItem(kept, 1)), 0xE11D000Fu);
    EXPECT_EQ(PyTuple_GetItem(kept, 2), Py_None);
    Py_XDECREF(kept);
    PyGILState_Release(gil);
}

// A script waiting on another tab whose tab goes away is told so, and the
// tab's session is not touched again.
TEST_F(ScriptObjects, AWaitOnATabThatClosesEndsWithConnectionLost)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    ASSERT_TRUE(own.Connect());
    ScriptBed& other = window.Add();
    ASSERT_TRUE(other.Connect());
    Halyard::TermSession* otherSession = other.session;
    std::string body = R"(
tab = hly.GetTab(2)
cfg = tab.Session.Config
out.write('wait %s\n' % err(lambda: tab.Screen.WaitForString('NEVER-SEEN')))
out.write('after %s %d\n' % (err(lambda: tab.Screen.Send('x')), tab.Index))
# Its configuration is no longer live: a write changes only the object.
cfg.SetOption('Rows', 40)
out.write('config %d\n' % cfg.GetOption('Rows'))
out.close()
)";
    ASSERT_TRUE(own.Start(Script(own, body)));
    ASSERT_TRUE(twtest::PumpUntil([&] { return otherSession->GetScriptCommand() != nullptr; }, 10000));
    window.CloseTab(otherSession);
    window.closed.clear();
    ASSERT_TRUE(own.WaitEnd(20000));
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own), "wait e11d0006 Connection lost\nafter e11d000e SetCurrentTab: Invalid tab object 0\nconfig 40\n");
}

}  // namespace

namespace {

// A locked tab is handed out only to its own script.
TEST_F(ScriptObjects, ALockedTabIsHandedOutOnlyToItsOwnScript)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    ScriptBed& other = window.Add();
    other.session->Lock(VString("b", kStringSecure));
    window.active = 1;
    std::string body = R"(
out.write('own %d\n' % hly.GetTab(1).Index)
out.write('other %s\n' % err(lambda: hly.GetTab(2)))
out.write('active %s\n' % err(hly.GetActiveTab))
out.close()
)";
    // A locked session starts no script: its own is locked once it runs,
    // before its first request is served.
    ASSERT_TRUE(own.Start(Script(own, body)));
    own.session->Lock(VString("a", kStringSecure));
    ASSERT_TRUE(own.WaitEnd(30000));
    EXPECT_EQ(own.report, "");
    EXPECT_EQ(Lines(own), "own 1\nother e11d0011 GetTab: Tab 2 locked\nactive e11d0026 GetActiveTab: Tab 2 locked\n");
}

// An SSH2 session of its own stored configuration, logging in by key.
class ScriptObjectsOnSsh : public ScriptObjects {
protected:
    void SetUp() override
    {
        ScriptObjects::SetUp();
        TW_START_PEER_OR_SKIP(sshd_);
        config_ = twtest::KeyLoginSession(saved_, sshd_);
    }

    twtest::SshdPeer sshd_;
    conntest::SavedSession saved_;
    SessionConfig* config_ = nullptr;
};

// Connect answers once the login is done, or at once without waiting; a
// request made meanwhile runs when the session is connected.
TEST_F(ScriptObjectsOnSsh, ConnectWaitsForTheLoginOnlyWhenAsked)
{
    StandInTabs window;
    ScriptBed& own = window.Add(config_);
    std::string body = R"(
s = hly.Session
s.Connect()
out.write('waited %d\n' % s.Connected)
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send('echo S$((3*3))H\r')
out.write('shell %d\n' % hly.Screen.WaitForString('S9H', 60))
s.Disconnect()
s.Connect('', False)
out.write('at once %d\n' % s.Connected)
# Made while logging in, carried out once connected.
clone = hly.GetScriptTab().Clone()
out.write('clone %d connected %d\n' % (clone.Index, s.Connected))
hly.Screen.Send('echo L$((4*4))ATER\r')
out.write('later %d %d\n' % (hly.Screen.WaitForString('L16ATER', 60), s.Connected))
s.Disconnect()
out.write('not connected %s\n' % err(hly.GetScriptTab().Clone))
out.close()
)";
    ASSERT_TRUE(own.Run(Script(own, body), 180000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "") << own.session->ScreenText() << sshd_.Log();
    EXPECT_EQ(Lines(own), "waited 1\nshell 1\nat once 0\nclone 2 connected 1\nlater 1 1\n"
                          "not connected e11d0012 Tab.Clone: Tab is not connected\n");
    EXPECT_EQ(window.GetTabCount(), 2);
}

// A command line to the server from a script: the SSH2 switches, a quoted
// key path holding a blank and a port, then the shell.
TEST_F(ScriptObjectsOnSsh, AnSsh2CommandLineLogsInByKey)
{
    StandInTabs window;
    ScriptBed& own = window.Add();
    std::string body = R"(
s = hly.Session
s.Connect('/SSH2 /ACCEPTHOSTKEYS /I "@KEY@" /P @PORT@ @USER@@127.0.0.1')
out.write('ssh2 %d\n' % s.Connected)
# The shell's answer may come before the wait is asked for: a
# synchronous script keeps it for the wait.
hly.Synchronous = True
hly.Screen.Send('echo K$((5*5))EY\r')
out.write('shell %d\n' % hly.Screen.WaitForString('K25EY', 60))
s.Disconnect()
out.write('after %d\n' % s.Connected)
out.close()
)";
    auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at; (at = body.find(from)) != std::string::npos;)
            body.replace(at, from.size(), to);
    };
    // The key under a folder whose name holds a blank.
    const std::string folder = own.Path("my keys");
    mkdir(folder.c_str(), 0700);
    const std::string key = folder + "/id";
    ASSERT_EQ(link(sshd_.clientKeyPath().c_str(), key.c_str()), 0) << strerror(errno);
    replace("@KEY@", key);
    replace("@PORT@", std::to_string(sshd_.port()));
    replace("@USER@", sshd_.user());
    ASSERT_TRUE(own.Run(Script(own, body), 120000)) << own.session->ScreenText();
    EXPECT_EQ(own.report, "") << own.session->ScreenText() << sshd_.Log();
    EXPECT_EQ(Lines(own), "ssh2 1\nshell 1\nafter 0\n") << own.session->ScreenText();
}

}  // namespace
