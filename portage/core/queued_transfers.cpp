/*
 * Puts transfers on the application's queue and follows them to their end as the sink of each
 * item. QueueTransfer counts an item and remembers it, and OnItemFinished undoes both, informs the
 * application and plays one sound when the count returns to zero. The destructor cancels what is
 * still owned, since the queue would otherwise hold items pointing at a destroyed sink.
 */
#include "portage/core/queued_transfers.h"

#include <algorithm>

#include "config/model/global_config.h"
#include "engine/queue/file_operation_queue.h"

QueuedTransfers::~QueuedTransfers()
{
    if (m_outstanding == 0)
        return;
    if (FileOperationQueue* queue = m_app->GetFileOperationQueue())
        queue->CancelOwnedItems(this, true);
}

void QueuedTransfers::QueueTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                                    FileSystemDocumentBase* target, const FileObjectList& targetItems,
                                    const TransferOptions& options, uint32_t)
{
    FileOperationQueue* queue = m_app->GetFileOperationQueue();
    if (queue == nullptr)
        return;
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(this, nullptr, overrides));
    item->SetTransferRequest(
        GuiAppBase::NewTransferRequest(source, sourceItems, target, targetItems, options).release());
    // Counted and listed before the queue starts, so that a finish reported early still finds its
    // entry.
    ++m_outstanding;
    m_items.push_back(item.Get());
    queue->Add(item);
    queue->Start();
}

int32_t QueuedTransfers::CountItemsUsingSession(uint32_t sessionId) const
{
    int32_t count = 0;
    for (FileOperationQueueItem* item : m_items) {
        const TransferRequest* request = item->GetTransferRequest();
        // Session 0 matches nothing, and a transfer with the same session on both sides counts
        // once.
        if (request && sessionId != 0 &&
            (request->sourceSessionId == sessionId || request->destinationSessionId == sessionId))
            count++;
    }
    return count;
}

void QueuedTransfers::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    if (m_outstanding > 0)
        --m_outstanding;
    // Removed before the application is told, so a session count taken from there on leaves this
    // item out.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    // The latest failure of the batch is kept: statuses 0, 5, 0 end with the sound for 5, and the
    // next batch starts again from 0.
    if (status != 0)
        m_lastFailure = status;
    // With others still running, the windows may wait for the last one.
    bool refresh = m_outstanding == 0 || !::GetGlobalConfig()->GetFlag("Refresh After All Transfers Complete");
    m_app->ProcessTransferCompletion(item->GetTransferRequest(), status, refresh);
    if (m_outstanding == 0) {
        m_app->PlayTransferResultSound(m_lastFailure);
        m_lastFailure = 0;
    }
}
