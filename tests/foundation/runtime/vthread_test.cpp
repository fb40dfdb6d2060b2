/*
 * Runs a plain function on a VThread and checks, through a record which that function fills in,
 * that it ran once per Start, on another thread and with the argument given.
 */
#include "foundation/runtime/vthread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Work {
    std::atomic<int> runs{0};
    pthread_t self{};
    void* seen = nullptr;
};

void* RunWork(void* argument)
{
    Work* work = static_cast<Work*>(argument);
    // Plain fields are enough here: the test reads them after Join, which orders these writes
    // first.
    work->seen = argument;
    work->self = pthread_self();
    ++work->runs;
    return argument;
}

TEST(Thread, StartRunsTheFunctionWithItsArgumentAndJoinWaits)
{
    VUnknownPointer<VThread> thread(new VThread);
    EXPECT_EQ(thread->GetHandle(), pthread_t(0));
    Work work;
    ASSERT_TRUE(thread->Start(&RunWork, &work));
    EXPECT_TRUE(thread->Join());
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(work.seen, &work);
    EXPECT_TRUE(pthread_equal(work.self, thread->GetHandle()));
    EXPECT_FALSE(pthread_equal(work.self, pthread_self()));
}

TEST(Thread, ObjectCanRunASecondThreadAfterJoin)
{
    VUnknownPointer<VThread> thread(new VThread);
    Work first, second;
    ASSERT_TRUE(thread->Start(&RunWork, &first));
    ASSERT_TRUE(thread->Join());
    ASSERT_TRUE(thread->Start(&RunWork, &second));
    ASSERT_TRUE(thread->Join());
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
    // The handle now names the second thread, and stays readable after Join.
    EXPECT_TRUE(pthread_equal(second.self, thread->GetHandle()));
}

}  // namespace
