// Test programs running at once under one home: the announcements of one's
// windows must not reach another's, which would reload its options, and
// none writes among the user's own application data.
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

// The per-user folders of a program's start, as "name=folder" lines.
std::string StartedProgramsFolders()
{
    InitUserDataDirectories(VString("Portage"));
    VString appData;
    GetApplicationDataFolder(appData);
    return std::string("messages=") + GetMessagesFolder().GetString() + "\nappdata=" + appData.GetString() + "\n";
}

std::string FolderNamed(const std::string& lines, const std::string& name)
{
    const size_t at = lines.find(name + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + name.size() + 1;
    return lines.substr(start, lines.find('\n', start) - start);
}

// The other program: its folders as its program's start sets them.
TEST(MessagesFolder, DISABLED_Tell)
{
    std::cout << StartedProgramsFolders();
}

// The messages folder and the application data folder alike.
TEST(MessagesFolder, EachTestProgramHasItsOwn)
{
    passwd* entry = getpwuid(getuid());
    if (entry == nullptr)
        GTEST_SKIP() << "no home folder to share";
    const std::string own = StartedProgramsFolders();
    twtest::ProcessResult other = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=MessagesFolder.DISABLED_Tell", "--gtest_also_run_disabled_tests"});
    ASSERT_EQ(other.exitCode, 0) << other.errors;
    for (const char* name : {"messages", "appdata"}) {
        SCOPED_TRACE(name);
        const std::string ours = FolderNamed(own, name);
        const std::string theirs = FolderNamed(other.output, name);
        ASSERT_FALSE(theirs.empty()) << other.output;
        EXPECT_NE(ours, theirs);
        for (const std::string& folder : {ours, theirs})
            EXPECT_EQ(folder.find(std::string(entry->pw_dir) + "/.tarnwick"), std::string::npos) << folder;
    }
    // The other one went with its program.
    EXPECT_TRUE(VPathStatus(FolderNamed(own, "messages").c_str()).Exists()) << own;
}

}  // namespace
