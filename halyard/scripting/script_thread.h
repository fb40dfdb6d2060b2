// A script's own thread, with an event loop: it runs one script file, and
// waits in a nested loop for the answers its session posts back. The
// session side lives on the user-interface thread and never waits here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/reports/report_message.h"
#include "halyard/scripting/script_requests.h"

namespace CommonUI {
class VNotificationSink;
}

namespace Halyard {

class ScriptThreadPrivate;

class ScriptThread {
public:
    ScriptThread();
    // Waits up to a second for the thread; a thread still running then (a
    // script in a long system call) is interrupted and abandoned, never
    // terminated, since it may hold the interpreter lock.
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // Starts the thread and its sink; false with 0xE11D0002 as last error.
    bool Start();
    // Stops a running script (0xE11D0015), ends the loop and joins, up to
    // `ms` milliseconds; false when the thread did not end.
    bool Stop(int ms = 1000);

    // The sink on the session's side that receives the script's requests.
    void SetSessionSink(CommonUI::VNotificationSink* sink);
    CommonUI::VNotificationSink* GetSessionSink();
    // Script thread: posts a request to the session; false (the request
    // still the caller's) when the session is gone.
    bool PostToSession(int kind, int code, ScriptRequest* request);

    // User-interface thread.
    void RunScript(const std::string& path);
    bool IsRunning();
    // Ends a running script: interrupts its Python code (unless Quit) and
    // ends the wait in progress with the code.
    void Abort(uint32_t code);
    // Ownership passes; freed when no wait takes it.
    void PostAnswer(ScriptResult* answer);
    void PostError(ScriptException* error);

    // Script thread: waits for one answer or error; true when no error came.
    bool WaitForCompletion(std::unique_ptr<ScriptResult>& answer, std::unique_ptr<ScriptException>& error);
    // Starts (or stops) timer 3 of the thread's sink: its expiry ends a wait
    // with an empty answer.
    bool SetTimer(unsigned int ms);
    void KillTimer();

    // The last error, with the failed flag set when `markFailed` and the
    // code is not 0.
    void SetLastError(const VReportMessageParams& message, bool markFailed);
    VReportMessageParams CopyLastError();
    uint32_t GetLastErrorCode();
    bool HasException();
    void ClearException();
    std::string GetScriptPath();
    // The interpreter's id of the thread running the script, 0 when none.
    unsigned long GetPythonThreadId();

    // The process-wide count of script ticks; nothing in the program reads it.
    static void CountTick();
    static uint64_t GetTickCount();

    // The script thread of the calling thread, or null.
    static ScriptThread* Current();
    // The thread has not been deleted yet.
    static bool Exists(const ScriptThread* thread);

private:
    friend class ScriptThreadPrivate;
    friend class ScriptThreadNotificationSink;
    void Run(const std::string& path);
    std::unique_ptr<ScriptThreadPrivate> d_;
};

}  // namespace Halyard
