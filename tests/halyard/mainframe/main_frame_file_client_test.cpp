// The toolbar's file-client button: shown when the file client is installed
// beside the program, and a click starts it (a recorder in its place) with
// the active session, by its saved path or, unsaved, by its link.
#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>

#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "halyard/mainframe/external_programs.h"
#include "mainframe/window_bed.h"
#include "tests/options/sibling_support.h"
#include "tests/protocols/protocol_test_support.h"

namespace {

// An SSH2 session to a host, not connected.
SessionConfig* RouterSession(bool saved)
{
    twtest::RegisterTerminalSshModules();
    SessionConfig* config = twtest::MakeSessionConfig("SSH2", "router", 2022);
    config->SetSessionPath("Lab/router");
    config->SetQuickConnect(!saved);
    VUnknownPointer<IRemoteHostConfig> host(config->GetRemoteHostConfig(nullptr));
    host->SetUserName("ann");
    return config;
}

QToolButton* FileClientButton(MainFrameWindow* window)
{
    QAction* action = window->GetMenuBar()->Action("actionOpenPortage");
    return qobject_cast<QToolButton*>(window->GetMainToolBar()->widgetForAction(action));
}

TEST(MainFrameFileClient, WithoutTheFileClientBesideTheProgramThereIsNoButton)
{
    // The toolkit the recorder's pair uses, made first: the window's bed takes it.
    twtest::App();
    DetectSiblingPrograms("");
    WindowBed bed;
    EXPECT_EQ(FileClientButton(bed.window), nullptr);
}

struct LaunchCase {
    const char* name;
    bool saved;
    const char* target;   // the arguments after the folder
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class MainFrameFileClientLaunch : public testing::TestWithParam<LaunchCase> {};

// Clicked, the button starts the file client with the configuration folder
// and the active session, never with a password.
TEST_P(MainFrameFileClientLaunch, TheButtonStartsTheFileClientWithTheActiveSession)
{
    // As the program starts: the terminal client, the file client beside it.
    SetStoredProductId(kProductTerminalClient);
    twtest::Pair pair("Halyard", "bin/halyard", "bin/portage");
    Halyard::SetFileClientConfigFolder("/tmp/window cfg");
    WindowBed bed;
    bed.window->resize(1100, 500);
    VUnknownPointer<SessionConfig> config(RouterSession(GetParam().saved));
    config->SetTemporaryPassword("s3cret");
    VReportMessageParams report;
    bed.window->OpenSession(config.Get(), report, false);
    PumpFor(100);
    QToolButton* button = FileClientButton(bed.window);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    if (GetParam().saved)
        bed.Shot("main_frame_file_client_button");
    QTest::mouseClick(button, Qt::LeftButton);
    pid_t pid = 0;
    std::string recorded = pair.Recorded(pid);
    EXPECT_EQ(recorded, std::string("/F\n/tmp/window cfg\n") + GetParam().target);
    EXPECT_EQ(recorded.find("s3cret"), std::string::npos);
    SetStoredProductId(-1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, MainFrameFileClientLaunch,
                         testing::Values(LaunchCase{"Saved", true, "/S\nLab/router\n"},
                                         LaunchCase{"Unsaved", false, "sftp://ann@127.0.0.1:2022\n"}),
                         [](const testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

}  // namespace
