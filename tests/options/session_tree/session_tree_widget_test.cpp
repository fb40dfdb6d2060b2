// The session tree widget: its keys reach their commands through real key
// presses, and its context menu lists its commands in order for each
// product; screenshots of the tree and its dialogs under Xvfb.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

#include "screenshot_support.h"
#include "session_tree_support.h"
#include "options/session_tree/find_session_dialog.h"
#include "options/session_tree/shortcut_name_dialog.h"

namespace {

using twtest::SessionTreeTest;

// Counters at file level, because the free functions installed as callbacks have no fixture to
// count in. SetUp sets both back to zero.
int g_optionsRuns = 0;
// Stands in for the session options dialog. It returns at once with a cancel, so a key press can
// be counted without a window opening or a session being changed.
int CountOptions(SessionConfig*, uint32_t, bool, bool, QWidget*)
{
    ++g_optionsRuns;
    return kResultCancel;
}
int g_quickConnects = 0;
// Does the same for the quick connect dialog and leaves its output pointer alone, which goes with
// the cancel it reports.
int CountQuickConnect(SessionConfig**, const char*, int, QWidget*, bool)
{
    ++g_quickConnects;
    return kResultCancel;
}

class SessionTreeWidgetTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/web02", "None", "SFTP", "w2"},
            {"mail", "Telnet", "SFTP", "m"},
        });
        g_optionsRuns = g_quickConnects = 0;
        SetSessionOptionsCallback(CountOptions);
        // Only quickConnect is filled in; the other members keep the values of a fresh
        // SessionTreeDialogs.
        SessionTreeDialogs dialogs;
        dialogs.quickConnect = CountQuickConnect;
        SetSessionTreeDialogs(dialogs);
        // With the wizard off, New Session goes through the options callback, which is why Alt+N
        // raises g_optionsRuns in the key test.
        GetGlobalConfig()->SetFlag("New Session Uses Wizard", false);
    }
    // Shows the tree in an active window with the focus on it, as shortcuts and arrow keys need.
    // The wait is an EXPECT because googletest's ASSERT macros cannot be used in a function that
    // returns a value.
    SessionTreeWidget* FocusedTree()
    {
        SessionTreeWidget* tree = MakeTree();
        HostOf(tree)->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(HostOf(tree)));
        tree->setFocus();
        return tree;
    }
    // A key pressed on the tree of the active window, as a user would.
    static void Press(SessionTreeWidget* tree, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Window and focus are set again before every key, since the command run by the previous
        // one may have opened a dialog or an editor and taken the focus away.
        QApplication::setActiveWindow(tree->window());
        tree->setFocus();
        QTest::keyClick(tree, key, modifiers);
    }
};

// A key combination and the object name of the action that must own it.
struct KeyCase {
    const char* name;
    // An int rather than Qt::Key, so that it can be joined with the modifier bits into one key
    // code.
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* action;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase kKeys[] = {
    {"AltQ", Qt::Key_Q, Qt::AltModifier, "pactionQuickConnect"},
    {"AltN", Qt::Key_N, Qt::AltModifier, "pactionNewSession"},
    {"AltReturn", Qt::Key_Return, Qt::AltModifier, "pactionEditSession"},
    {"CtrlAltF", Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, "pactionNewFolder"},
    {"CtrlAltE", Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "pactionCreateShortcut"},
    {"AltB", Qt::Key_B, Qt::AltModifier, "pactionConnectInTabs"},
    {"CtrlF", Qt::Key_F, Qt::ControlModifier, "pactionFind"},
    {"F3", Qt::Key_F3, Qt::NoModifier, "pactionFindNext"},
    {"F2", Qt::Key_F2, Qt::NoModifier, "pactionRename"},
    {"AltA", Qt::Key_A, Qt::AltModifier, "pactionTreeSortToggle"},
    {"AltShiftT", Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier, "pactionConnectTerminal"},
    {"AltX", Qt::Key_X, Qt::AltModifier, "pactionConnectTransfer"},
    {"CtrlAltW", Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, "pactionConnectInNewWindow"},
};

class SessionTreeKeys : public SessionTreeWidgetTest, public ::testing::WithParamInterface<KeyCase> {};

// Only looks the shortcut up on the action and presses nothing, so a few keys pressed for real in
// the test below are enough to cover the way from key to command.
TEST_P(SessionTreeKeys, AreTheActionsKeys)
{
    const KeyCase& c = GetParam();
    SessionTreeWidget* tree = MakeTree();
    // Qt writes a combination as a single number: for AltX the Alt bit and the code of X are
    // joined by a bitwise or.
    QKeySequence sequence(int(c.modifiers) | c.key);
    // Asks whether the key is among the action's shortcuts, so an action may have further keys
    // without failing here.
    EXPECT_TRUE(tree->Action(c.action)->shortcuts().contains(sequence))
        << sequence.toString().toStdString() << " of " << c.action;
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTreeKeys, ::testing::ValuesIn(kKeys), twtest::NameOfCase());

// Pressed on the focused tree, the keys do what their commands do.
TEST_F(SessionTreeWidgetTest, PressedKeysRunTheirCommands)
{
    // The order of the presses matters: the counters run on through the test, and the later steps
    // rely on the focus and selection set up before them.
    SessionTreeWidget* tree = FocusedTree();
    Select(tree, {"Dept/web01"});
    Press(tree, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(g_optionsRuns, 1);
    Press(tree, Qt::Key_N, Qt::AltModifier);
    // Alt+Return and Alt+N share the options callback, so the second press brings the count to
    // two.
    EXPECT_EQ(g_optionsRuns, 2);
    Press(tree, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(g_quickConnects, 1);
    int finds = 0;
    // Rejects every dialog but counts only the find dialog, so an unexpected one is closed instead
    // of blocking the test and then shows up as a wrong count.
    twtest::ModalWatch cancelFind([&](QDialog* dialog) {
        if (dialog->objectName() == "FindSessionDialogClass")
            ++finds;
        dialog->reject();
    });
    Press(tree, Qt::Key_F, Qt::ControlModifier);
    Press(tree, Qt::Key_F3);
    // F3 opens the dialog as well, because the first one was cancelled and left no text to search
    // for.
    EXPECT_EQ(finds, 2);
    int order = tree->GetSortOrder();
    Press(tree, Qt::Key_A, Qt::AltModifier);
    // There are three sort orders and the key steps through them in a circle, so the check holds
    // whichever order the tree starts with.
    EXPECT_EQ(tree->GetSortOrder(), (order + 1) % 3);
    Select(tree, {"Dept/web01"});
    // Makes the selected session the current item too, so that F2 has one definite item to rename.
    tree->setCurrentItem(ItemAt(tree, "Dept/web01"));
    Press(tree, Qt::Key_F2);
    EXPECT_TRUE(tree->IsRenaming());
    // Return ends the rename instead of connecting.
    EndEditor(tree, Qt::Key_Return);
    EXPECT_FALSE(tree->IsRenaming());
    // Return is also the key that connects, so the host must not have ended while the editor was
    // still taking the key.
    EXPECT_TRUE(HostOf(tree)->ended.empty());
    Press(tree, Qt::Key_Return);
    // The same key, pressed once no rename is running, now reaches the tree and ends the host
    // exactly once.
    EXPECT_EQ(HostOf(tree)->ended, std::vector<int>{1});
}

// Starts from two selected sessions, so the arrow key has to drop the old selection as well as
// move the current item.
TEST_F(SessionTreeWidgetTest, UpAndDownLeaveOneSelectedItem)
{
    SessionTreeWidget* tree = FocusedTree();
    ItemAt(tree, "Dept")->setExpanded(true);
    Select(tree, {"Dept/web01", "Dept/web02"});
    // NoUpdate moves the current item without touching the selection; a plain setCurrentItem would
    // already reduce it to one item and leave the key nothing to prove.
    tree->setCurrentItem(ItemAt(tree, "Dept/web01"), 0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->currentItem()->text(0), "web02");
}

// A selection must not stay on items that are out of sight. If the collapse hides all of it, the
// folder takes its place; if something outside is still selected, the folder is not added.
TEST_F(SessionTreeWidgetTest, CollapsingAFolderAroundTheSelectionSelectsIt)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/web01", "Dept/web02"});
    ItemAt(tree, "Dept")->setExpanded(false);
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->selectedItems()[0]->text(0), "Dept");
    // With a selected item outside, the selection only loses what it hid.
    ItemAt(tree, "Dept")->setExpanded(true);
    Select(tree, {"Dept/web01", "mail"});
    // web01 is hidden and dropped while mail remains, so Dept stays unselected this time.
    ItemAt(tree, "Dept")->setExpanded(false);
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->selectedItems()[0]->text(0), "mail");
}

// Only sessions have details to show, and the command that toggles the descriptions applies to
// them at once. They are on at the start, as the first check shows.
TEST_F(SessionTreeWidgetTest, SessionsShowTheirDetailsAsToolTips)
{
    SessionTreeWidget* tree = MakeTree();
    VString text;
    EXPECT_TRUE(tree->GetToolTip(ItemAt(tree, "Dept/web01"), text));
    // "w1" is the stored host and is not part of the path "Dept/web01", so it can only come from
    // the session's details.
    EXPECT_NE(std::string(text.GetString()).find("w1"), std::string::npos) << text.GetString();
    EXPECT_FALSE(tree->GetToolTip(ItemAt(tree, "Dept"), text));
    tree->OnShowDescriptions();
    EXPECT_FALSE(tree->GetToolTip(ItemAt(tree, "Dept/web01"), text));
}

// The menu as "name" per action ("!" when disabled), "-" per separator,
// the submenu as "[title]".
std::string MenuDump(QMenu& menu)
{
    // Every entry ends with a space, which is why the expected texts in the table do too.
    std::string out;
    // Separators and submenus are sorted out first, because the last branch cuts the seven
    // characters of "paction" from the object name, turning "pactionDelete" into "Delete". An
    // action with a shorter name would make substr throw.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            out += "- ";
        else if (action->menu())
            out += "[" + action->menu()->title().toStdString() + "] ";
        else
            out += action->objectName().toStdString().substr(7) + (action->isEnabled() ? "" : "!") + " ";
    }
    return out;
}

// A product and a selection, with the menu they should produce in the notation of MenuDump.
struct MenuCase {
    const char* name;
    int product;
    // Paths of the items to select; an empty path stands for the root.
    std::vector<std::string> selected;
    const char* menu;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// The selection decides which groups appear. A single session can be connected and edited but
// offers no New Session; a folder adds it; several items lose the clipboard group and Rename. For
// the root, commands that cannot apply stay in the menu but are disabled, as in "Delete!". The
// kProductBlrd menus have no CreateShortcut.
const MenuCase kMenus[] = {
    {"FileClientOneSession", kProductFileClient, {"Dept/web01"},
     "ConnectTransfer - EditCut EditCopy EditPaste! - Find FindNext - Delete Rename CreateShortcut - "
     "[Arrange Tree] ShowDescriptions - EditSession "},
    {"TerminalClientOneSession", kProductTerminalClient, {"mail"},
     "ConnectTerminal ConnectInNewWindow - EditCut EditCopy EditPaste! - Find FindNext - Delete Rename "
     "CreateShortcut - [Arrange Tree] ShowDescriptions - EditSession "},
    {"BlrdOneSession", kProductBlrd, {"Dept/web01"},
     "ConnectTransfer - EditCut EditCopy EditPaste! - Find FindNext - Delete Rename - [Arrange Tree] "
     "ShowDescriptions - EditSession "},
    {"FileClientOneFolder", kProductFileClient, {"Dept"},
     "ConnectInTabs QuickConnect - NewSession NewFolder - EditCut EditCopy EditPaste! - Find FindNext - "
     "Delete Rename CreateShortcut - [Arrange Tree] ShowDescriptions - EditSession "},
    {"FileClientTheRoot", kProductFileClient, {""},
     "ConnectInTabs QuickConnect - NewSession NewFolder - EditCut! EditCopy! EditPaste! - Find FindNext - "
     "Delete! Rename! CreateShortcut - [Arrange Tree] ShowDescriptions - EditSession "},
    {"FileClientSeveral", kProductFileClient, {"Dept/web01", "mail"},
     "ConnectInTabs - NewSession NewFolder - Find FindNext - Delete CreateShortcut - [Arrange Tree] "
     "ShowDescriptions - EditSession "},
    {"TerminalClientSeveral", kProductTerminalClient, {"Dept/web01", "mail"},
     "ConnectInTabs ConnectInTabsInNewWindow - NewSession NewFolder - Find FindNext - Delete CreateShortcut - "
     "[Arrange Tree] ShowDescriptions - EditSession "},
    {"BlrdSeveral", kProductBlrd, {"Dept/web01", "mail"},
     "ConnectInTabs - NewSession NewFolder - Find FindNext - Delete - [Arrange Tree] ShowDescriptions - "
     "EditSession "},
};

class SessionTreeMenu : public SessionTreeWidgetTest, public ::testing::WithParamInterface<MenuCase> {};

// Compares the whole menu as one string, so a command that is missing, added, moved or wrongly
// enabled fails the case.
TEST_P(SessionTreeMenu, ListsTheCommandsInOrder)
{
    const MenuCase& c = GetParam();
    // The product and the installed clients are set before the tree is made. One of the two
    // clients is reported as installed in each case: the terminal client for its own product, the
    // file client for the other two.
    SetStoredProductId(c.product);
    SetTerminalClientInstalled(c.product == kProductTerminalClient);
    SetFileClientInstalled(c.product != kProductTerminalClient);
    SessionTreeWidget* tree = MakeTree();
    Select(tree, c.selected);
    QMenu menu;
    // An ASSERT, because a menu that was not built would make the comparison below meaningless.
    ASSERT_TRUE(tree->BuildContextMenu(menu));
    EXPECT_EQ(MenuDump(menu), c.menu);
    // Holds for the FileClientSeveral and BlrdSeveral cases only. The text is read after the menu
    // was built; Qt shows what follows the tab in the menu's shortcut column.
    if (c.product != kProductTerminalClient && c.selected.size() > 1) {
        EXPECT_EQ(tree->Action("pactionConnectInTabs")->text().toStdString(), "&Connect Sessions\tAlt+C");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTreeMenu, ::testing::ValuesIn(kMenus), twtest::NameOfCase());

// A false result tells the caller that there is nothing to open, so it need not look into the
// menu.
TEST_F(SessionTreeWidgetTest, NoSelectionOpensNoMenu)
{
    SessionTreeWidget* tree = MakeTree();
    tree->clearSelection();
    QMenu menu;
    EXPECT_FALSE(tree->BuildContextMenu(menu));
}

// Under Xvfb: the tree in a small window with its toolbar, sorted, filtered
// and during a rename, and the two dialogs.
TEST_F(SessionTreeWidgetTest, DISABLED_Screenshots)
{
    // Adds to the sessions stored by SetUp, which the rename below still uses. s2 and s10 make the
    // logical order visible in the picture.
    Store({{"Dept/Sub/db2", "None", "SFTP", "db"}, {"s10", "None", "SFTP", "a"}, {"s2", "None", "SFTP", "b"},
           {"Zeta", "None", "SFTP", "z"}, {"alpha", "None", "SFTP", "a"}});
    GetGlobalConfig()->SetNumber("Connect Dialog Sort Order", kSortLogical);
    SessionTreeWidget* tree = MakeTree();
    twtest::TreeHost* host = HostOf(tree);
    // The tree gets its toolbar and a fixed window size here, since the host has no layout of its
    // own from this test's point of view until one is set.
    auto* layout = new QVBoxLayout(host);
    auto* bar = new QToolBar(host);
    tree->AddToolBarActions(bar, false);
    layout->addWidget(bar);
    layout->addWidget(tree);
    host->resize(340, 380);
    ItemAt(tree, "Dept/Sub")->setExpanded(true);
    tree->setCurrentItem(ItemAt(tree, "s2"));
    // Each picture is taken only after the window has been shown with its latest change; the same
    // pair of calls follows every step below.
    twtest::UntilShown(host);
    twtest::SaveScreenshot(host, "session_tree_sorted");
    tree->SetFilterText("web", false);
    twtest::UntilShown(host);
    twtest::SaveScreenshot(host, "session_tree_filtered");
    // The filter is cleared first, so that the rename picture shows the full tree again.
    tree->SetFilterText("", false);
    tree->setCurrentItem(ItemAt(tree, "Dept/web01"));
    tree->OnRename();
    twtest::UntilShown(host);
    twtest::SaveScreenshot(host, "session_tree_rename");
    // Escape ends the rename without a new name, so no editor is left open behind the dialogs.
    EndEditor(tree, Qt::Key_Escape);

    // Both dialogs are opened with show(), which returns at once; a modal call would wait for an
    // answer and never reach the screenshot.
    FindSessionDialog find(host, GetFindSettings());
    find.show();
    twtest::UntilShown(&find);
    twtest::SaveScreenshot(&find, "find_session_dialog");
    ShortcutNameDialog name("Dept/web01", false, host);
    name.show();
    twtest::UntilShown(&name);
    twtest::SaveScreenshot(&name, "shortcut_name_dialog");
}

// The DISABLED_ prefix keeps googletest from running the drawing test in a normal run, so it is
// started from here by its full name. That name and the five picture names must match the ones
// used above; renaming either side alone breaks the pair.
TEST(SessionTreeScreens, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("SessionTreeWidgetTest.DISABLED_Screenshots",
                                    {"session_tree_sorted", "session_tree_filtered", "session_tree_rename",
                                     "find_session_dialog", "shortcut_name_dialog"});
}

}  // namespace
