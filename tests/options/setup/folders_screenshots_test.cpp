// Screenshots of the folder windows: the personal-data folder question, the
// Continue/Postpone question of a merge and of a migration, and the
// progress windows of both jobs.
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "folders_support.h"
#include "widgets/dialogs/progress_dialog.h"
#include "options/screenshot_support.h"
#include "options/setup/personal_data_folders.h"

namespace {

const std::vector<std::string> kNames = {"personal_data_folder", "personal_data_merge_question",
                                         "personal_data_migrate_question", "personal_data_merge_progress",
                                         "personal_data_migrate_progress"};

// Run in a child process on the Xvfb display by the test below.
TEST(FolderWindowsScreen, DISABLED_Shots)
{
    twtest::FoldersBed bed(true);
    {
        PersonalDataFolderDialog dialog(VString("/home/alice/.tarnwick/Portage/Config.personal"), QIcon(), nullptr);
        twtest::ShowAndSaveScreenshot(&dialog, kNames[0]);
    }
    {
        MergeMigratePersonalDataDialog merge(true);
        twtest::ShowAndSaveScreenshot(&merge, kNames[1]);
        MergeMigratePersonalDataDialog migrate(false);
        twtest::ShowAndSaveScreenshot(&migrate, kNames[2]);
    }
    for (bool merge : {true, false}) {
        VProgressDialog progress(PersonalDataProgressText(merge).GetTextNoNewline(), 0, nullptr);
        twtest::ShowAndSaveScreenshot(&progress, kNames[merge ? 3 : 4]);
        progress.Finish();
    }
}

TEST(FolderWindowsScreen, ScreenshotsUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("FolderWindowsScreen.DISABLED_Shots", kNames);
}

}  // namespace
