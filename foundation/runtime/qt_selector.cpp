#include "foundation/runtime/qt_selector.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <fcntl.h>

namespace {

// Made by static initialisation, before the program's entry point, and
// never destroyed: sockets may be unregistered until the very end.
QtSelector* const g_selector = new QtSelector();

bool MakeNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1)
        return false;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

}  // namespace

QtSelector* GetQtSelector()
{
    return g_selector;
}

QtSelector::QtSelector() {}

QtSelector::~QtSelector()
{
    for (const VMap<int, Selectable*>::Entry& e : m_registry)
        Discard(e.value);
    m_registry.RemoveAll();
}

void QtSelector::Discard(Selectable* record)
{
    // A notifier may be inside its own signal: disable now, destroy later.
    record->readNotifier->setEnabled(false);
    record->writeNotifier->setEnabled(false);
    record->readNotifier->deleteLater();
    record->writeNotifier->deleteLater();
    VUnknownPointer<ISelectable> selectable = std::move(record->selectable);
    delete record;
}

bool QtSelector::Register(int fd, ISelectable* selectable)
{
    if (!MakeNonBlocking(fd))
        return false;
    if (VMap<int, Selectable*>::Entry* e = m_registry.Find(fd)) {
        e->value->selectable = AddRefPointer(selectable);
        return true;
    }
    Selectable* record = new Selectable;
    record->readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    record->writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write);
    record->selectable = AddRefPointer(selectable);
    record->pendingReads = 0;
    connect(record->readNotifier, &QSocketNotifier::activated, this, [this, fd] { OnCanRead(fd); });
    connect(record->writeNotifier, &QSocketNotifier::activated, this, [this, fd] { OnCanWrite(fd); });
    m_registry.FindOrAdd(fd)->value = record;
    return true;
}

void QtSelector::Unregister(int fd)
{
    VMap<int, Selectable*>::Entry* e = m_registry.Find(fd);
    if (!e)
        return;
    Selectable* record = e->value;
    m_registry.Remove(fd);
    Discard(record);
}

void QtSelector::EnableWrite(int fd, bool on)
{
    if (VMap<int, Selectable*>::Entry* e = m_registry.Find(fd))
        e->value->writeNotifier->setEnabled(on);
}

void QtSelector::EnableRead(int fd, bool on)
{
    VMap<int, Selectable*>::Entry* e = m_registry.Find(fd);
    if (!e)
        return;
    if (on)
        e->value->pendingReads++;
    else
        e->value->pendingReads = 0;
    e->value->readNotifier->setEnabled(on);
}

void QtSelector::OnCanRead(int fd)
{
    VMap<int, Selectable*>::Entry* e = m_registry.Find(fd);
    if (!e)
        return;
    Selectable* record = e->value;
    while (record->pendingReads > 0) {
        new ReadTimer(fd, this);
        record->pendingReads--;
    }
    // Unregistering inside the callback must not destroy it.
    VUnknownPointer<ISelectable> selectable = record->selectable;
    selectable->OnCanRead(fd);
}

void QtSelector::OnCanWrite(int fd)
{
    VMap<int, Selectable*>::Entry* e = m_registry.Find(fd);
    if (!e)
        return;
    VUnknownPointer<ISelectable> selectable = e->value->selectable;
    selectable->OnCanWrite(fd);
}

QtSelector::ReadTimer::ReadTimer(int fd, QtSelector* selector)
    : m_fd(fd), m_timerId(0), m_selector(selector)
{
    m_timerId = startTimer(0);
}

void QtSelector::ReadTimer::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timerId)
        return;
    // Stopped before the callback, so a nested event loop in it cannot fire
    // this timer a second time.
    killTimer(m_timerId);
    m_timerId = 0;
    deleteLater();
    m_selector->OnCanRead(m_fd);
}
