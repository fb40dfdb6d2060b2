// Test programs running at once under one home: the announcements of one's
// windows must not reach another's, which would reload its options.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/user_data_dirs.h"
#include "support/process.h"

namespace {

std::string StartedProgramsMessagesFolder()
{
    InitUserDataDirectories(VString("Portage"));
    return GetMessagesFolder().GetString();
}

// The other program: its messages folder as its program's start sets it.
TEST(MessagesFolder, DISABLED_Tell)
{
    std::cout << "messages=" << StartedProgramsMessagesFolder() << "\n";
}

TEST(MessagesFolder, EachTestProgramHasItsOwn)
{
    passwd* entry = getpwuid(getuid());
    if (entry == nullptr)
        GTEST_SKIP() << "no home folder to share";
    const std::string own = StartedProgramsMessagesFolder();
    twtest::ProcessResult other = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=MessagesFolder.DISABLED_Tell", "--gtest_also_run_disabled_tests"});
    ASSERT_EQ(other.exitCode, 0) << other.errors;
    const size_t at = other.output.find("messages=");
    ASSERT_NE(at, std::string::npos) << other.output;
    const std::string theirs = other.output.substr(at + 9, other.output.find('\n', at) - at - 9);
    EXPECT_NE(own, theirs);
    for (const std::string& folder : {own, theirs})
        EXPECT_EQ(folder.find(std::string(entry->pw_dir) + "/.tarnwick"), std::string::npos) << folder;
    // The other one went with its program.
    EXPECT_TRUE(VPathStatus(own.c_str()).Exists()) << own;
}

}  // namespace
