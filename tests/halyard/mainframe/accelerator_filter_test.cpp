// Keys that are both a terminal's and a window shortcut, pressed on the
// view of a local shell: "CUA Copy Paste" keeps Ctrl+C for Copy even when
// the key map sends it; "Emacs Mode" gives Alt+F to the host while
// connected and to the menu bar while not.
#include "halyard/mainframe/accelerator_filter.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include "config/keys/keymap_functions.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

TEST(AcceleratorRules, WhoTakesAShortcutKey)
{
    struct Case {
        const char* what;
        int32_t function;
        bool cua;
        uint32_t mask;
        uint32_t key;
        bool takesAll;
        bool terminal;
    };
    const Case cases[] = {
        {"CUA Ctrl+C mapped to send", kKeyFunctionSend, true, 1, 'C', false, false},
        {"CUA Ctrl+V, Emacs too", kKeyFunctionSend, true, 1, 'V', true, false},
        {"CUA Ctrl+Shift+C mapped", kKeyFunctionSend, true, 3, 'C', false, true},
        {"CUA Ctrl+X mapped", kKeyFunctionSend, true, 1, 'X', false, true},
        {"no CUA, Ctrl+C mapped", kKeyFunctionSend, false, 1, 'C', false, true},
        {"unmapped, Emacs off", kKeyFunctionNone, false, 4, 'F', false, false},
        {"unmapped, Emacs on and connected", kKeyFunctionNone, false, 4, 'F', true, true},
        {"mapped to a menu function", 18, false, 4, 'C', false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Halyard::TerminalTakesShortcutKey(c.function, c.cua, c.mask, c.key, c.takesAll), c.terminal)
            << c.what;
}

Halyard::TermView* ActiveView(MainFrameWindow* window) { return window->GetTabs()[0]->GetView(); }

TEST(AcceleratorFilter, CuaCtrlCCopiesEvenWhenTheKeyMapSendsIt)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    session->Terminal().m_cuaCopyPaste.SetValue(true);
    session->Terminal().m_keymap.SetEntry('C' | (1u << 26), kKeyFunctionSend, "x");
    session->RefreshMenus();
    bed.window->activateWindow();
    Halyard::TermView* view = ActiveView(bed.window);
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->hasFocus(); }));
    // Copy needs a selection to be enabled.
    bed.Action("actionEditCopy")->setEnabled(true);
    QSignalSpy copies(bed.Action("actionEditCopy"), &QAction::triggered);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 1);

    // Without CUA the key map's entry wins.
    session->Terminal().m_cuaCopyPaste.SetValue(false);
    session->RefreshMenus();
    bed.Action("actionEditCopy")->setShortcuts({QKeySequence("Ctrl+C")});
    bed.Action("actionEditCopy")->setEnabled(true);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 1);
}

TEST(AcceleratorFilter, EmacsModeSendsAltFWhileConnectedAndOpensTheMenuWhenNot)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("shell"));
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_TRUE(PumpUntil([&] { return session->IsConnected(); }));
    session->Terminal().m_emacsMode.SetValue(true);
    bed.window->activateWindow();
    Halyard::TermView* view = ActiveView(bed.window);
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->hasFocus(); }));
    QMenu* file = bed.window->GetMenuBar()->Menu("menuFile");
    QTest::keyClick(view, Qt::Key_F, Qt::AltModifier);
    // A menu the key opened would show from the loop.
    twtest::UntilQueuedRan();
    EXPECT_FALSE(file->isVisible()) << "connected: the host gets Alt+F";

    session->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return !session->IsConnected(); }));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([&] { return file->isVisible(); }, 2000)) << "disconnected: the menu opens";
    file->hide();
}

}  // namespace
