// A session joining a tabbed window takes the first tab's rows, columns
// and fonts; the user is told once per session when its own differ.
#pragma once

class SessionConfig;

namespace Halyard {

class MainFrameWindow;
class TermSession;

// True when the configuration's rows, columns or fonts differ from the
// session's configured ones.
bool GeometryDiffers(TermSession* session, SessionConfig* config);
// Tells the user, unless "Suppress Different Geometry Dialog" is on, when a
// session opening in this tabbed window differs from its active session.
void WarnGeometryDiffers(MainFrameWindow* window, SessionConfig* config);

}  // namespace Halyard
