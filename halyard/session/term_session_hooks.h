// What a terminal session asks of the objects around it: its document and
// view, the main window's tab manager, the session log writer, the paste
// operation, the current script command, the logon automation and a running
// file transfer. The session holds none of them by reference except where
// noted; each side is built by its own subsystem, and tests supply their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class QWidget;
class SessionConfig;

namespace Halyard {

class TermDataBuffer;
class TermSession;
class TermStream;

// The view of a tab and its display, as the session drives them.
class ITermView {
public:
    virtual ~ITermView() = default;
    virtual void StartIdleTimer() = 0;
    virtual void StopIdleTimer() = 0;
    virtual void SetMainWindowTitle(const VString& title) = 0;
    virtual void RefreshConnectionIcon() = 0;
    virtual void ShowStatusMessage(const VString& text) = 0;
    // Asks for the user's attention (the window flashes).
    virtual void AlertMainWindow() = 0;
    virtual void HideMousePointer() {}
    virtual void ShowContextMenu() {}
    virtual void ScrollToBottom() {}
    // Around a parse: the display paints nothing while it is closed.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    // The key-down handled the key: its character event is to be ignored.
    virtual void SetKeyHandled(bool handled) = 0;
    virtual bool IsKeyHandled() = 0;
    // The remembered mapped Num Lock (256 when mapped, 0 otherwise).
    virtual int GetMappedNumLock() { return 0; }
    virtual void SetMappedNumLock(int) {}
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    virtual void SetConnected(bool) {}
    virtual void Repaint() {}
    virtual void ShowTransferProgress(bool /*showing*/) {}
    // The clipboard text in the format named by "Clipboard Data Format";
    // false when the clipboard cannot give it.
    virtual bool GetClipboardText(const VString& /*format*/, std::u32string* /*text*/) { return false; }
    // The platform's selection clipboard takes the text (null counts as empty); nothing without one.
    virtual void SetClipboardText(const std::u32string* /*text*/) {}
    // The window dialogs of the session open over; null for none.
    virtual QWidget* GetDialogParent() { return nullptr; }
};

// The main window's tab manager.
class ITabManager {
public:
    virtual ~ITabManager() = default;
    virtual bool IsActive(TermSession* session) = 0;
    virtual bool IsShown(TermSession*) { return false; }
    virtual void Refresh() = 0;
    virtual void UpdateTab(TermSession* session) = 0;
    // The tab of a session that closed while another tab was active.
    virtual void FlagClosedTab(TermSession*) {}
    virtual VString ComputeTitle(SessionConfig* config) = 0;
    // Any other tab already shows this title.
    virtual bool IsTitleInUse(TermSession*, const VString&) { return false; }
    // A key-map function for the session: calls back SendKeyString or ExecuteFunction.
    virtual void ExecuteKeyFunction(TermSession* session, int function, const VString& argument,
                                    const VString& argument2, bool meta) = 0;
    // A new tab on the session's connection; false when refused. `opened`,
    // when given, gets the new tab's session (not held).
    virtual bool OpenClone(TermSession*, bool /*sftpTab*/, TermSession** /*opened*/ = nullptr) { return false; }
    // The application title given on the command line, or empty.
    virtual VString GetApplicationTitle() { return VString(); }
    virtual void ResizeTab(TermSession*, int /*rows*/, int /*columns*/) {}
    // What a host request may ask of the main window: open a URL, run a
    // command, run a script file in the session. Refused where no main
    // window offers them.
    virtual bool OpenUrl(const VString&) { return false; }
    // The user's answer to the session's host asking to run the command
    // line here; the question's default is No.
    virtual bool ConfirmHostCommand(TermSession*, const VString& /*command*/) { return false; }
    // Runs the command line; `done` learns whether it ended with status 0.
    virtual void RunCommand(const VString&, std::function<void(bool)> done) { done(false); }
    virtual void RunScriptFile(TermSession*, const VString& /*path*/, bool /*flag*/) {}
};

// The tab's document.
class ITermDoc {
public:
    virtual ~ITermDoc() = default;
    virtual void CloseTab() = 0;
    virtual void UpdateStatusBar() {}
    virtual void RequestClose() = 0;
    virtual ITermView* GetView() = 0;
    virtual bool GetViewState() { return false; }
    // False: the document executes no function codes.
    virtual bool ExecuteFunction(int) { return false; }
    virtual bool IsActive() = 0;
    virtual bool MarksNewOutput() { return true; }
    virtual bool IsMainWindowClosing() { return false; }
    // The number of the main window showing the tab; 0 for none.
    virtual uint32_t GetWindowNumber() { return 0; }
    virtual void UpdateTitle() = 0;
    virtual void OnConfigChanged(SessionConfig*) {}
    virtual void SetTabText(const VString&) {}
    virtual void UpdateActions() {}
    virtual ITabManager* GetTabManager() = 0;
    // The document's session (no reference); null for a document without one.
    virtual TermSession* GetTermSession() { return nullptr; }
    // A host's "open " request; the terminal document opens nothing.
    virtual bool Open(const VString&) { return false; }
    // The host message (Wyse), for the main window to show.
    virtual void ShowHostMessage(const VString&) {}
};

// The session log writer: a text log of screen lines or a raw log of the
// received bytes.
class ISessionLog {
public:
    virtual ~ISessionLog() = default;
    virtual bool IsRaw() = 0;
    // Received bytes as they came (raw log).
    virtual void WriteRaw(const uint8_t* data, int length) = 0;
    // Decoded text (text log).
    virtual void WriteText(const std::u32string& text) = 0;
    // One screen row; `continues` when it wraps into the next.
    virtual void WriteLine(const std::u32string& row, bool continues) = 0;
    virtual void WriteConnectMessage() = 0;
    virtual void WriteDisconnectMessage() = 0;
    virtual void Close() = 0;
    // The file it writes; empty for a log that has none.
    virtual VString GetLogFileName() { return VString(); }
};

// Builds and opens the log from the configuration (the log toggle of the
// main window); null with `report` filled when it cannot be opened.
using SessionLogFactory = ISessionLog* (*)(TermSession* session, SessionConfig* config, bool raw,
                                           VReportMessageParams& report);
void SetSessionLogFactory(SessionLogFactory factory);
SessionLogFactory GetSessionLogFactory();

// A paste or text-file send, stepped by the session; owned by it.
class IPasteOperation {
public:
    virtual ~IPasteOperation() = default;
    // One step; true when the operation has finished.
    virtual bool Step() = 0;
    virtual bool IsFinished() = 0;
    // A text or binary file send (shown as a transfer).
    virtual bool IsFileSend() { return false; }
    // Paced operations step on the session's timer 6, not on written notices.
    virtual bool IsPaced() { return false; }
    virtual bool SetBinaryMode(bool) { return false; }
};

// The session's pastes come from here, over the clipboard text (line ends
// converted unless the emulator is in newline mode).
using PasteFactory = IPasteOperation* (*)(TermSession* session, const std::u32string& text, bool convertLineEnds);
void SetPasteFactory(PasteFactory factory);
PasteFactory GetPasteFactory();

// The current long-running script command of a session.
class IScriptCommand {
public:
    virtual ~IScriptCommand() = default;
    virtual void KeyPressed() {}
    // True when it took the data (a script in synchronous mode leaves the
    // rest in the buffer otherwise).
    virtual bool OnData(TermDataBuffer&) { return false; }
    // A character a block-mode screen shows, or one typed into it (such an
    // emulator's raw data is no text); false when the command is not, or no
    // longer, waiting for text.
    virtual bool OnCharacter(char32_t) { return false; }
    virtual bool IsFinished() { return false; }
    // Continues after the stream wrote its queue, or when its pause ends.
    virtual void Step() {}
    // Paced commands step on the session's timer 6 only, not on written notices.
    virtual bool IsPaced() { return false; }
    // True when the command is done with the state change.
    virtual bool OnStateChange(int /*state*/, const char* /*text*/) { return false; }
    virtual void PassEnded() {}
};

// A logon expect/send script or the prompt waiter of the escaped sender.
class ILogonScript {
public:
    virtual ~ILogonScript() = default;
    virtual void Feed(const TermDataBuffer& buffer) = 0;
    virtual void Step() {}
    // The session's settle timer ran out: the host has been quiet.
    virtual void Settled() {}
    virtual bool IsFinished() = 0;
};

// Records what the host shows and what is sent, to replay it as a script.
class ISessionRecorder {
public:
    virtual ~ISessionRecorder() = default;
    // Received bytes, before the emulator runs over them.
    virtual void OnHostOutput(const uint8_t* bytes, int length) = 0;
    // Every text sent to the host; `echoOff` while the stream prompts for a
    // secret with its echo off.
    virtual void OnKeysSent(const std::u32string& text, bool echoOff) = 0;
};

// Makes the logon expect/send script of a session whose connection is up
// and whose configuration asks for one; null when the program has none.
using LogonScriptFactory = ILogonScript* (*)(TermSession* session);
void SetLogonScriptFactory(LogonScriptFactory factory);
LogonScriptFactory GetLogonScriptFactory();

// Runs a session's logon script file (the path already resolved) in
// synchronous mode, with the session's own script arguments.
using LogonFileRunner = void (*)(TermSession* session, const std::string& path);
void SetLogonFileRunner(LogonFileRunner runner);
LogonFileRunner GetLogonFileRunner();

// A running Zmodem, Xmodem, Ymodem or Kermit transfer; owned by the session.
class IFileTransfer {
public:
    virtual ~IFileTransfer() = default;
    virtual bool IsFinished() = 0;
    virtual void Abort() = 0;
    // Consumes received data from the buffer.
    virtual void ProcessReceived(TermDataBuffer& buffer) = 0;
    virtual void OnCanSend() {}
    virtual void SetBinaryMode(bool) {}
};

// Makes the Zmodem receive that the start detector asks for; null when the
// program has no transfer engine.
using ZmodemReceiveFactory = IFileTransfer* (*)(TermSession* session);
void SetZmodemReceiveFactory(ZmodemReceiveFactory factory);
ZmodemReceiveFactory GetZmodemReceiveFactory();

}  // namespace Halyard
