// The wait cursor around long screen work. The widget library's own needs Qt
// Widgets, which the screen model does without, so here it does nothing.
#pragma once

namespace Halyard {

inline void BeginWaitCursor() {}
inline void EndWaitCursor() {}

}  // namespace Halyard
