/*
 * Checks how the messages and application data folders are worked out from $HOME, from overrides
 * and from the program's name. The folders are state of the whole process, so SavedFolders puts
 * back what was set before each test. InitUserDataDirectories does the working out, which is why
 * overrides are set before it is called. The case of a user without any home runs in a forked
 * child.
 */
#include "foundation/files/user_data_dirs.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "foundation/base/platform_utils.h"
#include "support/scoped_env.h"

namespace {

// What the test program had set (its own messages and application data
// folders too), given back after the test; meanwhile no override.
struct SavedFolders {
    // Runs after the member initializers, which have already cleared both overrides, so this reads
    // the application data folder with no override set.
    SavedFolders() { hadAppData = GetApplicationDataFolder(appData); }
    ~SavedFolders()
    {
        // Sets the plain folders first and the overrides last; an empty string stands for an
        // application data folder that was not set.
        SetMessagesFolder(messages);
        SetApplicationDataFolder(hadAppData ? appData : VString());
        SetMessagesFolderOverride(ownMessages);
        SetApplicationDataFolderOverride(ownAppData);
    }
    VString messages = GetMessagesFolder();
    // Setting an override returns the one before it, which the destructor hands back.
    VString ownMessages = SetMessagesFolderOverride(VString());
    VString ownAppData = SetApplicationDataFolderOverride(VString());
    VString appData;
    bool hadAppData = false;
};


TEST(UserDataDirectories, FollowTheHomeFolder)
{
    const std::string home = "/given-home";
    struct Case {
        const char* name;
        const char* messagesOverride;   // "" for none
        const char* appDataOverride;    // "" for none
        std::string messages;
        std::string appData;
    } cases[] = {
        {"home's folders", "", "", home + "/.tarnwick/Messages", home + "/.tarnwick/Halyard"},
        {"own messages folder", "/tmp/own-messages", "", "/tmp/own-messages", home + "/.tarnwick/Halyard"},
        {"own application data folder", "", "/tmp/own-data", home + "/.tarnwick/Messages", "/tmp/own-data/Halyard"},
    };
    SavedFolders saved;
    twtest::ScopedEnv given("HOME", home.c_str());
    // The program's name is appended to an application data override, while a messages override is
    // used exactly as given.
    for (const Case& c : cases) {
        SetMessagesFolderOverride(VString(c.messagesOverride));
        SetApplicationDataFolderOverride(VString(c.appDataOverride));
        InitUserDataDirectories(VString("Halyard"));
        EXPECT_EQ(c.messages, std::string(GetMessagesFolder().GetString())) << c.name;
        VString appData;
        ASSERT_TRUE(GetApplicationDataFolder(appData)) << c.name;
        // Each override moves its own folder only.
        EXPECT_EQ(c.appData, std::string(appData.GetString())) << c.name;
    }
}

TEST(UserDataDirectories, WithoutAHomeFolderWhatWasSetStays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a user without a password entry";
    SavedFolders saved;
    // Giving up root cannot be undone, so a child does it; the parent keeps its user, its
    // environment and its folders.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A user the password database does not know, without $HOME.
        unsetenv("HOME");
        if (setresuid(54322, 54322, 54322) != 0 || getpwuid(getuid()) != nullptr)
            _exit(2);
        SetMessagesFolder(VString("/given/Messages"));
        SetApplicationDataFolder(VString("/given/Portage"));
        SetMessagesFolderOverride(VString("/tmp/own-messages"));
        SetApplicationDataFolderOverride(VString("/tmp/own-data"));
        // With no home to be found this must change nothing, so even the two overrides set just
        // before are not taken up.
        InitUserDataDirectories(VString("Portage"));
        VString appData;
        bool same = GetMessagesFolder() == VString("/given/Messages") && GetApplicationDataFolder(appData) &&
                    appData == VString("/given/Portage");
        // _exit ends the child without running destructors or exit handlers, so the copied test
        // program does not go on to report results of its own.
        _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a folder changed, 2: no user without an entry";
}

}  // namespace
