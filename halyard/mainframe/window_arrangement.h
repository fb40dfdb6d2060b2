// Changing a window's arrangement (Tabs, Tile, Cascade): the views made
// ready for it, and the places the sub-windows had before the window became
// tabbed, given back when it leaves tabs for the cascade.
#pragma once

namespace Halyard {

class MainFrameWindow;

// Before the Window menu changes the arrangement: in a tabbed or tiled
// window the active session's view, in a cascaded one every view, keeps its
// session's rows and columns through the change. Nothing without sessions.
void PrepareArrangementChange(MainFrameWindow* window);
// Every sub-window remembers whether it is maximised, else its rectangle.
void RecordFramePlacements(MainFrameWindow* window);
// Every sub-window goes back to what it remembered; one that remembers
// nothing (opened while tabbed) takes its size hint.
void ReapplyFramePlacements(MainFrameWindow* window);

}  // namespace Halyard
