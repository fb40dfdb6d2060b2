// Notifications and numbered timers delivered on the thread that owns a sink.
//
// Any thread may post a notification (code and two words); it arrives as an
// OnNotification call on the owning thread. Timers repeat on the owning
// thread. SetTimer, KillTimer and Shutdown from another thread are carried
// over to the owning thread, and the caller waits until they are done.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "foundation/containers/vmap.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/event_handoff.h"

class QThread;
class IEvent;

namespace CommonUI {

// Event types posted to a sink's event receiver; 1000 is the resolver's.
enum NotificationEventType {
    kNotifyEvent = 1001,
    kKillTimerEvent = 1002,
    kSetTimerEvent = 1003,
    kShutdownEvent = 1004
};

class VNotificationSink;
class TimerSink;
class TimerEvent;
class EventSink;

class VNotificationSink {
public:
    VNotificationSink();
    virtual ~VNotificationSink();

    virtual bool Create();
    virtual void Shutdown();
    virtual int OnNotification(int code, int wparam, intptr_t lparam);
    virtual int OnTimer(unsigned int id);

    // Any thread; never waits.
    bool PostNotification(int code, int wparam, intptr_t lparam);
    // Calls OnNotification at once on the calling thread.
    int SendNotification(int code, int wparam, intptr_t lparam);

    // Starts or restarts the repeating timer `id`.
    bool SetTimer(unsigned int id, unsigned int intervalMs);
    // False when the owning thread finds no such timer.
    bool KillTimer(unsigned int id);
    // Owning thread only.
    bool HasTimer(unsigned int id) const;

    const VReportMessageParams& GetLastError() const { return m_lastError; }

protected:
    VReportMessageParams m_lastError;

private:
    friend class EventSink;
    friend class TimerSink;

    bool OnOwningThread() const;
    // Posts a request of `type` to the owning thread and waits until it has
    // been carried out, or until the owner's event loop is gone.
    bool PostAndWait(int type, uintptr_t first, uintptr_t second);

    VMap<int, TimerEvent*> m_timers;
    std::vector<TimerEvent*> m_idleTimers;   // stopped, children of m_timerSink
    TimerSink* m_timerSink;
    EventSink* m_eventSink;
    QThread* m_ownerThread;
    VUnknownPointer<ISynchObject> m_receiverLock;  // guards the receivers against other threads' posts
};

class TimerEvent : public QTimer {
    Q_OBJECT
public:
    TimerEvent(unsigned int id, QObject* parent);
    unsigned int GetId() const { return m_id; }
    void SetId(unsigned int id) { m_id = id; }

signals:
    void OnQtTimer(unsigned int id);

private slots:
    void OnTimer();

private:
    unsigned int m_id;
};

class TimerSink : public QObject {
    Q_OBJECT
public:
    explicit TimerSink(VNotificationSink* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }

public slots:
    void OnQtTimer(unsigned int id);

private:
    VNotificationSink* m_owner;
};

class EventSink : public QObject {
public:
    explicit EventSink(VNotificationSink* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    bool event(QEvent* e) override;
    // Any thread.
    void Post(QEvent* e, int priority) { m_handoff.Post(this, e, priority); }

private:
    VNotificationSink* m_owner;
    VEventHandoff m_handoff;
};

// Type 1001.
class NotifyEvent : public QEvent {
public:
    NotifyEvent(int code, int wparam, intptr_t lparam)
        : QEvent(QEvent::Type(kNotifyEvent)), code(code), wparam(wparam), lparam(lparam) {}
    int code;
    int wparam;
    intptr_t lparam;
};

// Types 1002 to 1004. The poster waits on `done`; the event sets it when it is
// handled and also when it is dropped unhandled, so no poster waits on an
// event that the toolkit threw away with its receiver.
class SynchronizedEvent : public QEvent {
public:
    SynchronizedEvent(int type, IEvent* done, uintptr_t first, uintptr_t second);
    ~SynchronizedEvent() override;
    VUnknownPointer<IEvent> done;
    uintptr_t first;
    uintptr_t second;
};

}  // namespace CommonUI
