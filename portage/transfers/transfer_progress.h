// What the transfer progress view reads of its running job, in the units it
// shows; the window answers it from its transfer operation.
#pragma once

#include <chrono>
#include <cstdint>

#include "foundation/text/vstring.h"

class GlobalConfig;
class TransferOperation;

class ITransferProgress {
public:
    virtual ~ITransferProgress() = default;
    virtual VString GetElapsedTimeText() = 0;
    // "N/A" while nothing has moved.
    virtual VString GetRemainingTimeText() = 0;
    virtual VString GetFileFinishEstimateText() = 0;
    // Bytes per second.
    virtual double GetCurrentSpeed() = 0;
    virtual double GetAverageSpeed() = 0;
    // 3 when the data passes through this program.
    virtual int GetTransferMethod() = 0;
    virtual uint64_t GetFileSize() = 0;
    virtual uint64_t GetFileBytesDone() = 0;
    virtual uint64_t GetTotalSize() = 0;
    virtual uint64_t GetTotalBytesDone() = 0;
    virtual int GetFilePercent() = 0;
    virtual int GetTotalPercent() = 0;
    virtual uint32_t GetFilesDone() = 0;
    virtual uint32_t GetFileCount() = 0;
    virtual uint32_t GetFilesSkipped() = 0;
};

// Hours, minutes and seconds of a span, "%02llu:%02llu:%02llu".
VString FormatElapsedSeconds(uint64_t seconds);

// The engine application's global options, else the program's.
GlobalConfig* AppGlobalConfig();

// The byte-count style of the global option "Transfer View Number Style"
// (2, sizes with units, without a global configuration).
int TransferNumberStyle();
// Bytes per second as "%.2f KB/s".
VString FormatTransferSpeed(double bytesPerSecond);
// "<done> of <size> bytes transferred (<percent>%)" of the file moving.
VString FormatFileBytesText(ITransferProgress& progress, int style);

// The statistics of a transfer operation, timed from construction.
class OperationProgress : public ITransferProgress {
public:
    explicit OperationProgress(TransferOperation* operation);

    VString GetElapsedTimeText() override;
    VString GetRemainingTimeText() override;
    VString GetFileFinishEstimateText() override;
    double GetCurrentSpeed() override;
    double GetAverageSpeed() override;
    int GetTransferMethod() override;
    uint64_t GetFileSize() override;
    uint64_t GetFileBytesDone() override;
    uint64_t GetTotalSize() override;
    uint64_t GetTotalBytesDone() override;
    int GetFilePercent() override;
    int GetTotalPercent() override;
    uint32_t GetFilesDone() override;
    uint32_t GetFileCount() override;
    uint32_t GetFilesSkipped() override;

private:
    double ElapsedSeconds() const;

    TransferOperation* m_operation;  // held by the window
    std::chrono::steady_clock::time_point m_start;
};
