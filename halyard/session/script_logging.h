// The session log a script starts and stops ("Session.Log" and
// "Session.LogUsingSessionOptions"); a refusal is thrown as the script's error.
#pragma once

namespace Halyard {

class TermSession;

// Starting: with the session's own options (custom messages, append, raw
// and the rest), or with only the append and raw flags given. Stopping
// closes a running log and is nothing otherwise.
void ScriptSessionLog(TermSession* session, bool start, bool append, bool raw, bool sessionOptions);

}  // namespace Halyard
