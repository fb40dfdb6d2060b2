#include "halyard/session/debug_event_trace.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Halyard::DebugEventTrace;

TEST(DebugEventTrace, KeepsTheNewestHundredAndCountsAll)
{
    DebugEventTrace trace;
    int frame = 0;
    trace.AddFrameCreated(&frame, 1);
    for (uint32_t i = 2; i <= 100; ++i)
        trace.AddSessionConnecting(i, "session");
    trace.AddSessionDisconnected(101, "session");
    EXPECT_EQ(trace.GetTotalCount(), 101u);
    ASSERT_EQ(trace.GetHeldCount(), 100u);
    uint32_t kind = 0, id = 0;
    ASSERT_TRUE(trace.GetEvent(0, kind, id));  // the frame event was dropped
    EXPECT_EQ(kind, uint32_t(DebugEventTrace::kSessionConnecting));
    EXPECT_EQ(id, 2u);
    ASSERT_TRUE(trace.GetEvent(99, kind, id));
    EXPECT_EQ(kind, uint32_t(DebugEventTrace::kSessionDisconnected));
    EXPECT_EQ(id, 101u);
    EXPECT_FALSE(trace.GetEvent(100, kind, id));
}

TEST(DebugEventTrace, KindsOfEachAddition)
{
    DebugEventTrace trace;
    int frame = 0;
    trace.AddFrameCreated(&frame, 7);
    trace.AddSessionConnecting(3, "a");
    trace.AddSessionDisconnected(3, "a");
    trace.AddFrameDestroyed(&frame, 7);
    const uint32_t expected[][2] = {{0, 7}, {2, 3}, {3, 3}, {1, 7}};
    for (size_t i = 0; i < 4; ++i) {
        uint32_t kind = 99, id = 99;
        ASSERT_TRUE(trace.GetEvent(i, kind, id));
        EXPECT_EQ(kind, expected[i][0]) << i;
        EXPECT_EQ(id, expected[i][1]) << i;
    }
}

TEST(DebugEventTrace, AddsFromManyThreads)
{
    DebugEventTrace& trace = Halyard::GetDebugEventTrace();
    const uint64_t before = trace.GetTotalCount();
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&trace, t] {
            for (uint32_t i = 0; i < 500; ++i)
                trace.AddSessionConnecting(t * 1000 + i, "s");
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(trace.GetTotalCount(), before + 2000);
    EXPECT_EQ(trace.GetHeldCount(), 100u);
}

}  // namespace
