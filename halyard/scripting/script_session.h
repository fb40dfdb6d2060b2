// The session's end of a running script, on the user-interface thread: it
// takes the script's requests, answers them from the session or makes the
// command that answers later (a send, a wait for strings), holds a request
// while the session is connecting, and times waits out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/notification_sink.h"
#include "halyard/scripting/script_requests.h"
#include "halyard/session/term_session_hooks.h"

class SessionConfig;

namespace Halyard {

class ScriptThread;
class TermSession;
class ScriptCommand;

// The configuration a script's connect text ("/S name", "/SSH2 host ...")
// names, with one reference; null with the report set when it names none.
SessionConfig* SessionFromCommandLine(const std::u32string& commandLine, VReportMessageParams& report);
// Throws "<member>: not connected" unless the session is connected; holds
// the request while it is still connecting.
void RequireConnection(TermSession* session, const char* member);

class ScriptSession : public CommonUI::VNotificationSink {
public:
    // Holds a reference to the session while it lives.
    explicit ScriptSession(TermSession* session);
    // A script still running is stopped; its waits end with an error.
    ~ScriptSession() override;

    // Starts `path` on a new script thread; false with the report.
    bool RunScript(const std::string& path, VReportMessageParams& report);
    // The session's logon script file, in synchronous mode; it sees the
    // session's "Script Arguments" when they are not empty.
    bool RunLogonScript(const std::string& path, VReportMessageParams& report);
    // The arguments the next script gets ("/ARG" of the command line).
    void SetArguments(std::vector<std::u32string> arguments) { m_arguments = std::move(arguments); }
    bool IsRunning() const { return m_thread != nullptr; }
    // Told to scripts with the tab, and checked when they name it again.
    uint64_t Serial() const { return m_serial; }
    // The user cancels the script (0xE11D0014).
    void Cancel();
    // Called with the script's error report (code 0: nothing to show).
    void SetEndedHandler(std::function<void(const VReportMessageParams&)> handler) { m_ended = handler; }
    // The session's connection state changed (held requests run again).
    void OnConnectionState(int state);

    int OnNotification(int code, int wparam, intptr_t lparam) override;
    int OnTimer(unsigned int id) override;

    // For the commands.
    TermSession* Session() { return m_session; }
    void Complete(ScriptResult* answer);
    void Fail(ScriptException* error);
    void SetCurrentCommand(ScriptCommand* command);
    // The current command has answered; `rest` is the text it did not use.
    void CommandDone(std::u32string rest);

    // A request from this tab's script or from another tab's.
    void Dispatch(int kind, int code, ScriptRequest* request);

    // The thread the current request or command answers.
    ScriptThread* ReplyThread();

private:
    // A request for another tab goes to that tab's script end.
    void Forward(int kind, int code, ScriptRequest* request);
    // The requests of the application, tab, session and window objects.
    void RunObjectImmediate(int code, ScriptRequest* request, ScriptResult& answer);
    void RunObjectCommand(int code, ScriptRequest* request);
    // The Session members of the connection, log file, monitor server and
    // printer, and the FileTransfer upload list; false for other codes.
    bool RunSessionMember(int code, ScriptRequest* request, ScriptResult& answer);
    void Connect(const ConnectRequest& request);
    // The arguments the running script sees.
    std::vector<std::u32string> Arguments() const;

public:
    // A new tab's connection answers the script that opened it.
    void WaitForConnection(ScriptThread* replyTo, bool wait, bool failSilently);
    void RunImmediate(int code, ScriptRequest* request, ScriptResult& answer);
    void RunCommand(int code, ScriptRequest* request);
    // Get2's rectangle: rows 0 and below are the scrollback, each row cut at
    // its written end and ended by a line feed.
    std::u32string ScreenText(const RectangleRequest& r);
    // A key function by name: a terminal key is sent, a menu function runs.
    void SendSpecial(const std::u32string& name);
    void OnScriptEnded();

    VUnknownPointer<TermSession> m_session;
    const uint64_t m_serial;
    std::unique_ptr<ScriptThread> m_thread;
    ScriptThread* m_replyTo = nullptr;
    std::vector<std::u32string> m_arguments;
    std::unique_ptr<ScriptCommand> m_command;
    std::unique_ptr<ScriptCommand> m_retired;
    bool m_synchronous = false;
    bool m_logonFile = false;
    // Received text after the last match, kept for a synchronous script's next wait.
    std::u32string m_carry;
    struct Deferred {
        int kind;
        int code;
        std::unique_ptr<ScriptRequest> request;
    };
    std::unique_ptr<Deferred> m_deferred;
    std::function<void(const VReportMessageParams&)> m_ended;
};

}  // namespace Halyard
