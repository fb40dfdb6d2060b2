// The command window over shells that record every byte they receive: what
// the user types in the pane is what the hosts get.
#include "halyard/mainframe/command_window.h"
#include "halyard/emulation/terminal_emulator.h"

#include <gtest/gtest.h>

#include <QtTest/QtTest>

#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "halyard/mainframe/main_frame_focus.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/local_stream.h"
#include "tests/halyard/app/app_bed.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/recording_window_bed.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/options/screenshot_support.h"
#include "support/process.h"

namespace {

using Halyard::CommandEdit;
using Halyard::CommandWindow;
using Halyard::MainFrameWindow;
using Halyard::TermSession;
using twtest::PumpFor;
using twtest::PumpUntil;

using CommandBed = twtest::RecordingWindowBed;

TEST(CommandWindows, EnterSendsTheLineWithOneCrAndCtrlEnterJoinsLinesIntoOnePaste)
{
    CommandBed bed;
    ASSERT_NE(bed.edit, nullptr);
    bed.Open("host");
    EXPECT_EQ(bed.pane->windowTitle().toStdString(), "Command Window");
    bed.Type("ls");
    bed.Key(Qt::Key_Return);
    EXPECT_TRUE(bed.WaitReceived(0, "ls\r")) << bed.Received(0);
    EXPECT_TRUE(bed.edit->toPlainText().isEmpty());
    bed.Type("a");
    bed.Key(Qt::Key_Return, Qt::ControlModifier);
    bed.Type("b");
    bed.pane->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/command_window_two_lines.png"), "PNG");
    bed.Key(Qt::Key_Return);
    EXPECT_TRUE(bed.WaitReceived(0, "ls\ra\rb\r")) << bed.Received(0);
    // The host's new-line mode makes every line end CR LF, as a paste's do.
    bed.window->GetActiveSession()->GetEmulator()->ProcessData("\033[20h");
    bed.Type("pwd");
    bed.Key(Qt::Key_Return);
    EXPECT_TRUE(bed.WaitReceived(0, "ls\ra\rb\rpwd\r\n")) << bed.Received(0);
}

TEST(CommandWindows, SwappedEnterBreaksTheLineAndCtrlEnterSends)
{
    CommandBed bed;
    bed.global->SetFlag("Swap Enter and Ctrl+Enter in Command Window", true);
    bed.Open("host");
    bed.Type("a");
    bed.Key(Qt::Key_Return);
    bed.Type("b");
    EXPECT_EQ(bed.edit->toPlainText().toStdString(), "a\nb");
    bed.Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(bed.WaitReceived(0, "a\rb\r")) << bed.Received(0);
}

TEST(CommandWindows, AllSessionsModeSendsToEveryTabAndRefusesABareRz)
{
    CommandBed bed;
    bed.Open("one");
    bed.Open("two");
    bed.window->findChild<QAction*>("pactionCommandWindowSendToAll")->trigger();
    EXPECT_EQ(bed.pane->windowTitle().toStdString(), "Command Window - Send commands to all sessions");
    twtest::ModalAnswers answers;
    answers.Then([](QWidget* box) { twtest::ModalAnswers::Press(box, QDialogButtonBox::Ok); });
    bed.Type("rz");
    bed.Key(Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }));
    EXPECT_EQ(answers.Seen(), std::vector<std::string>{"The command 'rz' cannot be sent to all sessions."});
    EXPECT_TRUE(bed.edit->toPlainText().isEmpty());
    bed.Type("rz -b");
    bed.Key(Qt::Key_Return);
    EXPECT_TRUE(bed.WaitReceived(0, "rz -b\r")) << bed.Received(0);
    EXPECT_TRUE(bed.WaitReceived(1, "rz -b\r")) << bed.Received(1);

    bed.window->findChild<QAction*>("pactionCommandWindowSendToAll")->trigger();
    bed.Type("rz");
    bed.Key(Qt::Key_Return);
    EXPECT_TRUE(bed.WaitReceived(1, "rz -b\rrz\r")) << "one session takes a bare rz";
    EXPECT_EQ(bed.Received(0), "rz -b\r");
}

TEST(CommandWindows, UpAndDownBrowseTheHistoryAndBringTheUnsentTextBack)
{
    CommandBed bed;
    bed.Open("host");
    for (const char* line : {"first", "second"}) {
        bed.Type(line);
        bed.Key(Qt::Key_Return);
    }
    ASSERT_TRUE(bed.WaitReceived(0, "first\rsecond\r"));
    bed.Type("draft");
    struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_Up, "second"}, {Qt::Key_Up, "first"}, {Qt::Key_Down, "second"}, {Qt::Key_Down, "draft"}};
    for (const auto& step : steps) {
        bed.Key(step.key);
        EXPECT_EQ(bed.edit->toPlainText().toStdString(), step.shown);
    }
    // On the second line of two, Up only moves the cursor.
    bed.Key(Qt::Key_Return, Qt::ControlModifier);
    bed.Type("x");
    bed.Key(Qt::Key_Up);
    EXPECT_EQ(bed.edit->toPlainText().toStdString(), "draft\nx");
}

TEST(CommandWindows, TheImmediateModeSendsTheTextWithoutALineEndAndThenEachKey)
{
    CommandBed bed;
    bed.Open("host");
    bed.Type("pwd");
    bed.window->findChild<QAction*>("pactionSendCharactersImmediately")->trigger();
    EXPECT_TRUE(bed.WaitReceived(0, "pwd")) << bed.Received(0);
    EXPECT_TRUE(bed.edit->toPlainText().isEmpty());
    EXPECT_EQ(bed.pane->windowTitle().toStdString(), "Command Window - Send characters immediately");
    bed.Type("x");
    EXPECT_TRUE(bed.WaitReceived(0, "pwdx")) << bed.Received(0);
    EXPECT_TRUE(bed.edit->toPlainText().isEmpty()) << "keys go to the host, not the pane";
    bed.pane->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/command_window_immediate.png"), "PNG");
}

TEST(CommandWindows, ALockedSessionIgnoresTheCommand)
{
    CommandBed bed;
    bed.Open("host");
    TermSession* session = bed.window->GetActiveSession();
    session->Lock(VString("pw"));
    bed.Type("ls");
    bed.Key(Qt::Key_Return);
    // The line a locked session must not send would go out from the loop.
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.Received(0), "");
    session->Unlock(VString("pw"));
}

// On a real display the pointer's click moves the focus from the terminal
// to the pane; every key typed after it is the pane's, the first one too.
TEST(CommandWindowsOnX, DISABLED_TheFirstKeyAfterAClickIntoThePaneIsKept)
{
    CommandBed bed;
    bed.Open("host");
    auto xdotool = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        twtest::RunProcess(arguments);
    };
    xdotool({"windowactivate", "--sync", std::to_string(bed.window->winId())});
    Halyard::TermSession* session = bed.window->GetActiveSession();
    ASSERT_NE(session, nullptr);
    QWidget* terminal = nullptr;
    Halyard::FocusActiveSession(bed.window);
    ASSERT_TRUE(PumpUntil([&] {
        terminal = QApplication::focusWidget();
        return terminal && terminal != bed.edit && bed.window->isActiveWindow();
    }, 5000));
    // Each round starts with the terminal's focus, as after typing in it.
    for (const char* line : {"stty size", "echo x"}) {
        SCOPED_TRACE(line);
        QPoint term = terminal->mapToGlobal(terminal->rect().center());
        xdotool({"mousemove", "--sync", std::to_string(term.x()), std::to_string(term.y()), "click", "1"});
        ASSERT_TRUE(PumpUntil([&] { return terminal->hasFocus(); }, 5000));
        std::string before = bed.Received(0);
        QPoint at = bed.edit->viewport()->mapToGlobal(bed.edit->viewport()->rect().center());
        xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1", "type", "--delay", "20", line});
        ASSERT_TRUE(PumpUntil([&] { return bed.edit->toPlainText().size() == int(strlen(line)); }, 5000))
            << bed.edit->toPlainText().toStdString();
        twtest::SaveScreenshot(bed.window, "command_window_after_click");
        xdotool({"key", "Return"});
        EXPECT_TRUE(bed.WaitReceived(0, before + line + "\r")) << bed.Received(0);
    }
}

TEST(CommandWindowsOnX, AClickIntoThePaneLosesNoKey)
{
    if (!twtest::HaveProgram("xdotool"))
        TW_SKIP_WITHOUT_PEER("xdotool is not installed");
    twtest::RunScreenshotsUnderXvfb("CommandWindowsOnX.DISABLED_*", {"command_window_after_click"});
}

}  // namespace
