// After a login, the user name and password the user chose to keep go back
// into the saved session, unless the whole session is saved anyway
// ("Auto Save Options").
#pragma once

class SessionConfig;

namespace Halyard {

// `live`: the running session's settings. True when the saved session
// changed and was written.
bool WriteBackLogin(SessionConfig* live);

}  // namespace Halyard
