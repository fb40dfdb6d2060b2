// What the main window asks of its sessions' scripts and offers them: a
// closing window stops every script of its sessions before they disconnect,
// and a script's prompt is the window's prompt dialog. The scripting side
// installs the stopper, since only it knows a session's script.
//
//   SetSessionScriptStopper([host](TermSession* s) { ... stop its script ... });
//   std::u32string answer = RunScriptPrompt(U"Password", U"", U"", true, window);
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace Halyard {

class TermSession;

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
