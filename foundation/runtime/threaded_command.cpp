/*
 * Run ties the info to this command and hands it to a worker, which runs the shell, waits for it
 * and queues the info on the dispatcher; Execute then passes it to the sink. The info travels as
 * an integer argument, and its references keep the command alive meanwhile. The cancel flag is
 * shared between threads and copied into the info once the child has ended.
 */
#include "foundation/runtime/threaded_command.h"

#include <cerrno>
#include <cstdio>

#include "foundation/reports/report_message.h"

namespace {

const uint32_t kCodeCommandStarting = 0x6104008E;
const uint32_t kCodeCommandFinished = 0x6104008F;

int CreateDetachableThread(pthread_t* thread, void* (*start)(void*), void* argument)
{
    return pthread_create(thread, nullptr, start, argument);
}

// Atomic, because the creator may be replaced while another thread is in Run.
std::atomic<VThreadedCommand::ThreadCreator> g_threadCreator(&CreateDetachableThread);

void WriteDebugLine(SSH2::IDebugOutput* output, VReportMessageParams& message)
{
    output->Print(1, "%1\n", message.GetOneLineText());
}

}  // namespace

// What the worker needs, allocated by Run and deleted by RunJob. `cancelled` points into the
// command, so it is valid only while the info holds its reference.
struct VThreadedCommand::Job {
    VString commandLine;
    CompletionInfo* info;
    std::atomic<bool>* cancelled;
};

VThreadedCommand::CompletionInfo::CompletionInfo()
    : status(0), cancelled(false)
{
}

VThreadedCommand::CompletionInfo::~CompletionInfo()
{
    // The sink first, the command last.
    sink.Reset();
    dispatcher.Reset();
    command.Reset();
}

VThreadedCommand::VThreadedCommand(IDeferredProcedureDispatcher* dispatcher, SSH2::IDebugOutput* debugOutput)
    : m_dispatcher(AddRefPointer(dispatcher)), m_debugOutput(AddRefPointer(debugOutput)), m_cancelled(false)
{
}

VThreadedCommand::~VThreadedCommand() = default;

VThreadedCommand::ThreadCreator VThreadedCommand::SetThreadCreator(ThreadCreator creator)
{
    // Null brings back the default; the creator in use before is returned, so a caller can restore
    // it.
    return g_threadCreator.exchange(creator ? creator : &CreateDetachableThread);
}

void VThreadedCommand::Run(const char* commandLine, CompletionInfo* info)
{
    info->command = AddRefPointer(this);
    info->dispatcher = m_dispatcher;
    // A Cancel made before Run is forgotten here.
    m_cancelled = false;

    if (m_debugOutput) {
        VReportMessageParams message(kCodeCommandStarting);
        message.AddArgument(commandLine);
        WriteDebugLine(m_debugOutput, message);
    }

    Job* job = new Job{VString(commandLine ? commandLine : ""), info, &m_cancelled};
    pthread_t thread;
    if (g_threadCreator.load()(&thread, &VThreadedCommand::ThreadMain, job) == 0) {
        pthread_detach(thread);
        return;
    }
    // No thread to be had: wait here; the result still comes through the
    // dispatcher, after Run has returned.
    RunJob(job);
}

void* VThreadedCommand::ThreadMain(void* job)
{
    RunJob(static_cast<Job*>(job));
    return nullptr;
}

void VThreadedCommand::RunJob(Job* job)
{
    CompletionInfo* info = job->info;
    FILE* pipe = popen(job->commandLine.GetString(), "r");
    if (!pipe) {
        info->status = errno;
    } else {
        // Read and dropped, so the child never blocks on a full pipe.
        char line[256];
        while (fgets(line, sizeof line, pipe))
            ;
        // Waits for the child to end. The result is a wait status, not an exit code: exit code 3
        // is logged by Execute as 0x00000300.
        info->status = pclose(pipe);
    }
    // Read after the child has ended, so a Cancel during the run still counts.
    info->cancelled = job->cancelled->load();
    // The info's references keep the command, and so the flag, alive up to
    // the queuing; the completion may free the info before Queue returns.
    VUnknownPointer<IDeferredProcedureDispatcher> dispatcher = info->dispatcher;
    VThreadedCommand* command = info->command;
    delete job;
    dispatcher->Queue(command, reinterpret_cast<uintptr_t>(info));
}

void VThreadedCommand::Execute(uintptr_t argument)
{
    CompletionInfo* info = reinterpret_cast<CompletionInfo*>(argument);
    if (m_debugOutput) {
        VReportMessageParams message(kCodeCommandFinished);
        message.AddFormattedArgument("0x%1!08x!", (uint32_t)info->status);
        WriteDebugLine(m_debugOutput, message);
    }
    // The sink may delete the info in this call, so nothing reads it afterwards.
    info->sink->OnCommandComplete(info);
}
