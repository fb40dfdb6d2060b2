#include "foundation/runtime/turn_end.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Follows one thread's event dispatcher; each edge of a pass ends the turn.
class TurnWatcher : public QObject {
public:
    void Watch(QAbstractEventDispatcher* dispatcher)
    {
        if (m_dispatcher)
            disconnect(m_dispatcher, nullptr, this, nullptr);
        m_dispatcher = dispatcher;
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TurnWatcher::OnPassEdge);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TurnWatcher::OnPassEdge);
    }
    bool Watches(QAbstractEventDispatcher* dispatcher) const { return m_dispatcher == dispatcher; }

private:
    void OnPassEdge() { EndTurnNow(); }

    QPointer<QAbstractEventDispatcher> m_dispatcher;
};

struct Turn {
    std::unique_ptr<TurnWatcher> watcher;
    std::vector<VUnknownPointer<ITurnEndWriter>> held;
    bool ending = false;
};

thread_local Turn t_turn;

}  // namespace

bool WriteAtTurnEnd(ITurnEndWriter* writer)
{
    Turn& turn = t_turn;
    if (turn.ending)
        return false;
    // A thread outside its loop (before it, after it, or with none) would
    // never see the pass end.
    QThread* thread = QThread::currentThread();
    if (thread == nullptr || thread->loopLevel() == 0)
        return false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread);
    if (dispatcher == nullptr)
        return false;
    if (!turn.watcher)
        turn.watcher.reset(new TurnWatcher);
    if (!turn.watcher->Watches(dispatcher))
        turn.watcher->Watch(dispatcher);
    for (const VUnknownPointer<ITurnEndWriter>& held : turn.held)
        if (held.Get() == writer)
            return true;
    turn.held.push_back(AddRefPointer(writer));
    return true;
}

void EndTurnNow()
{
    Turn& turn = t_turn;
    if (turn.ending || turn.held.empty())
        return;
    turn.ending = true;
    std::vector<VUnknownPointer<ITurnEndWriter>> held;
    held.swap(turn.held);
    for (const VUnknownPointer<ITurnEndWriter>& writer : held)
        writer->OnTurnEnd();
    turn.ending = false;
}
