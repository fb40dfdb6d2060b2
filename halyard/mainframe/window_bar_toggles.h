// Who decides whether a window shows its command window and its button
// bar, and who keeps the user's toggle: in the tabbed arrangement with a
// single tab group, the configuration of that group's first tab when it
// sets its own value (0 or 1; 2 leaves it to the global option); else the
// global option. The trace toggle of the File menu reaches every session.
#pragma once

#include <vector>

class SessionConfig;

namespace Halyard {

class MainFrameWindow;

enum class WindowBar { kCommandWindow, kButtonBar };

// The configuration that can decide for the window; null when there is none.
SessionConfig* GroupBarConfig(MainFrameWindow* window);
bool IsWindowBarShown(MainFrameWindow* window, WindowBar bar);
// The user showed or hid the bar: the deciding configuration keeps it, or
// the global option.
void StoreWindowBarShown(MainFrameWindow* window, WindowBar bar, bool shown);

// A tab became active: each bar's View action follows what now decides.
void FollowActiveTabBars(MainFrameWindow* window);

// The File menu's trace toggle: every session's connection traces while it is on.
void WireTraceToggle(MainFrameWindow* window);

}  // namespace Halyard
