// What the main window asks of its sessions' scripts and offers them: the
// Script menu runs a chosen file in the active session, a closing window
// stops every script of its sessions before they disconnect, and a
// script's prompt is the window's prompt dialog. The scripting side
// installs the runner and the stopper, since only it knows a session's
// script.
//
//   SetSessionScriptRunner([host](TermSession* s, const std::string& path, bool, VReportMessageParams& r) {...});
//   SetSessionScriptStopper([host](TermSession* s) { ... stop its script ... });
//   std::u32string answer = RunScriptPrompt(U"Password", U"", U"", true, window);
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;
class VReportMessageParams;

namespace Halyard {

class MainFrameWindow;
class TermSession;

// Starts the script file in the session; false with the reason in the report.
using SessionScriptRunner =
    std::function<bool(TermSession*, const std::string& path, bool flag, VReportMessageParams& report)>;
void SetSessionScriptRunner(SessionScriptRunner runner);

// The Script menu's run command: the chooser "Select Script to Run"
// proposes "Last Script Run" (its path macros expanded) or "script.py";
// the chosen file runs in the active session.
void ChooseAndRunScript(MainFrameWindow* window);
// An existing file runs in the session, goes to the top of the recent
// scripts and becomes "Last Script Run"; for a missing one the user may
// take it off the recent list. False when nothing ran (no session: the
// window opens no script tab of its own).
bool RunWindowScriptFile(MainFrameWindow* window, TermSession* session, const QString& path, bool flag);

// Stops the session's running script (it ends with 0xE11D0015); null
// removes the stopper.
using SessionScriptStopper = std::function<void(TermSession*)>;
void SetSessionScriptStopper(SessionScriptStopper stopper);
// Nothing without a stopper or a session.
void StopSessionScript(TermSession* session);

// Dialog.Prompt: the prompt dialog, masked when asked, parented to the
// window; the answer, or empty when cancelled. An empty title gives the
// application's name.
std::u32string RunScriptPrompt(const std::u32string& prompt, const std::u32string& title,
                               const std::u32string& defaultAnswer, bool masked, QWidget* parent);

}  // namespace Halyard
