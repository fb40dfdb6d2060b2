// The stream of every connection that is a plain descriptor (a serial line,
// a named pipe, a local shell's pseudo-terminal): four reads stay queued on
// the port so that nothing is lost between completions (parked while the
// session's queue is full, in their order), and writes gather
// in three 2048-byte slots, at most three on the line at once.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "halyard/streams/comm_port.h"
#include "halyard/streams/term_stream.h"

namespace Halyard {

class SerialStream : public TermStream {
public:
    enum { kNoticeWriteDone = 10, kNoticeOpened = 11, kNoticeClosePort = 12 };
    static const int kReadSlots = 4;
    static const int kWriteSlots = 3;
    static const int kWriteSlotSize = 2048;

    SerialStream(ITermSession* owner, int readSize);
    ~SerialStream() override;

    bool Connect() override;
    // Closes the port; without `force` the session is also told.
    void Close(bool force) override;
    int Write(const uint8_t* data, int length) override;
    int Send(const uint8_t* data, int length) override { return Write(data, length); }
    void SetBinaryMode(bool on) override;
    bool IsBinaryMode() override;
    bool IsWriteQueueEmpty() override;
    int OnNotice(int code, int flag, intptr_t data) override;

    virtual VString GetProtocolName() = 0;

protected:
    class Sink;

    static const int kOpenPending = -2;
    // Opens the descriptor; -1 with `report` filled when it cannot, or
    // kOpenPending when the derived stream will call Opened later.
    virtual int OpenPort(VReportMessageParams& report) = 0;
    // Carries on with a descriptor that was opened late (or -1 and why not).
    void Opened(int fd, VReportMessageParams& report);
    // The descriptor could not be watched (it is closed already).
    virtual void OnAttachFailed() {}
    // A completed read of `length` bytes that ends the connection.
    virtual bool IsEndOfData(uint32_t length) { return length == 0; }
    // A read status that is the end rather than a failure.
    virtual uint32_t MapReadStatus(uint32_t status) { return status; }

    VUnknownPointer<CommPort> GetPort();
    // The line's own trace (any trace level of at least 1): tagged in the
    // terminal up to level 15, with the time from level 5, and into the
    // process trace file above 15.
    void SerialTrace(const char* format, ...);
    VCriticalSection m_lock;

private:
    friend class Sink;
    struct Slot {
        VUnknownPointer<IBuffer> buffer;
        uint32_t status = 0;
        int state = 0;  // 0 free, 1 in flight, 2 completed, 3 failed, 4 ended
    };
    void OnReadCompleted(uint32_t cookie, uint32_t status, IBuffer* buffer);
    // Under the lock: the parked read slots go back on the port, unless the
    // receive queue is full.
    void IssueParkedReads(CommPort& port);
    void OnReceiveQueueRoom() override;
    void OnWriteCompleted(uint32_t cookie, uint32_t status);
    void SendSlot(int index);
    // Hex dumps of the bytes from trace level 9.
    void TraceData(const char* direction, const uint8_t* data, uint32_t length);
    void ClosePort();
    // Ends the stream once: the port is closed on the session's thread.
    void End(const VReportMessageParams& report);

    int m_readSize;
    int m_currentWrite;
    Slot m_writes[kWriteSlots];
    int m_nextRead;
    Slot m_reads[kReadSlots];
    std::vector<int> m_parked;  // read slots waiting for the queue to drain, in order
    bool m_ended;
    VUnknownPointer<CommPort> m_port;
    VUnknownPointer<Sink> m_sink;
};

}  // namespace Halyard
