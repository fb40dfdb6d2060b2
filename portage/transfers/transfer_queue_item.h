// One row of the transfer queue: a transfer request run by the
// application's operation queue, with the texts and times its columns show.
// A run cancelled after some bytes continues the partial file when it is
// run again.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

#include "engine/queue/queue_item.h"
#include "foundation/text/vstring.h"

class TransferQueueItem : public FileOperationQueueItem {
public:
    // The request is copied; the overrides are the job's, shared by every
    // item of one queued transfer. The request needs a source and a
    // destination item (the view checks).
    TransferQueueItem(IQueueItemSink* sink, const TransferRequest& request, FileOperationOverrides* overrides,
                      uint32_t windowId);
    ~TransferQueueItem() override;

    const VString& GetSourceText() const { return m_sourceText; }
    const VString& GetDestinationText() const { return m_destinationText; }
    const VString& GetStatusText() const { return m_statusText; }
    void SetStatusText(const char* text) { m_statusText = text ? text : ""; }
    bool IsFinished() const { return m_finished; }
    bool WillResume() const { return m_resume; }
    uint32_t GetWindowId() const { return m_windowId; }
    // The bytes the last run moved itself (a resumed run does not count
    // what an earlier run wrote).
    uint64_t GetLastRunBytes() const { return m_lastRunBytes; }

    // True once per wall-clock second: progress reports in between are
    // dropped.
    bool TakeProgressTurn();

    // Column texts; the operation's figures are empty while none runs.
    VString GetSizeText(int style) const;
    VString GetBytesText(int style) const;
    VString GetPercentText() const;
    VString GetElapsedText() const;
    VString GetTimeLeftText() const;
    VString GetSpeedText() const;
    VString GetStartTimeText(bool seconds) const;
    // Only after a run that ended with success.
    VString GetFinishTimeText(bool seconds) const;

    bool Start() override;
    // A question's time is left out of the run's elapsed time.
    void OnWaitingForUser(bool waiting) override;
    // Rows run one after another; a drain tick each would pace the queue.
    bool DeliversPromptly() const override { return true; }
    void DeliverCompletion(uint32_t status, bool retryAllowed, uint64_t time) override;

private:
    void AddSessionUses(int delta);
    uint64_t StartingBytes() const;
    // The run's time so far, without the time its questions were open.
    std::chrono::milliseconds RunTime() const;
    // A run that stopped unfinished, and that this item will not resume on
    // its next run, leaves its restart record with the remote session for
    // the resume prompt of its next connection; a later success takes it
    // back.
    // Why the job failed, in its own words; empty when it gave none.
    VString FailureReason();
    void HandRestartRecordToSession(uint32_t status);

    uint32_t m_windowId;
    VString m_sourceText;
    VString m_destinationText;
    VString m_statusText;
    uint64_t m_size = 0;
    time_t m_startTime;
    time_t m_finishTime;
    bool m_finished = false;
    bool m_resume = false;
    time_t m_lastProgressSecond = 0;
    std::chrono::steady_clock::time_point m_runStart;
    std::chrono::steady_clock::duration m_waited{};
    std::chrono::steady_clock::time_point m_waitStart;
    int m_waiting = 0;
    // The last run has ended: its figures are final.
    bool m_ended = false;
    std::chrono::milliseconds m_runTime{};
    uint64_t m_runStartBytes = 0;
    uint64_t m_lastRunBytes = 0;
    bool m_handedRecord = false;
};
