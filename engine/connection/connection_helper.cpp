/*
 * Three timers and a queue of deferred events end here as calls on the sink. The Post methods
 * queue an event kind and one word, and OnDeferred later switches on that kind; OnTimerFired does
 * the same for timer ids. Each timer has a member that marks it as running, and a tick that finds
 * its member clear is dropped. The sink is checked before each call, so events still queued after
 * SetSink(nullptr) reach no one.
 */
#include "engine/connection/connection_helper.h"

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"

ConnectionHelper::ConnectionHelper(IConnectionHelperSink* sink) : m_sink(sink), m_generalTimer(0), m_watchTimer(0) {}

ConnectionHelper::~ConnectionHelper() {}

unsigned int ConnectionHelper::StartTimer(uint32_t seconds)
{
    if (m_generalTimer != 0)
        return 0;
    m_generalTimer = kGeneralTimer;
    // Widened before the multiplication: 4294968 seconds make 4294968000 ms, which would wrap to
    // 704 in 32 bits and is cut to 4294967295 instead.
    uint64_t ms = uint64_t(seconds) * 1000u;
    if (ms > 0xFFFFFFFFu)
        ms = 0xFFFFFFFFu;
    // m_generalTimer stays set when SetTimer fails, because OnDeferred passes the queued kTimer
    // event on only while it is non-zero.
    if (!SetTimer(kGeneralTimer, unsigned(ms)))
        Post(kTimer, 0);
    return kGeneralTimer;
}

bool ConnectionHelper::StopTimer()
{
    if (m_generalTimer == 0)
        return true;
    // Cleared whatever KillTimer answers, so a late tick or a queued kTimer event finds 0 and is
    // dropped.
    m_generalTimer = 0;
    return KillTimer(kGeneralTimer);
}

bool ConnectionHelper::StartWatchTimer(uint32_t seconds, VReportMessageParams* errors)
{
    if (m_watchTimer != 0)
        return true;
    // 0 counts as one second; 5 gives 5000 ms, while 45 gives 45000 and is cut to 30000.
    uint64_t ms = uint64_t(seconds ? seconds : 1) * 1000u;
    if (ms > kWatchIntervalMs)
        ms = kWatchIntervalMs;
    if (!SetTimer(kWatchTimer, unsigned(ms))) {
        if (errors)
            errors->Reset(GetErrno());
        return false;
    }
    // Set only after SetTimer succeeded: unlike the general timer, this one has no queued event to
    // stand in for it.
    m_watchTimer = kWatchTimer;
    return true;
}

bool ConnectionHelper::StopWatchTimer(VReportMessageParams* errors)
{
    if (m_watchTimer == 0)
        return true;
    m_watchTimer = 0;
    if (!KillTimer(kWatchTimer)) {
        if (errors)
            errors->Reset(GetErrno());
        return false;
    }
    return true;
}

bool ConnectionHelper::StartCountdownTimer()
{
    if (m_countdownTimer)
        return true;
    m_countdownTimer = SetTimer(kCountdownTimer, 1000);
    return m_countdownTimer;
}

void ConnectionHelper::StopCountdownTimer()
{
    if (!m_countdownTimer)
        return;
    m_countdownTimer = false;
    KillTimer(kCountdownTimer);
}

bool ConnectionHelper::PostListingOpened(uint32_t status) { return Post(kListingOpened, status); }
bool ConnectionHelper::PostListingRead(uint32_t status) { return Post(kListingRead, status); }
bool ConnectionHelper::PostCloseFile() { return Post(kCloseFile, 0); }
bool ConnectionHelper::PostFileAnswers() { return Post(kFileAnswers, 0); }
bool ConnectionHelper::PostCall() { return Post(kCall, 0); }
bool ConnectionHelper::PostTransportWork() { return Post(kTransportWork, 0); }

bool ConnectionHelper::PostObject(IUnknown* object)
{
    if (object == nullptr)
        return false;
    // The event carries no pointer, so the object must be in the deque before the event is queued.
    // If posting fails, the newest entry is this one, and pop_back drops it with its reference.
    m_objects.push_back(AddRefPointer(object));
    if (Post(kObject, 0))
        return true;
    m_objects.pop_back();
    return false;
}

bool ConnectionHelper::Post(EventKind kind, uint32_t word)
{
    return PostDeferredProcedure(this, kind, word, 0);
}

uint32_t ConnectionHelper::OnDeferred(uint32_t kind, uint32_t word, uint32_t unused)
{
    IConnectionHelperSink* sink = m_sink;
    switch (kind) {
    case kNotify:
        if (sink)
            sink->OnDeferredNotify();
        return 0;
    case kTimer: {
        // Stands in for a timer that could not be started; a stop since
        // then cancels it.
        unsigned int id = m_generalTimer;
        // Cleared before the call, so that OnTimer can start the timer again.
        m_generalTimer = 0;
        if (sink && id != 0)
            sink->OnTimer(id);
        return 0;
    }
    case kListingOpened:
        if (sink)
            sink->OnListingOpened(word);
        return 0;
    case kListingRead:
        if (sink)
            sink->OnListingRead(word);
        return 0;
    case kCloseFile:
        if (sink)
            sink->OnCloseFileDeferred();
        return 0;
    case kObject: {
        if (m_objects.empty())
            return 0;
        // Taken off the deque before the call, so the sink may post further objects. Without a
        // sink the entry still goes, which keeps the deque in step with the queued events.
        VUnknownPointer<IUnknown> object = std::move(m_objects.front());
        m_objects.pop_front();
        if (sink)
            sink->OnDeferredObject(object);
        return 0;
    }
    case kCall:
        if (sink)
            sink->OnDeferredCall();
        return 0;
    case kFileAnswers:
        if (sink)
            sink->OnFileAnswersDeferred();
        return 0;
    case kTransportWork:
        if (sink)
            sink->OnDeferredTransportWork();
        return 0;
    default:
        return HelperBase::OnDeferred(kind, word, unused);
    }
}

uint32_t ConnectionHelper::OnTimerFired(unsigned int id)
{
    if (id == kGeneralTimer && m_generalTimer == kGeneralTimer) {
        // The general timer fires once: it is stopped first, so OnTimer may call StartTimer again.
        // The other two keep their members set and go on ticking.
        StopTimer();
        if (m_sink)
            m_sink->OnTimer(id);
    } else if (id == kWatchTimer && m_watchTimer == kWatchTimer) {
        if (m_sink)
            m_sink->OnWatchTimer();
    } else if (id == kCountdownTimer && m_countdownTimer) {
        if (m_sink)
            m_sink->OnCountdownTimer();
    }
    return 0;
}

ConnectionHelper* NewConnectionHelper(IConnectionHelperSink* sink)
{
    VUnknownPointer<ConnectionHelper> helper(new ConnectionHelper(sink));
    if (!helper->Initialize()) {
        // The owner is detached before the holder releases the helper.
        helper->SetSink(nullptr);
        return nullptr;
    }
    return helper.Detach();
}
