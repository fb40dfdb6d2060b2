// The SFTP tab's transfer operations and the queue that runs them one at a
// time, in the order they were added.
//
// An operation reports exactly one of OnComplete, OnFailed and OnCancelled
// to its sink and then calls ITransferQueue::Remove (itself).
#pragma once

#include <cstdint>
#include <deque>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

class ITransferQueue;
class ITransferOperationSink;

class ITransferOperation : public IUnknown {
public:
    virtual void SetSink(ITransferOperationSink* sink) = 0;
    // Called by the queue just before Start.
    virtual void SetQueue(ITransferQueue* queue) = 0;
    virtual void SetMessage(const VReportMessageParams& message) = 0;
    virtual void Start() = 0;
    // The operation still reports an outcome.
    virtual void Cancel() = 0;
    virtual uint64_t GetBytesDone() = 0;
    virtual uint64_t GetBytesTotal() = 0;
    virtual VString GetName() = 0;
    // False without a template; otherwise a new message the caller releases.
    virtual bool GetStatusMessage(IReportMessageParams** message) = 0;
};

class ITransferOperationSink : public IUnknown {
public:
    virtual void OnComplete(ITransferOperation* operation) = 0;
    virtual void OnProgress(ITransferOperation* operation, uint64_t done, uint64_t total) = 0;
    virtual void OnWarning(ITransferOperation* operation, IReportMessageParams* message) = 0;
    virtual void OnFailed(ITransferOperation* operation, IReportMessageParams* error) = 0;
    virtual void OnCancelled(ITransferOperation* operation) = 0;
};

// The queue's owner; not reference counted.
class ITransferQueueSink {
public:
    virtual ~ITransferQueueSink() {}
    virtual void OnQueueIdle() = 0;
    // The owner gives the operation its sink here.
    virtual void OnOperationStarting(ITransferOperation* operation) = 0;
};

class ITransferQueue : public IUnknown {
public:
    virtual void Hold() = 0;
    virtual void Resume() = 0;
    virtual void Add(ITransferOperation* operation) = 0;
    // The operation is over; the next one starts.
    virtual void Remove(ITransferOperation* operation) = 0;
    virtual void CancelAll(bool notify) = 0;
    virtual void CancelCurrent(bool notify) = 0;
    // Must be set before the first Add.
    virtual void SetSink(ITransferQueueSink* sink) = 0;
    virtual bool IsIdle() = 0;
};

class TransferQueue : public VUnknown<ITransferQueue> {
public:
    TransferQueue();
    ~TransferQueue() override;
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    void Hold() override;
    void Resume() override;
    void Add(ITransferOperation* operation) override;
    void Remove(ITransferOperation* operation) override;
    void CancelAll(bool notify) override;
    void CancelCurrent(bool notify) override;
    void SetSink(ITransferQueueSink* sink) override;
    bool IsIdle() override;

private:
    void RunNext();

    VUnknownPointer<VCriticalSection> m_lock;
    ITransferQueueSink* m_sink;
    std::deque<VUnknownPointer<ITransferOperation>> m_pending;
    VUnknownPointer<ITransferOperation> m_running;
    int32_t m_holdCount;
    bool m_active;
};

// Recorded once per operation: the first failure wins.
inline void KeepFirstError(VUnknownPointer<IReportMessageParams>& first, IReportMessageParams* error)
{
    if (!first && error && error->GetCode() != 0)
        first = CopyReportMessage(error);
}

inline bool IsFailure(IReportMessageParams* result) { return result && result->GetCode() != 0; }

// An operation's one outcome: cancelled, else failed with `error`, else
// complete; then its queue may start the next. Either may be null.
inline void ReportOutcome(ITransferOperation* operation, ITransferOperationSink* sink, ITransferQueue* queue,
                          bool cancelled, IReportMessageParams* error)
{
    if (sink) {
        if (cancelled)
            sink->OnCancelled(operation);
        else if (IsFailure(error))
            sink->OnFailed(operation, error);
        else
            sink->OnComplete(operation);
    }
    if (queue)
        queue->Remove(operation);
}
