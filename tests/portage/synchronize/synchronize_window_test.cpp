// The synchronize window over a real comparison: a local folder against
// sshd's SFTP (and vsftpd), rows with their texts and colours as the model
// gives them, the toolbar's enabled states, runs through the global queue
// with the session's time stored afterwards, a Stop, and the layout kept
// in the global settings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QAction>
#include <QPushButton>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../config/model/config_folder.h"
#include "../../config/model/test_protocols.h"
#include "../../engine/sshd_site.h"
#include "config/model/connect_config.h"
#include "engine/ftp/ftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "../../options/screenshot_support.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/model/synchronize_profile.h"
#include "config/profile_store.h"
#include "config/profile_view_states.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "portage/synchronize/synchronize_commands.h"
#include "portage/synchronize/synchronize_database_dialog.h"
#include "portage/synchronize/synchronize_frame.h"
#include "portage/synchronize/synchronize_item_properties.h"
#include "portage/views/debug_view.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/filter_properties_dialog.h"
#include "options/global_options/filters_page.h"

namespace {

using twtest::PumpUntil;

// Upper limit in milliseconds for one comparison or one run through the queue. WaitIdle returns
// false when it is reached, so a hung server ends in a failed assertion instead of an endless
// test.
const int kWaitMs = 60000;

// The window's host for these tests. The busy count goes up and down with the window's calls, so 0
// after a run means each AddBusyTransfer had its ReleaseBusyTransfer. The log collects lines as
// "id: text" and is printed with most failed assertions.
struct RecordingHost : ISynchronizeWindowHost {
    void AddBusyTransfer() override { ++busy; }
    void ReleaseBusyTransfer() override { --busy; }
    void WriteOperationLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t id) override
    {
        // The text is taken by pointer and length, so an item does not have to end in a null
        // character.
        for (unsigned int i = 0; i < count; ++i)
            log += std::to_string(id) + ": " + std::string(items[i].text, items[i].length) + "\n";
        // The mirror gets the same items in the same call and at the same trace level, which makes
        // it a reference for the window's own pane.
        if (mirror)
            mirror->AddLines(traceLevel, items, count);
    }
    bool IsTabbedView() override { return tabbed; }
    int busy = 0;
    bool tabbed = false;
    std::string log;
    // Fed line by line, as the window's pane would be without batches.
    DebugView* mirror = nullptr;
};

// Copies the line texts in pane order, so that two panes can be compared as plain vectors and a
// mismatch prints both.
std::vector<std::string> PaneTexts(const DebugView& pane)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < pane.Lines().GetCount(); ++i)
        texts.push_back(pane.Lines().Line(i).text);
    return texts;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and returns what it printed. Error output is merged in, so a failing tool
// shows its message in the assertion; the exit status is dropped, and a pipe that cannot be opened
// gives an empty string.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        pclose(pipe);
    return out;
}

// Made before the engine's loop, so that windows can be shown.
struct WidgetsFirst {
    WidgetsFirst() { twtest::App(); }
};

// Fixture for the window tests. A test starts a server, puts files on both sides, builds a session
// and opens the window on it, then drives the toolbar actions and reads the rows from the model.
// The server has to be started before Put, because Put hands a file to the site only when there is
// one.
class SynchronizeWindowTest : public ::testing::Test {
protected:
    // A console application takes the FTP password given on its command line.
    explicit SynchronizeWindowTest(bool console = false) : scope_(console) {}
    // Must stay above scope_: members are constructed in declaration order, so the widget
    // application exists before the engine's scope and is destroyed after it.
    WidgetsFirst widgets_;
    void SetUp() override
    {
        // From here on profile stores are read and written in the test's own configuration folder.
        // The former factory is kept for TearDown.
        previous_ = SetIniFileStoreFactory(&config_.Factory());
        scope_.App().configurationFolder = config_.Path();
        scope_.App().programName = "Portage";
        scope_.App().version = "9.1.0";
        scope_.App().transferTypeAnswer = 2;
        scope_.Global().SetNumber("Overwrite Action", 1);
        // The window's transfers go through this queue. The fixture owns it and the application
        // only gets the bare pointer, so it has to be set before a window opens and cleared before
        // the queue is destroyed.
        queue_.reset(CreateFileOperationQueue());
        scope_.App().queue = queue_.get();
        local_ = dir_.File("local");
        remote_ = dir_.File("remote");
        mkdir(local_.c_str(), 0755);
        mkdir(remote_.c_str(), 0777);
        // mkdir's mode is cut by the umask (0777 becomes 0755 under 022), so the mode is set again
        // explicitly to let another account write here.
        chmod(remote_.c_str(), 0777);
        chmod(dir_.path().c_str(), 0777);
    }
    void TearDown() override
    {
        if (frame_)
            frame_->close();
        // The condition never holds, so this simply runs the event loop for 100 ms. It lets the
        // closed window be deleted and pending events be delivered while the queue and the server
        // still exist.
        PumpUntil([] { return false; }, 100);
        // Cleared before the reset below, so the application never holds a pointer to a destroyed
        // queue.
        scope_.App().queue = nullptr;
        queue_.reset();
        site_.reset();
        if (ftp_)
            twtest::UnregisterProtocols();
        // Comes last, so that anything stored while the window and the queue go down still lands
        // in the test's folder.
        SetIniFileStoreFactory(previous_);
    }
    // The saved session shows server times in `timeZone` (none: local) and
    // logs at `traceLevel`.
    bool StartSshd(const char* timeZone = "", unsigned traceLevel = 0)
    {
        site_.reset(new twtest::SshdSite(scope_));
        if (!site_->Start()) {
            why_ = site_->why();
            return false;
        }
        VUnknownPointer<SessionConfig> config = site_->NewSessionConfig("SFTP");
        config->SetSessionPath("Work/sshd");
        config->m_timeZone = timeZone;
        if (traceLevel != 0)
            config->m_traceLevel = traceLevel;
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function returning bool.
        EXPECT_TRUE(database.SaveSession(*config));
        return true;
    }
    // A file with its time `age` seconds before a fixed moment.
    void Put(const std::string& path, const std::string& text, int age)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        // Access and modification time are set alike, in whole seconds. Age 5000 gives 1699995000,
        // which is 20:50:00 UTC; the date check on the properties page relies on it.
        struct timeval times[2] = {{1700000000 - age, 0}, {1700000000 - age, 0}};
        utimes(path.c_str(), times);
        if (site_)
            site_->Own(path);
    }
    // Builds an unsaved session with one task between the local and the remote folder. The
    // directions used here are 0 for upload only, 2 for mirror both, 3 for master overwrites and 5
    // for master both.
    VUnknownPointer<SynchronizeConfig> Session(const char* name, int direction, const char* sessionPath = "Work/sshd")
    {
        VUnknownPointer<SynchronizeConfig> config(new SynchronizeConfig(name));
        config->profile.EnsureTask();
        config->profile.SetPaths(local_.c_str(), sessionPath, remote_.c_str(), true, direction);
        return config;
    }
    // Opens the window on the session and waits for the comparison.
    bool Open(SynchronizeConfig* session, bool quick, const char* title = "Quick Synchronize")
    {
        // No parent and no owner here: closing the window deletes it, which sets the QPointer back
        // to null. Tests that open several windows wait for exactly that.
        frame_ = new SynchronizeFrame(&host_, nullptr);
        frame_->resize(900, 420);
        frame_->show();
        if (!frame_->Initialize(session, title, quick))
            return false;
        return WaitIdle();
    }
    // Idle means both that the view is not busy and that it has no outstanding work. The further
    // 50 ms only let late events such as action updates arrive; the result is that of the first
    // wait.
    bool WaitIdle()
    {
        bool done = PumpUntil([&] { return !View()->IsBusy() && View()->GetOutstanding() == 0; }, kWaitMs);
        PumpUntil([] { return false; }, 50);
        return done;
    }
    SynchronizeView* View() { return frame_->GetView(); }
    // The row of the named item: its texts and the colours its roles give.
    struct Shown {
        bool found = false;
        std::string description, status, lastAction;
        QColor text, background;
    };
    // Looks through the top-level rows by the exact text of column 0; columns 1 to 3 are
    // description, status and last action. Without a match, found stays false and the texts stay
    // empty, so found must be checked before an empty status means anything.
    Shown Row(const std::string& name)
    {
        Shown shown;
        QAbstractItemModel* model = View()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().toStdString() != name)
                continue;
            shown.found = true;
            shown.description = model->index(row, 1).data().toString().toStdString();
            shown.status = model->index(row, 2).data().toString().toStdString();
            shown.lastAction = model->index(row, 3).data().toString().toStdString();
            shown.text = model->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
            shown.background = model->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color();
        }
        return shown;
    }
    // Replaces the selection with the named rows. A name without a row is passed over silently, so
    // a test that depends on the selection should check its size.
    void Select(const std::vector<std::string>& names)
    {
        View()->clearSelection();
        QAbstractItemModel* model = View()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            for (const std::string& name : names)
                if (model->index(row, 0).data().toString().toStdString() == name)
                    View()->selectionModel()->select(model->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The actions are updated from the event loop, so Enabled gives the new state only after
        // this short run.
        PumpUntil([] { return false; }, 20);
    }
    // Takes the toolbar's action number: 0 synchronizes all, 1 uploads, 2 downloads, 3 refreshes,
    // 4 stops and 5 shows the properties.
    bool Enabled(int action) { return frame_->Action(action)->isEnabled(); }
    // Reads through a newly opened store and not through the application's settings in memory, so
    // a value other than 0 proves that the time was written out.
    uint64_t QuickSyncTime()
    {
        VProfileStore store(nullptr);
        GlobalConfig stored(store.GetRootKey());
        FILETIME time = stored.GetQuickSync().lastSyncTime;
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    }
    // Queries a session's snapshot with the sqlite3 command line tool, which has to be installed.
    // If the tool or the query fails, its message is returned in place of the result.
    std::string Sql(const std::string& name, const std::string& query)
    {
        return Output("sqlite3 " + Quote(config_.Path() + "/SynchronizeDB/" + name + ".db") + " " + Quote(query));
    }

    // Destruction runs upwards from the last member, so the queue, the site and the temporary
    // folder go before the configuration folder and the engine's scope.
    twtest::EngineAppScope scope_;
    twtest::ConfigFolder config_;
    VIniFileStoreFactory* previous_ = nullptr;
    twtest::TempDir dir_{"sync-window"};
    std::unique_ptr<twtest::SshdSite> site_;
    std::unique_ptr<FileOperationQueue> queue_;
    std::string local_, remote_, why_;
    RecordingHost host_;
    QPointer<SynchronizeFrame> frame_;
    // Set once StartVsftpd has registered the protocols. Both TearDown methods use it to decide
    // whether there is something to undo.
    bool ftp_ = false;
};

// Quick Synchronize, "Upload only": the newer and the local-only file are
// uploaded, the identical one is left alone, the remote-only one has no
// row; afterwards the quick settings carry the time of the run.
TEST_F(SynchronizeWindowTest, QuickUploadOnlyShowsPlannedRowsAndUploadsThem)
{
    if (!StartSshd())
        TW_SKIP_WITHOUT_PEER(why_);
    Put(local_ + "/A.txt", "newer local A", 100);
    Put(remote_ + "/A.txt", "old A", 5000);
    Put(local_ + "/B.txt", "only local", 100);
    Put(local_ + "/C.txt", "same", 300);
    Put(remote_ + "/C.txt", "same", 300);
    Put(remote_ + "/D.txt", "only remote", 100);
    VUnknownPointer<SynchronizeConfig> session = Session("QuickSync", 0);
    ASSERT_TRUE(Open(session, true)) << host_.log;

    Shown a = Row("A.txt"), b = Row("B.txt"), c = Row("C.txt"), d = Row("D.txt");
    ASSERT_TRUE(a.found && b.found && c.found) << host_.log;
    // The file exists on the server only, and this direction never copies towards the local
    // folder.
    EXPECT_FALSE(d.found);
    EXPECT_EQ(a.status, "Ready for upload");
    EXPECT_EQ(b.status, "Ready for upload");
    // An identical file keeps its row but has nothing planned, so its status is empty.
    EXPECT_EQ(c.status, "");
    // Both halves come from the files above: age 100 against 5000 for the time, 13 bytes against 5
    // for the size.
    EXPECT_EQ(a.description, "Source is more recent, Target is smaller");
    EXPECT_EQ(b.description, "Source only");
    EXPECT_EQ(a.background, QColor(192, 192, 192));
    EXPECT_EQ(b.background, QColor(192, 192, 192));
    // A replaces an older file: red; B is new on the server: dark blue.
    EXPECT_EQ(a.text, QColor(192, 0, 0));
    EXPECT_EQ(b.text, QColor(0, 0, 128));
    EXPECT_EQ(frame_->findChild<QStatusBar*>()->currentMessage(), "Ready.");
    // The window's own lines go to the application's log under its number.
    EXPECT_NE(host_.log.find("Portage version 9.1.0 (Official Release - June 14, 2016)"), std::string::npos)
        << host_.log;
    EXPECT_NE(host_.log.find(std::string("Synchronize window ") + FormatOperationId(frame_->GetOperationId()).GetString() +
                             std::string(" established.")),
              std::string::npos);
    twtest::UntilShown(frame_);
    twtest::SaveScreenshot(frame_, "synchronize_window_compared");

    // The Status column follows each transfer with its percentage.
    std::vector<std::string> progress;
    // Connected after the comparison, so only changes made by the run are collected. One signal
    // can cover several rows, hence the loop from first to last; the parent is passed on so that
    // rows inside a folder are read correctly too.
    QObject::connect(View()->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r) {
                             std::string text = View()->model()->index(r, 2, from.parent()).data().toString().toStdString();
                             // "Transferring" has 12 characters; the percentage after it is left
                             // for the pattern below to check.
                             if (text.compare(0, 12, "Transferring") == 0)
                                 progress.push_back(text);
                         }
                     });
    EXPECT_TRUE(Enabled(0));
    frame_->Action(0)->trigger();
    // The run is busy as soon as the action returns. Without that, WaitIdle could take the state
    // before the run for its end.
    EXPECT_TRUE(View()->IsBusy());
    ASSERT_TRUE(WaitIdle()) << host_.log;
    EXPECT_EQ(View()->GetLastResult(), 0u) << host_.log;
    EXPECT_EQ(host_.busy, 0);
    // With no text collected the loop below would pass without checking anything.
    ASSERT_FALSE(progress.empty());
    for (const std::string& text : progress)
        EXPECT_TRUE(QRegularExpression("^Transferring \\(\\d{1,3}%\\)$").match(text.c_str()).hasMatch()) << text;
    a = Row("A.txt");
    b = Row("B.txt");
    EXPECT_EQ(a.lastAction, "Uploaded") << host_.log;
    EXPECT_EQ(b.lastAction, "Uploaded");
    // cmp ends with 0 only for equal bytes. C.txt is included to show that the file left alone
    // still matches.
    for (const char* name : {"A.txt", "B.txt", "C.txt"})
        EXPECT_EQ(system(("cmp -s " + Quote(local_ + "/" + name) + " " + Quote(remote_ + "/" + name)).c_str()), 0)
            << name;
    EXPECT_NE(QuickSyncTime(), 0u);
    twtest::SaveScreenshot(frame_, "synchronize_window_after_run");
}

// An exclude filter made on the global options' Filters page and named by
// the profile keeps its files out of the comparison and of the upload.
TEST_F(SynchronizeWindowTest, AFilterMadeOnTheFiltersPageKeepsItsFilesOut)
{
    if (!StartSshd())
        TW_SKIP_WITHOUT_PEER(why_);
    {
        GlobalFilterPage page;
        page.show();
        // Has to be in place before the click on the page's button, which does not return until
        // the modal properties dialog is closed.
        twtest::ModalWatch properties([](QDialog* modal) {
            auto* dialog = qobject_cast<FilterPropertiesDialog*>(modal);
            if (!dialog)
                return;
            auto* name = dialog->findChild<QLineEdit*>("peditFilterNameEdit");
            // Selecting first makes the insert replace whatever name the field was given.
            name->selectAll();
            name->insert("No temp");
            auto* type = dialog->findChild<QComboBox*>("pcomboFilterType");
            type->setCurrentIndex(type->findText("Exclude"));
            dialog->findChild<QLineEdit*>("peditAddFilterCriteria")->setText("*.tmp");
            // Adds the typed pattern to the filter's criteria. The page has a button with the same
            // object name, so each is looked up from its own parent.
            dialog->findChild<QPushButton*>("pbtnAdd")->click();
            dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
        });
        page.findChild<QPushButton*>("pbtnAdd")->click();
        PumpUntil([] { return false; }, 20);
    }
    Put(local_ + "/kept.txt", "kept", 100);
    Put(local_ + "/scratch.tmp", "scratch", 100);
    VUnknownPointer<SynchronizeConfig> session = Session("Filtered", 0);
    // The profile refers to the filter by name only, so this must match the name typed into the
    // dialog.
    session->profile.filter = "No temp";
    ASSERT_TRUE(Open(session, false, "Synchronize")) << host_.log;
    EXPECT_TRUE(Row("kept.txt").found) << host_.log;
    EXPECT_FALSE(Row("scratch.tmp").found);
    frame_->Action(0)->trigger();
    ASSERT_TRUE(WaitIdle()) << host_.log;
    EXPECT_EQ(View()->GetLastResult(), 0u) << host_.log;
    // The remote folder is looked at directly on disk, so the result does not rest on what the
    // window reports.
    struct stat st;
    EXPECT_EQ(stat((remote_ + "/kept.txt").c_str(), &st), 0);
    EXPECT_NE(stat((remote_ + "/scratch.tmp").c_str(), &st), 0) << "left out";
}

// While a comparison runs the log pane takes its lines in batches and the
// status bar paints later: afterwards the pane holds what a pane fed line
// by line holds, in the same order and at the same levels, and the bar
// paints again.
TEST_F(SynchronizeWindowTest, TheLogPaneAndStatusBarCatchUpWhenTheRunEnds)
{
    if (!StartSshd("", 9))
        TW_SKIP_WITHOUT_PEER(why_);
    // file0.txt exists on both sides with different times and sizes, the other nineteen only
    // locally, so the comparison has both kinds to log.
    for (int i = 0; i < 20; ++i)
        Put(local_ + "/file" + std::to_string(i) + ".txt", "local", 100);
    Put(remote_ + "/file0.txt", "old", 5000);
    DebugView mirror(nullptr, nullptr);
    mirror.SetMaxLines(100000);
    // Both panes get the same large limit, so neither drops old lines and the texts can be
    // compared from the first one on. It is set before the window opens.
    scope_.Global().SetNumber("Log Buffer Size", 100000);
    host_.mirror = &mirror;
    VUnknownPointer<SynchronizeConfig> session = Session("Batches", 0);
    ASSERT_TRUE(Open(session, true)) << host_.log;
    // The mirror is a local of this test, while the host lives on until the window is closed in
    // TearDown. Unhooked here, it also stops at the same point as the pane it is compared with.
    host_.mirror = nullptr;
    ASSERT_NE(frame_->GetLogPane(), nullptr);
    std::vector<std::string> shown = PaneTexts(*frame_->GetLogPane()), fed = PaneTexts(mirror);
    // More than the window's own two lines: the comparison's came while busy.
    ASSERT_GT(fed.size(), 2u) << host_.log;
    EXPECT_EQ(shown, fed);
    QStatusBar* bar = frame_->findChild<QStatusBar*>();
    EXPECT_EQ(bar->currentMessage(), "Ready.");
    EXPECT_TRUE(bar->updatesEnabled());
}

// What the toolbar and the context menu offer for a selection.
TEST_F(SynchronizeWindowTest, CommandsFollowTheSelectionAndTheDirection)
{
    if (!StartSshd("Asia/Tokyo"))
        TW_SKIP_WITHOUT_PEER(why_);
    // Exists on the local side only and shows up as "./folder", the name used in the cases below.
    mkdir((local_ + "/folder").c_str(), 0755);
    site_->Own(local_ + "/folder");
    Put(local_ + "/folder/inner.txt", "inside", 100);
    Put(local_ + "/up.txt", "local newer", 100);
    Put(remote_ + "/up.txt", "older", 5000);
    Put(local_ + "/down.txt", "older", 5000);
    Put(remote_ + "/down.txt", "remote newer", 100);
    // Mirror both: one row goes up, one down.
    VUnknownPointer<SynchronizeConfig> session = Session("both", 2);
    ASSERT_TRUE(Open(session, false, "Synchronize - both")) << host_.log;
    ASSERT_TRUE(Row("up.txt").found && Row("down.txt").found) << host_.log;
    // The same red as for an upload that replaces a file: here the older local file would be
    // overwritten.
    EXPECT_EQ(Row("down.txt").text, QColor(192, 0, 0));

    // The three flags are the expected states of actions 1, 2 and 5. In these cases a selection
    // with the folder offers no download, since the server has no such folder, and the properties
    // need exactly one file.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool upload, download, properties;
    };
    // One task: every row has the same upload direction, so a forced copy
    // either way is offered while both sides can give the file.
    const Case cases[] = {
        {"a newer local file", {"up.txt"}, true, true, true},
        {"a newer remote file", {"down.txt"}, true, true, true},
        {"two files", {"up.txt", "down.txt"}, true, true, false},
        {"a folder", {"./folder"}, true, false, false},
        {"a file and a folder", {"up.txt", "./folder"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.rows);
        // Makes sure that every name was found, as Select ignores unknown ones.
        ASSERT_EQ(View()->CurrentSelection().size(), c.rows.size());
        EXPECT_EQ(Enabled(1), c.upload);
        EXPECT_EQ(Enabled(2), c.download);
        EXPECT_EQ(Enabled(5), c.properties);
    }
    // Nothing selected: no row command is offered.
    View()->clearSelection();
    PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(Enabled(1) || Enabled(2) || Enabled(5));
    // The category commands are enabled exactly when "Synchronize All" is.
    std::unique_ptr<QMenu> menu(View()->BuildContextMenu(QPoint(5, 2000)));
    // The point asked for is far below the 420 pixel high window, so it hits no row and gives the
    // menu of the empty area. The seven entries include the separators.
    ASSERT_EQ(menu->actions().size(), 7);
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) {
            EXPECT_EQ(action->isEnabled(), Enabled(0)) << action->text().toStdString();
        }
    // An idle pass with nothing changed walks no rows.
    uint64_t visited = View()->GetRowsVisited();
    frame_->OnFrameworkStateChanged();
    frame_->OnFrameworkStateChanged();
    // Read after both notifications. The count rises by only one afterwards, so the two are merged
    // into a single pass that runs later from the event loop.
    int passes = frame_->IdlePasses();
    PumpUntil([] { return false; }, 30);
    EXPECT_EQ(frame_->IdlePasses(), passes + 1);
    EXPECT_EQ(View()->GetRowsVisited(), visited);

    // Properties of one file: both sides' host, path, size and date.
    Select({"up.txt"});
    SynchronizePropertiesDialog dialog(View()->CurrentSelection().front().second, "Synchronize Item Properties",
                                       nullptr);
    SynchronizeFilePropertiesPage* page = dialog.Page();
    EXPECT_EQ(page->name, "up.txt");
    EXPECT_EQ(page->sourceHost, "<local>");
    // Position 0 means that the text begins with the server's name, followed by a bracket.
    EXPECT_EQ(std::string(page->targetHost.GetString()).find("sshd ["), 0u) << page->targetHost.GetString();
    EXPECT_EQ(page->sourcePath, (local_ + "/up.txt").c_str());
    EXPECT_EQ(page->targetPath, (remote_ + "/up.txt").c_str());
    // "local newer" has 11 characters and "older" has 5, so these sizes also show that source and
    // target are not swapped.
    EXPECT_EQ(page->sourceSize, "11 bytes");
    EXPECT_EQ(page->targetSize, "5 bytes");
    // The server's date is in the session's zone, Tokyo: the remote file's
    // 20:50 UTC reads 05:50 the next morning.
    EXPECT_NE(std::string(page->targetDate.GetString()).find("5:50"), std::string::npos) << page->targetDate.GetString();
    // The check above looks for "5:50", which "20:50" does not contain, so a date left in UTC
    // fails both checks.
    EXPECT_EQ(std::string(page->targetDate.GetString()).find("20:50"), std::string::npos) << page->targetDate.GetString();
    EXPECT_EQ(page->type, "File");
    dialog.resize(420, 460);
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, "synchronize_item_properties");

    // Refresh compares again and comes back to the same rows.
    int rows = View()->RowCount();
    frame_->Action(3)->trigger();
    // Checked straight after the trigger, so that the wait below is for the new comparison and not
    // satisfied by the finished one.
    EXPECT_TRUE(View()->IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(View()->RowCount(), rows);
}

TEST_F(SynchronizeWindowTest, MasterOverwritesDisablesUploadAndDownload)
{
    if (!StartSshd())
        TW_SKIP_WITHOUT_PEER(why_);
    Put(local_ + "/new.txt", "local", 100);
    VUnknownPointer<SynchronizeConfig> session = Session("mirror", 3);
    ASSERT_TRUE(Open(session, false)) << host_.log;
    // The selection matters: without one, upload and download are disabled in any case and the
    // checks would show nothing. The enabled properties action confirms that the row was selected.
    Select({"new.txt"});
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1));
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(Enabled(5));
}

// "Master both" keeps its snapshot in SynchronizeDB/<name>.db; a run the
// user stops reads "Transfer canceled" and leaves the session's time.
class MasterBothTest : public SynchronizeWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter can already be read during construction, and it is needed there because the
    // base class builds the application's scope from this flag.
    MasterBothTest() : SynchronizeWindowTest(std::string(GetParam()) == "ftp") {}
    // vsftpd's login account writes into a folder of its home.
    bool StartVsftpd()
    {
        if (!vsftpd_.Start()) {
            why_ = vsftpd_.why();
            return false;
        }
        // The resolver belongs to the whole process, so it is started only if no earlier test has
        // done so.
        if (!GetProcessResolver())
            StartProcessResolver();
        twtest::RegisterFileClientProtocols();
        RegisterFtpConnections();
        ftp_ = true;
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/vsftpd");
        // The protocol is chosen before the connect configuration is fetched, as the cast further
        // down relies on that being a remote one.
        config->SetTransferProtocolName("FTP");
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(vsftpd_.host().c_str());
        connect->SetPort(uint16_t(vsftpd_.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(vsftpd_.user().c_str());
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        EXPECT_TRUE(database.SaveSession(*config));
        // Replaces the folder made in SetUp, so it has to run before Session or Put use remote_.
        // The process id keeps test programs running at the same time apart.
        remote_ = vsftpd_.home() + "/sync-window-" + std::to_string(getpid());
        system(("rm -rf " + Quote(remote_) + " && mkdir -p " + Quote(remote_) + " && chmod 777 " + Quote(remote_))
                   .c_str());
        // The password is not put into the session; the engine gets it from the command line
        // setting, which the console flag of this fixture makes usable.
        scope_.App().commandLinePassword = vsftpd_.password();
        return true;
    }
    // The base class goes first: it closes the window and ends the queue, so nothing is still
    // writing when the remote folder is removed.
    void TearDown() override
    {
        SynchronizeWindowTest::TearDown();
        if (ftp_)
            system(("rm -rf " + Quote(remote_)).c_str());
    }
    twtest::VsftpdPeer vsftpd_;
};

TEST_P(MasterBothTest, ARunWritesTheSnapshotAndAStoppedRunKeepsTheTime)
{
    std::string sessionPath = ftp_ ? "Work/vsftpd" : "Work/sshd";
    if (!(std::string(GetParam()) == "sftp" ? StartSshd() : StartVsftpd()))
        TW_SKIP_WITHOUT_PEER(why_);
    // Only now does ftp_ tell which server was started, as StartVsftpd sets it.
    sessionPath = ftp_ ? "Work/vsftpd" : "Work/sshd";
    Put(local_ + "/first.txt", "one", 100);
    Put(local_ + "/second.txt", "two", 100);
    VUnknownPointer<SynchronizeConfig> session = Session("both ways", 5, sessionPath.c_str());
    {
        // The session is saved under its name before the run, so that there is a stored profile
        // for the run to put its time in.
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        ASSERT_EQ(database.SaveSynchronizeProfile(*session, 0), kSyncStatusOk);
    }
    ASSERT_TRUE(Open(session, false)) << host_.log;
    frame_->Action(0)->trigger();
    ASSERT_TRUE(WaitIdle()) << host_.log;
    EXPECT_EQ(View()->GetLastResult(), 0u) << host_.log;
    std::string entries = Sql("both ways", "select count(*) from direntries;");
    // Two files were compared, so at least two entries are expected. An error message from sqlite3
    // is turned into 0 by atoi and fails here with its text.
    EXPECT_GE(atoi(entries.c_str()), 2) << entries;
    std::string config = Sql("both ways", "select * from config;");
    EXPECT_NE(config.find("SourcePath"), std::string::npos) << config;
    EXPECT_NE(config.find("TargetPath"), std::string::npos) << config;
    VProfileStore store(nullptr);
    SessionDatabase database(*store.GetRootKey());
    // Loaded from the store and not read from the session object, so the time is known to have
    // been saved.
    VUnknownPointer<SynchronizeConfig> stored(database.LoadSynchronizeProfile("both ways"));
    ASSERT_TRUE(stored);
    FILETIME after = stored->profile.lastSyncTime;
    EXPECT_TRUE(after.dwHighDateTime || after.dwLowDateTime);

    // A second run, stopped as soon as it started.
    std::string big(4 << 20, 'x');
    // 4 << 20 is 4,194,304 bytes, large enough to give the stop a transfer to interrupt.
    Put(local_ + "/big.bin", big, 10);
    // The file was added after the last comparison, so the window needs a refresh before it has a
    // row for it.
    frame_->Action(3)->trigger();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Row("big.bin").found);
    frame_->Action(0)->trigger();
    EXPECT_TRUE(Enabled(4) || View()->IsBusy());
    frame_->Action(4)->trigger();
    ASSERT_TRUE(WaitIdle()) << host_.log;
    // The closing re-comparison replaced the run's result; the row keeps
    // what became of its transfer.
    EXPECT_EQ(Row("big.bin").lastAction, "Transfer canceled") << host_.log;
    stored = VUnknownPointer<SynchronizeConfig>(database.LoadSynchronizeProfile("both ways"));
    ASSERT_TRUE(stored);
    // Both halves are compared with the time of the first run: a stopped run must not count as a
    // completed one.
    EXPECT_EQ(stored->profile.lastSyncTime.dwLowDateTime, after.dwLowDateTime);
    EXPECT_EQ(stored->profile.lastSyncTime.dwHighDateTime, after.dwHighDateTime);
}

INSTANTIATE_TEST_SUITE_P(Servers, MasterBothTest, ::testing::Values("sftp", "ftp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The Tools commands: Quick Synchronize keeps the quick settings or saves
// a session of the database, and Synchronize opens the chosen one.
TEST_F(SynchronizeWindowTest, ToolsCommandsOpenTheWindowOnTheEditedSession)
{
    if (!StartSshd())
        TW_SKIP_WITHOUT_PEER(why_);
    Put(local_ + "/new.txt", "local", 100);
    std::string local = local_, remote = remote_;
    uint8_t keepQuick = 1;
    // Takes the place of the session properties dialog. It fills in the paths and reports through
    // quick whether to keep the quick settings or to save the session as "saved". keepQuick is
    // captured by reference, so changing it below changes the second call.
    SetSessionPropertiesRunner([&](SynchronizeConfig& c, uint8_t& quick, bool, bool, const char* title, QWidget*) {
        EXPECT_STREQ(title, "Quick Synchronize");
        c.profile.SetPaths(local.c_str(), "Work/sshd", remote.c_str(), true, 0);
        quick = keepQuick;
        if (!quick)
            c.SetName("saved");
        return 1;
    });
    frame_ = RunQuickSynchronize(&host_, nullptr);
    ASSERT_TRUE(frame_);
    EXPECT_EQ(frame_->windowTitle(), "Quick Synchronize");
    ASSERT_TRUE(WaitIdle()) << host_.log;
    EXPECT_EQ(Row("new.txt").status, "Ready for upload");
    VString storedLocal, session, storedRemote;
    bool recurse = false;
    // Starts at -1, so that the 0 expected below can only come from GetPaths.
    int direction = -1;
    scope_.Global().GetQuickSync().GetPaths(storedLocal, session, storedRemote, recurse, direction);
    EXPECT_EQ(storedLocal, local.c_str());
    EXPECT_EQ(direction, 0);
    frame_->close();
    // Closing deletes the window later from the event loop, so the next one is opened only after
    // the pointer has become null.
    PumpUntil([&] { return frame_.isNull(); }, 1000);

    keepQuick = 0;
    frame_ = RunQuickSynchronize(&host_, nullptr);
    ASSERT_TRUE(frame_);
    ASSERT_TRUE(WaitIdle());
    frame_->close();
    PumpUntil([&] { return frame_.isNull(); }, 1000);
    {
        VProfileStore store(nullptr);
        SessionDatabase database(*store.GetRootKey());
        EXPECT_TRUE(database.SynchronizeProfileExists("saved"));
    }
    // Installed before the command runs, because the command waits in its modal dialog. Exactly
    // one session is listed: the run with the quick settings must not have saved one.
    twtest::ModalWatch watch([](QDialog* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>("ptreeSyncSessions");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        static_cast<SynchronizeDatabaseDialog*>(dialog)->OnOK();
    });
    frame_ = RunSynchronizeFromDatabase(&host_, nullptr);
    ASSERT_TRUE(frame_);
    EXPECT_EQ(frame_->windowTitle(), "Synchronize - saved");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Row("new.txt").found);
    // The first runner refers to locals of this test and stays installed beyond it, so it is
    // replaced by one that captures nothing.
    SetSessionPropertiesRunner([](SynchronizeConfig&, uint8_t&, bool, bool, const char*, QWidget*) { return 2; });
}

// The layout in "Synchronize ExplorerFrame State" and the placement.
TEST_F(SynchronizeWindowTest, LayoutFollowsTheSavedListHeight)
{
    // The third number in stored is the list height: 0 opens without the log pane and -1 gives the
    // default split. In storedAfter, -1 is the value expected when the window closes without its
    // log pane.
    struct Case {
        const char* name;
        const char* stored;
        bool tabbed;
        bool logShown;
        bool hideBeforeClose;
        int storedAfter;   // -2: the list height as shown
    };
    const Case cases[] = {
        {"height 0 opens without the log pane", "1,0,0", false, false, false, -1},
        {"default split", "1,0,-1", false, true, false, -2},
        {"closed with the log pane hidden", "1,0,-1", false, true, true, -1},
        {"tabbed: no placement", "1,0,200", true, true, false, -2},
    };
    const char* placementName = "Synchronize Window Placement";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the window is created, which takes its layout from this setting.
        scope_.Global().SetText("Synchronize ExplorerFrame State", c.stored);
        VWindowPlacement before{};
        bool hadPlacement = scope_.Global().GetPlacement(placementName, before);
        host_.tabbed = c.tabbed;
        frame_ = new SynchronizeFrame(&host_, nullptr);
        frame_->resize(600, 400);
        frame_->show();
        PumpUntil([] { return false; }, 20);
        EXPECT_EQ(frame_->IsLogShown(), c.logShown);
        EXPECT_EQ(frame_->GetLogPane() != nullptr, c.logShown);
        if (c.logShown && std::string(c.stored) == "1,0,-1") {
            int total = frame_->GetPaneSize(0) + frame_->GetPaneSize(1);
            // The list gets three quarters by default, for example 300 of 400 pixels. Two pixels
            // are allowed for rounding.
            EXPECT_NEAR(frame_->GetPaneSize(0), total * 3 / 4, 2);
            twtest::SaveScreenshot(frame_, "synchronize_window_with_log");
        }
        if (!c.logShown)
            twtest::SaveScreenshot(frame_, "synchronize_window_without_log");
        // OnViewLog is a toggle, so here it hides the pane that was just shown.
        if (c.hideBeforeClose)
            frame_->OnViewLog();
        // Measured after the toggle and before closing, as the window is gone by the time the
        // stored value is compared.
        int listHeight = frame_->GetPaneSize(0);
        frame_->close();
        // The state and the placement are checked only after the window has been deleted.
        PumpUntil([&] { return frame_.isNull(); }, 1000);
        VProfileExplorerFrameState state;
        state.SetText(scope_.Global().GetText("Synchronize ExplorerFrame State").GetString());
        EXPECT_EQ(state.GetThirdValue(), c.storedAfter == -2 ? listHeight : c.storedAfter);
        VWindowPlacement after{};
        bool hasPlacement = scope_.Global().GetPlacement(placementName, after);
        // A tabbed window must leave the stored placement as it was. The untabbed cases before it
        // have stored one, which is what makes the comparison possible.
        if (c.tabbed && hadPlacement) {
            EXPECT_FALSE(before != after);
        }
        if (!c.tabbed) {
            EXPECT_TRUE(hasPlacement && after.right > after.left);
        }
    }
    // Toggling the log pane back on after a height-0 start.
    scope_.Global().SetText("Synchronize ExplorerFrame State", "1,0,0");
    frame_ = new SynchronizeFrame(&host_, nullptr);
    frame_->show();
    PumpUntil([] { return false; }, 20);
    ASSERT_FALSE(frame_->IsLogShown());
    // The pane was never created in this window, so the toggle has to build it as well as show it.
    frame_->OnViewLog();
    EXPECT_TRUE(frame_->IsLogShown());
    EXPECT_NE(frame_->GetLogPane(), nullptr);
}

TEST(SynchronizeListState, FewerThanFourColumnsGiveTheDefaultColumns)
{
    struct Case {
        const char* name;
        const char* text;
        // -1 stands for a default width. With three columns the widths in the text are dropped, so
        // 100 is not taken, but its sort order 2 is kept; an empty text gives order 1.
        int width0;
        int sortOrder;
    };
    // The fifth number is the column count, followed by three numbers per column beginning with
    // the width. In the last text that is 4 and then 120, the width expected for column 0.
    const Case cases[] = {
        {"empty", "", -1, 1},
        {"three columns", "1,2,0,1,3,100,1,0,100,1,1,100,1,2", -1, 2},
        {"four columns", "1,2,0,1,4,120,1,0,80,1,1,60,1,2,40,1,3", 120, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SynchronizeListState state = ReadSynchronizeListState(c.text);
        EXPECT_EQ(state.widths[0], c.width0);
        EXPECT_EQ(state.sortOrder, c.sortOrder);
    }
    // Written and read back, the last column still has its width of 40. Had the writer put out
    // fewer than four columns, the reader would have answered with the default.
    SynchronizeListState state = ReadSynchronizeListState("1,2,0,1,4,120,1,0,80,1,1,60,1,2,40,1,3");
    EXPECT_EQ(ReadSynchronizeListState(WriteSynchronizeListState(state).GetString()).widths[3], 40);
}

// The unit changes exactly at 1024. From there on the exact count follows with grouped digits: 5
// << 20 is 5,242,880 bytes, or 5.0 MB.
TEST(SynchronizeFileProperties, SizeTexts)
{
    EXPECT_EQ(SynchronizeFilePropertiesPageBase::SizeText(1023), "1023 bytes");
    EXPECT_EQ(SynchronizeFilePropertiesPageBase::SizeText(1024), "1.0 KB (1,024 bytes)");
    EXPECT_EQ(SynchronizeFilePropertiesPageBase::SizeText(5 << 20), "5.0 MB (5,242,880 bytes)");
}

}  // namespace

namespace {

// The same windows on a real X server, their screenshots checked.
TEST(SynchronizeWindowUnderXvfb, ShowsTheComparedRowsAndBothLayouts)
{
    // The first argument is a test filter with patterns separated by colons. The list names the
    // pictures those tests save, so a renamed test or screenshot has to be changed here too.
    twtest::RunScreenshotsUnderXvfb(
        "SynchronizeWindowTest.QuickUploadOnly*:SynchronizeWindowTest.LayoutFollows*:"
        "SynchronizeWindowTest.CommandsFollow*",
        {"synchronize_window_compared", "synchronize_window_after_run", "synchronize_window_with_log",
         "synchronize_window_without_log", "synchronize_item_properties"});
}

}  // namespace
