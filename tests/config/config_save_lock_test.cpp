// The file client's saves and the terminal client's share one lock file in
// the configuration folder: a save waits while another process holds it,
// and nested holds in one thread take the file once instead of waiting on
// themselves.
#include "config/config_save_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "model/config_folder.h"
#include "other_client_saving.h"

namespace {

class ConfigSaveLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = SetIniFileStoreFactory(&folder_.Factory());
        ReleaseGlobalConfig();
        SetStoredProductId(kProductFileClient);
    }
    void TearDown() override
    {
        SetStoredProductId(-1);
        ReleaseGlobalConfig();
        SetIniFileStoreFactory(saved_);
    }

    std::string LockPath() const { return folder_.Path() + "/" + SaveLockName().GetString(); }

    // Whether another process can take the lock file at once.
    bool OtherProcessCanTake() const
    {
        std::string path = LockPath();
        pid_t child = fork();
        if (child == 0) {
            int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    twtest::ConfigFolder folder_;
    VIniFileStoreFactory* saved_ = nullptr;
};

// The other process takes the lock the way the terminal client does before
// it saves; this one's save of the global options waits for it to finish.
TEST_F(ConfigSaveLocks, AGlobalSaveWaitsWhileTheOtherClientSaves)
{
    GlobalConfig* global = GetGlobalConfig(kProductFileClient);
    ASSERT_NE(global, nullptr);
    twtest::TempDir marks("savelockmarks");
    twtest::OtherClientSaving other(folder_.Path(), marks.File("done"));
    ASSERT_TRUE(other.Holding());
    ASSERT_TRUE(SaveGlobalConfigUnderLock(true));
    EXPECT_TRUE(other.LetGo()) << "the save ran while the other process held the lock";
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_FALSE(ConfigSaveLock::IsHeldHere());
    EXPECT_TRUE(OtherProcessCanTake()) << "the save left the lock taken";
    struct stat info {};
    ASSERT_EQ(stat(LockPath().c_str(), &info), 0) << LockPath();
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(LockPath().find("Tarnwick Software, Inc.; HLY_Halyard_Portage Save Mutex "), std::string::npos);
}

// A save path that calls another (a session saved, then the global options)
// holds the lock throughout and does not wait on itself.
TEST_F(ConfigSaveLocks, NestedHoldsTakeTheFileOnceAndKeepItUntilTheOuterEnds)
{
    ASSERT_NE(GetGlobalConfig(kProductFileClient), nullptr);
    {
        ConfigSaveLock outer;
        EXPECT_TRUE(ConfigSaveLock::IsHeldHere());
        EXPECT_FALSE(OtherProcessCanTake());
        ASSERT_TRUE(SaveGlobalConfigUnderLock(true));
        EXPECT_TRUE(ConfigSaveLock::IsHeldHere()) << "the inner hold let go of the outer one's lock";
        EXPECT_FALSE(OtherProcessCanTake());
    }
    EXPECT_FALSE(ConfigSaveLock::IsHeldHere());
    EXPECT_TRUE(OtherProcessCanTake());
}

// Without a configuration folder there is no file to lock, and the hold
// neither blocks nor fails.
TEST_F(ConfigSaveLocks, NoConfigurationFolderTakesNothing)
{
    SetIniFileStoreFactory(nullptr);
    {
        ConfigSaveLock hold;
        EXPECT_FALSE(ConfigSaveLock::IsHeldHere());
    }
    SetIniFileStoreFactory(&folder_.Factory());
    EXPECT_NE(access(LockPath().c_str(), F_OK), 0) << "a lock file appeared without a configuration folder";
}

}  // namespace
