#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "halyard/runtime/threaded_selector.h"
#include "support/other_thread.h"

namespace {

using Halyard::VSelector;
using Halyard::VThreadedSelector;

// Records its callbacks as "r<fd>" and "w<fd>"; an optional action runs in
// the read callback.
class Recorder : public VUnknown<ISelectable> {
public:
    void OnCanRead(int fd) override
    {
        Add("r" + std::to_string(fd));
        if (onRead)
            onRead(fd);
    }
    void OnCanWrite(int fd) override { Add("w" + std::to_string(fd)); }
    void OnException(int) override {}

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    bool WaitFor(const std::string& call, int ms = 5000)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            for (const std::string& c : Calls())
                if (c == call)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::function<void(int)> onRead;

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        for (int fd : ends)
            if (fd != -1)
                close(fd);
    }
    void Fill() { EXPECT_EQ(write(ends[1], "x", 1), 1); }
    int ends[2] = {-1, -1};
};

std::string R(int fd)
{
    return "r" + std::to_string(fd);
}
std::string W(int fd)
{
    return "w" + std::to_string(fd);
}

TEST(PollSelector, ReadinessIsReportedReadFirstAndOnlyForWhatIsAsked)
{
    VUnknownPointer<VSelector> selector(new VSelector);
    VUnknownPointer<Recorder> recorder(new Recorder);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    // Never enabled or disabled: both readable and writable, read first.
    ASSERT_TRUE(selector->Register(pair[0], recorder));
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(recorder->Calls(), (std::vector<std::string>{R(pair[0]), W(pair[0])}));

    // Hang-up alone is a read; write interest off gives no write call.
    selector->EnableWrite(pair[0], false);
    char byte;
    ASSERT_EQ(read(pair[0], &byte, 1), 1);
    close(pair[1]);
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(recorder->Calls(), (std::vector<std::string>{R(pair[0]), W(pair[0]), R(pair[0])}));

    // -1 and unknown descriptors change nothing.
    selector->EnableRead(-1, false);
    selector->EnableWrite(-1, true);
    selector->EnableRead(pair[0] + 100, false);
    selector->Unregister(pair[0] + 100);
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(recorder->Calls().size(), 4u);
    selector->Unregister(pair[0]);
    close(pair[0]);
}

TEST(PollSelector, UnregisterInsideACallbackSuppressesThatDescriptorsPendingCallback)
{
    VUnknownPointer<VSelector> selector(new VSelector);
    VUnknownPointer<Recorder> first(new Recorder), second(new Recorder);
    Pipe a, b;
    a.Fill();
    b.Fill();
    ASSERT_TRUE(selector->Register(a.ends[0], first));
    ASSERT_TRUE(selector->Register(b.ends[0], second));
    first->onRead = [&](int) { selector->Unregister(b.ends[0]); };
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(first->Calls(), (std::vector<std::string>{R(a.ends[0])}));
    EXPECT_TRUE(second->Calls().empty());
    selector->Unregister(a.ends[0]);
}

TEST(PollSelector, ADescriptorClosedUnderneathIsReportedSoItsOwnerCanLetGo)
{
    VUnknownPointer<VSelector> selector(new VSelector);
    VUnknownPointer<Recorder> recorder(new Recorder);
    Pipe p;
    ASSERT_TRUE(selector->Register(p.ends[0], recorder));
    selector->EnableWrite(p.ends[0], false);
    // The owner's read fails, so it unregisters, as a socket does.
    recorder->onRead = [&](int fd) {
        char byte;
        if (read(fd, &byte, 1) == -1 && errno == EBADF)
            selector->Unregister(fd);
    };
    int fd = p.ends[0];
    close(fd);
    p.ends[0] = -1;
    // POLLNVAL alone: without a callback every pass would return at once.
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(recorder->Calls(), (std::vector<std::string>{R(fd)}));
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(recorder->Calls().size(), 1u);
}

TEST(PollSelector, RegistrationFailsOnABadDescriptorAndUnregisterRestoresBlocking)
{
    VUnknownPointer<VSelector> selector(new VSelector);
    VUnknownPointer<Recorder> recorder(new Recorder);
    EXPECT_FALSE(selector->Register(-5, recorder));
    Pipe p;
    ASSERT_TRUE(selector->Register(p.ends[0], recorder));
    EXPECT_TRUE(fcntl(p.ends[0], F_GETFL) & O_NONBLOCK);
    selector->Unregister(p.ends[0]);
    EXPECT_FALSE(fcntl(p.ends[0], F_GETFL) & O_NONBLOCK);
}

class Procedure : public VUnknown<IDeferredProcedure> {
public:
    explicit Procedure(std::function<void(uintptr_t)> run) : run_(std::move(run)) {}
    void Execute(uintptr_t argument) override { run_(argument); }

private:
    std::function<void(uintptr_t)> run_;
};

TEST(PollSelector, QueuedProceduresRunBeforeThePollAndStopEndsTheLoop)
{
    VUnknownPointer<VSelector> selector(new VSelector);
    std::vector<uintptr_t> ran;
    Procedure* self = nullptr;
    VUnknownPointer<Procedure> procedure(new Procedure([&](uintptr_t a) {
        ran.push_back(a);
        if (a == 1)
            selector->Queue(self, 2);  // runs in the same pass
    }));
    self = procedure;
    selector->Queue(procedure, 1);
    // Nothing registered: the procedures run and the pass returns at once.
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunDispatched);
    EXPECT_EQ(ran, (std::vector<uintptr_t>{1, 2}));
    selector->Stop();
    EXPECT_EQ(selector->RunOnce(), ISelector::kRunStopped);
}

// The poll thread itself.
class ThreadedSelectorTest : public testing::Test {
protected:
    void TearDown() override
    {
        selector->Shutdown();
        selector.Reset();
    }
    VUnknownPointer<VThreadedSelector> selector{new VThreadedSelector};
};

TEST_F(ThreadedSelectorTest, AChangeFromAnotherThreadWakesThePollThatIsRunning)
{
    VUnknownPointer<Recorder> recorder(new Recorder);
    Pipe p;
    ASSERT_TRUE(selector->Register(p.ends[0], recorder));
    selector->EnableWrite(p.ends[0], false);
    selector->EnableRead(p.ends[0], false);
    p.Fill();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(recorder->Calls().empty());
    // The poll thread is blocked on a list without read interest: only the
    // wake-up lets the next pass see the change.
    selector->EnableRead(p.ends[0], true);
    EXPECT_TRUE(recorder->WaitFor(R(p.ends[0])));
    selector->Unregister(p.ends[0]);
}

TEST_F(ThreadedSelectorTest, ChangesFromInsideACallbackReturnAtOnce)
{
    VUnknownPointer<Recorder> recorder(new Recorder);
    Pipe a, b;
    std::atomic<bool> done{false};
    std::atomic<bool> onPollThread{false};
    recorder->onRead = [&](int fd) {
        if (fd != a.ends[0] || done)
            return;
        onPollThread = selector->OnPollThread();
        // Would wait for its own poll to return if it did not know.
        selector->EnableRead(b.ends[0], false);
        selector->Unregister(a.ends[0]);
        selector->Register(b.ends[0], recorder);
        done = true;
    };
    ASSERT_TRUE(selector->Register(a.ends[0], recorder));
    selector->EnableWrite(a.ends[0], false);
    a.Fill();
    for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done);
    EXPECT_TRUE(onPollThread);
    selector->Unregister(b.ends[0]);
}

TEST_F(ThreadedSelectorTest, ProceduresQueuedFromAnotherThreadRunOnThePollThread)
{
    VUnknownPointer<Recorder> recorder(new Recorder);
    Pipe p;
    ASSERT_TRUE(selector->Register(p.ends[0], recorder));
    selector->EnableWrite(p.ends[0], false);
    std::atomic<int> ranOnPollThread{0};
    VUnknownPointer<Procedure> procedure(
        new Procedure([&](uintptr_t) { ranOnPollThread += selector->OnPollThread() ? 1 : 100; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    selector->Queue(procedure, 0);
    for (int i = 0; i < 500 && ranOnPollThread == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ranOnPollThread, 1);
    selector->Unregister(p.ends[0]);
}

TEST_F(ThreadedSelectorTest, ManyThreadsChangingRegistrationsAtOnceAllReturn)
{
    VUnknownPointer<Recorder> recorder(new Recorder);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                Pipe p;
                selector->Register(p.ends[0], recorder);
                selector->EnableWrite(p.ends[0], false);
                p.Fill();
                selector->Unregister(p.ends[0]);
            }
        });
    twtest::OtherThreadCalls joiner;
    EXPECT_TRUE(joiner.Run([&] {
        for (std::thread& t : threads)
            t.join();
    }));
}

}  // namespace
