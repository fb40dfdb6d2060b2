// Which main window shows a session: every window of the process takes a
// number of its own when it is made.
#pragma once

#include <cstdint>

namespace Halyard {

class TermSession;

// 1 for the first window, then counted up; never reused.
uint32_t NextWindowNumber();
// The number of the window whose tab shows the session; 0 for no session,
// or one whose tab or window is gone.
uint32_t GetSessionWindowNumber(TermSession* session);

}  // namespace Halyard
