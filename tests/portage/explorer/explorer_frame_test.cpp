// The local window in a document area: its title, the rows of the real
// list in their order and the header clicks, the window toolbar's boxes
// (placeholder, filter on Enter and on leaving, the address history), Tab
// order, the default place, the layout option written on close and the
// close refused while a delete runs. Under Xvfb: screenshots of the window,
// a rename in progress and the three context-menu kinds.
#include "portage/explorer/explorer_frame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "../../options/screenshot_support.h"
#include "portage/documents/local_document.h"
#include "../documents/quiet_local_document.h"
#include "explorer_test_host.h"
#include "list_input.h"
#include "portage/explorer/window_toolbar.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "support/temp_dir.h"
#include "widgets/dialogs/result_codes.h"
#include "config/profile_view_states.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widget_test_support.h"

namespace {

using Host = twtest::ExplorerHost;
using twtest::QuietLocalDocument;

// Searches the rows in the order shown and compares the text of column 0. The first match is
// returned, or null when the name is not listed, which the rename test uses to see that a row is
// gone.
ExplorerListViewBase::Row FindRow(ExplorerListView* list, const std::string& name)
{
    for (int i = 0; i < list->GetRowCount(); i++)
        if (list->GetRowText(list->GetRowAt(i), 0).GetString() == name)
            return list->GetRowAt(i);
    return nullptr;
}

// Replaces the selection instead of adding to it. The names must be in the list, and an empty
// vector just clears the selection.
void SelectRows(ExplorerListView* list, const std::vector<std::string>& names)
{
    list->clearSelection();
    for (const std::string& name : names)
        list->SetRowSelected(FindRow(list, name), true);
}

// Opens a local window on a folder "work" that holds four files, two folders and a link. All but
// .profile get fixed dates, so the tests can state the exact order of the rows.
class ExplorerFrameTest : public ::testing::Test {
protected:
    ExplorerFrameTest() : dir("explorer") {}
    void SetUp() override
    {
        // The application scope comes first, because the options are written through it and the
        // document and frame are created within it.
        scope.reset(new twtest::EngineAppScope);
        folder = dir.File("work");
        mkdir(folder.c_str(), 0755);
        for (const char* name : {"notes.txt", "report.txt", "image.png", ".profile"})
            dir.Write(std::string("work/") + name, name);
        mkdir((folder + "/projects").c_str(), 0755);
        mkdir((folder + "/archive").c_str(), 0755);
        // The target is relative, so it is resolved from the folder the link is in and leads to
        // work/notes.txt.
        symlink("notes.txt", (folder + "/latest").c_str());
        // The files are dated one day apart: notes.txt, then report.txt, then image.png. .profile
        // is not in the list and keeps the time it was made, so it is the newest of all.
        time_t t = 1700000000;
        for (const char* name : {"notes.txt", "report.txt", "image.png"}) {
            struct timeval times[2] = {{t, 0}, {t, 0}};
            utimes((folder + "/" + name).c_str(), times);
            t += 86400;
        }
        // Folders and the link older than the files, an hour apart, so the
        // date order never rests on which second they were made in.
        t = 1700000000;
        for (const char* name : {"latest", "projects", "archive"}) {
            // Counting back from the date of notes.txt, the link is one hour older, projects two
            // and archive three.
            t -= 3600;
            struct timeval times[2] = {{t, 0}, {t, 0}};
            // lutimes dates the link itself. utimes would follow it and change notes.txt.
            lutimes((folder + "/" + name).c_str(), times);
        }
        // Must be set before the document and the frame are made, since the new window opens on
        // this folder.
        scope->Global().SetText("Initial Local Folder", folder.c_str());
        // The cascade position is shared by all windows of the process. Without the reset, the
        // place of a new window would depend on the tests that ran before.
        ExplorerFrame::ResetCascade();
        doc = new QuietLocalDocument(nullptr, nullptr);
        frame = NewExplorerFrame(doc, &host);
        list = frame->GetListView();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the frame goes before the document it shows, and both
        // before the scope. The frame may already have closed and deleted itself, in which case
        // the QPointer is null.
        if (frame)
            delete frame.data();
        delete doc;
        scope.reset();
    }
    // Reads the names through the model, as the view displays them, so the result is in the
    // current sort order and without filtered rows.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetRowCount(); i++)
            out.push_back(list->model()->index(i, 0).data().toString().toStdString());
        return out;
    }

    twtest::TempDir dir;
    std::string folder;
    std::unique_ptr<twtest::EngineAppScope> scope;
    Host host;
    QuietLocalDocument* doc = nullptr;
    QPointer<ExplorerFrame> frame;
    // A plain pointer into the frame. Unlike the QPointer above it is not cleared when the frame
    // goes, so it must be fetched again after a new frame is made.
    ExplorerListView* list = nullptr;
};

TEST_F(ExplorerFrameTest, TheLocalWindowShowsItsTitleRowsInOrderAndSortsByTheHeader)
{
    struct utsname names;
    uname(&names);
    EXPECT_EQ(frame->windowTitle().toStdString(), std::string("Local (") + names.nodename + ")");
    EXPECT_TRUE(frame->IsLocalWindow());
    // The parent entry leads, then come the folders, then the link, then the files, with the names
    // in order within each group.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "archive", "projects", "latest", ".profile", "image.png",
                                                "notes.txt", "report.txt"}));
    // There are eight rows but seven entries, because ".." is not counted.
    EXPECT_EQ(frame->GetStatusBar()->currentMessage().toStdString(), "7 entries");
    EXPECT_EQ(host.area->AllSubWindows().size(), 1);

    // Date Modified: newest first, then reversed.
    frame->resize(800, 500);
    // The header sections have their final positions only once the window is shown and laid out,
    // and the clicks below are computed from them.
    twtest::UntilShown(frame);
    QHeaderView* header = list->header();
    // Aims at the middle of section 3, five pixels below the top, well away from the section
    // edges, where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, 5));
    // The parent folder was made only moments ago, yet ".." comes last: it is not sorted by its
    // real date.
    EXPECT_EQ(Rows(), (std::vector<std::string>{".profile", "image.png", "report.txt", "notes.txt", "latest",
                                                "projects", "archive", ".."}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, 5));
    EXPECT_EQ(list->GetSortColumn(), 3);
    // The second click on the same header turns the order round, so ".." is now first and the new
    // .profile last.
    EXPECT_EQ(list->GetSortDirection(), 1);
    EXPECT_EQ(Rows().front(), "..");
    EXPECT_EQ(Rows().back(), ".profile");
}

TEST_F(ExplorerFrameTest, TheFilterAppliesOnEnterAndWhenEditingEndsAndTheAddressHistoryHasNoDuplicates)
{
    FilterComboBox* filter = frame->GetToolBar()->FilterBox();
    EXPECT_EQ(filter->lineEdit()->placeholderText().toStdString(), "Filter <Alt+L>");
    // Puts the focus into the filter box. The second half of the test depends on that, because
    // editing can only end by leaving a box that has the focus.
    frame->OnGotoFilterEdit();
    QTest::keyClicks(filter->lineEdit(), "*.txt");
    QTest::keyClick(filter->lineEdit(), Qt::Key_Return);
    // The filter hides folders and the link as well, as their names do not match, but ".." stays
    // so that the user can still go up.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "notes.txt", "report.txt"}));
    EXPECT_EQ(filter->count(), 1);

    // Selecting the old text makes the typing replace it. Otherwise the filter would become
    // "*.txt*.png".
    filter->lineEdit()->selectAll();
    QTest::keyClicks(filter->lineEdit(), "*.png");
    // No Enter this time: moving the focus to the list ends the editing, and that alone must apply
    // the filter.
    list->setFocus();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "image.png"}));
    EXPECT_EQ(filter->itemText(0).toStdString(), "*.png");

    // Visiting a folder twice keeps one entry, at the top.
    AddressBarComboBox* address = frame->GetToolBar()->AddressBox();
    // With the folder the window opened on, the visits are work, projects, work. The history must
    // hold two entries for these three visits, with work on top.
    doc->NavigateToPath(frame, "projects");
    doc->NavigateToPath(frame, "..");
    std::vector<std::string> history;
    for (int i = 0; i < address->count(); i++)
        history.push_back(address->itemText(i).toStdString());
    EXPECT_EQ(history.front(), folder);
    EXPECT_EQ(std::count(history.begin(), history.end(), folder), 1);
    EXPECT_EQ(std::count(history.begin(), history.end(), folder + "/projects"), 1);

    // A typed folder that cannot be entered: its message, out of the history.
    address->lineEdit()->setText(QString::fromStdString(folder + "/nope"));
    QTest::keyClick(address->lineEdit(), Qt::Key_Return);
    // The quiet document keeps its messages in boxes instead of showing them, so the test can
    // count and compare them.
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "No such file or directory");
    EXPECT_EQ(address->findText(QString::fromStdString(folder + "/nope")), -1);
}

TEST_F(ExplorerFrameTest, ARenameTypedInTheListRenamesTheFileAndEscapeLeavesIt)
{
    host.window.activateWindow();
    // Focus and key handling need an active window, so the test waits for the window system to
    // grant it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    list->setFocus();
    SelectRows(list, {"notes.txt"});
    list->EditLabel(FindRow(list, "notes.txt"));
    QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "sub");
    // Escape drops the typed "sub", and the file keeps its name on disk.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(access((folder + "/notes.txt").c_str(), F_OK), 0);
    // The closed editor is only marked for deletion. Handling those events now removes it, so a
    // later search for an editor cannot find the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // As a user starts it: a click on the row, then F2.
    editor = twtest::RenameByF2(list, "notes.txt");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "notes.txt");
    editor->selectAll();
    // A name with a slash is taken as a path from the current folder, so this rename also moves
    // the file into projects.
    QTest::keyClicks(editor, "projects/moved.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor from the event loop.
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::OpenEditor(list) == nullptr; })) << "the editor closed";
    EXPECT_EQ(access((folder + "/projects/moved.txt").c_str(), F_OK), 0);
    EXPECT_NE(access((folder + "/notes.txt").c_str(), F_OK), 0);
    // The list must have dropped the row too, not just the disk the file.
    EXPECT_EQ(FindRow(list, "notes.txt"), nullptr);
}

TEST_F(ExplorerFrameTest, TabGoesToolbarTreeListAndShiftTabGoesBack)
{
    ASSERT_NE(frame->GetTreeView(), nullptr);
    QWidget* tree = reinterpret_cast<QWidget*>(frame->GetTreeView());
    frame->GetToolBar()->FocusAddress();
    // The focus sits on a widget inside the toolbar, so the test asks for an ancestor instead of
    // comparing with the toolbar itself.
    EXPECT_TRUE(frame->GetToolBar()->isAncestorOf(QApplication::focusWidget()));
    // One Tab from the address box leads straight to the tree, without a stop at the filter box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // From the list, Tab goes round to the toolbar again, and Shift+Tab from there returns to the
    // list.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(frame->GetToolBar()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // Without the tree the list follows the toolbar.
    frame->ShowTree(false);
    // Hiding the tree makes GetTreeView return null, so code that uses it has to check first.
    EXPECT_EQ(frame->GetTreeView(), nullptr);
    frame->GetToolBar()->FocusAddress();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

TEST_F(ExplorerFrameTest, TheTreeWidthComesFromTheStateOrIsAQuarterOfTheWindow)
{
    // The third number of the state text is the tree width. A negative one, or one that does not
    // fit into the window, is replaced by a quarter of the content width.
    struct Case {
        const char* name;
        const char* state;
        int expected;   // -1: a quarter of the content width
    } cases[] = {
        {"none stored", "1,-1,-1", -1},
        {"too wide", "1,-1,5000", -1},
        {"stored", "1,-1,150", 150},
    };
    frame->resize(800, 500);
    twtest::UntilShown(frame);
    // Measured after the window is shown, when the layout has settled. The cases below are
    // compared with this width.
    int width = frame->GetContentWidget()->width();
    for (const Case& c : cases) {
        scope->Global().SetText("Local ExplorerFrame State", c.state);
        // ApplyLayout reads the stored state again, so one window can serve all the cases.
        frame->ApplyLayout();
        // The quarter is a whole-number division: a content width of 798 would give 199.
        EXPECT_EQ(frame->GetTreeSplitter()->sizes().value(0), c.expected < 0 ? width / 4 : c.expected) << c.name;
    }
    // The tree shows the chain down to the folder, which is selected.
    ExplorerTreeView* tree = frame->GetTreeView();
    ASSERT_NE(tree->GetSelectedFolder(), nullptr);
    EXPECT_EQ(std::string(tree->GetSelectedFolder()->GetName()), "work");

    // Switched off by the option, the tree goes; on again, it is rebuilt along the folder.
    scope->Global().SetFlag("Display Folder Tree", false);
    frame->ApplyLayout();
    EXPECT_FALSE(frame->HasTreeView());
    scope->Global().SetFlag("Display Folder Tree", true);
    frame->ApplyLayout();
    ASSERT_TRUE(frame->HasTreeView());
    // The tree was built anew, so it is fetched from the frame again, and its selection must have
    // been restored from the current folder.
    ASSERT_NE(frame->GetTreeView()->GetSelectedFolder(), nullptr);
    EXPECT_EQ(std::string(frame->GetTreeView()->GetSelectedFolder()->GetName()), "work");
}

TEST_F(ExplorerFrameTest, NewWindowsAre400By300AndCascade)
{
    EXPECT_EQ(frame->size(), QSize(400, 300));
    // The first window sits at the origin because SetUp reset the cascade.
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    QuietLocalDocument second(nullptr, nullptr);
    QPointer<ExplorerFrame> other = NewExplorerFrame(&second, &host);
    // The offset is the height of a title bar in the current style, used both across and down, so
    // the title of the window below stays visible.
    int step = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    EXPECT_GT(step, 0);
    EXPECT_EQ(other->pos(), QPoint(step, step));
    // The frame must go before the document it shows, which lives on the stack and ends with this
    // function.
    delete other.data();
}

TEST_F(ExplorerFrameTest, ClosingWritesTheLayoutAndIsRefusedWhileADeleteRuns)
{
    // Starts as true, so the test also fails if the close below is never tried.
    bool closedDuringDelete = true;
    // Queued before the delete starts. It runs when the delete handles events, which is the moment
    // the window must refuse to close.
    twtest::Later([&] { closedDuringDelete = frame->close(); }, 5);
    // Stands ready to answer Yes to the question the delete asks. Without an answer the call to
    // Delete would wait for a user.
    twtest::MessageBoxWatch confirm(QMessageBox::Yes);
    ItemList items;
    LocalOS os;
    items.push_back(VUnknownPointer<FileAttributes>(os.CreateEntryForPath((folder + "/image.png").c_str())));
    doc->Delete(frame, items);
    EXPECT_FALSE(closedDuringDelete);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(doc->boxes, std::vector<std::string>{"A file operation is in progress.  The window cannot be closed.\n"});

    frame->GetStatusBar()->hide();
    frame->GetTreeSplitter()->setSizes({123, 200});
    EXPECT_TRUE(frame->close());
    // The first number is 0 because the status bar is hidden, and the last is the tree width set
    // just above.
    EXPECT_EQ(std::string(scope->Global().GetText("Local ExplorerFrame State").GetString()), "0,-1,123");
    EXPECT_EQ(std::string(scope->Global().GetText("Last Local Directory").GetString()), folder);
}

TEST_F(ExplorerFrameTest, DeleteAndTheEditStateActOnTheFocusedView)
{
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    SelectRows(list, {"notes.txt", "report.txt"});
    // The list keeps its two selected rows but loses the focus, so the selection must now come
    // from the tree alone.
    frame->GetTreeView()->setFocus();
    ItemList items;
    // Starts as true, so the false checked below proves that the call sets it.
    bool parent = true;
    frame->GetActiveViewSelection(items, parent);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->GetName(), "work");
    EXPECT_FALSE(parent);
    EXPECT_EQ(frame->GetEditState().target, frame->GetTreeView());

    list->setFocus();
    // The same vector is passed again. A size of 2 and not 3 shows that the old contents are
    // replaced.
    frame->GetActiveViewSelection(items, parent);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[1]->GetName(), "report.txt");
    EXPECT_EQ(frame->GetEditState().target, list);
}

TEST_F(ExplorerFrameTest, TabsAndSeparateWindowsKeepTheirOwnLayoutRecords)
{
    // A position and size unlike those of a new window, so that what is saved and restored can be
    // told from the defaults.
    frame->setGeometry(30, 40, 800, 500);
    twtest::UntilShown(frame);
    frame->GetTreeSplitter()->setSizes({123, 600});
    frame->SaveFrameState();
    EXPECT_EQ(std::string(scope->Global().GetText("Local ExplorerFrame State").GetString()), "1,-1,123");
    VWindowPlacement placement;
    ASSERT_TRUE(scope->Global().GetPlacement("LocalFrame Window Size", placement));
    // The placement's right and bottom lie one past the last pixel, while the QRect made from two
    // corners includes both. With left 30 and width 800, right is 830 and the corner is 829.
    EXPECT_EQ(QRect(QPoint(placement.left, placement.top), QPoint(placement.right - 1, placement.bottom - 1)),
              QRect(30, 40, 800, 500));

    // A first tab takes the windowed layout; its own goes to the tab record.
    host.area->SetTabbedMode(true, TabOptions());
    frame->RestoreFrameState();
    EXPECT_EQ(frame->GetTreeSplitter()->sizes().value(0), 123);
    // A tab cannot be resized by its corner, so the grip is switched off here and must be back
    // once the windows are separate again.
    EXPECT_FALSE(frame->GetStatusBar()->isSizeGripEnabled());
    frame->GetStatusBar()->hide();
    frame->GetTreeSplitter()->setSizes({200, 600});
    frame->SaveFrameState();
    // The tab record holds the same values as the windowed text, in the same order: 0 for the
    // hidden status bar and 200 for the tree.
    VProfileTabState* tab = scope->Global().GetTabState("Portage Local Tab State");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ((std::vector<int>{tab->GetAt(0), tab->GetAt(1), tab->GetAt(2)}), (std::vector<int>{0, -1, 200}));
    // Saving as a tab must leave the windowed records alone. The text still says 123, and the
    // placement keeps the width of 800 instead of that of the tab.
    EXPECT_EQ(std::string(scope->Global().GetText("Local ExplorerFrame State").GetString()), "1,-1,123");
    ASSERT_TRUE(scope->Global().GetPlacement("LocalFrame Window Size", placement));
    EXPECT_EQ(placement.right - placement.left, 800);

    host.area->SetTabbedMode(false, TabOptions());
    // The layout comes back from the windowed records: the status bar hidden in the tab is shown
    // again and the tree returns from 200 to 123.
    frame->RestoreFrameState();
    // isVisibleTo asks whether the bar would be visible if the content widget were, so the result
    // does not depend on the window being on screen.
    EXPECT_TRUE(frame->GetStatusBar()->isVisibleTo(frame->GetContentWidget()));
    EXPECT_TRUE(frame->GetStatusBar()->isSizeGripEnabled());
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 800, 500));
    EXPECT_EQ(frame->GetTreeSplitter()->sizes().value(0), 123);
}

TEST_F(ExplorerFrameTest, TheBookmarkMenuListsTenBookmarksAndOpensTheChosenOne)
{
    QMenu menu;
    frame->OnUpdateFileOpenBookmarkMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    // Without bookmarks a single disabled entry takes their place, so the submenu is never blank.
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "<empty>");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    VStringArray bookmarks;
    bookmarks.Add((folder + "/projects").c_str());
    bookmarks.Add((folder + "/archive").c_str());
    // Adds ten more to the two above. The menu must stop at ten of the twelve.
    for (int i = 2; i < 12; i++)
        bookmarks.Add(("/bookmark-" + std::to_string(i)).c_str());
    scope->Global().SetList("Portage Bookmarks", bookmarks);
    // The same menu is filled a second time. Ten actions and not eleven show that the "<empty>"
    // entry was removed first.
    frame->OnUpdateFileOpenBookmarkMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 10);
    QAction* first = menu.actions()[0];
    EXPECT_EQ(first->text().toStdString(), folder + "/projects");
    EXPECT_EQ(first->statusTip().toStdString(), "Opens this bookmark");
    // Each action carries the index of its bookmark in its data.
    EXPECT_EQ(menu.actions()[9]->data().toInt(), 9);
    first->trigger();
    EXPECT_EQ(doc->GetCurrentFolderPath().GetString(), folder + "/projects");
    // The projects folder is empty, so only the parent entry is listed.
    EXPECT_EQ(Rows(), std::vector<std::string>{".."});

    // The folder background's menu has the same submenu.
    QMenu* background = list->BuildContextMenu(list->PrepareContextMenu(nullptr));
    QMenu* sub = nullptr;
    for (QAction* action : background->actions())
        if (action->text() == "Open &Bookmark")
            sub = action->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 10);
    sub->actions()[1]->trigger();
    EXPECT_EQ(doc->GetCurrentFolderPath().GetString(), folder + "/archive");
}

// Run under Xvfb by the test below.
TEST_F(ExplorerFrameTest, DISABLED_Screenshots)
{
    host.window.resize(900, 560);
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    // Reopened at the size it was closed with, so its columns share that width.
    frame->setGeometry(10, 10, 800, 420);
    ASSERT_TRUE(frame->close());
    // A closed window is deleted later, from the event loop. The QPointer turning null tells that
    // it is gone and that a new frame can take its place.
    ASSERT_TRUE(twtest::PumpUntil([&] { return frame.isNull(); })) << "the closed window deleted";
    frame = NewExplorerFrame(doc, &host);
    // The old list went with its frame, so the pointer must be taken from the new one.
    list = frame->GetListView();
    twtest::UntilShown(frame);
    twtest::SaveScreenshot(frame, "explorer_local_window");

    list->setFocus();
    SelectRows(list, {"notes.txt"});
    list->EditLabel(FindRow(list, "notes.txt"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return twtest::OpenEditor(list) != nullptr; })) << "the label editor";
    QLineEdit* editor = twtest::OpenEditor(list);
    editor->selectAll();
    QTest::keyClicks(editor, "notes (draft).txt");
    twtest::SaveScreenshot(frame, "explorer_rename_in_progress");
    // Leaves the rename without touching the file. The second menu below needs the row
    // "notes.txt".
    QTest::keyClick(editor, Qt::Key_Escape);

    struct Menu {
        const char* row;
        const char* shot;
    } menus[] = {{"projects", "explorer_menu_kind0"}, {"notes.txt", "explorer_menu_kind1"}, {nullptr, "explorer_menu_kind2"}};
    for (const Menu& m : menus) {
        // For the background the selection is emptied, so the row chosen for the previous menu
        // does not affect this one.
        SelectRows(list, m.row ? std::vector<std::string>{m.row} : std::vector<std::string>{});
        int kind = list->PrepareContextMenu(m.row ? FindRow(list, m.row) : nullptr);
        QMenu* menu = list->BuildContextMenu(kind);
        // popup returns at once, unlike exec, so the test can go on to take the screenshot while
        // the menu is open.
        menu->popup(frame->mapToGlobal(QPoint(100, 80)));
        twtest::UntilShown(menu);
        twtest::SaveScreenshot(menu, m.shot);
        menu->hide();
    }
}

TEST(ExplorerFrameScreens, LocalWindowRenameAndMenusUnderXvfb)
{
    // Starts the disabled test by its full name. The names listed here are the ones it passes to
    // SaveScreenshot and have to be kept the same in both places.
    twtest::RunScreenshotsUnderXvfb("ExplorerFrameTest.DISABLED_Screenshots",
                                    {"explorer_local_window", "explorer_rename_in_progress", "explorer_menu_kind0",
                                     "explorer_menu_kind1", "explorer_menu_kind2"});
}

}  // namespace
