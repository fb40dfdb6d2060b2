// Starting the terminal client: which session it is handed, the argument
// vector the started program really gets (read back from the recorder
// installed as the terminal client, and from /proc while it waits), and the
// two failures.
#include "portage/app/terminal_launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/config_folder.h"
#include "protocols/modules/module_table.h"
#include "protocols/widgets/module_windows.h"
#include "support/temp_dir.h"
#include "tests/foundation/qt_test_loop.h"
#include "options/sibling_support.h"

namespace {

using twtest::Pair;

// A folder with a blank and a quote: it must still arrive as one value.
const char kFolder[] = "/tmp/my \"cfg\" folder";

// Answers the launch with whatever the test puts in its fields. The session stays owned here and
// is handed out as a plain pointer, null when there is no session window.
class Host : public ITerminalLaunchHost {
public:
    bool IsLocalWindowActive() override { return local; }
    SessionConfig* GetActiveSessionConfig() override { return session.Get(); }
    QWidget* GetLaunchParent() override { return &parent; }
    VString GetConfigurationFolder() override { return VString(kFolder); }

    bool local = false;
    VUnknownPointer<SessionConfig> session;
    // A real widget, so that a test can tell a box placed over the window from one without a
    // parent.
    QWidget parent;
};

// Empty parts in the middle are kept, but a separator at the end adds none: "a", NUL, "b", NUL
// gives two parts. That suits /proc, where each argument ends in a NUL.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::string> Strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& item : list)
        out.push_back(item.toStdString());
    return out;
}

// Runs as the file client but loads the terminal client's protocol modules too, since the sessions
// need both a transfer and a terminal side.
class TerminalLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        saved_ = SetIniFileStoreFactory(&folder_.Factory());
        ReleaseGlobalConfig();
        SetStoredProductId(kProductFileClient);
        InstallProtocolWindows();
        VReportMessageParams error;
        LoadProtocolModules(GetProtocolModuleRegistry(), kProductFileClient, kProductTerminalClient,
                            "/usr/lib/tarnwick", ResolveProtocolModule, nullptr, error);
        // The sessions below have SSH2 as their terminal side, so without that module there is no
        // point in going on.
        ASSERT_GE(GetProtocolModuleRegistry().Find("SSH2"), 0);
    }
    void TearDown() override
    {
        // host_ outlives TearDown, so without this the session would still be held when the
        // protocol registry is cleared.
        host_.session.Reset();
        GetProtocolModuleRegistry().Clear();
        SetStoredProductId(-1);
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(saved_);
    }

    // A session of both sides on one host; "Default" is the unsaved one.
    VUnknownPointer<SessionConfig> Session(const char* path, const char* transfer, const char* terminal = "SSH2")
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        session->SetTransferProtocolName(transfer);
        session->SetTerminalProtocolName(terminal);
        // The check compares pointers, not texts: it tells which of the two arguments this is. The
        // names passed in must therefore be separate strings.
        for (const char* protocol : {transfer, terminal}) {
            IConnectConfig* side = protocol == transfer ? session->GetTransferConnectConfig()
                                                        : session->GetTerminalConnectConfig();
            if (side && strcmp(protocol, "None") != 0 && *protocol) {
                side->SetHostName("my host");
                // Blanks, quotes and something that looks like a switch, all in the user name: it
                // must arrive as the one value after /L and never as a /SCRIPT argument. The cast
                // relies on each named protocol here having a remote connection.
                static_cast<RemoteConnectConfig*>(side)->GetHostPart()->SetUserName("ann \"x\" /SCRIPT=evil.py");
            }
        }
        // Only the transfer side gets this port, so a 2222 among the arguments can only have come
        // from there.
        if (IConnectConfig* side = session->GetTransferConnectConfig())
            side->SetPort(2222);
        // Set so that Recorded can check that it never reaches the command line.
        session->SetTemporaryPassword("s3cret-pw");
        return session;
    }

    // What the recorder got, and its /proc command line minus the shell and
    // the script, read while it still runs.
    std::vector<std::string> Recorded(Pair& pair, std::vector<std::string>& fromProc)
    {
        pid_t pid = 0;
        std::string lines = pair.Recorded(pid);
        EXPECT_GT(pid, 0);
        std::string cmdline = twtest::ReadFileContents("/proc/" + std::to_string(pid) + "/cmdline");
        EXPECT_FALSE(cmdline.empty()) << "the recorder was gone before /proc was read";
        fromProc = Split(cmdline, '\0');
        // The size is checked first because erasing two parts from a shorter list would be
        // undefined.
        if (fromProc.size() >= 2)
            fromProc.erase(fromProc.begin(), fromProc.begin() + 2);
        // Searches the raw command line, before anything is cut off, and for the start of the
        // password only, so a shortened one is found too.
        EXPECT_EQ(std::string::npos, cmdline.find("s3cret")) << "a password on the command line";
        return Split(lines, '\n');
    }

    // Declared before host_, as members are built in this order and the widget in host_ needs an
    // application to exist.
    QApplication& app_ = twtest::App();
    twtest::ConfigFolder folder_;
    VIniFileStoreFactory* saved_ = nullptr;
    Host host_;
};

TEST_F(TerminalLaunch, ArgumentsForEachSessionAndWindow)
{
    struct Case {
        const char* name;
        bool local;
        const char* path;       // null: no session window
        const char* transfer;
        const char* terminal;
        bool inTab;
        std::vector<std::string> expected;
    };
    const std::string f = kFolder;
    // A saved session goes by its path after /S, an unsaved one is spelled out by user, port and
    // host. /T appears only when a session is handed over and the tab option is on. With the local
    // window active, no session, or no usable terminal side, only the folder is passed.
    const Case cases[] = {
        {"saved_in_tab", false, "Work/my box", "SFTP", "SSH2", true, {"/F", f, "/T", "/S", "Work/my box"}},
        {"saved_in_window", false, "Work/my box", "SFTP", "SSH2", false, {"/F", f, "/S", "Work/my box"}},
        {"local_window_active", true, "Work/my box", "SFTP", "SSH2", true, {"/F", f}},
        {"no_session_window", false, nullptr, "", "", true, {"/F", f}},
        {"terminal_side_unusable", false, "Work/ftp only", "FTP", "None", true, {"/F", f}},
        {"unsaved_sftp", false, "Default", "SFTP", "SSH2", true,
         {"/F", f, "/T", "/L", "ann \"x\" /SCRIPT=evil.py", "/P", "2222", "my host"}},
        {"unsaved_ftp_has_no_port", false, "Default", "FTP", "SSH2", false,
         {"/F", f, "/L", "ann \"x\" /SCRIPT=evil.py", "my host"}},
    };
    Pair pair("Portage", "Portage", "Halyard");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder's file lies beside the program it stands in for. It is removed so that a
        // row cannot read the arguments of the row before; the result is ignored, since there may
        // be no file yet.
        unlink((pair.partner().substr(0, pair.partner().rfind('/')) + "/argv").c_str());
        ::GetGlobalConfig()->SetFlag("Open Sessions In Tab", c.inTab);
        host_.local = c.local;
        host_.session = c.path ? Session(c.path, c.transfer, c.terminal) : VUnknownPointer<SessionConfig>();
        twtest::MessageBoxWatch watch;
        LaunchTerminalClientFromWindow(host_);
        std::vector<std::string> fromProc;
        // The arguments are compared twice, as the started program wrote them down and as the
        // kernel lists them, so a value split or joined on the way would show.
        EXPECT_EQ(c.expected, Recorded(pair, fromProc));
        EXPECT_EQ(c.expected, fromProc);
        EXPECT_FALSE(watch.seen().shown);
    }
}

TEST_F(TerminalLaunch, AFirewallIsOneArgumentBeforeTheTab)
{
    VUnknownPointer<SessionConfig> plain = Session("Default", "SFTP");
    ASSERT_EQ(VString("None"), plain->GetTransferConnectConfig()->GetFirewallName());
    // "None" is the name a session has when no firewall is set, and it must not be passed on as if
    // it were one.
    EXPECT_EQ(-1, TerminalArgumentsForConnection(VString("/c"), *plain, true).indexOf("/Firewall=None"));

    VUnknownPointer<SessionConfig> session = Session("Default", "SFTP");
    session->GetTransferConnectConfig()->SetFirewallName("proxy \" /SCRIPT=x");
    // With no user name, /L is left out altogether instead of being followed by an empty value.
    static_cast<RemoteConnectConfig*>(session->GetTransferConnectConfig())->GetHostPart()->SetUserName("");
    std::vector<std::string> expected = {"/F", "/c", "/Firewall=proxy \" /SCRIPT=x", "/T", "/P", "2222", "my host"};
    EXPECT_EQ(expected, Strings(TerminalArgumentsForConnection(VString("/c"), *session, true)));
}

TEST_F(TerminalLaunch, OnlyThisClientInstalledDoesNothing)
{
    Pair pair("Portage", "Portage", "Halyard");
    ASSERT_EQ(0, unlink(pair.partner().c_str()));
    // Run after the file is gone, so that the answer to AreBothClientsInstalled reflects the
    // removal.
    DetectSiblingPrograms("Portage");
    ASSERT_FALSE(AreBothClientsInstalled());
    twtest::MessageBoxWatch watch;
    LaunchTerminalClientFromWindow(host_);
    // Lets queued work run first, so that a box put up late would be noticed as well.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(watch.seen().shown);

    // Asked directly, it says why, in a box of its own.
    EXPECT_FALSE(LaunchTerminalClientWithSession(host_, VString("Work/my box")));
    ASSERT_TRUE(watch.seen().shown);
    EXPECT_EQ(0xE105000Au, watch.seen().code);
    EXPECT_EQ("Halyard could not be started.", watch.seen().text.trimmed().toStdString());
    EXPECT_EQ(nullptr, watch.seen().parent);
    EXPECT_EQ(QMessageBox::Warning, watch.seen().icon);
}

TEST_F(TerminalLaunch, ATerminalClientThatCannotRunIsReportedOverTheWindow)
{
    Pair pair("Portage", "Portage", "Halyard");
    // The file stays in place but loses its execute bits, so the client still counts as installed
    // and the failure comes only when it is started. Linux refuses this even to root.
    ASSERT_EQ(0, chmod(pair.partner().c_str(), 0644));
    host_.session = Session("Work/my box", "SFTP");
    twtest::MessageBoxWatch watch;
    LaunchTerminalClientFromWindow(host_);
    ASSERT_TRUE(watch.seen().shown);
    // Not the code used for a missing client. This box belongs to the launching window and names
    // the program's full path.
    EXPECT_EQ(0xE1380003u, watch.seen().code);
    EXPECT_EQ(&host_.parent, watch.seen().parent);
    EXPECT_NE(-1, watch.seen().text.indexOf(QString::fromStdString(pair.partner())));
}

}  // namespace
