// The window's session manager pane as a user meets it: the toolbar's
// Session Manager button docks the pane of saved sessions, and the news that
// another instance changed the saved sessions makes the pane read them anew.
#include "halyard/mainframe/window_session_manager.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QWidgetAction>

#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "options/session_manager/connect_view.h"
#include "tests/halyard/mainframe/modal_answers.h"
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

// The room a line edit gives its text, as the field lays it out: inside its
// frame, less its text margins and the two pixels it keeps on either side.
QRect TextRoom(QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    QMargins margins = field->textMargins();
    return contents.adjusted(margins.left() + 2, 0, -(margins.right() + 2), 0);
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
    // The filter's placeholder names its key: a fresh pane shows it whole,
    // and its end stands clear of the clear button.
    auto* filter = pane->findChild<QLineEdit*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText().toStdString(), "Filter by session name <Alt+I>");
    QRect room = TextRoom(filter);
    int end = room.left() + filter->fontMetrics().horizontalAdvance(filter->placeholderText());
    EXPECT_LE(end, room.right()) << "the field is " << filter->width() << " wide";
    for (QAbstractButton* clear : filter->findChildren<QAbstractButton*>())
        EXPECT_GE(clear->x() - end, 4) << "the placeholder runs into the clear button";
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
    twtest::UntilQueuedRan();
    EXPECT_EQ(manager->GetConnectView(), nullptr);
    EXPECT_EQ(bed.window->findChild<QDockWidget*>("ConnectView"), nullptr);
    manager->OnSessionsChangedElsewhere(true);
    EXPECT_EQ(counter.reloads, 0) << "the options are read again only for a pane";
}

TEST(WindowSessionManager, TheViewMenuTogglesThePaneAndOutsideDockedModeAHiddenPaneGoes)
{
    DockedMode docked(true);
    WindowBed bed;
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    QAction* toggle = bed.Action("actionViewSessionManager");
    bed.window->GetCommands()->Refresh();
    EXPECT_TRUE(toggle->isEnabled()) << "docked mode makes it available";
    EXPECT_FALSE(toggle->isChecked());
    // Menu function 59, as a key map runs it.
    ASSERT_TRUE(bed.window->GetCommands()->DoMenuFunction(59, nullptr));
    QWidget* pane = manager->GetConnectView();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(manager->IsShown());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Show Session Manager"));
    bed.Shot("session_manager_toggled_on");
    // The menu entry hides it; the pane stays for the next show in docked mode.
    toggle->trigger();
    EXPECT_FALSE(manager->IsShown());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(GetGlobalConfig()->GetFlag("Show Session Manager"));
    EXPECT_EQ(manager->GetConnectView(), pane);
    EXPECT_TRUE(PumpUntil([&] { return !pane->isVisible(); }));
    toggle->trigger();
    EXPECT_TRUE(manager->IsShown());
    EXPECT_EQ(manager->GetConnectView(), pane) << "the same pane comes back";

    // Docked mode off: the pane still there is hidden and goes; then there is nothing to toggle.
    GetGlobalConfig()->SetFlag("Use Dockable Session Manager", false);
    toggle->trigger();
    EXPECT_EQ(manager->GetConnectView(), nullptr);
    EXPECT_FALSE(manager->IsAvailable());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    ASSERT_TRUE(bed.window->GetCommands()->DoMenuFunction(59, nullptr));
    EXPECT_EQ(manager->GetConnectView(), nullptr) << "outside docked mode the toggle makes no pane";
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.window->findChild<QDockWidget*>("ConnectView"), nullptr);
}

// Whether the filter's placeholder shows whole in the pane.
bool PlaceholderFits(QWidget* pane)
{
    auto* filter = pane->findChild<QLineEdit*>();
    if (!filter)
        return false;
    QRect room = TextRoom(filter);
    return room.left() + filter->fontMetrics().horizontalAdvance(filter->placeholderText()) <= room.right();
}

// A pane resting in its bar has not been laid out at a size of its own: a
// picture of the window lays it out in its unshown popup, and that size
// must not become the width it slides out with.
TEST(WindowSessionManager, APaneLaidOutInItsBarSlidesOutAtItsOwnWidth)
{
    DockedMode docked(true);
    WindowBed bed;
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    ASSERT_TRUE(bed.window->GetCommands()->DoMenuFunction(59, nullptr));
    QWidget* pane = manager->GetConnectView();
    ASSERT_NE(pane, nullptr);
    bed.Shot("session_manager_in_its_bar");
    ConnectViewFocus(pane);
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    EXPECT_TRUE(PumpUntil([&] { return PlaceholderFits(pane); }, 10000)) << "the pane's layout fitted its placeholder";
    EXPECT_TRUE(PlaceholderFits(pane)) << "the pane is " << pane->width() << " wide";
    pane->grab().save(QString::fromStdString(ShotFolder() + "/session_manager_slid_out_after_a_picture.png"), "PNG");
}

TEST(WindowSessionManager, FileConnectWithThePaneFocusedOpensItsChoiceHereAndAHiddenPaneComesForward)
{
    DockedMode docked(true);
    WindowBed bed;
    StoreSession("pane-pick");
    // The tree opens terminal sessions here only in the terminal client, as the program says it is.
    DetectSiblingPrograms("Halyard");
    int product = GetStoredProductId();
    SetStoredProductId(kProductTerminalClient);
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetActiveSession()->IsConnected(); }));
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    // Made in its bar at the window's edge, then slid out.
    bed.Action("actionOpenSessionManager")->trigger();
    bed.Action("actionOpenSessionManager")->trigger();
    auto* pane = qobject_cast<QDockWidget*>(manager->GetConnectView());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    auto* tree = pane->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QList<QTreeWidgetItem*> items = tree->findItems("pane-pick", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    // Chosen in the tree, which keeps the focus (the slid-out pane moves while it settles).
    tree->setCurrentItem(items.front());
    tree->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == tree; }));
    ASSERT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{items.front()})
        << tree->selectedItems().value(0)->text(0).toStdString();
    // No dialog: a modal one would be answered and recorded here.
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* dialog) { twtest::ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
    bed.Action("actionFileConnect")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 2; }, 10000)) << "Connect opened the pane's pick";
    // A dialog Connect might queue.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.Names(), (std::vector<std::string>{"first", "pane-pick"}));
    EXPECT_EQ(MainFrameWindow::Windows().size(), 1);
    EXPECT_TRUE(answers.Seen().empty());
    bed.Shot("file_connect_from_the_pane");

    // Hidden, File > Connect in docked mode brings the pane forward with the focus.
    manager->Toggle();
    ASSERT_TRUE(PumpUntil([&] { return !pane->isVisible(); }));
    bed.Action("actionFileConnect")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    EXPECT_TRUE(PumpUntil([&] { return pane->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_EQ(bed.window->GetSessionCount(), 2);
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_TRUE(PlaceholderFits(pane)) << "the pane is " << pane->width() << " wide";
    // The slid-out pane is a window of its own.
    pane->grab().save(QString::fromStdString(ShotFolder() + "/file_connect_brings_the_pane_forward.png"), "PNG");
    SetStoredProductId(product);
    DetectSiblingPrograms(nullptr);
}

}  // namespace

namespace {

Halyard::WindowSessionManager* SlideOutPane(WindowBed& bed, ConnectView** pane)
{
    Halyard::WindowSessionManager* manager = bed.window->GetCommands()->GetSessionManager();
    // Made in its bar at the window's edge, then slid out.
    bed.Action("actionOpenSessionManager")->trigger();
    bed.Action("actionOpenSessionManager")->trigger();
    *pane = qobject_cast<ConnectView*>(manager->GetConnectView());
    return manager;
}

// The pane sliding away with the focus gives it back to the terminal,
// where typed keys reach the shell; a focus put elsewhere stays there.
TEST(WindowSessionManager, APaneSlidingAwayGivesTheTerminalTheFocusBack)
{
    DockedMode docked(true);
    FlagFor bar("Show Connect Bar", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.AtPrompt());
    Halyard::TermView* view = bed.View();
    ConnectView* pane = nullptr;
    Halyard::WindowSessionManager* manager = SlideOutPane(bed, &pane);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    ASSERT_TRUE(pane->IsAutoHide());
    // Pinned beside the terminal, then slid away with the focus in its tree.
    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && !pane->isFloating() && !pane->IsAutoHide(); }));
    bed.Shot("session_manager_docked_beside_the_terminal");
    ConnectViewFocus(pane);
    ASSERT_TRUE(PumpUntil([&] { return pane->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_EQ(manager->GetFocusLocation(), Halyard::kFocusSessionManager);
    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return !pane->isVisible(); }));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == view; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_EQ(manager->GetFocusLocation(), Halyard::kFocusSessionWindow);
    QTest::keyClicks(QApplication::focusWidget(), "echo BA$((2+3))CK");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(bed.Shows("BA5CK")) << bed.Screen();
    bed.Shot("session_manager_slid_away");

    // In the connect bar's entry the focus is the user's: pinning and
    // hiding the pane leave it there.
    auto* entry = qobject_cast<QLineEdit*>(bed.window->GetMenuBar()->QuickConnectAction()->defaultWidget());
    ASSERT_NE(entry, nullptr);
    bed.window->resize(1400, bed.window->height());
    ASSERT_TRUE(PumpUntil([&] { return entry->isVisible(); })) << "the window is " << bed.window->width() << " wide";
    entry->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == entry; }));
    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && !pane->IsAutoHide(); }));
    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return !pane->isVisible(); }));
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::focusWidget(), entry);
}

// Pinned beside the terminal, the pane widens the window instead of taking
// the terminal's columns; back in its bar, the window gives the room back.
TEST(WindowSessionManager, TheWindowFitsItselfAroundItsTerminalWhenThePaneDocks)
{
    DockedMode docked(true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.AtPrompt());
    Halyard::TermSession* session = bed.window->GetActiveSession();
    int rows = session->GetRows(), columns = session->GetColumns();
    int width = bed.window->width();
    ConnectView* pane = nullptr;
    SlideOutPane(bed, &pane);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }));
    // Its bar at the window's edge widens the window by the bar.
    EXPECT_GT(bed.window->width(), width);
    EXPECT_EQ(session->GetColumns(), columns);
    width = bed.window->width();

    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && !pane->IsAutoHide(); }));
    EXPECT_TRUE(PumpUntil([&] { return bed.window->width() > width + pane->width() / 2; }))
        << "the window is " << bed.window->width() << " wide, was " << width << ", the pane " << pane->width();
    EXPECT_TRUE(PumpUntil([&] { return session->GetColumns() == columns; })) << session->GetColumns();
    EXPECT_EQ(session->GetRows(), rows);
    bed.Shot("session_manager_docked_window_widened");

    pane->ToggleAutoHide();
    ASSERT_TRUE(PumpUntil([&] { return !pane->isVisible(); }));
    EXPECT_TRUE(PumpUntil([&] { return bed.window->width() == width; }))
        << "the window is " << bed.window->width() << " wide, was " << width;
    EXPECT_TRUE(PumpUntil([&] { return session->GetColumns() == columns; })) << session->GetColumns();
    EXPECT_EQ(session->GetRows(), rows);
    bed.Shot("session_manager_back_in_its_bar");
}

// The keys the window's menus show are the ones the pane is told.
TEST(WindowSessionManager, ThePaneIsToldTheWindowsKeysAndWhetherItIsTabbed)
{
    DockedMode docked(true);
    WindowBed bed;
    IConnectDialogSink* sink = FindConnectDialogSink(bed.window);
    ASSERT_EQ(sink, bed.window->GetCommands()->GetSessionManager());
    EXPECT_TRUE(sink->IsTabbedMode());
    EXPECT_EQ(sink->GetCommandShortcut(45), bed.Action("actionGotoSessionManager")->shortcut());
    EXPECT_EQ(sink->GetCommandShortcut(44), bed.Action("actionGotoCommandSessionWindow")->shortcut());
    EXPECT_FALSE(sink->GetCommandShortcut(44).isEmpty());
    // The pane's New Session also answers the window's new-session key.
    ConnectView* pane = nullptr;
    SlideOutPane(bed, &pane);
    ASSERT_NE(pane, nullptr);
    auto* newSession = pane->findChild<QAction*>("pactionNewSession");
    ASSERT_NE(newSession, nullptr);
    EXPECT_FALSE(sink->GetCommandShortcut(17).isEmpty());
    EXPECT_TRUE(newSession->shortcuts().contains(sink->GetCommandShortcut(17)))
        << sink->GetCommandShortcut(17).toString().toStdString();
    bed.Action("actionWindowTile")->trigger();
    EXPECT_FALSE(sink->IsTabbedMode());
}

// The session manager's "go to" requests, and the connect bar's key: the
// connect bar's entry and back, the command window's edit and back.
TEST(WindowSessionManager, GoToRequestsMoveTheFocusAndBackToTheTerminal)
{
    DockedMode docked(true);
    FlagFor bar("Show Connect Bar", true);
    WindowBed bed;
    ASSERT_TRUE(bed.Open("first"));
    ASSERT_TRUE(bed.AtPrompt());
    IConnectDialogSink* sink = FindConnectDialogSink(bed.window);
    ASSERT_NE(sink, nullptr);
    auto* entry = qobject_cast<QLineEdit*>(bed.window->GetMenuBar()->QuickConnectAction()->defaultWidget());
    ASSERT_NE(entry, nullptr);
    bed.View()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bed.View(); }));
    // A narrow window keeps the entry in its toolbar's overflow, where it is no place to go.
    if (!entry->isVisible()) {
        sink->GotoConnectBar();
        twtest::UntilQueuedRan();
        EXPECT_EQ(QApplication::focusWidget(), bed.View());
    }
    bed.window->resize(1400, bed.window->height());
    ASSERT_TRUE(PumpUntil([&] { return entry->isVisible(); })) << "the window is " << bed.window->width() << " wide";
    // Its key from the terminal, then the key map's menu function from the entry.
    QKeySequence key = sink->GetCommandShortcut(46);
    ASSERT_EQ(key.count(), 1);
    QTest::keyClick(bed.View(), Qt::Key(key[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == entry; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    bed.Shot("go_to_connect_bar");
    ASSERT_TRUE(bed.window->GetCommands()->DoMenuFunction(46, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bed.View(); }));
    sink->GotoConnectBar();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == entry; }));
    sink->GotoConnectBar();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bed.View(); }));
    // With the bar switched off the request goes to the terminal.
    GetGlobalConfig()->SetFlag("Show Connect Bar", false);
    sink->GotoConnectBar();
    twtest::UntilQueuedRan();
    EXPECT_EQ(QApplication::focusWidget(), bed.View());
    GetGlobalConfig()->SetFlag("Show Connect Bar", true);
    sink->GotoTransferSessionWindow();
    auto* command = bed.window->findChild<Halyard::CommandWindow*>();
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == command->GetCommandEdit(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_TRUE(command->isVisible());
    EXPECT_EQ(static_cast<Halyard::WindowSessionManager*>(sink)->GetFocusLocation(), Halyard::kFocusCommandWindow);
    bed.Shot("go_to_command_window");
    sink->GotoTransferSessionWindow();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bed.View(); }));
}

}  // namespace
