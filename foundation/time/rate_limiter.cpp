/*
 * Decides whether a chunk may be sent by comparing the bytes of a measuring window with what the
 * rate allows for its elapsed time. Check opens a window on the first call, a changed limit or a
 * long gap, and otherwise continues the current one. The time comes from one replaceable clock
 * shared by the limiters.
 */
#include "foundation/time/rate_limiter.h"

#include <sys/time.h>

#include "foundation/time/time_functions.h"

namespace {

const int64_t kTicksPerMs = 10000;

// Signed, so that a clock set back gives a negative difference instead of a huge one.
int64_t Ticks(const FILETIME& ft)
{
    return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = uint32_t(uint64_t(ticks));
    ft.dwHighDateTime = uint32_t(uint64_t(ticks) >> 32);
    return ft;
}

// Milliseconds, not whole seconds: with seconds, every chunk shorter than a
// second would look like a pause and throughput would drop to one chunk a second.
void SystemClock(FILETIME* now)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t ms = int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    *now = FromTicks(int64_t(kFileTimeUnixEpoch) + ms * kTicksPerMs);
}

RateLimiterClock g_clock = SystemClock;

FILETIME Now()
{
    FILETIME now;
    g_clock(&now);
    return now;
}

}  // namespace

RateLimiterClock SetRateLimiterClock(RateLimiterClock clock)
{
    RateLimiterClock old = g_clock;
    g_clock = clock != nullptr ? clock : SystemClock;
    // The system clock is reported as null, so passing the result back in restores whichever clock
    // was active.
    return old == SystemClock ? nullptr : old;
}

void TransferRateLimiter::Reset()
{
    start_ = FILETIME();
    last_ = FILETIME();
    total_ = 0;
    rate_ = 0;
    started_ = false;
}

// Leaves last_, rate_ and started_ alone, so the next Check can continue in this window.
void TransferRateLimiter::Restart(const FILETIME* start)
{
    start_ = start != nullptr ? *start : Now();
    total_ = 0;
}

bool TransferRateLimiter::Check(uint32_t kilobytesPerSecond, uint32_t chunkBytes,
                                RateCheckResult* result)
{
    uint32_t rate = kilobytesPerSecond * 1024;
    FILETIME now = Now();
    result->allowed = false;
    bool wasStarted = started_;
    started_ = true;

    if (wasStarted && rate == rate_) {
        int64_t chunkMs = rate != 0 ? int64_t(double(chunkBytes) / rate * 1000) : 0;
        int64_t sinceLastMs = (Ticks(now) - Ticks(last_)) / kTicksPerMs;
        if (sinceLastMs < 0)
            sinceLastMs = 0;
        // A gap of up to four chunk times counts as steady: 65536 bytes at 64 KB/s take 1000 ms,
        // so up to 4000 ms passes.
        if (4 * chunkMs >= sinceLastMs) {
            // Running steadily: hold the window's total to the rate.
            last_ = now;
            int64_t span = Ticks(now) - Ticks(start_);
            result->span = FromTicks(span);
            result->total = total_ + chunkBytes;
            result->waitMs = 0;
            if (rate != 0) {
                double seconds = double(span / kTicksPerMs) / 1000;
                double due = seconds * rate;
                if (double(result->total) > due) {
                    // If the window opened with such a chunk, a second at once makes 131072 bytes
                    // against 0 due: wait 2000 ms. A wait under 1 ms truncates to 0 and the chunk
                    // goes.
                    result->waitMs = uint32_t((double(result->total) - due) / rate * 1000);
                    if (result->waitMs != 0)
                        return false;
                }
            }
            result->allowed = true;
            total_ += chunkBytes;
            return true;
        }
    }

    // First check, a changed limit, or a pause: a new window, so an idle
    // period builds up no credit.
    rate_ = rate;
    // Zeroes total_, so it must come before the addition below; this chunk passes at any size, but
    // later ones wait for it.
    Restart(&now);
    last_ = now;
    result->span = FILETIME();
    result->total = chunkBytes;
    result->waitMs = 0;
    result->allowed = true;
    total_ += chunkBytes;
    return true;
}

bool TransferRateLimiter::CheckRate(uint32_t kilobytesPerSecond, uint32_t chunkBytes,
                                    uint32_t* waitMs)
{
    RateCheckResult result;
    bool allowed = Check(kilobytesPerSecond, chunkBytes, &result);
    if (waitMs != nullptr)
        *waitMs = result.waitMs;
    return allowed;
}
