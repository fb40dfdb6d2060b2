#include "halyard/mainframe/session_lifecycle.h"

#include <QWidget>

#include <cstdlib>

#include "config/config_save_lock.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "halyard/mainframe/session_lock_dialogs.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/session/term_session.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/dialogs/message_box.h"
#include "options/dialogs/dialog_runners.h"
#include "options/dialogs/optional_message_box.h"

namespace Halyard {

namespace {

const uint32_t kMessageDisconnectFrom = 0x61000282;
const uint32_t kMessageAllSessions = 0x61000283;
const uint32_t kMessageDisconnectAll = 0x61000285;
const uint32_t kMessageYes = 0x61000286;
const uint32_t kMessageExitWhileLocked = 0xA1000287;
const uint32_t kMessageLockMismatch = 0xA1000288;
const uint32_t kMessageAlreadyLocked = 0x61000289;
const uint32_t kMessageNotUnlocked = 0x6100028A;
const uint32_t kMessageDoNotDisplayAgain = 0x61380008;
const char kRememberedList[] = "Remembered Sessions List V2";
const unsigned kIconQuestion = 0x20;

bool Flag(const char* name)
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag(name);
}

QString Text(uint32_t code) { return QString::fromUtf8(MakeReportMessage(code).GetTextNoNewline()); }

void Report(uint32_t code, const char* argument = nullptr)
{
    VReportMessageParams report(code);
    if (argument)
        report.AddArgument(argument);
    ReportMessage(kTopicShownToUser, report);
}

void ReportCount(uint32_t code, int count)
{
    VReportMessageParams report(code);
    report.AddFormattedArgument("%1!d!", uint32_t(count));
    ReportMessage(kTopicShownToUser, report);
}

VString LockText(const VUnicodeString& password) { return VString(password); }

}  // namespace

std::vector<std::string> FormatRememberedSessions(const std::vector<RememberedSession>& sessions)
{
    std::vector<std::string> lines;
    for (const RememberedSession& entry : sessions)
        lines.push_back(std::to_string(entry.first) + "," + entry.second);
    return lines;
}

std::vector<RememberedSession> ParseRememberedSessions(const std::vector<std::string>& lines)
{
    std::vector<RememberedSession> sessions;
    for (const std::string& line : lines) {
        size_t comma = line.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 == line.size())
            continue;
        char* end = nullptr;
        long group = strtol(line.c_str(), &end, 10);
        if (end != line.c_str() + comma || group < 0 || group > INT32_MAX)
            continue;
        sessions.emplace_back(int32_t(group), line.substr(comma + 1));
    }
    return sessions;
}

SessionLifecycle::~SessionLifecycle() = default;

std::vector<TermSession*> SessionLifecycle::AllSessions()
{
    std::vector<TermSession*> all;
    for (const std::vector<TermSession*>& group : GetSessionGroups())
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// --- questions ---

int SessionLifecycle::AskDisconnect(const QString& text)
{
    return VMessageBoxQt(GetWindow(), text, kMessageBoxYesNo | kIconQuestion, QString(), kMessageDisconnectFrom);
}

int SessionLifecycle::AskDisconnectAll()
{
    GlobalConfig* global = GetGlobalConfig();
    auto* suppress = global ? static_cast<VProfile<bool>*>(global->FindOption("Suppress Disconnect All Prompt")) : nullptr;
    return RunOptionalMessageBox(GetWindow(), Text(kMessageDisconnectAll) + "\n\n", Text(kMessageDoNotDisplayAgain),
                                 suppress, Text(kMessageYes), true, kOptionalIconInformation, kOptionalDefaultSecond);
}

int SessionLifecycle::RunLockSessionDialog(TermSession* session, bool& all, VUnicodeString& password)
{
    LockSessionDialog dialog(all, GetWindow(), session->GetTitle());
    int result = dialog.DoModal();
    if (result == 1) {
        all = dialog.IsLockAllSessions();
        password = dialog.GetPassword();
    }
    return result;
}

int SessionLifecycle::RunUnlockSessionDialog(TermSession* session, bool& all, VUnicodeString& password)
{
    UnlockSessionDialog dialog(all, GetWindow(), session->GetTitle());
    int result = dialog.DoModal();
    if (result == 1) {
        all = dialog.IsUnlockAllSessions();
        password = dialog.GetPassword();
    }
    return result;
}

// --- disconnecting and closing ---

bool SessionLifecycle::ConfirmDisconnect(TermSession* session, bool closingAll)
{
    GlobalConfig* global = GetGlobalConfig();
    if (global && global->IsClosingAll())
        return true;
    std::vector<TermSession*> connected;
    for (TermSession* each : AllSessions())
        if (each->IsConnected())
            connected.push_back(each);
    QString name;
    if (session && session->IsConnected() && Flag("Show Confirm Disconnect Dialog") && !closingAll) {
        name = QString::fromUtf8(session->GetTitle().GetString());
    } else {
        bool sessionAsks = session && session->IsConnected() && Flag("Show Confirm Disconnect Dialog");
        if (!sessionAsks && (connected.empty() || !closingAll ||
                             (!Flag("Confirm Close Multiple Tabs") && !Flag("Show Confirm Disconnect Dialog"))))
            return true;
        if (connected.size() < 2 && !connected.empty())
            name = QString::fromUtf8(connected[0]->GetTitle().GetString());
        else
            name = Text(kMessageAllSessions);
    }
    VReportMessageParams question(kMessageDisconnectFrom);
    question.AddArgument(name.toUtf8().constData());
    return AskDisconnect(QString::fromUtf8(question.GetOneLineTextTrimmed())) == kMessageBoxAnswerYes;
}

bool SessionLifecycle::ConfirmClose(TermSession* session, bool closingAll)
{
    if (m_closing)
        return false;
    m_closing = true;
    bool yes = ConfirmDisconnect(session, closingAll);
    m_closing = false;
    return yes;
}

void SessionLifecycle::DisconnectSession(TermSession* session)
{
    if (!session)
        return;
    VUnknownPointer<TermSession> hold(session);
    session->AddRef();
    if (session->CanDisconnect() && ConfirmClose(session, false))
        session->Disconnect();
}

void SessionLifecycle::DisconnectAll()
{
    if (!Flag("Suppress Disconnect All Prompt") && AskDisconnectAll() != 1)
        return;
    std::vector<VUnknownPointer<TermSession>> held;
    for (TermSession* session : AllSessions())
        if (session->CanDisconnect()) {
            session->AddRef();
            held.emplace_back(session);
        }
    for (VUnknownPointer<TermSession>& session : held)
        session->Disconnect();
}

bool SessionLifecycle::CanCloseWindow()
{
    if (!Flag("Disable Close"))
        return true;
    for (TermSession* session : AllSessions())
        if (session->IsConnected())
            return false;
    return true;
}

bool SessionLifecycle::CloseWindow()
{
    std::vector<TermSession*> sessions = AllSessions();
    for (TermSession* session : sessions)
        if (session->IsLocked()) {
            Report(kMessageExitWhileLocked, GetApplicationName());
            return false;
        }
    bool anyConnected = false;
    for (TermSession* session : sessions)
        anyConnected = anyConnected || session->IsConnected();
    if (!anyConnected) {
        // A script may run in a tab that is not connected (a script tab).
        for (TermSession* session : sessions)
            StopSessionScript(session);
        if (Flag("Auto Save Options"))
            SaveSettings(false);
        return true;
    }
    if (!ConfirmClose(GetActiveSession(), sessions.size() > 1))
        return false;
    SetExiting(true);
    for (TermSession* session : sessions) {
        // A script must not go on driving a session whose window is gone.
        StopSessionScript(session);
        if (session->IsConnected())
            session->Disconnect();
    }
    SaveSettings(false);
    return true;
}

bool SessionLifecycle::CanCloseTabs()
{
    if (Flag("Disable Close"))
        return false;
    for (TermSession* session : AllSessions())
        if (!session->IsLocked())
            return true;
    return false;
}

void SessionLifecycle::CloseAllTabs(bool onlyDisconnected)
{
    if (!CanCloseTabs())
        return;
    std::vector<VUnknownPointer<TermSession>> closing;
    for (TermSession* session : AllSessions())
        if (!session->IsLocked() && (!onlyDisconnected || !session->IsConnected())) {
            session->AddRef();
            closing.emplace_back(session);
        }
    for (VUnknownPointer<TermSession>& session : closing)
        CloseSessionTab(session.Get());
}

// --- reconnecting ---

bool SessionLifecycle::ReconnectSession(TermSession* session)
{
    if (!session || !session->CanConnect(true))
        return false;
    VReportMessageParams report;
    if (session->Reconnect(report, true))
        return true;
    if (report.GetCode())
        session->ReportError(report);
    return false;
}

void SessionLifecycle::ReconnectAll()
{
    bool serialize = Flag("Serialize Connections");
    std::vector<VUnknownPointer<TermSession>> now;
    for (TermSession* session : AllSessions()) {
        if (!session->CanConnect(true))
            continue;
        session->AddRef();
        if (serialize)
            m_queue.emplace_back(session);
        else
            now.emplace_back(session);
    }
    for (VUnknownPointer<TermSession>& session : now)
        ReconnectSession(session.Get());
    if (serialize)
        ReconnectNextQueued();
}

bool ConnectionAttemptEnded(TermSession* session)
{
    return session->GetState() == kStateConnected || !session->HasStreamOrCountdown();
}

void SessionLifecycle::ReconnectNextQueued()
{
    while (!m_queue.empty()) {
        VUnknownPointer<TermSession> next = std::move(m_queue.front());
        m_queue.pop_front();
        if (!ReconnectSession(next.Get()) || ConnectionAttemptEnded(next.Get()))
            continue;
        m_attempt = next;
        return;
    }
}

void SessionLifecycle::OnSessionChanged(TermSession* session)
{
    if (!session || m_attempt.Get() != session || !ConnectionAttemptEnded(session))
        return;
    m_attempt = VUnknownPointer<TermSession>();
    ReconnectNextQueued();
}

bool SessionLifecycle::AnySessionCan(int kind)
{
    for (TermSession* session : AllSessions()) {
        if (session->IsLocked())
            continue;
        if (kind == 1 && session->CanConnect(true))
            return true;
        if (kind == 4 && session->CanDisconnect())
            return true;
    }
    return false;
}

// --- locking ---

void SessionLifecycle::LockOrUnlockSession(TermSession* session)
{
    if (!session)
        return;
    VUnknownPointer<TermSession> hold(session);
    session->AddRef();
    VUnicodeString password(L"", kStringSecure);
    if (!session->IsLocked()) {
        bool all = m_lockAll;
        if (RunLockSessionDialog(session, all, password) != 1)
            return;
        m_lockAll = all;
        if (all)
            LockSessions(password);
        else
            session->Lock(LockText(password));
    } else {
        bool all = m_lockAll;
        for (;;) {
            if (session->HasLockText()) {
                if (RunUnlockSessionDialog(session, all, password) != 1)
                    return;
                m_lockAll = all;
            }
            if (session->Unlock(LockText(password)))
                break;
            Report(kMessageLockMismatch);
        }
        if (all)
            UnlockSessions(password);
    }
    UpdateSessionTab(session);
}

void SessionLifecycle::LockSessions(const VUnicodeString& password)
{
    int locked = 0;
    bool already = false;
    for (TermSession* session : AllSessions()) {
        if (session->IsLocked()) {
            already = true;
            continue;
        }
        session->Lock(LockText(password));
        UpdateSessionTab(session);
        ++locked;
    }
    if (already)
        ReportCount(kMessageAlreadyLocked, locked);
}

void SessionLifecycle::UnlockSessions(const VUnicodeString& password)
{
    int refused = 0;
    for (TermSession* session : AllSessions()) {
        if (!session->IsLocked())
            continue;
        if (!session->Unlock(LockText(password)))
            ++refused;
        UpdateSessionTab(session);
    }
    if (refused)
        ReportCount(kMessageNotUnlocked, refused);
}

// --- saving ---

bool SessionLifecycle::SaveSettings(bool force)
{
    GlobalConfig* global = GetGlobalConfig();
    if (!global || (!force && !global->GetFlag("Auto Save Options")))
        return true;
    ConfigSaveLock hold;
    bool remember = global->GetFlag("Use Remembered Sessions");
    std::vector<RememberedSession> remembered;
    bool saved = true;
    {
        VProfileStore store(nullptr);
        if (!store.GetRootKey())
            return false;
        SessionDatabase database(*store.GetRootKey());
        int32_t group = 0;
        for (const std::vector<TermSession*>& bar : GetSessionGroups()) {
            bool contributed = false;
            for (TermSession* session : bar) {
                SessionConfig* config = session->GetConfigPtr();
                if (!config)
                    continue;
                if (config->IsSaved())
                    saved = database.SaveSession(*config) && saved;
                if (remember && !config->IsDefaultSession() && !session->IsSftpTab() &&
                    !config->GetSessionPath().IsEmpty()) {
                    remembered.emplace_back(group, config->GetSessionPath().GetString());
                    contributed = true;
                }
            }
            if (contributed)
                ++group;
        }
    }
    if (remember) {
        VStringArray lines;
        for (const std::string& line : FormatRememberedSessions(remembered))
            lines.Add(VString(line.c_str()));
        global->SetList(kRememberedList, lines);
    }
    return SaveGlobalConfig(force) && saved;
}

}  // namespace Halyard
