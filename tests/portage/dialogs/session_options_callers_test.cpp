// The session options dialog as Portage's callers run it through the
// editing callback: what reaches the store after OK, after Cancel, for
// several sessions at once and for a new session; and the same through the
// session tree, with the callback the start-up hands the session manager.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "config/model/global_config.h"
#include "portage/dialogs/config_callbacks.h"
#include "options/config_test_support.h"
#include "options/session_manager/connect_library.h"
#include "options/session_options/session_options_support.h"
#include "options/session_tree/session_tree_widget.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// Runs the options callback against ini files in a temporary bed and compares what the files hold
// before and after. The callback blocks while the dialog is open, so each test queues its driver
// first and the driver acts from inside the modal run. A result of 1 stands for OK and 2 for
// Cancel. The first fixture saves the edited object itself, so it checks what the callback leaves
// in memory; the tree fixture derives from it and leaves saving to the tree widget, so it checks
// the whole path down to the file.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::PortageRegistry);

class SessionOptionsCallers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSessionOptionsDialog();
        // The two sessions differ in their initial folder alone, so a multi-session edit that
        // copied more than the changed value would show up as the wrong folder in one of them.
        bed.Store("Work/web01", "SFTP", "/srv/one");
        bed.Store("Work/web02", "SFTP", "/srv/two");
    }
    // The runner is process-wide, so it is taken out again before another test can meet it.
    void TearDown() override { SetSessionOptionsRunner(nullptr); }

    // `act` drives the dialog the next call opens; Cancel unless it ended it.
    static void Drive(std::function<void(SessionOptionsDialog&)> act)
    {
        // Queued rather than called, because the dialog does not exist until the caller enters the
        // callback. `act` is captured by value since Drive has returned by the time it runs.
        twtest::Later([act] {
            auto* dialog = twtest::FindShown<SessionOptionsDialog>();
            ASSERT_TRUE(dialog);
            twtest::Settle();
            act(*dialog);
            // A dialog whose OK was refused is still visible here. Cancelling it lets the blocked
            // call return, with 2, instead of leaving the test waiting.
            if (dialog->isVisible())
                twtest::PressCancel(*dialog);
        });
    }
    // The callback as the session tree calls it, `act` driving the dialog.
    int Edit(SessionConfig* session, uint32_t mode, bool several, bool isNew,
             std::function<void(SessionOptionsDialog&)> act)
    {
        // The driver has to be queued before the callback starts, as the next line returns only
        // when the dialog has ended.
        Drive(act);
        return EditSessionOptionsCallback(session, mode, several, isNew, nullptr, nullptr);
    }
    static void SetRemoteFolder(SessionOptionsDialog& d, const char* folder)
    {
        // The page is selected first, so the helper works from whichever page is showing; File
        // Transfer stays the current page afterwards.
        twtest::Select(d, {"File Transfer"});
        Widget<QLineEdit>(d, "peditDirectory")->setText(folder);
    }

    SessionOptionsBed bed;
};

TEST_F(SessionOptionsCallers, PropertiesOkKeepsTheEditAndCancelUndoesIt)
{
    std::string before = bed.Ini("Work/web01");
    auto session = bed.Load("Work/web01");
    // The driver types a folder but never presses OK, so Drive cancels and the result is 2.
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 0, [](SessionOptionsDialog& d) { SetRemoteFolder(d, "/srv/cancelled"); }));
    // Saving what a cancel left changes nothing.
    bed.Save(*session);
    // The reference is dropped before reading, so the comparison rests on the file and not on a
    // live object.
    session = VUnknownPointer<SessionConfig>();
    EXPECT_EQ(bed.Ini("Work/web01"), before);

    session = bed.Load("Work/web01");
    EXPECT_EQ(1, Edit(session.Get(), 0, 0, 0, [](SessionOptionsDialog& d) {
        SetRemoteFolder(d, "/srv/kept");
        twtest::PressOk(d);
    }));
    bed.Save(*session);
    session = VUnknownPointer<SessionConfig>();
    EXPECT_TRUE(twtest::Holds(bed.Ini("Work/web01"), twtest::Text("Initial Directory", "/srv/kept")));
}

TEST_F(SessionOptionsCallers, MultiEditCopiesOnlyTheChangedValue)
{
    auto first = bed.Load("Work/web01");
    auto second = bed.Load("Work/web02");
    EXPECT_EQ(1, Edit(first.Get(), 4, 1, 0, [](SessionOptionsDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Session Options - multiple");
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        twtest::Choose(Widget<QComboBox>(d, "pcomboFilenameConversion"), "Lowercase");
        twtest::PressOk(d);
    }));
    // Changed since the callback took its snapshot.
    ASSERT_TRUE(first->IsChanged());
    // Only the first session went through the dialog. The second gets its share here, from the
    // values that the first one's snapshot marks as modified, and this is the step that must leave
    // its own folder alone.
    second->ApplyModifiedFrom(*first);
    bed.Save(*second);
    bed.Save(*first);
    first = VUnknownPointer<SessionConfig>();
    second = VUnknownPointer<SessionConfig>();
    std::string one = bed.Ini("Work/web01"), two = bed.Ini("Work/web02");
    // Choosing "Lowercase" is stored as 2, and both files have to show it although the dialog
    // edited one session.
    for (const std::string& ini : {one, two})
        EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("File System Case", 2))) << ini;
    EXPECT_TRUE(twtest::Holds(one, twtest::Text("Initial Directory", "/srv/one")));
    EXPECT_TRUE(twtest::Holds(two, twtest::Text("Initial Directory", "/srv/two")));
}

TEST_F(SessionOptionsCallers, ANewSessionCancelledWritesNothing)
{
    // The test never saves the session, so a file that appears after this listing could only come
    // from the callback.
    auto files = twtest::FilesOf(bed.folder.Path());
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("Work/New Session");
    session->SetTransferProtocolName("SFTP");
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 1, [](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditName")->setText("fresh");
        SetRemoteFolder(d, "/srv/new");
    }));
    EXPECT_EQ(twtest::FilesOf(bed.folder.Path()), files);
}

// A new session's name is checked against the folder that will hold it.
TEST_F(SessionOptionsCallers, ANewSessionMayNotTakeATakenName)
{
    // The path puts the new session in "Work", where SetUp has already stored web02, the name
    // typed below.
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("Work/New Session");
    session->SetTransferProtocolName("SFTP");
    // Declared outside the driver because the watch inside it is gone when the driver ends; the
    // copy carries what it saw to the check after the call.
    twtest::SeenBox seen;
    EXPECT_EQ(2, Edit(session.Get(), 0, 0, 1, [&](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditName")->setText("web02");
        // The watch must exist before OK is pressed, since the message box is modal and would
        // otherwise wait for an answer.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        twtest::PressOk(d);
        seen = watch.seen();
    }));
    EXPECT_EQ(seen.code, 0xE1380006u);
}

// ---- through the session tree

class SessionOptionsThroughTheTree : public SessionOptionsCallers {
protected:
    void SetUp() override
    {
        SessionOptionsCallers::SetUp();
        // Drops the configuration an earlier test may have loaded, so that the flag below and the
        // tree work on a fresh one.
        ReleaseGlobalConfig();
        InitializeConnectDialogLibrary(EditSessionOptionsFromTree, NewFirewallCallback);
        // With the wizard off, New Session opens the options dialog, which is the one Drive looks
        // for.
        GetGlobalConfig()->SetFlag("New Session Uses Wizard", false);
        // Built last, when the sessions are stored and the callbacks are in place for it to use.
        tree = std::make_unique<SessionTreeWidget>(false, false, false, false, nullptr, nullptr);
        tree->resize(300, 400);
        tree->show();
    }
    void TearDown() override
    {
        // The tree goes first, while the callbacks and the configuration it works with are still
        // there.
        tree.reset();
        InitializeConnectDialogLibrary(nullptr, nullptr);
        ReleaseGlobalConfig();
        SessionOptionsCallers::TearDown();
    }
    // Finds a folder under the first top-level item, or a session in that folder when a name is
    // given. A miss is recorded as a failure and gives null.
    QTreeWidgetItem* Item(const char* folder, const char* name = nullptr)
    {
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* at = root->child(i);
            if (at->text(0) != folder)
                continue;
            if (!name)
                return at;
            // Expanded before its children are counted, so that entries the tree adds on expansion
            // are found as well.
            at->setExpanded(true);
            for (int j = 0; j < at->childCount(); ++j)
                if (at->child(j)->text(0) == name)
                    return at->child(j);
        }
        ADD_FAILURE() << folder << "/" << (name ? name : "");
        return nullptr;
    }
    void Select(std::initializer_list<QTreeWidgetItem*> items)
    {
        tree->clearSelection();
        // Making an item current can replace the selection in Qt, so this comes before the loop
        // that selects every item. The list must hold at least one item.
        tree->setCurrentItem(*items.begin());
        for (QTreeWidgetItem* item : items)
            item->setSelected(true);
    }

    std::unique_ptr<SessionTreeWidget> tree;
};

TEST_F(SessionOptionsThroughTheTree, PropertiesOpensTheDialogAndOkIsSaved)
{
    Select({Item("Work", "web01")});
    ASSERT_TRUE(tree->Action("pactionEditSession")->isEnabled());
    std::string before = bed.Ini("Work/web01");
    Drive([](SessionOptionsDialog& d) {
        EXPECT_NE(d.windowTitle().toStdString().find("web01"), std::string::npos);
        SetRemoteFolder(d, "/srv/cancelled");
    });
    tree->OnEditSession();
    EXPECT_EQ(bed.Ini("Work/web01"), before);

    Drive([](SessionOptionsDialog& d) {
        SetRemoteFolder(d, "/srv/kept");
        twtest::PressOk(d);
    });
    tree->OnEditSession();
    EXPECT_TRUE(twtest::Holds(bed.Ini("Work/web01"), twtest::Text("Initial Directory", "/srv/kept")));

    // A new name in the dialog renames the stored session.
    Select({Item("Work", "web01")});
    Drive([](SessionOptionsDialog& d) {
        twtest::Select(d, {"Connection"});
        Widget<QLineEdit>(d, "peditName")->setText("renamed");
        twtest::PressOk(d);
    });
    tree->OnEditSession();
    EXPECT_TRUE(twtest::Holds(bed.Ini("Work/renamed"), twtest::Text("Initial Directory", "/srv/kept")));
    // The old file must be gone: a rename that only wrote the new name would leave both.
    EXPECT_EQ(twtest::FilesOf(bed.folder.Path()).count("Sessions/Work/web01.ini"), 0u);
}

TEST_F(SessionOptionsThroughTheTree, EditingTwoSessionsCarriesOnlyTheChange)
{
    // Keeps the notice about editing several sessions away, so the first dialog to open is the one
    // the driver expects.
    GetGlobalConfig()->SetFlag("Suppress Edit Multiple Sessions Dialog", true);
    Select({Item("Work", "web01"), Item("Work", "web02")});
    Drive([](SessionOptionsDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Session Options - multiple");
        twtest::Select(d, {"File Transfer", "FTP/SFTP"});
        twtest::Choose(Widget<QComboBox>(d, "pcomboFilenameConversion"), "Lowercase");
        twtest::PressOk(d);
    });
    tree->OnEditSession();
    std::string one = bed.Ini("Work/web01"), two = bed.Ini("Work/web02");
    for (const std::string& ini : {one, two})
        EXPECT_TRUE(twtest::Holds(ini, twtest::Dword("File System Case", 2))) << ini;
    EXPECT_TRUE(twtest::Holds(one, twtest::Text("Initial Directory", "/srv/one")));
    EXPECT_TRUE(twtest::Holds(two, twtest::Text("Initial Directory", "/srv/two")));
}

TEST_F(SessionOptionsThroughTheTree, NewSessionIsSavedOnlyOnOk)
{
    Select({Item("Work")});
    ASSERT_TRUE(tree->Action("pactionNewSession")->isEnabled());
    auto files = twtest::FilesOf(bed.folder.Path());
    // Only the name is typed, so Drive cancels and the file listing must stay as it was.
    Drive([](SessionOptionsDialog& d) { Widget<QLineEdit>(d, "peditName")->setText("dropped"); });
    tree->OnNewSession();
    EXPECT_EQ(twtest::FilesOf(bed.folder.Path()), files);

    // Choosing the folder is undone by each New Session.
    Select({Item("Work")});
    Drive([](SessionOptionsDialog& d) {
        Widget<QLineEdit>(d, "peditName")->setText("fresh");
        SetRemoteFolder(d, "/srv/fresh");
        twtest::PressOk(d);
    });
    tree->OnNewSession();
    EXPECT_TRUE(twtest::Holds(bed.Ini("Work/fresh"), twtest::Text("Initial Directory", "/srv/fresh")));
}

}  // namespace
