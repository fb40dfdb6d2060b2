// The file list's logic on a real local folder, through a toolkit half
// that keeps its rows in a vector: row order and the column clicks, new
// files and renames in place, hints during an edit, the context menus and
// their enabled items, and the top and current rows across a re-listing.
#include "portage/views/explorer_list_view_base.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "config/model/global_config.h"
#include "config/profile_view_states.h"
#include "../documents/document_test_support.h"
#include "portage/documents/local_document.h"
#include "../documents/quiet_local_document.h"
#include "recording_list_view.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::RecordingListView;

using twtest::QuietLocalDocument;

// Runs the file list's logic on a temporary folder and compares its rows, the document's column
// table and the disk. SetUp joins a QuietLocalDocument to a RecordingListView: UpdateView leads to
// the list's OnUpdate and NewFileRequested to its StartNewFile. These connections, the columns and
// the initial folder have to be in place before Start, so that the first listing meets a ready
// list. The tests then play the toolkit's part by calling OnColumnClick, EditLabel, FinishEdit or
// OnActivate. Tests of stored settings write the option first and then build a second document and
// list.
void SetTime(const std::string& path, time_t seconds)
{
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    // lutimes changes a link itself and does not follow it, so dating "ln" leaves old.txt at its
    // own time.
    lutimes(path.c_str(), times);
}

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest() : dir("listview") { twtest::App(); }
    void SetUp() override
    {
        scope.reset(new twtest::EngineAppScope);
        mkdir(dir.File("top").c_str(), 0755);
        folder = dir.File("top");
        // Sizes of 1, 2 and 3 bytes rise in the same order as the dates set below, while the names
        // sort as mid, new, old. An order by name can therefore be told from one by size or date.
        dir.Write("top/old.txt", "1");
        dir.Write("top/mid.txt", "22");
        dir.Write("top/new.txt", "333");
        mkdir(dir.File("top/zdir").c_str(), 0755);
        mkdir(dir.File("top/adir").c_str(), 0755);
        symlink("old.txt", dir.File("top/ln").c_str());
        SetTime(dir.File("top/old.txt"), 1000000);
        SetTime(dir.File("top/mid.txt"), 2000000);
        SetTime(dir.File("top/new.txt"), 3000000);
        // The folders and the link get times of their own, so the date order
        // never rests on which second they were made in.
        SetTime(dir.File("top/adir"), 4000000);
        SetTime(dir.File("top/zdir"), 5000000);
        SetTime(dir.File("top/ln"), 6000000);
        doc.reset(new QuietLocalDocument(nullptr, nullptr));
        doc->SetFrame(&frame);
        list.reset(new RecordingListView(doc.get(), &frame));
        QObject::connect(doc.get(), &FileSystemDocument::UpdateView,
                         [this](int hint, ViewUpdateData* data) { list->OnUpdate(hint, data); });
        QObject::connect(doc.get(), &LocalDocument::NewFileRequested,
                         [this](const QString& name) { list->StartNewFile(name.toUtf8().constData()); });
        list->SetUpColumns();
        // Start opens the folder this option names, so it has to be set first.
        scope->Global().SetText("Initial Local Folder", folder.c_str());
        doc->Start(&frame);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the list was built on the document's pointer, and both were made
        // inside the application scope.
        list.reset();
        doc.reset();
        scope.reset();
    }
    bool OnDisk(const std::string& name) const
    {
        struct stat st;
        // lstat looks at the entry itself, so a link counts as present whatever its target.
        return lstat((folder + "/" + name).c_str(), &st) == 0;
    }

    twtest::TempDir dir;
    std::string folder;
    std::unique_ptr<twtest::EngineAppScope> scope;
    twtest::StandInFrame frame;
    std::unique_ptr<QuietLocalDocument> doc;
    std::unique_ptr<RecordingListView> list;
};

TEST_F(ListViewTest, ColumnClicksSortWithTheParentAndFoldersFirstAscendingAndLastDescending)
{
    // The steps build on each other, as every click starts from the sort the one before left.
    // Direction 1 is ascending and 2 descending. A new column starts ascending, except the date,
    // which starts descending; a second click on the same column reverses it. Descending turns the
    // whole list round, groups included, so ".." comes last, and "ln" stands between folders and
    // files both ways.
    struct Step {
        const char* name;
        int column;
        int direction;
        std::vector<std::string> rows;
    } steps[] = {
        {"date first click is newest first", 3, 2, {"new.txt", "mid.txt", "old.txt", "ln", "zdir", "adir", ".."}},
        {"date again reverses", 3, 1, {"..", "adir", "zdir", "ln", "old.txt", "mid.txt", "new.txt"}},
        {"name ascending", 0, 1, {"..", "adir", "zdir", "ln", "mid.txt", "new.txt", "old.txt"}},
        {"name again descending", 0, 2, {"old.txt", "new.txt", "mid.txt", "ln", "zdir", "adir", ".."}},
        {"size starts ascending", 1, 1, {"..", "adir", "zdir", "ln", "old.txt", "mid.txt", "new.txt"}},
        {"type starts ascending", 2, 1, {"..", "adir", "zdir", "ln", "mid.txt", "new.txt", "old.txt"}},
        {"type again descending", 2, 2, {"old.txt", "new.txt", "mid.txt", "ln", "zdir", "adir", ".."}},
    };
    // The parent, two folders, the link and three files.
    ASSERT_EQ(list->rows.size(), 7u);
    for (const Step& s : steps) {
        list->OnColumnClick(s.column);
        EXPECT_EQ(list->GetSortDirection(), s.direction) << s.name;
        // The document's table has to follow the click as well, since the sort is stored from the
        // document's side when it closes.
        EXPECT_EQ(doc->GetColumnTable().GetSortColumn(), s.column) << s.name;
        EXPECT_EQ(doc->GetColumnTable().GetSortDirection(), s.direction) << s.name;
        EXPECT_EQ(list->Names(), s.rows) << s.name;
    }
}

TEST_F(ListViewTest, ColumnsComeFromTheTableAndTheAttributesColumnIsTheFifth)
{
    ASSERT_EQ(list->columns.size(), 4u);
    EXPECT_EQ(list->columns[0].title, "Name");
    EXPECT_EQ(list->columns[1].alignment, 1);
    EXPECT_EQ(list->columns[3].title, "Date Modified");
    // A default width is the client width shared by one more than the
    // columns; the Name column takes the spare share.
    EXPECT_EQ(list->columns[0].width, 2 * 600 / 5);
    // Four columns make five shares of 120: 240 for Name and 120 for each of the others fill the
    // 600 exactly.
    EXPECT_EQ(list->columns[1].width, 600 / 5);

    list->ShowColumn(4, true);
    ASSERT_EQ(list->columns.size(), 5u);
    EXPECT_EQ(list->columns[4].title, "Attributes");
    EXPECT_EQ(doc->GetColumnTable().GetColumnCount(), 5);
    // Only the owner's part is compared, because the rest depends on the umask of the test run.
    EXPECT_EQ(std::string(list->GetRowText(list->Named("old.txt"), 4).GetString()).substr(0, 3), "rw-");
    list->ShowColumn(4, false);
    EXPECT_EQ(list->columns.size(), 4u);
    // Hiding a column keeps its entry in the table and marks it with position -1, so it can be
    // shown again.
    EXPECT_EQ(doc->GetColumnTable().Column(4).position, -1);

    scope->Global().SetFlag("Display Attributes Column", true);
    QuietLocalDocument wide(nullptr, nullptr);
    RecordingListView wideList(&wide, &frame);
    wideList.SetUpColumns();
    EXPECT_EQ(wideList.columns.size(), 5u);
    // Five columns make six shares of 100, and Name takes two of them.
    EXPECT_EQ(wideList.columns[0].width, 2 * 600 / 6);
}

// A window may set up its list before it is laid out: the columns that took
// the default width take it again from the real width, a stored width stays,
// and once the user has sized a column none of them moves any more.
TEST_F(ListViewTest, DefaultWidthsFollowTheClientWidthUntilTheUserSizesAColumn)
{
    // After five leading numbers, the last of which is the column count, come three numbers per
    // column: the width first and the position last. A width of -1 stands for the default, so here
    // only the second column has a stored width, 70.
    scope->Global().SetText("Local ListView State", "0,0,0,1,4,-1,1,0,70,1,1,-1,1,2,-1,1,3");
    QuietLocalDocument stored(nullptr, nullptr);
    ASSERT_TRUE(stored.Initialize());
    RecordingListView view(&stored, &frame);
    // Set before SetUpColumns, so the first widths come from a client area that is too narrow: 100
    // / 5 = 20 per share.
    view.clientWidth = 100;
    view.SetUpColumns();
    auto widths = [&view] {
        std::vector<int> out;
        for (const auto& column : view.columns)
            out.push_back(column.width);
        return out;
    };
    // The Name column takes two shares of five, the others one each.
    EXPECT_EQ(widths(), (std::vector<int>{40, 70, 20, 20}));

    view.clientWidth = 600;
    view.RefitDefaultColumns();
    // 600 / 5 = 120 per share. The column at 70 still counts as one of the shares, but what it
    // leaves over is not handed to the others.
    EXPECT_EQ(widths(), (std::vector<int>{240, 70, 120, 120}));

    view.OnColumnSizedByUser();
    view.clientWidth = 800;
    view.RefitDefaultColumns();
    // A refit at 800 would have given 320 and 160; the user's sizing has switched it off for the
    // default columns too.
    EXPECT_EQ(widths(), (std::vector<int>{240, 70, 120, 120}));
}

// The sort lives in the third and fourth settings of "Local ListView State":
// read when a window sets up its columns, written back when it closes.
TEST_F(ListViewTest, TheSortAndColumnPlacesComeFromTheStoredStateAndGoBackOnClose)
{
    // The third number, 2, is the sort direction and the fourth, 3, the sort column. The first two
    // columns have swapped places: their positions are 1 and 0.
    scope->Global().SetText("Local ListView State", "0,0,2,3,5,90,1,1,70,1,0,-1,1,2,-1,1,3,-1,1,4");
    QuietLocalDocument stored(nullptr, nullptr);
    ASSERT_TRUE(stored.Initialize());
    stored.SetFrame(&frame);
    RecordingListView view(&stored, &frame);
    QObject::connect(&stored, &FileSystemDocument::UpdateView,
                     [&view](int hint, ViewUpdateData* data) { view.OnUpdate(hint, data); });
    view.SetUpColumns();
    EXPECT_EQ(view.GetSortColumn(), 3);
    EXPECT_EQ(view.GetSortDirection(), 2);
    // The list's columns are indexed by column and not by place on screen: 90 belongs to the first
    // entry, although its position is 1.
    EXPECT_EQ(view.columns[0].width, 90);
    stored.Start(&frame);
    // The first listing already arrives in the stored order, without a click.
    EXPECT_EQ(view.Names(), (std::vector<std::string>{"new.txt", "mid.txt", "old.txt", "ln", "zdir", "adir", ".."}));

    // A first click on the size column sorts ascending, so direction 1 and column 1 replace the 2
    // and 3 that were read.
    view.OnColumnClick(1);
    stored.OnCloseDocument();
    VProfileListViewState* state = scope->Global().GetListViewState("Local ListView State");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_third, 1u);
    EXPECT_EQ(state->m_fourth, 1);
    ASSERT_EQ(state->m_columns.GetCount(), 5u);
    // The swapped positions come back unchanged, so closing does not reset places the user never
    // touched.
    EXPECT_EQ(state->m_columns[0].position, 1);
    EXPECT_EQ(state->m_columns[1].position, 0);
}

TEST_F(ListViewTest, NewFilesGetTheFirstFreeNameAndEscapeCreatesNothing)
{
    // With no name given, the list offers the first one that is free: plain, then "(1)", then
    // "(2)". The file is created when the edit is finished, not when it starts.
    list->StartNewFile(nullptr);
    EXPECT_EQ(std::string(list->GetPendingName().GetString()), "New Document.txt");
    ASSERT_GE(list->editing, 0);
    list->FinishEdit("New Document.txt");
    EXPECT_TRUE(OnDisk("New Document.txt"));

    list->StartNewFile(nullptr);
    EXPECT_EQ(std::string(list->GetPendingName().GetString()), "New Document (1).txt");
    list->FinishEdit("New Document (1).txt");
    EXPECT_TRUE(OnDisk("New Document (1).txt"));

    size_t rows = list->rows.size();
    list->StartNewFile(nullptr);
    EXPECT_EQ(std::string(list->GetPendingName().GetString()), "New Document (2).txt");
    // The row being edited is only a placeholder in the list. FinishEdit(nullptr) stands for
    // Escape and takes it out again.
    EXPECT_EQ(list->rows.size(), rows + 1);
    list->FinishEdit(nullptr);
    EXPECT_EQ(list->rows.size(), rows);
    EXPECT_FALSE(OnDisk("New Document (2).txt"));
    EXPECT_FALSE(list->IsEditing());
}

TEST_F(ListViewTest, ANewFileOverAnExistingNameReopensTheEditWithTheMessage)
{
    list->StartNewFile("old.txt");
    list->FinishEdit("old.txt");
    ASSERT_EQ(doc->boxes.size(), 1u);
    EXPECT_EQ(doc->boxes[0], "File exists");
    EXPECT_TRUE(list->IsEditing());
    EXPECT_EQ(std::string(list->GetPendingName().GetString()), "old.txt");
    ASSERT_GE(list->editing, 0);
    // The reopened row is still marked as a new file, so another attempt creates a file and does
    // not rename old.txt.
    EXPECT_EQ(list->rows[size_t(list->editing)]->kind, int(ExtraLVInfo::kNew));
    // The content written in SetUp is still there, so the refused creation did not empty the file.
    EXPECT_EQ(twtest::ReadFileContents(folder + "/old.txt"), "1");
}

TEST_F(ListViewTest, RenameInPlaceSendsChangesOnlyAndListingsWaitForTheEdit)
{
    list->Select({"mid.txt"});
    list->EditLabel(list->Named("mid.txt"));
    ASSERT_TRUE(list->IsEditing());
    // A listing that arrives meanwhile leaves the rows alone.
    std::vector<std::string> before = list->Names();
    dir.Write("top/during.txt", "");
    // The rows must hold still here, because the edit belongs to one of them. The listing is made
    // up for once the edit ends, which is when during.txt shows up below.
    doc->RefreshFrame(&frame);
    EXPECT_EQ(list->Names(), before);
    list->FinishEdit("renamed.txt");
    EXPECT_TRUE(OnDisk("renamed.txt"));
    EXPECT_FALSE(OnDisk("mid.txt"));
    EXPECT_NE(list->Named("renamed.txt"), nullptr);
    EXPECT_NE(list->Named("during.txt"), nullptr);

    // The same name sends nothing; ".." is never edited.
    list->Select({"renamed.txt"});
    list->EditLabel(list->Named("renamed.txt"));
    list->FinishEdit("renamed.txt");
    EXPECT_TRUE(OnDisk("renamed.txt"));
    list->Select({".."});
    list->EditLabel(list->Named(".."));
    EXPECT_FALSE(list->IsEditing());
}

TEST_F(ListViewTest, ContextMenusListTheirItemsInOrderAndFollowTheSelectionAndBusyState)
{
    // MenuLayout is asked without a list, so this part checks only labels and order; which items
    // are enabled follows further down.
    auto labels = [](int kind) {
        std::vector<std::string> out;
        for (const ContextMenuEntry& e : ExplorerListViewBase::MenuLayout(kind))
            out.push_back(e.command == kCmdSeparator ? "-" : e.label);
        return out;
    };
    std::vector<std::string> entry = {"&Open", "Down&load", "Uplo&ad", "-", "C&ut", "&Copy", "&Paste", "-",
                                      "&Delete", "Rena&me", "-", "Copy &URL", "Copy Pat&h", "Copy &Filename",
                                      "Add Boo&kmark", "&Set Initial Directory", "-", "P&roperties"};
    EXPECT_EQ(labels(0), entry);
    // The menu for a single file is the general one with this item as its second entry, so the
    // expected list is extended and not written out again.
    entry.insert(entry.begin() + 1, "Op&en With...");
    EXPECT_EQ(labels(1), entry);
    EXPECT_EQ(labels(2), (std::vector<std::string>{"&Go To", "-", "Open &Bookmark", "Add Boo&kmark",
                                                   "Manage &Bookmarks...", "-", "&Paste", "-", "Re&fresh", "-",
                                                   "Ne&w", "-", "P&roperties"}));

    // Kind 1 is for exactly one file; a folder or several items get kind 0. `cut` stands for Copy
    // as well. With ".." among the items only Open stays enabled, and two items rule out Rename.
    struct Case {
        const char* name;
        std::vector<std::string> selection;
        int kind;
        bool cut, open, rename, del;
    } cases[] = {
        {"one file", {"old.txt"}, 1, true, true, true, true},
        {"one folder", {"adir"}, 0, true, true, true, true},
        {"two", {"old.txt", "new.txt"}, 0, true, true, false, true},
        {"with parent", {"..", "old.txt"}, 0, false, true, false, false},
    };
    for (const Case& c : cases) {
        list->Select(c.selection);
        // Works out the items and the menu kind for the clicked row, so it has to come before the
        // IsCommandEnabled calls.
        int kind = list->PrepareContextMenu(list->Named(c.selection.back()));
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(list->IsCommandEnabled(kCmdCut), c.cut) << c.name;
        EXPECT_EQ(list->IsCommandEnabled(kCmdCopy), c.cut) << c.name;
        EXPECT_EQ(list->IsCommandEnabled(kCmdOpen), c.open) << c.name;
        EXPECT_EQ(list->IsCommandEnabled(kCmdRename), c.rename) << c.name;
        EXPECT_EQ(list->IsCommandEnabled(kCmdDelete), c.del) << c.name;
    }
    list->Select({});
    // No row under the pointer means the background menu, whose single item is the listed folder
    // itself.
    EXPECT_EQ(list->PrepareContextMenu(nullptr), 2);
    ASSERT_EQ(list->GetItemList().size(), 1u);
    EXPECT_EQ(std::string(list->GetItemList()[0]->GetName()), "top");

    // While the document is busy nothing is enabled.
    list->Select({"old.txt"});
    list->PrepareContextMenu(list->Named("old.txt"));
    // The menu was prepared while the document was idle, so the busy state has to be asked for at
    // each query and not remembered from then.
    doc->SetBusy(true);
    EXPECT_TRUE(list->busyCursor);
    for (int kind : {0, 1, 2})
        for (const ContextMenuEntry& e : list->ContextMenuEntries(kind))
            EXPECT_FALSE(e.enabled) << kind << " " << e.label;
    EXPECT_FALSE(list->CanEditCutCopy());
    doc->SetBusy(false);
    EXPECT_FALSE(list->busyCursor);
    // Enabled again without another PrepareContextMenu: the items survived the busy time.
    EXPECT_TRUE(list->IsCommandEnabled(kCmdDelete));
}

TEST_F(ListViewTest, ActivationEntersFoldersAndTheParentAndSelectAllSkipsTheParent)
{
    list->SelectAll();
    EXPECT_FALSE(list->selected[size_t(list->IndexOf(list->Named("..")))]);
    // Seven rows without the parent.
    EXPECT_EQ(list->GetSelectedRows().size(), 6u);
    list->Select({"..", "old.txt"});
    list->InvertSelection();
    EXPECT_FALSE(list->selected[size_t(list->IndexOf(list->Named("..")))]);
    EXPECT_FALSE(list->selected[size_t(list->IndexOf(list->Named("old.txt")))]);
    // Seven rows less the two that were selected before.
    EXPECT_EQ(list->GetSelectedRows().size(), 5u);

    list->Select({"adir"});
    list->OnActivate();
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), folder + "/adir");
    // An empty folder still has its parent row, which is the way back.
    EXPECT_EQ(list->Names(), std::vector<std::string>{".."});
    list->Select({".."});
    list->OnActivate();
    EXPECT_EQ(std::string(doc->GetCurrentFolderPath().GetString()), folder);
    EXPECT_EQ(list->rows.size(), 7u);
}

TEST_F(ListViewTest, AReListingKeepsTheTopAndCurrentRows)
{
    // Enough rows for a top of 12 and a current row of 17 to exist.
    for (int i = 0; i < 30; i++)
        dir.Write("top/f" + std::to_string(100 + i), "");
    doc->RefreshFrame(&frame);
    list->top = 12;
    list->current = 17;
    std::string currentName = list->Names()[17];
    // By name it comes after f100 to f129, so the new row does not push row 17 down and the same
    // index must still hold the same file.
    dir.Write("top/f999", "");
    doc->RefreshFrame(&frame);
    EXPECT_EQ(list->top, 12);
    EXPECT_EQ(list->current, 17);
    EXPECT_EQ(list->Names()[17], currentName);
}

TEST_F(ListViewTest, HintsOfAnotherFrameChangeNothing)
{
    twtest::StandInFrame other;
    std::vector<std::string> before = list->Names();
    // The document is the list's own and only the frame differs, so the unchanged rows show that
    // the list goes by the frame a hint is meant for.
    doc->BrowseFolder(&other, doc->GetRootItem(), nullptr, 1);
    EXPECT_EQ(list->Names(), before);
}

}  // namespace
