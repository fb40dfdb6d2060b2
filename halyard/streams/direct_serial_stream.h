// A serial session on a device or a named pipe. A busy device is opened
// again on the stream's timer, never by blocking the user-interface thread:
// ten times at once, then every 5 seconds, for at most 300 seconds.
#pragma once

#include <cstdint>
#include <string>

#include "halyard/streams/serial_stream.h"

class SerialConfig;

namespace Halyard {

class DirectSerialStream : public SerialStream {
public:
    enum { kRetryTimer = 1 };
    static const int kQuickRetries = 10;
    static const int kRetryIntervalMs = 5000;
    static const int64_t kRetryLimitMs = 300000;

    // For tests: the clock of the retries (milliseconds) and the open call.
    using Clock = int64_t (*)();
    using Open = int (*)(const char* path, int flags);
    static void SetClock(Clock clock);
    static void SetOpen(Open open);

    explicit DirectSerialStream(ITermSession* owner);

    void SendBreak() override;
    void ApplyConfigChanges() override;
    VString GetProtocolName() override;
    int OnTimer(unsigned int id) override;

protected:
    int OpenPort(VReportMessageParams& report) override;

private:
    // One open attempt: the descriptor, -1 with the report, or kOpenPending.
    int TryOpen(VReportMessageParams& report);
    // The line settings on `fd`; false with the report filled.
    bool Configure(int fd, VReportMessageParams& report);
    VUnknownPointer<SerialConfig> GetSerialConfig();

    std::string m_path;
    int m_attempts;
    int64_t m_firstAttempt;
};

}  // namespace Halyard
