// A synchronize without a window: a quick synchronize from the command line
// or a saved synchronize session. It runs one comparison over the profile,
// puts every item the comparison decides to transfer or delete on the
// global queue, waits for them, and tells its owner one status: the last
// non-zero status of the comparison or of a queue item.
//
//   VReportMessageParams failure;
//   std::unique_ptr<ManualSynchronize> sync(
//       ManualSynchronize::CreateFromSaved("nightly", label, sink, 0, -1, failure));
//   if (sync) sync->Start();   // sink->OnComplete(status, errors) later
#pragma once

#include <cstdint>
#include <memory>

#include "config/model/synchronize_profile.h"
#include "engine/manual/operation_output.h"
#include "engine/queue/queue_item.h"
#include "engine/synchronize/compare_operation.h"

const uint32_t kSynchronizeNotFound = 0xE13D0040;
const uint32_t kSynchronizeNotCreated = 0xE13D003C;

class IManualSynchronizeSink : public IOperationOutputSink {
public:
    virtual void OnSynchronizeStarted() = 0;
    // Once per run; the owner may stop and delete the synchronize here.
    virtual void OnComplete(uint32_t status, bool errorsReported) = 0;
    virtual void OnStatusText(const char* text) = 0;

protected:
    ~IManualSynchronizeSink() {}
};

class ManualSynchronize : public ICompareOperationSink, public IQueueItemSink {
public:
    // A ready synchronize, or null with the failure (0xE13D003C when the
    // profile has no usable first task or no comparison can be made). The
    // profile's transfer type and existing-file action become the global
    // options' (the command line's, once applied). Options: bit 1 goes to
    // the queue items, bits 2 and 3 to the comparison; 0 from the programs.
    static ManualSynchronize* CreateFromProfile(SynchronizeProfile& profile, const char* buildLabel,
                                                IManualSynchronizeSink* sink, uint32_t options,
                                                VReportMessageParams& failure);
    // The same from the saved profile of that name, its direction set to
    // `directionOverride`; 0xE13D0040 with the name when there is none.
    static ManualSynchronize* CreateFromSaved(const char* name, const char* buildLabel, IManualSynchronizeSink* sink,
                                              uint32_t options, int32_t directionOverride,
                                              VReportMessageParams& failure);
    virtual ~ManualSynchronize();
    ManualSynchronize(const ManualSynchronize&) = delete;
    ManualSynchronize& operator=(const ManualSynchronize&) = delete;

    void Start();
    // Detaches and releases the comparison and forgets the sink.
    void Stop();

    uint32_t GetId() const { return m_id; }
    bool IsBusy() const { return m_busy; }

    // ICompareOperationSink.
    void OnStatusText(const char*) override {}
    void OnStatusMessage(VReportMessageParams*) override {}
    void OnLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override;
    void OnProgress(uint32_t, uint64_t) override {}
    void OnTick() override {}
    void OnPromptDeferred(bool) override {}
    void OnItemAdded(ComparisonItem*) override {}
    void OnItemRemoved(ComparisonItem*) override {}
    void OnItemUpdated(ComparisonItem*) override {}
    void OnCompareComplete(uint32_t result, bool errorsReported) override;
    void OnRefreshComplete() override { OnCompareComplete(0, false); }
    void OnItemReady(ComparisonItem* item) override;
    void OnAllItemsQueued() override;
    void OnCompareStarted() override {}
    void OnWatchEvent(bool unmatched) override;
    void ReportMessage(int32_t topic, VReportMessageParams* message) override;

    // IQueueItemSink.
    void OnItemText(FileOperationQueueItem*, const char*) override {}
    bool ShowsItemText() const override { return false; }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                       uint32_t sessionId) override
    {
        OnLogText(traceLevel, items, count, sessionId);
    }
    void OnItemProgress(FileOperationQueueItem* item, bool, bool) override;
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

private:
    ManualSynchronize(IManualSynchronizeSink* sink, uint32_t options);
    bool Initialize(const SynchronizeProfile& profile, const char* buildLabel);
    void Message(VReportMessageParams& message);
    void StatusText(uint32_t code, const char* insert = nullptr);
    void Record(uint32_t status);
    // True when the run starts again (never with the programs' options).
    bool CheckForRestart();
    void Finish(bool errorsReported);
    void DeliverComplete();

    IManualSynchronizeSink* m_sink;
    // Level-1 lines are printed whatever the trace level.
    LogConsumerScope m_logConsumer{1};
    VUnknownPointer<CompareOperation> m_compare;
    int32_t m_firstTaskType;
    uint32_t m_id;
    uint32_t m_result;
    uint32_t m_queued;
    bool m_changed;
    bool m_busy;
    VUnknownPointer<FileOperationOverrides> m_overrides;
    uint32_t m_options;
    // The finished run's end, told from the main loop.
    VUnknownPointer<DeferredEnd> m_end;
    uint32_t m_endStatus;
    bool m_endErrors;
};
