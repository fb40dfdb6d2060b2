// Drops onto the local window's list and tree as the toolkit delivers them:
// a desktop file dropped on a folder row lands in that folder, on the list's
// empty space in the shown folder, on the tree's empty space nowhere, and
// Shift+Ctrl is refused without a copy. On Xvfb: the clipboard with other
// programs, and mouse drags from a local and from a session window's list
// (SFTP to sshd) onto a local window's list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>

#include "../../engine/engine_test_app.h"
#include "../../options/screenshot_support.h"
#include "../documents/quiet_local_document.h"
#include "../documents/remote_transfers_fixture.h"
#include "explorer_test_host.h"
#include "mouse_drag.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// The centre of the row or shown node with that name, in the viewport.
QPoint RowPoint(QAbstractItemView* view, const std::string& name, QModelIndex parent = QModelIndex())
{
    for (int i = 0; i < view->model()->rowCount(parent); i++) {
        QModelIndex index = view->model()->index(i, 0, parent);
        if (index.data().toString().toStdString() == name)
            return view->visualRect(index).center();
        QPoint inside = RowPoint(view, name, index);
        if (!inside.isNull())
            return inside;
    }
    return QPoint();
}

class ExplorerListDrops : public ::testing::Test {
protected:
    ExplorerListDrops() : dir("listdrops") {}
    void SetUp() override
    {
        scope.reset(new twtest::EngineAppScope);
        folder = dir.File("work");
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/projects").c_str(), 0755);
        dir.Write("work/notes.txt", "notes");
        mkdir(dir.File("desktop").c_str(), 0755);
        source = dir.Write("desktop/new.txt", "from the desktop\n", 0640);
        scope->Global().SetText("Initial Local Folder", folder.c_str());
        ExplorerFrame::ResetCascade();
        doc = new twtest::QuietLocalDocument(nullptr, nullptr);
        frame = NewExplorerFrame(doc, &host);
        list = frame->GetListView();
        frame->resize(700, 400);
        twtest::UntilShown(frame);
    }
    void TearDown() override
    {
        if (frame)
            delete frame.data();
        delete doc;
        scope.reset();
    }
    QPoint RowPoint(const std::string& name) { return ::RowPoint(list, name); }
    // The tree's node of a child of the shown folder, expanded and scrolled
    // to as a user would.
    QPoint ShownNode(QTreeView* tree, const std::string& name)
    {
        QModelIndex at = tree->currentIndex();
        if (!at.isValid())
            return QPoint();
        tree->expand(at);
        QModelIndex child;
        twtest::PumpUntil([&] {
            for (int i = 0; i < tree->model()->rowCount(at) && !child.isValid(); i++)
                if (tree->model()->index(i, 0, at).data().toString().toStdString() == name)
                    child = tree->model()->index(i, 0, at);
            return child.isValid();
        });
        if (!child.isValid())
            return QPoint();
        tree->scrollTo(child);
        return tree->visualRect(child).center();
    }
    // Enter, move and drop at the point; the action the move was answered with.
    Qt::DropAction DropAt(const QPoint& at, Qt::KeyboardModifiers keys) { return DropAt(list, at, keys); }
    Qt::DropAction DropAt(QAbstractItemView* view, const QPoint& at, Qt::KeyboardModifiers keys)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source))});
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(view->viewport(), &move);
        Qt::DropAction answered = move.dropAction();
        if (move.isAccepted() && answered != Qt::IgnoreAction) {
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(view->viewport(), &drop);
        }
        return answered;
    }
    bool Exists(const std::string& path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    twtest::TempDir dir;
    std::string folder;
    std::string source;
    std::unique_ptr<twtest::EngineAppScope> scope;
    twtest::ExplorerHost host;
    twtest::QuietLocalDocument* doc = nullptr;
    QPointer<ExplorerFrame> frame;
    ExplorerListView* list = nullptr;
};

TEST_F(ExplorerListDrops, ADesktopFileLandsInTheFolderRowOrTheShownFolderAndShiftCtrlIsRefused)
{
    QPoint projects = RowPoint("projects");
    ASSERT_FALSE(projects.isNull());
    EXPECT_EQ(DropAt(projects, Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(twtest::ReadFileContents(folder + "/projects/new.txt"), "from the desktop\n");
    EXPECT_TRUE(Exists(source)) << "a copy";

    EXPECT_EQ(DropAt(QPoint(list->viewport()->width() / 2, list->viewport()->height() - 5), Qt::NoModifier),
              Qt::CopyAction);
    EXPECT_EQ(twtest::ReadFileContents(folder + "/new.txt"), "from the desktop\n");

    unlink((folder + "/new.txt").c_str());
    EXPECT_EQ(DropAt(RowPoint("notes.txt"), Qt::ShiftModifier | Qt::ControlModifier), Qt::IgnoreAction);
    EXPECT_FALSE(Exists(folder + "/new.txt"));
    EXPECT_TRUE(doc->boxes.empty()) << doc->boxes[0];
}

TEST_F(ExplorerListDrops, TheTreeTakesADesktopFileOnAFolderNodeAndNothingOnEmptySpace)
{
    ExplorerTreeView* tree = frame->GetTreeView();
    ASSERT_NE(tree, nullptr);
    QPoint projects = ShownNode(tree, "projects");
    ASSERT_FALSE(projects.isNull()) << "the tree shows the folder's children";
    EXPECT_EQ(DropAt(tree, projects, Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(twtest::ReadFileContents(folder + "/projects/new.txt"), "from the desktop\n");
    EXPECT_TRUE(Exists(source)) << "a copy";

    unlink((folder + "/projects/new.txt").c_str());
    EXPECT_EQ(DropAt(tree, projects, Qt::ShiftModifier | Qt::ControlModifier), Qt::IgnoreAction);
    EXPECT_FALSE(Exists(folder + "/projects/new.txt"));

    tree->collapse(tree->model()->index(0, 0));
    QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
    ASSERT_TRUE(twtest::PumpUntil([&] { return tree->indexAt(below) == QModelIndex(); }))
        << "empty space under the nodes";
    EXPECT_EQ(DropAt(tree, below, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(Exists(folder + "/new.txt"));
    EXPECT_FALSE(Exists(folder + "/projects/new.txt"));

    EXPECT_TRUE(doc->boxes.empty()) << doc->boxes[0];
}

// On a real X display (run by the test below): the clipboard another program
// sees after Copy, another program's file list pasted, and a mouse drag from
// one local window's list to another's.
class ExplorerListOnX : public ExplorerListDrops {
protected:
    // A second local window, showing `other`, beside the first.
    void OpenSecond()
    {
        other = dir.File("other");
        mkdir(other.c_str(), 0755);
        host.window.setGeometry(0, 0, 620, 480);
        secondHost.window.setGeometry(640, 0, 620, 480);
        secondDoc = new twtest::QuietLocalDocument(nullptr, nullptr);
        scope->Global().SetText("Initial Local Folder", other.c_str());
        second = NewExplorerFrame(secondDoc, &secondHost);
        frame->resize(570, 420);
        second->resize(570, 420);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&secondHost.window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    }
    void TearDown() override
    {
        if (second)
            delete second.data();
        delete secondDoc;
        ExplorerListDrops::TearDown();
    }
    // Clicked, and its context menu's commands prepared.
    void SelectRow(const std::string& name)
    {
        QPoint at = RowPoint(name);
        ASSERT_FALSE(at.isNull()) << name;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        list->PrepareContextMenu(list->HitTest(at.x(), at.y()));
    }

    std::string other;
    twtest::ExplorerHost secondHost;
    twtest::QuietLocalDocument* secondDoc = nullptr;
    QPointer<ExplorerFrame> second;
};

TEST_F(ExplorerListOnX, DISABLED_TheClipboardIsSharedWithOtherPrograms)
{
    // Copy: another program reads the file as a file URL.
    SelectRow("notes.txt");
    ASSERT_TRUE(list->RunCommand(kCmdCopy));
    std::string read = dir.File("xclip-out.txt");
    ASSERT_EQ(twtest::RunWhilePumping({"sh", "-c", "xclip -o -selection clipboard -t text/uri-list > '" + read + "'"},
                                      dir.File("xclip.log")),
              0)
        << twtest::ReadFileContents(dir.File("xclip.log"));
    std::string urls = twtest::ReadFileContents(read);
    EXPECT_NE(urls.find(QUrl::fromLocalFile(QString::fromStdString(folder + "/notes.txt")).toString().toStdString()),
              std::string::npos)
        << urls;

    // Another program's file list: Paste copies the file into the folder.
    std::string uriList = QUrl::fromLocalFile(QString::fromStdString(source)).toString().toStdString() + "\r\n";
    std::string input = dir.Write("uris.txt", uriList);
    ASSERT_EQ(twtest::RunProcess({"sh", "-c", "xclip -i -selection clipboard -t text/uri-list < '" + input + "' > /dev/null 2>&1"})
                  .exitCode,
              0);
    // Paste reads the clipboard once this program has seen the other take it.
    QUrl pasted = QUrl::fromLocalFile(QString::fromStdString(source));
    ASSERT_TRUE(twtest::PumpUntil(
        [&] {
            const QMimeData* offered = QApplication::clipboard()->mimeData();
            return offered && offered->urls().contains(pasted);
        },
        10000))
        << "the other program's file list on the clipboard";
    list->clearSelection();
    ASSERT_TRUE(list->RunCommand(kCmdPaste));
    EXPECT_TRUE(twtest::PumpUntil([&] { return Exists(folder + "/new.txt"); }, 10000)) << "the pasted file";
    EXPECT_EQ(twtest::ReadFileContents(folder + "/new.txt"), "from the desktop\n");
    EXPECT_TRUE(Exists(source)) << "pasted as a copy";
    EXPECT_TRUE(doc->boxes.empty()) << doc->boxes[0];
    // Taking the clipboard back lets the other program end.
    QApplication::clipboard()->setText("done");
}

TEST_F(ExplorerListOnX, DISABLED_AMouseDragCopiesIntoTheOtherWindow)
{
    OpenSecond();
    ExplorerListView* target = second->GetListView();
    QPoint from = RowPoint("notes.txt");
    ASSERT_FALSE(from.isNull());
    QPoint to(target->viewport()->width() / 2, target->viewport()->height() - 10);
    // Opened on an empty folder before it was laid out: the default widths
    // still share the list's real width, the Name column two shares.
    EXPECT_NEAR(target->header()->sectionSize(0), 2 * target->GetClientWidth() / 5, 2);
    ASSERT_EQ(twtest::DragWithTheMouse(list->viewport(), from, target->viewport(), to, dir.File("xdotool.log")), 0)
        << twtest::ReadFileContents(dir.File("xdotool.log"));
    EXPECT_TRUE(twtest::PumpUntil([&] { return Exists(other + "/notes.txt"); }, 10000)) << "the dragged file";
    EXPECT_EQ(twtest::ReadFileContents(other + "/notes.txt"), "notes");
    EXPECT_TRUE(Exists(folder + "/notes.txt")) << "a drag without keys copies";
    EXPECT_TRUE(twtest::PumpUntil([&] { return !::RowPoint(target, "notes.txt").isNull(); }, 10000))
        << "the other list shows the file";
    twtest::UntilShown(&secondHost.window);
    twtest::SaveScreenshot(&secondHost.window, "local_window_after_drag");
    EXPECT_TRUE(doc->boxes.empty() && secondDoc->boxes.empty());
}

// A session window's row dragged with the mouse onto the local window's
// list: the file is downloaded into the shown folder, byte for byte; a local
// row dragged back onto the session list is uploaded.
class SessionListOnX : public twtest::RemoteTransfersTest {
protected:
    void TearDown() override
    {
        if (localWindow)
            delete localWindow.data();
        localDocument.reset();
        if (window)
            delete window.data();
        RemoteTransfersTest::TearDown();
    }

    twtest::ExplorerHost host;
    twtest::ExplorerHost localHost;
    QPointer<ExplorerTriFrame> window;
    std::unique_ptr<twtest::QuietLocalDocument> localDocument;
    QPointer<ExplorerFrame> localWindow;
};

TEST_F(SessionListOnX, DISABLED_AMouseDragFromTheSessionListDownloadsIntoTheLocalList)
{
    START_OR_SKIP();
    Queue(false);
    std::string data;
    for (int i = 0; i < 70000; i++)
        data += char(i * 7 % 251);
    File(tree + "/sub/fetch.bin", data);
    host.app = localHost.app = app;
    host.window.setGeometry(0, 0, 620, 480);
    localHost.window.setGeometry(640, 0, 620, 480);
    ExplorerFrame::ResetCascade();
    Open("SFTP", tree + "/sub", [this](twtest::ScriptedRemoteDocument* doc) { window = NewExplorerTriFrame(doc, &host); });
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(WaitListed()) << view->LastStatus();
    window->resize(570, 420);
    local.Write("up.txt", "from the local window\n", 0644);
    scope.Global().SetText("Initial Local Folder", local.path().c_str());
    localDocument = std::make_unique<twtest::QuietLocalDocument>(nullptr, application->GetLocalTemplate());
    localDocument->SetApp(app);
    localWindow = NewExplorerFrame(localDocument.get(), &localHost);
    localWindow->resize(570, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&localHost.window));
    twtest::UntilShown(&host.window);
    twtest::UntilShown(&localHost.window);

    ExplorerListView* source = window->GetListView();
    ExplorerListView* target = localWindow->GetListView();
    QPoint from = RowPoint(source, "fetch.bin");
    ASSERT_FALSE(from.isNull());
    QPoint to(target->viewport()->width() / 2, target->viewport()->height() - 10);
    ASSERT_EQ(twtest::DragWithTheMouse(source->viewport(), from, target->viewport(), to, dir.File("xdotool.log")), 0)
        << twtest::ReadFileContents(dir.File("xdotool.log"));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::RunProcess({"cmp", tree + "/sub/fetch.bin", local.File("fetch.bin")}).exitCode, 0);
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/fetch.bin"), data) << "a download leaves the source";
    ASSERT_TRUE(twtest::PumpUntil([&] { return RowPoint(target, "fetch.bin") != QPoint(); }, 10000))
        << "the local list shows the file";
    twtest::UntilShown(&localHost.window);
    twtest::SaveScreenshot(&localHost.window, "local_window_after_session_drag");

    // And back: a local row dragged onto the session list is uploaded.
    application->sounds.clear();
    ASSERT_FALSE(RowPoint(target, "up.txt").isNull());
    to = QPoint(source->viewport()->width() / 2, source->viewport()->height() - 10);
    // The row where it is at the press: the download's refresh may still
    // rebuild the list.
    ASSERT_EQ(twtest::DragWithTheMouse(
                  target->viewport(), [&] { return RowPoint(target, "up.txt"); }, source->viewport(), to,
                  dir.File("xdotool.log")),
              0)
        << twtest::ReadFileContents(dir.File("xdotool.log"));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/up.txt"), "from the local window\n");
    ASSERT_TRUE(twtest::PumpUntil([&] { return RowPoint(source, "up.txt") != QPoint(); }, 10000))
        << "the session list shows the file";
    twtest::UntilShown(&host.window);
    twtest::SaveScreenshot(&host.window, "session_window_after_drop");
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
    EXPECT_TRUE(localDocument->boxes.empty()) << localDocument->boxes[0];
}

TEST(ExplorerListOnXvfb, ClipboardAndMouseDragWithOtherPrograms)
{
    for (const char* program : {"xdotool", "xclip"})
        if (!twtest::HaveProgram(program))
            TW_SKIP_WITHOUT_PEER(program << " is not installed");
    twtest::RunScreenshotsUnderXvfb("ExplorerListOnX.DISABLED_*:SessionListOnX.DISABLED_*",
                                    {"local_window_after_drag", "local_window_after_session_drag",
                                     "session_window_after_drop"});
}

}  // namespace
