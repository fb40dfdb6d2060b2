// An action's shortcut that also works while one widget has the focus.
#pragma once

class QAction;
class QShortcut;
class QWidget;

// Connects the action's triggered() and a shortcut owned by `receiver` with
// the action's keys (active while the receiver has focus) to `slot`. False,
// creating nothing, when the action cannot be connected.
bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, const char* slot, QShortcut** shortcut);
bool ConnectActionAndShortcut(QWidget* receiver, QAction* action, const char* slot);
