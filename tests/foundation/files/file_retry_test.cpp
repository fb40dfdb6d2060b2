#include "foundation/files/file_retry.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include "support/case_names.h"

namespace {

// A clock that moves only when the retry loop pauses, or reads -1, or runs
// backwards on every reading.
class FakeTimer : public IRetryTimer {
public:
    enum Mode { kSteady, kUnreadable, kBackwards };
    explicit FakeTimer(Mode mode) : mode_(mode) {}
    time_t Now() override
    {
        if (mode_ == kUnreadable)
            return -1;
        if (mode_ == kBackwards)
            now_ -= 1;
        return now_;
    }
    void Sleep(unsigned seconds) override
    {
        ++sleeps;
        sleptSeconds += seconds;
        if (mode_ == kSteady)
            now_ += seconds;
        errno = 0;  // a real pause may disturb errno too
    }
    unsigned sleeps = 0;
    unsigned sleptSeconds = 0;

private:
    Mode mode_;
    time_t now_ = 100000;
};

struct RetryCase {
    const char* name;
    FakeTimer::Mode clock;
    int error;
    unsigned failures;     // attempts that fail before one succeeds (~0u: never)
    RetryErrors which;
    bool result;
    unsigned attempts;
    unsigned sleeps;
};

const unsigned kNever = ~0u;

const RetryCase kRetryCases[] = {
    {"interrupted thrice then done", FakeTimer::kSteady, EINTR, 3, kRetryTransient, true, 4, 0},
    {"eleventh repetition pauses", FakeTimer::kSteady, EAGAIN, 12, kRetryTransient, true, 13, 2},
    // 10 at once, then one every 5 s until more than 300 s have passed: the
    // attempt at 305 s is the last.
    {"busy for good, steady clock", FakeTimer::kSteady, EAGAIN, kNever, kRetryTransient, false, 72, 61},
    {"refused for good, no clock", FakeTimer::kUnreadable, ECONNREFUSED, kNever, kRetryTransient, false, 71, 60},
    {"clock runs backwards", FakeTimer::kBackwards, EINTR, kNever, kRetryTransient, false, 71, 60},
    {"missing file is final", FakeTimer::kSteady, ENOENT, kNever, kRetryTransient, false, 1, 0},
    {"permission is final", FakeTimer::kUnreadable, EACCES, kNever, kRetryTransient, false, 1, 0},
    {"lock busy is final for interrupt-only", FakeTimer::kSteady, EWOULDBLOCK, kNever, kRetryInterrupt, false, 1, 0},
    {"refused is final for interrupt-only", FakeTimer::kSteady, ECONNREFUSED, kNever, kRetryInterrupt, false, 1, 0},
    {"interrupt-only still repeats EINTR", FakeTimer::kUnreadable, EINTR, kNever, kRetryInterrupt, false, 71, 60},
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryRule : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryRule, AttemptsAndPauses)
{
    const RetryCase& c = GetParam();
    FakeTimer timer(c.clock);
    IRetryTimer* old = SetRetryTimer(&timer);

    unsigned attempts = 0;
    bool ok = RetryTransient(
        [&] {
            ++attempts;
            if (attempts > c.failures)
                return true;
            errno = c.error;
            return false;
        },
        c.which);
    int error = errno;
    SetRetryTimer(old);

    EXPECT_EQ(c.result, ok);
    EXPECT_EQ(c.attempts, attempts);
    EXPECT_EQ(c.sleeps, timer.sleeps);
    EXPECT_EQ(c.sleeps * kRetryPauseSeconds, timer.sleptSeconds);
    if (!ok) {
        EXPECT_EQ(c.error, error) << "the last attempt's error must survive the pauses";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryRule, ::testing::ValuesIn(kRetryCases), twtest::NameOfCase());

}  // namespace
