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

const int kPhases = (int)TurnEndPhase::kWrites + 1;

struct Turn {
    std::unique_ptr<TurnWatcher> watcher;
    std::vector<VUnknownPointer<ITurnEndWriter>> held[kPhases];
    int calling = -1;  // the phase whose writers are being called
    int last = -1;     // the last phase that call reaches
};

thread_local Turn t_turn;

}  // namespace

bool WriteAtTurnEnd(ITurnEndWriter* writer, TurnEndPhase phase)
{
    Turn& turn = t_turn;
    int index = (int)phase;
    if (turn.calling >= index)
        return false;
    // An ending pass that reaches `phase` calls the writer, loop or not.
    if (turn.calling < 0 || index > turn.last) {
        // A thread outside its loop (before it, after it, or with none)
        // would never see the pass end.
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
    }
    std::vector<VUnknownPointer<ITurnEndWriter>>& held = turn.held[index];
    for (const VUnknownPointer<ITurnEndWriter>& each : held)
        if (each.Get() == writer)
            return true;
    held.push_back(AddRefPointer(writer));
    return true;
}

void EndTurnNow(TurnEndPhase last)
{
    Turn& turn = t_turn;
    if (turn.calling >= 0)
        return;
    turn.last = (int)last;
    for (int phase = 0; phase <= (int)last; phase++) {
        if (turn.held[phase].empty())
            continue;
        // Writers asking for this phase now write at once, so one swap
        // takes all it gets.
        turn.calling = phase;
        std::vector<VUnknownPointer<ITurnEndWriter>> held;
        held.swap(turn.held[phase]);
        for (const VUnknownPointer<ITurnEndWriter>& writer : held)
            writer->OnTurnEnd();
    }
    turn.calling = -1;
    turn.last = -1;
}
