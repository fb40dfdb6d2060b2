#include "halyard/session/session_services.h"

#include <chrono>
#include <map>
#include <string>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "config/model/terminal_config.h"

namespace Halyard {

bool SaveSessionConfig(SessionConfig& config)
{
    // Changes to a session made for one connection stay with it: its base
    // ("Default", say) is not written.
    if (!config.IsSaved())
        return false;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return false;
    SessionDatabase database(*store.GetRootKey());
    database.SaveSession(config);
    return true;
}

namespace {

// The prompt a session's paste waits for, and the tail of what came since.
struct PromptWait {
    std::string prompt;
    std::string seen;
};
// User-interface thread only, as the sessions.
std::map<const TermSession*, PromptWait>& PromptWaits()
{
    static std::map<const TermSession*, PromptWait> waits;
    return waits;
}

template <class Paste>
IPasteOperation* WithSessionTarget(std::unique_ptr<SessionPasteTarget> target, Paste* paste)
{
    if (paste)
        paste->OwnTarget(std::move(target));
    return paste;
}

}  // namespace

void InstallSessionServices()
{
    SetSessionLogFactory(CreateSessionLog);
    SetPasteFactory(CreateSessionPaste);
}

SessionLogSetup ConfigureSessionLog(SessionLog& log, SessionConfig* config, bool raw)
{
    TerminalConfig& terminal = config->GetTerminalConfig();
    VString host;
    uint32_t port = 0;
    if (IConnectConfig* connect = config->GetTerminalConnectConfig()) {
        host = connect->GetHostName();
        port = connect->GetPort();
    }
    VString session = config->GetSessionName();
    VString pattern = terminal.m_logFilename.GetValue();
    GlobalConfig* global = GetGlobalConfig();
    bool genericWrite = global && global->GetFlag("Log Uses Generic Write Flag");
    log.Configure(terminal.m_customLogConnect.GetValue(), terminal.m_customLogDisconnect.GetValue(),
                  terminal.m_customLogEachLine.GetValue(), host, session, port, terminal.m_logOnlyCustom.GetValue(),
                  pattern, terminal.m_newLogAtMidnight.GetValue());
    SessionLogSetup setup;
    setup.flags = SessionLog::MakeFlags(terminal.m_logAppend.GetValue(), raw || terminal.m_rawLog.GetValue(),
                                        terminal.m_logPrompt.GetValue(), terminal.m_logMultipleSessions.GetValue(),
                                        genericWrite);
    setup.name = ExpandLogPattern(pattern, host, session, nullptr, port);
    setup.uniqueName = terminal.m_uniqueLogName.GetValue();
    return setup;
}

ISessionLog* CreateSessionLog(TermSession*, SessionConfig* config, bool raw, VReportMessageParams&)
{
    if (!config)
        return nullptr;
    std::unique_ptr<SessionLog> log(new SessionLog);
    SessionLogSetup setup = ConfigureSessionLog(*log, config, raw);
    uint32_t flags = setup.flags;
    bool cancelled = false;
    // A name that does not open is asked for again until one does.
    while (!log->Open(setup.name, flags, &cancelled, setup.uniqueName, true, true)) {
        if (cancelled)
            return nullptr;
        flags |= SessionLog::kPrompt;
    }
    return log.release();
}

IPasteOperation* CreateSessionPaste(TermSession* session, const std::u32string& text, bool convertLineEnds)
{
    std::unique_ptr<SessionPasteTarget> target(new SessionPasteTarget(*session));
    std::wstring wide(text.begin(), text.end());
    VUnicodeString copy(wide.c_str(), (int)wide.size(), kStringNormal);
    PasteOperation* paste = new PasteOperation(*target, copy, convertLineEnds ? kPasteCr : kPasteCrLf, VString());
    return WithSessionTarget(std::move(target), paste);
}

IPasteOperation* CreateTextFileSend(TermSession* session, const VString& path, VReportMessageParams* error,
                                    bool endWithCtrlZ)
{
    std::unique_ptr<SessionPasteTarget> target(new SessionPasteTarget(*session));
    AsciiPasteOperation* paste = AsciiPasteOperation::Create(*target, path, error);
    if (paste && endWithCtrlZ)
        paste->SetEndWithCtrlZ();
    return WithSessionTarget(std::move(target), paste);
}

IPasteOperation* CreateBinaryFileSend(TermSession* session, const VString& path, VReportMessageParams* error)
{
    std::unique_ptr<SessionPasteTarget> target(new SessionPasteTarget(*session));
    BinaryPasteOperation* paste = BinaryPasteOperation::Create(*target, path, error);
    return WithSessionTarget(std::move(target), paste);
}

void FeedPastePromptWait(TermSession* session, const uint8_t* data, int length)
{
    auto wait = PromptWaits().find(session);
    if (wait == PromptWaits().end() || length <= 0)
        return;
    std::string& seen = wait->second.seen;
    const std::string& prompt = wait->second.prompt;
    seen.append(reinterpret_cast<const char*>(data), size_t(length));
    if (seen.find(prompt) == std::string::npos) {
        if (seen.size() > prompt.size())
            seen.erase(0, seen.size() - prompt.size());
        return;
    }
    PromptWaits().erase(wait);
    session->SetTimer(kTimerPromptWait, 0);
}

// --- SessionPasteTarget ---

SessionPasteTarget::~SessionPasteTarget()
{
    PromptWaits().erase(&session_);
}

void SessionPasteTarget::HoldSession(bool hold)
{
    if (hold)
        hold_ = std::make_unique<SessionHoldGuard>(&session_);
    else
        hold_.reset();
}

bool SessionPasteTarget::HasStream()
{
    return session_.GetStream() != nullptr;
}

bool SessionPasteTarget::IsWriteQueueEmpty()
{
    VUnknownPointer<TermStream> stream = session_.GetStream();
    return stream && stream->IsWriteQueueEmpty() && session_.PendingSendBuffer().empty();
}

bool SessionPasteTarget::SendPasteText(const VUnicodeString& text)
{
    // A new chunk: any wait for the prompt is over.
    PromptWaits().erase(&session_);
    return session_.SendTextForce(text.GetString(), text.GetLength()) > 0;
}

bool SessionPasteTarget::SendNarrowText(const VString& text)
{
    return session_.SendBytes(reinterpret_cast<const uint8_t*>(text.GetString()), text.GetLength()) > 0;
}

int SessionPasteTarget::WriteToStream(const void* data, int length)
{
    return session_.WriteRaw(static_cast<const uint8_t*>(data), length);
}

void SessionPasteTarget::SetStreamBinaryMode(bool on)
{
    if (VUnknownPointer<TermStream> stream = session_.GetStream())
        stream->SetBinaryMode(on);
}

void SessionPasteTarget::StepAgainAfter(int milliseconds)
{
    session_.SetTimer(kTimerPromptWait, (unsigned)std::max(milliseconds, 0));
}

void SessionPasteTarget::WaitForPrompt()
{
    TerminalConfig& terminal = session_.Terminal();
    VString prompt = terminal.m_waitForPromptText.GetValue();
    if (!prompt.IsEmpty())
        PromptWaits()[&session_] = PromptWait{prompt.GetString(), std::string()};
    // Without the prompt, its time-out steps the paste on.
    StepAgainAfter(terminal.m_waitForPromptTimeout.GetValue());
}

int SessionPasteTarget::GetLineSendDelay()
{
    return session_.Terminal().m_lineSendDelay.GetValue();
}

int SessionPasteTarget::GetCharacterSendDelay()
{
    return session_.Terminal().m_charSendDelay.GetValue();
}

int64_t SessionPasteTarget::GetMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SessionPasteTarget::IsWaitForPrompt()
{
    return session_.Terminal().m_waitForPrompt.GetValue();
}

}  // namespace Halyard
