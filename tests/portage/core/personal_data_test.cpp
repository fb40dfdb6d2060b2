// Moving the personal values out of the configuration folder and back.
#include "portage/core/personal_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "config/ini_backend.h"
#include "support/temp_dir.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(PersonalData, MovesOutAndBackWithEveryKeyAndNothingLost)
{
    twtest::TempDir dir;
    std::string config = dir.File("cfg"), personal = dir.File("cfg.personal");
    // Parents come first, because mkdir makes one level at a time.
    for (const char* folder : {"cfg", "cfg/Sessions", "cfg/Sessions/Work"})
        mkdir(dir.File(folder).c_str(), 0700);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // move reads it. "Password V2" is the personal value here and "Host" is not.
    std::ofstream(config + "/Sessions/Work/site.ini") << "S:\"Host\"=h\nS:\"Password V2\"=02:ab\n";
    std::ofstream(config + "/Global.ini") << "D:\"MRU Count\"=00000004\n";

    VIniFileStoreFactory separate(config.c_str(), personal.c_str());
    EXPECT_GE(MigratePersonalData(&separate), 3);
    EXPECT_EQ(twtest::ReadFileContents(config + "/Sessions/Work/site.ini"), "S:\"Host\"=h\n");
    EXPECT_EQ(twtest::ReadFileContents(personal + "/Sessions/Work/site.ini"), "S:\"Password V2\"=02:ab\n");
    // Global.ini holds nothing personal, so it must come out unchanged.
    EXPECT_EQ(twtest::ReadFileContents(config + "/Global.ini"), "D:\"MRU Count\"=00000004\n");

    VIniFileStoreFactory plain(config.c_str(), "");
    EXPECT_GE(MergePersonalData(&plain, personal.c_str()), 3);
    std::string merged = twtest::ReadFileContents(config + "/Sessions/Work/site.ini");
    // The lines are searched for one by one, which leaves their order after the merge open.
    EXPECT_NE(merged.find("S:\"Host\"=h\n"), std::string::npos) << merged;
    EXPECT_NE(merged.find("S:\"Password V2\"=02:ab\n"), std::string::npos) << merged;
    // The personal file goes once its values are merged, so the password is not left in two
    // places.
    EXPECT_FALSE(Exists(personal + "/Sessions/Work/site.ini"));
    EXPECT_EQ(MergePersonalData(&plain, ""), 0);
}

}  // namespace
