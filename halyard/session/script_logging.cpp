#include "halyard/session/script_logging.h"

#include <memory>

#include "halyard/scripting/script_requests.h"
#include "halyard/session/session_log.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session.h"

namespace Halyard {

namespace {
const uint32_t kMsgLoggingEnabled = 0xE11D0036;   // "Logging already enabled"
const uint32_t kMsgLogNotOpened = 0xE11D0035;     // "Failed to open log file"
}

void ScriptSessionLog(TermSession* session, bool start, bool append, bool raw, bool sessionOptions)
{
    if (!start) {
        if (session->GetSessionLog())
            session->SetSessionLog(nullptr);
        return;
    }
    if (session->GetSessionLog())
        throw ScriptException(kMsgLoggingEnabled);
    std::unique_ptr<SessionLog> log(new SessionLog);
    SessionLogSetup setup = ConfigureSessionLog(*log, session->GetConfigPtr(), false);
    if (!sessionOptions) {
        // Only the name comes from the session: no custom messages, the flags as given.
        log.reset(new SessionLog);
        setup.flags = (append ? SessionLog::kAppend : 0) | (raw ? SessionLog::kRaw : 0);
    }
    bool cancelled = false;
    if (!log->Open(setup.name, setup.flags, &cancelled, setup.uniqueName, false, true))
        throw ScriptException(kMsgLogNotOpened);
    session->SetSessionLog(log.release());
}

}  // namespace Halyard
