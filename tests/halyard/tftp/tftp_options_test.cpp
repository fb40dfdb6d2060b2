// The TFTP Server page's settings reach the server: set in the global
// options dialog as the terminal client runs it, then the server started
// from the menu serves tftp-hpa on the port and folders typed there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>

#include <future>
#include <string>

#include "config/model/global_config.h"
#include "foundation/qt_test_loop.h"
#include "halyard/tftp/tftp_app.h"
#include "halyard/tftp/tftp_server.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "options/global_options/global_options_support.h"

namespace {

using namespace twtest;

// Runs a program while this thread serves the event loop (the server's
// timer runs here).
ProcessResult RunServed(const std::string& command)
{
    auto done = std::async(std::launch::async, [command] { return RunProcess({"sh", "-c", command}); });
    PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120000);
    return done.get();
}

TEST(TftpOptions, ThePageSettingsReachTheServerStartedFromTheMenu)
{
    if (!HaveProgram("tftp"))
        TW_SKIP_WITHOUT_PEER("tftp is not installed (scripts/setup)");
    // The server reads the process's configuration, loaded from the bed's folder.
    GlobalOptionsBed bed(kHalyardAlone);
    ReleaseGlobalConfig();
    TempDir dir("tftp-options");
    mkdir(dir.File("up").c_str(), 0700);
    mkdir(dir.File("down").c_str(), 0700);
    mkdir(dir.File("client").c_str(), 0700);
    const std::string served = "served bytes\n" + std::string(1500, 'x');
    dir.Write("down/f", served);
    const std::string sent = "sent bytes\n" + std::string(700, 'y');
    dir.Write("client/g", sent);
    const int port = twtest::FreeUdpPort();

    GlobalConfig& global = *GetGlobalConfig();
    global.SetNumber("TFTP Server Start Option", 0);
    GlobalOptionsArgs args = ClientArgs(kProductTerminalClient);
    int result = RunGlobalDialog(global, args, [&](GlobalOptionsDialog& dialog) {
        Select(dialog, {"Terminal", "TFTP Server"});
        Type(Widget<QLineEdit>(dialog, "peditTftpServerPort"), std::to_string(port));
        Type(Widget<QLineEdit>(dialog, "peditUploadTo"), dir.File("up"));
        Type(Widget<QLineEdit>(dialog, "peditDownloadFrom"), dir.File("down"));
        Click(Widget<QCheckBox>(dialog, "pchkStartsWhen"));
        PressOk(dialog);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(global.GetNumber("TFTP Server Start Option"), 2);
    EXPECT_EQ(global.GetNumber("Tftp Server Port"), port);

    ASSERT_TRUE(Halyard::ToggleTftpServerFromMenu());
    std::string client = "cd " + dir.File("client") + " && tftp 127.0.0.1 " + std::to_string(port) + " -m binary ";
    ProcessResult get = RunServed(client + "-c get f");
    EXPECT_EQ(get.exitCode, 0) << get.output << get.errors;
    EXPECT_EQ(ReadFileContents(dir.File("client/f")), served);
    ProcessResult put = RunServed(client + "-c put g");
    EXPECT_EQ(put.exitCode, 0) << put.output << put.errors;
    EXPECT_EQ(ReadFileContents(dir.File("up/g")), sent);
    EXPECT_FALSE(Halyard::ToggleTftpServerFromMenu()) << "the menu stops it again";
}

}  // namespace
