// The log writer and the pastes of a terminal session, built from its
// settings: what the session's log toggle and paste commands ask for.
//
//   InstallSessionServices();   // once, before the first session connects
#pragma once

#include <memory>
#include <string>

#include "halyard/session/paste_operation.h"
#include "halyard/session/session_hold_guard.h"
#include "halyard/session/session_log.h"
#include "halyard/session/term_session.h"

class SessionConfig;

namespace Halyard {

// Sets the session's log and paste factories to the ones below.
void InstallSessionServices();

// Saves the session's settings into the configuration store in use; false
// when there is none, or for a session made for one connection only (quick
// connect, the command line), which the database does not hold.
bool SaveSessionConfig(SessionConfig& config);

// A SessionLog configured from the session's log settings and opened; when
// the open fails without a cancel the user is asked for another name until
// one opens or the user cancels. Null (with `report` left empty) then.
ISessionLog* CreateSessionLog(TermSession* session, SessionConfig* config, bool raw, VReportMessageParams& report);

// The log configured from the session's log settings: the expanded file
// name, the open flags (raw also when `raw`) and the unique-name choice.
struct SessionLogSetup {
    VString name;
    uint32_t flags = 0;
    bool uniqueName = false;
};
SessionLogSetup ConfigureSessionLog(SessionLog& log, SessionConfig* config, bool raw);

// A paste of clipboard text: CR LF per line in new-line mode, else CR.
IPasteOperation* CreateSessionPaste(TermSession* session, const std::u32string& text, bool convertLineEnds);
// A text file's lines, or a file's bytes unchanged; null with `error` set.
// A host-requested send ends with one Ctrl-Z.
IPasteOperation* CreateTextFileSend(TermSession* session, const VString& path, VReportMessageParams* error,
                                    bool endWithCtrlZ = false);
IPasteOperation* CreateBinaryFileSend(TermSession* session, const VString& path, VReportMessageParams* error);

// Host output of a session, for a paste that waits for its prompt: the
// paste steps on at once when the "Wait For Prompt Text" arrives.
void FeedPastePromptWait(TermSession* session, const uint8_t* data, int length);

// What a paste needs, over a session.
class SessionPasteTarget : public IPasteTarget {
public:
    explicit SessionPasteTarget(TermSession& session) : session_(session) {}
    ~SessionPasteTarget() override;

    bool HasStream() override;
    bool IsWriteQueueEmpty() override;
    bool SendPasteText(const VUnicodeString& text) override;
    bool SendNarrowText(const VString& text) override;
    int WriteToStream(const void* data, int length) override;
    void SetStreamBinaryMode(bool on) override;
    void StepAgainAfter(int milliseconds) override;
    void WaitForPrompt() override;
    int GetLineSendDelay() override;
    int GetCharacterSendDelay() override;
    bool IsWaitForPrompt() override;
    void HoldSession(bool hold) override;
    int64_t GetMilliseconds() override;

private:
    TermSession& session_;
    std::unique_ptr<SessionHoldGuard> hold_;
};

}  // namespace Halyard
