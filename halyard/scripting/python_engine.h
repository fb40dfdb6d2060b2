// The embedded Python interpreter: started once for the process, then each
// script file runs on its script thread with a fresh "hly" root object.
#pragma once

#include <functional>
#include <string>

#include "foundation/reports/report_message.h"

namespace Halyard {

// Main thread, once; the "Halyard" module is importable afterwards. False
// when the interpreter could not start.
bool StartPython();
// Skips the interpreter's end when a script thread was abandoned still
// running Python code.
void StopPython();
// The program allows scripts: the first one starts the interpreter, which
// costs nothing before (off by default).
void AllowPython(bool allowed);
// Main thread, before a script starts: the interpreter, when allowed.
void StartPythonIfAllowed();
bool IsPythonRunning();

// Script thread: runs the file; false with the error report in `message`
// (code 0 when the script ended by Quit or a stop). `onThread` is told the
// interpreter's id of the running thread, and 0 at the end.
bool RunPythonScript(const std::string& path, VReportMessageParams& message,
                     const std::function<void(unsigned long)>& onThread);

// A script thread was given up still running: the interpreter must not end.
void NoteAbandonedScriptThread();

// Any thread: raises ScriptInterrupted(code) in that interpreter thread.
void InterruptPythonThread(unsigned long thread, uint32_t code);

}  // namespace Halyard
