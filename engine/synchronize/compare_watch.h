// The watch of one compared root folder, shared by the comparison and the
// watch code of the compare operation.
#pragma once

#include <vector>

#include "engine/synchronize/compare_operation.h"

// The watch of one compared root folder on one side.
struct CompareOperation::WatchInfo final : public ConnectOnlyConnectionSink {
    CompareOperation* operation = nullptr;
    int sideIndex = 0;   // 0 source, 1 target
    uint32_t sessionId = 0;
    VUnknownPointer<Connection> connection;
    VString path;
    uint32_t handle = 0;
    std::vector<Comparison*> comparisons;
    size_t index = 0;
    bool restartPending = false;

    void OnConnectComplete(uint32_t, uint32_t status) override;
    void OnConnectionLost(uint32_t, uint32_t) override
    {
        // Watched afresh at once.
        operation->RemoveWatch(this);
        restartPending = true;
        operation->StartWatch(index);
    }
    void OnLogText(uint32_t cookie, const LogTextItem* items, unsigned int count) override
    {
        operation->OnLogText(cookie, items, count);
    }
    void OnStatusMessage(uint32_t cookie, VReportMessageParams* message) override
    {
        operation->OnStatusMessage(cookie, message);
    }
};
