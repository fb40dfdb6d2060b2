// The window of one foreground transfer: it holds the transfer operation
// with its view as the operation's sink, refuses to close while the
// transfer runs (closing cancels it), and when the transfer ends tells its
// sink, lowers the busy count, brings the destination's window forward and
// closes itself.
#pragma once


#include <cstdint>
#include <memory>

#include "portage/core/gui_app_base.h"
#include "portage/frames/child_frame.h"
#include "portage/transfers/transfer_view.h"

class OperationProgress;

// What the window asks of the application.
class ITransferWindowHost {
public:
    virtual void AddBusyTransfer() = 0;
    virtual void ReleaseBusyTransfer() = 0;
    // The window of the side a transfer ended on (0: the local side) comes
    // to the front, when it is still open.
    virtual void ActivateDocumentWindow(uint32_t sessionId) = 0;
    virtual void OnOperationLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                    int32_t documentId, uint32_t sessionId) = 0;
    // Windows shown as tabs are never placed.
    virtual bool IsTabbedView() = 0;

protected:
    ~ITransferWindowHost() = default;
};

class TransferFrame : public ChildFrame, public ITransferViewOwner, public TransferWindow {
    Q_OBJECT
public:
    // Deletes itself when closed. A window in the main window's document
    // area when `frameHost` is given, else a window of its own.
    TransferFrame(ITransferFrameSink* sink, int32_t documentId, ITransferWindowHost* host, ChildFrameHost* frameHost);
    ~TransferFrame() override;

    // Shows the window at the saved "Transfer Window Placement" when its
    // corner lies inside the parent area, else at (0, 0).
    bool ShowChild() override;
    void Activate() override;
    bool IsLocalWindow() const override { return false; }
    void OnInitialUpdate() override {}
    // Creates and starts the operation; the title names its session. False
    // when it cannot start (the creator then deletes the window).
    bool StartTransfer(const TransferRequest& request);
    bool StartTransfer(const TransferRequest& request, void*) override { return StartTransfer(request); }
    // True when no transfer runs; otherwise cancels it and answers false.
    bool CanClose();
    bool IsRunning() const { return m_running; }
    TransferView* GetView() const { return m_view; }
    TransferOperation* GetOperation() const { return m_operation.Get(); }
    // The view's statistics come from here instead of the operation (tests).
    void SetProgress(ITransferProgress* progress) { m_progressOverride = progress; }

    ITransferProgress* GetProgress() override;
    FileOperationOverrides* GetOverrides() override { return m_overrides.Get(); }
    // The record of the operation's session: an interrupted transfer can be
    // taken up again from it.
    TransferRestartParameters* GetRestartParameters() override
    {
        return m_operation ? m_operation->GetSessionRestartParameters() : nullptr;
    }
    void OnLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override;
    void OnTransferComplete(TransferRequest* request, uint32_t result) override;
    void CancelOperation() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SaveWindowPlacement();

    VUnknownPointer<TransferOperation> m_operation;
    std::unique_ptr<OperationProgress> m_progress;
    ITransferProgress* m_progressOverride = nullptr;
    bool m_running = true;
    // The application's busy count this window raised, lowered once.
    bool m_busy = false;
    ITransferFrameSink* m_sink;
    VUnknownPointer<FileOperationOverrides> m_overrides;
    int32_t m_documentId;
    ITransferWindowHost* m_host;
    TransferView* m_view;
};
