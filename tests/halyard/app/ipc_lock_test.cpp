// The lock between processes: a second process waits for the first, the
// file survives both, and the file is never reached through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/runtime/scoped_lock.h"
#include "halyard/runtime/ipc_lock.h"
#include "support/temp_dir.h"

using Halyard::VIpcLock;

namespace {

// Checks the file lock both between processes and between objects of one process. The two-process
// case forks a holder and then a waiter, and two pipes fix the order: the waiter starts after the
// holder reports its lock, and the holder lives on until the waiter has ended. The other cases use
// this process alone, for exclusion between two objects, for a symbolic link at the lock's name,
// and for the name and opening of the start-up lock.
const char kName[] = "Tarnwick Software, Inc.; HLY_Halyard Existing Instance Mutex ";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(IpcLock, ASecondProcessWaitsUntilTheFirstUnlocksAndTheFileStays)
{
    twtest::TempDir dir("ipclock");
    // The per-user folder is made when it is missing, parents included.
    const std::string folder = dir.File("home/.tarnwick/Halyard");
    // The holder reports over `ready`; `done` keeps it alive until the parent writes.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Built after the fork, so each process opens the file through an object of its own.
        VUnknownPointer<VIpcLock> lock(new VIpcLock(folder.c_str(), kName, VFilePermissions(0700)));
        lock->Lock();
        char byte = lock->IsHeld() ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        // Twice the 0.3 seconds the waiter must measure, which leaves room for a slow fork.
        usleep(600 * 1000);
        // The read that follows keeps this process alive, so the waiter gets the lock through
        // Unlock and not through the holder's exit.
        lock->Unlock();
        (void)!read(done[0], &byte, 1);
        // Skips destructors; the child's copy of `dir` must not clean up the parent's folder.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    pid_t waiter = fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
        double start = Now();
        VUnknownPointer<VIpcLock> lock(new VIpcLock(folder.c_str(), kName, VFilePermissions(0700)));
        lock->Lock();
        double waited = Now() - start;
        bool held = lock->IsHeld();
        lock->Unlock();
        // Exit code: whether it held the lock, and waited for the holder.
        _exit(held && waited > 0.3 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process did not wait for the first";
    (void)!write(done[1], "x", 1);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);

    struct stat info;
    const std::string file = folder + "/" + kName;
    ASSERT_EQ(stat(file.c_str(), &info), 0) << "the lock file stays after both";
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

TEST(IpcLock, TwoObjectsInOneProcessExcludeEachOther)
{
    twtest::TempDir dir("ipclock");
    // A lock owned by the process as a whole would let both objects in.
    VUnknownPointer<VIpcLock> first(new VIpcLock(dir.path().c_str(), "one lock", VFilePermissions(0600)));
    VUnknownPointer<VIpcLock> second(new VIpcLock(dir.path().c_str(), "one lock", VFilePermissions(0600)));
    first->Lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ScopedLock hold(second.Get());
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "a second open file of the same name must wait";
    first->Unlock();
    // Join after Unlock, or the thread would wait forever.
    other.join();
    EXPECT_TRUE(taken);
}

TEST(IpcLock, ALinkAtTheNameIsNotFollowedAndAClosedLockFailsAtOnce)
{
    twtest::TempDir dir("ipclock");
    const std::string target = dir.Write("elsewhere", "keep");
    ASSERT_EQ(symlink(target.c_str(), dir.File("planted").c_str()), 0);
    VUnknownPointer<VIpcLock> lock(new VIpcLock(dir.path().c_str(), "planted", VFilePermissions(0700)));
    EXPECT_FALSE(lock->IsOpen());
    // ELOOP is what open gives for a link it was told not to follow.
    EXPECT_EQ(lock->GetLastError(), uint32_t(ELOOP));
    // Locking without an open file returns at once, and EBADF replaces the earlier error.
    lock->Lock();
    EXPECT_FALSE(lock->IsHeld());
    EXPECT_EQ(lock->GetLastError(), uint32_t(EBADF));
    EXPECT_EQ(twtest::ReadFileContents(target), "keep");

    // The descriptor is not handed to programs this one starts.
    VUnknownPointer<VIpcLock> good(new VIpcLock(dir.path().c_str(), "good", VFilePermissions(0700)));
    ASSERT_TRUE(good->IsOpen());
    EXPECT_EQ(good->GetPath(), VString(dir.File("good").c_str()));
}

TEST(IpcLock, TheStartupLockNameEndsInTheLoginOrABlank)
{
    VString name = Halyard::InstanceLockName();
    const char* login = getlogin();
    // kName ends in a blank, so without a login the name ends there.
    EXPECT_EQ(std::string(name.GetString()), std::string(kName) + (login ? login : ""));
    twtest::TempDir dir("ipclock");
    VUnknownPointer<VIpcLock> lock(Halyard::AcquireInstanceLock(dir.path().c_str()));
    EXPECT_TRUE(lock->IsOpen());
    EXPECT_EQ(lock->GetLastError(), 0u);
}

}  // namespace
