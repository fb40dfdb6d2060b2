// The Window menu's list of the process's main windows, met as a user meets
// it: the menu opened with a click on the menu bar, an entry clicked, and the
// window functions that count the same list.
#include "halyard/mainframe/main_window_list.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "halyard/mainframe/main_frame_commands.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/options/screenshot_support.h"

namespace {

// Three windows, oldest first, each with a title of its own.
struct ThreeWindows {
    // EXPECT rather than ASSERT checks the exposure below, as gtest's fatal assertions cannot be
    // used in a constructor. A window that fails to appear is reported by its title and the bed
    // still goes on to make the rest.
    ThreeWindows()
    {
        TerminalGlobals();
        // Two of the titles carry ampersands, in the middle and at both ends, because Qt reads a
        // single one in an action's text as a mnemonic mark. The order here is the creation order
        // that the tests index by.
        const char* titles[] = {"Lab & Co", "second", "&third&"};
        for (const char* title : titles) {
            auto* window = new MainFrameWindow(true, 0);
            window->show();
            window->setWindowTitle(title);
            windows.append(window);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window)) << title;
        }
    }
    ~ThreeWindows()
    {
        // A test may delete a window itself. Its QPointer is then null, and deleting null does
        // nothing, so no window is freed twice.
        for (const QPointer<MainFrameWindow>& window : windows)
            delete window.data();
        twtest::UntilQueuedRan();
    }
    // `window`'s Window menu, opened with a click on its title in the bar.
    QMenu* OpenWindowMenu(MainFrameWindow* window)
    {
        QMenu* menu = window->GetMenuBar()->Menu("menuWindow");
        QMenuBar* bar = window->menuBar();
        // actionGeometry() is in the bar's own coordinates, which is what mouseClick() expects for
        // its position.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        EXPECT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
        return menu;
    }
    // The menu's entries for main windows, in their order.
    static QList<QAction*> WindowEntries(QMenu* menu)
    {
        // Entries are told from the menu's other actions by their data, not their text: a QObject
        // pointer that casts to MainFrameWindow. Separators and plain commands hold no such
        // pointer and drop out.
        QList<QAction*> entries;
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->data().value<QObject*>() &&
                qobject_cast<MainFrameWindow*>(action->data().value<QObject*>()))
                entries.append(action);
        return entries;
    }
    QList<QPointer<MainFrameWindow>> windows;
};

TEST(MainWindowList, TheWindowMenuListsTheWindowsOldestFirstAndAClickBringsOneForward)
{
    ThreeWindows bed;
    MainFrameWindow* first = bed.windows[0];
    // The menu is to be opened from the active window, so that entry 0 is the one expected to be
    // checked.
    first->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return first->isActiveWindow(); }, 2000));
    QMenu* menu = bed.OpenWindowMenu(first);
    QList<QAction*> entries = ThreeWindows::WindowEntries(menu);
    ASSERT_EQ(entries.size(), 3);
    // Each literal ampersand comes back doubled, so "&third&" must read "&&third&&" for the menu
    // to draw the title as it was set.
    const char* texts[] = {"Lab && Co", "second", "&&third&&"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->text().toStdString(), texts[i]) << i;
        EXPECT_TRUE(entries[i]->isCheckable()) << i;
        EXPECT_EQ(entries[i]->isChecked(), i == 0) << "only the menu's own window is checked";
        EXPECT_EQ(entries[i]->data().value<QObject*>(), bed.windows[i].data()) << i;
    }
    twtest::UntilShown(menu);
    menu->grab().save(QString::fromStdString(ShotFolder() + "/main_window_list_menu.png"));
    // Minimised while the menu is still open, so that the click on its entry has to restore the
    // window as well as activate it.
    bed.windows[2]->showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return bed.windows[2]->isMinimized(); }, 10000)) << "the window was minimised";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entries[2]).center());
    EXPECT_TRUE(PumpUntil([&] { return bed.windows[2]->isActiveWindow(); }, 2000));
    EXPECT_FALSE(bed.windows[2]->isMinimized()) << "the chosen window is shown normal";
    EXPECT_FALSE(menu->isVisible());

    // Opened again, the menu lists each window once; a closed one is gone.
    delete bed.windows[1].data();
    twtest::UntilQueuedRan();
    // The deleted window leaves a null pointer at index 1 and the bed's list does not shrink, so
    // the third window is still windows[2]. In the menu it moves up to entries[1], and being the
    // menu's own window it is now the checked one.
    menu = bed.OpenWindowMenu(bed.windows[2]);
    entries = ThreeWindows::WindowEntries(menu);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text().toStdString(), "Lab && Co");
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
    menu->grab().save(QString::fromStdString(ShotFolder() + "/main_window_list_menu_again.png"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entries[0]).center());
    EXPECT_TRUE(PumpUntil([&] { return first->isActiveWindow(); }, 2000));
}

TEST(MainWindowList, TheWindowFunctionsCountTheSameListAndWrap)
{
    ThreeWindows bed;
    // `from` and `expected` are indexes into the bed's windows, oldest first, and `code` is passed
    // to DoMenuFunction(). For example, 133 sent from window 2 has no later window to go to and
    // must activate window 0.
    struct Case {
        const char* name;
        int from;
        int code;
        int expected;   // -1: the window stays where it was
    };
    const Case cases[] = {
        {"next of the last wraps to the first", 2, 133, 0},
        {"previous of the first is the last", 0, 134, 2},
        {"second", 0, 136, 1},
        {"fourth of three does nothing", 0, 138, -1},
    };
    for (const Case& c : cases) {
        MainFrameWindow* from = bed.windows[c.from];
        // Each row activates its own starting window, so it does not depend on where the row
        // before it ended.
        from->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return from->isActiveWindow(); }, 2000)) << c.name;
        // True is expected from every row, also from 138, where there is no fourth window to go
        // to.
        EXPECT_TRUE(from->GetCommands()->DoMenuFunction(c.code, nullptr)) << c.name;
        MainFrameWindow* expected = c.expected < 0 ? from : bed.windows[c.expected].data();
        EXPECT_TRUE(PumpUntil([&] { return expected->isActiveWindow(); }, 2000)) << c.name;
    }
}

}  // namespace
