/*
 * Builds the shared parts of command-line output: it hands a queue item's transfer to the sink,
 * fills in the version message, and puts a session's prefix, cached per thread, before a log line.
 */
#include "engine/manual/operation_output.h"

#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/queue/queue_item.h"

namespace {

const uint32_t kVersionMessage = 0x613D0041;

}  // namespace

void PassTransferProgress(IOperationOutputSink* sink, FileOperationQueueItem* item)
{
    if (sink && item)
        if (TransferOperation* transfer = item->GetTransferOperation())
            sink->OnTransferProgress(transfer);
}

bool MakeVersionMessage(const char* buildLabel, VReportMessageParams& message)
{
    IApp* app = GetApp();
    VString version;
    // On failure the message stays as the caller passed it, because Reset comes after this check.
    if (!app || !app->GetVersionString(version))
        return false;
    message.Reset(kVersionMessage);
    message.AddArgument(app->GetProgramName().GetString());
    message.AddArgument(version.GetString());
    message.AddArgument(buildLabel ? buildLabel : "");
    return true;
}

const std::string& SessionLinePrefix(uint32_t sessionId)
{
    // A run's lines come from one or two sessions, several per file.
    thread_local uint32_t made = 0;
    thread_local std::string prefix;
    thread_local bool any = false;
    // The flag is needed because session 0 is a valid id: on a thread's first call made is also 0,
    // and without the flag the prefix would stay empty.
    if (!any || made != sessionId) {
        prefix = std::string("Session(") + FormatSessionIdText(sessionId).GetString() + "): ";
        made = sessionId;
        any = true;
    }
    return prefix;
}

VString FormatSessionLine(uint32_t sessionId, const char* text, uint32_t length)
{
    VString line(SessionLinePrefix(sessionId).c_str());
    if (text != nullptr)
        line += VString(text, int(length), kStringNormal);
    return line;
}
