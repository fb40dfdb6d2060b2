// The PGP step: the configured command run on a file after it arrived or before it is sent.
#include "engine/transfer/transfer_operation_internal.h"

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "engine/transfer/transfer_names.h"
#include "foundation/runtime/dispatcher.h"

void TransferOperation::RunPgpCommand(const char* input, const char* output)
{
    VEncryptedString stored;
    stored.SetEncryptedText(m_pgpCommand.c_str());
    VString command = DecryptWithConfigPassphrase(stored);
    VString line;
    line.MakeSecure();
    VReportMessageParams executing(kMsgPgpExecuting);
    LogToSessions(executing, kLogTextEngine, 1);
    std::unique_ptr<VThreadedCommand::CompletionInfo> info(new VThreadedCommand::CompletionInfo);
    info->dispatcher = AddRefPointer<IDeferredProcedureDispatcher>(GetDeferredProcedureDispatcher());
    info->sink = AddRefPointer<IThreadedCommandSink>(this);
    m_command = VUnknownPointer<VThreadedCommand>(new VThreadedCommand(GetDeferredProcedureDispatcher(), nullptr));
    if (!BuildPgpCommandLine(command.GetString(), input, output, line)) {
        // Never run an empty command: it would succeed without output.
        info->status = 0x7F00;
        info->cancelled = false;
        info->command = m_command;
        OnCommandComplete(info.release());
        return;
    }
    VUnknownPointer<VThreadedCommand> running = m_command;
    running->Run(line.GetString(), info.release());
}

void TransferOperation::OnCommandComplete(VThreadedCommand::CompletionInfo* info)
{
    std::unique_ptr<VThreadedCommand::CompletionInfo> holder(info);
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    m_command.Reset();
    uint32_t side = kSource;
    if (IsDownload()) {
        m_destinationState = kFileClosed;
        side = kDestination;
    } else {
        m_sourceState = kFileIdle;
    }
    if (info->cancelled || m_cancelled || m_connectionLost) {
        VReportMessageParams line(kMsgPgpTerminated);
        LogMessage(side, line, 6);
        OnCloseFileComplete(side, 0);
        return;
    }
    if (m_finishing)
        return;
    if (info->status != 0) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
        VReportMessageParams line(kMsgPgpFailed);
        line.AddFormattedArgument("%1!d!", uint32_t(info->status));
        LogMessage(side, line, 6);
        m_jobError = line;
        PostFinish();
        return;
    }
    m_pgpDone = true;
    VReportMessageParams line(kMsgPgpSucceeded);
    LogMessage(side, line, kLogTextEngine);
    if (IsUpload()) {
        AnnounceOpen();
        return;
    }
    SetFileAttributes(true);
}
