#include "foundation/runtime/vmutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/runtime/scoped_lock.h"

namespace {

// True when another thread can take the lock within a short wait.
bool OtherThreadCanLock(ISynchObject* lock)
{
    std::atomic<bool> got{false};
    std::thread t([&] {
        lock->Lock();
        got = true;
        lock->Unlock();
    });
    for (int i = 0; i < 100 && !got; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool result = got;
    if (!result) {
        // Let the thread finish once the caller lets go.
        t.detach();
        return false;
    }
    t.join();
    return true;
}

TEST(VMutex, RecursiveForItsHolder)
{
    VUnknownPointer<ISynchObject> lock(NewMutex());
    lock->Lock();
    lock->Lock();
    lock->Lock();
    lock->Unlock();
    lock->Unlock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock->Lock();
        taken = true;
        lock->Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken);  // one level still held
    lock->Unlock();
    other.join();
    EXPECT_TRUE(taken);
}

TEST(ScopedLock, LocksUnlocksAndReleases)
{
    VMutex* lock = new VMutex();
    {
        ScopedLock guard(lock);
        EXPECT_TRUE(guard.IsLocked());
        EXPECT_EQ(3, lock->AddRef());  // ours, the guard's, this one
        lock->Release();
        guard.Unlock();  // around an outgoing call
        EXPECT_TRUE(OtherThreadCanLock(lock));
        guard.Lock();
    }
    EXPECT_TRUE(OtherThreadCanLock(lock));
    EXPECT_EQ(2, lock->AddRef());  // the guard let its reference go
    lock->Release();
    {
        ScopedLock later(lock, false);
        EXPECT_FALSE(later.IsLocked());
    }
    EXPECT_TRUE(OtherThreadCanLock(lock));
    lock->Release();

    ScopedLock none(nullptr);  // tolerated throughout
    none.Unlock();
    none.Lock();
}

}  // namespace
