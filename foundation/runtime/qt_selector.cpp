#include "foundation/runtime/qt_selector.h"

#include <QSocketNotifier>
#include <QCoreApplication>
#include <QEvent>

#include <fcntl.h>

#include <utility>
#include <vector>

namespace {

const QEvent::Type kDeliverOwedReads = QEvent::Type(QEvent::User + 1);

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
    record->owedReads = 0;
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
    if (record->pendingReads > 0) {
        // Delivered on a later pass, never from inside this call.
        record->owedReads += record->pendingReads;
        record->pendingReads = 0;
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QCoreApplication::postEvent(this, new QEvent(kDeliverOwedReads));
        }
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

bool QtSelector::event(QEvent* e)
{
    if (e->type() != kDeliverOwedReads)
        return QObject::event(e);
    DeliverOwedReads();
    return true;
}

void QtSelector::DeliverOwedReads()
{
    // Cleared first: what the callbacks owe anew goes to the next pass, and
    // a nested event loop in one of them posts its own delivery.
    m_deliveryPosted = false;
    // Only what is owed now: a callback owing more has posted the next pass.
    std::vector<std::pair<int, int>> owed;
    for (const VMap<int, Selectable*>::Entry& e : m_registry)
        if (e.value->owedReads > 0)
            owed.emplace_back(e.key, e.value->owedReads);
    for (const std::pair<int, int>& o : owed) {
        for (int i = 0; i < o.second; i++) {
            // Looked up each time: a callback may unregister any descriptor.
            VMap<int, Selectable*>::Entry* e = m_registry.Find(o.first);
            if (!e || e->value->owedReads <= 0)
                break;
            e->value->owedReads--;
            OnCanRead(o.first);
        }
    }
}
