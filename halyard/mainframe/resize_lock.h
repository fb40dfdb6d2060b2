// Whether the user may resize a main window: a tabbed window follows its
// sessions' "Disable Resize" (0 allows, 1 locks, 2 leaves it to the global
// option); a locked window keeps its size and offers no maximise or full
// screen.
#pragma once

namespace Halyard {

class MainFrameWindow;

// True when the window's size is locked now.
bool IsResizeLocked(MainFrameWindow* window);
// Applies the lock, or lifts it, to the window and its Full Screen entry.
// With `relayoutViews` an untabbed window's views also recompute their
// geometry (their sub-windows lay them out anew).
void UpdateArrangementUi(MainFrameWindow* window, bool relayoutViews);

}  // namespace Halyard
