// The window's automatic tiling: the tile mode kept in the global tab state,
// tiling the sub-windows when sessions come, and the scroll bars every tab
// shows again after an option changed.
#pragma once

namespace Halyard {

// The global option holding the tabbed flag and the tile mode.
extern const char kTabStateOption[];

// The tile mode (0 cascade, 1 tile) the next window and the next start use.
void StoreTileMode(int mode);

}  // namespace Halyard
