// Where a main window's keyboard focus is, as its Edit commands see it: in
// the terminal of the active session, in the command window or in the
// session manager pane. The "Go to" items name the place they go next.
#pragma once

namespace Halyard {

class MainFrameWindow;

enum class EditFocus { kSessionWindow, kCommandWindow, kSessionManager };

EditFocus EditFocusOf(MainFrameWindow* window);
// Activates the window and gives its active terminal the focus (the window
// itself without one).
void FocusActiveSession(MainFrameWindow* window);
// "&Go to Command Window" or "Go &to Session Window", "Go &to Session
// Manager" or "Go &to Session Window", by where the focus is.
void RefreshGotoTexts(MainFrameWindow* window);
// The texts and the edit keys follow each focus change inside the window.
void FollowEditFocus(MainFrameWindow* window);

}  // namespace Halyard
