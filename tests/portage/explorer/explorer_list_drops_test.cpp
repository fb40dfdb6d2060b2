// Drops onto the local window's list as the toolkit delivers them: a
// desktop file dropped on a folder row lands in that folder, on empty space
// in the shown folder, and Shift+Ctrl is refused without a copy.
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
    // The centre of the row with that name, in the viewport.
    QPoint RowPoint(const std::string& name)
    {
        for (int i = 0; i < list->model()->rowCount(); i++) {
            QModelIndex index = list->model()->index(i, 0);
            if (index.data().toString().toStdString() == name)
                return list->visualRect(index).center();
        }
        return QPoint();
    }
    // Enter, move and drop at the point; the action the move was answered with.
    Qt::DropAction DropAt(const QPoint& at, Qt::KeyboardModifiers keys)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source))});
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(list->viewport(), &move);
        Qt::DropAction answered = move.dropAction();
        if (move.isAccepted() && answered != Qt::IgnoreAction) {
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
            QApplication::sendEvent(list->viewport(), &drop);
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

}  // namespace
