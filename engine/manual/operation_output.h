// How command-line operations and synchronizes talk to their owner: their
// messages and the log lines of their connections and queue items, which
// the owner prints (the console form) or logs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/helper_base.h"
#include "engine/base/log_text.h"
#include "foundation/reports/report_message.h"

class FileOperationQueueItem;
class TransferOperation;

// Every message of a command-line operation goes with these.
const uint32_t kManualMessageLevel = 9;
const uint32_t kManualMessageLineLevel = 1;

class IOperationOutputSink {
public:
    // One message to print as one line (kind 4, the engine's own).
    virtual void OnOperationMessage(uint32_t level, VReportMessageParams& message, uint32_t kind,
                                    uint32_t lineLevel, uint32_t operationId) = 0;
    // Lines shown from `level` on.
    virtual void OnOperationOutput(uint32_t level, const LogTextItem* items, unsigned int count,
                                   uint32_t operationId) = 0;
    // A running transfer moved on: the owner reads its counters for a
    // progress display, or ignores it (the default).
    virtual void OnTransferProgress(TransferOperation* /*transfer*/) {}

protected:
    ~IOperationOutputSink() {}
};

// Passes a queue item's progress on to the sink as its transfer's, when it
// has one.
void PassTransferProgress(IOperationOutputSink* sink, FileOperationQueueItem* item);

// The opening message of an operation or a synchronize: the program, its
// version and the build; false when the application tells no version.
bool MakeVersionMessage(const char* buildLabel, VReportMessageParams& message);

// The line "Session(<id text>): <text>" for a line of that session (0: the
// local side).
VString FormatSessionLine(uint32_t sessionId, const char* text, uint32_t length);
// Its "Session(<id text>): ", valid until the next call on this thread.
const std::string& SessionLinePrefix(uint32_t sessionId);

// Runs its call from the main loop, so an owner told of its end there may
// delete the object that told it. The object detaches before it goes.
class DeferredEnd : public HelperBase {
public:
    explicit DeferredEnd(std::function<void()> call) : m_call(std::move(call)) {}
    // False when the global dispatcher is missing: the caller runs the
    // call itself.
    bool Post() { return PostDeferredProcedure(this, 0, 0, 0); }
    void Detach() { m_call = nullptr; }

protected:
    uint32_t OnDeferred(uint32_t, uint32_t, uint32_t) override
    {
        // A copy: the call may detach this helper.
        std::function<void()> call = m_call;
        if (call)
            call();
        return 0;
    }

private:
    std::function<void()> m_call;
};
