// A walk over the sessions of a main window's tabs, over a snapshot of its
// tab list taken when the iterator is made. The idle turn wraps around and
// starts after the session that had the last turn, so every session gets its
// turn in order.
//
//   TermSessionIterator it(central);
//   TermSession* session;
//   while (it.Next(&session)) ...
#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace Halyard {

class ITermViewTab;
class TermSession;

// The main window's central widget: its tabs, depth first, in child order.
class ICentralWidget {
public:
    virtual ~ICentralWidget() = default;
    virtual QList<ITermViewTab*> GetTabs() = 0;
};

class TermSessionIterator {
public:
    // Without a source there is nothing to walk.
    explicit TermSessionIterator(ICentralWidget* source);
    ~TermSessionIterator();
    TermSessionIterator(const TermSessionIterator&) = delete;
    TermSessionIterator& operator=(const TermSessionIterator&) = delete;

    void SetWrap(bool wrap) { wrap_ = wrap; }
    // The next tab's session; with wrap on, the first again after the last.
    bool Next(TermSession** session);
    // The cursor just after the target's tab, answering the target; when it is
    // not there, the cursor before the first tab, answering the last tab's session.
    TermSession* Find(TermSession* target);

private:
    bool Step(TermSession** session);

    std::unique_ptr<QList<ITermViewTab*>> snapshot_;
    std::unique_ptr<QListIterator<ITermViewTab*>> cursor_;
    bool wrap_ = false;
};

// One idle pass: from the tab after `*lastTurn`, wrapping, each session until
// one had data to process (`process` true, the pass answers true) or the
// walk came back to the stop mark.
bool RunIdleTurn(ICentralWidget* source, TermSession** lastTurn, const std::function<bool(TermSession*)>& process);

}  // namespace Halyard
