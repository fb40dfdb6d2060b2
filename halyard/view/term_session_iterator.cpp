/*
 * Shares idle processing out among the tabs' sessions, one turn at a time. Next and Find move the
 * same cursor through Step, so a search also decides where the following walk begins. RunIdleTurn
 * depends on that order: Find places the cursor and gives the stop mark, then Next runs with wrap
 * on.
 */
#include "halyard/view/term_session_iterator.h"

#include "halyard/session/term_session_hooks.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

TermSessionIterator::TermSessionIterator(ICentralWidget* source)
{
    if (!source)
        return;
    snapshot_.reset(new QList<ITermViewTab*>(source->GetTabs()));
    cursor_.reset(new QListIterator<ITermViewTab*>(*snapshot_));
}

TermSessionIterator::~TermSessionIterator()
{
    cursor_.reset();
    snapshot_.reset();
}

bool TermSessionIterator::Step(TermSession** session)
{
    if (!cursor_->hasNext())
        return false;
    ITermViewTab* tab = cursor_->next();
    ITermDoc* doc = tab ? tab->GetDocument() : nullptr;
    if (!doc)
        return false;
    *session = doc->GetTermSession();
    return true;
}

bool TermSessionIterator::Next(TermSession** session)
{
    if (!cursor_)
        return false;
    if (wrap_ && !cursor_->hasNext())
        cursor_->toFront();
    return Step(session);
}

TermSession* TermSessionIterator::Find(TermSession* target)
{
    if (!cursor_)
        return nullptr;
    TermSession* found = nullptr;
    cursor_->toFront();
    while (Step(&found))
        if (found == target)
            return target;
    cursor_->toFront();
    return found;
}

bool RunIdleTurn(ICentralWidget* source, TermSession** lastTurn, const std::function<bool(TermSession*)>& process)
{
    TermSessionIterator it(source);
    it.SetWrap(true);
    // With sessions A, B, C and a last turn of B, the walk visits C, A, B and stops; if the last
    // one is gone, the mark is C and the walk A, B, C.
    TermSession* stop = it.Find(*lastTurn);
    TermSession* session = nullptr;
    while (it.Next(&session)) {
        *lastTurn = session;
        if (process(session))
            return true;
        if (session == stop)
            return false;
    }
    return false;
}

}  // namespace Halyard
