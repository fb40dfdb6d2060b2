// Qt events whose contents one thread writes and another reads.
//
// Qt's posted-event queue orders a post before its delivery, but with locks
// built inside the toolkit on raw futexes, which neither the C++ memory model
// nor ThreadSanitizer can see. A receiver that reads what another thread put
// in an event owns a handoff: the poster posts through it (a release), the
// receiver opens it before it looks at a delivered event (an acquire), and
// the fields are ordered by the program's own synchronisation.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdint>

class VEventHandoff {
public:
    VEventHandoff() : m_posts(0) {}
    VEventHandoff(const VEventHandoff&) = delete;
    VEventHandoff& operator=(const VEventHandoff&) = delete;

    // Takes the event; any thread.
    void Post(QObject* receiver, QEvent* event, int priority = Qt::NormalEventPriority)
    {
        __atomic_fetch_add(&m_posts, 1, __ATOMIC_RELEASE);
        QCoreApplication::postEvent(receiver, event, priority);
    }
    // On the receiving thread, before the first read of a delivered event.
    void Open() const { (void)__atomic_load_n(&m_posts, __ATOMIC_ACQUIRE); }

private:
    uint32_t m_posts;
};
