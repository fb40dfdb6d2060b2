// The window's session manager pane as a user meets it: the toolbar's
// Session Manager button docks the pane of saved sessions, and the news that
// another instance changed the saved sessions makes the pane read them anew.
#include "halyard/mainframe/window_session_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QTreeWidget>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

bool TreeShows(QWidget* pane, const char* name)
{
    auto* tree = pane ? pane->findChild<QTreeWidget*>() : nullptr;
    return tree && !tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}

void StoreSession(const char* path)
{
    VProfileStore store(nullptr);
    SessionDatabase db(*store.GetRootKey());
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", path));
    config->SetSessionPath(path);
    ASSERT_TRUE(db.SaveSession(*config)) << path;
}

struct ReloadCounter {
    ReloadCounter() { Halyard::SetGlobalOptionsReload([this] { ++reloads; }); }
    ~ReloadCounter() { Halyard::SetGlobalOptionsReload(nullptr); }
    int reloads = 0;
};

struct DockedMode {
    explicit DockedMode(bool on)
    {
        GlobalConfig* global = TerminalGlobals();
        before = global->GetFlag("Use Dockable Session Manager");
        global->SetFlag("Use Dockable Session Manager", on);
    }
    ~DockedMode() { GetGlobalConfig()->SetFlag("Use Dockable Session Manager", before); }
    bool before;
};

TEST(WindowSessionManager, TheButtonDocksThePaneAndNewsFromElsewhereRefreshesIt)
{
    DockedMode docked(true);
    ReloadCounter counter;
    WindowBed bed;
    StoreSession("before-pane");
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    ASSERT_EQ(manager->GetConnectView(), nullptr);
    bed.Action("actionOpenSessionManager")->trigger();
    auto* pane = qobject_cast<QDockWidget*>(manager->GetConnectView());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName().toStdString(), "ConnectView");
    // At first it waits in its bar at the window's edge; asked again it slides out.
    QWidget* bar = bed.window->findChild<QWidget*>("ConnectViewAutoHideBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return bar->isVisible(); }));
    bed.Action("actionOpenSessionManager")->trigger();
    EXPECT_EQ(manager->GetConnectView(), pane) << "the same pane again";
    EXPECT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    EXPECT_TRUE(TreeShows(pane, "before-pane"));

    // Saved by another instance: unseen until its news arrives.
    StoreSession("from-elsewhere");
    EXPECT_FALSE(TreeShows(pane, "from-elsewhere"));
    manager->OnSessionsChangedElsewhere(false);
    EXPECT_TRUE(PumpUntil([&] { return TreeShows(pane, "from-elsewhere"); }));
    EXPECT_EQ(counter.reloads, 0);
    // With the flag the global options are read first.
    manager->OnSessionsChangedElsewhere(true);
    EXPECT_EQ(counter.reloads, 1);
    bed.Shot("window_session_manager_bar");
    // The slid-out pane is a window of its own.
    pane->grab().save(QString::fromStdString(ShotFolder() + "/window_session_manager_pane.png"), "PNG");
}

TEST(WindowSessionManager, WithoutDockedModeOrAPaneNothingOpensAndTheNewsIsDropped)
{
    DockedMode docked(false);
    ReloadCounter counter;
    WindowBed bed;
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    EXPECT_FALSE(manager->IsAvailable());
    bed.Action("actionOpenSessionManager")->trigger();
    PumpFor(20);
    EXPECT_EQ(manager->GetConnectView(), nullptr);
    EXPECT_EQ(bed.window->findChild<QDockWidget*>("ConnectView"), nullptr);
    manager->OnSessionsChangedElsewhere(true);
    EXPECT_EQ(counter.reloads, 0) << "the options are read again only for a pane";
}

}  // namespace
