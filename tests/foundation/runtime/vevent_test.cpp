/*
 * Checks an event that stays signalled from Set until Reset, with waits that poll, run out or have
 * no limit. The timed tests measure on the steady clock. The threaded ones start their waiters and
 * then sleep 100 ms before touching the event, since nothing reports that a thread has really
 * blocked inside Wait.
 */
#include "foundation/runtime/vevent.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start)
{
    // The cast cuts off fractions, so 119.9 ms reads as 119; the lower limits in the tests leave
    // room for that.
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct EventHolder {
    VUnknownPointer<VEvent> event{new VEvent};
};

TEST(Event, ZeroWaitReportsTheStateAtOnce)
{
    EventHolder h;
    EXPECT_FALSE(h.event->Wait(0));
    EXPECT_TRUE(h.event->Set());
    EXPECT_TRUE(h.event->Wait(0));
    EXPECT_TRUE(h.event->Wait(VEvent::kInfinite));  // stays signalled
    EXPECT_TRUE(h.event->Set());                      // set again: still fine
    EXPECT_TRUE(h.event->Reset());
    EXPECT_FALSE(h.event->Wait(0));
}

TEST(Event, TimedWaitRunsOutNoEarlierThanAsked)
{
    EventHolder h;
    auto start = Clock::now();
    EXPECT_FALSE(h.event->Wait(120));
    EXPECT_GE(MsSince(start), 119);
}

TEST(Event, DeadlineCarriesIntoTheNextSecond)
{
    // Starting late in a second, microseconds x 1000 plus the wait's
    // remainder passes one second: an unnormalised deadline ends at once.
    EventHolder h;
    struct timeval now;
    // Spins until the wall clock is in the wanted part of a second. At 900000 microseconds the 150
    // ms remainder of the wait gives 900000000 + 150000000 = 1050000000 ns, more than one second.
    do {
        gettimeofday(&now, nullptr);
    } while (now.tv_usec < 900000 || now.tv_usec > 950000);
    auto start = Clock::now();
    EXPECT_FALSE(h.event->Wait(1150));
    EXPECT_GE(MsSince(start), 1140);
}

TEST(Event, SetWakesEveryWaiterEvenWhenResetAtOnce)
{
    EventHolder h;
    const int kWaiters = 4;
    std::atomic<int> started{0};
    // Each thread writes only its own element and the test reads them after the joins, so no lock
    // is needed.
    std::vector<int> results(kWaiters, -1);
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            ++started;
            // One waits without limit, the others with a long limit.
            results[i] = h.event->Wait(i == 0 ? VEvent::kInfinite : 20000) ? 1 : 0;
        });
    }
    while (started < kWaiters)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    h.event->Set();
    h.event->Reset();
    for (auto& t : waiters)
        t.join();
    for (int i = 0; i < kWaiters; ++i)
        EXPECT_EQ(results[i], 1) << "waiter " << i;
    EXPECT_FALSE(h.event->Wait(0));
}

TEST(Event, ResetAloneDoesNotEndAWait)
{
    EventHolder h;
    std::atomic<bool> done{false};
    bool result = true;
    std::thread waiter([&] {
        result = h.event->Wait(600);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    h.event->Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // About 200 ms in, well short of the 600 ms limit.
    EXPECT_FALSE(done);
    waiter.join();
    EXPECT_FALSE(result);
}

}  // namespace
