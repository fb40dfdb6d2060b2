// The panel of one foreground transfer: the file moving, its progress and
// the job's, times, throughput, status and Cancel. The base keeps the
// texts and answers the operation; the widget shows them.
#pragma once

#include <QWidget>

#include <cstdint>

#include "engine/transfer/transfer_operation.h"
#include "foundation/text/vstring.h"

class ITransferProgress;
class QDialogButtonBox;
class QLabel;
class QProgressBar;

// What the view needs of the window that holds the operation.
class ITransferViewOwner {
public:
    virtual ITransferProgress* GetProgress() = 0;
    virtual FileOperationOverrides* GetOverrides() = 0;
    virtual TransferRestartParameters* GetRestartParameters() = 0;
    virtual void OnLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) = 0;
    virtual void OnTransferComplete(TransferRequest* request, uint32_t result) = 0;
    virtual void CancelOperation() = 0;

protected:
    ~ITransferViewOwner() = default;
};

class TransferViewBase : public ITransferOperationSink {
public:
    explicit TransferViewBase(ITransferViewOwner* owner) : m_owner(owner) {}
    virtual ~TransferViewBase() = default;

    void SetStatusText(const char* text) override;
    void SetStatusMessage(VReportMessageParams* message) override;
    void LogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override;
    // The statistics, at most once per wall-clock second.
    void OnProgressChanged(int flag, int unused) override;
    void OnTick() override;
    void SetWaitingForUser(bool) override {}
    // A null name leaves its text as it was.
    void SetItemNames(const char* source, const char* destination) override;
    void SetTransferType(int32_t type) override;
    // 0 (or unknown) hides the file rows, 1 a relayed file, 2 a direct
    // transfer between servers, 3 several files at once.
    void OnTransferStarted(int mode) override;
    void OnOperationComplete(TransferRequest* summary, uint32_t result, bool notStarted, uint64_t time) override;
    TransferRestartParameters* GetRestartParameters() override;
    bool HasOtherQueuedItems() override { return false; }
    FileOperationOverrides* GetOverrides() override;
    FileOperationQueueItem* GetQueueItem() override { return nullptr; }
    void ReportJobError(int32_t topic, VReportMessageParams* message) override;

    // Disables Cancel at once, then cancels the operation.
    void CancelTransfer();
    // Empties the status and both names and hides the file rows.
    virtual void Reset();

    const VString& GetStatusText() const { return m_statusText; }
    const VString& GetThroughputText() const { return m_throughputText; }

protected:
    // false: the texts into their labels.
    virtual void UpdateData(bool save) = 0;
    virtual VString ElideSource(const VString& text) = 0;
    virtual VString ElideDestination(const VString& text) = 0;
    virtual void ShowControls(bool fileInfo, bool fileBar, bool fileBytes, bool externalNotice,
                              bool concurrentNotice) = 0;
    virtual void DisableCancel() = 0;
    virtual void SetFileProgress(int percent) = 0;
    virtual void SetTotalProgress(int percent) = 0;
    // The wall clock in whole seconds.
    virtual uint32_t CurrentSecond();

    ITransferViewOwner* m_owner;
    VString m_estimateText;
    VString m_statusText;
    VString m_sourceText;
    VString m_destinationText;
    VString m_elapsedText;
    VString m_remainingText;
    VString m_throughputText;
    VString m_fileBytesText;
    VString m_totalBytesText;
    VString m_fileCountText;
    VString m_transferTypeText;
    uint32_t m_lastUpdateSecond = 0;
};

class TransferView : public QWidget, public TransferViewBase {
    Q_OBJECT
public:
    TransferView(ITransferViewOwner* owner, QWidget* parent);
    void Reset() override;

public slots:
    void OnCancelTransfer() { CancelTransfer(); }

protected:
    void UpdateData(bool save) override;
    VString ElideSource(const VString& text) override;
    VString ElideDestination(const VString& text) override;
    void ShowControls(bool fileInfo, bool fileBar, bool fileBytes, bool externalNotice,
                      bool concurrentNotice) override;
    void DisableCancel() override;
    void SetFileProgress(int percent) override;
    void SetTotalProgress(int percent) override;

private:
    QLabel* m_fileInfo[6];
    QLabel* m_concurrentWarning;
    QLabel* m_fileByteCount;
    QLabel* m_fileProgressWarning;
    QProgressBar* m_fileBar;
    QLabel* m_estimate;
    QLabel* m_elapsed;
    QLabel* m_remaining;
    QLabel* m_throughput;
    QLabel* m_fileCount;
    QLabel* m_totalBytes;
    QProgressBar* m_totalBar;
    QLabel* m_status;
    QLabel* m_type;
    QLabel* m_from;
    QLabel* m_to;
    QDialogButtonBox* m_buttons;
};
