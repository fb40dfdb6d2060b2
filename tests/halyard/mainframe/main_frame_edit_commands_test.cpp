// The Edit menu's Copy and Paste, from the menu and from each of their keys,
// over a local shell; the two "Go to" items and where they take the focus;
// Reset and Send Break on the active session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>

#include <string>

#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/halyard/screen_dump.h"

namespace {

struct EditWindow : WindowBed {
    EditWindow()
    {
        window->resize(800, 500);
        EXPECT_TRUE(PumpUntil([&] { return window->size() == QSize(800, 500); }, 10000)) << "the window took its size";
    }
    // A key pressed in the terminal of the active window.
    void Press(const QKeySequence& key)
    {
        window->activateWindow();
        View()->setFocus();
        ASSERT_TRUE(PumpUntil([&] { return View()->hasFocus(); }));
        int combined = key[0];
        QTest::keyClick(View(), Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        // What the key's command queued.
        twtest::UntilQueuedRan();
    }
    // The "Go to" items as the open Edit menu shows them.
    std::vector<std::string> GotoTexts(const char* shot = nullptr)
    {
        QMenu* edit = window->GetMenuBar()->Menu("menuEdit");
        Halyard::MainMenuBar* bar = window->GetMenuBar();
        bool active = window->isActiveWindow();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
        // Open, and its window given the focus, which its close hands back.
        EXPECT_TRUE(PumpUntil([&] { return edit->isVisible() && QGuiApplication::focusWindow() == edit->windowHandle(); }, 60000))
            << "the Edit menu opened";
        if (shot)
            edit->grab().save(QString::fromStdString(ShotFolder() + "/" + shot + ".png"), "PNG");
        std::vector<std::string> texts;
        for (QAction* action : edit->actions())
            if (action->text().contains("Go"))
                texts.push_back(action->text().toStdString());
        edit->close();
        // An active window, active again, gives the focus back to where the menu found it.
        EXPECT_TRUE(PumpUntil([&] { return !edit->isVisible() && window->isActiveWindow() == active; }, 10000))
            << "the Edit menu closed and its window was as active as before";
        return texts;
    }
    // Runs the command as the case says: from the Edit menu or by its key.
    void Run(const char* action, const char* key)
    {
        if (*key)
            Press(QKeySequence(key));
        else
            Choose({"menuEdit"}, action);
    }
};

class MainFrameEdit : public testing::Test {
protected:
    void SetUp() override
    {
        bed.reset(new EditWindow);
        ASSERT_TRUE(bed->Open("edit"));
        ASSERT_TRUE(PumpUntil([&] { return bed->Session()->IsConnected(); }, 10000));
        ASSERT_TRUE(PumpUntil([&] { return bed->Screen().find_first_of("#$") != std::string::npos; }, 10000));
    }
    std::unique_ptr<EditWindow> bed;
};

struct KeyCase {
    const char* name;
    const char* key;   // empty: the menu item
};

const KeyCase kCopyWays[] = {{"menu", ""}, {"CtrlInsert", "Ctrl+Ins"}, {"CtrlShiftC", "Ctrl+Shift+C"}};
const KeyCase kPasteWays[] = {{"menu", ""}, {"ShiftInsert", "Shift+Ins"}, {"CtrlShiftV", "Ctrl+Shift+V"}};

// Copy takes the selection onto the clipboard, Paste types the clipboard
// into the session: from the menu and from every key of theirs.
TEST_F(MainFrameEdit, CopyAndPasteWorkFromTheMenuAndFromEachKey)
{
    int n = 0;
    for (const KeyCase& copy : kCopyWays) {
        SCOPED_TRACE(std::string("copy by ") + copy.name);
        std::string mark = "COPIED" + std::to_string(++n) + "-";
        bed->Type(("echo " + mark + "$((6*7))").c_str());
        ASSERT_TRUE(bed->Shows(mark + "42"));
        ASSERT_TRUE(bed->AtPrompt()) << bed->Screen();
        QApplication::clipboard()->clear();
        bed->Choose({"menuEdit"}, "actionEditSelectAll");
        bed->Run("actionEditCopy", copy.key);
        EXPECT_TRUE(PumpUntil([&] {
            return QApplication::clipboard()->text().toStdString().find(mark + "42") != std::string::npos;
        }, 3000)) << QApplication::clipboard()->text().toStdString();
    }
    bed->Shot("main_frame_edit_copied");
    for (const KeyCase& paste : kPasteWays) {
        SCOPED_TRACE(std::string("paste by ") + paste.name);
        std::string mark = std::string("PASTED-") + paste.name + "-";
        QApplication::clipboard()->setText(QString::fromStdString("echo " + mark + "$((6*7))"));
        bed->Run("actionEditPaste", paste.key);
        QTest::keyClick(bed->View(), Qt::Key_Return);
        EXPECT_TRUE(bed->Shows(mark + "42")) << bed->Screen();
    }
    bed->Shot("main_frame_edit_pasted");
}

// In the command window its own keys edit: the window's Copy and Paste
// leave the terminal alone and give the keys up.
TEST_F(MainFrameEdit, TheCommandWindowKeepsItsOwnEditKeys)
{
    FlagFor hidden("Show Chat Window", false);
    bed->Choose({"menuEdit"}, "actionGotoCommandSessionWindow");
    auto* pane = bed->window->findChild<Halyard::CommandWindow*>();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && pane->GetCommandEdit()->hasFocus(); }, 3000));
    EXPECT_TRUE(bed->Action("actionEditCopy")->shortcuts().isEmpty());
    QApplication::clipboard()->setText("in-the-pane");
    QTest::keyClick(pane->GetCommandEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane->GetCommandEdit()->toPlainText().toStdString(), "in-the-pane");
    EXPECT_EQ(bed->GotoTexts()[0], "Go &to Session Window");
    bed->Shot("main_frame_edit_command_window");
    // Back to the session: the item says so, and the terminal has its keys again.
    bed->Choose({"menuEdit"}, "actionGotoCommandSessionWindow");
    EXPECT_TRUE(PumpUntil([&] { return bed->View()->hasFocus(); }, 3000));
    EXPECT_EQ(bed->GotoTexts()[0], "&Go to Command Window");
    EXPECT_EQ(bed->Action("actionEditCopy")->shortcuts().size(), 2);
}

// The Edit menu names each "Go to" item once, by where it goes, and the
// session manager's takes the focus into the pane and back.
TEST_F(MainFrameEdit, TheGoToItemsNameWhereTheyGoAndTheSessionManagerOneMovesTheFocus)
{
    EXPECT_EQ(bed->GotoTexts("main_frame_edit_menu"),
              (std::vector<std::string>{"&Go to Command Window", "Go &to Session Manager"}));
    bed->Choose({"menuEdit"}, "actionGotoSessionManager");
    QWidget* pane = bed->window->GetCommands()->GetSessionManager()->GetConnectView();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(PumpUntil([&] { return pane->isVisible() && pane->isAncestorOf(QApplication::focusWidget()); }, 3000));
    twtest::UntilQueuedRan();
    pane->grab().save(QString::fromStdString(ShotFolder() + "/main_frame_edit_session_manager.png"), "PNG");
    EXPECT_EQ(bed->GotoTexts("main_frame_edit_menu_in_pane"),
              (std::vector<std::string>{"&Go to Command Window", "Go &to Session Window"}));
    bed->Choose({"menuEdit"}, "actionGotoSessionManager");
    EXPECT_TRUE(PumpUntil([&] { return bed->View()->hasFocus(); }, 3000));
    EXPECT_EQ(bed->GotoTexts(), (std::vector<std::string>{"&Go to Command Window", "Go &to Session Manager"}));
}

// Reset clears what the host drew and its colours; Send Break reaches the
// session's stream (a local shell ignores it and goes on).
TEST_F(MainFrameEdit, ResetClearsTheScreenAndSendBreakLeavesTheSessionRunning)
{
    bed->Type("echo BEFORE-$((6*7))");
    ASSERT_TRUE(bed->Shows("BEFORE-42"));
    bed->Choose({"menuEdit"}, "actionEditReset");
    EXPECT_TRUE(PumpUntil([&] { return bed->Screen().find("BEFORE-42") == std::string::npos; }, 3000))
        << bed->Screen();
    bed->Choose({"menuEdit"}, "actionEditSendBreak");
    bed->Type("echo AFTER-$((6*7))");
    EXPECT_TRUE(bed->Shows("AFTER-42"));
    EXPECT_TRUE(bed->Session()->IsConnected());
}

}  // namespace
