#include "halyard/scripting/script_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <set>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vevent.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_header.h"

namespace Halyard {

namespace {
const unsigned int kWaitTimer = 3;
thread_local ScriptThread* t_current = nullptr;

// The script threads that exist: a request carries its sender, which may
// end before another tab answers it.
std::set<const ScriptThread*>& LiveThreads()
{
    static std::set<const ScriptThread*> live;
    return live;
}
VCriticalSection& LiveLock()
{
    static VUnknownPointer<VCriticalSection> lock{new VCriticalSection};
    return *lock.Get();
}
}  // namespace

// Runs in the script thread's event loop.
class ScriptThreadNotificationSink : public CommonUI::VNotificationSink {
public:
    explicit ScriptThreadNotificationSink(ScriptThread* owner) : owner_(owner) { Create(); }
    int OnNotification(int code, int wparam, intptr_t lparam) override;
    int OnTimer(unsigned int id) override;

private:
    ScriptThread* owner_;
};

class ScriptThreadPrivate : public QThread {
public:
    explicit ScriptThreadPrivate(ScriptThread* owner) : owner_(owner) {}
    void run() override
    {
        t_current = owner_;
        auto* sink = new ScriptThreadNotificationSink(owner_);
        {
            ScopedLock lock(mutex.Get());
            this->sink = sink;
        }
        started->Set();
        exec();
        // Answers and errors still queued (an abort that no wait took) are freed.
        QCoreApplication::sendPostedEvents();
        sink->Shutdown();
        ScopedLock lock(mutex.Get());
        this->sink = nullptr;
        delete sink;
        t_current = nullptr;
    }

    ScriptThread* owner_;
    VUnknownPointer<VCriticalSection> mutex{new VCriticalSection};   // guards everything below
    VUnknownPointer<VEvent> started{new VEvent};
    ScriptThreadNotificationSink* sink = nullptr;
    QEventLoop* waitLoop = nullptr;
    std::unique_ptr<ScriptResult> answer;
    std::unique_ptr<ScriptException> error;
    bool delivered = false;
    CommonUI::VNotificationSink* sessionSink = nullptr;
    VReportMessageParams lastError;
    bool failed = false;
    bool running = false;
    bool runPosted = false;
    std::string scriptPath;
    unsigned long pythonThread = 0;
    // An abort that came before the script's interpreter thread was known.
    uint32_t pendingAbort = 0;
};

int ScriptThreadNotificationSink::OnNotification(int code, int, intptr_t lparam)
{
    ScriptThreadPrivate* d = owner_->d_.get();
    if (code == kNotifyRunScript) {
        std::unique_ptr<std::string> path(reinterpret_cast<std::string*>(lparam));
        owner_->Run(*path);
        return 0;
    }
    if (code != kNotifyAnswer && code != kNotifyError)
        return 0;
    std::unique_ptr<ScriptResult> answer(code == kNotifyAnswer ? reinterpret_cast<ScriptResult*>(lparam) : nullptr);
    std::unique_ptr<ScriptException> error(code == kNotifyError ? reinterpret_cast<ScriptException*>(lparam)
                                                                : nullptr);
    ScopedLock lock(d->mutex.Get());
    // An answer that no wait takes (one given up after an abort) is freed.
    if (!d->waitLoop || d->delivered)
        return 0;
    d->answer = std::move(answer);
    d->error = std::move(error);
    d->delivered = true;
    d->waitLoop->exit(0);
    return 0;
}

int ScriptThreadNotificationSink::OnTimer(unsigned int)
{
    ScriptThreadPrivate* d = owner_->d_.get();
    ScopedLock lock(d->mutex.Get());
    if (!d->waitLoop || d->delivered)
        return 0;
    d->answer.reset(new ScriptResult);
    d->error.reset();
    d->delivered = true;
    d->waitLoop->exit(0);
    return 0;
}

ScriptThread::ScriptThread() : d_(new ScriptThreadPrivate(this))
{
    ScopedLock guard(&LiveLock());
    LiveThreads().insert(this);
}

bool ScriptThread::Exists(const ScriptThread* thread)
{
    ScopedLock guard(&LiveLock());
    return thread && LiveThreads().count(thread) != 0;
}

ScriptThread::~ScriptThread()
{
    {
        ScopedLock guard(&LiveLock());
        LiveThreads().erase(this);
    }
    if (d_->isRunning() && !Stop(1000)) {
        // Abandoned: the thread object outlives us, the script ends on its own.
        NoteAbandonedScriptThread();
        ScriptThreadPrivate* d = d_.release();
        QObject::connect(d, &QThread::finished, d, &QObject::deleteLater);
        return;
    }
    // The thread's last touch of the members is under their lock: taking it
    // orders their end after it where the race checker cannot see the
    // toolkit's own join.
    ScopedLock barrier(d_->mutex.Get());
}

bool ScriptThread::Start()
{
    StartPythonIfAllowed();
    d_->start(QThread::InheritPriority);
    // Until the new thread has made its sink, or has ended without one.
    while (!d_->started->Wait(50))
        if (d_->isFinished() || !d_->isRunning())
            break;
    {
        ScopedLock lock(d_->mutex.Get());
        if (d_->sink)
            return true;
    }
    VReportMessageParams message(kMsgScriptFailed);
    message.AddArgument("ScriptThread: failed to create thread");
    SetLastError(message, true);
    return false;
}

bool ScriptThread::Stop(int ms)
{
    // A thread whose script has ended leaves its loop by itself.
    bool posted;
    {
        ScopedLock lock(d_->mutex.Get());
        posted = d_->runPosted;
    }
    bool running = IsRunning();
    if (running)
        Abort(kMsgScriptStopped);
    if (running || !posted) {
        // Under the members' lock, which the thread takes once its loop has
        // ended: the wake-up this writes then comes before the toolkit
        // closes the loop's descriptor in an order the race checker sees.
        ScopedLock lock(d_->mutex.Get());
        d_->exit(0);
    }
    return d_->wait(ms);
}

void ScriptThread::SetSessionSink(CommonUI::VNotificationSink* sink)
{
    ScopedLock lock(d_->mutex.Get());
    d_->sessionSink = sink;
}

CommonUI::VNotificationSink* ScriptThread::GetSessionSink()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->sessionSink;
}

bool ScriptThread::PostToSession(int kind, int code, ScriptRequest* request)
{
    // Under the lock, so the session cannot go away between the check and the post.
    ScopedLock lock(d_->mutex.Get());
    return d_->sessionSink && d_->sessionSink->PostNotification(kind, code, reinterpret_cast<intptr_t>(request));
}

void ScriptThread::RunScript(const std::string& path)
{
    ScriptThreadNotificationSink* sink;
    {
        ScopedLock lock(d_->mutex.Get());
        d_->running = true;
        d_->runPosted = true;
        sink = d_->sink;
    }
    if (sink)
        sink->PostNotification(kNotifyRunScript, 0, reinterpret_cast<intptr_t>(new std::string(path)));
}

bool ScriptThread::IsRunning()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->running;
}

void ScriptThread::Abort(uint32_t code)
{
    unsigned long pythonThread;
    {
        ScopedLock lock(d_->mutex.Get());
        if (!d_->running)
            return;
        pythonThread = d_->pythonThread;
        if (!pythonThread && code != kMsgScriptQuit)
            d_->pendingAbort = code;
    }
    if (code != kMsgScriptQuit && pythonThread)
        InterruptPythonThread(pythonThread, code);
    PostError(new ScriptException(code));
}

void ScriptThread::PostAnswer(ScriptResult* answer)
{
    ScopedLock lock(d_->mutex.Get());
    if (d_->sink)
        d_->sink->PostNotification(kNotifyAnswer, 0, reinterpret_cast<intptr_t>(answer));
    else
        delete answer;
}

void ScriptThread::PostError(ScriptException* error)
{
    SetLastError(error->message, false);
    ScopedLock lock(d_->mutex.Get());
    if (d_->sink)
        d_->sink->PostNotification(kNotifyError, 0, reinterpret_cast<intptr_t>(error));
    else
        delete error;
}

bool ScriptThread::WaitForCompletion(std::unique_ptr<ScriptResult>& answer, std::unique_ptr<ScriptException>& error)
{
    QEventLoop loop;
    {
        ScopedLock lock(d_->mutex.Get());
        d_->waitLoop = &loop;
        d_->delivered = false;
        d_->answer.reset();
        d_->error.reset();
    }
    loop.exec();
    ScopedLock lock(d_->mutex.Get());
    d_->waitLoop = nullptr;
    answer = std::move(d_->answer);
    error = std::move(d_->error);
    // A loop ended by the thread's own end delivers nothing: a stop.
    if (!d_->delivered && !error)
        error.reset(new ScriptException(kMsgScriptStopped));
    return !error;
}

bool ScriptThread::SetTimer(unsigned int ms)
{
    ScopedLock lock(d_->mutex.Get());
    return d_->sink && d_->sink->SetTimer(kWaitTimer, ms);
}

void ScriptThread::KillTimer()
{
    ScopedLock lock(d_->mutex.Get());
    if (d_->sink)
        d_->sink->KillTimer(kWaitTimer);
}

void ScriptThread::SetLastError(const VReportMessageParams& message, bool markFailed)
{
    ScopedLock lock(d_->mutex.Get());
    d_->lastError = message;
    if (markFailed)
        d_->failed = d_->lastError.GetCode() != 0;
}

VReportMessageParams ScriptThread::CopyLastError()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->lastError;
}

uint32_t ScriptThread::GetLastErrorCode()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->lastError.GetCode();
}

bool ScriptThread::HasException()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->failed;
}

void ScriptThread::ClearException()
{
    ScopedLock lock(d_->mutex.Get());
    d_->failed = false;
}

std::string ScriptThread::GetScriptPath()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->scriptPath;
}

unsigned long ScriptThread::GetPythonThreadId()
{
    ScopedLock lock(d_->mutex.Get());
    return d_->pythonThread;
}

namespace {
std::atomic<uint64_t> g_scriptTicks{0};
}  // namespace

void ScriptThread::CountTick()
{
    ++g_scriptTicks;
}

uint64_t ScriptThread::GetTickCount()
{
    return g_scriptTicks.load();
}

ScriptThread* ScriptThread::Current()
{
    return t_current;
}

void ScriptThread::Run(const std::string& path)
{
    {
        ScopedLock lock(d_->mutex.Get());
        d_->scriptPath = path;
    }
    std::string engine = EngineForPath(path);
    VReportMessageParams message;
    if (!CheckScriptHeader(path, engine, message)) {
        SetLastError(message, true);
    } else {
        unsigned long* id = &d_->pythonThread;
        if (!RunPythonScript(path, message, [this, id](unsigned long thread) {
                uint32_t pending;
                {
                    ScopedLock lock(d_->mutex.Get());
                    *id = thread;
                    pending = thread ? d_->pendingAbort : 0;
                    d_->pendingAbort = 0;
                }
                // A cancel right after the start must not be lost.
                if (pending)
                    InterruptPythonThread(thread, pending);
            }))
            SetLastError(message, true);
    }
    CommonUI::VNotificationSink* session;
    {
        ScopedLock lock(d_->mutex.Get());
        d_->running = false;
        d_->pythonThread = 0;
        d_->pendingAbort = 0;
        session = d_->sessionSink;
    }
    if (session)
        session->PostNotification(kNotifyScriptEnded, 1, 0);
    // One script per thread: its loop ends here.
    d_->exit(0);
}

}  // namespace Halyard
