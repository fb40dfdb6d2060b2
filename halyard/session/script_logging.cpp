#include "halyard/session/script_logging.h"

#include <memory>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/scripting/script_requests.h"
#include "halyard/session/session_log.h"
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
    SessionConfig* config = session->GetConfigPtr();
    TerminalConfig& terminal = session->Terminal();
    VString host;
    uint32_t port = 0;
    if (IConnectConfig* connect = config->GetTerminalConnectConfig()) {
        host = connect->GetHostName();
        port = connect->GetPort();
    }
    VString name = config->GetSessionName();
    VString pattern = terminal.m_logFilename.GetValue();
    std::unique_ptr<SessionLog> log(new SessionLog);
    uint32_t flags = (append ? SessionLog::kAppend : 0) | (raw ? SessionLog::kRaw : 0);
    if (sessionOptions) {
        GlobalConfig* global = GetGlobalConfig();
        log->Configure(terminal.m_customLogConnect.GetValue(), terminal.m_customLogDisconnect.GetValue(),
                       terminal.m_customLogEachLine.GetValue(), host, name, port, terminal.m_logOnlyCustom.GetValue(),
                       pattern, terminal.m_newLogAtMidnight.GetValue());
        flags = SessionLog::MakeFlags(terminal.m_logAppend.GetValue(), terminal.m_rawLog.GetValue(),
                                      terminal.m_logPrompt.GetValue(), terminal.m_logMultipleSessions.GetValue(),
                                      global && global->GetFlag("Log Uses Generic Write Flag"));
    }
    bool cancelled = false;
    if (!log->Open(ExpandLogPattern(pattern, host, name, nullptr, port), flags, &cancelled,
                   terminal.m_uniqueLogName.GetValue(), false, true))
        throw ScriptException(kMsgLogNotOpened);
    session->SetSessionLog(log.release());
}

}  // namespace Halyard
