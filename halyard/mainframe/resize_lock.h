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
void UpdateArrangementUi(MainFrameWindow* window);

}  // namespace Halyard
