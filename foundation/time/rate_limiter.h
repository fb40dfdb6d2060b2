// Holds a transfer to a number of kilobytes per second: asked before each
// chunk, it says whether the chunk may go now or how long to wait.
#pragma once

#include <cstdint>

#include "foundation/base/platform_types.h"

// The clock the limiter reads (the time of day as a FILETIME, to the
// millisecond); tests install their own. Null restores the system's clock.
typedef void (*RateLimiterClock)(FILETIME* now);
RateLimiterClock SetRateLimiterClock(RateLimiterClock clock);

struct RateCheckResult {
    uint64_t total;      // bytes of the window including the chunk asked about
    FILETIME span;       // time since the start of the window
    uint32_t waitMs;
    bool allowed;

    RateCheckResult() : total(0), span(), waitMs(0), allowed(false) {}
};

class TransferRateLimiter {
public:
    TransferRateLimiter() { Reset(); }

    void Reset();
    void AddBytes(uint64_t count) { total_ += count; }
    // Starts a new measuring window at the given time (null = now).
    void Restart(const FILETIME* start);

    // A limit of 0 never holds a chunk back. A refused chunk is not counted.
    bool Check(uint32_t kilobytesPerSecond, uint32_t chunkBytes, RateCheckResult* result);
    bool CheckRate(uint32_t kilobytesPerSecond, uint32_t chunkBytes, uint32_t* waitMs);

private:
    FILETIME start_;
    FILETIME last_;
    uint64_t total_;
    uint32_t rate_;      // bytes per second
    bool started_;
};
