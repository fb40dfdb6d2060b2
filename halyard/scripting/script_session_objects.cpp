// The session's side of the application, tab, session and window objects:
// tabs found and checked through the script host, requests for another tab
// handed to that tab, connections made and waited for.
#include <algorithm>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/runtime/connect_arguments.h"
#include "halyard/scripting/script_command.h"
#include "halyard/scripting/script_host.h"
#include "halyard/scripting/script_session.h"
#include "halyard/scripting/script_text.h"
#include "halyard/scripting/script_thread.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_stream.h"
#include "widgets/dialogs/result_codes.h"

namespace Halyard {

namespace {

std::u32string Points(const VString& text)
{
    VUnicodeString wide(text);
    return std::u32string(wide.GetString(), wide.GetString() + wide.GetLength());
}

VString Narrow(const std::u32string& text) { return VString(U32ToUtf8(text).c_str()); }

[[noreturn]] void Throw(uint32_t code, const char* insert = nullptr, const char* second = nullptr)
{
    ScriptException error(code);
    if (insert)
        error.message.AddArgument(insert);
    if (second)
        error.message.AddTextArgument(second);
    throw error;
}

IScriptHost* HostOf(TermSession* session)
{
    IScriptHost* host = GetScriptHost(session);
    if (!host)
        Throw(kMsgInvalidTab);
    return host;
}

// A tab index as the script gave it, for the message.
std::string Number(int value) { return std::to_string(value); }

}  // namespace

// Waits for a session's connection and answers the script that asked,
// which may run in another tab.
class ConnectCommand : public ScriptCommand {
public:
    ConnectCommand(ScriptSession* owner, ScriptThread* replyTo, bool wait, bool failSilently, bool answerObject)
        : ScriptCommand(owner), replyTo_(replyTo), wait_(wait), failSilently_(failSilently),
          answerObject_(answerObject)
    {
    }
    bool OnStateChange(int state, const char*) override
    {
        if (state == kStateConnecting || state == kStateTransportUp) {
            if (wait_)
                return false;
        } else if (state != kStateConnected && state != kStateDisconnected) {
            return false;
        }
        Answer(state);
        return true;
    }
    bool IsFinished() override { return done_; }
    // The state the session is in now, when it already is where the script waits.
    void Check(int state)
    {
        if (state == kStateConnected || (!wait_ && state != kStateDisconnected))
            Answer(state);
    }
    bool Done() const { return done_; }
    void Dropped(ScriptThread* own) override
    {
        if (!done_ && replyTo_ != own)
            Answer(kStateDisconnected);
    }

private:
    void Answer(int state)
    {
        if (done_)
            return;
        done_ = true;
        ScriptThread* thread = ScriptThread::Exists(replyTo_) ? replyTo_ : nullptr;
        if (state == kStateDisconnected && !failSilently_) {
            if (thread)
                thread->PostError(new ScriptException(kMsgConnectionFailed));
        } else {
            auto* answer = new ScriptResult;
            answer->kind = answerObject_ ? kResultObject : kResultEmpty;
            answer->object = owner_->Session();
            answer->serial = owner_->Serial();
            if (state == kStateDisconnected && thread)
                thread->SetLastError(VReportMessageParams(kMsgConnectionFailed), false);
            if (thread)
                thread->PostAnswer(answer);
            else
                delete answer;
        }
        owner_->CommandDone(std::u32string());
    }

    ScriptThread* replyTo_;
    bool wait_, failSilently_, answerObject_;
    bool done_ = false;
};

// Answers when the session's connection has closed.
class DisconnectCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool OnStateChange(int state, const char*) override
    {
        if (state != kStateDisconnected || done_)
            return false;
        done_ = true;
        owner_->Complete(new ScriptResult);
        owner_->CommandDone(std::u32string());
        return true;
    }
    bool IsFinished() override { return done_; }

private:
    bool done_ = false;
};

namespace {

// The script end of the open tab a script names, or null when that tab has
// closed (its address may be a newer tab's, whose serial differs).
ScriptSession* OpenTab(IScriptHost* host, TermSession* tab, uint64_t serial)
{
    if (!host || host->GetTabIndex(tab) < 0)
        return nullptr;
    ScriptSession* script = host->GetScriptSession(tab);
    return script && script->Serial() == serial ? script : nullptr;
}

// A tab told to the script with what names it again.
void AnswerTab(ScriptResult& answer, IScriptHost* host, TermSession* tab)
{
    answer.kind = kResultObject;
    answer.object = tab;
    ScriptSession* script = tab && host ? host->GetScriptSession(tab) : nullptr;
    answer.serial = script ? script->Serial() : 0;
}

}  // namespace

void ScriptSession::Forward(int kind, int code, ScriptRequest* request)
{
    std::unique_ptr<ScriptRequest> owned(request);
    ScriptThread* from = request->from ? request->from : m_thread.get();
    ScriptSession* target = OpenTab(GetScriptHost(m_session), request->target, request->targetSerial);
    uint32_t refused = 0;
    // The script's requests stay with its own tab rather than go to another.
    if (!target)
        refused = kMsgSetTabInvalid;
    else if (target->IsRunning())
        refused = kMsgSetTabBusy;
    if (refused) {
        if (ScriptThread::Exists(from))
            from->PostError(new ScriptException(refused));
        return;
    }
    owned->from = from;
    owned->target = nullptr;
    target->Dispatch(kind, code, owned.release());
}

void ScriptSession::RunObjectImmediate(int code, ScriptRequest* request, ScriptResult& answer)
{
    ScriptThread* from = ReplyThread();
    switch (code) {
    case kRequestTabCount:
        answer.kind = kResultInteger;
        answer.integer = HostOf(m_session)->GetTabCount();
        break;
    case kRequestGetTab: {
        int index = static_cast<IntegerRequest*>(request)->value;
        IScriptHost* host = HostOf(m_session);
        if (index < 1 || index > host->GetTabCount())
            Throw(kMsgTabOutOfRange, Number(index).c_str());
        TermSession* tab = host->GetTab(index - 1);
        // A locked tab is the script's own or no one's.
        if (tab != m_session && tab->IsLocked())
            Throw(kMsgTabLocked, Number(index).c_str());
        AnswerTab(answer, host, tab);
        break;
    }
    case kRequestGetScriptTab:
        answer.kind = kResultObject;
        answer.object = m_session;
        answer.serial = m_serial;
        break;
    case kRequestGetActiveTab: {
        IScriptHost* host = HostOf(m_session);
        TermSession* tab = host->GetActiveTab();
        if (tab && tab != m_session && tab->IsLocked())
            Throw(kMsgActiveTabLocked, Number(host->GetTabIndex(tab) + 1).c_str());
        AnswerTab(answer, host, tab);
        break;
    }
    case kRequestTabIndex:
        // Only compared with the open tabs: a closed one is never touched.
        answer.kind = kResultInteger;
        answer.integer = -1;
        if (IScriptHost* host = GetScriptHost(m_session)) {
            auto* named = static_cast<SessionRequest*>(request);
            if (OpenTab(host, named->session, named->sessionSerial))
                answer.integer = host->GetTabIndex(named->session);
        }
        break;
    case kRequestCloseTab: {
        auto* named = static_cast<SessionRequest*>(request);
        IScriptHost* host = HostOf(m_session);
        if (!OpenTab(host, named->session, named->sessionSerial))
            Throw(kMsgInvalidTab);
        if (named->session == m_session)
            Throw(kMsgCloseOwnTab);
        host->CloseTab(named->session);
        break;
    }
    case kRequestVersion:
        answer.kind = kResultText;
        answer.text = Utf8ToU32(m_session->VersionText());
        break;
    case kRequestLastError:
        answer.kind = kResultInteger;
        answer.integer = from ? int(from->GetLastErrorCode()) : 0;
        break;
    case kRequestLastErrorMessage:
        answer.kind = kResultText;
        if (from && from->GetLastErrorCode() != 0) {
            VReportMessageParams error = from->CopyLastError();
            answer.text = Utf8ToU32(error.GetText());
        }
        break;
    case kRequestClearLastError:
        if (from)
            from->SetLastError(VReportMessageParams(0), true);
        break;
    case kRequestArgumentCount:
        answer.kind = kResultInteger;
        answer.integer = int(Arguments().size());
        break;
    case kRequestArgument: {
        int index = static_cast<IntegerRequest*>(request)->value;
        std::vector<std::u32string> arguments = Arguments();
        if (index < 0 || size_t(index) >= arguments.size()) {
            VReportMessageParams detail(kMsgBadArgumentIndex);
            detail.AddArgument(Number(index).c_str());
            Throw(kMsgScriptArgument, "Arguments.GetArg", detail.GetTextNoNewline());
        }
        answer.kind = kResultText;
        answer.text = arguments[size_t(index)];
        break;
    }
    case kRequestClipboardText:
        answer.kind = kResultText;
        answer.text = HostOf(m_session)->GetClipboardText();
        break;
    case kRequestSetClipboardText:
        HostOf(m_session)->SetClipboardText(static_cast<TextRequest*>(request)->text);
        break;
    case kRequestWindowActive:
        answer.kind = kResultBoolean;
        answer.boolean = m_session->GetView() && HostOf(m_session)->IsWindowActive();
        break;
    case kRequestWindowCaption:
        answer.kind = kResultText;
        if (m_session->GetView())
            answer.text = HostOf(m_session)->GetWindowCaption();
        break;
    case kRequestSetWindowCaption: {
        const std::u32string& text = static_cast<TextRequest*>(request)->text;
        if (!m_session->GetView())
            break;
        IScriptHost* host = HostOf(m_session);
        if (host->GetActiveTab() == m_session)
            host->SetWindowCaption(text);
        m_session->SetTitle(Narrow(text), false, false);
        break;
    }
    case kRequestWindowState:
        answer.kind = kResultInteger;
        answer.integer = m_session->GetView() ? HostOf(m_session)->GetWindowState() : 0;
        break;
    case kRequestActivateWindow:
        if (m_session->GetView())
            HostOf(m_session)->ActivateWindow();
        break;
    case kRequestShowWindow: {
        unsigned show = unsigned(static_cast<IntegerRequest*>(request)->value);
        if (show > 3)
            Throw(kMsgScriptArgument, "Window.Show", "invalid argument");
        if (m_session->GetView())
            HostOf(m_session)->ShowWindow(int(show));
        break;
    }
    case kRequestMessageBox: {
        auto* box = static_cast<DialogRequest*>(request);
        unsigned flags = unsigned(box->flags) | 0x10000u;
        // A script names its icon: a plain message (OK or OK/Cancel without
        // one) is no warning. The Yes/No sets keep the default question.
        if ((flags & 0xF0u) == 0 && ((flags & 0xFu) == kBoxOk || (flags & 0xFu) == kBoxOkCancel))
            flags |= kBoxIconNone;
        answer.kind = kResultInteger;
        answer.integer = HostOf(m_session)->MessageBox(box->texts[0], box->texts[1].empty() ? U"Halyard" : box->texts[1], flags);
        break;
    }
    case kRequestPrompt: {
        auto* prompt = static_cast<DialogRequest*>(request);
        answer.kind = kResultText;
        answer.text = HostOf(m_session)->Prompt(prompt->texts[0], prompt->texts[1].empty() ? U"Halyard" : prompt->texts[1],
                                     prompt->texts[2], prompt->isPassword);
        break;
    }
    case kRequestFileOpenDialog: {
        auto* files = static_cast<DialogRequest*>(request);
        answer.kind = kResultText;
        answer.text = HostOf(m_session)->FileOpenDialog(files->texts[0], files->texts[1], files->texts[2], files->texts[3]);
        break;
    }
    case kRequestCommandText:
        answer.kind = kResultText;
        answer.text = HostOf(m_session)->GetCommandText();
        break;
    case kRequestSetCommandText:
        HostOf(m_session)->SetCommandText(static_cast<TextRequest*>(request)->text);
        break;
    case kRequestSendToAll:
        answer.kind = kResultBoolean;
        answer.boolean = HostOf(m_session)->GetSendToAll();
        break;
    case kRequestSetSendToAll:
        if (!HostOf(m_session)->SetSendToAll(static_cast<IntegerRequest*>(request)->value != 0))
            Throw(kMsgSendToAllDisabled);
        break;
    case kRequestCommandVisible:
        answer.kind = kResultBoolean;
        answer.boolean = m_session->GetView() && HostOf(m_session)->IsCommandWindowVisible();
        break;
    case kRequestSetCommandVisible: {
        bool wanted = static_cast<IntegerRequest*>(request)->value != 0;
        IScriptHost* host = HostOf(m_session);
        if (m_session->GetView() && wanted != host->IsCommandWindowVisible())
            host->ToggleCommandWindow();
        break;
    }
    case kRequestSendCommandWindow:
        HostOf(m_session)->SendCommandWindow();
        break;
    case kRequestConnected:
        answer.kind = kResultBoolean;
        answer.boolean = m_session->GetState() == kStateConnected;
        break;
    case kRequestLogging:
        answer.kind = kResultBoolean;
        answer.boolean = m_session->GetSessionLog() != nullptr;
        break;
    case kRequestLog:
    case kRequestLogUsingSessionOptions: {
        auto* log = code == kRequestLog ? static_cast<LogRequest*>(request) : nullptr;
        bool start = !log || log->start;
        if (!start) {
            VReportMessageParams ignored;
            if (m_session->GetSessionLog())
                m_session->ToggleLog(false, ignored);
            break;
        }
        if (m_session->GetSessionLog())
            Throw(kMsgLoggingOn);
        TerminalConfig& terminal = m_session->Terminal();
        bool raw = log ? log->raw : bool(terminal.m_rawLog);
        // The script's append choice for this start only; the stored option stays.
        // Under the configuration's lock: a script may be reading its options.
        ISynchObject* lock = m_session->GetConfigPtr()->GetLock();
        bool storedAppend = terminal.m_logAppend;
        if (log) {
            ScopedLock guard(lock);
            terminal.m_logAppend.SetValue(log->append);
        }
        VReportMessageParams report;
        bool opened = m_session->ToggleLog(raw, report) && m_session->GetSessionLog();
        if (log) {
            ScopedLock guard(lock);
            terminal.m_logAppend.SetValue(storedAppend);
        }
        if (!opened)
            Throw(kMsgLogNotOpened);
        break;
    }
    case kRequestSetStatusText: {
        std::string text = U32ToUtf8(static_cast<TextRequest*>(request)->text);
        m_session->SetStatusText(text.c_str());
        if (ITermDoc* doc = m_session->GetDocument())
            doc->UpdateStatusBar();
        break;
    }
    case kRequestSessionPath:
        answer.kind = kResultText;
        answer.text = Points(m_session->GetConfigPtr()->GetSessionPath());
        break;
    case kRequestSessionConfig:
        answer.kind = kResultObject;
        answer.object = m_session;
        answer.serial = m_serial;
        answer.config = AddRefPointer(m_session->GetConfigPtr());
        break;
    case kRequestActivateTab:
        HostOf(m_session)->ActivateTab(m_session);
        break;
    case kRequestTabCaption:
        answer.kind = kResultText;
        answer.text = Points(m_session->GetCaption());
        break;
    case kRequestSetTabCaption:
        m_session->SetTitle(Narrow(static_cast<TextRequest*>(request)->text), false, true);
        break;
    case kRequestApplyOptions: {
        // Only a tab still open and still on the changed configuration
        // follows it; a closed one is never touched.
        auto* change = static_cast<SessionRequest*>(request);
        IScriptHost* host = GetScriptHost(m_session);
        TermSession* tab = change->session;
        if (!OpenTab(host, tab, change->sessionSerial) || tab->GetConfigPtr() != change->config.Get())
            break;
        TerminalConfig& terminal = tab->Terminal();
        TermScreen* screen = tab->GetScreen();
        if (terminal.m_rows != screen->GetRows() || terminal.m_cols != screen->GetColumns())
            tab->Resize(terminal.m_rows, terminal.m_cols, terminal.m_scrollback, true);
        break;
    }
    default:
        RunSessionMember(code, request, answer);
        break;
    }
}

void ScriptSession::RunObjectCommand(int code, ScriptRequest* request)
{
    switch (code) {
    case kRequestConnect:
        Connect(*static_cast<ConnectRequest*>(request));
        break;
    case kRequestDisconnect: {
        auto* command = new DisconnectCommand(this);
        SetCurrentCommand(command);
        if (m_session->GetStream())
            m_session->Disconnect();
        else if (!command->IsFinished())
            command->OnStateChange(kStateDisconnected, nullptr);
        break;
    }
    case kRequestConnectInTab:
    case kRequestConnectConfigInTab: {
        auto* connect = static_cast<ConnectRequest*>(request);
        VUnknownPointer<SessionConfig> config = connect->config;
        VReportMessageParams detail;
        if (!config && !connect->commandLine.empty())
            config = SessionFromCommandLine(connect->commandLine, detail);
        else if (!config)
            config = AddRefPointer(m_session->GetConfigPtr());
        if (!config) {
            if (!detail.GetCode())
                detail.Reset(kMsgInvalidSession);
            Throw(kMsgScriptArgument, "Session.ConnectInTab", detail.GetTextNoNewline());
        }
        IScriptHost* host = HostOf(m_session);
        TermSession* opened = host->OpenTab(config.Get());
        ScriptSession* end = opened ? host->GetScriptSession(opened) : nullptr;
        if (!end) {
            VReportMessageParams detail(kMsgInvalidSession);
            Throw(kMsgScriptArgument, "Session.ConnectInTab", detail.GetTextNoNewline());
        }
        end->WaitForConnection(ReplyThread(), connect->waitForConnection, connect->failSilently);
        break;
    }
    case kRequestCloneTab:
    case kRequestConnectSftpTab: {
        bool sftp = code == kRequestConnectSftpTab;
        const char* member = sftp ? "Tab.ConnectSftpTab" : "Tab.Clone";
        int state = m_session->GetState();
        // Still logging in: carried out once the connection is up.
        if (state == kStateConnecting || state == kStateTransportUp)
            throw ScriptFreezeException();
        if (state != kStateConnected)
            Throw(kMsgTabNotConnected, member);
        if (sftp && m_session->GetConfigPtr()->GetTerminalProtocolName() != "SSH2")
            Throw(kMsgSftpOnlySsh2);
        IScriptHost* host = HostOf(m_session);
        TermSession* opened = host->CloneTab(m_session, sftp);
        ScriptSession* end = opened ? host->GetScriptSession(opened) : nullptr;
        if (!end)
            Throw(kMsgCannotClone);
        end->WaitForConnection(ReplyThread(), false, false);
        break;
    }
    default:
        break;
    }
}

void ScriptSession::WaitForConnection(ScriptThread* replyTo, bool wait, bool failSilently)
{
    auto* command = new ConnectCommand(this, replyTo, wait, failSilently, true);
    SetCurrentCommand(command);
    command->Check(m_session->GetState());
}

void ScriptSession::Connect(const ConnectRequest& request)
{
    if (m_session->GetState() == kStateConnected)
        Throw(kMsgAlreadyConnected, "Session.Connect");
    if (!request.commandLine.empty()) {
        VReportMessageParams detail;
        VUnknownPointer<SessionConfig> config(SessionFromCommandLine(request.commandLine, detail));
        if (!config) {
            if (!detail.GetCode())
                detail.Reset(kMsgInvalidSession);
            Throw(kMsgScriptArgument, "Session.Connect", detail.GetTextNoNewline());
        }
        m_session->ApplyConfig(config.Get(), true);
    }
    auto* command = new ConnectCommand(this, ReplyThread(), request.waitForConnection, request.failSilently, false);
    SetCurrentCommand(command);
    VReportMessageParams report;
    if (!m_session->Connect(report)) {
        if (!command->Done())
            command->OnStateChange(kStateDisconnected, nullptr);
        return;
    }
    if (!command->Done())
        command->Check(m_session->GetState());
}

SessionConfig* SessionFromCommandLine(const std::u32string& commandLine, VReportMessageParams& report)
{
    return ParseConnectText(U32ToUtf8(commandLine), report);
}

}  // namespace Halyard
