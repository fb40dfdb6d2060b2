// The window logic of a settings import or export: the run goes on a worker
// thread while the main thread shows its report lines, asks for the
// passphrase of an imported file and keeps the window alive. The dialog
// cannot be closed until the run has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "config/model/settings_transfer.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class ConfigPassphraseHolder;
class VEncryptedString;

const uint32_t kMessageImportSettingsTitle = 0x61380070u;   // "Import Settings"
const uint32_t kMessageExportSettingsTitle = 0x61380071u;   // "Export Settings"
const uint32_t kMessageImportingFrom = 0x6138007Au;          // "Importing from %1"
const uint32_t kMessageExportingTo = 0x6138007Bu;            // "Exporting to %1"

// The import passphrase dialog: false for Cancel; otherwise `use` is the
// user's choice, and when set the passphrase is written into the holder.
using ImportPassphraseDialogFn = bool (*)(const VEncryptedString& sample, bool& use, ConfigPassphraseHolder& holder);
// Null puts back the default, which answers Cancel.
void SetImportPassphraseDialog(ImportPassphraseDialogFn dialog);
bool RunImportPassphraseDialog(const VEncryptedString& sample, bool& use, ConfigPassphraseHolder& holder);

// What the worker runs; ExecuteSettingsImportExport unless a test gives another.
using SettingsRunFn = std::function<int(const VString& path, int direction, const SettingsFilter& filter,
                                        const VString& configFolder, bool personalDataSeparate,
                                        IImportExportSink* sink)>;

class ImportExportExecutionDialogBase : public VDialog, public IImportExportSink, public CommonUI::VNotificationSink {
    Q_OBJECT
public:
    // On the main thread. `applicationSink` (not owned, may be null) gets
    // what the dialog does not handle itself, on the main thread.
    ImportExportExecutionDialogBase(bool isImport, const VString& path, uint32_t sectionMask,
                                    const VString& configFolder, bool personalDataSeparate,
                                    IImportExportSink* applicationSink, QWidget* parent);
    // Answers a waiting passphrase request (holder unchanged) and waits for
    // the run before anything goes.
    ~ImportExportExecutionDialogBase() override;

    VString GetTitle() const;
    VString GetFileLabel() const;
    // Starts the run; a second call starts nothing.
    void Execute();
    // 0 until the run ends, then 0 for success and 255 for failure.
    int GetResult() const { return result_; }
    bool HasEnded() const { return ended_; }
    // Close: 1 after success, 2 after failure. Nothing while the run goes on.
    void OnClose();

    void SetRunFunction(SettingsRunFn run) { run_ = std::move(run); }

    // The run's callbacks, on the worker.
    void ReportMessage(int32_t topic, IReportMessageParams& message) override;
    bool PromptImportPassphrase(const VEncryptedString& sample, ConfigPassphraseHolder& holder) override;

    int OnNotification(int code, int wparam, intptr_t lparam) override;

    // Escape and the window's close button come here: refused while the
    // run goes on, afterwards the same as Close.
    void reject() override;

protected:
    // The toolkit half, on the main thread.
    virtual void AppendReportLine(IReportMessageParams& message) = 0;
    virtual void EnableClose() = 0;

    // Worker side: runs `call` on the main thread and waits for it. False,
    // running nothing, once the dialog is going away.
    bool RunOnMainThread(std::function<void()> call);

private:
    enum { kNotifyReportLine = 1, kNotifyRunEnded = 2, kNotifyMainThreadCall = 3 };

    // What the worker is given: it calls the dialog without going through
    // the dialog's own virtual table, which the destructors of the toolkit
    // half rewrite while the destructor here still waits for the run.
    class WorkerSink : public IImportExportSink {
    public:
        explicit WorkerSink(ImportExportExecutionDialogBase& owner) : owner_(owner) {}
        void ReportMessage(int32_t topic, IReportMessageParams& message) override
        {
            owner_.QueueReportLine(topic, message);
        }
        bool PromptImportPassphrase(const VEncryptedString& sample, ConfigPassphraseHolder& holder) override
        {
            return owner_.RequestPassphrase(sample, holder);
        }

    private:
        ImportExportExecutionDialogBase& owner_;
    };

    void QueueReportLine(int32_t topic, IReportMessageParams& message);
    bool RequestPassphrase(const VEncryptedString& sample, ConfigPassphraseHolder& holder);

    void RunPendingCall();
    void ShowQueuedLines();

    bool isImport_;
    VString path_;
    uint32_t sectionMask_;
    VString configFolder_;
    bool personalDataSeparate_;
    IImportExportSink* applicationSink_;
    SettingsRunFn run_;
    int result_ = 0;
    std::atomic<int> runResult_{0};
    bool started_ = false;
    bool ended_ = false;
    bool ending_ = false;
    WorkerSink workerSink_{*this};
    std::thread worker_;

    // Posted lines wait here until the main thread shows them; what is left
    // goes with the dialog.
    std::mutex linesLock_;
    std::deque<VUnknownPointer<VReportMessageParams>> lines_;

    // The one main-thread call the worker may be waiting for.
    std::mutex callLock_;
    std::condition_variable callDone_;
    std::function<void()> pendingCall_;
    bool callFinished_ = true;
    bool closing_ = false;
};
