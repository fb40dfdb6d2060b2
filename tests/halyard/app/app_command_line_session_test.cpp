// A session the command line describes (a protocol switch and a host, no
// saved session) to a real echo server: its Session Options, named by the
// host, change that session alone, never the "Default" it was made from, and
// File's recent list does not offer it as "Default".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/session/term_session.h"
#include "options/session_options/session_options_dialog.h"
#include "support/peer.h"
#include "support/socat_peer.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/options/session_options/session_options_support.h"
#include "term_app_bed.h"
#include "widgets/widgets/recent_file_list.h"

namespace {

using twtest::PumpUntil;

TEST(AppCommandLineSession, ItsSessionOptionsLeaveDefaultAloneAndTheRecentListOffersNoDefault)
{
    twtest::SocatPeer echo(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    const std::string folder = MakeConfigFolder("adhoc");
    Start start({"/F", folder, "/RAW", "127.0.0.1", std::to_string(echo.port())});
    ASSERT_TRUE(start.app->InitInstance()) << (start.app->texts.empty() ? "" : start.app->texts[0]);
    Halyard::MainFrameWindow* window = start.app->GetWindow();
    ASSERT_TRUE(PumpUntil([&] { return window->GetActiveSession() && window->GetActiveSession()->IsConnected(); },
                          10000));
    const std::string defaults = folder + "/Sessions/Default.ini";
    // Not written yet: the program's built-in defaults stand for it.
    const std::string before = twtest::ReadFileContents(defaults);

    // Options > Session Options, the visual bell turned on, OK.
    bool shown = false;
    std::string title;
    twtest::AnswerSessionOptionsDialog(
        [&](SessionOptionsDialog& dialog) {
            title = dialog.windowTitle().toStdString();
            twtest::ClickCheckBoxOn(dialog, {"Terminal"}, "pchkVisualBell");
            dialog.grab().save(QString::fromStdString(twtest::AppShotFolder() + "/app_adhoc_session_options.png"),
                               "PNG");
            twtest::PressOk(dialog);
        },
        shown);
    Halyard::MainMenuBar* bar = window->GetMenuBar();
    QMenu* options = bar->Menu("menuOptions");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(options->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return options->isVisible(); }, 2000));
    QTest::mouseClick(options, Qt::LeftButton, Qt::NoModifier,
                      options->actionGeometry(bar->Action("actionSessionOptions")).center());
    ASSERT_TRUE(PumpUntil([&] { return shown && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_TRUE(window->GetActiveSession()->Terminal().m_visualBell.GetValue()) << "the tab takes the change";
    EXPECT_TRUE(twtest::ReadFileContents(defaults) == before) << "the Default session was written";
    EXPECT_EQ(title, "Session Options - 127.0.0.1 ") << "named as the session it edits";

    // File's recent list: the session of this connection is no saved one.
    VRecentFileList* recent = window->GetRecentLists()->Sessions();
    for (const VString& entry : recent->GetEntries())
        EXPECT_STRNE(entry.GetString(), "Default");
    QMenu* file = bar->Menu("menuFile");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return file->isVisible(); }, 2000));
    twtest::UntilQueuedRan();
    file->grab().save(QString::fromStdString(twtest::AppShotFolder() + "/app_adhoc_file_menu.png"), "PNG");
    for (QAction* action : file->actions())
        EXPECT_EQ(action->text().contains("Default") && action->isVisible(), false) << action->text().toStdString();
    file->close();
}

}  // namespace
