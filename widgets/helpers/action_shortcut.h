// An action's shortcut that also works while one widget has the focus.
#pragma once

#include <functional>

class QAction;
class QShortcut;
class QWidget;

// Connects the action's triggered() and a shortcut owned by `receiver` with
// the action's keys (active while the receiver has focus) to `handler`. False,
// creating nothing, without an action.
bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, std::function<void()> handler,
                              QShortcut** shortcut = nullptr);

// The handler as a member function, so that a missing one fails the build.
template <typename Receiver>
bool ConnectActionAndShortcut(Receiver* receiver, QAction* action, void (Receiver::*handler)(),
                              QShortcut** shortcut = nullptr)
{
    return ConnectActionAndShortcut(
        static_cast<QWidget*>(receiver), action, [receiver, handler] { (receiver->*handler)(); }, shortcut);
}
