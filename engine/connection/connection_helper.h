// The timers and deferred events of one connection. The helper turns timer
// ticks and queued events into calls on its owner's IConnectionHelperSink,
// always from the main loop, never inside the call that asked for them.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/base/helper_base.h"

class VReportMessageParams;

// How the helper reaches its owner. Only OnTimer must be filled in.
class IConnectionHelperSink {
public:
    virtual void OnTimer(unsigned int id) = 0;
    virtual void OnDeferredNotify() {}
    virtual void OnListingOpened(uint32_t status) { (void)status; }
    virtual void OnListingRead(uint32_t status) { (void)status; }
    virtual void OnCloseFileDeferred() {}
    virtual void OnFileAnswersDeferred() {}
    virtual void OnWatchTimer() {}
    virtual void OnCountdownTimer() {}
    virtual void OnDeferredObject(IUnknown* object) { (void)object; }
    virtual void OnDeferredCall() {}
    virtual void OnDeferredTransportWork() {}

protected:
    ~IConnectionHelperSink() {}
};

class ConnectionHelper : public HelperBase {
public:
    static const unsigned int kGeneralTimer = 1;
    static const unsigned int kWatchTimer = 2;
    static const unsigned int kCountdownTimer = 3;
    // The longest the watch timer waits between two looks at the watches.
    static const unsigned int kWatchIntervalMs = 30000;

    explicit ConnectionHelper(IConnectionHelperSink* sink);
    ~ConnectionHelper() override;

    // The owner clears it before it lets the helper go.
    void SetSink(IConnectionHelperSink* sink) { m_sink = sink; }

    // The general timer: 0 when it already runs, else 1. A timer that
    // cannot be started still reaches the owner's OnTimer, at once through
    // the queue.
    unsigned int StartTimer(uint32_t seconds);
    bool StopTimer();
    bool IsTimerRunning() const { return m_generalTimer != 0; }

    // The watch timer, every `seconds` but at most every 30 s (each watch
    // still waits out its own interval); errors get the system's last error
    // status when it cannot be started or stopped.
    bool StartWatchTimer(uint32_t seconds, VReportMessageParams* errors);
    bool StopWatchTimer(VReportMessageParams* errors);
    bool IsWatchTimerRunning() const { return m_watchTimer != 0; }

    // The countdown timer ticks every second until stopped, beside the
    // general timer it counts down to; false when it cannot be started.
    bool StartCountdownTimer();
    void StopCountdownTimer();

    // Deferred events; each reaches the sink from the main loop.
    bool PostListingOpened(uint32_t status);
    bool PostListingRead(uint32_t status);
    bool PostCloseFile();
    bool PostFileAnswers();
    // Holds a reference on the object until its event ran.
    bool PostObject(IUnknown* object);
    bool PostCall();
    bool PostTransportWork();

protected:
    uint32_t OnDeferred(uint32_t kind, uint32_t word, uint32_t unused) override;
    uint32_t OnTimerFired(unsigned int id) override;

private:
    enum EventKind : uint32_t {
        kNotify = 1,
        kTimer = 2,
        kListingOpened = 3,
        kListingRead = 4,
        kCloseFile = 5,
        kObject = 6,
        kCall = 7,
        kTransportWork = 8,
        kFileAnswers = 9,
    };
    bool Post(EventKind kind, uint32_t word);

    IConnectionHelperSink* m_sink;   // not a reference
    unsigned int m_generalTimer;     // 0 while stopped
    unsigned int m_watchTimer;       // 0 while stopped
    bool m_countdownTimer = false;
    // The objects of queued kind-6 events, in the order they were posted.
    std::deque<VUnknownPointer<IUnknown>> m_objects;
};

// A helper with its timer dispatcher, or null when none can be had.
ConnectionHelper* NewConnectionHelper(IConnectionHelperSink* sink);
