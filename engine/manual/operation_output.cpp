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
    if (!app || !app->GetVersionString(version))
        return false;
    message.Reset(kVersionMessage);
    message.AddArgument(app->GetProgramName().GetString());
    message.AddArgument(version.GetString());
    message.AddArgument(buildLabel ? buildLabel : "");
    return true;
}

VString FormatSessionLine(uint32_t sessionId, const char* text, uint32_t length)
{
    VString line = VString("Session(") + FormatSessionIdText(sessionId) + "): ";
    if (text != nullptr)
        line += VString(text, int(length), kStringNormal);
    return line;
}
