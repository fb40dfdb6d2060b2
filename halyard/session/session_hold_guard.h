// Keeps a terminal session's hold count raised for as long as the guard
// lives: a paste holds its session while it runs.
#pragma once

namespace Halyard {

class TermSession;

class SessionHoldGuard {
public:
    explicit SessionHoldGuard(TermSession* session);
    ~SessionHoldGuard();
    SessionHoldGuard(const SessionHoldGuard&) = delete;
    SessionHoldGuard& operator=(const SessionHoldGuard&) = delete;

private:
    // Not counted: the session outlives what it runs.
    TermSession* session_;
};

}  // namespace Halyard
