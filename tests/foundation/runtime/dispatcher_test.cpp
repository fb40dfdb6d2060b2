/*
 * Checks the order, thread and lifetime rules of the deferred procedure dispatchers. Tests wrap
 * lambdas as procedures and queue them; the plain dispatcher is drained by hand, while the
 * message-driven one is woken through the Qt event loop, which the tests turn with PumpUntil and
 * UntilQueuedRan. Procedures write to the test's locals by reference, so they must have run before
 * those locals go.
 */
#include "foundation/runtime/dispatcher.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/qt_test_loop.h"

namespace {

// Lets a lambda be queued as a reference-counted procedure. QueueCall gives up its reference on
// return, so the queue's own one must keep the lambda alive until it has run.
class Procedure : public VUnknown<IDeferredProcedure> {
public:
    explicit Procedure(std::function<void(uintptr_t)> body) : m_body(std::move(body)) {}
    void Execute(uintptr_t argument) override { m_body(argument); }

private:
    std::function<void(uintptr_t)> m_body;
};

// Queues a one-off procedure, dropping the caller's reference.
void QueueCall(IDeferredProcedureDispatcher* d, std::function<void(uintptr_t)> body, uintptr_t arg = 0)
{
    VUnknownPointer<Procedure> p(new Procedure(std::move(body)));
    d->Queue(p, arg);
}

// Counts the wake-up notifications it receives.
class CountingDispatcher : public VMsgDeferredProcedureDispatcher {
public:
    // Counts code 1 and then passes every notification on, since the base class still has to act
    // on it.
    int OnNotification(int code, int wparam, intptr_t lparam) override
    {
        if (code == 1)
            wakeUps++;
        return VMsgDeferredProcedureDispatcher::OnNotification(code, wparam, lparam);
    }
    ~CountingDispatcher() override { destroyed = true; }
    int wakeUps = 0;
    // Static because the tests read it after the object is gone.
    static bool destroyed;
};
bool CountingDispatcher::destroyed = false;

class DispatcherTest : public ::testing::Test {
protected:
    // Lets events left over from an earlier test run first, so that they cannot disturb the counts
    // here.
    void SetUp() override { twtest::UntilQueuedRan(); }
};

TEST_F(DispatcherTest, PlainQueueDrainsInOrderAndEmptyDrainIsFalse)
{
    VUnknownPointer<VUnknown<VDeferredProcedureDispatcher>> d(new VUnknown<VDeferredProcedureDispatcher>());
    std::vector<uintptr_t> order;
    EXPECT_FALSE(d->DispatchPending());
    for (uintptr_t i = 1; i <= 3; i++)
        QueueCall(d, [&](uintptr_t a) {
            order.push_back(a);
            if (a == 1)  // queued during the drain: runs in it, after 2 and 3
                QueueCall(d, [&](uintptr_t b) { order.push_back(b); }, 10);
        }, i);
    EXPECT_TRUE(DispatchDeferredProcedures(d));
    EXPECT_EQ((std::vector<uintptr_t>{1, 2, 3, 10}), order);
    EXPECT_FALSE(d->DispatchPending());
}

TEST_F(DispatcherTest, SecondDrainWhileOneRunsReturnsFalse)
{
    VUnknownPointer<VUnknown<VDeferredProcedureDispatcher>> d(new VUnknown<VDeferredProcedureDispatcher>());
    // Starts true so that the false expected below can only come from the nested call. That call
    // must leave the second procedure to the outer drain, which brings ran to 2.
    bool inner = true;
    int ran = 0;
    QueueCall(d, [&](uintptr_t) { inner = d->DispatchPending(); ran++; });
    QueueCall(d, [&](uintptr_t) { ran++; });
    EXPECT_TRUE(d->DispatchPending());
    EXPECT_FALSE(inner);
    EXPECT_EQ(2, ran);
}

TEST_F(DispatcherTest, DestructionRunsWhatIsStillQueued)
{
    struct Case {
        const char* name;
        bool closeFirst;
    };
    for (Case c : {Case{"plain", false}, Case{"after Close", true}}) {
        VUnknownPointer<VMsgDeferredProcedureDispatcher> d(CreateMsgDeferredProcedureDispatcher(nullptr));
        ASSERT_NE(nullptr, d);
        if (c.closeFirst)
            d->Close();
        std::vector<int> order;
        bool onThisThread = true;
        // Remembered because the leftovers must run on the thread that drops the last reference.
        QThread* self = QThread::currentThread();
        for (int i = 0; i < 3; i++)
            QueueCall(d, [&, i](uintptr_t) {
                order.push_back(i);
                onThisThread = onThisThread && QThread::currentThread() == self;
            });
        if (c.closeFirst) {
            twtest::UntilQueuedRan();  // no wake-up reaches a closed dispatcher
            EXPECT_TRUE(order.empty()) << c.name;
        }
        // Drops the only reference, which destroys the dispatcher and runs its queue. It is done
        // here explicitly, while order and onThisThread, which the procedures write, still exist.
        d.Reset();
        EXPECT_EQ((std::vector<int>{0, 1, 2}), order) << c.name;
        EXPECT_TRUE(onThisThread) << c.name;
    }
}

TEST_F(DispatcherTest, TenQueuedProceduresGiveOneWakeUpAndOneDrain)
{
    VUnknownPointer<CountingDispatcher> d(new CountingDispatcher);
    ASSERT_TRUE(d->Create());
    int ran = 0;
    for (int i = 0; i < 10; i++)
        QueueCall(d, [&](uintptr_t) { ran++; });
    // Queuing only stores the procedure; none runs until the event loop turns.
    EXPECT_EQ(0, ran);
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran == 10; })) << "the ten procedures";
    // Turns the loop once more so that a surplus wake-up would arrive before the count is checked.
    twtest::UntilQueuedRan();
    EXPECT_EQ(1, d->wakeUps);
    // The next batch earns a wake-up of its own.
    QueueCall(d, [&](uintptr_t) { ran++; });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran == 11; }));
    EXPECT_EQ(2, d->wakeUps);
}

TEST_F(DispatcherTest, ProceduresQueuedDuringADrainRunInItWithoutAnotherWakeUp)
{
    VUnknownPointer<CountingDispatcher> d(new CountingDispatcher);
    ASSERT_TRUE(d->Create());
    std::vector<int> order;
    // A chain in which each step queues the next, as a request's answer
    // queues its completion, and one step queued from another thread.
    std::function<void(int)> step = [&](int n) {
        order.push_back(n);
        // The join makes sure that 100 is queued before step 2 queues step 3, which fixes the
        // expected order as 1, 2, 100, 3, 4, 5.
        if (n == 2)
            std::thread([&] { QueueCall(d, [&](uintptr_t) { order.push_back(100); }); }).join();
        if (n < 5)
            QueueCall(d, [&, n](uintptr_t) { step(n + 1); });
    };
    QueueCall(d, [&](uintptr_t) { step(1); });
    ASSERT_TRUE(twtest::PumpUntil([&] { return order.size() == 6; })) << "the chain";
    twtest::UntilQueuedRan();
    EXPECT_EQ((std::vector<int>{1, 2, 100, 3, 4, 5}), order);
    EXPECT_EQ(1, d->wakeUps);
    // Once the drain is over, the next procedure wakes the owner again.
    QueueCall(d, [&](uintptr_t) { order.push_back(6); });
    ASSERT_TRUE(twtest::PumpUntil([&] { return order.size() == 7; }));
    EXPECT_EQ(2, d->wakeUps);
}

TEST_F(DispatcherTest, ProceduresFromSeveralThreadsRunOnOwnerInQueueOrder)
{
    VUnknownPointer<VMsgDeferredProcedureDispatcher> d(CreateMsgDeferredProcedureDispatcher(nullptr));
    ASSERT_NE(nullptr, d);
    std::mutex lock;
    // queued is written by the workers under the lock; ran needs none, as only the owner thread
    // should touch it, and offOwner tells if that fails.
    std::vector<int> queued, ran;
    QThread* owner = QThread::currentThread();
    std::atomic<int> offOwner{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; t++)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; i++) {
                // Unique for each thread and round: thread 2 in round 7 gives 2007.
                int tag = t * 1000 + i;
                std::lock_guard<std::mutex> g(lock);  // queue order = the order recorded here
                queued.push_back(tag);
                QueueCall(d, [&, tag](uintptr_t) {
                    if (QThread::currentThread() != owner)
                        offOwner++;
                    ran.push_back(tag);
                });
            }
        });
    for (std::thread& w : workers)
        w.join();
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran.size() == 200; }));
    // Comparing whole sequences checks both that nothing was lost and that procedures from
    // different threads kept their queue order.
    EXPECT_EQ(queued, ran);
    EXPECT_EQ(0, offOwner);
}

TEST_F(DispatcherTest, ProcedureReleasingLastReferenceDoesNotDestroyDuringDrain)
{
    CountingDispatcher::destroyed = false;
    // A raw pointer, because the first procedure gives up the test's only reference itself.
    CountingDispatcher* d = new CountingDispatcher;
    bool destroyedInside = true;
    bool laterRan = false;
    QueueCall(d, [&](uintptr_t) {
        // The drain is still running at this point, so the object has to outlive this call and
        // also run the second procedure; it may go only when the drain is over.
        d->Release();
        destroyedInside = CountingDispatcher::destroyed;
    });
    QueueCall(d, [&](uintptr_t) { laterRan = !CountingDispatcher::destroyed; });
    ASSERT_TRUE(twtest::PumpUntil([&] { return CountingDispatcher::destroyed; }));
    EXPECT_FALSE(destroyedInside);
    EXPECT_TRUE(laterRan);
}

TEST_F(DispatcherTest, NestedEventLoopLeavesLaterProceduresQueued)
{
    VUnknownPointer<VMsgDeferredProcedureDispatcher> d(CreateMsgDeferredProcedureDispatcher(nullptr));
    ASSERT_NE(nullptr, d);
    std::vector<std::string> trace;
    QueueCall(d, [&](uintptr_t) {
        trace.push_back("modal start");
        QueueCall(d, [&](uintptr_t) { trace.push_back("queued while modal"); });
        // The loop turns while the outer procedure is still running, yet neither waiting procedure
        // may start inside it. "modal end" therefore comes straight after "modal start".
        twtest::UntilQueuedRan();  // a modal dialog's loop
        trace.push_back("modal end");
    });
    // Queued before the loop first turns, and so ahead of the procedure that the modal one adds
    // when it runs.
    QueueCall(d, [&](uintptr_t) { trace.push_back("queued before"); });
    ASSERT_TRUE(twtest::PumpUntil([&] { return trace.size() == 4; }));
    EXPECT_EQ((std::vector<std::string>{"modal start", "modal end", "queued before", "queued while modal"}),
              trace);
}

TEST_F(DispatcherTest, GlobalDispatcherIsCreatedPublishedAndReleased)
{
    // No global dispatcher may exist yet, since the test goes on to check its creation and its
    // release.
    EXPECT_EQ(nullptr, GetDeferredProcedureDispatcher());
    ASSERT_TRUE(CreateDeferredProcedureDispatcher());
    VMsgDeferredProcedureDispatcher* d = GetDeferredProcedureDispatcher();
    ASSERT_NE(nullptr, d);
    bool ran = false;
    QueueCall(d, [&](uintptr_t) { ran = true; });
    // The loop is never turned here, so ran can only become true through the release. The pointer
    // d must not be used afterwards.
    ReleaseDeferredProcedureDispatcher();  // the exit step runs what is queued
    EXPECT_TRUE(ran);
    EXPECT_EQ(nullptr, GetDeferredProcedureDispatcher());
}

}  // namespace
