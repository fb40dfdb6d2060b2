#include "options/dialogs/import_export_execution.h"

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"

namespace {

bool CancelImportPassphrase(const VEncryptedString&, bool& use, ConfigPassphraseHolder&)
{
    use = false;
    return false;
}

ImportPassphraseDialogFn g_passphraseDialog = CancelImportPassphrase;

VString OneLineMessage(uint32_t code, const VString* argument)
{
    VReportMessageParams message(code);
    if (argument)
        message.AddTextArgument(argument->GetString());
    return VString(message.GetOneLineTextTrimmed());
}

}  // namespace

void SetImportPassphraseDialog(ImportPassphraseDialogFn dialog)
{
    g_passphraseDialog = dialog ? dialog : CancelImportPassphrase;
}

bool RunImportPassphraseDialog(const VEncryptedString& sample, bool& use, ConfigPassphraseHolder& holder)
{
    return g_passphraseDialog(sample, use, holder);
}

ImportExportExecutionDialogBase::ImportExportExecutionDialogBase(bool isImport, const VString& path,
                                                                 uint32_t sectionMask, const VString& configFolder,
                                                                 bool personalDataSeparate,
                                                                 IImportExportSink* applicationSink, QWidget* parent)
    : VDialog(parent),
      isImport_(isImport),
      path_(path),
      sectionMask_(sectionMask),
      configFolder_(configFolder),
      personalDataSeparate_(personalDataSeparate),
      applicationSink_(applicationSink),
      run_(ExecuteSettingsImportExport)
{
    Create();
}

ImportExportExecutionDialogBase::~ImportExportExecutionDialogBase()
{
    {
        std::lock_guard<std::mutex> lock(callLock_);
        closing_ = true;
        pendingCall_ = nullptr;
        callFinished_ = true;
    }
    callDone_.notify_all();
    if (worker_.joinable())
        worker_.join();
    Shutdown();
}

VString ImportExportExecutionDialogBase::GetTitle() const
{
    return OneLineMessage(isImport_ ? kMessageImportSettingsTitle : kMessageExportSettingsTitle, nullptr);
}

VString ImportExportExecutionDialogBase::GetFileLabel() const
{
    return OneLineMessage(isImport_ ? kMessageImportingFrom : kMessageExportingTo, &path_);
}

void ImportExportExecutionDialogBase::Execute()
{
    if (started_)
        return;
    started_ = true;
    worker_ = std::thread([this] {
        int result = run_(path_, isImport_ ? kSettingsImport : kSettingsExport, SettingsFilterFromFlags(sectionMask_),
                          configFolder_, personalDataSeparate_, &workerSink_);
        runResult_.store(result);
        PostNotification(kNotifyRunEnded, 0, 0);
    });
}

void ImportExportExecutionDialogBase::OnClose()
{
    if (!ended_)
        return;
    ending_ = true;
    EndDialog(result_ == 0 ? kResultOk : kResultCancel);
    ending_ = false;
}

void ImportExportExecutionDialogBase::reject()
{
    if (ending_) {
        VDialog::reject();
        return;
    }
    // The worker calls back into the dialog until it has ended.
    OnClose();
}

void ImportExportExecutionDialogBase::ReportMessage(int32_t topic, IReportMessageParams& message)
{
    QueueReportLine(topic, message);
}

bool ImportExportExecutionDialogBase::PromptImportPassphrase(const VEncryptedString& sample,
                                                             ConfigPassphraseHolder& holder)
{
    return RequestPassphrase(sample, holder);
}

void ImportExportExecutionDialogBase::QueueReportLine(int32_t topic, IReportMessageParams& message)
{
    VUnknownPointer<VReportMessageParams> copy(new VReportMessageParams());
    copy->CopyFrom(&message);
    copy->SetTopic(topic);
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(linesLock_);
        wasEmpty = lines_.empty();
        lines_.push_back(std::move(copy));
    }
    // One notice serves every line queued before it is handled.
    if (wasEmpty)
        PostNotification(kNotifyReportLine, 0, 0);
}

bool ImportExportExecutionDialogBase::RequestPassphrase(const VEncryptedString& sample,
                                                        ConfigPassphraseHolder& holder)
{
    VEncryptedString copy(sample);
    ConfigPassphraseHolder* target = &holder;
    RunOnMainThread([copy, target] {
        bool use = false;
        RunImportPassphraseDialog(copy, use, *target);
    });
    // Cancelling does not stop the run: it goes on with what the holder has.
    return true;
}

bool ImportExportExecutionDialogBase::RunOnMainThread(std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> lock(callLock_);
        if (closing_)
            return false;
        pendingCall_ = std::move(call);
        callFinished_ = false;
    }
    PostNotification(kNotifyMainThreadCall, 0, 0);
    std::unique_lock<std::mutex> lock(callLock_);
    callDone_.wait(lock, [this] { return callFinished_; });
    return true;
}

void ImportExportExecutionDialogBase::RunPendingCall()
{
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(callLock_);
        call.swap(pendingCall_);
    }
    if (!call)
        return;
    call();
    {
        std::lock_guard<std::mutex> lock(callLock_);
        callFinished_ = true;
    }
    callDone_.notify_all();
}

void ImportExportExecutionDialogBase::ShowQueuedLines()
{
    for (;;) {
        VUnknownPointer<VReportMessageParams> line;
        {
            std::lock_guard<std::mutex> lock(linesLock_);
            if (lines_.empty())
                return;
            line = std::move(lines_.front());
            lines_.pop_front();
        }
        AppendReportLine(*line);
    }
}

int ImportExportExecutionDialogBase::OnNotification(int code, int, intptr_t)
{
    switch (code) {
    case kNotifyReportLine:
        ShowQueuedLines();
        break;
    case kNotifyRunEnded:
        result_ = runResult_.load();
        ended_ = true;
        EnableClose();
        break;
    case kNotifyMainThreadCall:
        RunPendingCall();
        break;
    default:
        break;
    }
    return 0;
}
