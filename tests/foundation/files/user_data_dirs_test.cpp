#include "foundation/files/user_data_dirs.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "foundation/base/platform_utils.h"

namespace {

TEST(UserDataDirectories, FollowTheHomeFolderOfThePasswordDatabase)
{
    passwd* entry = getpwuid(getuid());
    if (!entry)
        GTEST_SKIP() << "no password entry";
    setenv("HOME", "/nonexistent-home", 1);  // never consulted
    InitUserDataDirectories(VString("Halyard"));
    std::string home = entry->pw_dir;
    if (!home.empty() && home.back() == '/')
        home.pop_back();
    EXPECT_EQ(home + "/.tarnwick/Messages", std::string(GetMessagesFolder().GetString()));
    VString appData;
    ASSERT_TRUE(GetApplicationDataFolder(appData));
    EXPECT_EQ(home + "/.tarnwick/Halyard", std::string(appData.GetString()));
}

}  // namespace
