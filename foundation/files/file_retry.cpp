#include "foundation/files/file_retry.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

class SystemRetryTimer : public IRetryTimer {
public:
    time_t Now() override { return time(nullptr); }
    void Sleep(unsigned seconds) override
    {
        // sleep() returns early on a signal; finish the pause.
        while (seconds)
            seconds = sleep(seconds);
    }
};

SystemRetryTimer g_systemTimer;
std::atomic<IRetryTimer*> g_timer{nullptr};

IRetryTimer* CurrentTimer()
{
    IRetryTimer* timer = g_timer.load();
    return timer ? timer : &g_systemTimer;
}

}  // namespace

IRetryTimer* SetRetryTimer(IRetryTimer* timer)
{
    IRetryTimer* old = g_timer.exchange(timer);
    return old;
}

bool IsTransientError(int error, RetryErrors which)
{
    if (error == EINTR)
        return true;
    if (which == kRetryInterrupt)
        return false;
    return error == EAGAIN || error == ECONNREFUSED;
}

VRetryState::VRetryState() : timer_(CurrentTimer()), start_(timer_->Now()), repetitions_(0)
{
}

bool VRetryState::ShouldRetry(int error, RetryErrors which)
{
    if (!IsTransientError(error, which))
        return false;
    time_t now = timer_->Now();
    bool clockUsable = start_ != (time_t)-1 && now != (time_t)-1 && now >= start_;
    bool giveUp = clockUsable ? now - start_ > kRetryLimitSeconds
                              : repetitions_ >= kRetryLimitCount;
    if (giveUp) {
        errno = error;
        return false;
    }
    ++repetitions_;
    if (repetitions_ > kRetryImmediateCount)
        timer_->Sleep(kRetryPauseSeconds);
    // The pause must not disturb the error the caller will see.
    errno = error;
    return true;
}
