// A host's request to run a command line here, in the real window on an X
// server, from the shell of a local-shell tab: the question names the
// command and stands on No; only Yes runs it, and the host reads the
// outcome.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "halyard/session/term_session.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "options/screenshot_support.h"
#include "support/temp_dir.h"

namespace {

struct HostWindow : WindowBed {
    Halyard::TermView* View() { return window->GetTabs()[0]->GetView(); }
    Halyard::TermSession* Session() { return View()->GetSession(); }
    std::string Screen() { return twtest::ScreenText(Session()->GetScreen()); }
    std::string CursorRow() { return twtest::CursorRowText(Session()->GetScreen()); }
    bool Shows(const std::string& text)
    {
        return PumpUntil([&] { return Screen().find(text) != std::string::npos; }, 20000);
    }
    // Clicked into, then typed at.
    void Type(const std::string& text)
    {
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, View()->rect().center());
        QTest::keyClicks(View(), QString::fromStdString(text));
    }
};

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(HostCommandsOnX, DISABLED_TheUserIsAskedAndOnlyYesRunsTheCommand)
{
    FlagFor execute("Execute Escape Sequence", true);
    HostWindow bed;
    bed.window->resize(900, 600);
    ASSERT_TRUE(bed.Open("host"));
    ASSERT_TRUE(PumpUntil([&] { return bed.CursorRow().find_first_of("$#") != std::string::npos; }, 10000))
        << bed.Screen();
    twtest::TempDir dir("tw-host-commands");
    const std::string mark = dir.File("ran");
    const std::string command = "touch " + mark;
    struct Case {
        const char* press;
        const char* answer;   // what the host reads
        bool runs;
    };
    for (const Case& c : {Case{"No", "F", false}, Case{"Yes", "S", true}}) {
        SCOPED_TRACE(c.press);
        std::string text, standing;
        twtest::ModalAnswers answers;
        answers.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            text = box->text().toStdString();
            standing = box->defaultButton() ? box->defaultButton()->text().remove('&').toStdString() : "";
            if (c.runs)
                twtest::SaveScreenshot(box, "host_command_question");
            twtest::ModalAnswers::Press(box, c.runs ? QDialogButtonBox::Yes : QDialogButtonBox::No);
        });
        // The host's request line, then it reads the answer the terminal types.
        bed.Type("printf '\\033&&Bshell " + command + "\\r'; read answer; echo answer-$answer\r");
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 20000)) << bed.Screen();
        EXPECT_NE(text.find(command), std::string::npos) << text;
        EXPECT_EQ(standing, "No");
        ASSERT_TRUE(PumpUntil([&] { return bed.CursorRow() == c.answer; }, 20000)) << bed.Screen();
        EXPECT_EQ(Exists(mark), c.runs);
        bed.Type("\r");
        EXPECT_TRUE(bed.Shows(std::string("answer-") + c.answer)) << bed.Screen();
    }
}

TEST(HostCommands, AskedInTheWindowOnAnXServer)
{
    twtest::RunScreenshotsUnderXvfb("HostCommandsOnX.*", {"host_command_question"});
}

}  // namespace
