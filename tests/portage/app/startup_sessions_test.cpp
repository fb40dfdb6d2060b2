// Opening sessions at start and on command: the start-up decisions as one
// table over the command line and the options, which dialogs are asked for
// and which session windows open, with what the user is told; and the
// recent-file entries.
#include "portage/app/startup_sessions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/model/test_protocols.h"
#include "config/profile_values.h"
#include "foundation/reports/report_message_destination.h"
#include "foundation/reports/report_router.h"
#include "portage/core/transfer_command_line.h"
#include "widgets/widget_test_support.h"
#include "widgets/widgets/recent_file_list.h"

namespace {

// Every step the opening takes, in order, as one line each.
class Recorder : public ISessionOpenHost, public ISessionDialogs, public VReportMessageDestination {
public:
    // Report drops messages whose topic this destination does not have, so the log holds only what
    // is sent under topic 100.
    Recorder() : VReportMessageDestination(L"recorder") { AddTopic(100, "CRITICAL"); }

    QWidget* GetMainWindowWidget() override { return nullptr; }
    // Writes the window as one line, its path first and its description in brackets: "window
    // Work/a [session Work/a]". An empty path reads "(unsaved)", which is how a session opened
    // from a URL shows up.
    bool CreateSessionWindow(SessionConfig& session, const VString& description) override
    {
        VString path = session.GetSessionPath();
        log.push_back("window " + std::string(path.IsEmpty() ? "(unsaved)" : path.GetString()) + " [" +
                      description.GetString() + "]");
        return true;
    }
    bool PromptForHostname(SessionConfig&) override { return true; }
    void SetPendingConnectionHint(int) override {}
    void NotifyStateChanged() override {}
    void ActivateMainWindow() override {}
    bool HasSessionManagerPane() override { return false; }
    bool IsSessionManagerPaneVisible() override { return false; }
    bool SessionManagerPaneHasFocus() override { return false; }
    void FocusSessionManagerPane() override { log.push_back("focus pane"); }
    VString GetSessionManagerFolder() override { return VString(); }
    VRecentFileList* GetRecentFileList() override { return recent.get(); }
    void CreateRecentFileList() override {}
    bool LoadStockIcons() override { return true; }
    // The state is logged as a number, so the 1 handed to ProcessStartupCommandLine comes back as
    // "shown 1".
    void PlaceAndShowMainWindow(int state) override { log.push_back("shown " + std::to_string(state)); }
    bool OpenLocalWindowAtStart() override { return localWindowOpens; }

    // An empty connectAnswer plays the cancelled dialog and gives 2. Otherwise each path is loaded
    // into chosen, in order, and the result is 1. The windows are expected in that same order.
    int RunConnect(bool dockable, QWidget*, HeldSessions& chosen) override
    {
        log.push_back(std::string("connect dialog") + (dockable ? " (dockable)" : ""));
        if (connectAnswer.empty())
            return 2;
        // The recorder cannot reach the fixture's folder, so it opens a store of its own. It finds
        // the sessions that Store saved only while that store leads to the same folder.
        VProfileStore store(nullptr);
        for (const char* path : connectAnswer)
            chosen.emplace_back(SessionDatabase(*store.GetRootKey()).LoadSession(path));
        return 1;
    }
    // On 1 the session is handed out as a plain pointer and the recorder keeps no hold on it, so
    // letting it go is up to the caller. On 2 the pointer is left as it was.
    int RunQuickConnect(const VString&, QWidget*, SessionConfig*& session) override
    {
        log.push_back("quick connect dialog");
        if (!quickAnswer)
            return 2;
        VProfileStore store(nullptr);
        session = SessionDatabase(*store.GetRootKey()).LoadSession(quickAnswer);
        return 1;
    }
    int RunOpenUrl(QWidget*, VString&) override { return 2; }

    void Report(IReportMessageParams* message) override
    {
        if (HasTopic(message->GetTopic()))
            log.push_back("report " + std::string(message->GetTextNoNewline()));
    }
    void ReportEvent(ILogEvent*) override {}

    std::vector<std::string> log;
    // Paths the connect dialog answers with; they must be saved in the database beforehand. Empty
    // means cancelled.
    std::vector<const char*> connectAnswer;
    // Path the quick connect dialog answers with; null means cancelled.
    const char* quickAnswer = nullptr;
    bool localWindowOpens = true;
    // Null unless a test makes one. TearDown resets it, because menu_ is declared after recorder_
    // and so is destroyed first, which would leave the list holding a menu that is gone.
    std::unique_ptr<VRecentFileList> recent;
};

// Gives each test a configuration folder of its own, the file client's protocols and the recorder
// as a report destination, and puts the global state back afterwards.
class StartupSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Swapping in null is how the factory in place is learned. This has to come before
        // UseNewFolder, which starts by installing saved_.
        saved_ = SetIniFileStoreFactory(nullptr);
        UseNewFolder();
        twtest::RegisterFileClientProtocols();
        GetReportMessageRouter()->AddDestination(&recorder_);
    }
    void TearDown() override
    {
        // The router holds the recorder's address, so it is taken out before the fixture and its
        // recorder are destroyed.
        GetReportMessageRouter()->RemoveDestination(&recorder_);
        recorder_.recent.reset();
        twtest::UnregisterProtocols();
        ReleaseGlobalConfig();
        // The folder lives until the fixture is destroyed, so its factory is replaced here while
        // it still exists.
        SetIniFileStoreFactory(saved_);
    }
    // A configuration folder of its own, the options read anew from it.
    void UseNewFolder()
    {
        // The assignment below destroys the previous folder along with its factory. Putting the
        // saved one back first keeps the installed pointer from dangling in between.
        SetIniFileStoreFactory(saved_);
        folder_ = std::make_unique<twtest::ConfigFolder>();
        SetIniFileStoreFactory(&folder_->Factory());
        // Comes last, so that the next GetGlobalConfig reads its options through the new factory
        // and not from values left by the folder before.
        ReleaseGlobalConfig();
    }
    // Saves one session in the current folder. A failed ASSERT here ends only this helper, and the
    // calling test goes on, already marked as failed.
    void Store(const char* path, const char* protocol = "SFTP")
    {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath(path);
        session->SetTransferProtocolName(protocol);
        if (IConnectConfig* side = session->GetTransferConnectConfig())
            side->SetHostName("127.0.0.1");
        ASSERT_TRUE(SessionDatabase(folder_->Root()).SaveSession(*session));
    }

    QApplication& app_ = twtest::App();
    std::unique_ptr<twtest::ConfigFolder> folder_;
    VIniFileStoreFactory* saved_ = nullptr;
    Recorder recorder_;
    QMenu menu_;
};

// With a text the option is set as text and value is ignored, as in {"Auto Session Name", 0, "c"}.
// Without one, value counts only as zero or not zero.
struct Option {
    const char* name;
    int value;   // flags and numbers
    const char* text = nullptr;
};

// One row of the table: the command, the options, the dialog answers, and what must come out. The
// steps are the whole log in order, less the "shown 1" line, which is checked apart.
struct StartCase {
    const char* name;
    int kind;
    const char* named;                 // the /S session, the folder or the URL
    std::vector<Option> options;
    bool emptyDatabase;
    std::vector<const char*> connectAnswer;
    const char* quickAnswer;
    // What ProcessStartupCommandLine returns. It is false in the rows that ask for a dialog only,
    // even when sessions were opened; sessionsOpened tells those apart.
    bool result;
    bool sessionsOpened;
    std::vector<std::string> steps;
    // Last and with a default, so that only the rows where the local window fails have to name it.
    bool localWindowOpens = true;
};

TEST_F(StartupSessions, DecisionsAtStart)
{
    // The remembered list is split at colons. "default" and "\default" are passed over silently,
    // "Work/a" and "Work/b" open, and "\gone" and "\two", line feed, "lines" match no session.
    // Those two share one report after the windows, without their leading backslash and with the
    // line feed written as \x0a. The descriptions differ too: /S gives "session Work/a", while the
    // connect dialog gives only the last part, "session b".
    const StartCase cases[] = {
        {"s_session", kCommandOpenSession, "Work/a", {}, false, {}, nullptr, true, false,
         {"window Work/a [session Work/a]"}},
        {"s_missing_session", kCommandOpenSession, "nosuch", {}, false, {}, nullptr, true, false,
         {"report 'nosuch' was not found in the session database."}},
        {"session_folder", kCommandOpenFolder, "Work", {}, false, {}, nullptr, true, false,
         {"window Work/a [session Work/a]", "window Work/b [session Work/b]"}},
        {"url", kCommandOpenLocation, "sftp://ann@127.0.0.1:2022/tmp", {}, false, {}, nullptr, true, false,
         {"window (unsaved) [address sftp://ann@127.0.0.1:2022/tmp]"}},
        {"auto_session", kCommandNothing, nullptr,
         {{"Use Auto Session", 1}, {"Auto Session Name", 0, "c"}}, false, {}, nullptr, true, false,
         {"window c [session c]"}},
        {"remembered_sessions", kCommandNothing, nullptr,
         {{"Use Remembered Sessions", 1},
          {"Remembered Sessions List", 0, "Work/a:default:\\default:\\gone:Work/b:\\two\nlines"}},
         false, {}, nullptr, true, false,
         {"window Work/a [session Work/a]", "window Work/b [session Work/b]",
          "report The following session(s) are not valid and will not be started:\n\ngone\ntwo\\x0alines"}},
        {"connect_dialog", kCommandNothing, nullptr, {}, false, {"Work/b"}, nullptr, true, false,
         {"connect dialog", "window Work/b [session b]"}},
        {"connect_dialog_cancelled", kCommandNothing, nullptr, {}, false, {}, nullptr, true, false,
         {"connect dialog"}},
        {"connect_dialog_on_empty_database", kCommandNothing, nullptr, {}, true, {}, nullptr, true, false,
         {"quick connect dialog"}},
        {"quick_connect_dialog", kCommandNothing, nullptr,
         {{"Show Connect Dialog", 0}, {"Show Quick Connect Dialog", 1}}, false, {}, "c", true, false,
         {"quick connect dialog", "window c [quick connect]"}},
        {"no_dialog", kCommandNothing, nullptr, {{"Show Connect Dialog", 0}}, false, {}, nullptr, true, false, {}},
        {"docked_manager_with_s", kCommandOpenSession, "Work/a",
         {{"Use Dockable Session Manager", 1}, {"Show Session Manager", 1}}, false, {}, nullptr, true, false,
         {"connect dialog (dockable)", "window Work/a [session Work/a]"}},
        {"docked_manager_hidden", kCommandNothing, nullptr,
         {{"Use Dockable Session Manager", 1}, {"Show Session Manager", 0}}, false, {}, nullptr, true, false,
         {"connect dialog (dockable)"}},
        {"show_connect_dialog_only", kCommandConnectDialog, nullptr, {}, false, {"c", "Work/a"}, nullptr, false,
         true, {"connect dialog", "window c [session c]", "window Work/a [session a]"}},
        {"show_connect_dialog_only_cancelled", kCommandConnectDialog, nullptr, {}, false, {}, nullptr, false, false,
         {"connect dialog"}},
        {"show_quick_connect_dialog_only", kCommandQuickConnectDialog, nullptr, {}, false, {}, "c", false, true,
         {"quick connect dialog", "window c [session c]"}},
        // The sessions chosen are let go unopened (a leak shows under the sanitizer).
        {"show_connect_dialog_only_local_window_failed", kCommandConnectDialog, nullptr, {}, false, {"c", "Work/a"},
         nullptr, false, false, {"connect dialog"}, false},
        {"show_quick_connect_dialog_only_local_window_failed", kCommandQuickConnectDialog, nullptr, {}, false, {},
         "c", false, false, {"quick connect dialog"}, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder and fresh options, so no setting or session carries
        // over from the row before.
        UseNewFolder();
        if (!c.emptyDatabase)
            for (const char* path : {"Work/a", "Work/b", "c"})
                Store(path);
        // Fetched anew in each row, since UseNewFolder has released the object the previous row
        // used.
        GlobalConfig* options = ::GetGlobalConfig();
        for (const Option& o : c.options) {
            if (o.text)
                options->SetText(o.name, o.text);
            else
                options->SetFlag(o.name, o.value != 0);
        }
        TransferCommandLine line;
        // The conditional below yields the member itself, so the assignment writes straight into
        // the folder, the location or, for every other kind, the session path. A null name becomes
        // an empty text.
        line.kind = c.kind;
        (c.kind == kCommandOpenFolder ? line.sessionFolder
                                      : c.kind == kCommandOpenLocation ? line.location : line.sessionPath) =
            c.named ? c.named : "";
        recorder_.log.clear();
        recorder_.connectAnswer = c.connectAnswer;
        recorder_.quickAnswer = c.quickAnswer;
        recorder_.localWindowOpens = c.localWindowOpens;
        // The recorder serves as both host and dialogs, so windows, dialogs and reports land in
        // one log and their order can be compared.
        SessionOpener opener(recorder_, recorder_);
        bool opened = false;
        EXPECT_EQ(c.result, opener.ProcessStartupCommandLine(line, 1, opened));
        EXPECT_EQ(c.sessionsOpened, opened);
        // The window is shown once, before any session opens, after any start dialog.
        std::vector<std::string> steps = recorder_.log;
        auto shown = std::find(steps.begin(), steps.end(), "shown 1");
        bool dialogFirst = c.kind == kCommandConnectDialog || c.kind == kCommandQuickConnectDialog;
        // Only a dialog-only command that was cancelled leaves the window unshown. When the local
        // window fails, the main window has been shown already, so it is expected there as well.
        if (c.result || c.sessionsOpened || !c.localWindowOpens) {
            // Has to stop the test, because the erase below is undefined for the end iterator.
            ASSERT_NE(steps.end(), shown);
            // In a dialog-only row the dialog is step 0 and the window step 1; in the others the
            // window comes first, even before a dialog asked for at start.
            EXPECT_EQ(dialogFirst ? 1 : 0, shown - steps.begin());
            // Removes one line only, so a second showing would stay in the steps and fail the
            // comparison below.
            steps.erase(shown);
        } else {
            EXPECT_EQ(steps.end(), shown);
        }
        EXPECT_EQ(c.steps, steps);
    }
}

TEST_F(StartupSessions, ARecentEntryOpensWhatItNamesAndAGoneOneIsDropped)
{
    Store("Work/R&D");
    QAction* place = menu_.addAction("place");
    recorder_.recent = std::make_unique<VRecentFileList>(&menu_, place, nullptr, "File%1!d!", 4, 30);
    SessionOpener opener(recorder_, recorder_);
    opener.AddToRecentFiles(VString("Work/R&D"));
    opener.AddToRecentFiles(VString("never/saved"));   // not a saved session: not listed
    // Goes to the list directly, past the check in AddToRecentFiles that the session is saved;
    // that is how a name with no session behind it gets in.
    recorder_.recent->AddEntry(VString("gone"));        // listed, then deleted
    ASSERT_EQ(2u, recorder_.recent->GetEntries().size());

    // Finds the menu action by the entry it carries, or null if there is none. Entries carry a
    // doubled ampersand, since Qt reads a single one in a menu text as a shortcut mark, so
    // "Work/R&D" is looked up as "Work/R&&D".
    auto entry = [&](const char* name) {
        for (QAction* action : recorder_.recent->GetActions())
            if (action->data().toString() == name)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    // The doubling must be undone before the lookup: the window opens for "Work/R&D", the path
    // that was saved.
    opener.OnFileRecentFile(entry("Work/R&&D"));
    opener.OnFileRecentFile(entry("gone"));
    std::vector<std::string> expected = {"window Work/R&D [session Work/R&D]",
                                         "report 'gone' was not found in the session database."};
    EXPECT_EQ(expected, recorder_.log);
    // Choosing the missing session removed its entry, while the one that opened stayed.
    ASSERT_EQ(1u, recorder_.recent->GetEntries().size());
    EXPECT_EQ(VString("Work/R&&D"), recorder_.recent->GetEntries()[0]);
}

TEST_F(StartupSessions, ASessionWithoutATransferProtocolIsRefusedInABox)
{
    Store("term only", "None");
    // Has to exist before the load, so that it sees the box the load brings up.
    twtest::MessageBoxWatch watch;
    VString description;
    SessionOpener opener(recorder_, recorder_);
    EXPECT_EQ(nullptr, opener.LoadNamedSession(VString("term only"), description));
    ASSERT_TRUE(watch.seen().shown);
    EXPECT_EQ(0xE13D002Eu, watch.seen().code);
    EXPECT_EQ(QMessageBox::Information, watch.seen().icon);
    EXPECT_NE(-1, watch.seen().text.indexOf("'term only' cannot be used with Portage"));
    // The refusal goes to the box alone: no window is opened and nothing reaches the report
    // destination.
    EXPECT_TRUE(recorder_.log.empty());
}

}  // namespace
