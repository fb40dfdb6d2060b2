// Screenshots of the settings dialogs: the import and the export dialog
// with a file chosen, and the run's window while it runs and after its end.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "config/model/settings_transfer.h"
#include "foundation/reports/report_message.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"
#include "options/dialogs/import_export_execution_dialog.h"
#include "options/dialogs/import_export_settings.h"
#include "options/screenshot_support.h"

namespace {

// One disabled test opens the windows and saves a picture of each; the enabled test hands that
// test's full name and this list to RunScreenshotsUnderXvfb. The painting test picks the names by
// index, 0 and 1 for the settings dialogs and 2 and 3 for the run's window, so the order here must
// match its steps.
const std::vector<std::string> kNames = {"settings_import_dialog", "settings_export_dialog", "settings_run_running",
                                         "settings_run_ended"};

// Run in a child process on the Xvfb display by the test below.
TEST(SettingsWindowsScreen, DISABLED_Shots)
{
    twtest::App();
    for (bool isImport : {true, false}) {
        ImportExportSettingsDialog dialog(isImport, nullptr, VString("/home/alice/.tarnwick/Portage/Config"), false,
                                          nullptr);
        dialog.findChild<QLineEdit*>("peditFilename")->setText("/home/alice/settings-2026.xml");
        twtest::ShowAndSaveScreenshot(&dialog, kNames[isImport ? 0 : 1]);
    }
    // Declared before the run's dialog so that it outlives it: the run function holds a reference
    // to it. It is atomic because the function waits for a change made by this test's thread.
    std::atomic<bool> release{false};
    ImportExportExecutionDialog run(false, VString("/home/alice/settings-2026.xml"), 3,
                                    VString("/home/alice/.tarnwick/Portage/Config"), false, nullptr, nullptr);
    // Stands in for a real export: it reports two messages, then returns only once release is set,
    // which holds the window in its running state for the picture.
    run.SetRunFunction([&release](const VString&, int, const SettingsFilter&, const VString&, bool,
                                  IImportExportSink* sink) {
        for (const char* section : {"Global", "Sessions"}) {
            VReportMessageParams message(kMessageExportingTo);
            message.AddArgument(section);
            sink->ReportMessage(200, message);
        }
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    run.show();
    twtest::UntilShown(&run);
    twtest::SaveScreenshot(&run, kNames[2]);
    release = true;
    // Waits at most 200 times 10 ms, about 2 seconds, with events processed meanwhile.
    for (int i = 0; i < 200 && !run.HasEnded(); ++i)
        QTest::qWait(10);
    twtest::UntilShown(&run);
    twtest::SaveScreenshot(&run, kNames[3]);
}

TEST(SettingsWindowsScreen, ScreenshotsUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("SettingsWindowsScreen.DISABLED_Shots", kNames);
}

}  // namespace
