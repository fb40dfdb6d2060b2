// Repeating system calls that fail transiently (a signal, a busy network
// file system, a refused connection to an automounter).
#pragma once

#include <cerrno>
#include <ctime>

// The clock and the pause the retry loop uses; tests install their own.
class IRetryTimer {
public:
    virtual ~IRetryTimer() {}
    virtual time_t Now() = 0;                 // seconds, or -1 when unreadable
    virtual void Sleep(unsigned seconds) = 0;
};

// Installs a timer for every later retry loop (null = the system's clock and
// sleep); returns the one it replaces.
IRetryTimer* SetRetryTimer(IRetryTimer* timer);

// Repeat at once this many times, then pause before each further attempt.
const unsigned kRetryImmediateCount = 10;
const unsigned kRetryPauseSeconds = 5;
// Give up once more than this many seconds have passed since the first attempt,
const long kRetryLimitSeconds = 300;
// or, when the clock cannot be trusted, after this many repetitions.
const unsigned kRetryLimitCount = 70;

enum RetryErrors {
    kRetryTransient,   // EINTR, EAGAIN and ECONNREFUSED
    kRetryInterrupt    // EINTR only
};

bool IsTransientError(int error, RetryErrors which = kRetryTransient);

// Runs attempt() until it succeeds (returns true), fails with an error that is
// not transient, or the retry limits are reached. errno is left as the last
// attempt set it.
template <typename Attempt>
bool RetryTransient(Attempt attempt, RetryErrors which = kRetryTransient);

// Outer loop state, kept out of line so the template stays small.
class VRetryState {
public:
    VRetryState();
    // Called after a failed attempt with its errno; true when another attempt
    // is due (after any pause it needs).
    bool ShouldRetry(int error, RetryErrors which);

private:
    IRetryTimer* timer_;
    time_t start_;
    unsigned repetitions_;
};

template <typename Attempt>
bool RetryTransient(Attempt attempt, RetryErrors which)
{
    VRetryState state;
    for (;;) {
        if (attempt())
            return true;
        if (!state.ShouldRetry(errno, which))
            return false;
    }
}

