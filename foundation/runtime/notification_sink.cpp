#include "foundation/runtime/notification_sink.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vevent.h"

namespace CommonUI {

namespace {

// Set when the application's event loop has returned from exec(), cleared
// again as soon as the main thread's event dispatcher wakes up (someone runs
// the loop again).
std::atomic<bool> g_mainLoopEnded(false);
// Made on first use and kept to the end of the process.
VCriticalSection* WatchLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}
QCoreApplication* g_watchedApp = nullptr;

void WatchMainLoop()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    ScopedLock guard(WatchLock());
    if (g_watchedApp == app)
        return;
    g_watchedApp = app;
    g_mainLoopEnded = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { g_mainLoopEnded = true; });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_mainLoopEnded = false; });
    QObject::connect(app, &QObject::destroyed, [] {
        ScopedLock inner(WatchLock());
        g_watchedApp = nullptr;
        g_mainLoopEnded = true;
    });
}

// True when requests posted to `owner` can no longer be handled.
bool OwnerLoopEnded(QThread* owner)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return true;
    if (owner == app->thread())
        return g_mainLoopEnded.load();
    return owner == nullptr || owner->isFinished();
}

// How long a cross-thread request waits between checks of the owner.
const unsigned int kOwnerCheckMs = 20;

}  // namespace

SynchronizedEvent::SynchronizedEvent(int type, IEvent* done, uintptr_t first, uintptr_t second)
    : QEvent(QEvent::Type(type)), done(AddRefPointer(done)), first(first), second(second)
{
}

SynchronizedEvent::~SynchronizedEvent()
{
    VUnknownPointer<IEvent> e(std::move(done));
    if (e)
        e->Set();
}

TimerEvent::TimerEvent(unsigned int id, QObject* parent) : QTimer(parent), m_id(id)
{
    // A coarse timer may fire up to 5% early: a script's two-second wait
    // would end before two seconds.
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &TimerEvent::OnTimer);
}

void TimerEvent::OnTimer()
{
    emit OnQtTimer(m_id);
}

void TimerSink::OnQtTimer(unsigned int id)
{
    if (m_owner)
        m_owner->OnTimer(id);
}

bool EventSink::event(QEvent* e)
{
    m_handoff.Open();
    int type = e->type();
    if (type < kNotifyEvent || type > kShutdownEvent)
        return QObject::event(e);
    VNotificationSink* owner = m_owner;
    if (!owner)
        return true;  // the sink is going away; a waiter is released by the event
    if (type == kNotifyEvent) {
        NotifyEvent* n = static_cast<NotifyEvent*>(e);
        owner->OnNotification(n->code, n->wparam, n->lparam);
        return true;
    }
    SynchronizedEvent* s = static_cast<SynchronizedEvent*>(e);
    switch (type) {
    case kKillTimerEvent:
        owner->KillTimer((unsigned int)s->first);
        break;
    case kSetTimerEvent:
        owner->SetTimer((unsigned int)s->first, (unsigned int)s->second);
        break;
    case kShutdownEvent:
        owner->Shutdown();  // destroys this receiver; only the event is touched below
        break;
    }
    if (s->done)
        s->done->Set();
    return true;
}

VNotificationSink::VNotificationSink()
    : m_timerSink(new TimerSink(this)), m_eventSink(new EventSink(this)),
      m_ownerThread(QThread::currentThread()), m_receiverLock(new VCriticalSection())
{
    WatchMainLoop();
}

VNotificationSink::~VNotificationSink()
{
    Shutdown();
    if (m_eventSink || m_timerSink) {
        // The owner's loop ended before it could take the receivers down:
        // cut them loose so that nothing reaches this object any more.
        if (m_timerSink) {
            m_timerSink->Detach();
            m_timerSink->deleteLater();
        }
        if (m_eventSink) {
            m_eventSink->Detach();
            m_eventSink->deleteLater();
        }
        m_timerSink = nullptr;
        m_eventSink = nullptr;
    }
    m_timers.RemoveAll();
    m_idleTimers.clear();
    m_receiverLock.Reset();
}

bool VNotificationSink::Create()
{
    m_lastError.Reset(0);
    return true;
}

int VNotificationSink::OnNotification(int, int, intptr_t)
{
    return 0;
}

int VNotificationSink::OnTimer(unsigned int)
{
    return 0;
}

bool VNotificationSink::OnOwningThread() const
{
    // The receivers are made on the constructing thread and never moved.
    return m_ownerThread == QThread::currentThread();
}

bool VNotificationSink::PostNotification(int code, int wparam, intptr_t lparam)
{
    // Held so that Shutdown on the owning thread cannot free the receiver
    // between the test and the post.
    ScopedLock guard(m_receiverLock);
    if (m_eventSink)
        m_eventSink->Post(new NotifyEvent(code, wparam, lparam), Qt::NormalEventPriority);
    return true;
}

int VNotificationSink::SendNotification(int code, int wparam, intptr_t lparam)
{
    OnNotification(code, wparam, lparam);
    return 0;
}

bool VNotificationSink::PostAndWait(int type, uintptr_t first, uintptr_t second)
{
    WatchMainLoop();
    QThread* owner = m_ownerThread;
    if (OwnerLoopEnded(owner))
        return false;
    VUnknownPointer<VEvent> done(new VEvent());
    {
        ScopedLock guard(m_receiverLock);
        if (!m_eventSink)
            return false;
        m_eventSink->Post(new SynchronizedEvent(type, done, first, second), Qt::NormalEventPriority);
    }
    bool handled = true;
    while (!done->Wait(kOwnerCheckMs)) {
        if (OwnerLoopEnded(owner)) {
            handled = done->Wait(0);
            break;
        }
    }
    return handled;
}

bool VNotificationSink::SetTimer(unsigned int id, unsigned int intervalMs)
{
    if (!OnOwningThread())
        return PostAndWait(kSetTimerEvent, id, intervalMs);
    if (!m_timerSink)
        return false;  // shut down: no more timers
    VMap<int, TimerEvent*>::Entry* entry = m_timers.Find((int)id);
    TimerEvent* timer = entry ? entry->value : nullptr;
    if (timer) {
        timer->stop();
    } else {
        if (!m_idleTimers.empty()) {
            timer = m_idleTimers.back();
            m_idleTimers.pop_back();
            timer->SetId(id);
        } else {
            timer = new TimerEvent(id, m_timerSink);
            QObject::connect(timer, &TimerEvent::OnQtTimer, m_timerSink, &TimerSink::OnQtTimer);
        }
        m_timers.FindOrAdd((int)id)->value = timer;
    }
    timer->setSingleShot(false);
    timer->start((int)intervalMs);
    return true;
}

bool VNotificationSink::KillTimer(unsigned int id)
{
    if (!OnOwningThread())
        return PostAndWait(kKillTimerEvent, id, 0);
    VMap<int, TimerEvent*>::Entry* entry = m_timers.Find((int)id);
    if (!entry)
        return false;
    TimerEvent* timer = entry->value;
    m_timers.Remove((int)id);
    if (timer) {
        // Kept for the next SetTimer rather than destroyed: this may be inside
        // the timer's own signal, and a deferred delete costs the loop a
        // posted event and a wake-up per kill (two per file of a transfer).
        timer->stop();
        m_idleTimers.push_back(timer);
    }
    return true;
}

bool VNotificationSink::HasTimer(unsigned int id) const
{
    return m_timers.Find((int)id) != nullptr;
}

void VNotificationSink::Shutdown()
{
    ScopedLock guard(m_receiverLock);
    if (!m_timerSink)
        return;
    if (!OnOwningThread()) {
        // The owner takes the lock to carry it out.
        guard.Unlock();
        PostAndWait(kShutdownEvent, 0, 0);
        return;
    }
    TimerSink* timers = m_timerSink;
    EventSink* events = m_eventSink;
    m_timerSink = nullptr;
    m_eventSink = nullptr;
    // The identifiers stay listed; their timers die with the receiver.
    for (const VMap<int, TimerEvent*>::Entry& e : m_timers)
        const_cast<VMap<int, TimerEvent*>::Entry&>(e).value = nullptr;
    m_idleTimers.clear();
    delete timers;
    delete events;
}

}  // namespace CommonUI
