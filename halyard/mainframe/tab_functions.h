// The key-map functions that act on one tab of a main window (clone, move,
// lock, close, rename, the next, previous or n-th tab), and those that bring
// another main window of the process to the front.
//
//   ExecuteTabFunction(window, 92, session);   // closes the session's tab
//   ActivateWindowFunction(window, 133);       // the next main window
#pragma once

#include <QList>

class QMdiSubWindow;
class QPoint;

namespace Halyard {

class MainFrameWindow;
class TermSession;

// The window's tabs in the order the tab functions count them: the first
// tab group's, in creation order (every sub-window when there is no group).
QList<QMdiSubWindow*> TabFunctionFrames(MainFrameWindow* window);

// Runs tab function `code` (83-86, 88-105) on the session's tab, or on the
// active tab without a session. Nothing without an active tab, for another
// code, for a tab number beyond the tabs, or when the action is disabled
// for that tab.
void ExecuteTabFunction(MainFrameWindow* window, int code, TermSession* session);

// A second tab on the session's connection, in a new window beside `window`;
// false when the session cannot be cloned.
bool CloneIntoNewWindow(MainFrameWindow* window, TermSession* session);
// The session's tab leaves `window` for a new window beside it, or with its
// corner at the global point `at`; false when the session may not leave.
bool MoveIntoNewWindow(MainFrameWindow* window, TermSession* session, const QPoint* at = nullptr);

// 133 the next, 134 the previous main window of the process (oldest first,
// wrapping); 135-144 the first to the tenth. The window found is raised,
// shown normal and activated; nothing for a number beyond the windows.
void ActivateWindowFunction(MainFrameWindow* current, int code);

}  // namespace Halyard
