#include "foundation/runtime/notification_sink.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/qt_test_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Call {
    int code;
    int wparam;
    intptr_t lparam;
    bool onOwner;
};

class RecordingSink : public CommonUI::VNotificationSink {
public:
    RecordingSink() : owner_(QThread::currentThread()) {}

    int OnNotification(int code, int wparam, intptr_t lparam) override
    {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back(Call{code, wparam, lparam, QThread::currentThread() == owner_});
        return 0;
    }
    int OnTimer(unsigned int id) override
    {
        ticks[id]++;
        if (QThread::currentThread() != owner_)
            offThreadTicks++;
        if (killInTick == id)
            killResult = KillTimer(id);
        if (startInTick == id)
            SetTimer(startedId, 1);
        return 0;
    }
    size_t CallCount()
    {
        std::lock_guard<std::mutex> g(lock_);
        return calls.size();
    }

    QThread* owner_;
    std::mutex lock_;
    std::vector<Call> calls;
    std::atomic<int> ticks[8] = {};
    std::atomic<int> offThreadTicks{0};
    unsigned int killInTick = 99;
    unsigned int startInTick = 99;   // starts `startedId` from this timer's tick
    unsigned int startedId = 0;
    bool killResult = false;
};

// A timer that stopped would have ticked by the time another sink's timer
// of the same interval has ticked three times.
void UntilATimerOfTicked(unsigned int intervalMs)
{
    RecordingSink control;
    ASSERT_TRUE(control.SetTimer(1, intervalMs));
    EXPECT_TRUE(twtest::PumpUntil([&] { return control.ticks[1] >= 3; }))
        << "three ticks of a " << intervalMs << " ms timer";
}

class NotificationSinkTest : public ::testing::Test {
protected:
    void SetUp() override { twtest::UntilQueuedRan(); }
};

TEST_F(NotificationSinkTest, WorkerNotificationsArriveInOrderOnOwningThread)
{
    RecordingSink sink;
    ASSERT_TRUE(sink.Create());
    std::thread worker([&] {
        for (int i = 0; i < 200; i++)
            EXPECT_TRUE(sink.PostNotification(i, -i, (intptr_t)i * 1000));
    });
    worker.join();
    EXPECT_EQ(0u, sink.CallCount());  // posted, not yet delivered
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.CallCount() == 200; }));
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(i, sink.calls[i].code);
        EXPECT_EQ(-i, sink.calls[i].wparam);
        EXPECT_EQ((intptr_t)i * 1000, sink.calls[i].lparam);
        EXPECT_TRUE(sink.calls[i].onOwner);
    }
    sink.SendNotification(7, 8, 9);
    ASSERT_EQ(201u, sink.calls.size());
    EXPECT_EQ(7, sink.calls.back().code);
}

TEST_F(NotificationSinkTest, TimerRequestsOnOwningThread)
{
    RecordingSink sink;
    EXPECT_FALSE(sink.KillTimer(1));  // none yet
    EXPECT_FALSE(sink.HasTimer(1));
    ASSERT_TRUE(sink.SetTimer(1, 60000));
    ASSERT_TRUE(sink.SetTimer(1, 5));  // restarts the same timer
    EXPECT_TRUE(sink.HasTimer(1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.ticks[1] >= 3; }));
    EXPECT_TRUE(sink.KillTimer(1));
    EXPECT_FALSE(sink.HasTimer(1));
    int after = sink.ticks[1];
    UntilATimerOfTicked(5);
    EXPECT_EQ(after, sink.ticks[1]);
    EXPECT_EQ(0, sink.offThreadTicks);
}

TEST_F(NotificationSinkTest, TimerKilledInsideItsOwnTickFiresNoMore)
{
    RecordingSink sink;
    sink.killInTick = 2;
    ASSERT_TRUE(sink.SetTimer(2, 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.ticks[2] >= 1; }));
    UntilATimerOfTicked(1);
    EXPECT_EQ(1, sink.ticks[2]);
    EXPECT_TRUE(sink.killResult);
    EXPECT_FALSE(sink.HasTimer(2));
}

// A killed timer serves the next one started: it must tick with the new
// identifier only, also when both happen inside its own tick.
TEST_F(NotificationSinkTest, ATimerStartedAfterAKillTicksUnderItsOwnIdentifier)
{
    RecordingSink sink;
    sink.killInTick = 2;
    sink.startInTick = 2;
    sink.startedId = 3;
    ASSERT_TRUE(sink.SetTimer(2, 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.ticks[3] >= 3; }));
    EXPECT_EQ(1, sink.ticks[2]);
    EXPECT_FALSE(sink.HasTimer(2));
    EXPECT_TRUE(sink.HasTimer(3));

    // Outside a tick, and with more timers running than were ever killed.
    EXPECT_TRUE(sink.KillTimer(3));
    ASSERT_TRUE(sink.SetTimer(4, 1));
    ASSERT_TRUE(sink.SetTimer(5, 1));
    int three = sink.ticks[3];
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink.ticks[4] >= 3 && sink.ticks[5] >= 3; }));
    EXPECT_EQ(three, sink.ticks[3]);
    EXPECT_EQ(1, sink.ticks[2]);
    EXPECT_TRUE(sink.KillTimer(4));
    EXPECT_TRUE(sink.KillTimer(5));
    int four = sink.ticks[4], five = sink.ticks[5];
    UntilATimerOfTicked(1);
    EXPECT_EQ(four, sink.ticks[4]);
    EXPECT_EQ(five, sink.ticks[5]);
    EXPECT_FALSE(sink.KillTimer(4));
}

TEST_F(NotificationSinkTest, WorkerTimerRequestsWaitForTheOwningThread)
{
    RecordingSink sink;
    std::atomic<int> stage{0};
    bool hadTimerAfterSet = false, hadTimerAfterKill = true;
    bool setResult = false, killResult = false, killMissing = false;
    std::thread worker([&] {
        setResult = sink.SetTimer(3, 5);
        hadTimerAfterSet = sink.HasTimer(3);  // ordered by the wait
        stage = 1;
        while (sink.ticks[3] < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        killResult = sink.KillTimer(3);
        hadTimerAfterKill = sink.HasTimer(3);
        killMissing = sink.KillTimer(5);  // only the owning thread can tell
        stage = 2;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return stage == 2; }));
    worker.join();
    EXPECT_TRUE(setResult);
    EXPECT_TRUE(hadTimerAfterSet);
    EXPECT_TRUE(killResult);
    EXPECT_FALSE(hadTimerAfterKill);
    EXPECT_TRUE(killMissing);
    EXPECT_EQ(0, sink.offThreadTicks);
}

TEST_F(NotificationSinkTest, ShutdownFromWorkerAndTwice)
{
    RecordingSink sink;
    ASSERT_TRUE(sink.SetTimer(4, 2));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sink.Shutdown();
        done = true;
        sink.Shutdown();  // nothing the second time, and no wait
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return done.load(); }));
    worker.join();
    int ticks = sink.ticks[4];
    sink.PostNotification(1, 0, 0);
    EXPECT_FALSE(sink.SetTimer(6, 1));  // takes no timer requests any more
    UntilATimerOfTicked(2);
    EXPECT_EQ(ticks, sink.ticks[4]);
    EXPECT_EQ(0u, sink.CallCount());
    EXPECT_TRUE(sink.HasTimer(4));  // still listed, though gone
}

// A request whose receiver is destroyed before it is handled must not leave
// its poster waiting.
TEST_F(NotificationSinkTest, PendingWorkerRequestReleasedWhenOwnerShutsDown)
{
    RecordingSink sink;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        sink.SetTimer(1, 10);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // posted, not handled
    EXPECT_FALSE(returned);
    sink.Shutdown();
    Clock::time_point start = Clock::now();
    while (!returned && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned);
    worker.join();
}

// Once the application's loop has returned, a worker's request fails at once
// instead of waiting for a loop that will not run.
TEST_F(NotificationSinkTest, WorkerRequestsDoNotWaitAfterTheLoopEnded)
{
    RecordingSink sink;
    QTimer::singleShot(0, twtest::QtApp(), &QCoreApplication::quit);
    QCoreApplication::exec();

    struct Request {
        const char* name;
        std::function<bool()> call;
    };
    std::vector<Request> requests = {
        {"SetTimer", [&] { return sink.SetTimer(1, 10); }},
        {"KillTimer", [&] { return sink.KillTimer(1); }},
        {"Shutdown", [&] { sink.Shutdown(); return false; }},
    };
    for (const Request& r : requests) {
        std::atomic<bool> returned{false};
        bool result = true;
        std::thread worker([&] {
            result = r.call();
            returned = true;
        });
        Clock::time_point start = Clock::now();
        while (!returned && Clock::now() - start < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(returned) << r.name << " waits for a loop that has ended";
        if (!returned)
            twtest::PumpUntil([&] { return returned.load(); });  // let it go
        worker.join();
        EXPECT_FALSE(result) << r.name;
    }
    // Running the loop again makes requests work again.
    RecordingSink later;
    std::atomic<bool> ok{false};
    // The loop's next wake-up clears the ended state.
    twtest::UntilQueuedRan();
    std::thread worker([&] { ok = later.SetTimer(1, 1000); });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ok.load(); }));
    worker.join();
}

}  // namespace
