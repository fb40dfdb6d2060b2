// The transfer queue list without a server: stored layouts, the column menu,
// rows that wait while queued transfers are suspended, requests that cannot
// become rows, the remove commands and their confirmations, and the dock
// that will not close while the queue is busy.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "../../foundation/qt_test_loop.h"
#include "config/model/global_config.h"
#include "config/profile_view_states.h"
#include "portage/core/event_sounds.h"
#include "portage/transfers/delete_queue_items_dialog.h"
#include "../../options/screenshot_support.h"
#include "../core/stand_in_documents.h"
#include "queue_test_support.h"
#include "support/case_names.h"

namespace {

using twtest::QueueWindow;

// Each title stands at the index that stored layouts use as its column identifier: 0 is Filename,
// 2 is Size of File, 7 is Speed, 8 is Status. Tests index into this order, so moving an entry
// changes what they expect.
const std::vector<std::string> kAllTitles = {"Filename",     "Destination", "Size of File", "Bytes Transferred",
                                             "% Progress",   "Elapsed Time", "Time Left",    "Speed",
                                             "Status",       "Start Time",   "Finish Time"};

// Builds items that exist only as attributes: the parent path is fixed to /nowhere, so "a.bin"
// shows up in the Filename column as "/nowhere/a.bin". Passing the folder bit makes the result
// usable as a destination.
FileObjectList Named(const std::vector<std::string>& names, uint32_t bits = 0)
{
    FileObjectList items;
    for (const std::string& name : names) {
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetName(name.c_str());
        entry->SetParentPath("/nowhere", -1);
        entry->SetAttributeBits(bits);
        // Detach hands the reference over to the list element, so the object outlives the local
        // pointer at the end of the loop body.
        items.emplace_back(entry.Detach());
    }
    return items;
}

// Gives each test its own application object, while the window is built later through Open, so
// that a test can change the stored settings first.
class TransferQueueViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // The dispatcher outlives a single test, so it is created only when none is there yet.
        if (!GetDeferredProcedureDispatcher())
            CreateDeferredProcedureDispatcher();
        app = VUnknownPointer<twtest::QueueApp>(new twtest::QueueApp);
        SetApp(app);
        twtest::InstallStandInTemplates(*app);
        // With this flag set, queued rows stay "pending" until a test calls TransferAll; without
        // it they could start while a test is still looking at them.
        Global()->SetFlag("Suspend Queued Transfers", true);
        Global()->SetText("Transfer Queue State", "");
        Global()->SetNumber("Transfer Queue Height", 150);
    }
    void TearDown() override
    {
        // The window goes first, while the application it was built on is still registered. The
        // pump has a condition that never holds, so it runs the event loop for its whole time and
        // lets posted work finish before SetApp(nullptr).
        window.reset();
        twtest::PumpUntil([] { return false; }, 50);
        SetApp(nullptr);
    }
    GlobalConfig* Global() { return app->GetGlobalConfig(); }
    QueueWindow& Open()
    {
        // The new window is built before the assignment destroys an old one. Tests that open a
        // second window therefore call window.reset() first, and the reference returned earlier is
        // dead from then on.
        window = std::make_unique<QueueWindow>(app.Get());
        return *window;
    }
    // Sessions 10 and 20 are in no cache: a submitted item fails to start.
    void Queue(const std::vector<std::string>& names, uint32_t sessionId = 10)
    {
        // Serves as a template: its source list is split below into one request per name, so three
        // names give three rows. The window must be open already, since the rows go straight into
        // its view.
        TransferRequest request(0, Named(names), sessionId, Named({"into"}, FileAttributes::kFolder), 0);
        // One overrides object is shared by the rows of a single call.
        VUnknownPointer<FileOperationOverrides> job(new FileOperationOverrides);
        for (const auto& source : request.sourceItems) {
            TransferRequest one(0, FileObjectList{source}, sessionId, request.destinationItems, 0);
            window->view()->AddRequest(one, job, 0);
        }
    }
    // Reads the names back from the displayed cells, top to bottom, so a comparison checks row
    // order as well as content.
    std::vector<std::string> FileNames()
    {
        std::vector<std::string> names;
        for (int row = 0; row < window->Rows(); ++row)
            names.push_back(window->Cell(row, "Filename"));
        return names;
    }

    // Declared before the window because members are destroyed in reverse order, which keeps the
    // application alive longer than the window even if TearDown did not run to its end.
    VUnknownPointer<twtest::QueueApp> app;
    std::unique_ptr<QueueWindow> window;
};

// In the text, the fifth number is the count of columns and each column then takes three numbers,
// width first and identifier last. "0,1,0,0,1,210,1,0" is one column, 210 wide, identifier 0,
// hence Filename alone.
struct StoredLayout {
    const char* name;
    const char* text;
    std::vector<std::string> titles;
    int firstWidth;
};
// Found by googletest through the type's namespace, so a failure prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const StoredLayout& c, std::ostream* os) { *os << c.name; }

class StoredLayouts : public TransferQueueViewTest, public ::testing::WithParamInterface<StoredLayout> {};

TEST_P(StoredLayouts, UseTheStoredColumnsOnlyWhenTheyAreSound)
{
    const StoredLayout& c = GetParam();
    // Has to come before Open, as the layout is taken up when the window is built.
    Global()->SetText("Transfer Queue State", c.text);
    QueueWindow& w = Open();
    EXPECT_EQ(w.Titles(), c.titles);
    EXPECT_EQ(w.Width("Filename"), c.firstWidth);
}

// A single bad record discards the whole layout, not just that column: the good width 100 in
// "UnknownIdentifier" is dropped for the default 175. Identifiers run from 0 to 10, so 11 is the
// first one out of range. "CountBeyondRecords" announces four columns but carries two. The table
// copies kAllTitles during static initialization, so it must stay below that definition.
const StoredLayout kStoredLayouts[] = {
    {"Empty", "", kAllTitles, 175},
    {"NotParsed", "garbage", kAllTitles, 175},
    {"OnlyFilename", "0,1,0,0,1,210,1,0", {"Filename"}, 210},
    {"Rearranged", "0,1,0,0,3,190,1,0,60,1,8,90,1,2", {"Filename", "Status", "Size of File"}, 190},
    {"TwoLeadingFilenames", "0,1,0,0,2,100,1,0,100,1,0", kAllTitles, 175},
    {"UnknownIdentifier", "0,1,0,0,2,100,1,0,90,1,11", kAllTitles, 175},
    {"NegativeIdentifier", "0,1,0,0,2,100,1,3,90,1,-1", kAllTitles, 175},
    {"RepeatedIdentifier", "0,1,0,0,3,100,1,0,90,1,3,80,1,3", kAllTitles, 175},
    {"CountBeyondRecords", "0,1,0,0,4,100,1,0,90,1,3", kAllTitles, 175},
};
INSTANTIATE_TEST_SUITE_P(Layouts, StoredLayouts, ::testing::ValuesIn(kStoredLayouts), twtest::NameOfCase());

TEST_F(TransferQueueViewTest, ColumnMenuHidesAndShowsWithRememberedWidths)
{
    QueueWindow& w = Open();
    Queue({"a.bin", "b.bin"});
    QMenu* menu = w.view()->GetColumnMenu();
    std::vector<std::string> entries;
    for (QAction* action : menu->actions())
        entries.push_back(action->text().toStdString());
    // Filename has no entry: it cannot be hidden.
    EXPECT_EQ(entries, (std::vector<std::string>{"&Destination", "&Size of File", "&Bytes Transferred", "P&rogress",
                                                 "&Elapsed Time", "Time &Left", "S&peed", "S&tatus", "St&art Time",
                                                 "F&inish Time"}));
    // Matches the menu text with its ampersands, since QAction::text returns the mnemonic markers
    // too. A text that matches no entry triggers nothing and shows up only in the later
    // expectations.
    auto toggle = [&](const char* text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                action->trigger();
    };
    // Columns 2 and 4 are Size of File and % Progress as long as the default layout is in place.
    // Widths unlike the defaults are needed here, or the check after showing them again could not
    // tell a remembered width from a fresh one.
    w.view()->setColumnWidth(2, 81);
    w.view()->setColumnWidth(4, 64);
    toggle("&Size of File");
    toggle("P&rogress");
    // Eleven columns less two. Status, at index 8 before, now sits at index 6, so cells still
    // written by the old index would show under the wrong title.
    EXPECT_EQ(w.Titles().size(), 9u);
    EXPECT_EQ(w.Cell(1, "Status"), "pending") << "the cells moved with their columns";
    EXPECT_EQ(w.Cell(1, "Destination"), "/nowhere/into/b.bin");
    // Both columns must return to their old places in the middle, not to the end, and with the
    // widths they had when hidden.
    toggle("&Size of File");
    toggle("P&rogress");
    EXPECT_EQ(w.Titles(), kAllTitles);
    EXPECT_EQ(w.Width("Size of File"), 81);
    EXPECT_EQ(w.Width("% Progress"), 64);
    EXPECT_EQ(w.Cell(0, "Status"), "pending");
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isChecked()) << action->text().toStdString();
}

TEST_F(TransferQueueViewTest, AColumnShownWhileFewAreShownGoesToTheRightEnd)
{
    Global()->SetText("Transfer Queue State", "0,1,0,0,2,150,1,0,70,1,8");
    QueueWindow& w = Open();
    // The qualified name calls the base class's own ToggleColumn, whatever the derived view
    // declares under that name.
    w.view()->TransferQueueViewBase::ToggleColumn(TransferQueueViewBase::kFinishTime);
    EXPECT_EQ(w.Titles(), (std::vector<std::string>{"Filename", "Status", "Finish Time"}));
    // The stored layout holds no width for this column, so it gets the default one.
    EXPECT_EQ(w.Width("Finish Time"), 125);
}

TEST_F(TransferQueueViewTest, LayoutIsWrittenInShownOrderAndRowsGo)
{
    QueueWindow& w = Open();
    Queue({"a.bin"});
    w.view()->TransferQueueViewBase::ToggleColumn(TransferQueueViewBase::kSpeed);
    QHeaderView* header = w.view()->header();
    // Hiding Speed shifts the logical numbers behind it, so Status is looked up by title.
    // moveSection takes visual positions, hence the conversion; it changes the shown order but
    // leaves the logical order as it was.
    for (int logical = 0; logical < header->count(); ++logical)
        if (w.view()->model()->headerData(logical, Qt::Horizontal).toString() == "Status")
            header->moveSection(header->visualIndex(logical), 1);
    w.view()->setColumnWidth(0, 222);
    // Saving does two things: it writes the layout to the configuration and empties the list.
    w.frame->SaveState();
    EXPECT_EQ(w.Rows(), 0);
    VProfileListViewState stored;
    stored.SetText(Global()->GetText("Transfer Queue State").GetString());
    // Ten of eleven columns are left after hiding Speed. In these records "position" holds the
    // column identifier, so the second record carries 8 for the moved Status column.
    ASSERT_EQ(stored.m_columnCount, 10);
    EXPECT_EQ(stored.m_columns[0].position, 0);
    EXPECT_EQ(stored.m_columns[0].width, 222);
    EXPECT_EQ(stored.m_columns[1].position, 8);
    for (const auto& column : stored.m_columns)
        EXPECT_NE(column.position, 7) << "the hidden Speed column is not stored";
    // Closes the first window before the second is built, so the two never share the configuration
    // at the same time.
    window.reset();
    QueueWindow& again = Open();
    std::vector<std::string> titles = kAllTitles;
    // Index 7 is Speed; once it is erased, Status slides from 8 to 7, which is why the same index
    // is erased twice.
    titles.erase(titles.begin() + 7);
    titles.erase(titles.begin() + 7);   // Status, now second
    titles.insert(titles.begin() + 1, "Status");
    EXPECT_EQ(again.Titles(), titles);
    EXPECT_EQ(again.Width("Filename"), 222);
}

TEST_F(TransferQueueViewTest, SuspendedRowsWaitUntilTransferAll)
{
    QueueWindow& w = Open();
    Queue({"a.bin", "b.bin", "c.bin"});
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"/nowhere/a.bin", "/nowhere/b.bin", "/nowhere/c.bin"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(w.Cell(row, "Status"), "pending");
    // Pending rows alone do not make the view busy, though they do count as users of their
    // session.
    EXPECT_FALSE(w.view()->IsBusy());
    EXPECT_EQ(w.view()->CountItemsUsingSession(10), 3);
    EXPECT_EQ(w.view()->CountItemsUsingSession(0), 0) << "the local side is no session";
    TransferQueueViewBase::CommandStates states = w.view()->GetCommandStates();
    EXPECT_TRUE(states.transferAll);
    EXPECT_FALSE(states.cancelAll);
    EXPECT_FALSE(states.removeFinished);

    w.view()->TransferAll();
    // Checked before the event loop runs again: the view is busy as soon as TransferAll returns,
    // and the items fail only while events are pumped below.
    EXPECT_TRUE(w.view()->IsBusy());
    EXPECT_FALSE(w.frame->CanHide());
    states = w.view()->GetCommandStates();
    EXPECT_FALSE(states.removeAll || states.removeSelected || states.transferAll) << "busy";
    EXPECT_TRUE(states.cancelAll);
    // An assertion rather than an expectation, because the cell checks below mean nothing while
    // the queue is still running.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !w.view()->IsBusy(); }));
    // No session 10 in the cache: each item fails to start.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(w.Cell(row, "Status"), "Transfer operation failed") << row;
        EXPECT_EQ(w.Cell(row, "Finish Time"), "") << "a failed item shows no finish time";
        EXPECT_FALSE(w.Cell(row, "Start Time").empty());
    }
    // Three items fail, yet the list holds one entry, so the sound belongs to the end of the run
    // and not to the single item.
    EXPECT_EQ(app->sounds, std::vector<int>{kSoundError}) << "one sound once the queue is idle";
    // Each busy mark taken during the run must be given back, also when the items fail, or the
    // application would stay busy.
    EXPECT_EQ(app->GetBusyCount(), 0);
}

// One row per source item, unless a side says its items go together (a
// session without directory-tree detection).
TEST_F(TransferQueueViewTest, RowsArePerSourceItemUnlessASideRefuses)
{
    class Together : public twtest::StandInDocument {
    public:
        using StandInDocument::StandInDocument;
        bool separately = true;
        bool CanQueueItemsSeparately() const override { return separately; }
    };
    // Declared ahead of the document that is constructed with it, so it also outlives that
    // document.
    std::vector<std::string> told;
    Together site(app->GetRemoteTemplate(), 2, 10, told);
    QueueWindow& w = Open();
    for (bool separately : {true, false}) {
        site.separately = separately;
        w.view()->QueueTransfer(nullptr, Named({"a.bin", "b.bin", "c.bin"}), &site,
                                Named({"into"}, FileAttributes::kFolder), TransferOptions(), 1);
    }
    // The first pass gives three rows, the second only one for the same three sources, shown under
    // the name of its first source.
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"/nowhere/a.bin", "/nowhere/b.bin", "/nowhere/c.bin",
                                                     "/nowhere/a.bin"}));
    EXPECT_EQ(w.Item(3)->GetTransferRequest()->sourceItems.size(), 3u);
    // Counts rows, not source files: three single rows and one combined row make 4, although six
    // sources are queued.
    EXPECT_EQ(w.view()->CountItemsUsingSession(10), 4);
}

TEST_F(TransferQueueViewTest, RequestsWithoutSourceOrDestinationAddNoRow)
{
    QueueWindow& w = Open();
    VUnknownPointer<FileOperationOverrides> job(new FileOperationOverrides);
    struct Case {
        const char* name;
        FileObjectList sources;
        FileObjectList destinations;
    } cases[] = {
        {"NoSource", {}, Named({"into"}, FileAttributes::kFolder)},
        {"NoDestination", Named({"a.bin"}), {}},
    };
    for (const Case& c : cases) {
        // A fresh watch per case, so that a box seen in the first case cannot satisfy the second.
        twtest::MessageBoxWatch watch;
        TransferRequest request(0, c.sources, 10, c.destinations, 0);
        EXPECT_FALSE(w.view()->AddRequest(request, job, 0)) << c.name;
        EXPECT_TRUE(watch.seen().shown) << c.name;
        // Plain text keeps Qt from reading markup in a message, which matters when file names can
        // contain angle brackets.
        EXPECT_EQ(watch.seen().format, Qt::PlainText) << c.name;
        EXPECT_EQ(w.Rows(), 0) << c.name;
    }
    // Through the application's route too: an empty selection is refused.
    twtest::MessageBoxWatch watch;
    // From here on the application has no queue view registered, and the request still has to end
    // in a message and no row.
    app->SetTransferQueueView(nullptr);
    w.view()->QueueTransfer(nullptr, {}, nullptr, Named({"into"}, FileAttributes::kFolder), TransferOptions(), 0);
    EXPECT_TRUE(watch.seen().shown);
    EXPECT_EQ(w.Rows(), 0);
}

TEST_F(TransferQueueViewTest, RemoveSelectedListsTheRowsAndRemovesOnlyOnOk)
{
    QueueWindow& w = Open();
    // The second name contains markup on purpose: the list and the confirmation must show it
    // literally.
    Queue({"a.bin", "<b>bold</b>.bin", "c.bin", "d.bin"});
    for (int row : {0, 1, 3})
        w.view()->SetItemState(w.view()->GetChildItemAt(nullptr, row), VTreeView::kStateSelected,
                               VTreeView::kStateSelected);
    // Cancel has to come first: it leaves rows and selection untouched, so the second case starts
    // from the same three selected rows.
    struct Case {
        const char* name;
        QDialogButtonBox::StandardButton press;
        std::vector<std::string> left;
        bool byKey;
    } cases[] = {
        {"Cancel", QDialogButtonBox::Cancel, {"/nowhere/a.bin", "/nowhere/<b>bold</b>.bin", "/nowhere/c.bin",
                                              "/nowhere/d.bin"}, false},
        {"DeleteKeyOk", QDialogButtonBox::Ok, {"/nowhere/c.bin"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> listed;
        std::string title;
        // Set up before the command is issued, as the callback has to read and answer the dialog
        // while it is open.
        twtest::ModalWatch watch([&](QDialog* dialog) {
            title = dialog->windowTitle().toStdString();
            auto* list = dialog->findChild<QTreeWidget*>("plistDeleteItems");
            // The null check lets a missing list widget end as a failed comparison with an empty
            // list rather than a crash.
            for (int i = 0; list && i < list->topLevelItemCount(); ++i)
                listed.push_back(list->topLevelItem(i)->text(0).toStdString());
            dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(c.press)->click();
        });
        if (c.byKey) {
            // A key press needs a shown window and a focused view, unlike the direct call in the
            // other branch.
            w.main.show();
            w.view()->setFocus();
            QTest::keyClick(w.view(), Qt::Key_Delete);
            // Waits for the dialog's contents to be captured, as the key need not have led to the
            // dialog by the time keyClick returns.
            twtest::PumpUntil([&] { return !listed.empty(); }, 2000);
        } else {
            w.view()->OnRemoveSelected();
        }
        EXPECT_EQ(title, "Delete queue items") << c.name;
        EXPECT_EQ(listed, (std::vector<std::string>{"/nowhere/a.bin", "/nowhere/<b>bold</b>.bin", "/nowhere/d.bin"}))
            << c.name;
        EXPECT_EQ(FileNames(), c.left) << c.name;
    }
}

TEST_F(TransferQueueViewTest, RemoveAllAsksYesOrNo)
{
    QueueWindow& w = Open();
    Queue({"a.bin", "b.bin"});
    // No comes first so that both rows are still there for Yes: the count goes from 2 to 2 and
    // then to 0.
    for (auto press : {QMessageBox::No, QMessageBox::Yes}) {
        twtest::MessageBoxWatch watch(press);
        w.view()->OnRemoveAll();
        EXPECT_EQ(watch.seen().text.toStdString(), "Are you sure you want to remove all items from the transfer queue?");
        EXPECT_EQ(watch.seen().icon, QMessageBox::Question);
        EXPECT_EQ(w.Rows(), press == QMessageBox::Yes ? 0 : 2);
    }
}

TEST_F(TransferQueueViewTest, RowsRemovedWhileRunningStillEndTheirJob)
{
    QueueWindow& w = Open();
    Queue({"a.bin", "b.bin"});
    w.view()->TransferAll();
    // Gone before the queue has run them: their reports find no row.
    w.view()->RemoveFinished();
    // RemoveFinished takes only rows that ended with success, so rows still queued survive it.
    EXPECT_EQ(w.Rows(), 2) << "nothing finished with success";
    // The Delete key asks also while the queue is busy.
    twtest::ModalWatch ok([](QDialog* dialog) {
        dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click();
    });
    // OnDelete works on the selection, so both rows have to be selected first.
    w.view()->SelectAll();
    w.view()->OnDelete();
    EXPECT_EQ(w.Rows(), 0);
    // Removing the rows does not cancel the work behind them: the queue must still run to its end
    // and leave the busy state without a row to report to.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !w.view()->IsBusy(); }));
    // The error sound is still played once, although no row is left to show the failure.
    EXPECT_EQ(app->sounds, std::vector<int>{kSoundError});
}

TEST_F(TransferQueueViewTest, DockClosesOnlyWhenNothingRuns)
{
    QueueWindow& w = Open();
    w.main.show();
    // Set to true first, so that the false value at the end can only come from the accepted close.
    Global()->SetFlag("Show Transfer Queue Window", true);
    app->BeginBusy();
    // A Qt event starts out accepted, so a false isAccepted means that the dock actively refused
    // it. sendEvent delivers at once, and the answer can be read on return.
    QCloseEvent refused;
    QApplication::sendEvent(w.frame, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(Global()->GetFlag("Show Transfer Queue Window"));
    app->EndBusy();
    // The application's own busy mark is gone by now, so this second refusal comes from the
    // running queue.
    Queue({"a.bin"});
    w.view()->TransferAll();
    QCloseEvent whileQueued;
    QApplication::sendEvent(w.frame, &whileQueued);
    EXPECT_FALSE(whileQueued.isAccepted()) << "the view is busy";
    ASSERT_TRUE(twtest::PumpUntil([&] { return !w.view()->IsBusy(); }));
    // close returns true only when the close event was accepted; this is also the path that clears
    // the stored flag.
    EXPECT_TRUE(w.frame->close());
    EXPECT_FALSE(Global()->GetFlag("Show Transfer Queue Window"));
}

TEST_F(TransferQueueViewTest, DockMenuTogglesTheToolbarAndOffersHidingWhenIdle)
{
    QueueWindow& w = Open();
    auto* toolbar = w.main.addToolBar("Main");
    w.main.show();
    Global()->SetFlag("Show Toolbar", true);
    // Opens the dock's context menu and flattens its actions to text, so that checked and enabled
    // states are compared together with the labels, as in "Transfer Queue checked disabled".
    auto menuOf = [&] {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), w.frame->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.frame, &click);
        // The menu is looked up by object name among the frame's children, so renaming it or
        // giving it another parent breaks this lookup.
        QMenu* menu = w.frame->findChild<QMenu*>("FrameMenu");
        std::vector<std::string> entries;
        for (QAction* action : menu->actions())
            entries.push_back(action->text().toStdString() + (action->isChecked() ? " checked" : "") +
                              (action->isEnabled() ? "" : " disabled"));
        return std::make_pair(menu, entries);
    };
    app->BeginBusy();
    auto busy = menuOf();
    EXPECT_EQ(busy.second, (std::vector<std::string>{"Toolbar checked", "Transfer Queue checked disabled"}));
    // The toolbar entry works even while the application is busy; only the entry that hides the
    // queue is disabled.
    busy.first->actions().front()->trigger();
    // Closing and pumping lets the first menu go away before menuOf runs again, since findChild
    // could otherwise return the old menu with its old states.
    busy.first->close();
    twtest::PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(Global()->GetFlag("Show Toolbar"));
    EXPECT_FALSE(toolbar->isVisible());
    app->EndBusy();
    auto idle = menuOf();
    EXPECT_EQ(idle.second, (std::vector<std::string>{"Toolbar", "Transfer Queue checked"}));
    idle.first->actions().back()->trigger();
    EXPECT_FALSE(w.frame->isVisible());
    EXPECT_FALSE(Global()->GetFlag("Show Transfer Queue Window"));
}

// In the table, "kept" means that saving leaves the stored number alone. A shown dock overwrites
// 150 with its current height, a hidden one must not, because its height says nothing about what
// the user chose.
TEST_F(TransferQueueViewTest, StoredHeightIsKeptOnlyWhileShownAndClamped)
{
    struct Case {
        const char* name;
        int stored;
        bool shown;
        bool kept;
    } cases[] = {
        {"Shown", 150, true, false},
        {"Hidden", 150, false, true},
    };
    for (const Case& c : cases) {
        Global()->SetNumber("Transfer Queue Height", c.stored);
        Global()->SetFlag("Show Transfer Queue Window", c.shown);
        QueueWindow& w = Open();
        w.main.show();
        twtest::PumpUntil([] { return false; }, 50);
        // Any height other than the stored 150 will do; an equal one would make an overwritten
        // value look like a kept one.
        w.view()->resize(w.view()->width(), 97);
        w.frame->SaveState();
        EXPECT_EQ(Global()->GetNumber("Transfer Queue Height") == c.stored, c.kept) << c.name;
        window.reset();
    }
    // Zero and negative heights must give a usable positive height of at most 150, while a huge
    // one is limited to the available height of the primary screen.
    for (int stored : {0, -5, 100000}) {
        Global()->SetNumber("Transfer Queue Height", stored);
        QueueWindow& w = Open();
        int height = w.view()->sizeHint().height();
        EXPECT_GT(height, 0) << stored;
        EXPECT_LE(height, 100000 == stored ? QApplication::primaryScreen()->availableGeometry().height() : 150)
            << stored;
        window.reset();
    }
}

// The dock in its main window with rows, the column menu opened by a right
// click on the header, the row menu, and the removal confirmation.
TEST_F(TransferQueueViewTest, DISABLED_Screenshots)
{
    QueueWindow& w = Open();
    Queue({"report.pdf", "photo <1>.jpg", "archive.tar.gz"});
    w.main.setCentralWidget(new QWidget);
    w.main.show();
    twtest::UntilShown(&w.main);
    twtest::SaveScreenshot(&w.main, "queue_dock");
    EXPECT_EQ(w.frame->windowTitle().toStdString(), "Transfer Queue");

    QHeaderView* header = w.view()->header();
    QPoint at = header->rect().center();
    QContextMenuEvent onHeader(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    // Sent to the viewport, because in a Qt scroll area, which a header is, that is the widget
    // that receives mouse events over the contents.
    QApplication::sendEvent(header->viewport(), &onHeader);
    QMenu* columns = w.view()->GetColumnMenu();
    twtest::UntilShown(columns);
    EXPECT_TRUE(columns->isVisible());
    twtest::SaveScreenshot(columns, "queue_column_menu");
    columns->hide();

    w.view()->SelectAll();
    QMenu* rows = w.view()->BuildRowMenu();
    // popup returns at once, where exec would block until the menu closes and leave no chance to
    // capture it.
    rows->popup(w.view()->mapToGlobal(QPoint(40, 40)));
    twtest::UntilShown(rows);
    twtest::SaveScreenshot(rows, "queue_row_menu");
    rows->close();

    DeleteQueueItemsDlg confirm(w.view()->GetItems(true));
    // show instead of exec, for the same reason: the dialog stays open while the test goes on to
    // take its picture.
    confirm.show();
    twtest::UntilShown(&confirm);
    twtest::SaveScreenshot(&confirm, "queue_delete_items");
}

TEST(TransferQueueScreens, UnderXvfb)
{
    // These names must match the ones passed to SaveScreenshot above; a picture added there has to
    // be listed here as well.
    twtest::RunScreenshotsUnderXvfb("TransferQueueViewTest.DISABLED_Screenshots",
                                    {"queue_dock", "queue_column_menu", "queue_row_menu", "queue_delete_items"});
}

}  // namespace
