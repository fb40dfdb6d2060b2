// Transfers put on the application's operation queue while the transfer
// queue window is shown: one queue item per request, whose end is passed
// to the documents and, once nothing is outstanding, sounded. It stands in
// for the queue window's list, which shows the same items.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/queue/queue_item.h"
#include "portage/core/gui_app_base.h"

class QueuedTransfers : public ITransferQueueView, public IQueueItemSink {
public:
    explicit QueuedTransfers(GuiAppBase* app) : m_app(app) {}
    // Items still queued lose this sink.
    ~QueuedTransfers() override;

    void QueueTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                       FileSystemDocumentBase* target, const FileObjectList& targetItems,
                       const TransferOptions& options, uint32_t windowId) override;
    int32_t CountItemsUsingSession(uint32_t sessionId) const override;
    bool IsBusy() const { return m_outstanding != 0; }

    void OnItemText(FileOperationQueueItem*, const char*) override {}
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override { m_app->BeginBusy(); }
    void OnTransferEnd() override { m_app->EndBusy(); }
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

private:
    GuiAppBase* m_app;
    int32_t m_outstanding = 0;
    // The items not finished yet (no reference: the queue holds them).
    std::vector<FileOperationQueueItem*> m_items;
    uint32_t m_lastFailure = 0;
};
