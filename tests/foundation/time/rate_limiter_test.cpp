#include "foundation/time/rate_limiter.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

const int64_t kEpochTicks = 116444736000000000LL;
int64_t g_nowMs = 0;

void FakeClock(FILETIME* now)
{
    uint64_t ticks = uint64_t(kEpochTicks + g_nowMs * 10000);
    now->dwLowDateTime = uint32_t(ticks);
    now->dwHighDateTime = uint32_t(ticks >> 32);
}

class RateLimiterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nowMs = 1700000000000LL;
        SetRateLimiterClock(FakeClock);
    }
    void TearDown() override { SetRateLimiterClock(nullptr); }

    TransferRateLimiter limiter_;
};

TEST_F(RateLimiterTest, StepsOfATransfer)
{
    struct Step {
        int64_t advanceMs;
        uint32_t limitKb;
        uint32_t chunk;
        bool allowed;
        uint32_t waitMs;
        uint64_t total;   // the result's total
    };
    const Step steps[] = {
        {0, 10, 10240, true, 0, 10240},        // the first check starts the window
        {0, 10, 10240, false, 2000, 20480},    // 20480 bytes against 0 seconds
        {0, 10, 10240, false, 2000, 20480},    // refused chunks are not counted
        {2000, 10, 10240, true, 0, 20480},     // 20480 against 2 x 10240
        {500, 10, 10240, false, 500, 30720},   // 30720 against 2.5 x 10240
        {500, 10, 10240, true, 0, 30720},
        {9000, 10, 10240, true, 0, 10240},     // a long pause starts a new window
        {0, 20, 10240, true, 0, 10240},        // so does a changed limit
        {0, 20, 10240, false, 1000, 20480},
    };
    int i = 0;
    for (const Step& s : steps) {
        g_nowMs += s.advanceMs;
        RateCheckResult r;
        EXPECT_EQ(s.allowed, limiter_.Check(s.limitKb, s.chunk, &r)) << "step " << i;
        EXPECT_EQ(s.allowed, r.allowed) << "step " << i;
        EXPECT_EQ(s.waitMs, r.waitMs) << "step " << i;
        EXPECT_EQ(s.total, r.total) << "step " << i;
        ++i;
    }
}

TEST_F(RateLimiterTest, ZeroLimitNeverHolds)
{
    for (int i = 0; i < 100; ++i) {
        uint32_t wait = 99;
        EXPECT_TRUE(limiter_.CheckRate(0, 1 << 20, &wait));
        EXPECT_EQ(0u, wait);
        g_nowMs += i % 3;
    }
}

// A transfer that sleeps as told, with chunks much shorter than a second,
// keeps close to the limit.
TEST_F(RateLimiterTest, SubSecondChunksKeepThroughput)
{
    struct Case {
        uint32_t limitKb;
        uint32_t chunk;
        int workMs;   // time each chunk takes to send
    };
    const Case cases[] = {{100, 4096, 1}, {1000, 32768, 2}, {10, 1024, 0}, {64, 8192, 30}};
    for (const Case& c : cases) {
        limiter_.Reset();
        const int64_t begin = g_nowMs;
        uint64_t sent = 0;
        while (g_nowMs - begin < 20000) {
            uint32_t wait;
            if (limiter_.CheckRate(c.limitKb, c.chunk, &wait)) {
                sent += c.chunk;
                g_nowMs += c.workMs;
            } else {
                g_nowMs += wait;
            }
        }
        double rate = double(sent) / (double(g_nowMs - begin) / 1000);
        double limit = c.limitKb * 1024.0;
        EXPECT_GT(rate, limit * 0.9) << c.limitKb << " KB/s, chunks of " << c.chunk;
        EXPECT_LT(rate, limit * 1.1) << c.limitKb << " KB/s, chunks of " << c.chunk;
    }
}

TEST_F(RateLimiterTest, RestartAndAddBytes)
{
    RateCheckResult r;
    ASSERT_TRUE(limiter_.Check(1, 1024, &r));
    g_nowMs += 100;
    limiter_.AddBytes(1024);   // bytes sent outside the limiter count too
    EXPECT_FALSE(limiter_.Check(1, 100, &r));
    EXPECT_EQ(2148u, r.total);
    limiter_.Restart(nullptr);
    g_nowMs += 100;
    EXPECT_TRUE(limiter_.Check(1, 100, &r));
    EXPECT_EQ(100u, r.total);
    EXPECT_EQ(100u * 10000, r.span.dwLowDateTime);
}

}  // namespace

namespace {

// The system clock must resolve less than a second, or short chunks would
// collapse the throughput.
TEST(RateLimiterClock, SystemClockHasMilliseconds)
{
    TransferRateLimiter limiter;
    RateCheckResult r;
    ASSERT_TRUE(limiter.Check(1000, 1 << 20, &r));
    struct timespec pause = {0, 60 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    EXPECT_FALSE(limiter.Check(1000, 1 << 20, &r));
    uint64_t ticks = (uint64_t(r.span.dwHighDateTime) << 32) | r.span.dwLowDateTime;
    EXPECT_GE(ticks, 500000u);    // at least 50 ms
    EXPECT_LT(ticks, 10000000u);  // under a second
}

}  // namespace
