// Local shell commands run on a detached worker thread; the outcome comes
// back through a deferred-procedure dispatcher, normally to the main thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IThreadedCommandSink;

class VThreadedCommand : public VUnknown<IDeferredProcedure> {
public:
    // Allocated by the caller, who may derive from it; from OnCommandComplete
    // on the sink owns it, and deleting it releases the references it holds.
    struct CompletionInfo {
        CompletionInfo();
        virtual ~CompletionInfo();
        CompletionInfo(const CompletionInfo&) = delete;
        CompletionInfo& operator=(const CompletionInfo&) = delete;

        VUnknownPointer<VThreadedCommand> command;
        VUnknownPointer<IDeferredProcedureDispatcher> dispatcher;
        VUnknownPointer<IThreadedCommandSink> sink;  // filled in by the caller, with a reference
        int status;  // wait status of the shell, or errno when it could not start
        bool cancelled;
    };

    // Creates a thread; fails like pthread_create. Tests replace it.
    typedef int (*ThreadCreator)(pthread_t* thread, void* (*start)(void*), void* argument);

    VThreadedCommand(IDeferredProcedureDispatcher* dispatcher, SSH2::IDebugOutput* debugOutput);
    ~VThreadedCommand() override;

    // Starts the command line through the system shell and returns at once.
    void Run(const char* commandLine, CompletionInfo* info);
    // Only marks the result: the child runs on.
    void Cancel() { m_cancelled = true; }

    // The completion, on the dispatcher's thread.
    void Execute(uintptr_t argument) override;

    static ThreadCreator SetThreadCreator(ThreadCreator creator);

private:
    struct Job;
    static void* ThreadMain(void* job);
    static void RunJob(Job* job);

    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<SSH2::IDebugOutput> m_debugOutput;
    std::atomic<bool> m_cancelled;
};

class IThreadedCommandSink : public IUnknown {
public:
    virtual void OnCommandComplete(VThreadedCommand::CompletionInfo* info) = 0;
};
