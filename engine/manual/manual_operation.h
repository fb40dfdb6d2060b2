// A transfer, move, delete, rename, listing or change of permissions given
// on a command line. One item per source group opens the sessions it needs
// (saved, or made from a URL), becomes one item of the global operation
// queue, and disconnects when that ends; the operation then tells its owner
// one status for the whole run: the last non-zero status any item reported.
// No window and no questions of its own; everything on the main thread.
//
//   std::unique_ptr<ManualOperation> op;
//   uint32_t status = ManualOperation::Create(command, sink, id, label, op);
//   if (status == 0) op->Start();   // sink->OnComplete(result) later
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/manual/manual_command.h"
#include "engine/manual/operation_output.h"
#include "engine/queue/queue_item.h"

class ManualOperationItem;

// Statuses of the operation.
const uint32_t kManualNoMoreGroups = 0xE0000012;
const uint32_t kManualSessionFailed = 0xE000001C;
const uint32_t kManualClosedBeforeTransfer = 0xE13D0042;
const uint32_t kManualBadPath = 0xE10C0005;

class IManualOperationSink : public IOperationOutputSink {
public:
    // Once, after the last item; the owner may delete the operation here.
    virtual void OnComplete(uint32_t status) = 0;

protected:
    ~IManualOperationSink() {}
};

class ManualOperation final : public IQueueItemSink {
public:
    // 0 and the operation; otherwise a status and no operation (0xE000001C
    // when a session cannot be opened: its reason was printed). The sink is
    // not referenced and must outlive the operation.
    static uint32_t Create(const ManualCommand& command, IManualOperationSink* sink, uint32_t operationId,
                           const char* buildLabel, std::unique_ptr<ManualOperation>& out);
    ~ManualOperation();
    ManualOperation(const ManualOperation&) = delete;
    ManualOperation& operator=(const ManualOperation&) = delete;

    // Connects every item; always true.
    bool Start();

    uint32_t GetId() const { return m_id; }
    uint32_t GetResult() const { return m_result; }
    size_t GetItemCount() const { return m_items.size(); }

    // IQueueItemSink.
    void OnItemText(FileOperationQueueItem*, const char*) override {}
    bool ShowsItemText() const override { return false; }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                       uint32_t sessionId) override;
    void OnItemProgress(FileOperationQueueItem* item, bool, bool) override;
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

private:
    friend class ManualOperationItem;

    ManualOperation(IManualOperationSink* sink, uint32_t operationId);
    uint32_t Initialize(const ManualCommand& command, const char* buildLabel);
    uint32_t BuildItem(const ManualCommand& command, size_t index, std::unique_ptr<ManualOperationItem>& out);

    void OnItemConnected(ManualOperationItem* item, uint32_t status);
    void OnItemDone(ManualOperationItem* item, uint32_t status);
    void DeliverComplete();
    void Record(uint32_t status);
    void StartQueue();
    void Message(VReportMessageParams& message);
    // Each line as "Session(id): line", printed from `level` on.
    void SessionOutput(uint32_t level, const LogTextItem* items, unsigned int count, uint32_t sessionId);

    IManualOperationSink* m_sink;
    // Level-1 lines are printed whatever the trace level.
    LogConsumerScope m_logConsumer{1};
    std::vector<std::unique_ptr<ManualOperationItem>> m_items;
    VUnknownPointer<FileOperationOverrides> m_overrides;
    uint32_t m_id;
    uint32_t m_result;
    uint32_t m_queued;
    uint32_t m_finished;
    bool m_completing;
    VUnknownPointer<DeferredEnd> m_end;
};
