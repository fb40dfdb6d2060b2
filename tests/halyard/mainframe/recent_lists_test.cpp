// The recent-session and recent-script lists on a real window over the
// configuration store: what the menus show, what the store keeps, a path
// with "&", a session deleted since, and the tenth script's label.
#include "halyard/mainframe/recent_lists.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/session/term_session.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/widgets/widget_test_support.h"
#include "widgets/widgets/recent_file_storage.h"

namespace {

// A saved Raw session at `path`, to a port nothing listens on.
void SaveSession(const char* path)
{
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Raw", path, 9));
    config->SetSessionPath(path);
    VProfileStore store(nullptr);
    // A fatal gtest assertion returns from the function it stands in, so a failure here ends this
    // helper and the calling test goes on.
    ASSERT_TRUE(store.GetRootKey());
    ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).SaveSession(*config.Get()));
}

// Reads the session back through a store of its own, so the tests hand the lists what the database
// holds and not the object SaveSession built.
VUnknownPointer<SessionConfig> Load(const char* path)
{
    VProfileStore store(nullptr);
    return VUnknownPointer<SessionConfig>(SessionDatabase(*store.GetRootKey()).LoadSession(path));
}

// Emitting aboutToShow runs what is connected to the menu's opening without putting it on the
// screen. Hidden actions are passed over, so the size of the result is the number of entries a
// user would see.
std::vector<std::string> ShownEntries(VRecentFileList* list, QMenu* menu)
{
    emit menu->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* action : list->GetActions())
        if (action->isVisible())
            texts.push_back(action->text().toStdString());
    return texts;
}

TEST(RecentSessions, FourShownOfTenStoredAndTheStoreKeepsThemAll)
{
    GlobalConfig* global = TerminalGlobals();
    global->SetNumber("MRU Count", 4);
    WindowBed bed;
    Halyard::RecentLists* lists = bed.window->GetRecentLists();
    // The latest session added goes to the front, so after the loop S10 is first and S1 is last.
    for (int i = 1; i <= 10; ++i) {
        std::string path = "Site/S" + std::to_string(i);
        SaveSession(path.c_str());
        lists->AddSession(Load(path.c_str()).Get());
    }
    QMenu* file = bed.window->GetMenuBar()->Menu("menuFile");
    EXPECT_EQ(ShownEntries(lists->Sessions(), file),
              (std::vector<std::string>{"&1 Site/S10", "&2 Site/S9", "&3 Site/S8", "&4 Site/S7"}));
    EXPECT_FALSE(bed.Action("actionFileRecentSession")->isVisible());
    ProfileRecentFileStorage store("Recent File List Halyard");
    // All ten paths must be stored although the menu shows four. File1 holds the newest, 11 - 1 =
    // 10, so Site/S10, and File10 holds 11 - 10 = 1, so Site/S1.
    for (int i = 1; i <= 10; ++i) {
        VString value;
        ASSERT_TRUE(store.Read(("File" + std::to_string(i)).c_str(), value)) << i;
        EXPECT_EQ(std::string(value.GetString()), "Site/S" + std::to_string(11 - i));
    }
    // A second window reads what the first one stored.
    auto* other = new MainFrameWindow(true, 0);
    EXPECT_EQ(ShownEntries(other->GetRecentLists()->Sessions(), other->GetMenuBar()->Menu("menuFile")).size(), 4u);
    delete other;

    // MENU_RECENT_2 opens the second entry, here in a tab.
    EXPECT_TRUE(bed.window->GetCommands()->DoMenuFunction(34, nullptr));
    ASSERT_EQ(bed.window->GetSessionCount(), 1);
    // The order was S10, S9, S8, S7, so the second entry is Site/S9.
    EXPECT_EQ(std::string(bed.window->GetActiveSession()->GetConfigPtr()->GetSessionPath().GetString()), "Site/S9");
    global->SetNumber("MRU Count", 4);
}

TEST(RecentSessions, AnAmpersandRoundTripsAndADeletedSessionIsReportedAndDropped)
{
    GlobalConfig* global = TerminalGlobals();
    global->SetNumber("MRU Count", 4);
    WindowBed bed;
    Halyard::RecentLists* lists = bed.window->GetRecentLists();
    SaveSession("R&D/lab");
    SaveSession("Gone");
    lists->AddSession(Load("R&D/lab").Get());
    lists->AddSession(Load("Gone").Get());
    QMenu* file = bed.window->GetMenuBar()->Menu("menuFile");
    std::vector<std::string> shown = ShownEntries(lists->Sessions(), file);
    ASSERT_GE(shown.size(), 2u);
    // "Gone" was added last and takes the first place, which leaves this path the second. The
    // single "&" marks the digit as the mnemonic, while "&&" is how Qt shows one plain ampersand.
    EXPECT_EQ(shown[1], "&2 R&&D/lab");

    // Opening by this action shows that the doubled ampersand belongs to the label alone: the
    // session is looked up as "R&D/lab".
    lists->Sessions()->GetActions()[1]->trigger();
    ASSERT_EQ(bed.window->GetSessionCount(), 1);
    EXPECT_EQ(std::string(bed.window->GetActiveSession()->GetConfigPtr()->GetSessionPath().GetString()), "R&D/lab");

    {
        VProfileStore store(nullptr);
        ASSERT_TRUE(SessionDatabase(*store.GetRootKey()).DeleteEntry("Gone"));
    }
    twtest::MessageBoxWatch watch;
    // The list moved "R&D/lab" first when it opened; "Gone" is second now.
    emit file->aboutToShow();
    // The entry is found by its data, which is the bare path; its text also carries the number and
    // the mnemonic.
    QAction* gone = nullptr;
    for (QAction* action : lists->Sessions()->GetActions())
        if (action->isVisible() && action->data().toString() == "Gone")
            gone = action;
    ASSERT_NE(gone, nullptr);
    gone->trigger();
    EXPECT_EQ(watch.seen().code, 0xE100001Bu);
    EXPECT_TRUE(watch.seen().text.contains("Gone was not found in the session database."));
    // The one session is "R&D/lab", opened above; the failed entry adds none.
    EXPECT_EQ(bed.window->GetSessionCount(), 1);
    for (const std::string& entry : ShownEntries(lists->Sessions(), file))
        EXPECT_EQ(entry.find("Gone"), std::string::npos) << entry;
}

TEST(RecentSessions, NothingIsAddedWhileTheCountIsZero)
{
    GlobalConfig* global = TerminalGlobals();
    WindowBed bed;
    SaveSession("Quiet");
    global->SetNumber("MRU Count", 0);
    bed.window->GetRecentLists()->AddSession(Load("Quiet").Get());
    // The count is raised again before the list is read, so a missing entry means it was not
    // added, not that a count of zero kept it from showing.
    global->SetNumber("MRU Count", 4);
    // The check asks that this one path is absent, not that the list is empty, so entries from
    // elsewhere do not disturb it.
    for (const VString& entry : bed.window->GetRecentLists()->Sessions()->GetEntries())
        EXPECT_STRNE(entry.GetString(), "Quiet");
}

TEST(RecentScripts, TheTenthEntryPutsTheMnemonicBetweenItsDigits)
{
    WindowBed bed;
    Halyard::RecentLists* lists = bed.window->GetRecentLists();
    ASSERT_NE(lists->Scripts(), nullptr);
    // Counting down adds script 1 last, which puts it first in the list and script 10 tenth.
    for (int i = 10; i >= 1; --i)
        lists->AddScript(QString("/s/%1.py").arg(i));
    std::vector<std::string> shown = ShownEntries(lists->Scripts(), bed.window->GetMenuBar()->Menu("menuScript"));
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], "&1 /s/1.py");
    EXPECT_EQ(shown[9], "1&0 /s/10.py");
}

}  // namespace
