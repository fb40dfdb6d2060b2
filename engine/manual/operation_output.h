// How command-line operations and synchronizes talk to their owner: their
// messages and the log lines of their connections and queue items, which
// the owner prints (the console form) or logs.
#pragma once

#include <cstdint>

#include "engine/base/log_text.h"
#include "foundation/reports/report_message.h"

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

protected:
    ~IOperationOutputSink() {}
};

// The line "Session(<id text>): <text>" for a line of that session (0: the
// local side).
VString FormatSessionLine(uint32_t sessionId, const char* text, uint32_t length);
