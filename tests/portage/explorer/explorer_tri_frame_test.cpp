// The session window on a live server: the folder in the tree and the list,
// the log pane under them at three quarters of the height, browsing by
// double click and "..", the pane switched off and on, the layout written
// on close; renames typed into the list (F2, a slow click, Escape, a name
// the server refuses); the lock of an encrypted session; which window the
// application hears is active; over SFTP against sshd and over FTP against
// vsftpd. Under Xvfb: screenshots of the window shown as a
// window and as a tab, and of a rename in progress.
#include "portage/explorer/explorer_tri_frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/ftp/ftp_connection_fixture.h"
#include "../../options/screenshot_support.h"
#include "../documents/quiet_local_document.h"
#include "../documents/sshd_document_fixture.h"
#include "explorer_test_host.h"
#include "list_input.h"
#include "portage/explorer/window_toolbar.h"
#include "portage/views/debug_view.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"
#include "net/tls_context.h"

namespace {

using twtest::CellRect;
using twtest::OpenEditor;
using twtest::RenameByF2;
using twtest::ScriptedRemoteDocument;

// Texts of the name column in the order the list shows them, the ".." row included, so comparing
// the result checks the sorting as well as the names.
std::vector<std::string> ListRows(ExplorerListView* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->GetRowCount(); i++)
        out.push_back(list->model()->index(i, 0).data().toString().toStdString());
    return out;
}

// OnActivate() takes no row, so the row is handed over through the selection, which is cleared
// first to leave just this one selected. A missing name records a failure without stopping the
// test; the caller's next wait then runs against an unchanged list.
void ActivateRow(ExplorerListView* list, const std::string& name)
{
    for (int i = 0; i < list->GetRowCount(); i++)
        if (list->model()->index(i, 0).data().toString().toStdString() == name) {
            list->clearSelection();
            list->SetRowSelected(list->GetRowAt(i), true);
            list->OnActivate();
            return;
        }
    ADD_FAILURE() << "no row " << name;
}

// Gives an empty string for a null tree as well as for a tree without a selected folder, so a
// comparison with a folder name fails cleanly instead of dereferencing null.
std::string SelectedNode(ExplorerTreeView* tree)
{
    FileAttributes* folder = tree ? tree->GetSelectedFolder() : nullptr;
    return folder ? folder->GetName() : "";
}

bool LockShown(ExplorerFrame* frame)
{
    auto* lock = frame->findChild<QLabel*>("LockLabel");
    // The label counts as a lock only when it holds a picture. isVisibleTo(frame) asks whether the
    // label would show if the frame did, so a frame that is itself hidden does not change the
    // answer.
    return lock && !lock->pixmap(Qt::ReturnByValue).isNull() && lock->isVisibleTo(frame);
}

// The checks both servers share, on a window that shows `folder`.
void ExpectWindowShowsFolder(ExplorerTriFrame* frame, const std::string& folder,
                             const std::vector<std::string>& rows, bool encrypted)
{
    EXPECT_FALSE(frame->IsLocalWindow());
    EXPECT_EQ(LockShown(frame), encrypted);
    EXPECT_EQ(ListRows(frame->GetListView()), rows);
    EXPECT_EQ(SelectedNode(frame->GetTreeView()), folder);
    // An ASSERT here leaves this helper only; the calling test goes on with its next line.
    ASSERT_NE(frame->GetLogView(), nullptr);
    EXPECT_TRUE(frame->GetLogView()->HasLines());
    // No stored place the window can hold: the upper part has three quarters.
    QSplitter* log = frame->GetLogSplitter();
    ASSERT_NE(log, nullptr);
    int height = log->height();
    // The handle takes its share of the height, so the upper part cannot be exactly three
    // quarters. With a height of 400 the expected value is 300, give or take the handle's width
    // and one pixel of rounding.
    EXPECT_NEAR(log->sizes().value(0), height * 3 / 4, log->handleWidth() + 1);
    EXPECT_EQ(log->widget(0), frame->GetTreeSplitter());
    EXPECT_EQ(log->widget(1), frame->GetLogView());
}

// Overwrites the rectangle and show command of a placement that can already be read under that
// name; the remaining fields keep what GetPlacement() returned. Call it before the window is made,
// since the stored place is what the window opens at.
void StorePlacement(twtest::EngineAppScope& scope, const char* name, QRect rect)
{
    VWindowPlacement stored;
    ASSERT_TRUE(scope.Global().GetPlacement(name, stored));
    stored.showCommand = 1;
    stored.left = rect.left();
    stored.top = rect.top();
    // QRect::right() and bottom() name the last pixel inside, while the placement stores the edge
    // just past it. QRect(20, 30, 600, 500) has right() 619 and bottom() 529, and is stored as 620
    // and 530.
    stored.right = rect.right() + 1;
    stored.bottom = rect.bottom() + 1;
    scope.Global().SetPlacement(name, stored);
}

class ExplorerTriFrameSftp : public twtest::SshdDocumentTest {
protected:
    void TearDown() override
    {
        // The window goes before the base fixture's teardown. The QPointer turns null when a test
        // has already destroyed the window, so it is not deleted twice.
        if (window)
            delete window.data();
        SshdDocumentTest::TearDown();
    }
    // Makes the window inside the callback that receives the new document, then waits for the
    // first listing. A null window afterwards means the callback did not produce one. As with any
    // ASSERT in a helper, a failure returns to the test, which carries on.
    void OpenWindow(const std::string& initial, bool flat = false, const char* protocol = "SFTP")
    {
        ExplorerFrame::ResetCascade();
        Open(protocol, initial, [this, flat](ScriptedRemoteDocument* doc) {
            // Set before the frame is built, so the frame finds the session already flat when it
            // decides about its tree.
            if (flat)
                doc->GetSession()->SetDirectoryTreeDetectionDisabled(true, false);
            window = NewExplorerTriFrame(doc, &host);
        });
        ASSERT_FALSE(window.isNull());
        ASSERT_TRUE(WaitListed()) << view->LastStatus();
    }
    // At its stored place in a main window of that size, which is active.
    void OpenActiveWindow(QSize main, QRect placement)
    {
        // Main window size and placement come first because the frame takes its geometry while it
        // is being opened. Activation comes last and is waited for: keyboard focus lands only in
        // an active window, and the rename editor depends on it.
        host.window.resize(main);
        StorePlacement(scope, "RemoteFrame Window Size", placement);
        OpenWindow(tree);
        host.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    }
    bool WaitForRows(const std::vector<std::string>& rows)
    {
        // Both conditions are needed: the rows may already match while the document is still busy,
        // and an idle document may still show the previous folder. The rows must match in full and
        // in order.
        return twtest::PumpUntil(
            [&] { return document->GetOperation() == 0 && ListRows(window->GetListView()) == rows; }, 60000);
    }
    // The listing as shown without dot files. The last name is UTF-8 written as bytes, "ünï.txt";
    // the hex escapes end where they should because neither "n" nor "." is a hex digit.
    const std::vector<std::string> treeRows{"..",      "locked",    "sub",     "thousand",
                                            "to-file", "to-folder", "a b.txt", "\xc3\xbcn\xc3\xaf.txt"};

    twtest::ExplorerHost host;
    QPointer<ExplorerTriFrame> window;
};

TEST_F(ExplorerTriFrameSftp, ShowsTheFolderInTreeListAndLogAndBrowsesByDoubleClickAndParent)
{
    START_OR_SKIP();
    OpenWindow(tree);
    EXPECT_EQ(window->windowTitle().toStdString(), "work");
    EXPECT_EQ(window->size(), QSize(400, 300));
    ExpectWindowShowsFolder(window, "tree", treeRows, true);
    EXPECT_EQ(host.area->AllSubWindows().size(), 1);

    ActivateRow(window->GetListView(), "sub");
    ASSERT_TRUE(WaitForRows({"..", "inner"})) << view->LastStatus();
    EXPECT_EQ(SelectedNode(window->GetTreeView()), "sub");
    // The ".." row is not counted: two rows, one entry.
    EXPECT_EQ(window->GetStatusBar()->currentMessage().toStdString(), "1 entry");

    window->OnFileCDUp();
    ASSERT_TRUE(WaitForRows(treeRows));

    // All Files: the dot file comes from the cache, no server listing.
    size_t before = Mark();
    window->OnViewAllFiles();
    std::vector<std::string> all = treeRows;
    // Index 6 is the place of "a b.txt", so ".profile" is expected right after "to-folder" and
    // ahead of the other file names.
    all.insert(all.begin() + 6, ".profile");
    ASSERT_TRUE(WaitForRows(all));
    EXPECT_EQ(view->Sequence({kHintListingStep}, before),
              (std::vector<std::string>{"9.1", "9.2", "9.3", "9.4", "9.5"}));
    // Nine rows now, less "..", make eight.
    EXPECT_EQ(window->GetStatusBar()->currentMessage().toStdString(), "8 entries");
    // The streamed boxes[0] is evaluated only when the check fails, which is when there is a box
    // to read; the same form is used throughout these tests.
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}


TEST_F(ExplorerTriFrameSftp, TheLogPaneGoesOffAndBackAtItsPlaceAndTheLayoutIsWrittenOnClose)
{
    START_OR_SKIP();
    // The flag and the placement are stored before the window opens, because both are read then.
    scope.Global().SetFlag("Display Log", true);
    StorePlacement(scope, "RemoteFrame Window Size", QRect(20, 30, 600, 500));
    OpenWindow(tree);
    EXPECT_EQ(window->geometry(), QRect(20, 30, 600, 500));
    // Columns share the list's width in the stored size, beside the tree;
    // the Name column has two shares.
    ExplorerListView* list = window->GetListView();
    // Integer arithmetic with two pixels of slack: a client width of 452 gives 904 / 5 = 180, so
    // 178 to 182 pass.
    EXPECT_NEAR(list->header()->sectionSize(0), 2 * list->GetClientWidth() / 5, 2);
    EXPECT_GT(list->GetClientWidth(), 300);
    window->GetLogSplitter()->setSizes({250, 100});
    // setSizes() scales its numbers to the height the splitter really has, so the resulting place
    // is read back rather than taken to be 250.
    int upper = window->GetLogSplitter()->sizes().value(0);

    // Switching the pane off removes its splitter too, and the tree splitter moves up to be a
    // direct child of the content widget. The pane's place must be saved at this moment, since
    // there is no splitter left to ask later.
    window->OnViewLog();
    EXPECT_EQ(window->GetLogView(), nullptr);
    EXPECT_EQ(window->GetLogSplitter(), nullptr);
    EXPECT_FALSE(scope.Global().GetFlag("Display Log"));
    EXPECT_EQ(window->GetTreeSplitter()->parentWidget(), window->GetContentWidget());
    ExplorerFrameLayout saved = ExplorerFrameLayout::Parse(scope.Global().GetText("Remote ExplorerFrame State").GetString(), {});
    EXPECT_EQ(saved.logPosition, upper);

    window->OnViewLog();
    ASSERT_NE(window->GetLogSplitter(), nullptr);
    EXPECT_TRUE(scope.Global().GetFlag("Display Log"));
    // A new splitter was built, so an equal size shows that the saved place was applied to it.
    EXPECT_EQ(window->GetLogSplitter()->sizes().value(0), upper);

    // The tree off and on again keeps the log pane under the list.
    window->ShowTree(false);
    EXPECT_EQ(window->GetLogSplitter()->widget(0), window->GetListView());
    window->ShowTree(true);
    EXPECT_EQ(window->GetLogSplitter()->widget(0), window->GetTreeSplitter());
    EXPECT_EQ(SelectedNode(window->GetTreeView()), "tree");

    // Both splitters are moved again so that the numbers checked after closing cannot be the ones
    // saved when the pane was switched off.
    window->GetTreeSplitter()->setSizes({150, 400});
    int width = window->GetTreeSplitter()->sizes().value(0);
    window->GetLogSplitter()->setSizes({200, 150});
    upper = window->GetLogSplitter()->sizes().value(0);
    // Queued ahead of close(), which asks its question before it returns. Comparing the whole
    // vector of boxes below also shows that nothing else was asked.
    document->answers.push_back(kResultYes);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(document->boxes, std::vector<std::string>{"Do you want to close the connection for work?"});
    VWindowPlacement placement;
    ASSERT_TRUE(scope.Global().GetPlacement("RemoteFrame Window Size", placement));
    // The reverse of the conversion in StorePlacement: the stored edges lie one pixel past the
    // last one, which is what this QRect constructor expects.
    EXPECT_EQ(QRect(QPoint(placement.left, placement.top), QPoint(placement.right - 1, placement.bottom - 1)),
              QRect(20, 30, 600, 500));
    saved = ExplorerFrameLayout::Parse(scope.Global().GetText("Remote ExplorerFrame State").GetString(), {});
    EXPECT_EQ(saved.statusBar, 1);
    EXPECT_EQ(saved.logPosition, upper);
    EXPECT_EQ(saved.treeWidth, width);
}

TEST_F(ExplorerTriFrameSftp, AFlatSessionNeverShowsATreeAndBrowsesByName)
{
    START_OR_SKIP();
    OpenWindow(tree, true);
    EXPECT_FALSE(window->HasTreeView());
    // Asking for the hierarchy must have no effect on a flat session.
    window->OnViewHierarchy();
    EXPECT_FALSE(window->HasTreeView());
    ASSERT_NE(window->GetLogSplitter(), nullptr);
    EXPECT_EQ(window->GetLogSplitter()->widget(0), window->GetListView());
    std::vector<std::string> rows = ListRows(window->GetListView());
    // A leading ".." is optional here and is skipped if present. The emptiness test comes first,
    // so an empty list yields an empty vector and a failed comparison instead of a read of
    // rows[0].
    EXPECT_EQ(std::vector<std::string>(rows.begin() + (rows.empty() || rows[0] != ".." ? 0 : 1), rows.end()),
              std::vector<std::string>(treeRows.begin() + 1, treeRows.end()));
    ActivateRow(window->GetListView(), "sub");
    // Waits for the one name rather than for exact rows, because this test leaves open whether
    // ".." is listed.
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            std::vector<std::string> now = ListRows(window->GetListView());
            return document->GetOperation() == 0 && std::count(now.begin(), now.end(), "inner") == 1;
        },
        60000));
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}

// True for exactly one row of that name; a duplicate gives false just as a missing row does.
bool HasRow(ExplorerListView* list, const std::string& name)
{
    std::vector<std::string> rows = ListRows(list);
    return std::count(rows.begin(), rows.end(), name) == 1;
}

// Looks at the disk directly, which works because the server's folder is on this machine. access()
// follows symbolic links, so a link with no target counts as absent.
bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

TEST_F(ExplorerTriFrameSftp, RenamesTypedIntoTheListGoToTheServerAndARefusedOneKeepsTheRow)
{
    START_OR_SKIP();
    // Tall enough that every row is in sight.
    OpenActiveWindow(QSize(900, 700), QRect(0, 0, 800, 600));
    ExplorerListView* list = window->GetListView();
    // The cases run in order on one window and build on each other: the last one renames
    // "renamed.txt", which the third one created. The two that must leave the file alone come
    // first.
    struct Case {
        const char* what;
        const char* row;
        const char* typed;
        Qt::Key end;
        bool renamed;
        const char* box;   // the message's first line, or none
    } cases[] = {
        {"Escape", "a b.txt", "never.txt", Qt::Key_Escape, false, nullptr},
        {"into a folder the server lacks", "a b.txt", "missing/x.txt", Qt::Key_Return, false,
         "Rename operation failed."},
        {"a new name", "a b.txt", "renamed.txt", Qt::Key_Return, true, nullptr},
        {"into an existing folder", "renamed.txt", "sub/moved.txt", Qt::Key_Return, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document->boxes.clear();
        QLineEdit* editor = RenameByF2(list, c.row);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text().toStdString(), c.row);
        // Typing replaces the selection, so the whole old name goes, whatever part of it the
        // editor had selected on opening.
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, c.end);
        std::string typed = c.typed;
        // The last part of the typed path: "missing/x.txt" has its slash at 7 and gives "x.txt".
        // Without a slash rfind() returns npos, and npos + 1 wraps to 0, which keeps the whole
        // name.
        std::string shown = typed.substr(typed.rfind('/') + 1);
        ASSERT_TRUE(twtest::PumpUntil(
            [&] {
                if (document->GetOperation() != 0 || OpenEditor(list) != nullptr)
                    return false;
                // A name with a slash moves the file out of the shown folder, so there only the
                // old row's disappearance is awaited; a plain new name must also turn up as a row.
                if (c.renamed)
                    return !HasRow(list, c.row) && (typed.find('/') != std::string::npos || HasRow(list, shown));
                // A refusal is over once its message has come. Escape has no message, so an idle
                // document and a closed editor are enough, and the short timeout suffices.
                return c.box == nullptr || !document->boxes.empty();
            },
            c.renamed || c.box ? 60000 : 300))
            << view->LastStatus();
        EXPECT_EQ(Exists(tree + "/" + c.row), !c.renamed);
        EXPECT_EQ(Exists(tree + "/" + typed), c.renamed);
        if (!c.renamed) {
            EXPECT_TRUE(HasRow(list, c.row));
            EXPECT_FALSE(HasRow(list, shown));
        }
        if (c.box) {
            ASSERT_EQ(document->boxes.size(), 1u);
            // rfind() from position 0 can match only at the start, so this is a prefix test; the
            // message may continue after its first line.
            EXPECT_EQ(document->boxes[0].rfind(c.box, 0), 0u) << document->boxes[0];
        } else {
            EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
        }
    }

    // A second, slow click on the selected row edits its name too.
    std::string name = "\xc3\xbcn\xc3\xaf.txt";
    // Without a selection the first click merely selects the row, and the second is the one that
    // finds it selected.
    list->clearSelection();
    QPoint at = CellRect(list, name, 0).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // An edit started by this first click would open once the double-click
    // time has passed, so the time itself is waited out.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(OpenEditor(list), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(twtest::PumpUntil([&] { return OpenEditor(list) != nullptr; }, 5000));
    EXPECT_EQ(OpenEditor(list)->text().toStdString(), name);
    QTest::keyClick(OpenEditor(list), Qt::Key_Escape);
    EXPECT_TRUE(Exists(tree + "/" + name));
}

TEST_F(ExplorerTriFrameSftp, TheLockShowsWhileTheEncryptedSessionIsConnected)
{
    START_OR_SKIP();
    // Both protocols run in one test, so each round has to take apart what OpenWindow() built.
    for (const char* protocol : {"SFTP", "SCP"}) {
        SCOPED_TRACE(protocol);
        OpenWindow(tree, false, protocol);
        EXPECT_TRUE(LockShown(window));
        // The user's disconnect asks first ("Show Confirm Disconnect Dialog").
        document->answers.push_back(kResultYes);
        document->DisconnectByUser();
        // The connection's end and the lock's disappearance are awaited together, as the label may
        // follow the document's state a little later.
        ASSERT_TRUE(twtest::PumpUntil([&] { return !document->IsConnected() && !LockShown(window); }, 30000));
        ASSERT_EQ(document->boxes.size(), 1u);
        EXPECT_EQ(document->boxes[0].rfind("Do you want to close the connection for ", 0), 0u) << document->boxes[0];
        // The window is deleted while its document still exists. The fresh document of the next
        // round starts with no boxes, which the count of one above relies on.
        delete window.data();
        view.reset();
        document.reset();
    }
}

TEST_F(ExplorerTriFrameSftp, TheFocusedViewTellsTheApplicationWhichWindowIsActive)
{
    START_OR_SKIP();
    VUnknownPointer<GuiAppBase> app(new GuiAppBase);
    // Set before the windows exist, so they find the application from the start. The host holds a
    // plain pointer.
    host.app = app.Get();
    OpenWindow(tree);
    // A subfolder, so that the local window also has a ".." row to click.
    scope.Global().SetText("Initial Local Folder", (tree + "/sub").c_str());
    auto* local = new twtest::QuietLocalDocument(nullptr, nullptr);
    QPointer<ExplorerFrame> localWindow = NewExplorerFrame(local, &host);
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));

    // Clicks that change nothing: on "..", and on the tree's selected node.
    auto clickParentRow = [](ExplorerFrame* frame) {
        ExplorerListView* list = frame->GetListView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(list, "..", 0).center());
    };
    uint32_t session = document->GetSessionId();
    ASSERT_NE(session, 0u);
    clickParentRow(window);
    EXPECT_TRUE(window->GetListView()->hasFocus());
    EXPECT_EQ(app->GetActiveSessionId(), session);
    EXPECT_FALSE(app->IsLocalWindowActive());

    // The count so far, since the click in the session window may have raised it already.
    int told = host.viewFocused;
    clickParentRow(localWindow);
    EXPECT_TRUE(localWindow->GetListView()->hasFocus());
    EXPECT_TRUE(app->IsLocalWindowActive());
    // The session focused last stays the one the application knows.
    EXPECT_EQ(app->GetActiveSessionId(), session);
    EXPECT_GT(host.viewFocused, told);

    // From here on this pointer hides the fixture's path of the same name.
    ExplorerTreeView* tree = window->GetTreeView();
    ASSERT_NE(tree, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(tree->currentIndex()).center());
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_FALSE(app->IsLocalWindowActive());
    EXPECT_EQ(window->GetActiveView(), tree);

    // This test owns the local window and its document, and deletes them in that order.
    delete localWindow.data();
    delete local;
    // The host outlives this test body, while `app` releases its reference at the closing brace;
    // the session window is destroyed later still, in TearDown.
    host.app = nullptr;
}

// The same window over FTP against vsftpd, plain and with explicit TLS:
// the server's listing in the list and the tree, the FTP dialogue in the
// log pane, the lock only on the encrypted session.
class ExplorerTriFrameFtp : private twtest::WidgetsFirst,
                            public ftptest::ConnectionFixture,
                            public ::testing::WithParamInterface<twtest::FtpsMode> {
protected:
    void TearDown() override
    {
        // The path set by Start() is not tied to this fixture, so it is withdrawn for the tests
        // that follow.
        SetTrustedRootsPath(nullptr);
        if (window)
            delete window.data();
        document.reset();
        // The condition is never true, so this simply runs the event loop for 100 ms, giving
        // pending events their turn before the folder is removed.
        twtest::PumpUntil([] { return false; }, 100);
        // Empty when Start() gave up before choosing a folder; there is nothing to remove then.
        if (!folder.empty())
            twtest::RemoveTree(folder);
        ConnectionFixture::TearDown();
    }
    // Prepares server, trust and folder before anything connects. On false, `why` holds the reason
    // with which the test is skipped.
    bool Start()
    {
        scope_.App().programName = "Portage";
        scope_.App().version = "9.1.0";
        scope_.Global().SetNumber("Retry Attempts", 0);
        if (!peer.Start()) {
            why = peer.why();
            return false;
        }
        if (GetParam() != twtest::FtpsMode::kNone) {
            std::string trusted = roots.path() + "/trusted";
            if (!peer.MakeTrustedRoots(trusted, why))
                return false;
            SetTrustedRootsPath(trusted.c_str());
        }
        // The process id keeps test processes running side by side out of each other's folders;
        // whatever an earlier process with the same id left is removed next.
        folder = peer.home() + "/window-" + std::to_string(getpid());
        twtest::RemoveTree(folder);
        // mkdir() makes one level at a time, so parents come first; the empty string stands for
        // the folder itself.
        for (const char* sub : {"", "/docs", "/docs/old"})
            mkdir((folder + sub).c_str(), 0755);
        twtest::RunProcess({"touch", folder + "/readme.txt", folder + "/docs/plan.txt"});
        // Comes after the files are made, so the recursive change of owner reaches them too.
        twtest::RunProcess({"chown", "-R", peer.user(), folder});
        return true;
    }

    twtest::VsftpdPeer peer{GetParam()};
    twtest::TempDir roots{"window-roots"};
    twtest::ExplorerHost host;
    std::unique_ptr<ScriptedRemoteDocument> document;
    QPointer<ExplorerTriFrame> window;
    std::string folder;
    std::string why;
};

TEST_P(ExplorerTriFrameFtp, ShowsTheServersListingAndTheDialogueInTheLogPane)
{
    if (!Start())
        TW_SKIP_WITHOUT_PEER(why);
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath("Work/vsftpd-window");
    config->SetSessionName("files");
    bool encrypted = GetParam() != twtest::FtpsMode::kNone;
    config->SetTransferProtocolName(encrypted ? "FTP/SSL (explicit)" : "FTP");
    IConnectConfig* connect = config->GetTransferConnectConfig();
    ASSERT_NE(connect, nullptr);
    connect->SetHostName("127.0.0.1");
    connect->SetPort(uint16_t(peer.port()));
    // The cast is unchecked: it relies on the transfer configuration of the FTP protocols chosen
    // above being a RemoteConnectConfig.
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer.user().c_str());
    config->SetInitialRemoteDirectory(folder.c_str());
    document = std::make_unique<ScriptedRemoteDocument>(nullptr, nullptr, config.Get());
    ASSERT_NE(document->GetSession(), nullptr);
    // The password must be in the session before OpenSessionWindow() starts connecting, and the
    // frame must exist by then to receive the listing.
    document->GetSession()->SetPassword(peer.password().c_str());
    ASSERT_TRUE(document->OnNewDocument());
    window = NewExplorerTriFrame(document.get(), &host);
    ASSERT_TRUE(document->OpenSessionWindow("files"));
    ExplorerListView* list = window->GetListView();
    // Three rows are "..", "docs" and "readme.txt"; the contents of "docs" belong to the next
    // level.
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return document->GetOperation() == 0 && ListRows(list).size() == 3; }, 60000))
        << (document->boxes.empty() ? "" : document->boxes[0]);
    // The tree names a node by its last path part, so "/home/u/window-1234" is expected as
    // "window-1234".
    ExpectWindowShowsFolder(window, folder.substr(folder.rfind('/') + 1), {"..", "docs", "readme.txt"}, encrypted);
    EXPECT_EQ(window->GetToolBar()->AddressBox()->currentText().toStdString(), folder);

    ActivateRow(list, "docs");
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return document->GetOperation() == 0 && ListRows(list) == std::vector<std::string>{"..", "old", "plan.txt"}; },
        60000));
    EXPECT_EQ(SelectedNode(window->GetTreeView()), "docs");
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores; a mode added here needs such a name.
INSTANTIATE_TEST_SUITE_P(Modes, ExplorerTriFrameFtp,
                         ::testing::Values(twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             return std::string(twtest::FtpsModeName(info.param));
                         });

// Run under Xvfb by the test below.
TEST_F(ExplorerTriFrameSftp, DISABLED_Screenshots)
{
    START_OR_SKIP();
    OpenActiveWindow(QSize(900, 620), QRect(10, 10, 760, 540));
    twtest::UntilShown(&host.window);
    twtest::SaveScreenshot(&host.window, "explorer_session_window");

    // A rename in progress, the lock in the status bar's corner.
    ExplorerListView* list = window->GetListView();
    QLineEdit* editor = RenameByF2(list, "a b.txt");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "a b (draft).txt");
    twtest::UntilShown(&host.window);
    twtest::SaveScreenshot(&host.window, "explorer_session_rename");
    // Ends the edit without a rename, so no editor is open when the area changes to tabs.
    QTest::keyClick(editor, Qt::Key_Escape);

    host.area->SetTabbedMode(true, TabOptions());
    // The area activates the tab it made later.
    twtest::UntilQueuedRan();
    window->ApplyLayout();
    twtest::UntilShown(&host.window);
    twtest::SaveScreenshot(&host.window, "explorer_session_tabbed");
}

// The filter and the picture names are plain strings that must agree with the disabled test's name
// and its SaveScreenshot() calls; change them together.
TEST(ExplorerTriFrameScreens, SessionWindowAsWindowAndAsTabUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("ExplorerTriFrameSftp.DISABLED_Screenshots",
                                    {"explorer_session_window", "explorer_session_rename",
                                     "explorer_session_tabbed"});
}

}  // namespace
