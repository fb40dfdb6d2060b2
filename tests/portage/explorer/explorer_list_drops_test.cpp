// Drops onto the local window's list and tree as the toolkit delivers them:
// a desktop file dropped on a folder row lands in that folder, on the list's
// empty space in the shown folder, on the tree's empty space nowhere, and
// Shift+Ctrl is refused without a copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>

#include "../../engine/engine_test_app.h"
#include "../documents/quiet_local_document.h"
#include "explorer_test_host.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "support/temp_dir.h"
#include "ui/common/widget_test_support.h"

namespace {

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
        QTest::qWait(10);
    }
    void TearDown() override
    {
        if (frame)
            delete frame.data();
        delete doc;
        scope.reset();
    }
    // The centre of the row or shown node with that name, in the viewport.
    static QPoint RowPoint(QAbstractItemView* view, const std::string& name, QModelIndex parent = QModelIndex())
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
    QPoint RowPoint(const std::string& name) { return RowPoint(list, name); }
    // The tree's node of a child of the shown folder, expanded and scrolled
    // to as a user would.
    QPoint ShownNode(QTreeView* tree, const std::string& name)
    {
        QModelIndex at = tree->currentIndex();
        if (!at.isValid())
            return QPoint();
        tree->expand(at);
        QTest::qWait(10);
        for (int i = 0; i < tree->model()->rowCount(at); i++) {
            QModelIndex child = tree->model()->index(i, 0, at);
            if (child.data().toString().toStdString() == name) {
                tree->scrollTo(child);
                return tree->visualRect(child).center();
            }
        }
        return QPoint();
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
    QTest::qWait(10);
    QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
    ASSERT_EQ(tree->indexAt(below), QModelIndex()) << "empty space under the nodes";
    EXPECT_EQ(DropAt(tree, below, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_FALSE(Exists(folder + "/new.txt"));
    EXPECT_FALSE(Exists(folder + "/projects/new.txt"));

    EXPECT_TRUE(doc->boxes.empty()) << doc->boxes[0];
}

}  // namespace
