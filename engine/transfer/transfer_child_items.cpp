// Parallel transfers: the job hands its files to child queue items and hears them finish.
#include "engine/transfer/transfer_operation_internal.h"

bool TransferOperation::CanUseChildItems()
{
    // A job's file item is one file already: it hands it to no item of its own.
    if (m_spawning || m_parentId != 0 || !m_sink || !m_sink->GetQueueItem())
        return false;
    IApp* app = GetApp();
    FileOperationQueue* queue = app ? app->GetFileOperationQueue() : nullptr;
    GlobalConfig* global = Global();
    if (!queue || !global || global->GetMaxParallelTransfers() <= 1)
        return false;
    for (uint32_t side = kSource; side <= kDestination; ++side)
        if (SideSession(side) && !SideSession(side)->AllowsParallelTransfers())
            return false;
    // A child item runs no PGP command: a job that has them keeps its files,
    // or they would go as they are.
    if (m_pgp)
        return false;
    return m_tree.GetRemainingEntryCount() > 0;
}

void TransferOperation::SwitchToChildItems()
{
    FileOperationQueue* queue = GetApp()->GetFileOperationQueue();
    queue->SetGroupLeader(m_sink->GetQueueItem());
    m_spawning = true;
    if (!m_localShelf && (SideIsLocal(kSource) || SideIsLocal(kDestination)))
        m_localShelf = VUnknownPointer<LocalConnectionShelf>(new LocalConnectionShelf);
    m_sink->OnTransferStarted(3);
}

bool TransferOperation::SpawnChildItem()
{
    FileOperationQueue* queue = GetApp()->GetFileOperationQueue();
    FileOperationQueueItem* parentItem = m_sink->GetQueueItem();
    VUnknownPointer<FileOperationQueueItem> child(
        new FileOperationQueueItem(this, m_directorySink, m_sink->GetOverrides()));
    VUnknownPointer<FileAttributes> source(new FileAttributes(*m_item));
    source->SetParentPath(m_sourceFolder.GetString(), -1);
    VUnknownPointer<FileAttributes> destination(new FileAttributes);
    destination->SetName(m_destinationName.GetString());
    destination->SetParentPath(m_destinationFolder.GetString(), -1);
    destination->SetAttributeBits(FileAttributes::kRegularFile);
    // The two entries are made for the request alone: they go in as they
    // are rather than as copies.
    std::unique_ptr<TransferRequest> request(
        new TransferRequest(m_sourceId, FileObjectList(), m_destinationId, FileObjectList(), m_move));
    request->sourceItems.emplace_back(source.Detach());
    request->destinationItems.emplace_back(destination.Detach());
    request->parentId = m_id;
    request->transferMode = m_transferType;
    request->automaticDefault = m_automaticDefault;
    request->typeForAllFiles = m_typeForAll;
    // The job has decided this file already: a start at 0 overwrites (a
    // prompt's answer is turned into resume only for a reconnect of the job's
    // own transfer), an offset resumes.
    request->existingFileAction = m_startOffset != 0 ? kActionResume : kActionOverwrite;
    request->jobKind = 0;
    request->filter = m_filter;
    request->temporaryName = m_temporaryName;
    request->temporarySuffix = m_temporarySuffix;
    request->localShelf = m_localShelf;
    child->SetTransferRequest(request.release());
    child->SetOwnerContext(reinterpret_cast<void*>(intptr_t(m_itemIndex)));
    m_childLevels[child.Get()] = std::make_pair(m_depth, m_itemIndex);
    if (m_childrenOutstanding == 0)
        ResetRateWindow();
    ++m_childrenOutstanding;
    m_children.push_back(child);
    if (parentItem)
        queue->AddChild(parentItem, child);
    else
        queue->Add(child);
    queue->Start();
    m_item.Reset();
    return true;
}

void TransferOperation::OnItemText(FileOperationQueueItem*, const char* text)
{
    if (m_sink && text)
        m_sink->SetStatusText(text);
}

void TransferOperation::OnItemStatus(FileOperationQueueItem*, VReportMessageParams* status)
{
    if (m_sink && status)
        m_sink->ReportJobError(kTopicJob, status);
}

void TransferOperation::OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                      uint32_t sessionId)
{
    if (m_sink)
        m_sink->LogText(traceLevel, items, count, sessionId);
}

void TransferOperation::OnItemProgress(FileOperationQueueItem*, bool, bool)
{
    if (m_sink)
        m_sink->OnProgressChanged(1, 0);
}

// A child item's question is the job's.
uintptr_t TransferOperation::QueryItem(bool waiting)
{
    if (m_sink)
        m_sink->SetWaitingForUser(waiting);
    return 0;
}

void TransferOperation::OnItemFinished(FileOperationQueueItem* item, uint32_t status)
{
    VUnknownPointer<TransferOperation> hold = AddRefPointer(this);
    if (m_childrenOutstanding)
        --m_childrenOutstanding;
    auto found = m_childLevels.find(item);
    std::pair<int, int> where = found != m_childLevels.end() ? found->second : std::make_pair(-1, -1);
    if (found != m_childLevels.end())
        m_childLevels.erase(found);
    // Held to the end: the list may have the item's last reference.
    VUnknownPointer<FileOperationQueueItem> finished;
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->Get() == item) {
            finished = std::move(*it);
            m_children.erase(it);
            break;
        }
    if (status != 0 && status != kEngineCancelled) {
        RecordResult(m_jobResult, kEngineFailureReported);
        ++m_errorCount;
    }
    // A file that arrived counts also when the job is ending or cancelled:
    // the restart record must not name it (a moved file's source is gone).
    if (status == 0) {
        if (where.first >= 0)
            m_tree.SetEntryState(where.first, where.second, kEntryDone);
        ++m_filesTransferred;
        TransferRequest* request = item->GetTransferRequest();
        if (request && !request->sourceItems.empty())
            m_completedBytes += request->sourceItems[0]->GetSize();
        if (m_sink)
            m_sink->OnProgressChanged(1, 0);
    }
    if (m_finishing) {
        if (m_childrenOutstanding == 0)
            PostFinish();
        return;
    }
    if (m_cancelled) {
        AdvanceClosure();
        return;
    }
    if (status != 0 && status != kEngineCancelled) {
        // The item's own lines name what it knows (a partial file left, the
        // server's reason); only an item without them gets its status's text.
        for (const std::string& line : item->GetSummaryLines()) {
            ++m_summaryCount;
            m_summaryLines.push_back(line);
        }
        if (item->GetSummaryLines().empty()) {
            TransferRequest* request = item->GetTransferRequest();
            VString name = request && !request->sourceItems.empty()
                               ? VString(request->sourceItems[0]->GetName())
                               : VString();
            ++m_summaryCount;
            VReportMessageParams entry(kMsgSummaryEntry);
            entry.AddArgument(name.GetString());
            entry.AddArgument(ResultText(status).GetString());
            m_summaryLines.push_back(entry.GetOneLineTextTrimmed());
        }
        if (where.first >= 0)
            m_tree.SetEntryState(where.first, where.second, kEntryDone);
    }
    if (m_waitingForSlot) {
        BeginFile();
        return;
    }
    if (m_waitingForChildren) {
        m_waitingForChildren = false;
        m_helper->Post(TransferOperationHelper::kNextItem);
    }
}

void TransferOperation::OnQueueSlotFree()
{
    if (m_waitingForSlot && !m_cancelled && !m_finishing)
        m_helper->Post(TransferOperationHelper::kBeginFile);
}
