#include "options/session_options/log_file_page_base.h"

#include "config/model/session_config.h"

SessionLogFilePageBase::SessionLogFilePageBase(SessionConfig* session)
{
    session->AddRef();
    session_ = VUnknownPointer<SessionConfig>(session);
}

SessionLogFilePageBase::~SessionLogFilePageBase() = default;

LogFileValues SessionLogFilePageBase::ReadStoredValues() const
{
    const TerminalConfig& t = session_->GetTerminalConfig();
    LogFileValues values;
    values.name = t.m_logFilename.GetValue();
    values.prompt = t.m_logPrompt.GetValue();
    values.startOnConnect = t.m_startLogOnConnect.GetValue();
    values.rawLog = t.m_rawLog.GetValue();
    values.append = t.m_logAppend.GetValue();
    values.newAtMidnight = t.m_newLogAtMidnight.GetValue();
    values.uponConnect = t.m_customLogConnect.GetValue();
    values.uponDisconnect = t.m_customLogDisconnect.GetValue();
    values.eachLine = t.m_customLogEachLine.GetValue();
    values.onlyCustom = t.m_logOnlyCustom.GetValue();
    return values;
}

bool SessionLogFilePageBase::RefreshCustomLines(const VString& uponConnect, const VString& uponDisconnect,
                                                const VString& eachLine, bool rawLog)
{
    const VString* lines[] = {&uponConnect, &uponDisconnect, &eachLine};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        VString trimmed = *lines[i];
        trimmed.TrimLeft();
        trimmed.TrimRight();
        customLines_[i] = trimmed.IsEmpty() ? VString() : *lines[i];
        any = any || !customLines_[i].IsEmpty();
    }
    return any && !rawLog;
}

bool SessionLogFilePageBase::MeetsMidnightRule(const LogFileValues& values)
{
    return !values.newAtMidnight || values.name.Find("%D") >= 0;
}

VString SessionLogFilePageBase::NameToStore(const VString& name) const
{
    if (name.IsEmpty() || name.Find('.') >= 0 || name == session_->GetTerminalConfig().m_logFilename.GetValue())
        return name;
    return name + ".log";
}

void SessionLogFilePageBase::StoreValues(const LogFileValues& values)
{
    TerminalConfig& t = session_->GetTerminalConfig();
    t.m_logOnlyCustom.SetValue(values.onlyCustom);
    t.m_logPrompt.SetValue(values.prompt);
    t.m_startLogOnConnect.SetValue(values.startOnConnect);
    t.m_rawLog.SetValue(values.rawLog);
    t.m_newLogAtMidnight.SetValue(values.newAtMidnight);
    t.m_logFilename.SetValue(NameToStore(values.name));
    t.m_customLogConnect.SetValue(values.uponConnect);
    t.m_customLogDisconnect.SetValue(values.uponDisconnect);
    t.m_customLogEachLine.SetValue(values.eachLine);
    t.m_logAppend.SetValue(values.append);
}
