// File > Log Session and Raw Log Session over a local shell, chosen from
// the menu: with the session's "Log file name" the log goes there at once,
// without one the file dialog asks; chosen again the log ends. Without any
// session the log prepared waits for the next tab.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>

#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/session/term_session_hooks.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "mainframe/modal_answers.h"
#include "mainframe/window_bed.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using twtest::ModalAnswers;

std::string Contents(const std::string& path) { return twtest::ReadFileContents(path); }

struct LogCase {
    const char* name;
    const char* action;
    bool raw;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

// Named apart from the thread-checked set's session-log tests: the window's
// tab area runs here, which is checked in the ASan set only.
class WindowLogItems : public testing::TestWithParam<LogCase> {
protected:
    twtest::TempDir dir{"tw-window-logs"};
};

// The session's own file name: no question, the check mark follows the
// log, and what the host shows lands in the file until the log ends.
TEST_P(WindowLogItems, TheNamedFileTakesTheSessionUntilChosenAgain)
{
    const LogCase& c = GetParam();
    WindowBed bed;
    std::string path = dir.File(std::string(c.name) + ".log");
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "logged"));
    config->GetTerminalConfig().m_logFilename.SetValue(VString(path.c_str()));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
    ASSERT_TRUE(bed.Shows("#"));

    bed.Choose({"menuFile"}, c.action, c.raw ? nullptr : "window_log_session_menu");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no question for a named file";
    ASSERT_TRUE(bed.Session()->GetSessionLog());
    EXPECT_EQ(bed.Session()->GetSessionLog()->IsRaw(), c.raw);
    EXPECT_TRUE(bed.Action(c.action)->isChecked());
    EXPECT_FALSE(bed.Action(c.raw ? "actionLogSession" : "actionRawLogSession")->isEnabled());
    bed.Type("echo LOGGED-$((6*7))");
    ASSERT_TRUE(bed.Shows("LOGGED-42"));
    bed.Type("printf '\\033[7mINVERSE\\033[0m\\n'");
    ASSERT_TRUE(bed.Shows("\nINVERSE"));

    bed.Choose({"menuFile"}, c.action);
    EXPECT_EQ(bed.Session()->GetSessionLog(), nullptr);
    EXPECT_FALSE(bed.Action(c.action)->isChecked());
    bed.Type("echo AFTER-$((6*7))");
    ASSERT_TRUE(bed.Shows("AFTER-42"));
    EXPECT_TRUE(PumpUntil([&] { return Contents(path).find("LOGGED-42") != std::string::npos; }, 10000)) << "the log kept what came before its end";
    twtest::UntilQueuedRan();
    std::string written = Contents(path);
    EXPECT_NE(written.find("LOGGED-42"), std::string::npos) << written;
    EXPECT_EQ(written.find("AFTER-42"), std::string::npos) << "written after the log ended:\n" << written;
    // The raw log keeps the host's bytes, the text log what the screen shows.
    EXPECT_NE(written.find("INVERSE"), std::string::npos) << written;
    EXPECT_EQ(written.find("\033[7mINVERSE") != std::string::npos, c.raw) << written;
    EXPECT_NE(written.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte order mark";
    // The prompt the log ended at is in it, though no line end followed it.
    size_t last = written.rfind("INVERSE");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(written.find('#', last), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowLogItems,
                         testing::Values(LogCase{"Text", "actionLogSession", false},
                                         LogCase{"Raw", "actionRawLogSession", true}),
                         [](const testing::TestParamInfo<LogCase>& info) { return info.param.name; });

// A session that ends while logged leaves its last line in the log though
// no line end followed it: the host ending the shell, or the tab closed
// with Ctrl+F4 at the prompt.
struct EndCase {
    const char* name;
    const char* typed;      // the line the log's last text comes from
    const char* lastText;   // in the log, no line end after it on screen
    bool closeTab;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WindowLogEnds : public testing::TestWithParam<EndCase> {
protected:
    twtest::TempDir dir{"tw-window-log-ends"};
};

TEST_P(WindowLogEnds, TheLastPartialLineIsInTheLog)
{
    const EndCase& c = GetParam();
    WindowBed bed;
    std::string path = dir.File(std::string(c.name) + ".log");
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "ending"));
    config->GetTerminalConfig().m_logFilename.SetValue(VString(path.c_str()));
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
    ASSERT_TRUE(bed.Shows("#"));
    bed.Choose({"menuFile"}, "actionLogSession", nullptr);
    ASSERT_TRUE(bed.Session()->GetSessionLog());
    bed.Type(c.typed);
    if (c.closeTab) {
        ASSERT_TRUE(bed.AtPrompt()) << bed.Screen();
        ASSERT_TRUE(bed.Shows(c.lastText));
        VMdiArea* tabs = bed.window->GetCentralArea()->GetGroups()[0];
        tabs->setActiveSubWindow(tabs->subWindowList()[0]);
        VUnknownPointer<Halyard::TermSession> held(AddRefPointer(bed.Session()));
        EXPECT_TRUE(bed.window->GetCommands()->DoMenuFunction(92, nullptr));   // what Ctrl+F4 runs
        ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0; }, 10000)) << "the tab stayed";
        EXPECT_TRUE(PumpUntil([&] { return !held->IsConnected(); }, 10000)) << "the closed tab's shell runs on";
    } else {
        ASSERT_TRUE(PumpUntil([&] { return bed.window->GetSessionCount() == 0 || !bed.Session()->IsConnected(); },
                              10000))
            << "the session did not end";
    }
    std::string written;
    EXPECT_TRUE(PumpUntil([&] { return (written = Contents(path)).find(c.lastText) != std::string::npos; }, 5000))
        << written;
    EXPECT_NE(written.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte order mark";
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowLogEnds,
                         testing::Values(EndCase{"HostEndsTheShell", "printf 'TAIL-%d' 42; exit", "TAIL-42", false},
                                         EndCase{"TabClosedAtThePrompt", "printf 'TAIL-%d' 42", "TAIL-42#", true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Without a file name the log asks for one: cancelled, nothing is logged
// and the item stays unchecked; a name typed there takes the session.
TEST(WindowSessionLogQuestion, WithoutANameTheFileDialogAsksAndACancelLogsNothing)
{
    twtest::TempDir dir("tw-window-log-ask");
    WindowBed bed;
    ASSERT_TRUE(bed.Open("asked"));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
    bed.Session()->Terminal().m_logFilename.SetValue(VString());
    std::string path = dir.File("asked.log");
    {
        ModalAnswers answers;
        answers.Then([](QWidget* dialog) { ModalAnswers::Press(dialog, QDialogButtonBox::Cancel); });
        bed.Choose({"menuFile"}, "actionLogSession");
        ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.Session()->GetSessionLog(), nullptr);
        EXPECT_FALSE(bed.Action("actionLogSession")->isChecked());
    }
    ModalAnswers answers;
    std::string dialogName;
    answers.Then([&](QWidget* dialog) {
        dialogName = dialog->objectName().toStdString();
        dialog->grab().save(QString::fromStdString(ShotFolder() + "/window_log_file_dialog.png"), "PNG");
        ModalAnswers::TypeFileName(dialog, path);
    });
    bed.Choose({"menuFile"}, "actionLogSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->GetSessionLog() != nullptr; }, 3000));
    EXPECT_EQ(dialogName, "LogFileDialog");
    EXPECT_TRUE(bed.Action("actionLogSession")->isChecked());
    bed.Type("echo ASKED-$((6*7))");
    ASSERT_TRUE(bed.Shows("ASKED-42"));
    bed.Choose({"menuFile"}, "actionLogSession");
    EXPECT_NE(Contents(path).find("ASKED-42"), std::string::npos) << Contents(path);
}

// Chosen in a window without a session, the log waits checked, and the
// next tab logs into it.
TEST(WindowSessionLogQuestion, ALogChosenWithoutASessionGoesToTheNextTab)
{
    twtest::TempDir dir("tw-window-log-pending");
    WindowBed bed;
    std::string path = dir.File("pending.log");
    ModalAnswers answers;
    answers.Then([&](QWidget* dialog) { ModalAnswers::TypeFileName(dialog, path); });
    bed.Choose({"menuFile"}, "actionLogSession");
    ASSERT_TRUE(PumpUntil([&] { return answers.Done(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return bed.window->GetPendingLog() != nullptr; }, 3000));
    EXPECT_TRUE(bed.Action("actionLogSession")->isChecked());
    EXPECT_FALSE(bed.Action("actionRawLogSession")->isEnabled());
    ASSERT_TRUE(bed.Open("taker"));
    EXPECT_EQ(bed.window->GetPendingLog(), nullptr);
    ASSERT_TRUE(bed.Session()->GetSessionLog());
    ASSERT_TRUE(PumpUntil([&] { return bed.Session()->IsConnected(); }, 10000));
    bed.Type("echo PENDING-$((6*7))");
    ASSERT_TRUE(bed.Shows("PENDING-42"));
    EXPECT_TRUE(bed.Action("actionLogSession")->isChecked());
    bed.Choose({"menuFile"}, "actionLogSession");
    EXPECT_NE(Contents(path).find("PENDING-42"), std::string::npos) << Contents(path);
}

}  // namespace
