/*
 * Checks that VCriticalSection nests, passes from one thread to another, excludes other threads
 * and counts its references. The test thread holds the lock while a Contender tries to take it
 * from a second thread; one event tells when it succeeded, another tells it to let go. Waits that
 * should succeed get ten seconds, and the one that should fail gets 200 ms.
 */
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/vevent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Starts a thread that takes the lock and reports when it has it.
class Contender {
public:
    explicit Contender(ISynchObject* lock) : lock_(lock)
    {
        // Started in the constructor's body, when the events and flags that the thread uses have
        // been built.
        thread_ = std::thread([this] {
            lock_->Lock();
            acquired_ = true;
            gotIt_->Set();
            release_->Wait(VEvent::kInfinite);
            // Set before Unlock, so whoever takes the lock next must find it true.
            released_ = true;
            lock_->Unlock();
        });
    }
    // The join returns only after the thread has had the lock, so a test must give up its own hold
    // before a Contender goes out of scope.
    ~Contender()
    {
        release_->Set();
        thread_.join();
    }
    bool WaitAcquired(uint32_t ms) { return gotIt_->Wait(ms); }
    bool acquired() const { return acquired_; }
    bool released() const { return released_; }
    void Release() { release_->Set(); }

private:
    ISynchObject* lock_;
    VUnknownPointer<VEvent> gotIt_{new VEvent};
    VUnknownPointer<VEvent> release_{new VEvent};
    std::atomic<bool> acquired_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

TEST(CriticalSection, NestedLocksHoldUntilEveryLockIsMatched)
{
    VUnknownPointer<VCriticalSection> lock(new VCriticalSection);
    lock->Lock();
    lock->Lock();
    lock->Lock();
    lock->Unlock();
    lock->Unlock();
    {
        Contender other(lock);
        // Three locks less two unlocks leave one hold, which must still keep the other thread out.
        EXPECT_FALSE(other.WaitAcquired(200));
        EXPECT_FALSE(other.acquired());
        lock->Unlock();
        EXPECT_TRUE(other.WaitAcquired(10000));
    }
}

TEST(CriticalSection, PreviousHolderWaitsForTheNextOne)
{
    // The owner stays behind on the last Unlock; this thread, the previous
    // owner, must not take the new holder's lock for its own.
    VUnknownPointer<VCriticalSection> lock(new VCriticalSection);
    lock->Lock();
    lock->Lock();
    lock->Unlock();
    lock->Unlock();
    {
        Contender other(lock);
        ASSERT_TRUE(other.WaitAcquired(10000));
        // The delay lets the Lock below begin while the other thread still holds the lock.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            other.Release();
        });
        lock->Lock();
        // True only if Lock waited for the holder; a Lock that wrongly took this thread for the
        // owner would return early and find false.
        EXPECT_TRUE(other.released());
        lock->Unlock();
        releaser.join();
    }
    {
        // A single Lock and Unlock by another thread frees it again.
        Contender last(lock);
        EXPECT_TRUE(last.WaitAcquired(10000));
    }
}

TEST(CriticalSection, NestedHoldersAcrossThreadsExcludeEachOther)
{
    VUnknownPointer<VCriticalSection> lock(new VCriticalSection);
    const int kThreads = 6, kRounds = 2000;
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Between 1 and 3, varying by thread and round, so nested and single holds meet:
                // thread 1 in round 1 locks three times.
                int depth = 1 + (i + t) % 3;
                for (int d = 0; d < depth; ++d)
                    lock->Lock();
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                // A plain long on purpose: if two threads got in together, updates could be lost
                // and the total would miss 12000.
                ++counter;
                inside.fetch_sub(1);
                for (int d = 0; d < depth; ++d)
                    lock->Unlock();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(CriticalSection, IsAReferenceCountedObjectWithoutInterfaces)
{
    VCriticalSection* lock = new VCriticalSection;
    // Starts non-null to show that a refused QueryInterface clears it.
    void* out = lock;
    EXPECT_EQ(lock->QueryInterface(IID{}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A new object starts with one reference and both calls return the count after the change. The
    // last Release gives the object up, so the pointer is not used again.
    EXPECT_EQ(lock->AddRef(), 2);
    EXPECT_EQ(lock->Release(), 1);
    EXPECT_EQ(lock->Release(), 0);
}

}  // namespace
