/*
 * Rewires and inspects Qt's circular focus chain: ChainTabOrder reorders it widget by widget,
 * carrying the last placed widget along, and FindFocusChainEnds walks a page's part of it to find
 * where the page can be joined to its neighbours. Both walks keep a set of visited widgets, so
 * they terminate even when the chain doesn't lead to the expected end.
 */
#include "widgets/tab_order.h"

#include <QSet>
#include <QWidget>

void ChainTabOrder(QWidget* first, QWidget* second, QWidget* from, QWidget* stop, QWidget* end)
{
    if (first && second && first != second)
        QWidget::setTabOrder(first, second);

    QWidget* last = first;
    // The focus chain is circular and setTabOrder reshapes it as we go: take
    // each next widget before moving the current one, and never visit twice.
    QSet<QWidget*> seen;
    for (QWidget* w = from; w && w != end && !seen.contains(w);) {
        seen.insert(w);
        QWidget* next = w->nextInFocusChain();
        if (next && next->focusProxy())
            next = next->nextInFocusChain();
        if (w->focusPolicy() != Qt::NoFocus) {
            if (last && last != w)
                QWidget::setTabOrder(last, w);
            last = w;
            if (last == stop)
                break;
        }
        w = next;
    }
}

void FindFocusChainEnds(QWidget* page, QWidget*& first, QWidget*& last)
{
    if (first || last)
        return;
    auto focusable = [](QWidget* w) { return w->focusPolicy() != Qt::NoFocus; };
    QWidget* w = page->nextInFocusChain();
    while (w && w != page && !focusable(w))
        w = w->nextInFocusChain();
    if (!w || w == page)
        return;
    first = w->focusProxy() ? w->focusProxy() : w;
    last = first->nextInFocusChain();
    if (last == first)
        return;
    QSet<QWidget*> seen;
    for (QWidget* v = first->nextInFocusChain(); v && v != page && !seen.contains(v); v = v->nextInFocusChain()) {
        seen.insert(v);
        if (v->nextInFocusChain() == first)
            break;
        if (focusable(v) && !v->focusProxy())
            last = v;
    }
    // The starting guess was whatever follows first. If it takes no focus and nothing better was
    // found, first serves as both ends.
    if (!focusable(last))
        last = first;
}
